/*
 * Gives the program's dialogs their shared behaviour: placing, opening, closing, keyboard handling
 * and finding the item under a click. Each dialog has a global reference that is set while it is
 * open and cleared just before it is disposed of. A modeless dialog is made hidden, gets its
 * handler, and is then sent an initialise event in which its procedure fills and shows it; later
 * events reach that procedure, which can pass them to CommonDialogEvent and DialogItemHit. A modal
 * one goes through BeginModalDialog, ShowModalDialog, NextModalItem and EndModalDialog in that
 * order.
 */
#include "dialogs/DialogFrame.h"

#include <algorithm>
#include <iterator>

#include "host/core/Toolbox.h"
#include "host/menus/Menus.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/windows/Windows.h"
#include "platform/Choices.h"
#include "platform/DialogHelpers.h"
#include "platform/Msgs.h"
#include "platform/WindowLayer.h"

DialogRef saveDlg, openDlg, listDlg, scanDlg, keysigDlg, tupletDlg, mrestDlg, texteditDlg, timesigDlg, clefDlg,
    texttypesDlg, reverbDlg, instDlg, transposeDlg, instsetupDlg, chorddiagramDlg, fingeringDlg, addbarsDlg,
    symbolDlg, hnpstyleDlg, hnpstyleeditDlg, rescoreDlg, findandreplaceDlg, aboutDlg, dpiDlg, scannameDlg,
    progressDlg, readingDlg, warningDlg, macos9Dlg, pdfpasswordDlg, pdfpagerangeDlg;

ListHandle listList, prefsList, instList, groupList, instsetupList, rescoreList, clefList, symbolList;

namespace {

// The list's view rectangle leaves out the scroll bar, so this is added on the right for hit
// testing.
constexpr int kScrollBarAllowance = 15;
constexpr int kPlaceMargin = 2;

// The list boxes: the dialog, its list and the list's item.
struct ListBox {
  // Pointers to the globals and not their values, so the table stays correct as dialogs open and
  // close.
  DialogRef* dialog;
  ListHandle* list;
  short item;
};
const ListBox kListBoxes[] = {
    {&listDlg, &listList, 9},         {&clefDlg, &clefList, 4},     {&rescoreDlg, &rescoreList, 12},
    {&symbolDlg, &symbolList, 4},     {&prefsDlg, &prefsList, 3},   {&instDlg, &groupList, 5},
    {&instDlg, &instList, 6},         {&instsetupDlg, &instsetupList, 11},
};

// A window handler receives just the kinds it was installed for, so an event missing here does not
// reach a dialog procedure unless KindsOf adds it.
const EventTypeSpec kStandardKinds[] = {
    {kEventClassWindow, kEventWindowInitialise}, {kEventClassWindow, kEventWindowActivated},
    {kEventClassWindow, kEventWindowDeactivated}, {kEventClassWindow, kEventWindowClose},
    {kEventClassWindow, kEventWindowUpdate},      {kEventClassWindow, kEventWindowBoundsChanging},
    {kEventClassWindow, kEventWindowBoundsChanged}, {kEventClassMouse, kEventMouseDown},
    {kEventClassKeyboard, kEventRawKeyDown},      {kEventClassKeyboard, kEventRawKeyRepeat},
};
// No mouse, key or close events: a dialog opened with these kinds gets none of them in its
// procedure.
const EventTypeSpec kProgressKinds[] = {
    {kEventClassWindow, kEventWindowInitialise},
    {kEventClassWindow, kEventWindowActivated},
    {kEventClassWindow, kEventWindowDeactivated},
    {kEventClassWindow, kEventWindowUpdate},
};

std::vector<EventTypeSpec> KindsOf(DialogEvents events) {
  if (events == DialogEvents::Progress) return {std::begin(kProgressKinds), std::end(kProgressKinds)};
  std::vector<EventTypeSpec> kinds(std::begin(kStandardKinds), std::end(kStandardKinds));
  if (events == DialogEvents::List) kinds.push_back({kEventClassMouse, kEventMouseWheelMoved});
  if (events == DialogEvents::Keys) kinds.push_back({kEventClassKeyboard, kEventRawKeyUp});
  return kinds;
}

void WindowSize(DialogRef dialog, int* width, int* height) {
  Rect r;
  GetWindowPortBounds(GetDialogWindow(dialog), &r);
  *width = r.right - r.left;
  *height = r.bottom - r.top;
}

// Shows a button pressed for kKeyFlashTicks when a key stands in for a click. Items that are not
// controls are skipped.
void FlashItem(DialogRef dialog, DialogItemIndex item) {
  ControlRef control = nullptr;
  if (GetDialogItemAsControl(dialog, item, &control) != noErr || !control) return;
  HiliteControl(control, kControlButtonPart);
  UInt32 start = TickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFFE to 3 is 5
  // ticks. Events run during this loop, so the dialog is checked again before the highlight is
  // removed.
  host::RunModalLoop([start] { return TickCount() - start >= kKeyFlashTicks; });
  if (IsValidDialog(dialog)) HiliteControl(control, kControlNoPart);
}

}  // namespace

// Centres across, but leaves a third of the free height above: a 400 by 300 dialog on a 1024 by
// 768 screen at 0,0 goes to 309, 154.
Point CentredDialogPosition(const Rect& screen, int width, int height) {
  int sW = screen.right - screen.left, sH = screen.bottom - screen.top;
  Point p;
  p.h = int16_t(screen.left + (sW - width - 6) / 2);
  p.v = int16_t(screen.top + (sH - height - 6) / 3);
  return p;
}

// Centres the dialog on the mouse, then pushes it inside the bounds. With bounds from 0 to 1024,
// an inset of 200, a width of 400 and the mouse at 100, left goes from -100 to 202.
Point MouseDialogPosition(const Rect& bounds, Point mouse, int width, int height, int leftInset) {
  int left = mouse.h - width / 2, top = mouse.v - height / 2;
  int minLeft = bounds.left + kPlaceMargin + leftInset, minTop = bounds.top + kPlaceMargin;
  int maxLeft = bounds.right - kPlaceMargin - width, maxTop = bounds.bottom - kPlaceMargin - height;
  // The upper limit is applied last, so a dialog too large for the space keeps its right and
  // bottom edges inside.
  left = std::min(std::max(left, minLeft), maxLeft);
  top = std::min(std::max(top, minTop), maxTop);
  Point p;
  p.h = int16_t(left);
  p.v = int16_t(top);
  return p;
}

// Both numbers must exceed their limits: 10.7 passes and 10.6 does not.
bool MouseDialogCentres(int major, int minor) { return major > 9 && minor > 6; }

void CentreDialog(DialogRef dialog) {
  if (!IsValidDialog(dialog)) return;
  int width = 0, height = 0;
  WindowSize(dialog, &width, &height);
  // Uses the whole rectangle of the main screen, unlike MouseDialog, which asks for the area
  // available to windows.
  Point p = CentredDialogPosition((*GetMainDevice())->gdRect, width, height);
  MoveWindow(GetDialogWindow(dialog), p.h, p.v, false);
}

void MouseDialog(DialogRef dialog) {
  if (!IsValidDialog(dialog)) return;
  // Stays 0 if Gestalt fails, which selects placing by the mouse.
  long version = 0;
  Gestalt(FOUR_CHAR_CODE("sysv"), &version);
  // The version is packed in decimal digits, four bits each: 0x1068 gives major 1 * 10 + 0 = 10
  // and minor 6.
  int major = int(((version >> 12) & 0xF) * 10 + ((version >> 8) & 0xF)), minor = int((version >> 4) & 0xF);
  if (MouseDialogCentres(major, minor)) {
    CentreDialog(dialog);
    return;
  }
  WindowRef window = GetDialogWindow(dialog);
  int width = 0, height = 0;
  WindowSize(dialog, &width, &height);
  Point mouse;
  GetMouse(&mouse);
  Rect bounds;
  GetAvailableWindowPositioningBounds(GetMainDevice(), &bounds);
  // The width of the pages pane is the left inset, so the dialog is kept clear of that strip when
  // there is room.
  Point p = MouseDialogPosition(bounds, mouse, width, height, g_KTViewPagesPaneSizeX);
  MoveWindow(window, p.h, p.v, false);
  SelectWindow(window);
}

// Expects a point local to the dialog. On false, *item is left unchanged.
bool ListBoxClick(short* item, DialogRef dialog, Point where) {
  if (!dialog) return false;
  for (const ListBox& box : kListBoxes) {
    // A dialog can have two entries, as instDlg does, so the search goes on until a list contains
    // the point.
    if (*box.dialog != dialog || !*box.list) continue;
    Rect view;
    GetListViewBounds(*box.list, &view);
    if (GetListVerticalScrollBar(*box.list)) view.right = int16_t(view.right + kScrollBarAllowance);
    if (where.h >= view.left && where.h < view.right && where.v >= view.top && where.v < view.bottom) {
      *item = box.item;
      return true;
    }
  }
  return false;
}

void DialogTab(DialogRef dialog, bool reverse) {
  if (!IsValidDialog(dialog)) return;
  if (reverse)
    ReverseKeyboardFocus(GetDialogWindow(dialog));
  else
    AdvanceKeyboardFocus(GetDialogWindow(dialog));
}

// ---- modeless dialogs -------------------------------------------------------------------------

bool OpenModelessDialog(DialogRef* global, int resource, EventHandlerUPP proc, DialogEvents events,
                        ListHandle* const* lists, DialogItemIndex cancelItem) {
  // A dialog that is already open is brought forward and not initialised again, so what was
  // entered in it stays.
  if (*global) {
    ShowWindow(GetDialogWindow(*global));
    SelectWindow(GetDialogWindow(*global));
    return true;
  }
  // Runs before the procedure can see any event, so no handle from an earlier dialog is mistaken
  // for a live list.
  for (ListHandle* const* l = lists; l && *l; ++l) **l = nullptr;
  // The -1 places the new window in front of the others.
  DialogRef dialog = GetNewDialog(SInt16(resource), nullptr, reinterpret_cast<WindowRef>(-1));
  if (!dialog) {
    Msgs_Report(0, kMessageDialogUnreadable, resource);
    return false;
  }
  // Made hidden: the procedure shows it once its items are filled.
  HideWindow(GetDialogWindow(dialog));
  *global = dialog;
  WindowRef window = GetDialogWindow(dialog);
  InstallStandardEventHandler(GetWindowEventTarget(window));
  std::vector<EventTypeSpec> kinds = KindsOf(events);
  InstallWindowEventHandler(window, proc, UInt32(kinds.size()), kinds.data(), nullptr, nullptr);
  // Item 1 is the default button in every modeless dialog opened here, and CommonDialogEvent draws
  // its border on that basis.
  SetDialogDefaultItem(dialog, 1);
  SetDialogCancelItem(dialog, cancelItem);
  // Runs the procedure before returning. The global must already be set, because procedures find
  // their dialog through it and ignore events while it is null.
  SendDialogWindowEvent(dialog, kEventWindowInitialise);
  if (!*global) return true;  // the procedure refused to initialise and closed it
  SetPortDialogPort(dialog);
  Rect r;
  // Marks the whole content for redrawing, so that an update event follows.
  InvalWindowRect(window, GetWindowPortBounds(window, &r));
  SelectWindow(window);
  return true;
}

// The global is cleared before disposal, so a procedure called while the window goes away finds no
// dialog. Closing twice is harmless.
void CloseModelessDialog(DialogRef* global) {
  if (!*global) return;
  DialogRef dialog = *global;
  *global = nullptr;
  ForgetReplacementControls(dialog);
  DisposeDialog(dialog);
}

void SendDialogWindowEvent(DialogRef dialog, EventKind kind) {
  if (!IsValidDialog(dialog)) return;
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassWindow, kind, 0, kEventAttributeNone, &event);
  WindowRef window = GetDialogWindow(dialog);
  // Handlers such as ActivationToShell read the window from this parameter.
  SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof(WindowRef), &window);
  SendEventToEventTarget(event, GetWindowEventTarget(window));
  // Balances CreateEvent, which returned the event with a reference owned by this function.
  ReleaseEvent(event);
}

// noErr means the event was used up; eventNotHandledErr leaves it to the next handler. Close
// events are not handled here, so a dialog procedure has to act on them itself.
OSStatus CommonDialogEvent(DialogRef dialog, EventRef event, void (*ok)(), void (*cancel)()) {
  if (!IsValidDialog(dialog)) return eventNotHandledErr;
  UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  WindowRef window = GetDialogWindow(dialog);
  if (cls == kEventClassWindow) {
    switch (kind) {
      case kEventWindowUpdate: {
        SetPortDialogPort(dialog);
        DrawDialog(dialog);
        DrawDefaultBorder(dialog, 1);
        DrawDialogBorder(dialog);
        return noErr;
      }
      case kEventWindowActivated:
      case kEventWindowDeactivated:
        SetPortDialogPort(dialog);
        DrawDialog(dialog);
        return noErr;
      case kEventWindowBoundsChanging:
      case kEventWindowBoundsChanged:
        CheckWindowSizeAndPosition(event, window);
        return noErr;
      default:
        return eventNotHandledErr;
    }
  }
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat)) {
    char character = 0;
    UInt32 modifiers = 0;
    GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, sizeof character, nullptr, &character);
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    // Return is 13 and Enter is 3.
    if (character == 13 || character == 3) {
      FlashItem(dialog, GetDialogDefaultItem(dialog));
      // The callback may dispose of the dialog, so the function returns without touching it again.
      if (ok) ok();
      return noErr;
    }
    // Escape is 27; 46 is the full stop, which cancels together with the Command key.
    if (character == 27 || (character == 46 && (modifiers & cmdKey))) {
      FlashItem(dialog, GetDialogCancelItem(dialog));
      if (cancel) cancel();
      return noErr;
    }
    if (character == 9) {
      DialogTab(dialog, (modifiers & shiftKey) != 0);
      return noErr;
    }
    return eventNotHandledErr;  // the control with the focus takes it
  }
  return eventNotHandledErr;
}

// Returns the item's number counted from 1, 0 when no item was hit, or kDialogClickConsumed when a
// control was pressed but released outside. Tracking the control happens here, so callers act on a
// finished click.
DialogItemIndex DialogItemHit(DialogRef dialog, EventRef event, bool* doubleClick) {
  if (doubleClick) *doubleClick = false;
  if (!IsValidDialog(dialog)) return 0;
  Point where;
  // One click is assumed if the event carries no count.
  UInt32 modifiers = 0, clicks = 1;
  GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
  GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
  GetEventParameter(event, kEventParamClickCount, typeUInt32, nullptr, sizeof clicks, nullptr, &clicks);
  if (doubleClick) *doubleClick = clicks >= 2;
  // The port is changed just for the conversion to local coordinates, then put back.
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPortDialogPort(dialog);
  GlobalToLocal(&where);
  SetPort(saved);
  short listItem = 0;
  // Lists are tested first and not tracked here; the caller passes the click to the list itself,
  // as ListDialogEvent does with LClick.
  if (ListBoxClick(&listItem, dialog, where)) return listItem;
  DialogItemIndex index = FindDialogItem(dialog, where);
  // FindDialogItem counts from 0 and gives a negative number for no item, hence the 1 added at the
  // end.
  if (index < 0) return 0;
  ControlPartCode part = kControlNoPart;
  ControlRef control = FindControlUnderMouse(where, GetDialogWindow(dialog), &part);
  // An inactive control is not tracked, and its item number is still returned.
  if (control && IsControlActive(control) && TrackControl(control, where, nullptr) == kControlNoPart)
    return kDialogClickConsumed;
  return DialogItemIndex(index + 1);
}

// ---- modal dialogs ----------------------------------------------------------------------------

namespace {
// ModalDialog offers each event to this filter; true means the filter dealt with it and set the
// item.
Boolean FilterThroughShell(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit) {
  return ModalEventFilterP(dialog, event, itemHit);
}

// Passes the window's activation to the shell's handler and leaves the event to the others.
OSStatus ActivationToShell(EventHandlerCallRef, EventRef event, void*) {
  WindowRef window = nullptr;
  GetEventParameter(event, kEventParamDirectObject, typeWindowRef, nullptr, sizeof(window), nullptr, &window);
  if (window) ActivateHandlerProcP(window, GetEventKind(event) == kEventWindowActivated ? 1 : 0);
  return eventNotHandledErr;
}

const EventTypeSpec kActivationKinds[] = {
    {kEventClassWindow, kEventWindowActivated},
    {kEventClassWindow, kEventWindowDeactivated},
};
}  // namespace

// On failure the error is reported, null is returned and *global keeps its value. On success the
// window is still hidden, so the caller can fill the items before ShowModalDialog.
DialogRef BeginModalDialog(DialogRef* global, int resource, DialogItemIndex defaultItem, DialogItemIndex cancelItem,
                           bool activateHandler) {
  DialogRef dialog = GetNewDialog(SInt16(resource), nullptr, reinterpret_cast<WindowRef>(-1));
  if (!dialog) {
    Msgs_Report(0, kMessageDialogUnreadable, resource);
    return nullptr;
  }
  HideWindow(GetDialogWindow(dialog));
  *global = dialog;
  if (activateHandler)
    InstallWindowEventHandler(GetDialogWindow(dialog), ActivationToShell, UInt32(std::size(kActivationKinds)),
                              kActivationKinds, nullptr, nullptr);
  SetDialogDefaultItem(dialog, defaultItem);
  SetDialogCancelItem(dialog, cancelItem);
  CentreDialog(dialog);
  return dialog;
}

// A checkBox of 0 means the dialog has none to restyle.
void ShowModalDialog(DialogRef dialog, int checkBox) {
  MakeStaticTextControls(dialog);
  if (checkBox) SetControlFont(dialog, checkBox, 3, 0);
  ShowWindow(GetDialogWindow(dialog));
  SelectWindow(GetDialogWindow(dialog));
}

// Blocks until an item is hit or the filter ends the wait. The port is set on every call, since
// the caller may have changed it between items.
DialogItemIndex NextModalItem(DialogRef dialog) {
  SetPortDialogPort(dialog);
  DialogItemIndex item = 0;
  ModalDialog(FilterThroughShell, &item);
  return item;
}

void EndModalDialog(DialogRef* global) {
  if (*global) {
    DialogRef dialog = *global;
    *global = nullptr;
    ForgetReplacementControls(dialog);
    DisposeDialog(dialog);
  }
  // Both commands are enabled again even when no dialog was open, so this also serves after
  // BeginModalDialog has failed.
  EnableMenuCommand(nullptr, FOUR_CHAR_CODE("pref"));
  EnableMenuCommand(nullptr, FOUR_CHAR_CODE("quit"));
}
