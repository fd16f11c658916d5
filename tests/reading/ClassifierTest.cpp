// Grey grids and intensity, template variants and the template file's sections, the n-tuple
// description and its comparison chain, and the big-symbol and flat-symbol scores.
#include <gtest/gtest.h>

#include "reading/DataFiles.h"
#include "reading/NTupleClassifier.h"
#include "reading/ShapeComparison.h"
#include "reading/SymbolBonus.h"
#include "reading/SymbolTemplates.h"
#include "support/AlertRecorder.h"
#include "support/Raster1.h"

namespace {

int Cell(const uint8_t* grid, int k) { return k & 1 ? grid[2 + k / 2] >> 4 : grid[2 + k / 2] & 15; }
void SetCell(uint8_t* grid, int k, int v) {
  uint8_t& b = grid[2 + k / 2];
  b = k & 1 ? uint8_t((b & 15) | v << 4) : uint8_t((b & 0xF0) | v);
}

class ClassifierTest : public ::testing::Test {
 protected:
  void SetUp() override { img.install(); }
  void TearDown() override { freeOMRSymbols(); }
  raster::Raster1 img{120, 80};
};

// --- Grids and intensity ---------------------------------------------------------------------

TEST_F(ClassifierTest, ACellCountsAtMostFifteenPoints) {
  img.fill(0, 0, 63, 63);
  uint8_t grid[2 + 128] = {};
  // 8 x 32 through the general rule: 8 x 2 sample points a cell at steps of 1.
  convertSymbol(img.data(), 0, 0, 64, 64, img.widthWordsMinus1(), 8, 32, 8, 2, 1, 1, grid);
  for (int k = 0; k < 8 * 32; ++k) ASSERT_EQ(Cell(grid, k), 15) << k;
}

TEST_F(ClassifierTest, GreyShapeNeedsMoreThanSevenPerColumnOfInk) {
  uint8_t grey[64];
  EXPECT_FALSE(makeGreyShape(img.data(), img.widthWordsMinus1(), 0, 0, 32, 32, 8, 8, grey));
  for (uint8_t v : grey) EXPECT_EQ(v, 0);
  // On a 32 x 32 span every pixel is one sample point: the cells add up to the ink pixels.
  for (int pixels : {56, 57}) {
    raster::Raster1 page(64, 64);
    for (int i = 0; i < pixels; ++i) page.set(i % 32, i / 32 * 5);
    uint8_t g[64];
    EXPECT_EQ(makeGreyShape(page.data(), page.widthWordsMinus1(), 0, 0, 32, 32, 8, 8, g), pixels == 57);
    EXPECT_EQ(getIntensity(g, 8, 8), pixels * 100 / 960);
  }
}

TEST_F(ClassifierTest, IntensityAndItsEqualiser) {
  uint8_t full[64];
  std::fill(std::begin(full), std::end(full), 15);
  EXPECT_EQ(getIntensity(full, 8, 8), 100);

  struct Case {
    int fill, target;
    int wantCell;  // every cell of the (uniform) grid afterwards
  } cases[] = {
      {6, 40, 6},    // 40 percent already: within 5, unchanged
      {6, 44, 6},    // 4 away: unchanged
      {3, 60, 9},    // too light: +6 brings 60 exactly
      {12, 20, 3},   // too dark: -9 gives 20
      {1, 100, 15},  // as far as it goes: 14 steps up
      {14, 0, 0},    // and down: -14
      {0, 50, 0},    // empty cells never move
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill * 1000 + c.target);
    uint8_t grey[64];
    std::fill(std::begin(grey), std::end(grey), uint8_t(c.fill));
    normaliseIntensity(grey, 8, 8, c.target);
    for (uint8_t v : grey) ASSERT_EQ(v, c.wantCell);
  }
  // Cells of 0 and 15 stay; a step that does not come closer is not taken.
  uint8_t mixed[64];
  for (int k = 0; k < 64; ++k) mixed[k] = k < 32 ? 0 : k < 48 ? 15 : 7;
  normaliseIntensity(mixed, 8, 8, 90);
  for (int k = 0; k < 48; ++k) EXPECT_EQ(mixed[k], k < 32 ? 0 : 15);
  for (int k = 48; k < 64; ++k) EXPECT_EQ(mixed[k], 15);
}

TEST_F(ClassifierTest, EightVariantsWithTheLastCountingWhite) {
  img.fill(10, 10, 25, 41);  // a 16 x 32 bar in a 32 x 32 span
  const int cols = 8, rows = 8, record = 8 + cols * rows / 2;
  std::vector<uint8_t> out(8 * record + 16, 0xEE);
  for (int i = 0; i < 8; ++i) out[i] = uint8_t(i + 1);
  const char* symbol = img.data() + 10 * img.rowBytes();  // the span starts at row 10, column 0
  convertSymbolMultiple(symbol, 32, 32, img.widthWordsMinus1(), cols, rows, 8, 8, 2, 2, out.data());
  EXPECT_EQ(out[8 * record], 0xEE) << "writes exactly eight records";
  for (int v = 0; v < 8; ++v)
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[v * record + i], i + 1);
  auto cells = [&](int v) { return std::vector<uint8_t>(out.begin() + v * record + 8, out.begin() + (v + 1) * record); };
  EXPECT_EQ(cells(4), cells(5));
  EXPECT_EQ(cells(5), cells(6));
  // Record 8 is record 7's white: a cell's 16 points count for one or the other, except those
  // shifted out of the span (dy = -4 moves the top row of cells out), which count for neither.
  for (int k = 0; k < 64; ++k) {
    const int ink = k & 1 ? cells(6)[k / 2] >> 4 : cells(6)[k / 2] & 15;
    const int white = k & 1 ? cells(7)[k / 2] >> 4 : cells(7)[k / 2] & 15;
    const int row = k / 8;
    const int inside = row == 0 ? 0 : 16;
    EXPECT_EQ(std::min(ink + white, 15), std::min(inside, 15)) << k;
  }
}

TEST_F(ClassifierTest, SectionsAndWords) {
  char first[32], second[32], third[32], word[32];
  struct Case { const char* text; int parts; const char* a; const char* b; const char* c; } cases[] = {
      {"clef:upper/lower", 2, "clef", "upper", "lower"},
      {"clef:upper-lower rest", 2, "clef", "upper", "lower"},
      {"clef:upper", 1, "clef", "upper", ""},
      {"clef", 0, "clef", "", ""},
      {"clef rest:x", 0, "clef", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitSection(c.text, first, second, third), c.parts) << c.text;
    EXPECT_STREQ(first, c.a);
    EXPECT_STREQ(second, c.b);
    EXPECT_STREQ(third, c.c);
  }
  EXPECT_EQ(GetSection(word, "  \t ", 0), -1);
  EXPECT_EQ(GetSection(word, " \tab cd", 0), 4);
  EXPECT_STREQ(word, "ab");
  EXPECT_EQ(GetSection(word, " \tab cd", 4), 7);
  EXPECT_STREQ(word, "cd");
}

TEST_F(ClassifierTest, DistortionsMoveOnePixelAsTheirRulesSay) {
  const int w = 16, h = 16, rowBytes = 2;
  struct Case {
    void (*op)(uint8_t**, uint8_t**, int, int, int);
    int fromX, fromY;
    std::vector<std::pair<int, int>> want;
  } cases[] = {
      {ThickenImage, 5, 5, {{5, 5}, {6, 5}, {5, 6}}},
      {ThickenImage, 15, 15, {{15, 15}}},
      {DisplaceRightUp, 5, 5, {{7, 3}}},
      {DisplaceRightDown, 5, 5, {{7, 7}}},
      {ShearRight, 5, 0, {{8, 0}}},          // (15/16) x 16 / 5 = 3 at the top row
      {ShearRight, 5, 15, {{5, 15}}},        // none at the bottom
      {ExpandHorz, 10, 5, {{8, 5}}},         // in(2 + 6x/8): x = 8 and 9 read 8, only 8 reads 10? see below
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> a(rowBytes * h, 0), b(rowBytes * h, 0xFF);
    a[c.fromY * rowBytes + c.fromX / 8] |= uint8_t(1 << (c.fromX % 8));
    uint8_t* image = a.data();
    uint8_t* scratch = b.data();
    c.op(&image, &scratch, rowBytes, w, h);
    EXPECT_EQ(image, b.data()) << "handles swapped";
    std::vector<std::pair<int, int>> got;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (pixat(image, rowBytes, x, y, w, h, 0)) got.push_back({x, y});
    if (c.op == ExpandHorz) {
      // in(2 + 6x / 8) = 10 for x = 11 only (6 x 11 / 8 = 8).
      EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{11, 5}}));
      continue;
    }
    std::sort(got.begin(), got.end());
    auto want = c.want;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.fromX << "," << c.fromY;
  }
  // Thinning reads outside the image as ink: a full image stays full.
  std::vector<uint8_t> a(rowBytes * h, 0xFF), b(rowBytes * h, 0);
  uint8_t* image = a.data();
  uint8_t* scratch = b.data();
  ThinImage(&image, &scratch, rowBytes, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(pixat(image, rowBytes, x, y, w, h, 0), 1);
  EXPECT_EQ(pixat(image, rowBytes, -1, 0, w, h, 7), 7);
}

// --- The template file ---------------------------------------------------------------------

std::vector<uint8_t> TemplateFile(std::vector<std::pair<int, int>> sections, int left = 0, int right = 0) {
  std::vector<uint8_t> f{uint8_t(sections.size())};
  for (auto [cols, rows] : sections) {
    f.insert(f.end(), {uint8_t(cols), uint8_t(rows), 8, 0});
    for (int r = 0; r < 8; ++r)
      for (int i = 0; i < cols * rows / 2 + 8; ++i) f.push_back(uint8_t(r + i));
  }
  for (int i = 0; i < 256; ++i) f.push_back(uint8_t(i % 4));
  for (int i = 0; i < 256; ++i) f.push_back(uint8_t(i == 9 ? 3 : 0));
  f.push_back(uint8_t(left));
  for (int i = 0; i < left * 96; ++i) f.push_back(uint8_t(i % 96 == 0 ? 44 : i % 3 + 1));
  f.push_back(uint8_t(right));
  for (int i = 0; i < right * 96; ++i) f.push_back(7);
  return f;
}

TEST_F(ClassifierTest, ATemplateFileFillsTheAreasItHas) {
  const auto f = TemplateFile({{8, 16}, {8, 8}, {16, 16}, {8, 32}}, 2, 1);
  ASSERT_EQ(LoadTemplateBytes(f.data(), f.size()), TemplateLoad::Loaded);
  EXPECT_EQ(numS8x8, 8);
  EXPECT_EQ(numS8x16, 8);
  EXPECT_EQ(numS16x16, 8);
  EXPECT_EQ(numS8x32, 8);
  EXPECT_EQ(numS16x32, 0);
  EXPECT_EQ(S16x32Area, nullptr);
  EXPECT_EQ(S8x16Area[72 * 3 + 5], 3 + 5);
  EXPECT_EQ(NumComponents[7], 3);
  EXPECT_TRUE(DoubleWidth[9]);
  EXPECT_FALSE(DoubleWidth[8]);
  EXPECT_EQ(nleftSymbols, 2);
  EXPECT_EQ(nrightSymbols, 1);
  EXPECT_EQ(leftSymbolIds[1][0], 44);
  EXPECT_EQ(leftSymbolDists[0][0], 2);
  EXPECT_EQ(rightSymbolBonuses[0][31], 7);
  EXPECT_EQ(rightSymbolIds[1][0], 0);
}

// --- N-tuple descriptions --------------------------------------------------------------------

struct LineRun { int colour, start, end; };

std::vector<LineRun> Runs(const uint8_t* line) {
  std::vector<LineRun> runs;
  for (int i = 0; i < (line[0] - 4) / 4; ++i) {
    const uint8_t* r = line + 4 + 4 * i;
    runs.push_back({r[0], (r[1] * 2 - r[2]) / 16, (r[1] * 2 + r[2]) / 16});
  }
  return runs;
}

bool operator==(const LineRun& a, const LineRun& b) { return a.colour == b.colour && a.start == b.start && a.end == b.end; }

TEST_F(ClassifierTest, RowsBecomeRunsThatIgnoreSingleCells) {
  struct Case { std::vector<uint8_t> row; std::vector<LineRun> runs; } cases[] = {
      {{0, 9, 0, 9, 9, 0, 0, 0}, {{0, 0, 3}, {1, 3, 5}, {0, 5, 8}}},
      {{9, 0, 0, 0, 0, 0, 0, 0}, {{0, 0, 8}}},                     // a dark first cell alone
      {{9, 9, 9, 9, 0, 0, 0, 9}, {{1, 0, 4}, {0, 4, 8}}},          // a change at the last cell
      {{8, 8, 7, 7, 7, 7, 7, 7}, {{1, 0, 2}, {0, 2, 8}}},          // dark is 8 and over
  };
  for (const Case& c : cases) {
    uint8_t grey[64] = {};
    std::copy(c.row.begin(), c.row.end(), grey);
    uint8_t out[512];
    EXPECT_EQ(makeNTuples(grey, 8, 8, -1, out), 1);
    EXPECT_EQ(out[8] == 4 + 4 * c.runs.size(), true);
    const auto got = Runs(out + 8);
    ASSERT_EQ(got.size(), c.runs.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == c.runs[i]) << i;
  }
  uint8_t light[64] = {};
  uint8_t out[512];
  makeNTuples(light, 8, 8, -1, out);
  EXPECT_EQ(Get32(out), 136u);
  const uint8_t* line = out + 8;
  for (int i = 0; i < 16; ++i, line += line[0]) {
    ASSERT_EQ(line[0], 8);
    EXPECT_EQ(line[4], 0);
    EXPECT_EQ(line[5], 32);
    EXPECT_EQ(line[6], 64);
    EXPECT_EQ(line[7], (i % 8) * 8);
  }
}

// A block of kind 1 in a character area built here: a music item, an optional threshold item and
// the examples' descriptions.
struct Library {
  std::vector<uint8_t> chars, nodes;
  void block(const std::vector<std::vector<uint8_t>>& examples, int low = -1, int high = -1,
             bool music = true) {
    std::vector<uint8_t> b{0, 0, 255, 1};
    if (music) b.insert(b.end(), {kItemMusic, 4, 0, 0x30});
    if (low >= 0) b.insert(b.end(), {kItemThreshold, 6, uint8_t(low), uint8_t(low >> 8), uint8_t(high), uint8_t(high >> 8)});
    b.insert(b.end(), {0, 0, 0, 0});
    Put32(b, uint32_t(examples.size()));
    for (const auto& e : examples) {
      Put32(b, uint32_t(nodes.size()));
      nodes.insert(nodes.end(), e.begin(), e.end());
    }
    b[0] = uint8_t(b.size());
    b[1] = uint8_t(b.size() >> 8);
    chars.insert(chars.end(), b.begin(), b.end());
  }
  std::vector<uint8_t> file(int blocks) const {
    std::vector<uint8_t> f;
    Put32(f, uint32_t(blocks));
    Put32(f, uint32_t(chars.size()));
    f.insert(f.end(), chars.begin(), chars.end());
    Put32(f, 1);
    Put32(f, uint32_t(nodes.size()));
    f.insert(f.end(), nodes.begin(), nodes.end());
    for (int i = 0; i < 256; ++i) Put32(f, uint32_t(i == 1 ? 45 : 0));
    return f;
  }
};

std::vector<uint8_t> Describe(std::vector<uint8_t> grey) {
  std::vector<uint8_t> out(512);
  makeNTuples(grey.data(), 8, 8, -1, out.data());
  out.resize(Get32(out.data()));
  return out;
}

std::vector<uint8_t> Head() {
  std::vector<uint8_t> g(64, 0);
  for (int r = 2; r < 6; ++r)
    for (int c = 1; c < 7; ++c) g[size_t(r * 8 + c)] = 12;
  return g;
}

TEST_F(ClassifierTest, CertaintyFollowsClassAndThresholds) {
  uint32_t a[kLineDataWords], b[kLineDataWords], c[kLineDataWords];
  const auto head = Describe(Head());
  std::vector<uint8_t> shifted = Head();
  std::rotate(shifted.begin(), shifted.begin() + 1, shifted.end());  // one cell to the left
  const auto other = Describe(shifted);
  // The distance between the two, measured once with no thresholds.
  const uint8_t noItems[4] = {0, 0, 0, 0};
  int cls = -1;
  const int d = compareShapes2(head.data(), other.data(), noItems, &cls, a, b, c);
  ASSERT_GT(d, 0);
  ASSERT_EQ(cls, 1);

  struct Case { std::vector<uint8_t> probe; int low, high, cls, certainty; } cases[] = {
      {head, 10, 200, 2, 100},             // class 2 at distance 0
      {head, -1, -1, 1, 90},               // no thresholds: low 0, high 65536, class 1 at 0
      {other, d, d + 50, 1, 90},           // class 1 at the low bound
      {other, d - 99, d + 1, 1, 81},       // class 1 at high - 1 with high - low = 100
      {other, d + 1, d + 1, 2, 100 - d * 10 / (d + 1)},
      {other, d, d, 0, 0},                 // not below high: no class
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.low);
    Library lib;
    lib.block({Describe(std::vector<uint8_t>(64, 15)), head}, k.low, k.high);
    const auto f = lib.file(1);
    ASSERT_EQ(LoadNotationBytes(f.data(), f.size()), NotationLoad::Loaded);
    int got = -1;
    EXPECT_EQ(compareChars(0, k.probe.data(), &got, a, b, c), k.certainty);
    EXPECT_EQ(got, k.cls);
  }
  // The class-1 rule with low = high gives 85.
  Library same;
  same.block({head}, d + 5, d + 5);
  auto f = same.file(1);
  ASSERT_EQ(LoadNotationBytes(f.data(), f.size()), NotationLoad::Loaded);
  EXPECT_EQ(compareChars(0, head.data(), &cls, a, b, c), 100);
  // A block without examples.
  Library empty;
  empty.block({});
  f = empty.file(1);
  ASSERT_EQ(LoadNotationBytes(f.data(), f.size()), NotationLoad::Loaded);
  cls = -1;
  EXPECT_EQ(compareChars(0, head.data(), &cls, a, b, c), 0);
  EXPECT_EQ(cls, 0);
  EXPECT_EQ(Intensity[1], 45);
}

TEST_F(ClassifierTest, DevelopmentComparisons) {
  const auto head = Describe(Head());
  Library lib;
  lib.block({head});
  const auto f = lib.file(1);
  ASSERT_EQ(LoadNotationBytes(f.data(), f.size()), NotationLoad::Loaded);
  // The text form runs over areas of its own, which nothing fills.
  int cls = 9;
  EXPECT_EQ(comparetextChars(0, head.data(), &cls), 0);
  EXPECT_EQ(cls, 0);
  textcharArea = charArea;
  textnodeArea = nodeArea;
  EXPECT_EQ(comparetextChars(0, head.data(), &cls), 100);  // distance 0, class 1 without thresholds
  EXPECT_EQ(cls, 1);
  textcharArea = textnodeArea = nullptr;
  // The example's dark runs laid over a page area: a head drawn there holds all of them.
  const int x0 = 20, y0 = 20, x1 = 36, y1 = 36;  // 2 x 2 pixels a cell
  EXPECT_EQ(compareShapeBMP(img.data(), img.widthWordsMinus1(), x0, y0, x1, y1, 0, &cls), 0);
  img.fill(x0 + 2, y0 + 4, x0 + 13, y0 + 11);  // cells 1-6 across, 2-5 down
  EXPECT_EQ(compareShapeBMP(img.data(), img.widthWordsMinus1(), x0, y0, x1, y1, 0, &cls), 100);
  EXPECT_EQ(cls, 2);
  EXPECT_EQ(compareShapeBMP2(img.data(), img.widthWordsMinus1(), x0 + 40, y0, x1 + 40, y1, head.data(), &cls), 0);
}

TEST_F(ClassifierTest, MusicItemLookup) {
  Library lib;
  lib.block({}, -1, -1, true);
  lib.block({}, 5, 9, false);
  const auto f = lib.file(2);
  ASSERT_EQ(LoadNotationBytes(f.data(), f.size()), NotationLoad::Loaded);
  testenv::AlertRecorder alerts;
  const uint8_t* music = GetMusicBlock(0);
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music[1] >> 4, 3);
  EXPECT_EQ(alerts.Shown().size(), 0u);
  EXPECT_EQ(GetMusicBlock(Get16(charArea)), nullptr);
  EXPECT_EQ(alerts.Shown().size(), 1u);
}

TEST_F(ClassifierTest, DifferentGridSizesDoNotCompare) {
  uint32_t a[kLineDataWords], b[kLineDataWords], c[kLineDataWords];
  std::vector<uint8_t> small(256);
  uint8_t grey[36] = {};
  makeNTuples(grey, 6, 6, -1, small.data());
  const auto head = Describe(Head());
  const uint8_t noItems[4] = {};
  int cls = 5;
  EXPECT_EQ(compareShapes2(small.data(), head.data(), noItems, &cls, a, b, c), kNoBound);
  EXPECT_EQ(cls, 0);
}

TEST_F(ClassifierTest, LineComparison) {
  uint32_t a[kLineDataWords], b[kLineDataWords], c[kLineDataWords];
  auto line = [](std::vector<std::array<int, 3>> runs) {  // colour, start, end in cells
    std::vector<uint8_t> l{uint8_t(4 + 4 * runs.size()), 0, 0, 0};
    for (auto [colour, s, e] : runs) l.insert(l.end(), {uint8_t(colour), uint8_t((s + e) * 4), uint8_t((e - s) * 8), 0});
    return l;
  };
  struct Case { std::vector<uint8_t> p, q; int shift, penalty, runs; } cases[] = {
      {line({{1, 0, 1}, {0, 1, 8}}), line({{0, 0, 8}}), 0, 0, 2},     // a dark run of 8 without partner
      // A dark run of 16 without partner costs its length; the light runs are 24 apart: the
      // centres 8 apart shift, the lengths 16 apart cost.
      {line({{1, 0, 2}, {0, 2, 8}}), line({{0, 0, 8}}), 8, 32, 2},
      {line({{1, 0, 3}, {0, 3, 8}}), line({{0, 0, 5}, {1, 5, 8}}), -16, 0, 2},  // both runs moved
      {line({{0, 0, 8}}), line({{0, 0, 8}}), 0, 0, 1},
  };
  for (const Case& k : cases) {
    int penalty = -1, runs = -1;
    EXPECT_EQ(compareLines2(k.p.data(), k.q.data(), &penalty, &runs, a, b, c), k.shift);
    EXPECT_EQ(penalty, k.penalty);
    EXPECT_EQ(runs, k.runs);
  }
}

TEST_F(ClassifierTest, FittedLine) {
  double slope = 9, intercept = 9;
  const int same[3] = {4, 4, 4}, ys[3] = {1, 2, 3};
  EXPECT_FALSE(bestfitline(same, ys, 3, &slope, &intercept));
  EXPECT_EQ(slope, 0);
  EXPECT_EQ(intercept, 0);
  const int xs[3] = {0, 10, 20}, steep[3] = {5, 7, 9};
  ASSERT_TRUE(bestfitline(xs, steep, 3, &slope, &intercept));
  EXPECT_DOUBLE_EQ(slope, 0.095);
  EXPECT_DOUBLE_EQ(intercept, 5.0);
  const int gentle[3] = {1, 1, 2};
  ASSERT_TRUE(bestfitline(xs, gentle, 3, &slope, &intercept));
  EXPECT_NEAR(slope, 0.05, 1e-9);
  EXPECT_NEAR(intercept, 0.8333333, 1e-6);
}

TEST_F(ClassifierTest, ShortenedLineMergesARunIntoItsNeighbours) {
  // light 0-3, dark 3-4, light 4-8 (eighths of cells: x 8)
  const uint32_t line[] = {3, 0, 12, 0, 24, 1, 28, 0, 8, 0, 48, 0, 32};
  uint32_t out[16];
  int half = -1;
  EXPECT_EQ(shortenLine(line, out, 0, &half), 3);
  EXPECT_EQ(half, 0);
  EXPECT_EQ(shortenLine(line, out, 2, &half), 1);
  EXPECT_EQ(half, 4);
  EXPECT_EQ(out[1], 0u);
  EXPECT_EQ(out[2], 32u);
  EXPECT_EQ(out[4], 64u);
}

// A description line of runs (colour, length in eighths); centres and positions do not matter.
std::vector<uint8_t> Line(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<uint8_t> l{uint8_t(4 + 4 * runs.size()), 0, 0, 0};
  for (auto [colour, length] : runs) l.insert(l.end(), {uint8_t(colour), 0, uint8_t(length), 0});
  return l;
}

TEST_F(ClassifierTest, MovableBlockFindsTheLinesHoldingItsRuns) {
  // Item lists: a threshold, then movable items (tag 4, length 8: id, lengths, lines, value).
  const std::vector<uint8_t> items{kItemThreshold, 6, 10, 0, 20, 0,   //
                                   kItemMovable, 8, 1, 16, 24, 2, 5, 7,  // id 1: lines 2-5
                                   kItemMovable, 8, 2, 8, 8, 0, 1, 9,    // id 2: lines 0-1
                                   kItemEnd, 4, 0, 0};
  // P: lines 3 and 4 hold a dark run of 16-24; Q: line 5 only (line 1 a light one, line 6 out of range).
  const std::vector<std::vector<uint8_t>> p{Line({{1, 8}}), Line({{0, 16}}), Line({{1, 32}}), Line({{0, 8}, {1, 16}}),
                                            Line({{1, 24}}), Line({}), Line({{1, 16}}), Line({})};
  const std::vector<std::vector<uint8_t>> q{Line({{1, 8}}), Line({{0, 16}}), Line({}), Line({{1, 8}}), Line({{1, 25}}),
                                            Line({{1, 20}}), Line({{1, 16}}), Line({})};
  std::vector<const uint8_t*> lp, lq;
  for (const auto& l : p) lp.push_back(l.data());
  for (const auto& l : q) lq.push_back(l.data());
  struct Case {
    int line, id, result, pFirst, pLast, qFirst, qLast, value;
  } cases[] = {
      {3, 1, 1, 3, 4, 5, 5, 7},                                   // in range: P's lines 3-4, Q's 5
      {1, 1, 0, kNoBound, kNoBound, kNoBound, kNoBound, 0},       // line outside the item's range
      {3, 3, 0, kNoBound, kNoBound, kNoBound, kNoBound, 0},       // no item with this id
      {0, 2, 1, 0, 0, 0, 0, 9},                                   // lengths 8-8 on line 0 of each
      {1, 2, 1, 0, 0, 0, 0, 9},                                   // a light run of line 1 does not count
  };
  for (const Case& c : cases) {
    MovableLines m;
    m.value = -1;
    EXPECT_EQ(InMovableBlock(c.line, c.id, items.data(), lp.data(), lq.data(), 8, &m), c.result) << c.line << c.id;
    EXPECT_EQ(m.pFirst, c.pFirst) << c.line << " " << c.id;
    EXPECT_EQ(m.pLast, c.pLast) << c.line << " " << c.id;
    EXPECT_EQ(m.qFirst, c.qFirst) << c.line << " " << c.id;
    EXPECT_EQ(m.qLast, c.qLast) << c.line << " " << c.id;
    EXPECT_EQ(m.value, c.value) << c.line << " " << c.id;
  }
  // A range reaching past the description's lines looks only at the lines there are.
  MovableLines m;
  EXPECT_EQ(InMovableBlock(4, 1, items.data(), lp.data(), lq.data(), 4, &m), 1);
  EXPECT_EQ(m.pLast, 3);
  EXPECT_EQ(m.qFirst, kNoBound);
}

TEST_F(ClassifierTest, BlockLineMapsRangeOntoRange) {
  struct Case {
    int line, limit, fromFirst, fromLast, toFirst, toLast, want;
  } cases[] = {
      {3, 8, 2, 4, 4, 6, 5},                // inside: 2-4 onto 4-6
      {1, 8, 2, 4, 4, 6, 2},                // before: 0-2 onto 0-4
      {6, 8, 2, 4, 4, 6, 6},                // after: 4-7 onto 6-7, truncated
      {7, 8, 2, 4, 4, 6, 7},                // the last line stays the last
      {2, 8, 2, 2, 5, 5, 5},                // a one-line range
      {5, 8, kNoBound, kNoBound, 1, 2, 5},  // an unset range leaves the line
      {5, 8, 1, 2, kNoBound, 3, 5},
      {3, 8, 0, 7, 0, 14, 6},               // a wider target range
      {7, 8, 0, 7, 0, 14, 7},               // kept below the limit
  };
  for (const Case& c : cases)
    EXPECT_EQ(getBlockLine(c.line, c.limit, c.fromFirst, c.fromLast, c.toFirst, c.toLast), c.want) << c.line;
}

// --- Scores ----------------------------------------------------------------------------------

std::vector<uint8_t> Grid(int cols, int rows, int header, int value) {
  std::vector<uint8_t> g(2 + cols * rows / 2, 0);
  g[0] = uint8_t(header);
  for (int k = 0; k < cols * rows; ++k) SetCell(g.data(), k, value);
  return g;
}

TEST_F(ClassifierTest, BigAndFlatSymbolScores) {
  struct Case {
    int rows, header, templateValue, sampleValue, changedCell, changedTo, score;
  } cases[] = {
      {8, 0x00, 9, 9, -1, 0, 104},     // identical flat grids: (100 + 100) / 2 + 4
      {16, 0x00, 9, 9, -1, 0, 100},    // identical big grids
      {16, 0x50, 9, 9, -1, 0, 95},     // penalty 5
      {16, 0x00, 0, 0, -1, 0, 0},      // nothing inked in the template: N1 = 0
      {16, 0x00, 15, 15, 8, 15, 100},  // 15 against 15 costs nothing
      {16, 0x00, 8, 8, 9, 15, 99},     // 15 against 8: M2 - 7, M1 kept: (100 + 1433 * 100 / 1440) / 2
      {16, 0x0F, 9, 0, -1, 0, 0},      // skip bits 7 and left: nothing compared
      {16, 0x07, 9, 0, -1, 0, 40},     // only cell 0 compared, and it is empty in the sample
      {16, 0x07, 9, 9, -1, 0, 100},    // only cell 0, agreeing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows * 1000 + c.header);
    auto t = Grid(8, c.rows, c.header, c.templateValue);
    auto s = Grid(8, c.rows, 0, c.sampleValue);
    if (c.changedCell >= 0) SetCell(s.data(), c.changedCell, c.changedTo);
    EXPECT_EQ(c.rows == 8 ? MCShapeSimilarityFS(s.data(), t.data()) : MCShapeSimilarityBS(s.data(), t.data()),
              c.score);
  }
  // The general forms agree with the fast ones where they compare the same cells.
  auto t = Grid(8, 8, 0x20, 9);
  auto s = Grid(8, 8, 0, 9);
  SetCell(s.data(), 3, 0);
  EXPECT_EQ(ShapeSimilarityFS(s.data(), t.data(), 8, 8) + 4, MCShapeSimilarityFS(s.data(), t.data()));
  auto tb = Grid(8, 16, 0x00, 9);
  EXPECT_EQ(ShapeSimilarityBS(Grid(8, 16, 0, 9).data(), tb.data(), 8, 16), 100);
}

TEST_F(ClassifierTest, VariantSearchStopsEarly) {
  // Three 8 x 8 records: the first scores 82 against the sample, the second matches exactly.
  std::vector<uint8_t> records(3 * kRecord8x8Bytes, 0);
  auto sample = Grid(8, 8, 0, 9);
  for (int v = 0; v < 3; ++v) {
    uint8_t* grid = records.data() + v * kRecord8x8Bytes + 6;
    for (int k = 0; k < 64; ++k) SetCell(grid, k, 9);
  }
  uint8_t* first = records.data() + 6;
  first[0] = 0xF0;  // penalty 15
  for (int k = 0; k < 64; k += 4) SetCell(first, k, 0);
  const int firstScore = MCShapeSimilarityFS(sample.data(), first);
  ASSERT_EQ(firstScore, 82);
  struct Case { int good, minimum; bool firstOnly; int want; } cases[] = {
      {96, 90, false, 82},   // below the minimum: the first only
      {96, 0, false, 104},   // on to the exact variant
      {96, 0, true, 82},     // the symbol asks for its first variant only
      {80, 0, false, 82},    // the first is good enough
  };
  for (const Case& c : cases) {
    records[3] = c.firstOnly ? 8 : 0;
    EXPECT_EQ(ShapeSimilarityMultipleFS(sample.data(), records.data(), c.good, c.minimum), c.want);
  }
}

TEST_F(ClassifierTest, ColumnProbeAndSearchBox) {
  const int counts[4] = {3, 7, 7, 2};
  for (int c = 0; c < 4; ++c) img.fill(20 + c, 30, 20 + c, 30 + counts[c] - 1);
  int offset = -1;
  EXPECT_EQ(verticalLines(img.data(), img.widthWordsMinus1(), 20, 30, 4, 10, &offset), 70);
  EXPECT_EQ(offset, 1);
  raster::Raster1 dot(120, 80);
  dot.install();
  dot.set(50, 40);
  int x0 = 30, y0 = 20, x1 = 90, y1 = 60;
  getSearchBoundary(dot.data(), dot.widthWordsMinus1(), &x0, &y0, &x1, &y1, nullptr, 0);
  EXPECT_EQ(x0, 50);
  EXPECT_EQ(x1, 50);
  EXPECT_EQ(y0, 40);
  EXPECT_EQ(y1, 40);
}

TEST_F(ClassifierTest, StrokesThinToOnePixel) {
  img.fill(10, 10, 60, 16);  // a bar 7 pixels thick
  NormaliseStrokeWidth(img.data(), img.widthWordsMinus1(), 0, 0, 120, 80);
  for (int x = 14; x <= 56; ++x) {
    int column = 0;
    for (int y = 0; y < 80; ++y) column += img.ink(x, y);
    EXPECT_EQ(column, 1) << x;
  }
  // Still one connected stroke along the bar.
  for (int x = 14; x <= 56; ++x) {
    bool touches = false;
    for (int y = 0; y < 80; ++y)
      if (img.ink(x, y) && (img.ink(x + 1, y - 1) || img.ink(x + 1, y) || img.ink(x + 1, y + 1))) touches = true;
    EXPECT_TRUE(touches) << x;
  }
}

}  // namespace
