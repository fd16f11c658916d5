// Barline finder: strokes across the gaps of a stave, their scores and edges, joins to the stave
// below, the weeding of stem-like and costly strokes, and the erasure shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Code/Vendrel/findbarl.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findstav.h"
#include "Code/Vendrel/heapmem.h"
#include "Code/Vendrel/lnheadpt.h"
#include "Code/Vendrel/pixerase.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

// A stave as drawn: lines two pixels thick starting at rows top + i x spacing; the model puts
// each line's row on its lower pixel.
struct stavespec {
  int top;
  int spacing;
  int n;
  int system = 0;
  int left = 30;
  int right = 270;
};

class BarlineTest : public StaveTest {
 protected:
  void TearDown() override {
    findbarl_tidyup();
    findscal_setdominant(0);
    StaveTest::TearDown();
  }

  // Draws the staves into b, makes b the page with the staves' models, and finds the barlines.
  void findon(bitmap& b, const std::vector<stavespec>& staves) {
    for (const stavespec& s : staves) drawstave(b, s.top, s.left, s.right, s.n, s.spacing, 2);
    ASSERT_EQ(setuppage(b), nullptr);
    stafflinethickness = 2048;
    findscal_setdominant(staves.at(0).spacing * 1024);
    for (const stavespec& s : staves)
      addflatmodel(s.top * 1024 + 512, s.spacing * 1024, s.n, s.left, s.right, s.system);
    lnheadpt_init();
    ASSERT_EQ(environ_guard([] { findbarl_find(); }), nullptr);
  }

  // Clears the page, the staves and the barlines for the next case of a table.
  static void nextpage() {
    findbarl_tidyup();
    findstav_tidyup();
    tidyengine();
  }

  static std::vector<int> points(int type) {
    int* out = nullptr;
    int n = lnheadpt_search(type, 0, 0, 300, 300, &out);
    std::vector<int> v(out, out + n);
    heapmem_free(&out);
    std::sort(v.begin(), v.end());
    return v;
  }
};

TEST_F(BarlineTest, StrokesAcrossAFiveLineStave) {
  bitmap b(300, 200);
  b.fill(40, 100, 83, 102);  // thin: two columns
  b.fill(40, 200, 83, 206);  // thick: six columns
  findon(b, {{40, 10, 5}});
  ASSERT_EQ(findbarl_nofbarlines(), 2);
  EXPECT_EQ(findbarl_getstave(0), 0);
  EXPECT_EQ(findbarl_getleft(0), 100);
  EXPECT_EQ(findbarl_getright(0), 102);
  EXPECT_EQ(findbarl_getleft(1), 200);
  EXPECT_EQ(findbarl_getright(1), 206);
  EXPECT_EQ(findbarl_getcomparablecost(0), 0);
  EXPECT_EQ(findbarl_getwidth(1), 6 * 1024);
  EXPECT_TRUE(findbarl_getcouldbethinbar(0));
  EXPECT_FALSE(findbarl_getcouldbethinbar(1));
  EXPECT_FALSE(findbarl_ismultistave(0));
  EXPECT_EQ(findbarl_getbelow(0), -1);
  // Ends on the top and bottom lines at the middle column.
  EXPECT_EQ(findbarl_gettop(1).p1, 41);
  EXPECT_EQ(findbarl_gettop(1).p2, 203);
  EXPECT_EQ(findbarl_getbottom(1).p1, 81);
  EXPECT_EQ(points(8), (std::vector<int>{0, 1}));
  EXPECT_EQ(points(9), (std::vector<int>{0, 1}));
  findbarl_remove(0);
  EXPECT_EQ(points(8), (std::vector<int>{1}));
  EXPECT_EQ(points(9), (std::vector<int>{1}));
  EXPECT_EQ(findbarl_nofbarlines(), 2);  // the record stays
  EXPECT_BREAKS_CHECK(findbarl_gettop(2));
  EXPECT_BREAKS_CHECK(findbarl_getcomparablecost(-1));
  EXPECT_BREAKS_CHECK(findbarl_remove(2));
  findbarl_tidyup();
  findbarl_tidyup();
  EXPECT_EQ(findbarl_nofbarlines(), 0);
  EXPECT_BREAKS_CHECK(findbarl_getwidth(0));
}

TEST_F(BarlineTest, PeakNeedsEveryGapAQuarterFullAndThreeQuartersInAll) {
  // Spacing 30: each gap measured over 25 rows, 100 rows in all; every gap needs 6 black rows.
  struct row {
    int filled[4];
    bool found;
  };
  for (const row& r : std::vector<row>{{{19, 19, 19, 18}, true},    // 75%
                                       {{19, 19, 18, 18}, false},   // 74%
                                       {{6, 25, 25, 25}, true},
                                       {{5, 25, 25, 25}, false},    // one gap below a quarter
                                       {{25, 25, 25, 25}, true}}) {
    SCOPED_TRACE(testing::Message() << r.filled[0] << " " << r.filled[1] << " " << r.filled[2] << " "
                                    << r.filled[3]);
    bitmap b(300, 220);
    for (int g = 0; g < 4; ++g) b.fill(40 + 30 * g + 4, 100, 40 + 30 * g + 4 + r.filled[g], 103);
    findon(b, {{40, 30, 5}});
    EXPECT_EQ(findbarl_nofbarlines(), r.found ? 1 : 0);
    if (r.found && findbarl_nofbarlines() == 1) {
      EXPECT_EQ(findbarl_getleft(0), 100);
      EXPECT_EQ(findbarl_getright(0), 103);
    }
    nextpage();
  }
}

TEST_F(BarlineTest, TwoLineStavesAreSearchedOneLineStavesAreNot) {
  bitmap b(300, 200);
  b.fill(40, 100, 53, 103);
  b.fill(110, 100, 130, 103);
  findon(b, {{40, 10, 2, 0}, {120, 10, 1, 1}});
  ASSERT_EQ(findbarl_nofbarlines(), 1);
  EXPECT_EQ(findbarl_getstave(0), 0);
}

TEST_F(BarlineTest, RepeatedCandidateIsStoredOnce) {
  // A notch in the middle column gives two peaks whose edges are the same.
  bitmap b(300, 200);
  b.fill(40, 100, 83, 105);
  for (int r = 53; r < 56; ++r) b.set(r, 102, false);
  findon(b, {{40, 10, 5}});
  ASSERT_EQ(findbarl_nofbarlines(), 1);
  EXPECT_EQ(findbarl_getleft(0), 100);
  EXPECT_EQ(findbarl_getright(0), 105);
}

// A stroke four columns wide with a hole of three rows in its second gap: it still scores as a
// peak but its white gap makes it cost 1529 (edges 329, white gap 300 + 900).
void drawholedstroke(bitmap& b, int top, int bottom) {
  b.fill(top, 100, bottom, 104);
  for (int r = 54; r < 57; ++r)
    for (int c = 100; c < 104; ++c) b.set(r, c, false);
}

TEST_F(BarlineTest, CostlyStrokeAloneIsDropped) {
  bitmap b(300, 200);
  drawholedstroke(b, 40, 83);
  findon(b, {{40, 10, 5}});
  EXPECT_EQ(findbarl_nofbarlines(), 0);
}

TEST_F(BarlineTest, JoinedBarlinesKeepHalfTheirCost) {
  bitmap b(300, 200);
  drawholedstroke(b, 40, 163);
  findon(b, {{40, 10, 5, 0}, {120, 10, 5, 0}});
  ASSERT_EQ(findbarl_nofbarlines(), 2);
  EXPECT_EQ(findbarl_getstave(0), 0);
  EXPECT_EQ(findbarl_getstave(1), 1);
  EXPECT_EQ(findbarl_getcomparablecost(0), 1529 / 2);
  EXPECT_EQ(findbarl_getcomparablecost(1), 0);
  EXPECT_TRUE(findbarl_ismultistave(0));
  EXPECT_TRUE(findbarl_ismultistave(1));
  EXPECT_EQ(findbarl_getbelow(0), 1);
  EXPECT_EQ(findbarl_getbelow(1), -1);
  EXPECT_TRUE(barlines[0].joinedbelow && !barlines[0].joinedabove);
  EXPECT_TRUE(barlines[1].joinedabove && !barlines[1].joinedbelow);
}

TEST_F(BarlineTest, NoJoinAcrossSystemsOrWithoutInkBetween) {
  struct row {
    int system1;
    bool inkbetween;
  };
  for (const row& r : std::vector<row>{{1, true}, {0, false}}) {
    SCOPED_TRACE(testing::Message() << r.system1 << " " << r.inkbetween);
    bitmap b(300, 200);
    b.fill(40, 100, 83, 103);
    b.fill(120, 100, 163, 103);
    if (r.inkbetween) b.fill(83, 100, 120, 103);
    findon(b, {{40, 10, 5, 0}, {120, 10, 5, r.system1}});
    ASSERT_EQ(findbarl_nofbarlines(), 2);
    EXPECT_FALSE(findbarl_ismultistave(0));
    EXPECT_FALSE(findbarl_ismultistave(1));
    nextpage();
  }
}

TEST_F(BarlineTest, StrokeRunningOnAboveItsStaveIsAStemUnlessItsStaveStartsTheSystem) {
  for (int system1 : {0, 1}) {
    SCOPED_TRACE(system1);
    bitmap b(300, 200);
    b.fill(105, 100, 163, 103);  // 15 rows above the top line of the lower stave
    findon(b, {{40, 10, 5, 0}, {120, 10, 5, system1}});
    if (system1 == 0) {
      EXPECT_EQ(findbarl_nofbarlines(), 0);
    } else {
      ASSERT_EQ(findbarl_nofbarlines(), 1);
      EXPECT_EQ(findbarl_getstave(0), 1);
    }
    nextpage();
  }
}

TEST_F(BarlineTest, StrokeRunningOnBelowASecondStaveIsDropped) {
  bitmap b(300, 200);
  b.fill(120, 100, 178, 103);  // 15 rows below the bottom line of the lower stave
  findon(b, {{40, 10, 5, 0}, {120, 10, 5, 0}});
  EXPECT_EQ(findbarl_nofbarlines(), 0);
}

TEST_F(BarlineTest, FollowsTheSkewOfThePage) {
  // Page falling 1 row in 16 columns to the right: a barline drawn square to the lines leans
  // left going down, 2 or 3 columns over the stave.
  bitmap b(300, 200);
  const double slope = 1.0 / 16;
  drawstave(b, 40, 30, 270, 5, 10, 2, slope);
  for (int r = 40; r < 95; ++r) {
    int c = 150 - static_cast<int>(std::lround((r - 40) * slope));
    for (int k = 0; k < 3; ++k) b.set(r, c + k);
  }
  ASSERT_EQ(setuppage(b), nullptr);
  stafflinethickness = 2048;
  findscal_setdominant(10 * 1024);
  int s = addflatmodel(40 * 1024 + 512, 10 * 1024, 5, 30, 270);
  for (int j = 0; j < 5; ++j)
    for (int c = 30; c < 270; ++c) stavelinemodels[s].rposns[j][c] += (c - 30) * 1024 / 16;
  findskew_updateskew(1024 / 16);
  lnheadpt_init();
  ASSERT_EQ(environ_guard([] { findbarl_find(); }), nullptr);
  ASSERT_EQ(findbarl_nofbarlines(), 1);
  // Measured along the leaning stroke, whose columns at the top line are 150 .. 152.
  EXPECT_NEAR(findbarl_getleft(0), 149, 1);
  EXPECT_NEAR(findbarl_getright(0) - findbarl_getleft(0), 3, 1);
}

TEST_F(BarlineTest, ErasureShapeCoversTheStrokeAndTheJoinBelow) {
  bitmap b(300, 200);
  b.fill(40, 100, 163, 103);
  findon(b, {{40, 10, 5, 0}, {120, 10, 5, 0}});
  ASSERT_EQ(findbarl_nofbarlines(), 2);
  int* shape = nullptr;
  findbarl_makeerasureshape(0, &shape);
  pixerase_shapeview v = pixerase_readshape(shape);
  EXPECT_EQ(v.nofstrips, 0);
  ASSERT_EQ(v.noftriangles, 4);
  // Margin 1: the box rows 40 .. 82, columns 99 .. 104; the gap down to row 122.
  EXPECT_EQ(v.triangles[0].r0, 40);
  EXPECT_EQ(v.triangles[0].c0, 99);
  EXPECT_EQ(v.triangles[0].c1, 104);
  EXPECT_EQ(v.triangles[0].r2, 82);
  EXPECT_EQ(v.triangles[2].r0, 80);
  EXPECT_EQ(v.triangles[2].r2, 122);
  heapmem_free(&shape);
  findbarl_makeerasureshape(1, &shape);
  EXPECT_EQ(pixerase_readshape(shape).noftriangles, 2);
  // The slot must be empty.
  EXPECT_BREAKS_CHECK(findbarl_makeerasureshape(0, &shape));
  heapmem_free(&shape);
}

}  // namespace
