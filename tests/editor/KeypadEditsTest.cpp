// The keypad's edits of the selected chord or rest, the voice changes that split and join chords,
// and the menu commands that move chords between staves and hide rests; the editor's tables are
// checked after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "document/EditBlock.h"
#include "document/EditCommit.h"
#include "document/EditorRows.h"
#include "document/KeypadEdits.h"
#include "document/UndoRing.h"
#include "editor/EditorFixture.h"
#include "platform/Keyboard.h"

namespace {

using chanfix::Note;
using chanfix::Rest;
using editortest::EditorPage;

// Checks keypad edits on a small page built in memory. A test installs the page, selects a row
// through Select, sets the keypad globals (QnzButtOn, QnzVoice) and runs applyEditing, or calls a
// notecommands function on a row directly. Results are read back as raw object bytes, through
// Objects for stave channel 1 or ObjectOf for one row. Selection and keypad state are globals
// shared with the editor, so SetUp resets them and the buttons are cleared again in TearDown.
class KeypadEdits : public EditorPage {
 protected:
  void SetUp() override {
    EditorPage::SetUp();
    // Answers false for every key, so keys held on the real keyboard cannot change a result.
    Kbd_SetKeySource([](int) { return false; });
    std::fill(std::begin(QnzButtOn), std::end(QnzButtOn), false);
    g_UndoStorageRequired = false;
    QnzVoice = 0;
    MultSelAdjustment = 0;
  }
  void TearDown() override {
    std::fill(std::begin(QnzButtOn), std::end(QnzButtOn), false);
    Kbd_SetKeySource(nullptr);
    EditorPage::TearDown();
  }
  // Selects row `row` with all its notes.
  void Select(int row) {
    // The row is handed over in selrectn, which goes back to -1 once the edit block is set.
    selrectn = row;
    ASSERT_TRUE(seteditBlock(true));
    selrectn = -1;
    // Tests that need only part of a chord clear entries of selectedNote after this call.
    selectAllNotesInChord();
  }
  // The objects of class `cls` on stave channel 1, in channel order.
  static std::vector<std::vector<uint8_t>> Objects(int cls) {
    // The bytes are copied, so a result stays valid when a later edit moves or rewrites the
    // channel.
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < drawndata.count; ++i) {
      if (drawndata.rows[i].channel != 1) continue;
      const uint8_t* o = ObjectOf(i);
      if (objectClass(o[0]) == cls) out.emplace_back(o, o + getnumbytes(o));
    }
    return out;
  }
};

// One press on a one-note chord. The command is both the index into QnzButtOn and the argument of
// applyEditing; the cases use 0 for a quarter, 5 for one dot and 59 for two dots.
struct DurationCase {
  const char* name;
  int beat, dots;  // the chord before
  int command;     // the pressed command
  bool flag;       // its flag after the press
  int beatAfter, dotsAfter;
};

class KeypadDurations : public KeypadEdits, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(KeypadDurations, SetsDurationAndDotsFromThePressedCommand) {
  const DurationCase& c = GetParam();
  InstallPage([&](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble).time(4, 4).note(Note(c.beat, {{4}}).dot(c.dots)).bar();
  });
  Select(RowOf(kClassNote));
  QnzButtOn[c.command] = c.flag;
  // The keypad mirrors the chord: its dots are on when it has them.
  if (c.dots == 1 && c.command != 5) QnzButtOn[5] = true;
  // Commands go in with the second argument false; the voice changes further down pass true and -2
  // instead.
  applyEditing(true, false, c.command, false);
  EXPECT_EDITOR_CONSISTENT(Channels());
  const auto chords = Objects(kClassNote);
  ASSERT_EQ(chords.size(), 1u);
  EXPECT_EQ(noteBeatCode(chords[0].data()), c.beatAfter);
  EXPECT_EQ(noteDots(chords[0].data()), c.dotsAfter);
}

// The first two cases differ only in the old duration. A dotted eighth turned into a quarter loses
// its dot even though button 5 is on, while a chord that is already a quarter keeps it. DotOff
// passes false because the flag is the button's state after the press.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeypadDurations,
    ::testing::Values(DurationCase{"QuarterOnDottedEighth", chanfix::kEighth, 1, 0, true, chanfix::kQuarter, 0},
                      DurationCase{"QuarterOnDottedQuarter", chanfix::kQuarter, 1, 0, true, chanfix::kQuarter, 1},
                      DurationCase{"DotOn", chanfix::kQuarter, 0, 5, true, chanfix::kQuarter, 1},
                      DurationCase{"DotOff", chanfix::kQuarter, 1, 5, false, chanfix::kQuarter, 0},
                      DurationCase{"TwoDots", chanfix::kHalf, 0, 59, true, chanfix::kHalf, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeypadEdits, TheRestCommandOnABreveGivesTwoWholeRestsAQuarterInchApart) {
  InstallPage([](chanfix::Channel& ch, int) { ch.clef(chanfix::kTreble).note(Note(chanfix::kBreve, {{4}})).bar(); });
  const int row = RowOf(kClassNote);
  Select(row);
  // Read before the edit, because the chord's row is replaced by a rest.
  const int x = openScan.objectRects[row][0];
  QnzButtOn[qnz::kRest] = true;
  applyEditing(true, false, qnz::kRest, false);
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_TRUE(Objects(kClassNote).empty());
  const auto rests = Objects(kClassRest);
  ASSERT_EQ(rests.size(), 2u);
  EXPECT_EQ(rests[0][0], 0x75);
  EXPECT_EQ(rests[1][0], 0x75);
  // The second search starts one row after the first rest; otherwise it would find the same rest
  // again.
  const int first = RowOf(kClassRest), second = RowOf(kClassRest, 1, first + 1);
  // An inserted rest's box stands 3 image pixels (at zoom 100) left of the point it is put at.
  const int insertShift = int(3 * 100 / pageImageZoomPercent());
  // Only the second rest carries the insertion shift, since the first stands exactly where the
  // chord did. At 300 dpi and zoom 100 the distance would be 75 - 3 = 72 pixels.
  EXPECT_EQ(openScan.objectRects[second][0] - openScan.objectRects[first][0], openScan.scannedDpi / 4 - insertShift);
  EXPECT_EQ(openScan.objectRects[first][0], x);
}

TEST_F(KeypadEdits, AVoiceChangeOfSomeNotesSplitsTheChord) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble).time(4, 4).note(Note(chanfix::kQuarter, {{0}, {2}, {4}})).bar();
  });
  Select(RowOf(kClassNote));
  // Entry 0 is the lowest note, as notes are stored from the bottom up.
  selectedNote[0] = 0;  // the two upper notes change voice
  QnzVoice = 1;
  applyEditing(true, true, -2, false);
  EXPECT_EDITOR_CONSISTENT(Channels());
  const auto chords = Objects(kClassNote);
  ASSERT_EQ(chords.size(), 2u);
  // The order of the two chords in the channel is left open, so they are told apart by note count:
  // two moved, one stayed.
  const auto& moved = noteCount(chords[0].data()) == 2 ? chords[0] : chords[1];
  const auto& kept = noteCount(chords[0].data()) == 2 ? chords[1] : chords[0];
  EXPECT_EQ(noteCount(kept.data()), 1);
  EXPECT_EQ(noteVoice(kept.data()), 0);
  EXPECT_EQ(noteVoice(moved.data()), 1);
  EXPECT_TRUE(noteStemDown(moved.data()));
  // Note bytes start at byte 5, and a higher line number is a higher note, so the note left behind
  // must be the bottom one.
  EXPECT_LT(noteLine(kept[5]), noteLine(moved[5]));
}

// The chords sound together and differ only in voice and note, so moving the second to voice 0
// makes them one chord.
TEST_F(KeypadEdits, ChordsThatBecomeAlikeJoinWithSortedNotes) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble).time(4, 4);
    ch.note(Note(chanfix::kQuarter, {{6}}));
    ch.note(Note(chanfix::kQuarter, {{2}}).inVoice(1).together());
    ch.bar();
  });
  const int first = RowOf(kClassNote);
  Select(RowOf(kClassNote, 1, first + 1));
  QnzVoice = 0;
  applyEditing(true, true, -2, false);
  EXPECT_EDITOR_CONSISTENT(Channels());
  const auto chords = Objects(kClassNote);
  ASSERT_EQ(chords.size(), 1u);
  ASSERT_EQ(noteCount(chords[0].data()), 2);
  // The note that joins is the lower one, so simply appending it would leave the notes out of
  // order.
  EXPECT_LT(noteLine(chords[0][5]), noteLine(chords[0][6]));
  // A row has gone, yet the selection must still point at one.
  EXPECT_GE(editrectn, 0);
}

// Each chord has 16 notes, so a joined chord would need 32, one over the limit. The total of 32 at
// the end shows that no note was dropped either.
TEST_F(KeypadEdits, ChordsHoldingMoreThan31NotesTogetherStayApart) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble).time(4, 4);
    ch.note(Note::Raw(chanfix::kQuarter, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    ch.note(Note::Raw(chanfix::kQuarter, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 31}).inVoice(1).together());
    ch.bar();
  });
  const int first = RowOf(kClassNote);
  Select(RowOf(kClassNote, 1, first + 1));
  applyEditing(true, true, -2, false);
  EXPECT_EDITOR_CONSISTENT(Channels());
  const auto chords = Objects(kClassNote);
  ASSERT_EQ(chords.size(), 2u);
  EXPECT_EQ(noteCount(chords[0].data()) + noteCount(chords[1].data()), 32);
}

TEST_F(KeypadEdits, TheTieCommandAddsATieAndThenRemovesIt) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble).time(4, 4);
    ch.note(Note(chanfix::kQuarter, {{4}}));
    ch.note(Note(chanfix::kQuarter, {{4}}));
    ch.bar();
  });
  const int second = RowOf(kClassNote, 1, RowOf(kClassNote) + 1);
  Select(second);
  QnzButtOn[qnz::kTie] = true;
  applyEditing(true, false, qnz::kTie, false);
  EXPECT_EDITOR_CONSISTENT(Channels());
  auto groups = Objects(kClassGroup);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0][0], 0x96);
  // The tie takes a row ahead of the chord, so the selected chord moves down by one and must stay
  // selected.
  EXPECT_EQ(editrectn, second + 1);
  EXPECT_EQ(objectClass(ObjectOf(editrectn)[0]), kClassNote);
  Select(editrectn);
  // The flag is now off, which is what makes the same command remove the tie.
  QnzButtOn[qnz::kTie] = false;
  applyEditing(true, false, qnz::kTie, false);
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_TRUE(Objects(kClassGroup).empty());
  EXPECT_EQ(Objects(kClassNote).size(), 2u);
}

TEST_F(KeypadEdits, CrossStaveMovesStepBetweenTheStaves) {
  InstallPage(
      [](chanfix::Channel& ch, int) { ch.clef(chanfix::kTreble).note(Note(chanfix::kQuarter, {{4}}).cross(2)).bar(); },
      2);
  const int row = RowOf(kClassNote);
  struct Step {
    int direction;
    bool changes;
    int after;
  };
  // The stave values run in the order 1, 0, 2. Direction -1 steps left and 1 steps right, and a
  // step past either end returns false and changes nothing. From 2, the first step down gives 0
  // and the next gives 1.
  const Step steps[] = {{-1, true, 0}, {-1, true, 1}, {-1, false, 1}, {1, true, 0}, {1, true, 2}, {1, false, 2}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "direction " << s.direction << " to " << s.after);
    currUndoStored = true;
    EXPECT_EQ(notecommands::AdjustNoteStaff(row, s.direction), s.changes);
    // The row index is reused for every step, as the move rewrites the chord without adding or
    // removing rows.
    EXPECT_EQ(noteCrossStave(ObjectOf(row)), s.after);
    EXPECT_EDITOR_CONSISTENT(Channels());
  }
  rowObject(row)[2] |= 0x18;  // fixed
  EXPECT_FALSE(notecommands::AdjustNoteStaff(row, 1));
}

TEST_F(KeypadEdits, OnlyOrdinaryRestsAreHiddenAndShownAgain) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble).time(4, 4).rest(chanfix::kQuarter).note(Note(chanfix::kQuarter, {{4}})).multiRest(3).bar();
  });
  currUndoStored = true;
  const int rest = RowOf(kClassRest);
  EXPECT_TRUE(notecommands::ToggleNoteVisibility(rest));
  EXPECT_TRUE(restHidden(ObjectOf(rest)));
  EXPECT_TRUE(notecommands::ToggleNoteVisibility(rest));
  EXPECT_FALSE(restHidden(ObjectOf(rest)));
  EXPECT_FALSE(notecommands::ToggleNoteVisibility(RowOf(kClassNote)));
  // A multirest has the same class as an ordinary rest, so the class alone cannot decide what may
  // be hidden.
  EXPECT_FALSE(notecommands::ToggleNoteVisibility(RowOf(kClassRest, 1, rest + 1)));
  EXPECT_EDITOR_CONSISTENT(Channels());
}

}  // namespace
