// Barline snapping and subtype 5, clef anchors, octave marks, time digits, articulations,
// accidental widths and the tablature colour rule.
#include <gtest/gtest.h>

#include <vector>

#include "document/ManuscriptFile.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/DrawnData.h"
#include "render/PageRenderer.h"
#include "render/RenderTestSupport.h"

namespace {

using rendertest::Page;

// Two drawings that must give the same pixels.
void ExpectSamePixels(const Page& a, const Page& b) {
  // The loops run over a's size only, so both pages must be made equally large. Mismatches are
  // summed first, so a failure reports one pixel count and not a line for each pixel.
  int differ = 0;
  for (int v = 0; v < a.Height(); ++v)
    for (int h = 0; h < a.Width(); ++h) differ += a.Pixel(h, v) != b.Pixel(h, v);
  EXPECT_EQ(0, differ);
}

TEST(SymbolHelpers, AccidentalWidths) {
  // The index is the accidental type. Types 0, 8 and 9 must give 0.
  int widths[] = {0, 7, 8, 7, 10, 13, 14, 14, 0, 0};
  for (int type = 0; type < 10; ++type) EXPECT_EQ(widths[type], accwidth(type)) << type;
}

TEST(SymbolHelpers, TimeDigitsTenUnitsApartOrTwoThirdsOnSmallStaves) {
  rendertest::UseRenderer();
  for (bool small : {false, true}) {
    SmallStave[2] = small;
    // The stave is selected again after each change of its small flag, and both pages of a pass
    // are drawn under that one setting.
    CScoreRenderer::SetCurrentStaff(0, 2);
    Page a(200, 100, 2.0);
    CScoreRenderer::SetColour(kBlack);
    printTimeSig(10, -40, 12, nullptr);
    Page b(200, 100, 2.0);
    CScoreRenderer::SetColour(kBlack);
    SSpriteOp("ts1", 10, -40, kBlack, nullptr, 0, MUSICFONT_POINTSIZE_AUTO);
    // The number 12 is split into its digits. The "1" stays at x 10 and the "2" goes 10 units on,
    // to 20. On a small stave two thirds of 10 counts as the whole number 6, giving 16.
    SSpriteOp("ts2", small ? 16 : 20, -40, kBlack, nullptr, 0, MUSICFONT_POINTSIZE_AUTO);
    ExpectSamePixels(a, b);
  }
  SmallStave[2] = false;
  CScoreRenderer::SetCurrentStaff(0, 0);
}

TEST(SymbolHelpers, Articulations) {
  rendertest::UseRenderer();
  struct Case {
    // 3 asks for two marks at once, while the part above the low byte is a number that selects a
    // single mark: 5 gives the dot alone, and 9 gives nothing, so that case compares with a blank
    // page. With `below` set the marcato changes its glyph and the accent keeps its own.
    int marks;
    bool below;
    std::vector<const char*> glyphs;
  } cases[] = {{5 * 256, false, {"dot"}}, {3, false, {"accent", "marcatou"}}, {3, true, {"accent", "marcatod"}},
               {1 * 256, true, {"fermatad"}}, {9 * 256, false, {}}};
  for (const Case& c : cases) {
    Page a(200, 100, 2.0);
    CScoreRenderer::SetColour(kBlack);
    DrawArticulation(c.marks, 40, -40, kBlack, c.below, nullptr);
    Page b(200, 100, 2.0);
    CScoreRenderer::SetColour(kBlack);
    // All glyphs of a case share one position, so combined marks are expected on top of each other
    // and not stacked.
    for (const char* g : c.glyphs) CScoreRenderer::DrawSprite(g, 40, -40, 8, nullptr, 0, MUSICFONT_POINTSIZE_AUTO);
    ExpectSamePixels(a, b);
  }
}

TEST(SymbolHelpers, ClefDefinitions) {
  struct Case {
    int type;
    const char* glyph;
    int line, shift;
  } cases[] = {{0, "tclef", 4, -1}, {1, "tclef", 4, 0}, {2, "aclef", 3, -2}, {5, "aclef", 3, 1},
               {6, "bclef", 2, -1}, {7, "bclef", 2, 0}, {12, "tclef", 4, 0}};
  for (const Case& c : cases) {
    // Starting from null makes a type that leaves the glyph unset fail the string comparison.
    const char* glyph = nullptr;
    double ax, ay, bx, by;
    int line, shift;
    GetClefDefinition(&glyph, &ax, &ay, &bx, &by, &line, &shift, c.type, 100, -60, -84, 6, false);
    EXPECT_STREQ(c.glyph, glyph);
    EXPECT_EQ(c.line, line);
    EXPECT_EQ(c.shift, shift);
  }
  const char* glyph;
  double ax, ay, bx, by;
  int line, shift;
  GetClefDefinition(&glyph, &ax, &ay, &bx, &by, &line, &shift, 1, 100, -60, -84, 6, false);
  // The anchors scale with the line gap of 6: 100 + 8.4 = 108.4 across, -60 + 9.6 = -50.4 above
  // the stave and -84 - 9.3 = -93.3 below it. Document y is negative down the page.
  EXPECT_DOUBLE_EQ(100 + 1.4 * 6, ax);
  EXPECT_DOUBLE_EQ(-60 + 1.6 * 6, ay);
  EXPECT_DOUBLE_EQ(-84 - 1.55 * 6, by);
  // -1 is neither expected result, so a 0 in `above` shows that the call really wrote it.
  double above = -1, below = -1;
  // This test makes no Page. The calls run with BlankDraw set and only the numbers they hand back
  // are checked.
  BlankDraw = true;
  EXPECT_DOUBLE_EQ(10, drawClefShift(1, ax, ay, bx, by, &above, &below, nullptr, false));
  EXPECT_DOUBLE_EQ(10, below);
  EXPECT_DOUBLE_EQ(0, above);
  EXPECT_DOUBLE_EQ(9, drawClefShift(2, ax, ay, bx, by, &above, &below, nullptr, false));
  EXPECT_DOUBLE_EQ(0, drawClefShift(7, ax, ay, bx, by, &above, &below, nullptr, false));
  BlankDraw = false;
}

TEST(SymbolHelpers, HiddenTablatureColour) {
  rendertest::UseRenderer();
  // The two arrays have equal contents, so the checks on `out` compare addresses: it must point at
  // the very array that was passed in.
  const uint8_t hidden[8] = {}, shown[8] = {};
  const uint8_t* out = nullptr;
  TabStave[4] = true;
  g_PrintGuitarTabRhythm = false;
  EXPECT_EQ(3, SetHiddenGuitarColour(4, 3, 7, hidden, shown, &out));
  EXPECT_EQ(hidden, out);
  g_PrintGuitarTabRhythm = true;
  EXPECT_EQ(7, SetHiddenGuitarColour(4, 3, 7, hidden, shown, &out));
  EXPECT_EQ(shown, out);
  TabStave[4] = false;
}

// Runs drawBarline on stave 1, given five lines here, and reports where the barline ended up.
// SetUp and TearDown change globals shared with other tests, so whatever is set in one has to be
// undone in the other.
class BarlineSnap : public ::testing::Test {
 protected:
  void SetUp() override {
    rendertest::UseRenderer();
    StaveNumLines[1] = 5;
    openScan.nObjectRects = 1;
    ClearDrawnData();
  }
  void TearDown() override {
    openScan.nObjectRects = 0;
    StaveNumLines[1] = 0;
  }
  double Place(uint8_t bar, double cursor, int* count = nullptr) {
    // The subtype sits in the first byte from bit 3 up, which is why callers pass values such as 7
    // << 3.
    uint8_t data[] = {bar, 0x80};
    double x = cursor, last = 0;
    int counter = 0, object = 5;  // past the page's object boxes: no scanned x
    BarlinePlace p;
    p.channel = 1;
    p.xCursor = &x;
    p.staveLeft = 0;
    p.staveLength = 300;
    p.barCounter = &counter;
    p.objectNumber = &object;
    p.staveTop = 60;
    p.lastX = &last;
    p.channelCount = 2;
    BlankDraw = true;
    drawBarline(data, 0, 2, p);
    BlankDraw = false;
    if (count) *count = drawndata.count;
    return p.drawnX;
  }
};

TEST_F(BarlineSnap, FinalBarlineSnapsToTheLineEnd) {
  struct Case {
    double cursor, x;
  } cases[] = {{290, 294}, {280, 294}, {299, 294}, {274, 274}, {200, 200}};
  // The line ends at 0 + 300, and a final barline stops 6 units short of it, at 294. From 280 it
  // is pushed forward and from 299 pulled back, while 274 is too far away and stays.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.x, Place(7 << 3, c.cursor)) << c.cursor;
  // A plain barline goes to the line end itself when 15 units or less before it.
  EXPECT_DOUBLE_EQ(300, Place(0, 285));
  // 284 is 16 units before the end, one too many, so the barline stays at the cursor.
  EXPECT_DOUBLE_EQ(284, Place(0, 284));
}

TEST_F(BarlineSnap, SubtypeFiveDrawsNothingButCounts) {
  Page page(400, 200, 1.0);
  // Cleared first, so that the true value expected below can only come from this call.
  barlinedrawn = false;
  int count = 0;
  // Place is not used here because it sets BlankDraw. The page must stay empty with drawing
  // switched on, or the ink count would say nothing about the subtype.
  BlankDraw = false;
  uint8_t data[] = {5 << 3, 0x80};
  double x = 100, last = 0;
  int counter = 0, object = 5;
  BarlinePlace p;
  p.channel = 1;
  p.xCursor = &x;
  p.staveLength = 300;
  p.barCounter = &counter;
  p.objectNumber = &object;
  p.staveTop = 60;
  p.lastX = &last;
  drawBarline(data, 0, 2, p);
  count = drawndata.count;
  EXPECT_TRUE(barlinedrawn);
  EXPECT_EQ(1, count);
  EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(0, 0, 400, 200)));
}

}  // namespace

namespace {

// A barline drawn over its stave's five lines fills its column from the top line's row to the
// bottom line's row, and no row above the top line, at any zoom, stave height and window origin
// (the score window's origin lies the button bar and the page-image strip above the page).
TEST_F(BarlineSnap, TheStavePieceRunsFromTheTopLineToTheBottomLine) {
  struct Case {
    double zoom;
    int staveTop, gap, originY;
  } cases[] = {
      {1.33, 43, 6, 1},   {1.33, 43, 6, -150}, {1.33, 43, 6, -25}, {1.33, 61, 6, -150}, {1.33, 100, 6, -150},
      {1.33, 47, 4, -150}, {1.33, 50, 4, 1},   {1, 43, 6, -150},   {2, 43, 6, -150},    {0.87, 44, 6, -150},
      {0.87, 47, 4, 1},   {1.5, 45, 4, -25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom << ", top " << c.staveTop << ", gap " << c.gap
                                      << ", origin " << c.originY);
    Page page(400, 420, c.zoom);
    CScoreRenderer::SetWindowOrigin(1, c.originY);
    CScoreRenderer::SetRedrawRegion(drawingtest::MakeRect(0, 0, page.Width(), page.Height()));
    // For top 43 and gap 6 the lines lie at 43, 49, 55, 61 and 67 units down the page.
    for (int i = 0; i < 5; ++i) SLine(0, -(c.staveTop + i * c.gap), 300, 0, PRINTED_LINE_THICKNESS);
    uint8_t data[] = {0, 0x80};
    // x 100 is 200 units before the line end, far outside the snapping range, so the barline stays
    // there.
    double x = 100, last = 0;
    int counter = 0, object = 5;
    BarlinePlace p;
    p.channel = 1;
    p.xCursor = &x;
    p.staveLength = 300;
    p.barCounter = &counter;
    p.objectNumber = &object;
    p.staveTop = c.staveTop;
    p.gap = c.gap;
    p.lastX = &last;
    p.channelCount = 2;
    drawBarline(data, 0, 2, p);
    // The lines' rows, and the barline's column: the inked column nearest x 100.
    const int column = int(CScoreRenderer::DocXToWindowX(100)) + 1;
    // Twenty columns left of the barline only the stave lines have ink. Finding exactly five rows
    // also shows that each line is one pixel thick, so the first and last entries are the exact
    // limits for the barline.
    std::vector<int> lines;
    for (int v = 0; v < page.Height(); ++v)
      if (page.Inked(column - 20, v)) lines.push_back(v);
    ASSERT_EQ(5u, lines.size());
    // The probe row lies between the second and third lines, where only the barline can leave ink.
    // Two columns either side allow for rounding at the different zooms, and the first inked one
    // from the left is taken.
    int bar = -1;
    for (int h = column - 2; h <= column + 2 && bar < 0; ++h)
      if (page.Inked(h, (lines[1] + lines[2]) / 2)) bar = h;
    ASSERT_GE(bar, 0);
    EXPECT_FALSE(page.Inked(bar, lines.front() - 1));
    // The rows between the lines are checked too, so a gap anywhere in the barline fails and names
    // its row.
    for (int v = lines.front(); v <= lines.back(); ++v) EXPECT_TRUE(page.Inked(bar, v)) << "row " << v;
  }
}

}  // namespace
