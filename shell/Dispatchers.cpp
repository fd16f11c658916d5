/*
 * Turns Carbon mouse, wheel, key and window events into the program's click and key records,
 * scrolling, zooming, layout, redraws and menu-bar changes. The exported handlers sort an event by
 * class and kind and pass it to helpers that the score and scanned-page windows largely share.
 * Activating a document window loads its menu bar, and losing the front to anything but a modal
 * window brings back the start bar; the menu handle and two flags record which is up. Painting
 * happens with GlobalDC pointed at the window under one mutex. InstallWindowDispatchers registers
 * the handlers and must run before they can receive events.
 */
#include "shell/Dispatchers.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "document/ShellHooks.h"
#include "document/ScoreWindowHooks.h"
#include "host/menus/Menus.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/windows/Windows.h"
#include "pages/PageData.h"
#include "pages/PageFolders.h"
#include "document/PageListViewHooks.h"
#include "pages/PageList.h"
#include "document/ManuscriptFile.h"
#include "document/Neighbours.h"
#include "platform/ToolbarPictures.h"
#include "shell/PageStoreCalls.h"
#include "shell/Scrolling.h"
#include "platform/Alerts.h"
#include "platform/CarbonWindow.h"
#include "platform/DialogHelpers.h"
#include "platform/Gfx.h"
#include "platform/MenuItems.h"
#include "platform/NTThread.h"
#include "platform/Time.h"
#include "platform/Keyboard.h"
#include "platform/WindowDrag.h"
#include "platform/WindowLayer.h"
#include "platform/WindowLinks.h"
#include "records/ScoreDocument.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "render/WindowRedraw.h"
#include "shell/DispatcherHooks.h"
#include "shell/DragZoom.h"
#include "shell/Preferences.h"
#include "shell/ScoreFrame.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"
#include "shell/WindowTable.h"

namespace {

// Mac virtual key codes the handlers test.
constexpr int kKeyCommand = 55, kKeyShift = 56, kKeyOption = 58, kKeyControl = 59;
// Control reference constant of the static labels, which are never tracked.
constexpr SInt32 kStaticLabel = 288;
// Height in pixels of the toolbars along the top of both document windows; the page-image strip
// starts this far below the top of the score window.
constexpr int kBarHeight = 26;
constexpr int kDragKind = 104;

// A closed document window is marked by a small number instead of null: OutputClose stores 1 and
// ScannedClose stores 2. Such a value must never reach a window call, so anything up to 10, null
// included, counts as closed.
bool IsOpen(WindowRef window) { return reinterpret_cast<uintptr_t>(window) > 10; }
// For the handles that are set to null on closing, such as the bars and tool windows. For a closed
// document window this would still be true, because its marker is not null.
bool Exists(WindowRef window) { return window != nullptr; }

// Reads one event parameter, or gives `fallback` when the event does not carry it. T must have the
// size of the Carbon type named by `type`, since that size is passed as the room available.
template <typename T>
T Param(EventRef event, EventParamName name, EventParamType type, T fallback) {
  T value = fallback;
  GetEventParameter(event, name, type, nullptr, sizeof value, nullptr, &value);
  return value;
}

// The press before, for the double-click test of one handler.
struct PressMemory {
  // Zero stands for no earlier press: the difference from the clock then exceeds the double-click
  // limit as soon as the clock has passed 49.
  uint32_t time = 0;
  int x = 0, y = 0;
  // A press no more than 49 centiseconds and 7 pixels (in x and in y) after the last one.
  bool IsDouble(uint32_t now, int px, int py) const {
    // The subtraction is unsigned, so it still holds when the clock wraps round. After a press at
    // time 1000 and point (50, 50), one at 1049 and (57, 43) is double; at 1050 it is not.
    return now - time <= 49 && std::abs(px - x) <= 7 && std::abs(py - y) <= 7;
  }
  // Handlers note a press after testing it, double or not, so a quick third press is measured from
  // the second and counts as double again.
  void Note(uint32_t now, int px, int py) {
    time = now;
    x = px;
    y = py;
  }
};

// A mouse event's place: the window part and window under the pointer, and the local point in
// the port made current.
struct MousePlace {
  Point global{};
  UInt32 modifiers = 0;
  WindowPartCode part = 0;
  WindowRef under = nullptr;
  Point local{};
};

// Leaves the chosen window's port current as a side effect. A null `portWindow` means the window
// under the pointer; a given one keeps the local point relative to that window even when the
// pointer has left it.
MousePlace ReadMouse(EventRef event, WindowRef portWindow) {
  MousePlace m;
  m.global = Param(event, kEventParamMouseLocation, typeQDPoint, Point{});
  m.modifiers = Param<UInt32>(event, kEventParamKeyModifiers, typeUInt32, 0);
  m.part = FindWindow(m.global, &m.under);
  WindowRef window = portWindow ? portWindow : m.under;
  m.local = m.global;
  // Without a real window there is no port to convert with, so the local point stays in screen
  // coordinates.
  if (IsOpen(window)) {
    SetPort(GetWindowPort(window));
    GlobalToLocal(&m.local);
  }
  return m;
}

// The mouse-down handlers of the document windows and the page-image strip stop after calling
// this, so a click that only brings the program forward does not reach WindowClicked.
void BringProgramToFront() {
  ProcessSerialNumber psn;
  GetCurrentProcess(&psn);
  SetFrontProcess(&psn);
}

// The key record of a key in `window`.
void PressKey(WindowRef window, UInt32 keycode, uint8_t character) {
  // The key code goes into bits 8 to 15 and the character into bits 0 to 7: key 0x24 with
  // character 0x0D gives 0x240D. The record lives only for the duration of the KeyPressed call.
  event_pollblock press =
      event_pollblock::Key(window, windowops::TranslateKeycode(int(((keycode & 0xFF) << 8) | character)));
  KeyPressed(press.words);
}

// Button-1 code of a single press with Control (when it counts), Option or neither held.
int SingleClickCode(bool controlCounts) {
  // Control wins when both keys are held: with `controlCounts`, Control and Option together give
  // 1026, not 256.
  if (controlCounts && Kbd_KeyDown(kKeyControl)) return 1026;
  return Kbd_KeyDown(kKeyOption) ? 256 : 1024;
}
int DoubleClickCode() { return Kbd_KeyDown(kKeyOption) ? 1 : 4; }
// The tertiary button gives 256, the same code as a single Option press of button 1. A button
// beyond the third gives 0.
int OtherButtonCode(EventMouseButton button) {
  if (button == kEventMouseButtonSecondary) return 2;
  if (button == kEventMouseButtonTertiary) return 256;
  return 0;
}

// The button code of a press in a scrolling window: button 1 makes a double click or arms drag
// detection (Control counts only where `controlCounts`); the press is remembered.
int PressCode(PressMemory& press, WindowRef window, EventRef event, int x, int y, bool controlCounts) {
  auto button = Param<EventMouseButton>(event, kEventParamMouseButton, typeMouseButton, kEventMouseButtonPrimary);
  // The other buttons neither arm a drag nor count towards a double click. An event without a
  // button parameter is taken as button 1.
  if (button != kEventMouseButtonPrimary) return OtherButtonCode(button);
  uint32_t now = Time_Monotonic();
  int code;
  if (press.IsDouble(now, x, y)) {
    code = DoubleClickCode();
  } else {
    // Armed on a single press only; the movement handlers call DragStarting, which can then turn
    // the press into a drag. A double click arms nothing.
    windowops::SetupDrag(window, x, y, kDragKind);
    code = SingleClickCode(controlCounts);
  }
  press.Note(now, x, y);
  return code;
}

// Scroll-bar handling of a press: -1 when no bar (or a static label) was pressed, else the
// handler's result (1 when a part was handled, noErr otherwise).
int PressScrollBar(WindowRef window, const ControlRef bars[2], Point local) {
  ControlRef control = nullptr;
  ControlPartCode part = FindControl(local, window, &control);
  if (!control || GetControlReference(control) == kStaticLabel) return -1;
  // Arrows and page areas are first offered to HandleScroll directly. If it takes the part, the
  // press ends here without any tracking.
  if (part != kControlIndicatorPart && windowops::HandleScroll(window, control, part)) return kScrollPartHandled;
  // Tracks the mouse until the button is released, calling ScrollUPP while an arrow or page area
  // is held. When the thumb was dragged, the scroll is carried out below from the bar's new value.
  ControlPartCode ended = HandleControlClick(control, local, GetCurrentKeyModifiers(), ScrollUPP);
  if (ended == kControlIndicatorPart && windowops::HandleScroll(window, control, kControlIndicatorPart))
    return kScrollPartHandled;
  // A press on one of the window's own bars is used up even if nothing scrolled. On another
  // control, -1 lets the caller treat it as a click in the window.
  if (control == bars[0] || control == bars[1]) return noErr;
  return -1;
}

// Wheel scrolling of a scrolling window: Shift turns vertical into horizontal, Option in the
// event's modifiers scrolls ten times as far. True when an axis was scrolled.
bool WheelScroll(WindowRef window, ControlRef bars[2], int32_t hScroll, int32_t vScroll, EventMouseWheelAxis axis,
                 int32_t delta, UInt32 modifiers) {
  if (axis == kEventMouseWheelAxisY && Kbd_KeyDown(kKeyShift)) axis = kEventMouseWheelAxisX;
  // A delta of 1 moves 40 units, or 400 with Option. It is subtracted, so from a scroll value of
  // 100 a delta of 1 asks for 60 and a delta of -1 for 140.
  int32_t step = delta * ((modifiers & optionKey) ? 400 : 40);
  ControlRef bar = axis == kEventMouseWheelAxisX ? bars[1] : bars[0];
  // The bar pointers are null once the window has been closed.
  if (!bar) return false;
  // The bar is given the new value first, and HandleScroll is then called as though the user had
  // dragged the thumb there.
  SetControl32BitValue(bar, (axis == kEventMouseWheelAxisX ? hScroll : vScroll) - step);
  windowops::HandleScroll(window, bar, kControlIndicatorPart);
  return true;
}

// The scroll bars along the bottom and right edges of a client area w by h.
void LayoutScrollBars(ControlRef bars[2], int w, int h) {
  // Index 1 is the horizontal bar and index 0 the vertical one. For a client area of 800 by 600
  // the horizontal bar is put at (-1, 585), 787 wide, and the vertical one at (785, -1), 588 high.
  // The -1 pushes the outer border past the window's edge.
  if (ControlRef hBar = bars[1]) {
    MoveControl(hBar, -1, SInt16(h - 15));
    SizeControl(hBar, SInt16(w - 13), 16);
  }
  if (ControlRef vBar = bars[0]) {
    MoveControl(vBar, SInt16(w - 15), -1);
    SizeControl(vBar, 16, SInt16(h - 12));
  }
}

void ClientSize(WindowRef window, int* w, int* h) {
  Rect r;
  GetClientRect(window, &r);
  *w = r.right - r.left;
  *h = r.bottom - r.top;
}

// The window's global rectangle (top, left, right).
Rect GlobalBounds(WindowRef window) {
  Rect r;
  GetWindowRect(window, &r);
  return r;
}


void CheckItem(int menu, int item, bool checked) {
  // A menu that is not in the bar now up has no handle, and the call then changes nothing.
  if (MenuRef m = GetMenuHandle(MenuID(menu))) CheckMenuItem(m, MenuItemIndex(item), checked);
}

// Falls back to the menu bar of no document window (166), when the window whose bar is up
// (`barOn`) loses the front to a window that is not modal. True when it did.
void FallBackToStartMenuBar(int barId, bool barOn) {
  // With no window in front the class stays 0, which is not modal, so the fallback goes ahead.
  WindowRef front = FrontNonFloatingWindow();
  WindowClass kind = 0;
  if (front) GetWindowClass(front, &kind);
  // A modal dialog holds the front only for a while, so the document's bar stays up beneath it.
  // Nothing is done either when the start bar is up already.
  if (kind == kModalWindowClass || kind == kMovableModalWindowClass || !barOn) return;
  // The bar is cleared from the screen before its handle is disposed, so the Menu Manager is not
  // left with menus that are gone.
  ClearMenuBar();
  windowops::DeleteSubMenus(barId);
  if (currMenuHandle) DisposeMenuBar(currMenuHandle);
  currMenuHandle = GetNewMBar(166);
  if (currMenuHandle) SetMenuBar(currMenuHandle);
  // The freshly loaded File menu has no recent items yet; a leftover count would make the next
  // rebuild delete its real items.
  nInitRecentItems = 0;
  // With both flags at zero, a second deactivation finds no document bar to replace and returns
  // early.
  outputMenuOn = scannedMenuOn = 0;
  windowops::GetSubMenus(166);
  for (unsigned command : {20404u, 20405u, 20407u, 20406u}) EnableMenuItem(command, false);
  CheckItem(205, 1, ViewToolbar != 0);
  updateSelPageIcons();
  updateScanIcons();
  DrawMenuBar();
}

// Puts up menu bar `bar` of a document window that became the front one (the other document
// window is shown inactive). False when `window` is not in front or a rebuild is under way;
// otherwise `activating` stays set until the caller has finished the bar.
bool BeginMenuBar(WindowRef window, WindowRef other, bool& activating, int bar) {
  // The event may arrive when another window has already taken the front, and the bar must belong
  // to the window really in front.
  if (FrontNonFloatingWindow() != window) return false;
  if (IsOpen(other) && IsWindowVisible(other)) ActivateWindow(other, false);
  // Calls made while the bar is being built can bring in another activation. The flag turns that
  // one away, so the bar is not disposed halfway through. The caller clears it as its last step.
  if (activating) return false;
  activating = true;
  ClearMenuBar();
  if (currMenuHandle) DisposeMenuBar(currMenuHandle);
  currMenuHandle = GetNewMBar(int16_t(bar));
  if (currMenuHandle) SetMenuBar(currMenuHandle);
  if (usingSysX) {
    // Under Mac OS X these two commands sit in the application menu, which is not part of the
    // loaded bar, so they are enabled by command ID.
    EnableMenuCommand(nullptr, kHICommandPreferences);
    EnableMenuCommand(nullptr, kHICommandQuit);
  }
  // One of the flags becomes 1 and the other 0, and the deactivation code later reads them to
  // decide whether the bar up is its own.
  outputMenuOn = bar == 167;
  scannedMenuOn = bar == 168;
  windowops::GetSubMenus(bar);
  return true;
}

// Holds the mutex that goes with GlobalDC for as long as the object lives, so it is released on
// every way out of a redraw. It waits without a time limit, and must be created before GlobalDC is
// changed.
class DrawLock {
 public:
  DrawLock() { WaitForSingleObject(&GlobalDCMutex, INFINITE_WAIT); }
  ~DrawLock() { ReleaseMutex(&GlobalDCMutex); }
};

// ---- the score window ---------------------------------------------------------------------

struct OutputState {
  PressMemory press;
  // Set when the window is expanded from the Dock; the next event of any kind restacks the bars
  // and clears it.
  bool toolbarsToFront = false;
  // The rebuild guard handed to BeginMenuBar, true from there to the end of OutputActivated.
  bool activating = false;
} g_output;

// The strip and the toolbar are windows of their own lying over the score window, so they are put
// back in front after steps that may raise it, such as SelectWindow.
void RestackOutput() {
  if (Exists(outimageWin)) SendInFront(outimageWin, outputWin);
  if (Exists(outputBar)) SendInFront(outputBar, outputWin);
}

OSStatus OutputMouseDown(const MousePlace& m, EventRef event) {
  if (m.part != inContent || m.under != outputWin) return eventNotHandledErr;
  const int x = m.local.h, y = m.local.v;
  // In performance mode a press on a scroll bar is not tracked and goes on as an ordinary click.
  if (!g_PerformanceMode) {
    int bar = PressScrollBar(outputWin, outputWinData, m.local);
    if (bar != -1) return bar;
  }
  // The press is remembered and the drag armed before the front-process test below, so a click
  // that brings the program forward still counts as the first half of a double click.
  const int code = PressCode(g_output.press, outputWin, event, x, y, true);
  int icon = -1;
  for (int i = 0; i < ninstbutts && i < kMaxInstrumentButtons; i++) {
    const Rect& r = instbuttrect[i];
    // The button rectangles are in scrolled coordinates, so the scroll offsets are added to the
    // window point. Left and top edges belong to a button, right and bottom edges do not.
    int px = x + outputHScroll, py = y + outputVScroll;
    if (px >= r.left && px < r.right && py >= r.top && py < r.bottom) {
      // Icon numbers for these buttons start at 4, so the third button (i = 2) sends 6. With no
      // button hit, -1 goes into the click record.
      icon = 4 + i;
      break;
    }
  }
  if (!windowops::isFrontProcess2()) {
    BringProgramToFront();
    RestackOutput();
    return noErr;
  }
  if (FrontNonFloatingWindow() != outputWin) SelectWindow(outputWin);
  RestackOutput();
  event_pollblock click = event_pollblock::Click(x, y, code, outputWin, icon);
  // Once the click has been taken, the drag test that PressCode armed is called off.
  if (windowops::WindowClicked(click.words)) DragTesting = 0;
  return noErr;
}

OSStatus OutputMouseUp(const MousePlace& m) {
  if (m.part != inContent || m.under != outputWin) return eventNotHandledErr;
  if (g_PerformanceMode) PerformanceMode(0);
  // A plain release with no rectangle selection, no Option key and no drag clears the selection,
  // unless the pointer is over a button of the TQ bar. Dragging is read here before EndDrag is
  // called for this release.
  if (selrectn == -1 && !Kbd_KeyDown(kKeyOption) && !Dragging) {
    ProcessTQWVToolbarClick(false);
    // Only x is shifted by the scroll offset; y is passed as the window's own coordinate.
    if (!UpdateTQWVToolbarStatus(m.local.h + outputHScroll, m.local.v)) {
      if (nedmults) {
        // Called while nedmults still holds the selection's count, which is set to zero
        // afterwards.
        redrawMultStaves();
        nedmults = 0;
      }
      if (editrectn != -1) {
        drawObjectSel(editcrectx1, editcrecty1, editcrectx2, editcrecty2);
        editrectn = -1;
      }
      // Comes after both clearings, so the keypad follows the selection as it is now.
      setQnzKeypad();
    }
  }
  windowops::EndDrag();
  return eventNotHandledErr;
}

// Serves plain moves as well as drags. The pointer globals change only over the score window,
// while OutputHandler is called for each movement.
OSStatus OutputMouseDragged(const MousePlace& m) {
  UpdateCursorPos(m.local);
  // A collapsed window cannot contain the pointer, so only leaving is reported.
  if (IsWindowCollapsed(outputWin)) {
    CheckLeave();
  } else {
    CheckEnterLeave(m.under);
  }
  if (m.under == outputWin) {
    GMousePosX = m.local.h;
    GMousePosY = m.local.v;
    GMouseWin = outputWin;
    windowops::DragStarting(outputWin, m.local.h, m.local.v);
  }
  scoreframe::OutputHandler(nullptr, nullptr);
  return noErr;
}

OSStatus OutputWheel(EventRef event) {
  UInt32 modifiers = Param<UInt32>(event, kEventParamKeyModifiers, typeUInt32, 0);
  auto axis = Param<EventMouseWheelAxis>(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, kEventMouseWheelAxisY);
  int32_t delta = Param<int32_t>(event, kEventParamMouseWheelDelta, typeSInt32, 0);
  if (g_PerformanceMode) {
    // While MIDI is playing, the wheel is swallowed so that it cannot send keys to the score.
    if (PlayingMIDI(true) || delta == 0) return noErr;
    bool command = Kbd_KeyDown(kKeyCommand);
    if (delta < 0)
      outputKey(command ? 395 : 414);
    else
      outputKey(command ? 30 : 415);
    return noErr;
  }
  if (Kbd_KeyDown(kKeyCommand)) {
    // Wheel zooming is by ratio: a negative delta multiplies by the adjustment and a positive one
    // by its inverse. An adjustment of 0.8, for instance, would give 0.8 and 1.25, so one step
    // each way cancels out.
    windowops::ChangeZoomFactor(outputWin, delta < 0 ? g_DefaultZoomAdjustment : 1.0 / g_DefaultZoomAdjustment);
    return eventNotHandledErr;
  }
  if (!WheelScroll(outputWin, outputWinData, outputHScroll, outputVScroll, axis, delta, modifiers))
    return eventNotHandledErr;
  // The areas of the TQ bar's tool tips have to follow the scrolled bar.
  RepositionTQWVTooltips();
  return noErr;
}

OSStatus OutputKey(EventRef event) {
  UInt32 keycode = Param<UInt32>(event, kEventParamKeyCode, typeUInt32, 0);
  uint8_t character = Param<uint8_t>(event, kEventParamKeyMacCharCodes, typeChar, 0);
  // The keypad palette has first claim on a key; one that it takes never becomes a key record for
  // the score.
  if (KeyQnzPal(int(keycode))) return noErr;
  PressKey(outputWin, keycode, character);
  return noErr;
}

void OutputUpdate() {
  DrawLock lock;
  Rect rect;
  // Must be read before BeginUpdate, which empties the window's update region.
  GetInvalidatedRegion(outputWin, &rect);
  BeginUpdate(outputWin);
  SetPort(GetWindowPort(outputWin));
  DrawGrowIcon(outputWin);
  // The previous port is put back before the lock is released, so other drawing code that waits
  // for the mutex finds GlobalDC as it was.
  GrafPtr previous = GlobalDC;
  GlobalDC = GetWindowPort(outputWin);
  SetPort(GlobalDC);
  // The origin carries the scroll position into the redraw: a horizontal scroll of 200 puts it at
  // x = -199.
  WindowRedrawRect(outputWin, 1 - outputHScroll, outputVScroll, GlobalDC, &rect);
  RGBBackColor(&AcornColour[1]);
  RGBForeColor(&AcornColour[7]);
  // The scroll bars are drawn after the score, so they lie on top of it, with the two colours set
  // just before.
  DrawControls(outputWin);
  GlobalDC = previous;
  EndUpdate(outputWin);
}

OSStatus OutputActivated() {
  if (!BeginMenuBar(outputWin, scannedWin, g_output.activating, 167)) return eventNotHandledErr;
  // The bar was loaded anew, so its File menu holds no recent items.
  nOutputRecentItems = 0;
  // Pairs of an item of menu 208 and the flag that its check mark shows. A new bar comes without
  // these marks, so they are all set again.
  const int viewChecks[][2] = {{1, ViewToolbar},         {2, ViewPalette},       {3, ViewFullDetail},
                               {6, DrawBeatCount},       {7, ShowChannels},      {8, DrawAttachment},
                               {9, ShadeUnhighlightedObjects}, {15, g_PerformanceMode}};
  for (const auto& c : viewChecks) CheckItem(208, c[0], c[1] != 0);
  CheckItem(249, 7, g_PrintGuitarTabRhythm != 0);
  // One item of the group is checked: EspressivoLevel 0 marks item 2, and levels -1 to 3 cover the
  // five items. In the next line SwingLevel 0 marks item 1.
  for (int i = 1; i <= 5; i++) CheckItem(231, i, i == EspressivoLevel + 2);
  for (int i = 1; i <= 6; i++) CheckItem(232, i, i == SwingLevel + 1);
  static const unsigned kDisabled[] = {23813, 20713, 20904, 20906, 22701, 22702, 22703, 22704, 22705, 22801,
                                       22802, 22804, 22805, 22806, 22807, 20907, 22809, 22810, 22811, 22812,
                                       22813, 20908, 24907, 24901, 24902, 24903, 24905, 23606, 23603, 23101,
                                       23102, 23103, 23104, 23105, 23604, 23201, 23202, 23203, 23204, 23205,
                                       23206, 20804};
  // These begin switched off; Populate turns several of them on again, such as 20713 and 23813,
  // once it sees a score that allows them.
  for (unsigned command : kDisabled) EnableMenuItem(command, false);
  updateSelPageIcons();
  updatePageIcons();
  updateScanIcons();
  HiliteMenu(0);
  DrawMenuBar();
  RestackOutput();
  Window_ForceWholeRedraw(outputBar);
  g_output.activating = false;
  return noErr;
}

void OutputDeactivated() {
  FallBackToStartMenuBar(167, outputMenuOn != 0);
  // The tool windows are only hidden and their View flags kept, so losing the front does not count
  // as the user closing them.
  for (WindowRef w : {detailWin, rhythmerrorWin, paletteWin})
    if (Exists(w)) FW_HideWindow(w);
  Window_ForceWholeRedraw(outputBar);
}

// The renderer sizes the page-image strip (at most half the score area) and the fit-to-window
// zoom from the score window's client area, so it hears of every size the window takes.
void TellRendererScoreArea(WindowRef window) {
  Rect client;
  GetClientRect(window, &client);
  CScoreRenderer::SetOutputClientRect(client);
}

void OutputLayout(EventKind kind, EventRef event) {
  int w, h;
  ClientSize(outputWin, &w, &h);
  TellRendererScoreArea(outputWin);
  // At creation the strip and toolbar are only sized. Later changes also move them, using the
  // window's global rectangle.
  if (kind == kEventWindowInit) {
    if (Exists(outimageWin))
      SetWindowPos(outimageWin, 0, 0, 0, w - 15, CScoreRenderer::GetScanWinHeight() + 2,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    if (Exists(outputBar))
      SetWindowPos(outputBar, 0, 0, 0, w - 15, kBarHeight, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  } else {
    CheckWindowSizeAndPosition(event, outputWin);
    // CheckWindowSizeAndPosition may have altered the bounds, so the size is read again and the
    // renderer told again before anything is laid out from it.
    ClientSize(outputWin, &w, &h);
    TellRendererScoreArea(outputWin);
    Rect g = GlobalBounds(outputWin);
    if (Exists(outputBar))
      SetWindowPos(outputBar, 0, g.left, g.top, g.right - g.left - 15, kBarHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    if (Exists(outimageWin)) {
      Rect strip = GlobalBounds(outimageWin);
      // The strip keeps its own height and follows the window's width, less 15 pixels for the
      // vertical scroll bar. With the window's top at 100, the toolbar is at 100 and the strip at
      // 126.
      SetWindowPos(outimageWin, 0, g.left, g.top + kBarHeight, g.right - g.left - 15, strip.bottom - strip.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  LayoutScrollBars(outputWinData, w, h);
  if (kind != kEventWindowInit) {
    RestackOutput();
    Window_ForceWholeRedraw(outputBar);
    Window_ForceWholeRedraw(outputWin);
    // With fit-to-window on, the zoom follows the new size, kept between the smallest and largest
    // zoom the score allows.
    if (outputZoomFit) {
      double z = GetFitToWindowZoomFactor();
      if (z < kScoreZoomMin) z = kScoreZoomMin;
      if (z > kScoreZoomMax) z = kScoreZoomMax;
      SetAbsoluteZoomFactor(z, true);
    }
  }
  // Comes last because the scroll bars are to reflect the final size and zoom.
  Wimp_SetScroll(outputWin);
}

void OutputClose() {
  // If DeleteScore returns false the close is called off, and the windows and playback are left
  // untouched.
  if (!DeleteScore(0, true)) return;
  PlaybackCommand(1);
  // The controls are removed while their windows still exist, and the bar pointers are then
  // cleared so that later scroll code finds none.
  if (Exists(outputBar)) KillControls(outputBar);
  if (IsOpen(outputWin)) KillControls(outputWin);
  outputWinData[0] = outputWinData[1] = nullptr;
  for (WindowRef w : {detailWin, rhythmerrorWin, paletteWin, outimageWin, outputBar, outputWin})
    if (Exists(w) && !IsPseudoWindow(w)) FW_DisposeWindow(w);
  SendWindowEvent(Event_Dispatcher_Output, kEventWindowDeactivated);
  detailWin = rhythmerrorWin = paletteWin = outimageWin = outputBar = nullptr;
  // The closed marker: not null, but below the limit that IsOpen tests.
  outputWin = reinterpret_cast<WindowRef>(1);
  EventRef close = nullptr;
  if (CreateEvent(nullptr, kEventClassWindow, kEventWindowClose, GetCurrentEventTime(), 0, &close) == noErr) {
    // One close event serves all the dialogs, sent in the order of the ObjectDialog list and only
    // to those that are open.
    for (int d = 0; d < kObjectDialogCount; d++)
      if (objectDialogOpen(d)) ObjectDialogProc(d, close);
    ReleaseEvent(close);
  }
  // Lets the scanned-page window put up its own menu bar if it is now the front window.
  if (IsOpen(scannedWin)) SendWindowEvent(Event_Dispatcher_Scanned, kEventWindowActivated);
}

// ---- the scanned-page window -----------------------------------------------------------------

struct ScannedState {
  PressMemory press;
  bool toolbarsToFront = false;
  bool activating = false;
} g_scanned;

void RestackScanned() {
  if (Exists(scannedBar)) SendInFront(scannedBar, scannedWin);
}

OSStatus ScannedMouseDown(const MousePlace& m, EventRef event) {
  // A Control press is used up here, ahead of the scroll bars and the press memory, which is why
  // PressCode is told below not to count Control.
  if (m.modifiers & controlKey) return noErr;
  if (m.part != inContent || m.under != scannedWin) return eventNotHandledErr;
  const int x = m.local.h, y = m.local.v;
  int bar = PressScrollBar(scannedWin, scannedWinData, m.local);
  if (bar != -1) return bar;
  const int code = PressCode(g_scanned.press, scannedWin, event, x, y, false);
  if (!windowops::isFrontProcess2()) {
    BringProgramToFront();
    RestackScanned();
    return noErr;
  }
  if (FrontNonFloatingWindow() != scannedWin) SelectWindow(scannedWin);
  RestackScanned();
  // The icon is always 0 here; the score window sends -1 when none of its buttons is hit.
  event_pollblock click = event_pollblock::Click(x, y, code, scannedWin, 0);
  windowops::WindowClicked(click.words);
  return noErr;
}

OSStatus ScannedActivated() {
  if (!BeginMenuBar(scannedWin, outputWin, g_scanned.activating, 168)) return eventNotHandledErr;
  nScannedRecentItems = 0;
  EnableMenuItem(21511u, !PreviewMode);
  if (MenuRef scan = GetMenuHandle(217)) {
    if (PreviewMode)
      DisableMenuItem(scan, 0);
    else
      EnableMenuItem(scan, 0);
  }
  for (unsigned command : {21702u, 21703u, 21705u}) EnableMenuItem(command, CurrentPage != 0);
  // 21507 is switched on again by Populate when a stave is selected outside preview mode.
  for (unsigned command : {21504u, 21505u, 21507u, 21506u}) EnableMenuItem(command, false);
  CheckItem(216, 1, ViewToolbar != 0);
  updateSelPageIcons();
  updateScanIcons();
  HiliteMenu(0);
  DrawMenuBar();
  RestackScanned();
  Window_ForceWholeRedraw(scannedBar);
  g_scanned.activating = false;
  return noErr;
}

void ScannedLayout(EventKind kind, EventRef event) {
  int w, h;
  // At creation there is no earlier place to check and no zoom to refit, so only the toolbar's
  // size, the scroll bars and the scroll range are set.
  if (kind == kEventWindowInit) {
    ClientSize(scannedWin, &w, &h);
    if (Exists(scannedBar))
      SetWindowPos(scannedBar, 0, 0, 0, w - 15, kBarHeight, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    LayoutScrollBars(scannedWinData, w, h);
    Wimp_SetScroll(scannedWin);
    return;
  }
  CheckWindowSizeAndPosition(event, scannedWin);
  ClientSize(scannedWin, &w, &h);
  Rect g = GlobalBounds(scannedWin);
  if (Exists(scannedBar))
    SetWindowPos(scannedBar, 0, g.left, g.top, g.right - g.left - 15, kBarHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  LayoutScrollBars(scannedWinData, w, h);
  RestackScanned();
  Window_ForceWholeRedraw(scannedBar);
  // The fitting zoom is stored first, and CallScaleScanned then rescales the page by it.
  if (scannedZoomFit) {
    scannedZoom = scannedZoomToFit();
    CallScaleScanned();
  }
  Wimp_SetScroll(scannedWin);
}

void ScannedClose() {
  if (!PreviewMode && ShowScannedPageWarning) ShowScannedPageWarningModalDlg();
  // The preview is ended and its scan selection dropped before the windows are disposed.
  if (PreviewMode) {
    CallPreviewOff(false);
    currScan = -1;
  }
  if (Exists(scannedBar)) FW_DisposeWindow(scannedBar);
  if (IsOpen(scannedWin)) FW_DisposeWindow(scannedWin);
  scannedWinData[0] = scannedWinData[1] = nullptr;
  SendWindowEvent(Event_Dispatcher_Scanned, kEventWindowDeactivated);
  scannedBar = nullptr;
  // The closed marker of this window, which both IsOpen and the update test in
  // Event_Dispatcher_Scanned turn away.
  scannedWin = reinterpret_cast<WindowRef>(2);
  // The zoom dialog goes with the scanned-page window, so an open one is sent a close event of its
  // own.
  if (zoomDlg) {
    EventRef close = nullptr;
    if (CreateEvent(nullptr, kEventClassWindow, kEventWindowClose, GetCurrentEventTime(), 0, &close) == noErr) {
      ZoomDlgProc(close);
      ReleaseEvent(close);
    }
  }
  if (IsOpen(outputWin)) SelectWindow(outputWin);
}

// The window parameter of a window event, or `fallback`.
WindowRef EventWindow(EventRef event, WindowRef fallback) {
  return Param<WindowRef>(event, kEventParamDirectObject, typeWindowRef, fallback);
}

// Pointer moves over a window that reports where it is: the cursor records, the pointer
// globals and the enter and leave test.
void NotePointer(const MousePlace& m, WindowRef window) {
  UpdateCursorPos(m.local);
  GMousePosX = m.local.h;
  GMousePosY = m.local.v;
  CheckEnterLeave(window);
}

// The update of a tool window: the common redraw with the origin given over the client area.
void RedrawWhole(WindowRef window, int originX, int originY) {
  // Paints the full client area, not just the invalid part, and draws no controls. The page-image
  // strip passes 1 - outputHScroll as its x origin, so it moves sideways with the score.
  DrawLock lock;
  BeginUpdate(window);
  SetPort(GetWindowPort(window));
  GrafPtr previous = GlobalDC;
  GlobalDC = GetWindowPort(window);
  Rect client;
  GetClientRect(window, &client);
  WindowRedrawRect(window, originX, originY, GlobalDC, &client);
  GlobalDC = previous;
  EndUpdate(window);
}

// The detail and rhythm-error windows share all but their window, their View item and the
// button code of a click.
struct ToolWindowKind {
  // Pointers to the globals, not copies, because the window handle and the shown flag change while
  // the program runs.
  WindowRef* window;
  uint8_t* shown;
  int menuItem;
  FloatingToolWindow* record;
  void (*dragUpdate)(EventRef);
  // When set, a press gives 1024, or 256 with Command held. When clear, a press always gives 256.
  bool commandAdjusts;
  PressMemory press;
};
ToolWindowKind g_detail{&detailWin, &ViewFullDetail, 3, &detailToolWin, DragDetailUpdate, true, {}};
ToolWindowKind g_rhythm{&rhythmerrorWin, &ViewRhythmErrors, 4, &rhythmerrorToolWin, DragRhythmErrorsUpdate, false, {}};

// One handler for both tool windows, with the differences taken from `tool`. Mouse events act on
// the window under the pointer, window events on the one named in the event, or the tool's own if
// none is named.
OSStatus ToolWindowEvent(ToolWindowKind& tool, EventRef event) {
  EventClass cls = GetEventClass(event);
  EventKind kind = GetEventKind(event);
  if (cls == kEventClassMouse) {
    MousePlace m = ReadMouse(event, nullptr);
    WindowRef window = m.under;
    switch (kind) {
      case kEventMouseDown: {
        if (m.part != inContent) return eventNotHandledErr;
        uint32_t now = Time_Monotonic();
        bool twice = tool.press.IsDouble(now, m.local.h, m.local.v);
        tool.press.Note(now, m.local.h, m.local.v);
        // The second press of a double click is used up without a click record, so a quick pair
        // acts once.
        if (twice) return noErr;
        int code = tool.commandAdjusts ? (Kbd_KeyDown(kKeyCommand) ? 256 : 1024) : 256;
        event_pollblock click = event_pollblock::Click(m.local.h, m.local.v, code, window, 0);
        windowops::WindowClicked(click.words);
        return eventNotHandledErr;
      }
      case kEventMouseUp:
        if (m.part == inContent) windowops::EndDrag();
        return eventNotHandledErr;
      case kEventMouseMoved:
      case kEventMouseDragged:
        NotePointer(m, window);
        GMouseWin = window;
        // With Command held, movement never starts a drag.
        if (!Kbd_KeyDown(kKeyCommand)) windowops::DragStarting(window, GMousePosX, GMousePosY);
        return noErr;
      default:
        return eventNotHandledErr;
    }
  }
  if (cls != kEventClassWindow) return eventNotHandledErr;
  WindowRef window = EventWindow(event, *tool.window);
  switch (kind) {
    case kEventWindowUpdate:
      if (!Exists(window)) return eventNotHandledErr;
      RedrawWhole(window, 0, 0);
      return noErr;
    case kEventWindowBoundsChanging:
    case kEventWindowBoundsChanged: {
      CheckWindowSizeAndPosition(event, *tool.window);
      UInt32 attributes = Param<UInt32>(event, kEventParamAttributes, typeUInt32, 0);
      // The drag update runs only when the window's corner moved, so enlarging it from the bottom
      // right does not call it.
      if (attributes & kWindowBoundsChangeOriginChanged) tool.dragUpdate(event);
      int w, h;
      ClientSize(*tool.window, &w, &h);
      // The size is kept in the tool window's record, which has to follow each change of bounds.
      tool.record->width = w;
      tool.record->height = h;
      Window_ForceWholeRedraw(*tool.window);
      return noErr;
    }
    case kEventWindowClose:
      *tool.shown = 0;
      CheckItem(208, tool.menuItem, false);
      // Closing only hides the window. It stays in existence, so ToggleToolWindow can show it
      // again.
      if (Exists(*tool.window)) FW_HideWindow(*tool.window);
      return noErr;
    case kEventWindowShown:
      Window_ForceWholeRedraw(*tool.window);
      return eventNotHandledErr;
    default:
      return eventNotHandledErr;
  }
}

// Separate from the score window's memory, so a press there followed by one in the strip never
// makes a double click.
PressMemory g_outimagePress;

}  // namespace

// Owned here: each change of menu bar disposes the previous handle before loading another. Null
// until the first bar is loaded.
MenuBarHandle currMenuHandle = nullptr;
// Which document bar is up; both are 0 while the start bar is showing.
uint8_t outputMenuOn = 0, scannedMenuOn = 0;

// Calls the handler at once instead of going through the event queue. The event names no window,
// so a handler that needs one must fall back on its own global.
OSStatus SendWindowEvent(EventHandlerUPP handler, EventKind kind) {
  EventRef event = nullptr;
  if (CreateEvent(nullptr, kEventClassWindow, kind, GetCurrentEventTime(), 0, &event) != noErr || !event)
    return eventNotHandledErr;
  OSStatus result = handler(nullptr, event, nullptr);
  ReleaseEvent(event);
  return result;
}

OSStatus Event_Dispatcher_Output(EventHandlerCallRef, EventRef event, void*) {
  // A restack left over from the last expansion, done on the first event after it.
  if (g_output.toolbarsToFront) {
    RestackOutput();
    g_output.toolbarsToFront = false;
  }
  EventClass cls = GetEventClass(event);
  EventKind kind = GetEventKind(event);
  if (cls == kEventClassMouse) {
    // Handled ahead of ReadMouse, so turning the wheel does not change the current port.
    if (kind == kEventMouseWheelMoved) return OutputWheel(event);
    MousePlace m = ReadMouse(event, nullptr);
    switch (kind) {
      case kEventMouseDown:
        return OutputMouseDown(m, event);
      case kEventMouseUp:
        return OutputMouseUp(m);
      case kEventMouseMoved:
        // Backups are considered only while the pointer moves with no button down, never in the
        // middle of a drag.
        makeBackup(false, false);
        return OutputMouseDragged(m);
      case kEventMouseDragged:
        return OutputMouseDragged(m);
      default:
        return eventNotHandledErr;
    }
  }
  if (cls == kEventClassKeyboard) {
    if (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat) return OutputKey(event);
    return eventNotHandledErr;
  }
  if (cls != kEventClassWindow) return eventNotHandledErr;
  switch (kind) {
    case kEventWindowUpdate:
      if (!IsOpen(outputWin)) return eventNotHandledErr;
      OutputUpdate();
      return noErr;
    case kEventWindowActivated:
      return OutputActivated();
    case kEventWindowDeactivated:
      OutputDeactivated();
      return noErr;
    case kEventWindowShown:
      Window_ForceWholeRedraw(outputWin);
      return eventNotHandledErr;
    case kEventWindowBoundsChanging:
    case kEventWindowBoundsChanged:
      // In performance mode the window may change size without its toolbar, strip and scroll bars
      // being laid out again.
      if (!g_PerformanceMode) OutputLayout(kind, event);
      return noErr;
    case kEventWindowResizeStarted:
    case kEventWindowDragStarted:
      RestackOutput();
      return noErr;
    case kEventWindowResizeCompleted:
    case kEventWindowDragCompleted:
      return noErr;
    case kEventWindowCollapsed:
      // The toolbar and strip are separate windows and would stay on the screen when the score
      // window collapses into the Dock.
      if (Exists(outputBar)) HideWindow(outputBar);
      if (Exists(outimageWin)) HideWindow(outimageWin);
      return eventNotHandledErr;
    case kEventWindowExpanded:
      if (Exists(outputBar)) ShowWindow(outputBar);
      if (Exists(outimageWin)) ShowWindow(outimageWin);
      // The stacking order is put right on the next event, not while the window is still
      // expanding.
      g_output.toolbarsToFront = true;
      return noErr;
    case kEventWindowClose:
      OutputClose();
      return noErr;
    case kEventWindowInit:
      if (!g_PerformanceMode) OutputLayout(kind, event);
      return noErr;
    default:
      return eventNotHandledErr;
  }
}

OSStatus Event_Dispatcher_Scanned(EventHandlerCallRef, EventRef event, void*) {
  if (g_scanned.toolbarsToFront) {
    RestackScanned();
    g_scanned.toolbarsToFront = false;
  }
  EventClass cls = GetEventClass(event);
  EventKind kind = GetEventKind(event);
  if (cls == kEventClassMouse) {
    if (kind == kEventMouseWheelMoved) {
      UInt32 modifiers = Param<UInt32>(event, kEventParamKeyModifiers, typeUInt32, 0);
      auto axis =
          Param<EventMouseWheelAxis>(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, kEventMouseWheelAxisY);
      int32_t delta = Param<int32_t>(event, kEventParamMouseWheelDelta, typeSInt32, 0);
      if (Kbd_KeyDown(kKeyCommand)) {
        windowops::ChangeZoomFactor(scannedWin, delta < 0 ? g_DefaultZoomAdjustment : 1.0 / g_DefaultZoomAdjustment);
        return eventNotHandledErr;
      }
      return WheelScroll(scannedWin, scannedWinData, scannedHScroll, scannedVScroll, axis, delta, modifiers)
                 ? OSStatus(noErr)
                 : OSStatus(eventNotHandledErr);
    }
    // Passing the window makes the local point relative to the scanned page even when the pointer
    // is over its toolbar or outside.
    MousePlace m = ReadMouse(event, scannedWin);
    switch (kind) {
      case kEventMouseDown:
        return ScannedMouseDown(m, event);
      case kEventMouseUp:
        if (m.part == inContent && m.under == scannedWin) windowops::EndDrag();
        return eventNotHandledErr;
      case kEventMouseMoved:
      case kEventMouseDragged:
        UpdateCursorPos(m.local);
        if (IsWindowCollapsed(scannedWin))
          CheckLeave();
        else
          CheckEnterLeave(scannedWin);
        // Moves outside the page update the cursor records above but leave the pointer globals and
        // the drag test alone.
        if (m.under == scannedWin) {
          GMousePosX = m.local.h;
          GMousePosY = m.local.v;
          GMouseWin = scannedWin;
          windowops::DragStarting(scannedWin, m.local.h, m.local.v);
        }
        return noErr;
      default:
        return eventNotHandledErr;
    }
  }
  if (cls == kEventClassKeyboard) {
    if (kind != kEventRawKeyDown && kind != kEventRawKeyRepeat) return eventNotHandledErr;
    UInt32 keycode = Param<UInt32>(event, kEventParamKeyCode, typeUInt32, 0);
    uint8_t character = Param<uint8_t>(event, kEventParamKeyMacCharCodes, typeChar, 0);
    PressKey(scannedWin, keycode, character);
    return noErr;
  }
  if (cls != kEventClassWindow) return eventNotHandledErr;
  switch (kind) {
    case kEventWindowUpdate: {
      // Turns away null and the closed marker 2, on which no port could be opened.
      if (reinterpret_cast<uintptr_t>(scannedWin) <= 9) return eventNotHandledErr;
      DrawLock lock;
      Rect rect;
      // As in OutputUpdate, read before BeginUpdate clears the region.
      GetInvalidatedRegion(scannedWin, &rect);
      BeginUpdate(scannedWin);
      SetPort(GetWindowPort(scannedWin));
      DrawGrowIcon(scannedWin);
      GrafPtr previous = GlobalDC;
      GlobalDC = GetWindowPort(scannedWin);
      WindowRedrawRect(scannedWin, 1 - scannedHScroll, scannedVScroll, GlobalDC, &rect);
      GlobalDC = previous;
      EndUpdate(scannedWin);
      return noErr;
    }
    case kEventWindowActivated:
      return ScannedActivated();
    case kEventWindowDeactivated:
      FallBackToStartMenuBar(168, scannedMenuOn != 0);
      Window_ForceWholeRedraw(scannedBar);
      return noErr;
    case kEventWindowBoundsChanging:
    case kEventWindowBoundsChanged:
    case kEventWindowInit:
      ScannedLayout(kind, event);
      return noErr;
    case kEventWindowShown:
      Window_ForceWholeRedraw(scannedWin);
      return eventNotHandledErr;
    case kEventWindowCollapsed:
      if (Exists(scannedBar)) HideWindow(scannedBar);
      return eventNotHandledErr;
    case kEventWindowExpanded:
      if (Exists(scannedBar)) ShowWindow(scannedBar);
      g_scanned.toolbarsToFront = true;
      return noErr;
    case kEventWindowResizeStarted:
    case kEventWindowDragStarted:
      RestackScanned();
      return noErr;
    case kEventWindowResizeCompleted:
    case kEventWindowDragCompleted:
      return noErr;
    case kEventWindowClose:
      ScannedClose();
      return noErr;
    default:
      return eventNotHandledErr;
  }
}

OSStatus Event_Dispatcher_OutImage(EventHandlerCallRef, EventRef event, void*) {
  EventClass cls = GetEventClass(event);
  EventKind kind = GetEventKind(event);
  if (cls == kEventClassMouse) {
    MousePlace m = ReadMouse(event, nullptr);
    WindowRef window = m.under;
    switch (kind) {
      case kEventMouseDown: {
        if (m.part != inContent) return eventNotHandledErr;
        uint32_t now = Time_Monotonic();
        // The codes are those of the score window without Control, but no drag is armed from the
        // strip.
        int code = g_outimagePress.IsDouble(now, m.local.h, m.local.v) ? DoubleClickCode() : SingleClickCode(false);
        g_outimagePress.Note(now, m.local.h, m.local.v);
        if (!windowops::isFrontProcess2()) {
          BringProgramToFront();
          // Forgets the press, so the click that brought the program forward cannot pair with the
          // next one as a double click.
          g_outimagePress.time = 0;
          return eventNotHandledErr;
        }
        if (!IsWindowActive(outputWin)) {
          // The strip is selected last and so ends up in front of the score window and its
          // toolbar.
          for (WindowRef w : {outputWin, outputBar, outimageWin})
            if (Exists(w) && !IsPseudoWindow(w)) SelectWindow(w);
        }
        event_pollblock click = event_pollblock::Click(m.local.h, m.local.v, code, window, 0);
        return windowops::WindowClicked(click.words) ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
      }
      case kEventMouseUp:
        if (m.part == inContent) windowops::EndDrag();
        return eventNotHandledErr;
      case kEventMouseMoved:
      case kEventMouseDragged:
        NotePointer(m, window);
        GMouseWin = window;
        return noErr;
      default:
        return eventNotHandledErr;
    }
  }
  if (cls != kEventClassWindow) return eventNotHandledErr;
  WindowRef window = EventWindow(event, outimageWin);
  if (kind == kEventWindowUpdate) {
    if (!Exists(window)) return eventNotHandledErr;
    RedrawWhole(window, 1 - outputHScroll, 1);
    return noErr;
  }
  if (kind == kEventWindowShown) Window_ForceWholeRedraw(outimageWin);
  return eventNotHandledErr;
}

OSStatus Event_Dispatcher_Toolbar(EventHandlerCallRef, EventRef event, void*) {
  EventClass cls = GetEventClass(event);
  EventKind kind = GetEventKind(event);
  // Mouse events may carry no window; the one under the pointer is then taken below.
  WindowRef window = EventWindow(event, nullptr);
  if (cls == kEventClassMouse) {
    MousePlace m = ReadMouse(event, window);
    if (!window) window = m.under;
    const int x = m.local.h, y = m.local.v;
    switch (kind) {
      case kEventMouseDown: {
        // Set before CheckButtons and copied to ButtonDown only after it, so a change that
        // CheckButtons makes to it takes effect for this press.
        nextButtonDown = 1;
        if (!windowops::isFrontProcess2()) {
          BringProgramToFront();
        } else {
          if (window == scannedBar && !IsWindowActive(scannedWin)) {
            SelectWindow(scannedWin);
            SelectWindow(scannedBar);
          } else if (window == outputBar && !IsWindowActive(outputWin)) {
            SelectWindow(outputWin);
            SelectWindow(outputBar);
            if (Exists(outimageWin)) SelectWindow(outimageWin);
          }
          CheckButtons(window, x, y, 2);
          // Buttons 2 and 3 of the score bar repeat while held. CheckButtons runs first because it
          // sets TBover, and the time noted here is the start of the waiting period.
          if (window == outputBar && (TBover == 2 || TBover == 3)) {
            BeforeAutoRepeat = true;
            repeatStart = Time_Monotonic();
          }
          AutoRepeat = 0;
          ButtonDown = nextButtonDown;
        }
        return (window == scannedBar || window == outputBar) ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
      }
      case kEventMouseUp:
        // After auto-repeat the release presses the button only if BeforeAutoRepeat is still set,
        // so a button that has already repeated does not act once more. Otherwise the release is
        // what makes the press count.
        if (AutoRepeat && window == outputBar) {
          AutoRepeat = 0;
          if (BeforeAutoRepeat) PressButton(window, x, y);
          BlankButton(window);
        } else {
          PressButton(window, x, y);
        }
        BeforeAutoRepeat = false;
        ButtonDown = 0;
        return eventNotHandledErr;
      case kEventMouseMoved:
      case kEventMouseDragged:
        UpdateCursorPos(m.local);
        CheckEnterLeave(window);
        GMousePosX = x;
        GMousePosY = y;
        CheckButtons(window, x, y, 1);
        GMouseWin = window;
        return noErr;
      default:
        return eventNotHandledErr;
    }
  }
  if (cls != kEventClassWindow || !window) return eventNotHandledErr;
  switch (kind) {
    case kEventWindowUpdate: {
      DrawLock lock;
      BeginUpdate(window);
      SetPort(GetWindowPort(window));
      GrafPtr previous = GlobalDC;
      GlobalDC = GetWindowPort(window);
      Rect client;
      GetClientRect(window, &client);
      if (window == scannedBar || window == outputBar || window == mainWin) {
        // Widened by 3 pixels on both sides, so the header's end borders fall outside the window:
        // a bar from 0 to 800 is drawn from -3 to 803.
        Rect header = client;
        header.left = short(header.left - 3);
        header.right = short(header.right + 3);
        DrawThemeWindowHeader(&header, kThemeStateActive);
      } else if (window == paletteWin) {
        if (UseBriskoKeyPad) {
          Wimp_SetColour(5);
        } else {
          // QuickDraw colours have 16 bits per channel. Multiplying by 257 spreads 0 to 255 over 0
          // to 65535, so 217 becomes 55769.
          RGBColor grey{217 * 257, 217 * 257, 217 * 257};
          Wimp_SetColour(grey);
        }
        GFX_RectangleFill(0, 0, client.right + 3, -client.bottom - 2, 0);
      }
      WindowRedrawRect(window, 0, 0, GlobalDC, &client);
      // Buttons and controls go over the background drawn above; an earlier place in this sequence
      // would let it cover them.
      DrawToolBar(window);
      if (window == outputBar) DrawThemeSecondaryGroup(&outputBarDentRect, kThemeStateActive);
      DarkDialogColor();
      DrawControls(window);
      Wimp_SetColour(7);
      GlobalDC = previous;
      EndUpdate(window);
      return noErr;
    }
    case kEventWindowShown:
      Window_ForceWholeRedraw(window);
      return eventNotHandledErr;
    case kEventWindowBoundsChanging:
    case kEventWindowBoundsChanged:
      // Only the keypad palette can be dragged by itself; the bars are moved by the layout of
      // their document windows.
      if (window == paletteWin) {
        CheckWindowSizeAndPosition(event, window);
        UInt32 attributes = Param<UInt32>(event, kEventParamAttributes, typeUInt32, 0);
        if (attributes & kWindowBoundsChangeOriginChanged) DragPaletteUpdate(event);
      }
      return noErr;
    case kEventWindowClose:
      if (window == paletteWin) {
        ViewPalette = 0;
        CheckItem(208, 2, false);
        FW_HideWindow(paletteWin);
      }
      return noErr;
    default:
      return eventNotHandledErr;
  }
}

OSStatus Event_Dispatcher_Detail(EventHandlerCallRef, EventRef event, void*) { return ToolWindowEvent(g_detail, event); }

OSStatus Event_Dispatcher_RhythmErrors(EventHandlerCallRef, EventRef event, void*) {
  return ToolWindowEvent(g_rhythm, event);
}

// Called again and again while an arrow or page area is held. The control's window decides the
// handler, and a control in some other window is ignored.
void ScrollUPP(ControlRef control, ControlPartCode part) {
  WindowRef window = GetControlOwner(control);
  EventHandlerUPP handler = nullptr;
  if (window && window == scannedWin)
    handler = Event_Dispatcher_Scanned;
  else if (window && window == outputWin)
    handler = Event_Dispatcher_Output;
  else if (window && window == viewpagesPane)
    handler = PageStoreWindows().Event_Dispatcher_ViewPages;
  if (!handler) return;
  windowops::HandleScroll(window, control, part);
  // Painted at once by a direct call, because ordinary update events are not delivered while the
  // control is tracking the mouse.
  SendWindowEvent(handler, kEventWindowUpdate);
}

// Returning true ends the event with the item stored in itemHit; false leaves it to the dialog's
// standard handling, also after the drawing or focus change done here.
Boolean ModalEventFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit) {
  WindowRef own = GetDialogWindow(dialog);
  // Update and activate events of other windows are not for this dialog and pass through
  // untouched.
  if ((event->what == updateEvt || event->what == activateEvt) && event->window != own) return false;
  if (event->what == keyDown || event->what == autoKey) {
    const int character = int(event->message & charCodeMask);
    DialogItemIndex item = 0;
    // Return (13) and Enter (3) choose item 1; Escape (27) and Command with a full stop choose
    // item 2.
    if (character == 13 || character == 3)
      item = 1;
    else if (character == 27 || (character == '.' && (event->modifiers & cmdKey)))
      item = 2;
    if (item) {
      ControlRef button = nullptr;
      GetDialogItemAsControl(dialog, item, &button);
      if (button) {
        // Shows the button pressed for 8 sixtieths of a second, 133 ms in whole numbers, so that
        // the key gives the same feedback as a click.
        HiliteControl(button, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(8 * 1000 / 60));
        HiliteControl(button, 0);
      }
      *itemHit = item;
      return true;
    }
    // Tab moves the keyboard focus forward and Shift-Tab back.
    if (character == 9 && usingSysX) {
      WindowRef window = GetDialogWindow(dialog);
      if (event->modifiers & shiftKey)
        ReverseKeyboardFocus(window);
      else
        AdvanceKeyboardFocus(window);
    }
    return false;
  }
  const bool framed = dialog == dpiDlg || dialog == scannameDlg || dialog == pdfpasswordDlg || dialog == pdfpagerangeDlg;
  // The text field that gets a border is item 7 in dpiDlg and item 3 in the other three framed
  // dialogs.
  const DialogItemIndex framedItem = dialog == dpiDlg ? 7 : 3;
  if (event->what == updateEvt) {
    BeginUpdate(own);
    SetPort(GetDialogPort(dialog));
    DrawDefaultBorder(dialog, 1);
    if (framed) {
      DrawTextBorder(dialog, GetDlgItem(dialog, framedItem), 1);
      SetFont(2);
    }
    DrawDialog(dialog);
    EndUpdate(own);
    return false;
  }
  if (event->what == activateEvt && framed) {
    SetPort(GetDialogPort(dialog));
    DrawTextBorder(dialog, GetDlgItem(dialog, framedItem), 1);
  }
  return false;
}

// Any command but 20802 is taken as the detail window's. The flag and check mark change even when
// the window does not exist: 20803 sets item 3 of menu 208.
void ToggleToolWindow(unsigned command) {
  const bool palette = command == 20802;
  uint8_t& flag = palette ? ViewPalette : ViewFullDetail;
  WindowRef window = palette ? paletteWin : detailWin;
  flag = !flag;
  CheckItem(int(command / 100), int(command % 100), flag != 0);
  if (!Exists(window)) return;
  if (flag) ShowWindow2(window);
  else FW_HideWindow(window);
}

void ActivateHandlerProc(WindowRef window, unsigned char) {
  // Only the score window has tool windows to bring forward; they are selected after it so that
  // they lie above it.
  if (!window || window != outputWin) return;
  for (WindowRef w : {paletteWin, detailWin, rhythmerrorWin})
    if (Exists(w)) SelectWindow(w);
}

bool DoActivate(WindowRef, bool) { return true; }

void InstallWindowDispatchers() {
  // Starts from the links already in force, so those not assigned below are kept when the set is
  // installed again.
  ShellEventLinks links = ShellEvents();
  links.Event_Dispatcher_Output = Event_Dispatcher_Output;
  links.Event_Dispatcher_Scanned = Event_Dispatcher_Scanned;
  links.Event_Dispatcher_Toolbar = Event_Dispatcher_Toolbar;
  links.DoActivate = DoActivate;
  InstallShellEventLinks(links);
  WindowHandlers handlers;
  handlers.output = Event_Dispatcher_Output;
  handlers.scanned = Event_Dispatcher_Scanned;
  handlers.outImage = Event_Dispatcher_OutImage;
  handlers.toolbar = Event_Dispatcher_Toolbar;
  handlers.detail = Event_Dispatcher_Detail;
  handlers.rhythmErrors = Event_Dispatcher_RhythmErrors;
  InstallWindowHandlers(handlers);
  // The File menu's Close of the score window's and the scanned-page window's menu bars.
  CloseDocumentWindow.set([](int command) { Wimp_CloseWindow(command == 23803 ? outputWin : scannedWin); });
}
