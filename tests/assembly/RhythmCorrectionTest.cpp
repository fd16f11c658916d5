// Voice assignment and the rhythm correction of one bar.
#include <gtest/gtest.h>

#include "FinishSupport.h"
#include "assembly/RhythmCorrection.h"
#include "assembly/VoiceSearch.h"
#include "platform/Choices.h"
#include "records/ReadingSession.h"

using namespace finishtest;
using chanfix::kEighth;
using chanfix::kHalf;
using chanfix::kQuarter;

namespace {

// Fixture for running the correction, or single steps of it, on a bar built in memory. Lengths in
// these tests count a crotchet as 256, so 3/4 asks for 768 and 4/4 for 1024.
class RhythmTest : public asmtest::AssemblyTest {
 protected:
  // Corrects the whole run under top/code; returns the bytes after.
  Bytes Correct(const Bytes& bar, int top, int code, int32_t* end = nullptr) {
    // The correction can insert objects in place, so the bar sits at the front of a larger buffer
    // and the space behind it is passed as the room to grow. The returned end, not the old size,
    // tells how many bytes are valid afterwards.
    Bytes buf(bar.size() * 2 + 512);
    std::copy(bar.begin(), bar.end(), buf.begin());
    const int32_t e = correctRhythm(buf.data(), 0, int32_t(bar.size()), int32_t(buf.size() - bar.size()), -1,
                                    top, code, 1);
    if (end) *end = e;
    buf.resize(size_t(e));
    return buf;
  }
};

// Gives only the objects that the builder adds: no barline or system end is appended, so the whole
// result is one stretch to correct.
Bytes Bar(const std::function<void(chanfix::Channel&)>& build) {
  chanfix::Channel ch;
  build(ch);
  return ch.bytes();
}

// Two crotchets and three unbeamed quavers in 3/4: the quavers become a bracketed triplet.
TEST_F(RhythmTest, ThreeQuaversInAThreeFourBarBecomeATriplet) {
  // As written the bar lasts 256 + 256 + 3 * 128 = 896, which is 128 too long for 3/4. Three
  // quavers in the time of two last 256, which brings it to 768.
  const Bytes bar = Bar([](auto& c) {
    c.note(N(kQuarter)).note(N(kQuarter)).note(N(kEighth)).note(N(kEighth)).note(N(kEighth));
  });
  for (bool bracket : {true, false}) {
    readSession.BracketTuplets = bracket;
    const Bytes out = Correct(bar, 3, 5);
    const auto groups = OfClass(out, kClassGroup);
    ASSERT_EQ(groups.size(), 1u);
    // The 32 is the triplet's sounding length in units of 16 to a quaver, two quavers for the
    // three written. The bracket setting changes just the top bit of the fourth byte.
    EXPECT_EQ(groups[0], (Bytes{0x86, 32, 0x00, uint8_t(bracket ? 0x83 : 0x03), 15}));
    // The triplet stands in front of the first quaver.
    EXPECT_EQ(ObjectsOf(out)[2], groups[0]);
  }
  // The loop ends with brackets turned off, so the setting is put back.
  readSession.BracketTuplets = 1;
}

struct NoTripletCase {
  const char* name;
  int top, code;
};

TEST_F(RhythmTest, NoTripletInCompoundTimeOrWithoutASignature) {
  // The same 896 long bar as in the 3/4 test. 6/8 also holds 768, so a triplet would fit by length
  // there too; the compound signature alone has to prevent it.
  const Bytes bar = Bar([](auto& c) {
    c.note(N(kQuarter)).note(N(kQuarter)).note(N(kEighth)).note(N(kEighth)).note(N(kEighth));
  });
  for (const NoTripletCase& c : {NoTripletCase{"6/8", 6, 4}, NoTripletCase{"9/8", 9, 4}, NoTripletCase{"none", -1, -1}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Correct(bar, c.top, c.code), bar);
  }
}

TEST_F(RhythmTest, FourBeamedQuaversAreNoTriplet) {
  // The bar lasts 512 + 4 * 128 = 1024 against 768. A triplet on three of the quavers would save
  // only 128 and split the beamed group, so the bytes must come back unchanged.
  const Bytes bar = Bar([](auto& c) {
    c.note(N(kHalf)).note(N(kEighth).beamFirst()).note(N(kEighth).beamNext()).note(N(kEighth).beamNext())
        .note(N(kEighth).beamNext());
  });
  EXPECT_EQ(Correct(bar, 3, 5), bar);
}

// A fingering 3 at the middle note confirms the triplet, and is not written back.
TEST_F(RhythmTest, MiddleFingeringThreeConfirmsTheTripletAndGoes) {
  // A fingering written between two notes belongs to the later one, so this 3 lands on the second
  // quaver, the middle of the group.
  const Bytes bar = Bar([](auto& c) {
    c.note(N(kHalf)).note(N(kEighth).beamFirst()).fingering({3}).note(N(kEighth).beamNext()).note(N(kEighth).beamNext());
  });
  const Bytes out = Correct(bar, 3, 5);
  EXPECT_EQ(OfClass(out, kClassGroup).size(), 1u);
  EXPECT_TRUE(OfClass(out, kClassText).empty());
  // A fingering of 1 confirms nothing and stays.
  const Bytes other = Bar([](auto& c) {
    c.note(N(kHalf)).note(N(kEighth).beamFirst()).fingering({1}).note(N(kEighth).beamNext()).note(N(kEighth).beamNext());
  });
  const Bytes out2 = Correct(other, 3, 5);
  EXPECT_EQ(OfClass(out2, kClassGroup).size(), 1u);
  EXPECT_EQ(OfClass(out2, kClassText).size(), 1u);
}

TEST_F(RhythmTest, TripletScoreOfAFingering) {
  const Bytes bar = Bar([](auto& c) {
    c.note(N(kEighth).beamFirst()).fingering({3}).note(N(kEighth).beamNext()).note(N(kEighth).beamNext());
  });
  Table t;
  t.build(bar);
  // canFitTuplet takes no signature argument, so the test sets the globals for 2/4 first.
  Gtsigtop = 2;
  Gtsigbot = 5;
  int score = 0, count = 0, unit = 0, endRow = 0;
  int32_t total = 0;
  ASSERT_TRUE(canFitTuplet(t.t.cells, t.t.counts, t.t.rows, 0, 0, score, count, unit, total, endRow, true));
  // The confirming fingering gives -1, where the unbeamed group in the next test scores 1 with the
  // weak flag. Three units of 16 are 48 as written and are squeezed into 32; endRow is the row of
  // the last member.
  EXPECT_EQ(score, -1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(unit, 16);
  EXPECT_EQ(total, 32);
  EXPECT_EQ(endRow, 2);
  EXPECT_FALSE(cellFingeringKeep(t.cell(1, 0)));
  // Starting at the second quaver there are only two left.
  EXPECT_FALSE(canFitTuplet(t.t.cells, t.t.counts, t.t.rows, 1, 0, score, count, unit, total, endRow, false));
}

TEST_F(RhythmTest, UnbeamedTripletIsWeak) {
  const Bytes bar = Bar([](auto& c) { c.note(N(kEighth)).note(N(kEighth)).note(N(kEighth)); });
  Table t;
  t.build(bar);
  Gtsigtop = 3;
  Gtsigbot = 5;
  int score = 0, count = 0, unit = 0, endRow = 0;
  int32_t total = 0;
  ASSERT_TRUE(canFitTuplet(t.t.cells, t.t.counts, t.t.rows, 0, 0, score, count, unit, total, endRow, true));
  EXPECT_EQ(score, 1 | kWeakTriplet);
}

TEST_F(RhythmTest, ReadTupletsThatAreNoTripletsDoNotSurviveValidation) {
  const Bytes bar = Bar([](auto& c) {
    // Five quavers in the time of four: 4 * 16 = 64. The count is asserted before validation, so
    // the 0 afterwards shows that validateTuplets cleared it.
    c.tuplet(5, 8, 64).note(N(kEighth).beamFirst()).note(N(kEighth).beamNext()).note(N(kEighth).beamNext())
        .note(N(kEighth).beamNext()).note(N(kEighth).beamNext());
  });
  Table t;
  t.build(bar);
  ASSERT_EQ(cellTupletCount(t.cell(0, 0)), 5);
  Gtsigtop = 4;
  Gtsigbot = 5;
  validateTuplets(t.t.cells, t.t.counts, t.t.rows, 0);
  EXPECT_EQ(cellTupletCount(t.cell(0, 0)), 0);
}

TEST_F(RhythmTest, BeamStartsFollowingEachOtherAreJoined) {
  const Bytes bar = Bar([](auto& c) { c.note(N(kEighth).beamFirst()).note(N(kEighth).beamFirst()).note(N(kEighth).beamFirst().down()); });
  Table t;
  t.build(bar);
  attachBeams(t.t.cells, t.t.counts, t.t.rows);
  EXPECT_FALSE(cellHas(t.cell(0, 0), kCellBeamJoined));
  EXPECT_TRUE(cellHas(t.cell(1, 0), kCellBeamJoined));
  EXPECT_FALSE(cellHas(t.cell(2, 0), kCellBeamJoined));  // its stem goes the other way
}

TEST_F(RhythmTest, MeasuringSearchGivesTheBestTimingWithoutWriting) {
  const Bytes bar = Bar([](auto& c) {
    c.note(N(kQuarter)).note(N(kQuarter)).note(N(kEighth)).note(N(kEighth)).note(N(kEighth));
  });
  Table t;
  t.build(bar);
  int32_t timing[4];
  int busiest = 0;
  // With the last argument true the search reports the length it could reach, 768 with the
  // triplet, and leaves the cells without tuplets. The second call can therefore reuse the table;
  // with no signature it measures the plain 896.
  makenewRhythm(t.t.cells, t.t.counts, t.t.rows, 3, 5, timing, busiest, 1, true);
  EXPECT_EQ(timing[0], 768);
  EXPECT_EQ(busiest, 5);
  for (int r = 0; r < t.t.rows; ++r) EXPECT_EQ(cellTupletCount(t.cell(r, 0)), 0);
  makenewRhythm(t.t.cells, t.t.counts, t.t.rows, -1, -1, timing, busiest, 1, true);
  EXPECT_EQ(timing[0], 896);
}

// ---- voices ----

struct GuessCase {
  const char* name;
  std::function<void(chanfix::Channel&)> build;
  // One expected voice for each cell, in the order the builder adds them.
  std::vector<int> voices;  // of row 0's cells
};

TEST_F(RhythmTest, FirstGuessOfVoices) {
  // Voice 1 goes to the stem-down note or the rest beside a stem-up note, whichever comes first in
  // the row. Voice 2 marks the second part when both stems point the same way.
  const GuessCase cases[] = {
      {"rest beside a stem-up note", [](auto& c) { c.note(N(kHalf, 4)).rest(Rest(kHalf).together()); }, {0, 1}},
      {"stems up and down", [](auto& c) { c.note(N(kHalf, 2).down()).note(N(kHalf, 8).together()); }, {1, 0}},
      {"same stem: the lower middle line is the second voice",
       [](auto& c) { c.note(N(kHalf, 8)).note(N(kHalf, 2).together()); }, {0, 2}},
      {"equal middles: the later one", [](auto& c) { c.note(N(kHalf, 4)).note(N(kHalf, 4).together()); }, {0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Table t;
    t.build(Bar(c.build));
    // Voices are cleared so that the result comes from the guess alone, and the positions are set
    // by hand: 100 and 120 for the first cell, 110 and 130 for the second.
    for (int k = 0; k < t.t.counts[0]; ++k) {
      t.cell(0, k).voice = 0;
      t.cell(0, k).position[0] = int16_t(100 + 10 * k);
      t.cell(0, k).position[1] = int16_t(120 + 10 * k);
    }
    firstGuessRow(t.t.cells[0], t.t.counts[0], 2);
    std::vector<int> got;
    for (int k = 0; k < t.t.counts[0]; ++k) got.push_back(t.cell(0, k).voice);
    EXPECT_EQ(got, c.voices);
  }
}

TEST_F(RhythmTest, OneVoiceAndTablatureGiveVoiceZero) {
  const Bytes bar = Bar([](auto& c) {
    c.note(N(kHalf, 2).down().inVoice(1)).note(N(kHalf, 8).together().inVoice(1)).note(N(kHalf, 2).down().inVoice(1));
  });
  // Each pass turns on one of the two settings and turns the other off, so either must be enough
  // by itself. The notes are written in voice 1, and the tablature flag is that of channel 1, the
  // last argument of setVoicesMeat.
  for (int mode = 0; mode < 2; ++mode) {
    readSession.OneVoice = mode == 0;
    g_Document.TabStave[1] = mode == 1;
    Table t;
    t.build(bar);
    setVoicesMeat(t.t.cells, t.t.counts, t.t.rows, 4, 5, 1);
    for (int r = 0; r < t.t.rows; ++r)
      for (int k = 0; k < t.t.counts[r]; ++k) EXPECT_EQ(t.cell(r, k).voice, 0) << "mode " << mode;
  }
  readSession.OneVoice = 0;
  g_Document.TabStave[1] = false;
}

// The search puts a lone unbeamed note into the voice that fills the bar.
TEST_F(RhythmTest, SearchFillsBothVoices) {
  // The minims fill 512 + 512 = 1024 in voice 0. The two stem-down crotchets, 256 + 256 = 512,
  // sound against the first minim and form voice 1.
  const Bytes bar = Bar([](auto& c) {
    c.note(N(kHalf, 8)).note(N(kQuarter, 2).down().together()).note(N(kQuarter, 2).down()).note(N(kHalf, 8));
  });
  Table t;
  t.build(bar);
  // The search needs its work memory before setVoicesMeat and gives it back after. The chosen
  // voices stay in the cells, so barTiming can still measure them.
  ASSERT_TRUE(allocateVoiceSearch());
  setVoicesMeat(t.t.cells, t.t.counts, t.t.rows, 4, 5, 1);
  freeVoiceSearch();
  int32_t timing[4];
  int busiest = 0;
  barTiming(t.t.cells, t.t.counts, t.t.rows, timing, busiest);
  EXPECT_EQ(timing[0], 1024);
  EXPECT_EQ(timing[1], 512);
}

// The voice pass gives its caller the stretch's new end.
TEST_F(RhythmTest, SetVoicesReturnsTheNewEnd) {
  // No note follows the tuplet, so the pass drops its five-byte object and the end moves back by
  // 5. Two boxes remain, matching the two minims.
  const Bytes bar = Bar([](auto& c) { c.note(N(kHalf)).note(N(kHalf)).tuplet(3, 8, 32); });
  LoadPage({{}, bar});
  const int32_t end = setVoices(manuscriptAreaT[1], 0, manuscriptPtrT[1], 0, 4, 5, 1);
  EXPECT_EQ(end, int32_t(bar.size()) - 5);
  EXPECT_EQ(readScan.nObjectRects, 2);
}

}  // namespace

namespace {

// When the voice pass shortens the bar, the channel length follows and pending group offsets
// past the old end move with it; those of dropped objects are no longer pending.
TEST_F(RhythmTest, PendingOffsetsFollowTheNewEnd) {
  LoadPage({{}, Bytes(100, 0)});
  GroupConversion g;
  g.channel = 1;
  // The end moves from 100 to 95. Offset 40 lies before the new end and stays; 97 lies in the part
  // cut off and becomes -1; -1 already means nothing pending; 100, the old end itself, moves to
  // 95.
  g.pendingBeam[0] = 40;
  g.pendingBeam[1] = 97;
  g.pendingBeam[2] = -1;
  g.openSlurs[0][0] = 100;
  followStretchEnd(g, 100, 95);
  EXPECT_EQ(manuscriptPtrT[1], 95);
  EXPECT_EQ(g.pendingBeam[0], 40);
  EXPECT_EQ(g.pendingBeam[1], -1);
  EXPECT_EQ(g.pendingBeam[2], -1);
  EXPECT_EQ(g.openSlurs[0][0], 95);
}

}  // namespace
