// Slur finder: arcs drawn into small pages are found with their ends, arch direction, radius and
// cost; straight lines are not slurs; a stroke is followed across a stave line and a one-column
// break, and erased across the line but not across the break; of overlapping slurs the longer
// (at equal spans the later) survives; queries check their indices.
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findslur.h"
#include "Code/Vendrel/pixerase.h"
#include "Code/Vendrel/stavequery.h"
#include "Code/Vendrel/vendrel.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

constexpr int kSpacing = 20;

// Rows of an arc over columns left .. right - 1: its centre line falls (rises, for a negative
// height) from the ends by height pixels at the middle, as a parabola.
double arcrow(int c, int left, int right, int endRow, double height) {
  double mid = (left + right - 1) / 2.0, half = (right - 1 - left) / 2.0;
  double u = (c - mid) / half;
  return endRow - height * (1 - u * u);
}

// Draws the arc with the given thickness, one run per column (the arcs drawn here are never
// steeper than one row per column, so the stroke stays connected); the columns in skip stay
// white.
void drawarc(bitmap& b, int left, int right, int endRow, double height, int thickness,
             const std::set<int>& skip = {}) {
  for (int c = left; c < right; ++c) {
    if (skip.count(c)) continue;
    int r0 = static_cast<int>(std::lround(arcrow(c, left, right, endRow, height)));
    for (int r = r0; r < r0 + thickness && r < b.height; ++r) b.set(r, c);
  }
}

class SlurTest : public StaveTest {
 protected:
  void SetUp() override {
    StaveTest::SetUp();
    findscal_setdominant(kSpacing * 1024);
  }
  void TearDown() override {
    findslur_tidyup();
    findscal_setdominant(0);
    StaveTest::TearDown();
  }

  // Sets the page up, makes the point index and runs the finder.
  void find(const bitmap& b) {
    ASSERT_EQ(setuppage(b), nullptr);
    ASSERT_EQ(environ_guard([] { lnheadpt_init(); }), nullptr);
    ASSERT_EQ(environ_guard([] { findslur_find(); }), nullptr);
  }

  // The object indices of the points of a type anywhere on the page.
  static std::vector<int> pointsof(int type) {
    int* found = nullptr;
    int n = lnheadpt_search(type, 0, 0, onebpp_getwidth(), onebpp_getheight(), &found);
    std::vector<int> v(found, found + n);
    heapmem_free(&found);
    return v;
  }
};

TEST_F(SlurTest, AnArchedStrokeIsOneSlurWithItsEndsAndArch) {
  struct row {
    double height;  // positive arches upward
    bool above;
  };
  for (const row& r : std::vector<row>{{14, true}, {-14, false}}) {
    SCOPED_TRACE(r.height);
    bitmap b(260, 100);
    drawarc(b, 30, 230, 50, r.height, 2);
    find(b);
    ASSERT_EQ(findslur_nofslurs(), 1);
    geompoint left = findslur_getleft(0), right = findslur_getright(0);
    EXPECT_NEAR(left.p2, 30, 1);
    EXPECT_NEAR(right.p2, 229, 1);
    EXPECT_NEAR(left.p1, 50, 1);
    EXPECT_NEAR(right.p1, 50, 1);
    EXPECT_EQ(findslur_getabovecentre(0), r.above);
    EXPECT_LT(findslur_getcomparablecost(0), 1024);
    EXPECT_NEAR(findslur_getrposn(0, 130), 50 - r.height, 1.5);
    // Half chord d = 100, sagitta s = 14: (d^2 + s^2) / (2s + 1).
    EXPECT_NEAR(findslur_getradius(0), (100 * 100 + 14 * 14) / 29, 15);
    EXPECT_EQ(pointsof(10), std::vector<int>{0});
    EXPECT_EQ(pointsof(11), std::vector<int>{0});
    findslur_tidyup();
    tidyengine();
  }
}

TEST_F(SlurTest, StraightLinesAreNotSlurs) {
  bitmap b(260, 100);
  for (int c = 20; c < 240; ++c) b.fill(30, c, 32, c + 1);                        // level
  for (int c = 20; c < 240; ++c) b.fill(60 + (c - 20) / 8, c, 62 + (c - 20) / 8, c + 1);  // sloping
  find(b);
  EXPECT_EQ(findslur_nofslurs(), 0);
  EXPECT_TRUE(pointsof(10).empty());
}

TEST_F(SlurTest, AShortPerfectArcCostsTheMostAKeptSlurCan) {
  // 1.2 spacings long: no longer than one and a half spacings, so it costs 1023 and is kept.
  bitmap b(80, 60);
  int left = 20, right = left + kSpacing * 12 / 10;
  drawarc(b, left, right, 30, 4, 2);
  find(b);
  ASSERT_EQ(findslur_nofslurs(), 1);
  EXPECT_EQ(findslur_getcomparablecost(0), 1023);
}

TEST_F(SlurTest, TheRadiusOfANearlyFlatArchIsAtMostEightHalfChords) {
  bitmap b(340, 60);
  drawarc(b, 20, 320, 30, 8, 2);
  find(b);
  ASSERT_EQ(findslur_nofslurs(), 1);
  geompoint left = findslur_getleft(0), right = findslur_getright(0);
  int d = geometry_distance(left, right) / 2;
  EXPECT_EQ(findslur_getradius(0), 8 * d);
}

TEST_F(SlurTest, TooShortAChainAndTooThickAStrokeAreNotSlurs) {
  bitmap b(260, 100);
  drawarc(b, 20, 20 + kSpacing, 30, 3, 2);  // no more runs than a spacing
  drawarc(b, 40, 240, 80, 10, 26);          // runs longer than 1.2 spacings
  find(b);
  EXPECT_EQ(findslur_nofslurs(), 0);
}

// Runs the stave finder gave to a stave line are never part of a stroke, even where they fit it
// exactly (a slur lying along a line for a few columns): the stroke is bridged across them by
// interpolation, both when chains are formed and when a stroke is grown.
TEST_F(SlurTest, RunsOfAStaveLineAreBridgedNotTaken) {
  bitmap b(260, 100);
  drawarc(b, 30, 230, 50, 14, 2);
  ASSERT_EQ(setuppage(b), nullptr);
  constexpr int kFrom = 120, kTo = 126;
  for (int i = 0; i < vertsegs_numberof(); ++i) {
    const vertseg* v = vertsegs_get(i);
    if (v->col >= kFrom && v->col < kTo) vertsegs_setstaveflag(i);
  }
  ASSERT_EQ(environ_guard([] { lnheadpt_init(); }), nullptr);
  ASSERT_EQ(environ_guard([] { findslur_find(); }), nullptr);
  ASSERT_EQ(findslur_nofslurs(), 1);
  const slurmodel* m = findslur_get(0);
  ASSERT_LT(m->leftcol, kFrom);
  ASSERT_GE(m->rightcol, kTo);
  for (int c = kFrom - 1; c <= kTo; ++c)
    EXPECT_EQ(m->samples[c - m->leftcol].filled, c >= kFrom && c < kTo ? 1 : 0) << c;
}

// A five-line stave (spacing 20, lines 2 thick) with a slur between its first and third lines
// that crosses the second line twice, broken for one column at its top.
class SlurOnStaveTest : public SlurTest {
 protected:
  static constexpr int kTop = 40;
  void SetUp() override {
    SlurTest::SetUp();
    bitmap b(300, 160);
    drawstave(b, kTop, 10, 290, 5, kSpacing, 2);
    drawarc(b, 40, 241, 74, 26, 2, {140});
    ASSERT_EQ(setuppage(b), nullptr);
    addflatmodel(kTop * 1024, kSpacing * 1024, 5, 10, 290);
    // The stave finisher's labels: every run through a line row belongs to the line.
    for (int i = 0; i < vertsegs_numberof(); ++i) {
      const vertseg* v = vertsegs_get(i);
      for (int j = 0; j < 5; ++j) {
        int row = kTop + j * kSpacing;
        if (v->top <= row && row < v->end) vertsegs_setstaveflag(i);
      }
    }
    ASSERT_EQ(environ_guard([] { lnheadpt_init(); }), nullptr);
    ASSERT_EQ(environ_guard([] { findslur_find(); }), nullptr);
  }
};

TEST_F(SlurOnStaveTest, TheStrokeIsFollowedAcrossTheLineAndTheBreak) {
  ASSERT_EQ(findslur_nofslurs(), 1);
  EXPECT_NEAR(findslur_getleft(0).p2, 40, 1);
  EXPECT_NEAR(findslur_getright(0).p2, 240, 1);
  EXPECT_TRUE(findslur_getabovecentre(0));
  const slurmodel* m = findslur_get(0);
  // The columns where the stroke runs through the second line, and the break, are interpolated.
  int lineRow = kTop + kSpacing;
  int filledOnLine = 0;
  for (int k = 0; k < m->nofsamples; ++k) {
    const slurvseg& s = m->samples[k];
    int c = m->leftcol + k;
    if (c == 140) {
      EXPECT_EQ(s.filled, 1);
    }
    if (s.filled && s.top <= lineRow && lineRow <= s.end) ++filledOnLine;
    if (!s.filled) {
      EXPECT_NEAR((s.top + s.end) / 2.0, arcrow(c, 40, 241, 74, 26) + 1, 2.5) << c;
    }
  }
  EXPECT_GT(filledOnLine, 4);
}

TEST_F(SlurOnStaveTest, TheErasureShapeCoversTheLineCrossingsButNotTheBreak) {
  ASSERT_EQ(findslur_nofslurs(), 1);
  int* shape = nullptr;
  findslur_makeerasureshape(0, &shape);
  ASSERT_NE(shape, nullptr);
  int strips = shape[0];
  const erasestrip* s = reinterpret_cast<const erasestrip*>(shape + 1);
  EXPECT_EQ(shape[1 + 3 * strips], 0);  // no triangles
  std::set<int> columns;
  for (int k = 0; k < strips; ++k) columns.insert(s[k].col);
  EXPECT_EQ(columns.count(140), 0u);
  EXPECT_EQ(int(columns.size()), strips);
  pixerase_eraseshape(strips, s, 0, nullptr);
  heapmem_free(&shape);

  // Nothing of the slur is left away from the line it crosses (next to the line, where its
  // pixels ran into the line's, interpolated columns the line's row does not pass through are
  // kept), the line is cut where the slur crossed it, and the other lines are whole.
  int lineRow = kTop + kSpacing;
  int leftOver = 0, cut = 0;
  for (int c = 10; c < 290; ++c) {
    for (int r = kTop + 2; r < kTop + 2 * kSpacing; ++r)
      if (std::abs(r - lineRow) > 4 && onebpp_getpixel(r, c)) ++leftOver;
    if (!onebpp_getpixel(lineRow, c) && !onebpp_getpixel(lineRow + 1, c)) ++cut;
    EXPECT_TRUE(onebpp_getpixel(kTop, c) && onebpp_getpixel(kTop + 2 * kSpacing, c)) << c;
  }
  EXPECT_EQ(leftOver, 0);
  EXPECT_GT(cut, 4);
  EXPECT_LT(cut, 40);
}

TEST_F(SlurOnStaveTest, ARemovedSlurLeavesThePointIndex) {
  ASSERT_EQ(findslur_nofslurs(), 1);
  EXPECT_EQ(pointsof(10).size(), 1u);
  findslur_remove(0);
  EXPECT_TRUE(pointsof(10).empty());
  EXPECT_TRUE(pointsof(11).empty());
  findslur_remove(0);  // a second removal changes nothing
  EXPECT_EQ(findslur_nofslurs(), 1);
}

TEST_F(SlurOnStaveTest, QueriesCheckTheirIndicesAndColumns) {
  ASSERT_EQ(findslur_nofslurs(), 1);
  EXPECT_BREAKS_CHECK(findslur_getradius(1));
  EXPECT_BREAKS_CHECK(findslur_getleft(-1));
  EXPECT_BREAKS_CHECK(findslur_getcomparablecost(1));
  EXPECT_BREAKS_CHECK(findslur_remove(1));
  EXPECT_BREAKS_CHECK(findslur_getrposn(0, 39));
  EXPECT_BREAKS_CHECK(findslur_getrposn(0, 241));
  int* shape = nullptr;
  EXPECT_BREAKS_CHECK(findslur_makeerasureshape(1, &shape));
  EXPECT_EQ(shape, nullptr);
  // The tidy-up can run any number of times.
  findslur_tidyup();
  findslur_tidyup();
  EXPECT_EQ(findslur_nofslurs(), 0);
}

TEST_F(SlurOnStaveTest, TheEngineTidyUpFreesTheSlursAndEverythingElseAndCanRunAgain) {
  ASSERT_EQ(findslur_nofslurs(), 1);
  vendreltidyup();
  EXPECT_EQ(findslur_nofslurs(), 0);
  EXPECT_EQ(findstav_nofstaves(), 0);
  EXPECT_EQ(lnheadpt_numberof(), 0);
  EXPECT_EQ(vertsegs_numberof(), 0);
  EXPECT_EQ(onebpp_getimage(), nullptr);
  EXPECT_EQ(heapmem_blocksinuse(), blocks_);
  vendreltidyup();
  EXPECT_EQ(heapmem_blocksinuse(), blocks_);
}

// Overlap resolution on models placed by hand: rows 10 .. 12 over the columns given.
class SlurOverlapTest : public SlurTest {
 protected:
  void add(int left, int right, int row) {
    if (slurmodels == nullptr) {
      ASSERT_TRUE(heapmem_zalloc(&slurmodels, 100 * sizeof(slurmodel)));
      nofslurmodelstheresroomfor = 100;
    }
    slurmodel& m = slurmodels[nofslurmodels++];
    m = slurmodel{};
    m.nofsamples = right - left + 1;
    ASSERT_TRUE(heapmem_alloc(&m.samples, m.nofsamples * sizeof(slurvseg)));
    for (int k = 0; k < m.nofsamples; ++k) m.samples[k] = slurvseg{row, row + 3, 0};
    m.leftcol = left;
    m.rightcol = right;
    m.leftrow = m.rightrow = row + 1;
    m.minrow = row;
    m.maxrow = row + 3;
  }
  std::vector<std::pair<int, int>> spans() {
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < findslur_nofslurs(); ++i) v.emplace_back(findslur_getleft(i).p2, findslur_getright(i).p2);
    return v;
  }
};

TEST_F(SlurOverlapTest, TheLongerSurvivesAndAtEqualSpansTheLater) {
  add(0, 50, 10);     // equal span to the next: goes
  add(10, 60, 12);    // stays
  add(100, 120, 10);  // overlaps nothing
  add(55, 70, 40);    // columns meet the second but rows do not
  add(110, 160, 11);  // longer than the third: the third goes
  findslur_removeoverlaps();
  EXPECT_EQ(spans(), (std::vector<std::pair<int, int>>{{10, 60}, {55, 70}, {110, 160}}));
}

TEST_F(SlurOverlapTest, SlursMeetingOnlyAtTheirLastColumnsDoNotOverlap) {
  // The shared columns run from the larger left column up to, not including, the smaller right.
  add(0, 40, 10);
  add(40, 90, 10);
  findslur_removeoverlaps();
  EXPECT_EQ(findslur_nofslurs(), 2);
}

}  // namespace
