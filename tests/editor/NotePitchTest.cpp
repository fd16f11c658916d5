// Pitches under clef and key, re-spelling, and transposition.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "document/NotePitch.h"
#include "editor/EditorFixture.h"
#include "support/TestEnv.h"

namespace {

using editortest::EditorPage;

TEST(NotePitch, LinesOfPitchesUnderClefAndKey) {
  struct Case {
    int pitch, key, clefType, shift, line;
  };
  const Case cases[] = {
      {60, 0, 2, 0, 10}, {64, 0, 2, 0, 12}, {69, 0, 2, 0, 15}, {71, 0, 2, 0, 16}, {72, 0, 2, 0, 17},
      {43, 0, 8, 0, 12},  // G2 on the bass clef's bottom line
      {67, 5, 2, 0, 13},  // pitch class 7 in key 5 is F## on the F line
      {60, 4, 2, 0, 9},   // B# of the octave below
      {59, -7, 2, 0, 10}, // Cb of the octave above
      {64, 0, 2, 1, 19},  // an octave-shifted clef writes 7 lines higher
      {-5, 0, 8, 4, -30}, // far below the byte's range: still spelled by floor division
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitch);
    EXPECT_EQ(calcRawLine(c.pitch, c.key, c.clefType, c.shift), c.line);
  }
  EXPECT_EQ(calcLine(-5, 0, 8, 4), -30 + 35);
  EXPECT_EQ(calcLine(140, 0, 2, 0), 56 - 28);  // G#10 brought down by octaves
  EXPECT_EQ(calcAcc(67, 5), 2);
  EXPECT_EQ(calcAcc(-1, 0), 0);   // B below C-1: pitch class 11
  EXPECT_EQ(calcAcc(-11, 0), 1);  // C#: pitch class 1
}

TEST(NotePitch, AlterationsAfterTransposing) {
  // Treble clef lines (type 2): C4 10, D4 11, E4 12.
  EXPECT_EQ(calcTransposedAcc(61, 1, 12), 1);
  EXPECT_EQ(calcTransposedAcc(61, 1, 2), 1);  // D#
  EXPECT_EQ(calcTransposedLine(61, 1, 2, 2, 0), 11);
  EXPECT_EQ(calcTransposedAcc(63, -1, 1), -1);  // Eb up a semitone, on the flat side: Fb
  EXPECT_EQ(calcTransposedLine(63, -1, 1, 2, 0), 13);
  EXPECT_EQ(calcTransposedAcc(62, 0, 1), -1);  // D up a semitone: Eb
  EXPECT_EQ(calcTransposedLine(62, 0, 1, 2, 0), 12);
  EXPECT_EQ(calcTransposedAcc(62, 0, -1), 1);  // D down a semitone: C#
  EXPECT_EQ(calcTransposedLine(62, 0, -1, 2, 0), 10);
}

TEST(Transposition, SemitonesOfIntervals) {
  struct Case {
    bool down;
    int interval, quality, semitones;
  };
  const Case cases[] = {{false, 1, 1, 2},  {true, 2, 2, -3},  {false, 3, 0, 6},  {false, 7, 1, 12},
                        {false, 8, 1, 14}, {false, 0, 0, 1},  {false, 0, 2, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    EXPECT_EQ(calcSemitoneShiftForTransposition(c.down, c.interval, c.quality), c.semitones);
  }
}

TEST(Transposition, KeysAlongTheCircleOfFifths) {
  struct Case {
    int key, shift, result;
  };
  // A stave of transposition 0 transposed by s: the key goes k -> f(f(k, 0, true), s, false).
  const Case cases[] = {{0, 1, -5}, {0, -1, 5}, {0, 6, -6}, {0, -6, 6}, {0, 2, 2}, {0, -3, 3}, {2, -2, 0}, {-3, 12, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift);
    EXPECT_EQ(calcTransposedFromRawKeySig(calcTransposedFromRawKeySig(int8_t(c.key), 0, true), int8_t(c.shift), false),
              c.result);
  }
}

// ---- re-spelling channels ----

struct Sounding {
  int32_t offset;
  int note;
  int pitch;
  int line;
  int key;  // in force at the note
};

// The sounding pitch of every note of a channel (its transposition left out): the line under the
// clef in force, with the alteration of the bar's running state.
std::vector<Sounding> PitchesOf(int channel) {
  std::vector<Sounding> out;
  const uint8_t* data = manuscriptArea[channel];
  int key = 0, clef = 1, shift = 0;
  LineStates state{};
  UpdateAccidentals(state.line, false, 0, clef);
  for (int32_t pos = 0; pos < manuscriptPtr[channel];) {
    const uint8_t* o = data + pos;
    const int32_t n = getnumbytes(o);
    switch (objectClass(o[0])) {
      case kClassBarline: UpdateAccidentals(state.line, key > 0, std::abs(key), clef); break;
      case kClassClef:
        clef = clefCode(o);
        shift = clefOctaveShift(o);
        UpdateAccidentals(state.line, key > 0, std::abs(key), clef);
        break;
      case kClassKeySig:
        if (!(o[0] & 0x80)) {
          key = keySignatureValue(o[0]);
          UpdateAccidentals(state.line, key > 0, std::abs(key), clef);
        }
        break;
      case kClassNote:
        if (clef > 7) break;
        for (int i = 0; i < noteCount(o); ++i) {
          const int line = noteLine(o[5 + i]);
          if (noteAccidental(o[5 + i])) state.line[line] = accidentalAlteration(noteAccidental(o[5 + i]));
          out.push_back({pos, i, naturalPitchOfLine(line, clef, shift) + state.line[line], line, key});
        }
        break;
      default: break;
    }
    pos += n;
  }
  return out;
}

class PiecePitches : public EditorPage, public ::testing::WithParamInterface<std::string> {
 protected:
  void Load() {
    std::string error;
    ASSERT_TRUE(gtchannels::ConvertPiece(editorpages::PieceFolder(GetParam()), piece_, error)) << error;
    editorpages::InstallGroundTruth(piece_);
  }
  // The re-spellable stave channels: no tablature, no percussion clef.
  std::vector<int> Staves() const {
    std::vector<int> staves;
    for (int c = 1; c < openScan.scoreStaves; ++c) {
      if (TabStave[c] || !manuscriptArea[c]) continue;
      int clef = 1;
      getClefAndKeysigAt(c, manuscriptPtr[c], nullptr, &clef, nullptr);
      if (clef <= 7) staves.push_back(c);
    }
    return staves;
  }
  gtchannels::Piece piece_;
};

// Every note keeps its sounding pitch when the clef at the start of its stave changes (notes
// whose line would leave 1-31 are put back into it by octaves and are not compared).
TEST_P(PiecePitches, ANewClefKeepsEverySoundingPitch) {
  Load();
  for (int c : Staves()) {
    int compared = 0;
    for (int newClef : {7, 4, 0}) {
      SCOPED_TRACE(testing::Message() << "channel " << c << " clef " << newClef);
      const std::vector<Sounding> before = PitchesOf(c);
      // The first clef of the channel: the re-spelling reads the old clef at the offset after it.
      int32_t clefAt = -1;
      for (int32_t pos = 0; pos < manuscriptPtr[c]; pos += getnumbytes(manuscriptArea[c] + pos))
        if (objectClass(manuscriptArea[c][pos]) == kClassClef) {
          clefAt = pos;
          break;
        }
      if (clefAt < 0) continue;
      const std::vector<uint8_t> saved = Channel(c);
      int oldClef = clefCode(manuscriptArea[c] + clefAt);
      // Up to the next clef: the notes that follow the changed one.
      int32_t nextClef = manuscriptPtr[c];
      for (int32_t pos = clefAt + 2; pos < manuscriptPtr[c]; pos += getnumbytes(manuscriptArea[c] + pos))
        if (objectClass(manuscriptArea[c][pos]) == kClassClef) {
          nextClef = pos;
          break;
        }
      convertStaveForTranspositionClefKeysig(c, clefAt + 2, false, kKeepSetting, newClef, 0, kKeepSetting);
      manuscriptArea[c][clefAt] = uint8_t((manuscriptArea[c][clefAt] & 0x87) | (newClef << 3));
      manuscriptArea[c][clefAt + 1] &= 0xF8;
      const std::vector<Sounding> after = PitchesOf(c);
      ASSERT_EQ(before.size(), after.size());
      for (size_t i = 0; i < before.size(); ++i) {
        if (before[i].offset >= nextClef) continue;
        const int raw = calcRawLine(before[i].pitch, 0, newClef + 1, 0);
        if (raw < 2 || raw > 30) continue;  // spelt with an accidental it may move one line
        ++compared;
        EXPECT_EQ(after[i].pitch, before[i].pitch) << "offset " << before[i].offset << " note " << before[i].note
                                                    << " from clef " << oldClef;
      }
      std::copy(saved.begin(), saved.end(), manuscriptArea[c]);
    }
    EXPECT_GT(compared, 0) << "channel " << c;
  }
}

// Transposing moves every note by exactly the interval, with and without key signatures; a stave
// transposed up and back with its key signatures returns to its bytes.
TEST_P(PiecePitches, TranspositionMovesEveryNoteByTheInterval) {
  Load();
  struct Interval {
    bool down;
    int interval, quality, semitones;
  };
  const Interval intervals[] = {{false, 1, 1, 2}, {true, 2, 2, -3}, {false, 7, 1, 12}};
  for (int c : Staves()) {
    int compared = 0;
    for (const Interval& t : intervals) {
      for (bool keys : {true, false}) {
        SCOPED_TRACE(testing::Message() << "channel " << c << " semitones " << t.semitones << " keys " << keys);
        const std::vector<uint8_t> saved = Channel(c);
        const std::vector<Sounding> before = PitchesOf(c);
        DoKTTranspose(t.down, keys, c - 1, t.interval, t.quality);
        const std::vector<Sounding> after = PitchesOf(c);
        ASSERT_EQ(before.size(), after.size());
        // Lines are kept in 1-31: a note the interval would take beyond them is put back by octaves.
        const int steps = t.semitones * 7 / 12;
        auto inRange = [&](const Sounding& n) { return n.line + steps - 3 >= 1 && n.line + steps + 3 <= 31; };
        for (size_t i = 0; i < before.size(); ++i) {
          if (!inRange(before[i])) continue;
          ++compared;
          EXPECT_EQ(after[i].pitch - before[i].pitch, t.semitones)
              << "offset " << before[i].offset << " note " << before[i].note;
        }
        if (keys) {
          // Up and back: every note of the key returns to its byte.
          DoKTTranspose(!t.down, true, c - 1, t.interval, t.quality);
          for (const Sounding& n : before) {
            const uint8_t byte = saved[size_t(n.offset + 5 + n.note)];
            if (!inRange(n) || noteAccidental(byte) != 0) continue;
            // Keys of six and seven sharps or flats may come back as their enharmonic twins.
            const int8_t there = calcTransposedFromRawKeySig(int8_t(n.key), int8_t(t.semitones), false);
            if (calcTransposedFromRawKeySig(there, int8_t(-t.semitones), false) != n.key) continue;
            EXPECT_EQ(manuscriptArea[c][n.offset + 5 + n.note], byte) << "offset " << n.offset << " note " << n.note;
          }
        }
        std::copy(saved.begin(), saved.end(), manuscriptArea[c]);
      }
    }
    EXPECT_GT(compared, 0) << "channel " << c;
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, PiecePitches,
                         ::testing::Values("01-scales-treble", "02-scales-bass", "03-note-values", "04-clefs",
                                           "05-piano-minuet", "06-song", "07-guitar", "08-percussion",
                                           "09-string-trio", "10-orchestra", "11-figures", "12-choir",
                                           "13-quintet", "14-piano-etude"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return testenv::ParamName(info.param);
                         });

}  // namespace
