// Laying out one system: the music ending with a final barline (or the end repeat of its last
// bar), a line cut at the last bar that fits or inside a bar too wide for it, trial and final mode
// agreeing, whole-bar rests merged into a multi-bar rest, a whole-bar rest beside hidden rests
// getting its bar, a bar closing at a length of its own, the room a change of key reserves, a
// change to a key of no accidentals, a clef change on its side of the barline, a clef closing the
// music, a courtesy key at a line's end and the stave rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "document/StaveChannel.h"
#include "records/PageRecord.h"
#include "relayout/SystemLayout.h"

namespace {

class SystemLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDpi_ = openScan.scannedDpi;
    savedLeft_ = pagestaves[0].left;
    openScan.scannedDpi = 300;
    pagestaves[0].left = 100;
    g_staveHeight = 6.0;
    TQRemoveAllTracks(true, true);
    TQAddTrack(0);
    tonquillTracks.tracks[0].numStaves = 1;
    tonquillTracks.tracks[0].trackFlags = 0;
    g_TQCurrentTrack = 0;
    g_numVoices[0] = 1;
    g_staveNumForTrack[0] = 0;
    g_numStavesPerSystem = 1;
    g_numTotalVoices = 1;
    lv_ = std::make_unique<LayoutVariables>();
    std::fill(std::begin(counts_), std::end(counts_), 0);
    for (int32_t& b : lv_->barTypes) b = '0';
    lv_->timeSigNum = 4;
    lv_->timeSigDen = 4;
    lv_->clef[0].current = Clef{2, 0};
    symbols_.assign(kMaxKanteloSymbols, symbol{});
    notes_.assign(kMaxKanteloNotes + 1, note{});
    slurs_.assign(kMaxKanteloSlurs, slurtie{});
    objects_ = {symbols_.data(), notes_.data(), slurs_.data(), nullptr, nullptr, nullptr, nullptr, counts_, nullptr};
    std::memset(staves_, 0, sizeof staves_);
    staves_[0].left = 300;
    staves_[0].right = 2300;
    staves_[0].top = 400;
    staves_[0].bottom = 452;
    staves_[0].lines = 5;
  }
  void TearDown() override {
    TQRemoveAllTracks(true, true);
    g_numVoices[0] = 0;
    g_numStavesPerSystem = 0;
    g_numTotalVoices = 0;
    openScan.scannedDpi = savedDpi_;
    pagestaves[0].left = savedLeft_;
  }
  // Appends quarter notes on line 14.
  void Quarters(int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(TQAddNote(0));
      NoteTrack& t = tonquillTracks.tracks[0];
      NotesFound& e = t.notes[t.numNotes - 1];
      e.chordLink = -1.0f;
      e.numNoteDurations = 1;
      e.noteDurations[0].beatCode = 5;
      e.noteDurations[0].tupletNum = e.noteDurations[0].tupletDen = 1;
      const uint8_t object[6] = {uint8_t(1 << 3 | kClassNote), uint8_t(5 << 2), 0, 0, 0, 14};
      e.noteDurations[0].objects = static_cast<uint8_t*>(std::malloc(sizeof object));
      std::memcpy(e.noteDurations[0].objects, object, sizeof object);
      e.noteDurations[0].objectsLength = sizeof object;
    }
  }
  NotesFound& Event(uint32_t i) { return tonquillTracks.tracks[0].notes[i]; }
  // A rest over `bars` whole bars before event i's note.
  void RestBefore(uint32_t i, int bars, const std::vector<uint8_t>& objects = {}) {
    NotesFound& e = Event(i);
    e.numRestDurations = 1;
    e.restDurations[0].beatCode = 7;
    e.restDurations[0].barCount = bars;
    if (!objects.empty()) {
      e.restDurations[0].objects = static_cast<uint8_t*>(std::malloc(objects.size()));
      std::memcpy(e.restDurations[0].objects, objects.data(), objects.size());
      e.restDurations[0].objectsLength = uint32_t(objects.size());
    }
  }
  bool Lay(double width, bool final, double* remaining = nullptr) {
    double left = 0;
    return layoutSystem(lv_.get(), nullptr, nullptr, nullptr, final ? &objects_ : nullptr, final ? staves_ : nullptr,
                        width, 1.0, heights_, tops_, remaining ? remaining : &left, final);
  }
  int Symbols(int type) const {
    int n = 0;
    for (int i = 0; i < counts_[kCountSymbols]; ++i) n += symbols_[size_t(i)].type == type;
    return n;
  }

  std::unique_ptr<LayoutVariables> lv_;
  std::vector<symbol> symbols_;
  std::vector<note> notes_;
  std::vector<slurtie> slurs_;
  int32_t counts_[kKanteloCountEntries] = {};
  KanteloObjects objects_;
  stave staves_[kMaxNoteTracks];
  int16_t heights_[kMaxNoteTracks] = {}, tops_[kMaxNoteTracks] = {};
  int32_t savedDpi_ = 0;
  int16_t savedLeft_ = 0;
};

// A slur still open when the previous system ended (its slot open with time left) ends on the note
// of this system where its time runs out; a closed slot is not carried.
TEST_F(SystemLayoutTest, ASlurOpenAtThePreviousSystemsEndEndsInThisOne) {
  struct Case {
    bool open;
    int32_t remaining;
    int endsOn;  // the note carrying the slur end, -1 for none
  };
  const Case cases[] = {{true, 256, 0}, {true, 512, 1}, {false, 256, -1}};
  Quarters(4);
  for (const Case& c : cases) {
    lv_ = std::make_unique<LayoutVariables>();
    for (int32_t& b : lv_->barTypes) b = '0';
    lv_->timeSigNum = lv_->timeSigDen = 4;
    lv_->clef[0].current = Clef{2, 0};
    std::fill(std::begin(counts_), std::end(counts_), 0);
    notes_.assign(kMaxKanteloNotes + 1, note{});
    lv_->tupletActive[0][0][0][0] = c.open ? 1 : 0;
    lv_->tupletRemaining[0][0][0][0] = c.remaining;
    lv_->tupletFirstNote[0][0][0][0] = 3;
    ASSERT_TRUE(Lay(400, true));
    int endsOn = -1, ends = 0;
    for (int i = 0; i < counts_[kCountNotes]; ++i)
      for (int a = 0; a < notes_[size_t(i)].nAppend; ++a)
        if (notes_[size_t(i)].appenditures[a].type == 167) {
          endsOn = i;
          ++ends;
        }
    EXPECT_EQ(endsOn, c.endsOn) << c.open << " " << c.remaining;
    EXPECT_EQ(ends, c.endsOn < 0 ? 0 : 1) << c.open << " " << c.remaining;
    EXPECT_EQ(counts_[kCountSlurs], c.endsOn < 0 ? 0 : 1) << c.open << " " << c.remaining;
    EXPECT_EQ(lv_->tupletActive[0][0][0][0], 0) << c.open << " " << c.remaining;
  }
}

TEST_F(SystemLayoutTest, ThreeBarsOnAWideLineEndTheMusic) {
  Quarters(12);
  double remaining = 0;
  ASSERT_TRUE(Lay(400, true, &remaining));
  EXPECT_EQ(lv_->notePos[0][0][0], 12u);
  EXPECT_EQ(lv_->barNumber, 3);
  EXPECT_EQ(counts_[kCountNotes], 12);
  // Clef, key, two closing barlines and the final barline at the right limit.
  EXPECT_EQ(Symbols(2), 1);
  EXPECT_EQ(Symbols('0'), 2);
  ASSERT_EQ(Symbols('7'), 1);
  const double x0 = 300 * 25.4 / 300;
  EXPECT_EQ(symbols_[size_t(counts_[kCountSymbols] - 1)].left, kanteloPageX(x0 + 400));
  EXPECT_GT(remaining, 0);
  // Notes stand in time order, left to right.
  for (int i = 1; i < 12; ++i) EXPECT_GT(notes_[size_t(i)].left, notes_[size_t(i - 1)].left) << i;
  // Fixed heights: one row of 2.32 stave heights with its top line 0.66 below the row's top.
  EXPECT_EQ(heights_[0], int16_t(int32_t(6.0 * 2.32 * 300 / 25.4)));
  EXPECT_EQ(tops_[0], int16_t(int32_t(6.0 * 0.66 * 300 / 25.4)));
}

// The music's last bar closes at the right limit with a final barline, unless its own barline is
// an end repeat, which stays (an end-and-start repeat keeps its end repeat).
TEST_F(SystemLayoutTest, TheMusicClosesWithAFinalBarlineOrItsEndRepeat) {
  struct Case {
    int32_t lastBar;  // the last bar's entry of the bar types
    int32_t closing;  // the barline written at the right limit
  };
  const Case cases[] = {{'0', '7'}, {'1', '7'}, {'3', '3'}, {'4', '3'}, {'7', '7'}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    lv_->barTypes[1] = c.lastBar;
    Quarters(8);
    counts_[kCountSymbols] = 0;
    ASSERT_TRUE(Lay(400, true)) << char(c.lastBar);
    ASSERT_GT(counts_[kCountSymbols], 0);
    const symbol& last = symbols_[size_t(counts_[kCountSymbols] - 1)];
    EXPECT_EQ(last.type, c.closing) << char(c.lastBar);
    EXPECT_EQ(last.left, kanteloPageX(300 * 25.4 / 300 + 400)) << char(c.lastBar);
    // The first bar's barline, and no other.
    EXPECT_EQ(Symbols('0'), 1) << char(c.lastBar);
    EXPECT_EQ(Symbols(c.closing), 1) << char(c.lastBar);
  }
}

TEST_F(SystemLayoutTest, TrialAndFinalModeCutTheLineAtTheSameBar) {
  Quarters(12);
  // Measure one bar's width first.
  auto start = std::make_unique<LayoutVariables>(*lv_);
  double remaining = 0;
  ASSERT_TRUE(Lay(1000, false, &remaining));
  const double all = 1000 - remaining;
  for (bool final : {false, true}) {
    *lv_ = *start;
    counts_[kCountSymbols] = counts_[kCountNotes] = 0;
    EXPECT_FALSE(Lay(all * 0.55, final)) << final;
    EXPECT_EQ(lv_->barNumber, 1) << final;
    EXPECT_EQ(lv_->notePos[0][0][0], 4u) << final;
    if (final) {
      EXPECT_EQ(counts_[kCountNotes], 4);
      ASSERT_EQ(Symbols('0'), 1);
      // The bar's barline stands at the line's right end.
      EXPECT_EQ(symbols_[size_t(counts_[kCountSymbols] - 1)].left, kanteloPageX(25.4 + all * 0.55));
    }
  }
  // The next system goes on from there and ends the music.
  *lv_ = *start;
  ASSERT_FALSE(Lay(all * 0.55, false));
  EXPECT_TRUE(Lay(1000, false));
  EXPECT_EQ(lv_->notePos[0][0][0], 12u);
}

TEST_F(SystemLayoutTest, ABarTooWideForTheLineIsSplit) {
  Quarters(8);
  counts_[kCountSymbols] = 0;
  EXPECT_FALSE(Lay(20, true));
  EXPECT_EQ(lv_->barNumber, 0);
  EXPECT_GT(lv_->notePos[0][0][0], 0u);
  EXPECT_LT(lv_->notePos[0][0][0], 4u);
  EXPECT_EQ(Symbols('0'), 0);
  EXPECT_EQ(counts_[kCountNotes], int32_t(lv_->notePos[0][0][0]));
}

TEST_F(SystemLayoutTest, WholeBarRestsMergeAcrossSingleBarlines) {
  struct Case {
    const char* what;
    int32_t barlineAfterFirst;
    int32_t firstValue;  // bar count of the first rest symbol
    int rests;
  };
  const Case cases[] = {
      {"single barlines", '0', 3, 1},
      {"a double barline stops the merging", '1', 1, 2},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    lv_->barTypes[0] = c.barlineAfterFirst;
    Quarters(4);
    RestBefore(0, 3);
    counts_[kCountSymbols] = 0;
    ASSERT_TRUE(Lay(600, true)) << c.what;
    EXPECT_EQ(lv_->barNumber, 4) << c.what;
    EXPECT_EQ(Symbols(74), c.rests) << c.what;
    for (int i = 0; i < counts_[kCountSymbols]; ++i)
      if (symbols_[size_t(i)].type == 74) {
        EXPECT_EQ(symbols_[size_t(i)].value, c.firstValue) << c.what;
        break;
      }
    EXPECT_EQ(counts_[kCountNotes], 4) << c.what;
  }
}

// A bar of quarters, a whole-bar rest of the first voice, a bar of quarters, while the second
// voice holds only the decoder's hidden padding: the rest gets a bar of its own between the two
// barlines, whether the padding is made of ordinary rests or of whole-bar ones, and the hidden
// rests are not drawn.
TEST_F(SystemLayoutTest, AWholeBarRestBesideHiddenRestsGetsItsBar) {
  struct Case {
    const char* what;
    int32_t paddingBars;  // bar count of the second voice's hidden whole rests
  };
  const Case cases[] = {{"ordinary hidden rests", 0}, {"hidden whole-bar rests", 1}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    g_numVoices[0] = 2;
    g_numTotalVoices = 2;
    Quarters(8);
    RestBefore(4, 1);
    ASSERT_TRUE(TQAddNote(0));
    NotesFound& padding = Event(8);
    padding.voice = 1;
    padding.chordLink = -1.0f;
    padding.numRestDurations = 3;
    for (int r = 0; r < 3; ++r) {
      padding.restDurations[r].beatCode = 7;
      padding.restDurations[r].barCount = c.paddingBars;
      padding.restDurations[r].hidden = 1;
    }
    lv_->notePos[0][0][1] = 8;
    counts_[kCountSymbols] = 0;
    ASSERT_TRUE(Lay(600, true)) << c.what;
    EXPECT_EQ(lv_->barNumber, 3) << c.what;
    ASSERT_EQ(counts_[kCountNotes], 8) << c.what;
    const symbol* rest = nullptr;
    std::vector<const symbol*> barlines;
    for (int i = 0; i < counts_[kCountSymbols]; ++i) {
      const symbol& y = symbols_[size_t(i)];
      if (y.type == 74) {
        EXPECT_EQ(rest, nullptr) << c.what;
        rest = &y;
      } else if (y.type == '0') {
        barlines.push_back(&y);
      }
    }
    ASSERT_TRUE(rest) << c.what;
    ASSERT_EQ(barlines.size(), 2u) << c.what;
    EXPECT_GT(barlines[0]->left, notes_[3].right) << c.what;
    EXPECT_GT(rest->left, barlines[0]->right) << c.what;
    EXPECT_LT(rest->right, barlines[1]->left) << c.what;
    EXPECT_GT(notes_[4].left, barlines[1]->right) << c.what;
  }
}

// Eight quarters in 4/4: a bar the decoder kept at a length of its own (a one-quarter pick-up
// and the three quarters completing it) closes at that length; every other bar at the time
// signature's.
TEST_F(SystemLayoutTest, ABarWithItsOwnLengthClosesAtIt) {
  struct Case {
    const char* what;
    std::vector<uint32_t> lengths;  // recorded lengths of the first bars, 0 for none
    std::vector<int> barlineAfter;  // the notes each closing barline follows
    int32_t bars;
  };
  const Case cases[] = {
      {"no recorded lengths", {}, {3}, 2},
      {"a pick-up and the bar completing it", {256, 0, 768}, {0, 4}, 3},
      {"a pick-up alone", {256}, {0, 4}, 3},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    std::copy(c.lengths.begin(), c.lengths.end(), lv_->barLengths);
    Quarters(8);
    counts_[kCountSymbols] = 0;
    ASSERT_TRUE(Lay(600, true)) << c.what;
    EXPECT_EQ(lv_->barNumber, c.bars) << c.what;
    ASSERT_EQ(counts_[kCountNotes], 8) << c.what;
    std::vector<int> after;
    for (int i = 0; i < counts_[kCountSymbols]; ++i) {
      const symbol& b = symbols_[size_t(i)];
      if (b.type != '0') continue;
      int n = 0;
      while (n < 8 && notes_[size_t(n)].left < b.left) ++n;
      after.push_back(n - 1);
    }
    EXPECT_EQ(after, c.barlineAfter) << c.what;
  }
}

TEST_F(SystemLayoutTest, AKeyChangeAtTheNextBarReservesItsRoom) {
  // The second bar opens with three flats: the first bar fits only when their room does too.
  Quarters(8);
  const uint8_t key = uint8_t(3 << 4 | kClassKeySig);  // three flats
  NotesFound& e = Event(4);
  std::vector<uint8_t> objects(e.noteDurations[0].objects, e.noteDurations[0].objects + 6);
  objects.insert(objects.begin(), key);
  std::free(e.noteDurations[0].objects);
  e.noteDurations[0].objects = static_cast<uint8_t*>(std::malloc(objects.size()));
  std::memcpy(e.noteDurations[0].objects, objects.data(), objects.size());
  e.noteDurations[0].objectsLength = uint32_t(objects.size());
  auto start = std::make_unique<LayoutVariables>(*lv_);
  // The first bar's end, measured on a line that takes it and nothing more.
  double remaining = 0;
  Lay(1000, false, &remaining);
  *lv_ = *start;
  double lo = 10, hi = 1000;
  for (int i = 0; i < 40; ++i) {  // the narrowest line that keeps the first bar
    const double mid = (lo + hi) / 2;
    *lv_ = *start;
    Lay(mid, false);
    (lv_->barNumber >= 1 ? hi : lo) = mid;
  }
  const double withKey = hi;
  // Without the key change the bar's barline may stand up to its own width and padding past the
  // line's end; with it, the bar's end and the three flats must fit.
  std::free(e.noteDurations[0].objects);
  e.noteDurations[0].objects = static_cast<uint8_t*>(std::malloc(6));
  std::memcpy(e.noteDurations[0].objects, objects.data() + 1, 6);
  e.noteDurations[0].objectsLength = 6;
  lo = 10;
  hi = 1000;
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2;
    *lv_ = *start;
    Lay(mid, false);
    (lv_->barNumber >= 1 ? hi : lo) = mid;
  }
  EXPECT_NEAR(withKey - hi, 3 * 2.8 + barlineWidth('0') + 1.0, 1e-6);
}

TEST_F(SystemLayoutTest, AChangeToAKeyOfNoAccidentalsIsWrittenAsTheCancellingKey) {
  // Two flats, then the second bar opens with a key of no accidentals.
  lv_->keySig[0] = -2;
  Quarters(8);
  NotesFound& e = Event(4);
  std::vector<uint8_t> objects(e.noteDurations[0].objects, e.noteDurations[0].objects + 6);
  objects.insert(objects.begin(), uint8_t(kClassKeySig));
  std::free(e.noteDurations[0].objects);
  e.noteDurations[0].objects = static_cast<uint8_t*>(std::malloc(objects.size()));
  std::memcpy(e.noteDurations[0].objects, objects.data(), objects.size());
  e.noteDurations[0].objectsLength = uint32_t(objects.size());
  ASSERT_TRUE(Lay(400, true));
  EXPECT_EQ(lv_->keySig[0], 0);
  std::vector<int32_t> keys;
  for (int i = 0; i < counts_[kCountSymbols]; ++i)
    if (symbols_[size_t(i)].type == 16) keys.push_back(symbols_[size_t(i)].value);
  // The opening two flats, then the cancelling key of count 0 (not the hidden placeholder 8).
  EXPECT_EQ(keys, (std::vector<int32_t>{2, 0}));
}

// Puts objects before event i's note, among the objects its note value carries; those from byte
// `afterBarline` on stood after the barline that opens the bar (-1: none did).
void CarryBefore(NotesFound& e, const std::vector<uint8_t>& carried, int afterBarline = -1) {
  TQNotationNoteDuration& v = e.noteDurations[0];
  std::vector<uint8_t> objects(carried);
  objects.insert(objects.end(), v.objects, v.objects + v.objectsLength);
  std::free(v.objects);
  v.objects = static_cast<uint8_t*>(std::malloc(objects.size()));
  std::memcpy(v.objects, objects.data(), objects.size());
  v.objectsLength = uint32_t(objects.size());
  v.barlineSplit = afterBarline < 0 ? 0 : uint32_t(afterBarline) + 1;
}

// The second bar opens with a bass clef that stood before or after the first bar's barline: it is
// drawn on that side; a line that starts with the second bar starts with the bass clef and draws
// no change after it.
TEST_F(SystemLayoutTest, AClefAtABarsStartStaysOnItsSideOfTheBarline) {
  const uint8_t bass[2] = {uint8_t(7 << 3 | kClassClef), 0};
  for (bool after : {false, true}) {
    SCOPED_TRACE(after ? "after the barline" : "before the barline");
    TearDown();
    SetUp();
    Quarters(8);
    CarryBefore(Event(4), {bass[0], bass[1]}, after ? 0 : -1);
    auto start = std::make_unique<LayoutVariables>(*lv_);
    ASSERT_TRUE(Lay(400, true));
    int barline = -1, clef = -1;
    for (int i = 0; i < counts_[kCountSymbols]; ++i) {
      if (symbols_[size_t(i)].type == '0') barline = i;
      if (symbols_[size_t(i)].type == 8) clef = i;
    }
    ASSERT_GE(barline, 0);
    ASSERT_GE(clef, 0);
    EXPECT_EQ(symbols_[size_t(clef)].left > symbols_[size_t(barline)].left, after);
    EXPECT_EQ(lv_->clef[0].current.type, 8);

    // A line that holds the first bar only (the narrowest that keeps it), then the next line.
    double lo = 10, hi = 1000;
    for (int i = 0; i < 40; ++i) {
      const double mid = (lo + hi) / 2;
      *lv_ = *start;
      Lay(mid, false);
      (lv_->barNumber >= 1 ? hi : lo) = mid;
    }
    *lv_ = *start;
    counts_[kCountSymbols] = 0;
    ASSERT_FALSE(Lay(hi + 0.5, true));
    ASSERT_EQ(lv_->barNumber, 1);
    EXPECT_EQ(Symbols(8), after ? 0 : 1);
    counts_[kCountSymbols] = 0;
    ASSERT_TRUE(Lay(400, true));
    ASSERT_GT(counts_[kCountSymbols], 0);
    EXPECT_EQ(symbols_[0].type, 8);
    EXPECT_EQ(Symbols(8), 1);
  }
}

// A bass clef that stood after the last note closes the music before the final barline; where the
// last note carries none, the line ends with the barline alone.
TEST_F(SystemLayoutTest, AClefAfterTheLastNoteStandsBeforeTheFinalBarline) {
  for (bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "closing clef" : "none");
    TearDown();
    SetUp();
    Quarters(4);
    if (closing) {
      TQNotationNoteDuration& v = Event(3).noteDurations[0];
      const uint32_t before = v.objectsLength;
      v.objects = static_cast<uint8_t*>(std::realloc(v.objects, before + 2));
      v.objects[before] = uint8_t(7 << 3 | kClassClef);
      v.objects[before + 1] = 0;
      v.objectsLength = before + 2;
      v.trailingFrom = before + 1;
    }
    ASSERT_TRUE(Lay(400, true));
    ASSERT_EQ(counts_[kCountNotes], 4);
    ASSERT_EQ(Symbols('7'), 1);
    const symbol& last = symbols_[size_t(counts_[kCountSymbols] - 1)];
    EXPECT_EQ(last.type, '7');
    EXPECT_EQ(Symbols(8), closing ? 1 : 0);
    for (int i = 0; i < counts_[kCountSymbols]; ++i)
      if (symbols_[size_t(i)].type == 8) {
        EXPECT_GT(symbols_[size_t(i)].left, notes_[3].left);
        EXPECT_LT(symbols_[size_t(i)].left, last.left);
      }
    // The clef is not taken for the opening clef of the stave.
    EXPECT_EQ(symbols_[0].type, 2);
  }
}

// The second bar opens with three flats. Where the line ends after the first bar, the key stands
// at its end as the next line's courtesy key after the bar's barline, whichever later step of the
// second bar overran the line; no second barline is added at the line's end.
TEST_F(SystemLayoutTest, ACourtesyKeyKeepsItsPlaceWhateverStepOverrunsTheLine) {
  Quarters(8);
  CarryBefore(Event(4), {uint8_t(3 << 4 | kClassKeySig)});
  auto start = std::make_unique<LayoutVariables>(*lv_);
  int ended = 0;
  for (double width = 20; width < 80; width += 0.5) {
    *lv_ = *start;
    counts_[kCountSymbols] = counts_[kCountNotes] = 0;
    if (Lay(width, true) || lv_->barNumber != 1) continue;
    ++ended;
    int flats = 0;
    for (int i = 0; i < counts_[kCountSymbols]; ++i) flats += symbols_[size_t(i)].type == 16 && symbols_[size_t(i)].value == 3;
    EXPECT_EQ(Symbols('0'), 1) << width;
    EXPECT_EQ(flats, lv_->keySig[0] == -3 ? 1 : 0) << width;
  }
  EXPECT_GT(ended, 10);
}

}  // namespace
