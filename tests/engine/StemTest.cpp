// Stem finder: sections, segments and the judging of candidates on small drawn pages at a stave
// spacing of 20 pixels and a line thickness of 2 pixels; the cut to a beam with heads from the
// notehead store; and the changes later steps make to stored stems.
#include <algorithm>
#include <vector>

#include "Code/Vendrel/findbeam.h"
#include "Code/Vendrel/findhead.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findstem.h"
#include "Code/Vendrel/pixerase.h"
#include "Code/Vendrel/stavequery.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

class StemTest : public LineObjectTest {
 protected:
  static errortag find() {
    return environ_guard([] { findstem_find(); });
  }
};

TEST_F(StemTest, CleanStemIsFoundWithItsEndsWidthAndPoints) {
  bitmap b(300, 200);
  b.fill(40, 100, 100, 102);
  page(b);
  ASSERT_EQ(find(), nullptr);
  ASSERT_EQ(findstem_getnofstems(), 1);
  EXPECT_EQ(findstem_gettop(0).p1, 40);
  EXPECT_EQ(findstem_gettop(0).p2, 101);
  EXPECT_EQ(findstem_getbottom(0).p1, 100);
  EXPECT_EQ(findstem_getbottom(0).p2, 101);
  EXPECT_EQ(findstem_getwidth(0), 2048);
  EXPECT_LT(findstem_getcomparablecost(0), 256);
  EXPECT_TRUE(findstem_getsureextent(0));
  EXPECT_EQ(points(6, 101, 40, 102, 41), std::vector<int>{0});
  EXPECT_EQ(points(7, 101, 100, 102, 101), std::vector<int>{0});
}

TEST_F(StemTest, StemOfOneAndAHalfSpacingsCostsByItsLength) {
  // 30 rows: 1.5 spacings of the nearest stave costs trunc(1477 ln 2) = 1023; the same rows are
  // only one spacing of a stave of spacing 30, too short for a stem.
  struct row {
    int spacing;
    int stems;
  };
  const row table[] = {{20, 1}, {30, 0}};
  for (const row& t : table) {
    SCOPED_TRACE(t.spacing);
    bitmap b(300, 200);
    b.fill(50, 100, 80, 102);
    page(b);
    addflatmodel(120 * 1024, t.spacing * 1024, 5, 10, 290);
    ASSERT_EQ(find(), nullptr);
    ASSERT_EQ(findstem_getnofstems(), t.stems);
    if (t.stems == 1) {
      EXPECT_EQ(findstem_getcomparablecost(0), 1023);
      EXPECT_EQ(findstem_gettop(0).p1, 50);
      EXPECT_EQ(findstem_getbottom(0).p1, 80);
    }
    clearpage();
  }
}

TEST_F(StemTest, WithoutAPageScaleFindingBreaksACheck) {
  bitmap b(300, 200);
  b.fill(40, 100, 100, 102);
  page(b);
  findscal_setdominant(0);
  EXPECT_STREQ(find(), environ_insisttag);
}

TEST_F(StemTest, DashedStemCostsByItsTemplateFit) {
  // Three black rows, two white, twelve times: 58 rows of which 36 fit a stem, so the fit's cost
  // trunc(739 ln(1 + exp(-4 (36 / 20 - 0.75))) + 1024 (1 - 36 / 58)^2) = 158 outweighs the
  // length's 1477 ln(1 + exp(-2 (58 / 20 - 1.5))) = 87.
  bitmap b(300, 200);
  for (int k = 0; k < 12; ++k) b.fill(40 + 5 * k, 100, 43 + 5 * k, 102);
  page(b);
  ASSERT_EQ(find(), nullptr);
  ASSERT_EQ(findstem_getnofstems(), 1);
  EXPECT_EQ(findstem_gettop(0).p1, 40);
  EXPECT_EQ(findstem_getbottom(0).p1, 98);
  EXPECT_NEAR(findstem_getcomparablecost(0), 158, 1);
  EXPECT_EQ(findstem_get(0)->maxgap, 10);
}

TEST_F(StemTest, RunsTouchingTheRightEdgeAreNotStemSections) {
  struct row {
    int left;
    int stems;
  };
  const row table[] = {{297, 1}, {298, 0}};
  for (const row& t : table) {
    SCOPED_TRACE(t.left);
    bitmap b(300, 200);
    b.fill(40, t.left, 100, t.left + 2);
    page(b);
    ASSERT_EQ(find(), nullptr);
    EXPECT_EQ(findstem_getnofstems(), t.stems);
    clearpage();
  }
}

TEST_F(StemTest, WideRunsAreNotStems) {
  // Runs may be at most 33% of the spacing + 1 = 8 pixels wide.
  struct row {
    int width;
    int stems;
  };
  const row table[] = {{3, 1}, {9, 0}};
  for (const row& t : table) {
    SCOPED_TRACE(t.width);
    bitmap b(300, 200);
    b.fill(40, 100, 100, 100 + t.width);
    page(b);
    ASSERT_EQ(find(), nullptr);
    EXPECT_EQ(findstem_getnofstems(), t.stems);
    clearpage();
  }
}

TEST_F(StemTest, CandidateOfTotalWeightFourOrLessIsNeverAStem) {
  bitmap b(300, 200);
  b.fill(40, 100, 100, 102);
  page(b);
  vlinesegment s{101 * 1024, 2048, 40, 100, 60, 4};
  bool stored = true;
  ASSERT_EQ(environ_guard([&] { stored = storestemifok(&s, 1); }), nullptr);
  EXPECT_FALSE(stored);
  EXPECT_EQ(findstem_getnofstems(), 0);
  s.totalweight = 5;
  ASSERT_EQ(environ_guard([&] { stored = storestemifok(&s, 1); }), nullptr);
  EXPECT_TRUE(stored);
  EXPECT_EQ(findstem_getnofstems(), 1);
}

TEST_F(StemTest, WhiteGapOfSixteenPercentMakesTheExtentUnsure) {
  // A white gap of g rows inside the stem: 100 g / s percent of the spacing s of the nearest stave.
  struct row {
    int spacing;
    int gap;
    int percent;
    bool sure;
  };
  const row table[] = {{20, 0, 0, true}, {20, 2, 10, true}, {20, 3, 15, true}, {20, 4, 20, false}, {25, 4, 16, false}};
  for (const row& t : table) {
    SCOPED_TRACE(testing::Message() << t.spacing << " " << t.gap);
    bitmap b(300, 200);
    b.fill(40, 100, 70, 102);
    b.fill(70 + t.gap, 100, 110, 102);
    page(b);
    addflatmodel(140 * 1024, t.spacing * 1024, 5, 10, 290);
    ASSERT_EQ(find(), nullptr);
    ASSERT_EQ(findstem_getnofstems(), 1);
    EXPECT_EQ(findstem_gettop(0).p1, 40);
    EXPECT_EQ(findstem_getbottom(0).p1, 110);
    EXPECT_EQ(findstem_get(0)->maxgap, t.percent);
    EXPECT_EQ(findstem_getsureextent(0), t.sure);
    clearpage();
  }
}

TEST_F(StemTest, StemAtRightAnglesToSkewedStavesIsFollowed) {
  // Page skew 51/1024: a stem upright to the staves leans left by one column per 20 rows.
  bitmap b(300, 200);
  for (int r = 40; r < 120; ++r) {
    int c = 150 - (r * 51 + 512) / 1024;
    b.set(r, c);
    b.set(r, c + 1);
  }
  page(b);
  findskew_updateskew(51);
  ASSERT_EQ(find(), nullptr);
  ASSERT_EQ(findstem_getnofstems(), 1);
  EXPECT_EQ(findstem_gettop(0).p1, 40);
  EXPECT_EQ(findstem_gettop(0).p2, 149);
  EXPECT_EQ(findstem_getbottom(0).p1, 120);
  EXPECT_EQ(findstem_getbottom(0).p2, 145);
}

TEST_F(StemTest, StemIsExtendedWhileBlackThroughAHead) {
  bitmap b(300, 200);
  b.fill(55, 100, 66, 113);   // a head, too wide for stem runs
  b.fill(60, 100, 120, 102);  // stem on its left
  page(b);
  ASSERT_EQ(find(), nullptr);
  ASSERT_EQ(findstem_getnofstems(), 1);
  EXPECT_EQ(findstem_gettop(0).p1, 55);
  EXPECT_EQ(findstem_getbottom(0).p1, 120);
}

// A down stem under a head at its top runs through a beam and 9 rows beyond it; an up stem
// above a head at its bottom rises through a beam ending at it and 10 rows beyond.
class StemBeamTest : public StemTest {
 protected:
  void downstem(bool headattop, bool headatbottom) {
    bitmap b(300, 200);
    b.fill(55, 100, 66, 113);    // head, stem at its left end
    b.fill(60, 100, 136, 102);   // stem
    b.fill(120, 100, 127, 180);  // beam, thickness 7
    b.fill(130, 88, 141, 101);   // head, stem at its right end
    page(b);
    addflatmodel(40 * 1024, 20 * 1024, 5, 10, 290);
    ASSERT_EQ(environ_guard([] { findbeam_find(); }), nullptr);
    if (headattop) findhead_storehead(100, 112, 60, 0, -2, 0, 0);
    if (headatbottom) findhead_storehead(88, 100, 135, 0, 12, 0, 0);
    ASSERT_EQ(find(), nullptr);
    ASSERT_EQ(findstem_getnofstems(), 1);
  }
  static const beammodelfm* beamat(int leftcol) {
    for (int i = 0; i < findbeam_getnofbeams(); ++i)
      if (findbeam_get(i)->left == leftcol && !findbeam_ishalf(i)) return findbeam_get(i);
    return nullptr;
  }
};

TEST_F(StemBeamTest, HeadAtTheTopCutsTheBottomBackToTheBeam) {
  downstem(true, false);
  const beammodelfm* beam = beamat(100);
  ASSERT_NE(beam, nullptr);
  ASSERT_EQ(beam->leftrow, beam->rightrow);
  EXPECT_EQ(findstem_gettop(0).p1, 55);
  // The beam's centre row plus half its thickness.
  EXPECT_EQ(findstem_getbottom(0).p1, beam->leftrow + 4);
}

TEST_F(StemBeamTest, WithoutHeadsTheStemKeepsItsLength) {
  downstem(false, false);
  EXPECT_EQ(findstem_gettop(0).p1, 55);
  EXPECT_EQ(findstem_getbottom(0).p1, 140);
}

TEST_F(StemBeamTest, HeadsJoiningAtBothEndsKeepTheLength) {
  downstem(true, true);
  EXPECT_EQ(findstem_gettop(0).p1, 55);
  EXPECT_EQ(findstem_getbottom(0).p1, 140);
}

TEST_F(StemBeamTest, HeadAtTheBottomCutsTheTopBackToTheBeam) {
  bitmap b(300, 200);
  b.fill(130, 88, 141, 101);  // head, stem at its right end
  b.fill(50, 100, 136, 102);  // stem
  b.fill(60, 20, 67, 102);    // beam ending at the stem
  page(b);
  addflatmodel(40 * 1024, 20 * 1024, 5, 10, 290);
  ASSERT_EQ(environ_guard([] { findbeam_find(); }), nullptr);
  findhead_storehead(88, 100, 135, 0, 12, 0, 0);
  ASSERT_EQ(find(), nullptr);
  ASSERT_EQ(findstem_getnofstems(), 1);
  const beammodelfm* beam = beamat(20);
  ASSERT_NE(beam, nullptr);
  EXPECT_EQ(findstem_gettop(0).p1, beam->leftrow - 4);
  EXPECT_EQ(findstem_getbottom(0).p1, 140);
}

TEST_F(StemBeamTest, ShortOrDoubtfulBeamsDoNotCut) {
  // The same scene with a beam of 40 columns: a span of 250% or less is no cut.
  bitmap b(300, 200);
  b.fill(55, 100, 66, 113);
  b.fill(60, 100, 136, 102);
  b.fill(120, 100, 127, 140);
  page(b);
  addflatmodel(40 * 1024, 20 * 1024, 5, 10, 290);
  ASSERT_EQ(environ_guard([] { findbeam_find(); }), nullptr);
  findhead_storehead(100, 112, 60, 0, -2, 0, 0);
  ASSERT_EQ(find(), nullptr);
  ASSERT_EQ(findstem_getnofstems(), 1);
  EXPECT_EQ(findstem_getbottom(0).p1, 136);  // not cut back to the beam's row 128
}

// ---- stored stems changed by later steps ----

class StoredStemTest : public StemTest {
 protected:
  void SetUp() override {
    StemTest::SetUp();
    bitmap b(300, 200);
    b.fill(40, 100, 100, 102);
    b.set(150, 250);
    page(b);
  }
};

TEST_F(StoredStemTest, SplitMakesTwoStemsWithInterpolatedColumns) {
  int s = findstem_storestem(40, 100, 100, 112, 3072, 300);
  int first = -1, second = -1;
  ASSERT_EQ(environ_guard([&] { findstem_splitstem(s, 64, &first, &second); }), nullptr);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  ASSERT_EQ(findstem_getnofstems(), 3);
  // Columns at rows 64 and 65: 100 + round(24 x 12 / 60) = 105, 100 + round(25 x 12 / 60) = 105.
  EXPECT_EQ(findstem_gettop(first).p1, 40);
  EXPECT_EQ(findstem_gettop(first).p2, 100);
  EXPECT_EQ(findstem_getbottom(first).p1, 64);
  EXPECT_EQ(findstem_getbottom(first).p2, 105);
  EXPECT_EQ(findstem_gettop(second).p1, 65);
  EXPECT_EQ(findstem_gettop(second).p2, 105);
  EXPECT_EQ(findstem_getbottom(second).p1, 100);
  EXPECT_EQ(findstem_getbottom(second).p2, 112);
  for (int i : {first, second}) {
    EXPECT_EQ(findstem_getwidth(i), 3072);
    EXPECT_EQ(findstem_getcomparablecost(i), 300);
  }
  // The stem split stays as it was, with its points.
  EXPECT_EQ(findstem_getbottom(s).p1, 100);
  EXPECT_EQ(points(6, 0, 0, 300, 200), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(points(7, 0, 0, 300, 200), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(points(7, 105, 64, 106, 65), std::vector<int>{first});
  EXPECT_EQ(points(6, 105, 65, 106, 66), std::vector<int>{second});
  // A split row that leaves no second stem breaks a check.
  EXPECT_BREAKS_CHECK(findstem_splitstem(s, 100, &first, &second));
  EXPECT_BREAKS_CHECK(findstem_splitstem(s, 39, &first, &second));
}

TEST_F(StoredStemTest, EndsMoveOnlyToRowsStrictlyInside) {
  struct row {
    bool bottom;
    int r;
    int top;
    int end;
  };
  const row table[] = {{true, 70, 40, 70},  {true, 40, 40, 100}, {true, 100, 40, 100}, {true, 120, 40, 100},
                       {false, 70, 70, 100}, {false, 40, 40, 100}, {false, 100, 40, 100}, {false, 20, 40, 100}};
  for (const row& t : table) {
    SCOPED_TRACE(testing::Message() << t.bottom << " " << t.r);
    int s = findstem_storestem(40, 100, 100, 104, 2048, 100);
    if (t.bottom)
      findstem_movebottomup(s, t.r);
    else
      findstem_movetopdown(s, t.r);
    EXPECT_EQ(findstem_gettop(s).p1, t.top);
    EXPECT_EQ(findstem_getbottom(s).p1, t.end);
    EXPECT_EQ(findstem_gettop(s).p2, 100);
    EXPECT_EQ(findstem_getbottom(s).p2, 104);
  }
  // The point index is not changed.
  EXPECT_EQ(points(7, 104, 100, 105, 101).size(), 8u);
}

TEST_F(StoredStemTest, ErasureShapeCoversTheStemWithAMargin) {
  int s = findstem_storestem(40, 100, 99, 100, 2048, 100);
  int* shape = nullptr;
  ASSERT_EQ(environ_guard([&] { findstem_makeerasureshape(s, &shape); }), nullptr);
  ASSERT_NE(shape, nullptr);
  // h = round(2048 / 2 / 1024) = 1.
  const std::vector<int> expected = {0, 2, 39, 98, 39, 102, 100, 98, 100, 102, 39, 102, 100, 98};
  EXPECT_EQ(std::vector<int>(shape, shape + 14), expected);
  pixerase_eraseshape(0, nullptr, shape[1], reinterpret_cast<const erasetriangle*>(shape + 2));
  heapmem_free(&shape);
  EXPECT_EQ(onebpp_blackinrect(0, 0, 200, 300), 1);  // only the speck far away is left
  int* full = nullptr;
  full = reinterpret_cast<int*>(1);
  EXPECT_BREAKS_CHECK(findstem_makeerasureshape(s, &full));  // the slot must be empty
}

TEST_F(StoredStemTest, RemoveTakesBothEndsOutOfThePointIndex) {
  int s = findstem_storestem(40, 100, 100, 100, 2048, 100);
  findstem_storestem(40, 150, 100, 150, 2048, 100);
  findstem_remove(s);
  EXPECT_EQ(points(6, 0, 0, 300, 200), std::vector<int>{1});
  EXPECT_EQ(points(7, 0, 0, 300, 200), std::vector<int>{1});
  EXPECT_EQ(findstem_getnofstems(), 2);
}

TEST_F(StoredStemTest, BadIndicesBreakChecks) {
  findstem_storestem(40, 100, 100, 100, 2048, 100);
  int a = 0, c = 0;
  int* shape = nullptr;
  for (int i : {-1, 1}) {
    EXPECT_BREAKS_CHECK(findstem_gettop(i));
    EXPECT_BREAKS_CHECK(findstem_getbottom(i));
    EXPECT_BREAKS_CHECK(findstem_getwidth(i));
    EXPECT_BREAKS_CHECK(findstem_getcomparablecost(i));
    EXPECT_BREAKS_CHECK(findstem_getsureextent(i));
    EXPECT_BREAKS_CHECK(findstem_get(i));
    EXPECT_BREAKS_CHECK(findstem_remove(i));
    EXPECT_BREAKS_CHECK(findstem_splitstem(i, 50, &a, &c));
    EXPECT_BREAKS_CHECK(findstem_movebottomup(i, 50));
    EXPECT_BREAKS_CHECK(findstem_movetopdown(i, 50));
    EXPECT_BREAKS_CHECK(findstem_makeerasureshape(i, &shape));
  }
  EXPECT_EQ(shape, nullptr);
}

TEST_F(StoredStemTest, TidyUpEmptiesAndMayRunAgain) {
  ASSERT_EQ(find(), nullptr);
  ASSERT_EQ(findstem_getnofstems(), 1);
  findstem_tidyup();
  findstem_tidyup();
  EXPECT_EQ(findstem_getnofstems(), 0);
  ASSERT_EQ(find(), nullptr);
  EXPECT_EQ(findstem_getnofstems(), 1);
}

TEST_F(StemTest, ExhaustedHeapUnwindsWithTheHeapTagAndLeavesNothingBehind) {
  bitmap b(300, 200);
  b.fill(40, 100, 100, 102);
  b.fill(40, 150, 70, 152);
  b.fill(72, 150, 110, 152);
  page(b);
  ASSERT_EQ(find(), nullptr);
  ASSERT_EQ(findstem_getnofstems(), 2);
  findstem_tidyup();
  heapmem_registerfailfunction(heapoutofmemory);
  int base = heapmem_blocksinuse();
  bool failed = false, succeeded = false;
  for (std::size_t extra = 64; !succeeded; extra *= 2) {
    heapmem_setlimit(heapmem_bytesinuse() + extra);
    errortag tag = find();
    heapmem_setlimit(0);
    if (tag == nullptr) {
      succeeded = true;
      EXPECT_EQ(findstem_getnofstems(), 2);
    } else {
      failed = true;
      EXPECT_STREQ(tag, "Xheapmem");
    }
    findstem_tidyup();
    merger_tidyup();
    EXPECT_EQ(heapmem_blocksinuse(), base);
  }
  EXPECT_TRUE(failed);
}

}  // namespace
