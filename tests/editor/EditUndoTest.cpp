// Each commit is one undo step; undo and redo give the channels and the selection back.
#include <gtest/gtest.h>

#include <vector>

#include "document/EditBlock.h"
#include "document/EditCommit.h"
#include "document/EditorEntryPoints.h"
#include "document/ScoreEditorHooks.h"
#include "document/UndoRing.h"
#include "editor/EditorFixture.h"
#include "platform/Paths.h"

namespace {

using chanfix::Note;
using editortest::EditorPage;

// Checks that an amend, an insertion and a deletion make one undo step apiece, with the editor's
// own captureUndoView and restoreUndoView hooked in. SetUp empties the undo ring, and State copies
// the channels and the edit row, so that what undo and redo bring back can be compared with what
// stood there. The page is drawn again between steps because rows are looked up in the drawn
// table.
class EditUndo : public EditorPage {
 protected:
  void SetUp() override {
    // The base SetUp calls hooks_.keepAll(), so it runs before the two hooks are set below.
    EditorPage::SetUp();
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    resetUndoBuffer();
    hooks_.set(captureUndoView, editorEntryPoints().captureUndoView);
    hooks_.set(restoreUndoView, editorEntryPoints().restoreUndoView);
  }
  void TearDown() override {
    resetUndoBuffer();
    EditorPage::TearDown();
  }
  struct State {
    std::vector<std::vector<uint8_t>> channels;
    int32_t selected;
    bool operator==(const State&) const = default;
  };
  State Now() const {
    State s;
    for (int c = 0; c < Channels(); ++c) s.channels.push_back(Channel(c));
    s.selected = editrectn;
    return s;
  }
};

TEST_F(EditUndo, AmendInsertAndDeleteAreOneStepEach) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble).time(4, 4);
    ch.note(Note(chanfix::kQuarter, {{4}}));
    ch.note(Note(chanfix::kQuarter, {{5}}));
    ch.note(Note(chanfix::kHalf, {{2}}));
    ch.bar();
  }, 2);
  CurrentPage = 1;
  std::vector<State> states;
  std::vector<int32_t> selections;
  const int note = RowOf(kClassNote);
  // Amend.
  selrectn = note;
  ASSERT_TRUE(seteditBlock(true));
  selrectn = -1;
  states.push_back(Now());
  editBlock[5] = 12 + 6;
  updateEditor(true, false, true, true, true);
  // Insert a rest after it.
  Draw(1);
  selections.push_back(editrectn);
  states.push_back(Now());
  editBlock = edrestBlock;
  updateEditor(false, false, true, true, true);
  // Delete the note after that.
  Draw(1);
  // After the insertion editrectn is the rest's row, so the row after it holds the second quarter
  // note.
  selrectn = editrectn + 1;
  ASSERT_TRUE(seteditBlock(true));
  selrectn = -1;
  selections.push_back(editrectn);
  states.push_back(Now());
  updateEditorDel(true, true, false);
  EXPECT_EDITOR_CONSISTENT(Channels());
  // The list now has four states: 0 to 2 stand before a commit and 3 after the last, so undoing
  // step 2 gives states[2].
  states.push_back(Now());
  EXPECT_EQ(Undo.stored, 3);
  // Back through the three steps, then forward again.
  for (int step = 2; step >= 0; --step) {
    SCOPED_TRACE(step);
    undoUndoBuffer();
    EXPECT_EQ(Now().channels, states[size_t(step)].channels);
    EXPECT_EQ(editrectn, states[size_t(step)].selected);
    Draw(1);
  }
  for (int step = 1; step <= 3; ++step) {
    SCOPED_TRACE(step);
    redoUndoBuffer();
    // Redo is compared by channels alone; the first redo goes from states[0] to states[1].
    EXPECT_EQ(Now().channels, states[size_t(step)].channels);
    Draw(1);
  }
  EXPECT_FALSE(canRedo());
}

}  // namespace
