// The easy-music table: its counting helpers, the timing of a bar, and building and writing back
// the table.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "FinishSupport.h"
#include "assembly/EasyMusic.h"
#include "document/Tuplets.h"
#include "platform/BeatAlign.h"

using namespace finishtest;
using chanfix::kEighth;
using chanfix::kHalf;
using chanfix::kQuarter;

namespace {

// The tests build a channel as bytes, turn it into a table of rows and cells, and either inspect
// the table or write it back with setEasyMusic. A row holds the objects that start together, at
// most four of them. The write-back works in the caller's buffer and returns the new end, so a
// test cuts its buffer to that length before comparing. Tests that also check the boxes load the
// page first and pass 0 where the others pass -1. The counting helpers are tested on plain arrays
// with one time for each of four voices.
class EasyMusicTest : public asmtest::AssemblyTest {};

using Timing = std::array<int32_t, 4>;

// A len of -1 means that no bar length is known. maxDifference is then not checked.
struct HelperCase {
  Timing timing;
  int32_t len;
  int equal;
  int32_t difference;
  int32_t maxDifference;
};

TEST(EasyMusicHelpers, VoiceTimingMeasures) {
  // Voices at 0 are empty and ignored, so 768, 0, 768, 0 counts as equal. An equal result of -1
  // means that the voices disagree. The difference adds up what each voice lacks against the
  // longest: 1024, 512, 256 gives 512 + 768. With a length of 768, a voice at 512 is 256 away.
  const HelperCase cases[] = {
      {{512, 768, 0, 0}, -1, -1, 256, 0},
      {{512, 768, 0, 0}, 768, -1, 256, 256},
      {{768, 768, 0, 0}, 768, 768, 0, 0},
      {{768, 0, 768, 0}, -1, 768, 0, 0},
      {{0, 0, 0, 0}, 1024, 0, 0, 0},
      {{1024, 512, 256, 0}, -1, -1, 512 + 768, 0},
  };
  for (const auto& c : cases) {
    Timing t = c.timing;
    EXPECT_EQ(equalVoiceTiming(t.data(), c.len), c.equal);
    EXPECT_EQ(differenceInVoiceTiming(t.data(), c.len), c.difference);
    if (c.len != -1) {
      EXPECT_EQ(maxVoiceTimingDifference(t.data(), c.len), c.maxDifference);
    }
  }
}

// Padding needs one voice that fills the bar exactly. In a, 1024 does so and the voice at 512 is
// raised to it. In b the second voice is too long and is left alone. In c no voice reaches 1024,
// so nothing is known to be missing. Empty voices stay at 0 throughout.
TEST(EasyMusicHelpers, MissingRestsPadOnlyVoicesThatStoppedEarly) {
  Timing a{1024, 512, 0, 0};
  equaliseMissingRests(a.data(), 1024);
  EXPECT_EQ(a, (Timing{1024, 1024, 0, 0}));
  Timing b{1024, 1536, 0, 0};
  equaliseMissingRests(b.data(), 1024);
  EXPECT_EQ(b, (Timing{1024, 1536, 0, 0}));
  Timing c{768, 512, 0, 0};
  equaliseMissingRests(c.data(), 1024);
  EXPECT_EQ(c, (Timing{768, 512, 0, 0}));
}

// Each dot adds half of what was added before: 256 + 128 = 384, and 512 + 256 + 128 = 896. Tuplets
// scale the written time: three in the time of two makes 48 into 32, five in the time of four 80
// into 64, and two in the time of three 32 into 48.
TEST(EasyMusicHelpers, DurationsInTicksAnd128ths) {
  EXPECT_EQ(calcDuration(5, 0), 256);
  EXPECT_EQ(calcDuration(5, 1), 384);
  EXPECT_EQ(calcDuration(6, 2), 512 + 256 + 128);
  EXPECT_EQ(calcDuration(15, 0), 1);
  EXPECT_EQ(CalcshdsqUnits(5, 1), 48);
  EXPECT_EQ(CalcshdsqUnits(15, 2), 1);
  EXPECT_EQ(TupletDuration(3, 48), 32);
  EXPECT_EQ(TupletDuration(5, 80), 64);
  EXPECT_EQ(TupletDuration(2, 32), 48);
}

// The voice alignment keeps its "played last time" flags per thread: a sequence on one thread
// does not change what another thread's sequence gives.
TEST(EasyMusicHelpers, VoiceAlignmentFlagsArePerThread) {
  // The first call leaves flags behind that the second one uses, and the second call's beat for
  // voice 1 is the result. The other thread runs its own call in between, with different notes, so
  // shared flags could change that result.
  auto run = [](bool disturb) {
    int32_t beat[4] = {0, 0, 0, 0}, scratch[4] = {};
    const int32_t restInBoth[4] = {128, 128, 0, 0}, notes[4] = {};
    equaliseBeatc(beat, restInBoth, notes, scratch);
    beat[0] = 256;
    beat[1] = 128;
    if (disturb) {
      std::thread other([] {
        int32_t b[4] = {0, 0, 0, 0}, s[4] = {};
        const int32_t none[4] = {}, only3[4] = {0, 0, 0, 64};
        equaliseBeatc(b, none, only3, s);
      });
      // Joining here makes sure the other thread's call is complete before the second call, so the
      // order is fixed and nothing runs in parallel.
      other.join();
    }
    const int32_t restIn1[4] = {0, 64, 0, 0};
    equaliseBeatc(beat, restIn1, notes, scratch);
    return beat[1];
  };
  EXPECT_EQ(run(false), 128);
  EXPECT_EQ(run(true), 128);
}

// Three quavers under a triplet of a crotchet time as 85, 85 and 86 ticks.
TEST_F(EasyMusicTest, TripletQuaversTimeAs85_85_86) {
  chanfix::Channel ch;
  ch.tuplet(3, 8, 32).note(N(kEighth).beamFirst()).note(N(kEighth).beamNext()).note(N(kEighth).beamNext());
  Table t;
  t.build(ch.bytes());
  ASSERT_EQ(t.t.rows, 3);
  int32_t timing[4];
  int busiest = 0;
  std::array<int32_t, 3> steps{};
  // Timing the first one, two and three rows gives running totals. 256 / 3 is not whole, so the
  // totals are cut down to 85 and 170, and the last quaver takes what is left, 86. Rounding each
  // quaver separately to 85 would end the triplet at 255.
  for (int rows = 1; rows <= 3; ++rows) {
    barTiming(t.t.cells, t.t.counts, rows, timing, busiest);
    steps[size_t(rows - 1)] = timing[0];
  }
  EXPECT_EQ(steps, (std::array<int32_t, 3>{85, 170, 256}));
  EXPECT_EQ(busiest, 3);
}

TEST_F(EasyMusicTest, RowsFollowTheSameTimeBits) {
  chanfix::Channel ch;
  // Five objects sound together, one more than a row has cells for. The last crotchet is not
  // marked as together and begins a row of its own.
  ch.note(N(kQuarter)).note(N(kQuarter, 5).together().inVoice(1)).rest(Rest(kQuarter).together().inVoice(2))
      .note(N(kHalf, 7).together()).note(N(kHalf, 9).together()).note(N(kQuarter));
  Table t;
  t.build(ch.bytes());
  ASSERT_EQ(t.t.rows, 3);
  EXPECT_EQ(t.t.counts[0], 4);
  EXPECT_EQ(t.t.counts[1], 1);  // a fifth simultaneous object starts a row
  EXPECT_EQ(t.t.counts[2], 1);
  EXPECT_EQ(t.cell(0, 1).voice, 1);
  EXPECT_FALSE(cellHas(t.cell(0, 2), kCellIsNote));
  EXPECT_EQ(t.cell(0, 2).ticks, 256);
}

TEST_F(EasyMusicTest, CellFlagsFromTheObjectBits) {
  chanfix::Channel ch;
  ch.note(N(kEighth).beamFirst().down()).note(N(kEighth).beamNext().down().cross(2)).note(N(kHalf).asSmall())
      .note(N(kQuarter).asGrace());
  Table t;
  t.build(ch.bytes());
  ASSERT_EQ(t.t.rows, 4);
  // The first note of a beam has no kCellBeamJoined. Only the note that continues the beam gets
  // it, so the flags show where a beam starts.
  EXPECT_EQ(t.cell(0, 0).flags, kCellIsNote | kCellStemmed | kCellBeamed | kCellStemDown);
  EXPECT_EQ(t.cell(1, 0).flags, kCellIsNote | kCellStemmed | kCellBeamed | kCellBeamJoined | kCellStemDown);
  EXPECT_EQ(t.cell(1, 0).stem, 1);
  EXPECT_TRUE(cellHas(t.cell(2, 0), kCellSmallNote));
  EXPECT_TRUE(cellHas(t.cell(3, 0), kCellArrhythmic));
}

// A bar read back and written with nothing changed gives the same bytes and boxes.
struct RoundTripCase {
  const char* name;
  Bytes bytes;
};

Bytes Bar(const std::function<void(chanfix::Channel&)>& build) {
  chanfix::Channel ch;
  build(ch);
  return ch.bytes();
}

TEST_F(EasyMusicTest, WriteBackWithNothingChangedKeepsBytesAndBoxes) {
  const RoundTripCase cases[] = {
      {"crotchets", Bar([](auto& c) { c.bar().timeCode(0, 0, false, false, true).note(N(kQuarter)).note(N(kQuarter, 4)).rest(kHalf); })},
      {"two voices", Bar([](auto& c) {
         c.note(N(kHalf)).note(N(kQuarter, -2).down().together().inVoice(1)).note(N(kQuarter, -3).down().inVoice(1));
       })},
      {"beamed triplet", Bar([](auto& c) {
         c.tuplet(3, 8, 32).note(N(kEighth).beamFirst()).note(N(kEighth).beamNext()).note(N(kEighth).beamNext()).note(N(kHalf));
       })},
      {"fingering and slur", Bar([](auto& c) {
         c.fingering({3}).note(N(kQuarter)).slur(0).note(N(kQuarter)).fingering({1, 2}).note(Note(kHalf, {{2}, {4}}));
       })},
      {"texts", Bar([](auto& c) { c.note(N(kQuarter)).noteText(chanfix::kExpression, 2, 3, u"dolce").rest(kQuarter); })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first, empty entry is the base channel, so the bar goes into channel 1.
    LoadPage({{}, c.bytes});
    const std::vector<int> boxes = Boxes();
    Table t;
    t.build(c.bytes, 0);
    // The 64 bytes after the bar match the spare room passed to setEasyMusic. They let the call
    // rearrange objects without leaving the buffer.
    Bytes out(c.bytes.size() + 64);
    std::copy(c.bytes.begin(), c.bytes.end(), out.begin());
    const int32_t end = setEasyMusic(out.data(), 0, int32_t(c.bytes.size()), 64, t.t.cells, t.t.counts,
                                     t.t.rows, 0, nullptr, false);
    out.resize(size_t(end));
    EXPECT_EQ(out, c.bytes);
    EXPECT_EQ(Boxes(), boxes);
  }
}

// A fingering belongs to a note, so on the way back it is written in front of the next note and
// the rest comes first. The length does not change, hence the spare room of 0.
TEST_F(EasyMusicTest, FingeringBeforeARestWaitsForTheNextNote) {
  chanfix::Channel in;
  in.fingering({4}).rest(kQuarter).note(N(kQuarter));
  chanfix::Channel want;
  want.rest(kQuarter).fingering({4}).note(N(kQuarter));
  Table t;
  t.build(in.bytes());
  Bytes out = in.bytes();
  const int32_t end = setEasyMusic(out.data(), 0, int32_t(out.size()), 0, t.t.cells, t.t.counts, t.t.rows,
                                   -1, nullptr, false);
  out.resize(size_t(end));
  EXPECT_EQ(out, want.bytes());
}

TEST_F(EasyMusicTest, DroppedCellsAreDeletedWithTheirBoxes) {
  const Bytes bar = Bar([](auto& c) { c.note(N(kQuarter)).rest(Rest(kQuarter).together().inVoice(1)).note(N(kHalf)); });
  LoadPage({{}, bar});
  Table t;
  t.build(bar, 0);
  // A cell is dropped by its voice number alone. It stays in the table, and setEasyMusic deletes
  // the object and its box: three boxes become two.
  t.cell(0, 0).voice = kDroppedVoice;
  Bytes out = bar;
  const int32_t end = setEasyMusic(out.data(), 0, int32_t(out.size()), 0, t.t.cells, t.t.counts, t.t.rows,
                                   0, nullptr, false);
  out.resize(size_t(end));
  // The rest no longer shares its time with a surviving cell.
  EXPECT_EQ(out, Bar([](auto& c) { c.rest(Rest(kQuarter).inVoice(1)).note(N(kHalf)); }));
  EXPECT_EQ(readScan.nObjectRects, 2);
  EXPECT_EQ(readScan.objectRects[0][0], 1);
}

TEST_F(EasyMusicTest, TupletWithNoNoteAfterItIsDroppedAndTheEndReturned) {
  const Bytes bar = Bar([](auto& c) { c.note(N(kHalf)).tuplet(3, 8, 32); });
  Table t;
  t.build(bar);
  Bytes out = bar;
  const int32_t end = setEasyMusic(out.data(), 0, int32_t(out.size()), 0, t.t.cells, t.t.counts, t.t.rows,
                                   -1, nullptr, false);
  // The tuplet object takes 5 bytes and has no note to stand before, so the end moves back by that
  // much.
  EXPECT_EQ(end, int32_t(bar.size()) - 5);
}

TEST_F(EasyMusicTest, AWriteBackThatDoesNotFitChangesNothing) {
  const Bytes bar = Bar([](auto& c) { c.note(N(kEighth)).note(N(kEighth)).note(N(kEighth)); });
  LoadPage({{}, bar});
  Table t;
  t.build(bar, 0);
  t.cell(0, 0).groupByteA = 3;  // a tuplet to put back: 5 more bytes
  Bytes out = bar;
  // The tuplet needs 5 bytes and only 4 are offered. The call must notice this before it writes
  // anything, since the old end, bytes and boxes are all expected back. The buffer has no extra
  // room either.
  const int32_t end = setEasyMusic(out.data(), 0, int32_t(out.size()), 4, t.t.cells, t.t.counts, t.t.rows, 0,
                                   nullptr, false);
  EXPECT_EQ(end, int32_t(bar.size()));
  EXPECT_EQ(out, bar);
  EXPECT_EQ(readScan.nObjectRects, 3);
}

TEST_F(EasyMusicTest, TimeSignatureInForceTakesTheLatestSystem) {
  // Channel 1 has 3/4 in system 0 and 6/8 in system 1. Channel 2 has 2/4 in system 0 and no time
  // signature of its own in system 1.
  const Bytes c1 = Bar([](auto& c) { c.time(3, 4).note(N(kQuarter)).bar().endSystem().time(6, 8).note(N(kQuarter)).endSystem(); });
  const Bytes c2 = Bar([](auto& c) { c.time(2, 4).note(N(kQuarter)).bar().endSystem().note(N(kQuarter)).endSystem(); });
  LoadPage({{}, c1, c2});
  int top = -1, code = -1;
  int32_t ticks = 0;
  EXPECT_TRUE(calcStaveTimeSig(1, top, code, ticks, readScan, true));
  EXPECT_EQ(top, 2);  // system 0: the later channel on a tie
  EXPECT_TRUE(calcStaveTimeSig(2, top, code, ticks, readScan, true));
  EXPECT_EQ(top, 6);
  // Six quavers of 128 ticks each.
  EXPECT_EQ(ticks, 768);
  // Cleared so that the 3 expected below must come from this call and cannot be left over from the
  // ones before.
  top = code = -1;
  EXPECT_TRUE(calcStaveTimeSig(0, top, code, ticks, readScan, true));
  EXPECT_EQ(top, 3);
  EXPECT_FALSE(calcStaveTimeSig(1, top, code, ticks, readScan, false));  // the score is empty
}

}  // namespace
