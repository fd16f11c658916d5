// Ledger-line finder: the nearest line on each side of a five-line stave, the outward search, the
// support test that drops solid blobs, and the erasing that keeps symbols crossing the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Code/Vendrel/findledg.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findstav.h"
#include "Code/Vendrel/heapmem.h"
#include "Code/Vendrel/lnheadpt.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

// A stave of spacing 10 on a 300 x 260 page: lines two pixels thick at rows 100 + 10 i (the
// model's rows 101 ... 141). Ledger lines belong at rows 90, 80, ... above and 150, 160, ...
// below (their lower pixel at the ideal row plus one).
constexpr int stavetop = 100;
constexpr int spacing = 10;

class LedgerLineTest : public StaveTest {
 protected:
  void TearDown() override {
    findledg_tidyup();
    findscal_setdominant(0);
    StaveTest::TearDown();
  }

  void findon(bitmap& b, int nlines = 5) {
    drawstave(b, stavetop, 30, 270, nlines, spacing, 2);
    ASSERT_EQ(setuppage(b), nullptr);
    stafflinethickness = 2048;
    findscal_setdominant(spacing * 1024);
    addflatmodel(stavetop * 1024 + 512, spacing * 1024, nlines, 30, 270);
    lnheadpt_init();
    ASSERT_EQ(environ_guard([] { findledg_find(); }), nullptr);
  }

  // A ledger line two pixels thick whose lower pixel is on the given row.
  static void drawledger(bitmap& b, int row, int left, int right) { b.fill(row - 1, left, row + 1, right); }

  // Positions of the lines found, in order.
  static std::vector<int> positions() {
    std::vector<int> v;
    for (int i = 0; i < findledg_nofllines(); ++i) v.push_back(findledg_getllinevertposn(i).position);
    return v;
  }
};

TEST_F(LedgerLineTest, NearestLinesAboveAndBelow) {
  bitmap b(300, 260);
  drawledger(b, 151, 120, 136);
  drawledger(b, 91, 200, 216);
  findon(b);
  ASSERT_EQ(findledg_nofllines(), 2);
  // Below first, then above.
  EXPECT_EQ(positions(), (std::vector<int>{6, -6}));
  EXPECT_EQ(findledg_getrposn(0), 150);
  EXPECT_EQ(findledg_getleftposn(0), 120);
  EXPECT_EQ(findledg_getrightposn(0), 136);
  EXPECT_EQ(findledg_getcomparablecost(0), 500);
  findledg_vertposn v = findledg_getllinevertposn(1);
  EXPECT_EQ(v.row, 90);
  EXPECT_EQ(v.stave, 0);
  EXPECT_EQ(findledg_getleftposn(1), 200);
  EXPECT_EQ(findledg_getrightposn(1), 216);
  // Search settings from the spacing: 30%, 400%, 60%.
  EXPECT_EQ(llcandsearchrange, 3);
  EXPECT_EQ(llcandsearchboxhalfwidth, 40);
  EXPECT_EQ(llcandsearchboxheight, 6);

  // Ends in the point index: type 2 at the left, 3 at the right.
  int* out = nullptr;
  EXPECT_EQ(lnheadpt_search(2, 120, 150, 121, 151, &out), 1);
  EXPECT_EQ(out[0], 0);
  heapmem_free(&out);
  EXPECT_EQ(lnheadpt_search(3, 216, 90, 217, 91, &out), 1);
  EXPECT_EQ(out[0], 1);
  heapmem_free(&out);
  findledg_remove(0);
  EXPECT_EQ(lnheadpt_search(2, 0, 0, 300, 260, &out), 1);
  heapmem_free(&out);

  EXPECT_BREAKS_CHECK(findledg_getrposn(2));
  EXPECT_BREAKS_CHECK(findledg_getllinevertposn(-1));
  EXPECT_BREAKS_CHECK(findledg_eraselline(2));
  findledg_tidyup();
  findledg_tidyup();
  EXPECT_EQ(findledg_nofllines(), 0);
  EXPECT_EQ(llcandsearchrange, 0);
}

TEST_F(LedgerLineTest, ThickLineSeenAtSeveralOffsetsIsOneLine) {
  bitmap b(300, 260);
  b.fill(149, 120, 153, 140);  // four rows thick
  findon(b);
  ASSERT_EQ(findledg_nofllines(), 1);
  EXPECT_EQ(positions(), (std::vector<int>{6}));
  EXPECT_NEAR(findledg_getrposn(0), 151, 1);
}

TEST_F(LedgerLineTest, RunsOnlyChainAcrossNeighbouringOffsets) {
  // Two thin lines six rows apart, both within the search range of the first ledger line: their
  // runs are seen at offsets -3, -2 and 2, 3, which do not chain into one line.
  bitmap b(300, 260);
  b.fill(148, 120, 149, 140);
  b.fill(154, 120, 155, 140);
  findon(b);
  std::vector<int> rows;
  for (int i = 0; i < findledg_nofllines(); ++i)
    if (findledg_getllinevertposn(i).position == 6) rows.push_back(findledg_getrposn(i));
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<int>{148, 154}));
}

TEST_F(LedgerLineTest, OutwardSearchStopsAfterTheSixthLine) {
  bitmap b(300, 260);
  for (int k = 1; k <= 7; ++k) drawledger(b, 141 + 10 * k, 120, 136);
  findon(b);
  EXPECT_EQ(positions(), (std::vector<int>{6, 8, 10, 12, 14, 16}));
  // Each further line is searched over its parent's columns widened a little.
  for (int i = 0; i < findledg_nofllines(); ++i) {
    EXPECT_EQ(findledg_getrposn(i), 150 + 10 * i) << i;
    EXPECT_EQ(findledg_getleftposn(i), 120) << i;
  }
}

TEST_F(LedgerLineTest, OutwardSearchStaysNearTheLineFound) {
  bitmap b(300, 260);
  drawledger(b, 91, 120, 136);
  drawledger(b, 81, 120, 136);  // above the first
  drawledger(b, 81, 200, 216);  // a second line with no first line under it
  findon(b);
  EXPECT_EQ(positions(), (std::vector<int>{-6, -8}));
  EXPECT_EQ(findledg_getleftposn(1), 120);
}

TEST_F(LedgerLineTest, StavesOfOtherThanFiveLinesGetNone) {
  for (int n : {4, 6, 3}) {
    SCOPED_TRACE(n);
    bitmap b(300, 260);
    drawledger(b, 101 + 10 * n, 120, 136);
    drawledger(b, 91, 120, 136);
    findon(b, n);
    EXPECT_EQ(findledg_nofllines(), 0);
    findledg_tidyup();
    findstav_tidyup();
    tidyengine();  // the next stave on a new page
  }
}

TEST_F(LedgerLineTest, SolidBlockIsNotALine) {
  // Black all through the rows searched: no line has white above and below it there. The top
  // edge of a tall block is sharp, but no column holds a run enclosed by white.
  for (int top : {143, 150}) {
    SCOPED_TRACE(top);
    bitmap b(300, 260);
    b.fill(top, 120, 175, 140);
    findon(b);
    EXPECT_EQ(findledg_nofllines(), 0);
    findledg_tidyup();
    findstav_tidyup();
    tidyengine();
  }
}

TEST_F(LedgerLineTest, ShortRunsAreNotCandidates) {
  bitmap b(300, 260);
  drawledger(b, 151, 120, 129);  // nine columns, under one spacing
  drawledger(b, 91, 200, 210);   // ten columns
  findon(b);
  EXPECT_EQ(positions(), (std::vector<int>{-6}));
}

TEST_F(LedgerLineTest, ErasingKeepsSymbolsThatCrossTheLine) {
  bitmap b(300, 260);
  drawledger(b, 151, 120, 140);
  b.fill(130, 125, 180, 126);  // a stem through the line
  b.fill(152, 132, 154, 134);  // a short mark under the line, within the erasing reach
  b.fill(152, 136, 159, 138);  // a longer one going on past it
  findon(b);
  ASSERT_EQ(findledg_nofllines(), 1);
  ASSERT_EQ(findledg_getrposn(0), 150);
  findledg_eraselline(0);
  for (int c = 120; c < 140; ++c) {
    SCOPED_TRACE(c);
    int left = onebpp_blackincol(c, 143, 170);
    if (c == 125)
      EXPECT_EQ(left, 27);  // the stem keeps every pixel
    else if (c == 136 || c == 137)
      EXPECT_EQ(left, 8);  // the line's upper row goes; its lower row and the mark stay
    else
      EXPECT_EQ(left, 0);  // the line, and the short mark with it
  }
  // The stave's lines are untouched.
  EXPECT_EQ(onebpp_blackinrow(141, 30, 270), 240);
}

TEST_F(LedgerLineTest, ErasingKeepsAHeadResting) {
  // A blob sitting on the line and reaching up past the erasing reach keeps its pixels.
  bitmap b(300, 260);
  drawledger(b, 151, 120, 140);
  b.fill(143, 128, 150, 134);
  findon(b);
  ASSERT_EQ(findledg_nofllines(), 1);
  ASSERT_EQ(findledg_getrposn(0), 150);
  findledg_eraselline(0);
  EXPECT_EQ(onebpp_blackinrect(143, 128, 150, 134), 42);  // the blob stays
  EXPECT_EQ(onebpp_blackinrect(150, 120, 152, 140), 0);   // the line goes
}

}  // namespace
