/*
 * Brings a newly built or copied object into the score by one of two routes: over the selected
 * object through updateEditor, or through placement mode, which PlaceObject switches on. Both
 * routes hand the object over in the edit block, so editBlock and editMode are switched together
 * to the template of its class. To load a selected row, selrectn is changed for one seteditBlock
 * call and then put back. The cutting block holds heap copies that fillCuttingBlock makes,
 * pasteCuttingBlock reads without using them up, and clearCuttingBlock frees.
 */
#include "document/ObjectPlacing.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "document/EditBlock.h"
#include "document/EditCommit.h"
#include "document/EditorCommandHooks.h"
#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/Neighbours.h"
#include "document/NoteAttachment.h"
#include "document/ObjectCreation.h"
#include "document/StaveChannel.h"
#include "document/TupletCommands.h"
#include "document/UndoRing.h"
#include "platform/WindowLayer.h"
#include "records/ScoreDocument.h"

namespace {

// The families of texts that may replace one another; -1 for a text that nothing replaces.
int textFamily(int subtype) {
  switch (subtype) {
    case 0: case 1: case 4: case 9: case 10: case 14: case 21: case 22: case 23: case 24:
      return 0;
    case 5: case 6: case 7: case 8: case 17: case 20: case 25:
      return 1;
    case 18: case 19:
      return 2;
    default:
      return -1;
  }
}

bool clefKeyNoteOrRest(int cls) {
  return cls == kClassClef || cls == kClassKeySig || cls == kClassNote || cls == kClassRest;
}

}  // namespace

// Decides from the class in the first byte, then from the group kind or text subtype where the
// class alone is too coarse. The relation is symmetric, so callers may pass the two objects in
// either order. A null on either side gives false.
bool compatibleObjects(const uint8_t* old, const uint8_t* replacement) {
  if (!old || !replacement) return false;
  const int a = objectClass(old[0]), b = objectClass(replacement[0]);
  switch (a) {
    case kClassBarline: return b == kClassBarline;
    case kClassTimeSig: return b == kClassTimeSig;
    case kClassGroup:
      return b == kClassGroup && groupKind(old) == kGroupSlur && groupKind(replacement) == kGroupSlur;
    case kClassText: {
      if (b != kClassText) return false;
      const int family = textFamily(objectSubtype(old[0]));
      // Two unlisted subtypes, such as 2 and 3, both yield -1 and would count as equal without the
      // test for a family of at least 0.
      return family >= 0 && family == textFamily(objectSubtype(replacement[0]));
    }
    default: return clefKeyNoteOrRest(a) && clefKeyNoteOrRest(b);
  }
}

// With g_QuickEdit already set, the comparison is skipped and the object is committed if a single
// row is being edited. Otherwise the selected object is loaded only to compare it with the new
// one.
void executeObjectEdit() {
  if (!editBlock) return;
  if (!g_QuickEdit && (editrectn >= 0 || nedmults > 0)) {
    const int32_t length = editBlockObjectLength();
    if (length <= 0) return;
    // The new object is parked in editBuf because seteditBlock loads the selected object into the
    // edit block.
    std::memcpy(editBuf, editBlock, size_t(length));
    const int cls = objectClass(editBuf[0]);
    const int32_t kept = selrectn;
    selrectn = firstSelectedObject();
    const bool loaded = seteditBlock(false);
    selrectn = kept;
    if (loaded && compatibleObjects(editBlock, editBuf)) g_QuickEdit = true;
    // Only after the comparison may the new object return. The loaded object can be of another
    // class, so the pointer and mode are set again before the bytes are copied back.
    editBlock = editTemplate(cls);
    editMode = cls;
    std::memcpy(editBlock, editBuf, size_t(length));
  }
  if (g_QuickEdit && editrectn >= 0 && nedmults <= 0) {
    updateEditor(true, false, true, true, false);
    // The object now in the score may differ in length from the one it replaced, so the recorded
    // length is renewed for the next edit.
    OrigBytes = editBlockObjectLength();
    g_QuickEdit = false;
    return;
  }
  QnzAdjust = false;
  PlaceObject();
}

void PlaceObject() {
  menuicon = 0;
  caret_block caret{};
  if (outputWin && Wimp_GetCaretPosition(&caret) == 0 && caret.window == outputWin && caret.icon >= 0) {
    caret.icon = -1;
    caret.offsetx = -100;
    caret.offsety = 100;
    Wimp_SetCaretPosition(&caret);
  }
  if (currentcaret >= 4) currentcaret = -1;
  if (editrectn >= 0 && editBlock) {
    const int cls = objectClass(editBlock[0]);
    // A note or rest remains the edited row during placement; for other classes the edit ends
    // here.
    if (cls != kClassNote && cls != kClassRest) {
      editrectn = -1;
      editorView().drawObjectSel(editcrectx1, editcrecty1, editcrectx2, editcrecty2);
    }
  }
  placeobject = true;
  placestave = currStave;
  setPlacingPointer();
  g_PastingObject = false;
}

// Goes through the whole array rather than just the counted entries. Deleting a null slot does
// nothing, and resetting each pointer makes repeated calls harmless.
void clearCuttingBlock() {
  for (int i = 0; i < kCuttingBlockEntries; ++i) {
    delete[] cuttingBlock[i];
    cuttingBlock[i] = nullptr;
  }
  nCuttingBlockEntries = 0;
}

namespace {

// A new cutting-block entry holding `length` bytes of `object`; false when it cannot be made.
bool addCuttingEntry(const uint8_t* object, int32_t length, int32_t dx, int32_t dy, int row) {
  // The count rises only after the allocation and copy succeed, so a failure leaves the earlier
  // entries and the count unchanged. The array owns the new bytes until clearCuttingBlock.
  if (nCuttingBlockEntries >= kCuttingBlockEntries || length <= 0) return false;
  uint8_t* entry = new (std::nothrow) uint8_t[size_t(length)];
  if (!entry) return false;
  std::memcpy(entry, object, size_t(length));
  cuttingBlock[nCuttingBlockEntries] = entry;
  cuttingBlockRelPos[nCuttingBlockEntries] = {dx, dy};
  cuttingBlockOrigBlockN[nCuttingBlockEntries] = int16_t(row);
  ++nCuttingBlockEntries;
  return true;
}

bool isAbsoluteText(const uint8_t* o) { return objectClass(o[0]) == kClassText && AbsoluteText(objectSubtype(o[0])); }

// Attaches the single entry to the note or rest of the edit block; false when the entry is not
// one that attaches to it.
bool attachEntry(const uint8_t* entry, int32_t length, const uint8_t* target) {
  const int targetClass = objectClass(target[0]);
  // Texts can attach to a note or a rest, but tuplets and slurs need a note.
  const bool note = targetClass == kClassNote;
  if (!note && targetClass != kClassRest) return false;
  // The attach operations may rewrite the bytes they insert: they get a copy.
  std::memcpy(editBuf2, entry, size_t(length));
  // Room for 5 header bytes and 32 notes. A longer target is cut to these 37 bytes, and a shorter
  // one leaves zeros behind it.
  uint8_t targetCopy[5 + 32] = {};
  std::memcpy(targetCopy, target, size_t(std::min<int32_t>(getnumbytes(target), int32_t(sizeof targetCopy))));
  const int cls = objectClass(entry[0]);
  if (cls == kClassText) {
    switch (objectSubtype(entry[0])) {
      case 0: case 1: case 4: case 21: case 22: case 23: case 24: AddStaffTextToNote(editBuf2); return true;
      case 14: AddChordDiagramToNote(editBuf2); return true;
      case 15: AddFingeringToNote(editBuf2); return true;
      case 18: case 19: AddLineToNote(editBuf2); return true;
      default: return false;
    }
  }
  if (cls == kClassGroup && note && groupKind(entry) == kGroupTuplet) {
    AddTupletToNote(editBuf2, targetCopy);
    return true;
  }
  if (cls == kClassGroup && note && groupKind(entry) == kGroupSlur) {
    AddSlurToNote(editBuf2, targetCopy);
    return true;
  }
  return false;
}

}  // namespace

void fillCuttingBlock() {
  // Returns before clearing, so copying with nothing selected keeps the previous cutting block.
  if (editrectn < 0 && nedmults <= 0) return;
  clearCuttingBlock();
  if (nedmults > 0) {
    // The corner is taken over the valid selected rows, including those the next loop leaves out.
    // With left edges at 120 and 200, the entries get dx 0 and 80.
    int32_t left = 65536, top = 65536;
    for (int i = 0; i < nedmults && i < kMultipleSelectionEntries; ++i) {
      const int row = editmultn[i];
      if (row < 0 || row >= drawndata.count) continue;
      left = std::min<int32_t>(left, drawndata.rows[row].x0);
      top = std::min<int32_t>(top, drawndata.rows[row].y0);
    }
    int stave = -1;
    for (int i = 0; i < nedmults && i < kMultipleSelectionEntries && nCuttingBlockEntries < kCuttingBlockEntries; ++i) {
      const int row = editmultn[i];
      int32_t length = 0;
      if (row < 0 || !rowObjectInChannel(row, &length)) continue;
      // The stave is fixed by the first entry actually stored, so skipped objects ahead of it have
      // no say.
      if (stave >= 0 && getdstave(row) != stave) continue;
      const uint8_t* o = rowObject(row);
      const int cls = objectClass(o[0]);
      if (cls != kClassNote && cls != kClassRest) continue;
      const DrawnRow& r = drawndata.rows[row];
      if (!addCuttingEntry(o, length, r.x0 - left, r.y0 - top, row)) break;
      if (stave < 0) stave = getdstave(row);
    }
    return;
  }
  const int32_t length = editBlockObjectLength();
  if (length <= 0 || !editBlock) return;
  if (objectClass(editBlock[0]) != kClassNote) {
    addCuttingEntry(editBlock, length, 0, 0, editrectn);
    return;
  }
  uint8_t chord[5 + 32];
  std::memcpy(chord, editBlock, 5);
  // The limit of 32 keeps the copied notes within the chord buffer.
  const int notes = std::min(noteCount(editBlock), 32);
  int kept = 0;
  for (int i = 0; i < notes; ++i)
    if (selectedNote[i]) chord[5 + kept++] = editBlock[5 + i];
  // A chord with none of its notes marked is copied whole: a chord without notes would delete the
  // object it is pasted over.
  if (kept == 0) {
    std::memcpy(chord + 5, editBlock + 5, size_t(notes));
    kept = notes;
  }
  // The first byte carries the note count, so it is rebuilt for the notes kept: 2 notes give 8 * 2
  // + 4 = 20, and the entry is 5 + 2 = 7 bytes long.
  chord[0] = uint8_t(8 * kept + 4);
  addCuttingEntry(chord, 5 + kept, 0, 0, editrectn);
}

void pasteCuttingBlock() {
  if (nCuttingBlockEntries <= 0 || !cuttingBlock[0]) return;
  const uint8_t* entry = cuttingBlock[0];
  const int entryClass = objectClass(entry[0]);
  const int32_t entryLength = getnumbytes(entry);
  const int copiedRow = cuttingBlockOrigBlockN[0];
  if (nCuttingBlockEntries == 1) {
    int target = -1;
    bool load = false;
    // The row the entry was copied from does not count as a target. Pasting with that row still
    // selected goes on to placement instead of replacing the object with itself.
    if (nedmults == 1 && editmultn[0] != copiedRow) {
      target = editmultn[0];
      load = true;
    } else if (editrectn >= 0 && editrectn != copiedRow) {
      target = nedmults > 0 ? editmultn[0] : editrectn;
      load = nedmults > 0;
    }
    if (target >= 0) {
      const int32_t keptSelection = nedmults;
      bool loaded = true;
      if (load) {
        const int32_t kept = selrectn;
        selrectn = target;
        loaded = seteditBlock(false);
        selrectn = kept;
      }
      // The multiple selection is suspended while the single target is edited; the paths that do
      // not attach the entry put the count back.
      nedmults = 0;
      if (loaded && editBlock && editrectn >= 0) {
        g_PastingObject = true;
        const bool attached = attachEntry(entry, entryLength, editBlock);
        g_PastingObject = false;
        if (attached) return;
        updateUndoBuffer();
        // A tuplet that could not be attached is dropped here, since a tuplet cannot replace an
        // object.
        if (entryClass == kClassGroup && groupKind(entry) == kGroupTuplet) {
          nedmults = keptSelection;
          return;
        }
        int32_t targetLength = 0;
        // rowObjectInChannel also supplies the length of the old object, and the capacity test
        // keeps the entry from overrunning its template.
        if (compatibleObjects(entry, editBlock) && rowObjectInChannel(editrectn, &targetLength) &&
            entryLength <= editTemplateCapacity(entryClass)) {
          const DrawnRow& r = drawndata.rows[editrectn];
          editcrectx1 = r.x0;
          editcrectx2 = r.x1;
          editcrecty1 = r.y0;
          editcrecty2 = r.y1;
          editstave = r.stave;
          // This must be the length of the object being replaced, not of the entry: a chord of 3
          // notes takes 8 bytes, while the one pasted over it may take 7.
          OrigBytes = targetLength;
          uint8_t* t = editTemplate(entryClass);
          const int at = textHeaderSize(CurrentScoreVersion);
          uint8_t position[4];
          // The position has to be saved before the next copy overwrites the template. It is put
          // back only when both objects are absolute texts.
          std::memcpy(position, t + at, 4);
          std::memcpy(t, entry, size_t(entryLength));
          // A page text pasted over another stays where the replaced text stood.
          if (isAbsoluteText(entry) && isAbsoluteText(rowObject(editrectn))) std::memcpy(t + at, position, 4);
          // Compatible objects may differ in class, as when a rest replaces a clef, so the edit
          // block moves to the template of the entry's class.
          editBlock = t;
          editMode = entryClass;
          updateEditor(true, false, false, true, true);
          OrigBytes = editBlockObjectLength();
          currUndoStored = false;
        }
      }
      // Once a target was chosen the paste ends here, even if nothing could be replaced; it does
      // not fall back to placement.
      nedmults = keptSelection;
      return;
    }
  }
  // Reached with several entries, or with one entry and no other object as target. Just the first
  // entry is loaded into the edit block; the rest stay in the cutting block.
  if (entryLength > editTemplateCapacity(entryClass)) return;
  std::memcpy(editTemplate(entryClass), entry, size_t(entryLength));
  editBlock = editTemplate(entryClass);
  editMode = entryClass;
  PlaceObject();
  // Set after PlaceObject, which clears this flag.
  g_PastingObject = true;
  QnzAdjust = false;
  QnzCreate = false;
}
