// The builders of barlines, clefs, key and time signatures: the records they write, the positions
// they move, measuring without writing, and a full collector.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "records/PageRecord.h"
#include "relayout/RelayoutState.h"
#include "relayout/SymbolBuilders.h"

namespace {

// Runs the builders against a collector that the fixture owns. Each builder takes the positions x
// and xEnd by reference, moves them, appends records at the index held in counts_ and reports
// whether there was room. The fixture pins the resolution, left edge and stave height that page
// positions depend on. Loops that call a builder repeatedly set the symbol count back to zero
// first, so that At(0) is again the first record of the current case.
class SymbolBuildersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDpi_ = openScan.scannedDpi;
    savedLeft_ = pagestaves[0].left;
    openScan.scannedDpi = 300;
    pagestaves[0].left = 100;
    g_staveHeight = 6.0;
    // Four entries beyond the capacity act as guards: a write past the limit lands in owned
    // memory, where the last test can find it.
    symbols_.resize(kMaxKanteloSymbols + 4);
    // The fill also shows up fields that a builder forgets. A check such as nAppend == 0 passes
    // only if the builder stored that zero itself.
    std::memset(symbols_.data(), 0xAB, symbols_.size() * sizeof(symbol));
    // objects_ keeps raw pointers into symbols_ and counts_, so the vector must not be resized
    // after this point.
    objects_.symbols = symbols_.data();
    objects_.counts = counts_;
  }
  void TearDown() override {
    openScan.scannedDpi = savedDpi_;
    pagestaves[0].left = savedLeft_;
  }
  int32_t Count() const { return counts_[kCountSymbols]; }
  const symbol& At(int i) const { return symbols_[size_t(i)]; }

  std::vector<symbol> symbols_;
  int32_t counts_[kKanteloCountEntries] = {};
  KanteloObjects objects_;
  int32_t savedDpi_ = 0;
  int16_t savedLeft_ = 0;
};

TEST_F(SymbolBuildersTest, WidthsOfBarlinesKeysAndTimeSignatures) {
  const struct {
    int type;
    double width;
  } bars[] = {{'0', 1.0}, {'1', 3.0}, {'2', 4.0}, {'3', 4.0}, {'4', 6.0}, {'5', 1.0}, {'6', 3.0}, {'8', 3.0}, {'9', 1.0}};
  for (const auto& b : bars) EXPECT_DOUBLE_EQ(barlineWidth(b.type), b.width) << char(b.type);
  EXPECT_DOUBLE_EQ(keySigWidth(0), 0.0);
  // The sign of a key gives only its direction; the width counts accidentals, so three flats take
  // 3 * 2.8 = 8.4.
  EXPECT_DOUBLE_EQ(keySigWidth(-3), 3 * 2.8);
  EXPECT_DOUBLE_EQ(keySigWidth(4), 4 * 2.8);
  // This equals the distance addKanteloTimeSig moves x for 12/8: 3 units for each of the two
  // digits, then 3 more.
  EXPECT_DOUBLE_EQ(timeSigWidth(12, 8, false), 9.0);
  EXPECT_DOUBLE_EQ(timeSigWidth(3, 4, true), 5.0);
}

TEST_F(SymbolBuildersTest, ThePositionConversion) {
  // 6 mm staves: one layout unit is 0.75 mm; x = 10 layout units from a left edge of 100 pixels.
  EXPECT_EQ(kanteloPageX(10.0), int16_t(100.0f + (10.0f * 300.0f / 25.4f - 100.0f) * 0.75f));
  // The stave height scales only the distance from the left edge. x = 10 is 118.1 pixels, 18.1
  // beyond the edge, so 6 mm staves give 113 and 3 mm staves 106, the fraction being cut off.
  g_staveHeight = 3.0;
  EXPECT_EQ(kanteloPageX(10.0), int16_t(100.0f + (10.0f * 300.0f / 25.4f - 100.0f) * 0.375f));
  g_staveHeight = 6.0;
}

TEST_F(SymbolBuildersTest, ABarlineIsPaddedOnBothSides) {
  double x = 10.0, xEnd = 0.0;
  // Type '4' is 6 units wide: one unit of padding puts its left side at 11, its right side at 17,
  // and one more unit leaves x at 18.
  ASSERT_TRUE(addKanteloBarline(objects_, 2, x, xEnd, '4', true));
  EXPECT_DOUBLE_EQ(xEnd, 17.0);
  EXPECT_DOUBLE_EQ(x, 18.0);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(At(0).type, '4');
  EXPECT_EQ(At(0).value, 0);
  EXPECT_EQ(At(0).staveInGroup, 2);
  EXPECT_EQ(At(0).left, kanteloPageX(11.0));
  EXPECT_EQ(At(0).right, kanteloPageX(17.0));
  // 4 to 12 is the same height that the two figures of a time signature cover together, 4 to 8 and
  // 8 to 12.
  EXPECT_EQ(At(0).top, 4);
  EXPECT_EQ(At(0).bottom, 12);
  EXPECT_EQ(At(0).nAppend, 0);
  EXPECT_EQ(At(0).dodgy, 0);
}

TEST_F(SymbolBuildersTest, FullSizeAndSmallClefs) {
  double x = 5.0, xEnd = 0.0;
  ASSERT_TRUE(addKanteloClef(objects_, 0, x, xEnd, Clef{8, 1}, true, true));
  // A full-size clef takes 6 units and leaves 2 more free: 5 + 6 = 11, then 13.
  EXPECT_DOUBLE_EQ(xEnd, 11.0);
  EXPECT_DOUBLE_EQ(x, 13.0);
  EXPECT_EQ(At(0).type, 8);
  EXPECT_EQ(At(0).value, 1);
  // A change inside a system: 3 units before x, but at least 1.5 after the last object.
  x = 30.0;
  xEnd = 20.0;
  // The start is the larger of 30 - 3 = 27 and 20 + 1.5 = 21.5. Three units of clef end at 30, and
  // 1.5 of room puts x at 31.5.
  ASSERT_TRUE(addKanteloClef(objects_, 0, x, xEnd, Clef{2, 0}, false, true));
  EXPECT_DOUBLE_EQ(xEnd, 30.0);
  EXPECT_DOUBLE_EQ(x, 31.5);
  x = 30.0;
  xEnd = 29.0;
  // Here the last object wins: 29 + 1.5 = 30.5 lies beyond 27, so the clef ends at 33.5. This call
  // only measures, which is why the count below stays at 2.
  ASSERT_TRUE(addKanteloClef(objects_, 0, x, xEnd, Clef{2, 0}, false, false));
  EXPECT_DOUBLE_EQ(xEnd, 33.5);
  EXPECT_DOUBLE_EQ(x, 35.0);
  EXPECT_EQ(Count(), 2);
}

TEST_F(SymbolBuildersTest, KeySignatures) {
  struct Case {
    int key;
    bool change;
    // 17 stands for sharps, and 16 for flats as well as for a key of no accidentals.
    int type;
    // The number of accidentals without its sign, except for the placeholder 8.
    int32_t value;
    double x;
  };
  // A system's opening key of no accidentals is the hidden placeholder 8; a change to it is the
  // cancelling key of count 0, which the stave channel writer keeps visible.
  const Case cases[] = {{0, false, 16, 8, 10.0},
                        {0, true, 16, 0, 10.0},
                        {3, false, 17, 3, 10.0 + 3 * 2.8},
                        {3, true, 17, 3, 10.0 + 3 * 2.8},
                        {-2, true, 16, 2, 10.0 + 2 * 2.8}};
  for (const Case& c : cases) {
    counts_[kCountSymbols] = 0;
    double x = 10.0, xEnd = 0.0;
    ASSERT_TRUE(addKanteloKeySig(objects_, 1, x, xEnd, c.key, true, c.change));
    EXPECT_DOUBLE_EQ(x, c.x) << c.key;
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(At(0).type, c.type);
    EXPECT_EQ(At(0).value, c.value) << c.key << " " << c.change;
  }
}

TEST_F(SymbolBuildersTest, TimeSignaturesAsDigitsOrOneSymbol) {
  struct Case {
    int n, d, style;
    std::vector<int> types;
    std::vector<int> tops;
  };
  // A digit's type is 32 plus the digit, so 12/8 becomes 33, 34 and 40. Style 1 has single symbols
  // for 4/4 and 2/2, while 3/4 has none and falls back to digits.
  const Case cases[] = {
      {12, 8, 0, {33, 34, 40}, {4, 4, 8}},
      {4, 4, 1, {42}, {4}},
      {2, 2, 1, {43}, {4}},
      {3, 4, 1, {35, 36}, {4, 8}},
      {4, 4, 0, {36, 36}, {4, 8}},
  };
  for (const Case& c : cases) {
    counts_[kCountSymbols] = 0;
    double x = 20.0, xEnd = 0.0;
    ASSERT_TRUE(addKanteloTimeSig(objects_, 0, x, xEnd, c.n, c.d, c.style, false, false, true));
    ASSERT_EQ(Count(), int32_t(c.types.size())) << c.n << "/" << c.d;
    for (size_t i = 0; i < c.types.size(); ++i) {
      EXPECT_EQ(At(int(i)).type, c.types[i]);
      EXPECT_EQ(At(int(i)).top, c.tops[i]);
      EXPECT_EQ(At(int(i)).bottom, c.tops[i] + 4);
      EXPECT_EQ(At(int(i)).value, 0);
    }
    // The numerator's digits set the width here: 12/8 ends at 20 + 6 = 26 and leaves x at 29.
    const double digits = c.n >= 10 ? 2.0 : 1.0;
    EXPECT_DOUBLE_EQ(xEnd, 20.0 + 3.0 * digits);
    EXPECT_DOUBLE_EQ(x, xEnd + 3.0);
  }
  // The digits of a figure follow one another by one pixel.
  counts_[kCountSymbols] = 0;
  double x = 20.0, xEnd = 0.0;
  ASSERT_TRUE(addKanteloTimeSig(objects_, 0, x, xEnd, 12, 8, 0, false, false, true));
  EXPECT_EQ(At(1).left, At(0).left + 1);
  EXPECT_EQ(At(0).right, At(0).left + 1);
  // Record 2 is the 8, the first digit of the denominator, which starts again at the numerator's
  // left edge.
  EXPECT_EQ(At(2).left, At(0).left);
  // Inline: starts before x, leaves x and xEnd alone, marks the value.
  counts_[kCountSymbols] = 0;
  x = 20.0;
  xEnd = 7.0;
  ASSERT_TRUE(addKanteloTimeSig(objects_, 0, x, xEnd, 3, 4, 0, true, true, true));
  EXPECT_DOUBLE_EQ(x, 20.0);
  EXPECT_DOUBLE_EQ(xEnd, 7.0);
  EXPECT_EQ(At(0).value, 0x1000);
  EXPECT_EQ(At(0).left, kanteloPageX(17.0));
}

// Measuring moves the positions exactly as writing does, and writes nothing.
TEST_F(SymbolBuildersTest, MeasuringMovesPositionsLikeWriting) {
  double positions[2][2];
  // Pass 0 measures and pass 1 writes. x and xEnd run on through all five calls, so a difference
  // in one builder carries into the positions compared at the end.
  for (int output = 0; output < 2; ++output) {
    counts_[kCountSymbols] = 0;
    double x = 3.0, xEnd = 0.0;
    ASSERT_TRUE(addKanteloClef(objects_, 0, x, xEnd, Clef{2, 0}, true, output));
    ASSERT_TRUE(addKanteloKeySig(objects_, 0, x, xEnd, -4, output));
    ASSERT_TRUE(addKanteloTimeSig(objects_, 0, x, xEnd, 6, 8, 0, false, false, output));
    ASSERT_TRUE(addKanteloClef(objects_, 0, x, xEnd, Clef{8, 0}, false, output));
    ASSERT_TRUE(addKanteloBarline(objects_, 0, x, xEnd, '3', output));
    positions[output][0] = x;
    positions[output][1] = xEnd;
    // Six records: two clefs, one key whatever its number of accidentals, two time signature
    // digits and one barline.
    EXPECT_EQ(Count(), output ? 6 : 0);
  }
  EXPECT_DOUBLE_EQ(positions[0][0], positions[1][0]);
  EXPECT_DOUBLE_EQ(positions[0][1], positions[1][1]);
}

// A figure of three digits near the end of the collector is refused rather than written past it.
TEST_F(SymbolBuildersTest, AFullCollectorRefusesAndWritesNothing) {
  struct Case {
    int32_t count;
    int n, d;
    bool written;
  };
  // Each digit needs one record. 3/4 needs two, so 1022 just reaches the limit of 1024 and 1023
  // does not; 128/4 needs four, so 1020 fits and 1021 does not.
  const Case cases[] = {{1022, 3, 4, true}, {1023, 3, 4, false}, {1021, 128, 4, false},
                        {1020, 128, 4, true}, {1024, 4, 4, false}};
  for (const Case& c : cases) {
    counts_[kCountSymbols] = c.count;
    double x = 0, xEnd = 0;
    EXPECT_EQ(addKanteloTimeSig(objects_, 0, x, xEnd, c.n, c.d, 0, false, false, true), c.written)
        << c.count << " " << c.n;
    EXPECT_LE(Count(), kMaxKanteloSymbols);
  }
  // The guard entries must still hold the fill from SetUp, which reads as 0xABAB in a 16-bit type.
  for (size_t i = kMaxKanteloSymbols; i < symbols_.size(); ++i) EXPECT_EQ(symbols_[i].type, int16_t(0xABAB));
  counts_[kCountSymbols] = kMaxKanteloSymbols;
  double x = 0, xEnd = 0;
  // With no slot left, even the builders that need a single record must refuse and leave the count
  // alone.
  EXPECT_FALSE(addKanteloBarline(objects_, 0, x, xEnd, '0', true));
  EXPECT_FALSE(addKanteloClef(objects_, 0, x, xEnd, Clef{2, 0}, true, true));
  EXPECT_FALSE(addKanteloKeySig(objects_, 0, x, xEnd, 1, true));
  EXPECT_EQ(Count(), kMaxKanteloSymbols);
}

}  // namespace
