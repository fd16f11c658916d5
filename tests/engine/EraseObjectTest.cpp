// Erasing recognised objects by (type, index): clearing their pixels, keeping a trimmed copy of
// what was cleared (dropped when too small for its type), and counting how much of an object
// lies on a mask.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Code/Vendrel/findbarl.h"
#include "Code/Vendrel/findhead.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findslur.h"
#include "Code/Vendrel/findstav.h"
#include "Code/Vendrel/findstem.h"
#include "Code/Vendrel/heapmem.h"
#include "Code/Vendrel/lnheadpt.h"
#include "Code/Vendrel/pixerase.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

// Black pixels of a kept copy.
int blackofcopy(const bsshape& s) {
  if (s.bits == nullptr) return 0;
  return bitstrea_count(s.bits, 0, s.height * s.width);
}

// A five-line stave of spacing 10 at rows 40 ... 81 (model rows 41 ... 81) with a barline at
// columns 100 .. 102, and a two-line stave of spacing 10 at rows 140 ... 151 with a barline at
// columns 100 .. 102, in another system; the barlines are found by the barline finder.
class EraseObjectTest : public StaveTest {
 protected:
  void SetUp() override {
    StaveTest::SetUp();
    bitmap b(300, 240);
    drawstave(b, 40, 30, 270, 5, 10, 2);
    drawstave(b, 140, 30, 270, 2, 10, 2);
    b.fill(40, 100, 83, 103);
    b.fill(140, 100, 152, 103);
    b.fill(55, 150, 64, 162);  // a solid head between the second and third lines
    for (int c = 180; c < 220; ++c) {
      int top = 100 + std::abs(c - 200) / 5;
      b.fill(top, c, top + 2, c + 1);  // a slur below the stave
    }
    b.fill(100, 285, 141, 286);  // a stem of four spacings, right of the staves
    b.fill(200, 285, 207, 286);  // a stem of seven rows, under one spacing
    ASSERT_EQ(setuppage(b), nullptr);
    stafflinethickness = 2048;
    findscal_setdominant(10 * 1024);
    addflatmodel(40 * 1024 + 512, 10 * 1024, 5, 30, 270, 0);
    addflatmodel(140 * 1024 + 512, 10 * 1024, 2, 30, 270, 1);
    lnheadpt_init();
    ASSERT_EQ(environ_guard([] { findbarl_find(); }), nullptr);
    ASSERT_EQ(findbarl_nofbarlines(), 2);
    ASSERT_EQ(findbarl_getstave(1), 1);
  }
  void TearDown() override {
    findbarl_tidyup();
    findhead_tidyup();
    findslur_tidyup();
    findstem_tidyup();
    findscal_setdominant(0);
    StaveTest::TearDown();
  }

  int ink() const { return onebpp_blackinrect(0, 0, onebpp_getheight(), onebpp_getwidth()); }

  // The slur drawn in SetUp as a slur model of the finder.
  static void storeslur() {
    ASSERT_TRUE(heapmem_zalloc(&slurmodels, sizeof(slurmodel)));
    nofslurmodelstheresroomfor = 1;
    nofslurmodels = 1;
    slurmodel& m = slurmodels[0];
    m.nofsamples = 40;
    ASSERT_TRUE(heapmem_alloc(&m.samples, 40 * sizeof(slurvseg)));
    for (int k = 0; k < 40; ++k) {
      int top = 100 + std::abs(180 + k - 200) / 5;
      m.samples[k] = slurvseg{top, top + 2, 0};
    }
    m.leftcol = 180;
    m.rightcol = 219;
    m.leftrow = 105;
    m.rightrow = 104;
  }
};

TEST_F(EraseObjectTest, EraseClearsTheBarlineAndItsMargin) {
  int before = ink();
  pixerase_erase(6, 0);
  // Rows 40 ... 81 of columns 99 ... 103: the stroke and the line pixels beside it.
  EXPECT_EQ(onebpp_blackinrect(40, 99, 82, 104), 0);
  EXPECT_EQ(onebpp_getpixel(82, 101), 1);  // one row beyond the shape
  EXPECT_EQ(onebpp_getpixel(41, 98), 1);
  EXPECT_EQ(onebpp_getpixel(41, 104), 1);
  EXPECT_EQ(before - ink(), 42 * 3 + 10 * 2);
}

TEST_F(EraseObjectTest, CopyEraseKeepsTheTrimmedPixels) {
  int before = ink();
  bsshape kept = pixerase_copyerase(6, 0);
  EXPECT_EQ(kept.top, 40);
  EXPECT_EQ(kept.left, 99);
  EXPECT_EQ(kept.height, 42);
  EXPECT_EQ(kept.width, 5);
  ASSERT_NE(kept.bits, nullptr);
  EXPECT_EQ(kept.mergedinto, 6);
  EXPECT_EQ(kept.index, 0);
  EXPECT_EQ(blackofcopy(kept), before - ink());
  EXPECT_EQ(blackofcopy(kept), 42 * 3 + 10 * 2);
  EXPECT_EQ(bitstrea_readpixel(&kept, 41, 99), 1);   // a line pixel
  EXPECT_EQ(bitstrea_readpixel(&kept, 45, 99), 0);   // white beside the stroke
  EXPECT_EQ(bitstrea_readpixel(&kept, 45, 101), 1);  // the stroke
  bitstrea_freeshape(&kept);
}

TEST_F(EraseObjectTest, CopyOfABarlineBelowTwoSpacingsIsDropped) {
  // The two-line stave's barline is 12 rows tall, under 200% of the spacing.
  int before = ink();
  bsshape kept = pixerase_copyerase(6, 1);
  EXPECT_EQ(kept.bits, nullptr);
  EXPECT_EQ(kept.height, 0);
  EXPECT_EQ(kept.width, 0);
  EXPECT_EQ(kept.mergedinto, 6);
  EXPECT_EQ(kept.index, 1);
  EXPECT_GT(before - ink(), 0);  // erased all the same
  EXPECT_EQ(onebpp_blackinrect(142, 100, 150, 103), 0);
}

TEST_F(EraseObjectTest, OverlapWithAMaskLeavesThePageAlone) {
  int before = ink();
  // A window of columns 95 .. 104, rows 60 .. 69; first all of it set, then its left half.
  std::vector<std::uint8_t> mask(10 * 10, 1);
  pixerase_olap o = pixerase_olapwith(6, 0, mask.data(), 95, 60, 105, 70);
  EXPECT_EQ(o.total, 42 * 5);
  EXPECT_EQ(o.overlap, 10 * 5);
  for (int r = 0; r < 10; ++r)
    for (int c = 5; c < 10; ++c) mask[r * 10 + c] = 0;
  o = pixerase_olapwith(6, 0, mask.data(), 95, 60, 105, 70);
  EXPECT_EQ(o.total, 42 * 5);
  EXPECT_EQ(o.overlap, 10 * 1);  // only column 99 lies in the set half
  // A window off the object, and an empty one.
  o = pixerase_olapwith(6, 0, mask.data(), 0, 0, 10, 10);
  EXPECT_EQ(o.overlap, 0);
  o = pixerase_olapwith(6, 0, nullptr, 95, 60, 95, 70);
  EXPECT_EQ(o.total, 42 * 5);
  EXPECT_EQ(o.overlap, 0);
  EXPECT_EQ(ink(), before);
}

TEST_F(EraseObjectTest, HeadsAndSlurs) {
  int head = findhead_storehead(150, 162, 59, 0, -1, 0, 0);
  storeslur();
  int before = ink();
  bsshape h = pixerase_copyerase(2, head);
  ASSERT_NE(h.bits, nullptr);
  EXPECT_EQ(h.mergedinto, 2);
  EXPECT_EQ(h.index, head);
  EXPECT_GE(h.width, 8);
  EXPECT_GE(h.height, 5);
  EXPECT_EQ(blackofcopy(h), before - ink());
  EXPECT_LT(onebpp_blackinrect(55, 150, 64, 162), 20);  // most of the head is gone
  bitstrea_freeshape(&h);

  int beforeslur = ink();
  pixerase_olap o = pixerase_olapwith(5, 0, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(o.total, 40 * 2);
  bsshape s = pixerase_copyerase(5, 0);
  ASSERT_NE(s.bits, nullptr);
  EXPECT_EQ(s.left, 180);
  EXPECT_EQ(s.width, 40);
  EXPECT_EQ(s.top, 100);
  EXPECT_EQ(s.height, 6);
  EXPECT_EQ(blackofcopy(s), 80);
  EXPECT_EQ(beforeslur - ink(), 80);
  bitstrea_freeshape(&s);
}

TEST_F(EraseObjectTest, StemCopiesUnderOneSpacingAreDropped) {
  int longstem = findstem_storestem(100, 285, 140, 285, 1024, 0);
  int shortstem = findstem_storestem(200, 285, 206, 285, 1024, 0);
  bsshape kept = pixerase_copyerase(1, longstem);
  ASSERT_NE(kept.bits, nullptr);
  EXPECT_EQ(kept.top, 100);
  EXPECT_EQ(kept.height, 41);
  EXPECT_EQ(kept.left, 285);
  EXPECT_EQ(kept.width, 1);
  EXPECT_EQ(kept.mergedinto, 1);
  EXPECT_EQ(kept.index, longstem);
  EXPECT_EQ(blackofcopy(kept), 41);
  bitstrea_freeshape(&kept);
  EXPECT_EQ(onebpp_blackincol(285, 90, 150), 0);

  bsshape none = pixerase_copyerase(1, shortstem);
  EXPECT_EQ(none.bits, nullptr);
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.mergedinto, 1);
  EXPECT_EQ(none.index, shortstem);
  EXPECT_EQ(onebpp_blackincol(285, 190, 220), 0);  // erased all the same
}

TEST_F(EraseObjectTest, BadTypesAndIndicesBreakChecksWithoutLeaks) {
  std::vector<std::uint8_t> mask(4, 1);
  for (int type : {0, 3, 4, 7, 29, 32, -1}) {
    SCOPED_TRACE(type);
    EXPECT_BREAKS_CHECK(pixerase_erase(type, 0));
    EXPECT_BREAKS_CHECK(pixerase_copyerase(type, 0));
    EXPECT_BREAKS_CHECK(pixerase_olapwith(type, 0, mask.data(), 0, 0, 2, 2));
  }
  EXPECT_BREAKS_CHECK(pixerase_erase(6, 2));
  EXPECT_BREAKS_CHECK(pixerase_copyerase(6, -1));
  EXPECT_BREAKS_CHECK(pixerase_erase(2, 0));  // no heads stored
  EXPECT_BREAKS_CHECK(pixerase_erase(1, 0));  // no stems stored
  EXPECT_BREAKS_CHECK(pixerase_olapwith(1, 0, nullptr, 0, 0, 0, 0));
  EXPECT_BREAKS_CHECK(pixerase_erase(5, 0));  // no slurs stored
  // A window the wrong way round, and a missing mask for a real window.
  EXPECT_BREAKS_CHECK(pixerase_olapwith(6, 0, mask.data(), 10, 0, 8, 2));
  EXPECT_BREAKS_CHECK(pixerase_olapwith(6, 0, nullptr, 0, 0, 2, 2));
}

TEST_F(EraseObjectTest, ShapeBlocksReadBackAsWritten) {
  int* shape = nullptr;
  erasestrip* strips = nullptr;
  erasetriangle* triangles = nullptr;
  pixerase_allocshape(&shape, 2, 1, &strips, &triangles);
  ASSERT_NE(shape, nullptr);
  strips[0] = erasestrip{5, 1, 4};
  strips[1] = erasestrip{6, 2, 3};
  triangles[0] = erasetriangle{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(shape[0], 2);
  EXPECT_EQ(shape[7], 1);
  EXPECT_EQ(shape[8], 1);
  pixerase_shapeview v = pixerase_readshape(shape);
  EXPECT_EQ(v.nofstrips, 2);
  EXPECT_EQ(v.strips[1].col, 6);
  EXPECT_EQ(v.noftriangles, 1);
  EXPECT_EQ(v.triangles[0].c2, 6);
  // The slot must be empty.
  EXPECT_BREAKS_CHECK(pixerase_allocshape(&shape, 0, 0, &strips, &triangles));
  heapmem_free(&shape);
  pixerase_shapeview none = pixerase_readshape(nullptr);
  EXPECT_EQ(none.nofstrips + none.noftriangles, 0);
}

}  // namespace
