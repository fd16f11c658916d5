// The big-symbol finder on small synthetic staves: symbols are painted from the committed
// templates themselves (each cell gets as many inked sample points as the template counts), so
// the search must find them wherever its rules let it look, and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Choices.h"
#include "reading/BigSymbols.h"
#include "reading/EngineView.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "reading/SymbolStore.h"
#include "reading/SymbolTemplates.h"
#include "support/Raster1.h"
#include "support/ReadingFixture.h"
#include "testpages/PageBaseline.h"

namespace {

std::vector<uint8_t> TemplateFileBytes() {
  std::ifstream in(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources" / "XxXData", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The first block of the 8 x 16 store whose code and component are these.
const uint8_t* Template(int code, int component = 0) {
  for (int r = 8; r < numS8x16; r += 8) {
    const uint8_t* rec = S8x16Area + long(r) * kRecord8x16Bytes;
    if (rec[0] == code && ((rec[1] >> 4) & 3) == component) return rec;
  }
  return nullptr;
}

// Paints the record's first variant into the w x h window at (x0, y0): cell k gets as many of
// its sixteen sample points inked as the template counts.
void Paint(raster::Raster1& page, const uint8_t* rec, int x0, int y0, int w, int h, int rows) {
  const uint8_t* table = ScaleFactorTable();
  const uint8_t* tx = table + 16384 + w * 32;
  const uint8_t* ty = rows == 16 ? table + h * 64 : table + 16384 + h * 32;
  const uint8_t* cells = rec + 8;
  for (int k = 0; k < 8 * rows; ++k) {
    const int v = k & 1 ? cells[k / 2] >> 4 : cells[k / 2] & 15;
    const int col = k % 8, row = k / 8;
    for (int p = 0; p < v; ++p) page.set(x0 + tx[4 * col + p % 4], y0 + ty[4 * row + p / 4]);
  }
}

class BigSymbolsTest : public testing::Test {
 protected:
  static constexpr int kGap = 40;
  raster::Raster1 image{1400, 640};
  readfix::Page page;
  int32_t nStaves = 0, nSymbols = 0, nNotes = 0;

  void SetUp() override {
    const std::vector<uint8_t> bytes = TemplateFileBytes();
    ASSERT_EQ(LoadTemplateBytes(bytes.data(), bytes.size()), TemplateLoad::Loaded);
    image.install();
    readScan.scannedDpi = 300;
    for (auto& b : readScan.staveLinesBuilt) b = 0;
    g_EngineView.clear();
    StopReading = false;
    ReadingThread = 1;  // as on the reading task: no Escape polling of the keyboard
    greyblockn = 0;
    g_OpeningFiles = true;  // the progress is counted but no event is posted to a queue nobody reads
  }
  void TearDown() override {
    g_OpeningFiles = false;
    freeOMRSymbols();
    g_EngineView.clear();
    StopReading = false;
    ReadingThread = 0;
    greyblockn = 0;
    readScan.imageInfo.width = readScan.imageInfo.height = 0;
  }
  int AddStave(int lines = 5, uint16_t kind = kStaveNormal) {
    const int s = page.addStave(0, 100, 200, 1300, lines, kGap, kind);
    if (kind == kStaveFewLines) page.staves[s].gap = kGap;  // a few-line stave's given spacing
    nStaves = page.nStaves;
    return s;
  }
  // Paints a template at band position m of stave s, its window starting at x.
  void PaintAt(int s, const uint8_t* rec, int x, int m) {
    ASSERT_NE(rec, nullptr);
    const int y = GetBSStaveYL(page.staves.data(), nStaves, s, x, m, &readScan);
    Paint(image, rec, x, y, 2 * kGap, 2 * kGap, 16);
  }
  // The treble clef's three template parts, each at its own band, their windows starting at x.
  void PaintTrebleClef(int s, int x) {
    for (int c = 0; c <= 2; ++c) {
      const uint8_t* part = Template(kSymTrebleClef, c);
      ASSERT_NE(part, nullptr);
      PaintAt(s, part, x, part[1] & 15);
    }
  }
  // A blank page with nothing read on it, for the next case of a table.
  void ClearPage() {
    image = raster::Raster1(1400, 640);
    image.install();
    page = readfix::Page();
  }
  bool Find(int s) {
    nSymbols = page.nSymbols;
    nNotes = page.nNotes;
    const bool ok = FindBigSymbols(reinterpret_cast<const uint8_t*>(image.data()), image.widthWordsMinus1(),
                                   page.staves.data(), nStaves, s, page.symbols.data(), nSymbols, 0,
                                   page.notes.data(), nNotes, 0);
    page.nSymbols = nSymbols;
    return ok;
  }
  int CountOf(int type) const { return CountIn(type, type); }
  // Records of codes `from` to `to`, live or not.
  int CountIn(int from, int to, bool liveOnly = true) const {
    int n = 0;
    for (int i = 0; i < page.nSymbols; ++i)
      n += page.symbols[i].type >= from && page.symbols[i].type <= to && (!liveOnly || page.symbols[i].dodgy <= 5);
    return n;
  }
};

TEST(ClefRecord2, TheConstantMatchesTheCommittedTemplateFile) {
  const std::vector<uint8_t> bytes = TemplateFileBytes();
  ASSERT_EQ(LoadTemplateBytes(bytes.data(), bytes.size()), TemplateLoad::Loaded);
  ASSERT_GE(numS8x16, 3);
  EXPECT_TRUE(std::equal(kClefRecord2Descriptor, kClefRecord2Descriptor + 8, S8x16Area + 2 * kRecord8x16Bytes));
  EXPECT_EQ(ClefRecord2Descriptor(), S8x16Area + 2 * kRecord8x16Bytes);
  freeOMRSymbols();
  // Without templates the constant stands in for the missing record.
  EXPECT_EQ(ClefRecord2Descriptor(), kClefRecord2Descriptor);
}

TEST(BestHitTable, HitsOfOneSlotWithinOneAndAHalfHalfGapsCompete) {
  std::vector<symbol> symbols(kSymbolsAllocated);
  int32_t n = 0;
  SymInfoTable table;
  for (auto& t : table)
    for (SymInfo& slot : t) slot = {0, 0, 0};
  resetSymInfo(table);
  EXPECT_EQ(int(table[69][0].x), -100);
  EXPECT_EQ(int(table[69][0].index), -1);
  const uint8_t rest[8] = {69, 6, 0, 0, 0, 0, 0, 0};
  const uint8_t digit[8] = {34, 14, 0, 0, 0, 0, 0, 0};
  auto store = [&](const uint8_t* d, int x, int c) {
    if (isBest(x, c, n, d[0], 0, 10.0f, table, symbols.data()))
      storeSymbol(symbols.data(), &n, d, x, 40, 6, 0, c, 93, 91, 10.0f, 200);
  };
  store(rest, 100, 94);   // record 0
  store(digit, 100, 95);  // record 1, another slot
  store(rest, 115, 94);   // 15 = 1.5 half gaps: an equal certainty keeps the first
  EXPECT_EQ(n, 2);
  store(rest, 115, 97);   // more certain: record 0 goes, the digit's index moves down
  ASSERT_EQ(n, 2);
  EXPECT_EQ(int(symbols[0].type), 34);
  EXPECT_EQ(int(symbols[1].left), 115);
  EXPECT_EQ(int(table[34][0].index), 0);
  EXPECT_EQ(int(table[69][0].index), 1);
  store(rest, 131, 92);   // 16 beyond the last hit: no contest
  EXPECT_EQ(n, 3);
}

TEST(BestHitTable, AMultiPartSymbolCompleteEnoughMovesTheScanOn) {
  SymInfoTable table;
  for (auto& t : table)
    for (SymInfo& slot : t) slot = {-100, 0, -1};
  const int16_t saved = NumComponents[2];
  NumComponents[2] = 2;
  table[2][0] = {100, 98, 0};
  table[2][1] = {104, 96, 1};
  table[2][2] = {96, 95, 2};
  int x = 110;
  EXPECT_TRUE(newStx(&x, 2, 10.0f, 96, table, 30));  // (98 + 96 + 95) / 3 = 96
  EXPECT_EQ(x, 140);
  x = 110;
  table[2][2].x = 80;  // 30 before x: too far to count
  EXPECT_FALSE(newStx(&x, 2, 10.0f, 96, table, 30));
  EXPECT_EQ(x, 110);
  NumComponents[2] = saved;
}

TEST(SearchAreas, RowsNarrowToTheInkOutsideTheMiddle) {
  raster::Raster1 image(200, 200);
  image.install();
  SlightShift = 3;
  image.fill(50, 40, 60, 45);   // above the middle band
  image.fill(50, 98, 60, 102);  // inside the middle band: never looked at
  image.fill(50, 150, 60, 155);
  int top = 20, bottom = 180;
  setVerticalAreaSize(reinterpret_cast<const uint8_t*>(image.data()), image.widthWordsMinus1(), 40, 70, &top,
                      &bottom);
  EXPECT_EQ(top, 40);
  EXPECT_EQ(bottom, 155);
  // Columns outside the limits do not count.
  top = 20, bottom = 180;
  setVerticalAreaSize(reinterpret_cast<const uint8_t*>(image.data()), image.widthWordsMinus1(), 61, 70, &top,
                      &bottom);
  EXPECT_GT(top, 100);
  readScan.imageInfo.width = readScan.imageInfo.height = 0;
}

TEST_F(BigSymbolsTest, AreasCoverASymbolAndSkipAThinDenseStroke) {
  const int s = AddStave();
  setSlightShift(page.staves.data(), s);
  PaintAt(s, Template(69), 600, 6);
  image.fill(900, 200, 903, 360);  // a barline through the stave
  SymbolSearchAreas areas;
  getSymbolSearchAreas(reinterpret_cast<const uint8_t*>(image.data()), image.widthWordsMinus1(), 90, 1310,
                       page.staves.data(), nStaves, s, kGap / 2.0f, areas);
  const int band6 = 3;  // bands 0, 2, 4, 6 ...
  bool rest = false;
  for (int b = 0; b < kSearchBands; ++b)
    for (int a = 0; a < areas.count[b]; ++a) {
      EXPECT_FALSE(areas.start[b][a] <= 903 && areas.end[b][a] >= 900) << "band " << b;
      if (b == band6 && areas.start[b][a] <= 605 && areas.end[b][a] >= 625) rest = true;
    }
  EXPECT_TRUE(rest);
}

TEST_F(BigSymbolsTest, APaintedRestIsFoundAndTheProgressMoves) {
  const int s = AddStave();
  PaintAt(s, Template(69), 600, 6);
  EXPECT_TRUE(Find(s));
  EXPECT_EQ(CountOf(69), 1);
  EXPECT_EQ(greyblockn.load(), 1);
}

// Which codes a stave's kind lets the search try: a rest and a time digit painted on each.
TEST_F(BigSymbolsTest, TablatureAndOneLineStavesSearchOnlyTheirCodes) {
  struct Case {
    int lines;
    uint16_t kind;
    int restBand, digitBand;
    bool rest, digit;
  } cases[] = {
      {5, kStaveNormal, 6, 4, true, true},
      {6, kStaveTablature, 6, 4, true, true},
      {1, kStaveFewLines, 6, 4, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    image = raster::Raster1(1400, 640);
    image.install();
    page = readfix::Page();
    for (auto& b : readScan.staveLinesBuilt) b = 0;
    const int s = AddStave(c.lines, c.kind);
    PaintAt(s, Template(69), 500, c.restBand);
    PaintAt(s, Template(34), 800, c.digitBand);
    PaintAt(s, Template(34), 800, c.digitBand + 4);
    Find(s);
    EXPECT_EQ(CountIn(kSymRestFirst, kSymMultirest, false) > 0, c.rest);
    EXPECT_EQ(CountIn(kSymTimeDigit0, kSymCutTime, false) > 0, c.digit);
    EXPECT_EQ(page.nSymbols, CountIn(kSymRestFirst, kSymMultirest, false) + CountIn(kSymTimeDigit0, kSymCutTime, false));
  }
}

TEST_F(BigSymbolsTest, AStaveTheEnginesModelLacksIsNotSearched) {
  const int s = AddStave();
  PaintAt(s, Template(69), 600, 6);
  g_EngineView.fromModel = true;  // a model without this stave's system
  EXPECT_TRUE(Find(s));
  EXPECT_EQ(CountOf(69), 0);
}

TEST_F(BigSymbolsTest, AFullArrayEndsTheSearchQuietly) {
  const int s = AddStave();
  PaintAt(s, Template(69), 400, 6);
  PaintAt(s, Template(69), 800, 6);
  symbol filler{};
  filler.type = 69;
  filler.staveInGroup = 1;
  filler.dodgy = 9;
  for (int i = 0; i < kSymbolLimit; ++i) page.symbols[i] = filler;
  page.nSymbols = kSymbolLimit;
  EXPECT_TRUE(Find(s));
  EXPECT_LE(page.nSymbols, kSymbolLimit);
  EXPECT_EQ(CountOf(69), 0);
}

// Escape during the template search: false, and the passes after the search still run (the
// whole array ends sorted by stave and x, and the progress moves).
TEST_F(BigSymbolsTest, CancellingStopsTheSearchButNotTheLaterSteps) {
  const int s = AddStave();
  PaintAt(s, Template(69), 600, 6);
  symbol a{}, b{};
  a.type = b.type = 48;
  a.staveInGroup = 1;
  a.left = 100;
  b.staveInGroup = 0;
  b.left = 500;
  page.symbols[0] = a;
  page.symbols[1] = b;
  page.nSymbols = 2;
  StopReading = true;
  EXPECT_FALSE(Find(s));
  EXPECT_EQ(CountOf(69), 0);
  ASSERT_GE(page.nSymbols, 2);
  EXPECT_EQ(int(page.symbols[0].staveInGroup), 0);
  EXPECT_EQ(greyblockn.load(), 1);
}

TEST_F(BigSymbolsTest, StavesOfUnknownKindOrTooManyLinesAreSkipped) {
  const int s = AddStave();
  PaintAt(s, Template(69), 600, 6);
  page.staves[s].lines = 7;
  EXPECT_TRUE(Find(s));
  EXPECT_EQ(page.nSymbols, 0);
  EXPECT_EQ(greyblockn.load(), 0);
}

// The treble clef's three parts are searched only within twelve gaps of the stave's start.
TEST_F(BigSymbolsTest, ATrebleClefIsSearchedOnlyNearTheStaveStart) {
  for (int x : {130, 1100}) {
    SCOPED_TRACE(x);
    ClearPage();
    const int s = AddStave();
    PaintTrebleClef(s, x);
    Find(s);
    int clefs = 0;
    for (int i = 0; i < page.nSymbols; ++i)
      clefs += page.symbols[i].type == kSymTrebleClef && page.symbols[i].dodgy <= 5 && page.symbols[i].left >= x - 20 &&
               page.symbols[i].left <= x + 20;
    EXPECT_EQ(clefs > 0, x < 100 + 12 * kGap);
  }
}

// The steps in order on one stave: the treble clef that the template search finds (and the
// clean-up passes combine from its parts) is the anchor the key-signature reader reads three
// sharps after.
TEST_F(BigSymbolsTest, TheKeyIsReadAfterTheClefTheSearchFound) {
  const int s = AddStave();
  PaintTrebleClef(s, 110);
  const uint8_t* table = ScaleFactorTable() + 16384 + kGap * 32;
  const uint8_t* sharp = nullptr;
  for (int r = 0; r < numS8x8 && !sharp; r += 8)
    if (S8x8Area[r * kRecord8x8Bytes] == kSymKeySharps) sharp = S8x8Area + r * kRecord8x8Bytes;
  ASSERT_NE(sharp, nullptr);
  const int positions[3] = {1, 4, 0};
  for (int a = 0; a < 3; ++a) {
    const int x = 240 + 60 * a;
    const int y = GetBSStaveYL(page.staves.data(), nStaves, s, x, positions[a] + 2, &readScan);
    for (int k = 0; k < 64; ++k) {
      const int v = k & 1 ? sharp[8 + k / 2] >> 4 : sharp[8 + k / 2] & 15;
      for (int q = 0; q < v; ++q) image.set(x + table[4 * (k % 8) + q % 4], y + table[4 * (k / 8) + q / 4]);
    }
    for (int dx : {10, 26}) {
      image.fill(x + dx, y - kGap, x + dx + 2, y - 1);
      image.fill(x + dx, y + kGap, x + dx + 2, y + 2 * kGap - 1);
    }
  }
  EXPECT_TRUE(Find(s));
  int clef = -1, key = -1;
  for (int i = 0; i < page.nSymbols; ++i) {
    if (page.symbols[i].type == kSymTrebleClef && page.symbols[i].dodgy <= 5) clef = i;
    if (page.symbols[i].type == kSymKeySharps) key = i;
  }
  ASSERT_GE(clef, 0);
  ASSERT_GE(key, 0);
  EXPECT_EQ(int(page.symbols[key].value), 3);
  EXPECT_LT(clef, key);  // sorted by x
}

// A small 8 under or over a treble clef (two counters, one above the other) gives the clef its
// octave shift: 1 below, 2 above; a 15 (a narrow one and a five beside it, with no counter) 3 below
// and 4 above. A ring with one counter, a 1 beside a nought, or an 8 with more ink just right of
// the clef in its rows (a word of a text over the stave), gives none.
TEST_F(BigSymbolsTest, AnEightOrAFifteenUnderOrOverTheClefIsItsOctaveMark) {
  enum Mark { kNone, kEight, kRing, kFifteen, kTen };
  const struct {
    const char* name;
    Mark mark;
    int dy;         // the mark's centre from the top line
    bool besideIt;  // ink right of the clef in the mark's rows
    int shift;
  } cases[] = {{"no mark", kNone, 0, false, 0},         {"8 below", kEight, 240, false, 1},
               {"8 above", kEight, -100, false, 2},     {"ring below", kRing, 240, false, 0},
               {"8 in a word", kEight, -100, true, 0},  {"15 below", kFifteen, 240, false, 3},
               {"15 above", kFifteen, -100, false, 4},  {"10 above", kTen, -100, false, 0},
               {"15 in a word", kFifteen, -100, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearPage();
    const int s = AddStave();
    PaintTrebleClef(s, 130);
    // Rings of outer radius 10 and inner radius 5; an 8 is two of them 18 apart, about a gap tall.
    auto ring = [&](int cx, int cy, int outer = 10, int inner = 5, int openLeftOf = INT_MIN) {
      for (int y = -outer; y <= outer; ++y)
        for (int x = -outer; x <= outer; ++x)
          if (x * x + y * y <= outer * outer && x * x + y * y > inner * inner &&
              (cx + x >= openLeftOf || y < 0 || y > 7))
            image.set(cx + x, cy + y);
    };
    // A one with its foot, left of cx; beside it a nought, or a five: a bar, a stem down its left
    // and a bowl open on the left.
    auto one = [&](int cx, int cy) {
      image.fill(cx - 12, cy - 19, cx - 9, cy + 19);
      image.fill(cx - 16, cy + 17, cx - 5, cy + 19);
    };
    auto five = [&](int cx, int cy) {
      image.fill(cx - 1, cy - 19, cx + 19, cy - 16);
      image.fill(cx - 1, cy - 19, cx + 2, cy - 2);
      ring(cx + 8, cy + 8, 11, 7, cx + 6);
    };
    const int cy = 200 + c.dy;
    if (c.mark == kEight || c.mark == kRing) ring(170, cy - 9);
    if (c.mark == kEight) ring(170, cy + 9);
    if (c.mark == kFifteen || c.mark == kTen) one(170, cy);
    if (c.mark == kFifteen) five(170, cy);
    if (c.mark == kTen) ring(178, cy, 18, 11);
    if (c.besideIt) image.fill(170 + 2 * kGap, cy - 9, 170 + 3 * kGap, cy + 9);
    Find(s);
    int clef = -1;
    for (int i = 0; i < page.nSymbols; ++i)
      if (page.symbols[i].type == kSymTrebleClef && page.symbols[i].dodgy <= 5) clef = i;
    ASSERT_GE(clef, 0);
    EXPECT_EQ(int(page.symbols[clef].value), c.shift);
  }
}

// The finder along the page road on a few committed pages holds the baseline's figures.
class BigSymbolsPageTest : public testing::TestWithParam<std::filesystem::path> {};

TEST_P(BigSymbolsPageTest, FiguresHoldTheBaseline) { pagebaseline::ExpectNoDrop(GetParam(), "bigsymbols"); }

std::filesystem::path PageFile(const char* key) {
  return std::filesystem::path(KANTELO_TEST_DATA_DIR) / "pages" / (std::string(key) + ".txt");
}

INSTANTIATE_TEST_SUITE_P(FewPages, BigSymbolsPageTest,
                         testing::Values(PageFile("05-piano-minuet/05-piano-minuet-p1-300-clean"),
                                         PageFile("05-piano-minuet/05-piano-minuet-p1-300-scan"),
                                         PageFile("10-orchestra/10-orchestra-p1-300-clean")),
                         [](const testing::TestParamInfo<std::filesystem::path>& info) {
                           return pagebaseline::TestName(info.param);
                         });

}  // namespace
