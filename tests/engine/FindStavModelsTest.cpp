// Stave-line models: made from the candidate staves of a pass, refined against the page's
// vertical runs, and the row helpers that other stave code shares.
#include <climits>
#include <cmath>
#include <vector>

#include "EngineTest.h"
#include "Code/Vendrel/findstav.h"

namespace {

using enginetest::bitmap;
using enginetest::drawstave;
using enginetest::setuppage;

class FindStavModels : public enginetest::StaveEngineTest {
 protected:
  // Sets the page up and runs the bare-piece analysis and the passes for the given line counts.
  void findstaves(const bitmap& b, std::initializer_list<int> counts, bool refine = true) {
    ASSERT_EQ(setuppage(b), nullptr);
    ASSERT_EQ(environ_guard([&] {
                findstav_lookatbareparts(nullptr);
                for (int n : counts) {
                  findstav_findmergelineelements(n);
                  findstav_makemodels(n);
                  if (refine) findstav_refinemodels(n);
                }
              }),
              nullptr);
  }

  // A model made by hand in slot i (the table grows to hold it): flat lines at the given rows
  // (1/1024 pixel) over [left, right).
  stavelinemodel* handmodel(int i, int n, int left, int right, int firstrow, int spacing) {
    stavelinemodel* m = &stavelinemodels[i];
    *m = stavelinemodel{};
    m->noflines = n;
    EXPECT_EQ(environ_guard([&] { makestavelinemodelarrays(m); }), nullptr);
    m->left = left;
    m->right = right;
    m->spacing = spacing;
    m->linethickness = 2048;
    m->lineedgestddev = 1024;
    for (int l = 0; l < n; ++l)
      for (int c = left; c < right; ++c) m->rposns[l][c] = firstrow + l * spacing;
    if (nofstavelinemodels <= i) nofstavelinemodels = i + 1;
    return m;
  }

  // Row (1/1024 pixel) of the centre of a drawn line of thickness 2 starting at row r.
  static int centre(int r) { return (r + 1) * 1024; }
};

// ---- making models ----

TEST_F(FindStavModels, ModelOfACleanStave) {
  bitmap b(900, 200);
  drawstave(b, 30, 40, 860, 5, 12, 2);
  findstaves(b, {5}, false);
  ASSERT_EQ(nofstavelinemodels, 1);
  const stavelinemodel& m = stavelinemodels[0];
  EXPECT_EQ(m.noflines, 5);
  EXPECT_EQ(m.spacing, 12 * 1024);
  EXPECT_EQ(m.skew, 0);
  EXPECT_EQ(m.linethickness, stafflinethickness);
  EXPECT_EQ(m.lineedgestddev, stafflinethicknessstddev + 512);
  EXPECT_EQ(m.bracetonext, 0);
  // The drawn lines run over columns 40 to 859. The inward scan from the left stops at the old
  // left end; the one from the right stops one column past the first present column, and the
  // second new-ends pass moves it in once more.
  EXPECT_EQ(m.left, 40);
  EXPECT_EQ(m.right, 858);
  for (int l = 0; l < 5; ++l)
    for (int c : {m.left, 450, m.right - 1}) EXPECT_EQ(m.rposns[l][c], centre(30 + 12 * l)) << l << " " << c;
}

TEST_F(FindStavModels, RefinementFitsTheLinesAndKeepsEndsInTheLastIteration) {
  bitmap b(900, 200);
  drawstave(b, 30, 40, 860, 5, 12, 2);
  findstaves(b, {5});
  ASSERT_EQ(nofstavelinemodels, 1);
  const stavelinemodel& m = stavelinemodels[0];
  // The first two iterations leave the ends where they are. In the third (keep ends) the first
  // new-ends pass moves both ends one column inwards; the second moves the right end in once
  // more, while the left end, free to move out again to the range's start, comes back to where
  // it was.
  EXPECT_EQ(m.left, 41);
  EXPECT_EQ(m.right, 856);
  EXPECT_EQ(m.spacing, 12 * 1024);
  EXPECT_EQ(m.fewsegments, 0);
  // Every matched run lies exactly on its line: the deviation is raised to half a pixel.
  EXPECT_EQ(m.lineedgestddev, 512);
  for (int l = 0; l < 5; ++l) {
    for (int c = m.left; c < m.right; c += 37) EXPECT_EQ(m.rposns[l][c], centre(30 + 12 * l)) << l << " " << c;
    EXPECT_EQ(m.matchedlines[450] >> l & 1, 1) << l;
  }
}

TEST_F(FindStavModels, SkewedStaveIsFollowed) {
  bitmap b(1000, 200);
  const double slope = 0.02;  // one row every 50 columns
  drawstave(b, 30, 40, 960, 5, 12, 2, slope);
  findstaves(b, {5});
  ASSERT_EQ(nofstavelinemodels, 1);
  const stavelinemodel& m = stavelinemodels[0];
  EXPECT_NEAR(m.skew, 20, 1);
  EXPECT_NEAR(m.spacing, 12 * 1024, 16);
  for (int c = m.left; c < m.right; c += 23) {
    double drawn = 30 + 1 + std::lround(slope * (c - 40));
    EXPECT_NEAR(m.rposns[0][c] / 1024.0, drawn, 1.0) << c;
    EXPECT_NEAR(m.rposns[4][c] / 1024.0, drawn + 48, 1.0) << c;
  }
}

// A stave whose lines are crossed by a large symbol keeps straight-line rows across it.
TEST_F(FindStavModels, LargeSymbolLeavesStraightRowsAcrossIt) {
  bitmap b(900, 200);
  drawstave(b, 30, 40, 860, 5, 12, 2);
  b.fill(20, 400, 100, 431);
  findstaves(b, {5});
  ASSERT_EQ(nofstavelinemodels, 1);
  const stavelinemodel& m = stavelinemodels[0];
  EXPECT_EQ(m.left, 41);
  EXPECT_EQ(m.right, 856);
  for (int l = 0; l < 5; ++l)
    for (int c = 395; c < 436; ++c) EXPECT_EQ(m.rposns[l][c], centre(30 + 12 * l)) << l << " " << c;
  EXPECT_EQ(m.matchedlines[410] & 1, 0);
}

// A line with at most 9 supported columns freezes the model's rows for the iteration.
TEST_F(FindStavModels, FewSupportedColumnsFreezeTheRows) {
  struct supportcase {
    int line2columns;
    bool few;
  };
  for (supportcase sc : {supportcase{9, true}, supportcase{10, false}, supportcase{400, false}}) {
    SCOPED_TRACE(sc.line2columns);
    bitmap b(600, 120);
    drawstave(b, 20, 50, 550, 2, 12, 2);
    drawstave(b, 56, 50, 550, 2, 12, 2);
    drawstave(b, 44, 100, 100 + sc.line2columns, 1, 12, 2);
    ASSERT_EQ(setuppage(b), nullptr);
    // Rows half a pixel below the drawn lines: a rebuild from the runs puts them back.
    stavelinemodel* m = handmodel(0, 5, 60, 540, centre(20) + 512, 12 * 1024);
    ASSERT_EQ(environ_guard([&] { findstav_refinemodels(5); }), nullptr);
    EXPECT_EQ(m->fewsegments, sc.few);
    EXPECT_EQ(m->rposns[0][300], sc.few ? centre(20) + 512 : centre(20));
    findstav_tidyupmodels();
    enginetest::tidyengine();
  }
}

TEST_F(FindStavModels, OnlyModelsWithTheGivenLineCountAreRefined) {
  bitmap b(600, 120);
  drawstave(b, 20, 50, 550, 5, 12, 2);
  ASSERT_EQ(setuppage(b), nullptr);
  stavelinemodel* m = handmodel(0, 5, 60, 540, centre(20) + 512, 12 * 1024);
  ASSERT_EQ(environ_guard([&] { findstav_refinemodels(4); }), nullptr);
  EXPECT_EQ(m->rposns[0][300], centre(20) + 512);
  EXPECT_EQ(m->left, 60);
  ASSERT_EQ(environ_guard([&] { findstav_refinemodels(5); }), nullptr);
  EXPECT_EQ(m->rposns[0][300], centre(20));
}

// A model holds rows for its own lines only and one byte per column of matched lines: for every
// line count, refining a stave that reaches the page's last column matches every line in every
// column it keeps (the last iteration only moves the ends inwards), up to the last line and the
// last of the page's columns.
TEST_F(FindStavModels, EveryLineIsMatchedUpToTheLastLineAndColumn) {
  const int width = 600;
  for (int n = 1; n <= findstav_maxlines; ++n) {
    SCOPED_TRACE(n);
    bitmap b(width, 120);
    drawstave(b, 20, 50, width, n, 12, 2);
    ASSERT_EQ(setuppage(b), nullptr);
    stavelinemodel* m = handmodel(0, n, 60, width, centre(20) + 512, 12 * 1024);
    for (int l = n; l < findstav_maxlines; ++l) EXPECT_EQ(m->rposns[l], nullptr) << l;
    EXPECT_EQ(m->matchedlines[width - 1], 0);
    ASSERT_EQ(environ_guard([&] {
                findstav_refinemodels(n);
                fillinstavelinemodelsupport(0);
              }),
              nullptr);
    EXPECT_GE(m->right, width - 4);
    EXPECT_EQ(m->nofmatchedcells, n * (m->right - m->left));
    EXPECT_EQ(m->matchedlines[m->right - 1], (1 << n) - 1);
    EXPECT_EQ(m->matchedlines[40], 0);
    EXPECT_EQ(m->rposns[n - 1][m->right - 1], centre(20 + 12 * (n - 1)));
    findstav_tidyupmodels();
    enginetest::tidyengine();
  }
}

// ---- refining: where the ends of a model move ----

// Keep ends: the range is the model itself. The first pass moves both ends one column inwards;
// in the second the left end may move out to the range's start and so comes back to the same
// column, while the right end moves in once more.
TEST_F(FindStavModels, KeepEndsMovesTheEndsInwards) {
  bitmap b(900, 200);
  drawstave(b, 30, 40, 860, 5, 12, 2);
  ASSERT_EQ(setuppage(b), nullptr);
  stavelinemodel* m = handmodel(0, 5, 200, 600, centre(30), 12 * 1024);
  ASSERT_EQ(environ_guard([&] { findskewsmoothslmodel(m, true, 0.5); }), nullptr);
  EXPECT_EQ(m->left, 201);
  EXPECT_EQ(m->right, 598);
  EXPECT_EQ(m->rposns[0][199], -1);  // nothing written outside
  EXPECT_EQ(m->rposns[0][600], -1);
}

// With keep-ends off, the rows are written up to two spacings beyond the old ends, and the ends
// grow into them.
TEST_F(FindStavModels, EndsGrowIntoRowsWrittenBeyondThem) {
  bitmap b(900, 200);
  drawstave(b, 30, 40, 860, 5, 12, 2);
  ASSERT_EQ(setuppage(b), nullptr);
  stavelinemodel* m = handmodel(0, 5, 200, 600, centre(30), 12 * 1024);
  ASSERT_EQ(environ_guard([&] { findskewsmoothslmodel(m, false, 2.0); }), nullptr);
  EXPECT_EQ(m->rposns[2][176], centre(54));
  EXPECT_EQ(m->rposns[2][623], centre(54));
  EXPECT_EQ(m->rposns[2][175], -1);
  EXPECT_EQ(m->rposns[2][624], -1);
  EXPECT_EQ(m->left, 178);
  EXPECT_EQ(m->right, 622);
  EXPECT_EQ(m->skew, 0);
}

// The new left lies one column right of the first column (scanning inwards) whose stave-gap
// cost is 70 or less: a five-line stave with two lines hidden still counts (cost 50), with
// three hidden it does not (cost 91).
TEST_F(FindStavModels, NewLeftEndFromTheStaveGapCost) {
  struct hiddencase {
    int hidden;
    int left;
  };
  for (hiddencase hc : {hiddencase{0, 101}, hiddencase{2, 101}, hiddencase{3, 110}}) {
    SCOPED_TRACE(hc.hidden);
    bitmap b(700, 200);
    drawstave(b, 30 + 12 * hc.hidden, 100, 110, 5 - hc.hidden, 12, 2);
    drawstave(b, 30, 110, 600, 5, 12, 2);
    ASSERT_EQ(setuppage(b), nullptr);
    stavelinemodel* m = handmodel(0, 5, 110, 400, centre(30), 12 * 1024);
    ASSERT_EQ(environ_guard([&] { findskewsmoothslmodel(m, false, 1.0); }), nullptr);
    EXPECT_EQ(m->left, hc.left);
    findstav_tidyupmodels();
    enginetest::tidyengine();
  }
}

// A model of a single column still gets a fit (slope 0), and new ends that would cross leave it
// its column.
TEST_F(FindStavModels, SingleColumnModelKeepsItsColumn) {
  bitmap b(900, 200);
  drawstave(b, 30, 40, 860, 5, 12, 2);
  ASSERT_EQ(setuppage(b), nullptr);
  stavelinemodel* m = handmodel(0, 5, 300, 301, centre(30), 12 * 1024);
  m->skew = 77;
  ASSERT_EQ(environ_guard([&] { findskewsmoothslmodel(m, true, 0.5); }), nullptr);
  EXPECT_EQ(m->left, 300);
  EXPECT_EQ(m->right, 301);
  EXPECT_EQ(m->skew, 0);
  EXPECT_EQ(m->rposns[4][300], centre(78));
}

// ---- model helpers: filling gaps, extending ends, spacing, run matching ----

TEST_F(FindStavModels, GapsAreFilledByTruncatedInterpolation) {
  bitmap b(40, 20);
  b.set(5, 5);
  ASSERT_EQ(setuppage(b), nullptr);
  stavelinemodel* m = handmodel(0, 1, 0, 0, 0, 20480);
  for (int c = 0; c < 40; ++c) m->rposns[0][c] = -1;
  m->rposns[0][10] = 1000;
  m->rposns[0][14] = 2000;
  m->rposns[0][17] = 1000;
  fillingapsinrposns(m);
  const int expected[] = {-1, 1000, 1250, 1500, 1750, 2000, 1667, 1334, 1000, -1};
  for (int c = 9; c <= 18; ++c) EXPECT_EQ(m->rposns[0][c], expected[c - 9]) << c;
}

TEST_F(FindStavModels, EndsAreExtendedAlongTheSkewWithinThePage) {
  bitmap b(100, 20);
  b.set(5, 5);
  ASSERT_EQ(setuppage(b), nullptr);
  stavelinemodel* m = handmodel(0, 2, 10, 90, 0, 0);
  for (int l = 0; l < 2; ++l)
    for (int c = 0; c < 100; ++c) m->rposns[l][c] = -1;
  m->skew = 1024;
  m->rposns[0][20] = 5 * 1024;
  m->rposns[0][80] = 5 * 1024;
  m->rposns[1][50] = 10 * 1024;
  fillingapsinrposns(m);
  extendrposnstoends(m);
  EXPECT_EQ(m->rposns[0][19], 4 * 1024);
  EXPECT_EQ(m->rposns[0][15], 0);   // limited to row 0
  EXPECT_EQ(m->rposns[0][10], 0);
  EXPECT_EQ(m->rposns[0][9], -1);   // outside the model
  EXPECT_EQ(m->rposns[0][81], 6 * 1024);
  EXPECT_EQ(m->rposns[0][89], 14 * 1024);
  EXPECT_EQ(m->rposns[0][90], -1);
  EXPECT_EQ(m->rposns[1][55], 15 * 1024);
  EXPECT_EQ(m->rposns[1][89], 19 * 1024);  // limited to the last row
  EXPECT_EQ(m->rposns[1][11], 0);
}

TEST_F(FindStavModels, SpacingOfModels) {
  bitmap b(100, 200);
  b.set(5, 5);
  ASSERT_EQ(setuppage(b), nullptr);
  // One-line models alone: 20 pixels.
  stavelinemodel* one = handmodel(0, 1, 10, 90, 50 * 1024, 0);
  fillinscaleofslms(1);
  EXPECT_EQ(one->spacing, 20480);
  // A five-line model whose lines spread out: the mean of the truncated per-column spacings.
  stavelinemodel* five = handmodel(1, 5, 10, 14, 100 * 1024, 0);
  const int bottoms[] = {100 * 1024 + 4 * 12000 + 3, 100 * 1024 + 4 * 12001, 100 * 1024 + 4 * 12002,
                         100 * 1024 + 4 * 12003 + 1};
  for (int c = 10; c < 14; ++c) five->rposns[4][c] = bottoms[c - 10];
  fillinscaleofslms(5);
  EXPECT_EQ(five->spacing, 12002);  // 12001.5 rounded
  stavelinemodel* four = handmodel(2, 4, 10, 90, 150 * 1024, 10240);
  fillinscaleofslms(4);
  EXPECT_EQ(four->spacing, 10240);
  // One-line models take the mean of the others with a prior of 20 pixels.
  fillinscaleofslms(1);
  EXPECT_EQ(one->spacing, 14241);  // (20480 + 12002 + 10240) / 3 rounded
  EXPECT_BREAKS_CHECK(fillinscaleofslms(0));
  EXPECT_BREAKS_CHECK(fillinscaleofslms(7));
}

TEST_F(FindStavModels, RunMatchingBounds) {
  // Line at row 10 (10240), thickness 2048, deviation 512, tolerance 100.
  const int R = 10240, t = 2048, s = 512, tol = 100;
  // top: R - 1024 - 1024 - 100 <= 1024 top <= R + 1024
  EXPECT_FALSE(findstav_topmatchesline(7, R, t, s, tol));   // 7168 < 8092
  EXPECT_TRUE(findstav_topmatchesline(8, R, t, s, tol));    // 8192
  EXPECT_TRUE(findstav_topmatchesline(11, R, t, s, tol));   // 11264 = R + 1024
  EXPECT_FALSE(findstav_topmatchesline(12, R, t, s, tol));
  EXPECT_TRUE(findstav_topmatchesline(8, R, t, s, 0));      // 8192 = R - 2048
  EXPECT_FALSE(findstav_topmatchesline(8, R + 1, t, s, 0));
  // end: R - 1024 <= 1024 end <= R + 1024 + 1024 + 100
  EXPECT_FALSE(findstav_endmatchesline(8, R, t, s, tol));
  EXPECT_TRUE(findstav_endmatchesline(9, R, t, s, tol));
  EXPECT_TRUE(findstav_endmatchesline(12, R, t, s, tol));   // 12288 <= 12388
  EXPECT_FALSE(findstav_endmatchesline(13, R, t, s, tol));
  EXPECT_FALSE(findstav_endmatchesline(12, R - 1, t, s, 0));
}

// ---- the table of models: removing a model, its room, the line-count check ----

TEST_F(FindStavModels, RemovingAModelMovesTheLaterOnesUp) {
  bitmap b(100, 200);
  b.set(5, 5);
  ASSERT_EQ(setuppage(b), nullptr);
  int before = heapmem_blocksinuse();
  handmodel(0, 5, 10, 90, 20 * 1024, 10240);
  handmodel(1, 4, 10, 90, 80 * 1024, 10240);
  handmodel(2, 3, 10, 90, 140 * 1024, 10240);
  ASSERT_EQ(nofstavelinemodels, 3);
  EXPECT_EQ(heapmem_blocksinuse(), before + 3);
  removestavemodel(1);
  EXPECT_EQ(heapmem_blocksinuse(), before + 2);
  ASSERT_EQ(nofstavelinemodels, 2);
  EXPECT_EQ(stavelinemodels[1].noflines, 3);
  EXPECT_EQ(stavelinemodels[1].rposns[0][50], 140 * 1024);
  EXPECT_EQ(stavelinemodels[2].noflines, 0);
  EXPECT_EQ(stavelinemodels[2].rposns[0], nullptr);
  EXPECT_BREAKS_CHECK(removestavemodel(2));
  EXPECT_BREAKS_CHECK(removestavemodel(-1));
  findstav_tidyupmodels();
  EXPECT_EQ(nofstavelinemodels, 0);
  EXPECT_EQ(heapmem_blocksinuse(), before);
}

// The 390th model slot is never used: a page with more candidate staves keeps the first 389.
// The candidates are handed to the model maker as the element pass leaves them (one cluster of
// clumps per candidate stave); a page of 395 one-line candidates keeps the first 389, and a later
// pass finds the table full.
TEST_F(FindStavModels, AtMost389Models) {
  const int lines = 395;
  bitmap b(120, 30 + 6 * lines);
  for (int k = 0; k < lines; ++k) b.fill(10 + 6 * k, 20, 12 + 6 * k, 100);
  ASSERT_EQ(setuppage(b), nullptr);
  std::vector<svclump> clumps(lines);
  auto handcandidates = [&] {
    merger_init();
    for (int k = 0; k < lines; ++k) {
      svelement e{};
      e.noflines = 1;
      e.lines[0][0] = 10 + 6 * k;
      e.lines[0][1] = 12 + 6 * k;
      e.column = 20;
      clumps[k].first = e;
      e.column = 99;
      clumps[k].last = e;
      clumps[k].nofelements = 80;
      merger_addcluster(&clumps[k]);
    }
    // No joins: every clump stays a candidate of its own.
    merger_merge([](mergecluster*, mergecluster*) { return INT_MAX; }, [](mergecluster*, mergecluster*) {},
                 [](mergecluster* c) { return grangeposn{20, static_cast<svclump*>(c->info)->first.lines[0][0]}; },
                 [](mergecluster*) { return geombox{0, 0, 1, 1}; }, nullptr, 4, 32, 0);
  };
  int candidates = 0;
  ASSERT_EQ(environ_guard([&] {
              handcandidates();
              candidates = merger_getnofclusters();
              findstav_makemodels(1);
            }),
            nullptr);
  EXPECT_EQ(candidates, lines);
  EXPECT_EQ(nofstavelinemodels, findstav_maxmodels);
  EXPECT_EQ(findstav_maxmodels, 389);
  EXPECT_EQ(stavelinemodels[389].noflines, 0);
  EXPECT_EQ(stavelinemodels[389].rposns[0], nullptr);
  EXPECT_EQ(stavelinemodels[0].spacing, 20480);
  EXPECT_EQ(merger_getnofclusters(), 0);
  // A second pass with the table full makes nothing.
  ASSERT_EQ(environ_guard([&] {
              handcandidates();
              findstav_makemodels(1);
            }),
            nullptr);
  EXPECT_EQ(nofstavelinemodels, findstav_maxmodels);
  EXPECT_EQ(stavelinemodels[389].rposns[0], nullptr);
}

TEST_F(FindStavModels, LineCountOutOfRangeBreaksACheck) {
  bitmap b(100, 50);
  b.set(5, 5);
  ASSERT_EQ(setuppage(b), nullptr);
  EXPECT_BREAKS_CHECK(findstav_refinemodels(0));
  EXPECT_BREAKS_CHECK(findstav_refinemodels(7));
  EXPECT_BREAKS_CHECK(findstav_makemodels(7));
}

}  // namespace
