// The neighbour bonus of recognised symbols.
#include "reading/SymbolBonus.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// These tests check the bonus a symbol earns from what stands near it, using hand-built records
// and one-row neighbour tables. The tables are global, so the fixture clears them after each test.
symbol Sym(int type, int left, int right, int top = 6, int stave = 0) {
  symbol s{};
  s.type = int16_t(type);
  s.left = int16_t(left);
  s.right = int16_t(right);
  s.top = int16_t(top);
  s.gap = 20;
  s.staveInGroup = int16_t(stave);
  return s;
}

class SymbolBonusTest : public ::testing::Test {
 protected:
  void TearDown() override {
    leftSymbolIds[0][0] = rightSymbolIds[0][0] = 0;
    nleftSymbols = nrightSymbols = 0;
  }
};

TEST_F(SymbolBonusTest, NeighbourWithinItsDistanceAddsItsBonusOnce) {
  nleftSymbols = 1;
  leftSymbolIds[0][0] = kSymKeySharps;
  // The neighbour's right edge must lie from 260 to 300, both included, for a symbol starting at
  // 300.
  leftSymbolDists[0][0] = 2;  // two gaps: 40 pixels
  leftSymbolBonuses[0][0] = 7;
  struct Case {
    int keyRight;
    int stave;
    int bonus;
  };
  for (const Case& c : {Case{260, 0, 12}, Case{300, 0, 12}, Case{259, 0, 5}, Case{301, 0, 5},
                        Case{280, 1, 5}}) {
    // Two key signatures match, yet the bonus counts once: 5 + 7 = 12, not 19.
    std::vector<symbol> s = {Sym(kSymTimeDigit0 + 3, 300, 320), Sym(kSymKeySharps, 200, c.keyRight, 6, c.stave),
                             Sym(kSymKeySharps, 210, c.keyRight, 6, c.stave)};
    s[0].baseBonus = 5;
    s[0].leftNeighbours = 1;
    EXPECT_EQ(dodgySymbBonus(s.data(), int(s.size()), 0), c.bonus) << c.keyRight;
  }
}

TEST_F(SymbolBonusTest, BarlineWithATimeSignatureAndTrebleClef) {
  std::vector<symbol> s = {Sym(kSymSingleBarline, 300, 303), Sym(kSymTimeDigit0 + 3, 310, 325, 4),
                           Sym(kSymTimeDigit0 + 4, 310, 325, 8), Sym(kSymTrebleClef, 100, 130)};
  EXPECT_EQ(dodgySymbBonus(s.data(), 4, 0), 64);
  EXPECT_EQ(dodgySymbBonus(s.data(), 4, 3), 10);
  // The barline's 64 depended on digits stacked at tops 4 and 8.
  s[2].top = 4;  // both digits at one position: no time signature
  EXPECT_EQ(dodgySymbBonus(s.data(), 4, 0), 0);
  // An index beyond the four records yields 0.
  EXPECT_EQ(dodgySymbBonus(s.data(), 4, 7), 0);
}

}  // namespace
