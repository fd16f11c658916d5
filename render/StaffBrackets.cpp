/*
 * Works out which drawn stave rows are joined, being neighbours in one system with the same
 * instrument, and from that draws the braces, places the instrument names and lays out the name
 * buttons. While a page is walked, OnNewStaff notes where a possible group starts and stacks a
 * request for each row joined to the one above; ShowStaffNames later writes the names and empties
 * the stack, and only the request of a group's last row draws its brace. Names and buttons ask
 * about groups through the hooks IsMemberOfGroup and isstartgroup, which InstallStaffBracketHooks
 * connects to the functions here.
 */
#include "render/StaffBrackets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "document/InstrumentAbbreviations.h"
#include "document/Neighbours.h"
#include "document/ScoreWindowHooks.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "render/ScoreText.h"

namespace {

bool ValidChannel(int c) { return c >= 0 && c < kChannelSlots; }

bool SameUnits(const char16_t* a, const char16_t* b) {
  int i = 0;
  for (; i < kStaveNameUnits && a[i] && b[i]; ++i)
    if (a[i] != b[i]) return false;
  // The loop stops at the first terminator, so the names are equal only if both end there: "Flute"
  // and "Flute 2" differ at the sixth unit. Names filling the whole array need no terminator.
  return i == kStaveNameUnits || a[i] == b[i];
}

// Two stave channels show the same instrument: the same name, or, both unnamed, staves that
// look alike (tablature or not, the line count with one to three lines counted alike, size).
bool SameInstrument(int a, int b) {
  if (!ValidChannel(a) || !ValidChannel(b)) return false;
  if (StaveInstrument[a][0] == 0 && StaveInstrument[b][0] == 0) {
    // One line matches three, but three do not match five.
    bool lines = StaveNumLines[a] == StaveNumLines[b] || (StaveNumLines[a] <= 3 && StaveNumLines[b] <= 3);
    return TabStave[a] == TabStave[b] && lines && SmallStave[a] == SmallStave[b];
  }
  // A named and an unnamed stave also come here and differ at the first unit.
  return SameUnits(StaveInstrument[a], StaveInstrument[b]);
}

bool ButtonRow(int row) { return row >= 0 && row < kMaxInstrumentButtons; }

// The instrument's full name or its abbreviation, for the stave channel of row i.
const char16_t* NameOfRow(int i, bool first) {
  // A bad row or channel yields an empty text instead of null, so that CopyUnits can read the
  // result.
  static const char16_t kEmpty[1] = {0};
  if (!ButtonRow(i)) return kEmpty;
  int c = buttstave[i];
  if (!ValidChannel(c)) return kEmpty;
  if (first) return StaveInstrument[c];
  if (c >= kInstrAbbrCacheEntries) return kEmpty;
  return GetInstrumentAbbreviation(c);
}

// Copies at most size - 1 units of a terminated text and terminates the copy.
void CopyUnits(char16_t* to, const char16_t* from, int size) {
  int i = 0;
  for (; i < size - 1 && from[i]; ++i) to[i] = from[i];
  to[i] = 0;
}

bool InPerformanceSection(int row) {
  int s = g_PerformanceCurrentSection;
  // With no valid section chosen nothing is filtered out and the names of all rows are shown.
  if (s < 0 || s >= kMaxPerformanceSections) return true;
  return row >= g_PerformanceStartStave[s] && row <= g_PerformanceEndStave[s];
}

}  // namespace

bool IsStaffInSameSystemAsNextStaff(int row) {
  return row >= 0 && row < pagenstaves - 1 && row + 1 < kPageMaxStaves &&
         pagestaves[row].system == pagestaves[row + 1].system;
}

bool IsStaffJoinedToPreviousStaff(int row) {
  // The order of the tests matters: row - 1 is read only after the system test has passed.
  return IsStaffInSameSystemAsPreviousStaff(row) && ButtonRow(row) && SameInstrument(buttstave[row - 1], buttstave[row]);
}

bool IsStaffJoinedToNextStaff(int row) {
  return IsStaffInSameSystemAsNextStaff(row) && ButtonRow(row + 1) && SameInstrument(buttstave[row], buttstave[row + 1]);
}

bool IsStaffMemberOfGroup(int row) { return IsStaffJoinedToPreviousStaff(row) || IsStaffJoinedToNextStaff(row); }

bool IsLastMemberOfGroup(int row) { return IsStaffJoinedToPreviousStaff(row) && !IsStaffJoinedToNextStaff(row); }

// Walks up and then down from the row: in a group of rows 4 to 6, asking about 5 checks 5, 4 and
// 6. A single stave is judged by itself.
bool IsStartOfGroup(int row) {
  if (!isstartstave(row)) return false;
  for (int r = row; IsStaffJoinedToPreviousStaff(r); --r)
    if (!isstartstave(r - 1)) return false;
  for (int r = row; IsStaffJoinedToNextStaff(r); ++r)
    if (!isstartstave(r + 1)) return false;
  return true;
}

// Rows have to arrive from the top down, since the start level is kept between calls. For joined
// rows 0, 1 and 2, row 0 stores its y and rows 1 and 2 each push a request; that of row 1 is
// dropped when drawn, as row 2 still follows it.
void CScoreRenderer::OnNewStaff(int row, double x, double y, double y2, int nameStyle, int secondStyle,
                                StaffBracketStack& stack) {
  if (IsStaffJoinedToPreviousStaff(row)) {
    stack.emplace_back(row, m_nBracketStartY, x, y2, m_drawStaffName, nameStyle, secondStyle);
  } else {
    m_drawStaffName = true;
    m_nBracketStartY = int(y);
  }
}

void CStaffBracketingInfo::DrawStaffBracket() const {
  if (BlankDraw || !IsLastMemberOfGroup(m_row)) return;
  int colour = ShadeUnhighlightedObjects && !g_PerformanceMode ? kShadeGrey : kBlack;
  CScoreRenderer::SetColour(colour);
  double h = m_startY - m_y;
  // Yields the midpoint with its sign turned: from 200 down to 100, h is 100, c is -50 and c - m_y
  // is -150. The name goes 4 lower, at -154.
  double c = -h / 2;
  CScoreRenderer::DrawBracket(m_x - 1, c - m_y + 0.5, h * BRACKET_SCALE_FACTOR);
  if (m_drawStaffName) ShowStaffName(colour, m_nameStyle, m_secondStyle, m_row, int(c - m_y - 4));
}

void CScoreRenderer::DrawBracket(double x, double centreY, double height) {
  if (BlankDraw) return;
  // Half of the outline in unit coordinates, x first, with y running from the middle (0) to the
  // tip (1).
  static constexpr double kUnit[8][2] = {{-0.21506, 0.00485}, {0.13008, 0.31122}, {-0.388, 0.63138},
                                         {0, 1},              {0, 0.98621},      {-0.28144, 0.63772},
                                         {0.07119, 0.26277},  {-0.20164, 0}};
  double ux[16], uy[16];
  for (int k = 0; k < 8; ++k) {
    ux[k] = kUnit[k][0];
    uy[k] = kUnit[k][1];
  }
  // Points 9 to 15 are points 7 down to 1 mirrored; point 16 closes the outline.
  for (int k = 8; k < 15; ++k) {
    ux[k] = kUnit[14 - k][0];
    uy[k] = -kUnit[14 - k][1];
  }
  ux[15] = ux[0];
  uy[15] = uy[0];
  GFX_Point p[16];
  for (int k = 0; k < 16; ++k) {
    p[k].x = DocXToWorldX(x + 48 * ux[k]);
    // Only y follows the height: 260 reaches 59 units either side of the centre, while x has the
    // fixed factor 48, so a taller brace is no wider.
    p[k].y = DocYToWorldY(centreY + uy[k] * 59 * height / 260);
    // The thick middle of the brace.
    if (k >= 4 && k <= 10) p[k].x += 1;
  }
  GFX_StartPath();
  PolyBezierTemp(&p[0]);
  GFX_LineTo(&p[3]);
  PolyBezierTemp(&p[4]);
  PolyBezierTemp(&p[7]);
  GFX_LineTo(&p[10]);
  PolyBezierTemp(&p[11]);
  GFX_LineTo(&p[14]);
  GFX_EndPath();
}

void ShowStaffName(int colour, int nameStyle, int, int i, int y) {
  if (!ButtonRow(i)) return;
  using R = CScoreRenderer;
  const bool group = IsMemberOfGroup(i);
  const bool first = group ? isstartgroup(i) : isstartstave(i);
  // The extra 16 units take the channel digits and the terminator that may follow a label of full
  // length.
  char16_t text[kStaveNameUnits + 16];
  CopyUnits(text, NameOfRow(i, first), kStaveNameUnits);
  const bool screen = !R::IsPrinting();
  if (screen && !group && (i == currStave || menuicon == i + 4) && text[0] == 0) {
    // An unnamed stave that is current, or whose menu is open, says which channel it shows.
    char16_t label[64] = {};
    Msgs_Lookup(first ? 376 : 1187, label, 64);
    char digits[16];
    std::snprintf(digits, sizeof digits, " %d", buttstave[i]);
    int n = 0;
    for (; label[n] && n < kStaveNameUnits; ++n) text[n] = label[n];
    for (int d = 0; digits[d]; ++d) text[n++] = char16_t(digits[d]);
    text[n] = 0;
    // Only black gives way to grey, so an open menu's highlight colour stays.
    if (colour == kBlack) colour = kShadeGrey;
  }
  if (screen && g_PerformanceMode) colour = kBlack;
  if (group && screen && currStave >= 0 && currStave < kDrawnStaves) {
    // The current stave shows its button where the group's name would stand.
    int half = R::OutImageHeight() != kNoOutimage ? R::OutImageHeight() / 2 : 40;
    // Turns y back to the page's downward direction: -154 gives 148, and with a half height of 40
    // a current stave at 120 is near enough to suppress the group's name.
    if (std::abs(-y - 6 - dstavey[currStave]) <= half) return;
  }
  int b = group ? int(BRACKET_WIDTH_PIXELS) : 0;
  // This is the right end, as the text is right-aligned. Group names also make room for the brace,
  // and x does not fall below 31.
  int x = std::max(instbuttx[i] - b - 9, 24) + 7;
  SText(x, group ? y : -4 - instbutty[i], text, colour, nameStyle, true, true, true, -1);
}

void ShowStaffNames(int nameStyle, int secondStyle, StaffBracketStack& stack) {
  const bool printing = CScoreRenderer::IsPrinting();
  const int rows = std::min<int>(ndstaves, kDrawnStaves);
  for (int i = 0; i < rows; ++i) {
    if (g_PerformanceMode && !InPerformanceSection(i)) continue;
    // A group's name comes with its brace below; only the current stave, on screen, shows its own
    // as well.
    if (IsMemberOfGroup(i) && (printing || i != currStave)) continue;
    int colour = menuicon == i + 4                                                     ? HCol1
                 : i == currStave || !ShadeUnhighlightedObjects || g_PerformanceMode ? kBlack
                                                                                      : kShadeGrey;
    ShowStaffName(colour, nameStyle, secondStyle, i, 0);
  }
  while (!stack.empty()) {
    // Copied because pop_back destroys the element. The stack ends empty, ready for the next page.
    CStaffBracketingInfo request = stack.back();
    stack.pop_back();
    request.DrawStaffBracket();
  }
}

void SetupInstrumentButtonsOfPage() {
  using R = CScoreRenderer;
  const int s = R::GetScanWinHeight();
  const int n = std::clamp<int>(ninstbutts, 0, kMaxInstrumentButtons);
  for (int i = 0; i < n; ++i) {
    int inset = IsMemberOfGroup(i) ? 12 : 1;
    Rect& r = instbuttrect[i];
    r.left = int16_t(int(R::DocDToWindowD(5)));
    r.right = int16_t(int(R::DocDToWindowD(std::max(instbuttx[i] - inset, 32))));
    r.top = int16_t(int(R::DocDToWindowD(instbutty[i] - 11)) + 26 + s + 3);
    r.bottom = int16_t(int(R::DocDToWindowD(instbutty[i] + 13)) + 26 + s + 3);
    // A button narrower than 32 pixels is replaced by one from 0 to 32, so it can still be hit.
    if (r.right < r.left + 32) {
      r.left = 0;
      r.right = 32;
    }
    CopyUnits(instbuttstr[i], NameOfRow(i, isstartstave(i)), kButtonNameUnits);
  }
  oninstbutts = ninstbutts;
}

void InstallStaffBracketHooks() {
  // Each is set alone: installing the score window's whole group would reset the others.
  SetupInstrumentButtons.set(SetupInstrumentButtonsOfPage);
  isstartgroup.set(IsStartOfGroup);
  IsMemberOfGroup.set(IsStaffMemberOfGroup);
}
