// Multi-node symbols through a pass that feeds the symbol manager as the NIFF writer does, with
// the chunks caught by the recording sink.
#include <gtest/gtest.h>

#include "export/ReaderFixture.h"
#include "support/RecordingChunkSink.h"

namespace {

using chanfix::Note;
using readertest::ReaderTest;
using testenv::RecordingChunkSink;
using Lines = std::vector<std::string>;

using readertest::Quaver;
using readertest::Crotchet;

using readertest::SymbolPass;

// The two numbers of a beam chunk are the beam's notes before and after this one: 0 2, 1 1, 2 0.
// The node count goes out with the first node only, so the length of the beam must be known before
// its other notes are written. The crotchet and the last quaver get a stem without a beam.
TEST_F(ReaderTest, BeamOfThreeWritesItsNodesAndLeavesAtTheNextStem) {
  chanfix::Score score(2);
  score[1].note(Quaver().beamFirst()).note(Quaver().beamNext()).note(Quaver().beamNext()).note(Crotchet());
  score[1].note(Quaver()).bar().endSystem().finish();
  Install(score);
  RecordingChunkSink sink;
  SymbolPass pass;
  pass.Run(manuscriptArea[1], 1);
  EXPECT_EQ(sink.Only({"Stem", "Beam", "Id", "Nodes"}),
            Lines({"Stem", "Beam 0 2", "Id 0", "Nodes 3", "Stem", "Beam 1 1", "Id 0", "Stem", "Beam 2 0", "Id 0",
                   "Stem", "Stem"}));
  EXPECT_TRUE(pass.Active().IsEmpty());
}

// The slur and the beam both carry Id 0, so an Id identifies a symbol only together with its type.
TEST_F(ReaderTest, SymbolIdsAreCountedPerTypeAcrossStaves) {
  chanfix::Score score(3);
  score[1].slur(32).note(Quaver().beamFirst()).note(Quaver().beamNext()).note(Note(chanfix::kHalf, {{4}}).dot());
  score[1].bar().endSystem().finish();
  score[2].note(Quaver().beamFirst()).note(Quaver().beamNext()).note(Note(chanfix::kHalf, {{4}}).dot());
  score[2].bar().endSystem().finish();
  Install(score);
  RecordingChunkSink sink;
  SymbolPass pass;
  pass.Run(manuscriptArea[1], 1);
  EXPECT_EQ(sink.Only({"Beam", "Slur", "Id"}),
            Lines({"Slur", "Id 0", "Beam 0 1", "Id 0", "Slur", "Id 0", "Beam 1 0", "Id 0"}));
  sink.Clear();
  // The same pass object is used for the second stave, and its beam gets Id 1. Starting the count
  // again for each stave would make two beams share Id 0.
  pass.Run(manuscriptArea[2], 2);
  EXPECT_EQ(sink.Only({"Beam", "Id"}), Lines({"Beam 0 1", "Id 1", "Beam 1 0", "Id 1"}));
}

TEST_F(ReaderTest, TupletWritesANodePerNoteAndNeverOutlivesItsBar) {
  struct Case {
    const char* name;
    int notesInBar;
    size_t chunks;
  } cases[] = {{"three quavers under a triplet", 3, 3}, {"two before the barline", 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_Document.clear();
    chanfix::Score score(2);
    // The last number is the span in units where 32 is a crotchet, that is 1/128 of a whole note.
    score[1].tuplet(3, 8, 32);  // three quavers in the time of a crotchet
    for (int i = 0; i < c.notesInBar; ++i) score[1].note(Quaver());
    score[1].bar().note(Crotchet()).bar().endSystem().finish();
    Install(score);
    RecordingChunkSink sink;
    SymbolPass pass;
    pass.Run(manuscriptArea[1], 1);
    EXPECT_EQ(sink.Only({"Tuplet"}).size(), c.chunks);
    const Lines tags = sink.Only({"TupletDescription", "Nodes"});
    // The ratio stays 3/8 in the time of 1/4 in both cases, but the node count is that of the
    // notes found before the barline: with two notes it is 2, not 3. The description and the count
    // are written once for each tuplet.
    EXPECT_EQ(tags, Lines({"TupletDescription 3/8 1/4 7", "Nodes " + std::to_string(c.notesInBar)}));
    // In the second case the tuplet still has time left at the barline. If it stayed active, the
    // crotchet in the next bar would be taken as one of its notes.
    EXPECT_TRUE(pass.Active().IsEmpty());
    EXPECT_EQ(pass.GetTiming().GetCurrentBar(), 3);
  }
}

TEST_F(ReaderTest, HairpinFollowsVoiceZeroOnly) {
  chanfix::Score score(2);
  score[1].hairpin(true, 10, 5, 200, 5, 30);
  for (int i = 0; i < 4; ++i) score[1].note(Crotchet()).note(Crotchet(0).inVoice(1).together());
  score[1].bar().endSystem().finish();
  Install(score);
  RecordingChunkSink sink;
  SymbolPass pass;
  pass.Run(manuscriptArea[1], 1);
  // The eight stems alternate between the voices, starting with voice 0. The hairpin has its nodes
  // at the first and seventh stems, which are the first and last chords of voice 0; the voice 1
  // chords in between and at the end get none.
  EXPECT_EQ(sink.Only({"Stem", "Hairpin"}), Lines({"Stem", "Hairpin 2", "Stem", "Stem", "Stem", "Stem", "Stem", "Stem",
                                                    "Hairpin 2", "Stem"}));
}

TEST_F(ReaderTest, TiesJoinTheSameLineInTheNextChordOfTheVoice) {
  chanfix::Score score(2);
  score[1].tie().note(Note(chanfix::kQuarter, {{4}, {6}})).note(Crotchet(4));
  score[1].tie().note(Crotchet(2)).rest(chanfix::kEighth).note(Quaver(2));  // a rest breaks it
  score[1].bar().endSystem().finish();
  Install(score);
  RecordingChunkSink sink;
  SymbolPass pass;
  pass.Run(manuscriptArea[1], 1);
  // An opening node writes its direction and a node count of 2 at once, before it is known whether
  // a partner will come; a closing node repeats only the Id. That is why the ties with Id 0 and Id
  // 2 claim two nodes but have one.
  EXPECT_EQ(sink.Only({"Notehead", "Tie", "TieDirection", "Id", "Nodes"}),
            Lines({"Notehead 4 6 1/4", "Tie", "TieDirection 2", "Id 0", "Nodes 2",  // line 6: never ends
                   "Notehead 4 4 1/4", "Tie", "TieDirection 2", "Id 1", "Nodes 2",
                   "Notehead 4 4 1/4", "Tie", "Id 1",                               // line 4 ends here
                   "Notehead 4 2 1/4", "Tie", "TieDirection 2", "Id 2", "Nodes 2",
                   "Notehead 4 2 1/8"}));
  // Ties that found no partner must be gone by the end as well, not just the one that was
  // completed.
  EXPECT_TRUE(pass.Active().IsEmpty());
}

TEST_F(ReaderTest, SlurEndingInsideANoteTakesThatNote) {
  chanfix::Score score(2);
  // 48 units of 1/128 are 3/8. The second crotchet runs from 1/4 to 1/2, so the end falls inside
  // it and the closing node goes to its stem, not to the third.
  score[1].slur(48).note(Crotchet()).note(Crotchet()).note(Crotchet()).note(Crotchet()).bar().endSystem().finish();
  Install(score);
  RecordingChunkSink sink;
  SymbolPass pass;
  pass.recursion = false;  // the stored span, 3/8, ends inside the second crotchet
  pass.Run(manuscriptArea[1], 1);
  EXPECT_EQ(sink.Only({"Stem", "Slur"}), Lines({"Stem", "Slur", "Stem", "Slur", "Stem", "Stem"}));
}

TEST(SymbolManagerTest, BeamsNeedTwoNotesAndOneAtATimePerVoice) {
  CNiffSymbolManager manager;
  // The exception is caught by hand because its class and reason are checked too, which
  // EXPECT_THROW cannot do.
  try {
    manager.StartBeam(0, 1);
    ADD_FAILURE() << "a beam of one note";
  } catch (const CNiffWriterError& e) {
    EXPECT_EQ(e.GetClass(), kNiffErrorClassSymbol);
    EXPECT_EQ(e.GetReason(), kNiffErrorReasonBeam);
  }
  manager.StartBeam(0, 2);
  EXPECT_TRUE(manager.IsBeamActive(0));
  EXPECT_FALSE(manager.IsBeamActive(1));
  // Voice 0 already has an open beam, so a second one is refused whatever its length. Voice 1
  // keeps its own state and can start one.
  EXPECT_THROW(manager.StartBeam(0, 3), CNiffWriterError);
  manager.StartBeam(1, 3);
  // A copy owns clones of the open states.
  CNiffSymbolManager copy(manager);
  // A new staff closes the open symbols of this manager. The copy still has both beams, which
  // would fail if the two shared their states.
  manager.PreOutputNewStaff();
  EXPECT_FALSE(manager.IsBeamActive(0));
  EXPECT_TRUE(copy.IsBeamActive(0));
  EXPECT_TRUE(copy.IsBeamActive(1));
  // Ids start at 0 and two beams were opened, so the next is 2. The two refused calls used up no
  // Id, and the new staff did not set the count back.
  EXPECT_EQ(manager.AllocateNewSymbolID(kNiffSymbolBeam), 2);
}

TEST(SymbolManagerTest, HandlersHearExpiryAndClonesKeepToThemselves) {
  // The handlers are declared outside the inner block because the tie holds a pointer to the
  // tester and must not outlive it.
  CNiffSymbolTester tester;
  CNiffNodeCounter counter;
  {
    CNiffSymbolStateTie tie(0, 0, 4);
    tie.RegisterEventHandler(&tester);
    CNiffSymbolStateTie clone(tie);  // reports to its own handler, not to the tester
    // A tie has exactly two nodes. The result tells whether it is still open: true after the
    // first, false after the second, and a third node is an error.
    EXPECT_TRUE(tie.OnOutputNode());
    EXPECT_FALSE(tie.OnOutputNode());
    EXPECT_THROW(tie.OnOutputNode(), CNiffWriterError);
  }
  EXPECT_TRUE(tester.HasExpired());
  EXPECT_THROW(CNiffSymbolStateTie(0, 0, 0).OnError(), CNiffWriterError);
  counter.OnOutputNode();
  counter.OnExpire();
  // A node reported after the expiry is not counted, so the total stays at 1.
  counter.OnOutputNode();
  EXPECT_EQ(counter.GetNodeCount(), 1);
}

}  // namespace
