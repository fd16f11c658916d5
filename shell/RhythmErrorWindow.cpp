/*
 * Lists the bars found faulty by the rhythm check and leads the user from a row to its bar. Each
 * paint runs the check again and rewrites the shared list, its count and the number of rows drawn.
 * A click is matched against those same globals, so it refers to the rows last painted. The
 * selection is a row index, not a bar's identity, and it is dropped when its row is no longer
 * drawn. InstallRhythmErrorWindow must run before the window layer and the score editor can reach
 * any of this.
 */
#include "shell/RhythmErrorWindow.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "document/EditorRows.h"
#include "document/EditorView.h"
#include "document/ScoreEditorHooks.h"
#include "document/ScoreWindowHooks.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "platform/WindowLayer.h"
#include "records/ScoreDocument.h"
#include "render/WindowRedraw.h"
#include "shell/OwnToolbars.h"
#include "shell/WindowTable.h"

namespace rhythmwindow {
namespace {

constexpr int kBackgroundColour = 7;
constexpr int kMsgAllBarsRight = 1259, kMsgPage = 1260, kMsgStaveName = 1261, kMsgBar = 1262, kMsgMoreBars = 1264;
constexpr int kMsgStave = 376;
constexpr int kTextX = 4;
// The button code of a click in this window.
constexpr int kRowClick = 256;

bool CheckWholeScore(BadTimingPos* list, int32_t* count) {
  int faulty = 0;
  const bool checked = rhythm::reportBadTiming(false, nullptr, &faulty, nullptr, -1, list);
  *count = faulty;
  return checked;
}

BadBarCheck g_check = CheckWholeScore;

std::u16string Message(int number) {
  // The buffer starts zeroed, so a lookup that writes nothing gives an empty string.
  char16_t text[256] = {};
  Msgs_Lookup(number, text, 256);
  return text;
}

std::u16string Number(int n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// "Page P, bar B: instrument", or the stave's number when it has no instrument name.
std::u16string RowText(const BadTimingPos& row) {
  std::u16string name;
  // The range test comes before the table is indexed; a channel outside it falls through to the
  // stave's number.
  if (row.channel >= 0 && row.channel < kChannelSlots) name = StaveInstrument[row.channel];
  if (name.empty()) name = Message(kMsgStave) + u" " + Number(row.channel);
  // Bars are stored from 0 and shown from 1, while the page is shown as stored: page 2 with bar 4
  // reads as page 2, bar 5.
  return Message(kMsgPage) + Number(row.page) + Message(kMsgBar) + Number(row.bar + 1) + Message(kMsgStaveName) + name;
}

void DrawText(int y, const std::u16string& text, const RGBColor& colour) {
  SetTextColor(GlobalDC, colour);
  Font_TextOut(kTextX, y, text.c_str());
}

}  // namespace

void SetBadBarCheck(BadBarCheck check) { g_check = check ? check : CheckWholeScore; }

void RedrawRhythmError(int, int) {
  // 1. The background and the font.
  Rect client{};
  GetClientRect(rhythmerrorWin, &client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  Wimp_SetColour(kBackgroundColour);
  GFX_RectangleFill(0, 0, std::max(width, 1), -std::max(height, 1), 0);
  UseThemeFont(kThemeSmallSystemFont, 0);
  // 2. The list, made afresh.
  g_NBadBars = 0;
  // The count was set to 0 just before, so a check that writes no count leaves the list empty.
  const bool checked = g_check(g_BadBarList, &g_NBadBars);
  // 3. Nothing faulty: one green line, and no rows to select.
  if (!checked || g_NBadBars <= 0) {
    g_NBadBarsDrawn = 0;
    g_CurrentBadBar = -1;
    DrawText(g_RhythmErrorRowStartY, Message(kMsgAllBarsRight), RGB(0, 160, 0));
    return;
  }
  // 4. As many rows as fit; the last line tells how many more there are.
  int shown = std::min(kMaxBadBars, g_NBadBars);
  // At least two lines are assumed, one row and the closing line. A height of 100 gives 100 / 16 =
  // 6 lines; with 10 rows in the list 5 are drawn, and the sixth line reports the 5 left out.
  const int visible = std::max(2, height / g_RhythmErrorRowHeight);
  if (visible < shown) shown = visible - 1;
  g_NBadBarsDrawn = shown;
  if (g_CurrentBadBar >= shown) g_CurrentBadBar = -1;
  // 5. The rows.
  for (int i = 0; i < shown; ++i) {
    const bool selected = i == g_CurrentBadBar;
    if (selected) {
      Wimp_SetColour(RGB(160, 0, 0));
      // Row i is highlighted from 16 * i + 2 pixels down over 16 pixels. The click handler
      // subtracts the same 2, so the two must change together.
      GFX_RectangleFill(0, -g_RhythmErrorRowHeight * i - 2, std::max(width, 1), -g_RhythmErrorRowHeight, 0);
    }
    DrawText(g_RhythmErrorRowStartY + g_RhythmErrorRowHeight * i, RowText(g_BadBarList[i]),
             selected ? RGB(0, 0, 0) : RGB(255, 32, 32));
  }
  // 6. The rows left out.
  if (g_NBadBars > shown)
    DrawText(g_RhythmErrorRowStartY + g_RhythmErrorRowHeight * shown, Msgs_Format(kMsgMoreBars, int(g_NBadBars - shown)),
             RGB(255, 32, 32));
}

void ResetBadBars() {
  g_NBadBarsDrawn = 0;
  g_NBadBars = 0;
  g_CurrentBadBar = -1;
}

std::function<void()> HoldBadBars() {
  struct Held {
    BadTimingPos list[kMaxBadBars];
    int32_t count, drawn, current;
  };
  // The returned function shares one copy of the list: std::function needs a copyable callable,
  // and the copy stays valid however often the call is made.
  auto held = std::make_shared<Held>();
  std::copy(std::begin(g_BadBarList), std::end(g_BadBarList), held->list);
  held->count = g_NBadBars;
  held->drawn = g_NBadBarsDrawn;
  held->current = g_CurrentBadBar;
  return [held] {
    std::copy(std::begin(held->list), std::end(held->list), g_BadBarList);
    g_NBadBars = held->count;
    g_NBadBarsDrawn = held->drawn;
    g_CurrentBadBar = held->current;
  };
}

void rhythmErrorClicked(int32_t* block) {
  if (!block || block[kClickButtons] != kRowClick) return;
  const int before = g_CurrentBadBar;
  // Click positions grow upwards, so a click 40 pixels down arrives as -40 and gives 38 / 16 = row
  // 2, whose highlight covers 34 to 50. Division rounds towards zero, so the two pixels above row
  // 0 count as row 0.
  const int row = (-2 - block[kClickY]) / g_RhythmErrorRowHeight;
  if (row >= 0 && row < g_NBadBarsDrawn && row < kMaxBadBars) {
    const BadTimingPos& bar = g_BadBarList[row];
    if (bar.page != CurrentPage) DisplayPageInScore(bar.page, false, true);
    const int drawn = getrectn(bar.channel, bar.offset);
    if (drawn >= 0) ensureObjectVisible(drawn, false, nullptr);
    g_CurrentBadBar = row;
  } else {
    g_CurrentBadBar = -1;
  }
  // A second click on the selected row still leads back to its bar, but needs no redraw of the
  // marks.
  if (g_CurrentBadBar != before) {
    if (RealWindowRef(rhythmerrorWin)) Window_ForceWholeRedraw(rhythmerrorWin);
    // The score shows the selected bar's mark: it is drawn afresh with it (or without it).
    if (RealWindowRef(outputWin)) Window_ForceWholeRedraw(outputWin);
  }
}

}  // namespace rhythmwindow

void InstallRhythmErrorWindow() {
  SetRedrawRhythmErrorPainter(rhythmwindow::RedrawRhythmError);
  rhythmErrorClicked.set(rhythmwindow::rhythmErrorClicked);
  ResetBadBars.set(rhythmwindow::ResetBadBars);
  holdBadBars.set(rhythmwindow::HoldBadBars);
  redrawRhythmErrorWindow.set([] {
    if (RealWindowRef(rhythmerrorWin)) Window_ForceWholeRedraw(rhythmerrorWin);
  });
}
