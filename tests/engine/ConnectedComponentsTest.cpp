// Connected components: the search over the page image with its limits, the records and their
// order, the tiny-shape merge, weeding, the splitting of key signatures of touching sharps, and
// the components of the original page.
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "Code/Vendrel/concmpts.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/origccs.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

// The pixels of component k as text, row by row over its box.
std::vector<std::string> shapepicture(int k) {
  bsshape s = concmpts_getshape(k);
  std::vector<std::string> rows;
  for (int r = 0; r < s.height; ++r) {
    std::string line;
    for (int c = 0; c < s.width; ++c) line += bitstrea_readpixel(&s, s.top + r, s.left + c) ? '#' : '.';
    rows.push_back(line);
  }
  return rows;
}

bool pageisblank() {
  return onebpp_blackinrect(0, 0, onebpp_getheight(), onebpp_getwidth()) == 0;
}

void expectbox(int k, int left, int top, int right, int bottom) {
  geombox b = concmpts_getbbox(k);
  EXPECT_EQ(b.left, left);
  EXPECT_EQ(b.top, top);
  EXPECT_EQ(b.right, right);
  EXPECT_EQ(b.bottom, bottom);
}

using ConnectedComponentsTest = ComponentTest;

TEST_F(ConnectedComponentsTest, CornerNeighboursJoinAndShapesComeOutBottomFirst) {
  ASSERT_EQ(setuppage(frompicture({
                "..........",
                ".#........",
                "..#....##.",
                ".......##.",
                ".##..#....",
                "..........",
            })),
            nullptr);
  concmpts_init();
  concmpts_findall(1000, 900, 1600);
  ASSERT_EQ(concmpts_nofshapes(), 4);
  // Lowest row first; in one row, the leftmost first.
  expectbox(0, 1, 4, 3, 5);
  expectbox(1, 5, 4, 6, 5);
  expectbox(2, 7, 2, 9, 4);
  expectbox(3, 1, 1, 3, 3);
  EXPECT_EQ(shapepicture(3), (std::vector<std::string>{"#.", ".#"}));
  EXPECT_EQ(shapepicture(2), (std::vector<std::string>{"##", "##"}));
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(concmpts_getshape(k).index, k);
    EXPECT_EQ(concmpts_getshape(k).mergedinto, -1);
  }
  geombox e = concmpts_getextent();
  EXPECT_EQ(e.left, 1);
  EXPECT_EQ(e.top, 1);
  EXPECT_EQ(e.right, 9);
  EXPECT_EQ(e.bottom, 5);
  EXPECT_TRUE(pageisblank());
}

TEST_F(ConnectedComponentsTest, GrowthFollowsCornersUpwardsAndDownwards) {
  // Found from its lower left foot, the shape is only reached whole by growing down again from
  // its top, through corners on both sides.
  ASSERT_EQ(setuppage(frompicture({
                ".......",
                "...#...",
                "..#.#..",
                ".#...#.",
                ".......",
            })),
            nullptr);
  concmpts_init();
  concmpts_findall(1000, 900, 1600);
  ASSERT_EQ(concmpts_nofshapes(), 1);
  EXPECT_EQ(shapepicture(0), (std::vector<std::string>{"..#..", ".#.#.", "#...#"}));
  EXPECT_TRUE(pageisblank());
}

TEST_F(ConnectedComponentsTest, FirstAndLastRowsOnlyJoinShapesStartedInside) {
  // The set-up wants white first and last rows: their pixels are set afterwards.
  ASSERT_EQ(setuppage(frompicture({
                ".........",
                "....#....",
                ".........",
                "........#",
                ".........",
            })),
            nullptr);
  onebpp_setpixel(0, 0, true);
  onebpp_setpixel(0, 4, true);
  onebpp_setpixel(4, 0, true);
  onebpp_setpixel(4, 8, true);
  concmpts_init();
  concmpts_findall(1000, 900, 1600);
  ASSERT_EQ(concmpts_nofshapes(), 2);
  expectbox(0, 8, 3, 9, 5);  // reaches into the last row
  expectbox(1, 4, 0, 5, 2);  // reaches into the first row
  // Pixels of the first and last rows with no neighbour inside stay on the page.
  EXPECT_EQ(pagepicture(), (std::vector<std::string>{
                               "#........",
                               ".........",
                               ".........",
                               ".........",
                               "#........",
                           }));
}

TEST_F(ConnectedComponentsTest, LimitsOfWidthHeightAndRowPieces) {
  struct limitcase {
    const char* what;
    int width, height;  // a solid block: one row piece per row
    int maxWidth, maxHeight, maxPieces;
    bool recorded;
  };
  const std::vector<limitcase> cases = {
      {"500 pieces with maxPieces 500", 1, 500, 5000, 600, 500, true},
      {"501 pieces with maxPieces 500", 1, 501, 5000, 600, 500, false},
      {"width at the limit", 30, 10, 30, 600, 500, true},
      {"width over the limit", 30, 10, 29, 600, 500, false},
      {"height at the limit", 10, 30, 100, 30, 500, true},
      {"height over the limit", 10, 30, 100, 29, 500, false},
      {"2000 pieces with maxPieces 2000", 1, 2000, 100, 2100, 2000, true},
  };
  for (const limitcase& t : cases) {
    SCOPED_TRACE(t.what);
    bitmap b(40, t.height + 10);
    b.fill(5, 5, 5 + t.height, 5 + t.width);
    ASSERT_EQ(setuppage(b), nullptr);
    concmpts_init();
    concmpts_findall(t.maxWidth, t.maxHeight, t.maxPieces);
    ASSERT_EQ(concmpts_nofshapes(), t.recorded ? 1 : 0);
    if (t.recorded) {
      expectbox(0, 5, 5, 5 + t.width, 5 + t.height);
    }
    EXPECT_TRUE(pageisblank());  // recorded or not, the shape is gone from the page
    concmpts_tidyup();
    onebpp_tidyup();
  }
}

TEST_F(ConnectedComponentsTest, ShapeOfMoreRowPiecesThanTheListHoldsIsErasedWhole) {
  // A comb: 150 teeth of 60 rows joined by a bar, 9000 row pieces, and a dot beside it.
  bitmap b(320, 80);
  for (int c = 0; c < 300; c += 2) b.fill(5, c + 2, 65, c + 3);
  b.fill(65, 2, 66, 302);
  b.set(40, 310);
  ASSERT_EQ(setuppage(b), nullptr);
  concmpts_init();
  concmpts_findall(1000, 900, 2000);
  ASSERT_EQ(concmpts_nofshapes(), 1);
  expectbox(0, 310, 40, 311, 41);
  EXPECT_TRUE(pageisblank());
}

TEST_F(ConnectedComponentsTest, BadIndicesAndLimitsBreakChecks) {
  ASSERT_EQ(setuppage(frompicture({"....", ".##.", "...."})), nullptr);
  concmpts_init();
  EXPECT_BREAKS_CHECK(concmpts_findall(1000, 900, 2001));
  concmpts_findall(1000, 900, 1600);
  ASSERT_EQ(concmpts_nofshapes(), 1);
  EXPECT_BREAKS_CHECK(concmpts_getshape(1));
  EXPECT_BREAKS_CHECK(concmpts_getshape(-1));
  EXPECT_BREAKS_CHECK(concmpts_getbbox(1));
  concmpts_tidyup();
  EXPECT_BREAKS_CHECK(concmpts_getshape(0));
  EXPECT_EQ(concmpts_nofshapes(), 0);
  concmpts_tidyup();  // again: nothing left to free
}

// Tiny here: at most four pixels of box.
bool smallbox(const bsshape* s) { return s->height * s->width <= 4; }
bool widerthanthree(const bsshape* s) { return s->width > 3; }

TEST_F(ConnectedComponentsTest, TinyShapesJoinAShapeAboveLeftThatHoldsThemOrVanish) {
  findscal_setdominant(20 * 1024);  // window: 100 columns to the left, 180 rows up
  bitmap b(400, 120);
  drawstroke(b, 10, 10, 10, 60, 1);  // a frame 10..60 x 10..60
  drawstroke(b, 60, 10, 60, 60, 1);
  drawstroke(b, 10, 10, 60, 10, 1);
  drawstroke(b, 10, 60, 60, 60, 1);
  b.set(30, 30);                      // inside the frame: joins it
  drawstroke(b, 10, 100, 10, 390, 1);  // a wide frame whose corner is too far to the left
  drawstroke(b, 60, 100, 60, 390, 1);
  drawstroke(b, 10, 100, 60, 100, 1);
  drawstroke(b, 10, 390, 60, 390, 1);
  b.set(30, 250);                     // inside it, 150 columns from its corner: vanishes
  b.set(90, 30);                      // below everything: vanishes
  ASSERT_EQ(setuppage(b), nullptr);
  concmpts_init();
  concmpts_findall(1000, 900, 1600);
  ASSERT_EQ(concmpts_nofshapes(), 5);
  concmpts_mergetinyinside(smallbox);
  ASSERT_EQ(concmpts_nofshapes(), 2);
  expectbox(0, 10, 10, 61, 61);
  expectbox(1, 100, 10, 391, 61);
  bsshape frame = concmpts_getshape(0);
  EXPECT_EQ(bitstrea_readpixel(&frame, 30, 30), 1);
  bsshape wide = concmpts_getshape(1);
  EXPECT_EQ(bitstrea_readpixel(&wide, 30, 250), 0);
}

TEST_F(ConnectedComponentsTest, MergeWithoutShapesDoesNothing) {
  findscal_setdominant(20 * 1024);
  bitmap b(40, 40);
  b.set(20, 20);
  ASSERT_EQ(setuppage(b), nullptr);
  onebpp_setpixel(20, 20, false);
  concmpts_init();
  concmpts_findall(1000, 900, 1600);
  concmpts_mergetinyinside(smallbox);
  EXPECT_EQ(concmpts_nofshapes(), 0);
}

TEST_F(ConnectedComponentsTest, WeedingDropsShapesAndOrdersTheRestTopFirst) {
  ASSERT_EQ(setuppage(frompicture({
                "............",
                ".####...##..",
                "............",
                "..#.....####",
                "............",
                "#####.......",
                "............",
            })),
            nullptr);
  concmpts_init();
  concmpts_findall(1000, 900, 1600);
  ASSERT_EQ(concmpts_nofshapes(), 5);
  concmpts_weedshapes(widerthanthree);
  ASSERT_EQ(concmpts_nofshapes(), 3);
  expectbox(0, 1, 1, 5, 2);
  expectbox(1, 8, 3, 12, 4);
  expectbox(2, 0, 5, 5, 6);
}

TEST_F(ConnectedComponentsTest, KillingTheArrayLeavesTheBitStreamsToTheirNewOwner) {
  ASSERT_EQ(setuppage(frompicture({"....", ".##.", "...."})), nullptr);
  concmpts_init();
  concmpts_findall(1000, 900, 1600);
  ASSERT_EQ(concmpts_nofshapes(), 1);
  bsshape kept = concmpts_getshape(0);
  concmpts_killarrayleavingimages();
  EXPECT_EQ(concmpts_nofshapes(), 0);
  concmpts_tidyup();
  EXPECT_EQ(bitstrea_readpixel(&kept, 1, 2), 1);  // still there after the tidy-up
  bitstrea_freeshape(&kept);
}

// ---- key signatures ----

// A five-line stave of spacing 20 with its top line at row 100 (pitch position -4) over columns
// 10 .. 289, and the page's dominant spacing.
class KeySignatureTest : public ConnectedComponentsTest {
 protected:
  void startpage(const bitmap& b) {
    ASSERT_EQ(setuppage(b), nullptr);
    findscal_setdominant(20 * 1024);
    addflatmodel(100 * 1024, 20 * 1024, 5, 10, 290);
  }
  // Finds the components of the page, which must make one shape, and splits key signatures;
  // returns the number of shapes afterwards.
  int separate(const bitmap& b) {
    startpage(b);
    concmpts_init();
    concmpts_findall(1000, 900, 1600);
    EXPECT_EQ(concmpts_nofshapes(), 1);
    concmpts_separatesharpksigs();
    return concmpts_nofshapes();
  }
};

// A sharp 20 columns wide at column left whose middle sits at row centre: two bars 4 rows thick
// rising slant rows per column that stick out 4 columns on either side, and two strokes of 61
// rows (columns 4-5 and 14-15) that follow the same slant.
void drawsharp(bitmap& b, int centre, int left, double slant = 0.25) {
  auto middle = [&](int k) { return static_cast<int>(std::lround(centre + slant * (10 - k))); };
  for (int k = -4; k < 24; ++k) {
    int c = middle(k);
    b.fill(c - 6, left + k, c - 2, left + k + 1);
    b.fill(c + 3, left + k, c + 7, left + k + 1);
  }
  for (int k : {4, 5, 14, 15}) b.fill(middle(k) - 30, left + k, middle(k) + 31, left + k + 1);
}

int shapeholding(int row, int col) {
  for (int k = 0; k < concmpts_nofshapes(); ++k) {
    bsshape s = concmpts_getshape(k);
    if (bitstrea_readpixel(&s, row, col)) return k;
  }
  return -1;
}

TEST_F(KeySignatureTest, TwoTouchingSharpsAThirdApartBecomeTwoShapes) {
  bitmap b(300, 240);
  drawsharp(b, 100, 60);  // F: pitch position -4
  drawsharp(b, 130, 80);  // C: -1, three positions lower
  ASSERT_EQ(separate(b), 2);
  // The left stroke of the first sharp and the right stroke of the second lie in different shapes.
  int first = shapeholding(100, 64);
  int second = shapeholding(130, 95);
  EXPECT_GE(first, 0);
  EXPECT_GE(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(concmpts_getbbox(0).left, 56);
  EXPECT_LT(concmpts_getbbox(0).top, concmpts_getbbox(1).top);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(concmpts_getshape(k).mergedinto, -1);
}

TEST_F(KeySignatureTest, ThreeSharpsFCGBecomeThreeShapes) {
  bitmap b(300, 240);
  drawsharp(b, 100, 60);   // F -4
  drawsharp(b, 130, 80);   // C -1
  drawsharp(b, 90, 100);   // G -5
  EXPECT_EQ(separate(b), 3);
  // Each sharp's strokes in a shape of its own; the G takes the end of its upper bar that
  // reaches over the C from the C's slot.
  int f = shapeholding(100, 64), c = shapeholding(130, 95), g = shapeholding(90, 115);
  EXPECT_NE(f, -1);
  EXPECT_NE(c, -1);
  EXPECT_NE(g, -1);
  EXPECT_NE(f, c);
  EXPECT_NE(c, g);
  EXPECT_NE(f, g);
  EXPECT_EQ(shapeholding(88, 100), g);
}

TEST_F(KeySignatureTest, SharpsWhoseColumnsDoNotFollowTheSlantStayOneShape) {
  bitmap b(300, 240);
  drawsharp(b, 100, 60, -1.0);  // bars falling one row per column
  drawsharp(b, 130, 80, -1.0);
  EXPECT_EQ(separate(b), 1);
}

TEST_F(KeySignatureTest, SharpsNotAThirdOrAFourthApartStayOneShape) {
  bitmap b(300, 240);
  drawsharp(b, 100, 60);  // -4
  drawsharp(b, 120, 80);  // -2: two positions apart
  ASSERT_EQ(separate(b), 1);
  EXPECT_EQ(concmpts_getbbox(0).left, 56);
  EXPECT_EQ(concmpts_getbbox(0).right, 104);
}

TEST_F(KeySignatureTest, ShapesFarFromTheStaveAreNotTried) {
  bitmap b(300, 400);
  drawsharp(b, 300, 60);  // 6 spacings below the bottom line
  drawsharp(b, 330, 80);
  EXPECT_EQ(separate(b), 1);
}

TEST_F(ConnectedComponentsTest, KeySignaturesNeedStaves) {
  bitmap b(300, 240);
  drawsharp(b, 100, 60);
  drawsharp(b, 130, 80);
  ASSERT_EQ(setuppage(b), nullptr);
  findscal_setdominant(20 * 1024);
  concmpts_init();
  concmpts_findall(1000, 900, 1600);
  ASSERT_EQ(concmpts_nofshapes(), 1);
  concmpts_separatesharpksigs();  // no stave on the page: nothing to place the sharps on
  EXPECT_EQ(concmpts_nofshapes(), 1);
}

// ---- components of the page as it is ----

TEST_F(ConnectedComponentsTest, OriginalPageComponentsLeaveThePageAsItWas) {
  findscal_setdominant(20 * 1024);  // tiny: height or width at most 2
  bitmap b(200, 100);
  b.fill(10, 10, 40, 40);
  b.fill(50, 100, 51, 150);    // a line one pixel high: tiny, nothing holds it
  b.fill(60, 10, 80, 10 + 3);  // three columns wide: kept
  ASSERT_EQ(setuppage(b), nullptr);
  std::vector<std::string> before = pagepicture();
  origccs_findccs();
  EXPECT_EQ(pagepicture(), before);
  ASSERT_EQ(concmpts_nofshapes(), 2);
  expectbox(0, 10, 10, 40, 40);
  expectbox(1, 10, 60, 13, 80);
  origccs_loseccs();
  EXPECT_EQ(concmpts_nofshapes(), 0);
}

TEST(OriginalComponents, TinyMeansAtMostATenthOfTheSpacingHighOrWide) {
  findscal_setdominant(20 * 1024);
  bsshape s = bitstrea_emptyshape();
  for (auto [h, w, tiny] : std::vector<std::tuple<int, int, bool>>{
           {2, 50, true}, {50, 2, true}, {3, 3, false}, {3, 50, false}}) {
    s.height = h;
    s.width = w;
    EXPECT_EQ(shapeisttoosmallfortextetc(&s), tiny) << h << " x " << w;
  }
  findscal_setdominant(0);
}

}  // namespace
