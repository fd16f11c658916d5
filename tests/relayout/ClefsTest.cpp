// Clef choice for note tracks with pitches: ranges of clefs against each other, the starting clef
// of a stave, and when a note changes the clef.
#include <gtest/gtest.h>

#include <vector>

#include "document/NotePitch.h"
#include "relayout/Clefs.h"
#include "relayout/RelayoutState.h"

namespace {

const Clef kTrebleClef{2, 0};
const Clef kBassClef{8, 0};

bool Same(Clef a, Clef b) { return a.type == b.type && a.octave == b.octave; }

class ClefChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override { TQRemoveAllTracks(true, true); }
  void TearDown() override { TQRemoveAllTracks(true, true); }
  // One track, one event per pitch.
  void Track(const std::vector<int>& pitches) {
    TQRemoveAllTracks(true, true);
    TQAddTrack(0);
    for (int p : pitches) {
      ASSERT_TRUE(TQAddNote(0));
      NotesFound& e = tonquillTracks.tracks[0].notes[tonquillTracks.tracks[0].numNotes - 1];
      e.numPitches = 1;
      e.pitches[0].pitch = uint8_t(p);
      e.numNoteDurations = 1;
    }
  }
};

TEST_F(ClefChoiceTest, RangesOfClefsAgainstEachOther) {
  EXPECT_EQ(compareClefPitch(kTrebleClef, kBassClef), 12);
  EXPECT_EQ(compareClefPitch(kBassClef, kTrebleClef), -12);
  struct Case {
    Clef clef, other;
    int32_t upper, lower;
  };
  const Case cases[] = {
      {kTrebleClef, kBassClef, 31, 7},  {kBassClef, kTrebleClef, 25, 1}, {kTrebleClef, kTrebleClef, 31, 1},
      {Clef{2, 4}, Clef{2, 0}, 31, 7},  {Clef{8, 3}, Clef{8, 0}, 25, 1}, {Clef{2, 2}, kTrebleClef, 31, 7},
  };
  for (const Case& c : cases) {
    int32_t upper = 0, lower = 0;
    setClefBoundaries(c.clef, c.other, &upper, &lower);
    EXPECT_EQ(upper, c.upper) << c.clef.type << "/" << c.clef.octave;
    EXPECT_EQ(lower, c.lower) << c.clef.type << "/" << c.clef.octave;
  }
  // The pitch form judges by the distance from the middle line.
  EXPECT_TRUE(compareClefs(kTrebleClef, kBassClef, 0, 0, 0, uint8_t(72)));
  EXPECT_FALSE(compareClefs(kTrebleClef, kBassClef, 0, 0, 0, uint8_t(48)));
}

TEST_F(ClefChoiceTest, TheStartingClefOfAStave) {
  struct Case {
    const char* what;
    std::vector<int> pitches;
    bool list;
    std::vector<int> listed;
    int current, primary, secondary;
  };
  const Case cases[] = {
      {"no events: treble first", {}, false, {}, 2, 2, 8},
      {"low music: bass first", {40, 43, 45, 47}, false, {}, 8, 8, 2},
      {"high music: treble", {72, 74, 76}, false, {}, 2, 2, 8},
      {"the instrument's order", {}, true, {5, 8}, 5, 5, 8},
      {"one listed clef has no secondary", {60}, true, {8}, 8, 8, 0},
      {"a first type of 12 is no list", {}, true, {12, 8}, 2, 2, 8},
  };
  for (const Case& c : cases) {
    Track(c.pitches);
    ClefsForInstrument list;
    for (size_t i = 0; i < c.listed.size(); ++i) list.types[i] = uint8_t(c.listed[i]);
    list.count = uint8_t(c.listed.size());
    const ClefInfo info = setupClefs(0, 0, 0, 0, c.list ? &list : nullptr);
    EXPECT_EQ(info.current.type, c.current) << c.what;
    EXPECT_EQ(info.primary.type, c.primary) << c.what;
    EXPECT_EQ(info.secondary.type, c.secondary) << c.what;
  }
}

TEST_F(ClefChoiceTest, ANoteOnLine9Or23KeepsTheClefOneOnLine8Or24MayChange) {
  struct Case {
    const char* what;
    Clef current, primary, secondary;
    int pitch;
    int line;
    Clef chosen;
  };
  const Case cases[] = {
      {"D4 on the bass clef", kBassClef, kTrebleClef, kBassClef, 62, 23, kBassClef},
      {"E4 on the bass clef", kBassClef, kTrebleClef, kBassClef, 64, 24, kTrebleClef},
      {"B3 on the treble clef", kTrebleClef, kBassClef, kTrebleClef, 59, 9, kTrebleClef},
      {"A3 on the treble clef", kTrebleClef, kBassClef, kTrebleClef, 57, 8, kBassClef},
  };
  for (const Case& c : cases) {
    Track({c.pitch});
    ASSERT_EQ(calcRawLine(c.pitch, 0, c.current.type, c.current.octave), c.line) << c.what;
    ClefInfo info{c.current, c.primary, c.secondary};
    EXPECT_TRUE(Same(calcNextClef(info, 0, 0, 0, 0, 0), c.chosen)) << c.what;
  }
}

// A single low note among high ones does not force a change of clef.
TEST_F(ClefChoiceTest, LookingAheadKeepsTheClefForASingleNote) {
  Track({57, 72, 74, 76});
  ClefInfo info{kTrebleClef, kBassClef, kTrebleClef};
  EXPECT_TRUE(Same(calcNextClef(info, 0, 0, 0, 0, 0), kTrebleClef));
  Track({57, 52, 50, 48});
  EXPECT_TRUE(Same(calcNextClef(info, 0, 0, 0, 0, 0), kBassClef));
  // Past the last event: the primary clef.
  EXPECT_TRUE(Same(calcNextClef(info, 0, 0, 0, 0, 9), kBassClef));
}

TEST_F(ClefChoiceTest, AnEventFittingNeitherCandidateGoesToAFamilyByPitch) {
  // One listed clef: nothing but the primary is measured; middle C goes to the treble family,
  // the B below it to the bass family.
  struct Case {
    int pitch;
    Clef clef;
  };
  const Case cases[] = {{60, Clef{2, 0}}, {59, Clef{8, 0}}, {110, Clef{2, 4}}, {12, Clef{8, 1}}};
  for (const Case& c : cases) {
    Track({c.pitch});
    // No clef fits an event: neither candidate is a clef.
    ClefInfo info{Clef{0, 0}, Clef{0, 0}, Clef{0, 0}};
    const Clef got = calcNewBestClef(0, info, 0, 0, 0);
    EXPECT_TRUE(Same(got, c.clef)) << c.pitch << " gave " << got.type << "/" << got.octave;
  }
}

}  // namespace
