// Letter cut candidates of a text line: scale and projections, the smoothing filter, the cut
// depth, possible cuts, column costs, weeding and the whole cutting of a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Code/Vendrel/findcuts.h"
#include "Code/Vendrel/fragments.h"
#include "Code/Vendrel/readline.h"
#include "OcrTest.h"

namespace {

using ocrtest::canvas;
using ocrtest::OcrTest;
using ocrtest::testline;
using ocrtest::tidyocr;

using OcrCutsTest = OcrTest;

// Isolated dots in columns first .. last, each one row lower or higher than the one before so
// that no dot shares a row with its left neighbour but each touches it corner to corner.
canvas staircase(int width, int height, int first, int last) {
  canvas c(width, height);
  for (int x = first; x <= last; ++x) c.dot(1 + (x % 2), x);
  return c;
}

int inkcount(const canvas& c) {
  int n = 0;
  for (const std::string& r : c.rows) n += static_cast<int>(std::count(r.begin(), r.end(), '#'));
  return n;
}

std::vector<int> cutcolumns() {
  std::vector<int> xs;
  for (int i = 0; i < findcuts_nofcuts(); ++i) xs.push_back(findcuts_cuts()[i].x);
  return xs;
}

TEST_F(OcrCutsTest, ScaleAndProjectionsOfALine) {
  canvas c(12, 12);
  c.box(1, 1, 11, 4);            // three columns of 10 rows
  c.box(1, 6, 3, 7).box(8, 6, 11, 7);  // two runs, 5 black, extent 10
  c.dot(5, 9);                   // extent 1: below a quarter of the greatest, not in the scale
  testline line(c);
  findcuts_setupline(maxnfragments);
  formhproj_findscale();
  EXPECT_EQ(findcuts_textscale(), 20);
  EXPECT_EQ(findcuts_totalblack(), 36);
  EXPECT_EQ(findcuts_nofnonwhitecols(), 10);
  EXPECT_EQ(findcuts_maxcutsperline(), 24);
  const int* h = findcuts_horizproj();
  std::vector<int> horiz(h, h + 12);
  EXPECT_EQ(horiz, (std::vector<int>{0, 5120, 10240, 10240, 5120, 0, 2560, 2560, 0, 512, 512, 0}));
  const int* e = findcuts_vertextentproj();
  EXPECT_EQ(std::vector<int>(e, e + 12), (std::vector<int>{0, 10, 10, 10, 0, 0, 10, 0, 0, 1, 0, 0}));
  EXPECT_EQ(line.hproj, (std::vector<int>{0, 20, 20, 20, 0, 0, 15, 0, 0, 2, 0, 0}));
  // v = max(36 * 600 / 10, 20 * 200) = 4000; 4000 / 1024 rounds to 4.
  EXPECT_EQ(maxcutdepth(), 4);
}

TEST_F(OcrCutsTest, ScaleIsAtLeastFourAndDepthAtLeastOne) {
  canvas c(8, 4);
  c.dot(1, 3);
  testline line(c);
  findcuts_setupline(maxnfragments);
  formhproj_findscale();
  EXPECT_EQ(findcuts_textscale(), 4);
  // v = max(1 * 600 / 2, 800) = 800, below 1024.
  EXPECT_EQ(maxcutdepth(), 1);
}

TEST_F(OcrCutsTest, ALineWithoutInkBreaksACheck) {
  canvas c(10, 6);
  testline line(c);
  fraglineinfo info{};
  EXPECT_BREAKS_CHECK(findcuts_findfrags(&info, maxnfragments));
}

TEST_F(OcrCutsTest, WrongLineSetUpBreaksACheck) {
  canvas c(10, 6);
  c.dot(2, 2);
  testline line(c);
  lineimhproj = nullptr;
  EXPECT_BREAKS_CHECK(findcuts_setupline(maxnfragments));
  line.set();
  EXPECT_BREAKS_CHECK(findcuts_setupline(0));
  EXPECT_BREAKS_CHECK(findcuts_setupline(maxnfragments + 1));
  // Runs outside the line or out of column order.
  struct badrun {
    int column, top, bottom;
  };
  for (const badrun& b : {badrun{2, 2, 7}, badrun{2, -1, 3}, badrun{2, 3, 3}, badrun{10, 2, 3}, badrun{-1, 2, 3}}) {
    SCOPED_TRACE(b.column * 100 + b.top * 10 + b.bottom);
    line.runs.assign({vseg{1, 0, 1, 0, 0}, vseg{b.column, b.top, b.bottom, 0, 0}});
    if (b.column < 1) std::swap(line.runs[0], line.runs[1]);
    line.set();
    EXPECT_BREAKS_CHECK(findcuts_setupline(maxnfragments));
  }
  line.runs.assign({vseg{3, 0, 1, 0, 0}, vseg{2, 0, 1, 0, 0}});
  line.set();
  EXPECT_BREAKS_CHECK(findcuts_setupline(maxnfragments));
  line.runs.assign({vseg{2, 0, 1, 0, 0}, vseg{3, 5, 6, 0, 0}});
  line.set();
  findcuts_setupline(maxnfragments);
}

TEST_F(OcrCutsTest, AnExhaustedHeapUnwindsAndTheTidyUpFreesWhatWasMade) {
  canvas c(60, 20);
  c.ring(3, 2, 17, 14, 2).ring(3, 18, 17, 30, 2).box(9, 14, 11, 18);
  testline line(c);
  heapmem_setlimit(heapmem_bytesinuse() + 400);
  fraglineinfo info{};
  EXPECT_STREQ(environ_guard([&] { findcuts_findfrags(&info, maxnfragments); }), "Xheapmem");
  heapmem_setlimit(0);
  findcuts_tidyup();
  EXPECT_EQ(heapmem_blocksinuse(), blocks_);
}

TEST_F(OcrCutsTest, NineteenPointSmoothing) {
  std::vector<int> delta(21, 0);
  delta[10] = 1000;
  std::vector<int> out(21, -1);
  // Taps one sample apart: the weights themselves, (w * 1000 + 128) >> 8.
  smooth1dim19point(delta.data(), out.data(), 21, 4096);
  EXPECT_EQ(out[10], 102);
  EXPECT_EQ(out[9], 98);
  EXPECT_EQ(out[11], 98);
  EXPECT_EQ(out[1], 8);
  EXPECT_EQ(out[19], 8);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[20], 0);
  // Taps two samples apart: odd distances get nothing.
  smooth1dim19point(delta.data(), out.data(), 21, 8192);
  EXPECT_EQ(out[10], 102);
  EXPECT_EQ(out[12], 98);
  EXPECT_EQ(out[11], 0);
  EXPECT_EQ(out[8], 98);
  // Taps outside the array are left out and the weights are not renormalised.
  std::vector<int> flat(5, 1024);
  smooth1dim19point(flat.data(), out.data(), 5, 4096);
  EXPECT_EQ(out[0], 440);  // 26 + 25 + 23 + 20 + 16 = 110
  EXPECT_EQ(out[2], 488);  // 26 + 2 * (25 + 23) = 122
  EXPECT_EQ(out[4], 440);
}

TEST_F(OcrCutsTest, SmoothingStepFollowsTheTextScale) {
  // A text scale of 128 puts the taps one sample apart.
  canvas c(40, 70);
  c.box(2, 5, 66, 6);  // extent 64: scale 128
  c.box(2, 20, 10, 21);
  testline line(c);
  findcuts_setupline(maxnfragments);
  formhproj_findscale();
  ASSERT_EQ(findcuts_textscale(), 128);
  smoothhproj();
  std::vector<int> expected(40);
  smooth1dim19point(findcuts_horizproj(), expected.data(), 40, 4096);
  const int* s = findcuts_smoothedhorizproj();
  EXPECT_EQ(std::vector<int>(s, s + 40), expected);
}

struct margincase {
  int barextent;  // 0: no bar
  int margin;
};

TEST_F(OcrCutsTest, IsolatedDotsGiveACostFreeCutInEveryColumnInsideTheMargins) {
  // The dot of each column shares no row with its left neighbour; the scale comes from a bar
  // (the dots, far below a quarter of its extent, do not count) or, with none, from the dots.
  for (const margincase& mc : {margincase{0, 1}, margincase{10, 1}, margincase{16, 2}, margincase{32, 4}}) {
    SCOPED_TRACE(mc.barextent);
    tidyocr();
    const int width = 30;
    canvas c = staircase(width, 40, 0, width - 1);
    if (mc.barextent > 0) {
      c.rows[1][15] = '.';
      c.rows[2][15] = '.';
      c.box(5, 15, 5 + mc.barextent, 16);
    }
    testline line(c);
    findcuts_setupline(maxnfragments);
    formhproj_findscale();
    findposscuts(maxcutdepth());
    std::vector<int> expected;
    for (int x = mc.margin; x < width - mc.margin; ++x) expected.push_back(x);
    EXPECT_EQ(cutcolumns(), expected);
    for (int i = 0; i < findcuts_nofcuts(); ++i) {
      EXPECT_EQ(findcuts_cuts()[i].cost, 0);
      EXPECT_EQ(findcuts_cuts()[i].flags, 0);
    }
  }
}

TEST_F(OcrCutsTest, PossibleCutsCostTheirOverlapAndFlagManyLeftRuns) {
  canvas c(20, 22);
  c.box(2, 5, 4, 6).box(6, 5, 8, 6);  // column 5: two runs
  c.box(0, 6, 10, 7);                 // column 6 touches both: overlap 2 + 2
  c.box(0, 7, 10, 8);                 // column 7 overlaps column 6 by 10
  c.box(0, 12, 20, 13);
  testline line(c);
  findcuts_setupline(maxnfragments);
  formhproj_findscale();
  ASSERT_EQ(findcuts_textscale(), 23);  // 2 * (6 + 10 + 10 + 20) / 4
  int depth = maxcutdepth();
  ASSERT_EQ(depth, 4);  // 4600 / 1024
  findposscuts(depth);
  ASSERT_EQ(findcuts_nofcuts(), 4);
  const cut* cuts = findcuts_cuts();
  EXPECT_EQ(cuts[0].x, 5);
  EXPECT_EQ(cuts[0].top, 2);
  EXPECT_EQ(cuts[0].bottom, 4);
  EXPECT_EQ(cuts[0].cost, 0);
  EXPECT_EQ(cuts[1].top, 6);
  EXPECT_EQ(cuts[2].x, 6);
  EXPECT_EQ(cuts[2].cost, 4 * 1024);
  EXPECT_EQ(cuts[2].flags, cutflag_manyleft);
  EXPECT_EQ(cuts[2].vseg, line.runat(0, 6));
  EXPECT_EQ(cuts[3].x, 12);
  // With a smaller depth the overlap of 4 is too much.
  findposscuts(3);
  EXPECT_EQ(cutcolumns(), (std::vector<int>{5, 5, 12}));
}

TEST_F(OcrCutsTest, ConcavityMeasuresHowFarTheInkBesideTheCutStaysAway) {
  struct concavitycase {
    int leftbottom;   // bottom of the ink in column 3, rows 0 .. leftbottom
    int rightbottom;  // the same in column 6
    int expected;
  };
  // The cut run is column 5, rows 6 .. 9.
  for (const concavitycase& cc : {concavitycase{5, 5, 6}, concavitycase{7, 5, 2}, concavitycase{7, 8, 1},
                                  concavitycase{9, 5, 0}, concavitycase{0, 5, 6}}) {
    SCOPED_TRACE(cc.leftbottom);
    tidyocr();
    canvas c(10, 12);
    if (cc.leftbottom > 0) c.box(0, 3, cc.leftbottom, 4);
    c.box(0, 6, cc.rightbottom, 7);
    c.box(6, 5, 9, 6);
    testline line(c);
    findcuts_setupline(maxnfragments);
    cut ct{5, 6, 9, 0, 0, line.runat(6, 5)};
    EXPECT_EQ(concavityatcut(ct), cc.expected);
  }
}

TEST_F(OcrCutsTest, ConcavityOfACutAtTheLineEdgeCountsTheMissingSideAsNothing) {
  canvas c(3, 6);
  c.box(0, 1, 2, 2).box(3, 1, 5, 2);
  c.box(3, 2, 5, 3);
  testline line(c);
  findcuts_setupline(maxnfragments);
  cut ct{1, 3, 5, 0, 0, line.runat(3, 1)};  // column x - 2 lies outside
  EXPECT_EQ(concavityatcut(ct), 0);
}

TEST_F(OcrCutsTest, ColumnCostsAddTheSmoothedInkAndTakeOffValleysAndConcavity) {
  // A stem crossing a stroke: the cut where the stem starts has the stroke's ink on both sides
  // well away from its ends. Two blocks joined by a one-row neck: the cuts in the neck lie in a
  // projection valley.
  canvas c(44, 18);
  c.box(7, 2, 9, 20).box(2, 11, 14, 12);
  c.box(2, 25, 14, 30).box(8, 30, 9, 32).box(2, 32, 14, 37);
  testline line(c);
  findcuts_setupline(maxnfragments);
  formhproj_findscale();
  smoothhproj();
  findposscuts(maxcutdepth());
  std::vector<cut> before(findcuts_cuts(), findcuts_cuts() + findcuts_nofcuts());
  addcolumncosts();
  const int* h = findcuts_horizproj();
  const int* s = findcuts_smoothedhorizproj();
  bool sawvalley = false;
  bool sawconcave = false;
  for (std::size_t i = 0; i < before.size(); ++i) {
    int x = before[i].x;
    int cost = before[i].cost + s[x] / 16;
    if (h[x] <= h[x - 1] && h[x] <= h[x + 1]) {
      int drop = std::min(cost * 3 / 4, (h[x - 1] + h[x + 1] - 2 * h[x]) / 16);
      sawvalley = sawvalley || drop > 0;
      cost -= drop;
    }
    int concavity = concavityatcut(before[i]);
    sawconcave = sawconcave || (concavity > 0 && cost > 0);
    cost -= std::min(cost * 3 / 4, concavity * 400);
    EXPECT_EQ(findcuts_cuts()[i].cost, cost) << "cut at column " << x;
    EXPECT_GE(findcuts_cuts()[i].cost, 0);
  }
  EXPECT_TRUE(sawvalley);
  EXPECT_TRUE(sawconcave);
}

struct sequencecase {
  std::vector<int> costs;   // of the cuts in columns 1, 2, ...
  std::vector<int> kept;    // columns that survive
};

TEST_F(OcrCutsTest, WeedingInSequencesKeepsTheLocalMinimaOfEachChain) {
  const std::vector<sequencecase> cases = {
      {{5, 5}, {1, 2}},              // two equal neighbours both survive
      {{5, 5, 5}, {1, 3}},           // three equal lose the middle one
      {{7, 3, 9}, {2}},
      {{3, 3, 3, 3}, {1, 4}},
      {{4, 2, 2, 6}, {2, 3}},
      {{1, 8, 8, 8, 1}, {1, 5}},
  };
  for (const sequencecase& sc : cases) {
    SCOPED_TRACE(testing::PrintToString(sc.costs));
    tidyocr();
    const int n = static_cast<int>(sc.costs.size());
    testline line(staircase(n + 2, 5, 1, n));
    findcuts_setupline(maxnfragments);
    formhproj_findscale();
    findposscuts(maxcutdepth());
    ASSERT_EQ(findcuts_nofcuts(), n);
    for (int i = 0; i < n; ++i) findcuts_cuts()[i].cost = sc.costs[i];
    weedoutinsequences();
    EXPECT_EQ(cutcolumns(), sc.kept);
  }
}

TEST_F(OcrCutsTest, ACutTouchingTwoRunsOnItsLeftNeverJoinsAChain) {
  testline line(staircase(4, 5, 1, 2));
  findcuts_setupline(maxnfragments);
  formhproj_findscale();
  findposscuts(maxcutdepth());
  ASSERT_EQ(findcuts_nofcuts(), 2);
  findcuts_cuts()[0].cost = 3;
  findcuts_cuts()[1].cost = 9;
  findcuts_cuts()[1].flags = cutflag_manyleft;
  weedoutinsequences();
  EXPECT_EQ(cutcolumns(), (std::vector<int>{1, 2}));
  // The same pair without the flag is one chain and the dearer cut goes.
  findposscuts(maxcutdepth());
  findcuts_cuts()[0].cost = 3;
  findcuts_cuts()[1].cost = 9;
  weedoutinsequences();
  EXPECT_EQ(cutcolumns(), (std::vector<int>{1}));
}

TEST_F(OcrCutsTest, CutsInRowsThatDoNotMeetFormSeparateChains) {
  // Two dots in neighbouring columns, rows apart: each is its own chain and survives.
  canvas c(5, 10);
  c.dot(1, 1).dot(7, 2);
  testline line(c);
  findcuts_setupline(maxnfragments);
  formhproj_findscale();
  findposscuts(maxcutdepth());
  ASSERT_EQ(findcuts_nofcuts(), 2);
  findcuts_cuts()[0].cost = 3;
  findcuts_cuts()[1].cost = 9;
  weedoutinsequences();
  EXPECT_EQ(cutcolumns(), (std::vector<int>{1, 2}));
}

TEST_F(OcrCutsTest, AChainHoldsAtMostTwoHundredCuts) {
  // 250 equal cuts in a row: a chain of 200 and one of 50, each keeping its two ends.
  testline line(staircase(252, 5, 1, 250));
  findcuts_setupline(maxnfragments);
  formhproj_findscale();
  findposscuts(maxcutdepth());
  ASSERT_EQ(findcuts_nofcuts(), 250);
  for (int i = 0; i < 250; ++i) findcuts_cuts()[i].cost = 7;
  weedoutinsequences();
  EXPECT_EQ(cutcolumns(), (std::vector<int>{1, 200, 201, 250}));
}

TEST_F(OcrCutsTest, TooManyCutsKeepTheCheapestAndNormalisingScalesByTheTextScale) {
  // 41 dots and a bar of extent 40: scale 80, limit 84 * 10 / 80 = 10.5, rounded to 11.
  canvas c = staircase(46, 50, 1, 41);
  c.box(5, 43, 45, 44);
  testline line(c);
  findcuts_setupline(maxnfragments);
  formhproj_findscale();
  ASSERT_EQ(findcuts_textscale(), 80);
  ASSERT_EQ(findcuts_nofnonwhitecols(), 84);
  findposscuts(maxcutdepth());
  int n = findcuts_nofcuts();
  ASSERT_GT(n, 11);
  for (int i = 0; i < n; ++i) findcuts_cuts()[i].cost = (n - i) * 100;
  weedouttoomanycuts();
  ASSERT_EQ(findcuts_nofcuts(), 11);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(findcuts_cuts()[i].cost, (i + 1) * 100);
  normalisecosts();
  EXPECT_EQ(findcuts_cuts()[0].cost, 100 * 24 / 80);
  EXPECT_EQ(findcuts_cuts()[10].cost, 1100 * 24 / 80);
}

TEST_F(OcrCutsTest, CutsBeyondTheLimitPerLineAreNotMade) {
  // A line three columns wide allows six cuts; column 1 holds eight dots, none sharing a row
  // with column 0, so all eight could be cut.
  canvas c(3, 16);
  for (int r = 0; r < 16; r += 2) c.dot(r, 1);
  c.dot(1, 0).dot(5, 0);
  testline line(c);
  findcuts_setupline(maxnfragments);
  formhproj_findscale();
  findposscuts(maxcutdepth());
  EXPECT_EQ(findcuts_maxcutsperline(), 6);
  ASSERT_EQ(findcuts_nofcuts(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(findcuts_cuts()[i].top, 2 * i);
}

TEST_F(OcrCutsTest, CuttingALineFlagsTheSurvivingCutsAndFreesItsArrays) {
  // Two letters o joined by a thin stroke, and a bar apart.
  canvas c(60, 20);
  c.ring(3, 2, 17, 14, 2).ring(3, 18, 17, 30, 2);
  c.box(9, 14, 11, 18);
  c.box(3, 40, 17, 43);
  testline line(c);
  fraglineinfo info{};
  findcuts_findfrags(&info, maxnfragments);
  EXPECT_EQ(info.textscale, 28);
  EXPECT_EQ(info.totalblack, inkcount(c));
  EXPECT_EQ(info.nofnonwhitecols, 2 * (28 + 3));
  EXPECT_EQ(info.noffragments, noffragments);
  EXPECT_GE(noffragments, 3);
  // The measures and arrays are gone; the fragments stay.
  EXPECT_EQ(findcuts_textscale(), 0);
  EXPECT_EQ(findcuts_cuts(), nullptr);
  EXPECT_EQ(fragjoins, nullptr);
  // Some run carries a cut, and every run carrying ink belongs to a fragment whose box holds it.
  int flagged = 0;
  for (const vseg& v : line.runs) {
    flagged += v.flag;
    ASSERT_GT(v.label, 0);
    const fragment* owner = nullptr;
    for (int k = 0; k < noffragments; ++k)
      if (fragments[k].label == v.label) owner = &fragments[k];
    ASSERT_NE(owner, nullptr);
    EXPECT_GE(v.column, owner->left);
    EXPECT_LT(v.column, owner->right);
    EXPECT_GE(v.top, owner->top);
    EXPECT_LE(v.bottom, owner->bottom);
  }
  EXPECT_GT(flagged, 0);
  // The bar is a fragment of its own, last in reading order, and starts a group.
  const fragment& bar = fragments[noffragments - 1];
  EXPECT_EQ(bar.left, 40);
  EXPECT_EQ(bar.right, 43);
  EXPECT_EQ(bar.cutcosttoprev, 0);
  EXPECT_GT(bar.gapsize, 0);
}

}  // namespace
