// Shape grids cut from a small 1-bit page, their scores against 8 x 8 templates, the column probes
// and the search-box shrinker.
#include <gtest/gtest.h>

#include "reading/ShapeComparison.h"
#include "reading/SymbolTemplates.h"
#include "support/Raster1.h"

namespace {

// A grid starts with two header bytes, then packs two 4-bit cells per byte in row order: the even
// cell in the low half, the odd cell in the high half. Cell 5, for instance, is the high half of
// grid[4].
int Cell(const uint8_t* grid, int k) { return k & 1 ? grid[2 + k / 2] >> 4 : grid[2 + k / 2] & 15; }

// The cells of step 3's general rule, computed point by point from the scale table's rule.
std::vector<int> GeneralCells(raster::Raster1& img, int x0, int y0, int w, int h, int cols,
                              int rows, int cellW, int cellH, int xStep, int yStep) {
  std::vector<int> cells;
  for (int k = 0; k < cols * rows; ++k) {
    const int col = k % cols, row = k / cols;
    int count = 0;
    // Sample points lie on a 64 x 64 lattice laid over the box, so cols * cellW and rows * cellH
    // must each be 64. The division rounds down, keeping points inside the box: with w = 20, kx =
    // 62 reads column 19.
    for (int ky = cellH * row; ky < cellH * (row + 1); ky += yStep)
      for (int kx = cellW * col; kx < cellW * (col + 1); kx += xStep)
        count += img.ink(x0 + kx * w / 64, y0 + ky * h / 64);
    // A cell has only four bits, and an 8 x 8 cell sampled at every second point can count 16.
    cells.push_back(std::min(count, 15));
  }
  return cells;
}

class ShapeComparisonTest : public ::testing::Test {
 protected:
  void SetUp() override { img.install(); }
  raster::Raster1 img{200, 120};
};

TEST_F(ShapeComparisonTest, ScaleTableRows) {
  // The table holds 256 rows of 64 bytes, entry j of row s being s * j / 64, then from byte 16384
  // a coarser block of 32 per row that takes every second entry. Its last value is thus 62 * 255 /
  // 64 = 247.
  const uint8_t* t = ScaleFactorTable();
  EXPECT_EQ(t[255 * 64 + 63], 251);  // 63 * 255 / 64
  EXPECT_EQ(t[16384 + 255 * 32 + 31], 247);
  for (int s : {1, 17, 200, 255})
    for (int j = 0; j < 32; ++j) EXPECT_EQ(t[16384 + s * 32 + j], t[s * 64 + 2 * j]) << s << j;
}

TEST_F(ShapeComparisonTest, FastPathsEqualTheGeneralRule) {
  img.dot(40, 40, 9);
  img.fill(60, 20, 63, 90);
  img.slanted(20, 70, 70, 20, 3);
  struct Case { int w, h, rows, cellH, yStep; } cases[] = {
      {20, 20, 8, 8, 2}, {33, 17, 8, 8, 2}, {50, 70, 16, 4, 1}, {7, 40, 16, 4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w * 1000 + c.h);
    uint8_t grid[2 + 64] = {};
    // Column arguments other than 8 are ignored by the fixed paths.
    convertSymbol(img.data(), 25, 22, c.w, c.h, img.widthWordsMinus1(), 16, c.rows, 3, 3, 5, 5,
                  grid);
    const auto want = GeneralCells(img, 25, 22, c.w, c.h, 8, c.rows, 8, c.cellH, 2, c.yStep);
    for (int k = 0; k < 8 * c.rows; ++k) EXPECT_EQ(Cell(grid, k), want[k]) << k;
  }
  // The general path for another size.
  const auto want = GeneralCells(img, 25, 22, 40, 60, 16, 32, 4, 2, 1, 1);
  // 16 x 32 cells at two per byte need 256 bytes after the header. Each cell has only 4 x 2 sample
  // points here, so the cap of 15 never comes into play.
  uint8_t tall[2 + 256] = {};
  convertSymbol(img.data(), 25, 22, 40, 60, img.widthWordsMinus1(), 16, 32, 4, 2, 1, 1, tall);
  for (int k = 0; k < 16 * 32; ++k) ASSERT_EQ(Cell(tall, k), want[k]) << k;
}

TEST_F(ShapeComparisonTest, FullCellsSaturateAndOversizedSpansStayEmpty) {
  img.fill(0, 0, 199, 119);
  uint8_t grid[2 + 32];
  convertSymbol(img.data(), 0, 0, 16, 16, img.widthWordsMinus1(), 8, 8, 8, 8, 2, 2, grid);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(Cell(grid, k), 15);  // 16 ink points, held at 15
  // The grid still holds the 15s of the call before, so the zeros show that a span of 300, past
  // the table's last row of 255, clears the cells instead of leaving them.
  convertSymbol(img.data(), 0, 0, 300, 16, img.widthWordsMinus1(), 8, 8, 8, 8, 2, 2, grid);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(Cell(grid, k), 0);
}

// A 40-byte template record whose grid is `grid`'s cells with header penalty p.
std::vector<uint8_t> Record(const uint8_t* grid, int p, int code = 129, uint8_t byte3 = 0) {
  // The cells start at byte 8 and the penalty sits in the high half of byte 6. Scoring is given
  // the address of byte 6, so the record's cells line up with those of a sample grid behind its
  // two header bytes.
  std::vector<uint8_t> r(kRecord8x8Bytes, 0);
  r[0] = uint8_t(code);
  r[3] = byte3;
  r[6] = uint8_t(p << 4);
  std::copy(grid + 2, grid + 34, r.begin() + 8);
  return r;
}

TEST_F(ShapeComparisonTest, FlatSymbolScores) {
  uint8_t a[34] = {}, b[34] = {};
  // Every third cell gets the value 9, which puts ink in both low and high halves.
  for (int k = 0; k < 64; k += 3) a[2 + k / 2] |= uint8_t(k & 1 ? 9 << 4 : 9);
  struct Case { const char* what; int p; bool same; int score; } cases[] = {
      {"identical, no penalty", 0, true, 104},
      {"identical, penalty 4", 4, true, 100},
      {"template ink against an empty sample", 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = Record(a, c.p);
    EXPECT_EQ(MCShapeSimilarityFS(c.same ? a : b, r.data() + 6), c.score);
  }
  const auto empty = Record(b, 0);
  EXPECT_EQ(MCShapeSimilarityFS(a, empty.data() + 6), 0);  // nothing inked to compare
}

TEST_F(ShapeComparisonTest, MultipleVariantSearchStops) {
  uint8_t a[34] = {}, near[34] = {};
  for (int k = 0; k < 64; ++k) a[2 + k / 2] |= uint8_t(k & 1 ? 8 << 4 : 8);
  for (int k = 0; k < 64; ++k) near[2 + k / 2] = a[2 + k / 2];
  for (int k = 0; k < 32; ++k) near[2 + k / 2] = 0;  // four rows blank: a lower score
  const int nearScore = MCShapeSimilarityFS(a, Record(near, 0).data() + 6);
  // The "later variant better" row depends on this: a first score of 94 or more would end the
  // search before the identical second variant is reached.
  ASSERT_LT(nearScore, 94);
  ASSERT_GT(nearScore, 0);
  // Lays three variants end to end, the poor match first. A value of 8 in byte 3 confines the
  // search to the first one.
  auto symbol = [&](bool firstOnly) {
    std::vector<uint8_t> s;
    for (const uint8_t* g : {near, a, a}) {
      const auto r = Record(g, 0, 129, firstOnly ? 8 : 0);
      s.insert(s.end(), r.begin(), r.end());
    }
    return s;
  };
  struct Case { const char* what; bool firstOnly; int minimum; int good; int result; } cases[] = {
      {"later variant better", false, 0, 94, 104},
      {"first below the minimum", false, nearScore + 1, 94, nearScore},
      {"first variant only", true, 0, 94, nearScore},
      {"first already good", false, 0, nearScore, nearScore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ShapeSimilarityMultipleFS(a, symbol(c.firstOnly).data(), c.good, c.minimum),
              c.result);
  }
}

TEST_F(ShapeComparisonTest, ColumnProbes) {
  const int counts[] = {3, 7, 7, 2};
  for (int c = 0; c < 4; ++c) img.fill(50 + c, 10, 50 + c, 10 + counts[c] - 1);
  int offset = -1;
  // The score is the fullest column's ink as a percentage of the box height, 7 of 10 rows giving
  // 70. Columns 1 and 2 tie, and the leftmost is reported.
  EXPECT_EQ(verticalLines(img.data(), img.widthWordsMinus1(), 50, 10, 4, 10, &offset), 70);
  EXPECT_EQ(offset, 1);
  // This probe scores blank rows instead: column 3 has 2 inked rows of 10, leaving 80.
  EXPECT_EQ(verticalLinesW(img.data(), img.widthWordsMinus1(), 50, 10, 4, 10, &offset), 80);
  EXPECT_EQ(offset, 3);
  EXPECT_EQ(verticalLines(img.data(), img.widthWordsMinus1(), 100, 10, 4, 10, &offset), 0);
  EXPECT_EQ(offset, 0);
  // Rows and columns off the page are not counted; an empty box reads nothing.
  img.fill(198, 0, 199, 4);
  // Rows -5 to 4 are asked for and only 0 to 4 exist, yet the five inked rows are still divided by
  // the full height of 10. Offset 1 is page column 198.
  EXPECT_EQ(verticalLines(img.data(), img.widthWordsMinus1(), 197, -5, 10, 10, &offset), 50);
  EXPECT_EQ(offset, 1);
  EXPECT_EQ(verticalLines(img.data(), img.widthWordsMinus1(), 50, 10, 4, 0, &offset), 0);
}

TEST_F(ShapeComparisonTest, SearchBoundaryShrinksToTheInk) {
  struct Case { const char* what; std::vector<std::array<int, 4>> ink;
                std::array<int, 4> box, result; } cases[] = {
      {"one pixel", {{70, 40, 70, 40}}, {50, 20, 100, 80}, {70, 40, 70, 40}},
      {"two blobs", {{60, 30, 62, 33}, {90, 50, 91, 70}}, {50, 20, 100, 80}, {60, 30, 91, 70}},
      {"no ink", {}, {50, 20, 100, 80}, {100, 80, 100, 80}},
      {"box beyond the page", {{199, 119, 199, 119}}, {150, 100, 400, 300}, {199, 119, 199, 119}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row needs a blank page, or ink from the row before would widen the result.
    img = raster::Raster1(200, 120);
    for (const auto& b : c.ink) img.fill(b[0], b[1], b[2], b[3]);
    // The corners are inclusive and are overwritten in place. Without ink the first corner ends up
    // on the second, so an empty box looks like a single pixel at (100, 80).
    int x0 = c.box[0], y0 = c.box[1], x1 = c.box[2], y1 = c.box[3];
    getSearchBoundary(img.data(), img.widthWordsMinus1(), &x0, &y0, &x1, &y1, nullptr, 0);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::array<int, 4>{x0, y0, x1, y1}), c.result);
  }
}

}  // namespace
