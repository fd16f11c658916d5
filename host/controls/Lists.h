// The List Manager calls the program makes: lists of cells drawn into a window's port, either as
// text or by the program's own list definition procedure, with a vertical scroll bar, selection,
// clicks (with double clicks) and scrolling. Rows are numbered from 0, a Cell is (v row, h column).
#pragma once
#include "host/controls/Controls.h"
#include "host/core/HostTypes.h"

struct OpaqueListRef;
typedef OpaqueListRef* ListHandle;
typedef ListHandle ListRef;
typedef Point Cell;
typedef Rect ListBounds;

// Messages to a list definition procedure.
enum : int16_t { lInitMsg = 0, lDrawMsg = 1, lHiliteMsg = 2, lCloseMsg = 3 };
typedef void (*ListDefProcPtr)(int16_t message, Boolean selected, Rect* cellRect, Cell cell, int16_t dataOffset,
                               int16_t dataLen, ListHandle list);
typedef ListDefProcPtr ListDefUPP;
inline ListDefUPP NewListDefUPP(ListDefProcPtr proc) { return proc; }
inline void DisposeListDefUPP(ListDefUPP) {}

typedef uint32_t ListDefType;
enum : ListDefType { kListDefUserProcType = 0, kListDefStandardTextType = 1, kListDefStandardIconType = 2 };
struct ListDefSpec {
  ListDefType defType = kListDefStandardTextType;
  union {
    ListDefUPP userProc;
  } u = {nullptr};
};

// Selection flags.
enum : int8_t {
  lExtendDrag = int8_t(0x40),
  lNoDisjoint = 0x08,
  lNoExtend = 0x20,
  lNoRect = 0x10,
  lUseSense = 0x04,
  lNoNilHilite = 0x02,
  lOnlyOne = int8_t(0x80),
};

// The view rectangle is in window-local coordinates; a vertical scroll bar sits to its right.
OSStatus CreateCustomList(const Rect* view, const ListBounds* dataBounds, Point cellSize, const ListDefSpec* spec,
                          WindowRef window, Boolean drawIt, Boolean hasGrow, Boolean scrollHoriz, Boolean scrollVert,
                          ListHandle* outList);
// LNew with a list definition number: every number gives the standard text cells.
ListHandle LNew(const Rect* view, const ListBounds* dataBounds, Point cellSize, int16_t theProc, WindowRef window,
                Boolean drawIt, Boolean hasGrow, Boolean scrollHoriz, Boolean scrollVert);
void LDispose(ListHandle list);

int16_t LAddRow(int16_t count, int16_t rowNum, ListHandle list);    // returns the first new row
void LDelRow(int16_t count, int16_t rowNum, ListHandle list);       // count 0: every row
int16_t LAddColumn(int16_t count, int16_t colNum, ListHandle list);
void LDelColumn(int16_t count, int16_t colNum, ListHandle list);

void LSetCell(const void* dataPtr, int16_t dataLen, Cell cell, ListHandle list);
void LAddToCell(const void* dataPtr, int16_t dataLen, Cell cell, ListHandle list);
void LClrCell(Cell cell, ListHandle list);
// Copies at most *dataLen bytes and sets *dataLen to the number copied.
void LGetCell(void* dataPtr, int16_t* dataLen, Cell cell, ListHandle list);
// The cell's data as an offset into the list's cell data and its length (-1, -1 for no cell).
void LGetCellDataLocation(int16_t* offset, int16_t* len, Cell cell, ListHandle list);
// The list's cell data (all cells' bytes, one after the other), for list definition procedures.
const uint8_t* GetListCellData(ListHandle list);

void LSetSelect(Boolean setIt, Cell cell, ListHandle list);
// With next, the first selected cell at or after *cell (row by row); without, whether *cell is selected.
Boolean LGetSelect(Boolean next, Cell* cell, ListHandle list);

void LScroll(int16_t rows, int16_t columns, ListHandle list);
void LAutoScroll(ListHandle list);  // scrolls the first selected cell into view
void LSetDrawingMode(Boolean drawIt, ListHandle list);
void LDraw(Cell cell, ListHandle list);
void LUpdate(RgnHandle region, ListHandle list);
void LActivate(Boolean activate, ListHandle list);
// A press at the window-local point: selects (Shift extends, Command toggles, unless the flags
// say otherwise); true for a double click on the same cell.
Boolean LClick(Point where, EventModifiers modifiers, ListHandle list);
Cell LLastClick(ListHandle list);
void LSize(int16_t width, int16_t height, ListHandle list);
void LCellSize(Point cellSize, ListHandle list);
Boolean LNextCell(Boolean hNext, Boolean vNext, Cell* cell, ListHandle list);

Rect* GetListViewBounds(ListHandle list, Rect* view);
ListBounds* GetListDataBounds(ListHandle list, ListBounds* bounds);
Point* GetListCellSize(ListHandle list, Point* size);
Rect* GetListVisibleCells(ListHandle list, ListBounds* visible);
ControlRef GetListVerticalScrollBar(ListHandle list);
ControlRef GetListHorizontalScrollBar(ListHandle list);
CGrafPtr GetListPort(ListHandle list);
WindowRef GetListWindow(ListHandle list);
Boolean GetListActive(ListHandle list);
int8_t GetListSelectionFlags(ListHandle list);
void SetListSelectionFlags(ListHandle list, int8_t flags);
SInt32 GetListRefCon(ListHandle list);
void SetListRefCon(ListHandle list, SInt32 refCon);
Handle GetListUserHandle(ListHandle list);
void SetListUserHandle(ListHandle list, Handle userHandle);

#include <vector>
namespace host {
// Every list drawn into the window, in the order they were made.
std::vector<ListHandle> WindowLists(WindowRef window);
}  // namespace host
