// The control record behind a ControlRef and the host extensions the dialog layer and the window
// layer use (Qt header; nothing outside host/ includes it).
#pragma once
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "host/controls/Controls.h"

struct OpaqueControlRef {
  OSType kind = 0;  // kControlKind...; 0 for a window's root control
  WindowRef window = nullptr;
  QPointer<QWidget> widget;  // null for root controls and user panes
  QPointer<QWidget> content; // the window's content widget when the control was made
  Rect bounds;
  SInt32 value = 0;
  SInt32 minimum = 0;
  SInt32 maximum = 0;
  SInt32 viewSize = 0;
  SInt32 increment = 0;
  ControlActionUPP action = nullptr;
  ControlKeyFilterUPP keyFilter = nullptr;  // an edit field's key filter
  bool liveTracking = true;
  SInt32 reference = 0;
  ControlPartCode hilite = 0;
  bool visible = true;
  bool active = true;
  bool enabled = true;
  bool autoToggle = false;
  bool indeterminate = false;  // progress bars without a position
  bool password = false;
  bool unicode = false;  // an edit text made by CreateEditUnicodeTextControl
  bool primary = true;   // group boxes
  SInt16 menuID = 0;
  ControlRef parent = nullptr;
  std::vector<ControlRef> children;
  std::u16string title;  // title of buttons and boxes
  ControlFontStyleRec style;
  // Called when a press on the control ends on it, with the part (the dialog layer reports item
  // hits through it; a window's own controls send nothing else).
  std::function<void(ControlRef, ControlPartCode)> hitHook;
  int syncing = 0;  // >0 while the host itself changes the widget (its signals are ignored then)
};

namespace host {

// The widget of a control (null for root controls and user panes).
QWidget* ControlWidget(ControlRef control);

// Sets the function called when a press on the control ends on it (see hitHook above).
void SetControlHitHook(ControlRef control, std::function<void(ControlRef, ControlPartCode)> hook);

// While set, TrackControl on `control` answers `part` at once: the press was tracked by the
// control's widget and ended on that part (kControlNoPart: released outside). Null clears it.
void SetTrackedPress(ControlRef control, ControlPartCode part);

// The control whose widget is `widget` or contains it, or null.
ControlRef ControlFromWidget(const QWidget* widget);

// Every control of the window in the order they were made (the root control first when there is one).
std::vector<ControlRef> WindowControls(WindowRef window);

// The text of a static or edit text control as 16-bit text; SetControlText16 replaces it.
std::u16string ControlText16(ControlRef control);
void SetControlText16(ControlRef control, const std::u16string& text);

// Acts as a person's click on the control: a push button reports its hit; a check box or radio
// button toggles when it toggles by itself and reports its hit; a scroll bar's part calls the
// action procedure. Returns false for an inactive, hidden or unknown control.
bool ClickControl(ControlRef control, ControlPartCode part = kControlNoPart);

// Converts between QuickDraw rectangles and Qt rectangles.
QRect ToQRect(const Rect& r);
Rect FromQRect(const QRect& r);

}  // namespace host
