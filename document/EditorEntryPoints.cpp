#include "document/EditorEntryPoints.h"

#include <algorithm>

#include "document/EditBlock.h"
#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/SameTime.h"
#include "document/SameTimePage.h"
#include "document/StaveChannel.h"
#include "document/UndoRing.h"
#include "platform/WindowLayer.h"
#include "records/DrawnRecords.h"
#include "records/ScoreDocument.h"

namespace {

bool loadSelectionEntry(int entry) {
  if (entry < 0 || entry >= nedmults || entry >= kMultipleSelectionEntries || editmultn[entry] < 0) return false;
  const int32_t saved = selrectn;
  selrectn = editmultn[entry];
  const bool loaded = seteditBlock(false);
  selrectn = saved;
  return loaded;
}

const uint8_t* editBlockObject() { return editrectn >= 0 || nedmults > 0 ? editBlock : nullptr; }

void selectedHeadRange(int* first, int* last) {
  const uint8_t* o = editBlockObject();
  *first = 0;
  *last = 31;
  if (!o || objectClass(o[0]) != kClassNote || allNotesSelected(o)) return;
  *first = firstSelectedNoteInChord(o);
  *last = *first;
  for (int i = 0; i < noteCount(o) && i < 32; ++i)
    if (selectedNote[i]) *last = i;
}

bool editBlockOnTablature() {
  if (!rowObjectInChannel(editrectn)) return false;
  const int c = drawndata.rows[editrectn].channel;
  return c < kChannelSlots && TabStave[c];
}

bool editBlockTiedBack(int voice) {
  if (!rowObjectInChannel(editrectn)) return false;
  const int c = drawndata.rows[editrectn].channel;
  for (int i = editrectn - 1; i >= 0; --i) {
    if (drawndata.rows[i].channel != c) continue;
    const uint8_t* o = rowObject(i);
    if (!o || objectClass(o[0]) == kClassNote) return false;
    if (objectClass(o[0]) == kClassGroup && groupKind(o) == kGroupTie && groupVoice(o) == voice) return true;
  }
  return false;
}

void resetEditBlock() {
  editrectn = -1;
  OrigBytes = 0;
  InsertBefore = false;
}

bool scoreSelectionExists() { return editrectn >= 0 || nedmults > 0; }

void captureView(UndoSlot& slot) {
  slot.editedObject = editrectn;
  slot.multipleCount = int16_t(std::clamp<int32_t>(nedmults, 0, kUndoSelectionEntries));
  std::copy(editmultn, editmultn + kUndoSelectionEntries, slot.multipleSelection);
  std::copy(selectedNote, selectedNote + kUndoChordNotes, slot.chordNotes);
  slot.hScroll = outputHScroll;
  slot.vScroll = outputVScroll;
  slot.page = CurrentPage;
}

void restoreView(const UndoSlot& slot, bool pageChanged) {
  // On the page already shown, its page data comes back with the snapshot (the load wrote it to
  // the page's data file): the forced update reads it in, so that every drawn row meets its own
  // box again, and the next redraw is a first redraw. A changed page was loaded by its showing.
  if (!pageChanged) {
    FirstRedraw = true;
    editorView().updateOutImage(true, false);
  }
  nedmults = slot.multipleCount;
  std::copy(slot.multipleSelection, slot.multipleSelection + kUndoSelectionEntries, editmultn);
  outputHScroll = slot.hScroll;
  outputVScroll = slot.vScroll;
  editrectn = slot.editedObject;
  if (editrectn >= 0) {
    const int32_t saved = selrectn;
    selrectn = editrectn;
    // The page is drawn again after the restore; until then the selection stands as it was kept.
    if (!seteditBlock(true)) editrectn = slot.editedObject;
    selrectn = saved;
  }
  std::copy(slot.chordNotes, slot.chordNotes + kUndoChordNotes, selectedNote);
  editorView().redrawWhole();
}

}  // namespace

const EditorEntryPoints& editorEntryPoints() {
  static const EditorEntryPoints points{seteditBlock,       loadSelectionEntry,       editBlockObject,
                                        selectedHeadRange,  editBlockOnTablature,     editBlockTiedBack,
                                        resetEditBlock,     allNotesSelected,         scoreSelectionExists,
                                        updateSameTimeFlagsInPage, captureView,       restoreView};
  return points;
}
