// The lists of the dialogs whose rows the program draws itself (a custom list definition): the
// cell narrowed to the list's width, the port and pen kept round the drawing, the highlight of a
// chosen cell, the whole list item drawn, scrolled by the wheel, where a press lands, and the
// closing of such a dialog.
//
// Main thread only.
#pragma once
#include <algorithm>

#include "dialogs/DialogFrame.h"
#include "host/controls/Controls.h"
#include "host/controls/Lists.h"
#include "host/dialogs/Dialogs.h"
#include "host/events/CarbonEvents.h"
#include "host/quickdraw/QuickDraw.h"
#include "platform/DialogHelpers.h"

namespace listcells {

// The cell rectangle narrowed to the list's width.
inline Rect VisibleCell(const Rect* cellRect, ListHandle list) {
  Rect view{};
  GetListViewBounds(list, &view);
  Rect r = *cellRect;
  r.right = std::min(r.right, view.right);
  return r;
}

// Saves the port, its clip and pen, draws into the list's port clipped to the part of the cell
// inside the list's view (erased first: a cell partly scrolled out of the list must not draw
// over the dialog's other items), and puts them back afterwards.
class CellDrawing {
 public:
  CellDrawing(ListHandle list, const Rect& cell) {
    GetPort(&savedPort_);
    SetPort(GetListPort(list));
    savedClip_ = NewRgn();
    GetClip(savedClip_);
    Rect view{}, shown{};
    GetListViewBounds(list, &view);
    SectRect(&cell, &view, &shown);
    ClipRect(&shown);
    GetPenState(&savedPen_);
    PenNormal();
    EraseRect(&shown);
  }
  ~CellDrawing() {
    SetPenState(&savedPen_);
    SetClip(savedClip_);
    DisposeRgn(savedClip_);
    SetPort(savedPort_);
  }
  CellDrawing(const CellDrawing&) = delete;
  CellDrawing& operator=(const CellDrawing&) = delete;

 private:
  GrafPtr savedPort_ = nullptr;
  RgnHandle savedClip_ = nullptr;
  PenState savedPen_{};
};

// Inverts the rectangle with the highlight pen mode.
inline void Highlight(const Rect* cellRect) {
  const short mode = GetPortPenMode(nullptr);
  SetPortPenMode(nullptr, hilite);
  PaintRect(cellRect);
  SetPortPenMode(nullptr, mode);
}

// The list's background, cells and border.
inline void DrawListItem(DialogRef dialog, ListHandle list) {
  if (!list) return;
  SetPortDialogPort(dialog);
  DrawListBack(list);
  RgnHandle visible = NewRgn();
  GetPortVisibleRegion(GetDialogPort(dialog), visible);
  LUpdate(visible, list);
  DisposeRgn(visible);
  DrawListBorder(list, false, 2);
}

// Scrolls the list by a wheel event's rows (ten times as far with Option).
inline OSStatus Wheel(ListHandle list, EventRef event) {
  UInt32 axis = kEventMouseWheelAxisY, modifiers = 0;
  SInt32 delta = 0;
  GetEventParameter(event, kEventParamMouseWheelAxis, typeUInt32, nullptr, sizeof axis, nullptr, &axis);
  if (axis != kEventMouseWheelAxisY || !list) return eventNotHandledErr;
  GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof delta, nullptr, &delta);
  GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
  LScroll(int16_t(-delta * ((modifiers & optionKey) ? 10 : 1)), 0, list);
  return noErr;
}

// A mouse event's point in the dialog's own coordinates.
inline Point LocalWhere(DialogRef dialog, EventRef event) {
  Point where{};
  GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPortDialogPort(dialog);
  GlobalToLocal(&where);
  SetPort(saved);
  return where;
}

// Closes a list dialog: its root control, its list (whose close message releases what its cells
// hold) and the dialog, each global cleared.
inline void DisposeDialogOf(DialogRef* global, ControlRef* root, ListHandle* list) {
  if (*root) {
    DisposeControl(*root);
    *root = nullptr;
  }
  if (*list) {
    LDispose(*list);
    *list = nullptr;
  }
  CloseModelessDialog(global);
}

}  // namespace listcells
