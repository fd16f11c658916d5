/*
 * Shows the score's staves as a list, one row for each, and lets the user rename, add, delete and
 * reorder them. Row r stands for channel r + 1, since channel 0 holds the titles, and currInst
 * carries a row number to the instruments dialog. Change and Add only set currInst and open that
 * dialog; its processInstDlgAction alters the score and refills this list. Deletion works on
 * g_Document here: undo copy, reduction to structure marks, rotation past the end, lower count. A
 * move reorders the names alone. After a change of selection or rows, updateInstSetupGrey must run
 * so that the buttons match.
 */
#include "dialogs/InstSetupDlg.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/DialogFrame.h"
#include "dialogs/InstDlg.h"
#include "document/EditorState.h"
#include "document/ScoreMemory.h"
#include "records/PageRecord.h"
#include "document/ScoreWindowHooks.h"
#include "document/StaveChannel.h"
#include "document/StavePositions.h"
#include "document/UndoRing.h"
#include "host/windows/Windows.h"
#include "platform/DialogHelpers.h"
#include "platform/MenuItems.h"
#include "platform/Msgs.h"
#include "records/ReadingFlags.h"
#include "records/ScoreDocument.h"
#include "render/ScoreText.h"

namespace {

constexpr int kTextUnits = 256;
constexpr int kListFont = 3;
constexpr int kEmphasisedFont = 1;
constexpr UInt32 kUpArrowKey = 126, kDownArrowKey = 125;

// Set in Initialise and disposed of in Close.
ControlRef g_root = nullptr;
// The stave channel an instrument button asked the dialog to open on (0: none).
int g_openOnChannel = 0;

// Stave channels in use, the titles channel included.
int channelCount() { return std::clamp(OpenPageChannelCount(), 1, kScoreChannels); }
// Five channels give four rows, 0 to 3, for channels 1 to 4.
int rowCount() { return channelCount() - 1; }

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A surrogate pair is joined into one code point and its second unit skipped: 0xD834 0xDD1E
    // gives 0x10000 + 0xD000 + 0x11E = 0x1D11E, written as four bytes. A surrogate without its
    // partner becomes the replacement character U+FFFD.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Unlike the lists of the instruments dialog, this one is not limited to a single row, so each row
// is tested by itself. The result is in ascending order: the front is the topmost selected row,
// the back the lowest.
std::vector<int> SelectedRows(ListHandle list) {
  std::vector<int> rows;
  if (!list) return rows;
  ListBounds data{};
  GetListDataBounds(list, &data);
  for (int row = 0; row < data.bottom; ++row) {
    Cell cell{int16_t(row), 0};
    if (LGetSelect(false, &cell, list)) rows.push_back(row);
  }
  return rows;
}

void Redraw() {
  if (!instsetupDlg) return;
  SetPortDialogPort(instsetupDlg);
  DrawDialog(instsetupDlg);
}

// Index arithmetic of a move: where the name lands, and how a row that followed it changes.
int Landing(int from, int to) { return to > from ? to - 1 : to; }
// Here t is the final position, as Landing gives it. A move from 1 to t = 3 turns index 1 into 3,
// 2 into 1 and 3 into 2, while 0 and 4 stay.
int Follow(int index, int from, int t) {
  if (index == from) return t;
  if (from < index && t >= index) return index - 1;
  if (from > index && t <= index) return index + 1;
  return index;
}

// Adding or deleting a stave while a page is read would put the page's hand-over out of step
// with the score: refused with a word why.
bool RefusedWhileReading() {
  if (ReadingThread == 0) return false;
  Msgs_Report(0, kInstStavesWhileReading);
  return true;
}

// Step 2 of a deletion: the channel keeps only its structure marks, and its page starts follow.
void CompactToStructureMarks(ScoreDocument& doc, int ch) {
  uint8_t* area = doc.manuscriptArea[ch];
  if (!area) return;
  const int32_t length = doc.manuscriptPtr[ch];
  const int rows = std::min(doc.NumPages + 1, kMaxPages + 1);
  // The old starts are copied before the walk, because pageStart is overwritten on the way.
  // Comparing with the live values could match a start that has already been moved.
  std::vector<int32_t> starts(size_t(rows) + 1);
  for (int p = 1; p <= rows; ++p) starts[size_t(p)] = doc.pageStart(p, ch);
  int32_t from = 0, to = 0;
  auto followStarts = [&](int32_t oldOffset, int32_t newOffset) {
    for (int p = 1; p <= rows; ++p)
      if (starts[size_t(p)] == oldOffset) doc.pageStart(p, ch) = newOffset;
  };
  // Marks are copied down within the same area, which works because `to` never passes `from`. Take
  // a mark at 0, an object of 6 bytes at 1 and a mark at 7, length 8: the marks end at 0 and 1, a
  // page that started at 7 now starts at 1, and the new length is 2.
  while (from < length) {
    const int32_t n = objectLengthWithin(area + from, length - from, doc.CurrentScoreVersion);
    // An object without a usable length ends the walk, which could otherwise stay at the same
    // offset for ever.
    if (n <= 0) break;
    followStarts(from, to);
    if (isStructureMark(area[from])) area[to++] = area[from];
    from += n;
  }
  // The loop visits only offsets where an object begins, so a start that lies at the very end has
  // to be moved separately.
  followStarts(length, to);
  doc.manuscriptPtr[ch] = to;
}

// Moves entry `from` of a table to position `to`, the entries between moving by one to make
// room (entries are plain values, names included).
template <typename T>
void MoveEntry(T* table, int from, int to) {
  if (from == to) return;
  // The entry is kept as raw bytes because T can be an array, as it is for the names, and arrays
  // cannot be assigned. A B C D with `from` 1 and `to` 3 becomes A C D B.
  unsigned char kept[sizeof(T)];
  std::memcpy(kept, &table[from], sizeof(T));
  if (from < to)
    std::memmove(&table[from], &table[from + 1], sizeof(T) * size_t(to - from));
  else
    std::memmove(&table[to + 1], &table[to], sizeof(T) * size_t(from - to));
  std::memcpy(&table[to], kept, sizeof(T));
}

// Step 3: channel ch and everything kept with it goes to position n - 1, the later ones move
// down by one.
template <typename T>
void RotateDown(T* table, int ch, int n) {
  MoveEntry(table, ch, n - 1);
}

// All these tables are indexed by channel and must be rotated together, or a stave would take over
// another one's name, lines or brackets. A table added per channel needs a line here. Nothing is
// freed: the deleted channel's entries end at n - 1, outside the lowered count, and the next added
// stave uses that slot again.
void RotateChannelOut(ScoreDocument& doc, int ch, int n) {
  RotateDown(doc.manuscriptArea, ch, n);
  RotateDown(doc.manuscriptArea_H, ch, n);
  RotateDown(doc.manuscriptPtr, ch, n);
  // PagePtr holds one run of kChannelSlots entries for each page, so each run is rotated on its
  // own, including those of pages not in use.
  for (int p = 1; p <= kMaxPages + 1; ++p) RotateDown(&doc.PagePtr[(p - 1) * kChannelSlots], ch, n);
  RotateDown(doc.StaveInstrument, ch, n);
  RotateDown(doc.StaveNumLines, ch, n);
  RotateDown(doc.TabStave, ch, n);
  RotateDown(doc.SmallStave, ch, n);
  RotateDown(doc.InvisibleStave, ch, n);
  RotateDown(doc.CurlyBracketId, ch, n);
  RotateDown(doc.ThinSqBracketId, ch, n);
  RotateDown(doc.ThickSqBracketId, ch, n);
}

void Initialise() {
  g_root = SetEditTextControls(instsetupDlg, SInt16(kInstSetupDialog));
  // Turns the requested channel into a row, and the request is then cleared, so that the next
  // plain opening starts on row 0.
  currInst = g_openOnChannel > 0 ? g_openOnChannel - 1 : 0;
  g_openOnChannel = 0;
  CentreDialog(instsetupDlg);
  instsetupList = CreateList(instsetupDlg, kInstSetupList, 1, 0, true);
  if (instsetupList) {
    Rect view;
    GetListViewBounds(instsetupList, &view);
    Point size{};
    size.v = 16;
    size.h = int16_t(view.right - view.left);
    LCellSize(size, instsetupList);
    MakeInstSetupDlg(instsetupDlg, instsetupList, false, true);
    // A list has the keyboard focus when no control has it.
    ClearKeyboardFocus(GetDialogWindow(instsetupDlg));
  }
  // Runs after the list is filled, since the state of the buttons follows from the selected row.
  updateInstSetupGrey(instsetupDlg, instsetupList);
  for (DialogItemIndex item : {kInstSetupChange, kInstSetupAdd, kInstSetupDelete})
    SetControlFont(instsetupDlg, item, kEmphasisedFont, 0);
  MakeStaticTextControls(instsetupDlg);
  ShowWindow(GetDialogWindow(instsetupDlg));
}

// Each handle is set to null after disposal, so that a later call or event finds nothing left to
// dispose of.
void Close() {
  if (g_root) {
    DisposeControl(g_root);
    g_root = nullptr;
  }
  if (instsetupList) {
    LDispose(instsetupList);
    instsetupList = nullptr;
  }
  CloseModelessDialog(&instsetupDlg);
}

void AddStave() {
  if (RefusedWhileReading()) return;
  const int n = channelCount();
  if (n > 12) return;
  // One past the last row, which processInstDlgAction takes as a new stave: with n = 4 the rows
  // are 0 to 2 and currInst is 3. No stave exists until the name is accepted there.
  currInst = n - 1;
  OpenInstDlg();
}

void DeleteSelected() {
  std::vector<int> rows = SelectedRows(instsetupList);
  // With several rows selected the topmost is taken. With none, currInst + 1 is channel 0, which
  // deleteStave refuses.
  currInst = rows.empty() ? -1 : rows.front();
  if (!emptyStave(currInst + 1)) return;
  Hourglass_On();
  const bool deleted = deleteStave(currInst + 1);
  // The list is refilled with no row selected, so updateInstSetupGrey below disables Change,
  // Delete and the move buttons until a stave is chosen.
  if (deleted && instsetupList) MakeInstSetupDlg(instsetupDlg, instsetupList, true, false);
  Redraw();
  Hourglass_Off();
  updateInstSetupGrey(instsetupDlg, instsetupList);
  if (deleted) doStaveButts();
  ScoreWindowRedraw();
}

// Here `to` is a gap, the row before which the name is put, and not its final row.
void Move(int r, int to) {
  MoveInst(instsetupDlg, instsetupList, r, to);
  setupPageBorders();
  ScoreWindowRedraw();
}

void Item(DialogItemIndex item, bool twice, Point where, EventModifiers modifiers) {
  std::vector<int> rows = SelectedRows(instsetupList);
  // Moves need exactly one selected row; otherwise r is -1 and the move buttons do nothing.
  const int r = rows.size() == 1 ? rows.front() : -1;
  const int n = channelCount();
  switch (item) {
    case kInstSetupChange: InstSetupDlgOK(); break;
    case kInstSetupClose: InstSetupDlgCancel(); break;
    case kInstSetupAdd: AddStave(); break;
    case kInstSetupDelete: DeleteSelected(); break;
    case kInstSetupTop: if (r >= 0) Move(r, 0); break;
    case kInstSetupUpFour: if (r >= 0) Move(r, std::max(r - 4, 0)); break;
    case kInstSetupUpOne: if (r >= 0) Move(r, r - 1); break;
    // The gap below the next row is r + 2: row 2 goes to gap 4 and lands on row 3. In the same way
    // r + 5 is four rows down, and n - 1, the row count, is the gap after the last row.
    case kInstSetupDownOne: if (r >= 0) Move(r, r + 2); break;
    case kInstSetupDownFour: if (r >= 0) Move(r, std::min(r + 5, n - 1)); break;
    case kInstSetupBottom: if (r >= 0) Move(r, n - 1); break;
    case kInstSetupList:
      LClick(where, modifiers, instsetupList);
      // A double click does what the Change button does. A single click may have changed the
      // selection, so the buttons are brought up to date.
      if (twice)
        InstSetupDlgOK();
      else
        updateInstSetupGrey(instsetupDlg, instsetupList);
      break;
    default: break;
  }
}

}  // namespace

std::u16string instSetupRowText(int row) {
  const int channel = row + 1;
  // A stave without a name is shown by its number instead, so row 2 reads as the stave word and
  // "3". The index is checked before the table is read.
  if (channel >= 1 && channel < kChannelSlots && StaveInstrument[channel][0]) {
    const char16_t* name = StaveInstrument[channel];
    return std::u16string(name, std::find(name, name + kStaveNameUnits - 1, u'\0'));
  }
  char16_t word[kTextUnits];
  UniLoadString(nullptr, kInstStaveWord, word, kTextUnits);
  std::u16string text = word;
  text += u' ';
  for (char digit : std::to_string(channel)) text += char16_t(digit);
  return text;
}

void MakeInstSetupDlg(DialogRef dialog, ListHandle list, bool clear, bool selectCurrent) {
  if (!dialog || !list) return;
  const int rows = rowCount();
  LSetDrawingMode(false, list);
  // Clearing also drops the selection. Without it the rows that remain keep theirs, so a caller
  // that wants another row selected must deselect first.
  if (clear) LDelRow(0, 0, list);
  ListBounds data{};
  // Measured after the clearing, so that one calculation serves both cases: a list of 3 rows for 5
  // staves gets 2 more at row 3, and a cleared one gets all 5.
  GetListDataBounds(list, &data);
  if (data.bottom < rows) LAddRow(int16_t(rows - data.bottom), int16_t(data.bottom), list);
  if (data.bottom > rows) LDelRow(int16_t(data.bottom - rows), int16_t(rows), list);
  for (int row = 0; row < rows; ++row) {
    std::string text = Utf8(instSetupRowText(row));
    LSetCell(text.data(), int16_t(text.size()), Cell{int16_t(row), 0}, list);
  }
  if (selectCurrent && rows >= 1) {
    // A currInst outside the rows, such as -1 after an empty selection, selects row 0 but is not
    // itself changed.
    const int row = currInst >= 0 && currInst < rows ? currInst : 0;
    LSetSelect(true, Cell{int16_t(row), 0}, list);
    LAutoScroll(list);
  }
  LSetDrawingMode(true, list);
  if (dialog == instsetupDlg) Redraw();
}

void updateInstSetupGrey(DialogRef dialog, ListHandle list) {
  if (!dialog) return;
  const std::vector<int> rows = SelectedRows(list);
  const size_t s = rows.size();
  // Used only where s is 1, when the last selected row is the sole one.
  const int r = s ? rows.back() : -1;
  const int n = channelCount();
  EnableControlYesNo(GetDlgItem(dialog, kInstSetupChange), s == 1);
  EnableControlYesNo(GetDlgItem(dialog, kInstSetupDelete), s == 1 && emptyStave(r + 1));
  EnableControlYesNo(GetDlgItem(dialog, kInstSetupAdd), n < kScoreChannels);
  for (DialogItemIndex item : {kInstSetupTop, kInstSetupUpFour, kInstSetupUpOne})
    EnableControlYesNo(GetDlgItem(dialog, item), s == 1 && r > 0);
  // Row n - 2 is the last: with n = 5 the rows are 0 to 3, and moving down is possible from 0 to
  // 2.
  for (DialogItemIndex item : {kInstSetupDownOne, kInstSetupDownFour, kInstSetupBottom})
    EnableControlYesNo(GetDlgItem(dialog, item), s == 1 && r < n - 2);
}

// `to` is a gap from 0 to the row count, and values beyond are brought into that range. The gaps
// just above and just below the row leave the order as it is, so they return before the score is
// marked as changed. In A B C D a move from 1 to gap 3 lands on row 2 and gives A C B D.
void MoveInst(DialogRef dialog, ListHandle list, int from, int to) {
  const int rows = rowCount();
  if (from < 0 || from >= rows) return;
  to = std::clamp(to, 0, rows);
  if (to == from || to == from + 1) return;
  const int t = Landing(from, to);
  // Rows are channels 1 and up.
  MoveEntry(StaveInstrument + 1, from, t);
  // Found before currInst is borrowed below. It follows the name currInst stood for, so an open
  // instruments dialog still applies to the same entry.
  const int current = Follow(currInst, from, t);
  if (list) {
    // MakeInstSetupDlg selects row currInst, so it is set for a moment to the row where the moved
    // name landed.
    currInst = t;
    MakeInstSetupDlg(dialog, list, true, true);
  }
  currInst = current;
  // The names are the score's: the change is kept only when the score is saved.
  setSaved(false);
  updateInstSetupGrey(dialog, list);
}

// Removes an empty stave and returns whether it did. Each test that can refuse comes before the
// first change to the channels, so false leaves the music and the stave tables as they were. The
// caller must refill the list and redraw the score.
bool deleteStave(int ch) {
  const int n = channelCount();
  if (ch < 1 || ch >= n || !emptyStave(ch)) return false;
  if (RefusedWhileReading()) return false;
  // The open object dialogs, the selection and the find position name objects by their stave
  // channels, which are about to change.
  if (!CloseOtherObjectDialogs()) return false;
  // The instruments dialog applies its name by row number, which could mean another stave once the
  // channels have moved.
  if (instDlg) InstDlgCancel(nullptr);
  editrectn = -1;
  OrigBytes = 0;
  InsertBefore = false;
  nedmults = 0;
  selrectn = -1;
  g_FindAndReplace_EditRectN = -1;
  g_FindAndReplace_SelStart = g_FindAndReplace_SelEnd = 0;
  // A deletion that could not be undone is not made.
  if (!updateUndoBuffer()) return false;
  // Done first, while ch still names the channel; after the rotation it is at n - 1. With n = 5
  // and ch = 2, channels 3 and 4 become 2 and 3, the deleted one becomes 4, and the count of 4
  // leaves it out.
  CompactToStructureMarks(g_Document, ch);
  RotateChannelOut(g_Document, ch, n);
  openScan.scoreStaves = n - 1;
  currUndoStored = false;
  setSaved(false);
  return true;
}

void InstSetupDlgOK() {
  const std::vector<int> rows = SelectedRows(instsetupList);
  if (rows.empty()) return;
  currInst = rows.front();
  // Only rows of existing staves pass: the last is the channel count less 2.
  if (currInst < 0 || currInst > channelCount() - 2) return;
  // The instruments dialog serves one stave at a time.
  if (instDlg) InstDlgCancel(nullptr);
  OpenInstDlg();
}

// Closes the dialog without taking anything back; changes already made to the staves stay.
void InstSetupDlgCancel() { Close(); }

OSStatus InstSetupDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (!instsetupDlg) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    if (kind == kEventWindowInitialise) {
      Initialise();
      return noErr;
    }
    if (kind == kEventWindowClose) {
      Close();
      return noErr;
    }
    return CommonDialogEvent(instsetupDlg, event, InstSetupDlgOK, InstSetupDlgCancel);
  }
  if (cls == kEventClassMouse && kind == kEventMouseWheelMoved) {
    SInt32 delta = 0;
    UInt32 modifiers = 0, axis = 1;
    GetEventParameter(event, kEventParamMouseWheelAxis, typeUInt32, nullptr, sizeof axis, nullptr, &axis);
    if (axis != kEventMouseWheelAxisY || !instsetupList) return eventNotHandledErr;
    GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof delta, nullptr, &delta);
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    // The wheel scrolls one row for each step and ten with the option key, against the sign of the
    // delta. The selection stays, so the buttons need no update.
    LScroll(int16_t(-delta * ((modifiers & optionKey) ? 10 : 1)), 0, instsetupList);
    return noErr;
  }
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    bool twice = false;
    const DialogItemIndex item = DialogItemHit(instsetupDlg, event, &twice);
    if (item == 0) return eventNotHandledErr;
    if (item == kDialogClickConsumed) return noErr;
    Point where{};
    UInt32 modifiers = 0;
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    // The port must be the dialog's before GlobalToLocal, and Item hands the converted point on to
    // LClick.
    SetPortDialogPort(instsetupDlg);
    GlobalToLocal(&where);
    Item(item, twice, where, EventModifiers(modifiers));
    return noErr;
  }
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat)) {
    UInt32 code = 0;
    GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
    // If HandleListKey reports false the key goes on to the common handler, together with every
    // other key.
    if ((code == kUpArrowKey || code == kDownArrowKey) && HandleListKey(instsetupDlg, instsetupList, int(code), kListFont)) {
      updateInstSetupGrey(instsetupDlg, instsetupList);
      return noErr;
    }
    return CommonDialogEvent(instsetupDlg, event, InstSetupDlgOK, InstSetupDlgCancel);
  }
  return eventNotHandledErr;
}

void OpenInstSetupDlg() {
  ListHandle* lists[] = {&instsetupList, nullptr};
  OpenModelessDialog(&instsetupDlg, kInstSetupDialog, InstSetupDlgProc, DialogEvents::List, lists);
}

void OpenInstSetupDlgOnStave(int channel) {
  if (instsetupDlg && instsetupList) {
    currInst = channel - 1;
    // The refill below does not clear the list, so the old selection is removed first; two
    // selected rows would disable Change and the moves.
    for (int row = 0; row < rowCount(); ++row) LSetSelect(false, Cell{int16_t(row), 0}, instsetupList);
    MakeInstSetupDlg(instsetupDlg, instsetupList, false, true);
    updateInstSetupGrey(instsetupDlg, instsetupList);
  } else {
    // No list exists yet to select in, so the channel is kept for Initialise, which reads it once.
    g_openOnChannel = channel;
  }
  OpenInstSetupDlg();
}
