// The presses that put objects into the score: placing a prepared object (made by a create
// command, a paste or the keypad) on empty space, on a note or in place of a compatible object,
// adding notes to a chord, and copying the selection to the pressed place with Option. Also the
// keypad presses applied to the selection.
#include <algorithm>
#include <cstring>

#include "document/EditBlock.h"
#include "document/EditCommit.h"
#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/KeypadEdits.h"
#include "document/Neighbours.h"
#include "document/ObjectCreation.h"
#include "document/ObjectPlacing.h"
#include "pages/PageData.h"
#include "document/SameTime.h"
#include "document/ScoreWindowHooks.h"
#include "document/StaveChannel.h"
#include "document/TupletCommands.h"
#include "document/UndoRing.h"
#include "platform/Msgs.h"
#include "platform/WindowLayer.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "shell/DispatcherHooks.h"
#include "shell/ScoreFrame.h"
#include "shell/ScoreInput.h"
#include "shell/ScoreInputInternal.h"
#include "shell/WindowTable.h"

namespace scoreinput {

namespace {

constexpr int kMsgSeveralSelected = 436;

bool pageOpenForEdits() { return openScan.nObjectRects > 0 && !uneditable && !g_PerformanceMode; }

int32_t objectLength(const uint8_t* o) { return o ? getnumbytes(o) : 0; }

bool isChordOrRest(const uint8_t* o) {
  return o && (objectClass(o[0]) == kClassNote || objectClass(o[0]) == kClassRest);
}

// The texts that count as page texts when one replaces another; see the bytes carried over in
// placeOnObject.
bool isPageText(const uint8_t* o) {
  if (!o || objectClass(o[0]) != kClassText) return false;
  const int s = objectSubtype(o[0]);
  return (s >= 5 && s <= 8) || s == 17 || s == 20 || s == 25;
}

// Puts `bytes` into the edit block (the template of its class).
void intoEditBlock(const uint8_t* bytes) {
  // The length is cut to what the class's template can hold. memmove is used since the bytes may
  // overlap the template, and nothing is copied when they already are the template. editBlock and
  // editMode change together so that they always name the same class.
  const int cls = objectClass(bytes[0]);
  const int32_t length = std::min(objectLength(bytes), editTemplateCapacity(cls));
  uint8_t* block = editTemplate(cls);
  if (block != bytes) std::memmove(block, bytes, size_t(length));
  editBlock = block;
  editMode = cls;
}

// The press point in document units (y downward).
struct Press {
  int x, y;      // window x, negated window y (as the click record has them)
  int docX, docY;
};

Press pressOf(const int32_t* block) {
  const EditorView& view = editorView();
  Press p{block[kClickX], block[kClickY], 0, 0};
  p.docX = int(view.windowToDocumentX(p.x));
  p.docY = int(view.windowToDocumentY(p.y));
  return p;
}

void setInsertionPoint(const Press& p) {
  irectx1 = p.x;
  irecty1 = p.docY;
  crectx1 = p.docX;
  crecty1 = p.docY;
  // The far corners of -1 mark a point for a new object instead of the box of an existing one.
  irectx2 = irecty2 = crectx2 = crecty2 = -1;
}

bool outsideStave(const Press& p) {
  // With no stave under the pointer there are no ends to compare, so this test does not refuse the
  // press.
  if (currStave < 0 || currStave >= kDrawnStaves) return false;
  // A stave without a recorded end reaches across the page.
  const bool ends = dstavexen[currStave] > dstavexst[currStave];
  // A little slack is allowed at both ends: a stave from 100 to 900 takes presses from 98 to 904.
  return p.docX < dstavexst[currStave] - 2 || (ends && p.docX > dstavexen[currStave] + 4);
}

// Step 1: the replace preparation. Returns the kept prepared object's length (0 none).
int32_t prepareReplace(const Press& p) {
  // Runs before anything else of a placing press, because seteditBlock is about to load the
  // pressed object over the prepared one; the prepared bytes survive in editBuf2. A result of 0
  // tells placePrepared that it has to make that copy itself.
  if (selrectn < 0 || !editBlock) return 0;
  if (!(objectClass(editBlock[0]) <= kClassRest || QnzAdjust)) return 0;
  const int32_t kept = std::max<int32_t>(editBlockObjectLength(), 0);
  std::memcpy(editBuf2, editBlock, size_t(std::min<int32_t>(kept, kEditBufferBytes)));
  const uint8_t* under = rowObject(selrectn);
  // A group or text under the press is not replaced by a note, rest or keypad object; the press is
  // treated as one on empty space.
  if (under && (objectClass(under[0]) == kClassGroup || objectClass(under[0]) == kClassText)) {
    selrectn = -1;
    setInsertionPoint(p);
    return kept;
  }
  seteditBlock(true);
  // When the prepared object may take the place of the pressed one, it goes back into the block.
  // OrigBytes keeps describing the object on the page, since that is what the update replaces.
  if (!QnzAdjust && kept > 0 && (!placeobject || compatibleObjects(editBlock, editBuf2))) {
    const int32_t orig = OrigBytes;
    intoEditBlock(editBuf2);
    OrigBytes = orig;
  }
  return kept;
}

// Loads a row into the edit block. seteditBlock reads its row from selrectn, so the row under the
// pointer is lent for the call and put back.
void selectRow(int row) {
  const int32_t kept = selrectn;
  selrectn = row;
  seteditBlock(true);
  selrectn = kept;
}

// The chord's note under the press selected alone, or added with Control.
void pickNoteUnderPress(const Press& p, bool control) {
  const int channel = editChannel();
  // A chord may have notes drawn on a neighbouring stave; the displacement makes the hit test look
  // there. When no note is near, the note selection stays as it was.
  const int displacement = staffDispForCrossStaffNotes(editBlock, channel);
  const int note = getNoteClicked(p.x, p.y, channel, displacement, editBlock);
  if (note < 0) return;
  if (control)
    selectNoteInChord(note);
  else
    selectSingleNoteInChord(note);
  DragClickLine = TabStave[channel] ? editBlock[5 + note] >> 5 : noteLine(editBlock[5 + note]);
}

// The displacement shifts the channel, not the point, so cross-staff chords are measured against
// the stave they are drawn on.
int lineUnderPress(const Press& p, int channel, int displacement) {
  return clampedLine(getNoteLine(p.x, p.y, channel + displacement, 0), channel);
}

// Sub-step 2.8: the commit of a placed object.
struct PlaceState {
  // Several cutting block entries are being pasted: each is put down as on empty space.
  bool pasteMany = false;
  bool firstEntry = true;
  // A keypad duration is pressed in; the buttons then stay lit for the next object.
  bool durationChosen = false;
  int before = -1;  // the selection before the entry
};

// Beeps once for a whole paste, not once for each entry. An earlier selection is loaded again;
// without one, placing ends.
void refuse(const PlaceState& s) {
  if (!s.pasteMany || s.firstEntry) Sound_SysBeep();
  if (s.before >= 0) {
    selectRow(s.before);
  } else {
    editrectn = -1;
    placeobject = false;
  }
}

void commitPlaced(const PlaceState& s, const Press& p, bool onObject) {
  if (!s.pasteMany) selectAllNotesInChord();
  const int channel = editrectn >= 0 && editrectn < drawndata.count ? drawndata.rows[editrectn].channel : 0;
  // 0x0C is a chord of exactly one note (count 1, class 4). Only this one takes its line from the
  // press; a chord with more notes keeps its own lines.
  if (!onObject && editBlock[0] == 0x0C) {
    const int line = lineUnderPress(p, channel, 0);
    editBlock[5] = noteByteFor(line, channel);
    selectAllNotesInChord();
    // Voices 1 and 3 get their stems down, the other two up.
    if (QnzVoice == 1 || QnzVoice == 3)
      editBlock[4] |= 0x20;
    else
      editBlock[4] &= uint8_t(~0x20);
  }
  // After a replacement only the note nearest the press stays selected, where there are several.
  if (onObject && objectClass(editBlock[0]) == kClassNote && noteCount(editBlock) >= 2) pickNoteUnderPress(p, false);
  if (editBlock[0] == 0x06 || editBlock[0] == 0x07) {
    if (!s.pasteMany || s.firstEntry) Sound_SysBeep();
    editrectn = -1;
    return;
  }
  // Outside keypad work the block is stored just as it is. With QnzAdjust set, applyEditing first
  // works the pressed buttons into it.
  if (!QnzAdjust) {
    // The first entry stores the undo state and clears the flag, so one undo takes back a paste of
    // any number of objects.
    if (s.firstEntry && g_UndoStorageRequired) {
      updateUndoBuffer();
      g_UndoStorageRequired = false;
    }
    // Only a single new chord is joined with its neighbours; a paste of many and a replacement
    // leave the voices alone.
    const bool single = !s.pasteMany && !onObject;
    const bool chord = objectClass(editBlock[0]) == kClassNote;
    updateEditor(onObject, single, false, true, false);
    if (single && chord) handleNoteVoiceChange_NoteJoining();
    ScoreWindowUpdateNow();
    if (!onObject) selrectn = editrectn;
    return;
  }
  if (!onObject) {
    // With no duration, rest or other creating button pressed there is nothing to make from the
    // keypad.
    if (!QnzCreate) {
      Sound_SysBeep();
      editrectn = -1;
      return;
    }
    if (g_UndoStorageRequired) {
      updateUndoBuffer();
      g_UndoStorageRequired = false;
    }
    selectAllNotesInChord();
    applyEditing(false, true, -1, false);
  } else {
    applyEditing(true, false, -1, false);
  }
  // Without a duration the buttons serve for one press only and are released.
  if (!s.durationChosen) {
    clearKeypadButtons();
    std::fill(std::begin(QnzButtOn), std::end(QnzButtOn), false);
  }
}

// Sub-step 2.6: a prepared object that is not a chord, on an object. False when placing goes on;
// `result` is what outputClicked returns when it ends here.
bool placeOnObject(PlaceState& s, const Press& p, int32_t preparedLength, bool* result) {
  const uint8_t* prepared = editBuf2;
  const int cls = objectClass(prepared[0]);
  const uint8_t* under = editBlock;
  *result = false;
  if (!QnzAdjust) {
    // Tuplets, slurs, pedals and ornaments are attached to the chord or rest under the press
    // instead of replacing it; other objects refuse them.
    if (cls == kClassGroup) {
      if (!isChordOrRest(under)) {
        refuse(s);
        return true;
      }
      // The add functions get copies, because the prepared object and the pressed one lie in
      // shared edit buffers that storing an object may reuse. The target has room for five header
      // bytes and 32 notes.
      uint8_t group[64] = {};
      std::memcpy(group, prepared, size_t(std::min<int32_t>(preparedLength, int32_t(sizeof group))));
      uint8_t target[5 + 32] = {};
      std::memcpy(target, under, size_t(std::min<int32_t>(objectLength(under), int32_t(sizeof target))));
      switch (groupKind(group)) {
        case kGroupTuplet: AddTupletToNote(group, target); break;
        case kGroupSlur: AddSlurToNote(group, target); break;
        case kGroupPedal:
        case kGroupOrnament: AddSymbolToNote(group, target); break;
        default: break;
      }
      takeBoxUnderPointer();
      editstave = currStave;
      placeobject = false;
      return true;
    }
    // A text that cannot replace the pressed object is attached to the chord or rest, and its
    // subtype decides how. Subtypes without a case are refused.
    if (cls == kClassText && !compatibleObjects(under, prepared)) {
      if (!isChordOrRest(under)) {
        refuse(s);
        return true;
      }
      uint8_t* text = editBuf;
      std::memcpy(text, prepared, size_t(preparedLength));
      switch (objectSubtype(text[0])) {
        case 0: case 1: case 4: case 21: case 22: case 23: AddStaffTextToNote(text); break;
        case 9: case 10: AddSymbolToNote(text, under); break;
        case 12: case 18: case 19: AddLineToNote(text); break;
        case 14: AddChordDiagramToNote(text); break;
        case 15: AddFingeringToNote(text); break;
        default:
          refuse(s);
          return true;
      }
      placeobject = false;
      *result = true;
      return true;
    }
    if (!compatibleObjects(under, prepared)) {
      refuse(s);
      return true;
    }
  } else if (!isChordOrRest(under)) {
    refuse(s);
    return true;
  }
  // A page text that replaces another takes over four bytes from it, at offset 2, or 3 from score
  // version 3 on. This has to happen before the prepared text is moved into the edit block, which
  // still holds the old one.
  if (isPageText(under) && cls == kClassText) {
    const int v = CurrentScoreVersion >= 3 ? 1 : 0;
    std::memcpy(editBuf2 + 2 + v, under + 2 + v, 4);
  }
  if (!QnzAdjust) {
    const int32_t orig = OrigBytes;
    intoEditBlock(editBuf2);
    OrigBytes = orig;
  }
  commitPlaced(s, p, true);
  return false;
}

// Sub-step 2.7: a prepared chord on an object adds notes to it.
void addToChord(PlaceState& s, const Press& p, int underRow) {
  const bool control = keyHeld(0x3B);
  // The pressed chord becomes the selection first if it was not. Its only note is selected at
  // once; among several the press picks one, and Control adds it to those selected.
  if (editrectn != underRow) {
    redrawSelection();
    selectRow(underRow);
    if (objectClass(editBlock[0]) == kClassNote) {
      const int channel = editChannel();
      if (noteCount(editBlock) == 1) {
        selectAllNotesInChord();
        DragClickLine = TabStave[channel] ? editBlock[5] >> 5 : noteLine(editBlock[5]);
      } else {
        pickNoteUnderPress(p, control);
      }
    }
  }
  if (!isChordOrRest(editBlock)) {
    refuse(s);
    return;
  }
  const int channel = editChannel();
  const int displacement = objectClass(editBlock[0]) == kClassNote ? staffDispForCrossStaffNotes(editBlock, channel) : 0;
  // A press exactly on a note head selects that note; anywhere else on the chord it adds a new
  // one.
  const int strict =
      objectClass(editBlock[0]) == kClassNote ? getNoteClickedStrict(p.x, p.y, channel, displacement, editBlock) : -1;
  if (strict >= 0) {
    if (control)
      selectNoteInChord(strict);
    else
      selectSingleNoteInChord(strict);
    takeBoxUnderPointer();
    editstave = currStave;
  } else {
    const int line = lineUnderPress(p, channel, displacement);
    bool used = false;
    // A string can sound only one note, so a string that already has one gets no other.
    if (TabStave[channel] && objectClass(editBlock[0]) == kClassNote)
      for (int i = 0; i < noteCount(editBlock); ++i) used = used || (editBlock[5 + i] >> 5) == line;
    if (!used) {
      // A rest becomes a chord: the five header bytes come from the prepared chord, and 0x04 gives
      // it a count of 0, so the note added next makes it 0x0C. OrigBytes stays the rest's length,
      // because the rest is what gets replaced.
      if (objectClass(editBlock[0]) == kClassRest) {
        const int32_t orig = OrigBytes;
        uint8_t* chord = editTemplate(kClassNote);
        std::memcpy(chord, editBuf2, 5);
        chord[0] = 0x04;
        editBlock = chord;
        editMode = kClassNote;
        OrigBytes = orig;
      }
      if (!appendNoteToEditBlock(noteByteFor(line, channel), channel)) return;
      // The third argument stores the undo state if this press has not done so yet; clearing the
      // flag keeps later updates of the same press from storing another.
      updateEditor(true, false, g_UndoStorageRequired, true, false);
      g_UndoStorageRequired = false;
      if (editstave >= 0) CScoreRenderer::RedrawStaffFullWidth(editstave);
    }
  }
  if (!QnzAdjust) {
    updateEditor(true, false, false, true, false);
  } else {
    applyEditing(true, false, -1, false);
  }
}

// Step 2: a press while a prepared object waits.
bool placePrepared(const int32_t* block, const Press& p, int32_t preparedLength) {
  if (!pageOpenForEdits()) return false;
  const int32_t length = preparedLength > 0 ? preparedLength : std::max<int32_t>(editBlockObjectLength(), 0);
  // prepareReplace kept nothing, so the prepared object is still in the edit block. It is copied
  // now because the loop below reads it from editBuf2.
  if (preparedLength <= 0 && editBlock) std::memcpy(editBuf2, editBlock, size_t(length));
  QnzCreate = false;
  PlaceState s;
  if (QnzAdjust) {
    for (int c : qnz::kDurations) s.durationChosen = s.durationChosen || QnzButtOn[c];
    // The grace button alone names no duration, so button 1 is pressed in to supply one.
    if (!s.durationChosen && QnzButtOn[qnz::kGrace]) {
      QnzButtOn[1] = true;
      s.durationChosen = true;
    }
  }
  if (selrectn < 0) {
    if (!QnzAdjust) {
      QnzCreate = true;
    } else if (s.durationChosen || QnzButtOn[qnz::kMultirest]) {
      // On empty space the keypad has no object to change, so a bare rest or one-note chord is
      // made as a start. The chord's note byte of 0 is filled from the press in commitPlaced, and
      // applyEditing adds what the buttons say.
      QnzCreate = true;
      static const uint8_t rest[2] = {0x05, 0xC0};
      static const uint8_t chord[6] = {0x0C, 0x00, 0x00, 0x00, 0x18, 0x00};
      if (QnzButtOn[qnz::kRest] || QnzButtOn[qnz::kMultirest])
        std::memcpy(editBuf2, rest, sizeof rest);
      else
        std::memcpy(editBuf2, chord, sizeof chord);
    }
  }
  if (outsideStave(p)) {
    Sound_SysBeep();
    return false;
  }
  s.pasteMany = g_PastingObject && nCuttingBlockEntries > 1;
  const int entries = g_PastingObject ? std::max<int32_t>(nCuttingBlockEntries, 1) : 1;
  // Read once before the loop, because placing an entry changes selrectn.
  const int underRow = selrectn;
  bool result = false;
  for (int j = 0; j < entries; ++j) {
    Press q = p;
    // Each entry keeps its distance from the press, stored in document units. Window y is negated,
    // so an entry 10 units lower adds 10 to docY and subtracts the converted distance from y.
    if (g_PastingObject && j < nCuttingBlockEntries) {
      q.x = p.x + int(CScoreRenderer::DocDToWindowD(cuttingBlockRelPos[j].dx));
      q.docX = p.docX + cuttingBlockRelPos[j].dx;
      q.docY = p.docY + cuttingBlockRelPos[j].dy;
      q.y = p.y - int(CScoreRenderer::DocDToWindowD(cuttingBlockRelPos[j].dy));
      // An entry that would land beyond the end of the stave is left out without a beep, and the
      // rest are still placed.
      if (currStave >= 0 && currStave < kDrawnStaves && dstavexen[currStave] > dstavexst[currStave] &&
          q.docX > dstavexen[currStave])
        continue;
    }
    s.before = editrectn;
    s.firstEntry = j == 0;
    const uint8_t* prepared = g_PastingObject && j < nCuttingBlockEntries && cuttingBlock[j] ? cuttingBlock[j] : editBuf2;
    // Several entries are inserted as new objects even when the press lies on one; only a single
    // object may replace it or join it.
    if (underRow < 0 || s.pasteMany) {
      // Sub-step 2.5: empty space.
      editrectn = -1;
      selrectn = -1;
      setInsertionPoint(q);
      intoEditBlock(prepared);
      if (!QnzAdjust) {
        const int cls = objectClass(editBlock[0]);
        if (cls == kClassText) {
          const int sub = objectSubtype(editBlock[0]);
          if (sub == 5 || sub == 6 || sub == 7 || sub == 8 || sub == 17 || sub == 25)
            AddSystemTextToPage(editBlock, q.docX, q.docY);
          else
            refuse(s);
          // Placing a text ends here whether it was accepted or refused; only a paste of many goes
          // on.
          placeobject = false;
          scoreframe::setOutputPtr();
          result = true;
          if (s.pasteMany) continue;
          return true;
        }
        if (cls == kClassGroup) {
          refuse(s);
          placeobject = false;
          continue;
        }
      }
          // With no row selected and the insertion point set, this prepares the block for a new
          // object at the press.
          if (seteditBlock(true) && QnzCreate) {
        commitPlaced(s, q, false);
      } else {
        refuse(s);
      }
      continue;
    }
    if (objectClass(prepared[0]) != kClassNote) {
      if (placeOnObject(s, q, objectLength(prepared), &result)) return result;
      continue;
    }
    addToChord(s, q, underRow);
  }
  (void)block;
  // A paste is good for one press, while a keypad object may go on waiting for further ones.
  if (g_PastingObject) {
    placeobject = false;
    g_PastingObject = false;
    scoreframe::setOutputPtr();
  }
  setQnzKeypad();
  return result;
}

// The copy of the selection a copying press inserts: a chord without its unselected notes.
void dropUnselectedNotes(uint8_t* chord) {
  // selectedNote describes the chord in the edit block, so the bytes passed must be that block or
  // a fresh copy of it. The flags are rewritten to match the shorter chord. With notes 0 and 2 of
  // three selected, two remain and the first byte becomes 0x14.
  const int n = noteCount(chord);
  int k = 0;
  uint8_t flags[32] = {};
  for (int i = 0; i < n; ++i)
    if (selectedNote[i]) {
      chord[5 + k] = chord[5 + i];
      flags[k++] = 1;
    }
  chord[0] = uint8_t((k << 3) | kClassNote);
  std::memcpy(selectedNote, flags, sizeof flags);
}

// Step 3: an Option press copies the selection.
bool copyByPress(const Press& p, int previous, int underRow) {
  if (!pageOpenForEdits()) return false;
  if (nedmults > 0) {
    Msgs_Report(0, kMsgSeveralSelected);
    return false;
  }
  // With nothing selected there is nothing to copy.
  if (previous < 0) return false;
  if (outsideStave(p) || currStave == -1) {
    Sound_SysBeep();
    return false;
  }
  redrawSelection();
  const bool chordSelected = editBlock && objectClass(editBlock[0]) == kClassNote;
  // A one-note chord counts as partial as well, so its copy follows the pointer's line and can
  // join another chord.
  const bool partial = chordSelected && (noteCount(editBlock) == 1 || !allNotesSelected(editBlock));
  if (underRow < 0) {
    // 3.3: the copy goes to the press.
    const int sourceChannel = editChannel();
    const int sourceStave = editstave;
    if (partial) {
      dropUnselectedNotes(editBlock);
      if (!keyHeld(0x37)) {
        const int saved = currStave;
        // getNoteLine is given no stave, so the source stave is made current for the call; the
        // line is then measured against the stave the notes come from.
        currStave = sourceStave >= 0 ? sourceStave : currStave;
        const int line = clampedLine(getNoteLine(p.x, p.y, sourceChannel, 0), sourceChannel);
        currStave = saved;
        const int shift = line - (TabStave[sourceChannel] ? editBlock[5] >> 5 : noteLine(editBlock[5]));
        for (int i = 0; i < noteCount(editBlock); ++i) {
          if (TabStave[sourceChannel])
            editBlock[5 + i] = uint8_t((editBlock[5 + i] & 0x1F) | (std::clamp((editBlock[5 + i] >> 5) + shift, 0, 7) << 5));
          else
            editBlock[5 + i] = uint8_t((editBlock[5 + i] & 0xE0) | std::clamp(noteLine(editBlock[5 + i]) + shift, 1, 31));
        }
        selectAllNotesInChord();
        if (!TabStave[sourceChannel] && (!noteBeamed(editBlock) || noteBeatCode(editBlock) > 4)) {
          const int voice = noteVoice(editBlock);
          const bool down = voice == 0 ? line >= 16 : voice != 2;
          if (down)
            editBlock[4] |= 0x20;
          else
            editBlock[4] &= uint8_t(~0x20);
        }
      }
    }
    // Without an edited row and with the insertion point set, the update adds a new object and the
    // source stays untouched.
    editrectn = -1;
    setInsertionPoint(p);
    if (!seteditBlock(true)) return false;
    editstave = currStave;
    updateEditor(false, true, g_UndoStorageRequired, true, false);
    g_UndoStorageRequired = false;
    if (objectClass(editBlock[0]) == kClassNote) handleNoteVoiceChange_NoteJoining();
    selrectn = editrectn;
    return false;
  }
  const uint8_t* under = rowObject(underRow);
  const int selectedClass = editBlock ? objectClass(editBlock[0]) : -1;
  if (selectedClass == kClassGroup || selectedClass == kClassText) {
    // 3.4: pasted at the object under the pointer; the cutting block is kept aside whole and put
    // back whole afterwards.
    uint8_t* keptEntries[kCuttingBlockEntries];
    CuttingBlockPos keptPos[kCuttingBlockEntries];
    int16_t keptRows[kCuttingBlockEntries];
    const int32_t keptCount = nCuttingBlockEntries;
    std::copy(std::begin(cuttingBlock), std::end(cuttingBlock), keptEntries);
    std::copy(std::begin(cuttingBlockRelPos), std::end(cuttingBlockRelPos), keptPos);
    std::copy(std::begin(cuttingBlockOrigBlockN), std::end(cuttingBlockOrigBlockN), keptRows);
    // The slots are emptied without clearing the block, so the entries kept aside are not touched
    // by the filling and clearing below.
    std::fill(std::begin(cuttingBlock), std::end(cuttingBlock), nullptr);
    nCuttingBlockEntries = 0;
    fillCuttingBlock();
    editstave = currStave;
    selectRow(underRow);
    pasteCuttingBlock();
    // The pasted object is in editrectn; it is loaded to become the edited one, with OrigBytes set
    // to its own length.
    const int32_t kept = selrectn;
    selrectn = editrectn;
    seteditBlock(true);
    selrectn = kept;
    OrigBytes = std::max<int32_t>(editBlockObjectLength(), 0);
    // The temporary entries must go before the kept ones return, or the clearing would hit those.
    clearCuttingBlock();
    std::copy(keptEntries, keptEntries + kCuttingBlockEntries, cuttingBlock);
    std::copy(keptPos, keptPos + kCuttingBlockEntries, cuttingBlockRelPos);
    std::copy(keptRows, keptRows + kCuttingBlockEntries, cuttingBlockOrigBlockN);
    nCuttingBlockEntries = keptCount;
    return false;
  }
  if (partial && under && objectClass(under[0]) == kClassNote) {
    // 3.5: notes added to the chord under the pointer.
    selectRow(underRow);
    const int channel = editChannel();
    const int displacement = staffDispForCrossStaffNotes(editBlock, channel);
    const int strict = getNoteClickedStrict(p.x, p.y, channel, displacement, editBlock);
    if (strict >= 0) {
      selectSingleNoteInChord(strict);
      redrawSelection();
      return false;
    }
    // The new note takes the pressed line, not the line of the copied note.
    const int line = lineUnderPress(p, channel, displacement);
    if (!appendNoteToEditBlock(noteByteFor(line, channel), channel)) return false;
    updateEditor(true, false, g_UndoStorageRequired, true, false);
    g_UndoStorageRequired = false;
    if (editstave >= 0) CScoreRenderer::RedrawStaffFullWidth(editstave);
    return false;
  }
  // 3.6: a compatible object is replaced by a copy of the selection.
  if (under && compatibleObjects(under, editBlock)) {
    uint8_t copy[5 + 32] = {};
    const int32_t length = std::min<int32_t>(std::max<int32_t>(editBlockObjectLength(), 0), int32_t(sizeof copy));
    // The copy is taken before selectRow loads the target over the edit block. Dropping unselected
    // notes also comes first, as the flags still belong to the source chord.
    std::memcpy(copy, editBlock, size_t(length));
    if (partial) dropUnselectedNotes(copy);
    selectRow(underRow);
    const int32_t orig = OrigBytes;
    intoEditBlock(copy);
    OrigBytes = orig;
    const int stave = editstave;
    updateEditor(true, false, g_UndoStorageRequired, true, false);
    g_UndoStorageRequired = false;
    if (stave >= 0)
      CScoreRenderer::RedrawStaffFullWidth(stave);
    else
      editorView().redrawRegion(crectx1 - 4, crecty1 - 4, crectx2 + 4, crecty2 + 4);
    return false;
  }
  // Nothing could be done with the pressed object, so the earlier selection is loaded again.
  selectRow(previous);
  Sound_SysBeep();
  return false;
}

}  // namespace

bool placingPress(int32_t* block) {
  const Press p = pressOf(block);
  // Both rows are read before the preparation below can change them.
  const int previous = editrectn;
  const int underRow = selrectn;
  const bool option = block[kClickButtons] == kClickAdjust;
  if (option) {
    // An Option press copies from the selection: the replace preparation loads the object under
    // the pointer only when the selection is a note, rest or other object of class 0 to 5.
    const bool groupOrText = editBlock && objectClass(editBlock[0]) >= kClassGroup;
    if (underRow >= 0 && !groupOrText) {
      const uint8_t* under = rowObject(underRow);
      if (under && (objectClass(under[0]) == kClassGroup || objectClass(under[0]) == kClassText)) {
        // A note copied onto a group or text is treated as a press on empty space, so copyByPress
        // inserts it there.
        selrectn = -1;
        setInsertionPoint(p);
      }
    }
    return copyByPress(p, previous, selrectn);
  }
  const int32_t prepared = prepareReplace(p);
  return placePrepared(block, p, prepared);
}

bool DoQnzEdit(int grid, int position) {
  // Positions 5 to 9 are the voice row, passed on as command -2. From 11 on the cell index is the
  // position less 10, so position 14 reads cell 4 of the grid; the other positions do nothing.
  if (position < 0 || position <= 4 || position == 10) return false;
  const bool voiceChange = position >= 5 && position <= 9;
  const int command = voiceChange ? -2 : keypadCommand(grid, position - 10);
  if (editrectn >= 0 && nedmults == 0) {
    g_UndoStorageRequired = true;
    applyEditing(true, voiceChange, command, false);
    placeobject = false;
    return false;
  }
  if (nedmults > 0) {
    // One undo state covers the whole list, so the flag is switched off before each edit in the
    // loop.
    updateUndoBuffer();
    currUndoStored = true;
    const int32_t kept = selrectn;
    for (int i = 0; i < nedmults; ++i) {
      if (editmultn[i] < 0) continue;
      selrectn = editmultn[i];
      if (!seteditBlock(true)) continue;
      g_UndoStorageRequired = false;
      applyEditing(true, voiceChange, command, true);
      if (MultSelAdjustment) {
        // The edit reports by how many entries it shifted the list and the index follows: after -1
        // at entry 3, the loop goes on with entry 3 again.
        i += MultSelAdjustment;
        MultSelAdjustment = 0;
      }
    }
    // Runs after all edits and before the list is tidied, since it needs the row of every edited
    // object.
    for (int i = 0; i < nedmults; ++i) {
      if (editmultn[i] < 0 || editmultn[i] >= drawndata.count) continue;
      const int stave = getdstave(editmultn[i]);
      recalcSlursTiesText(drawndata.rows[editmultn[i]].channel, stave < kDrawnStaves ? stave : -1);
    }
    // A list left with one entry becomes the single selection, with its object in the edit block
    // (an edit that removed entries may have made it so already).
    if (nedmults > 0) removeDeletedSelections();
    if (nedmults > 0) editrectn = -1;
    else if (editrectn >= 0) loadRow(editrectn);
    menuicon = 0;
    selrectn = kept;
    updateOutImage(false, true);
    // Into the temporary data file, as every edit stores its page: readers take that file first.
    storePageData(false, true, nullptr);
    setSaved(false);
    placeobject = false;
    currUndoStored = false;
    Window_ForceWholeRedraw(outputWin);
    return false;
  }
  // With nothing selected the press only prepares: QnzAdjust makes the next placing press read the
  // keypad buttons, and that press decides whether an object is created.
  PlaceObject();
  QnzAdjust = true;
  QnzCreate = false;
  QnzMode = grid;
  return false;
}

}  // namespace scoreinput
