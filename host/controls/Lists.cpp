/*
 * Keeps lists of selectable cells in a window, holding their bytes and selection in memory and
 * drawing them with QuickDraw. A list call first looks its handle up in g_lists, then changes the
 * grid or the scroll position, and redraws the cell or the whole view. When the number of rows
 * that fit or exist changes, UpdateScrollBar brings the bar into line first. Presses in the bar
 * travel through g_listOfBar to ScrollAction and on to LScroll, while LClick turns presses in the
 * view into selection changes and reports double clicks.
 */
#include "host/controls/Lists.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "host/events/CarbonEvents.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/windows/Windows.h"

// State of one list, owned by this code from CreateCustomList to LDispose. cells and selected
// share one index (see Index), so any change of shape must alter both together with rows and
// columns.
struct OpaqueListRef {
  WindowRef window = nullptr;
  Rect view;                 // without the scroll bar
  int rows = 0;
  int columns = 0;
  Point cellSize;            // h width, v height
  std::vector<std::vector<uint8_t>> cells;  // row-major, rows * columns
  std::vector<bool> selected;
  ListDefUPP proc = nullptr;  // null: text cells
  ControlRef vScroll = nullptr;
  int top = 0;                // first visible row
  bool drawIt = true;
  bool active = true;
  int8_t flags = 0;
  SInt32 refCon = 0;
  Handle userHandle = nullptr;
  // Anchor for shift extension and for double clicks; a negative v means no cell has been pressed
  // yet.
  Cell lastClick{-1, -1};
  UInt32 lastClickTime = 0;
  bool doubleArmed = false;   // the last press may become a double click
  mutable std::vector<uint8_t> flat;  // every cell's bytes, for the data-location calls
  uint64_t serial = 0;        // the order lists were made in
};

namespace {

constexpr int kScrollBarWidth = 15;

// Handles registered by CreateCustomList and not yet disposed. The set is ordered by address, not
// by age, which is why lists also carry a serial.
std::set<ListHandle> g_lists;
// Finds the list for a scroll bar, since an action procedure is given only the control.
std::map<ControlRef, ListHandle> g_listOfBar;

// Looks the pointer up without reading through it, so null and unregistered handles are turned
// away before any field is touched.
bool Valid(ListHandle l) { return l && g_lists.count(l) != 0; }
bool InData(ListHandle l, Cell c) { return c.v >= 0 && c.h >= 0 && c.v < l->rows && c.h < l->columns; }
// The cell must have passed InData; nothing is checked here. With 3 columns, row 2 column 1 is at
// 2 * 3 + 1 = 7.
size_t Index(ListHandle l, Cell c) { return size_t(c.v) * size_t(l->columns) + size_t(c.h); }

// Counts whole rows only, and at least 1 so that paging and clamping still work in a very low
// view. A height of 100 with 16-pixel cells gives 6; the 4 pixels left over are covered by the
// extra row the drawing code allows.
int VisibleRows(ListHandle l) {
  int height = l->view.bottom - l->view.top;
  return l->cellSize.v > 0 ? std::max(1, height / l->cellSize.v) : 1;
}

// Window-local rectangle of a cell. Rows are taken relative to top, so a cell scrolled off above
// gets a rectangle above the view.
Rect CellRect(ListHandle l, Cell c) {
  Rect r;
  r.left = int16_t(l->view.left + c.h * l->cellSize.h);
  r.right = int16_t(r.left + l->cellSize.h);
  r.top = int16_t(l->view.top + (c.v - l->top) * l->cellSize.v);
  r.bottom = int16_t(r.top + l->cellSize.v);
  return r;
}

// Offsets count the bytes of the cells before this one, matching the buffer GetListCellData
// builds. Cells of 3, 5 and 2 bytes put the third at offset 8, length 2. Both results are capped
// at 32767 to fit 16 bits.
void CellLocation(ListHandle l, Cell c, int16_t* offset, int16_t* len) {
  size_t at = 0;
  size_t index = Index(l, c);
  for (size_t i = 0; i < index; ++i) at += l->cells[i].size();
  *offset = int16_t(std::min<size_t>(at, 32767));
  *len = int16_t(std::min<size_t>(l->cells[index].size(), 32767));
}

// Brings the bar into line with the rows, the view height and top. 20 rows with 6 visible give a
// maximum of 14, so the last page is always full. The maximum is set before the value because a
// control keeps its value within its limits. The bar is inactive when everything fits or the list
// itself is inactive.
void UpdateScrollBar(ListHandle l) {
  if (!l->vScroll) return;
  int largest = std::max(0, l->rows - VisibleRows(l));
  l->top = std::clamp(l->top, 0, largest);
  SetControl32BitMaximum(l->vScroll, largest);
  SetControlViewSize(l->vScroll, VisibleRows(l));
  SetControl32BitValue(l->vScroll, l->top);
  if (largest > 0 && l->active) ActivateControl(l->vScroll);
  else DeactivateControl(l->vScroll);
}

// Draws one cell into the window's port: the program's procedure, or the text with the
// selection shown in the desktop's highlight colours.
void DrawCell(ListHandle l, Cell c) {
  // The + 1 lets through the row that is only partly visible at the bottom; the clip set below
  // cuts it at the edge of the view.
  if (!l->drawIt || !InData(l, c) || c.v < l->top || c.v >= l->top + VisibleRows(l) + 1) return;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(GetWindowPort(l->window));
  RgnHandle clip = NewRgn();
  GetClip(clip);
  ClipRect(&l->view);
  Rect r = CellRect(l, c);
  bool selected = l->selected[Index(l, c)];
  if (l->proc) {
    int16_t offset = 0, len = 0;
    CellLocation(l, c, &offset, &len);
    l->proc(lDrawMsg, selected, &r, c, offset, len, l);
  } else {
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    QPalette palette = QApplication::palette();
    // Multiplying by 257 spreads 8 bits over QuickDraw's 16: 255 becomes 65535 and 0 stays 0.
    auto rgb = [](const QColor& q) { return RGBColor{uint16_t(q.red() * 257), uint16_t(q.green() * 257), uint16_t(q.blue() * 257)}; };
    // In an inactive list a selected text cell is drawn like an unselected one; the selection
    // itself is kept.
    RGBColor base = rgb(selected && l->active ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base));
    RGBColor text = rgb(selected && l->active ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
    RGBBackColor(&base);
    EraseRect(&r);
    RGBForeColor(&text);
    FontInfo info{};
    GetFontInfo(&info);
    const std::vector<uint8_t>& data = l->cells[Index(l, c)];
    // Centres the text vertically by its baseline: with a cell height of 16, ascent 12 and descent
    // 3, the baseline lies (16 + 12 - 3) / 2 = 12 below the top.
    MoveTo(int16_t(r.left + 4), int16_t(r.top + (l->cellSize.v + info.ascent - info.descent) / 2));
    if (!data.empty()) DrawText(data.data(), 0, int16_t(std::min<size_t>(data.size(), 32767)));
    RGBForeColor(&fore);
    RGBBackColor(&back);
  }
  SetClip(clip);
  DisposeRgn(clip);
  SetPort(saved);
}

// Erases the whole view first, so the space below the last row or beside the last column keeps no
// old drawing. DrawCell then sets the port and clip itself for each cell.
void DrawAll(ListHandle l) {
  if (!l->drawIt) return;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(GetWindowPort(l->window));
  RGBColor back;
  GetBackColor(&back);
  QColor q = QApplication::palette().color(QPalette::Base);
  RGBColor base{uint16_t(q.red() * 257), uint16_t(q.green() * 257), uint16_t(q.blue() * 257)};
  RGBBackColor(&base);
  EraseRect(&l->view);
  RGBBackColor(&back);
  SetPort(saved);
  for (int row = l->top; row < std::min(l->rows, l->top + VisibleRows(l) + 1); ++row)
    for (int col = 0; col < l->columns; ++col) DrawCell(l, Cell{int16_t(row), int16_t(col)});
}

// Turns the pressed part into a number of rows and leaves clamping and redrawing to LScroll.
// Paging moves one row less than the view holds, so with 6 visible rows it moves 5 and one row
// stays in sight.
void ScrollAction(ControlRef bar, ControlPartCode part) {
  auto it = g_listOfBar.find(bar);
  if (it == g_listOfBar.end() || !Valid(it->second)) return;
  ListHandle l = it->second;
  int step = 0;
  switch (part) {
    case kControlUpButtonPart: step = -1; break;
    case kControlDownButtonPart: step = 1; break;
    case kControlPageUpPart: step = -std::max(1, VisibleRows(l) - 1); break;
    case kControlPageDownPart: step = std::max(1, VisibleRows(l) - 1); break;
    // The bar already holds its new value here while top still has the old one: value 9 with top 4
    // scrolls by 5.
    case kControlIndicatorPart: step = GetControl32BitValue(bar) - l->top; break;
    default: return;
  }
  LScroll(int16_t(step), 0, l);
}

// Changes the shape and keeps the cells that lie in both the old and the new grid at the same row
// and column; new cells are empty and unselected. It neither redraws nor updates the bar, which is
// left to the caller.
void Resize(ListHandle l, int rows, int columns) {
  std::vector<std::vector<uint8_t>> cells(size_t(rows) * size_t(columns));
  std::vector<bool> selected(cells.size(), false);
  for (int r = 0; r < std::min(rows, l->rows); ++r)
    for (int c = 0; c < std::min(columns, l->columns); ++c) {
      // Source and target need their own column counts, so l->rows and l->columns must keep the
      // old values until the copying is done.
      cells[size_t(r) * size_t(columns) + size_t(c)] = std::move(l->cells[size_t(r) * size_t(l->columns) + size_t(c)]);
      selected[size_t(r) * size_t(columns) + size_t(c)] = l->selected[size_t(r) * size_t(l->columns) + size_t(c)];
    }
  l->cells = std::move(cells);
  l->selected = std::move(selected);
  l->rows = rows;
  l->columns = columns;
}

}  // namespace

OSStatus CreateCustomList(const Rect* view, const ListBounds* dataBounds, Point cellSize, const ListDefSpec* spec,
                          WindowRef window, Boolean drawIt, Boolean, Boolean, Boolean scrollVert, ListHandle* outList) {
  if (outList) *outList = nullptr;
  if (!view || !window || !outList || !GetWindowPort(window)) return paramErr;
  auto* l = new OpaqueListRef;
  l->window = window;
  l->view = *view;
  // Only the extent of the bounds counts, and cells are numbered from 0: a top of 5 and bottom of
  // 8 give rows 0 to 2. Without bounds the list starts with one column and no rows.
  int columns = dataBounds ? std::max(0, dataBounds->right - dataBounds->left) : 1;
  int rows = dataBounds ? std::max(0, dataBounds->bottom - dataBounds->top) : 0;
  Resize(l, rows, columns);
  // A height of 0 or less is replaced by the line height of the window's current font plus 4, and
  // at least 16.
  if (cellSize.v <= 0) {
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(window));
    FontInfo info{};
    GetFontInfo(&info);
    SetPort(saved);
    cellSize.v = int16_t(std::max(16, info.ascent + info.descent + info.leading + 4));
  }
  // A missing width shares the view among the columns: 200 pixels with 2 columns give 100 each.
  if (cellSize.h <= 0) cellSize.h = int16_t(std::max(1, (view->right - view->left) / std::max(1, columns)));
  l->cellSize = cellSize;
  l->drawIt = drawIt;
  if (spec && spec->defType == kListDefUserProcType) l->proc = spec->u.userProc;
  static uint64_t lastSerial = 0;
  l->serial = ++lastSerial;
  // Registered before the init message, so that a procedure calling back into the list functions
  // finds the handle valid.
  g_lists.insert(l);
  if (scrollVert) {
    // The bar stands just right of the view, outside it. Its limits start at 0 and are filled in
    // by UpdateScrollBar; if it can't be made, the list works without one.
    Rect bar{view->top, view->right, view->bottom, int16_t(view->right + kScrollBarWidth)};
    if (CreateScrollBarControl(window, &bar, 0, 0, 0, 0, true, ScrollAction, &l->vScroll) == noErr) g_listOfBar[l->vScroll] = l;
  }
  UpdateScrollBar(l);
  if (l->proc) {
    Rect r = l->view;
    l->proc(lInitMsg, false, &r, Cell{0, 0}, 0, 0, l);
  }
  DrawAll(l);
  *outList = l;
  return noErr;
}

// Answers null when CreateCustomList refuses its arguments.
ListHandle LNew(const Rect* view, const ListBounds* dataBounds, Point cellSize, int16_t, WindowRef window, Boolean drawIt,
                Boolean hasGrow, Boolean scrollHoriz, Boolean scrollVert) {
  ListHandle l = nullptr;
  ListDefSpec spec;
  CreateCustomList(view, dataBounds, cellSize, &spec, window, drawIt, hasGrow, scrollHoriz, scrollVert, &l);
  return l;
}

// The close message goes out first, while the handle is still valid and the cells can be read. The
// bar leaves g_listOfBar before it is disposed, so ScrollAction can no longer reach the list
// through it. The user handle is not released here.
void LDispose(ListHandle l) {
  if (!Valid(l)) return;
  if (l->proc) {
    Rect r = l->view;
    l->proc(lCloseMsg, false, &r, Cell{0, 0}, 0, 0, l);
  }
  if (l->vScroll) {
    g_listOfBar.erase(l->vScroll);
    DisposeControl(l->vScroll);
  }
  g_lists.erase(l);
  delete l;
}

// Inserts empty, unselected rows before rowNum and returns where they went. The row is clamped, so
// a large number appends: with 3 rows, 32767 becomes 3.
int16_t LAddRow(int16_t count, int16_t rowNum, ListHandle l) {
  if (!Valid(l) || count <= 0) return 0;
  int at = std::clamp<int>(rowNum, 0, l->rows);
  std::vector<std::vector<uint8_t>> added(size_t(count) * size_t(l->columns));
  l->cells.insert(l->cells.begin() + long(size_t(at) * size_t(l->columns)), added.begin(), added.end());
  l->selected.insert(l->selected.begin() + long(size_t(at) * size_t(l->columns)), added.size(), false);
  l->rows += count;
  UpdateScrollBar(l);
  DrawAll(l);
  return int16_t(at);
}

void LDelRow(int16_t count, int16_t rowNum, ListHandle l) {
  if (!Valid(l)) return;
  // A count of 0 removes all rows and keeps the columns.
  if (count == 0) {
    Resize(l, 0, l->columns);
  } else {
    int from = std::clamp<int>(rowNum, 0, l->rows);
    // The end is clamped to the rows there are: in a list of 10, deleting 5 from row 8 removes
    // only rows 8 and 9.
    int to = std::clamp<int>(rowNum + count, 0, l->rows);
    auto first = size_t(from) * size_t(l->columns), last = size_t(to) * size_t(l->columns);
    l->cells.erase(l->cells.begin() + long(first), l->cells.begin() + long(last));
    l->selected.erase(l->selected.begin() + long(first), l->selected.begin() + long(last));
    l->rows -= to - from;
  }
  UpdateScrollBar(l);
  DrawAll(l);
}

int16_t LAddColumn(int16_t count, int16_t colNum, ListHandle l) {
  if (!Valid(l) || count <= 0) return 0;
  int at = std::clamp<int>(colNum, 0, l->columns);
  // The copy must be taken before Resize, which moves the cell data out of the list. The loop then
  // fills the new shape from it.
  OpaqueListRef old = *l;
  Resize(l, l->rows, l->columns + count);
  for (int r = 0; r < l->rows; ++r)
    for (int c = 0; c < l->columns; ++c) {
      // Columns behind the insertion point come from count places to the left: inserting 2 at
      // column 1 leaves columns 1 and 2 empty, and column 3 takes old column 1.
      int src = c < at ? c : c - count;
      bool fresh = c >= at && c < at + count;
      size_t i = size_t(r) * size_t(l->columns) + size_t(c);
      l->cells[i] = fresh ? std::vector<uint8_t>() : old.cells[size_t(r) * size_t(old.columns) + size_t(src)];
      l->selected[i] = fresh ? false : bool(old.selected[size_t(r) * size_t(old.columns) + size_t(src)]);
    }
  DrawAll(l);
  return int16_t(at);
}

void LDelColumn(int16_t count, int16_t colNum, ListHandle l) {
  if (!Valid(l)) return;
  if (count == 0) {
    Resize(l, l->rows, 0);
  } else {
    int from = std::clamp<int>(colNum, 0, l->columns), to = std::clamp<int>(colNum + count, 0, l->columns);
    OpaqueListRef old = *l;
    int columns = l->columns - (to - from);
    Resize(l, l->rows, columns);
    for (int r = 0; r < l->rows; ++r)
      for (int c = 0; c < columns; ++c) {
        // Closes the gap: after removing columns 1 and 2, new column 1 takes old column 3.
        int src = c < from ? c : c + (to - from);
        l->cells[size_t(r) * size_t(columns) + size_t(c)] = old.cells[size_t(r) * size_t(old.columns) + size_t(src)];
        l->selected[size_t(r) * size_t(columns) + size_t(c)] = old.selected[size_t(r) * size_t(old.columns) + size_t(src)];
      }
  }
  DrawAll(l);
}

void LSetCell(const void* dataPtr, int16_t dataLen, Cell cell, ListHandle l) {
  if (!Valid(l) || !InData(l, cell)) return;
  auto* bytes = static_cast<const uint8_t*>(dataPtr);
  // Null data or a length of 0 or less empties the cell, which LClrCell relies on.
  l->cells[Index(l, cell)].assign(bytes, bytes + (bytes && dataLen > 0 ? dataLen : 0));
  DrawCell(l, cell);
}

void LAddToCell(const void* dataPtr, int16_t dataLen, Cell cell, ListHandle l) {
  if (!Valid(l) || !InData(l, cell) || !dataPtr || dataLen <= 0) return;
  auto* bytes = static_cast<const uint8_t*>(dataPtr);
  auto& data = l->cells[Index(l, cell)];
  data.insert(data.end(), bytes, bytes + dataLen);
  DrawCell(l, cell);
}

void LClrCell(Cell cell, ListHandle l) { LSetCell(nullptr, 0, cell, l); }

// *dataLen is the room in the buffer on entry and the number of bytes copied on return. Longer
// data is cut: 10 bytes into room for 4 copies 4 and reports 4.
void LGetCell(void* dataPtr, int16_t* dataLen, Cell cell, ListHandle l) {
  if (!dataLen) return;
  if (!Valid(l) || !InData(l, cell) || !dataPtr) {
    *dataLen = 0;
    return;
  }
  const auto& data = l->cells[Index(l, cell)];
  int16_t n = int16_t(std::min<size_t>(data.size(), size_t(std::max<int16_t>(0, *dataLen))));
  if (n) std::memcpy(dataPtr, data.data(), size_t(n));
  *dataLen = n;
}

// Both results are -1 when the handle or the cell is not valid. Otherwise they refer to the buffer
// GetListCellData returns.
void LGetCellDataLocation(int16_t* offset, int16_t* len, Cell cell, ListHandle l) {
  if (!offset || !len) return;
  *offset = *len = -1;
  if (!Valid(l) || !InData(l, cell)) return;
  CellLocation(l, cell, offset, len);
}

const uint8_t* GetListCellData(ListHandle l) {
  if (!Valid(l)) return nullptr;
  // Rebuilt on each call, so the pointer holds only until the next call or LDispose, and later
  // cell changes don't show in it.
  l->flat.clear();
  for (const auto& cell : l->cells) l->flat.insert(l->flat.end(), cell.begin(), cell.end());
  return l->flat.data();
}

void LSetSelect(Boolean setIt, Cell cell, ListHandle l) {
  if (!Valid(l) || !InData(l, cell)) return;
  size_t i = Index(l, cell);
  // Leaving unchanged cells alone avoids redrawing them; LClick depends on this when it walks the
  // whole list for one press.
  if (bool(l->selected[i]) == bool(setIt)) return;
  l->selected[i] = setIt;
  DrawCell(l, cell);
}

// With next set, searches row by row from *cell, including that cell, and stores the first
// selected one. To go on, the caller must step past the hit, for example with LNextCell. *cell is
// left alone when nothing is found.
Boolean LGetSelect(Boolean next, Cell* cell, ListHandle l) {
  if (!Valid(l) || !cell) return false;
  if (!next) return InData(l, *cell) && l->selected[Index(l, *cell)];
  Cell c = *cell;
  if (c.v < 0) c.v = 0;
  if (c.h < 0) c.h = 0;
  for (int row = c.v; row < l->rows; ++row)
    for (int col = row == c.v ? c.h : 0; col < l->columns; ++col)
      if (l->selected[size_t(row) * size_t(l->columns) + size_t(col)]) {
        *cell = Cell{int16_t(row), int16_t(col)};
        return true;
      }
  return false;
}

void LScroll(int16_t rows, int16_t, ListHandle l) {
  if (!Valid(l)) return;
  int largest = std::max(0, l->rows - VisibleRows(l));
  int top = std::clamp(l->top + rows, 0, largest);
  if (top == l->top) {
    // Even without movement the bar is set again, so its value agrees with top.
    UpdateScrollBar(l);
    return;
  }
  l->top = top;
  UpdateScrollBar(l);
  DrawAll(l);
}

// Moves only as far as needed to show the first selected cell. With top 0 and 6 visible rows, row
// 10 scrolls by 10 - 6 + 1 = 5, making it the last whole row.
void LAutoScroll(ListHandle l) {
  Cell c{0, 0};
  if (!Valid(l) || !LGetSelect(true, &c, l)) return;
  if (c.v < l->top) LScroll(int16_t(c.v - l->top), 0, l);
  else if (c.v >= l->top + VisibleRows(l)) LScroll(int16_t(c.v - (l->top + VisibleRows(l)) + 1), 0, l);
}

// While drawing is off, cells, selection and scroll bar still change; turning it on paints the
// whole list once, which suits filling in many cells.
void LSetDrawingMode(Boolean drawIt, ListHandle l) {
  if (!Valid(l)) return;
  l->drawIt = drawIt;
  if (drawIt) DrawAll(l);
}

void LDraw(Cell cell, ListHandle l) {
  if (Valid(l)) DrawCell(l, cell);
}

void LUpdate(RgnHandle, ListHandle l) {
  if (Valid(l)) DrawAll(l);
}

void LActivate(Boolean activate, ListHandle l) {
  if (!Valid(l) || l->active == bool(activate)) return;
  l->active = activate;
  UpdateScrollBar(l);
  DrawAll(l);
}

Boolean LClick(Point where, EventModifiers modifiers, ListHandle l) {
  if (!Valid(l)) return false;
  // The bar lies outside the view, so it is tested before the view check below. The action of -1
  // selects the control's own procedure, ScrollAction.
  if (l->vScroll && IsControlVisible(l->vScroll)) {
    Rect bar;
    GetControlBounds(l->vScroll, &bar);
    if (PtInRect(where, &bar)) {
      HandleControlClick(l->vScroll, where, modifiers, reinterpret_cast<ControlActionUPP>(-1));
      return false;
    }
  }
  if (!PtInRect(where, &l->view)) return false;
  // With top 5, view top 10 and 16-pixel cells, a press at v 47 gives row 5 + 37 / 16 = 7.
  Cell c{int16_t(l->top + (where.v - l->view.top) / std::max<int>(1, l->cellSize.v)),
         int16_t((where.h - l->view.left) / std::max<int>(1, l->cellSize.h))};
  if (!InData(l, c)) return false;
  // lOnlyOne rules out both modifiers; otherwise the command key wins over shift.
  bool single = l->flags & lOnlyOne;
  bool toggle = !single && (modifiers & cmdKey);
  bool extend = !single && !(l->flags & lNoExtend) && (modifiers & shiftKey) && l->lastClick.v >= 0;
  if (toggle) {
    LSetSelect(!l->selected[Index(l, c)], c, l);
  } else if (extend) {
    // Extending selects the rows between the anchor and the press, in the pressed column only, and
    // deselects everything else. All rows are visited because selected cells may be scrolled out
    // of sight.
    int from = std::min<int>(l->lastClick.v, c.v), to = std::max<int>(l->lastClick.v, c.v);
    for (int row = 0; row < l->rows; ++row)
      for (int col = 0; col < l->columns; ++col)
        LSetSelect(row >= from && row <= to && col == c.h, Cell{int16_t(row), int16_t(col)}, l);
  } else {
    for (int row = 0; row < l->rows; ++row)
      for (int col = 0; col < l->columns; ++col) {
        Cell other{int16_t(row), int16_t(col)};
        LSetSelect(row == c.v && col == c.h, other, l);
      }
  }
  UInt32 now = TickCount();
  // Converts milliseconds to ticks of 1/60 second: 400 ms become 24.
  UInt32 doubleTicks = UInt32(QApplication::doubleClickInterval() * 60 / 1000);
  // Must be worked out before lastClick and lastClickTime are overwritten. The unsigned difference
  // stays right when the tick count wraps.
  bool isDouble = l->doubleArmed && l->lastClick.v == c.v && l->lastClick.h == c.h && now - l->lastClickTime <= doubleTicks;
  // A shift press leaves the anchor in place, so further shift presses extend from the same cell.
  if (!extend) l->lastClick = c;
  l->lastClickTime = now;
  l->doubleArmed = !isDouble;  // a third press starts again
  return isDouble;
}

Cell LLastClick(ListHandle l) { return Valid(l) ? l->lastClick : Cell{-1, -1}; }

// Width and height are those of the view without the bar, which is moved to the new right edge.
// Cell sizes stay as they are, so a different number of rows may fit.
void LSize(int16_t width, int16_t height, ListHandle l) {
  if (!Valid(l)) return;
  l->view.right = int16_t(l->view.left + width);
  l->view.bottom = int16_t(l->view.top + height);
  if (l->vScroll) {
    Rect bar{l->view.top, l->view.right, l->view.bottom, int16_t(l->view.right + kScrollBarWidth)};
    SetControlBounds(l->vScroll, &bar);
  }
  UpdateScrollBar(l);
  DrawAll(l);
}

// A dimension of 0 or less keeps its present value.
void LCellSize(Point cellSize, ListHandle l) {
  if (!Valid(l)) return;
  if (cellSize.v > 0) l->cellSize.v = cellSize.v;
  if (cellSize.h > 0) l->cellSize.h = cellSize.h;
  UpdateScrollBar(l);
  DrawAll(l);
}

// With both flags it steps in reading order: in a 2 by 2 list from row 0 column 0 to 0,1, then
// 1,0, then 1,1, then false. With hNext alone it stops at the end of the row, with vNext alone it
// goes down the column. *cell changes only on success.
Boolean LNextCell(Boolean hNext, Boolean vNext, Cell* cell, ListHandle l) {
  if (!Valid(l) || !cell) return false;
  Cell c = *cell;
  if (hNext && c.h + 1 < l->columns) {
    ++c.h;
  } else if (vNext && c.v + 1 < l->rows) {
    ++c.v;
    if (hNext) c.h = 0;
  } else {
    return false;
  }
  *cell = c;
  return true;
}

Rect* GetListViewBounds(ListHandle l, Rect* view) {
  if (view) *view = Valid(l) ? l->view : Rect{};
  return view;
}
ListBounds* GetListDataBounds(ListHandle l, ListBounds* bounds) {
  if (bounds) *bounds = Valid(l) ? ListBounds{0, 0, int16_t(l->rows), int16_t(l->columns)} : ListBounds{};
  return bounds;
}
Point* GetListCellSize(ListHandle l, Point* size) {
  if (size) *size = Valid(l) ? l->cellSize : Point{};
  return size;
}
// Counts whole rows only, with the bottom exclusive: top 5, 6 visible rows and 20 in all give 5 to
// 11. A partly visible last row is drawn but not included.
Rect* GetListVisibleCells(ListHandle l, ListBounds* visible) {
  if (!visible) return visible;
  if (!Valid(l)) {
    *visible = ListBounds{};
    return visible;
  }
  *visible = ListBounds{int16_t(l->top), 0, int16_t(std::min(l->rows, l->top + VisibleRows(l))), int16_t(l->columns)};
  return visible;
}
ControlRef GetListVerticalScrollBar(ListHandle l) { return Valid(l) ? l->vScroll : nullptr; }
ControlRef GetListHorizontalScrollBar(ListHandle) { return nullptr; }
CGrafPtr GetListPort(ListHandle l) { return Valid(l) ? GetWindowPort(l->window) : nullptr; }
WindowRef GetListWindow(ListHandle l) { return Valid(l) ? l->window : nullptr; }
Boolean GetListActive(ListHandle l) { return Valid(l) && l->active; }
int8_t GetListSelectionFlags(ListHandle l) { return Valid(l) ? l->flags : 0; }
void SetListSelectionFlags(ListHandle l, int8_t flags) {
  if (Valid(l)) l->flags = flags;
}
SInt32 GetListRefCon(ListHandle l) { return Valid(l) ? l->refCon : 0; }
void SetListRefCon(ListHandle l, SInt32 refCon) {
  if (Valid(l)) l->refCon = refCon;
}
Handle GetListUserHandle(ListHandle l) { return Valid(l) ? l->userHandle : nullptr; }
void SetListUserHandle(ListHandle l, Handle userHandle) {
  if (Valid(l)) l->userHandle = userHandle;
}

namespace host {
std::vector<ListHandle> WindowLists(WindowRef window) {
  std::vector<ListHandle> lists;
  for (ListHandle l : g_lists)
    if (l->window == window) lists.push_back(l);
  // g_lists is ordered by address, so sorting by serial restores the order of creation.
  std::sort(lists.begin(), lists.end(), [](ListHandle a, ListHandle b) { return a->serial < b->serial; });
  return lists;
}
}  // namespace host
