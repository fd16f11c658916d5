/*
 * Runs the modeless list of scanned pages, in which row i of the list control stands for
 * ScanList[i], so a change to the order or number of one has to be matched in the other. The event
 * handler sorts events into window, wheel, mouse and key cases; a click becomes an item number,
 * which picks an action on the selected rows. Actions update the entries and their rows, then work
 * out again which buttons are enabled. currScan and ReadingPage are indexes into the same array,
 * so a reorder has to shift them too.
 */
#include "dialogs/PageListDlg.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/DialogFrame.h"
#include "document/PageListViewHooks.h"
#include "document/ScoreWindowHooks.h"
#include "host/windows/Windows.h"
#include "pages/PageList.h"
#include "platform/DialogHelpers.h"
#include "platform/MenuItems.h"
#include "platform/Msgs.h"
#include "reading/StaveFinding.h"
#include "records/PageStoreState.h"
#include "records/ReadingFlags.h"

namespace {

constexpr DialogItemIndex kShow = 1, kClose = 2, kTop = 3, kUpOne = 4, kUpFour = 5, kBottom = 6, kDownFour = 7,
                          kDownOne = 8, kList = 9, kMark = 10, kUnmark = 11, kDelete = 12, kSelectAll = 13,
                          kSelectRead = 14, kSelectUnread = 15, kSelectNone = 16;
constexpr int kTextUnits = 256;
constexpr int kListFont = 3;
constexpr UInt32 kUpArrowKey = 126, kDownArrowKey = 125;

// Made by Initialise and disposed of by Close, which sets it back to null.
ControlRef g_root = nullptr;

// Cells are filled with bytes, so each unit from 128 up becomes '?'; a character stored as a
// surrogate pair gives two.
std::string Narrow(const char16_t* text) {
  std::string out;
  for (; *text; ++text) out += *text < 128 ? char(*text) : '?';
  return out;
}

std::string MessageText(int number) {
  char16_t text[kTextUnits];
  UniLoadString(nullptr, number, text, kTextUnits);
  return Narrow(text);
}

void SetCell(ListHandle list, int column, int row, const std::string& text) {
  // A Cell holds the vertical part first, so row goes before column, the reverse of this
  // function's parameters.
  LSetCell(text.data(), int16_t(text.size()), Cell{int16_t(row), int16_t(column)}, list);
}

void SetMarkCell(ListHandle list, int row) {
  bool marked = (ScanList[row].flags & kScanMarkedForReading) != 0;
  SetCell(list, 2, row, MessageText(marked ? kListMarked : kListUnmarked));
}

// Rows come back in ascending order, so front() is the topmost and back() the lowest; callers rely
// on this. A null list gives an empty result.
std::vector<int> SelectedRows(ListHandle list) {
  std::vector<int> rows;
  if (!list) return rows;
  for (int row = 0; row < nScans; ++row) {
    Cell cell{int16_t(row), 0};
    // With false, LGetSelect tests just this cell instead of searching on for the next selected
    // one.
    if (LGetSelect(false, &cell, list)) rows.push_back(row);
  }
  return rows;
}

// Replaces the old selection, since rows that fail the test are deselected as well.
void SelectRows(ListHandle list, bool (*which)(int row)) {
  for (int row = 0; row < nScans; ++row) LSetSelect(which(row), Cell{int16_t(row), 0}, list);
}

// A selection is always a set of rows held in column 0.
void RowsInColumnZero(ListHandle list) {
  for (int row = 0; row < nScans; ++row) {
    // A click may select a cell in any column. If row 4 is selected in column 2, the selection
    // moves to column 0, where SelectedRows looks for it.
    bool any = false;
    for (int column = 0; column < 3; ++column) {
      Cell cell{int16_t(row), int16_t(column)};
      if (LGetSelect(false, &cell, list)) any = true;
    }
    for (int column = 0; column < 3; ++column) LSetSelect(any && column == 0, Cell{int16_t(row), int16_t(column)}, list);
  }
}

void Redraw() {
  if (!listDlg) return;
  SetPortDialogPort(listDlg);
  DrawDialog(listDlg);
}

// Index arithmetic of a move: where the entry lands, and how a page index that followed it changes.
int Landing(int from, int to) { return to > from ? to - 1 : to; }
// Gives the new index of an entry after the one at `from` has landed at `t`. Moving 1 to 3 shifts
// entries 2 and 3 down to 1 and 2; moving 3 to 1 shifts 1 and 2 up to 2 and 3. Indexes outside
// that span stay as they are.
int Follow(int index, int from, int t) {
  if (index == from) return t;
  if (from < index && t >= index) return index - 1;
  if (from > index && t <= index) return index + 1;
  return index;
}

void Mark(bool on) {
  for (int row : SelectedRows(listList)) {
    ScanList[row].flags &= ~kScanMarkedForReading;
    if (on) ScanList[row].flags |= kScanMarkedForReading;
    SetMarkCell(listList, row);
  }
  Redraw();
  updateScanned();
  updateListGrey(listDlg, listList);
}

void Delete() {
  std::vector<int> rows = SelectedRows(listList);
  if (rows.empty()) return;
  bool unread = std::any_of(rows.begin(), rows.end(), [](int row) { return ScanList[row].state <= kScanReadIntoScore; });
  if (unread && Msgs_ReportErrorR(kListDeleteQuestion) != 1) return;
  // The page being read stays: its task reads from its entry until it ends.
  int reading = ReadingThread != 0 ? int(ReadingPage) : -1;
  if (reading >= 0 && std::find(rows.begin(), rows.end(), reading) != rows.end()) {
    Msgs_Report(0, kListPageBeingRead);
    // Deselecting the row is what spares it, because the loop below deletes whatever is still
    // selected.
    LSetSelect(false, Cell{int16_t(reading), 0}, listList);
  }
  Hourglass_On();
  LSetDrawingMode(false, listList);
  // The selection is read afresh on each pass, since deleting a row renumbers those beneath it and
  // an earlier list of rows would be out of date.
  for (std::vector<int> left = SelectedRows(listList); !left.empty(); left = SelectedRows(listList)) {
    int row = left.front();
    LDelRow(1, int16_t(row), listList);
    // Rows below the deleted one move up by one. With page 5 being read and rows 2 and 3 selected,
    // the first pass makes it 4; old row 3 is now row 2, and the second pass makes it 3.
    if (reading > row) ReadingPage = --reading;
    removeScanned(row, false);
  }
  // Drawing was off so that the rows did not repaint one by one; it has to be on again before the
  // redraw.
  LSetDrawingMode(true, listList);
  LAutoScroll(listList);
  Redraw();
  Hourglass_Off();
  updateScanned();
  updateListGrey(listDlg, listList);
  ScoreWindowRedraw();
}

void Initialise() {
  g_root = SetEditTextControls(listDlg, SInt16(kPageListDialog));
  CentreDialog(listDlg);
  listList = CreateList(listDlg, kList, 3, 0, true);
  if (listList) {
    // Fills the rows and selects the current page, so the buttons greyed below already match a
    // selection.
    MakeListDlg(listDlg, listList, false, true);
    Rect view;
    GetListViewBounds(listList, &view);
    Point size{};
    size.v = 16;
    // The three columns share the width of the view equally.
    size.h = int16_t((view.right - view.left) / 3);
    LCellSize(size, listList);
  }
  updateListGrey(listDlg, listList);
  MakeStaticTextControls(listDlg);
  ShowWindow(GetDialogWindow(listDlg));
}

// Both handles are set to null once disposed of, so a second call skips them. The controls go
// before the dialog that holds them.
void Close() {
  if (g_root) {
    DisposeControl(g_root);
    g_root = nullptr;
  }
  if (listList) {
    LDispose(listList);
    listList = nullptr;
  }
  CloseModelessDialog(&listDlg);
}

void Move(int row, int to) { MoveScan(listDlg, listList, row, to); }

// The move buttons work on a single row: r is -1 when none or several are selected, and the move
// is skipped.
void Item(DialogItemIndex item, bool twice, Point where, EventModifiers modifiers) {
  std::vector<int> rows = SelectedRows(listList);
  int r = rows.size() == 1 ? rows.front() : -1;
  switch (item) {
    case kShow: ListDlgOK(); break;
    // This disposes of the list, so nothing after it in this call may use listList.
    case kClose: ListDlgCancel(); break;
    case kTop: if (r >= 0) Move(r, 0); break;
    case kUpOne: if (r >= 0) Move(r, r - 1); break;
    case kUpFour: if (r >= 0) Move(r, std::max(r - 4, 0)); break;
    case kBottom: if (r >= 0) Move(r, nScans); break;
    // The target is a slot in front of a row, counted before the entry is taken out, hence r + 5
    // to go down four: from row 3, slot 8 becomes row 7. Down one likewise passes r + 2.
    case kDownFour: if (r >= 0) Move(r, std::min(r + 5, int(nScans))); break;
    case kDownOne: if (r >= 0) Move(r, r + 2); break;
    case kMark: Mark(true); break;
    case kUnmark: Mark(false); break;
    case kDelete: Delete(); break;
    case kSelectAll:
    case kSelectRead:
    case kSelectUnread:
    case kSelectNone:
      SelectRows(listList, item == kSelectAll      ? [](int) { return true; }
                           : item == kSelectRead   ? [](int row) { return ScanList[row].state >= kScanReadIntoScore; }
                           : item == kSelectUnread ? [](int row) { return ScanList[row].state < kScanReadIntoScore; }
                                                   : [](int) { return false; });
      Redraw();
      updateListGrey(listDlg, listList);
      break;
    case kList:
      LClick(where, modifiers, listList);
      // Has to follow LClick directly, as both branches below read the selection from column 0.
      RowsInColumnZero(listList);
      if (twice)
        ListDlgOK();
      else
        updateListGrey(listDlg, listList);
      break;
    default: break;
  }
}

}  // namespace

bool MakeListDlg(DialogRef dialog, ListHandle list, bool clear, bool selectCurrent) {
  if (!dialog || !list) return false;
  LSetDrawingMode(false, list);
  // A count of 0 makes the List Manager delete all rows, and their selection with them.
  if (clear) LDelRow(0, 0, list);
  ListBounds data{};
  GetListDataBounds(list, &data);
  // Adds just the rows that are missing. A list longer than nScans is not shortened here unless
  // `clear` is true.
  if (data.bottom < nScans) LAddRow(int16_t(nScans - data.bottom), int16_t(data.bottom), list);
  for (int row = 0; row < nScans; ++row) {
    SetCell(list, 0, row, Narrow(ScanList[row].name));
    int state = ScanList[row].state;
    // States outside 0 to 4 have no text to look up and leave the cell empty.
    SetCell(list, 1, row, state >= 0 && state <= 4 ? MessageText(kListStateTexts[state]) : std::string());
    SetMarkCell(list, row);
  }
  if (selectCurrent && nScans > 0) {
    // Falls back to the first row when currScan names no entry.
    int row = currScan >= 0 && currScan < nScans ? int(currScan) : 0;
    LSetSelect(true, Cell{int16_t(row), 0}, list);
    LAutoScroll(list);
  }
  LSetDrawingMode(true, list);
  if (dialog == listDlg) Redraw();
  return true;
}

// Moves the entry at `from` into the slot before row `to`, where `to` equal to nScans means the
// end. With A B C D E, moving 1 to slot 4 lands B at 3 and gives A C D B E; a currScan of 2 (C)
// becomes 1.
void MoveScan(DialogRef dialog, ListHandle list, int from, int to) {
  if (from < 0 || from >= nScans) return;
  to = std::clamp(to, 0, int(nScans));
  // The slots on either side of the entry are where it already is.
  if (to == from || to == from + 1) return;
  nDodgyPages = 0;
  int t = Landing(from, to);
  // Copied out first, because the shift below overwrites its place.
  ScanListEntry moved = ScanList[from];
  if (t > from)
    std::move(ScanList + from + 1, ScanList + t + 1, ScanList + from);
  else
    std::move_backward(ScanList + t, ScanList + from, ScanList + from + 1);
  ScanList[t] = moved;
  int current = currScan >= 0 ? Follow(currScan, from, t) : int(currScan);
  currScan = current;
  // A page being read follows its entry, as it does when the list is sorted.
  if (ReadingThread != 0) ReadingPage = Follow(ReadingPage, from, t);
  if (list) {
    // MakeListDlg selects the row that currScan names, so it is pointed at the moved entry for
    // that call and then put back. The moved row thus stays selected, ready for another move.
    currScan = t;
    MakeListDlg(dialog, list, true, true);
    currScan = current;
  }
  updateScanned();
  updateListGrey(dialog, list);
}

void updateListGrey(DialogRef dialog, ListHandle list) {
  if (!dialog) return;
  std::vector<int> rows = SelectedRows(list);
  size_t n = rows.size();
  // Used below where n is 1, so it is then the one selected row. At the top the up buttons are
  // grey, at the bottom the down buttons; a list of one row greys both groups.
  int r = n ? rows.back() : -1;
  for (DialogItemIndex item : {kMark, kUnmark, kDelete, kSelectNone}) EnableControlYesNo(GetDlgItem(dialog, item), n > 0);
  EnableControlYesNo(GetDlgItem(dialog, kShow), n == 1);
  for (DialogItemIndex item : {kTop, kUpOne, kUpFour}) EnableControlYesNo(GetDlgItem(dialog, item), n == 1 && r > 0);
  for (DialogItemIndex item : {kBottom, kDownFour, kDownOne})
    EnableControlYesNo(GetDlgItem(dialog, item), n == 1 && r < nScans - 1);
  updateSelPageIcons();
}

void ListDlgOK() {
  std::vector<int> rows = SelectedRows(listList);
  // With several rows selected, the topmost page is shown.
  if (!rows.empty()) displayScanned(rows.front());
}

void ListDlgCancel() { Close(); }

OSStatus ListDlgProc(EventHandlerCallRef, EventRef event, void*) {
  // Events can still arrive when there is no dialog; they are passed on.
  if (!listDlg) return eventNotHandledErr;
  UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    if (kind == kEventWindowInitialise) {
      Initialise();
      return noErr;
    }
    if (kind == kEventWindowClose) {
      Close();
      return noErr;
    }
    return CommonDialogEvent(listDlg, event, ListDlgOK, ListDlgCancel);
  }
  if (cls == kEventClassMouse && kind == kEventMouseWheelMoved) {
    SInt32 delta = 0;
    // Axis starts at 1, the vertical axis, so a wheel event without that parameter still counts as
    // vertical.
    UInt32 modifiers = 0, axis = 1;
    GetEventParameter(event, kEventParamMouseWheelAxis, typeUInt32, nullptr, sizeof axis, nullptr, &axis);
    if (axis != kEventMouseWheelAxisY || !listList) return eventNotHandledErr;
    GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof delta, nullptr, &delta);
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    LScroll(int16_t(-delta * ((modifiers & optionKey) ? 10 : 1)), 0, listList);
    return noErr;
  }
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    bool twice = false;
    DialogItemIndex item = DialogItemHit(listDlg, event, &twice);
    if (item == 0) return eventNotHandledErr;
    if (item == kDialogClickConsumed) return noErr;
    Point where{};
    UInt32 modifiers = 0;
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    // GlobalToLocal converts for the current port, so the dialog's port has to be set first;
    // LClick expects local coordinates.
    SetPortDialogPort(listDlg);
    GlobalToLocal(&where);
    Item(item, twice, where, EventModifiers(modifiers));
    return noErr;
  }
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat)) {
    UInt32 code = 0;
    GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
    // The list gets the arrow keys first. If it does not take one, the key goes on to the common
    // dialog handling like the others.
    if ((code == kUpArrowKey || code == kDownArrowKey) && HandleListKey(listDlg, listList, int(code), kListFont)) {
      updateListGrey(listDlg, listList);
      return noErr;
    }
    return CommonDialogEvent(listDlg, event, ListDlgOK, ListDlgCancel);
  }
  return eventNotHandledErr;
}

void OpenListDlg() {
  // Holds the address of listList, not its value, because Initialise creates the list later; a
  // null ends the array.
  ListHandle* lists[] = {&listList, nullptr};
  OpenModelessDialog(&listDlg, kPageListDialog, ListDlgProc, DialogEvents::List, lists);
}
