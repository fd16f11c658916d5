// Damaged channels: every byte of two scores is changed in turn. Each channel that still walks
// as a whole (checkChannel) must be read to its end or stop with CNiffWriterError, and the
// index of the whole score likewise; the sanitizer build catches any read outside a channel.
#include <gtest/gtest.h>

#include "Code/FileExporting/KTReaderIndexer.h"
#include "document/StaveChannel.h"
#include "export/ReaderFixture.h"
#include "support/RecordingChunkSink.h"

namespace {

using chanfix::Note;
using chanfix::Rest;
using readertest::ReaderTest;

using readertest::Quaver;
using readertest::Crotchet;

// A Unicode score with two staves, the second a tablature staff, over two pages.
chanfix::Score RichScore() {
  chanfix::Score score(3);
  score[0].pageText(chanfix::kTitle, 500, 80, u"Sonata").pageText(chanfix::kPageNumber, 20, 20, u"1");
  score[0].endSystem().endPage().endSystem().finish();
  chanfix::Channel& a = score[1];
  a.staffPosition(100, 300).clef(chanfix::kTreble).key(-3).time(4, 4);
  a.tuplet(3, 8, 32).note(Quaver().beamFirst()).note(Quaver().beamNext()).note(Quaver().beamNext());
  a.slur(64).tie().note(Note(chanfix::kQuarter, {{4}, {6, chanfix::kFlat}}).withArticulations(chanfix::kAccent));
  a.note(Crotchet(4)).noteText(chanfix::kDynamic, 0, -4, u"mf").noteText(chanfix::kLyric, 0, -8, u"la");
  a.rest(Rest(chanfix::kQuarter)).bar(chanfix::kEndRepeat);
  a.hairpin(true, 10, 5, 200, 5, 30).note(Note(chanfix::kHalf, {{2}}).dot()).note(Quaver(3).asGrace());
  a.note(Crotchet(0).inVoice(1).together()).noteText(chanfix::kTempo, 0, 5, u"Allegro").bar().endSystem();
  a.endPage().multiRest(3).bar().time(3, 4).note(Crotchet()).endSystem().finish();
  chanfix::Channel& b = score[2];
  chanfix::GuitarChordData chord;
  chord.strings = {7, 3, 2, 0, 1, 0};
  b.clef(chanfix::kTabClef).guitarChord(0, 10, chord);
  b.note(Note::Tab(chanfix::kHalf, {{3, 0}, {5, 1}})).note(Note::Tab(chanfix::kHalf, {{0, 5}})).bar().endSystem();
  b.endPage().rest(chanfix::kWhole).bar().endSystem().finish();
  return score;
}

// An 8-bit score with voices, small notes, pedals and ornaments.
chanfix::Score OldScore() {
  chanfix::Score score(2, 2);
  score[0].pageText(chanfix::kSubtitle, 300, 120, u"Etude").endSystem().finish();
  chanfix::Channel& a = score[1];
  a.clef(chanfix::kBass).time(3, 4).pedal(0).ornament(2);
  a.note(Crotchet(2).asSmall()).note(Crotchet(3).inVoice(2).together()).rest(Rest(chanfix::kEighth).dot());
  a.note(Note(chanfix::k16th, {{1}}).beamFirst()).note(Note(chanfix::k16th, {{2}}).beamNext());
  a.noteText(chanfix::kExpression, 3, 3, u"dolce").bar(chanfix::kDoubleBar);
  a.tuplet(3, 4, 64, 1).note(Crotchet(1).inVoice(1)).note(Crotchet(1).inVoice(1)).note(Crotchet(1).inVoice(1));
  a.bar().endSystem().finish();
  return score;
}

class MutationTest : public ReaderTest {
 protected:
  struct Tally {
    int walksEnded = 0;
    int walksStopped = 0;
    int channelsRefused = 0;
  };

  // Installs `score` with byte `at` of channel `c` replaced by `value`.
  void InstallMutated(const chanfix::Score& score, int c, size_t at, uint8_t value, bool tabStaff) {
    g_Document.clear();
    Install(score);
    manuscriptArea[c][at] = value;
    if (tabStaff) {
      TabStave[2] = true;
      StaveNumLines[2] = 6;
    }
  }

  // Walks every channel that holds together, then indexes the score when all of them do.
  void WalkAll(int channels, Tally& tally) {
    testenv::RecordingChunkSink sink;
    bool all = true;
    for (int c = 1; c < channels; ++c) {
      if (!checkChannel(manuscriptArea[c], manuscriptPtr[c], CurrentScoreVersion).ok()) {
        ++tally.channelsRefused;
        all = false;
        continue;
      }
      readertest::SymbolPass pass;
      pass.wholeChannel = true;
      try {
        pass.Run(manuscriptArea[c], c);
        EXPECT_TRUE(pass.IsFinished());
        ++tally.walksEnded;
      } catch (const CNiffWriterError&) {
        ++tally.walksStopped;
      }
    }
    if (!all || !checkChannel(manuscriptArea[0], manuscriptPtr[0], CurrentScoreVersion).ok()) return;
    CKTReaderIndexer indexer;
    try {
      indexer.IndexWholeScore();
    } catch (const CNiffWriterError&) {
    }
  }

  void MutateEveryByte(const chanfix::Score& score, bool tabStaff, Tally& tally) {
    for (int c = 0; c < score.channelCount(); ++c) {
      const chanfix::Bytes& bytes = score[c].bytes();
      for (size_t at = 0; at < bytes.size(); ++at) {
        const uint8_t original = bytes[at];
        for (uint8_t value : {uint8_t(original ^ 0xFF), uint8_t(original + 1), uint8_t(original ^ 0x80), uint8_t(0)}) {
          if (value == original) continue;
          InstallMutated(score, c, at, value, tabStaff);
          WalkAll(score.channelCount(), tally);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
};

TEST_F(MutationTest, UnchangedScoresAreReadToTheirEnd) {
  for (bool rich : {true, false}) {
    SCOPED_TRACE(rich);
    const chanfix::Score score = rich ? RichScore() : OldScore();
    g_Document.clear();
    Install(score);
    if (rich) {
      TabStave[2] = true;
      StaveNumLines[2] = 6;
    }
    Tally tally;
    WalkAll(score.channelCount(), tally);
    EXPECT_EQ(tally.walksEnded, score.channelCount() - 1);
    EXPECT_EQ(tally.walksStopped, 0);
    CKTReaderIndexer indexer;
    EXPECT_NO_THROW(indexer.IndexWholeScore());
  }
}

TEST_F(MutationTest, EveryByteOfTwoScoresChangedInTurn) {
  Tally tally;
  MutateEveryByte(RichScore(), true, tally);
  MutateEveryByte(OldScore(), false, tally);
  // The loop exercised all three outcomes.
  EXPECT_GT(tally.walksEnded, 100);
  EXPECT_GT(tally.walksStopped, 10);
  EXPECT_GT(tally.channelsRefused, 10);
  std::printf("mutations: %d walks read to the end, %d stopped with an export error, %d channels refused\n",
              tally.walksEnded, tally.walksStopped, tally.channelsRefused);
}

}  // namespace
