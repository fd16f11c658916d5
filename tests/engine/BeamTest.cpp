// Beam finder: pieces, chains and clumps on small drawn pages at a stave spacing of 20 pixels
// and a line thickness of 2 pixels (thickest piece 18 rows, thinnest 6 rows).
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Code/Vendrel/findbeam.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/stavequery.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

class BeamTest : public LineObjectTest {
 protected:
  static errortag find() {
    return environ_guard([] { findbeam_find(); });
  }
  // A beam: rows top .. top + thickness - 1 at column left, falling slope rows per column.
  static void drawbeam(bitmap& b, int top, int left, int right, int thickness, double slope = 0) {
    for (int c = left; c < right; ++c) {
      int r0 = top + static_cast<int>(std::lround(slope * (c - left)));
      for (int r = r0; r < r0 + thickness; ++r) b.set(r, c);
    }
  }
};

TEST_F(BeamTest, SlopingBeamIsFoundWithItsEndsThicknessAndPoints) {
  bitmap b(300, 200);
  drawbeam(b, 80, 60, 180, 7, 0.1);
  page(b);
  ASSERT_EQ(find(), nullptr);
  ASSERT_EQ(findbeam_getnofbeams(), 1);
  geompoint l = findbeam_getleftend(0), r = findbeam_getrightend(0);
  EXPECT_EQ(l.p2, 60);
  EXPECT_EQ(r.p2, 180);  // the column after the beam
  // The centre line at the column before the beam and at the column after it.
  EXPECT_NEAR(l.p1, 83.4, 1);
  EXPECT_NEAR(r.p1, 95.5, 1);
  EXPECT_EQ(findbeam_getthickness(0), 7 * 1024);
  EXPECT_FALSE(findbeam_ishalf(0));
  EXPECT_LT(findbeam_getcomparablecost(0), 256);
  EXPECT_EQ(points(0, l.p2, l.p1, l.p2 + 1, l.p1 + 1), std::vector<int>{0});
  EXPECT_EQ(points(1, r.p2, r.p1, r.p2 + 1, r.p1 + 1), std::vector<int>{0});
  EXPECT_EQ(points(1, l.p2, l.p1, l.p2 + 1, l.p1 + 1), std::vector<int>{});
}

TEST_F(BeamTest, LengthDecidesBetweenHalfAndFullBeams) {
  // Span right - left + 1: up to 300% of the spacing a half beam, from 125% a full beam.
  struct row {
    int length;
    std::vector<bool> halves;
  };
  const row table[] = {{15, {true}}, {22, {true}}, {40, {true, false}}, {100, {false}}};
  for (const row& t : table) {
    SCOPED_TRACE(t.length);
    bitmap b(300, 200);
    drawbeam(b, 80, 60, 60 + t.length, 7);
    page(b);
    ASSERT_EQ(find(), nullptr);
    ASSERT_EQ(findbeam_getnofbeams(), static_cast<int>(t.halves.size()));
    for (int i = 0; i < findbeam_getnofbeams(); ++i) {
      EXPECT_EQ(findbeam_ishalf(i), t.halves[i]);
      EXPECT_EQ(findbeam_getleftend(i).p2, 60);
      EXPECT_EQ(findbeam_getrightend(i).p2, 60 + t.length);
      EXPECT_LT(findbeam_getcomparablecost(i), 1200);
    }
    clearpage();
  }
}

TEST_F(BeamTest, RunsOnStaveLinesAreNotSinglePieces) {
  bitmap b(300, 200);
  drawbeam(b, 80, 60, 180, 7);
  page(b);
  for (int i = 0; i < vertsegs_numberof(); ++i) vertsegs_setstaveflag(i);
  ASSERT_EQ(find(), nullptr);
  EXPECT_EQ(findbeam_getnofbeams(), 0);
  vertsegs_removeallstaveflags();
  ASSERT_EQ(find(), nullptr);
  EXPECT_EQ(findbeam_getnofbeams(), 1);
}

TEST_F(BeamTest, TwoPieceRunsWithBothEndsOnStaveLinesAreSkipped) {
  // 24 rows: more than the thickest piece, so every run is cut in two and makes two beams.
  struct row {
    bool top;
    bool bottom;
    int beams;
  };
  const row table[] = {{false, false, 2}, {true, false, 2}, {false, true, 2}, {true, true, 0}};
  for (const row& t : table) {
    SCOPED_TRACE(testing::Message() << t.top << t.bottom);
    bitmap b(300, 200);
    drawbeam(b, 80, 60, 180, 24);
    page(b);
    for (int i = 0; i < vertsegs_numberof(); ++i) {
      if (t.top) vertsegs_setstavetopflag(i);
      if (t.bottom) vertsegs_setstavebottomflag(i);
    }
    ASSERT_EQ(find(), nullptr);
    EXPECT_EQ(findbeam_getnofbeams(), t.beams);
    for (int i = 0; i < findbeam_getnofbeams(); ++i) EXPECT_NEAR(findbeam_getthickness(i), 11.5 * 1024, 1024);
    clearpage();
  }
}

TEST_F(BeamTest, CostOfABeamLongerThanFourSpacingsIsScaledDown) {
  // Beams of the same steep slope: the slope's cost is the same, but beyond 80 columns it is
  // scaled by 80 / (right - left).
  int cost[2] = {0, 0}, length[2] = {0, 0};
  const int lengths[2] = {60, 240};
  for (int k = 0; k < 2; ++k) {
    bitmap b(300, 200);
    drawbeam(b, 50, 20, 20 + lengths[k], 7, 0.2);
    page(b);
    ASSERT_EQ(find(), nullptr);
    ASSERT_EQ(findbeam_getnofbeams(), 1);
    cost[k] = findbeam_getcomparablecost(0);
    length[k] = findbeam_getrightend(0).p2 - findbeam_getleftend(0).p2;
    clearpage();
  }
  ASSERT_EQ(length[0], 60);
  ASSERT_EQ(length[1], 240);
  EXPECT_GT(cost[0], 40);  // the slope alone costs round(0.2 x 250) = 50
  EXPECT_LE(cost[1], cost[0] / 2);
  EXPECT_NEAR(cost[1] * length[1] / 80, cost[0], 10);
}

TEST_F(BeamTest, ClusterWithFewerPiecesThanHalfItsSpanMakesNoBeam) {
  // Two stubs of 10 columns joined across a block too tall to give pieces: across 20 columns the
  // 20 pieces cover half the span and make a beam, across 60 columns they do not.
  struct row {
    int block;
    int beams;
  };
  const row table[] = {{20, 2}, {60, 0}};
  for (const row& t : table) {
    SCOPED_TRACE(t.block);
    bitmap b(300, 200);
    drawbeam(b, 80, 40, 50, 7);
    b.fill(50, 50, 120, 50 + t.block);
    drawbeam(b, 80, 50 + t.block, 60 + t.block, 7);
    page(b);
    ASSERT_EQ(find(), nullptr);
    ASSERT_EQ(findbeam_getnofbeams(), t.beams);
    for (int i = 0; i < t.beams; ++i) {
      EXPECT_EQ(findbeam_getleftend(i).p2, 40);
      EXPECT_EQ(findbeam_getrightend(i).p2, 60 + t.block);
      // Across the block the beam shows no top or bottom edge: half its columns lack support.
      EXPECT_GT(findbeam_getcomparablecost(i), 300);
    }
    clearpage();
  }
}

TEST_F(BeamTest, BeamWhoseEndLiesOutsideTheImageIsDropped) {
  // The right end is the column after the beam: a beam reaching the last column has it outside.
  struct row {
    int right;
    int beams;
  };
  const row table[] = {{299, 1}, {300, 0}};
  for (const row& t : table) {
    SCOPED_TRACE(t.right);
    bitmap b(300, 200);
    drawbeam(b, 80, t.right - 100, t.right, 7);
    page(b);
    ASSERT_EQ(find(), nullptr);
    EXPECT_EQ(findbeam_getnofbeams(), t.beams);
    clearpage();
  }
}

TEST_F(BeamTest, WithoutAPageScaleFindingBreaksACheck) {
  bitmap b(300, 200);
  drawbeam(b, 80, 60, 180, 7);
  page(b);
  findscal_setdominant(0);
  EXPECT_STREQ(find(), environ_insisttag);
}

TEST_F(BeamTest, NothingBeamLikeGivesNoBeams) {
  bitmap b(300, 200);
  b.fill(20, 100, 120, 102);  // a stem
  b.fill(150, 20, 152, 280);  // a thin line
  b.fill(40, 200, 44, 210);   // a speck thinner than the thinnest piece
  page(b);
  ASSERT_EQ(find(), nullptr);
  EXPECT_EQ(findbeam_getnofbeams(), 0);
}

TEST_F(BeamTest, EraseBeamClearsTheBeamAndItsMarginOnly) {
  bitmap b(300, 200);
  drawbeam(b, 80, 60, 180, 7, 0.1);
  b.fill(70, 100, 72, 102);   // 8 rows above the beam's top
  b.fill(120, 30, 122, 32);   // far away
  page(b);
  ASSERT_EQ(find(), nullptr);
  ASSERT_EQ(findbeam_getnofbeams(), 1);
  ASSERT_EQ(environ_guard([] { findbeam_erasebeam(0); }), nullptr);
  std::vector<std::string> pic = pagepicture();
  int black = 0;
  for (int c = 60; c < 180; ++c)
    for (int r = 75; r < 105; ++r) black += pic[r][c] == '#' && !(r >= 70 && r < 72);
  EXPECT_EQ(black, 0);
  EXPECT_EQ(onebpp_getpixel(70, 100), 1);
  EXPECT_EQ(onebpp_getpixel(121, 31), 1);
}

TEST_F(BeamTest, RemoveTakesBothEndsOutOfThePointIndex) {
  bitmap b(300, 200);
  drawbeam(b, 80, 60, 180, 7);
  page(b);
  ASSERT_EQ(find(), nullptr);
  ASSERT_EQ(findbeam_getnofbeams(), 1);
  EXPECT_EQ(points(0, 0, 0, 300, 200).size(), 1u);
  findbeam_remove(0);
  EXPECT_EQ(points(0, 0, 0, 300, 200).size(), 0u);
  EXPECT_EQ(points(1, 0, 0, 300, 200).size(), 0u);
  EXPECT_EQ(findbeam_getnofbeams(), 1);  // the record stays
}

TEST_F(BeamTest, BadIndicesBreakChecks) {
  bitmap b(300, 200);
  drawbeam(b, 80, 60, 180, 7);
  page(b);
  ASSERT_EQ(find(), nullptr);
  ASSERT_EQ(findbeam_getnofbeams(), 1);
  for (int i : {-1, 1}) {
    EXPECT_BREAKS_CHECK(findbeam_getleftend(i));
    EXPECT_BREAKS_CHECK(findbeam_getrightend(i));
    EXPECT_BREAKS_CHECK(findbeam_getthickness(i));
    EXPECT_BREAKS_CHECK(findbeam_ishalf(i));
    EXPECT_BREAKS_CHECK(findbeam_getcomparablecost(i));
    EXPECT_BREAKS_CHECK(findbeam_get(i));
    EXPECT_BREAKS_CHECK(findbeam_remove(i));
    EXPECT_BREAKS_CHECK(findbeam_erasebeam(i));
  }
}

TEST_F(BeamTest, TidyUpEmptiesAndMayRunAgain) {
  bitmap b(300, 200);
  drawbeam(b, 80, 60, 180, 7);
  page(b);
  ASSERT_EQ(find(), nullptr);
  ASSERT_EQ(findbeam_getnofbeams(), 1);
  findbeam_tidyup();
  findbeam_tidyup();
  EXPECT_EQ(findbeam_getnofbeams(), 0);
  EXPECT_BREAKS_CHECK(findbeam_getthickness(0));
}

TEST_F(BeamTest, ExhaustedHeapUnwindsWithTheHeapTagAndLeavesNothingBehind) {
  bitmap b(300, 200);
  drawbeam(b, 80, 60, 180, 7);
  drawbeam(b, 120, 40, 90, 8, -0.1);
  page(b);
  ASSERT_EQ(find(), nullptr);
  const int expected = findbeam_getnofbeams();
  ASSERT_EQ(expected, 3);  // a full beam, and the short one both as half and as full beam
  findbeam_tidyup();
  heapmem_registerfailfunction(heapoutofmemory);
  int base = heapmem_blocksinuse();
  bool failed = false, succeeded = false;
  for (std::size_t extra = 64; !succeeded; extra *= 2) {
    heapmem_setlimit(heapmem_bytesinuse() + extra);
    errortag tag = find();
    heapmem_setlimit(0);
    if (tag == nullptr) {
      succeeded = true;
      EXPECT_EQ(findbeam_getnofbeams(), expected);
    } else {
      failed = true;
      EXPECT_STREQ(tag, "Xheapmem");
    }
    findbeam_tidyup();
    merger_tidyup();
    EXPECT_EQ(heapmem_blocksinuse(), base);
  }
  EXPECT_TRUE(failed);
}

}  // namespace

namespace {

TEST_F(BeamTest, EndStopsWhereOnlyThreeOfTheFiveSamplesAreBlack) {
  // A 6-row beam (centre row 103, samples at rows 101 .. 105) runs on as a 3-row stub: the stub
  // is not beam enough to carry the end.
  bitmap b(300, 200);
  drawbeam(b, 100, 60, 160, 6);
  b.fill(102, 160, 105, 170);
  page(b);
  ASSERT_EQ(find(), nullptr);
  ASSERT_GE(findbeam_getnofbeams(), 1);
  for (int i = 0; i < findbeam_getnofbeams(); ++i) EXPECT_EQ(findbeam_getrightend(i).p2, 160);
}

}  // namespace
