// Edge-direction feature vectors, their tables and distance, and the size features of music
// symbols.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "Code/Vendrel/edgefeat.h"
#include "Code/Vendrel/musfeat.h"
#include "engine/EngineTest.h"

namespace enginetest {
namespace {

class EdgeFeatTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(edgefeat_init(), nullptr);
  }
};

// A width x height image, row-major, 1 = ink.
struct image {
  int width;
  int height;
  std::vector<std::uint8_t> px;
  image(int w, int h) : width(w), height(h), px(static_cast<std::size_t>(w) * h, 0) {}
  void fill(int r0, int c0, int r1, int c1) {
    for (int r = r0; r < r1; ++r)
      for (int c = c0; c < c1; ++c) px[static_cast<std::size_t>(r) * width + c] = 1;
  }
  std::uint8_t at(int r, int c) const { return px[static_cast<std::size_t>(r) * width + c]; }
  image mirroredleftright() const {
    image m(width, height);
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) m.px[static_cast<std::size_t>(r) * width + c] = at(r, width - 1 - c);
    return m;
  }
  image mirroredtopbottom() const {
    image m(width, height);
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) m.px[static_cast<std::size_t>(r) * width + c] = at(height - 1 - r, c);
    return m;
  }
};

struct vectors {
  std::uint8_t main[edgefeat_mainlength];
  std::uint8_t fast[edgefeat_fastlength];
  std::uint8_t veryfast[edgefeat_veryfastlength];
};

vectors featuresof(const image& im) {
  vectors v{};
  edgefeat_features(v.main, v.fast, v.veryfast, im.px.data(), im.width, im.height);
  return v;
}

// Axis (low) or diagonal (high) block sums of a bin over row blocks r0..r1 and column blocks
// c0..c1 of the last call.
int blocksum(int bin, bool diagonal, int r0, int r1, int c0, int c1) {
  const std::uint32_t* b = edgefeat_blocks(bin);
  int s = 0;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) s += static_cast<int>(diagonal ? b[8 * r + c] >> 16 : b[8 * r + c] & 0xFFFF);
  return s;
}

TEST_F(EdgeFeatTest, TablesFollowTheirFormulas) {
  // Spread-distance table: s = sqrt((i/2)^2 + 9), capped log-likelihood of a difference j.
  auto vardist = [](int i, int j) {
    double s = std::sqrt((i / 2.0) * (i / 2.0) + 9.0);
    double j4 = std::pow(j, 4.0);
    double g = j4 > 12100.0 * std::pow(s, 4.0) ? 27.5 : j * j / (2.0 * (j4 / (12100.0 * s * s) + s * s));
    return static_cast<int>(std::floor(std::min(8.0 * (std::log(s) + g), 255.4) + 0.5));
  };
  EXPECT_EQ(edgefeat_vardist(0, 0), 9);  // 8 ln 3 = 8.79
  for (auto [i, j] : std::vector<std::pair<int, int>>{
           {0, 0}, {10, 5}, {255, 255}, {0, 255}, {0, 40}, {3, 60}, {40, 200}, {128, 17}, {255, 0}})
    EXPECT_EQ(edgefeat_vardist(i, j), vardist(i, j)) << i << "," << j;
  // A large difference under a tight spread is cut off at 27.5.
  EXPECT_EQ(edgefeat_vardist(0, 255), 229);  // 8 (ln 3 + 27.5)
  // Costs grow with the difference and a wider spread costs more at zero difference.
  for (int j = 1; j < 60; ++j) EXPECT_GE(edgefeat_vardist(20, j), edgefeat_vardist(20, j - 1));
  EXPECT_GT(edgefeat_vardist(200, 0), edgefeat_vardist(0, 0));

  // Gradient split.
  auto magangs = [](int a, int b, int* axis, int* diag) {
    double big = std::max(a, b), small = std::min(a, b);
    double r = std::hypot(a, b) / (225.0 * std::sqrt(2.0));
    double f = std::atan2(small, big) / (M_PI / 4);
    *axis = static_cast<int>((1 - f) * r * 255);
    *diag = static_cast<int>(f * r * 255);
  };
  struct split {
    int a, b, axis, diag;
  };
  for (split e : {split{0, 0, 0, 0}, split{225, 0, 180, 0}, split{0, 225, 180, 0}, split{100, 100, 0, 113},
                  split{225, 225, 0, 254}}) {
    int axis = -1, diag = -1;
    edgefeat_magangs(e.a, e.b, &axis, &diag);
    EXPECT_EQ(axis, e.axis) << e.a << "," << e.b;
    EXPECT_EQ(diag, e.diag) << e.a << "," << e.b;
  }
  for (auto [a, b] : std::vector<std::pair<int, int>>{{3, 7}, {7, 3}, {150, 40}, {1, 200}, {60, 61}}) {
    int axis = -1, diag = -1, wantaxis = 0, wantdiag = 0;
    edgefeat_magangs(a, b, &axis, &diag);
    magangs(a, b, &wantaxis, &wantdiag);
    EXPECT_EQ(axis, wantaxis) << a << "," << b;
    EXPECT_EQ(diag, wantdiag) << a << "," << b;
  }

  // Feature mapping: round(0.5 v^0.75), at most 255.
  EXPECT_EQ(edgefeat_mainfmapping(0), 0);
  EXPECT_EQ(edgefeat_mainfmapping(1), 1);
  EXPECT_EQ(edgefeat_mainfmapping(16), 4);
  EXPECT_EQ(edgefeat_mainfmapping(4095), 255);
  for (int v : {2, 100, 1000, 2047, 3000})
    EXPECT_EQ(edgefeat_mainfmapping(v), static_cast<int>(std::floor(0.5 * std::pow(v, 0.75) + 0.5))) << v;
}

TEST_F(EdgeFeatTest, EmptyImageGivesZeroVectors) {
  for (auto [w, h] : std::vector<std::pair<int, int>>{{20, 30}, {1, 1}, {499, 499}, {0, 0}, {0, 10}}) {
    image im(w, h);
    vectors v;
    std::fill(std::begin(v.main), std::end(v.main), 77);
    std::fill(std::begin(v.fast), std::end(v.fast), 77);
    std::fill(std::begin(v.veryfast), std::end(v.veryfast), 77);
    edgefeat_features(v.main, v.fast, v.veryfast, im.px.data(), w, h);
    for (int i = 0; i < edgefeat_mainlength; ++i) ASSERT_EQ(v.main[i], 0) << w << "x" << h << " " << i;
    for (int i = 0; i < edgefeat_fastlength; ++i) ASSERT_EQ(v.fast[i], 0) << i;
    for (int i = 0; i < edgefeat_veryfastlength; ++i) ASSERT_EQ(v.veryfast[i], 0) << i;
  }
}

TEST_F(EdgeFeatTest, SamplingCountsInkAtNinePointsPerCell) {
  std::uint8_t main[edgefeat_mainlength];
  // A solid image fills the 26 x 26 cells inside the border of 3 with 9 each.
  for (auto [w, h] : std::vector<std::pair<int, int>>{{40, 50}, {1, 1}, {7, 300}, {499, 13}}) {
    image solid(w, h);
    solid.fill(0, 0, h, w);
    edgefeat_features(main, nullptr, nullptr, solid.px.data(), w, h);
    const std::uint8_t* g = edgefeat_scaledimage();
    for (int r = 0; r < 32; ++r)
      for (int c = 0; c < 32; ++c) {
        bool inside = r >= 3 && r <= 28 && c >= 3 && c <= 28;
        ASSERT_EQ(g[r * 32 + c], inside ? 9 : 0) << w << "x" << h << " cell " << r << "," << c;
      }
    // Without a border the whole grid is covered.
    edgefeat_borderlessfeatures(main, solid.px.data(), w, h);
    g = edgefeat_scaledimage();
    for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(g[i], 9) << w << "x" << h << " cell " << i;
  }
  // At 26 pixels one pixel is one cell; a pixel of 0xFF counts as ink like 1.
  image dot(26, 26);
  dot.px[5 * 26 + 20] = 0xFF;
  edgefeat_features(main, nullptr, nullptr, dot.px.data(), 26, 26);
  const std::uint8_t* g = edgefeat_scaledimage();
  for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(g[i], i == 8 * 32 + 23 ? 9 : 0) << i;
  // At 52 pixels a cell spans two: its samples fall on pixel rows 2j + {0, 1, 1} (the centre and
  // the lower third are in the second row), so a single ink row adds 3 or 6 to its cell.
  image rows(52, 52);
  rows.fill(10, 0, 11, 52);  // pixel row 10: first row of cell 5 (grid row 8), its upper sample
  edgefeat_features(main, nullptr, nullptr, rows.px.data(), 52, 52);
  g = edgefeat_scaledimage();
  for (int c = 3; c <= 28; ++c) EXPECT_EQ(g[8 * 32 + c], 3) << c;
  rows = image(52, 52);
  rows.fill(11, 0, 12, 52);  // the second row of the same cell: centre and lower sample
  edgefeat_features(main, nullptr, nullptr, rows.px.data(), 52, 52);
  g = edgefeat_scaledimage();
  for (int c = 3; c <= 28; ++c) EXPECT_EQ(g[8 * 32 + c], 6) << c;
  // At 156 pixels a cell spans six and its samples lie one third of a cell (2 pixels) either
  // side of its centre: pixel rows 6j + {1, 3, 5}. Ink on every row 6j + 5 (or column, in the
  // transposed image; 26 pixels the other way put all three samples on one pixel) adds 3 to
  // every cell.
  image stripes(26, 156), transposed(156, 26);
  for (int j = 0; j < 26; ++j) {
    stripes.fill(6 * j + 5, 0, 6 * j + 6, 26);
    transposed.fill(0, 6 * j + 5, 26, 6 * j + 6);
  }
  for (const image* im : {&stripes, &transposed}) {
    edgefeat_features(main, nullptr, nullptr, im->px.data(), im->width, im->height);
    g = edgefeat_scaledimage();
    for (int r = 3; r <= 28; ++r)
      for (int c = 3; c <= 28; ++c) ASSERT_EQ(g[r * 32 + c], 3) << im->width << " cell " << r << "," << c;
  }
}

TEST_F(EdgeFeatTest, StrokesPutTheirEnergyIntoTheirEdgeBins) {
  std::uint8_t main[edgefeat_mainlength];
  // A vertical stroke in the middle: left edge (ink to the right, h < 0) bin 3, right edge bin 2.
  image vertical(40, 40);
  vertical.fill(4, 17, 36, 23);
  edgefeat_features(main, nullptr, nullptr, vertical.px.data(), 40, 40);
  int horizontalbins = blocksum(0, false, 0, 7, 0, 7) + blocksum(1, false, 0, 7, 0, 7);
  int verticalbins = blocksum(2, false, 0, 7, 0, 7) + blocksum(3, false, 0, 7, 0, 7);
  EXPECT_GT(verticalbins, 3 * horizontalbins);
  // Left edge in column block 2, right edge in column block 5.
  EXPECT_GT(blocksum(3, false, 0, 7, 2, 2), 4 * blocksum(3, false, 0, 7, 5, 5));
  EXPECT_GT(blocksum(2, false, 0, 7, 5, 5), 4 * blocksum(2, false, 0, 7, 2, 2));
  int feat01 = 0, feat23 = 0;
  for (int i = 0; i < 30; ++i) feat01 += main[i];
  for (int i = 30; i < 54; ++i) feat23 += main[i];
  EXPECT_GT(feat23, 2 * feat01);

  // A horizontal stroke: top edge (ink below, v < 0) bin 1, bottom edge bin 0.
  image horizontal(40, 40);
  horizontal.fill(17, 4, 23, 36);
  edgefeat_features(main, nullptr, nullptr, horizontal.px.data(), 40, 40);
  horizontalbins = blocksum(0, false, 0, 7, 0, 7) + blocksum(1, false, 0, 7, 0, 7);
  verticalbins = blocksum(2, false, 0, 7, 0, 7) + blocksum(3, false, 0, 7, 0, 7);
  EXPECT_GT(horizontalbins, 3 * verticalbins);
  EXPECT_GT(blocksum(1, false, 2, 3, 0, 7), 4 * blocksum(1, false, 4, 5, 0, 7));
  EXPECT_GT(blocksum(0, false, 4, 5, 0, 7), 4 * blocksum(0, false, 2, 3, 0, 7));
  feat01 = feat23 = 0;
  for (int i = 0; i < 30; ++i) feat01 += main[i];
  for (int i = 30; i < 54; ++i) feat23 += main[i];
  EXPECT_GT(feat01, 2 * feat23);

  // A diagonal stroke from top left to bottom right: its upper-right edge has ink below and to
  // the left (v < 0, h >= 0, diagonal bin 1), its lower-left edge ink above and to the right
  // (v >= 0, h < 0, diagonal bin 0); the other diagonal bins stay nearly empty.
  image diagonal(40, 40);
  for (int i = 0; i < 40; ++i)
    for (int d = -3; d <= 3; ++d)
      if (i + d >= 0 && i + d < 40) diagonal.px[static_cast<std::size_t>(i) * 40 + i + d] = 1;
  edgefeat_features(main, nullptr, nullptr, diagonal.px.data(), 40, 40);
  int along = blocksum(0, true, 0, 7, 0, 7) + blocksum(1, true, 0, 7, 0, 7);
  int across = blocksum(2, true, 0, 7, 0, 7) + blocksum(3, true, 0, 7, 0, 7);
  EXPECT_GT(along, 4 * across);
  EXPECT_GT(blocksum(1, true, 0, 7, 0, 7), 0);
  EXPECT_GT(blocksum(0, true, 0, 7, 0, 7), 0);
}

// The block words recomputed from the resampled grid: the [1 4 5 4 1] x [1 4 5 4 1] smoothing
// (rows 0 and 31 left 0), the corner differences at every cell of the block table, magnitudes
// divided by 16 (scaled back to 225 at most, keeping their direction), the split and its bins.
TEST_F(EdgeFeatTest, BlocksHoldTheSplitGradientsOfTheirCells) {
  const int rowfirst[8] = {1, 7, 11, 13, 16, 19, 21, 25}, rowlast[8] = {6, 10, 12, 15, 18, 20, 24, 30};
  const int colfirst[8] = {1, 8, 11, 0, 0, 16, 21, 24}, collast[8] = {7, 10, 15, -1, -1, 20, 23, 30};
  const int weight[5] = {1, 4, 5, 4, 1};
  std::mt19937 rng(5);
  image noisy(37, 29);
  for (auto& p : noisy.px) p = rng() % 4 == 0;
  noisy.fill(5, 3, 12, 30);
  image solid(40, 40);
  solid.fill(0, 0, 40, 40);
  for (bool borderless : {false, true})
    for (const image* im : {&noisy, &solid}) {
      std::uint8_t main[edgefeat_mainlength];
      if (borderless)
        edgefeat_borderlessfeatures(main, im->px.data(), im->width, im->height);
      else
        edgefeat_features(main, nullptr, nullptr, im->px.data(), im->width, im->height);
      const std::uint8_t* g = edgefeat_scaledimage();
      std::vector<int> S(32 * 32, 0);
      for (int r = 1; r <= 30; ++r)
        for (int c = 0; c < 32; ++c)
          for (int dr = -2; dr <= 2; ++dr)
            for (int dc = -2; dc <= 2; ++dc)
              if (r + dr >= 0 && r + dr < 32 && c + dc >= 0 && c + dc < 32)
                S[r * 32 + c] += weight[dr + 2] * weight[dc + 2] * g[(r + dr) * 32 + c + dc];
      std::uint32_t want[4][64] = {};
      for (int rb = 0; rb < 8; ++rb)
        for (int cb = 0; cb < 8; ++cb)
          for (int r = rowfirst[rb]; r <= rowlast[rb]; ++r)
            for (int c = colfirst[cb]; c <= collast[cb]; ++c) {
              int ul = S[(r - 1) * 32 + c - 1], ur = S[(r - 1) * 32 + c + 1];
              int ll = S[(r + 1) * 32 + c - 1], lr = S[(r + 1) * 32 + c + 1];
              int h = ul + ll - ur - lr, v = ul + ur - ll - lr;
              int H = std::abs(h) / 16, V = std::abs(v) / 16, big = std::max(H, V);
              int a = big > 225 ? H * 225 / big : H, b = big > 225 ? V * 225 / big : V;
              int axis = 0, diagonal = 0;
              edgefeat_magangs(a, b, &axis, &diagonal);
              int axisbin = V >= H ? (v >= 0 ? 0 : 1) : (h >= 0 ? 2 : 3);
              int diagbin = v >= 0 ? (h < 0 ? 0 : 2) : (h >= 0 ? 1 : 3);
              want[axisbin][8 * rb + cb] += static_cast<std::uint32_t>(axis);
              want[diagbin][8 * rb + cb] += static_cast<std::uint32_t>(diagonal) << 16;
            }
      for (int bin = 0; bin < 4; ++bin)
        for (int k = 0; k < 64; ++k)
          ASSERT_EQ(edgefeat_blocks(bin)[k], want[bin][k]) << "borderless " << borderless << " " << im->width
                                                            << " bin " << bin << " block " << k;
    }
}

// Every feature is the mapped sum of its group of blocks (checked against the block words of
// the same call).
TEST_F(EdgeFeatTest, FeaturesAreTheMappedBlockGroupSums) {
  struct group {
    int first, last;
  };
  const std::vector<group> c3 = {{0, 1}, {2, 5}, {6, 7}}, r5 = {{0, 0}, {1, 2}, {3, 4}, {5, 6}, {7, 7}},
                           c4 = {{0, 0}, {1, 2}, {5, 6}, {7, 7}}, r3 = {{0, 1}, {2, 5}, {6, 7}},
                           h2 = {{0, 3}, {4, 7}};
  std::mt19937 rng(7);
  image im(61, 45);
  for (auto& p : im.px) p = rng() % 3 == 0;
  im.fill(10, 10, 30, 40);
  vectors v = featuresof(im);
  auto expectgroups = [&](const std::uint8_t* out, int bin, bool diag, const std::vector<group>& rows,
                          const std::vector<group>& cols, bool fast) {
    int k = 0;
    for (group r : rows)
      for (group c : cols) {
        int s = blocksum(bin, diag, r.first, r.last, c.first, c.last);
        int want = fast ? (s > 8159 ? 255 : s / 32) : (s > 4095 ? 255 : edgefeat_mainfmapping(s));
        EXPECT_EQ(out[k], want) << "bin " << bin << (diag ? " diagonal" : "") << " entry " << k;
        ++k;
      }
  };
  expectgroups(v.main + 0, 0, false, r5, c3, false);
  expectgroups(v.main + 15, 1, false, r5, c3, false);
  expectgroups(v.main + 30, 2, false, r3, c4, false);
  expectgroups(v.main + 42, 3, false, r3, c4, false);
  expectgroups(v.main + 54, 2, true, r3, c3, false);
  expectgroups(v.main + 63, 3, true, r3, c3, false);
  expectgroups(v.main + 72, 0, true, r3, c3, false);
  expectgroups(v.main + 81, 1, true, r3, c3, false);
  expectgroups(v.fast + 0, 0, false, r3, h2, true);
  expectgroups(v.fast + 6, 1, false, r3, h2, true);
  expectgroups(v.fast + 12, 2, false, h2, c3, true);
  expectgroups(v.fast + 18, 3, false, h2, c3, true);
  expectgroups(v.fast + 24, 2, true, h2, h2, true);
  expectgroups(v.fast + 28, 3, true, h2, h2, true);
  expectgroups(v.fast + 32, 0, true, h2, h2, true);
  expectgroups(v.fast + 36, 1, true, h2, h2, true);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v.veryfast[i], (v.fast[i] + v.fast[i + 6]) / 2) << i;
  for (int i = 6; i < 12; ++i) EXPECT_EQ(v.veryfast[i], (v.fast[i + 6] + v.fast[i + 12]) / 2) << i;
  // Column blocks 3 and 4 hold no cells.
  for (int bin = 0; bin < 4; ++bin)
    for (int r = 0; r < 8; ++r) {
      EXPECT_EQ(edgefeat_blocks(bin)[8 * r + 3], 0u);
      EXPECT_EQ(edgefeat_blocks(bin)[8 * r + 4], 0u);
    }
  // The very fast vector needs the fast one.
  std::uint8_t veryfast[edgefeat_veryfastlength];
  std::fill(std::begin(veryfast), std::end(veryfast), 77);
  edgefeat_features(v.main, nullptr, veryfast, im.px.data(), im.width, im.height);
  for (std::uint8_t b : veryfast) EXPECT_EQ(b, 77);
}

// Mirroring the image mirrors the grid exactly (one pixel per cell), so the direction bins swap:
// left-right swaps the left and right edge bins (2, 3) and the diagonals 0 <-> 2, 1 <-> 3;
// top-bottom swaps the top and bottom edge bins (0, 1) and the diagonals 0 <-> 3, 1 <-> 2.
TEST_F(EdgeFeatTest, MirroredImagesSwapDirectionBins) {
  std::mt19937 rng(11);
  image im(26, 26);
  for (auto& p : im.px) p = rng() % 2;
  im.fill(3, 2, 9, 20);
  vectors a = featuresof(im);
  vectors lr = featuresof(im.mirroredleftright());
  vectors tb = featuresof(im.mirroredtopbottom());
  int nonzero = 0;
  for (std::uint8_t b : a.main) nonzero += b != 0;
  EXPECT_GT(nonzero, 60);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 3; ++c) {
      // bins 0 and 1: 5 rows x 3 columns
      EXPECT_EQ(a.main[r * 3 + c], lr.main[r * 3 + 2 - c]);
      EXPECT_EQ(a.main[15 + r * 3 + c], lr.main[15 + r * 3 + 2 - c]);
      EXPECT_EQ(a.main[r * 3 + c], tb.main[15 + (4 - r) * 3 + c]);
      EXPECT_EQ(a.main[15 + r * 3 + c], tb.main[(4 - r) * 3 + c]);
    }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      // bins 2 and 3: 3 rows x 4 columns
      EXPECT_EQ(a.main[30 + r * 4 + c], lr.main[42 + r * 4 + 3 - c]);
      EXPECT_EQ(a.main[42 + r * 4 + c], lr.main[30 + r * 4 + 3 - c]);
      EXPECT_EQ(a.main[30 + r * 4 + c], tb.main[30 + (2 - r) * 4 + c]);
      EXPECT_EQ(a.main[42 + r * 4 + c], tb.main[42 + (2 - r) * 4 + c]);
    }
  // diagonals, 3 x 3 each, at 72 (bin 0), 81 (bin 1), 54 (bin 2), 63 (bin 3)
  const int at[4] = {72, 81, 54, 63};
  const int lrbin[4] = {2, 3, 0, 1};
  const int tbbin[4] = {3, 2, 1, 0};
  for (int bin = 0; bin < 4; ++bin)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(a.main[at[bin] + r * 3 + c], lr.main[at[lrbin[bin]] + r * 3 + 2 - c]) << bin;
        EXPECT_EQ(a.main[at[bin] + r * 3 + c], tb.main[at[tbbin[bin]] + (2 - r) * 3 + c]) << bin;
      }
  // The fast vector mirrors the same way (bins 0, 1: 3 rows x 2; bins 2, 3: 2 rows x 3).
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(a.fast[r * 2 + c], lr.fast[r * 2 + 1 - c]);
      EXPECT_EQ(a.fast[r * 2 + c], tb.fast[6 + (2 - r) * 2 + c]);
    }
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(a.fast[12 + r * 3 + c], lr.fast[18 + r * 3 + 2 - c]);
}

TEST_F(EdgeFeatTest, BorderlessFeaturesUseTheWholeGrid) {
  // A frame one pixel wide around a 32 x 32 image: without a border every pixel is one cell, so
  // the frame lies on the grid's outermost cells, which the gradient never centres on; with the
  // border it is mapped inside and its four sides show as edges in all four bins.
  image frame(32, 32);
  frame.fill(0, 0, 1, 32);
  frame.fill(31, 0, 32, 32);
  frame.fill(0, 0, 32, 1);
  frame.fill(0, 31, 32, 32);
  std::uint8_t withborder[edgefeat_mainlength], borderless[edgefeat_mainlength];
  edgefeat_borderlessfeatures(borderless, frame.px.data(), 32, 32);
  const std::uint8_t* g = edgefeat_scaledimage();
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 32; ++c)
      ASSERT_EQ(g[r * 32 + c], r == 0 || r == 31 || c == 0 || c == 31 ? 9 : 0) << r << "," << c;
  edgefeat_features(withborder, nullptr, nullptr, frame.px.data(), 32, 32);
  int sums[2][4] = {};
  for (int bin = 0; bin < 4; ++bin) {
    sums[0][bin] = blocksum(bin, false, 0, 7, 0, 7);
  }
  edgefeat_borderlessfeatures(borderless, frame.px.data(), 32, 32);
  for (int bin = 0; bin < 4; ++bin) sums[1][bin] = blocksum(bin, false, 0, 7, 0, 7);
  for (int bin = 0; bin < 4; ++bin) {
    EXPECT_GT(sums[0][bin], 0) << bin;
    EXPECT_GT(sums[0][bin], sums[1][bin]) << bin;
  }
  EXPECT_FALSE(std::equal(std::begin(withborder), std::end(withborder), std::begin(borderless)));
}

// A solid image without a border fills the whole grid; the smoothing leaves the outermost rows
// 0, so the gradient at rows 1 and 30 is 4050 / 16 = 253, beyond the table's 225: it saturates
// (split 180 + 0 at (0, 225)). Row 2 sees 2 x 9 x 15 x (14 - 15) = -270, 16 (split 12 + 0); the
// rows below are flat. Column block 2 (columns 11 to 15) is far from the sides: h = 0.
TEST_F(EdgeFeatTest, BorderlessSolidImageSaturatesAtTheGridEdge) {
  image solid(40, 40);
  solid.fill(0, 0, 40, 40);
  std::uint8_t main[edgefeat_mainlength];
  ASSERT_EQ(environ_guard([&] { edgefeat_borderlessfeatures(main, solid.px.data(), 40, 40); }), nullptr);
  EXPECT_EQ(edgefeat_blocks(1)[8 * 0 + 2], 5u * (180 + 12));  // top: ink below, v < 0
  EXPECT_EQ(edgefeat_blocks(0)[8 * 7 + 2], 5u * (180 + 12));  // bottom: ink above, v > 0
  EXPECT_EQ(edgefeat_blocks(0)[8 * 0 + 2], 0u);
  EXPECT_EQ(edgefeat_blocks(1)[8 * 7 + 2], 0u);
  for (int bin = 0; bin < 4; ++bin)
    for (int rb = 2; rb <= 5; ++rb) EXPECT_EQ(edgefeat_blocks(bin)[8 * rb + 2], 0u) << bin << " " << rb;
}

TEST_F(EdgeFeatTest, ImagesOf500PixelsBreakTheCheck) {
  std::vector<std::uint8_t> px(500 * 10, 0);
  std::uint8_t main[edgefeat_mainlength];
  EXPECT_BREAKS_CHECK(edgefeat_features(main, nullptr, nullptr, px.data(), 500, 10));
  EXPECT_BREAKS_CHECK(edgefeat_features(main, nullptr, nullptr, px.data(), 10, 500));
  EXPECT_BREAKS_CHECK(edgefeat_borderlessfeatures(main, px.data(), 500, 10));
  EXPECT_EQ(environ_guard([&] { edgefeat_features(main, nullptr, nullptr, px.data(), 499, 10); }), nullptr);
}

TEST_F(EdgeFeatTest, ReferenceDistance) {
  std::mt19937 rng(3);
  std::int32_t words[45];
  std::uint8_t means[90];
  for (int k = 0; k < 45; ++k) {
    std::uint32_t w = rng();
    words[k] = static_cast<std::int32_t>(w);
    means[2 * k] = static_cast<std::uint8_t>(w & 255);
    means[2 * k + 1] = static_cast<std::uint8_t>((w >> 16) & 255);
  }
  int least = edgefeat_minrefdist(words, 45);
  EXPECT_EQ(edgefeat_refdist(means, words, 90), least);
  int byhand = 0;
  for (int k = 0; k < 45; ++k) {
    std::uint32_t w = static_cast<std::uint32_t>(words[k]);
    byhand += edgefeat_vardist((w >> 8) & 255, 0) + edgefeat_vardist(w >> 24, 0);
  }
  EXPECT_EQ(least, byhand);
  // One feature off by j costs the table's difference for that feature's spread.
  for (int f : {0, 1, 37, 89}) {
    std::uint8_t moved[90];
    std::copy(std::begin(means), std::end(means), moved);
    int j = moved[f] >= 128 ? -100 : 100;
    moved[f] = static_cast<std::uint8_t>(moved[f] + j);
    std::uint32_t w = static_cast<std::uint32_t>(words[f / 2]);
    int spread = f % 2 == 0 ? (w >> 8) & 255 : w >> 24;
    EXPECT_EQ(edgefeat_refdist(moved, words, 90), least - edgefeat_vardist(spread, 0) + edgefeat_vardist(spread, 100))
        << f;
  }
  // Only the first n features count.
  EXPECT_EQ(edgefeat_refdist(means, words, 4), edgefeat_minrefdist(words, 2));
  EXPECT_EQ(edgefeat_refdist(means, words, 0), 0);
  EXPECT_BREAKS_CHECK(edgefeat_refdist(means, words, 89));
}

TEST_F(EdgeFeatTest, SizeFeatures) {
  // A 12 x 12 image at a spacing of 12 pixels: square, both sizes 64 ln 5 = 103.
  std::uint8_t size[4] = {9, 9, 9, 9};
  addsizefeatures(size, 12, 12, 12 * 1024);
  EXPECT_EQ(size[0], 127);
  EXPECT_NEAR(size[1], 64 * std::log(5.0), 1.0);
  EXPECT_EQ(size[1], size[2]);
  EXPECT_EQ(size[3], 0);
  // Three times as tall as wide: width and height each relative to the spacing.
  std::uint8_t tall[4];
  addsizefeatures(tall, 12, 36, 12 * 1024);
  EXPECT_EQ(tall[0], static_cast<int>(std::lround(std::atan2(12, 36) * 18000 / M_PI * 29 / 1024)));
  EXPECT_NEAR(tall[1], 64 * std::log(5.0), 1.0);
  EXPECT_NEAR(tall[2], 64 * std::log(13.0), 1.0);
  EXPECT_EQ(calc_aspectratio(0, 40), 0);
  EXPECT_EQ(calc_aspectratio(40, 0), 255);
  EXPECT_EQ(calc_aspectratio(1, 40), static_cast<int>(std::lround(std::atan2(1, 40) * 18000 / M_PI * 29 / 1024)));
  EXPECT_LT(calc_aspectratio(10, 30), 127);
  EXPECT_GT(calc_aspectratio(30, 10), 127);
  struct rel {
    int length, spacingpx;
  };
  for (rel r : {rel{1, 20}, rel{5, 20}, rel{20, 20}, rel{60, 14}, rel{3, 9}, rel{100, 40}}) {
    double want = 64 * std::log(1 + 4.0 * r.length / r.spacingpx);
    EXPECT_NEAR(relativesizefeature(r.length, r.spacingpx * 1024), want, 1.0) << r.length << "/" << r.spacingpx;
  }
  EXPECT_EQ(relativesizefeature(0, 20 * 1024), 0);
  EXPECT_EQ(relativesizefeature(499, 4 * 1024), 255);  // 64 ln 500 is far above 255

  // The music-symbol vector is the main vector followed by the size features.
  image im(12, 12);
  im.fill(2, 2, 10, 10);
  std::uint8_t out[musfeat_length], main[edgefeat_mainlength];
  musfeat_features(out, im.px.data(), 12, 12, 12 * 1024);
  edgefeat_features(main, nullptr, nullptr, im.px.data(), 12, 12);
  for (int i = 0; i < edgefeat_mainlength; ++i) EXPECT_EQ(out[i], main[i]) << i;
  EXPECT_EQ(out[90], 127);
  EXPECT_EQ(out[91], size[1]);
  EXPECT_EQ(out[92], size[2]);
  EXPECT_EQ(out[93], 0);
}

}  // namespace
}  // namespace enginetest
