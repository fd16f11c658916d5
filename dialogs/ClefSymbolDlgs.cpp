/*
 * Runs two modeless list dialogs, one for clefs and one for symbols, through the shared handler
 * ListDialogEvent. Initialising makes a list whose cells each hold a pointer, and the list
 * definition procedures read that pointer back to draw the cell. Clef cells share one image list
 * that outlives the dialog, while symbol cells own copies that are deleted when the list closes.
 * OK needs a selected row: it reads what it needs from the dialog, disposes of it, and then
 * creates the clef or symbol.
 */
#include "dialogs/ClefSymbolDlgs.h"

#include <algorithm>
#include <cstring>

#include "dialogs/DialogFrame.h"
#include "dialogs/ListCellDrawing.h"
#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/ObjectCreation.h"
#include "document/StaveChannel.h"
#include "host/windows/Windows.h"
#include "platform/DialogHelpers.h"
#include "platform/ImageList.h"
#include "render/MusicFont.h"

GuiImageList* Clefs = nullptr;

namespace {

// Item 5 is the pitch box in the clef dialog and the frame in the symbol dialog.
constexpr DialogItemIndex kOK = 1, kCancel = 2, kList = 4, kKeepPitches = 5, kClefFrame = 6, kSymbolFrame = 5;
// Virtual key codes, compared with kEventParamKeyCode and not with characters.
constexpr UInt32 kUpArrowKey = 126, kDownArrowKey = 125;
constexpr int kListFont = 3;
constexpr int kSymbolPoints = 120, kSymbolX = 32, kSymbolY = 45;

struct SymbolRow {
  const char* name;
  int code;
};
// The index is the list row. The name finds the glyph to draw and the code is what OK creates, so
// the two must stay paired when rows are moved.
constexpr SymbolRow kSymbolRowTable[kSymbolRows] = {
    {"segno", 225},    {"coda", 224},  {"trill", 211},       {"mordentu", 212},     {"mordentl", 213},
    {"turn", 214},     {"turni", 215}, {"pedalengage", 208}, {"pedalrelease", 209},
};

// Outlives the dialog: OK stores the chosen row here for the next opening.
int clefDefaultSelection = 0;
ControlRef clefRoot = nullptr, symbolRoot = nullptr;
// Goes up for each copy made while the symbol list is filled and down for each one deleted when it
// closes.
int ownedSymbols = 0;

// The first selected row of a list, -1 when none is.
int SelectedRow(ListHandle list) {
  if (!list) return -1;
  // LGetSelect searches onward from the cell it is given, so starting at 0,0 finds the first
  // selected row.
  Cell cell{0, 0};
  return LGetSelect(true, &cell, list) ? cell.v : -1;
}

using listcells::CellDrawing;
using listcells::Highlight;
using listcells::VisibleCell;

// Makes the dialog's custom list in item 4's rectangle: one column, a vertical scroll bar, one
// selected cell at a time, cells 512 by 58.
ListHandle MakeList(DialogRef dialog, ListDefProcPtr proc) {
  Rect view{};
  GetDialogItemRect(dialog, kList, &view);
  // One column and no rows yet; the initialisers add the rows.
  ListBounds data{0, 0, 0, 1};
  Point cell{};
  ListDefSpec spec;
  spec.defType = kListDefUserProcType;
  spec.u.userProc = NewListDefUPP(proc);
  ListHandle list = nullptr;
  // Callers must accept a null list: they then skip the filling, and OK stays inactive because no
  // row is selected.
  if (CreateCustomList(&view, &data, cell, &spec, GetDialogWindow(dialog), true, false, false, true, &list) != noErr)
    return nullptr;
  SetListSelectionFlags(list, lOnlyOne);
  Point size{};
  size.v = int16_t(kObjectCellHeight);
  size.h = int16_t(kObjectCellWidth);
  LCellSize(size, list);
  return list;
}

// Whether the object at the edit position is a clef.
bool ClefAtEditPosition() {
  // A negative editrectn means there is no row to look up.
  const uint8_t* o = editrectn >= 0 ? rowObject(editrectn) : nullptr;
  return o && objectClass(o[0]) == kClassClef;
}

void UpdateOK(DialogRef dialog, ListHandle list) { EnableControlYesNo(GetDlgItem(dialog, kOK), SelectedRow(list) >= 0); }

void InitialiseClef() {
  clefRoot = SetEditTextControls(clefDlg, SInt16(kClefDialog));
  MouseDialog(clefDlg);
  // The row of a clef at the edit position wins over the last choice; any other object leaves it.
  if (ClefAtEditPosition()) CreateClefDefaultSelection(&clefDefaultSelection);
  // Must come before the cells are filled, because they copy the value of Clefs. If the picture is
  // missing they hold null and are drawn without a picture.
  LoadClefPictures();
  clefList = MakeList(clefDlg, clefListProc);
  if (clefList) {
    // Drawing is off while the rows are added and filled, so that half-filled cells are not shown.
    LSetDrawingMode(false, clefList);
    LAddRow(int16_t(kClefRows), 0, clefList);
    for (int row = 0; row < kClefRows; ++row) {
      GuiImageList* pictures = Clefs;
      // Stores the bytes of the pointer itself, not the pictures; clefListDraw recognises such a
      // cell by this length.
      LSetCell(&pictures, int16_t(sizeof pictures), Cell{int16_t(row), 0}, clefList);
    }
    LSetDrawingMode(true, clefList);
    // The row may have been set by CreateClefDefaultSelection, so it is checked before use;
    // outside 0 to 14 nothing is selected.
    if (clefDefaultSelection >= 0 && clefDefaultSelection < kClefRows) {
      LSetSelect(true, Cell{int16_t(clefDefaultSelection), 0}, clefList);
      LAutoScroll(clefList);
    }
  }
  // Keeping the pitches is not offered: the box stays inactive and unchecked.
  CheckButton(clefDlg, kKeepPitches, false);
  EnableControlYesNo(GetDlgItem(clefDlg, kKeepPitches), false);
  g_MaintainNotePitches = false;
  SetControlFont(clefDlg, kKeepPitches, kListFont, 0);
  // Follows the selection, so that OK is active at once when a row was preselected.
  UpdateOK(clefDlg, clefList);
  SetStaticSize(clefDlg);
  ShowWindow(GetDialogWindow(clefDlg));
}

// Nothing is preselected here, so OK starts inactive until a row is chosen.
void InitialiseSymbol() {
  symbolRoot = SetEditTextControls(symbolDlg, SInt16(kSymbolDialog));
  MouseDialog(symbolDlg);
  CMusicFont::InitSymbols();
  symbolList = MakeList(symbolDlg, symbolListProc);
  if (symbolList) {
    LSetDrawingMode(false, symbolList);
    LAddRow(int16_t(kSymbolRows), 0, symbolList);
    for (int row = 0; row < kSymbolRows; ++row) {
      // The list owns a symbol of its own per cell, so that closing it never frees the font's table.
      const CMusicSymbol* found = CMusicFont::FindSymbol(kSymbolRowTable[row].name);
      // A name the font does not know gives a null cell: the row stays in the list without a
      // glyph, and the rows after it keep their positions.
      CMusicSymbol* symbol = found ? new CMusicSymbol(*found) : nullptr;
      if (symbol) ++ownedSymbols;
      LSetCell(&symbol, int16_t(sizeof symbol), Cell{int16_t(row), 0}, symbolList);
    }
    LSetDrawingMode(true, symbolList);
  }
  UpdateOK(symbolDlg, symbolList);
  SetStaticSize(symbolDlg);
  ShowWindow(GetDialogWindow(symbolDlg));
}

// The drawing besides the dialog's own: the list's background, cells and border, and the frame.
void DrawList(DialogRef dialog, ListHandle list, DialogItemIndex frame) {
  if (!list) return;
  listcells::DrawListItem(dialog, list);
  DrawFrame(dialog, frame);
}

using listcells::LocalWhere;
using listcells::Wheel;

// Adapters for the argument-free callbacks. ClefOK passes clefDefaultSelection by reference, so
// ClefDlgOK can update it.
void ClefOK() { ClefDlgOK(clefRoot, clefDefaultSelection); }
void ClefCancel() { ClefDlgCancel(clefRoot); }
void SymbolOK() { SymbolDlgOK(symbolRoot); }
void SymbolCancel() { SymbolDlgCancel(symbolRoot); }

// The event handling both dialogs share; `clef` tells them apart.
OSStatus ListDialogEvent(bool clef, EventRef event) {
  // Events that arrive while the dialog is not open are left unhandled.
  DialogRef dialog = clef ? clefDlg : symbolDlg;
  if (!dialog) return eventNotHandledErr;
  // A reference to the global, so it reads null as soon as closing has cleared the list.
  ListHandle& list = clef ? clefList : symbolList;
  void (*ok)() = clef ? ClefOK : SymbolOK;
  void (*cancel)() = clef ? ClefCancel : SymbolCancel;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    switch (kind) {
      case kEventWindowInitialise:
        if (clef) InitialiseClef();
        else InitialiseSymbol();
        return noErr;
      case kEventWindowClose: cancel(); return noErr;
      case kEventWindowUpdate: {
        // The common handler draws the dialog's items first; the list and its frame go on top.
        const OSStatus status = CommonDialogEvent(dialog, event, ok, cancel);
        DrawList(dialog, list, clef ? kClefFrame : kSymbolFrame);
        return status;
      }
      case kEventWindowActivated:
      case kEventWindowDeactivated: {
        const OSStatus status = CommonDialogEvent(dialog, event, ok, cancel);
        if (list) {
          LActivate(kind == kEventWindowActivated, list);
          DrawListBorder(list, false, 2);
        }
        return status;
      }
      default: return CommonDialogEvent(dialog, event, ok, cancel);
    }
  }
  if (cls == kEventClassMouse && kind == kEventMouseWheelMoved) return Wheel(list, event);
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    bool twice = false;
    const DialogItemIndex item = DialogItemHit(dialog, event, &twice);
    if (item == 0) return eventNotHandledErr;
    if (item == kDialogClickConsumed) return noErr;
    if (item == kList && list) {
      UInt32 modifiers = 0;
      GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
      // LClick follows the mouse until it is released, so the selection is final when OK is
      // updated. That update must precede ok(), which disposes of the dialog and its list.
      const bool doubleClick = LClick(LocalWhere(dialog, event), EventModifiers(modifiers), list);
      UpdateOK(dialog, list);
      // A double click chooses a symbol; in the clef list it only selects.
      if (!clef && doubleClick) ok();
    } else if (item == kOK) {
      ok();
    } else if (item == kCancel) {
      cancel();
    } else if (clef && item == kKeepPitches) {
      ToggleCheck(dialog, kKeepPitches);
    }
    return noErr;
  }
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat)) {
    UInt32 code = 0;
    GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
    // Arrows move an existing selection. With none, or when HandleListKey declines, the key goes
    // on to the common handler.
    if ((code == kUpArrowKey || code == kDownArrowKey) && SelectedRow(list) >= 0 &&
        HandleListKey(dialog, list, int(code), kListFont)) {
      UpdateOK(dialog, list);
      return noErr;
    }
    return CommonDialogEvent(dialog, event, ok, cancel);
  }
  return eventNotHandledErr;
}

using listcells::DisposeDialogOf;

}  // namespace

GuiImageList* LoadClefPictures() {
  // Made once and kept, so later openings reuse the images. A missing picture leaves Clefs null,
  // and the next opening tries again.
  if (Clefs) return Clefs;
  PicHandle strip = GetPicture(kClefPictures);
  if (!strip) return nullptr;
  Clefs = new GuiImageList(23, kObjectCellHeight);
  Clefs->AddBitmap(strip);
  // The list has drawn the strip into its own images: the picture is not needed again.
  ReleaseResource(reinterpret_cast<Handle>(strip));
  return Clefs;
}

int SymbolRowCode(int row) { return row >= 0 && row < kSymbolRows ? kSymbolRowTable[row].code : 0; }
const char* SymbolRowName(int row) { return row >= 0 && row < kSymbolRows ? kSymbolRowTable[row].name : nullptr; }
int ClefDefaultSelection() { return clefDefaultSelection; }
int SymbolListOwnedSymbols() { return ownedSymbols; }

void OpenClefDlg() {
  // The null ends the array. OpenModelessDialog clears the listed handles before it makes a new
  // dialog.
  ListHandle* lists[] = {&clefList, nullptr};
  OpenModelessDialog(&clefDlg, kClefDialog, ClefDlgProc, DialogEvents::List, lists);
}

void OpenSymbolDlg() {
  ListHandle* lists[] = {&symbolList, nullptr};
  OpenModelessDialog(&symbolDlg, kSymbolDialog, SymbolDlgProc, DialogEvents::List, lists);
}

OSStatus ClefDlgProc(EventHandlerCallRef, EventRef event, void*) { return ListDialogEvent(true, event); }
OSStatus SymbolDlgProc(EventHandlerCallRef, EventRef event, void*) { return ListDialogEvent(false, event); }

// Row and box are read while the dialog still exists, and the clef is created after it is gone.
// Without a selected row the call does nothing and the dialog stays open.
void ClefDlgOK(ControlRef rootControl, int& defaultSelection) {
  const int row = SelectedRow(clefList);
  if (row < 0) return;
  g_MaintainNotePitches = IsDlgButtonChecked(clefDlg, kKeepPitches);
  // DisposeDialogOf gets the address of this local copy, so clefRoot has to be cleared separately.
  ControlRef root = rootControl;
  DisposeDialogOf(&clefDlg, &root, &clefList);
  clefRoot = nullptr;
  defaultSelection = row;
  CreateClef(row);
}

// Works like ClefDlgOK, but keeps no row for the next opening.
void SymbolDlgOK(ControlRef rootControl) {
  const int row = SelectedRow(symbolList);
  if (row < 0) return;
  ControlRef root = rootControl;
  DisposeDialogOf(&symbolDlg, &root, &symbolList);
  symbolRoot = nullptr;
  // The code comes from the table by row, because the cell's own symbol belongs to the list that
  // has just been disposed of.
  CreateSymbol(kSymbolRowTable[row].code);
}

// Leaves clefDefaultSelection alone, so a row taken from the clef at the edit position during
// initialising survives a cancel.
void ClefDlgCancel(ControlRef rootControl) {
  ControlRef root = rootControl;
  DisposeDialogOf(&clefDlg, &root, &clefList);
  clefRoot = nullptr;
}

void SymbolDlgCancel(ControlRef rootControl) {
  ControlRef root = rootControl;
  DisposeDialogOf(&symbolDlg, &root, &symbolList);
  symbolRoot = nullptr;
}

// Messages other than draw, highlight and close need no work here, since the initialisers fill the
// cells.
void clefListProc(int16_t message, Boolean selected, Rect* cellRect, Cell cell, int16_t, int16_t dataLen,
                  ListHandle list) {
  switch (message) {
    case lDrawMsg: clefListDraw(selected, cellRect, cell, dataLen, list); break;
    case lHiliteMsg: clefListHighlight(cellRect); break;
    case lCloseMsg: clefListClose(list); break;
    default: break;
  }
}

void symbolListProc(int16_t message, Boolean selected, Rect* cellRect, Cell cell, int16_t, int16_t dataLen,
                    ListHandle list) {
  switch (message) {
    case lDrawMsg: symbolListDraw(selected, cellRect, cell, dataLen, list); break;
    case lHiliteMsg: symbolListHighlight(cellRect); break;
    case lCloseMsg: symbolListClose(list); break;
    default: break;
  }
}

void clefListDraw(Boolean selected, Rect* cellRect, Cell cell, int16_t dataLen, ListHandle list) {
  const Rect r = VisibleCell(cellRect, list);
  CellDrawing drawing(list, r);
  // A cell of another length does not hold a pointer, so its data is not read.
  if (dataLen == int16_t(sizeof(GuiImageList*))) {
    GuiImageList* pictures = nullptr;
    int16_t length = dataLen;
    LGetCell(&pictures, &length, cell, list);
    // A strip with fewer pictures than rows leaves the last rows without one.
    if (pictures && cell.v < pictures->Count()) {
      int width = 0, height = 0;
      pictures->BitmapSize(width, height);
      // Centres the picture across the visible cell: 23 pixels in a width of 123 start 50 from the
      // left.
      pictures->Draw(cell.v, r.left + (r.right - r.left - width) / 2, r.top);
    }
  }
  // Done last, so that the highlight covers the finished cell.
  if (selected) clefListHighlight(&r);
}

void symbolListDraw(Boolean selected, Rect* cellRect, Cell cell, int16_t dataLen, ListHandle list) {
  const Rect r = VisibleCell(cellRect, list);
  CellDrawing drawing(list, r);
  if (dataLen == int16_t(sizeof(CMusicSymbol*))) {
    CMusicSymbol* symbol = nullptr;
    int16_t length = dataLen;
    LGetCell(&symbol, &length, cell, list);
    if (symbol) {
      CMusicFont::SelectFont(kSymbolPoints, true);
      // The offsets place the glyph relative to the cell's top-left corner.
      symbol->DrawUnscaled(GetListPort(list), r.left + kSymbolX, r.top + kSymbolY);
    }
  }
  if (selected) symbolListHighlight(&r);
}

void clefListHighlight(const Rect* cellRect) { Highlight(cellRect); }
void symbolListHighlight(const Rect* cellRect) { Highlight(cellRect); }

// The clef cells only refer to `Clefs`: nothing to release.
void clefListClose(ListHandle) {}

// Deletes the copies made by InitialiseSymbol, taking the number of rows from the list itself.
void symbolListClose(ListHandle list) {
  ListBounds data{};
  GetListDataBounds(list, &data);
  for (int row = 0; row < data.bottom; ++row) {
    CMusicSymbol* symbol = nullptr;
    int16_t length = int16_t(sizeof symbol);
    LGetCell(&symbol, &length, Cell{int16_t(row), 0}, list);
    if (length != int16_t(sizeof symbol) || !symbol) continue;
    delete symbol;
    --ownedSymbols;
    // Null is written back to the cell, so a second pass over the same list would delete nothing
    // twice.
    symbol = nullptr;
    LSetCell(&symbol, int16_t(sizeof symbol), Cell{int16_t(row), 0}, list);
  }
}
