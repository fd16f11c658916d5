// The answers that block decoding takes from the look-ahead readers: beam lengths, next-note
// durations, slur lengths, tuplet note counts and the tie walk.
#include <gtest/gtest.h>

#include "Code/FileExporting/KTReaderReadAhead.h"
#include "export/ReaderFixture.h"

namespace {

using chanfix::Note;
using readertest::ReaderTest;

using readertest::Quaver;
using readertest::Crotchet;

// Each case asks for the length twice, once through ReadBeam with no reader and once through a
// chord read by a CKTReader, and both must give the same number.
TEST_F(ReaderTest, BeamLengthsCountTheChordsOfOneBeamInOneVoiceAndBar) {
  struct Case {
    const char* name;
    std::vector<Note> notes;  // the first starts the beam
    // A barline after index 1 ends the count at 2, although the notes behind it still carry the
    // beam-next mark.
    bool barAfterSecond;
    int length;
    // False for a beam holding one chord: ReadBeam still counts 1 but reports neither a start nor
    // a beamed note.
    bool reportedBeamed;
  } cases[] = {
      {"four quavers",
       {Quaver().beamFirst(), Quaver().beamNext(), Quaver().beamNext(), Quaver().beamNext()},
       false,
       4,
       true},
      {"a barline after two",
       {Quaver().beamFirst(), Quaver().beamNext(), Quaver().beamNext(), Quaver().beamNext()},
       true,
       2,
       true},
      {"two beams of two",
       {Quaver().beamFirst(), Quaver().beamNext(), Quaver().beamFirst(), Quaver().beamNext()},
       false,
       2,
       true},
      {"another voice inside",
       {Quaver().beamFirst(), Crotchet(0).inVoice(1).together(), Quaver().beamNext(), Quaver().beamNext()},
       false,
       3,
       true},
      {"a beam of one chord",
       {Quaver().beamFirst(), Quaver(), Quaver().beamFirst(), Quaver().beamNext()},
       false,
       1,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the global document, so it is emptied before each score is built.
    g_Document.clear();
    chanfix::Score score(2);
    for (size_t i = 0; i < c.notes.size(); ++i) {
      score[1].note(c.notes[i]);
      if (i == 1 && c.barAfterSecond) score[1].bar();
    }
    score[1].bar().endSystem().finish();
    Install(score);
    bool start = false, beamed = false;
    // 99 is no case's length, so a count that ReadBeam leaves unwritten fails the comparison.
    uint8_t notes = 99;
    KTDocInterface::ReadBeam(manuscriptArea[1], 1, 0, nullptr, start, beamed, &notes);
    EXPECT_EQ(notes, c.length);
    EXPECT_EQ(start, c.reportedBeamed);
    EXPECT_EQ(beamed, c.reportedBeamed);
    // A reader that allows recursion fills the chord's beam length from its own state.
    CKTReader reader;
    reader.PreOutputNewStaff(CBarList());
    reader.SetFirstBlock(manuscriptArea[1], 1);
    CNiffDescriptionChord chord;
    chord.ReadFromKTDoc(manuscriptArea[1], reader, 1, true);
    EXPECT_EQ(chord.GetNumNotesInBeam(), c.length);
    // The same chord object is read again with the flag off. The length must fall back to 0 rather
    // than keep the count of the read before, while the start of the beam is still recognised,
    // even for the beam of one chord.
    chord.ReadFromKTDoc(manuscriptArea[1], reader, 1, false);
    EXPECT_EQ(chord.GetNumNotesInBeam(), 0);
    EXPECT_TRUE(chord.IsStartOfBeam());
  }
}

TEST_F(ReaderTest, NextNoteIsTheFirstChordAfterTheBlock) {
  chanfix::Score score(2);
  // Blocks are addressed by their order in the channel: the slur is 0, the rest 1, the text 2, the
  // crotchet 3 and the quaver 4. The barline is 5, so the second slur is 6 and the third is 10.
  score[1].slur(32).rest(chanfix::kEighth).noteText(chanfix::kExpression, 0, 0, u"p").note(Crotchet()).note(Quaver());
  score[1].bar().slur(32).note(Quaver().asGrace()).note(Crotchet()).bar().slur(16).bar().endSystem().finish();
  Install(score);
  // The search from the slur passes over the rest and the text and stops at the crotchet, so the
  // answer is 1/4 and not the 1/8 of the quaver behind it.
  EXPECT_EQ(KTDocInterface::GetNextNoteLogicalDuration(Block(score, 1, 0), 1, nullptr), CBeatCounter(1, 4));
  // A grace note has no duration; it is still the next chord.
  EXPECT_EQ(KTDocInterface::GetNextNoteLogicalDuration(Block(score, 1, 6), 1, nullptr), CBeatCounter());
  // Nothing follows before the end of the staff.
  EXPECT_EQ(KTDocInterface::GetNextNoteLogicalDuration(Block(score, 1, 10), 1, nullptr), CBeatCounter());
  CKTReaderNextNote next;
  next.SetFirstBlock(Block(score, 1, 0), 1);
  EXPECT_EQ(next.GetNextNoteVoiceID(), 0);
}

// ReadSlur is called three ways on one slur: the stored span alone, the span plus the length of
// the next note, and that sum brought back to the last note end it reaches.
TEST_F(ReaderTest, SlurDurationsAreMeasuredOverTheNotesTheyCover) {
  struct Case {
    const char* name;
    // Counted in 128ths of a whole note: 32 is 1/4, 48 is 3/8 and 96 is 3/4.
    int span128;
    std::vector<Note> notes;
    CBeatCounter stored, withNext, measured;
  } cases[] = {
      // The stored span plus the next note reaches the end of the second crotchet.
      {"span of a crotchet", 32, {Crotchet(), Crotchet(), Crotchet()}, {1, 4}, {1, 2}, {1, 2}},
      {"span of a minim", 64, {Crotchet(), Crotchet(), Crotchet(), Crotchet()}, {1, 2}, {3, 4}, {3, 4}},
      // 3/8 + 1/4 ends inside the third crotchet: the last end point within it is 1/2.
      {"span ending inside a note", 48, {Crotchet(), Crotchet(), Crotchet(), Crotchet()}, {3, 8}, {5, 8}, {1, 2}},
      // The rests that pad the short bar are read like any other.
      {"over the padding of a short bar", 96, {Crotchet()}, {3, 4}, {1, 1}, {1, 1}},
      {"over padding that stops short", 96, {Note(chanfix::kHalf, {{4}}).dot()}, {3, 4}, {3, 2}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_Document.clear();
    chanfix::Score score(2);
    score[1].slur(c.span128);
    for (const Note& n : c.notes) score[1].note(n);
    score[1].bar().endSystem().finish();
    Install(score);
    CBeatCounter duration;
    // Starts at a value no voice has, so the check for voice 0 shows that ReadSlur really set it.
    int32_t voice = -1;
    KTDocInterface::ReadSlur(manuscriptArea[1], 1, nullptr, duration, voice);
    EXPECT_EQ(duration, c.stored);
    KTDocInterface::ReadSlur(manuscriptArea[1], 1, nullptr, duration, voice, true, false);
    EXPECT_EQ(duration, c.withNext);
    KTDocInterface::ReadSlur(manuscriptArea[1], 1, nullptr, duration, voice, true, true);
    EXPECT_EQ(duration, c.measured);
    EXPECT_EQ(voice, 0);
  }
}

// The count stops when the tuplet is full. In the second case a quaver and a crotchet make up
// three eighths, so the last crotchet is outside and the count is 2.
TEST_F(ReaderTest, TupletNoteCountsComeFromTheTupletState) {
  struct Case {
    const char* name;
    int voice;
    std::vector<Note> notes;
    int count;
  } cases[] = {
      {"three quavers", 0, {Quaver(), Quaver(), Quaver(), Crotchet()}, 3},
      {"rests count too", 0, {Quaver(), Crotchet(), Crotchet()}, 2},
      {"only barlines follow", 0, {}, 0},
      {"voice 1 among voice 0", 1,
       {Crotchet(), Quaver(0).inVoice(1).together(), Quaver(0).inVoice(1), Quaver(0).inVoice(1)}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_Document.clear();
    chanfix::Score score(2);
    score[1].tuplet(3, 8, 32, c.voice);
    for (const Note& n : c.notes) score[1].note(n);
    score[1].bar().bar().endSystem().finish();
    Install(score);
    // GetTupletLength and the count that ReadTuplet hands back must agree for each case.
    EXPECT_EQ(KTDocInterface::GetTupletLength(manuscriptArea[1], 1, nullptr), c.count);
    FileExporting::CTimeSig ratio;
    CBeatCounter span;
    int32_t grouping = 0, voice = 0;
    bool valid = false;
    uint8_t count = 99;
    KTDocInterface::ReadTuplet(manuscriptArea[1], 1, nullptr, ratio, span, grouping, voice, valid, &count);
    EXPECT_EQ(count, c.count);
    // A tuplet with no notes before the barlines is reported as not valid, with a count of 0
    // rather than an untouched 99.
    EXPECT_EQ(valid, c.count > 0);
  }
}

TEST_F(ReaderTest, TieWalkFindsTheTiedNoteOrStopsAtARest) {
  chanfix::Score score(2);
  score[1].note(Crotchet(4)).note(Crotchet(4)).note(Crotchet(2)).rest(chanfix::kQuarter).bar().endSystem().finish();
  Install(score);
  struct Case {
    int block, line, nodes;
  } cases[] = {{0, 4, 2}, {1, 4, 1}, {2, 2, 1}, {0, 6, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    CKTReaderTie tie(0, c.line);
    tie.SetFirstBlock(Block(score, 1, c.block), 1);
    EXPECT_TRUE(tie.CanNoteBeTied());
    EXPECT_EQ(tie.GetTieNodeCount(), c.nodes);
  }
  // Every note may start a tie, and a reading that asks says so.
  CKTReader reader;
  reader.PreOutputNewStaff(CBarList());
  reader.SetFirstBlock(manuscriptArea[1], 1);
  CNiffDescriptionChord chord;
  chord.ReadFromKTDoc(manuscriptArea[1], reader, 1, true);
  EXPECT_TRUE(chord.CanNoteBeTied(0));
  // With the flag off the answer must be cleared, not left over from the read before.
  chord.ReadFromKTDoc(manuscriptArea[1], reader, 1, false);
  EXPECT_FALSE(chord.CanNoteBeTied(0));
}

TEST_F(ReaderTest, LookAheadLeavesTheAskingReaderAsItWas) {
  chanfix::Score score(2);
  score[1].note(Crotchet()).tuplet(3, 8, 32).note(Quaver()).note(Quaver()).note(Quaver()).bar().endSystem().finish();
  Install(score);
  readertest::RecordingPass pass;
  pass.PreOutputNewStaff(CBarList());
  pass.SetFirstBlock(manuscriptArea[1], 1);
  pass.ReadScore(0);
  // Taken before the look-ahead, so that any movement of the pass shows up in the comparison
  // below.
  const CBeatCounter position = pass.GetTiming().GetPosAbsolute();
  // Block 1 is the tuplet. Here the asking reader is passed in, where the tests above pass null,
  // so its own state could be disturbed.
  EXPECT_EQ(KTDocInterface::GetTupletLength(Block(score, 1, 1), 1, &pass), 3);
  EXPECT_EQ(pass.GetTiming().GetPosAbsolute(), position);
  // The tuplet that the look-ahead walked must not stay behind among the symbols active in the
  // asking reader.
  EXPECT_TRUE(pass.GetSymbolManager().GetActiveList().IsEmpty());
}

}  // namespace
