// The notehead store: storing heads, queries, the updates made when symbols are attached,
// stemless heads from symbols, comparable costs and the erasure shape.
#include <gtest/gtest.h>

#include <vector>

#include "Code/Vendrel/findhead.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/pixerase.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

constexpr int spacing = 16;  // pixels

// A 400 x 300 page, white but for a mark in its lower right corner (the page set-up wants some
// black).
bitmap emptypage() {
  bitmap b(400, 300);
  b.fill(280, 395, 295, 397);
  return b;
}

// A 400 x 300 page with one flat five-line stave: top line at row 100, spacing 16 pixels,
// columns 10 to 389 (middle line at row 132, position 0).
class NoteheadStoreTest : public StaveTest {
 protected:
  void SetUp() override {
    StaveTest::SetUp();
    ASSERT_EQ(setuppage(emptypage()), nullptr);
    lnheadpt_init();
    findscal_setdominant(spacing * 1024);
    addflatmodel(100 * 1024, spacing * 1024, 5, 10, 390);
  }
  void TearDown() override {
    findhead_tidyup();
    StaveTest::TearDown();
  }
  static std::vector<int> pointsoftype(int type) {
    int* found = nullptr;
    const int n = lnheadpt_search(type, 0, 0, 400, 300, &found);
    std::vector<int> v(found, found + n);
    heapmem_free(&found);
    return v;
  }
};

TEST_F(NoteheadStoreTest, StoresHeadsAndTheirPoints) {
  EXPECT_EQ(findhead_storehead(50, 62, 132, 0, 0, 0, 1500), 0);
  EXPECT_EQ(findhead_storehead(80, 94, 140, 0, 1, 1, 2000), 1);
  EXPECT_EQ(findhead_nofnoteheads(), 2);
  EXPECT_EQ(findhead_getleftposn(1), 80);
  EXPECT_EQ(findhead_getrightposn(1), 94);
  EXPECT_EQ(findhead_getrposn(1), 140);
  int row = 0, stave = -1, pitch = 0;
  findhead_getvertposn(1, &row, &stave, &pitch);
  EXPECT_EQ(row, 140);
  EXPECT_EQ(stave, 0);
  EXPECT_EQ(pitch, 1);
  EXPECT_EQ(findhead_getnotetype(1), 1);
  EXPECT_EQ(findhead_getdistance(1), 2000);
  // A new head has no accidental, dots, expressions or bar.
  int focus = -1;
  EXPECT_EQ(findhead_getaccidtype(0, &focus), 0);
  EXPECT_EQ(findhead_getaccidmoi(0).type, -1);
  EXPECT_EQ(findhead_getaccidmoi2(0).index, -1);
  EXPECT_EQ(findhead_getnofrhythmdots(0), 0);
  MusicObjectIndex ex[6];
  EXPECT_EQ(findhead_getexprmois(0, ex), 0);
  EXPECT_EQ(ex[5].type, -1);
  EXPECT_FALSE(findhead_isassignedtobar(0));
  findhead_markassignedtobar(0);
  EXPECT_TRUE(findhead_isassignedtobar(0));

  EXPECT_EQ(pointsoftype(4), (std::vector<int>{0, 1}));
  EXPECT_EQ(pointsoftype(5), (std::vector<int>{0, 1}));
  int* found = nullptr;
  EXPECT_EQ(lnheadpt_search(5, 94, 140, 95, 141, &found), 1);  // right end at (row, right)
  EXPECT_EQ(found[0], 1);
  heapmem_free(&found);

  findhead_remove(0);
  EXPECT_EQ(pointsoftype(4), (std::vector<int>{1}));
  EXPECT_EQ(pointsoftype(5), (std::vector<int>{1}));
  EXPECT_EQ(findhead_nofnoteheads(), 2);  // the record stays
  EXPECT_EQ(findhead_getleftposn(0), 50);
}

TEST_F(NoteheadStoreTest, GrowsAndTidiesUp) {
  for (int i = 0; i < 2100; ++i) ASSERT_EQ(findhead_storehead(i % 300, i % 300 + 10, 50 + i % 200, 0, 0, i % 3, i), i);
  EXPECT_EQ(findhead_getdistance(2099), 2099);
  EXPECT_EQ(findhead_getleftposn(1500), 0);
  findhead_tidyup();
  EXPECT_EQ(findhead_nofnoteheads(), 0);
}

TEST_F(NoteheadStoreTest, BadIndicesAndTypesBreakChecks) {
  findhead_storehead(50, 62, 132, 0, 0, 0, 1500);
  int focus;
  EXPECT_BREAKS_CHECK(findhead_getrposn(1));
  EXPECT_BREAKS_CHECK(findhead_getleftposn(-1));
  EXPECT_BREAKS_CHECK(findhead_getaccidtype(1, &focus));
  EXPECT_BREAKS_CHECK(findhead_addexpression(1, 101, 0));
  EXPECT_BREAKS_CHECK(findhead_remove(1));
  EXPECT_BREAKS_CHECK(findhead_storehead(50, 62, 132, 0, 0, 5, 1500));  // small heads are stored as 0..2
  EXPECT_BREAKS_CHECK(perfectclassifierdist(8));
  EXPECT_BREAKS_CHECK(findhead_outercontour_r(15, 1024, 0));
  EXPECT_EQ(findhead_nofnoteheads(), 1);
}

TEST_F(NoteheadStoreTest, AccidentalsCombine) {
  // (first code, second code) -> code afterwards and whether the second accidental was taken.
  const struct {
    int first, second, code;
    bool takessecond;
  } cases[] = {
      {2, 2, 5, true},  {2, 3, 7, true},  {3, 2, 7, true},  {3, 1, 6, true},  {1, 3, 6, true},
      {1, 1, 1, false}, {1, 2, 1, false}, {3, 3, 3, false}, {4, 2, 4, false},
  };
  for (const auto& c : cases) {
    const int h = findhead_storehead(50, 62, 132, 0, 0, 0, 1500);
    findhead_setaccidtype(h, 90, 7, c.first, 11);
    int focus = 0;
    EXPECT_EQ(findhead_getaccidtype(h, &focus), c.first);
    EXPECT_EQ(focus, 11);
    findhead_setaccidtype(h, 91, 8, c.second, 13);
    EXPECT_EQ(findhead_getaccidtype(h, &focus), c.code) << c.first << " then " << c.second;
    EXPECT_EQ(focus, 13);  // the focus always moves
    EXPECT_EQ(findhead_getaccidmoi(h).type, 90);
    EXPECT_EQ(findhead_getaccidmoi(h).index, 7);
    EXPECT_EQ(findhead_getaccidmoi2(h).index, c.takessecond ? 8 : -1) << c.first << " then " << c.second;
  }
}

TEST_F(NoteheadStoreTest, RhythmDotsCountTheLargerSide) {
  const int h = findhead_storehead(50, 62, 132, 0, 0, 0, 1500);
  EXPECT_EQ(findhead_addarhythmdot(h, 130), 1);  // above
  EXPECT_EQ(findhead_addarhythmdot(h, 132), 2);  // level with the head counts as above
  EXPECT_EQ(findhead_addarhythmdot(h, 133), 2);  // below: 1
  EXPECT_EQ(findhead_addarhythmdot(h, 140), 2);  // below: 2
  EXPECT_EQ(findhead_addarhythmdot(h, 141), 3);  // below: 3
  EXPECT_EQ(findhead_getnofrhythmdots(h), 3);
}

TEST_F(NoteheadStoreTest, AtMostSixExpressions) {
  const int h = findhead_storehead(50, 62, 132, 0, 0, 0, 1500);
  for (int k = 0; k < 8; ++k) findhead_addexpression(h, 100 + k, k);
  MusicObjectIndex ex[6];
  EXPECT_EQ(findhead_getexprmois(h, ex), 6);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(ex[k].type, 100 + k);
    EXPECT_EQ(ex[k].index, k);
  }
}

TEST_F(NoteheadStoreTest, ComparableCostUsesTheTypeFiguresAndWidthCosts) {
  const struct {
    int type, distance, widthtotal, cost;
  } cases[] = {
      {0, 1000, 0, 0},       // better than perfect
      {0, 1400, 0, 0},       // perfect
      {0, 3000, 0, 1024},    // even odds
      {0, 2200, 0, 512},
      {0, 3100, 800, 1024},  // even odds moved by an eighth of the width costs
      {1, 2900, 0, 1024},
      {2, 2400, 0, 512},
      {3, 2400, 800, 472},   // a breve counts with the semibreves and their width costs
      {4, 1950, 0, 512},
  };
  for (const auto& c : cases) {
    findhead_tidyup();
    findhead_setwidthcosttotal(c.type == 3 ? 2 : c.type, c.widthtotal);
    const int h = findhead_storehead(50, 62, 132, 0, 0, c.type, c.distance);
    EXPECT_EQ(findhead_getcomparablecost(h), c.cost) << "type " << c.type << " distance " << c.distance;
  }
}

TEST_F(NoteheadStoreTest, WidthLimitsInPixels) {
  EXPECT_EQ(minwidthofnhead(0, 0), 14 - 1);  // 90% of 16 = 14.4
  EXPECT_EQ(maxwidthofnhead(0, 0), 32 + 1);
  EXPECT_EQ(minwidthofnhead(4, 0), 10 - 1);  // 60% of 16 = 9.6
  EXPECT_EQ(maxwidthofnhead(2, 0), 40 + 1);
  EXPECT_EQ(maxclassifierdist(0), 3400);
  EXPECT_EQ(rejectp5classifierdist(1), 2900);
  EXPECT_EQ(perfectclassifierdist(7), 1600);
  // The breve has no row in the tables.
  EXPECT_BREAKS_CHECK(minwidthofnhead(3, 0));
  EXPECT_BREAKS_CHECK(maxclassifierdist(3));
  EXPECT_BREAKS_CHECK(findhead_setwidthcosttotal(3, 10));
}

TEST_F(NoteheadStoreTest, StemlessHeadsFromSymbols) {
  // Middle line (position 0) at row 132; positions are 8 rows apart.
  const int onmiddle[4] = {40, 126, 60, 138};  // centre row 132
  findhead_addstemlesshead(51, onmiddle, 900);
  ASSERT_EQ(findhead_nofnoteheads(), 1);
  EXPECT_EQ(findhead_getnotetype(0), 2);
  int row, stave, pitch;
  findhead_getvertposn(0, &row, &stave, &pitch);
  EXPECT_EQ(row, 132);
  EXPECT_EQ(pitch, 0);
  EXPECT_EQ(findhead_getleftposn(0), 40);
  EXPECT_EQ(findhead_getrightposn(0), 60);
  EXPECT_EQ(findhead_getdistance(0), 900);
  EXPECT_EQ(pointsoftype(4), (std::vector<int>{0}));

  const int nearspace[4] = {70, 136, 90, 148};  // centre row 142: 2 rows from position 1
  findhead_addstemlesshead(50, nearspace, 700);
  ASSERT_EQ(findhead_nofnoteheads(), 2);
  EXPECT_EQ(findhead_getnotetype(1), 3);
  findhead_getvertposn(1, &row, &stave, &pitch);
  EXPECT_EQ(pitch, 1);

  const int between[4] = {100, 129, 120, 143};  // centre row 136: half-way between 0 and 1
  findhead_addstemlesshead(51, between, 700);
  const int justbelow[4] = {100, 165, 120, 179};  // centre row 172: position 5, just below the stave
  findhead_addstemlesshead(51, justbelow, 700);
  const int further[4] = {100, 173, 120, 187};  // centre row 180: position 6 is not looked at
  findhead_addstemlesshead(51, further, 700);
  ASSERT_EQ(findhead_nofnoteheads(), 3);
  findhead_getvertposn(2, &row, &stave, &pitch);
  EXPECT_EQ(pitch, 5);
  EXPECT_BREAKS_CHECK(findhead_addstemlesshead(90, onmiddle, 700));
}

TEST_F(NoteheadStoreTest, StemlessHeadAtThePageEdgeKeepsItsPointsOnThePage) {
  const int atedge[4] = {380, 126, 400, 138};  // the box ends at the page's right edge
  EXPECT_EQ(environ_guard([&] { findhead_addstemlesshead(51, atedge, 900); }), nullptr);
  ASSERT_EQ(findhead_nofnoteheads(), 1);
  EXPECT_EQ(findhead_getrightposn(0), 400);
  int* found = nullptr;
  EXPECT_EQ(lnheadpt_search(5, 399, 132, 400, 133, &found), 1);
  heapmem_free(&found);
}

TEST_F(NoteheadStoreTest, ErasureShapeFollowsTheContour) {
  const int h = findhead_storehead(90, 110, 100, 0, 0, 0, 1500);
  int* shape = nullptr;
  findhead_makeerasureshape(h, &shape);
  ASSERT_NE(shape, nullptr);
  const pixerase_shapeview v = pixerase_readshape(shape);
  EXPECT_EQ(v.nofstrips, 0);
  ASSERT_EQ(v.noftriangles, 14);
  // Contour point 0 (0, -0.69): row 100 + 1, column round((512 x 200 - 10880) / 1024) = 89.
  EXPECT_EQ(v.triangles[0].r0, 101);
  EXPECT_EQ(v.triangles[0].c0, 89);
  // Point 3 (-0.49, -0.12): row round((102400 - 10035 + 1024) / 1024) = 91.
  EXPECT_EQ(v.triangles[3].r0, 91);
  // Point 7 (0, 0.69): column round((102400 + 10880) / 1024) = 111.
  EXPECT_EQ(v.triangles[7].c0, 111);
  for (int k = 0; k < 14; ++k) {
    EXPECT_EQ(v.triangles[k].r2, 100);
    EXPECT_EQ(v.triangles[k].c2, 100);
    EXPECT_EQ(v.triangles[k].r1, k + 1 < 14 ? v.triangles[k + 1].r0 : v.triangles[0].r0);
  }
  heapmem_free(&shape);

  // A grace head's contour is not stretched by 1.25: point 3 at round((102400 - 8028 + 1024) / 1024).
  const int g = findhead_storehead(90, 110, 100, 0, 0, 4, 1500);
  findhead_makeerasureshape(g, &shape);
  EXPECT_EQ(pixerase_readshape(shape).triangles[3].r0, 93);
  heapmem_free(&shape);

  // A semibreve has its own contour: point 1 (-0.25, -0.63).
  const int s = findhead_storehead(90, 110, 100, 0, 0, 2, 1500);
  findhead_makeerasureshape(s, &shape);
  EXPECT_EQ(pixerase_readshape(shape).triangles[1].c0, 90);  // round((102400 - 9934) / 1024)
  heapmem_free(&shape);

  const int box[4] = {40, 126, 60, 138};
  findhead_addstemlesshead(50, box, 900);  // a breve has no contour
  EXPECT_BREAKS_CHECK(findhead_makeerasureshape(findhead_nofnoteheads() - 1, &shape));
  EXPECT_EQ(shape, nullptr);
}

TEST_F(NoteheadStoreTest, ErasingTheShapeClearsTheHead) {
  bitmap b = emptypage();
  // A solid head of half-height 5 and half-width 9 round (100, 100), and a mark beside it.
  for (int r = -5; r <= 5; ++r)
    for (int c = -9; c <= 9; ++c)
      if (r * r * 81 + c * c * 25 <= 25 * 81) b.set(100 + r, 100 + c);
  b.fill(95, 130, 105, 133);
  lnheadpt_tidyup();
  onebpp_tidyup();
  ASSERT_EQ(setuppage(b), nullptr);
  lnheadpt_init();
  const int h = findhead_storehead(90, 110, 100, 0, 0, 0, 1500);
  int* shape = nullptr;
  findhead_makeerasureshape(h, &shape);
  const pixerase_shapeview v = pixerase_readshape(shape);
  pixerase_eraseshape(v.nofstrips, v.strips, v.noftriangles, v.triangles);
  heapmem_free(&shape);
  EXPECT_EQ(onebpp_blackinrect(94, 90, 107, 111), 0);
  EXPECT_EQ(onebpp_blackinrect(95, 130, 105, 133), 30);
}

}  // namespace
