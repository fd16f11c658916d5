// Selection and hit testing: rows, selected objects, the chord-note selection, visibility and
// dragging rules.
#include <gtest/gtest.h>

#include "document/EditorRows.h"
#include "document/SameTime.h"
#include "editor/EditorFixture.h"

namespace {

using editortest::EditorPage;

// Checks the selection state the editor keeps in globals. With nedmults at 0 the selected row is
// editrectn; otherwise it is the first nedmults entries of editmultn. Which notes of a chord are
// selected is tracked separately. Tests on plain rows or raw object bytes set these globals
// directly, while those that need drawn rows or stave positions install a page first and look rows
// up in drawndata.
class Selection : public EditorPage {};

TEST_F(Selection, FirstAndLastSelectedObjects) {
  editrectn = 5;
  EXPECT_EQ(firstSelectedObject(), 5);
  EXPECT_EQ(lastSelectedObject(), 5);
  // Once nedmults is set, the list decides and editrectn's 5 is ignored. First and last mean the
  // lowest and highest row, not list order: 7, 3, 9 gives 3 and 9.
  nedmults = 3;
  editmultn[0] = 7;
  editmultn[1] = 3;
  editmultn[2] = 9;
  EXPECT_EQ(firstSelectedObject(), 3);
  EXPECT_EQ(lastSelectedObject(), 9);
}

TEST_F(Selection, RemovedEntriesLeaveTheMultipleSelection) {
  struct Case {
    std::vector<int16_t> entries;
    std::vector<int16_t> kept;
    int single;
  };
  // An entry of -1 stands for a removed object. A lone survivor becomes the single selection and
  // the list is emptied: {4, -1} ends with nedmults 0 and editrectn 4.
  const Case cases[] = {{{4, -1, 6}, {4, 6}, -1}, {{4, -1}, {}, 4}, {{-1, -1}, {}, -1}};
  for (const Case& c : cases) {
    editrectn = 11;
    nedmults = int32_t(c.entries.size());
    std::copy(c.entries.begin(), c.entries.end(), editmultn);
    removeDeletedSelections();
    EXPECT_EQ(nedmults, int32_t(c.kept.size()));
    EXPECT_EQ(std::vector<int16_t>(editmultn, editmultn + nedmults), c.kept);
    if (c.kept.empty()) {
      EXPECT_EQ(editrectn, c.single);
    }
  }
}

TEST_F(Selection, TogglingOffTheLastNoteEndsTheSelection) {
  const uint8_t chord[7] = {0x14, 0x14, 0, 0, 0, 12, 14};  // two notes
  editrectn = selrectn = 4;
  selectAllNotesInChord();
  EXPECT_TRUE(allNotesSelected(chord));
  selectSingleNoteInChord(1);
  EXPECT_FALSE(allNotesSelected(chord));
  EXPECT_EQ(firstSelectedNoteInChord(chord), 1);
  // Adds note 0 to the selected note 1, so toggling note 0 off still leaves a note and the chord
  // stays selected.
  selectNoteInChord(0);
  toggleNoteInChord(0, chord);
  EXPECT_EQ(editrectn, 4);
  toggleNoteInChord(1, chord);
  EXPECT_EQ(editrectn, -1);
  // In a multiple selection the chord's entry goes.
  nedmults = 3;
  editmultn[0] = 2;
  // Row 4 is the chord's. Removing it closes the gap, so 8 moves from index 2 to index 1.
  editmultn[1] = 4;
  editmultn[2] = 8;
  selectSingleNoteInChord(0);
  toggleNoteInChord(0, chord);
  EXPECT_EQ(nedmults, 2);
  EXPECT_EQ(editmultn[1], 8);
}

TEST_F(Selection, VisibilityAndDragging) {
  struct Case {
    std::vector<uint8_t> object;
    bool visible, horizontal, vertical;
  };
  const Case cases[] = {
      {{0x00}, true, true, false},             // barline
      {{0x88}, false, true, false},            // end of page
      {{0x09, 0x08}, false, true, false},      // hidden clef
      {{0x82}, false, true, false},            // no key
      {{0x23, 0x0D}, false, true, false},      // invisible time signature
      {{0x55, 0x20}, false, true, false},      // hidden rest
      {{0x5D, 0x20}, true, true, false},       // multirest whose bar count sets that bit
      {{0x06, 0, 0, 3, 2}, true, false, true}, // tuplet
      {{0x0E, 0, 0, 0, 0}, true, true, true},  // slur
      {{0x87, 2, 0}, true, false, false},      // text of subtype 16
      {{0x0C, 0x14, 0, 0, 0, 12}, true, true, false},  // chord
  };
  for (const Case& c : cases) {
    // The cast prints the byte as a number instead of a character.
    SCOPED_TRACE(int(c.object[0]));
    EXPECT_EQ(objectVisible(c.object.data()), c.visible);
    EXPECT_EQ(canDragHorizontally(c.object.data()), c.horizontal);
    EXPECT_EQ(canDragVertically(c.object.data()), c.vertical);
  }
}

TEST_F(Selection, RowsAndStavesOfObjects) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble).note(chanfix::Note(chanfix::kQuarter, {{4}})).bar();
  }, 2);
  ASSERT_EQ(ndstaves, 2);
  const int row = RowOf(kClassNote, 2);
  EXPECT_EQ(getrectn(2, drawndata.rows[row].offset), row);
  EXPECT_EQ(getrectn(2, 12345), -1);
  // Staves count from 0 and channels here from 1, so a row of channel 2 lies on stave 1. A row
  // past the table gives 0x10000.
  EXPECT_EQ(getdstave(row), 1);
  EXPECT_EQ(getdstave(0), 0);
  EXPECT_EQ(getdstave(drawndata.count + 5), 0x10000);
  editrectn = row;
  EXPECT_TRUE(ObjectSelected(2, drawndata.rows[row].offset));
  EXPECT_FALSE(ObjectSelected(1, drawndata.rows[RowOf(kClassNote, 1)].offset));
  EXPECT_LE(findMinDrawnCoordForStave(1), drawndata.rows[row].y0);
  EXPECT_GE(findMaxDrawnCoordForStave(1), drawndata.rows[row].y1);
}

TEST_F(Selection, TheNoteUnderAClick) {
  InstallPage([](chanfix::Channel& ch, int) { ch.clef(chanfix::kTreble).bar(); });
  currStave = 0;
  const int g = 6;
  const int base = noteBaseY(1);
  // Window y of a document y (document y = -window y with the view that draws nothing).
  auto clickAt = [&](int line) { return -(base + line * g / 2) + 1; };
  const uint8_t chord[7] = {0x14, 0x14, 0, 0, 0, 12, 13};  // lines 12 and 13: both bands reach
  EXPECT_EQ(getNoteLine(0, clickAt(12) - 1, 1, 0), 12);
  EXPECT_EQ(getNoteClicked(0, clickAt(12), 1, 0, chord), 0);
  EXPECT_EQ(getNoteClicked(0, clickAt(13), 1, 0, chord), 1);
  EXPECT_EQ(getNoteClickedStrict(0, clickAt(16), 1, 0, chord), -1);
  EXPECT_EQ(getNoteClicked(0, clickAt(20), 1, 0, chord), -1);
  EXPECT_EQ(getNoteLine(0, -(base + 17 * g), 1, 0), 32);
  EXPECT_EQ(getNoteLine(0, -(base - g), 1, 0), 0);
}

}  // namespace
