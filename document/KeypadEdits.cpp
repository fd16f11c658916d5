/*
 * Turns keypad commands and button flags into changes of the object in the edit block and commits
 * them to the score. applyEditing handles one object: it converts between chord, rest and
 * multirest where asked, rewrites the bytes by class and commits through updateEditor. A voice
 * change splits the chord before that commit and joins alike chords after it; ties come last. The
 * routines share the editor's globals, above all editBlock, editrectn, OrigBytes and the multiple
 * selection, so a row inserted or removed has to be followed in them. The notecommands functions
 * change stored bytes in place instead.
 */
#include "document/KeypadEdits.h"

#include <algorithm>
#include <cstring>

#include "document/EditBlock.h"
#include "document/EditCommit.h"
#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/SameTime.h"
#include "document/StaveChannel.h"
#include "document/UndoRing.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"

namespace {

// Loads the edit block from `row`, keeping the row under the pointer.
bool loadRowForEdit(int row) {
  // seteditBlock takes its row from selrectn, so that is borrowed for the call and put back
  // whether or not the load succeeds.
  const int32_t kept = selrectn;
  selrectn = row;
  const bool loaded = seteditBlock(true);
  selrectn = kept;
  return loaded;
}

bool few() { return nedmults < 2; }

// A row outside the table or a channel outside the slots counts as ordinary notation, which keeps
// TabStave from being indexed out of range.
bool onTablature() {
  if (editrectn < 0 || editrectn >= drawndata.count) return false;
  const int c = drawndata.rows[editrectn].channel;
  return c >= 0 && c < kChannelSlots && TabStave[c];
}

int editChannel() { return editrectn >= 0 && editrectn < drawndata.count ? drawndata.rows[editrectn].channel : 0; }

// The lowest and highest selected note (all notes when all are selected).
void selectedRange(const uint8_t* chord, int* lo, int* hi) {
  const int n = noteCount(chord);
  *lo = -1;
  *hi = -1;
  for (int i = 0; i < n && i < 32; ++i)
    if (selectedNote[i]) {
      if (*lo < 0) *lo = i;
      *hi = i;
    }
  // With no flag set the range is the whole chord, 0 to n - 1.
  if (*lo < 0) {
    *lo = 0;
    *hi = n - 1;
  }
}


int pressedDots(int command) { return command == 5 ? 1 : command == 59 ? 2 : command == 58 ? 3 : -1; }

// The dots from the keypad: the pressed dot command, or with every flag (-1) the last of 5, 59,
// 58 that is on; -1 leaves the dots.
int dotsFromFlags(int command) {
  // A dot command whose button has just gone off yields 0, which removes the dots, while an
  // unrelated command yields -1 and leaves them alone.
  const int pressed = pressedDots(command);
  if (pressed > 0) return QnzButtOn[command] ? pressed : 0;
  if (command != -1) return -1;
  int dots = -1;
  for (int c : {5, 59, 58})
    if (QnzButtOn[c]) dots = pressedDots(c);
  return dots;
}

// The position in the table is the bit number: command 35 stands at index 3 and so owns bit 3,
// 0x08.
constexpr int kArticulations[7] = {6, 32, 7, 35, 36, 39, 34};  // bits 0 to 6 of byte 3
int articulationBit(int command) {
  for (int i = 0; i < 7; ++i)
    if (kArticulations[i] == command) return i;
  return -1;
}
int markOf(int command) { return command == 9 ? 1 : command == 8 ? 5 : command == 33 ? 6 : -1; }

// Position plus one is the stored accidental, so command 40 gives 4; 0 is kept for command 132,
// which clears the accidental.
constexpr int kAccidentalCommands[7] = {14, 13, 12, 40, 41, 42, 45};  // accidentals 1 to 7
int accidentalOf(int command) {
  for (int i = 0; i < 7; ++i)
    if (kAccidentalCommands[i] == command) return i + 1;
  return command == 132 ? 0 : -1;
}


// For a single object the marks and articulations are set from the button flags; in a multiple
// selection the command toggles them against what each chord already has, so chords that differ
// keep their other marks.
void editChord(int command, bool multiple) {
  uint8_t* o = editBlock;
  // Durations.
  for (int i = 0; i < 9; ++i) {
    const int c = qnz::kDurations[i];
    // The beat code sits in bits 2 to 5, so code 3 is written as 0x0C. Writing it also clears the
    // dots in bits 6 and 7, which is why an unchanged duration is skipped and why the dots are
    // handled afterwards.
    if (QnzButtOn[c] && noteBeatCode(o) != i) o[1] = uint8_t((o[1] & 0x03) | (i << 2));
  }
  // Dots.
  const int dots = dotsFromFlags(command);
  if (dots >= 0) o[1] = uint8_t((o[1] & 0x3F) | (dots << 6));
  // Marks and articulations.
  if (!multiple) {
    int mark = 0;
    if (QnzButtOn[8]) mark = 5;
    else if (QnzButtOn[33]) mark = 6;
    else if (QnzButtOn[9]) mark = 1;
    o[2] = uint8_t((o[2] & 0x1F) | (mark << 5));
    // Bit 7 belongs to the grace and cue state, not to the articulations, and has to survive the
    // rebuild.
    uint8_t articulations = o[3] & 0x80;
    for (int i = 0; i < 7; ++i)
      if (QnzButtOn[kArticulations[i]]) articulations |= uint8_t(1 << i);
    o[3] = articulations;
  } else if (command == 131) {
    o[2] &= 0x1F;
    o[3] &= 0x80;
  } else if (articulationBit(command) >= 0) {
    o[3] ^= uint8_t(1 << articulationBit(command));
  } else if (markOf(command) > 0) {
    const int mark = markOf(command);
    // Pressing the mark a chord already has removes it: command 8 on a chord with mark 5 writes 0,
    // on any other chord 5.
    o[2] = uint8_t((o[2] & 0x1F) | ((noteMark(o) == mark ? 0 : mark) << 5));
  }
  // Grace and cue notes, noteheads.
  if (command == qnz::kGrace) {
    const bool hadRhythm = !(o[4] & 0x04);
    o[4] ^= 0x04;
    if (hadRhythm) o[3] |= 0x80;
  } else if (command == qnz::kCue) {
    // On a grace chord the cue command switches over to cue by clearing bit 2 of byte 4; otherwise
    // it toggles bit 7 of byte 3.
    if (o[4] & 0x04) {
      o[4] &= uint8_t(~0x04);
      o[3] |= 0x80;
    } else {
      o[3] ^= 0x80;
    }
  } else if (command == 51) {
    o[4] = uint8_t((o[4] & ~3) | (noteHeadForm(o) == 0 ? 1 : 0));
  } else if (command == -1) {
    // Both bits are cleared and rebuilt from the flags: cue is bit 7 of byte 3 alone, grace is
    // that bit together with bit 2 of byte 4.
    o[3] &= 0x7F;
    o[4] &= uint8_t(~0x04);
    if (QnzButtOn[qnz::kGrace]) {
      o[3] |= 0x80;
      o[4] |= 0x04;
    }
    if (QnzButtOn[qnz::kCue]) o[3] |= 0x80;
    o[4] = uint8_t((o[4] & ~3) | (QnzButtOn[51] ? 1 : 0));
  }
  // Accidentals.
  if (!onTablature()) {
    int accidental = -1;
    if (accidentalOf(command) >= 0) {
      accidental = QnzButtOn[command] ? accidentalOf(command) : 0;
    } else if (command == -1) {
      for (int c : {40, 41, 14, 13, 12, 42, 45, 132})
        if (QnzButtOn[c]) accidental = accidentalOf(c);
    }
    if (accidental >= 0) {
      int lo = 0, hi = 0;
      selectedRange(o, &lo, &hi);
      // The accidental fills the top three bits of a note byte and the low five stay: accidental 5
      // on a byte of 0x10 gives 0xB0.
      for (int i = lo; i <= hi; ++i) o[5 + i] = uint8_t((o[5 + i] & 0x1F) | (accidental << 5));
    }
  }
}

void editRest(int command, bool multiple) {
  uint8_t* o = editBlock;
  if ((command == 54 || command == qnz::kMultirest) && QnzButtOn[command] && !restIsMultirest(o)) {
    // Only the voice in the top two bits of byte 1 is carried into the multirest; the dots and the
    // mark go.
    o[0] = 0x1D;
    o[1] &= 0xC0;
  }
  for (int i = 0; i < 8; ++i) {
    const int c = qnz::kDurations[i];
    if (!QnzButtOn[c]) continue;
    // The low six bits mean something else in a multirest, so they are cleared before the object
    // becomes a plain rest. Byte 0 then keeps its same-time bit and takes the code in bits 4 to 6:
    // code 3 without that bit gives 0x35.
    if (restIsMultirest(o)) o[1] &= 0xC0;
    o[0] = uint8_t((o[0] & 0x80) | (i << 4) | kClassRest);
  }
  if (!restIsMultirest(o)) {
    const int dots = dotsFromFlags(command);
    if (dots >= 0) o[1] = uint8_t((o[1] & ~3) | dots);
    if (!multiple)
      o[1] = uint8_t((o[1] & ~0x1C) | (QnzButtOn[9] ? 1 << 2 : 0));
    else if (command == 9)
      o[1] = uint8_t((o[1] & ~0x1C) | (((o[1] >> 2) & 7) == 1 ? 0 : 1 << 2));
    else if (command == 131)
      o[1] &= uint8_t(~0x1C);
  }
}

void editBeamsAndStem(int command, bool multiple) {
  uint8_t* o = editBlock;
  // Button 63 sets no bits of its own, but it counts here so that in a multiple selection it
  // clears the two beam bits; with none of the three on, those chords keep theirs.
  const bool any = QnzButtOn[61] || QnzButtOn[62] || QnzButtOn[63];
  if (!multiple || any) {
    o[4] &= 0x3F;
    if (QnzButtOn[61]) o[4] |= 0xC0;
    else if (QnzButtOn[62]) o[4] |= 0x40;
  }
  if (command == 69 || (multiple && command != 69 && QnzButtOn[69] && command == -1)) o[4] ^= 0x20;
  if (command == 129) o[4] &= 0x3F;
}

// The tie before the chord in the edit block: removed when one of its voice stands between it
// and the chord before, otherwise inserted in front of it.
void toggleTie() {
  const int chordRow = editrectn;
  const int channel = editChannel();
  const int voice = noteVoice(editBlock);
  int tieRow = -1;
  // The search passes over rows of other channels and ends at the previous chord, or at a stale
  // row, so a tie belonging to an earlier chord is not taken.
  for (int i = chordRow - 1; i >= 0; --i) {
    if (drawndata.rows[i].channel != channel) continue;
    const uint8_t* o = rowObject(i);
    if (!o || objectClass(o[0]) == kClassNote) break;
    if (o[0] == 0x96 && groupVoice(o) == voice) {
      tieRow = i;
      break;
    }
  }
  // Deleting or inserting the tie uses the same edit block, OrigBytes and page-image box as the
  // chord, so all of them are saved here and restored at the end.
  uint8_t chord[5 + 32];
  std::memcpy(chord, editBlock, sizeof chord);
  const int32_t chordBytes = OrigBytes;
  const int32_t box[4] = {pagedatax1, pagedatax2, pagedatay1, pagedatay2};
  if (tieRow >= 0) {
    editrectn = tieRow;
    updateEditorDel(g_UndoStorageRequired, few(), false);
    g_UndoStorageRequired = false;
    // This has to look for -1 entries before removeDeletedSelections drops them. The chord then
    // stands one row lower, at chordRow - 1.
    for (int i = 0; i < nedmults; ++i)
      if (editmultn[i] == -1) MultSelAdjustment = -1;
    removeDeletedSelections();
    editrectn = chordRow - 1;
  } else {
    uint8_t* tie = editTemplate(kClassGroup);
    tie[0] = 0x96;
    tie[1] = 0x01;
    tie[2] = uint8_t(voice << 6);
    tie[3] = 0x40;
    tie[4] = noteStemDown(chord) ? 0x8A : 0x0A;
    editBlock = tie;
    // A length of 0 marks the tie as a new object, and InsertBefore puts it in front of the chord
    // at editrectn.
    OrigBytes = 0;
    InsertBefore = true;
    pagedatax1 = pagedatax2 = box[1];
    updateEditor(false, false, g_UndoStorageRequired, few(), false);
    // The commit leaves editrectn on the tie. If it took row 12, a selected chord at 12 becomes
    // entry 13, the tie joins a multiple selection as 12, and editrectn moves on to 13.
    const int tieAt = editrectn;
    for (int i = 0; i < nedmults; ++i)
      if (editmultn[i] >= tieAt) ++editmultn[i];
    if (nedmults > 0 && nedmults < kMultipleSelectionEntries) editmultn[nedmults++] = int16_t(tieAt);
    editrectn = tieAt + 1;
  }
  editBlock = editTemplate(kClassNote);
  std::memcpy(editBlock, chord, sizeof chord);
  OrigBytes = chordBytes;
  pagedatax1 = box[0];
  pagedatax2 = box[1];
  pagedatay1 = box[2];
  pagedatay2 = box[3];
}

}  // namespace

// Nothing happens without an edited row and an edit block, or for classes other than note, rest
// and group. Command -1 applies the flags of all buttons instead of one pressed command.
void applyEditing(bool amend, bool voiceChange, int command, bool multiple) {
  if (editrectn < 0 || !editBlock) return;
  const int cls = objectClass(editBlock[0]);
  if (cls != kClassNote && cls != kClassRest && cls != kClassGroup) return;
  // 1. Groups are committed again (a tie or tuplet keeps its voice).
  if (cls == kClassGroup) {
    const int kind = groupKind(editBlock);
    updateEditor(amend, voiceChange && kind != kGroupTie && kind != kGroupTuplet, g_UndoStorageRequired, few(), false);
    return;
  }
  uint8_t* o = editBlock;
  // The flag already shows the state after the press: on with the rest command turns a chord into
  // a rest, off turns a rest into a chord.
  const bool restOn = QnzButtOn[qnz::kRest];
  // 3. A one-bar multirest.
  if (command == qnz::kMultirest && (cls == kClassNote || (cls == kClassRest && !restIsMultirest(o)))) {
    if (cls == kClassNote) {
      // A multirest is committed at the corresponding rest of every stave, so a chord becomes a
      // rest of its duration in its own stave first (one undo step with the multirest).
      uint8_t* r = editTemplate(kClassRest);
      // A rest has three bits for its duration, so chord code 8 is limited to 7; code 2 without
      // the same-time bit gives 0x25.
      r[0] = uint8_t((noteSameTime(o) ? 0x80 : 0) | (std::min(noteBeatCode(o), 7) << 4) | kClassRest);
      r[1] = uint8_t((QnzVoice & 3) << 6);
      editBlock = r;
      updateEditor(amend, !amend || voiceChange, g_UndoStorageRequired, few(), false);
      g_UndoStorageRequired = false;
      editBlock = o = editTemplate(kClassRest);
    }
    o[0] = 0x1D;
    o[1] = uint8_t((QnzVoice & 3) << 6);
    updateEditor(amend, !amend || voiceChange, g_UndoStorageRequired, few(), false);
    return;
  }
  bool chord = cls == kClassNote;
  // 4. The rest becomes a one-note chord.
  if (!restOn && command == qnz::kRest && cls == kClassRest && !restIsMultirest(o)) {
    // The note and rest templates are separate buffers, so the old rest can still be read through
    // `o` while the chord is filled in.
    uint8_t* n = editTemplate(kClassNote);
    const int duration = std::min(restBeatCode(o), 8);
    // One note in bits 3 to 7 and class 4 below them make 0x0C. The mark moves from bits 2 to 4 of
    // the rest's byte 1 to the top three bits of byte 2.
    n[0] = 0x0C;
    n[1] = uint8_t((restSameTime(o) ? 1 : 0) | (duration << 2) | (restDots(o) << 6));
    n[2] = uint8_t(((o[1] >> 2) & 7) << 5);
    n[3] = 0;
    n[4] = uint8_t(((QnzVoice & 3) << 3) | 0x20);
    n[5] = onTablature() ? 0 : 16;
    editBlock = o = n;
    updateEditor(amend, !amend || voiceChange, g_UndoStorageRequired, few(), false);
    g_UndoStorageRequired = false;
    chord = true;
  }
  // 5. The chord becomes a rest.
  if (restOn && command == qnz::kRest && chord) {
    uint8_t* r = editTemplate(kClassRest);
    const int duration = noteBeatCode(o);
    // Code 8 has no rest code, so two rests of code 7 (0x75) replace the chord, both with its
    // dots. The second goes in as a new object behind the first, its box a quarter inch to the
    // right: 75 pixels at 300 dpi.
    if (duration == 8) {
      r[0] = 0x75;
      r[1] = uint8_t(((QnzVoice & 3) << 6) | noteDots(o));
      editBlock = r;
      updateEditor(amend, true, g_UndoStorageRequired, few(), false);
      g_UndoStorageRequired = false;
      const int shift = openScan.scannedDpi / 4;
      pagedatax1 += shift;
      pagedatax2 += shift;
      OrigBytes = 0;
      InsertBefore = false;
      editBlock = r;
      r[0] = 0x75;
      updateEditor(false, true, false, few(), false);
      return;
    }
    const int mark = noteMark(o);
    r[0] = uint8_t((noteSameTime(o) ? 0x80 : 0) | (std::min(duration, 7) << 4) | kClassRest);
    r[1] = uint8_t(((QnzVoice & 3) << 6) | ((mark & 7) << 2 & 0x1C) | noteDots(o));
    editBlock = o = r;
    chord = false;
  }
  // `chord` follows the conversions above, so the choice rests on what the edit block holds now,
  // not on the class it came in with.
  if (chord)
    editChord(command, multiple);
  else
    editRest(command, multiple);
  // 8. Beams and stems.
  if (chord) editBeamsAndStem(command, multiple);
  // 9. Commit.
  if (chord && voiceChange && amend) handleNoteVoiceChange_NoteSplitting();
  // The split runs before this commit so that the unselected notes stay out of the voice change;
  // the join runs after it because it compares the stored voices.
  updateEditor(amend, voiceChange, g_UndoStorageRequired, few(), false);
  g_UndoStorageRequired = false;
  if (chord && voiceChange) handleNoteVoiceChange_NoteJoining();
  // 10. Ties.
  if (chord && editBlock && objectClass(editBlock[0]) == kClassNote &&
      (command == qnz::kTie || (command == -1 && QnzButtOn[qnz::kTie])))
    toggleTie();
}

void handleNoteVoiceChange_NoteSplitting() {
  if (!editBlock || objectClass(editBlock[0]) != kClassNote || onTablature() || editrectn < 0) return;
  const int n = noteCount(editBlock);
  int selected = 0;
  for (int i = 0; i < n; ++i) selected += selectedNote[i] ? 1 : 0;
  // With no note or every note selected the whole chord changes voice, so there is nothing to
  // split off.
  if (selected == 0 || selected == n) return;
  // 1. A copy of the chord and its note flags.
  uint8_t chord[5 + 32];
  std::memcpy(chord, editBlock, sizeof chord);
  uint8_t flags[32];
  std::memcpy(flags, selectedNote, sizeof flags);
  const int32_t fullLength = OrigBytes;
  const int chordRow = editrectn;
  // 2. The unselected notes become a chord after it.
  uint8_t* rest = editBlock;
  int k = 0;
  // Notes keep their order in both halves. From four notes with 1 and 2 selected, the new chord
  // gets notes 0 and 3 and byte 0 becomes 0x14, two notes of class 4.
  for (int i = 0; i < n; ++i)
    if (!flags[i]) rest[5 + k++] = chord[5 + i];
  rest[0] = uint8_t((k << 3) | kClassNote);
  OrigBytes = 0;
  InsertBefore = false;
  updateEditor(false, false, g_UndoStorageRequired, false, false);
  g_UndoStorageRequired = false;
  const int r = editrectn;
  // The new chord gets the page-image box of the row in front of it, the chord it was split from.
  if (r >= 1 && r < openScan.nObjectRects && r - 1 < openScan.nObjectRects)
    std::memcpy(openScan.objectRects[r], openScan.objectRects[r - 1], sizeof openScan.objectRects[r]);
  for (int i = 0; i < nedmults; ++i)
    if (editmultn[i] >= r) ++editmultn[i];
  editrectn = chordRow;
  // 3. The edit block keeps the selected notes and takes the keypad voice's stem.
  std::memcpy(editBlock, chord, sizeof chord);
  k = 0;
  for (int i = 0; i < n; ++i)
    if (flags[i]) editBlock[5 + k++] = chord[5 + i];
  editBlock[0] = uint8_t((k << 3) | kClassNote);
  // The kept notes are now numbered 0 to k - 1, so the old flags no longer fit and exactly those k
  // are set.
  std::memset(selectedNote, 0, sizeof selectedNote);
  std::fill(selectedNote, selectedNote + k, uint8_t(1));
  // The stored chord still has its full length, so the next commit must replace all of it with the
  // shorter one.
  OrigBytes = fullLength;
  if (QnzVoice == 1 || QnzVoice == 3)
    editBlock[4] |= 0x20;
  else
    editBlock[4] &= uint8_t(~0x20);
}

void handleNoteVoiceChange_NoteJoining() {
  if (!editBlock || objectClass(editBlock[0]) != kClassNote || onTablature() || editrectn < 0) return;
  const int channel = editChannel();
  int remembered = editrectn;
  // 1. The chords sounding together with the selection.
  auto isStop = [](const uint8_t* o) {
    const int cls = objectClass(o[0]);
    return (cls == kClassRest && (restIsMultirest(o) || !restSameTime(o))) || cls == kClassBarline || cls == kClassClef ||
           cls == kClassKeySig || cls == kClassTimeSig;
  };
  int first = editrectn, last = editrectn;
  {
    // The same-time bit ties a chord to the one before it. For chords A without it, B and C with
    // it and D without it, starting at B gives A to C; a start chord without the bit never looks
    // backwards.
    const uint8_t* o = rowObject(editrectn);
    bool take = o && noteSameTime(o);
    for (int i = editrectn - 1; i >= 0 && take; --i) {
      if (drawndata.rows[i].channel != channel) break;
      const uint8_t* p = rowObject(i);
      if (!p) continue;
      if (objectClass(p[0]) == kClassNote) {
        first = i;
        if (!noteSameTime(p)) break;
      } else if (isStop(p)) {
        break;
      }
    }
    for (int i = editrectn + 1; i < drawndata.count; ++i) {
      if (drawndata.rows[i].channel != channel) break;
      const uint8_t* p = rowObject(i);
      if (!p) continue;
      if (objectClass(p[0]) == kClassNote) {
        if (!noteSameTime(p)) break;
        last = i;
      } else if (isStop(p)) {
        break;
      }
    }
  }
  // 2. Join alike chords while anything changes.
  bool changed = true;
  // Each join moves bytes and rows, so the pointers and the range go stale and the scan starts
  // again. With alike chords at rows 5, 6 and 7, row 6 joins 5, then the former 7, now at 6, joins
  // 5 too.
  while (changed) {
    changed = false;
    for (int a = first; a <= last && !changed; ++a) {
      const uint8_t* p = rowObject(a);
      if (!p || objectClass(p[0]) != kClassNote) continue;
      for (int b = a + 1; b <= last && !changed; ++b) {
        const uint8_t* q = rowObject(b);
        if (!q || objectClass(q[0]) != kClassNote) continue;
        const bool alike = (p[3] & 0x80) == (q[3] & 0x80) && noteVoice(p) == noteVoice(q) &&
                           noteBeatCode(p) == noteBeatCode(q) && noteCrossStave(p) == noteCrossStave(q);
        // A chord holds at most 31 notes: chords that would hold more together stay apart.
        if (!alike || noteCount(p) + noteCount(q) > 31) continue;
        loadRowForEdit(a);
        const int n = noteCount(editBlock);
        // `q` points into the stored channel, so its notes are copied before updateEditor changes
        // that channel.
        for (int i = 0; i < noteCount(q); ++i) editBlock[5 + n + i] = q[5 + i];
        editBlock[0] = uint8_t(((n + noteCount(q)) << 3) | kClassNote);
        sortNotes(editBlock, 5, 4 + n + noteCount(q), 0);
        updateEditor(true, false, false, few(), false);
        // Row `b` lies behind `a`, so deleting it leaves the index of the joined chord unchanged.
        editrectn = b;
        updateEditorDel(false, few(), true);
        for (int i = 0; i < nedmults; ++i)
          if (editmultn[i] == -1) MultSelAdjustment = -1;
        removeDeletedSelections();
        --last;
        // The remembered row follows the deletion: with 6 joined into 5, a remembered 6 becomes 5
        // and a remembered 7 becomes 6.
        if (remembered == b)
          remembered = a;
        else if (remembered > b)
          --remembered;
        changed = true;
      }
    }
  }
  // 3. The remembered chord is the selection again.
  editrectn = remembered;
  loadRowForEdit(remembered);
}

namespace notecommands {

bool ToggleNoteVisibility(int row) {
  uint8_t* o = rowObject(row);
  if (!o || objectClass(o[0]) != kClassRest || restIsMultirest(o)) return false;
  // The undo step is stored only once a change is certain, and the flag lets a run over many rows
  // store just one.
  if (!currUndoStored) {
    updateUndoBuffer();
    currUndoStored = true;
  }
  o[1] ^= 0x20;
  return true;
}

bool AdjustNoteStaff(int row, int direction) {
  uint8_t* o = rowObject(row);
  if (!o || objectClass(o[0]) != kClassNote) return false;
  const int c = noteCrossStave(o);
  if (c == 3) return false;
  int next = c;
  // A move passes through 0, the chord's own stave: upwards, code 2 goes to 0, then 0 to 1, and 1
  // stays, which returns false. Code 3 is never changed.
  if (direction < 0) next = c == 1 ? 1 : c == 0 ? 1 : 0;
  if (direction > 0) next = c == 2 ? 2 : c == 0 ? 2 : 0;
  if (next == c) return false;
  if (!currUndoStored) {
    updateUndoBuffer();
    currUndoStored = true;
  }
  o[2] = uint8_t((o[2] & ~0x18) | (next << 3));
  if (g_MaintainNotePitches) updateNoteTailDirection(drawndata.rows[row].channel, drawndata.rows[row].offset);
  return true;
}

namespace {

template <typename F>
void forEachSelected(F apply) {
  // Clearing the flag on both sides gives each command an undo step of its own. The commands
  // passed in alter bytes without changing lengths, so the selected row numbers stay valid during
  // the loop.
  currUndoStored = false;
  if (nedmults > 0) {
    for (int i = 0; i < nedmults; ++i)
      if (editmultn[i] >= 0) apply(editmultn[i]);
  } else if (editrectn >= 0) {
    apply(editrectn);
  }
  currUndoStored = false;
  // The stored object changed behind the edit block, so a single selection is loaded again;
  // otherwise a later commit would write the old bytes back.
  if (nedmults == 0 && editrectn >= 0) loadRowForEdit(editrectn);
  editorView().redrawWhole();
}

}  // namespace

void ToggleNotesVisibility() { forEachSelected([](int row) { ToggleNoteVisibility(row); }); }

void AdjustNotesStaff(int direction) { forEachSelected([direction](int row) { AdjustNoteStaff(row, direction); }); }

}  // namespace notecommands
