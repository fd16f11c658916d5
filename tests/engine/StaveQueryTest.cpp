// Stave queries (line rows, pitch positions, nearest stave, systems and corners) and the erasing
// of stave lines from the page image.
#include <string>
#include <vector>

#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/stavequery.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

// Three staves on a blank 400 x 400 page: two five-line staves of spacing 10 in system 0 and a
// three-line stave of spacing 12 in system 1. Stave 0 falls one row over its width.
class StaveQueryTest : public StaveTest {
 protected:
  void SetUp() override {
    StaveTest::SetUp();
    bitmap b(400, 400);
    b.set(390, 390);
    ASSERT_EQ(setuppage(b), nullptr);
    addflatmodel(40 * 1024, 10 * 1024, 5, 50, 350, 0);
    addflatmodel(120 * 1024, 10 * 1024, 5, 60, 340, 0);
    addflatmodel(250 * 1024, 12 * 1024, 3, 50, 350, 1);
    for (int j = 0; j < 5; ++j)
      for (int c = 50; c < 350; ++c) stavelinemodels[0].rposns[j][c] += (c - 50) * 1024 / 300;
  }
};

TEST(StavePitchPositions, FiveLineStavesCountFromTheMiddleOthersFromTheTop) {
  struct row {
    int n, top, bottom, above, below, minimum, maximum;
  };
  for (const row& r : std::vector<row>{{5, -4, 4, -5, 5, -15, 15},
                                        {1, 0, 0, -1, 1, -1, 1},
                                        {3, 0, 4, -1, 5, -1, 5},
                                        {6, 0, 10, -1, 11, -1, 11}}) {
    SCOPED_TRACE(r.n);
    EXPECT_EQ(findstav_topstavelinepp(r.n), r.top);
    EXPECT_EQ(findstav_botstavelinepp(r.n), r.bottom);
    EXPECT_EQ(findstav_abovestavepp(r.n), r.above);
    EXPECT_EQ(findstav_belowstavepp(r.n), r.below);
    EXPECT_EQ(findstav_minimumpp(r.n), r.minimum);
    EXPECT_EQ(findstav_maximumpp(r.n), r.maximum);
  }
}

TEST_F(StaveQueryTest, FieldsOfAStaveAndBadIndices) {
  EXPECT_EQ(findstav_nofstaves(), 3);
  EXPECT_EQ(findstav_noflines(2), 3);
  EXPECT_EQ(findstav_spacingforstave(2), 12 * 1024);
  EXPECT_EQ(findstav_leftposn(1), 60);
  EXPECT_EQ(findstav_rightposn(1), 340);
  EXPECT_EQ(findstav_systemnum(2), 1);
  EXPECT_EQ(findstav_bracetonext(0), 0);
  EXPECT_BREAKS_CHECK(findstav_noflines(3));
  EXPECT_BREAKS_CHECK(findstav_spacingforstave(-1));
  EXPECT_BREAKS_CHECK(findstav_lineposn(0, 5, 100));
  EXPECT_BREAKS_CHECK(findstav_lineposn(2, 3, 100));
}

TEST_F(StaveQueryTest, RowsOfLinesAreClampedToTheStavesColumns) {
  EXPECT_EQ(findstav_lineposn(0, 0, 50), 40);
  EXPECT_EQ(findstav_lineposn(0, 0, 0), findstav_lineposn(0, 0, 50));  // left of the stave
  EXPECT_EQ(findstav_lineposn(0, 0, 349), 41);
  EXPECT_EQ(findstav_lineposn(0, 0, 399), findstav_lineposn(0, 0, 349));
  EXPECT_EQ(findstav_toplineposn(1, 100), 120);
  EXPECT_EQ(findstav_botlineposn(1, 100), 160);
  EXPECT_EQ(findstav_middleposn(1, 100), 140);
  // Three lines: the middle line; an even count would take the midpoint of the middle two.
  EXPECT_EQ(findstav_middleposn(2, 100), 262);
  stavelinemodels[2].noflines = 2;
  EXPECT_EQ(findstav_middleposn(2, 100), 256);
}

TEST_F(StaveQueryTest, RowsOfPitchPositions) {
  EXPECT_EQ(findstav_rposnofpitch(1, -4, 100), 120 * 1024);
  EXPECT_EQ(findstav_rposnofpitch(1, 0, 100), 140 * 1024);
  EXPECT_EQ(findstav_rposnofpitch(1, -3, 100), 125 * 1024);   // a space: between its lines
  EXPECT_EQ(findstav_rposnofpitch(1, -6, 100), 110 * 1024);   // one spacing above the top line
  EXPECT_EQ(findstav_rposnofpitch(1, 7, 100), 175 * 1024);    // one and a half below the bottom
  EXPECT_EQ(findstav_rposnofpitch(2, -1, 100), 244 * 1024);
  EXPECT_EQ(findstav_rposnofpitch(2, 3, 100), 268 * 1024);
  EXPECT_EQ(findstav_rposnofpitch(1, -4, 0), findstav_rposnofpitch(1, -4, 60));
}

TEST_F(StaveQueryTest, NearestPitchPositionRoundsHalfAwayAndKeepsTheRemainderSmall) {
  // h = 5 rows on stave 1 (spacing 10).
  findstav_pitchplace p = findstav_nearestpitchposn(130, 100, 1);  // on the second line
  EXPECT_EQ(p.stave, 1);
  EXPECT_EQ(p.pitch, -2);
  EXPECT_EQ(p.remainder, 0);
  // Halfway (2.5 rows) can not be hit with h = 5; stave 2 has h = 6: 3 rows below the top
  // line is exactly halfway to the space below it.
  p = findstav_nearestpitchposn(253, 100, 2);
  EXPECT_EQ(p.pitch, 1);
  EXPECT_EQ(p.remainder, -3);
  EXPECT_EQ(findstav_nearestnoteposn(100, 100, 1), -8);  // above the top line
  EXPECT_EQ(findstav_nearestnoteposn(187, 100, 1), 9);   // below the bottom line: 27 rows
  for (int row = 90; row < 200; ++row) {
    findstav_pitchplace q = findstav_nearestpitchposn(row, 100, 1);
    EXPECT_LE(q.remainder, 2) << row;  // within half of h = 5
    EXPECT_GE(q.remainder, -2) << row;
    EXPECT_EQ(findstav_rposnofpitch(1, q.pitch, 100) / 1024 + q.remainder, row) << row;
  }
}

TEST_F(StaveQueryTest, StaveAboveAndNearestStave) {
  EXPECT_EQ(findstav_staveabove(10, 100), -1);
  EXPECT_EQ(findstav_neareststave(10, 100), 0);   // above the first stave
  EXPECT_EQ(findstav_staveabove(100, 100), 0);
  EXPECT_EQ(findstav_neareststave(100, 100), 1);  // 40 below stave 0's middle, 40 above 1's: the lower
  EXPECT_EQ(findstav_neareststave(99, 100), 0);
  EXPECT_EQ(findstav_neareststave(390, 100), 2);  // below the last
}

TEST_F(StaveQueryTest, SystemsAndCorners) {
  EXPECT_EQ(findstav_nofsystems(), 2);
  EXPECT_EQ(findstav_systemsize(0), 2);
  EXPECT_EQ(findstav_systemsize(1), 1);
  EXPECT_BREAKS_CHECK(findstav_systemsize(2));
  EXPECT_EQ(findstav_staveinsystemnum(1), 1);
  EXPECT_EQ(findstav_staveinsystemnum(2), 0);
  EXPECT_EQ(findstav_stavefromsys(0, 1), 1);
  EXPECT_EQ(findstav_stavefromsys(1, 0), 2);
  EXPECT_BREAKS_CHECK(findstav_stavefromsys(1, 1));
  findstav_corners c = findstav_systemposition(0);
  EXPECT_EQ(c.topleft.p1, 40);
  EXPECT_EQ(c.topleft.p2, 50);
  EXPECT_EQ(c.bottomleft.p1, 160);
  EXPECT_EQ(c.bottomleft.p2, 60);
  EXPECT_EQ(c.topright.p1, 41);
  EXPECT_EQ(c.topright.p2, 350);
  EXPECT_EQ(c.bottomright.p2, 340);
  c = findstav_staveposition(1, 0);
  EXPECT_EQ(c.topleft.p1, 250);
  EXPECT_EQ(c.bottomleft.p1, 274);
  EXPECT_EQ(c.bottomright.p2, 350);
}

TEST_F(StaveQueryTest, TidyUpLeavesNoStavesButKeepsThePageScale) {
  findscal_setdominant(10240);
  stafflinethickness = 2048;
  findstav_tidyup();
  EXPECT_EQ(findstav_nofstaves(), 0);
  EXPECT_EQ(findstav_nofsystems(), 0);
  EXPECT_EQ(findstav_stafflinethickness(), 0);
  EXPECT_EQ(findscal_getspacing(), 10240);
  findstav_tidyup();  // twice is fine
}

// Erasing: a five-line stave (lines 2 rows thick, spacing 12) crossed by a stem 2 columns wide.
class EraseStavesTest : public StaveTest {
 protected:
  void SetUp() override {
    StaveTest::SetUp();
    bitmap b(300, 120);
    drawstave(b, 30, 20, 280, 5, 12, 2);
    b.fill(20, 150, 90, 152);  // the stem, from above the stave to below it
    ASSERT_EQ(setuppage(b), nullptr);
    stafflinethickness = 2048;
    stafflinethicknessstddev = 512;
    // The lines' centres: rows 31 (30 and 31 black, continuous centre 31.0), 43, ...
    addflatmodel(31 * 1024, 12 * 1024, 5, 20, 280);
  }
};

TEST_F(EraseStavesTest, BareLinesGoAndTheStemStays) {
  findstav_erasestaves();
  int lineleft = 0;
  for (int j = 0; j < 5; ++j)
    for (int c = 20; c < 140; ++c) lineleft += onebpp_getpixel(30 + 12 * j, c) + onebpp_getpixel(31 + 12 * j, c);
  EXPECT_EQ(lineleft, 0) << "bare line pixels survived";
  for (int r = 20; r < 90; ++r) {
    EXPECT_TRUE(onebpp_getpixel(r, 150)) << r;
    EXPECT_TRUE(onebpp_getpixel(r, 151)) << r;
  }
  EXPECT_FALSE(onebpp_getpixel(30, 149));
  EXPECT_FALSE(onebpp_getpixel(31, 153));
}

TEST_F(EraseStavesTest, PixelsAwayFromTheLinesAreNotTouched) {
  onebpp_setpixel(5, 5, true);      // a speck far from every line
  onebpp_setpixel(37, 100, true);   // one in the middle of a space
  findstav_erasestaves();
  EXPECT_TRUE(onebpp_getpixel(5, 5));
  EXPECT_TRUE(onebpp_getpixel(37, 100));
  EXPECT_TRUE(onebpp_getpixel(20, 150));  // the stem's top
}

}  // namespace
