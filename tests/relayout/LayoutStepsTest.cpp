// The layout-state services: copying and comparing states, choosing the voices that come next,
// and the end of a line, with the state rolled back and the last bar closed at the line's end.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "records/PageRecord.h"
#include "relayout/LayoutSteps.h"

namespace {

// Fixture of three one-stave tracks with two voices each, six voices in all, while the later
// tracks have none. The layout services read this setup from globals, so SetUp builds it afresh
// and TearDown empties the tracks and voice counts again for the tests that follow.
class LayoutStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept so that TearDown can put the resolution back; the tests here run at 300.
    savedDpi_ = openScan.scannedDpi;
    openScan.scannedDpi = 300;
    g_staveHeight = 6.0;
    TQRemoveAllTracks(true, true);
    for (uint32_t t = 0; t < 3; ++t) {
      TQAddTrack(t);
      tonquillTracks.tracks[t].numStaves = 1;
      tonquillTracks.tracks[t].trackFlags = 0;
      g_numVoices[t] = 2;
      g_staveNumForTrack[t] = int32_t(t);
    }
    for (uint32_t t = 3; t < kMaxNoteTracks; ++t) g_numVoices[t] = 0;
    g_numStavesPerSystem = 3;
    a_ = std::make_unique<LayoutVariables>();
    b_ = std::make_unique<LayoutVariables>();
    symbols_.assign(kMaxKanteloSymbols, symbol{});
    // Taken after the assign, which may move the vector's storage. The vector must not be resized
    // while objects_ points into it.
    objects_.symbols = symbols_.data();
    objects_.counts = counts_;
  }
  void TearDown() override {
    TQRemoveAllTracks(true, true);
    for (uint8_t& v : g_numVoices) v = 0;
    g_numStavesPerSystem = 0;
    openScan.scannedDpi = savedDpi_;
  }
  // Gives a track `count` events; event `graceAt` takes no time.
  void Events(uint32_t track, uint32_t count, int graceAt = -1) {
    // A failed assertion here leaves only this helper; the calling test goes on.
    for (uint32_t i = 0; i < count; ++i) ASSERT_TRUE(TQAddNote(track));
    // graceAt must be below count, as it indexes the events just added; the default of -1 marks
    // none.
    if (graceAt >= 0) tonquillTracks.tracks[track].notes[graceAt].arrhythmic = 1;
  }

  std::unique_ptr<LayoutVariables> a_, b_;
  std::vector<symbol> symbols_;
  int32_t counts_[kKanteloCountEntries] = {};
  KanteloObjects objects_;
  int32_t savedDpi_ = 0;
};

// Sets values in the last track in use and in a far bar-type entry, so that a copy stopping short
// would show.
TEST_F(LayoutStepsTest, CopyingKeepsTheTracksBeyondThoseInUse) {
  a_->notePos[2][0][1] = 7;
  a_->xPos[1][0][0] = 12.5;
  a_->tupletRemaining[2][0][1][4] = 99;
  a_->keySig[2] = -3;
  a_->barTypes[2047] = '7';
  a_->barNumber = 5;
  a_->notePos[3][0][0] = 4;  // a fourth track is not in use
  a_->keySig[3] = 2;
  // The target's fourth track starts with 11 and 6 against the source's 4 and 2, so a copy running
  // past the third track would overwrite them.
  b_->notePos[3][0][0] = 11;
  b_->keySig[3] = 6;
  copyLayoutVariables(b_.get(), a_.get());
  EXPECT_EQ(b_->notePos[2][0][1], 7u);
  EXPECT_EQ(b_->xPos[1][0][0], 12.5);
  EXPECT_EQ(b_->tupletRemaining[2][0][1][4], 99);
  EXPECT_EQ(b_->keySig[2], -3);
  EXPECT_EQ(b_->barTypes[2047], '7');
  EXPECT_EQ(b_->barNumber, 5);
  EXPECT_EQ(b_->notePos[3][0][0], 11u);
  EXPECT_EQ(b_->keySig[3], 6);
}

// Each case moves b on from a copy of a, then compares both ways round. The result is -1 when the
// first state is behind in some voice, even if it is ahead in another, so the last case gives -1
// in both directions instead of opposite signs.
TEST_F(LayoutStepsTest, ComparingStates) {
  struct Case {
    const char* what;
    void (*move)(LayoutVariables&);
    int32_t aAgainstB, bAgainstA;
  };
  const Case cases[] = {
      {"same place", [](LayoutVariables&) {}, 0, 0},
      {"one rest entry on", [](LayoutVariables& v) { v.restPos[1][0][1] += 1; }, -1, 1},
      {"one event on", [](LayoutVariables& v) { v.notePos[0][0][0] += 1; }, -1, 1},
      {"one duration on", [](LayoutVariables& v) { v.durationPos[2][0][0] += 1; }, -1, 1},
      {"one bar into a rest on", [](LayoutVariables& v) { v.barsIntoRest[2][0][1] += 1; }, -1, 1},
      {"ahead in one voice, behind in another",
       [](LayoutVariables& v) {
         v.notePos[0][0][0] += 1;
         v.notePos[1][0][0] -= 1;
       },
       -1, -1},
  };
  for (const Case& c : cases) {
    *a_ = LayoutVariables{};
    // Starting at event 3 leaves room for the last case to step one voice back to 2.
    for (auto& track : a_->notePos) track[0][0] = track[0][1] = 3;
    // Also undoes the previous case's move, since the moves touch only tracks in use.
    copyLayoutVariables(b_.get(), a_.get());
    c.move(*b_);
    EXPECT_EQ(compareNotes(a_.get(), b_.get()), c.aAgainstB) << c.what;
    EXPECT_EQ(compareNotes(b_.get(), a_.get()), c.bAgainstA) << c.what;
  }
}

// The voices at the lowest bar position are chosen together. Among level voices, those standing at
// a grace note go alone: with all at 256 and track 1's first voice at event 1, only slot 2 is
// returned. A voice at 64 still comes before that grace note.
TEST_F(LayoutStepsTest, ChoosingTheVoicesThatComeNext) {
  Events(0, 3);
  Events(1, 3, 1);  // event 1 of track 1 is a grace note
  Events(2, 3);
  double edge[kMaxNoteTracks][1][2] = {};
  struct Case {
    const char* what;
    uint32_t barPos[3][2];
    uint32_t notePos[3][2];
    std::vector<int> slots;  // chosen voices as track * 2 + voice
  };
  const Case cases[] = {
      {"all level", {{0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}, {0, 0}}, {0, 1, 2, 3, 4, 5}},
      {"one voice behind", {{256, 256}, {256, 128}, {256, 256}}, {{0, 0}, {0, 0}, {0, 0}}, {3}},
      {"a grace note goes first", {{256, 256}, {256, 256}, {256, 256}}, {{0, 0}, {1, 0}, {0, 0}}, {2}},
      {"two grace notes", {{256, 256}, {256, 256}, {256, 256}}, {{0, 0}, {1, 1}, {0, 0}}, {2, 3}},
      {"an earlier voice replaces a grace note", {{256, 256}, {256, 256}, {256, 64}}, {{0, 0}, {1, 0}, {0, 0}}, {5}},
      {"a voice past its last event is no grace note", {{0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {3, 3}, {0, 0}},
       {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    *a_ = LayoutVariables{};
    for (int t = 0; t < 3; ++t)
      for (int v = 0; v < 2; ++v) {
        a_->barPos[t][0][v] = c.barPos[t][v];
        a_->notePos[t][0][v] = c.notePos[t][v];
        // Gives each voice its own position and edge, so the maxima reveal which voices were
        // counted: slots 2 and 3 must yield 11 and 21.
        a_->xPos[t][0][v] = 10.0 * t + v;
        edge[t][0][v] = 20.0 * t + v;
      }
    VoiceToUpdate list[kMaxLayoutVoices];
    // Starts below every expected maximum, so a value left unwritten fails the comparison.
    double maxX = -1, maxEdge = -1;
    const uint32_t n = findVoicesWithEarliestNotes(a_.get(), edge, list, &maxX, &maxEdge);
    ASSERT_EQ(n, c.slots.size()) << c.what;
    double wantX = 0, wantEdge = 0;
    for (uint32_t i = 0; i < n; ++i) {
      // The list must come in track order, then voice order.
      EXPECT_EQ(int(list[i].track) * 2 + list[i].voice, c.slots[i]) << c.what;
      wantX = std::max(wantX, 10.0 * (c.slots[i] / 2) + c.slots[i] % 2);
      wantEdge = std::max(wantEdge, 20.0 * (c.slots[i] / 2) + c.slots[i] % 2);
    }
    EXPECT_EQ(maxX, wantX) << c.what;
    EXPECT_EQ(maxEdge, wantEdge) << c.what;
  }
}

TEST_F(LayoutStepsTest, ALeftOutTrackIsPassedOver) {
  Events(0, 1);
  Events(1, 1);
  Events(2, 1);
  // Both voices of this track stand at 0, ahead of the others at 100, so they would be chosen if
  // the flag were ignored.
  tonquillTracks.tracks[0].trackFlags = kTrackLeftOut;
  double edge[kMaxNoteTracks][1][2] = {};
  a_->barPos[0][0][0] = 0;
  for (int t = 1; t < 3; ++t) a_->barPos[t][0][0] = a_->barPos[t][0][1] = 100;
  a_->barPos[0][0][1] = 0;
  VoiceToUpdate list[kMaxLayoutVoices];
  // Four voices remain, two from each of tracks 1 and 2; the maxima may be left out by passing
  // null.
  ASSERT_EQ(findVoicesWithEarliestNotes(a_.get(), edge, list, nullptr, nullptr), 4u);
  EXPECT_EQ(list[0].track, 1u);
}

struct EndCase {
  const char* what;
  double x;
  uint32_t barsInSystem;
  bool changesFit;
  int32_t lastBarType;
  bool full;
  bool rolledToBar;
  int32_t barline;  // type built at the line's end, 0 none
};

// Three states with different event numbers, 9 now, 8 after the last step and 5 at the last bar,
// show which one the line is rolled back to. A line with no finished bar can only return to the
// step; otherwise it returns to the bar.
TEST_F(LayoutStepsTest, TheEndOfALine) {
  const EndCase cases[] = {
      {"short of the limit", 99.9, 1, false, '0', false, false, 0},
      {"exactly at the limit", 100.0, 1, false, '0', true, true, '0'},
      {"full in its first bar: cut after the last step", 120, 0, false, '0', true, false, 0},
      {"the next bar's changes fit", 120, 2, true, '0', true, true, 0},
      {"end-and-start repeat becomes an end repeat", 120, 2, false, '4', true, true, '3'},
      {"start repeat becomes a single barline", 120, 2, false, '2', true, true, '0'},
      {"double barline kept", 120, 2, false, '1', true, true, '1'},
  };
  for (const EndCase& c : cases) {
    auto step = std::make_unique<LayoutVariables>();
    auto bar = std::make_unique<LayoutVariables>();
    *a_ = LayoutVariables{};
    a_->notePos[0][0][0] = 9;
    step->notePos[0][0][0] = 8;
    bar->notePos[0][0][0] = 5;
    bar->barNumber = 3;
    // With barNumber at 3, entry 2 is the bar just closed, whose type decides the barline at the
    // line's end.
    bar->barTypes[2] = c.lastBarType;
    for (int t = 0; t < 3; ++t) bar->xPos[t][0][0] = 70.0 + t;
    uint8_t highest[kMaxNoteTracks] = {1, 1, 1, 1, 1};
    int16_t above[kMaxNoteTracks] = {}, below[kMaxNoteTracks] = {};
    const int16_t stepAbove[kMaxNoteTracks] = {1, 2, 3, 4, 5}, stepBelow[kMaxNoteTracks] = {6, 7, 8, 9, 10};
    const int16_t barAbove[kMaxNoteTracks] = {11, 12, 13, 14, 15}, barBelow[kMaxNoteTracks] = {16, 17, 18, 19, 20};
    bool pending = false;
    double edge[kMaxNoteTracks][1][2] = {};
    // Both counts start above the saved ones (21 and 22 for the step, 11 and 12 for the bar), so a
    // rollback must lower them.
    counts_[kCountSymbols] = 40;
    counts_[kCountNotes] = 50;
    const bool full = checkForEndOfLine(&objects_, a_.get(), step.get(), bar.get(), 21, 22, 11, 12, highest, above,
                                        below, stepAbove, stepBelow, barAbove, barBelow, &pending, true, false, c.x,
                                        100.0, c.barsInSystem, c.changesFit, edge, true);
    EXPECT_EQ(full, c.full) << c.what;
    if (!full) {
      EXPECT_EQ(a_->notePos[0][0][0], 9u) << c.what;
      EXPECT_EQ(counts_[kCountSymbols], 40) << c.what;
      continue;
    }
    EXPECT_EQ(a_->notePos[0][0][0], c.rolledToBar ? 5u : 8u) << c.what;
    EXPECT_EQ(highest[0], 0) << c.what;
    EXPECT_EQ(above[4], c.rolledToBar ? 15 : 5) << c.what;
    EXPECT_EQ(below[0], c.rolledToBar ? 16 : 6) << c.what;
    // Pending is set only when the line is cut inside its first bar.
    EXPECT_EQ(pending, !c.rolledToBar) << c.what;
    EXPECT_EQ(counts_[kCountNotes], c.rolledToBar ? 11 : 21) << c.what;
    if (!c.barline) {
      EXPECT_EQ(counts_[kCountSymbols], c.rolledToBar ? 12 : 22) << c.what;
      continue;
    }
    // The bar's three closing barlines give way to three at the line's end.
    ASSERT_EQ(counts_[kCountSymbols], 12) << c.what;
    for (int s = 0; s < 3; ++s) {
      // Rolling back leaves 12 symbols; dropping the bar's three barlines makes 9, where the new
      // ones begin, one per stave.
      const symbol& b = symbols_[size_t(9 + s)];
      EXPECT_EQ(b.type, c.barline) << c.what;
      EXPECT_EQ(b.staveInGroup, s) << c.what;
      EXPECT_EQ(b.left, kanteloPageX(100.0)) << c.what;
      // The edge moves past the new barline by its width, measured from the limit of 100.
      EXPECT_EQ(edge[s][0][1], 100.0 + barlineWidth(c.barline)) << c.what;
    }
  }
}

TEST_F(LayoutStepsTest, BarsPastTheTableCloseWithASingleBarline) {
  // A '7' in the last entry tells a true fallback to '0' from an index merely held at the table's
  // end.
  a_->barTypes[kMaxBarTypes - 1] = '7';
  EXPECT_EQ(layoutBarType(*a_, kMaxBarTypes - 1), '7');
  EXPECT_EQ(layoutBarType(*a_, kMaxBarTypes), '0');
  EXPECT_EQ(layoutBarType(*a_, 100000), '0');
}

}  // namespace
