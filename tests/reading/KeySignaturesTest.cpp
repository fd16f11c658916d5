// The key-signature reader on small synthetic staves: accidentals are painted from the committed
// 8 x 8 templates, with the strokes a printed sharp or flat carries above and below its body.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "reading/EngineView.h"
#include "reading/KeySignatures.h"
#include "reading/StaveGeometry.h"
#include "reading/SymbolTemplates.h"
#include "support/Raster1.h"
#include "support/ReadingFixture.h"

namespace {

constexpr int kGap = 40;
constexpr int kNatural = 128;  // the 8 x 8 templates of naturals

const uint8_t* Accidental(int code) {
  for (int r = 0; r < numS8x8; r += 8) {
    const uint8_t* rec = S8x8Area + long(r) * kRecord8x8Bytes;
    if (rec[0] == code) return rec;
  }
  return nullptr;
}

class KeySignaturesTest : public testing::Test {
 protected:
  raster::Raster1 image{1400, 640};
  readfix::Page page;
  int32_t nStaves = 0;

  void SetUp() override {
    std::ifstream in(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources" / "XxXData", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(LoadTemplateBytes(bytes.data(), bytes.size()), TemplateLoad::Loaded);
    image.install();
    readScan.scannedDpi = 300;
    for (auto& b : readScan.staveLinesBuilt) b = 0;
    g_EngineView.clear();
  }
  void TearDown() override {
    freeOMRSymbols();
    readScan.imageInfo.width = readScan.imageInfo.height = 0;
  }
  int AddStave(uint16_t kind = kStaveNormal, int lines = 5) {
    const int s = page.addStave(0, 100, 200, 1300, lines, kGap, kind);
    nStaves = page.nStaves;
    return s;
  }
  // An accidental whose body (one gap tall) lies from position p + 2 to p + 4 at x.
  void Paint(int s, int code, int x, int p) {
    const uint8_t* rec = Accidental(code);
    ASSERT_NE(rec, nullptr);
    const int y = GetBSStaveYL(page.staves.data(), nStaves, s, x, p + 2, &readScan);
    const uint8_t* table = ScaleFactorTable() + 16384 + kGap * 32;
    for (int k = 0; k < 64; ++k) {
      const int v = k & 1 ? rec[8 + k / 2] >> 4 : rec[8 + k / 2] & 15;
      for (int q = 0; q < v; ++q) image.set(x + table[4 * (k % 8) + q % 4], y + table[4 * (k / 8) + q / 4]);
    }
    if (code == kNatural) {
      image.fill(x + 4, y - kGap, x + 6, y - 1);  // the left stroke above, the right one below
      image.fill(x + 30, y + kGap, x + 32, y + 2 * kGap - 1);
    } else if (code == kSymKeySharps) {
      image.fill(x + 10, y - kGap, x + 12, y - 1);  // both strokes above and below
      image.fill(x + 26, y - kGap, x + 28, y - 1);
      image.fill(x + 10, y + kGap, x + 12, y + 2 * kGap - 1);
      image.fill(x + 26, y + kGap, x + 28, y + 2 * kGap - 1);
    } else {
      image.fill(x + 4, y - kGap, x + 6, y - 1);  // the stem above only
    }
  }
  int Read(int s, int firstRecord = 0) {
    int32_t n = page.nSymbols, notes = 0;
    getKeySigs(reinterpret_cast<const uint8_t*>(image.data()), image.widthWordsMinus1(), page.staves.data(),
               nStaves, 0, s, 0, page.symbols.data(), firstRecord, n, page.notes.data(), notes);
    const int added = n - page.nSymbols;
    page.nSymbols = n;
    return added;
  }
  const symbol& Last() const { return page.symbols[page.nSymbols - 1]; }
};

TEST(KeyPositionTables, TheTablesAsTyped) {
  const int8_t flatBass[7] = {7, 4, 8, 5, 9, 6, 10};
  const int8_t sharpTreble[7] = {1, 4, 0, 3, 6, 2, 5};
  for (int j = 0; j < 7; ++j) {
    EXPECT_EQ(keysigPoses_Flat[7][j], flatBass[j]);
    EXPECT_EQ(keysigPoses_Sharp[1][j], sharpTreble[j]);
  }
  EXPECT_EQ(keysigPoses_Flat[4][6], 9);
  EXPECT_EQ(keysigPoses_Sharp[6][3], 0);
}

TEST_F(KeySignaturesTest, ThreeSharpsAfterATrebleClefAreOneRecord) {
  const int s = AddStave();
  page.clef(s, 110, kSymTrebleClef).right = 170;
  Paint(s, kSymKeySharps, 200, 1);
  Paint(s, kSymKeySharps, 260, 4);
  Paint(s, kSymKeySharps, 320, 0);
  ASSERT_EQ(Read(s), 1);
  const symbol& k = Last();
  EXPECT_EQ(int(k.type), kSymKeySharps);
  EXPECT_EQ(int(k.value), 3);
  EXPECT_NEAR(k.left, 200, 6);
  EXPECT_NEAR(k.right, 320 + kGap / 2, 6);
  EXPECT_EQ(int(k.top), 1);  // the first accidental's search position
}

TEST_F(KeySignaturesTest, AsManyFlatsAsSharpsGiveFlats) {
  const int s = AddStave();
  page.clef(s, 110, kSymTrebleClef).right = 170;
  Paint(s, kSymKeyFlats, 200, 5);
  Paint(s, kSymKeySharps, 200, 1);
  ASSERT_EQ(Read(s), 1);
  EXPECT_EQ(int(Last().type), kSymKeyFlats);
  EXPECT_EQ(int(Last().value), 1);
}

// Which records anchor a search, and for which clef: a clef only near the stave's start, a
// double barline anywhere, reading for the nearest clef before it or else the treble clef.
TEST_F(KeySignaturesTest, AnchorsAndTheClefTheyReadFor) {
  struct Case {
    const char* name;
    bool bassClefAtStart;
    int anchorType, anchorX;
    int paintPosition;  // the first sharp's position for the clef the anchor should read for
    int expected;
  } cases[] = {
      {"clef beyond eight gaps", false, kSymTrebleClef, 700, 1, 0},
      {"double barline, no clef before it", false, kSymDoubleBarline, 700, 1, 1},
      {"double barline after a bass clef", true, kSymDoubleBarline, 700, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    image = raster::Raster1(1400, 640);
    image.install();
    page = readfix::Page();
    for (auto& b : readScan.staveLinesBuilt) b = 0;
    const int s = AddStave();
    if (c.bassClefAtStart) page.clef(s, 110, kSymBassClef).right = 170;
    symbol& anchor = page.symbolAt(s, c.anchorType, c.anchorX, 60, 4, 12);
    anchor.dodgy = c.anchorType == kSymDoubleBarline ? -128 : 0;
    Paint(s, kSymKeySharps, c.anchorX + 90, c.paintPosition);
    const int before = page.nSymbols;
    EXPECT_EQ(Read(s), c.expected);
    if (c.expected) {
      EXPECT_EQ(int(page.symbols[before].type), kSymKeySharps);
      EXPECT_EQ(int(page.symbols[before].value), 1);
    }
  }
}

// A change of key at a double barline that first cancels the old key's sharps with naturals:
// the new key is read after the naturals; naturals alone change the key to one of no flats or
// sharps, stored as a record of no accidentals over the naturals.
TEST_F(KeySignaturesTest, AKeyChangeAfterCancellingNaturals) {
  struct Case {
    const char* name;
    int naturals, flats;
    int type, value;  // the record read; type 0: none
  } cases[] = {
      {"four naturals, then two flats", 4, 2, kSymKeyFlats, 2},
      {"four naturals alone", 4, 0, kSymKeySharps, 0},
      {"one natural alone", 1, 0, kSymKeySharps, 0},
      {"no naturals, two flats", 0, 2, kSymKeyFlats, 2},
      {"neither", 0, 0, 0, 0},
  };
  const int sharpAt[7] = {1, 4, 0, 3, 6, 2, 5}, flatAt[7] = {5, 2, 6, 3, 7, 4, 8};  // treble clef
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    image = raster::Raster1(1400, 640);
    image.install();
    page = readfix::Page();
    for (auto& b : readScan.staveLinesBuilt) b = 0;
    const int s = AddStave();
    page.clef(s, 110, kSymTrebleClef).right = 170;
    symbol& anchor = page.symbolAt(s, kSymDoubleBarline, 500, 10, 4, 12);
    anchor.dodgy = -128;
    int x = anchor.right + 30;
    const int firstNatural = x;
    for (int j = 0; j < c.naturals; ++j, x += 60) Paint(s, kNatural, x, sharpAt[j]);
    const int lastNatural = x - 60;
    const int firstFlat = x;
    for (int j = 0; j < c.flats; ++j, x += 60) Paint(s, kSymKeyFlats, x, flatAt[j]);
    const int before = page.nSymbols;
    ASSERT_EQ(Read(s), c.type ? 1 : 0);
    if (!c.type) continue;
    const symbol& k = page.symbols[before];
    EXPECT_EQ(int(k.type), c.type);
    EXPECT_EQ(int(k.value), c.value);
    EXPECT_LE(k.dodgy, 5);
    if (c.flats) {
      EXPECT_NEAR(k.left, firstFlat, 6);
    } else {
      EXPECT_NEAR(k.left, firstNatural, 6);
      EXPECT_NEAR(k.right, lastNatural + kGap / 2, 6);
    }
  }
}

// Naturals after a clef at the stave's start cancel nothing: no key is stored there.
TEST_F(KeySignaturesTest, NaturalsAfterAStartClefGiveNoKey) {
  const int s = AddStave();
  page.clef(s, 110, kSymTrebleClef).right = 170;
  Paint(s, kNatural, 200, 1);
  Paint(s, kNatural, 260, 4);
  EXPECT_EQ(Read(s), 0);
}

TEST_F(KeySignaturesTest, TablatureAndFewLineStavesAreNotRead) {
  for (uint16_t kind : {kStaveTablature, kStaveFewLines}) {
    page = readfix::Page();
    for (auto& b : readScan.staveLinesBuilt) b = 0;
    const int s = AddStave(kind, kind == kStaveTablature ? 6 : 5);
    page.clef(s, 110, kSymTrebleClef).right = 170;
    Paint(s, kSymKeySharps, 200, 1);
    EXPECT_EQ(Read(s), 0) << kind;
  }
}

// Per-accidental key records: one out of the clef's order, or with no clef before it, goes.
TEST_F(KeySignaturesTest, PerAccidentalRecordsOutOfOrderAreDeleted) {
  const int s = AddStave();
  page.symbolAt(s, kSymKeyFlats, 80, 10, 1, 5);  // no clef before it
  page.clef(s, 110, kSymTrebleClef);
  page.symbolAt(s, kSymKeyFlats, 150, 10, 1, 5);  // treble flats: 1, 4, 0 ...
  page.symbolAt(s, kSymKeyFlats, 165, 10, 4, 8);
  page.symbolAt(s, kSymKeyFlats, 180, 10, 2, 6);  // out of order
  int32_t n = page.nSymbols;
  removeDodgyKeySigsPre(page.symbols.data(), n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(int(page.symbols[0].type), kSymTrebleClef);
  EXPECT_EQ(int(page.symbols[1].top), 1);
  EXPECT_EQ(int(page.symbols[2].top), 4);
}

}  // namespace
