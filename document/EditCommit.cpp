/*
 * Writes the edit block into the score bytes of a channel, or removes an object from them, and
 * keeps the drawn rows, page-image boxes and multiple selection in step. updateEditor wraps
 * updateEditor_Main, which stores a single object or hands a system-wide one to updateEditorM;
 * updateEditorDel and updateEditorMDel divide deletions the same way. The system-wide routines
 * find the matching place in each stave and call EditorAmend, EditorAdd or EditorDel. They share
 * editrectn, editBlock, OrigBytes and InsertBefore, which must be set before a commit, as
 * seteditBlock does.
 */
#include "document/EditCommit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "document/EditBlock.h"
#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/Neighbours.h"
#include "document/NotePitch.h"
#include "document/PageStoreHooks.h"
#include "document/SameTime.h"
#include "document/ScoreEditorHooks.h"
#include "document/ScoreMemory.h"
#include "document/ScoreWindowHooks.h"
#include "document/StaveChannel.h"
#include "document/StavePositions.h"
#include "document/UndoRing.h"
#include "platform/Choices.h"
#include "platform/Keyboard.h"
#include "platform/Msgs.h"
#include "platform/Sprite.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"

namespace {

int editBlockLength() { return editBlockObjectLength(); }

// The edit row names an object wholly inside its channel; when amending, one `OrigBytes` long.
bool editRowUsable(bool amend, int32_t* length) {
  if (!editBlock || !rowObjectInChannel(editrectn, length)) return false;
  // OrigBytes is the length taken when the object was loaded. Another length now means the row no
  // longer matches what was loaded, and replacing it would cut at the wrong byte.
  if (amend && *length != OrigBytes) return false;
  return editBlockLength() > 0;
}

// Room for `growth` more bytes in a channel (at least 4 when it grows); message 434 when there
// is none.
bool makeRoom(int channel, int32_t growth) {
  // A shrinking object asks for nothing here; updateEditor_Main gives the spare bytes back after
  // the store. A growth of 1 asks for 4.
  if (growth <= 0) return true;
  if (MoreManMem(channel, std::max<int32_t>(growth, 4))) return true;
  Msgs_Report(0, kMsgNoRoomForEdit);
  return false;
}

// The clef code, octave shift and key the edit block's clef or key signature brings in at
// `offset` of `channel`, kKeepSetting for what it leaves.
void editBlockSettings(int channel, int32_t offset, int* clef, int* octave, int* key) {
  *clef = *octave = *key = kKeepSetting;
  if (objectClass(editBlock[0]) == kClassClef) {
    *clef = clefCode(editBlock);
    *octave = clefOctaveShift(editBlock);
  } else if (editBlock[0] & 0x80) {
    // With the top bit set the signature's own value is not used; the key is read from the channel
    // at the offset.
    getClefAndKeysigAt(channel, offset, key, nullptr, nullptr);
  } else {
    *key = keySignatureValue(editBlock[0]);
  }
}

bool clefOrKey(const uint8_t* o) { return objectClass(o[0]) == kClassClef || objectClass(o[0]) == kClassKeySig; }

// The objects committed in every stave of the system.
bool wholeSystemObject(const uint8_t* o, bool amend, bool thisStaveOnly) {
  switch (objectClass(o[0])) {
    case kClassBarline:
    case kClassTimeSig: return true;
    // A multirest inserted with one bar stays in its own stave, but an amended one goes through
    // the whole system even when its new count is 1.
    case kClassRest: return restIsMultirest(o) && (amend || multirestBars(o) > 1);
    case kClassKeySig: return !thisStaveOnly && Kbd_KeyDown(kCommandKey);
    default: return false;
  }
}

// The follow-up of a change of the page: page data, saved state, the page list's mark.
void pageChanged(bool storeUndo) {
  const EditorView& view = editorView();
  view.updateOutImage(false, true);
  pagestore::storePageData(false, true, nullptr);
  setSaved(false);
  view.markPageEdited(CurrentPage);
  if (storeUndo) currUndoStored = false;
}

void redrawDrawnStave(int stave) {
  const EditorView& view = editorView();
  view.setDrawingOrigin();
  // A stave number outside the drawn table cannot be redrawn as a stave, so the area round the
  // loaded object is redrawn instead.
  if (stave >= 0 && stave < kDrawnStaves) view.redrawStaff(stave);
  else view.redrawRegion(editcrectx1 - 4, editcrecty1 - 4, editcrectx2 + 4, editcrecty2 + 4);
}

// Re-spells the notes after an edit point for the edit block's clef or key.
void keepPitches(int channel, int32_t offset) {
  // The offset is where the notes to convert begin. Settings the block does not bring are passed
  // as kKeepSetting, so a new clef leaves the key alone and a new key leaves the clef alone.
  int clef, octave, key;
  editBlockSettings(channel, offset, &clef, &octave, &key);
  convertStaveForTranspositionClefKeysig(channel, offset, true, kKeepSetting, clef, octave, key);
}

}  // namespace

void setEditorDrawingOrigin() { editorView().setDrawingOrigin(); }

// Commits the edit block at the edit row. With pitches kept and a clef or key in the block, it
// also carries an amendment on to the later equal objects of the channel, then sets the edit row
// itself; otherwise updateEditor_Main does the whole work.
void updateEditor(bool amend, bool applyVoice, bool storeUndo, bool relinkSlurs, bool thisStaveOnly) {
  if (editrectn < 0 || !editBlock) return;
  if (!g_MaintainNotePitches || !clefOrKey(editBlock)) {
    updateEditor_Main(amend, applyVoice, storeUndo, relinkSlurs, thisStaveOnly);
    editorView().redrawRhythmErrors();
    return;
  }
  int32_t length = 0;
  if (!editRowUsable(amend, &length)) return;
  // Channel, offset and the first two old bytes are noted now, because updateEditor_Main
  // overwrites the object and may move editrectn. A one-byte object leaves the second reference
  // byte 0.
  const int channel = drawndata.rows[editrectn].channel;
  const int32_t offset = drawndata.rows[editrectn].offset;
  const int select = editrectn + (amend ? 0 : 1);
  uint8_t reference[2] = {0, 0};
  std::memcpy(reference, manuscriptArea[channel] + offset, size_t(std::min<int32_t>(length, 2)));
  updateEditor_Main(amend, applyVoice, storeUndo, relinkSlurs, thisStaveOnly);
  // An amended clef or key also replaces the equal ones that follow it, up to the first that
  // differs, the notes after each keeping their pitches. After an insertion the later objects
  // are left as they are: each still governs the notes that follow it.
  if (amend && manuscriptArea[channel] && objectClass(reference[0]) == objectClass(editBlock[0])) {
    const int cls = objectClass(reference[0]);
    // The channel pointer is fetched after the commit, since making room may have moved the
    // channel.
    uint8_t* data = manuscriptArea[channel];
    int32_t pos = offset;
    // Steps over the amended object and the one right behind it; the comparison starts with the
    // object after those.
    for (int skip = 0; skip < 2 && pos < manuscriptPtr[channel]; ++skip) {
      const int32_t n = objectLengthWithin(data + pos, manuscriptPtr[channel] - pos, CurrentScoreVersion);
      if (n <= 0) break;
      pos += n;
    }
    while (pos < manuscriptPtr[channel]) {
      const int32_t n = objectLengthWithin(data + pos, manuscriptPtr[channel] - pos, CurrentScoreVersion);
      if (n <= 0) break;
      uint8_t* o = data + pos;
      if (objectClass(o[0]) == cls) {
        // Bits 3 to 6 of the first byte decide, and for a clef also the low three bits of the
        // second. Key bytes 0x1A and 0x22 differ by 0x38 within the mask, so the walk ends. 0x1A
        // and 0x9A differ only in the top bit: the walk goes on, but the object is not replaced as
        // its bytes are not equal.
        const bool differs = cls == kClassKeySig ? ((o[0] ^ reference[0]) & 0x78) != 0
                                                 : ((o[0] ^ reference[0]) & 0x78) != 0 || ((o[1] ^ reference[1]) & 7) != 0;
        if (differs) break;
        const bool equal = std::memcmp(o, reference, size_t(n)) == 0;
        // OrigBytes is by now the length of the new block. Only an object of that same length is
        // overwritten, so the channel keeps its size and n still leads to the next object.
        if (equal && n == OrigBytes) {
          // The notes behind are converted while the old object still stands, the same order as in
          // updateEditor_Main.
          keepPitches(channel, pos + n);
          std::memcpy(o, editBlock, size_t(n));
        }
      }
      pos += n;
    }
  }
  // An amendment keeps its row and an insertion takes the next one, held to the last row of the
  // table.
  editrectn = std::min(select, drawndata.count - 1);
  editorView().redrawWhole();
  editorView().redrawRhythmErrors();
}

// Stores the block for one object. The order matters: undo first, then the place, the room, the
// pitch conversion, the bytes, the row and box, and last the flags and beams that depend on the
// stored bytes.
void updateEditor_Main(bool amend, bool applyVoice, bool storeUndo, bool relinkSlurs, bool thisStaveOnly) {
  if (editrectn < 0 || !editBlock) return;
  int32_t length = 0;
  if (!editRowUsable(amend, &length)) return;
  setEditorDrawingOrigin();
  // A chord without notes asks for the object to go.
  if (editBlock[0] == 0x04) {
    if (amend) {
      updateEditorDel(true, true, true);
      removeDeletedSelections();
    }
    return;
  }
  // Undo is stored before a byte changes. With a multiple selection it is not stored here for each
  // object.
  if (storeUndo && nedmults <= 0) {
    updateUndoBuffer();
    g_UndoStorageRequired = false;
  }
  // This is a copy, as opening a new row shifts the table underneath.
  const DrawnRow reference = drawndata.rows[editrectn];
  const int channel = reference.channel;
  int32_t at = reference.offset;
  const int referenceIndex = editrectn;
  // A new object goes behind the reference: with the reference at offset 40, 5 bytes long, in row
  // 7, the new one goes to offset 45 and row 8. With InsertBefore it takes the reference's own
  // offset and row.
  if (!amend && !InsertBefore) {
    at += length;
    ++editrectn;
  }
  // InsertBefore holds for one insertion; the next goes behind its reference unless the flag is
  // set again.
  InsertBefore = false;
  if (wholeSystemObject(editBlock, amend, thisStaveOnly)) {
    updateEditorM(amend);
    editorView().redrawPageImagePane();
    editorView().updateOutImage(false, true);
    return;
  }
  const int32_t newLength = editBlockLength();
  const int32_t oldLength = amend ? OrigBytes : 0;
  // Room is made before the conversion and the store, so a refusal leaves the score bytes as they
  // were.
  if (!makeRoom(channel, newLength - oldLength)) return;
  // The conversion starts behind the old object when amending and at the insertion point when
  // inserting, before the block is in the channel.
  if (g_MaintainNotePitches && clefOrKey(editBlock)) keepPitches(channel, amend ? at + oldLength : at);
  // The gap is fitted to the new length before the copy; without that a longer block would run
  // over the next object.
  resizeChannelObject(channel, at, oldLength, newLength);
  std::memcpy(manuscriptArea[channel] + at, editBlock, size_t(newLength));
  const int cls = objectClass(editBlock[0]);
  if (amend) {
    if (editrectn < openScan.nObjectRects) {
      openScan.objectRects[editrectn][0] = int16_t(pagedatax1);
      openScan.objectRects[editrectn][1] = int16_t(pagedatax2);
      openScan.objectRects[editrectn][2] = int16_t(pagedatay1);
      openScan.objectRects[editrectn][3] = int16_t(pagedatay2);
    }
  } else {
    // A slur keeps its two heights; other new objects get a box whose top and bottom are the same.
    const bool slur = cls == kClassGroup && groupKind(editBlock) == kGroupSlur;
    int16_t box[4] = {int16_t(pagedatax1), int16_t(pagedatax2), int16_t(pagedatay1),
                      int16_t(slur ? pagedatay2 : pagedatay1)};
    int k = 0;
    if (cls == kClassNote) {
      if (channel < kChannelSlots && TabStave[channel]) k = 2;
      else k = 4 + (noteHeadForm(editBlock) == 1 && !noteStemDown(editBlock) ? 1 : 0);
    } else if (cls == kClassRest) {
      k = 3;
    }
    // The offset k is in screen units, so it is divided by the zoom to give image pixels: 5 units
    // at 50 percent move the box 10 pixels left, at 200 percent 2. The zoom function returns a
    // value above 0, so the division holds.
    const int shift = int(k * 100 / pageImageZoomPercent());
    box[0] = int16_t(box[0] - shift);
    box[1] = int16_t(box[1] - shift);
    DrawnRow row = reference;
    row.offset = at;
    // The stave is looked up from the reference row: behind the last object of a stave, editrectn
    // already names a row of another stave or the end of the table.
    openEditRow(editrectn, row, box, 0.0f, getdstave(referenceIndex));
  }
  uint8_t* stored = manuscriptArea[channel] + at;
  if (applyVoice) {
    // The voice is two bits, kept at a different place in each class. Voice 2 becomes 0x10 in byte
    // 4 of a note, and 0x80 in byte 1 of a rest or byte 2 of a group.
    const int v = QnzVoice & 3;
    if (cls == kClassNote) {
      stored[4] = uint8_t((stored[4] & ~0x18) | (v << 3));
      // Groups other than slurs standing between the previous note and this one take the note's
      // voice too. The walk ends at that note or at the channel's first row.
      for (int i = editrectn - 1; i >= 0; --i) {
        if (drawndata.rows[i].channel != channel) break;
        uint8_t* o = rowObject(i);
        if (!o || objectClass(o[0]) == kClassNote) break;
        if (objectClass(o[0]) == kClassGroup && groupKind(o) != kGroupSlur) o[2] = uint8_t((o[2] & 0x3F) | (v << 6));
      }
    } else if (cls == kClassRest) {
      stored[1] = uint8_t((stored[1] & 0x3F) | (v << 6));
    } else if (cls == kClassGroup) {
      stored[2] = uint8_t((stored[2] & 0x3F) | (v << 6));
    }
  }
  // A clef of code 10 also replaces the later clefs of the channel up to the end of the page,
  // except those with bit 0x08 in their second byte. Two bytes are copied over each, so no length
  // changes.
  if (cls == kClassClef && clefCode(stored) == 10) {
    uint8_t* data = manuscriptArea[channel];
    for (int32_t pos = at + newLength; pos < manuscriptPtr[channel];) {
      const int32_t n = objectLengthWithin(data + pos, manuscriptPtr[channel] - pos, CurrentScoreVersion);
      if (n <= 0 || data[pos] == kEndOfPage) break;
      if (objectClass(data[pos]) == kClassClef && !(data[pos + 1] & 0x08)) std::memcpy(data + pos, stored, 2);
      pos += n;
    }
  }
  if (g_MaintainNotePitches && cls == kClassNote) updateNoteTailDirection(channel, at);
  // The block is read back because the voice and the tail direction may have changed the stored
  // bytes after the copy.
  std::memcpy(editBlock, manuscriptArea[channel] + at, size_t(newLength));
  if (newLength < oldLength) MoreManMem(channel, newLength - oldLength);
  // The new length lets a further amendment of the same object pass the test in editRowUsable.
  OrigBytes = newLength;
  updateNoteRestOrderingInBar(nullptr);
  updateSameTimeFlagsInBar();
  if (relinkSlurs) recalcSlursTiesText(channel, editstave);
  // During a multiple selection the redraw, the page data and the saved mark are left out for the
  // single object.
  if (nedmults > 0) return;
  applyDocumentBorders(openScan);
  const EditorView& view = editorView();
  // Without a stave, an amendment redraws round the loaded object and an insertion round the
  // caret.
  if (editstave >= 0) {
    view.redrawStaff(editstave);
  } else if (amend) {
    view.redrawRegion(editcrectx1 - 4, editcrecty1 - 8, editcrectx2 + 4, editcrecty2 + 4);
  } else {
    view.redrawRegion(crectx1 - 4, crecty1 - 4, crectx2 + 4, crecty2 + 4);
  }
  if (storeUndo) view.redrawPageImagePane();
  pageChanged(storeUndo);
}

// Deletes the object of the edit row, judging it by its bytes in the channel and not by the edit
// block. System-wide objects go to updateEditorMDel; the rest are removed here, row first and
// bytes after.
void updateEditorDel(bool storeUndo, bool relinkSlurs, bool reselect) {
  if (editrectn < 0) return;
  int32_t length = 0;
  if (!rowObjectInChannel(editrectn, &length)) return;
  const DrawnRow row = drawndata.rows[editrectn];
  const int channel = row.channel;
  const int32_t offset = row.offset;
  uint8_t* object = manuscriptArea[channel] + offset;
  const int cls = objectClass(object[0]);
  // The first clef and key signature of a stave stay.
  if (cls == kClassClef || cls == kClassKeySig) {
    bool earlier = false;
    for (int i = editrectn - 1; i >= 0 && !earlier; --i) {
      const DrawnRow& r = drawndata.rows[i];
      // Rows drawn on another stave do not count as earlier ones, but rows with a negative stave
      // number do.
      if (r.channel != channel || (r.stave != row.stave && r.stave >= 0)) continue;
      const uint8_t* o = rowObject(i);
      earlier = o && objectClass(o[0]) == cls;
    }
    if (!earlier) {
      // The first clef is refused outright. The first key signature is instead amended to 0x82, a
      // signature with the top bit set; OrigBytes gets the present length so that the amendment is
      // accepted.
      if (cls == kClassClef) return;
      editBlock = edkeysigBlock;
      editMode = kClassKeySig;
      edkeysigBlock[0] = 0x82;
      OrigBytes = length;
      updateEditor(true, false, storeUndo, relinkSlurs, false);
      editrectn = selrectn = -1;
      return;
    }
  }
  // Undo comes after the branch above because updateEditor stores its own there.
  if (storeUndo && nedmults <= 0) updateUndoBuffer();
  const bool systemWide = cls == kClassBarline || cls == kClassTimeSig ||
                          (cls == kClassRest && restIsMultirest(object) && multirestBars(object) > 1) ||
                          (cls == kClassKeySig && Kbd_KeyDown(kCommandKey));
  const EditorView& view = editorView();
  if (systemWide) {
    updateEditorMDel();
    view.redrawPageImagePane();
    view.updateOutImage(false, true);
    view.outputKey2(396);
    view.outputKey2(397);
    return;
  }
  // The notes behind the object are converted to the clef or key in force at its offset, while its
  // bytes are still there to give its length. A key signature with the top bit set needs no
  // conversion.
  if (g_MaintainNotePitches && cls == kClassClef) {
    int clef = 1, octave = 0;
    getClefAndKeysigAt(channel, offset, nullptr, &clef, &octave);
    convertStaveForTranspositionClefKeysig(channel, offset + length, true, kKeepSetting, clef, octave, kKeepSetting);
  } else if (g_MaintainNotePitches && cls == kClassKeySig && !(object[0] & 0x80)) {
    int key = 0;
    getClefAndKeysigAt(channel, offset, &key, nullptr, nullptr);
    convertStaveForTranspositionClefKeysig(channel, offset + length, true, kKeepSetting, kKeepSetting, kKeepSetting, key);
  }
  // The start of the object is kept, since the voice and beam tests below run after its row or
  // bytes are gone.
  uint8_t deleted[5 + 32];
  std::memcpy(deleted, object, size_t(std::min<int32_t>(length, int32_t(sizeof deleted))));
  const int deletedRow = editrectn;
  removeEditRow(deletedRow);
  if (cls == kClassNote) {
    for (int i = deletedRow - 1; i >= 0; --i) {
      if (drawndata.rows[i].channel != channel) continue;
      uint8_t* o = rowObject(i);
      if (!o || objectClass(o[0]) == kClassNote) break;
      // Between the deleted note and the note before it, groups of this one value in the same
      // voice are changed. 0x96 and 0xFE have the same low three bits.
      if (o[0] == 0x96 && groupVoice(o) == noteVoice(deleted)) o[0] = 0xFE;
    }
  }
  resizeChannelObject(channel, offset, length, 0);
  if (g_MaintainNotePitches && cls == kClassNote && noteBeamed(deleted) && noteBeatCode(deleted) <= 4 &&
      !(deletedRow == 0 && !noteBeamStart(deleted)))
    updateNoteTailDirection(channel, offset);
  // The bar of the edit is found from the row now standing at the deletion point.
  editrectn = std::min(deletedRow, drawndata.count - 1);
  // Deleting the last row of a channel brings the next channel's first row to its place. If row 9
  // was the last, row 8 is taken, so the bar is looked for in the right channel.
  if (editrectn >= 0 && drawndata.rows[editrectn].channel != channel && deletedRow > 0) editrectn = deletedRow - 1;
  updateNoteRestOrderingInBar(nullptr);
  updateSameTimeFlagsInBar();
  if (relinkSlurs) recalcSlursTiesText(channel, editstave);
  if (nedmults > 0) {
    // Later rows have moved up by one. With entries 4, 7 and 9, deleting row 7 leaves 4, -1 and 8.
    for (int i = 0; i < nedmults && i < kMultipleSelectionEntries; ++i) {
      if (editmultn[i] == deletedRow) editmultn[i] = -1;
      else if (editmultn[i] > deletedRow) --editmultn[i];
    }
    editrectn = -1;
    return;
  }
  applyDocumentBorders(openScan);
  view.setDrawingOrigin();
  view.redrawWhole();
  if (reselect) {
    view.outputKey2(396);
    view.outputKey2(397);
  } else {
    editrectn = -1;
  }
  if (storeUndo) view.redrawPageImagePane();
  pageChanged(storeUndo);
  view.redrawRhythmErrors();
}

// ---- the primitives of other staves ----

void EditorAmend(uint8_t*, int32_t offset, int channel, int x0, int x1, int y0, int y1) {
  const int row = getrectn(channel, offset);
  int32_t length = 0;
  if (row < 0 || !editBlock || !objectInChannel(channel, offset, &length)) return;
  const int32_t newLength = editBlockLength();
  if (newLength <= 0 || !makeRoom(channel, newLength - length)) return;
  // Of clefs and keys only the key signature is tested, as wholeSystemObject sends no clefs
  // through this route.
  if (g_MaintainNotePitches && objectClass(editBlock[0]) == kClassKeySig) keepPitches(channel, offset + length);
  resizeChannelObject(channel, offset, length, newLength);
  std::memcpy(manuscriptArea[channel] + offset, editBlock, size_t(newLength));
  if (row < openScan.nObjectRects) {
    openScan.objectRects[row][0] = int16_t(x0);
    openScan.objectRects[row][1] = int16_t(x1);
    openScan.objectRects[row][2] = int16_t(y0);
    openScan.objectRects[row][3] = int16_t(y1);
  }
  if (nedmults > 0) return;
  redrawDrawnStave(getdstave(row));
}

// Inserts the edit block at an offset and opens a row for it. The row may equal the row count and
// the offset may equal the channel's length; both then append.
void EditorAdd(uint8_t*, int32_t offset, int channel, int row, int x0, int x1, int y0, int y1, bool atSystemEnd) {
  if (!editBlock || channel < 0 || channel >= kChannelEntries || !manuscriptArea[channel]) return;
  if (offset < 0 || offset > manuscriptPtr[channel] || row < 0 || row > drawndata.count) return;
  // The offset must stand on an object boundary of the channel.
  if (offset < manuscriptPtr[channel] && !objectInChannel(channel, offset)) return;
  // At the end of a system the row is one past the stave's last, so the stave is taken from the
  // row before.
  const int stave = getdstave(atSystemEnd && row > 0 ? row - 1 : row);
  const int32_t newLength = editBlockLength();
  if (newLength <= 0 || !makeRoom(channel, newLength)) return;
  if (g_MaintainNotePitches && objectClass(editBlock[0]) == kClassKeySig && !(editBlock[0] & 0x80))
    keepPitches(channel, offset);
  resizeChannelObject(channel, offset, 0, newLength);
  std::memcpy(manuscriptArea[channel] + offset, editBlock, size_t(newLength));
  const int16_t box[4] = {int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1)};
  // The new row starts as a copy of the row it pushes down, or of the last row when appended;
  // channel and offset are then its own.
  DrawnRow drawn = row < drawndata.count ? drawndata.rows[row] : drawndata.rows[std::max(row - 1, 0)];
  drawn.channel = channel;
  drawn.offset = offset;
  // A row opened in front of the edit row pushes it down, and the index must follow to stay on the
  // same object.
  if (row < editrectn) ++editrectn;
  openEditRow(row, drawn, box, 0.0f, stave < 0x10000 ? stave : -1);
  redrawDrawnStave(stave);
}

// Removes the object at an offset with its row. The key in force and the stave are read first,
// since neither can be found from the object once it is gone.
void EditorDel(uint8_t*, int32_t offset, int channel) {
  const int row = getrectn(channel, offset);
  int32_t length = 0;
  if (row < 0 || !objectInChannel(channel, offset, &length)) return;
  const uint8_t* o = manuscriptArea[channel] + offset;
  if (g_MaintainNotePitches && objectClass(o[0]) == kClassKeySig && !(o[0] & 0x80)) {
    int key = 0;
    getClefAndKeysigAt(channel, offset, &key, nullptr, nullptr);
    convertStaveForTranspositionClefKeysig(channel, offset + length, true, kKeepSetting, kKeepSetting, kKeepSetting, key);
  }
  const int stave = getdstave(row);
  removeEditRow(row);
  if (row < editrectn) --editrectn;
  resizeChannelObject(channel, offset, length, 0);
  if (nedmults > 0) {
    // The selection entries are shifted by the same rule as in updateEditorDel.
    for (int i = 0; i < nedmults && i < kMultipleSelectionEntries; ++i) {
      if (editmultn[i] == row) editmultn[i] = -1;
      else if (editmultn[i] > row) --editmultn[i];
    }
    return;
  }
  redrawDrawnStave(stave);
}

// ---- edits across all staves ----

namespace {

enum class Kind { Amend, Delete };

// Objects counted with the edited one (the same kind).
bool sameKind(const uint8_t* o, int editClass, Kind kind, int channel, int32_t offset) {
  switch (editClass) {
    // Barlines of subtype 16 and above are not counted as edited ones; the walks below then take
    // them as the start of a new bar.
    case kClassBarline: return objectClass(o[0]) == kClassBarline && objectSubtype(o[0]) < 16;
    case kClassKeySig: return objectClass(o[0]) == kClassKeySig;
    case kClassTimeSig: return objectClass(o[0]) == kClassTimeSig && !timeSigDeleted(o);
    case kClassRest:
      if (objectClass(o[0]) != kClassRest) return false;
      // A deletion counts only multirests of two bars or more; an amendment counts a multirest of
      // any length and also rests that are selected.
      if (kind == Kind::Delete) return restIsMultirest(o) && multirestBars(o) >= 2;
      return restIsMultirest(o) || ObjectSelected(channel, offset);
    default: return false;
  }
}

// Where an object stands on its page. System and bar count from 0, the ordinal from 1 because it
// includes the object itself. When barlines are edited they raise the ordinal and not the bar: the
// third in the second system is system 1, bar 0, ordinal 3.
struct Place {
  int system = 0, bar = 0, ordinal = 0;
};

// The end of page `page`'s part of a channel.
int32_t pageEnd(int channel, int page) {
  // Pages count from 1. The last page, or one whose successor is outside the pointer table, ends
  // with the channel.
  if (page >= NumPages || page + 1 > kPagePtrEntries / kChannelSlots) return manuscriptPtr[channel];
  return std::min(g_Document.pageStart(page + 1, channel), manuscriptPtr[channel]);
}
int32_t pageBegin(int channel, int page) {
  if (page < 1 || page > kPagePtrEntries / kChannelSlots) return 0;
  return std::clamp(g_Document.pageStart(page, channel), 0, manuscriptPtr[channel]);
}

// Counts the place of the object at `offset` in its page; false when the walk does not reach it.
bool placeOf(int channel, int32_t offset, int editClass, Kind kind, Place* place) {
  const uint8_t* data = manuscriptArea[channel];
  Place p;
  for (int32_t pos = pageBegin(channel, CurrentPage); pos < manuscriptPtr[channel];) {
    const int32_t n = objectLengthWithin(data + pos, manuscriptPtr[channel] - pos, CurrentScoreVersion);
    // A length of 0 or less would keep the walk on one spot, so it ends the search.
    if (n <= 0) return false;
    const uint8_t* o = data + pos;
    const bool same = sameKind(o, editClass, kind, channel, pos);
    if (pos == offset) {
      if (same) ++p.ordinal;
      *place = p;
      return true;
    }
    if (o[0] == kEndOfSystem) {
      ++p.system;
      p.bar = p.ordinal = 0;
    } else if (same) {
      ++p.ordinal;
    } else if (objectClass(o[0]) == kClassBarline) {
      ++p.bar;
      p.ordinal = 0;
    }
    pos += n;
  }
  return false;
}

// The object of channel `channel` at the same place, or -1.
int32_t correspondingObject(int channel, const Place& target, int editClass, Kind kind) {
  const uint8_t* data = manuscriptArea[channel];
  if (!data) return -1;
  Place p;
  for (int32_t pos = pageBegin(channel, CurrentPage); pos < manuscriptPtr[channel];) {
    const int32_t n = objectLengthWithin(data + pos, manuscriptPtr[channel] - pos, CurrentScoreVersion);
    if (n <= 0) return -1;
    const uint8_t* o = data + pos;
    const bool same = sameKind(o, editClass, kind, channel, pos);
    if (o[0] == kEndOfSystem) {
      if (++p.system > target.system) return -1;
      p.bar = p.ordinal = 0;
    } else if (same) {
      ++p.ordinal;
      if (p.ordinal == target.ordinal && p.system == target.system && p.bar == target.bar) {
        // A match without a drawn row is passed over; the ordinal has then gone beyond the target
        // for this bar.
        if (getrectn(channel, pos) >= 0) return pos;
      }
    } else if (objectClass(o[0]) == kClassBarline) {
      ++p.bar;
      p.ordinal = 0;
    }
    pos += n;
  }
  return -1;
}

// The edit box moved from the reference stave to the target drawn stave.
void movedBox(int referenceStave, int targetStave, int box[4]) {
  box[0] = pagedatax1;
  box[1] = pagedatax2;
  box[2] = pagedatay1;
  box[3] = pagedatay2;
  if (referenceStave < 0 || targetStave < 0 || referenceStave >= pagenstaves || targetStave >= pagenstaves ||
      referenceStave >= kPageMaxStaves || targetStave >= kPageMaxStaves)
    return;
  const StaveData& ref = pagestaves[referenceStave];
  const StaveData& target = pagestaves[targetStave];
  const int dy = target.top - ref.top;
  // The slope is in 4096ths. With tops at 100 and 300 and a slope of 41, the box moves down 200
  // and sideways by -200 * 41 / 4096, which is -2. A stave number out of range returns the box
  // unmoved.
  const int dx = int((long(ref.top) - target.top) * ref.slope / 4096);
  box[0] += dx;
  box[1] += dx;
  box[2] += dy;
  box[3] += dy;
}

void afterSystemEdit() {
  if (nedmults > 0) return;
  pagestore::storePageData(false, true, nullptr);
  setSaved(false);
  editorView().markPageEdited(CurrentPage);
  editorView().redrawRhythmErrors();
  currUndoStored = false;
}

}  // namespace

// Amends or inserts the block in every stave of the system that has a place for it. The loops
// start at channel 1 and include the edited stave, which gets no separate store.
void updateEditorM(bool amend) {
  if (editrectn < 0 || !editBlock) return;
  // When inserting, updateEditor_Main has already moved editrectn to the new row, so the reference
  // is the row before it.
  const int referenceRow = amend ? editrectn : editrectn - 1;
  int32_t referenceLength = 0;
  if (!rowObjectInChannel(referenceRow, &referenceLength)) return;
  const DrawnRow reference = drawndata.rows[referenceRow];
  const int editClass = objectClass(editBlock[0]);
  const int channels = std::min<int>(openScan.scoreStaves, kChannelSlots);
  if (amend) {
    Place place;
    // The place is counted once, before the first amendment changes any lengths.
    if (!placeOf(reference.channel, reference.offset, editClass, Kind::Amend, &place)) return;
    for (int c = 1; c < channels; ++c) {
      const int32_t at = correspondingObject(c, place, editClass, Kind::Amend);
      if (at < 0) continue;
      int box[4];
      movedBox(reference.stave, drawndata.rows[getrectn(c, at)].stave, box);
      EditorAmend(manuscriptArea[c], at, c, box[0], box[1], box[2], box[3]);
    }
    if (rowObjectInChannel(editrectn)) OrigBytes = editBlockLength();
  } else {
    const int32_t insertion = reference.offset + referenceLength;
    int system = 0;
    {
      const uint8_t* data = manuscriptArea[reference.channel];
      // The system is the number of end-of-system marks between the page's start and the insertion
      // point.
      for (int32_t pos = pageBegin(reference.channel, CurrentPage); pos < insertion;) {
        const int32_t n = objectLengthWithin(data + pos, manuscriptPtr[reference.channel] - pos, CurrentScoreVersion);
        if (n <= 0) break;
        if (data[pos] == kEndOfSystem) ++system;
        pos += n;
      }
    }
    for (int c = 1; c < channels; ++c) {
      if (!manuscriptArea[c]) continue;
      if (editClass == kClassKeySig && TabStave[c]) continue;
      const uint8_t* data = manuscriptArea[c];
      const int32_t end = pageEnd(c, CurrentPage);
      // The system's stretch: after the system-th mark up to the next.
      int32_t from = pageBegin(c, CurrentPage), to = -1;
      int marks = 0;
      for (int32_t pos = from; pos < end;) {
        const int32_t n = objectLengthWithin(data + pos, manuscriptPtr[c] - pos, CurrentScoreVersion);
        if (n <= 0) break;
        // For system 1, the first mark moves the start behind it and the second closes the
        // stretch. A stave without the closing mark is skipped.
        if (data[pos] == kEndOfSystem) {
          if (marks == system) {
            to = pos;
            break;
          }
          ++marks;
          from = pos + n;
        }
        pos += n;
      }
      if (to < 0) continue;
      int row = -1, lastRow = -1;
      bool atEnd = false;
      for (int32_t pos = from; pos < to;) {
        const int32_t n = objectLengthWithin(data + pos, manuscriptPtr[c] - pos, CurrentScoreVersion);
        if (n <= 0) break;
        const int r = getrectn(c, pos);
        const int cls = objectClass(data[pos]);
        const bool last = pos + n >= to;
        if (r >= 0) {
          lastRow = r;
          // The first object whose box begins right of placeposx takes the insertion in front of
          // it. Groups and texts are passed by unless they end the stretch.
          if ((cls != kClassGroup && cls != kClassText) || last) {
            if (r < openScan.nObjectRects && openScan.objectRects[r][0] > placeposx) {
              row = r;
              break;
            }
          }
        }
        pos += n;
      }
      int32_t at;
      // With no object to the right, the new one goes in front of the end-of-system mark, behind
      // the last drawn row. A stretch without drawn rows gives no row to follow and is skipped.
      if (row < 0) {
        if (lastRow < 0) continue;
        row = lastRow + 1;
        at = to;
        atEnd = true;
      } else {
        at = drawndata.rows[row].offset;
      }
      // The box below is taken from the row before, which row 0 does not have.
      if (row == 0) continue;
      // Past texts and objects standing at the same time.
      while (!atEnd && row < drawndata.count && drawndata.rows[row].channel == c) {
        const uint8_t* o = rowObject(row);
        if (!o) break;
        const bool pass = objectClass(o[0]) == kClassText || (objectClass(o[0]) == kClassNote && noteSameTime(o)) ||
                          (objectClass(o[0]) == kClassRest && !restIsMultirest(o) && restSameTime(o));
        if (!pass) break;
        // Offset and row advance together so that they name the same gap between two objects.
        at += getnumbytes(o);
        ++row;
        if (at >= to) {
          atEnd = true;
          break;
        }
      }
      int box[4];
      movedBox(reference.stave, drawndata.rows[row - 1].stave, box);
      // This shifts the rows of the later channels, which is why each pass finds its rows again
      // through getrectn.
      EditorAdd(manuscriptArea[c], at, c, row, box[0], box[1], box[2], box[3], atEnd);
    }
    if (editrectn < drawndata.count) OrigBytes = editBlockLength();
  }
  if (nedmults <= 0 && DrawBeatCount && editClass != kClassBarline) editorView().redrawWhole();
  afterSystemEdit();
}

// Deletes the object and its counterparts, found by place, in the staves of the system. The edited
// stave is one of those in the loop, and afterwards no row is being edited.
void updateEditorMDel() {
  if (editrectn < 0 || !rowObjectInChannel(editrectn)) return;
  const DrawnRow reference = drawndata.rows[editrectn];
  const uint8_t* o = manuscriptArea[reference.channel] + reference.offset;
  const int editClass = objectClass(o[0]);
  Place place;
  // The place must be known before the loop, as deleting the reference object removes what it was
  // counted from.
  if (!placeOf(reference.channel, reference.offset, editClass, Kind::Delete, &place)) return;
  // A multirest of one bar is deleted in its own stave only.
  if (editClass == kClassRest && !(restIsMultirest(o) && multirestBars(o) >= 2)) return;
  const int channels = std::min<int>(openScan.scoreStaves, kChannelSlots);
  for (int c = 1; c < channels; ++c) {
    const int32_t at = correspondingObject(c, place, editClass, Kind::Delete);
    if (at >= 0) EditorDel(manuscriptArea[c], at, c);
  }
  editrectn = -1;
  if (nedmults <= 0 && DrawBeatCount) editorView().redrawWhole();
  afterSystemEdit();
}
