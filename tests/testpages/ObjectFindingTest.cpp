// Object finding on every committed test page, one test per page: the page is loaded and
// prepared as for stave finding (see StaveFindingTest.cpp), its staves are found by the engine's
// own search, and the engine's after-staves finders run in the pipeline's order. What they find
// is matched against the ground truth kind by kind (barlines per stave and their joins across
// staves, ledger lines, beams, stems, slurs and ties, hairpins, tuplet brackets). Each page
// prints one line of figures, per kind right/found,matched/expected, and no kind's precision or
// recall may drop below the committed baseline (tests/data/pages/BASELINE.md). The precision and
// recall of each kind summed over all clean and all degraded pages come from the developer tool:
//   vendrelobjects --counts tests/data/pages
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/resources/HostResources.h"
#include "testpages/PageBaseline.h"
#include "training/GroundTruth.h"
#include "training/ObjectPipeline.h"

namespace fs = std::filesystem;
using namespace groundtruth;
using namespace objectpipeline;

namespace {

class ObjectFindingPageTest : public testing::TestWithParam<fs::path> {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
    ASSERT_EQ(intmath_init(), nullptr);
    vendreltidyup();
  }
  void TearDown() override { vendreltidyup(); }
};

}  // namespace

TEST_P(ObjectFindingPageTest, FindsTheObjectsOfItsGroundTruth) { pagebaseline::ExpectAsBaseline(GetParam(), "objects"); }

INSTANTIATE_TEST_SUITE_P(Pages, ObjectFindingPageTest, testing::ValuesIn(PageTruthFiles()),
                         [](const testing::TestParamInfo<fs::path>& info) { return pagebaseline::TestName(info.param); });

// The matching itself, on a made-up page: one five-line stave of spacing 20 with its top line at
// row 100, from column 100 to 900.
class ObjectMatchingTest : public testing::Test {
 protected:
  void SetUp() override {
    Stave s;
    s.system = 1;
    s.staff = 1;
    s.spacing = 20;
    s.thickness = 2;
    for (int j = 0; j < 5; ++j) s.lines.push_back(Segment{100, 100.0 + 20 * j, 900, 100.0 + 20 * j});
    truth_.staves.push_back(s);
    Found::StaveRows rows;
    rows.top = 100;
    rows.bottom = 180;
    rows.spacing = 20;
    rows.left = 100;
    rows.right = 900;
    found_.staves.push_back(rows);
  }
  void addSymbol(const char* kind, double x0, double y0, double x1, double y1, const std::string& detail = "") {
    Symbol sym;
    sym.system = 1;
    sym.staff = 1;
    sym.kind = kind;
    sym.box = MakeBox(x0, y0, x1, y1);
    sym.detail = detail;
    truth_.symbols.push_back(sym);
  }
  static Found::Item item(double x0, double y0, double x1, double y1, int stave = -1) {
    Found::Item it;
    it.box = MakeBox(x0, y0, x1, y1);
    it.stave = stave;
    return it;
  }
  PageTruth truth_;
  Found found_;
};

TEST_F(ObjectMatchingTest, AnObjectOffByASpacingIsWrongAndLeavesItsTruthMissed) {
  addSymbol("Stem", 300, 120, 302, 180);
  addSymbol("Stem", 500, 120, 502, 180);
  addSymbol("Slur", 600, 80, 700, 95);
  found_.stems = {item(300, 121, 301, 179), item(520, 121, 521, 179)};
  found_.slurs = {item(601, 81, 699, 94), item(601, 40, 699, 55)};
  PageScore s = ScorePage(truth_, found_);
  const Tally& stems = s.kinds[kStems];
  EXPECT_EQ(stems.found, 2);
  EXPECT_EQ(stems.foundMatched, 1);
  EXPECT_EQ(stems.expected, 2);
  EXPECT_EQ(stems.expectedMatched, 1);
  ASSERT_EQ(stems.missed.size(), 1u);
  EXPECT_EQ(stems.missed[0].x0, 500);
  const Tally& slurs = s.kinds[kSlurs];
  EXPECT_EQ(slurs.foundMatched, 1);
  EXPECT_EQ(slurs.expectedMatched, 1);
  EXPECT_DOUBLE_EQ(slurs.Precision(), 0.5);
  EXPECT_DOUBLE_EQ(slurs.Recall(), 1.0);
}

TEST_F(ObjectMatchingTest, LedgerLinesComeFromHeadsBeyondTheStaveOncePerPositionAndColumns) {
  // Middle line at row 140. Position 9 above: lines at 6 and 8 (rows 80 and 60); its chord
  // neighbour at position 8 beside it shares them; position -7 below: one line at row 210;
  // position 5 needs none.
  addSymbol("NoteHead", 300, 45, 320, 65, "9");
  addSymbol("NoteHead", 318, 50, 338, 70, "8");
  addSymbol("NoteHead", 500, 200, 520, 220, "-7");
  addSymbol("NoteHead", 600, 80, 620, 100, "5");
  std::vector<ExpectedLedger> lines = ExpectedLedgerLines(truth_);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].position, 6);
  EXPECT_NEAR((lines[0].box.y0 + lines[0].box.y1) / 2, 80, 0.01);
  EXPECT_EQ(lines[0].box.x0, 300);
  EXPECT_EQ(lines[0].box.x1, 338);
  EXPECT_EQ(lines[1].position, 8);
  EXPECT_NEAR((lines[1].box.y0 + lines[1].box.y1) / 2, 60, 0.01);
  EXPECT_EQ(lines[2].position, -6);
  EXPECT_NEAR((lines[2].box.y0 + lines[2].box.y1) / 2, 200, 0.01);

  found_.ledgerLines = {item(296, 79, 342, 81, 0), item(296, 69, 342, 71, 0), item(496, 199, 524, 201, 0)};
  const Tally& t = ScorePage(truth_, found_).kinds[kLedgerLines];
  EXPECT_EQ(t.foundMatched, 2);  // the line half a spacing off is wrong
  EXPECT_EQ(t.expectedMatched, 2);
}

TEST_F(ObjectMatchingTest, BarlinesCountOnTheirOwnStaveAndJoinsAcrossTheGap) {
  // A second stave below, spacing 20, top line at row 240; a bar through both with its span.
  Stave s = truth_.staves[0];
  s.staff = 2;
  for (Segment& l : s.lines) l.y0 = l.y1 = l.y0 + 140;
  truth_.staves.push_back(s);
  Found::StaveRows rows = found_.staves[0];
  rows.top += 140;
  rows.bottom += 140;
  found_.staves.push_back(rows);
  for (int staff = 1; staff <= 2; ++staff) {
    Barline b;
    b.system = 1;
    b.staff = staff;
    b.kind = "BarLine";
    b.box = MakeBox(400, 100 + 140 * (staff - 1), 403, 180 + 140 * (staff - 1));
    truth_.bars.push_back(b);
  }
  Barline span;
  span.system = 1;
  span.kind = "SpanBar";
  span.box = MakeBox(400, 180, 403, 240);
  truth_.bars.push_back(span);

  // Stave 0's barline continues into stave 1's; a stem-like stroke on stave 1 is wrong, and a
  // barline put on the wrong stave does not count.
  Found::Item upper = item(400, 100, 403, 181, 0), lower = item(400, 240, 403, 321, 1);
  upper.below = 1;
  found_.barlines = {upper, lower, item(600, 240, 602, 321, 1), item(400, 100, 403, 181, 1)};
  PageScore score = ScorePage(truth_, found_);
  const Tally& bars = score.kinds[kBarlines];
  EXPECT_EQ(bars.foundMatched, 2);
  EXPECT_EQ(bars.expectedMatched, 2);
  const Tally& joins = score.kinds[kSpanJoins];
  EXPECT_EQ(joins.expected, 1);
  EXPECT_EQ(joins.found, 1);
  EXPECT_EQ(joins.foundMatched, 1);
  EXPECT_EQ(joins.expectedMatched, 1);
}
