// Value lengths in beat units and seconds, the room after a value, the next event of a voice,
// the readers of a value's objects, incomplete first bars and key detection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "relayout/RelayoutState.h"
#include "relayout/ValueTiming.h"

namespace {

// Feeds hand-built values and events to the timing and key functions and compares the results with
// worked numbers. Value() fills in the code, dots and tuplet fields of one value; its defaults
// describe an undotted value outside a tuplet. The tests of voices and keys work on the global
// tonquillTracks instead: they clear all tracks, add track 0, append events with TQAddNote and
// fill in the newest entry. They clear the tracks again at the end, so that no events are left for
// a later test.
TQNotationNoteDuration Value(int code, int dots = 0, int num = 1, int den = 1, int position = 1, int unitCode = 0) {
  TQNotationNoteDuration v;
  v.beatCode = uint8_t(code);
  v.dots = uint8_t(dots);
  v.tupletNum = uint8_t(num);
  v.tupletDen = uint8_t(den);
  v.tupletPosition = uint8_t(position);
  v.tupletUnitCode = uint8_t(unitCode);
  return v;
}

TEST(ValueTimingTest, BeatUnitsOfValues) {
  struct Case {
    const char* what;
    TQNotationNoteDuration value;
    // When set, the last value of a tuplet answers for the whole group and the earlier ones give
    // 0. This keeps sums exact: 0 + 0 + 256 for a triplet of eighths, where three single values of
    // 85 would add up to 255.
    bool wholeTuplet;
    uint32_t units;
  };
  // A quarter is 256 units and each code step doubles or halves it. Dots add halves, as in 128 +
  // 64 + 32 = 224. A tuplet value is scaled by num/den and cut to a whole number: 128 * 2 / 3 =
  // 85. A ratio of equal numbers or with a zero denominator is ignored, so dots count again there.
  const Case cases[] = {
      {"dotted quarter", Value(5, 1), false, 384},
      {"double-dotted eighth", Value(4, 2), false, 224},
      {"triplet eighth alone", Value(4, 0, 2, 3, 0, 4), false, 85},
      {"triplet first value, whole tuplet", Value(4, 0, 2, 3, 0, 4), true, 0},
      {"triplet middle value, whole tuplet", Value(4, 0, 2, 3, 1, 4), true, 0},
      {"triplet last value, whole tuplet", Value(4, 0, 2, 3, 2, 4), true, 256},
      {"3/3 is no tuplet", Value(5, 1, 3, 3), true, 384},
      {"x/0 is no tuplet", Value(5, 0, 2, 0), true, 256},
      {"dots do not count in a tuplet", Value(5, 1, 2, 3, 1, 5), false, 170},
  };
  for (const Case& c : cases) EXPECT_EQ(calcBeatUnitsFromDuration(&c.value, c.wholeTuplet), c.units) << c.what;
}

TEST(ValueTimingTest, SecondsAtTheDefaultTempo) {
  // The seconds below hold only at this tempo, where a quarter lasts half a second.
  ASSERT_EQ(g_TQTempo, 120);
  TQNotationNoteDuration quarter = Value(5);
  EXPECT_FLOAT_EQ(convertTimingToSecs(&quarter, 4, 4, true, false), 0.5f);
  TQNotationNoteDuration bars = Value(7);
  bars.barCount = 2;
  // With the first flag set, the bar count decides: two bars of 3/4 are six quarters, 3 seconds.
  // Without it the value is a plain whole note of four quarters, 2 seconds.
  EXPECT_FLOAT_EQ(convertTimingToSecs(&bars, 3, 4, true, false), 3.0f);
  EXPECT_FLOAT_EQ(convertTimingToSecs(&bars, 3, 4, false, false), 2.0f);
  // The tempo counts beats of the given denominator: 128 units are one eighth, which is a full
  // beat over 8 and so lasts 0.5 s.
  EXPECT_FLOAT_EQ(convertBeatUnitsToSecs(128, 8), 0.5f);
}

TEST(ValueTimingTest, RoomAfterAValue) {
  struct Case {
    TQNotationNoteDuration value;
    double room;
  };
  // Room follows length, with 2.0 for a quarter and 1.0 for an eighth, but has a floor: code 1
  // would come to 0.125 by halving and gets 0.5. The dotted whole note gets no more than the plain
  // one.
  const Case cases[] = {{Value(1), 0.5}, {Value(5), 2.0}, {Value(7), 8.0}, {Value(7, 1), 8.0}, {Value(4), 1.0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(calcNoteSpacing(&c.value, 1.0), c.room) << int(c.value.beatCode);
  const TQNotationNoteDuration sixteenth = Value(3);
  // The second argument scales the room: a sixteenth's 0.5 times 3.0.
  EXPECT_DOUBLE_EQ(calcNoteSpacing(&sixteenth, 3.0), 1.5);
}

TEST(ValueTimingTest, NextNoteInVoiceSkipsLaterChordMembersAndOtherVoices) {
  TQRemoveAllTracks(true, true);
  TQAddTrack(0);
  struct Ev {
    uint8_t voice;
    // A negative count marks a later member of the chord begun by an earlier event.
    int32_t rests;
    uint8_t stave;
  };
  const Ev evs[] = {{0, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, -1, 0}};
  for (const Ev& ev : evs) {
    ASSERT_TRUE(TQAddNote(0));
    NotesFound& e = tonquillTracks.tracks[0].notes[tonquillTracks.tracks[0].numNotes - 1];
    e.voice = ev.voice;
    e.numRestDurations = ev.rests;
    e.staveInTrack = ev.stave;
  }
  // Event 1 is a chord member, 2 is in another voice and 3 on another stave, which leaves 4. The
  // last two arguments are the stave and then the voice.
  EXPECT_EQ(nextNoteInVoice(0, 0, 0, 0), 4u);
  EXPECT_EQ(nextNoteInVoice(0, 0, 0, 1), 2u);
  EXPECT_EQ(nextNoteInVoice(0, 0, 1, 0), 3u);
  // Only a chord member follows event 4, so the result is 6, the number of events, meaning that
  // there is no next note.
  EXPECT_EQ(nextNoteInVoice(4, 0, 0, 0), 6u);
  // With the time filter on, an event before the threshold is passed over.
  tonquillTracks.tracks[0].trackFlags = kTrackTimeFilter;
  tonquillTracks.tracks[0].timeThreshold = 1.0f;
  tonquillTracks.tracks[0].notes[4].startTime = 0.5f;
  tonquillTracks.tracks[0].notes[2].startTime = 2.0f;
  // Event 4 starts at 0.5, before the threshold of 1.0, and event 5 is a chord member, so the
  // search runs to the end.
  EXPECT_EQ(nextNoteInVoice(0, 0, 0, 0), 6u);
  EXPECT_EQ(nextNoteInVoice(0, 0, 0, 1), 2u);
  TQRemoveAllTracks(true, true);
}

TEST(ValueTimingTest, ObjectReadersTakeTheLastQualifyingObject) {
  const uint8_t bytes[] = {
      0x16, 0x00, 0x00, 7, 0x85,                // tie: shape 7, direction -5
      0x0C, 0x94, 0xA8, 0x85, 0xE5, 0x6D,       // chord of one
      0x05, 0x0C,                               // rest, mark 3
      0x16, 0x00, 0x00, 2, 0x03,                // tie: shape 2, direction 3
  };
  TQNotationNoteDuration v;
  v.objects = static_cast<uint8_t*>(std::malloc(sizeof bytes));
  std::memcpy(v.objects, bytes, sizeof bytes);
  v.objectsLength = sizeof bytes;
  // Starting from -1 shows that a reader really stored its result, as none of the expected values
  // is -1.
  int32_t shape = -1, direction = -1, mark = -1;
  ASSERT_TRUE(getKanteloTieData(&v, &shape, &direction));
  // Both ties qualify, and the later one supplies shape and direction.
  EXPECT_EQ(shape, 2);
  EXPECT_EQ(direction, 3);
  getKanteloRestData(&v, &mark);
  EXPECT_EQ(mark, 3);
  int32_t line = -1, acc = -1, articulations = -1, head = -1, noteMark = -1;
  int8_t cross = -1, small = -1, arr = -1, down = -1, beamed = -1, start = -1;
  getKanteloNoteData(&v, &line, &acc, &cross, &noteMark, &articulations, &small, &head, &arr, &down, &beamed, &start);
  EXPECT_EQ(line, 0x0D);
  EXPECT_EQ(acc, 3);
  EXPECT_EQ(cross, 1);
  EXPECT_EQ(noteMark, 5);
  EXPECT_EQ(articulations, 5);
  EXPECT_EQ(small, 1);
  EXPECT_EQ(head, 1);
  EXPECT_EQ(arr, 1);
  EXPECT_EQ(down, 1);
  EXPECT_EQ(beamed, 1);
  EXPECT_EQ(start, 1);
  // Only a tie: the note outputs are left as they were; a null output is not wanted.
  v.objectsLength = 5;
  line = 99;
  getKanteloNoteData(&v, &line, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
  EXPECT_EQ(line, 99);
  // The chord and the rest without the ties: no tie is found and the outputs stay.
  v.objects += 5;
  // Eight bytes from here are the chord's six and the rest's two, which leaves out the tie on
  // either side.
  v.objectsLength = 8;
  shape = 42;
  EXPECT_FALSE(getKanteloTieData(&v, &shape, nullptr));
  EXPECT_EQ(shape, 42);
  // free() needs the address that malloc returned, so the shift has to be undone first.
  v.objects -= 5;
  std::free(v.objects);
}

TEST(ValueTimingTest, AnIncompleteFirstBarAsATimeSignature) {
  struct Case {
    int32_t units, denominator, numerator, outDenominator;
  };
  // A whole note is 1024 units. The given denominator is kept if the units divide evenly by its
  // beat, otherwise a finer one is used: 96 is no multiple of 256, 128 or 64, but it is three
  // times 32, hence 3/32.
  const Case cases[] = {{256, 4, 1, 4}, {384, 8, 3, 8}, {128, 4, 1, 8}, {768, 4, 3, 4}, {96, 4, 3, 32}};
  for (const Case& c : cases) {
    int32_t n = 0, d = 0;
    calculateAnacrusis(12345, c.units, c.denominator, &n, &d);
    EXPECT_EQ(n, c.numerator) << c.units;
    EXPECT_EQ(d, c.outDenominator) << c.units;
  }
}

// Events of pitches with equal weights, one event per pitch.
void PitchTrack(const std::vector<int>& pitches) {
  TQRemoveAllTracks(true, true);
  TQAddTrack(0);
  for (int p : pitches) {
    // A fatal assertion returns from this helper only; the calling test would carry on with a
    // shorter track.
    ASSERT_TRUE(TQAddNote(0));
    NotesFound& e = tonquillTracks.tracks[0].notes[tonquillTracks.tracks[0].numNotes - 1];
    e.numPitches = 1;
    e.pitches[0].pitch = uint8_t(p);
  }
}

TEST(KeyDetectionTest, KeysFromTheProminentBlackKeys) {
  struct Case {
    const char* what;
    std::vector<int> pitches;
    // Sharps are positive and flats negative.
    int key;
  };
  const Case cases[] = {
      {"C major scale", {60, 62, 64, 65, 67, 69, 71}, 0},
      {"equal weights everywhere", {60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71}, 0},
      {"F major (B flat)", {60, 62, 64, 65, 67, 69, 70}, -1},
      {"G major (F sharp)", {60, 62, 64, 66, 67, 69, 71}, 1},
      {"D major (F and C sharp)", {61, 62, 64, 66, 67, 69, 71}, 2},
      {"B flat major", {60, 62, 63, 65, 67, 69, 70}, -2},
  };
  for (const Case& c : cases) {
    PitchTrack(c.pitches);
    const int8_t transpositions[5] = {0, 0, 0, 0, 0};
    int8_t keys[5] = {};
    // One entry per pitch class, the pitch modulo 12: 60 counts in entry 0 and 70 in entry 10.
    uint32_t counts[12];
    EXPECT_EQ(calcKeySignature(transpositions, keys, true, -1.0f, -1.0f, counts), c.key) << c.what;
    // Track 0 has no transposition, so its own key equals the returned one.
    EXPECT_EQ(keys[0], c.key) << c.what;
    EXPECT_EQ(counts[c.pitches[0] % 12], 1u) << c.what;
  }
  TQRemoveAllTracks(true, true);
}

TEST(KeyDetectionTest, OnlyTheFirstFiftyEventsCountWithoutAnEndLimit) {
  std::vector<int> pitches(50, 60);
  // The new size is 60 and the added pitch is 70, the reverse of how the line above reads, where
  // 50 is the size and 60 the pitch.
  pitches.resize(60, 70);  // ten B flats after the first fifty events
  PitchTrack(pitches);
  const int8_t transpositions[5] = {};
  int8_t keys[5] = {};
  uint32_t counts[12];
  EXPECT_EQ(calcKeySignature(transpositions, keys, false, -1.0f, -1.0f, counts), 0);
  EXPECT_EQ(counts[10], 0u);
  EXPECT_EQ(counts[0], 50u);
  // With an end limit every event is looked at.
  EXPECT_EQ(calcKeySignature(transpositions, keys, false, -1.0f, 100.0f, counts), -1);
  EXPECT_EQ(counts[10], 10u);
  TQRemoveAllTracks(true, true);
}

// Different patterns can share a tonic: 0x00 and 0x28 both give 3, so the pattern cannot be told
// from the result.
TEST(KeyDetectionTest, TonicsOfPatterns) {
  EXPECT_EQ(calcTonic(0x04), 8);
  EXPECT_EQ(calcTonic(0x7E), 9);
  EXPECT_EQ(calcTonic(0x00), 3);
  EXPECT_EQ(calcTonic(0x28), 3);
}

}  // namespace
