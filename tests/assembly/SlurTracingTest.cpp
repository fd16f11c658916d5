// Slurs, ties and hairpin lines traced in small 1-bit page images (stave lines erased) and
// classified, stored without duplicates and linked.
#include <gtest/gtest.h>

#include "AssemblyHarness.h"
#include "assembly/NoteValues.h"
#include "assembly/SlurLinks.h"
#include "assembly/SlurTracing.h"
#include "reading/StaveBoxes.h"
#include "support/Raster1.h"
#include "records/ReadingSession.h"

namespace {

using readfix::Head;

// Draws strokes into a small 1-bit image and checks what tracing makes of them, either through
// run(), which does the whole step, or by calling single stages on a TraceBand. The whole step
// imports the engine's slurs and hairpins before it traces, and links the results to the heads.
// The stages share globals such as TSnum, TSendys, SlightShift and the done area, so a test that
// calls one directly has to set up what it reads. StopReading, ReadSlursTies and the engine view
// are global as well, which is why TearDown puts them back.
class SlurTracingTest : public asmtest::AssemblyTest {
 protected:
  void SetUp() override {
    AssemblyTest::SetUp();
    readSession.ReadSlursTies = 1;
    readSession.Accuracy = 4;
    StopReading = false;
    ReadingThread = 1;
    g_EngineView.clear();
    g_EngineView.systems.resize(1);
    g_EngineView.systems[0].nStaves = 1;
    g_EngineView.systems[0].dynamics.resize(1);
    Vendrel_RectWithinVendrelSlurTie = EngineRectWithinSlurTie;
    s = page.addStave(0, 20, 150, 580);  // lines 150 .. 230, gap 20
    img.install();
    // Has to follow addStave, as the boxes are made from the page's staves; a stave in no box is
    // not traced.
    FillStaveBoxes(page.staves.data(), page.nStaves);
  }
  void TearDown() override {
    readSession.ReadSlursTies = 1;
    StopReading = false;
    ReadingThread = 0;
    g_ReadingUsingHNP = false;
    g_EngineView.clear();
    nsthstaves = 0;
    AssemblyTest::TearDown();
  }
  // The image goes in as words per row less one and the index of its last row, not as plain sizes.
  // A cancelled step returns false.
  bool run() {
    return FindSlursTies(img.data(), img.widthWordsMinus1(), img.height() - 1,
                         page.staves.data(), &page.nStaves, page.notes.data(), &page.nNotes,
                         page.symbols.data(), &page.nSymbols, page.slurs.data(), &page.nSlurs,
                         page.hairpins.data(), &page.nHairpins, 0, page.texts16.data(), 0,
                         page.texts256.data(), 0);
  }
  // The band of the stave as the step traces it at 300 dpi.
  TraceBand band() {
    // The zone is the stave's rows 150 to 230 widened by 3 on either side, and unit 2 is what
    // SlurTraceUnit gives for 300 dpi. Besides filling the band, this sets the global SlightShift.
    // The band points into img, so it has to be built again whenever img is replaced.
    TraceBand b;
    b.image = reinterpret_cast<const uint8_t*>(img.data());
    b.rowBytes = img.rowBytes();
    b.width = img.width();
    b.lastRow = img.height() - 1;
    b.bandTop = 3;
    b.bandBottom = img.height() - 4;
    b.zoneTop = 147;
    b.zoneBottom = 233;
    b.unit = 2;
    b.staves = page.staves.data();
    b.nStaves = page.nStaves;
    b.staveIndex = 0;
    SlightShift = 3;
    return b;
  }
  readfix::Page page;
  raster::Raster1 img{600, 420};
  int s = 0;
};

TEST_F(SlurTracingTest, LengthsFollowTheResolution) {
  // The expected values agree with dpi / 100 and dpi / 200 rounded to nearest, with a floor of 1:
  // for the shift, 150 gives 1.5 and so 2, while 40 gives 0.4 and still 1.
  struct Case { int dpi, shift, unit; } cases[] = {
      {150, 2, 1}, {300, 3, 2}, {400, 4, 2}, {600, 6, 3}, {40, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(SlurSlightShift(c.dpi), c.shift) << c.dpi;
    EXPECT_EQ(SlurTraceUnit(c.dpi), c.unit) << c.dpi;
  }
}

TEST_F(SlurTracingTest, ClockDifferenceSurvivesTheWrap) {
  EXPECT_EQ(CentisecondsBetween(100, 104), 4u);
  // The clock runs 429495, 429496, 0, 1 here: three steps, with 429496 the last value before the
  // wrap.
  EXPECT_EQ(CentisecondsBetween(429495, 1), 3u);
  EXPECT_EQ(CentisecondsBetween(429496, 429496), 0u);
}

TEST_F(SlurTracingTest, OptionOffLeavesEverythingUntouched) {
  readSession.ReadSlursTies = 0;
  img.arc(200, 120, 400, 120, -40);
  page.head(Head(s, 180, 16));
  // Counts set beforehand show that nothing is cleared when the option is off, whereas a
  // handwritten read does reset the slur count.
  page.nSlurs = 3;
  page.nHairpins = 2;
  g_EngineView.systems[0].slurs.push_back({120, 200, 120, 400, -150});
  EXPECT_TRUE(run());
  EXPECT_EQ(page.nSlurs, 3);
  EXPECT_EQ(page.nHairpins, 2);
  EXPECT_EQ(int(page.notes[0].nAppend), 0);
}

TEST_F(SlurTracingTest, SlurAboveTheStaveIsTracedOnceAndLinked) {
  page.head(Head(s, 178, 18).stemDown());  // ends of the slur just above these heads
  page.head(Head(s, 402, 18).stemDown());
  img.arc(200, 125, 400, 125, -40, 4);
  ASSERT_TRUE(run());
  ASSERT_EQ(page.nSlurs, 1);
  const slurtie& sl = page.slurs[0];
  EXPECT_NEAR(int(sl.x0), 200, 8);
  EXPECT_NEAR(int(sl.x1), 400, 8);
  EXPECT_TRUE(int(sl.bulge) & 128);
  EXPECT_NEAR(SlurApexY(sl), 86, 6);
  EXPECT_NEAR(int(sl.apex), 63, 8);
  // Starts on the arc's flanks trace only up to where the stroke levels out: such pieces may be
  // kept as single lines, never paired into a wedge.
  for (int i = 0; i < page.nHairpins; ++i) EXPECT_FALSE(HairpinJoined(page.hairpins[i]));
  EXPECT_EQ(int(page.notes[0].nAppend), 1);
  EXPECT_EQ(int(page.notes[0].appenditures[0].type), kMarkSlurStart);
  EXPECT_EQ(int(page.notes[1].appenditures[0].type), kMarkSlurEnd);
}

TEST_F(SlurTracingTest, WedgeLinesBelowTheStavePairedAndAttached) {
  page.head(Head(s, 190, 16));
  // The lines are 2 rows apart at column 200 and 22 at column 320, so the wedge opens to the
  // right: a crescendo, marked on the head left of its narrow end.
  img.line(200, 300, 320, 290);
  img.line(200, 302, 320, 312);
  ASSERT_TRUE(run());
  EXPECT_EQ(page.nSlurs, 0);
  // Unpaired pieces may be kept too, so only the number of joined lines is exact.
  ASSERT_GE(page.nHairpins, 2);
  int joined = 0;
  for (int i = 0; i < page.nHairpins; ++i) joined += HairpinJoined(page.hairpins[i]);
  EXPECT_EQ(joined, 2);
  ASSERT_EQ(int(page.notes[0].nAppend), 1);
  EXPECT_EQ(int(page.notes[0].appenditures[0].type), kMarkCrescendoStart);
}

TEST_F(SlurTracingTest, StrokeAlongAStaveLineIsCutBack) {
  // The stave's lines are 20 rows apart from 150, so row 170 is on one and 180 lies midway between
  // two.
  struct Case { int y; bool cut; } cases[] = {{170, true}, {180, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    img = raster::Raster1(600, 420);
    img.line(100, c.y - 1, 500, c.y - 1, 3);
    TraceBand b = band();
    AllocDoneArea(b);
    TSsearch(b, 100, c.y, 2);
    if (c.cut) {
      EXPECT_EQ(TSnum[0], 1);  // back to the last sample off the lines
    } else {
      EXPECT_GT(TSnum[0], 40);
    }
  }
}

TEST_F(SlurTracingTest, TracedStrokeIsMarkedDone) {
  img.arc(200, 125, 400, 125, -40, 4);
  TraceBand b = band();
  AllocDoneArea(b);
  // Counts columns, not pixels: the break leaves a column at its first marked row.
  auto doneColumns = [&] {
    int n = 0;
    for (int x = 200; x <= 400; ++x)
      for (int y = 80; y <= 132; ++y)
        if (getDoneArea(b, x, y)) {
          ++n;
          break;
        }
    return n;
  };
  EXPECT_EQ(doneColumns(), 0);
  // A negative step traces to the left and a positive one to the right, so the two searches from
  // the arc's top cover both flanks.
  TSsearch(b, 300, 86, -2);
  TSsearch(b, 300, 86, 2);
  EXPECT_GT(TSnum[0], 10);
  // Every traced column of the stroke (one a unit, both sides of the start) is marked, so the
  // band scan starts on it no more.
  EXPECT_GE(doneColumns(), 99);
  FreeDoneArea();
  EXPECT_EQ(getDoneArea(b, 300, 88), 0);
}

TEST_F(SlurTracingTest, AnalysisCases) {
  // Result 0 rejects the trace, 1 takes it as a straight line and 2 as an arc. The two level
  // strokes differ only in height: row 200 is inside the zone 147 to 233, where a level stroke is
  // rejected, and row 100 is above it.
  struct Case {
    const char* what;
    std::vector<int> y;
    int thickEvery;  // 0: none
    int result;
  } cases[] = {
      {"level inside the stave zone", std::vector<int>(20, 200), 0, 0},
      {"level outside the zone", std::vector<int>(20, 100), 0, 1},
      {"too short", {100, 98, 96, 98, 100}, 0, 0},
      {"too tall for its length", {100, 120, 140, 160, 180, 200, 220, 240}, 0, 0},
      {"mostly thick", {100, 96, 93, 91, 90, 91, 93, 96, 100}, 2, 0},
      {"arc", {100, 96, 93, 91, 90, 90, 91, 93, 96, 100}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = int(c.y.size());
    for (int i = 0; i < n; ++i) {
      TSendys[0][i] = c.y[i];
      // With thickEvery 2 the even samples are thick, 5 of 9, which is enough to reject heights
      // that otherwise form an arc.
      TSthick[0][i] = c.thickEvery && i % c.thickEvery == 0;
      TShorz[0][i] = 0;
    }
    TSnum[0] = n;
    int ax = -1, bulge = -1, ay = -1, sx = 300;
    EXPECT_EQ(TSanalyseline(0, 2, 20, &ax, &bulge, &ay, &sx, 147, 233), c.result);
    if (c.result == 2) {
      EXPECT_EQ(ay, 90);
      EXPECT_TRUE(bulge & 128);
      EXPECT_GE(ax, 50);
      EXPECT_LE(ax, 77);
    }
  }
  int level[16];
  for (int& v : level) v = 200;
  // A level run does not count as curved; raising three samples near its middle by 20 rows makes
  // it so.
  EXPECT_FALSE(curvedfit(level, 16, 8));
  level[8] = 180;
  level[9] = 180;
  level[10] = 180;
  EXPECT_TRUE(curvedfit(level, 16, 8));
}

TEST_F(SlurTracingTest, TwoTracesOfOneSlurKeepTheHigher) {
  // The same arc from two start rows: the second comes in as a right trace from its left end.
  struct Case { int oldSag, newSag; bool replaced; } cases[] = {{-20, -30, true}, {-30, -20, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newSag);
    page.nSlurs = 1;
    slurtie& old = page.slurs[0];
    // The bulge holds the sag in 127ths of the width: a sag of 20 gives 20 * 127 / 192 = 13, one
    // of 30 gives 19.
    old = slurtie{196, 120, 392, 120, 63, uint8_t(128 + std::abs(c.oldSag) * 127 / 192)};
    TraceBand b = band();
    auto left = std::make_unique<recbuf>();
    auto right = std::make_unique<recbuf>();
    // A single sample on the left means that the stroke was met at its left end, so the whole arc
    // is in the right buffer.
    left->nrecs = 1;
    left->num[0] = 1;
    left->endys[0][0] = 120;
    left->thick[0][0] = left->horz[0][0] = 0;
    right->nrecs = 1;
    right->num[0] = 25;
    for (int i = 0; i < 25; ++i) {
      const double t = i / 24.0;
      // A parabola that is 0 at both ends and reaches the full sag in the middle: with newSag -30,
      // t = 0.5 gives row 120 - 30 = 90.
      right->endys[0][i] = int16_t(std::lround(120 + 4.0 * c.newSag * t * (1 - t)));
      right->thick[0][i] = right->horz[0][i] = 0;
    }
    StrokeTargets t{page.slurs.data(), &page.nSlurs, 0,  page.hairpins.data(), &page.nHairpins,
                    0, 20, 0, 0, page.notes.data(), 0, page.symbols.data(), &page.nSymbols,
                    page.texts16.data(), 0, page.texts256.data(), 0, 0};
    processCoords(b, left.get(), right.get(), 200, t);
    ASSERT_EQ(page.nSlurs, 1);
    // Either way the higher of the two stays: the new one replaced the old, or was dropped.
    EXPECT_NEAR(120 - SlurApexY(page.slurs[0]), 30, 3);
    // The left end tells which slur survived: 196 is the old one's, 200 the new one's.
    EXPECT_EQ(int(page.slurs[0].x0), c.replaced ? 200 : 196);
  }
}

TEST_F(SlurTracingTest, CancellationKeepsTheSlursFound) {
  g_EngineView.systems[0].slurs.push_back({120, 200, 120, 400, -150});
  img.arc(200, 125, 400, 125, -40, 4);
  // Set before the step starts, so the drawn arc adds nothing; the one slur left is the engine's,
  // whose import does not wait on this flag.
  StopReading = true;
  EXPECT_FALSE(run());
  EXPECT_EQ(page.nSlurs, 1);
}

TEST_F(SlurTracingTest, HandwrittenReadNeitherImportsNorTraces) {
  g_ReadingUsingHNP = true;
  g_EngineView.systems[0].slurs.push_back({120, 200, 120, 400, -150});
  img.arc(200, 125, 400, 125, -40, 4);
  page.slurs[0] = slurtie{200, 125, 400, 125, 63, 128 + 20};
  page.nSlurs = 5;  // counted from 0 again
  EXPECT_TRUE(run());
  EXPECT_EQ(page.nSlurs, 0);
}

TEST_F(SlurTracingTest, StaveOutsideEveryBoxIsSkipped) {
  nsthstaves = 0;
  g_EngineView.systems[0].dynamics[0].push_back({kDynamicDiminuendo, 200, 300, 320, 320});
  page.head(Head(s, 190, 16));
  img.arc(200, 125, 400, 125, -40, 4);
  EXPECT_TRUE(run());
  EXPECT_EQ(page.nSlurs, 0);
  EXPECT_EQ(page.nHairpins, 2);  // imported, never joined
  EXPECT_EQ(int(page.notes[0].nAppend), 0);
}

}  // namespace

namespace {

TEST_F(SlurTracingTest, EngineResultImportedAndLinkedByTheStep) {
  page.head(Head(s, 190, 16));
  page.head(Head(s, 300, 18).stemDown());
  page.head(Head(s, 450, 18).stemDown());
  g_EngineView.systems[0].dynamics[0].push_back({kDynamicDiminuendo, 200, 300, 320, 320});
  // A height of 6 gives each line an opening of only 3, too narrow to join. The head at 300
  // therefore gets the slur's mark alone, though it stands just left of this wedge.
  g_EngineView.systems[0].dynamics[0].push_back({kDynamicCrescendo, 340, 300, 420, 306});
  g_EngineView.systems[0].slurs.push_back({125, 310, 125, 460, -150});
  g_EngineView.systems[0].slurs.push_back({125, 310, 125, 310, -150});  // no width: skipped
  g_EngineView.systems[0].slurs.push_back({125, 310, 125, 460, 0});     // no radius: skipped
  ASSERT_TRUE(run());
  ASSERT_EQ(page.nSlurs, 1);
  ASSERT_EQ(page.nHairpins, 4);
  EXPECT_TRUE(HairpinJoined(page.hairpins[0]) && HairpinJoined(page.hairpins[1]));
  EXPECT_FALSE(HairpinJoined(page.hairpins[2]) || HairpinJoined(page.hairpins[3]));  // too narrow
  ASSERT_EQ(int(page.notes[0].nAppend), 1);
  EXPECT_EQ(int(page.notes[0].appenditures[0].type), kMarkDiminuendoStart);
  ASSERT_EQ(int(page.notes[1].nAppend), 1);
  EXPECT_EQ(int(page.notes[1].appenditures[0].type), kMarkSlurStart);
  ASSERT_EQ(int(page.notes[2].nAppend), 1);
  EXPECT_EQ(int(page.notes[2].appenditures[0].type), kMarkSlurEnd);
}

}  // namespace

namespace {

TEST_F(SlurTracingTest, CurveTables) {
  SlightShift = 3;
  int table[256];
  // A symmetric curve from (100, 200) to (292, 200) through height 170 at its middle.
  const int step = makeBezierTable(100, 200, 196, 170, 292, 200, table);
  // The 192 columns take 16 steps of 12. Entry 8 belongs to column 100 + 8 * 12 = 196, the middle;
  // by entry 16 the curve is over and the table holds the right end's height.
  EXPECT_EQ(step, 12);
  EXPECT_NEAR(table[0], 193, 2);  // the first point of the curve past its left end
  EXPECT_NEAR(table[8], 170, 1);  // the middle passes through the apex height
  EXPECT_EQ(table[16], 200);
  EXPECT_EQ(table[255], 200);
  EXPECT_EQ(getbeziercoord(100, 200, 196, 170, 292, 200, 100, 64), 200);
  EXPECT_NEAR(getbeziercoord(100, 200, 196, 170, 292, 200, 196, 64), table[8], 1);
  // A curve narrower than one step still fills its table.
  const int narrow = makeBezierTable(100, 200, 102, 198, 104, 200, table);
  // A width of 4 still gives a step of 12, so the step does not shrink with the curve.
  EXPECT_EQ(narrow, 12);
  EXPECT_EQ(table[255], 200);
  // The fit of values to such a curve: exact values deviate little, too few values give 100.
  const int values[] = {200, 190, 183, 180, 183, 190, 200};
  EXPECT_LT(bezierfit(values, nullptr, 7, 3), 4);
  EXPECT_EQ(bezierfit(values, nullptr, 4, 2), 100);
}

}  // namespace
