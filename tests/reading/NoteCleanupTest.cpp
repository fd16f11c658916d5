// The clean-up of candidate heads: grading, duplicates, the line-or-space choice, squeezed and
// mixed heads, stemless pieces of a stemmed head, heads against symbols, and the small helpers.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "reading/NoteCleanup.h"
#include "reading/ReadingState.h"
#include "reading/StemLines.h"
#include "records/PageRecord.h"
#include "support/ReadingFixture.h"

namespace {

// Feeds hand-made head and symbol records to the clean-up functions and checks which records
// survive. The heads are not drawn: the page image stays blank, and a head's position, certainty,
// value and trust come from the record alone. Trust 6 stands for a head of the program's own
// search and 100 for one from the engine. Most tests loop over a table, setting the note count
// back to 0 before each case and adding the heads in a chosen order. That order matters, because
// survivors keep it and some rules look only at later entries.
constexpr int kOwn = 6;
constexpr int kEngine = 100;
// Sixteen 32-bit words make 512 pixels a row, enough for the stave's right end at 480. The
// clean-up is passed the word count less one.
constexpr int kWords = 16;
constexpr int kHeight = 400;

class CleanupTest : public ::testing::Test {
 protected:
  readfix::Page page;
  std::vector<uint8_t> image = std::vector<uint8_t>(kWords * 4 * kHeight);  // blank
  int s = 0;
  int32_t savedHeight = 0;

  void SetUp() override {
    ReadingThread = 1;
    readScan.scannedDpi = 300;
    for (auto& b : readScan.staveLinesBuilt) b = 0;
    savedHeight = readScan.imageInfo.height;
    // The global height must agree with the rows allocated in image, since the clean-up is given
    // the buffer without its height.
    readScan.imageInfo.height = kHeight;
    // The lines lie at rows 200 to 280. Position 20 is the top line and 12 the bottom one, each
    // step being half a gap, so position 16 is row 240 and position 24 is row 160, above the
    // stave.
    s = page.addStave(0, 20, 200, 480);  // gap 20
  }
  void TearDown() override {
    readScan.imageInfo.height = savedHeight;
    ReadingThread = 0;
  }
  // Appends a head and returns the stored record, so a caller can still set fields such as small,
  // dodgy or the stem. The defaults give a filled head of the own search that spans x to x + 22.
  note& Head(int x, int line, int value = kValueCrotchet, int certainty = 95, int width = 22,
             int trust = kOwn) {
    note& n = page.head(readfix::Head(s, x, line, width).value(value).origin(trust));
    n.certainty = int16_t(certainty);
    return n;
  }
  void Sortout() {
    int32_t nStaves = page.nStaves;
    sortoutNotes(image.data(), kWords - 1, page.notes.data(), page.nNotes, page.staves.data(),
                 nStaves, s, 0, 10.0f, 0);
  }
  // Positions come in array order, not sorted by height, so comparing them also checks that
  // removal keeps the order.
  std::vector<int> Lines() const {
    std::vector<int> out;
    for (int i = 0; i < page.nNotes; ++i) out.push_back(page.notes[i].linePos);
    return out;
  }
};

TEST_F(CleanupTest, GradingByCertainty) {
  // A lower dodgy means a surer head, and -99 marks a case where the head must be removed. The
  // scale depends on the value: at certainty 100 a crotchet gets -5 but a semibreve still gets 5,
  // while a quaver survives at 88, where a crotchet is already gone at 91.
  const struct { int value, certainty; int dodgy; } cases[] = {
      {kValueCrotchet, 92, 5},   {kValueCrotchet, 91, -99}, {kValueCrotchet, 94, 2},
      {kValueCrotchet, 96, 0},   {kValueCrotchet, 100, -5}, {kValueMinim, 93, 3},
      {kValueQuaver, 88, 2},     {kValueQuaver, 85, -99},   {kValueQuaver, 90, 0},
      {kValueSemibreve, 100, 5}, {kValueSemibreve, 91, -99},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.value << " at " << k.certainty);
    page.nNotes = 0;
    Head(50, 16);  // before `from`: left alone
    Head(100, 16, k.value, k.certainty);
    calcDodgys(page.notes.data(), 1, page.nNotes, 86, 90);
    // This has to stop the test on a wrong count, because notes[1] is read below.
    ASSERT_EQ(page.nNotes, k.dodgy == -99 ? 1 : 2);
    EXPECT_EQ(int(page.notes[0].dodgy), 0);
    if (k.dodgy != -99) {
      EXPECT_EQ(int(page.notes[1].dodgy), k.dodgy);
    }
  }
}

TEST_F(CleanupTest, OverlapsAtOnePosition) {
  // Values 5 and 7 are the crotchet and the semibreve. A filled head beats a whole note even at 90
  // against 99; between equal values certainty decides, then width, and in a full tie the later
  // head stays. Heads at 100 and 112 share 10 of their 22 columns, which is too little to count as
  // duplicates.
  const struct {
    const char* what;
    int value1, certainty1, width1;
    int value2, certainty2, width2, x2, line2;
    std::vector<int> kept;  // left edges of the heads left
  } cases[] = {
      {"identical heads", 5, 95, 22, 5, 95, 22, 101, 16, {101}},
      {"a whole note against a filled head", 7, 99, 22, 5, 90, 22, 101, 16, {101}},
      {"a filled head against a whole note", 5, 90, 22, 7, 99, 22, 101, 16, {100}},
      {"the less certain", 5, 97, 22, 5, 95, 22, 101, 16, {100}},
      {"the narrower", 5, 95, 22, 5, 95, 18, 101, 16, {100}},
      {"overlapping too little", 5, 95, 22, 5, 95, 22, 112, 16, {100, 112}},
      {"another position", 5, 95, 22, 5, 95, 22, 101, 17, {100, 101}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    page.nNotes = 0;
    Head(100, 16, k.value1, k.certainty1, k.width1);
    Head(k.x2, k.line2, k.value2, k.certainty2, k.width2);
    EXPECT_TRUE(removeNoteNoteOverlaps(page.staves.data(), page.nStaves, 0, page.notes.data(),
                                       page.nNotes, 0));
    std::vector<int> lefts;
    for (int i = 0; i < page.nNotes; ++i) lefts.push_back(page.notes[i].left);
    EXPECT_EQ(lefts, k.kept);
  }
}

TEST_F(CleanupTest, DuplicatesInsideTheStave) {
  const struct { const char* what; int value1, value2; int left; } cases[] = {
      {"two identical filled heads", kValueCrotchet, kValueCrotchet, 1},
      {"a semibreve and a filled head", kValueSemibreve, kValueCrotchet, 2},
      {"a breve and a filled head", kValueBreve, kValueCrotchet, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    page.nNotes = 0;
    Head(100, 16, k.value1);
    Head(100, 16, k.value2);
    Sortout();
    EXPECT_EQ(page.nNotes, k.left);
    // For the breve case this shows which of the two went: the filled head must be the one left.
    if (k.left == 1) {
      EXPECT_EQ(int(page.notes[0].value), kValueCrotchet);
    }
  }
}

// Above the stave the duplicate rules do not reach, so only the line-or-space choice decides.
TEST_F(CleanupTest, LineOrSpace) {
  // Position 24 is a ledger line and 23 the space below it. A lead of two points in certainty
  // decides outright; a lead of one does not, so 96 with width 24 beats 97 with width 22.
  const struct {
    const char* what;
    int certainty23, width23, certainty24, width24;
    int kept;
  } cases[] = {
      {"the more certain line", 95, 22, 97, 22, 24},
      {"the more certain space", 97, 22, 95, 22, 23},
      {"one point apart: the larger", 96, 24, 97, 22, 23},
      {"a tie: the higher", 96, 22, 96, 22, 24},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    page.nNotes = 0;
    Head(100, 23, kValueCrotchet, k.certainty23, k.width23);
    Head(100, 24, kValueCrotchet, k.certainty24, k.width24);
    Sortout();
    EXPECT_EQ(Lines(), std::vector<int>{k.kept});
  }
}

// Inside the stave too, the head two points surer wins, here the later one on the middle line.
TEST_F(CleanupTest, HeadsInsideTheStaveAtNeighbouringPositions) {
  Head(100, 15, kValueCrotchet, 95);
  Head(100, 16, kValueCrotchet, 97);
  Sortout();
  EXPECT_EQ(Lines(), std::vector<int>{16});
}

TEST_F(CleanupTest, SqueezedAndSmallHeads) {
  // The middle of three overlapping heads (the others later in the array) goes.
  Head(110, 24);
  Head(100, 24);
  Head(120, 24);
  Sortout();
  // The outer heads span 100 to 122 and 120 to 142. Their two shared columns are not enough for
  // either to remove the other once the middle one is gone.
  ASSERT_EQ(page.nNotes, 2);
  EXPECT_EQ(int(page.notes[0].left), 100);
  EXPECT_EQ(int(page.notes[1].left), 120);

  // A small head read over a filled one goes; one elsewhere stays.
  page.nNotes = 0;
  Head(100, 16);
  Head(102, 16).small = 1;
  Head(300, 16).small = 1;
  Sortout();
  ASSERT_EQ(page.nNotes, 2);
  EXPECT_EQ(int(page.notes[1].left), 300);
}

TEST_F(CleanupTest, ASqueezedHeadNeedsTwoOthersWithOneAfterIt) {
  // The squeezed head spans 110 to 132. A single head from 96 to 146 covers both its sides but
  // counts as one neighbour, so nothing goes until a second wide head joins it. In the last case
  // both neighbours exist but none comes later in the array, so all three stay.
  const struct {
    const char* what;
    std::vector<std::pair<int, int>> heads;  // left x and width, in array order; the squeezed one first
    size_t kept;
  } cases[] = {
      {"one wide head over both sides", {{110, 22}, {96, 50}}, 2},
      {"two wide heads over both sides", {{110, 22}, {96, 50}, {97, 50}}, 2},
      {"the two neighbours before it", {{100, 22}, {120, 22}, {110, 22}}, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    page.nNotes = 0;
    for (auto [x, width] : k.heads) Head(x, 24, kValueCrotchet, 95, width);
    Sortout();
    EXPECT_EQ(size_t(page.nNotes), k.kept);
  }
}

TEST_F(CleanupTest, AMixedHeadFreedByARemovalLaterInTheArrayGoesToo) {
  // The crotchet at 24 is kept by the crotchets at 22 and 26 until the one at 26, between two
  // minims and without a crotchet at 28, goes; then the crotchet at 24 goes as well.
  Head(100, 24);
  // This head comes after the one at 24, so a single forward pass would have judged 24 before its
  // support disappeared. The clean-up has to look again after a removal.
  Head(100, 26);
  Head(100, 23, kValueMinim);
  Head(100, 25, kValueMinim);
  Head(100, 27, kValueMinim);
  Head(100, 22);
  Sortout();
  EXPECT_EQ(Lines(), (std::vector<int>{23, 25, 27, 22}));
}

// Both halves begin with the same three heads; only the added minims at 22 and 26 turn the outcome
// round, since each crotchet then lies between two minims.
TEST_F(CleanupTest, MixedNeighbours) {
  // A minim between two crotchets goes; with minims two above and below, the crotchets go.
  Head(100, 24, kValueMinim);
  Head(100, 23);
  Head(100, 25);
  Sortout();
  EXPECT_EQ(Lines(), (std::vector<int>{23, 25}));

  page.nNotes = 0;
  Head(100, 24, kValueMinim);
  Head(100, 23);
  Head(100, 25);
  Head(100, 22, kValueMinim);
  Head(100, 26, kValueMinim);
  Sortout();
  EXPECT_EQ(Lines(), (std::vector<int>{24, 22, 26}));
}

TEST_F(CleanupTest, StemlessHeadBeforeAStemmedOne) {
  // The stemless head ends at column 122. A head starting there with a stem of three gaps absorbs
  // it; one starting at 162, 40 pixels on, does not, nor does a stem of only two gaps.
  const struct { const char* what; int x, stem; bool removed; } cases[] = {
      {"right after it", 122, 3, true},
      {"two gaps further", 162, 3, false},
      {"with a short stem", 122, 2, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    page.nNotes = 0;
    Head(100, 16);  // own: measured on the blank page, so without a stem
    // The engine's trust lets the stem length set here stand, where an own head would be measured
    // on the blank page.
    Head(k.x, 16, kValueCrotchet, 95, 22, kEngine).stemUpRight = int16_t(k.stem);
    Sortout();
    EXPECT_EQ(page.nNotes, k.removed ? 1 : 2);
    EXPECT_EQ(int(page.notes[page.nNotes - 1].left), k.x);
  }
}

TEST_F(CleanupTest, HeadsAgainstSymbols) {
  // Symbol top and bottom count half gaps downwards with the top line at 4, so 6 to 10 is rows 220
  // to 260 and covers the head. Types 68 and 69 are the quaver and crotchet rests, 64 plus the
  // note value. Being sure does not always save a symbol: a crotchet rest at -5 still gives way to
  // a doubtful whole note or to a stem running through it, and an engine breve rest gives way to a
  // sure head.
  const struct {
    const char* what;
    int type, dodgy, baseBonus, top, bottom, left;
    int value, headDodgy, trust;
    bool small, stem;
    int symbolsLeft, notesLeft;
  } cases[] = {
      {"a sure clef over a doubtful head", kSymBassClef, -5, 0, 6, 10, 100, 5, 3, kOwn, false, false, 1, 0},
      {"a doubtful clef over a sure head", kSymBassClef, 3, 0, 6, 10, 100, 5, -5, kOwn, false, false, 1, 1},
      {"a doubtful rest over a sure head", 68, 3, 0, 6, 10, 100, 5, -5, kOwn, false, false, 0, 1},
      {"a small head under a doubtful clef", kSymBassClef, 3, 0, 6, 10, 100, 5, -5, kOwn, true, false, 1, 0},
      {"an engine clef", kSymBassClef, -5, 100, 6, 10, 100, 5, 3, kOwn, false, false, 1, 1},
      {"an engine head", kSymBassClef, -5, 0, 6, 10, 100, 5, 3, kEngine, false, false, 1, 1},
      {"a sure time digit", 36, -64, 0, 6, 10, 100, 5, 3, kOwn, false, false, 1, 1},
      {"a barline", kSymSingleBarline, -5, 0, 4, 12, 105, 5, 3, kOwn, false, false, 1, 1},
      {"a sure crotchet rest on a whole note", 69, -5, 0, 6, 10, 100, 7, 3, kOwn, false, false, 0, 1},
      {"a sure crotchet rest crossed by a stem", 69, -5, 0, 0, 3, 115, 5, 3, kOwn, false, true, 0, 1},
      {"a crotchet rest beside the stem", 69, -5, 0, 0, 3, 130, 5, 3, kOwn, false, true, 1, 1},
      {"an engine breve rest", kSymRestBreve, -5, 100, 6, 10, 100, 5, -5, kOwn, false, false, 0, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    page.nNotes = page.nSymbols = 0;
    // Cleared along with the counts, so that the stave entries of the last case's symbols do not
    // carry over.
    page.symbolStave.clear();
    note& n = Head(100, 16, k.value, 95, 22, k.trust);  // rows 230..250
    n.dodgy = int16_t(k.headDodgy);
    n.small = k.small ? 1 : 0;
    if (k.stem) {  // three gaps up at the right edge: column 122, rows 170..250
      n.stemRight = 1;
      n.stemUpRight = 3;
      // Sets SlightShift for this stave, so it must come before the stem info is built from it. In
      // the stem cases the rest covers rows 160 to 190, above the head, and only the stem at
      // column 122 can meet it: 115 to 129 is crossed, 130 to 144 is not.
      setSlightShift(page.staves.data(), s);
      n.stemUpRightInfo = uint16_t(Tailstart * SlightShift);
    }
    symbol& y = page.symbolAt(s, k.type, k.left, 14, k.top, k.bottom);
    y.dodgy = int16_t(k.dodgy);
    y.baseBonus = int16_t(k.baseBonus);
    removeNoteSymbolOverlaps(page.notes.data(), page.nNotes, page.symbols.data(), page.nSymbols,
                             page.staves.data(), page.nStaves, 0);
    EXPECT_EQ(page.nSymbols, k.symbolsLeft);
    EXPECT_EQ(page.nNotes, k.notesLeft);
  }
}

// Three sure filled heads share column 100 and the fourth stands alone at 300, so the last
// argument, the index of the head asked about, decides the first two results.
TEST_F(CleanupTest, HeadsInAStaveColumn) {
  for (int line : {12, 14, 16}) Head(100, line).dodgy = 0;
  Head(300, 16).dodgy = 0;
  EXPECT_TRUE(staveNotes(page.notes.data(), page.nNotes, 0));
  EXPECT_FALSE(staveNotes(page.notes.data(), page.nNotes, 3));
  page.notes[1].dodgy = 1;
  EXPECT_FALSE(staveNotes(page.notes.data(), page.nNotes, 0));
  // Restored so that the next refusal can come only from the changed value.
  page.notes[1].dodgy = 0;
  page.notes[0].value = kValueSemibreve;
  EXPECT_FALSE(staveNotes(page.notes.data(), page.nNotes, 0));
}

TEST(NoteCleanupHelpers, GoodPercentages) {
  // The sixth number is 50 in each row, so its effect is not tested, and the failure message
  // leaves it out.
  const struct { int a, b, c, d, e, f, g; bool result; } cases[] = {
      {50, 0, 0, 0, 0, 50, 0, true},   {30, 10, 0, 10, 0, 50, 0, true},
      {30, 0, 10, 0, 10, 50, 2, true}, {30, 10, 0, 10, 0, 50, 3, false},
      {30, 0, 20, 0, 0, 50, 3, true},  {30, 0, 0, 10, 0, 50, 1, false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(goodPercs(k.a, k.b, k.c, k.d, k.e, k.f, k.g), k.result)
        << k.a << " " << k.b << " " << k.c << " " << k.d << " " << k.e << " " << k.g;
}

TEST(NoteCleanupHelpers, WithinSymbol) {
  std::vector<symbol> symbols(2);
  symbols[0].left = 100;
  symbols[0].right = 140;
  symbols[1] = symbols[0];
  // The same columns on another stave, so the last argument alone picks which symbol is tested.
  symbols[1].staveInGroup = 1;
  // A quarter of the narrower width (10) must overlap: the result is the symbol's right edge
  // less that quarter, else x0.
  EXPECT_EQ(withinSymbol(symbols.data(), 2, 125, 165, 0), 130);
  // Columns 131 to 140 overlap by 9, one short of the 10 needed, so x0 comes back unchanged.
  EXPECT_EQ(withinSymbol(symbols.data(), 2, 131, 171, 0), 131);
  EXPECT_EQ(withinSymbol(symbols.data(), 2, 125, 165, 2), 125);  // no symbol on stave 2
  // The range is 50 wide, so the symbol's 40 is the narrower width and the quarter stays 10: 140 -
  // 10 = 130.
  EXPECT_EQ(withinSymbol(symbols.data(), 2, 120, 170, 1), 130);
  symbols[1].marked = 1;
  // A marked symbol is passed over, and so below is one with dodgy at 1, though both overlap by 20
  // columns.
  EXPECT_EQ(withinSymbol(symbols.data(), 2, 120, 170, 1), 120);
  symbols[0].dodgy = 1;
  EXPECT_EQ(withinSymbol(symbols.data(), 2, 120, 170, 0), 120);
}

}  // namespace
