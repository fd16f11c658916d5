/*
 * Draws a "page n of m" label and, below it, a small sketch of the page's staves. The label joins
 * looked-up message texts with the page numbers. The sketch then scales the drawn rows' heights
 * into a frame, colours the current section's rows differently and joins each system's rows at the
 * left.
 */
#include "render/PerformanceLabel.h"

#include <algorithm>
#include <cstdio>

#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "render/ScoreRenderer.h"

namespace {

using R = CScoreRenderer;

// The miniature's longer side in pixels.
constexpr int kMiniature = 75;

// A section number outside the table counts every row as inside; both end rows belong to the
// section.
bool InSection(int row) {
  const int s = g_PerformanceCurrentSection;
  if (s < 0 || s >= kMaxPerformanceSections) return true;
  return row >= g_PerformanceStartStave[s] && row <= g_PerformanceEndStave[s];
}

// Emptied first and terminated last, so the buffer holds a valid string even if the lookup writes
// nothing.
void Lookup(int number, char16_t* text, int units) {
  text[0] = 0;
  Msgs_Lookup(number, text, units);
  text[units - 1] = 0;
}

}  // namespace

void DrawPerformanceLabel() {
  if (BlankDraw || R::IsPrinting() || !g_PerformanceMode) return;
  char16_t page[32], space[8], of[32];
  Lookup(636, page, 32);
  Lookup(615, space, 8);
  Lookup(524, of, 32);
  std::u16string label = page;
  auto number = [&](int n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", n);
    for (int i = 0; digits[i]; ++i) label.push_back(char16_t(digits[i]));
  };
  number(CurrentPage);
  label += space;
  label += of;
  label += space;
  number(NumPages);
  Font_SetFont(GetFontFromPString(reinterpret_cast<ConstStr255Param>("\x05Times")), 0, 30);
  R::SetColour(4);
  Font_TextOut(2, 25, label.c_str());
  // The miniature, shaped like the page: none for a page without a size.
  if (openScan.pageWidth <= 0 || openScan.pageHeight <= 0) return;
  // The longer side stays 75: a 2000 by 3000 page gives w = 50, h = 75.
  int w = kMiniature, h = kMiniature;
  if (openScan.pageWidth >= openScan.pageHeight)
    h = kMiniature * openScan.pageHeight / openScan.pageWidth;
  else
    w = kMiniature * openScan.pageWidth / openScan.pageHeight;
  R::SetColour(2);
  GFX_Rectangle(2, -34, w, -h, 0);
  const int rows = std::min<int>(ndstaves, kDrawnStaves);
  if (rows <= 0) return;
  const int span = dstavey[rows - 1] - dstavey[0];
  // With h = 75 the rows run from 38 to 104, inside the frame's 34 to 109. A zero span, as with
  // one row, would divide by zero.
  auto level = [&](int i) { return span == 0 ? 38 : 38 + (h - 9) * (dstavey[i] - dstavey[0]) / span; };
  int systemFirst = 0;
  for (int i = 0; i < rows; ++i) {
    R::SetColour(InSection(i) ? 7 : 1);
    GFX_Move(6, -level(i));
    GFX_Draw(w - 2, -level(i), 0);
    // The bounds tests come first, guarding the read of record i + 1.
    const bool systemEnds = i == rows - 1 || i + 1 >= pagenstaves || i + 1 >= kPageMaxStaves ||
                            pagestaves[i].system != pagestaves[i + 1].system;
    if (systemEnds) {
      GFX_Move(6, -level(systemFirst));
      GFX_Draw(6, -level(i), 0);
      systemFirst = i + 1;
    }
  }
  R::SetColour(kBlack);
}
