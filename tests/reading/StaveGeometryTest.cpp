// Stave geometry: the line table built from the page image, the position scales, the line
// spacing, the tolerances and the stave-group helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "host/memory/MacMemory.h"
#include "pages/PageList.h"
#include "platform/Sprite.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "support/AlertRecorder.h"

namespace {

// A page record with a blank 1-bit page image of its own.
class TestPage {
 public:
  TestPage(int width, int height, int dpi, readscanattr* record = nullptr)
      : owned_(record ? nullptr : std::make_unique<readscanattr>()),
        rs(record ? record : owned_.get()) {
    // A record of its own holds entry 0 of the page list: queries use its line table.
    if (owned_) owned_->scanEntry = 0;
    rowBytes_ = long(Sprite_RowBytes(width, 1));
    block_.assign(size_t((kSpritePixelsOffset + rowBytes_ * height) / 4 + 1), 0);
    auto* area = reinterpret_cast<sprite_areainfo*>(block_.data());
    area->size = int32_t(block_.size() * 4);
    area->number = 1;
    area->sproff = kSpriteHeaderOffset;
    EXPECT_EQ(Sprite_Create(area, "page", width, height, kSpriteMode1), nullptr);
    rs->imageArea = area;
    rs->imageInfo = sprite_info{width, height, 0, kSpriteMode1};
    rs->scannedDpi = dpi;
    std::memset(rs->staveLinesBuilt, 0, sizeof rs->staveLinesBuilt);
    std::memset(rs->staveLinesDoubtful, 0, sizeof rs->staveLinesDoubtful);
  }
  ~TestPage() {
    rs->imageArea = nullptr;
    rs->imageInfo = sprite_info{};
  }

  void Ink(int x, int y) {
    auto* pixels = Sprite_Pixels(rs->imageArea);
    pixels[long(y) * rowBytes_ + x / 8] |= uint8_t(1u << (x % 8));
  }
  // A horizontal line `thickness` rows thick centred on row y, from x0 to x1 inclusive.
  void Line(int x0, int x1, int y, int thickness = 3) {
    for (int x = x0; x <= x1; ++x)
      for (int r = 0; r < thickness; ++r) Ink(x, y - thickness / 2 + r);
  }

 private:
  std::unique_ptr<readscanattr> owned_;
  std::vector<uint32_t> block_;
  long rowBytes_ = 0;

 public:
  readscanattr* rs;
};

stave MakeStave(int left, int right, int top, int bottom, int lines, int kind = kStaveNormal) {
  stave s{};
  s.left = int16_t(left);
  s.right = int16_t(right);
  s.top = int16_t(top);
  s.bottom = int16_t(bottom);
  s.lines = int16_t(lines);
  s.thickness = 3;
  s.centreX = int16_t((left + right) / 2);
  s.centreTop = int16_t(top);
  s.rightTop = int16_t(top);
  s.kind = uint16_t(kind);
  s.innerRight = s.innerLeft = -1;
  return s;
}

class StaveGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReadingThread = 0;
    currScan = 0;  // entry 0 is shown
    ScanList[0].flags = 0;
    for (auto& t : smallstavethreshold) t = 0;
  }
  void TearDown() override {
    ReadingThread = 0;
    currScan = -1;
    readScan.scanEntry = -1;
    ScanList[0].flags = 0;
    ScanList[1].flags = 0;
    for (auto& t : smallstavethreshold) t = 0;
  }
};

// Five clean lines, 3 pixels thick, 10 apart from y = 100, across x = 20 .. 1100.
void DrawFiveLines(TestPage& page, int x0 = 20, int x1 = 1100) {
  for (int j = 0; j < 5; ++j) page.Line(x0, x1, 100 + 10 * j);
}

TEST_F(StaveGeometryTest, WithoutAPageTheLinesAreSpacedByHeightOverLines) {
  TestPage page(64, 64, 300);
  page.rs->scanEntry = -1;
  stave st[1] = {MakeStave(0, 50, 100, 140, 5)};
  EXPECT_EQ(GetStaveYL(st, 0, 2, 10, page.rs), 16);  // 2 x 40 / 5, not 2 x 40 / 4
  EXPECT_EQ(GetStaveYL(st, 0, 4, 10, page.rs), 32);
  EXPECT_EQ(page.rs->staveLinesBuilt[0], 0);         // no table was built
  st[0].lines = 3;
  st[0].bottom = 110;
  EXPECT_EQ(GetStaveYL(st, 0, 1, 10, page.rs), 3);   // 10 / 3 in single precision, truncated
  st[0].lines = 0;
  EXPECT_EQ(GetStaveYL(st, 0, 1, 10, page.rs), 0);
}

TEST_F(StaveGeometryTest, CleanStaveIsFollowedAndPositionsMapToItsLines) {
  TestPage page(1200, 300, 300);
  DrawFiveLines(page);
  stave st[1] = {MakeStave(50, 1074, 100, 140, 5)};
  EXPECT_EQ(GetStaveY(st, 0, 300, page.rs), 0);  // the first query builds the table
  EXPECT_EQ(page.rs->staveLinesBuilt[0], 1);
  EXPECT_EQ(page.rs->staveLinesDoubtful[0], 0);
  for (int j = 0; j < 5; ++j)
    for (int k = 0; k < 1024; k += 31) ASSERT_EQ(page.rs->staveLineY[0][j][k], 10 * j) << j << " " << k;

  struct Case {
    int pos, y;
  };
  // Big-symbol scale: 4 is the top line, 12 the bottom line, each step half a gap.
  for (Case c : {Case{0, 80}, Case{3, 95}, Case{4, 100}, Case{5, 105}, Case{8, 120}, Case{11, 135},
                 Case{12, 140}, Case{13, 145}, Case{14, 150}})
    EXPECT_EQ(GetBSStaveYL(st, 1, 0, 500, c.pos, page.rs), c.y) << "position " << c.pos;
  // Notehead scale: 11 is the top line, 19 the bottom line.
  for (Case c : {Case{7, 80}, Case{10, 95}, Case{11, 100}, Case{12, 105}, Case{15, 120},
                 Case{19, 140}, Case{20, 145}, Case{21, 150}})
    EXPECT_EQ(GetNHStaveYL(st, 1, 0, 500, c.pos, page.rs), c.y) << "position " << c.pos;
  EXPECT_EQ(calcStaveGapDbl(st, 1, 0, page.rs), 10.0);
  EXPECT_EQ(calcStaveGapInt(st, 1, 0, page.rs), 10);
}

TEST_F(StaveGeometryTest, PositionsAreClampedToThePage) {
  TestPage page(400, 200, 300);
  stave st[1] = {MakeStave(10, 300, 12, 52, 5)};
  GetStaveY(st, 0, 20, page.rs);
  EXPECT_EQ(GetBSStaveYL(st, 1, 0, 50, 0, page.rs), 0);      // 12 - 20 raised to 0
  EXPECT_EQ(GetBSStaveYL(st, 1, 0, 50, 100, page.rs), 199);  // far below: the last row
  page.rs->user = PageRecordUser::kReading;  // on the page being read the lower clamp does not apply
  EXPECT_GT(GetBSStaveYL(st, 1, 0, 50, 100, page.rs), 199);
}

TEST_F(StaveGeometryTest, XOutsideTheStaveReadsTheEndSamples) {
  TestPage page(64, 64, 300);
  stave st[1] = {MakeStave(100, 1124, 50, 90, 5)};
  page.rs->staveLinesBuilt[0] = 1;
  page.rs->staveLineY[0][1][0] = 7;
  page.rs->staveLineY[0][1][512] = 8;
  page.rs->staveLineY[0][1][1023] = 9;
  EXPECT_EQ(GetStaveYL(st, 0, 1, 40, page.rs), 7);
  EXPECT_EQ(GetStaveYL(st, 0, 1, 612, page.rs), 8);
  EXPECT_EQ(GetStaveYL(st, 0, 1, 1124, page.rs), 9);
  EXPECT_EQ(GetStaveYL(st, 0, 1, 5000, page.rs), 9);
  // A stave without width reads the nearer end, whatever x is.
  st[0].right = st[0].left;
  EXPECT_EQ(GetStaveYL(st, 0, 1, 99, page.rs), 7);
  EXPECT_EQ(GetStaveYL(st, 0, 1, 101, page.rs), 9);
  EXPECT_EQ(GetStaveYL(st, 0, 1, 100, page.rs), 7);
}

TEST_F(StaveGeometryTest, FewLineStavesUseTheirShiftedScales) {
  TestPage page(64, 600, 300);
  stave st[3] = {MakeStave(0, 1024, 100, 140, 5), MakeStave(0, 1024, 300, 300, 1, kStaveFewLines),
                 MakeStave(0, 1024, 400, 420, 2, kStaveFewLines)};
  for (int i = 0; i < 3; ++i) page.rs->staveLinesBuilt[i] = 1;
  for (int k = 0; k < 1024; ++k) {
    for (int j = 0; j < 5; ++j) page.rs->staveLineY[0][j][k] = int16_t(10 * j);
    page.rs->staveLineY[2][1][k] = 20;
  }
  struct Case {
    int stave, pos, bs, nh;
  };
  const Case cases[] = {
      {1, 8, 300, 285},   // one line: big-symbol position 8 and notehead position 11 are the line
      {1, 4, 280, 265},
      {1, 11, 315, 300},
      {1, 15, 335, 320},  // below the line by (15 - 11) half gaps on the notehead scale
      {2, 6, 400, 375},   // two lines: positions 6 and 10 on the big-symbol scale
      {2, 10, 420, 395},
      {2, 8, 410, 385},   // halfway between the lines
      {2, 7, 405, 380},   // a quarter of the way: 0.75 x 0 + 0.25 x 20
      {2, 11, 425, 400},
      {2, 12, 430, 405},
      {2, 13, 435, 410},
      {2, 15, 445, 420},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetBSStaveYL(st, 3, c.stave, 500, c.pos, page.rs), c.bs) << c.stave << " bs " << c.pos;
    EXPECT_EQ(GetNHStaveYL(st, 3, c.stave, 500, c.pos, page.rs), c.nh) << c.stave << " nh " << c.pos;
  }
}

TEST_F(StaveGeometryTest, FewLineStavesBorrowTheirSpacing) {
  TestPage page(64, 64, 300);
  stave st[3] = {MakeStave(0, 100, 300, 300, 1, kStaveFewLines), MakeStave(0, 100, 100, 140, 5),
                 MakeStave(0, 100, 400, 400, 1, kStaveFewLines)};
  EXPECT_EQ(calcStaveGapDbl(st, 3, 0, page.rs), 10.0);  // the five-line stave's spacing
  st[2].gap = 7.5;
  smallstavethreshold[5] = 40;                          // exactly the threshold: still normal
  EXPECT_EQ(calcStaveGapDbl(st, 3, 0, page.rs), 10.0);
  smallstavethreshold[5] = 41;                          // that stave now counts as small
  EXPECT_EQ(calcStaveGapDbl(st, 3, 0, page.rs), 7.5);   // the first gap of at least 1
  st[2].gap = 0.5;
  EXPECT_EQ(calcStaveGapDbl(st, 3, 0, page.rs), 10.0);  // the first stave of two or more lines
  st[1] = MakeStave(0, 100, 100, 117, 2, kStaveFewLines);
  EXPECT_EQ(calcStaveGapDbl(st, 3, 0, page.rs), 8.5);   // two lines: half the height
  st[1] = MakeStave(0, 100, 100, 100, 1, kStaveFewLines);
  EXPECT_EQ(calcStaveGapDbl(st, 3, 0, page.rs), 25.0);  // one-line staves only: 300 / 12
  EXPECT_EQ(calcStaveGapInt(st, 3, 0, page.rs), 25);
}

TEST_F(StaveGeometryTest, ALineThatVanishesKeepsTheSlopeOfItsPrediction) {
  TestPage page(1200, 400, 300);
  // Lines falling 40 pixels over the stave's width, with a fold (no ink) from x = 400 to 650.
  stave st[1] = {MakeStave(50, 1074, 100, 140, 5)};
  st[0].rightTop = 140;
  st[0].centreTop = 120;
  auto trueY = [](int j, int x) { return 100 + 10 * j + int(std::lround(40.0 * (x - 50) / 1024)); };
  for (int j = 0; j < 5; ++j)
    for (int x = 20; x <= 1100; ++x) {
      if (x >= 400 && x <= 650) continue;
      for (int r = -1; r <= 1; ++r) page.Ink(x, trueY(j, x) + r);
    }
  GetStaveY(st, 0, 0, page.rs);
  ASSERT_EQ(page.rs->staveLinesBuilt[0], 1);
  // The prediction is the top-line curve through the stave's three top-line heights.
  auto predicted = [&](int k) { return GetStaveY3(50, 1074, st[0].centreX, 100, 120, 140, 50 + k) - 1; };
  const int foldFirst = 400 - 50, foldLast = 650 - 50;
  for (int j = 0; j < 5; ++j) {
    const auto& line = page.rs->staveLineY[0][j];
    for (int k = 0; k < 1024; ++k) {
      // Over the fold (and until the search window has passed it) the line may drift by the
      // curve's bow; elsewhere it lies on the ink.
      bool nearFold = k >= foldFirst && k <= foldLast + 60;
      int y = 100 + line[k];
      EXPECT_LE(std::abs(y - trueY(j, 50 + k)), nearFold ? 4 : 2) << "line " << j << " sample " << k;
      // Never more than one line spacing away from the prediction.
      EXPECT_LE(std::abs(line[k] - (predicted(k) + 10 * j)), 10) << "line " << j << " sample " << k;
    }
    // Across the fold the line moves as the prediction does.
    EXPECT_NEAR(line[foldLast] - line[foldFirst], predicted(foldLast) - predicted(foldFirst), 2) << j;
  }
}

TEST_F(StaveGeometryTest, LinesThatComeTooCloseResetTheStave) {
  TestPage page(1200, 300, 600);
  // Line 2 climbs towards line 1 between x = 400 and 700 (120 -> 117 -> 114 -> 112), and line 4
  // runs one row low from x = 800: without the reset the table would show both.
  for (int j = 0; j < 5; ++j) {
    if (j == 2) continue;
    if (j == 4) {
      page.Line(20, 799, 140);
      page.Line(800, 1100, 141);
      continue;
    }
    page.Line(20, 1100, 100 + 10 * j);
  }
  page.Line(20, 399, 120);
  page.Line(400, 449, 117);
  page.Line(450, 499, 114);
  page.Line(500, 650, 112, 2);
  page.Line(651, 700, 114);
  page.Line(701, 1100, 120);
  stave st[1] = {MakeStave(50, 1074, 100, 140, 5)};
  GetStaveY(st, 0, 0, page.rs);
  EXPECT_EQ(page.rs->staveLinesBuilt[0], 1);
  EXPECT_EQ(page.rs->staveLinesDoubtful[0], 1);
  for (int j = 0; j < 5; ++j)
    for (int k = 0; k < 1024; ++k) ASSERT_EQ(page.rs->staveLineY[0][j][k], 10 * j) << j << " " << k;
}

TEST_F(StaveGeometryTest, OneRowSpacingWobbleIsDoubtfulButKept) {
  TestPage page(1200, 300, 600);
  // Line 3 sits four rows low from x = 880: its distance to line 2 there (14) is above 4/3 of
  // their average distance (10) but within 3/2 of it, so the stave is kept as followed and only
  // marked doubtful.
  for (int j = 0; j < 5; ++j) {
    if (j == 3) continue;
    page.Line(20, 1100, 100 + 10 * j);
  }
  page.Line(20, 879, 130);
  page.Line(880, 1100, 134);
  stave st[1] = {MakeStave(50, 1074, 100, 140, 5)};
  GetStaveY(st, 0, 0, page.rs);
  EXPECT_EQ(page.rs->staveLinesBuilt[0], 1);
  EXPECT_EQ(page.rs->staveLinesDoubtful[0], 1);
  EXPECT_EQ(page.rs->staveLineY[0][3][100], 30);
  EXPECT_EQ(page.rs->staveLineY[0][3][950], 34);
}

TEST_F(StaveGeometryTest, BentStaveOnABlankPageFollowsItsTopLineCurve) {
  TestPage page(1200, 400, 300);
  stave st[1] = {MakeStave(50, 1074, 100, 140, 5)};
  st[0].centreTop = 112;  // the user bent the stave downward in the middle
  st[0].rightTop = 104;
  GetStaveY(st, 0, 0, page.rs);
  EXPECT_EQ(page.rs->staveLinesBuilt[0], 1);
  EXPECT_EQ(page.rs->staveLinesDoubtful[0], 1);  // nothing on the page to follow
  const auto& t = page.rs->staveLineY[0];
  EXPECT_EQ(t[0][0], 0);
  EXPECT_NEAR(t[0][1023], 4, 1);
  EXPECT_NEAR(t[0][512], 12, 2);
  for (int k = 0; k < 1024; k += 17) {
    for (int j = 1; j < 5; ++j) EXPECT_EQ(t[j][k], t[0][k] + 10 * j);
    // The same curve as the stave fitting's query.
    int fitted = GetStaveY3(50, 1074, st[0].centreX, 100, 112, 104, 50 + k) - 1;
    EXPECT_NEAR(t[0][k], fitted, 1) << k;
  }
}

TEST_F(StaveGeometryTest, TooCloseLinesLeaveOnlyTheTopCurve) {
  TestPage page(200, 200, 300);
  stave st[1] = {MakeStave(10, 150, 100, 102, 5)};  // spacing 0.5 pixel
  page.rs->staveLineY[0][1][5] = 77;
  GetStaveY(st, 0, 20, page.rs);
  EXPECT_EQ(page.rs->staveLinesBuilt[0], 0);
  EXPECT_EQ(page.rs->staveLineY[0][1][5], 77);  // the other lines are not touched
}

TEST_F(StaveGeometryTest, WeakSampleLimitsOnPlainAndDottedPaper) {
  // Lines with ink up to x = inkEnd only: the samples of the stave (x = 50 .. 1074) beyond it find
  // nothing. A page of dotted stave paper worked on by the main thread allows 640 weak samples,
  // any other case 128.
  struct Case {
    int inkEnd;
    bool dotted;
    readscanattr* record;  // null: a record of its own, holding entry 0
    int doubtful;
  };
  const Case cases[] = {
      {960, false, &openScan, 0},   // about 110 weak samples
      {870, false, &openScan, 1},   // about 200
      {870, true, &openScan, 0},
      {870, true, nullptr, 0},
      {870, true, &readScan, 1},    // not for the page being read
      {620, true, &openScan, 0},    // about 450
      {380, true, &openScan, 1},    // about 690
  };
  for (const Case& c : cases) {
    ScanList[0].flags = c.dotted ? kScanDottedStaves : 0;
    TestPage page(1200, 300, 300, c.record);
    for (int j = 0; j < 5; ++j) page.Line(20, c.inkEnd, 100 + 10 * j);
    stave st[1] = {MakeStave(50, 1074, 100, 140, 5)};
    GetStaveY(st, 0, 0, page.rs);
    EXPECT_EQ(page.rs->staveLinesBuilt[0], 1);
    EXPECT_EQ(page.rs->staveLinesDoubtful[0], c.doubtful) << c.inkEnd << (c.dotted ? " dotted" : "");
  }
}

// The main thread works on the page shown while the reading task reads another page. Each call
// answers as the page of the record it is given: the page shown follows its own entry (line table,
// clamping to the image, its dotted paper) though a read runs, and the page being read keeps the
// task's answers whatever page is shown.
TEST_F(StaveGeometryTest, EachRecordAnswersAsItsOwnPageWhileAReadRuns) {
  struct Case {
    const char* name;
    int reading;             // ReadingThread
    readscanattr* record;
    int shown;               // currScan
    bool usesTable;          // a line table is built and read
    bool clamps;             // a position below the image is raised to its last row
    int doubtful;            // on ink to x = 870: 0 with the dotted allowance, 1 without
  };
  const Case cases[] = {
      {"page shown during a read", 1, &openScan, 0, true, true, 0},
      {"page shown on plain paper during a read", 1, &openScan, 1, true, true, 1},
      {"no page shown during a read", 1, &openScan, -1, false, false, 0},
      {"page being read, dotted page shown", 1, &readScan, 0, true, false, 1},
      {"page being read, no page shown", 1, &readScan, -1, true, false, 1},
      {"page being read, no read flagged", 0, &readScan, 0, true, false, 1},
  };
  ScanList[0].flags = kScanDottedStaves;
  ScanList[1].flags = 0;
  readScan.scanEntry = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadingThread = c.reading;
    currScan = c.shown;
    TestPage page(1200, 300, 300, c.record);
    for (int j = 0; j < 5; ++j) page.Line(20, 870, 100 + 10 * j);
    stave st[1] = {MakeStave(50, 1074, 100, 140, 5)};
    // Line 2 at x = 500: 20 on the followed table, 2 x 40 / 5 = 16 on the plain spacing.
    EXPECT_EQ(GetStaveYL(st, 0, 2, 500, page.rs), c.usesTable ? 20 : 16);
    EXPECT_EQ(page.rs->staveLinesBuilt[0], c.usesTable ? 1 : 0);
    if (c.usesTable) {
      EXPECT_EQ(page.rs->staveLinesDoubtful[0], c.doubtful);
    }
    const int below = GetBSStaveYL(st, 1, 0, 500, 100, page.rs);
    if (c.clamps) {
      EXPECT_EQ(below, 299);
    } else {
      EXPECT_GT(below, 299);
    }
  }
}

TEST_F(StaveGeometryTest, DashedLinesCountAsInkOnlyWhenTheirGapsAreSingle) {
  // The line search looks at every second pixel. One clear pixel between set ones does not end a
  // run; two in a row do. Lines of 2 pixels on, 2 off give runs of about twice the spacing;
  // lines of 4 on, 4 off give runs of 4, below half the spacing, so every sample is weak.
  struct Case {
    int on, off, doubtful;
  };
  for (Case c : {Case{2, 2, 0}, Case{4, 4, 1}}) {
    TestPage page(1200, 300, 300);
    for (int j = 0; j < 5; ++j)
      for (int x = 20; x <= 1100; ++x)
        if ((x % (c.on + c.off)) < c.on) page.Ink(x, 100 + 10 * j);
    stave st[1] = {MakeStave(50, 1074, 100, 140, 5)};
    GetStaveY(st, 0, 0, page.rs);
    EXPECT_EQ(page.rs->staveLinesDoubtful[0], c.doubtful) << c.on << " on, " << c.off << " off";
    for (int j = 0; j < 5; ++j) EXPECT_EQ(page.rs->staveLineY[0][j][500], 10 * j) << j;
  }
}

TEST_F(StaveGeometryTest, ALineIsCentredOnItsInkWithinTheLineThickness) {
  // Lines four rows thick (rows 99 .. 102 for the top line) on a stave of thickness 3: the first
  // and last best rows are 3 apart, which still counts as one line; its middle rounds up to 101.
  TestPage page(1200, 300, 600);
  for (int j = 0; j < 5; ++j) page.Line(20, 1100, 101 + 10 * j, 4);
  stave st[1] = {MakeStave(50, 1074, 100, 140, 5)};
  GetStaveY(st, 0, 0, page.rs);
  EXPECT_EQ(page.rs->staveLinesDoubtful[0], 0);
  for (int j = 0; j < 5; ++j)
    for (int k = 1; k < 1024; k += 51) ASSERT_EQ(page.rs->staveLineY[0][j][k], 10 * j + 1) << j << " " << k;
}

TEST_F(StaveGeometryTest, ALineIsNeverFollowedMoreThanOneSpacingFromItsPrediction) {
  // The ink of every line climbs 14 rows across the stave while the stave record says it is
  // level: each line follows its ink until it is more than one spacing (10) off, then falls
  // back to its prediction.
  TestPage page(1200, 300, 300);
  for (int j = 0; j < 5; ++j)
    for (int x = 20; x <= 1100; ++x) page.Ink(x, 120 + 10 * j - int(14.0 * (x - 20) / 1080));
  stave st[1] = {MakeStave(50, 1074, 120, 160, 5)};
  GetStaveY(st, 0, 0, page.rs);
  ASSERT_EQ(page.rs->staveLinesBuilt[0], 1);
  int lowest = 0;
  for (int j = 0; j < 5; ++j)
    for (int k = 0; k < 1024; ++k) {
      const int off = page.rs->staveLineY[0][j][k] - 10 * j;
      EXPECT_LE(std::abs(off), 10) << j << " " << k;
      lowest = std::min(lowest, off);
    }
  EXPECT_LE(lowest, -8);  // the lines did follow their ink for a while
}

TEST_F(StaveGeometryTest, TheSearchWindowIsCappedAtAThirdOfTheSpacing) {
  // At 600 dpi the first sample searches 12 rows up and down, more than the spacing. The top
  // line is missing at the left end; with the window capped at a third of the spacing the top
  // line does not take the second line's ink there, so the stave is followed cleanly.
  TestPage page(1200, 300, 600);
  page.Line(100, 1100, 100);
  for (int j = 1; j < 5; ++j) page.Line(20, 1100, 100 + 10 * j);
  stave st[1] = {MakeStave(50, 1074, 100, 140, 5)};
  GetStaveY(st, 0, 0, page.rs);
  EXPECT_EQ(page.rs->staveLinesBuilt[0], 1);
  EXPECT_EQ(page.rs->staveLinesDoubtful[0], 0);
  for (int j = 0; j < 5; ++j)
    for (int k = 0; k < 1024; k += 37) ASSERT_EQ(page.rs->staveLineY[0][j][k], 10 * j) << j << " " << k;
}

TEST_F(StaveGeometryTest, GetStaveY3FollowsTheTopLineCurve) {
  EXPECT_EQ(GetStaveY3(0, 1000, 500, 50, 50, 50, 300), 1);  // a straight line
  EXPECT_EQ(GetStaveY3(0, 1000, 500, 100, 110, 100, 500), 10);
  EXPECT_EQ(GetStaveY3(0, 1000, 500, 100, 110, 100, 0), 1);
  // Too narrow to sample: the straight line between the ends.
  EXPECT_EQ(GetStaveY3(0, 3, 1, 10, 10, 16, 2), 5);
}

TEST_F(StaveGeometryTest, Tolerances) {
  struct Case {
    int height, lines, kind, slight, small;
    float fl;
  };
  readScan.scannedDpi = 300;
  const Case cases[] = {
      {40, 5, kStaveNormal, 2, 1, 1.6f},      // 160 / 50 = 3 -> 2; 160 / 100 = 1 -> 1
      {100, 5, kStaveNormal, 4, 2, 4.0f},     // 8 -> 4; 4 -> 2
      {125, 5, kStaveNormal, 5, 3, 5.0f},     // 10 -> 5; 5 -> 3
      {50, 4, kStaveTablature, 2, 1, 2.0f},   // four-line tablature uses the five-line rule
      {50, 6, kStaveTablature, 2, 1, 1.5f},   // 150 / 50 = 3 -> 2; 150 / 100 = 1 -> 1
      {100, 6, kStaveTablature, 3, 2, 3.0f},  // 6 -> 3; 3 -> 2
      {5, 5, kStaveNormal, 1, 1, 0.2f},       // a very small stave: both at least 1
      {0, 1, kStaveFewLines, 2, 1, 3.0f},     // from the resolution: 3 -> 2; 1 -> 1
  };
  for (const Case& c : cases) {
    stave st[1] = {MakeStave(0, 100, 100, 100 + c.height, c.lines, c.kind)};
    setSlightShift(st, 0);
    EXPECT_EQ(SlightShift, c.slight) << c.height << " " << c.lines;
    EXPECT_EQ(smSlightShift, c.small) << c.height << " " << c.lines;
    EXPECT_FLOAT_EQ(flSlightShift, c.fl) << c.height << " " << c.lines;
  }
  readScan.scannedDpi = 0;
}

TEST_F(StaveGeometryTest, StaveGroups) {
  // Systems 0, 0, 0, 1, 1; inSystem as the instrument pass writes it (from 1).
  stave st[5];
  const int systems[5] = {0, 0, 0, 1, 1};
  const int inSystem[5] = {1, 2, 3, 1, 3};
  const int kinds[5] = {kStaveNormal, kStaveTablature, kStaveFewLines, kStaveNormal, kStaveNormal};
  for (int i = 0; i < 5; ++i) {
    st[i] = MakeStave(0, 100, 100 * i, 100 * i + 40, 5, kinds[i]);
    st[i].system = int16_t(systems[i]);
    st[i].inSystem = int16_t(inSystem[i]);
  }
  EXPECT_EQ(getStavefromGroup(st, 5, 0, 1), 1);
  EXPECT_EQ(getStavefromGroup(st, 5, 0, 2), 2);
  EXPECT_EQ(getStavefromGroup(st, 5, 0, 3), -1);  // the system ends before a match
  EXPECT_EQ(getStavefromGroup(st, 5, 3, 2), 4);
  EXPECT_EQ(getStavefromGroup(st, 5, 3, 1), -1);  // the array ends before a match
  EXPECT_EQ(getStavefromGroup(st, 5, 7, 0), -1);
  EXPECT_EQ(numStavesinGroup(st, 5, 0), 3);
  EXPECT_EQ(numStavesinGroup(st, 5, 1), 2);
  EXPECT_EQ(numStavesinGroup(st, 5, 3), 2);
  EXPECT_EQ(numNormalStavesinGroup(st, 5, 0), 2);  // kinds 0 and 2
  EXPECT_EQ(numNormalStavesinGroup(st, 5, 3), 2);
  const int positions[] = {0, 1, 2, 0, 1};
  for (unsigned k = 0; k < 5; ++k) EXPECT_EQ(getStaveInSystemFromAbsoluteStave(st, 5, k), positions[k]);
  EXPECT_EQ(getStaveInSystemFromAbsoluteStave(st, 5, 99), 1);  // beyond the array: the last stave
  EXPECT_EQ(getStaveInSystemFromAbsoluteStave(st, 0, 0), 0);
}

}  // namespace

namespace {

// The open score, swapped for an empty one while a test runs. Failures of MoreManMem show their
// message through the alert recorder.
class SetStaveInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { g_Document.swap(saved_); }
  void TearDown() override {
    g_Document.clear();
    g_Document.swap(saved_);
  }
  // Gives channel c the bytes `data` as its used part.
  static void SetChannel(int c, std::vector<uint8_t> data) {
    ASSERT_TRUE(MoreManMem(c, int32_t(data.size())));
    std::memcpy(manuscriptArea[c], data.data(), data.size());
    manuscriptPtr[c] = int32_t(data.size());
  }
  testenv::AlertRecorder alerts_;
  ScoreDocument saved_;
};

TEST_F(SetStaveInfoTest, RecordsChannelLengthsDroppingAFinalEndMark) {
  NumPages = 2;
  for (int c = 0; c < kPagePtrEntries; ++c) PagePtr[c] = -7;
  SetChannel(0, {0x01, 0x02, 0x88, 0x90});  // ends in the end-of-data mark
  SetChannel(3, {0x01, 0x02, 0x03, 0x04, 0x80});  // ends in a system end: kept
  ASSERT_TRUE(SetStaveInfo());
  EXPECT_EQ(PagePtr[kChannelSlots + 0], 3);
  EXPECT_EQ(manuscriptPtr[0], 3);  // the channel is one byte shorter
  EXPECT_EQ(PagePtr[kChannelSlots + 3], 5);
  EXPECT_EQ(manuscriptPtr[3], 5);
  for (int c : {1, 2, 12}) EXPECT_EQ(PagePtr[kChannelSlots + c], 0) << c;
  for (int c = 0; c < kScoreChannels; ++c)
    EXPECT_GE(GetHandleSize(manuscriptArea_H[c]), manuscriptPtr[c] + 128) << c;
  EXPECT_EQ(PagePtr[kChannelSlots + 13], -7);  // only the 13 channels
  EXPECT_EQ(PagePtr[0], -7);                   // only the last page's row
  EXPECT_EQ(PagePtr[2 * kChannelSlots], -7);
  EXPECT_TRUE(alerts_.Shown().empty());
}

TEST_F(SetStaveInfoTest, FailsWhenAChannelCannotGrow) {
  NumPages = 1;
  for (int c = 0; c < kPagePtrEntries; ++c) PagePtr[c] = -7;
  SetChannel(5, {0x01, 0x02, 0x03});
  SetChannel(4, {0x01});
  manuscriptPtr[4] = 0x7FFFFFF0;  // no block can grow past a 32-bit length
  EXPECT_FALSE(SetStaveInfo());
  manuscriptPtr[4] = 1;
  EXPECT_EQ(PagePtr[3], 0);
  EXPECT_EQ(PagePtr[4], -7);
  EXPECT_EQ(PagePtr[5], -7);  // channels after the failure are not recorded
  EXPECT_EQ(alerts_.Shown().size(), 1u);  // MoreManMem's message
}

TEST_F(SetStaveInfoTest, FailsWithoutAPage) {
  NumPages = 0;
  EXPECT_FALSE(SetStaveInfo());
  EXPECT_EQ(manuscriptArea[0], nullptr);  // nothing was grown
}

}  // namespace
