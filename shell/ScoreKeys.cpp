// The score window's keys: a key applied to the single selection or to every object of the
// multiple selection, the key table, the deletion keys and the keys of performance mode.
#include <algorithm>
#include <cstring>

#include "document/EditBlock.h"
#include "document/EditCommit.h"
#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/ManuscriptFile.h"
#include "document/Neighbours.h"
#include "document/ObjectPlacing.h"
#include "document/PageStoreHooks.h"
#include "document/SameTime.h"
#include "document/ScoreEditorHooks.h"
#include "document/ScoreWindowHooks.h"
#include "document/StaveChannel.h"
#include "document/StavePositions.h"
#include "document/TupletCommands.h"
#include "document/UndoRing.h"
#include "pages/BatchReading.h"
#include "pages/PageData.h"
#include "pages/ScoreDeletion.h"
#include "platform/Time.h"
#include "platform/WindowDrag.h"
#include "platform/WindowLayer.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"
#include "render/PageRenderer.h"
#include "render/RhythmChecker.h"
#include "render/ScoreRenderer.h"
#include "shell/DispatcherHooks.h"
#include "shell/DragZoom.h"
#include "shell/ScannedLinks.h"
#include "shell/ScoreFrame.h"
#include "shell/ScoreInput.h"
#include "shell/ScoreInputHooks.h"
#include "shell/ScoreInputInternal.h"
#include "shell/Scrolling.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"

namespace scoreinput {

namespace {

// Tablature fret entry: the digits typed and the time of the last one (hundredths of a second).
char digitStr[3] = {};
uint32_t digitKeyTimer = 0;

// Keys that change the score or move the selection ask this first; scrolling, zooming, copying,
// playback and Escape work without it.
bool editable() { return !uneditable && !g_PerformanceMode; }
bool haveObjects() { return openScan.nObjectRects > 0; }

// Stores the changed edit block over the object it was loaded from. The first argument is true for
// replacing; the placing presses pass false there to insert a new object.
void commit() { updateEditor(true, false, true, true, false); }

// Bar 0 is the vertical one and bar 1 the horizontal one. A bar that does not exist is passed
// over.
void scrollBar(int which, int part) {
  ControlRef bar = outputWinData[which];
  if (bar) HandleScroll(outputWin, bar, part);
}

void scrollVerticalTo(bool bottom) {
  ControlRef bar = outputWinData[0];
  if (!bar) return;
  // The value is set before HandleScroll is called, because the thumb part carries no direction or
  // distance of its own.
  SetControl32BitValue(bar, bottom ? GetControl32BitMaximum(bar) : 0);
  HandleScroll(outputWin, bar, kPartThumb);
}

void redrawNow() { ScoreWindowUpdateNow(); }

// ---- step 5: the pages of performance mode ----

void showPerformancePage(int page, int from) {
  // Pages count from 1, so page 0, a page past NumPages and an empty document all leave the shown
  // page as it is.
  if (NumPages <= 0 || page < 1 || page > NumPages) return;
  if (NotEverSaved) scoredeletion::makeBackup(true, false);
  CloseScannedPageWindow();
  // The calls below take no page number and work from CurrentPage, so it has to be set before
  // them.
  CurrentPage = page;
  fillPageNum();
  setPTimeSig();
  redobarlinex = true;
  FirstRedraw = true;
  ReCalculateOutimageHeight(true);
  setupNewPageForPerformance(from);
}

// Expects the codes that outputKey2 has already folded together. A section on the shown page is
// tried first and the page turns only when there is none left. Going forward enters the new page
// at its first section, going back at its last. On the first or last page the key is still used
// up.
bool performancePageKey(int key) {
  switch (key) {
    case 0x19E:
      if (!setUpPerformanceParametersForCurrentPage(2) && CurrentPage < NumPages)
        showPerformancePage(CurrentPage + 1, 1);
      return true;
    case 0x19F:
      if (!setUpPerformanceParametersForCurrentPage(-2) && CurrentPage > 1) showPerformancePage(CurrentPage - 1, -1);
      return true;
    case 0x1E: showPerformancePage(1, 1); return true;
    case 0x18B: showPerformancePage(NumPages, -1); return true;
    default: return false;
  }
}

// ---- step 7: moving the selection along the page ----

bool counted(int row) {
  const uint8_t* o = rowObject(row);
  if (!o) return false;
  // 0x87 is the stave-position text. It can never be selected, but step still reads it to follow
  // the stave.
  if (o[0] == 0x80 || o[0] == 0x88 || o[0] == 0x90 || o[0] == 0x87) return false;
  // Only channels inside the InvisibleStave table are looked up; a row on channel 0 or beyond the
  // table is not hidden by it.
  const int c = drawndata.rows[row].channel;
  if (c > 0 && c < kChannelSlots && InvisibleStave[c]) return false;
  // Deleted groups and time signatures can still have rows, so they have to be passed over here.
  const int cls = objectClass(o[0]);
  if (cls == kClassGroup && groupKind(o) == kGroupDeleted) return false;
  if (cls == kClassTimeSig && timeSigDeleted(o)) return false;
  return true;
}

// Structure marks share the barline class but do not end a bar, so moves by bar must not stop at
// them.
bool isBarline(int row) {
  const uint8_t* o = rowObject(row);
  return o && objectClass(o[0]) == kClassBarline && !isStructureMark(o[0]);
}
bool isBarOrTime(int row) {
  const uint8_t* o = rowObject(row);
  return o && (isBarline(row) || objectClass(o[0]) == kClassTimeSig);
}
bool isStavePosition(int row) {
  const uint8_t* o = rowObject(row);
  return o && o[0] == 0x87;
}

// One step along the rows from `row` in direction `d`, moving `editstave` past stave-position
// texts; -1 past the first or last row.
int step(int row, int d) {
  // The row given is never tested itself. Starting at -1 going forward therefore tries row 0
  // first, and starting at drawndata.count going back tries the last row first.
  for (int r = row + d; r >= 0 && r < drawndata.count; r += d) {
    // Each stave-position row passed moves the stave by one. The inner max keeps the upper bound
    // from dropping below 0 when the page has no staves, which std::clamp does not allow.
    if (isStavePosition(r)) editstave = std::clamp(editstave + d, 0, std::max(0, ndstaves - 1));
    if (counted(r)) return r;
  }
  return -1;
}

// seteditBlock loads the row in selrectn, so selrectn is overwritten here; moveSelection puts the
// row under the pointer back afterwards.
void selectSingleRow(int row) {
  nedmults = 0;
  selrectn = row;
  editrectn = row;
  if (!seteditBlock(true)) return;
  if (objectClass(editBlock[0]) == kClassNote) {
    const int n = noteCount(editBlock);
    selectSingleNoteInChord(n - 1);
    const int c = drawndata.rows[row].channel;
    // Note bytes start at block byte 5. On tablature the top three bits are the string and the low
    // five the fret, so 0x43 is string 2, fret 3; on other staves the low five bits are the line.
    DragClickLine = TabStave[c] ? editBlock[5 + n - 1] >> 5 : noteLine(editBlock[5 + n - 1]);
    setKeypadVoice(noteVoice(editBlock));
  } else if (objectClass(editBlock[0]) == kClassRest) {
    setKeypadVoice(restVoice(editBlock));
  }
}

// Rows are listed in ascending order whichever way the selection was extended. Barlines and time
// signatures are left out, a full list takes no more rows, and a list of one becomes a single
// selection so that the edit block gets loaded.
void selectRange(int from, int to) {
  if (from > to) std::swap(from, to);
  nedmults = 0;
  for (int r = from; r <= to && nedmults < kMultipleSelectionEntries; ++r)
    if (counted(r) && !isBarOrTime(r)) editmultn[nedmults++] = int16_t(r);
  if (nedmults == 1) {
    selectSingleRow(editmultn[0]);
    return;
  }
  // A multiple selection has no edited row, and all note flags are set so that an edit reaches
  // whole chords.
  editrectn = -1;
  std::memset(selectedNote, 1, sizeof selectedNote);
}

bool moveSelection(int key) {
  if (!editable()) return false;
  // Command turns a key into its variant 0x20 higher, which the switch below treats as another
  // move: 0x18C becomes 0x1AC, a move by bar, and 0x19D becomes 0x1BD, an extension up to a
  // barline.
  if (keyHeld(0x37) && (key == 0x18C || key == 0x18D || key == 0x19C || key == 0x19D)) key += 0x20;
  const bool forward = key == 0x18A || key == 0x18D || key == 0x19D || key == 0x1AD || key == 0x1BD;
  const int d = forward ? 1 : -1;
  int start;
  if (nedmults > 0) {
    // The move starts from the end of the selection that lies in its direction: with rows 4, 7 and
    // 9 selected, forward starts at 9 and back at 4. The list is searched because its order is not
    // relied on.
    start = forward ? *std::max_element(editmultn, editmultn + nedmults) : *std::min_element(editmultn, editmultn + nedmults);
  } else if (editrectn >= 0) {
    start = editrectn;
  } else {
    start = forward ? 0 : drawndata.count;
  }
  // The row under the pointer and the old stave are noted now, since selecting and stepping change
  // both. The old box is redrawn before the selection moves and the new one after.
  const int32_t kept = selrectn;
  const int oldStave = editstave;
  redrawSelection();
  if (nedmults) redrawMultStaves();
  int shown = -1;
  switch (key) {
    case 0x18A: case 0x19A: case 0x18C: case 0x18D: {
      const int r = step(start, d);
      // At the end of the page the key counts as handled and the selection stays.
      if (r < 0) return true;
      selectSingleRow(r);
      shown = r;
      break;
    }
    case 0x19C: case 0x19D: {
      int r = start, last = -1;
      // Runs up to and including the next barline or time signature, or to the last row there is.
      // selectRange then drops the stopping row: from row 5 with a barline at row 9, rows 5 to 8
      // are selected.
      while ((r = step(r, d)) >= 0) {
        last = r;
        if (isBarOrTime(r)) break;
      }
      if (last < 0) return true;
      selectRange(start, last);
      shown = last;
      break;
    }
    case 0x1AC: case 0x1AD: {
      int r = start;
      // With the selection at row 11 right after a barline at row 10, a plain search back would
      // find row 10 and select row 11 again. Starting from row 10 finds the barline before it, say
      // row 4, and selects row 5.
      if (!forward) {
        // Control-Left passes the barline directly before the selection.
        const int before = step(start, -1);
        if (before >= 0 && isBarline(before)) r = before;
      }
      int bar = -1;
      while ((r = step(r, d)) >= 0)
        if (isBarline(r)) {
          bar = r;
          break;
        }
      // Going back with no earlier barline leaves -1, from which the step below reaches the first
      // selectable row of the page. Going forward there is no further bar, so nothing changes.
      if (bar < 0) {
        if (forward) return true;
        bar = -1;
      }
      const int first = step(bar, 1);
      if (first < 0) return true;
      selectSingleRow(first);
      shown = first;
      break;
    }
    case 0x1BC: case 0x1BD: {
      int r = start, last = -1;
      // Unlike 0x19C and 0x19D this runs on past time signatures, which selectRange still leaves
      // out of the list.
      while ((r = step(r, d)) >= 0) {
        last = r;
        if (isBarline(r) || isStavePosition(r)) break;
      }
      if (last < 0) return true;
      selectRange(start, last);
      shown = last;
      break;
    }
    default: return false;
  }
  selrectn = kept;
  takeBoxOfRow(shown);
  redrawSelection();
  ensureObjectVisible(shown, false, nullptr);
  const int stave = getdstave(shown);
  // Compared with the stave noted at the start, because step may have moved editstave already.
  if (stave < kDrawnStaves && stave != oldStave) {
    currStave = stave;
    editstave = stave;
    if (stave < pagenstaves) {
      // Aims the page-image strip at the left end and vertical middle of the new stave: top 200
      // and bottom 260 give 230.
      outimageDispx = pagestaves[stave].left;
      outimageDispy = (pagestaves[stave].top + pagestaves[stave].bottom) / 2;
    }
    if (outimageWin && !IsPseudoWindow(outimageWin)) Window_ForceWholeRedraw(outimageWin);
  }
  Window_ForceWholeRedraw(outputWin);
  return true;
}

// ---- step 8: Up and Down on a chord ----

bool upDown(int key) {
  // False lets the caller see that the key did nothing on an object that is not a chord; a chord
  // that may not be edited still uses the key up.
  if (!editBlockIsChord()) return false;
  if (!editable()) return true;
  const int channel = editChannel();
  const bool tab = TabStave[channel];
  const bool down = key == 0x18E || key == 0x1AE;
  // Seven lines and spaces make an octave. On tablature these two keys move by one string instead.
  const int stepSize = key == 0x1AE || key == 0x1AF ? 7 : 1;
  const int n = noteCount(editBlock);
  auto place = [&](int i) { return tab ? editBlock[5 + i] >> 5 : noteLine(editBlock[5 + i]); };
  // With Option, or with the plain keys on tablature, the selection moves from note to note inside
  // the chord and the notes stay where they are.
  if (keyHeld(0x3A) || (tab && stepSize == 1)) {
    if (n > 1) {
      int lo = -1, hi = -1;
      for (int i = 0; i < n; ++i)
        if (selectedNote[i]) {
          if (lo < 0) lo = i;
          hi = i;
        }
      const bool all = allNotesSelected(editBlock);
      int pick;
      // The choice wraps round: in a chord of four, Down from note 0 picks note 3 and Up from note
      // 3 picks note 0. With the whole chord selected, Down starts at the last note and Up at the
      // first.
      if (down)
        pick = all || lo < 0 ? n - 1 : (lo == 0 ? n - 1 : lo - 1);
      else
        pick = all || hi < 0 ? 0 : (hi == n - 1 ? 0 : hi + 1);
      selectSingleNoteInChord(pick);
      DragClickLine = place(pick);
    }
  } else {
    // The limits are taken over the whole chord, not only its selected notes, so a chord touching
    // the edge does not move that way at all.
    int lowest = 99, highest = -1;
    for (int i = 0; i < n; ++i) {
      lowest = std::min(lowest, place(i));
      highest = std::max(highest, place(i));
    }
    bool moved = false;
    if (!tab) {
      if ((down && lowest > 1) || (!down && highest < 31)) {
        for (int i = 0; i < n; ++i) {
          if (!selectedNote[i]) continue;
          const int line = std::clamp(place(i) + (down ? -stepSize : stepSize), 1, 31);
          editBlock[5 + i] = uint8_t((editBlock[5 + i] & 0xE0) | line);
        }
        moved = true;
      }
    } else if ((down && lowest > 0) || (!down && highest < StaveNumLines[channel] - 1)) {
      for (int i = 0; i < n; ++i) {
        if (!selectedNote[i]) continue;
        // Strings run from 0 to the stave's line count less one. The low five bits, the fret, stay
        // the same.
        const int string = place(i) + (down ? -1 : 1);
        editBlock[5 + i] = uint8_t((editBlock[5 + i] & 0x1F) | (string << 5));
      }
      moved = true;
    }
    if (moved) commit();
  }
  // For a longer multiple selection outputKey redraws once after its loop.
  if (nedmults < 2) {
    ensureObjectVisible(editrectn, false, nullptr);
    redrawSelection();
    redrawNow();
  }
  return true;
}

// ---- step 6: digits ----

bool digit(int key) {
  if (!editBlockIsChord() || !editable()) return false;
  const int channel = editChannel();
  // Shifted digits arrive as 0xB6 to 0xBD, so subtracting 0xB4 gives 2 to 9.
  const bool shifted = key >= 0xB4;
  const int d = shifted ? key - 0xB4 : key - 0x30;
  if (!TabStave[channel]) {
    // Digits are interval numbers on a normal stave, and an interval of 1 would be the note
    // itself.
    if (d < 2) return false;
    const int n = noteCount(editBlock);
    int lo = 99, hi = -1;
    for (int i = 0; i < n; ++i)
      if (selectedNote[i]) {
        lo = std::min(lo, noteLine(editBlock[5 + i]));
        hi = std::max(hi, noteLine(editBlock[5 + i]));
      }
    if (hi < 0) return false;
    const int line = shifted ? lo - (d - 1) : hi + (d - 1);
    if (line < 1 || line > 31) return false;
    // A line that already has a note in this chord takes no second one.
    for (int i = 0; i < n; ++i)
      if (noteLine(editBlock[5 + i]) == line) return false;
    if (!appendNoteToEditBlock(uint8_t(line), channel)) return false;
    commit();
    return true;
  }
  // Fret entry: a second digit within a second makes a two-digit fret.
  const uint32_t now = uint32_t(Time_Monotonic());
  int fret = d;
  if (now - digitKeyTimer <= 100 && digitStr[0]) {
    const int first = firstSelectedNoteInChord(editBlock);
    // The earlier digit is read back from the fret itself: 1 then 2 gives 12, and a quick 3 after
    // that gives 23. A result above 31 does not fit the five fret bits, so 3 then 5 gives plain
    // fret 5.
    const int previous = (editBlock[5 + first] & 0x1F) % 10;
    const int both = previous * 10 + d;
    if (both <= 31) fret = both;
  }
  digitStr[0] = char('0' + fret % 10);
  digitStr[1] = 0;
  digitKeyTimer = now;
  const int n = noteCount(editBlock);
  // All selected notes get the same fret and each keeps its string.
  for (int i = 0; i < n; ++i)
    if (selectedNote[i]) editBlock[5 + i] = uint8_t((editBlock[5 + i] & 0xE0) | fret);
  commit();
  return true;
}

// ---- step 3: Escape ----

void escape() {
  // Playback stops in any case. After that one press ends only the first state that applies, so
  // the selection is cleared only when no other state is active.
  if (PlayingMIDI(true)) StopMIDI();
  if (draggingObject) {
    draggingObject = 0;
    currUndoStored = true;
    // A cancelled drag is taken back through the undo store.
    if (canUndo()) undoUndoBuffer();
    Dragging = 0;
    DragTesting = 0;
  } else if (g_PerformanceMode) {
    performanceModeOff();
  } else if (placeobject) {
  } else if (g_CurrentBadBar >= 0) {
    g_CurrentBadBar = -1;
    redrawRhythmErrorWindow();
  } else {
    // The redraws take no arguments and work from the recorded selection, so they come before it
    // is cleared.
    if (nedmults) redrawMultStaves();
    nedmults = 0;
    if (editrectn >= 0) redrawSelection();
    editrectn = -1;
    menuicon = 0;
  }
  Window_ForceWholeRedraw(outputWin);
}

// ---- Control-A ----

void selectAll() {
  nedmults = 0;
  for (int r = 0; r < drawndata.count && nedmults < kMultipleSelectionEntries; ++r) {
    const uint8_t* o = rowObject(r);
    // Rows on channel 0 belong to no stave channel and stay out of the list.
    if (!o || excludedFromMultiple(r) || drawndata.rows[r].channel == 0) continue;
    editmultn[nedmults++] = int16_t(r);
  }
  if (nedmults == 1) {
    selectSingleRow(editmultn[0]);
  } else {
    editrectn = -1;
    std::memset(selectedNote, 1, sizeof selectedNote);
  }
  Window_ForceWholeRedraw(outputWin);
}

}  // namespace

bool outputKey(int key) {
  if (draggingObject && key != 0x1B) return false;
  bool done = false;
  // These keys are applied to every object in the list. All others go to outputKey2 once, which
  // deals with the list as a whole where it needs to.
  const bool multipleKey = key == 'X' || (key >= 0x30 && key <= 0x39) || (key >= 0xB6 && key <= 0xBD) ||
                           key == 0x18E || key == 0x18F || key == 8 || key == 0x7F;
  if (nedmults > 0 && multipleKey) {
    if ((key == 8 || key == 0x7F) && !editable()) return true;
    const int32_t kept = selrectn;
    // One undo state is stored before the loop, so a single undo takes back the change to all
    // objects.
    updateUndoBuffer();
    redrawMultStaves();
    for (int i = 0; i < nedmults; ++i) {
      if (editmultn[i] == -1) continue;
      // The note flags are shared by all chords, so they are set anew for each entry to make the
      // key act on the whole chord.
      selectAllNotesInChord();
      selrectn = editmultn[i];
      if (!seteditBlock(true)) continue;
      outputKey2(key);
    }
    // Slurs, ties and texts are worked out again only after every object has changed. This needs
    // the rows still in the list, so it comes before removeDeletedSelections. A row on no drawn
    // stave passes -1.
    for (int i = 0; i < nedmults; ++i) {
      if (editmultn[i] < 0 || editmultn[i] >= drawndata.count) continue;
      const int stave = getdstave(editmultn[i]);
      recalcSlursTiesText(drawndata.rows[editmultn[i]].channel, stave < kDrawnStaves ? stave : -1);
    }
    removeDeletedSelections();
    applyDocumentBorders(openScan);
    currUndoStored = false;
    if (key == 8 || key == 0x7F || key == 0x18) nedmults = 0;
    editrectn = -1;
    menuicon = 0;
    selrectn = kept;
    updateOutImage(false, true);
    // Into the temporary data file, as every edit stores its page: readers take that file first.
    storePageData(false, true, nullptr);
    setSaved(false);
    Window_ForceWholeRedraw(outputWin);
    redrawNow();
    viewpages::Viewpages_UpdateEditedFlag(CurrentPage);
    redrawRhythmErrorWindow();
    done = true;
  } else {
    // The count is read first because outputKey2 may change it. Cut on several objects only fills
    // the cutting block there; the second call with 0x7F then removes them through the loop above.
    const int multiple = nedmults;
    done = outputKey2(key);
    if (key == 0x18 && multiple >= 2) outputKey(0x7F);
  }
  if (done) setQnzKeypad();
  return done;
}

bool outputKey2(int key) {
  // Performance mode: during playback only Escape, 'P' and the page turns of playback count.
  if (g_PerformanceMode) {
    if (PlayingMIDI(true)) {
      if (key == 10414) key = 0x19E;
      else if (key == 10415) key = 0x19F;
      else if (key != 0x1B && key != 'P') return false;
    }
    // Many keys fold into the four codes performancePageKey knows. Any other key goes on to the
    // normal table, where editable() refuses the edits.
    switch (key) {
      case 0x18D: case 0x18E: case 0x18A: case 0x20: key = 0x19E; break;
      case 0x18F: case 0x18C: case 0x19A: key = 0x19F; break;
      case 0x1AD: case 0x1AE: case 0x1BE: key = 0x18B; break;
      case 0x1AF: case 0x1AC: case 0x1BF: key = 0x1E; break;
      default: break;
    }
    if (performancePageKey(key)) return true;
  }
  const bool selection = editrectn >= 0 || nedmults > 0;
  switch (key) {
    case 0x01:
      if (!editable() || !haveObjects()) return false;
      selectAll();
      return true;
    case 0x02:
      if (!editable()) return false;
      CreateRest(1);
      return true;
    case 0x03:
      if (!selection) return false;
      fillCuttingBlock();
      return true;
    case 0x16:
      if (!editable()) return false;
      pasteCuttingBlock();
      return true;
    case 0x19:
      if (!editable()) return false;
      redoUndoBuffer();
      return true;
    case 0x1A:
      if (!editable()) return false;
      undoUndoBuffer();
      return true;
    case 0x1B: escape(); return true;
    case 0x1E: scrollVerticalTo(false); return true;
    case 0x18B: scrollVerticalTo(true); return true;
    case 0x20: PlaybackCommand(0); return true;
    case 'X':
      if (!editBlockIsChord() || !editable()) return false;
      // Bit 0x20 of byte 4 is the stem direction, set for down, so pressing the key twice restores
      // the stem.
      editBlock[4] ^= 0x20;
      commit();
      return true;
    case 0x8C: ChangeZoomFactor(outputWin, g_DefaultZoomAdjustment); return true;
    case 0x18A: case 0x19A: return moveSelection(key);
    case 0x18C: case 0x18D:
      if (!selection) {
        scrollBar(1, key == 0x18C ? kPartArrowUp : kPartArrowDown);
        return true;
      }
      return moveSelection(key);
    case 0x19C: case 0x19D: case 0x1AC: case 0x1AD: case 0x1BC: case 0x1BD: return moveSelection(key);
    case 0x18E: case 0x18F:
      if (!selection) {
        scrollBar(0, key == 0x18E ? kPartArrowDown : kPartArrowUp);
        return true;
      }
      return upDown(key);
    // Without a selection these two do nothing, while the plain keys above scroll.
    case 0x1AE: case 0x1AF: return selection && upDown(key);
    case 0x19E: scrollBar(0, kPartPageDown); return true;
    case 0x19F: scrollBar(0, kPartPageUp); return true;
    default: break;
  }
  if ((key >= 0x30 && key <= 0x39) || (key >= 0xB6 && key <= 0xBD)) return digit(key);
  if (key >= 0x82 && key <= 0x89) {
    if (!editable() || editrectn < 0) return false;
    // 0x82 to 0x89 stand for tuplets of 2 to 9; 0x83 makes a triplet.
    CreateQuickTuplet(key - 0x80, 0, BracketTuplet);
    return true;
  }
  return outputKeyed(key);
}

bool outputKeyed(int key) {
  if (key != 8 && key != 0x7F && key != 0x18) return false;
  if (draggingObject || !haveObjects() || (editrectn < 0 && nedmults == 0)) return false;
  if (!editable()) return false;
  // Cut has to copy the objects before anything is removed.
  if (key == 0x18) fillCuttingBlock();
  // A multiple selection is not deleted here; outputKey calls again for each of its objects.
  if (editrectn < 0) return true;
  // When only some notes are selected the chord stays and loses just those. A chord with no note
  // flagged is deleted whole below.
  if (editBlockIsChord() && !allNotesSelected(editBlock)) {
    const int n = noteCount(editBlock);
    int k = 0;
    bool any = false;
    for (int i = 0; i < n; ++i) any = any || selectedNote[i];
    if (any) {
      updateUndoBuffer();
      uint8_t flags[32] = {};
      // The unselected notes close up towards the front. k never passes i, so no byte is
      // overwritten before it is read.
      for (int i = 0; i < n; ++i) {
        if (selectedNote[i]) continue;
        editBlock[5 + k] = editBlock[5 + i];
        flags[k++] = 0;
      }
      // The first byte holds the note count in its upper five bits and the class in the lower
      // three, so two remaining notes give 0x14.
      editBlock[0] = uint8_t((k << 3) | kClassNote);
      std::memcpy(selectedNote, flags, sizeof flags);
      updateEditor(true, false, false, nedmults == 0, false);
      if (k > 0) selectSingleNoteInChord(0);
      if (editstave >= 0) CScoreRenderer::RedrawStaff(editstave);
      return true;
    }
  }
  updateEditorDel(true, nedmults == 0, true);
  return true;
}

}  // namespace scoreinput
