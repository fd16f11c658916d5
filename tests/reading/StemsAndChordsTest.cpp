// The beam and flag line tables, the lookup of heads in a rectangle, the chord tests between two
// heads, the chord bonus, the clustered block length and the group clean-up of own heads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reading/NoteChords.h"
#include "reading/ReadingState.h"
#include "reading/StemLines.h"
#include "support/ReadingFixture.h"

namespace {

// The tests first check the beam and flag line tables, then the rules that decide which heads
// share a chord and which own heads survive. HeadsTest builds a page with one stave, adds heads to
// it and hands the functions under test the note array with indices, which follow the order in
// which heads were added. Results come back as return values, through pointers, or as a changed
// note count. The chord and clean-up tests depend on global reading state that SetUp prepares,
// SlightShift above all.
constexpr int kOwn = 6;

TEST(LineTables, GradientsAndPoints) {
  createLineData();
  // Tangents scaled by 4096 and kept as whole numbers fit these entries: tan 44° gives 3955.46 for
  // beam 22 and tan 4° gives 286.42 for beam 12. Beam 0 mirrors beam 22.
  EXPECT_EQ(beamGradient[kHorizontalBeam], 0);
  EXPECT_EQ(beamGradient[22], 3955);
  EXPECT_EQ(beamGradient[0], -3955);
  EXPECT_EQ(beamGradient[12], 286);
  EXPECT_DOUBLE_EQ(beamLinex[kHorizontalBeam][13], 13.0);
  EXPECT_DOUBLE_EQ(beamLiney[kHorizontalBeam][13], 0.0);
  // The shortened pi belongs to the expectation. It differs from the true value by about 4e-10,
  // which at 44 degrees already exceeds the tolerance of 1e-12, so a table built with a more exact
  // pi would fail.
  EXPECT_NEAR(beamang[22], 44 * 3.141592654 / 180, 1e-12);
  for (int f = 0; f < kFlagAngles; ++f)
    for (int j = 0; j < kFlagLinePoints; ++j) {
      EXPECT_DOUBLE_EQ(flagdownLiney[f][j], -flagupLiney[f][j]);
      EXPECT_DOUBLE_EQ(flagdownLinex[f][j], flagupLinex[f][j]);
    }
  // Point j lies j units along the line, so point 6 of flag 0 is 6 units out at 38 degrees. Flag 3
  // is at 62 degrees.
  EXPECT_NEAR(flagupLiney[0][6], 6 * std::sin(38 * 3.141592654 / 180), 1e-12);
  EXPECT_NEAR(flagupLinex[3][6], 6 * std::cos(62 * 3.141592654 / 180), 1e-12);
}

class HeadsTest : public ::testing::Test {
 protected:
  readfix::Page page;
  int s = 0;
  void SetUp() override {
    ReadingThread = 1;
    readScan.scannedDpi = 300;
    for (auto& b : readScan.staveLinesBuilt) b = 0;
    s = page.addStave(0, 20, 200, 580);
    // This needs the stave to exist already, because the tolerance is worked out from that stave.
    setSlightShift(page.staves.data(), s);  // 3
  }
  void TearDown() override { ReadingThread = 0; }
  note& Head(int x, int line, int value = kValueCrotchet, int trust = 100) {
    return page.head(readfix::Head(s, x, line).value(value).origin(trust));
  }
  // A stem of three gaps of kind 1 up-left, 2 up-right, 3 down-left, 4 down-right; 0 none.
  static void Stem(note& n, int kind) {
    // The side matters as well as the length: each kind fills one of four separate fields, and the
    // chord tests compare those fields.
    if (kind == 1) n.stemUpLeft = 3;
    if (kind == 2) n.stemUpRight = 3;
    if (kind == 3) n.stemDownLeft = 3;
    if (kind == 4) n.stemDownRight = 3;
  }
  int NoteIn(int x0, int x1, int y0, int y1, int except, int* longest, int* chord) {
    return noteinXY(page.notes.data(), &page.nNotes, page.staves.data(), page.nStaves, 0, x0, x1,
                    y0, y1, except, longest, chord);
  }
  int Chord2(int i, int j) {
    return sameChord2(page.notes.data(), page.staves.data(), page.nStaves, 0, i, j);
  }
  bool Chord(int i, int j) {
    return sameChord(page.notes.data(), page.staves.data(), page.nStaves, 0, i, j);
  }
  void Sortout() {
    // The stave count is passed by address, so a local copy goes in. The note count is the page's
    // own, which lets the tests read how many heads are left.
    int32_t n = page.nStaves;
    sortoutNotes2(page.notes.data(), &page.nNotes, page.staves.data(), &n, 0);
  }
};

TEST_F(HeadsTest, NoteInAnEmptyBox) {
  Head(100, 16);
  // Both start at 9 to prove that a miss still writes them: the stem length becomes 0 and the
  // chord size 1.
  int longest = 9, chord = 9;
  EXPECT_EQ(NoteIn(300, 320, 230, 250, -1, &longest, &chord), -1);
  EXPECT_EQ(longest, 0);
  EXPECT_EQ(chord, 1);
  EXPECT_EQ(NoteIn(300, 320, 230, 250, -1, nullptr, nullptr), -1);
}

TEST_F(HeadsTest, NoteInFindsTheShortestValueTheLongestStemAndTheChord) {
  Head(100, 16).stemUpRight = 3;
  Head(100, 18).stemDownLeft = 4;
  Head(104, 20, kValueQuaver);
  Head(100, 14).small = 1;  // small heads are not looked at
  Head(200, 16).dodgy = 6;  // nor rejected ones
  int longest = 0, chord = 0;
  EXPECT_EQ(NoteIn(90, 110, 215, 260, -1, &longest, &chord), kValueCrotchet);
  EXPECT_EQ(longest, 4);
  EXPECT_EQ(chord, 2);
  EXPECT_EQ(NoteIn(90, 110, 180, 260, -1, &longest, &chord), kValueQuaver);
  EXPECT_EQ(NoteIn(90, 110, 235, 245, 0, &longest, &chord), -1);  // the only head there is excepted
  EXPECT_EQ(NoteIn(195, 210, 230, 250, -1, &longest, &chord), -1);
}

TEST_F(HeadsTest, SameChord2Cases) {
  // A result of 0 means no shared chord and 1 one column. For a second on a shared stem, 2 means
  // that j is the left head and 3 that it is the right one. The stem then stands at the right edge
  // of one head and the left edge of the other, hence kinds 2 and 1 together.
  const struct {
    const char* what;
    int x1, line1, value1, stem1;  // stem: 0 none, else a stem kind 1-4
    int x2, line2, value2, stem2;
    int result;
  } cases[] = {
      {"two stemless semibreves at one column", 100, 16, 7, 0, 100, 18, 7, 0, 1},
      {"two crotchets on one up stem", 100, 16, 5, 2, 101, 18, 5, 2, 1},
      {"stems on different sides", 100, 16, 5, 2, 101, 18, 5, 1, 0},
      {"a second on a shared stem, j left", 122, 17, 5, 1, 100, 16, 5, 2, 2},
      {"a second on a shared stem, j right", 100, 16, 5, 2, 122, 17, 5, 1, 3},
      {"a second, stems up and down", 100, 16, 5, 2, 122, 17, 5, 3, 0},
      {"stemless crotchets", 100, 16, 5, 0, 100, 18, 5, 0, 0},
      {"far apart", 100, 16, 5, 2, 200, 16, 5, 2, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Resetting the count makes the next two heads indices 0 and 1 again.
    page.nNotes = 0;
    Stem(Head(k.x1, k.line1, k.value1), k.stem1);
    Stem(Head(k.x2, k.line2, k.value2), k.stem2);
    EXPECT_EQ(Chord2(0, 1), k.result);
  }
  // Two semibreves at one column and line would give 1 on a single stave; here only the stave
  // differs.
  const int other = page.addStave(0, 20, 400, 580);
  page.nNotes = 0;
  Head(100, 16, 7);
  page.head(readfix::Head(other, 100, 16).value(7));
  EXPECT_EQ(Chord2(0, 1), 0);
}

TEST_F(HeadsTest, SameChordByChosenStemSide) {
  note& a = Head(100, 16);
  a.stemRight = 1;
  note& b = Head(103, 18);
  b.stemRight = 1;
  EXPECT_TRUE(Chord(0, 1));
  // With its stem on the left, head 1 has it near 103, while the stem of head 0 is at that head's
  // right edge, a head's width away.
  page.notes[1].stemRight = 0;
  EXPECT_FALSE(Chord(0, 1));
  page.notes[1].left = 124;  // a second: the stem stands between the two heads
  EXPECT_TRUE(Chord(0, 1));
  EXPECT_TRUE(Chord(1, 0));
}

TEST_F(HeadsTest, ChordBonusDoublesPerChordMate) {
  // Head 0 has two mates on its stem, the first adding 1 and the second 2. The head at 200 stands
  // in another column and adds nothing.
  for (int line : {14, 16, 18}) Head(100, line).stemUpRight = 3;
  Head(200, 16).stemUpRight = 3;
  EXPECT_EQ(dodgyNoteBonus(page.notes.data(), &page.nNotes, 0, page.staves.data(), page.nStaves, 0),
            100 + 1 + 2);
  // Index 4 is this semibreve, which has neither stem nor mates, so even the 100 is not given.
  Head(300, 16, kValueSemibreve);
  EXPECT_EQ(dodgyNoteBonus(page.notes.data(), &page.nNotes, 4, page.staves.data(), page.nStaves, 0), 0);
}

// Forty heads in one column: the doubling stops at a ceiling instead of running past an int.
TEST_F(HeadsTest, ChordBonusStopsAtACeilingWithManyChordMates) {
  // Thirty-nine mates would add 2^39 - 1 if the doubling ran on.
  for (int k = 0; k < 40; ++k) Head(100, 16).stemUpRight = 3;
  const int bonus =
      dodgyNoteBonus(page.notes.data(), &page.nNotes, 0, page.staves.data(), page.nStaves, 0);
  EXPECT_EQ(bonus, std::numeric_limits<int>::max() / 2);
  // The difference is taken in 64 bits so that the check itself cannot overflow.
  EXPECT_GE(int64_t(page.notes[0].dodgy) - bonus, int64_t(std::numeric_limits<int>::min()));
}

TEST_F(HeadsTest, BlockLengthIsTheClusteredAverageInTolerances) {
  const int values[] = {10, 11, 12, 30};
  // The outlier 30 is left out: 10, 11 and 12 average 11, whereas all four would average 15.75.
  // The result is in pixels, 11 times SlightShift, or 33 here.
  EXPECT_EQ(getBlockLength(values, 4), 11 * SlightShift);
  EXPECT_EQ(getBlockLength(values, 0), 0);
}

// Own heads above the stave: a filled one stays with a stem, a whole note only beside an
// engine whole note.
TEST_F(HeadsTest, OwnHeadsAboveTheStave) {
  const struct { const char* what; int value; int stem; bool engineBeside; bool kept; } cases[] = {
      {"filled with a stem", kValueCrotchet, 3, false, true},
      {"filled without a stem", kValueCrotchet, 0, false, false},
      {"whole note alone", kValueSemibreve, 0, false, false},
      {"whole note beside an engine whole note", kValueSemibreve, 0, true, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    page.nNotes = 0;
    note& n = Head(100, 24, k.value, kOwn);
    n.stemRight = 1;
    n.stemUpRight = int16_t(k.stem);
    if (k.engineBeside) Head(104, 25, k.value);
    const int engine = k.engineBeside ? 1 : 0;
    Sortout();
    // The engine head is counted on its own because the clean-up must leave it in place whatever
    // happens to the own head.
    EXPECT_EQ(page.nNotes, engine + (k.kept ? 1 : 0));
  }
}

TEST_F(HeadsTest, EngineHeadsAreNeverRemoved) {
  Head(100, 24);       // above the stave, no stem
  Head(100, 16);
  Head(101, 16);       // the same head twice
  Sortout();
  EXPECT_EQ(page.nNotes, 3);
}

TEST_F(HeadsTest, TwoOwnFilledHeadsAtOnePlaceLeaveOne) {
  // Certainty decides first, then width, then position in the array.
  const struct { int c1, c2, w1, w2; int keptLeft; } cases[] = {
      {90, 95, 22, 22, 102},   // the more certain
      {95, 95, 20, 22, 102},   // the wider
      {95, 95, 22, 22, 102},   // on a full tie the second
  };
  for (const auto& k : cases) {
    page.nNotes = 0;
    note& a = page.head(readfix::Head(s, 100, 16, k.w1).origin(kOwn));
    a.certainty = int16_t(k.c1);
    note& b = page.head(readfix::Head(s, 102, 16, k.w2).origin(kOwn));
    b.certainty = int16_t(k.c2);
    Sortout();
    ASSERT_EQ(page.nNotes, 1);
    EXPECT_EQ(+page.notes[0].left, k.keptLeft);
  }
}

}  // namespace
