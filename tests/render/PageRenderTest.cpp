// Whole test scores drawn by RedrawOutput into an off-screen port: stave lines, system lines,
// barlines and repeat dots checked on pixels, the measuring pass's tables, and each score
// against its committed reference picture.
//
// Remake the reference pictures (tests/render/reference/*.png) after a deliberate change:
//   tests/render/remake_references.sh
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "document/Neighbours.h"
#include "document/ScoreMemory.h"
#include "pages/PageList.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/DrawnData.h"
#include "render/PageRenderer.h"
#include "render/PrintManager.h"
#include "render/RenderTestSupport.h"
#include "render/StaffBrackets.h"
#include "support/ChannelFixture.h"

namespace {

using rendertest::Page;

constexpr int kW = 700, kH = 520;

class ScorePages : public ::testing::Test {
 protected:
  void SetUp() override {
    rendertest::UseRenderer();
    g_Document.clear();
    savedStaves_ = openScan.scoreStaves;
    openScan.nObjectRects = 0;
    std::fill(std::begin(barlinex), std::end(barlinex), 0);
    pagenstaves = 0;
    currStave = -1;
    ninstbutts = 0;
    StaveSize = 24;  // one page unit is one document unit
    // The pages are drawn without the rhythm checker's marks.
    savedBeatCount_ = DrawBeatCount;
    DrawBeatCount = false;
    CScoreRenderer::SetOutImageHeight(kNoOutimage);
  }
  void TearDown() override {
    g_Document.clear();
    openScan.scoreStaves = savedStaves_;
    BlankDraw = false;
    CScoreRenderer::m_ZoomFactor = 1.33;
    DrawBeatCount = savedBeatCount_;
  }

  void Install(const chanfix::Score& score, std::initializer_list<int> lines = {}, std::initializer_list<int> small = {},
               std::initializer_list<int> tab = {}) {
    score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
      if (bytes.empty()) return;
      ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
      std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
      manuscriptPtr[c] = int32_t(bytes.size());
    });
    openScan.scoreStaves = score.channelCount();
    for (int c = 1; c < score.channelCount(); ++c) StaveNumLines[c] = 5;
    int c = 1;
    for (int n : lines) StaveNumLines[c++] = n;
    for (int s : small) SmallStave[s] = true;
    for (int t : tab) TabStave[t] = true;
    CurrentPage = 1;
  }

  // Draws page `page` into an off-screen window of kW x kH at zoom 1.
  void Draw(Page& page, int pageNumber = 1) {
    CurrentPage = pageNumber;
    WinSizeX = page.Width();
    WinSizeY = page.Height() + 4;  // the page's bottom edge and margin lie below the picture
    Rect rect = drawingtest::MakeRect(0, 0, page.Width() - 1, page.Height() - 1);
    RedrawOutput(1, 1, nullptr, &rect, false, nullptr);
  }

  // Window row of a document y (downward): the buffer lands one pixel up.
  static int Row(int d) { return d - 1; }

  int32_t savedStaves_ = 0;
  uint8_t savedBeatCount_ = 1;
};

chanfix::Note Crotchet() { return chanfix::Note(chanfix::kQuarter, {{4}}); }

// Two staves in two systems without stave-start objects, every barline kind on stave 1.
chanfix::Score TwoSystems() {
  chanfix::Score score(3);
  score[0].endPage().endScore();
  score[1].clef(chanfix::kTreble).note(Crotchet()).bar(0).note(Crotchet()).bar(2).bar(3).bar(4).bar(5).bar(7)
      .bar(9).bar(1).endSystem()
      .note(Crotchet()).bar(3).endSystem().endPage().endScore();
  score[2].clef(chanfix::kBass).note(Crotchet()).bar(0).endSystem().note(Crotchet()).bar(7).endSystem().endPage().endScore();
  return score;
}

TEST_F(ScorePages, BarlinesWithoutStaveStarts) {
  Install(TwoSystems());
  Page page(kW, kH, 1.0);
  Draw(page);
  // Without stave-start objects no stave lines are drawn; the barlines stand where the layout
  // puts the staves: stave 1 at 60, stave 2 62 units below its bottom line, the second system
  // 20 units more. Each stave's first barline follows a crotchet, 3 gaps after the cursor's
  // start at 68, and on the first system a clef 28 units wide before it.
  EXPECT_FALSE(page.Inked(300, Row(60)));
  int tops[] = {60, 60 + 24 + 62, 60 + 2 * (24 + 62) + 20, 60 + 3 * (24 + 62) + 20};
  struct FirstBar {
    int top, x;
  } firstBars[] = {{tops[0], 114}, {tops[1], 114}, {tops[3], 86}};  // system 2 opens with an end repeat's dots
  for (auto [top, x] : firstBars) {
    EXPECT_TRUE(page.Inked(x, Row(top + 3))) << top;
    EXPECT_TRUE(page.Inked(x, Row(top + 21))) << top;
    EXPECT_FALSE(page.Inked(x, Row(top - 4))) << top;
    EXPECT_FALSE(page.Inked(x - 2, Row(top + 3))) << top;
  }
  // Start repeat at 144 (a barline's 12 and a crotchet's 18 later): thick bar 144-147, thin
  // bar, then dots in the spaces about the middle.
  for (int h = 144; h < 148; ++h) EXPECT_TRUE(page.Inked(h, Row(63))) << h;
  // The thin bar, then one dot in each space about the middle line, none in the outer spaces.
  EXPECT_TRUE(page.Inked(150, Row(63)));
  EXPECT_GT(page.InkCount(drawingtest::MakeRect(152, Row(67), 158, Row(71))), 2);
  EXPECT_GT(page.InkCount(drawingtest::MakeRect(152, Row(73), 158, Row(77))), 2);
  EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(152, Row(61), 158, Row(65))));
  EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(152, Row(79), 158, Row(83))));
  EXPECT_EQ(4, ndstaves);
  EXPECT_EQ(2, lastRedrawPasses);
  CompareWithReference(page, "two-systems");
}

TEST_F(ScorePages, StaveStartObjectsPlaceStavesAndJoinSystems) {
  chanfix::Score score(4);
  score[0].endPage().endScore();
  score[1].staffPosition(100, 80).clef(chanfix::kTreble).bar(0).endSystem()
      .staffPosition(100, 300).bar(0).endSystem().endPage().endScore();
  score[2].staffPosition(100, 150).clef(chanfix::kTreble).bar(0).endSystem()
      .staffPosition(100, 370).bar(7).endSystem().endPage().endScore();
  score[3].staffPosition(100, 210).clef(chanfix::kTreble).bar(0).endSystem()
      .staffPosition(100, 430).bar(7).endSystem().endPage().endScore();
  Install(score, {5, 1, 3});
  Page page(kW, kH, 1.0);
  Draw(page);
  // A one-line stave and a three-line stave space their lines two spacings apart.
  struct Line {
    int y;
    bool ink;
  } lines[] = {{80, true}, {104, true}, {150, true}, {156, false}, {210, true}, {216, false}, {222, true}, {234, true},
               {300, true}, {370, true}, {430, true}, {442, true}};
  for (const Line& l : lines) EXPECT_EQ(l.ink, page.Inked(400, Row(l.y))) << l.y;
  // The system line from each later stave's bottom-left corner to the first stave's top.
  for (int d : {90, 120, 180, 200, 310, 400, 440}) EXPECT_TRUE(page.Inked(100, Row(d)) || page.Inked(99, Row(d))) << d;
  EXPECT_FALSE(page.Inked(100, Row(250)));  // no line between the systems
  EXPECT_EQ(6, ndstaves);
  for (int row : {0, 1, 2}) EXPECT_EQ(100, dstavexst[row]);
  // Without scanned boxes the object number moves on only for objects that are only counted;
  // the clefs are drawn.
  int numbers[] = {0, 0, 0, 0, 0, 0};
  for (int row = 0; row < 6; ++row) EXPECT_EQ(numbers[row], dstaveptr[row]) << row;
  CompareWithReference(page, "stave-starts");
}

TEST_F(ScorePages, SmallTablatureAndBarNumbers) {
  chanfix::Score score(3);
  score[0].endPage().endScore();
  score[1].staffPosition(80, 60).note(Crotchet()).bar(0).note(Crotchet()).bar(0).endSystem()
      .staffPosition(80, 200).note(Crotchet()).bar(3).endSystem().endPage().endScore();
  score[2].staffPosition(80, 110).bar(0).bar(0).endSystem().staffPosition(80, 250).bar(7).endSystem().endPage().endScore();
  Install(score, {5, 6}, {1}, {2});
  Page page(kW, kH, 1.0);
  Draw(page);
  // The small stave: gap 4.
  for (int line = 0; line < 5; ++line) EXPECT_TRUE(page.Inked(300, Row(60 + 4 * line))) << line;
  EXPECT_FALSE(page.Inked(300, Row(62)));
  // The tablature stave: 6 lines 9 apart.
  for (int line = 0; line < 6; ++line) EXPECT_TRUE(page.Inked(300, Row(110 + 9 * line))) << line;
  // The second system starts with bar 3: its number stands above the first stave.
  // (written with its baseline 14 units above the top line)
  EXPECT_GT(page.InkCount(drawingtest::MakeRect(78, Row(186) - 14, 100, Row(186) + 2)), 3);
  EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(78, Row(46) - 14, 100, Row(46) + 2)));
  CompareWithReference(page, "small-and-tab");
}

TEST_F(ScorePages, MeasuringPassFillsTheTablesExactly) {
  Install(TwoSystems());
  Page page(kW, kH, 1.0);
  WinSizeX = kW;
  WinSizeY = kH + 4;  // the page's bottom edge and margin lie below the picture
  BlankDraw = true;
  Rect rect = drawingtest::MakeRect(0, 0, kW - 1, kH - 1);
  RedrawOutput(1, 1, nullptr, &rect, false, nullptr);
  EXPECT_FALSE(BlankDraw);
  EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(0, 0, kW, kH)));
  EXPECT_EQ(1, lastRedrawPasses);
  // Objects in walk order: stave 1 of system 1 (clef, note, bar, note, 7 barlines, double bar),
  // stave 2 (clef, note, bar), then system 2 (note, bar; note, bar); structure marks are
  // not objects.
  EXPECT_EQ(11 + 3 + 2 + 2, drawndata.count);
  struct Row {
    int index, x0, x1, y0, y1, stave;
  } rows[] = {
      {2, 112, 116, 60, 84, 0},  // plain barline at 114, after a clef (28) and a crotchet (18)
      {4, 144, 156, 60, 84, 0},  // start repeat
      {13, 112, 116, 146, 170, 1}, // stave 2's barline
      {15, 86, 98, 252, 276, 2}, // end repeat after system 2's first crotchet
      {17, 86, 96, 338, 362, 3}, // final barline on stave 4
  };
  for (const Row& r : rows) {
    const DrawnRow& d = drawndata.rows[r.index];
    EXPECT_EQ(r.x0, d.x0) << r.index;
    EXPECT_EQ(r.x1, d.x1) << r.index;
    EXPECT_EQ(r.y0, d.y0) << r.index;
    EXPECT_EQ(r.y1, d.y1) << r.index;
    EXPECT_EQ(r.stave, d.stave) << r.index;
  }
  EXPECT_EQ(4, ndstaves);
  int middles[] = {72, 158, 264, 350};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(middles[i], dstavey[i]) << i;
  EXPECT_EQ(4, ninstbutts);
}

TEST_F(ScorePages, MoreThan16StaveRowsAreNotRecorded) {
  // 20 stave rows; the page's own stave table describes two of them.
  chanfix::Score score(3);
  score[0].endPage().endScore();
  for (int c = 1; c <= 2; ++c) {
    for (int s = 0; s < 10; ++s) score[c].staffPosition(50, 40 + s * 48 + (c - 1) * 24).bar(0).endSystem();
    score[c].endPage().endScore();
  }
  Install(score);
  pagenstaves = 2;
  pagestaves[0].left = 0, pagestaves[0].right = 500;
  pagestaves[1].left = 0, pagestaves[1].right = 500;
  for (int i = 2; i < kPageMaxStaves; ++i) pagestaves[i].left = 0, pagestaves[i].right = 100;  // not the page's
  openScan.nObjectRects = 1;  // drawn by the scan's positions: staves as long as the scanned ones
  openScan.objectRects[0][0] = 0;
  BlankDraw = true;
  Rect rect = drawingtest::MakeRect(0, 0, kW - 1, kH - 1);
  RedrawOutput(1, 1, nullptr, &rect, false, nullptr);
  EXPECT_EQ(16, ndstaves);
  EXPECT_EQ(20, ninstbutts);
  EXPECT_EQ(50 + 500, dstavexen[0]);
  // Later rows keep the length of the last stave the page's table described.
  for (int row = 2; row < 16; ++row) EXPECT_EQ(50 + 500, dstavexen[row]) << row;
  for (int i = 0; i < kPageMaxStaves; ++i) pagestaves[i] = StaveData{};
  pagenstaves = 0;
}

TEST_F(ScorePages, NoPageDrawsTheBackgroundOnly) {
  struct Case {
    int current, pages;
  } cases[] = {{0, 1}, {2, 1}};
  for (const Case& c : cases) {
    Install(TwoSystems());
    ninstbutts = 3;
    NumPages = c.pages;
    Page page(200, 200, 1.0);
    CurrentPage = c.current;
    WinSizeX = 200;
    WinSizeY = 200 + 4;  // the page's bottom edge and margin lie below the picture
    Rect rect = drawingtest::MakeRect(0, 0, 199, 199);
    RedrawOutput(1, 1, nullptr, &rect, false, nullptr);
    // The page's dark left edge, and nothing on the page.
    EXPECT_TRUE(page.Inked(0, 100));
    EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(3, 0, 200, 200)));
    EXPECT_EQ(0, ninstbutts);
  }
}

TEST_F(ScorePages, ScreenRepaintWhilePrintingDoesNothing) {
  Install(TwoSystems());
  Page page(200, 200, 1.0);
  CScoreRenderer::SetIsPrinting(true);
  Rect rect = drawingtest::MakeRect(0, 0, 199, 199);
  lastRedrawPasses = -1;
  RedrawOutput(1, 1, nullptr, &rect, false, nullptr);
  CScoreRenderer::SetIsPrinting(false);
  EXPECT_EQ(-1, lastRedrawPasses);
  EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(0, 0, 200, 200)));
}

TEST_F(ScorePages, BarNumbers) {
  chanfix::Score score(2);
  score[0].endPage().endPage().endScore();
  // Page 1: a line of two bars, then one of a bar and a 4-bar rest; page 2: one bar.
  score[1].bar(2).note(Crotchet()).bar(0).note(Crotchet()).bar(0).endSystem()
      .bar(2).note(Crotchet()).bar(0).multiRest(4).bar(0).endSystem().endPage()
      .note(Crotchet()).bar(0).note(Crotchet()).endSystem().endPage().endScore();
  Install(score);
  const auto& offsets = score[1].objectOffsets();
  // The number of the bar an object lies in: an opening start repeat does not count, a barline
  // belongs to the bar it closes, and the walk stops as it enters the object's bar, so a
  // whole-bar rest counts for the objects after its own bar.
  struct Case {
    int page, object, number;
  } cases[] = {{0, 0, 1},  {0, 1, 1},  {0, 2, 1},  {0, 3, 2},  {0, 6, 3},  {0, 7, 3},  {0, 9, 4},
               {0, 10, 4}, {1, 13, 8}, {1, 14, 8}, {1, 15, 9}};
  for (const Case& c : cases)
    EXPECT_EQ(c.number, calcBarNumber(c.page, 1, offsets.at(size_t(c.object)))) << c.page << "/" << c.object;
  // Lines and bars of the page an offset lies in.
  struct Place {
    int page, object, bar, system;
  } places[] = {{0, 0, 0, 0}, {0, 3, 2, 0}, {0, 7, 1, 1}, {0, 10, 2, 1}, {1, 15, 1, 0}};
  for (const Place& p : places) {
    int bar = -1, system = -1;
    EXPECT_TRUE(getStaveAndBar(p.page, 1, offsets.at(size_t(p.object)), &bar, &system));
    EXPECT_EQ(p.bar, bar) << p.object;
    EXPECT_EQ(p.system, system) << p.object;
  }
}

TEST_F(ScorePages, AnEmptyLineCountsTheBarsOfTheStaveThatFillsIt) {
  chanfix::Score score(3);
  score[0].endPage().endScore();
  score[1].note(Crotchet()).bar(0).note(Crotchet()).bar(0).endSystem().bar(0).endSystem().endPage().endScore();
  // Stave 2 is empty in its first line.
  score[2].endSystem().note(Crotchet()).bar(0).endSystem().endPage().endScore();
  Install(score);
  const auto& two = score[2].objectOffsets();
  EXPECT_EQ(3, calcBarNumber(0, 2, two.at(1)));  // stave 1's two bars stand in for the empty line
  EXPECT_EQ(4, calcBarNumber(0, 2, two.at(3)));

  // No stave fills the line: nothing is borrowed.
  chanfix::Score lone(3);
  lone[0].endPage().endScore();
  lone[1].endSystem().bar(0).endSystem().endPage().endScore();
  lone[2].endSystem().note(Crotchet()).bar(0).endSystem().endPage().endScore();
  g_Document.clear();
  Install(lone);
  EXPECT_EQ(1, calcBarNumber(0, 2, lone[2].objectOffsets().at(1)));
}

}  // namespace

namespace {

TEST_F(ScorePages, PrintingRunsOnePassAndRestoresTheDisplayOptions) {
  Install(TwoSystems());
  Page page(kW, kH, 1.0);
  ShowChannels = DrawAttachment = DrawBeatCount = ShadeUnhighlightedObjects = true;
  CGrafPtr port;
  GDHandle device;
  GetGWorld(&port, &device);
  Rect rect = drawingtest::MakeRect(1, 1, 1, 1);
  WinSizeX = kW;
  WinSizeY = kH + 4;  // the page's bottom edge and margin lie below the picture
  RedrawOutput(0, 0, port, &rect, true, nullptr);
  EXPECT_EQ(1, lastRedrawPasses);
  EXPECT_TRUE(ShowChannels && DrawAttachment && DrawBeatCount && ShadeUnhighlightedObjects);
  EXPECT_DOUBLE_EQ(1.0, CScoreRenderer::GetAbsoluteZoomFactor());  // the screen zoom is back
  // Straight into the port, the origin one pixel in from the print rectangle's corner (1, 1):
  // stave 1's first barline (x 114 after the clef and the first crotchet, rows 60 to 84) lands
  // on column 112 (its printed width of 0.71 rounds down one pixel), rows 59 to 83.
  Rect bar = page.InkBox(drawingtest::MakeRect(108, 50, 118, 90));
  EXPECT_EQ(112, bar.left);
  EXPECT_EQ(113, bar.right);
  EXPECT_EQ(59, bar.top);
  EXPECT_EQ(84, bar.bottom);
  EXPECT_GT(page.InkCount(drawingtest::MakeRect(0, 0, kW, kH)), 50);  // drawn straight into the port
  CScoreRenderer::SetIsPrinting(false);
  ShowChannels = DrawAttachment = DrawBeatCount = ShadeUnhighlightedObjects = false;
}

TEST(PageMapping, OnlyWhenPrinting) {
  CScoreRenderer::m_ZoomFactor = 1.33;
  SIZE device{0, 0}, logical{0, 0};
  Rect r = drawingtest::MakeRect(10, 20, 110, 220);
  CPrintManager::GetPageDimensionsForScreen(nullptr, device, logical, &r);
  EXPECT_EQ(100, logical.cx);
  EXPECT_EQ(200, logical.cy);
  EXPECT_EQ(200, device.cy);
  SIZE printer{0, 400};
  CPrintManager::SetPageMappingMode(nullptr, printer, logical);  // on screen: nothing
  EXPECT_DOUBLE_EQ(1.33, CScoreRenderer::GetAbsoluteZoomFactor());
  CScoreRenderer::SetIsPrinting(true);
  CPrintManager::SetPageMappingMode(nullptr, printer, logical);
  EXPECT_DOUBLE_EQ(0.5, CScoreRenderer::GetAbsoluteZoomFactor());
  CPrintManager::RestorePageMappingMode(nullptr);
  EXPECT_DOUBLE_EQ(1.33, CScoreRenderer::GetAbsoluteZoomFactor());
  CScoreRenderer::SetIsPrinting(false);
}

}  // namespace

namespace {

TEST(OutimageHeight, FromTheDrawnStaves) {
  struct Case {
    std::vector<int> y, system;
    int height;
  } cases[] = {
      {{100}, {0}, 120},                          // fewer than two staves
      {{100, 140}, {0, 0}, 60},                   // 2 x 40 - 32 = 48: at least 60
      {{100, 150, 300, 345}, {0, 0, 1, 1}, 68},   // the largest in-system distance: 2 x 50 - 32
      {{100, 300}, {0, 1}, 120},                  // no shared system: all neighbours, at most 120
      {{100, 130, 300}, {0, 0, 1}, 60},
  };
  for (const Case& c : cases) {
    ndstaves = int(c.y.size());
    for (size_t i = 0; i < c.y.size(); ++i) dstavey[i] = c.y[i], dstavesystem[i] = c.system[i];
    EXPECT_EQ(c.height, OutimageHeightFromStaves());
  }
  ndstaves = 0;
}

TEST_F(ScorePages, StripHeightNeedsAStoredScan) {
  Install(TwoSystems());
  WinSizeX = kW;
  WinSizeY = kH + 4;  // the page's bottom edge and margin lie below the picture
  WinSizeY = kH;
  pageids[0] = 77;
  nScans = 0;
  EXPECT_EQ(kNoOutimage, ReCalculateOutimageHeight(true));
  EXPECT_EQ(0, CScoreRenderer::GetScanWinHeight());
  ScanList[0].uniqueId = 77;
  nScans = 1;
  // Staves 86 apart within a system: 2 x 86 - 32 = 140, at most 120.
  EXPECT_EQ(120, ReCalculateOutimageHeight(true));
  g_PerformanceMode = true;
  EXPECT_EQ(kNoOutimage, ReCalculateOutimageHeight(true));
  g_PerformanceMode = false;
  ScanList[0] = ScanListEntry{};
  nScans = 0;
  CScoreRenderer::SetOutImageHeight(kNoOutimage);
  NumPages = 0;
  EXPECT_EQ(kNoOutimage, ReCalculateOutimageHeight(true));
}

}  // namespace

namespace {

TEST_F(ScorePages, EachPageWalksItsOwnPartOfTheChannels) {
  chanfix::Score score(2);
  score[0].endPage().endPage().endScore();
  score[1].bar(0).endSystem().endPage().bar(0).bar(0).bar(0).endSystem().endPage().endScore();
  Install(score);
  ASSERT_EQ(2, NumPages);
  struct Case {
    int page, rows;
  } cases[] = {{1, 1}, {2, 3}};
  for (const Case& c : cases) {
    CurrentPage = c.page;
    BlankDraw = true;
    Rect rect = drawingtest::MakeRect(0, 0, kW - 1, kH - 1);
    RedrawOutput(1, 1, nullptr, &rect, false, nullptr);
    EXPECT_EQ(c.rows, drawndata.count) << "page " << c.page;
    EXPECT_EQ(1, ndstaves);
  }
}

}  // namespace

namespace {

// Two staves in one system whose barlines leave wide and narrow gaps in turn, the wide ones
// on alternate staves: each pass aligns the barlines one bar further.
chanfix::Score StaggeredBarlines(int barlines) {
  chanfix::Score score(3);
  score[0].endPage().endScore();
  for (int c = 1; c <= 2; ++c) {
    for (int i = 0; i < barlines; ++i) score[c].bar((i + c) % 2 ? 4 : 0);
    score[c].endSystem().endPage().endScore();
  }
  return score;
}

TEST_F(ScorePages, BarlineRealignmentRunsAtMostTenPasses) {
  struct Case {
    int barlines;
    int passes;
    bool stillRedoing;  // the alignment had not settled when the passes ran out
  } cases[] = {
      {1, 3, false},   // the cleared slots take the barlines, one pass finds them settled, one more
      {30, 10, true},
  };
  for (const Case& c : cases) {
    g_Document.clear();
    Install(StaggeredBarlines(c.barlines));
    std::fill(std::begin(barlinex), std::end(barlinex), 0);
    redobarlinex = true;
    redoing = 0;
    Page page(kW, kH, 1.0);
    Draw(page);
    EXPECT_EQ(c.passes, lastRedrawPasses) << c.barlines;
    EXPECT_EQ(c.stillRedoing, redobarlinex) << c.barlines;
    EXPECT_EQ(c.stillRedoing, corrected) << c.barlines;
    redobarlinex = false;
    redoing = 0;
  }
}

// Counts the calls of the same-time hook; it reports a change on the first `changes` calls.
int sameTimeCalls = 0, sameTimeChanges = 0;
bool CountedSameTime() { return sameTimeCalls++ < sameTimeChanges; }

TEST_F(ScorePages, FirstRedrawRepeatsAPassWhoseSameTimeFlagsChanged) {
  struct Case {
    bool first, blind;
    int changes;
    int passes, calls;
  } cases[] = {
      {false, false, 100, 2, 0},  // only the first redraw asks
      {true, false, 0, 2, 2},     // layout pass, drawing pass
      {true, false, 1, 3, 3},     // the layout pass once more
      {true, true, 1, 2, 2},      // the measuring pass once more
      {true, false, 100, 10, 10}, // never more than 10 passes
  };
  HookGuard guard;
  guard.set(updateSameTimeFlagsInPage, CountedSameTime);
  for (const Case& c : cases) {
    Install(TwoSystems());
    FirstRedraw = c.first;
    sameTimeCalls = 0;
    sameTimeChanges = c.changes;
    Page page(kW, kH, 1.0);
    BlankDraw = c.blind;
    Draw(page);
    EXPECT_EQ(c.passes, lastRedrawPasses) << c.first << c.changes;
    EXPECT_EQ(c.calls, sameTimeCalls) << c.first << c.changes;
    EXPECT_FALSE(FirstRedraw);
  }
}

TEST(PerformanceSections, WhichRowsAreDrawn) {
  g_PerformanceStartStave[1] = 2;
  g_PerformanceEndStave[1] = 3;
  struct Case {
    bool performance, blind;
    int section, row;
    bool drawn;
  } cases[] = {
      {false, false, 1, 0, true}, {true, false, 1, 0, false}, {true, false, 1, 1, false},
      {true, false, 1, 2, true},  {true, false, 1, 3, true},  {true, false, 1, 4, false},
      {true, true, 1, 0, true},   {true, false, 8, 0, true},  {true, false, -1, 0, true},
  };
  for (const Case& c : cases) {
    g_PerformanceMode = c.performance;
    BlankDraw = c.blind;
    g_PerformanceCurrentSection = c.section;
    EXPECT_EQ(c.drawn, PerformanceStaveDrawn(c.row)) << c.performance << c.blind << c.section << c.row;
  }
  g_PerformanceMode = BlankDraw = false;
  g_PerformanceCurrentSection = 0;
  g_PerformanceStartStave[1] = g_PerformanceEndStave[1] = 0;
}

TEST_F(ScorePages, PerformanceModeDrawsTheCurrentSectionOnly) {
  chanfix::Score score(3);
  score[0].endPage().endScore();
  score[1].staffPosition(100, 80).bar(0).endSystem().staffPosition(100, 300).bar(0).endSystem().endPage().endScore();
  score[2].staffPosition(100, 150).bar(0).endSystem().staffPosition(100, 370).bar(0).endSystem().endPage().endScore();
  Install(score);
  g_PerformanceMode = true;
  g_PerformanceCurrentSection = 1;
  g_PerformanceStartStave[1] = 2;
  g_PerformanceEndStave[1] = 3;
  Page page(kW, kH, 1.0);
  Draw(page);
  // One pass; the first system is walked and recorded but not drawn: no lines, no system line,
  // no barlines.
  EXPECT_EQ(1, lastRedrawPasses);
  struct Line {
    int y;
    bool ink;
  } lines[] = {{80, false}, {104, false}, {150, false}, {300, true}, {324, true}, {370, true}};
  for (const Line& l : lines) EXPECT_EQ(l.ink, page.Inked(400, Row(l.y))) << l.y;
  // (The page label stands above 40, the page's miniature left of 90 and above 120.)
  EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(90, 40, kW, Row(250))));
  EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(0, 120, kW, Row(250))));
  EXPECT_TRUE(page.Inked(100, Row(330)));  // the second system's line
  EXPECT_EQ(4, ndstaves);
  for (int row = 0; row < 4; ++row) EXPECT_EQ(100, dstavexst[row]) << row;
  g_PerformanceMode = false;
  g_PerformanceCurrentSection = 0;
  g_PerformanceStartStave[1] = g_PerformanceEndStave[1] = 0;
}

}  // namespace

namespace {

TEST_F(ScorePages, SystemStartBarlineJoinsTheStaveAboveInItsSystem) {
  chanfix::Score score(3);
  score[0].endPage().endScore();
  for (int c = 1; c <= 2; ++c)
    score[c].staffPosition(100, c == 1 ? 80 : 150).bar(9).bar(0).endSystem().endPage().endScore();
  struct Case {
    int secondSystem;  // the page's system number of the second stave
    bool joined;
  } cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    g_Document.clear();
    Install(score);
    // Two instruments: only the system-start barline joins them.
    StaveInstrument[1][0] = u'A';
    StaveInstrument[2][0] = u'B';
    pagenstaves = 2;
    pagestaves[0].left = pagestaves[1].left = 0;
    pagestaves[0].right = pagestaves[1].right = 500;
    pagestaves[0].system = 0;
    pagestaves[1].system = int16_t(c.secondSystem);
    Page page(kW, kH, 1.0);
    Draw(page);
    // The system-start barlines stand at 108; the join runs from the first stave's bottom line
    // (104) down to the second stave's top (150). The plain barlines after them are not joined.
    EXPECT_TRUE(page.Inked(108, Row(90)));
    EXPECT_EQ(c.joined, page.Inked(108, Row(125))) << c.secondSystem;
    EXPECT_TRUE(page.Inked(124, Row(160)));
    EXPECT_FALSE(page.Inked(124, Row(125)));
  }
  for (StaveData& stave : pagestaves) stave = StaveData{};
  pagenstaves = 0;
}

}  // namespace

namespace {

TEST_F(ScorePages, OneLineStavesInAGroupStopTheirBarlinesAwayFromIt) {
  chanfix::Score score(3);
  score[0].endPage().endScore();
  score[1].staffPosition(100, 80).bar(0).endSystem().endPage().endScore();
  score[2].staffPosition(100, 150).bar(0).endSystem().endPage().endScore();
  struct Case {
    bool grouped;
    int y;  // document y at the barline's x
    bool ink;
  } cases[] = {
      // Apart: each barline 2 gaps above and below its line.
      {false, 70, true}, {false, 88, true}, {false, 140, true}, {false, 158, true}, {false, 110, false},
      // Grouped: the first reaches down only, the last up only, and the join runs between them.
      {true, 70, false}, {true, 88, true}, {true, 110, true}, {true, 140, true}, {true, 158, false},
  };
  for (const Case& c : cases) {
    g_Document.clear();
    Install(score, {1, 1});
    // Grouped: two staves of one system and one (unnamed) instrument; apart: no stave table.
    pagenstaves = c.grouped ? 2 : 0;
    pagestaves[0].system = pagestaves[1].system = 0;
    pagestaves[0].right = pagestaves[1].right = 500;
    Page page(kW, kH, 1.0);
    Draw(page);
    EXPECT_EQ(c.ink, page.Inked(108, Row(c.y))) << c.grouped << " " << c.y;
  }
  for (StaveData& stave : pagestaves) stave = StaveData{};
  pagenstaves = 0;
}

}  // namespace

namespace {

// A system whose second stave reaches its first barline later than the first stave: the
// alignment moves that barline right after the first stave's was drawn, so the page is laid out
// and drawn again within the same repaint, and both staves show it at the second stave's x,
// with nothing left at the first stave's own x.
TEST_F(ScorePages, AMovedBarlineIsDrawnWhereTheSystemAlignsIt) {
  chanfix::Score score(3);
  score[0].endPage().endScore();
  score[1].note(Crotchet()).bar(0).note(Crotchet()).endSystem().endPage().endScore();
  score[2].note(Crotchet()).note(Crotchet()).note(Crotchet()).bar(0).note(Crotchet()).endSystem().endPage().endScore();
  Install(score);
  Page page(kW, kH, 1.0);
  Draw(page);
  const int tops[] = {60, 60 + 24 + 62};
  // Stave 2's barline: the first ink column crossing its middle line after its three crotchets.
  int x = -1;
  for (int h = 100; h < kW && x < 0; ++h) {
    bool crossing = true;
    for (int d = tops[1] + 1; d < tops[1] + 24 && crossing; ++d) crossing = page.Inked(h, Row(d));
    if (crossing) x = h;
  }
  ASSERT_GT(x, 0);
  for (int top : tops) {
    EXPECT_TRUE(page.Inked(x, Row(top + 3))) << top;
    EXPECT_TRUE(page.Inked(x, Row(top + 21))) << top;
  }
  // Stave 1 holds no other barline: between its two crotchets only the aligned one crosses it.
  int crossings = 0;
  for (int h = 80; h < kW; ++h) {
    bool crossing = true;
    for (int d = tops[0] + 1; d < tops[0] + 24 && crossing; ++d) crossing = page.Inked(h, Row(d));
    crossings += crossing && !(h >= x - 1 && h <= x + 1);
  }
  EXPECT_EQ(0, crossings);
  EXPECT_EQ(3, lastRedrawPasses);  // the layout pass twice, the second with the barline moved; then drawing
}

}  // namespace

namespace {

// A two-stave instrument over two systems drawn at its scanned positions: every object takes the
// box of its own number, whatever is met before it (a deleted time signature or group counts as
// an object), and each system's barlines stand at their own boxes, not at the system above's.
TEST_F(ScorePages, ObjectsDrawnAtTheirScannedBoxesInEverySystem) {
  // Stave groups as the running program knows them.
  HookGuard guard;
  guard.set(IsMemberOfGroup, IsStaffMemberOfGroup);
  enum Before { kNothing, kDeletedTime, kDeletedGroup };
  for (Before before : {kNothing, kDeletedTime, kDeletedGroup}) {
    chanfix::Score score(3);
    score[0].endPage().endScore();
    // Page-image x of each object's box, in object order: system by system, channel by channel.
    std::vector<int> boxX;
    const int noteX[2] = {300, 200}, barX[2] = {400, 250};
    for (int system = 0; system < 2; ++system)
      for (int c = 1; c <= 2; ++c) {
        score[c].staffPosition(50, 60 + system * 200 + (c - 1) * 70);
        boxX.push_back(-100);
        if (c == 1 && before == kDeletedTime) score[c].time(3, 4, false, false, true), boxX.push_back(120);
        if (c == 1 && before == kDeletedGroup) score[c].group(chanfix::kDeletedGroup, 0, 0, 0, 0), boxX.push_back(120);
        score[c].note(Crotchet()).bar(0).endSystem();
        boxX.push_back(noteX[system]);
        boxX.push_back(barX[system]);
      }
    for (int c = 1; c <= 2; ++c) score[c].endPage().endScore();
    g_Document.clear();
    Install(score);
    pagenstaves = 4;
    for (int i = 0; i < 4; ++i) {
      pagestaves[i].left = 0;
      pagestaves[i].right = 600;
      pagestaves[i].system = int16_t(i / 2);
    }
    openScan.nObjectRects = int16_t(boxX.size());
    for (size_t i = 0; i < boxX.size(); ++i) {
      int16_t box[4] = {int16_t(boxX[i]), int16_t(boxX[i] + 10), 0, 10};
      std::memcpy(openScan.objectRects[i], box, sizeof box);
    }
    const double savedZoom = outimageZoom;
    outimageZoom = 100;
    Page page(kW, 560, 1.0);
    Draw(page);
    outimageZoom = savedZoom;
    // Each note's and barline's drawn row begins at its own box (a note's head 1 unit right of it,
    // a barline's row 2 units left).
    ASSERT_GE(drawndata.count, int(boxX.size()));
    for (size_t i = 0; i < boxX.size(); ++i) {
      if (boxX[i] != noteX[0] && boxX[i] != noteX[1] && boxX[i] != barX[0] && boxX[i] != barX[1]) continue;
      const bool bar = boxX[i] == barX[0] || boxX[i] == barX[1];
      EXPECT_EQ(boxX[i] + (bar ? -2 : 1), drawndata.rows[i].x0) << "case " << before << ", object " << i;
    }
    for (StaveData& stave : pagestaves) stave = StaveData{};
    pagenstaves = 0;
    openScan.nObjectRects = 0;
  }
}

}  // namespace
