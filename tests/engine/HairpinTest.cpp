// Hairpin finder: crescendo and diminuendo shapes among the components of the page as it is,
// the size limits, the run count, and the records' queries.
#include <vector>

#include "Code/Vendrel/concmpts.h"
#include "Code/Vendrel/findhpin.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/origccs.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

constexpr int spacing = 20;

// A hairpin of two strokes 2 rows thick meeting at the apex (row apex, column left) and opening
// to half-height rows above and below it at column right (or the mirror image: apex at right).
void drawhairpin(bitmap& b, int apex, int left, int right, int half, bool crescendo) {
  int a = crescendo ? left : right, o = crescendo ? right : left;
  drawstroke(b, apex, a, apex - half, o, 2);
  drawstroke(b, apex, a, apex + half, o, 2);
}

class HairpinTest : public ComponentTest {
 protected:
  // Sets the page up, finds the original components and the hairpins among them.
  int findon(const bitmap& b) {
    findscal_setdominant(spacing * 1024);
    EXPECT_EQ(setuppage(b), nullptr);
    origccs_findccs();
    int n = findhpin_find();
    origccs_loseccs();
    return n;
  }
};

TEST_F(HairpinTest, CrescendoAndDiminuendoWithTheirBoxes) {
  bitmap b(420, 120);
  drawhairpin(b, 50, 20, 179, 20, true);
  drawhairpin(b, 50, 220, 379, 20, false);
  EXPECT_EQ(findon(b), 2);
  ASSERT_EQ(findhpin_nofhpins(), 2);
  int cres = findhpin_getleft(0) == 20 ? 0 : 1, dim = 1 - cres;
  EXPECT_TRUE(findhpin_getiscres(cres));
  EXPECT_EQ(findhpin_gettop(cres), 30);
  EXPECT_EQ(findhpin_getbottom(cres), 72);
  EXPECT_EQ(findhpin_getleft(cres), 20);
  EXPECT_EQ(findhpin_getright(cres), 180);
  // The mirror image: the same box shifted by 200 columns, opening to the left.
  EXPECT_FALSE(findhpin_getiscres(dim));
  EXPECT_EQ(findhpin_gettop(dim), 30);
  EXPECT_EQ(findhpin_getbottom(dim), 72);
  EXPECT_EQ(findhpin_getleft(dim), 220);
  EXPECT_EQ(findhpin_getright(dim), 380);
}

TEST_F(HairpinTest, WidthOfFiveSpacingsIsTheLeast) {
  struct widthcase {
    int width;
    bool found;
  };
  for (const widthcase& t : std::vector<widthcase>{{98, false}, {99, false}, {100, true}, {140, true}}) {
    SCOPED_TRACE(t.width);
    for (bool crescendo : {true, false}) {
      bitmap b(200, 100);
      drawhairpin(b, 50, 20, 20 + t.width - 1, 16, crescendo);
      findon(b);
      ASSERT_EQ(findhpin_nofhpins(), t.found ? 1 : 0);
      if (t.found) {
        EXPECT_EQ(findhpin_getiscres(0), crescendo);
      }
      findhpin_tidyup();
      onebpp_tidyup();
    }
  }
}

TEST_F(HairpinTest, HeightBetweenOneAndThreeSpacings) {
  struct heightcase {
    int half;  // the box is 2 x half + 2 rows high
    bool found;
  };
  for (const heightcase& t : std::vector<heightcase>{{8, false}, {9, true}, {29, true}, {30, false}}) {
    SCOPED_TRACE(t.half);
    bitmap b(300, 120);
    drawhairpin(b, 55, 20, 259, t.half, true);
    findon(b);
    EXPECT_EQ(findhpin_nofhpins(), t.found ? 1 : 0);
    findhpin_tidyup();
    onebpp_tidyup();
  }
}

TEST_F(HairpinTest, LinesThatDoNotMeetAreNotAHairpin) {
  bitmap b(220, 120);
  drawstroke(b, 47, 20, 30, 179, 2);
  drawstroke(b, 53, 20, 70, 179, 2);
  EXPECT_EQ(findon(b), 2);
  EXPECT_EQ(findhpin_nofhpins(), 0);
}

TEST_F(HairpinTest, OtherShapesOfHairpinSizeAreNot) {
  bitmap b(420, 120);
  b.fill(20, 20, 60, 180);         // a solid block
  drawstroke(b, 80, 20, 80, 180, 2);  // a frame: two level lines joined at both ends
  drawstroke(b, 110, 20, 110, 180, 2);
  drawstroke(b, 80, 20, 110, 20, 2);
  drawstroke(b, 80, 179, 110, 179, 2);
  drawstroke(b, 20, 220, 60, 400, 2);  // one sloped line
  EXPECT_EQ(findon(b), 3);
  EXPECT_EQ(findhpin_nofhpins(), 0);
}

TEST_F(HairpinTest, RunsBeyondTheFourthOfAColumnStillCountTowardsTheTotal) {
  // A crescendo 160 columns wide with dots below its lower line over 64 columns (away from the
  // apex and the open end): two dots per column keep the average at most 3 runs per column; with
  // three, the five runs of those columns pass it although only four of them are kept.
  struct dotcase {
    int dots;
    int expected;
  };
  for (const dotcase& t : std::vector<dotcase>{{0, 1}, {2, 1}, {3, 0}}) {
    SCOPED_TRACE(t.dots);
    bitmap b(220, 100);
    drawhairpin(b, 50, 20, 179, 20, true);
    for (int c = 41; c < 105; ++c)
      for (int d = 0; d < t.dots; ++d) b.set(65 + 3 * d, c);
    findscal_setdominant(spacing * 1024);
    ASSERT_EQ(setuppage(b), nullptr);
    bsshape s = shapeofpage(30, 20, 42, 160);
    EXPECT_EQ(shapeishairpin(&s), t.expected);
    bitstrea_freeshape(&s);
    findhpin_tidyup();
    onebpp_tidyup();
  }
}

TEST_F(HairpinTest, LinesOpeningLessThanThreeQuartersOfTheHeightAreNot) {
  // Two lines from an apex opening to 10 rows above and below, with an upright stroke 50 rows
  // high through the apex: the lines follow the model, but open too little for the shape's height.
  struct openingcase {
    int bar;  // rows of the upright stroke
    int expected;
  };
  for (const openingcase& t : std::vector<openingcase>{{0, 1}, {50, 0}}) {
    SCOPED_TRACE(t.bar);
    bitmap b(220, 100);
    drawhairpin(b, 50, 20, 179, 10, true);
    if (t.bar > 0) b.fill(50 - t.bar / 2, 20, 50 + t.bar / 2, 21);
    findscal_setdominant(spacing * 1024);
    ASSERT_EQ(setuppage(b), nullptr);
    int top = t.bar > 0 ? 50 - t.bar / 2 : 40;
    int height = t.bar > 0 ? t.bar : 22;
    bsshape s = shapeofpage(top, 20, height, 160);
    EXPECT_EQ(shapeishairpin(&s), t.expected);
    bitstrea_freeshape(&s);
    onebpp_tidyup();
  }
}

TEST_F(HairpinTest, FindingStartsAfreshAndBadIndicesBreakChecks) {
  bitmap b(220, 100);
  drawhairpin(b, 50, 20, 179, 20, true);
  findscal_setdominant(spacing * 1024);
  ASSERT_EQ(setuppage(b), nullptr);
  origccs_findccs();
  findhpin_find();
  findhpin_find();  // counts again from nothing
  origccs_loseccs();
  ASSERT_EQ(findhpin_nofhpins(), 1);
  EXPECT_BREAKS_CHECK(findhpin_gettop(1));
  EXPECT_BREAKS_CHECK(findhpin_getbottom(-1));
  EXPECT_BREAKS_CHECK(findhpin_getleft(1));
  EXPECT_BREAKS_CHECK(findhpin_getright(1));
  EXPECT_BREAKS_CHECK(findhpin_getiscres(1));
  findhpin_tidyup();
  EXPECT_EQ(findhpin_nofhpins(), 0);
  EXPECT_BREAKS_CHECK(findhpin_gettop(0));
  findhpin_tidyup();
}

TEST_F(HairpinTest, ManyHairpinsGrowTheRecords) {
  // 120 small crescendos: the records grow past their first hundred.
  bitmap b(12 * 110 + 20, 10 * 50 + 20);
  for (int i = 0; i < 120; ++i) drawhairpin(b, 30 + (i / 12) * 50, 10 + (i % 12) * 110, 10 + (i % 12) * 110 + 99, 12, true);
  EXPECT_EQ(findon(b), 120);
  ASSERT_EQ(findhpin_nofhpins(), 120);
  for (int i = 0; i < 120; ++i) EXPECT_TRUE(findhpin_getiscres(i));
}

}  // namespace
