// The clean-up passes over template hits and over the notes of a chord.
#include "reading/SymbolCleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "pages/PageList.h"
#include "reading/EngineView.h"
#include "reading/SymbolBonus.h"
#include "reading/SymbolTemplates.h"
#include "records/PageRecord.h"
#include "support/ReadingFixture.h"

namespace {

// The tests run each clean-up pass on a small page with one stave and check which records survive
// and how their doubt changes. Most passes take a first index and a count by reference, work on
// the records from that index on, and shrink or grow the count. Tests therefore pass a local copy
// of the page's count and read the result from it. Scores rest partly on global tables for
// components and neighbours, which have to be cleared again so that later tests do not inherit
// them.
class SymbolCleanupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No page is shown: stave positions come from the stave's own lines, not a page's line table
    // (a page road run before may have left one shown).
    currScan = -1;
    readScan.scannedDpi = 300;
    for (auto& b : readScan.staveLinesBuilt) b = 0;
    g_EngineView.clear();
    stave = page.addStave(0, 100, 200, 1900);
  }
  void TearDown() override {
    // Some tests set these global tables, and a leftover entry would make a later test treat a
    // whole clef as one part of two.
    std::memset(NumComponents, 0, sizeof NumComponents);
    std::memset(DoubleWidth, 0, sizeof DoubleWidth);
    for (auto& b : readScan.staveLinesBuilt) b = 0;
  }
  // A template hit: doubtful, with its certainty and weight.
  symbol& hit(int type, int left, int width, int certainty, int component = 0) {
    symbol& s = page.symbolAt(stave, type, left, width, 2, 14);
    // With no base bonus, a hit's score rests on its certainty, weight and doubt, plus whatever
    // neighbours a test sets up.
    s.baseBonus = 0;
    s.certainty = int16_t(certainty);
    s.weight = 4;
    s.component = int16_t(component);
    s.dodgy = 3;
    return s;
  }
  readfix::Page page;
  int stave = 0;
};

TEST_F(SymbolCleanupTest, ShortRestHitsAreOfferedAsTheOtherTwoWhileThreeRecordsAreFree) {
  struct Case {
    int type, top, component, dodgy;
    int copyA, componentA, copyB, componentB;  // 0: no copies
  };
  // Type 68 is taken at top 8 with component 0, types 67 and 66 with component 1. The last three
  // rows each miss one condition: 68 at top 6, 67 with component 0, and a doubt of 6 where 5 still
  // passes.
  for (const Case& c : {Case{68, 8, 0, 5, 67, 1, 66, 1}, Case{67, 6, 1, 0, 68, 0, 66, 1},
                        Case{66, 6, 1, 0, 68, 0, 67, 1}, Case{68, 6, 0, 0, 0, 0, 0, 0},
                        Case{67, 6, 0, 0, 0, 0, 0, 0}, Case{68, 8, 0, 6, 0, 0, 0, 0}}) {
    page.nSymbols = 0;
    symbol& r = page.symbolAt(stave, c.type, 300, 14, c.top, c.top + 4);
    r.component = int16_t(c.component);
    r.dodgy = int16_t(c.dodgy);
    // The original carries a mark so that the check on the second copy shows marks are not taken
    // along.
    r.nAppend = 1;
    int32_t n = page.nSymbols;
    convertQRests(page.symbols.data(), 0, n);
    SCOPED_TRACE(c.type);
    if (c.copyA == 0) {
      EXPECT_EQ(n, 1);
      continue;
    }
    ASSERT_EQ(n, 3);
    EXPECT_EQ(page.symbols[1].type, c.copyA);
    EXPECT_EQ(page.symbols[1].component, c.componentA);
    EXPECT_EQ(page.symbols[2].type, c.copyB);
    EXPECT_EQ(page.symbols[2].component, c.componentB);
    EXPECT_EQ(page.symbols[2].nAppend, 0);
    EXPECT_EQ(page.symbols[2].left, 300);
  }
  // Two copies need three free records below the limit of 1024. With 1021 stored exactly three are
  // free and the count becomes 1023; with 1022 the copies would still fit, but none are made.
  for (auto [stored, after] : {std::pair{1021, 1023}, std::pair{1022, 1022}}) {
    // The component is not set here and comes from record 0, which the last table row left at 0.
    // Type 68 needs that value, so a new last row could change this part of the test.
    page.symbols[stored - 1] = page.symbols[0];
    page.symbols[stored - 1].type = 68;
    page.symbols[stored - 1].top = 8;
    page.symbols[stored - 1].dodgy = 0;
    int32_t n = stored;
    convertQRests(page.symbols.data(), stored - 1, n);
    EXPECT_EQ(n, after) << stored;
  }
}

TEST_F(SymbolCleanupTest, SmallClefsBecomeClefsFromFirstOn) {
  hit(82, 100, 20, 95);
  hit(82, 300, 20, 95);
  hit(88, 500, 20, 95);
  int32_t n = page.nSymbols;
  // The pass starts at index 1, so record 0 keeps type 82 although it would otherwise qualify.
  convertSmallClefs(page.symbols.data(), 1, n);
  EXPECT_EQ(page.symbols[0].type, 82);
  EXPECT_EQ(page.symbols[1].type, 3);
  EXPECT_EQ(page.symbols[2].type, 88);
}

TEST_F(SymbolCleanupTest, HitsOfOneSymbolMergeIntoTheBetterOne) {
  // Half gap 10: hits within 15 pixels of each other are one symbol.
  hit(42, 400, 30, 95);
  hit(42, 412, 30, 97);
  hit(42, 440, 30, 99);  // too far: a symbol of its own
  int32_t n = page.nSymbols;
  removeRubbish(page.staves.data(), page.nStaves, stave, page.symbols.data(), 0, n, 10.0f, 91, 93);
  // The hits at 400 and 412 are 12 pixels apart and merge, while 440 is 28 away from the survivor.
  // The merged record takes the position of the more certain hit rather than the union of both:
  // 412 to 412 + 30.
  ASSERT_EQ(n, 2);
  EXPECT_EQ(page.symbols[0].certainty, 97);
  EXPECT_EQ(page.symbols[0].left, 412);
  EXPECT_EQ(page.symbols[0].right, 442);
  EXPECT_EQ(page.symbols[0].dodgy, -10);  // 4 above the upper bound, span 2
  EXPECT_EQ(page.symbols[1].left, 440);
}

TEST_F(SymbolCleanupTest, PartOfATwoPartClefCountsOnlyAtTheStaveStart) {
  NumComponents[kSymTrebleClef] = 1;
  struct Case {
    int left;
    int count, certainty, dodgy;
  };
  // The stave starts at 100. A lone part at 110 is kept but lowered to the lower bound 91, whose
  // doubt level is 5; at 600 it is removed.
  for (const Case& c : {Case{110, 1, 91, 5}, Case{600, 0, 0, 0}}) {
    page.nSymbols = 0;
    hit(kSymTrebleClef, c.left, 30, 95);
    int32_t n = page.nSymbols;
    removeRubbish(page.staves.data(), page.nStaves, stave, page.symbols.data(), 0, n, 10.0f, 91,
                  93);
    ASSERT_EQ(n, c.count) << c.left;
    if (n == 0) continue;
    EXPECT_EQ(page.symbols[0].certainty, c.certainty);
    EXPECT_EQ(page.symbols[0].dodgy, c.dodgy);
  }
}

TEST_F(SymbolCleanupTest, StackedDigitsBecomeSureALoneDigitLessSo) {
  symbol& three = page.symbolAt(stave, kSymTimeDigit0 + 3, 300, 14, 4, 8);
  three.dodgy = 5;
  symbol& four = page.symbolAt(stave, kSymTimeDigit0 + 4, 302, 14, 8, 12);
  four.dodgy = 2;
  symbol& lone = page.symbolAt(stave, kSymTimeDigit0 + 6, 900, 14, 4, 8);
  lone.dodgy = 1;
  int32_t n = page.nSymbols;
  amplifyTimeSigs(page.symbols.data(), 0, n);
  // Both digits of the stacked pair gain the same 69 despite being 2 pixels out of line. The lone
  // digit's doubt instead rises by 10, from 1 to 11.
  EXPECT_EQ(page.symbols[0].dodgy, 5 - 69);
  EXPECT_EQ(page.symbols[1].dodgy, 2 - 69);
  EXPECT_EQ(page.symbols[2].dodgy, 11);
}

TEST_F(SymbolCleanupTest, OverlapsCompeteUnlessABarlineMeetsANonDigit) {
  // This must come before SlightShift is read, since the digit cases are placed exactly at the
  // edge of that tolerance.
  setSlightShift(page.staves.data(), stave);
  const int s = SlightShift;
  struct Case {
    const char* what;
    int firstType, firstLeft, secondType, secondLeft;
    int left;  // records left
  };
  // The barline is at 400 to 404; the other record is 20 wide.
  for (const Case& c : {Case{"clef on barline", 48, 400, kSymTrebleClef, 390, 2},
                        Case{"digit left of barline end", 48, 400, kSymTimeDigit0 + 3, 404 - s - 1, 1},
                        Case{"digit from barline end on", 48, 400, kSymTimeDigit0 + 3, 404 - s, 2},
                        Case{"two rests", 69, 400, 68, 405, 1}}) {
    page.nSymbols = 0;
    hit(c.firstType, c.firstLeft, c.firstType == 48 ? 4 : 20, 95);
    hit(c.secondType, c.secondLeft, 20, 95);
    int32_t n = page.nSymbols;
    removeOverlaps(page.staves.data(), page.nStaves, stave, page.symbols.data(), 0, n);
    EXPECT_EQ(n, c.left) << c.what;
  }
}

TEST_F(SymbolCleanupTest, EngineRecordOutweighsAHitUnlessItsNeighboursMakeUpTheDifference) {
  for (int bonus : {0, 120}) {
    page.nSymbols = 0;
    page.symbolAt(stave, kSymKeySharps, 300, 20, 3, 11, 1);  // the neighbour, out of the way
    // Moving the neighbour to other positions and columns keeps it from competing. The pass starts
    // at index 1, but record 0 can still be found as a neighbour.
    page.symbols[0].top = 14, page.symbols[0].bottom = 15;
    page.symbols[0].left = 240, page.symbols[0].right = 250;
    symbol& engine = page.symbolAt(stave, 69, 400, 20, 6, 10);
    engine.dodgy = -5;
    symbol& own = hit(70, 405, 20, 97);
    own.top = 6, own.bottom = 10;
    own.leftNeighbours = 1;
    nleftSymbols = 1;
    leftSymbolIds[0][0] = kSymKeySharps;
    // Ten gaps are 200 pixels at this stave size, enough to reach from the hit at 405 back to the
    // neighbour's right edge at 250.
    leftSymbolDists[0][0] = 10;
    leftSymbolBonuses[0][0] = int16_t(bonus);
    int32_t n = page.nSymbols;
    removeOverlaps(page.staves.data(), page.nStaves, stave, page.symbols.data(), 1, n);
    ASSERT_EQ(n, 2);
    // Without a bonus the engine's rest wins despite the hit's certainty of 97; a bonus of 120
    // turns the result round.
    EXPECT_EQ(page.symbols[1].type, bonus ? 70 : 69) << bonus;
  }
  // The fixture's TearDown does not touch the neighbour tables, so they are cleared here.
  leftSymbolIds[0][0] = 0;
  nleftSymbols = 0;
}

TEST_F(SymbolCleanupTest, HighestAndLowestHeadsOfAChord) {
  page.head(readfix::Head(stave, 300, 14).stemUp());
  page.head(readfix::Head(stave, 300, 18).stemUp());
  page.head(readfix::Head(stave, 302, 16).stemUp());
  page.head(readfix::Head(stave, 300, 22).stemDown());  // another voice
  page.head(readfix::Head(stave, 600, 16).stemUp());
  page.notes[4].dodgy = 6;  // no longer a head
  setLowHighNotes(page.notes.data(), page.nNotes, 0);
  struct Flags {
    int high, low;
  };
  const Flags want[] = {{0, 1}, {1, 0}, {0, 0}, {1, 1}, {0, 0}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(page.notes[i].highestInChord, want[i].high) << i;
    EXPECT_EQ(page.notes[i].lowestInChord, want[i].low) << i;
  }
}

TEST_F(SymbolCleanupTest, ArticulationPasses) {
  page.head(readfix::Head(stave, 300, 16).stemUp().mark(150));
  note& n = page.notes[0];
  n.appenditures[0].dodgy = 2;
  // A rest off its usual position with no head over it goes; one under a head stays.
  page.rest(stave, 300, 5).top = 4;
  page.rest(stave, 700, 5).top = 4;
  int32_t nn = page.nNotes, ns = page.nSymbols;
  removeBadOffsetRests(page.notes.data(), nn, page.symbols.data(), ns, page.staves.data(),
                       page.nStaves, 0);
  ASSERT_EQ(ns, 1);
  EXPECT_EQ(page.symbols[0].left, 300);

  const appenditure& m = n.appenditures[0];
  EXPECT_TRUE(withinArticulationEtc(m.left, m.right, m.top, m.bottom, page.staves.data(),
                                    page.nStaves, stave, page.notes.data(), nn,
                                    page.symbols.data(), ns, 0));
  // The box starts one pixel beyond the mark's right edge, and that is enough to be outside.
  EXPECT_FALSE(withinArticulationEtc(m.right + 1, m.right + 5, m.top, m.bottom,
                                     page.staves.data(), page.nStaves, stave, page.notes.data(),
                                     nn, page.symbols.data(), ns, 0));

  // A sure symbol beats the mark; a doubtful one loses to it.
  HookGuard guard;
  int removed = -1;
  // Being static, the pointer can be used by the lambda without a capture.
  static int* removedAt;
  removedAt = &removed;
  guard.set(SymbolCleanupHooks::removeAppend, [](note* notes, int i, int k) {
    *removedAt = k;
    notes[i].nAppend = 0;
  });
  // The rest is moved onto the mark's columns so that the two collide.
  page.symbols[0].left = int16_t(m.left);
  page.symbols[0].right = int16_t(m.right);
  page.symbols[0].dodgy = 1;
  removeSymbolArticOverlaps(page.symbols.data(), ns, page.notes.data(), nn);
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(ns, 1);
  // The hook only set the count to 0; the mark's data is still in its slot, so raising the count
  // brings it back for the second round.
  n.nAppend = 1;
  // Both now have a doubt of 2, which shows that a tie goes to the mark.
  page.symbols[0].dodgy = 2;
  removeSymbolArticOverlaps(page.symbols.data(), ns, page.notes.data(), nn);
  EXPECT_EQ(ns, 0);
}

TEST_F(SymbolCleanupTest, FindNoteArticulationChangesNothing) {
  page.head(readfix::Head(stave, 300, 16));
  int32_t nStaves = page.nStaves, nn = page.nNotes, ns = 0, nt = 0, nl = 0;
  const note before = page.notes[0];
  EXPECT_TRUE(FindNoteArticulation(nullptr, 0, page.staves.data(), nStaves, page.notes.data(), nn,
                                   page.symbols.data(), ns, 0, page.texts16.data(), nt,
                                   page.texts256.data(), nl));
  EXPECT_EQ(nn, 1);
  // Comparing whole records byte by byte catches a change in any field, not just those a test
  // would think to name.
  EXPECT_EQ(std::memcmp(&before, &page.notes[0], sizeof before), 0);
}

}  // namespace
