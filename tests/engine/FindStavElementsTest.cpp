// Stave finding, front half: bare line pieces (thickness, spread, skew), line elements, their
// chaining into clumps and candidate staves.
#include <algorithm>
#include <vector>

#include "EngineTest.h"
#include "Code/Vendrel/findstav.h"

namespace {

using enginetest::bitmap;
using enginetest::drawstave;
using enginetest::setuppage;

class FindStavElements : public enginetest::StaveEngineTest {
 protected:
  // Sets the bitmap up as the page and measures the bare line pieces.
  void analyse(const bitmap& b) {
    ASSERT_EQ(setuppage(b), nullptr);
    int r = -1;
    ASSERT_EQ(environ_guard([&] { r = findstav_lookatbareparts(nullptr); }), nullptr);
    ASSERT_EQ(r, 0);
  }

  // The candidate staves left in the merger: per candidate, its first column, last column and
  // number of elements.
  struct candidate {
    int first;
    int last;
    int elements;
    int noflines;
    int firsttop;
    int lastend;     // end row of the last element's bottom line
    double spacing;  // of the first element
  };
  static std::vector<candidate> candidates() {
    std::vector<candidate> out;
    int n = merger_getnofclusters();
    std::vector<int> idx(static_cast<std::size_t>(n) + 1);
    merger_getclusterindices(idx.data());
    idx.resize(static_cast<std::size_t>(n));
    for (int i : idx) {
      const mergecluster* c = merger_clusterfromindex(i);
      candidate k{};
      const svclump* f = static_cast<const svclump*>(c->info);
      const svclump* l = static_cast<const svclump*>(c->last->info);
      k.first = f->first.column;
      k.last = l->last.column;
      k.noflines = f->first.noflines;
      k.firsttop = f->first.lines[0][0];
      k.lastend = l->last.lines[l->last.noflines - 1][1];
      k.spacing = scalefromsle(&f->first);
      for (const mergecluster* m = c; m != nullptr; m = m->next) k.elements += static_cast<const svclump*>(m->info)->nofelements;
      out.push_back(k);
    }
    return out;
  }

  // Runs one pass and returns the candidates it leaves.
  std::vector<candidate> pass(int n) {
    std::vector<candidate> out;
    EXPECT_EQ(environ_guard([&] {
                findstav_findmergelineelements(n);
                out = candidates();
              }),
              nullptr);
    return out;
  }

  // Ends a pass by making its models (which closes the merger and frees the clumps).
  void makemodels(int n) { ASSERT_EQ(environ_guard([&] { findstav_makemodels(n); }), nullptr); }
};

// ---- bare line pieces ----

TEST_F(FindStavElements, BarePiecesMeasureThicknessSpreadAndSkewOfCleanStaves) {
  bitmap b(800, 200);
  drawstave(b, 40, 50, 750, 5, 14, 2);
  analyse(b);
  EXPECT_EQ(stafflinethickness, 2048);
  // All runs are 2 high: no spread, so the floor of half a pixel applies.
  EXPECT_EQ(stafflinethicknessstddev, 512);
  EXPECT_EQ(staveskew, 0);
  EXPECT_EQ(findskew_getskew(), 0);
  EXPECT_EQ(thicknesshist[2], 5 * 700);
  EXPECT_EQ(nofstavelinemodels, 0);
}

TEST_F(FindStavElements, SpreadIsThePopulationDeviationOfTheHeights) {
  bitmap b(800, 200);
  // Three lines 2 high and one 3 high: mean 2.25, deviation 0.433.
  drawstave(b, 40, 50, 750, 3, 14, 2);
  drawstave(b, 120, 50, 750, 1, 14, 3);
  analyse(b);
  EXPECT_EQ(stafflinethickness, 2304);
  EXPECT_EQ(stafflinethicknessstddev, 512);  // 443 raised to half a pixel
  EXPECT_EQ(thicknesshist[3], 700);
}

TEST_F(FindStavElements, SkewComesFromTheSlopeOfTheChains) {
  bitmap b(1100, 200);
  // Falls one row every 100 columns: 1024 / 100 per column.
  drawstave(b, 40, 50, 1050, 5, 14, 2, 0.01);
  analyse(b);
  EXPECT_NEAR(staveskew, 10, 1);
  EXPECT_EQ(findskew_getskew(), staveskew);
}

// A chain that climbs more than one row per 20 columns (beyond 20 columns of slack) gives no
// thickness votes; a gentler one does (and, alone on the page, sets the skew).
TEST_F(FindStavElements, SteepChainsGiveNoThicknessVotes) {
  struct slopecase {
    double slope;
    bool votes;
  };
  for (slopecase sc : {slopecase{-0.1, false}, slopecase{-0.045, true}, slopecase{-0.025, true}}) {
    SCOPED_TRACE(sc.slope);
    bitmap b(800, 200);
    drawstave(b, 180, 100, 700, 1, 14, 3, sc.slope);
    ASSERT_EQ(setuppage(b), nullptr);
    errortag tag = environ_guard([&] { findstav_lookatbareparts(nullptr); });
    if (sc.votes) {
      EXPECT_EQ(tag, nullptr);
      EXPECT_EQ(thicknesshist[3], 600);
      EXPECT_EQ(stafflinethickness, 3072);
      EXPECT_NEAR(staveskew, 1024 * sc.slope, 1);
    } else {
      EXPECT_STREQ(tag, "Xnostaves");
    }
    findstav_tidyupelements();
    enginetest::tidyengine();
  }
}

TEST_F(FindStavElements, ChainsWithTallRunsAreDropped) {
  bitmap b(800, 200);
  drawstave(b, 20, 50, 750, 5, 14, 2);
  // A long line 2 high with a run 5 high every 50 columns (2% of its runs, still chained with
  // their neighbours): dropped after the first thickness, so it no longer counts in the second.
  drawstave(b, 150, 50, 750, 1, 14, 2);
  for (int c = 60; c < 750; c += 50) b.fill(149, c, 154, c + 1);
  analyse(b);
  EXPECT_EQ(thicknesshist[2], 5 * 700);
  EXPECT_EQ(thicknesshist[5], 0);
}

// A chain is dropped when 1% or more of its runs are tall; below that it stays and its runs,
// tall ones included (heights up to (3m + 4) / 2 of the commonest m), count in the thickness.
// talls: runs 5 high among the 700 of a line beside a clean stave.
bitmap pagewithtallruns(int talls) {
  bitmap b(800, 200);
  drawstave(b, 20, 50, 750, 5, 14, 2);
  drawstave(b, 150, 50, 750, 1, 14, 2);
  for (int k = 0; k < talls; ++k) b.fill(149, 60 + 100 * k, 154, 61 + 100 * k);
  return b;
}

TEST_F(FindStavElements, ChainWithOnePercentTallRunsIsDropped) {
  analyse(pagewithtallruns(7));
  EXPECT_EQ(thicknesshist[5], 0);
  EXPECT_EQ(stafflinethickness, 2048);
}

TEST_F(FindStavElements, ChainWithFewerTallRunsStaysAndCounts) {
  analyse(pagewithtallruns(6));
  EXPECT_EQ(thicknesshist[5], 6);
  EXPECT_EQ(stafflinethickness, 2052);  // 1024 x (2 x 4194 + 5 x 6) / 4200
}

// A long chain that climbs against the page's skew (here 33 rows over 1000 columns beside a
// flat stave) is dropped before the skew is measured again.
TEST_F(FindStavElements, ChainsAgainstTheSkewAreDropped) {
  bitmap b(1100, 200);
  drawstave(b, 20, 50, 1050, 5, 14, 2);
  drawstave(b, 160, 50, 1050, 1, 14, 2, -1.0 / 30);
  analyse(b);
  EXPECT_EQ(staveskew, 0);
  EXPECT_EQ(thicknesshist[2], 5 * 1000);
}

// Mend: a page without a single bare line chain (text only) has no staves; the analysis
// unwinds with "Xnostaves" and leaves nothing allocated.
TEST_F(FindStavElements, PageWithoutLinesGivesNoStaves) {
  bitmap b(300, 100);
  for (int c = 10; c < 290; c += 8) b.fill(20 + c % 5, c, 30 + c % 7, c + 4);  // short blobs
  ASSERT_EQ(setuppage(b), nullptr);
  EXPECT_STREQ(environ_guard([&] { findstav_lookatbareparts(nullptr); }), "Xnostaves");
  EXPECT_EQ(merger_getnofclusters(), 0);
  // No thickness is made up from the empty histogram.
  EXPECT_EQ(stafflinethickness, 0);
  EXPECT_EQ(stafflinethicknessstddev, 0);
}

TEST_F(FindStavElements, CancelStopsBetweenStepsAndReturnsOne) {
  bitmap b(800, 200);
  drawstave(b, 40, 50, 750, 5, 14, 2);
  ASSERT_EQ(setuppage(b), nullptr);
  static int calls;
  static int stopat;
  auto cancel = [](int flag) -> int {
    EXPECT_EQ(flag, 1);
    ++calls;
    return calls == stopat ? 0 : 1;
  };
  for (int k : {1, 3, 7, 100}) {
    SCOPED_TRACE(k);
    calls = 0;
    stopat = k;
    int r = -1;
    ASSERT_EQ(environ_guard([&] { r = findstav_lookatbareparts(cancel); }), nullptr);
    EXPECT_EQ(r, k <= 7 ? 1 : 0);
    EXPECT_EQ(calls, k <= 7 ? k : 7);  // polled before each of the seven steps
  }
}

// ---- elements and their cost tables ----

TEST_F(FindStavElements, SpacingOfAnElement) {
  svelement e{};
  e.noflines = 5;
  for (int i = 0; i < 5; ++i) {
    e.lines[i][0] = 10 + 12 * i;
    e.lines[i][1] = 12 + 12 * i;
  }
  EXPECT_DOUBLE_EQ(scalefromsle(&e), 12.0);
  e.noflines = 1;
  EXPECT_DOUBLE_EQ(scalefromsle(&e), 20.0);
  e.noflines = 7;
  EXPECT_BREAKS_CHECK(scalefromsle(&e));
}

TEST_F(FindStavElements, StaveGapCostCountsLinesWithoutBlack) {
  bitmap b(20, 100);
  // Column 5: black at rows 10, 31 and 52 (each in the first, middle and last of its 3 rows).
  b.set(10, 5);
  b.set(31, 5);
  b.set(52, 5);
  ASSERT_EQ(setuppage(b), nullptr);
  const int rows[6] = {10, 30, 50, 70, 80, 90};
  struct costcase {
    int n;
    int cost;
  };
  for (costcase cc : {costcase{1, 15}, costcase{2, 15}, costcase{3, 15}, costcase{4, 31}, costcase{5, 50},
                      costcase{6, 70}}) {
    SCOPED_TRACE(cc.n);
    EXPECT_EQ(staveggapcostinonecolumn(rows, cc.n, 5), cc.cost);
  }
  const int low[1] = {11};  // rows 11..13 miss the pixel at row 10
  EXPECT_EQ(staveggapcostinonecolumn(low, 1, 5), 200);
  EXPECT_EQ(staveggapcostinonecolumn(rows, 6, 6), 325);
  EXPECT_BREAKS_CHECK(staveggapcostinonecolumn(rows, 0, 5));
  EXPECT_BREAKS_CHECK(staveggapcostinonecolumn(rows, 7, 5));
}

TEST_F(FindStavElements, GapCostOfClumps) {
  bitmap b(300, 100);
  // A white gap in columns 200 to 209.
  drawstave(b, 20, 0, 200, 5, 12, 2);
  drawstave(b, 20, 210, 300, 5, 12, 2);
  ASSERT_EQ(setuppage(b), nullptr);
  staveskew = 0;
  auto element = [](int col, int shift) {
    svelement e{};
    e.noflines = 5;
    e.column = col;
    for (int i = 0; i < 5; ++i) {
      e.lines[i][0] = 20 + 12 * i + shift;
      e.lines[i][1] = 22 + 12 * i + shift;
    }
    return e;
  };
  auto clump = [&](int c0, int c1, int shift = 0) { return svclump{element(c0, shift), element(c1, shift), c1 - c0 + 1}; };
  const int k = 1365;  // round(16384 / 12)
  svclump a = clump(10, 100), b1 = clump(110, 150), c = clump(190, 199), d = clump(210, 250), e = clump(90, 160);
  // Lines through the gap: 10 columns at 15.
  EXPECT_EQ(findstav_clumpgapcost(&a, &b1, k), 200);
  // A white gap: 1 column at 15 and 10 at 300.
  EXPECT_EQ(findstav_clumpgapcost(&c, &d, k), 4019);
  // Overlapping clumps can never be neighbours, nor can clumps that meet in one column.
  EXPECT_EQ(findstav_clumpgapcost(&a, &e, k), 163840);
  svclump touching = clump(100, 150);
  EXPECT_EQ(findstav_clumpgapcost(&a, &touching, k), 163840);
  EXPECT_EQ(findstav_clumpgapcost(&b1, &a, k), 163840);
  // Lines that do not meet: the line cost alone, once it passes 16384.
  svclump f = clump(110, 150, 7);
  EXPECT_EQ(findstav_clumpgapcost(&a, &f, k), k * 14);
  // A small step is costed with the columns: sqrt((150 k / 1024)^2 + (2 k)^2).
  svclump g = clump(110, 150, 1);
  EXPECT_EQ(findstav_clumpgapcost(&a, &g, k), 2737);
}

// ---- whole passes for a line count: candidates, joins across gaps, earlier staves ----

TEST_F(FindStavElements, FiveLinePassFindsOneCandidatePerStave) {
  bitmap b(900, 300);
  drawstave(b, 30, 40, 860, 5, 12, 2);
  drawstave(b, 150, 40, 860, 5, 12, 2);
  analyse(b);
  std::vector<candidate> c = pass(5);
  ASSERT_EQ(c.size(), 2u);
  for (const candidate& k : c) {
    EXPECT_EQ(k.noflines, 5);
    EXPECT_EQ(k.first, 40);
    EXPECT_EQ(k.last, 859);
    // Ambiguous sets of neighbouring spacings leave one element per column.
    EXPECT_EQ(k.elements, 820);
  }
  EXPECT_NEAR(svespacing, 12.0, 0.01);
  EXPECT_GT(likelyspacinghisto[12], 0);
  makemodels(5);
}

// Elements keep columns and rows in 16 bits: a stave in the last columns of the widest page and
// one whose bottom line ends in the last row (the row below is the page's last) of the highest
// page keep their columns and rows exactly.
TEST_F(FindStavElements, ElementsKeepColumnsAndRowsUpToThePageLimit) {
  struct edgecase {
    int width;
    int height;
    int top;   // of the stave's first line
    int left;  // the stave's columns, left .. right - 1
    int right;
  };
  const int side = vertsegs_maxpageside;
  for (edgecase ec : {edgecase{side, 120, 30, side - 860, side}, edgecase{900, side, side - 51, 40, 860}}) {
    SCOPED_TRACE(ec.width);
    bitmap b(ec.width, ec.height);
    drawstave(b, ec.top, ec.left, ec.right, 5, 12, 2);
    analyse(b);
    std::vector<candidate> c = pass(5);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].first, ec.left);
    EXPECT_EQ(c[0].last, ec.right - 1);
    EXPECT_EQ(c[0].firsttop, ec.top);
    EXPECT_EQ(c[0].lastend, ec.top + 4 * 12 + 2);
    makemodels(5);
    findstav_tidyupmodels();
    findstav_tidyupelements();
    enginetest::tidyengine();
  }
}

// Two five-line sets sharing their first line, spacings 12 and 14, are ambiguous in every column:
// the one sorted first (smaller last-line top) goes, and the spacing-14 stave is left.
TEST_F(FindStavElements, OfTwoAmbiguousSetsTheOneSortedFirstIsDeleted) {
  bitmap b(900, 200);
  drawstave(b, 30, 40, 860, 5, 12, 1);
  drawstave(b, 30, 40, 860, 5, 14, 1);
  analyse(b);
  std::vector<candidate> c = pass(5);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].firsttop, 30);
  EXPECT_DOUBLE_EQ(c[0].spacing, 14.0);
  makemodels(5);
}

TEST_F(FindStavElements, CandidateShorterThan32SpacingsIsDropped) {
  struct lengthcase {
    int length;
    size_t found;
  };
  // 32 spacings of 12 pixels are 384 columns (last - first).
  for (lengthcase lc : {lengthcase{385, 1}, lengthcase{384, 0}}) {
    SCOPED_TRACE(lc.length);
    bitmap b(900, 300);
    drawstave(b, 30, 40, 860, 5, 12, 2);  // keeps the survey's spacing histogram full
    drawstave(b, 150, 100, 100 + lc.length, 5, 12, 2);
    analyse(b);
    std::vector<candidate> c = pass(5);
    size_t shortones = 0;
    for (const candidate& k : c)
      if (k.firsttop >= 150) ++shortones;
    EXPECT_EQ(shortones, lc.found);
    makemodels(5);
    findstav_tidyupmodels();
    findstav_tidyupelements();
    enginetest::tidyengine();
  }
}

TEST_F(FindStavElements, StaveBrokenByAGapIsJoinedAcrossIt) {
  bitmap b(900, 200);
  drawstave(b, 30, 40, 400, 5, 12, 2);
  drawstave(b, 30, 430, 860, 5, 12, 2);
  analyse(b);
  std::vector<candidate> c = pass(5);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].first, 40);
  EXPECT_EQ(c[0].last, 859);
  EXPECT_EQ(c[0].elements, 360 + 430);
  makemodels(5);
}

// Under a black block 10 spacings wide the lines still show (cheap columns) but give no elements:
// the halves are too far apart for the first joining stage and are joined in the second.
TEST_F(FindStavElements, HalvesFarApartAreJoinedInTheSecondStage) {
  bitmap b(1000, 200);
  drawstave(b, 30, 40, 960, 5, 12, 2);
  b.fill(20, 440, 100, 560);
  analyse(b);
  std::vector<candidate> c = pass(5);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].first, 40);
  EXPECT_EQ(c[0].last, 959);
  makemodels(5);
}

// For n = 1 the survey does nothing, every qualifying run is a one-line element, and runs on
// the lines of earlier staves are not used; a run counts as on a stave only within one spacing
// of its nearest line (the line at 96 lies a spacing and a half below the bottom line).
TEST_F(FindStavElements, OneLinePassSkipsEarlierStaves) {
  bitmap b(900, 300);
  drawstave(b, 30, 40, 860, 5, 12, 2);
  drawstave(b, 96, 40, 860, 1, 12, 2);
  drawstave(b, 200, 40, 860, 1, 12, 2);
  analyse(b);
  pass(5);
  makemodels(5);
  ASSERT_EQ(nofstavelinemodels, 1);
  int histo[70];
  for (int i = 0; i < 70; ++i) histo[i] = likelyspacinghisto[i];
  std::vector<candidate> c = pass(1);
  for (int i = 0; i < 70; ++i) EXPECT_EQ(likelyspacinghisto[i], histo[i]) << i;
  ASSERT_EQ(c.size(), 2u);
  std::sort(c.begin(), c.end(), [](const candidate& x, const candidate& y) { return x.firsttop < y.firsttop; });
  const int tops[] = {96, 200};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(c[i].noflines, 1);
    EXPECT_EQ(c[i].firsttop, tops[i]);
    EXPECT_EQ(c[i].elements, 820);
  }
  makemodels(1);
}

TEST_F(FindStavElements, FewerLinePassesNeedTheDominantSpacing) {
  bitmap b(900, 200);
  drawstave(b, 30, 40, 860, 4, 12, 2);
  analyse(b);
  // Without a dominant five-line spacing no set of 2 to 4 lines is good.
  EXPECT_TRUE(pass(4).empty());
  makemodels(4);
  dominant56spacing = 12 * 1024;
  std::vector<candidate> c = pass(4);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].noflines, 4);
  makemodels(4);
}

TEST_F(FindStavElements, LineCountOutOfRangeBreaksACheck) {
  bitmap b(100, 50);
  drawstave(b, 10, 10, 90, 1, 10, 2);
  ASSERT_EQ(setuppage(b), nullptr);
  EXPECT_BREAKS_CHECK(findstav_findmergelineelements(0));
  EXPECT_BREAKS_CHECK(findstav_findmergelineelements(7));
}

}  // namespace
