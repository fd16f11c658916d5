// The score window's presses: selecting objects and chord notes, extending a multiple selection,
// the pop-up menus of the score and of a stave's instrument button, adding a note to a chord by a
// double press and starting the drags. Placing and copying by a press: shell/ScorePlacing.cpp.
#include "shell/ScoreInput.h"

#include <cstring>
#include <string>

#include "dialogs/InstSetupDlg.h"
#include "document/EditBlock.h"
#include "document/EditCommit.h"
#include "document/EditorCommandHooks.h"
#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/Neighbours.h"
#include "document/SameTime.h"
#include "document/StaveChannel.h"
#include "document/StavePositions.h"
#include "document/UndoRing.h"
#include "host/menus/Menus.h"
#include "platform/Gfx.h"
#include "platform/Keyboard.h"
#include "platform/Msgs.h"
#include "platform/WindowDrag.h"
#include "platform/WindowLayer.h"
#include "reading/ReadingTask.h"
#include "records/DrawnRecords.h"
#include "records/PageStoreState.h"
#include "records/ReadingGlobals.h"
#include "records/ScoreDocument.h"
#include "render/ScoreRenderer.h"
#include "shell/DispatcherHooks.h"
#include "shell/DragZoom.h"
#include "shell/Preferences.h"
#include "shell/ScoreFrame.h"
#include "shell/ScoreInputHooks.h"
#include "shell/ScoreInputInternal.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"
#include "shell/WindowTable.h"

namespace scoreinput {

// Number of the menu last popped up: 1 for the stave instrument menu, otherwise the id given to
// popUpScoreMenu. MenuSelected uses it to route a choice.
int lastmenuopen = 0;
// Exists only while staveInstrumentPopUp is running, which builds and disposes it for each press;
// null at other times.
MenuRef stinstMenu = nullptr;

bool keyHeld(int key) { return Kbd_KeyDown(key); }

// Barlines, time signatures and text of subtype 16 can be selected singly but do not join a
// multiple selection. A row without an object counts as excluded too.
bool excludedFromMultiple(int row) {
  const uint8_t* o = rowObject(row);
  if (!o) return true;
  const int cls = objectClass(o[0]);
  return cls == kClassBarline || cls == kClassTimeSig || (cls == kClassText && objectSubtype(o[0]) == 16);
}

bool loadRow(int row) {
  // seteditBlock takes its row from selrectn, so the row under the pointer is swapped out for the
  // call and put back whether or not the load succeeded.
  const int32_t kept = selrectn;
  selrectn = row;
  const bool loaded = seteditBlock(true);
  selrectn = kept;
  return loaded;
}

// Works from the stored box, so code that moves the selection calls it once before replacing the
// box and once after.
void redrawSelection() { drawObjectSel(editcrectx1, editcrecty1, editcrectx2, editcrecty2); }

void takeBoxUnderPointer() {
  editcrectx1 = crectx1;
  editcrecty1 = crecty1;
  editcrectx2 = crectx2;
  editcrecty2 = crecty2;
}

void takeBoxOfRow(int row) {
  // A row outside the table leaves the previous box in place.
  if (row < 0 || row >= drawndata.count) return;
  const DrawnRow& r = drawndata.rows[row];
  editcrectx1 = r.x0;
  editcrectx2 = r.x1;
  editcrecty1 = r.y0;
  editcrecty2 = r.y1;
}

bool editBlockIsChord() { return editrectn >= 0 && editBlock && objectClass(editBlock[0]) == kClassNote; }

int editChannel() {
  // Channel 0 is the answer when no single object is selected.
  if (editrectn < 0 || editrectn >= drawndata.count) return 0;
  return drawndata.rows[editrectn].channel;
}

int clampedLine(int line, int channel) {
  // Tablature lines count from 0, so on six lines a value of 7 becomes 5. Other staves use 1 to
  // 31, the range that fits five bits with 0 left out: 0 becomes 1 and 40 becomes 31.
  if (channel >= 0 && channel < kChannelSlots && TabStave[channel]) {
    const int lines = StaveNumLines[channel];
    return line < 0 ? 0 : line > lines - 1 ? lines - 1 : line;
  }
  return line < 1 ? 1 : line > 31 ? 31 : line;
}

uint8_t noteByteFor(int line, int channel) {
  if (channel >= 0 && channel < kChannelSlots && TabStave[channel]) return uint8_t(line << 5);
  return uint8_t(line);
}

// Adds the note to editBlock in place and leaves it as the only selected note. The caller must
// hold a chord in editBlock and commit the change with updateEditor afterwards.
bool appendNoteToEditBlock(uint8_t noteByte, int channel) {
  const int n = noteCount(editBlock);
  // The note count holds at most 31 notes; a 32nd would wrap it to none.
  if (n >= 31) {
    Sound_SysBeep();
    return false;
  }
  editBlock[5 + n] = noteByte;
  // The count sits above the low three bits of the first byte, so adding 8 raises it by one and
  // leaves those bits alone: with three notes, 24 plus the low bits becomes 32 plus the same.
  editBlock[0] = uint8_t(editBlock[0] + 8);
  deselectAllNotesInChord();
  // Set before the sort, which is handed selectedNote so that the mark can follow the note to its
  // new place.
  selectedNote[n] = 1;
  const bool tab = channel >= 0 && channel < kChannelSlots && TabStave[channel];
  // The range includes its last index. With three notes in bytes 5 to 7 the new one is byte 8, and
  // n is still 3, so 5 + n names it.
  sortNotes(editBlock, 5, 5 + n, tab ? 1 : 0, selectedNote);
  return true;
}

namespace {

// A bit within the button word, tested with a mask rather than by equality.
constexpr int kMenuPress = 2;
// Icon numbers of the instrument buttons start here: button 0 is icon 4.
constexpr int kStaveMenuIcon = 4;

// Shared precondition for selecting, menus, chord editing and object drags: the page has object
// boxes, is not locked against editing and is not in performance mode.
bool pageEditable() { return openScan.nObjectRects > 0 && !uneditable && !g_PerformanceMode; }

std::u16string message(int number) {
  char16_t text[256] = {};
  Msgs_Lookup(number, text, 256);
  return text;
}

void appendItem(MenuRef menu, const std::u16string& text) {
  CFStringRef string = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.data()),
                                                    CFIndex(text.size()));
  AppendMenuItemTextWithCFString(menu, string, 0, 0, nullptr);
  // The string was created here and so must be released here; CFRelease does not accept null.
  if (string) CFRelease(string);
}

// Pops up menu `id` of the score window at the pointer and sends the chosen command.
bool popUpScoreMenu(int id) {
  // A menu already in the menu list is reused, and only otherwise loaded from its resource.
  MenuRef menu = GetMenuHandle(MenuID(id));
  if (!menu) menu = GetMenu(int16_t(id));
  if (!menu) return false;
  // Position -1 puts the menu in the list without a title in the menu bar, which PopUpMenuSelect
  // needs.
  InsertMenu(menu, -1);
  POINT p{};
  GetGCursorPos(&p);
  CancelDrag();
  // Selecting blocks until the menu closes. The flag makes setOutputPtr keep the default pointer
  // meanwhile.
  menuopen = true;
  lastmenuopen = id;
  GFX_SetDefaultPtr();
  const SInt32 chosen = PopUpMenuSelect(menu, int16_t(p.y), int16_t(p.x), 0);
  menuopen = false;
  if (chosen != 0) {
    // The result packs the menu id in the high word and the item in the low word: item 3 of menu
    // 209 is 13697027. The id is looked up again because the choice may come from a submenu.
    MenuRef from = GetMenuHandle(MenuID(chosen >> 16));
    host::SendMenuItemCommand(from ? from : menu, MenuItemIndex(chosen & 0xFFFF));
  }
  return true;
}

// Step 2: the pop-up of a stave's instrument button.
bool staveInstrumentPopUp(int32_t* block, int icon) {
  const int button = icon - kStaveMenuIcon;
  const int staves = openScan.scoreStaves;
  if (button < 0 || button >= kMaxInstrumentButtons || staves < 2) return false;
  CreateNewMenu(MenuID(0), 0, &stinstMenu);
  if (!stinstMenu) return false;
  const std::u16string title = message(722);
  CFStringRef titleString = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(title.data()),
                                                         CFIndex(title.size()));
  SetMenuTitleWithCFString(stinstMenu, titleString);
  if (titleString) CFRelease(titleString);
  for (int c = 1; c < staves && c < kChannelSlots; ++c) {
    std::u16string name(StaveInstrument[c], std::char_traits<char16_t>::length(StaveInstrument[c]) < kStaveNameUnits
                                                   ? std::char_traits<char16_t>::length(StaveInstrument[c])
                                                   : kStaveNameUnits);
    // A channel without a name is listed by its number, so no item is blank.
    if (name.empty()) {
      const std::string digits = std::to_string(c);
      name = message(376) + message(615) + std::u16string(digits.begin(), digits.end());
    }
    appendItem(stinstMenu, name);
  }
  appendItem(stinstMenu, message(621));
  appendItem(stinstMenu, message(765));
  const int own = buttstave[button];
  if (own >= 1 && own < staves) SetItemMark(stinstMenu, MenuItemIndex(own), 0x13);
  int before = 0, after = 0;
  // Counts the buttons of the same group before and after this one; the neighbours need channels
  // of their own on either side.
  for (int b = button - 1; b >= 0 && buttgroup[b] == buttgroup[button]; --b) ++before;
  for (int b = button + 1; b < ninstbutts && b < kMaxInstrumentButtons && buttgroup[b] == buttgroup[button]; ++b)
    ++after;
  // Leaves room for those neighbours. With staves at 5 and one button on each side, items 1 and 4
  // are disabled and 2 and 3 stay open. The button's present channel is never disabled.
  for (int k = 1; k < staves; ++k)
    if ((k <= before || k >= staves - after) && k != own) DisableMenuItem(stinstMenu, MenuItemIndex(k));
  // Pending drawing is finished first, because the menu call below blocks.
  ScoreWindowUpdateNow();
  menuopen = true;
  // Makes MenuSelected pass the choice to HandleStInstMenu.
  lastmenuopen = 1;
  CancelDrag();
  GFX_SetDefaultPtr();
  POINT p{};
  GetGCursorPos(&p);
  const SInt32 chosen = PopUpMenuSelect(stinstMenu, int16_t(p.y), int16_t(p.x), 0);
  const int item = chosen & 0xFFFF;
  const int last = staves + 1;
  if (item == last) {
    OpenInstSetupDlgOnStave(own);
  } else if (item > 0) {
    int32_t words[8] = {};
    // The choice is handed on counted from 0, and HandleStInstMenu adds the 1 back. The words
    // after it are -1, meaning no deeper choice. Item 0, when nothing was picked, never gets here.
    words[1] = item - 1;
    words[2] = -1;
    words[3] = -1;
    words[4] = -1;
    MenuSelected(words, nullptr);
  }
  DisposeMenu(stinstMenu);
  stinstMenu = nullptr;
  menuopen = false;
  (void)block;
  return true;
}

// Step 3: a menu press or double press on the score.
enum class ScoreMenu { None, Menu209, Menu218, Dialog };

// Does more than classify: for the dialog classes it opens the dialog itself before returning
// Dialog, so call it only once per press.
ScoreMenu actionFor(const uint8_t* o) {
  const int cls = objectClass(o[0]);
  const int sub = objectSubtype(o[0]);
  switch (cls) {
    case kClassBarline: return ScoreMenu::Menu218;
    case kClassClef: OpenObjectDialog(0); return ScoreMenu::Dialog;
    case kClassKeySig: OpenObjectDialog(4); return ScoreMenu::Dialog;
    case kClassTimeSig: OpenObjectDialog(2); return ScoreMenu::Dialog;
    case kClassRest:
      if (restIsMultirest(o)) {
        OpenObjectDialog(5);
        return ScoreMenu::Dialog;
      }
      return ScoreMenu::Menu209;
    case kClassText:
      if (sub == 0 || sub == 1 || (sub >= 4 && sub <= 10) || sub == 12 || sub == 17 || (sub >= 20 && sub <= 25)) {
        OpenTextEditDlg();
        return ScoreMenu::Dialog;
      }
      if (sub == 14) {
        OpenChordDiagramDlg();
        return ScoreMenu::Dialog;
      }
      if (sub == 15) {
        OpenFingeringDlg();
        return ScoreMenu::Dialog;
      }
      return ScoreMenu::Menu209;
    default: return ScoreMenu::Menu209;
  }
}

// Step 5.1: the object under the pointer becomes the single selection.
bool selectSingle(int x, int y, bool command) {
  const uint8_t* old = editrectn >= 0 ? rowObject(editrectn) : nullptr;
  const bool oldChord = old && objectClass(old[0]) == kClassNote;
  if (!command) redrawSelection();
  // Command on a chord keeps the notes already picked, so that toggleNoteInChord below can add to
  // them or take from them.
  if (!(command && oldChord)) deselectAllNotesInChord();
  // The row is recorded before the load, so a false result can leave editrectn on the new row with
  // the box unchanged.
  editrectn = selrectn;
  if (currStave == -1 || !seteditBlock(true)) return false;
  if (objectClass(editBlock[0]) == kClassNote) {
    const int channel = editChannel();
    const int displacement = staffDispForCrossStaffNotes(editBlock, channel);
    const int note = getNoteClicked(x, y, channel, displacement, editBlock);
    if (note < 0) {
      // A press inside the chord's box but on none of its notes takes the whole chord.
      selectAllNotesInChord();
    } else {
      // Remembers the line of the pressed note for a drag that may follow. Tablature reads it from
      // the top three bits, matching noteByteFor.
      DragClickLine = TabStave[channel] ? editBlock[5 + note] >> 5 : noteLine(editBlock[5 + note]);
      if (command)
        toggleNoteInChord(note, editBlock);
      else
        selectSingleNoteInChord(note);
    }
  }
  takeBoxUnderPointer();
  return true;
}

// Step 5.2: Shift or Command extend the multiple selection.
void extendMultiple(bool shift, bool command) {
  const int pressed = selrectn;
  // The existing single selection becomes the first member, unless its class is excluded.
  if (nedmults == 0 && editrectn >= 0 && !excludedFromMultiple(editrectn)) editmultn[nedmults++] = int16_t(editrectn);
  if (shift && !command) {
    int lo = pressed, hi = pressed;
    if (nedmults > 0) {
      lo = hi = editmultn[0];
      for (int i = 0; i < nedmults; ++i) {
        lo = std::min<int>(lo, editmultn[i]);
        hi = std::max<int>(hi, editmultn[i]);
      }
    }
    auto append = [](int from, int to) {
      for (int r = from; r <= to && nedmults < kMultipleSelectionEntries; ++r)
        if (!excludedFromMultiple(r)) editmultn[nedmults++] = int16_t(r);
    };
    // Only rows beyond the present range are added. With rows 4 and 7 selected, pressing 10 adds
    // 8, 9 and 10, pressing 2 adds 2 and 3, and pressing 5 adds nothing.
    if (pressed < lo) append(pressed, lo - 1);
    if (pressed > hi) append(hi + 1, pressed);
  } else {
    int at = -1;
    for (int i = 0; i < nedmults; ++i)
      if (editmultn[i] == pressed) at = i;
    if (at >= 0) {
      // Closes the gap so that the first nedmults entries stay contiguous.
      for (int i = at; i + 1 < nedmults; ++i) editmultn[i] = editmultn[i + 1];
      --nedmults;
    } else if (nedmults < kMultipleSelectionEntries && (nedmults == 0 || !excludedFromMultiple(pressed))) {
      // An excluded class gets in only as the sole entry, which the code below turns into a single
      // selection.
      editmultn[nedmults++] = int16_t(pressed);
    }
  }
  if (nedmults >= 2) {
    editrectn = -1;
    std::memset(selectedNote, 1, sizeof selectedNote);
    redrawMultStaves();
    return;
  }
  int row = pressed;
  if (nedmults == 1) {
    redrawMultStaves();
    nedmults = 0;
    // Clearing the count leaves the array intact, so the remaining row can still be read.
    row = editmultn[0];
  }
  editrectn = row;
  // The remaining row need not be the one under the pointer, so its block and box are fetched by
  // row number.
  loadRow(row);
  selectAllNotesInChord();
  takeBoxOfRow(row);
}

// Step 6: a double press on the selected chord.
void doublePressOnChord(int x, int y) {
  if (!pageEditable() || !editBlockIsChord()) return;
  const int channel = editChannel();
  const int displacement = staffDispForCrossStaffNotes(editBlock, channel);
  // On a note the double press selects the whole chord; beside the notes it adds one at the
  // pressed line.
  if (getNoteClickedStrict(x, y, channel, displacement, editBlock) >= 0) {
    selectAllNotesInChord();
    takeBoxUnderPointer();
    redrawSelection();
    return;
  }
  // The line is measured on the stave where the notes are drawn, displacement included, but
  // limited by the rules of the chord's own channel.
  const int line = clampedLine(getNoteLine(x, y, channel + displacement, 0), channel);
  if (!appendNoteToEditBlock(noteByteFor(line, channel), channel)) return;
  // Taken before updateEditor runs, so that the redraw goes to the stave that was edited.
  const int stave = editstave;
  updateEditor(true, false, g_UndoStorageRequired, true, false);
  if (stave >= 0) editorView().redrawStaffFullWidth(stave);
}

// Step 7: a drag starts.
bool dragStart(int32_t* block, int x, int y) {
  const bool command = keyHeld(0x37);
  // In mode 0 a plain drag moves the page and Command selects; in other modes the two are swapped.
  const bool selectGesture = OutputDragMode == 0 ? command : !command;
  // Without the test for 0 or more, a press on empty paper would count as selected, since selrectn
  // and editrectn are both -1 when nothing is selected.
  const bool onSelected = selrectn >= 0 && (selrectn == editrectn || ObjectSelectedRow(selrectn));
  const bool selection = editrectn >= 0 || nedmults > 0;
  if (selectGesture && !onSelected && pageEditable()) {
    Drag_SetHandlers([] { MultSeldragupdate(); }, [] { MultSeldragend(); });
    DragSel = 1;
    const EditorView& view = editorView();
    // Both corners start at the press, so the rectangle is empty until the pointer moves.
    Dragmx = Dragmx2 = int32_t(view.windowToDocumentX(x));
    Dragmy = Dragmy2 = int32_t(view.windowToDocumentY(y));
    placeobject = false;
    return false;
  }
  // In mode 0 a plain drag that starts on an object moves objects as long as something is
  // selected; the page moves only when this test fails.
  if ((OutputDragMode == 0 || selectGesture) && selrectn >= 0 && selection && pageEditable()) {
    StartObjectDrag(block);
    return false;
  }
  if (selectGesture) return false;
  Drag_SetHandlers([] { DragOutputUpdate(); }, [] { DragOutputEnd(); });
  POINT p{};
  GetGCursorPos(&p);
  Dragmx = x;
  // Click y is negative below the window's top, while the page drag works in pixels counted
  // downwards.
  Dragmy = -y;
  if (!DraggingPage) Window_ForceWholeRedraw(outputWin);
  DraggingPage = 1;
  placeobject = false;
  return false;
}

}  // namespace

// A row of -1 matches when there is no single selection, so callers check for a real row first.
bool ObjectSelectedRow(int row) {
  if (row == editrectn) return true;
  for (int i = 0; i < nedmults; ++i)
    if (editmultn[i] == row) return true;
  return false;
}

bool outputClicked(int32_t* block) {
  if (!block) return false;
  // 1.
  if (g_PerformanceMode) return true;
  // A selection rectangle is still being drawn, so further presses are ignored until it ends.
  if (DragSel) return false;
  const int x = block[kClickX], y = block[kClickY], buttons = block[kClickButtons], icon = block[kClickIcon];
  const bool command = keyHeld(0x37), shift = keyHeld(0x38);
  if (nedmults && buttons != kClickAdjust && selrectn >= 0 && !command && !shift) {
    // A plain press on an object gives up the multiple selection before anything else looks at it.
    // Adjust presses and presses with Command or Shift keep it.
    redrawMultStaves();
    nedmults = 0;
  }
  if (draggingObject || NumPages <= 0 || UpdateTQWVToolbarStatus(x + outputHScroll, -y)) return false;
  g_UndoStorageRequired = true;
  editorView().setDrawingOrigin();
  menuicon = 0;
  const bool menuPress = (buttons & kMenuPress) != 0;
  // 2.
  if (icon == currStave + kStaveMenuIcon && icon >= kStaveMenuIcon && openScan.nObjectRects > 0 && !uneditable &&
      !placeobject && !g_PerformanceMode) {
    // Kept for HandleStInstMenu, which works out from it which button the choice belongs to.
    menuicon = icon;
    if (buttons == kClickDouble) {
      const int button = icon - kStaveMenuIcon;
      if (button < kMaxInstrumentButtons) OpenInstSetupDlgOnStave(buttstave[button]);
      return false;
    }
    if (!menuPress) return false;
    return staveInstrumentPopUp(block, icon);
  }
  // 3.
  if (icon == -1 && (menuPress || buttons == kClickDouble) && pageEditable()) {
    // Over empty paper the general menu 209 is used.
    ScoreMenu menu = ScoreMenu::Menu209;
    if (selrectn >= 0) {
      redrawSelection();
      // Set before seteditBlock, and the old box was redrawn before this, so the selection moves
      // to the object before its menu or dialog appears.
      editrectn = selrectn;
      seteditBlock(true);
      nedmults = 0;
      takeBoxUnderPointer();
      redrawSelection();
      menu = editBlock ? actionFor(editBlock) : ScoreMenu::None;
      if (menu == ScoreMenu::Dialog) g_QuickEdit = true;
    }
    // A double press opens a menu only on a barline. On a chord it falls through to step 6, where
    // it can add a note.
    if (menu == ScoreMenu::Menu218 || (menu == ScoreMenu::Menu209 && menuPress))
      return popUpScoreMenu(menu == ScoreMenu::Menu218 ? 218 : 209);
  }
  // 4.
  if (!inoutput) scoreframe::enterOutput();
  if ((buttons == kClickSingle && placeobject) || buttons == kClickAdjust) return placingPress(block);
  // 5.
  if (buttons == kClickSingle) {
    if (!pageEditable() || selrectn < 0) {
      // A press on empty paper keeps the selection and only refreshes the keypad.
      setQnzKeypad();
      return false;
    }
    // Command on the object already selected, or with nothing selected, stays a single selection,
    // so that Command can toggle notes within one chord.
    const bool single = (nedmults == 0 && (selrectn == editrectn || editrectn < 0)) || (!command && !shift);
    if (single) {
      if (!selectSingle(x, y, command)) return false;
    } else {
      if (currStave == -1) return false;
      extendMultiple(shift, command);
      // extendMultiple has already redrawn the staves of a multiple selection, and there is no
      // single box to draw.
      if (nedmults >= 2) {
        setQnzKeypad();
        return false;
      }
    }
    redrawSelection();
    // Remembered for later edits of this object; doublePressOnChord redraws this stave.
    editstave = currStave;
    setQnzKeypad();
    return false;
  }
  // 6.
  if (buttons == kClickDouble) {
    doublePressOnChord(x, y);
    return false;
  }
  // 7.
  if (buttons == kClickDragStart || buttons == kClickDragStartOption) return dragStart(block, x, y);
  return false;
}

void MenuSelected(int32_t* block, void* data) {
  if (lastmenuopen == 1) HandleStInstMenu(block, data);
  if (lastmenuopen == 2) HandleReadPosMenu(block, data, 0);
}

void HandleStInstMenu(int32_t* block, void*) {
  const int staves = openScan.scoreStaves;
  // The pop-up sends -1 in words 2 to 4, so its choices always pass this test, including the entry
  // after the last channel.
  if (block[1] == staves - 1 && block[2] >= 0 && (block[3] == -1 || (block[2] >= 8 && block[4] == -1))) return;
  const int button = menuicon - kStaveMenuIcon;
  if (button < 0 || button >= kMaxInstrumentButtons) return;
  // The undo state is stored before the channels move, so that it holds the arrangement from
  // before the change.
  updateUndoBuffer();
  // Word 1 counts from 0 and channels from 1: item 3 arrives as 2 and becomes channel 3 again.
  shiftStaveChannels(buttstave[button], block[1] + 1);
  Window_ForceWholeRedraw(outputWin);
  currUndoStored = false;
}

void HandleReadPosMenu(int32_t* block, void*, int i) {
  // The choice sits one word after offset i. On page 3 of 5 the choices 0 to 3 read into page 6,
  // 2, 4 or 3; any other value starts no reading.
  switch (block[i + 1]) {
    case 0: readPage = NumPages + 1; break;
    case 1: readPage = CurrentPage - 1; break;
    case 2: readPage = CurrentPage + 1; break;
    case 3: readPage = CurrentPage; break;
    default: return;
  }
  readingtask::ReadManuscript(currScan, true);
}

}  // namespace scoreinput

