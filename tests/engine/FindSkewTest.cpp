// Page scale (percentages of the stave spacing) and page skew (the staves' mean skew, and the
// shear between image and deskewed coordinates).
#include <cmath>

#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/stavequery.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

// The page is 400 columns by 300 rows, and its single black pixel gives it a vertical run.
// Spacings are in 1/1024 pixel, so the dominant one here is 22016.
class FindSkewTest : public StaveTest {
 protected:
  void SetUp() override {
    StaveTest::SetUp();
    bitmap b(400, 300);
    b.set(150, 150);
    ASSERT_EQ(setuppage(b), nullptr);
    findscal_setdominant(21 * 1024 + 512);               // 21.5 pixels
    findscal_setmaximum(30 * 1024);
  }
};

// Results are whole pixels, and a negative percentage mirrors the positive one: 21.5 gives 22 and
// -21.5 gives -22.
TEST_F(FindSkewTest, PercentagesOfTheDominantSpacingRoundHalfAwayFromZero) {
  EXPECT_EQ(findscal_getspacing(), 22016);
  EXPECT_EQ(findscal_percent(100), 22);  // 21.5 rounds up
  EXPECT_EQ(findscal_percent(-100), -22);
  EXPECT_EQ(findscal_percent(30), 6);    // 6.45
  EXPECT_EQ(findscal_percent(-30), -findscal_percent(30));
  EXPECT_EQ(findscal_percent(0), 0);
  findscal_setdominant(20 * 1024);
  EXPECT_EQ(findscal_percent(50), 10);
  EXPECT_EQ(findscal_percent(2), 0);     // 0.4
  EXPECT_EQ(findscal_percent(3), 1);     // 0.6
  // One below the value where the units change: 4095.8 still rounds to whole pixels.
  EXPECT_EQ(findscal_percent(20479), 4096);
}

// From 20480 on, the same function returns 1/1024 pixel instead of whole pixels, so a caller must
// know which range its argument is in. Here 276.48 rounds to 276, and 276 x 20 is 5520.
TEST_F(FindSkewTest, LargePercentagesAreReadInHundredthsAndGiveFixedPoint) {
  findscal_setdominant(20 * 1024);
  // 27648 is 27% in 1/1024 percent; the result is 20 px x round(27648 / 100) / 1024 in 1/1024 pixel.
  EXPECT_EQ(findscal_percent(27648), 5520);
  EXPECT_NEAR(findscal_percent(27648) / 1024.0, 0.27 * 20, 0.02);
  EXPECT_EQ(findscal_percent(-27648), -5520);
  EXPECT_EQ(findscal_percent(20480), static_cast<int>(std::lround(20480.0 * 205 / 1024)));
}

// The fixed-point form refuses negative percentages, while the double form accepts them.
TEST_F(FindSkewTest, FixedPointAndDoublePercentages) {
  EXPECT_EQ(findscal_fxdpt_percent(100), 22016);
  EXPECT_EQ(findscal_fxdpt_percent(30), (30 * 22016 + 50) / 100);
  EXPECT_BREAKS_CHECK(findscal_fxdpt_percent(-1));
  EXPECT_DOUBLE_EQ(findscal_asdoublepercent(100), 21.5);
  EXPECT_DOUBLE_EQ(findscal_asdoublepercent(-50), -10.75);
}

// The staves span rows 50 to 90 and 150 to 214. The biggest spacing is the 30 pixels set in SetUp,
// not the 16 of stave 1, hence 15 for 50%.
TEST_F(FindSkewTest, PercentagesOfOneStaveTheNearestStaveAndTheBiggest) {
  addflatmodel(50 * 1024, 10 * 1024, 5, 10, 390);
  addflatmodel(150 * 1024, 16 * 1024, 5, 10, 390);
  EXPECT_EQ(findscal_forstavepercent(0, 100), 10);
  EXPECT_EQ(findscal_forstavepercent(1, 50), 8);
  EXPECT_EQ(findscal_forposnpercent(60, 100, 100), 10);   // middle of stave 0 at row 70
  EXPECT_EQ(findscal_forposnpercent(170, 100, 100), 16);  // middle of stave 1 at row 182
  EXPECT_EQ(findscal_forbiggeststavepercent(50), 15);
  EXPECT_BREAKS_CHECK(findscal_forstavepercent(2, 100));
}

// An unweighted mean would be 25.5. The negative case rounds to the nearest value, where rounding
// down would give -29.
TEST_F(FindSkewTest, PageSkewIsTheLengthWeightedMeanOfTheStaves) {
  addflatmodel(50 * 1024, 10 * 1024, 5, 0, 100);
  addflatmodel(150 * 1024, 10 * 1024, 5, 0, 300);
  stavelinemodels[0].skew = 10;
  stavelinemodels[1].skew = 41;
  // (100 x 10 + 300 x 41) / 400 = 33.25
  EXPECT_EQ(findskew_calcfromstaves(), 33);
  EXPECT_EQ(findskew_getskew(), 33);
  stavelinemodels[1].skew = -41;
  // (1000 - 12300) / 400 = -28.25
  EXPECT_EQ(findskew_calcfromstaves(), -28);
}

TEST_F(FindSkewTest, WithoutStavesTheSkewStaysAsItWas) {
  findskew_updateskew(-7);
  EXPECT_EQ(findskew_calcfromstaves(), -7);
}

TEST_F(FindSkewTest, ZeroSkewNeedsNoShift) {
  findskew_updateskew(0);
  EXPECT_EQ(findskew_rowoffset(), 0);
  EXPECT_EQ(findskew_coloffset(), 0);
  geompoint p = findskew_deskew(123, 321);
  EXPECT_EQ(p.p1, 123);
  EXPECT_EQ(p.p2, 321);
  p = findskew_reskew(123, 321);
  EXPECT_EQ(p.p1, 123);
  EXPECT_EQ(p.p2, 321);
}

TEST_F(FindSkewTest, TheShiftKeepsDeskewedCornersOfThePageNonNegative) {
  for (int skew : {37, -37}) {
    SCOPED_TRACE(skew);
    findskew_updateskew(skew);
    EXPECT_EQ(findskew_rowoffset(), skew > 0 ? 400 * skew : 0);
    EXPECT_EQ(findskew_coloffset(), skew > 0 ? 0 : 300 * -skew);
    for (geompoint corner : {geompoint{0, 0}, geompoint{0, 399}, geompoint{299, 0}, geompoint{299, 399}}) {
      geompoint d = findskew_deskew(corner.p1, corner.p2);
      EXPECT_GE(d.p1, 0);
      EXPECT_GE(d.p2, 0);
      geompoint back = findskew_reskew(d.p1, d.p2);
      EXPECT_NEAR(back.p1, corner.p1, 1);
      EXPECT_NEAR(back.p2, corner.p2, 1);
    }
  }
  // A line falling to the right becomes level: two points of it deskew to the same row.
  findskew_updateskew(64);  // 1 row per 16 columns
  // Over 160 columns the line falls 10 rows, which the shear takes out again.
  EXPECT_EQ(findskew_deskew(100, 0).p1, findskew_deskew(110, 160).p1);
}

// The row offset covers only the page's 400 columns. At column 2400 the row would be (40000 -
// 240000) / 1024, about -195.
TEST_F(FindSkewTest, APointFarRightOfThePageCannotBeDeskewed) {
  findskew_updateskew(100);
  EXPECT_BREAKS_CHECK(findskew_deskew(0, 400 + 2000));
}

}  // namespace
