/*
 * Presents Carbon windows through RISC OS-style and Win32-style calls. Work-area coordinates have
 * y upward, so visible content lies at negative y, while the scroll globals are kept as offsets
 * rightward and downward. Window_SetExtent stores a page size and runs Wimp_SetScroll, which
 * limits those offsets, sets the bars and moves the content; redraws and invalidation read the
 * same globals. Handles with very small values stand for windows not yet created, and most calls
 * ignore them. InstallWindowLayer has to run before floating windows are placed, because placement
 * depends on the cached screen size.
 */
#include "platform/WindowLayer.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "host/controls/Controls.h"
#include "host/core/Toolbox.h"
#include "host/dialogs/Dialogs.h"
#include "platform/Alerts.h"
#include "platform/CarbonWindow.h"
#include "platform/DialogHelpers.h"
#include "platform/Gfx.h"
#include "platform/NTThread.h"
#include "platform/Sprite.h"
#include "platform/WindowLinks.h"

// These small values are not windows. They let a caller name the scanned or output window before
// it exists, and Wimp_OpenWindow compares against them to know which one to create.
WindowRef outputWin = reinterpret_cast<WindowRef>(1);
WindowRef scannedWin = reinterpret_cast<WindowRef>(2);
WindowRef outimageWin = nullptr, viewpagesPane = nullptr, mainWin = nullptr, outputBar = nullptr,
          scannedBar = nullptr, detailWin = nullptr, paletteWin = nullptr, rhythmerrorWin = nullptr;
uint8_t ViewToolbar = 0;

// Page extents in pixels with y downward: the bottom is the page height, the negated lower edge
// given to Window_SetExtent.
Rect scannedRect{}, outputRect{};
int32_t scannedHScroll = 0, scannedVScroll = 0, outputHScroll = 0, outputVScroll = 0;
int32_t scannedHMax = 0, scannedVMax = 0, outputHMax = 0, outputVMax = 0;
// Element 0 is the vertical bar and element 1 the horizontal one; Wimp_SetScroll relies on this
// order.
ControlRef scannedWinData[2] = {nullptr, nullptr};
ControlRef outputWinData[2] = {nullptr, nullptr};

// The first position is local to a window and the second is global. Both are only as fresh as the
// last UpdateCursorPos and UpdateGCursorPos calls.
POINT CurrCursorPos = {0, 0};
POINT CurrGCursorPos = {0, 0};
WindowRef CurrGCursorWin = nullptr;

namespace {

constexpr uintptr_t kFirstRealWindow = 10;
constexpr int kExtraScannedRoom = 26;
constexpr int kExtraOutputRoom = 27;
constexpr int kFloatingTopGap = 25;
constexpr int kDockGap = 6;
constexpr int kToolbarShownGap = 27;

bool IsOpen(WindowRef window) { return !IsPseudoWindow(window); }
// The open test is needed because an uncreated scannedWin or outputWin still equals its own
// placeholder value.
bool IsScrolling(WindowRef window) { return IsOpen(window) && (window == scannedWin || window == outputWin); }
bool Shifted(WindowRef window) {
  return IsOpen(window) &&
         (window == outputWin || window == outimageWin || window == scannedWin || window == viewpagesPane);
}

Rect PortBounds(WindowRef window) {
  Rect r{};
  GetWindowPortBounds(window, &r);
  return r;
}

// The visible area and scroll offsets as a redraw reports them.
void FillVisible(WindowRef window, wimp_box* box, int32_t* scrollx, int32_t* scrolly) {
  Rect port = PortBounds(window);
  int shift = Shifted(window) ? 1 : 0;
  // The box covers the whole port in work-area form and leaves scrolling out. A 400 x 300 output
  // window gives (1, -300) to (401, 0).
  box->x0 = shift;
  box->y0 = -(port.bottom - port.top);
  box->x1 = (port.right - port.left) + shift;
  box->y1 = 0;
  *scrollx = 0;
  *scrolly = 0;
  // Vertical offsets are negated to suit the upward y axis: outputVScroll 50 is reported as -50.
  // The outimageWin window follows the output window's horizontal scroll only.
  if (window == outputWin) {
    *scrollx = outputHScroll;
    *scrolly = -outputVScroll;
  } else if (window == outimageWin) {
    *scrollx = outputHScroll;
  } else if (window == scannedWin) {
    *scrollx = scannedHScroll;
    *scrolly = -scannedVScroll;
  }
}

// Hands a parameterless-but-for-the-window 'wind' event straight to a handler.
void SendWindowEventTo(EventHandlerUPP handler, WindowRef window, EventKind kind) {
  // The handler is called directly, not through the event dispatcher, so it gets a null call
  // reference and null user data and must manage without them. It has finished by the time this
  // returns.
  EventRef event = nullptr;
  if (CreateEvent(nullptr, kEventClassWindow, kind, GetCurrentEventTime(), 0, &event) != noErr || !event) return;
  SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
  handler(nullptr, event, nullptr);
  ReleaseEvent(event);
}

// Takes port coordinates. The current port is put back afterwards, so a caller in the middle of
// drawing is not disturbed.
void InvalidateLocal(WindowRef window, const Rect& r) {
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(GetWindowPort(window));
  InvalWindowRect(window, &r);
  SetPort(saved);
}

// Scrolls the port less the bars by (dh, dv) and invalidates what was uncovered.
void ScrollContent(WindowRef window, int dh, int dv) {
  // The bar strips are left out so that the bars' own pixels do not move with the page. Positive
  // distances move the content right and down.
  Rect r = PortBounds(window);
  r.right = int16_t(r.right - kScrollBarWidth);
  r.bottom = int16_t(r.bottom - kScrollBarWidth);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(GetWindowPort(window));
  RgnHandle uncovered = NewRgn();
  ScrollRect(&r, int16_t(dh), int16_t(dv), uncovered);
  InvalWindowRgn(window, uncovered);
  DisposeRgn(uncovered);
  SetPort(saved);
}

void SetBar(ControlRef bar, int32_t maximum, int32_t value, int32_t viewSize) {
  if (!bar) return;
  // The range is set before the value because a control limits its value to the range in force; a
  // new value above the old maximum would otherwise be cut.
  SetControl32BitMinimum(bar, 0);
  SetControl32BitMaximum(bar, maximum);
  SetControl32BitValue(bar, value);
  SetControlViewSize(bar, viewSize);
  // The maximum is zero or negative when the content fits, and the bar is then made inactive.
  if (maximum > 0)
    ActivateControl(bar);
  else
    DeactivateControl(bar);
}

// The lower limit is applied last and so wins when the limits cross: Limit(5, 10, 3) is 10.
int32_t Limit(int32_t value, int32_t low, int32_t high) { return std::max(low, std::min(value, high)); }

void BringProcessToFront() {
  ProcessSerialNumber psn;
  GetCurrentProcess(&psn);
  SetFrontProcess(&psn);
}

void* FrontNonFloatWindow() { return FW_findFrontNonFloatWindow(); }
void ActivateForAlert(void* window, bool active) { ShellEvents().DoActivate(static_cast<WindowRef>(window), active); }

// Only the size is measured; the depth is reported as 32 whatever the display uses.
void MainDisplay(int* width, int* height, int* depth) {
  Rect screen = HostMainScreenBounds();
  *width = screen.right - screen.left;
  *height = screen.bottom - screen.top;
  *depth = 32;
}

}  // namespace

// Null counts as a pseudo window too, so this one test covers both missing and uncreated windows.
bool IsPseudoWindow(WindowRef window) { return reinterpret_cast<uintptr_t>(window) < kFirstRealWindow; }

// ---- RISC OS-style calls ------------------------------------------------------------------------

int Wimp_OpenWindow(window_openblock* block) {
  // The scanned and output windows are created on demand. If they are already open, only their
  // scroll state is refreshed here; other real windows are shown and selected.
  if (!block || !block->window) return 0;
  if (block->window == scannedWin) {
    if (!IsOpen(scannedWin)) ShellWindows().CreateScanned();
    // The global is read again because creating the window replaces the placeholder, and the
    // caller gets the current handle through its block.
    block->window = scannedWin;
  } else if (block->window == outputWin) {
    if (!IsOpen(outputWin)) ShellWindows().CreateOutput();
    block->window = outputWin;
  } else if (IsOpen(block->window)) {
    ShowWindow2(block->window);
    FW_SelectWindow(block->window);
  }
  Wimp_SetScroll(block->window);
  return 0;
}

int Wimp_CloseWindow(WindowRef window) {
  if (!IsOpen(window)) return 0;
  // The two page windows are sent a close event so that their own dispatchers carry out the
  // closing. Any other window is just hidden and keeps its handle.
  if (window == outputWin)
    SendWindowEventTo(ShellEvents().Event_Dispatcher_Output, window, kEventWindowClose);
  else if (window == scannedWin)
    SendWindowEventTo(ShellEvents().Event_Dispatcher_Scanned, window, kEventWindowClose);
  else
    FW_HideWindow(window);
  return 0;
}

// Starts a redraw by setting the state that drawing code reads: paint_rect, the current port,
// GlobalDC and the clip. It reports one rectangle and Wimp_GetRectangle then reports no more, so
// the usual redraw loop runs once.
int Wimp_UpdateWindow(window_redrawblock* block, int* more) {
  if (!block || !IsOpen(block->window)) {
    if (more) *more = 0;
    return 0;
  }
  WindowRef window = block->window;
  // This is the whole port, not just the invalid part.
  paint_rect = PortBounds(window);
  FillVisible(window, &block->rect, &block->scrollx, &block->scrolly);
  GrafPtr port = GetWindowPort(window);
  SetPort(port);
  GlobalDC = port;
  if (IsScrolling(window)) {
    // Only the clip leaves out the scroll bars; paint_rect and the block's rectangle still include
    // them.
    Rect clip = PortBounds(window);
    clip.right = int16_t(clip.right - kScrollBarWidth);
    clip.bottom = int16_t(clip.bottom - kScrollBarWidth);
    ClipRect(&clip);
  }
  if (more) *more = 1;
  return 0;
}

int Wimp_GetRectangle(window_redrawblock*, int* more) {
  if (more) *more = 0;
  return 0;
}

// For a pseudo window only the open flag is cleared and the other fields keep what the caller had,
// so they must be initialised beforehand.
int Wimp_GetWindowState(WindowRef window, window_state* state) {
  if (!state) return 0;
  if (IsPseudoWindow(window)) {
    state->flags &= ~kWindowStateOpen;
    return 0;
  }
  state->window = window;
  FillVisible(window, &state->visible, &state->scrollx, &state->scrolly);
  if (IsWindowVisible(window))
    state->flags |= kWindowStateOpen;
  else
    state->flags &= ~kWindowStateOpen;
  return 0;
}

int Wimp_GetWindowInfoNoIcons(window_info* info) {
  if (!info) return 0;
  // Starting from zeros matters for a pseudo window, whose visible box and scroll offsets are not
  // filled in. The caller's flags are passed through, and only the open flag changes.
  window_state state{};
  state.window = info->window;
  state.flags = info->flags;
  Wimp_GetWindowState(info->window, &state);
  info->visible = state.visible;
  info->scrollx = state.scrollx;
  info->scrolly = state.scrolly;
  info->flags = state.flags;
  info->extent = {0, 0, 0, 0};
  // The stored extent is turned back to upward y: a page 1500 wide and 2000 high becomes (0,
  // -2000) to (1500, 0). Windows that do not scroll report an empty extent.
  if (IsOpen(info->window) && info->window == scannedWin)
    info->extent = {0, -scannedRect.bottom, scannedRect.right, 0};
  else if (IsOpen(info->window) && info->window == outputWin)
    info->extent = {0, -outputRect.bottom, outputRect.right, 0};
  return 0;
}

// Negating y swaps the roles of y0 and y1, then the scroll is subtracted. In an open scanned
// window scrolled by 10 and 50, the box (20, -200) to (120, -100) gives left 20 - 10 + 1 = 11, top
// 100 - 50 = 50, right 111 and bottom 150.
Rect WorkAreaToWindowRect(WindowRef window, int x0, int y0, int x1, int y1) {
  int top = -y1, left = x0, bottom = -y0, right = x1;
  int dh = 0, dv = 0;
  if (window == outputWin) {
    dh = outputHScroll;
    dv = outputVScroll;
  } else if (window == outimageWin) {
    dh = outputHScroll;
  } else if (window == scannedWin) {
    dh = scannedHScroll;
    dv = scannedVScroll;
  }
  int shift = Shifted(window) ? 1 : 0;
  Rect r;
  r.top = int16_t(top - dv);
  r.bottom = int16_t(bottom - dv);
  r.left = int16_t(left - dh + shift);
  r.right = int16_t(right - dh + shift);
  return r;
}

int Wimp_ForceRedraw(window_redrawblock* block) {
  // A request from a thread that may not touch the GUI is dropped, not queued for later.
  if (!block || !InSafeThreadForGUI() || !IsOpen(block->window) || !IsWindowVisible(block->window)) return 0;
  const wimp_box& b = block->rect;
  InvalidateLocal(block->window, WorkAreaToWindowRect(block->window, b.x0, b.y0, b.x1, b.y1));
  return 0;
}

int Wimp_GetPointerInfo(mouse_block* block) {
  if (!block) return 0;
  // These are the stored positions, not a fresh query. The y is negated but no scroll offset is
  // added, so the result is relative to the visible window.
  block->x = CurrCursorPos.x;
  block->y = -CurrCursorPos.y;
  block->window = CurrGCursorWin;
  return 0;
}

int Wimp_SetCaretPosition(caret_block* block) {
  if (!block || !IsOpen(block->window)) return 0;
  // The range 0 to 32767 selects the whole text of the dialog item.
  SelectEditText(GetDialogFromWindow(block->window), block->icon, 0, 32767);
  return 0;
}

int Wimp_GetCaretPosition(caret_block* block) {
  if (!block) return 0;
  *block = caret_block{nullptr, -1, 0, 0, 0, 0};
  return 0;
}

// Brings the scroll offsets, bars and pixels of a page window into line with its extent and size.
// It must run after either changes. The references below select one window's set of globals, so
// assignments through them update the shared state directly.
int Wimp_SetScroll(WindowRef window) {
  if (!IsScrolling(window)) return 0;
  const bool scanned = window == scannedWin;
  const Rect& extent = scanned ? scannedRect : outputRect;
  int32_t& hScroll = scanned ? scannedHScroll : outputHScroll;
  int32_t& vScroll = scanned ? scannedVScroll : outputVScroll;
  int32_t& hMax = scanned ? scannedHMax : outputHMax;
  int32_t& vMax = scanned ? scannedVMax : outputVMax;
  ControlRef* bars = scanned ? scannedWinData : outputWinData;

  Rect client{};
  GetClientRect(window, &client);
  // The strips taken by the bars do not count as visible page.
  int32_t visibleHeight = client.bottom - kScrollBarWidth;
  int32_t visibleWidth = client.right - kScrollBarWidth;

  // Vertical: the extra room lets the page be scrolled a little past its end.
  vMax = std::max<int32_t>(0, extent.bottom - visibleHeight);
  // The room is added to the scroll limit and the bar's maximum but not to vMax. A scanned page
  // 1000 high with 600 visible has vMax 400, yet can scroll to 426, which is also the bar's
  // maximum (1000 + 26 - 600).
  int32_t room = scanned ? kExtraScannedRoom : RendererWindows().GetScanWinHeight() + kExtraOutputRoom;
  int32_t oldV = vScroll;
  vScroll = std::min(vScroll, vMax + room);
  SetBar(bars[0], extent.bottom + room - visibleHeight, vScroll, extent.bottom - extent.top);
  // Old minus new gives the movement of the pixels: when the offset drops from 500 to 426 the
  // content moves down by 74, and only the uncovered strip needs redrawing.
  if (vScroll != oldV) ScrollContent(window, 0, oldV - vScroll);

  // Horizontal.
  hMax = std::max<int32_t>(0, extent.right - visibleWidth);
  // No extra room here: horizontal scrolling stops exactly at the page's right edge.
  int32_t oldH = hScroll;
  hScroll = std::min(hScroll, hMax);
  SetBar(bars[1], extent.right - visibleWidth, hScroll, extent.right - extent.left);
  if (hScroll != oldH) ScrollContent(window, oldH - hScroll, 0);
  return 0;
}

int Wimp_SlotSize(int* a, int* b, int* c) {
  // The arguments are outputs only. Each one that is not null receives the same fixed value;
  // nothing is measured or reserved.
  for (int* p : {a, b, c})
    if (p) *p = 0x40000000;
  return 0;
}

int Window_Show(WindowRef window) {
  // The block is local, so a handle made by opening does not come back to the caller, who has to
  // read the window global again.
  window_openblock block{window};
  return Wimp_OpenWindow(&block);
}

int Window_GetInfo(WindowRef window, window_info* info) {
  if (!info) return 0;
  info->window = window;
  return Wimp_GetWindowInfoNoIcons(info);
}

void Window_GetInfo3(WindowRef window, window_info* info) { Window_GetInfo(window, info); }

// Null text gives an empty title. The string is created for this call and released once the window
// has been given it.
int Window_SetTitle(WindowRef window, const char16_t* text) {
  if (IsPseudoWindow(window)) return 0;
  CFStringRef title = TCHAR2CFnew(text ? text : u"");
  SetWindowTitleWithCFString(window, title);
  if (title) CFRelease(title);
  return 0;
}

// With y0 = -2000, x1 = 1500 and zeros elsewhere, the extent becomes 1500 wide and 2000 high. The
// fields are 16 bits wide, so larger coordinates do not fit. Wimp_SetScroll follows at once
// because a smaller page can leave the old offset out of range.
int Window_SetExtent(WindowRef window, int x0, int y0, int x1, int y1) {
  if (!IsScrolling(window)) return 0;
  Rect& extent = window == scannedWin ? scannedRect : outputRect;
  extent.left = int16_t(x0);
  extent.top = int16_t(y1);
  extent.right = int16_t(x1);
  extent.bottom = int16_t(-y0);
  return Wimp_SetScroll(window);
}

// ---- Win32-style calls ----------------------------------------------------------------------

void GetWindowRect(WindowRef window, Rect* rect) {
  if (!rect) return;
  // Null stands for the usable part of the main display. A pseudo window leaves the rectangle as
  // it was.
  if (!window) {
    GetAvailableWindowPositioningBounds(GetMainDevice(), rect);
    return;
  }
  if (IsPseudoWindow(window)) return;
  GetWindowBounds(window, kWindowContentRgn, rect);
}

// For a real window the result is in port coordinates. For null it is the screen space left over
// for page windows, which also anchors the floating windows in SetFloatingToolWindowPos.
void GetClientRect(WindowRef window, Rect* rect) {
  if (!rect) return;
  if (!window) {
    GetAvailableWindowPositioningBounds(GetMainDevice(), rect);
    if (ViewToolbar && !IsPseudoWindow(mainWin)) {
      Rect bar = PortBounds(mainWin);
      rect->top = int16_t(rect->top + (bar.bottom - bar.top));
    }
    // The pane's width is taken off whenever the pane exists, shown or not. The 1 makes the edges
    // overlap by a pixel: a pane 120 wide moves a left edge of 0 to 119.
    if (!IsPseudoWindow(viewpagesPane)) {
      Rect pane = PortBounds(viewpagesPane);
      rect->left = int16_t(rect->left + (pane.right - pane.left) - 1);
    }
    return;
  }
  if (IsPseudoWindow(window)) return;
  *rect = PortBounds(window);
}

void GetInvalidatedRegion(WindowRef window, Rect* rect) {
  if (!rect) return;
  if (!window) {
    Rect screen = HostMainScreenBounds();
    rect->top = int16_t(GetMBarHeight() + (ViewToolbar ? kToolbarShownGap : 0));
    rect->left = 0;
    rect->bottom = int16_t(screen.bottom - screen.top);
    rect->right = int16_t(screen.right - screen.left);
    return;
  }
  if (IsPseudoWindow(window)) return;
  RgnHandle update = NewRgn();
  GetWindowRegion(window, kWindowUpdateRgn, update);
  Rect bounds{}, content{};
  GetRegionBounds(update, &bounds);
  DisposeRgn(update);
  GetWindowBounds(window, kWindowContentRgn, &content);
  // The update region is in global coordinates, so it is moved into the window's own. An empty
  // rectangle is left at zero, as shifting it would yield a meaningless position.
  if (!EmptyRect(&bounds)) OffsetRect(&bounds, int16_t(-content.left), int16_t(-content.top));
  Rect client = PortBounds(window);
  // The result always spans the full width. With nothing invalid, top and bottom are both 0, so
  // the height shows that there is nothing to draw.
  bounds.left = client.left;
  bounds.right = client.right;
  *rect = bounds;
}

// Each step runs unless its flag suppresses it, and the order is move, size, stacking, then
// activation. Moving does not bring the window forward.
void SetWindowPos(WindowRef window, int z, int x, int y, int w, int h, int flags) {
  if (IsPseudoWindow(window)) return;
  if (!(flags & SWP_NOMOVE)) MoveWindow(window, int16_t(x), int16_t(y), false);
  if (!(flags & SWP_NOSIZE)) SizeWindow(window, int16_t(w), int16_t(h), true);
  if (!(flags & SWP_NOZORDER)) {
    // Values 1 to 3 bring the window to the front and 4 to 6 send it behind all others; any other
    // value leaves the stacking alone.
    if (z >= 1 && z <= 3)
      BringToFront(window);
    else if (z >= 4 && z <= 6)
      SendBehind(window, nullptr);
  }
  if (!(flags & SWP_NOACTIVATE)) FW_SelectWindow(window);
}

// Also makes the window's port current and does not restore the previous one, so later drawing and
// LocalToGlobal2 calls use this window.
GrafPtr GetDC(WindowRef window) {
  if (IsPseudoWindow(window)) return nullptr;
  GrafPtr port = GetWindowPort(window);
  SetPort(port);
  return port;
}

Point POINTtoPoint(POINT point) {
  static Point converted;
  converted.h = int16_t(point.x);
  converted.v = int16_t(point.y);
  return converted;
}

// The conversion uses the current port, which must already be that of the window the point belongs
// to.
void LocalToGlobal2(POINT* point) {
  if (!point) return;
  Point p = POINTtoPoint(*point);
  LocalToGlobal(&p);
  point->x = p.h;
  point->y = p.v;
}

void GetCursorPos(POINT* point) {
  if (point) *point = CurrCursorPos;
}

WindowRef GetGCursorPos(POINT* point) {
  if (point) *point = CurrGCursorPos;
  return CurrGCursorWin;
}

// Call this together with UpdateGCursorPos; otherwise Wimp_GetPointerInfo pairs a new position
// with the window found for an older one.
void UpdateCursorPos(Point local) { CurrCursorPos = {local.h, local.v}; }

WindowRef UpdateGCursorPos(Point global) {
  CurrGCursorPos = {global.h, global.v};
  WindowRef under = nullptr;
  FindWindow(global, &under);
  CurrGCursorWin = under;
  return under;
}

void UpdateWindow(WindowRef window) {
  if (IsPseudoWindow(window)) return;
  host::FlushWindow(window);
}

void SendInFront(WindowRef window, WindowRef other) {
  if (IsPseudoWindow(window) || IsPseudoWindow(other) || window == other) return;
  WindowRef before = nullptr;
  for (WindowRef w : host::AllWindows()) {
    if (w == other) break;
    // Remembers the last window listed ahead of `other`, skipping the one being moved. With A, B,
    // window, C and C as `other`, that is B, and the window goes directly behind it. If nothing is
    // ahead, the window goes to the front.
    if (w != window) before = w;
  }
  if (before)
    SendBehind(window, before);
  else
    BringToFront(window);
}

// ---- redraw requests --------------------------------------------------------------------------

void ShowWindow2(WindowRef window) {
  // Showing touches the screen: only the main thread does it.
  if (IsPseudoWindow(window) || !InSafeThreadForGUI()) return;
  FW_ShowWindow(window);
  InvalidateLocal(window, PortBounds(window));
}

void Window_ForceWholeRedraw(WindowRef window) {
  if (IsPseudoWindow(window) || !InSafeThreadForGUI() || !IsWindowVisible(window)) return;
  InvalidateLocal(window, PortBounds(window));
}

// Marks the window invalid and then runs its update handler before returning, so the change shows
// without waiting for the event loop. The handler is called even for a hidden window, which is not
// invalidated.
void Window_ForceWholeImmediateRedraw(WindowRef window) {
  if (IsPseudoWindow(window) || !InSafeThreadForGUI()) return;
  Window_ForceWholeRedraw(window);
  EventHandlerUPP handler = nullptr;
  if (window == outputWin)
    handler = ShellEvents().Event_Dispatcher_Output;
  else if (window == scannedWin)
    handler = ShellEvents().Event_Dispatcher_Scanned;
  else if (window == viewpagesPane)
    handler = PageStoreWindows().Event_Dispatcher_ViewPages;
  else if (window == mainWin || window == outputBar || window == scannedBar)
    handler = ShellEvents().Event_Dispatcher_Toolbar;
  // A window with no handler listed above has only been marked invalid and is drawn by a later
  // update.
  if (handler) SendWindowEventTo(handler, window, kEventWindowUpdate);
}

void immediatelyRedrawScannedAndMainWin() {
  Window_ForceWholeImmediateRedraw(mainWin);
  // The page pane is only marked for redrawing, while the other three windows are drawn at once.
  Window_ForceWholeRedraw(viewpagesPane);
  Window_ForceWholeImmediateRedraw(scannedWin);
  Window_ForceWholeImmediateRedraw(scannedBar);
}

void Window_ForceRedraw(WindowRef window, int x0, int y0, int x1, int y1) {
  if (IsPseudoWindow(window) || !InSafeThreadForGUI() || !IsWindowVisible(window)) return;
  // The output window is redrawn whole whatever box is given.
  if (window == outputWin) {
    Window_ForceWholeRedraw(window);
    return;
  }
  InvalidateLocal(window, WorkAreaToWindowRect(window, x0, y0, x1, y1));
}

// ---- floating tool windows ------------------------------------------------------------------

WindowRef CreateFloatingToolWindow(FloatingToolWindow* ftw, const char* kind, const char16_t* title) {
  // Creation leaves its result in a window global, which is read back here. An unknown kind or a
  // failed creation returns null without changing the caller's record.
  if (!ftw || !kind) return nullptr;
  WindowRef window = nullptr;
  if (std::strcmp(kind, "QnzKeypad") == 0) {
    ShellWindows().CreatePaletteWin();
    window = paletteWin;
  } else if (std::strcmp(kind, "Detail") == 0) {
    ShellWindows().CreateDetailWin();
    window = detailWin;
  } else if (std::strcmp(kind, "RhythmError") == 0) {
    ShellWindows().CreateRhythmErrorWin();
    window = rhythmerrorWin;
  }
  if (IsPseudoWindow(window)) return nullptr;
  // The handle must be stored before SetFloatingToolWindowPos, which finds the window through this
  // record. The call before it sets only the size.
  ftw->window = window;
  Window_SetTitle(window, title);
  SetWindowPos(window, 0, 0, 0, ftw->width, ftw->height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetFloatingToolWindowPos(ftw);
  return window;
}

void SetFloatingToolWindowPos(FloatingToolWindow* ftw) {
  if (!ftw || IsPseudoWindow(ftw->window)) return;
  Rect area{};
  GetClientRect(nullptr, &area);
  // The detail window alone may start at the very top of the free area.
  if (ftw->window != detailWin) area.top = int16_t(area.top + kFloatingTopGap);
  const int32_t width = ftw->width, height = ftw->height;
  // Filled by Screen_CacheModeInfo, so the limits below depend on InstallWindowLayer having run.
  const int32_t screenWidth = screen_size.x, screenHeight = screen_size.y;

  // Free and docked placements; the lower limit wins where the two cross.
  auto freeX = [&] {
    // The offset counts from the area's left edge, and the limited value is written back. With the
    // area at 0, a 1920 screen and a width of 200, an offset of 1800 becomes 1719, which puts the
    // right edge at 1919.
    ftw->xoffset = Limit(ftw->xoffset, -area.left, screenWidth - width - area.left - 1);
    return area.left + ftw->xoffset;
  };
  auto freeY = [&] {
    ftw->yoffset = Limit(ftw->yoffset, -area.top, screenHeight - height - area.top - 1);
    return area.top + ftw->yoffset;
  };
  auto rightX = [&] {
    // The offset counts from the right edge here and is normally negative. With the area's right
    // edge and the screen both at 1920 and a width of 200, an offset of 0 becomes -1 and x is 1920
    // - 1 - 200 - 6 = 1713.
    ftw->xoffset = Limit(ftw->xoffset, width - area.right + kDockGap, screenWidth - area.right - 1);
    return area.right + ftw->xoffset - width - kDockGap;
  };
  auto bottomY = [&] {
    ftw->yoffset = Limit(ftw->yoffset, height - area.bottom + kDockGap, screenHeight - area.bottom - 1);
    return area.bottom + ftw->yoffset - height - kDockGap;
  };
  int32_t x, y;
  // Bit 0 docks to the right and bit 1 to the bottom, so 3 is the bottom-right corner. Any other
  // code leaves the window where it is.
  switch (ftw->dock) {
    case 0: x = freeX(); y = freeY(); break;
    case 1: x = rightX(); y = freeY(); break;
    case 2: x = freeX(); y = bottomY(); break;
    case 3: x = rightX(); y = bottomY(); break;
    default: return;
  }
  SetWindowPos(ftw->window, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  BringToFront(ftw->window);
}

// Adjusts a pending move or resize by rewriting the proposed bounds inside the event. If either
// parameter cannot be read, the event is left untouched.
void CheckWindowSizeAndPosition(EventRef event, WindowRef window) {
  if (!event || IsPseudoWindow(window)) return;
  UInt32 change = 0;
  Rect proposed{};
  if (GetEventParameter(event, kEventParamAttributes, typeUInt32, nullptr, sizeof change, nullptr, &change) != noErr ||
      GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof proposed, nullptr,
                        &proposed) != noErr)
    return;
  Rect structure{}, content{};
  GetWindowBounds(window, kWindowStructureRgn, &structure);
  GetWindowBounds(window, kWindowContentRgn, &content);
  const bool sizeChanged = change & kWindowBoundsChangeSizeChanged;

  if ((change & kWindowBoundsChangeOriginChanged) && ViewToolbar && !IsPseudoWindow(mainWin) &&
      IsWindowVisible(mainWin)) {
    // Removing the toolbar lowers the top of the bounding box only where the toolbar covers the
    // full width at the top; a narrower one leaves the box unchanged.
    StRegion allowed, toolbar;
    CopyRgn(GetGrayRgn(), allowed);
    GetWindowRegion(mainWin, kWindowStructureRgn, toolbar);
    DiffRgn(allowed, toolbar, allowed);
    Rect area{};
    GetRegionBounds(allowed, &area);
    // The proposed bounds describe the content, so the present title bar height is applied to find
    // the outer top. With a 22-pixel title bar, a proposed top of 60 and an allowed top of 50, the
    // outer top is 38 and the window is pushed down by 12.
    int structureTop = proposed.top + structure.top - content.top;
    if (structureTop < area.top) {
      int d = area.top - structureTop;
      proposed.top = int16_t(proposed.top + d);
      // A plain move shifts the bottom as well to keep the height; during a resize the bottom edge
      // stays where the user put it.
      if (!sizeChanged) proposed.bottom = int16_t(proposed.bottom + d);
    }
  }
  if (sizeChanged) {
    int structureBottom = proposed.bottom + structure.bottom - content.bottom;
    Rect available{};
    GetAvailableWindowPositioningBounds(GetMainDevice(), &available);
    // Only the bottom edge is pulled in, so an oversized window loses height instead of moving up.
    if (structureBottom > available.bottom) proposed.bottom = int16_t(proposed.bottom - (structureBottom - available.bottom));
  }
  SetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, sizeof proposed, &proposed);
}

// ---- other ----------------------------------------------------------------------------------

void ShowStatusBarMessage(int) {}

int ProcessorsOnSystem() {
  unsigned n = std::thread::hardware_concurrency();
  // The library may return 0 when it cannot tell; callers can rely on at least 1.
  return n > 0 ? int(n) : 1;
}

int MBRAMOnSystem() { return 0; }
int MBRAMFreeForProcess() { return 0; }
void Sound_SysBeep() { SysBeep(30); }

void InstallWindowLayer() {
  g_AlertSurroundings.bringProcessToFront = BringProcessToFront;
  g_AlertSurroundings.frontNonFloatWindow = FrontNonFloatWindow;
  g_AlertSurroundings.activateWindow = ActivateForAlert;
  g_AlertSurroundings.setArrowCursor = GFX_SetDefaultPtr;
  // The query has to be in place before the cache is filled, or the cache would describe the
  // default display instead of the real one.
  Screen_SetMainDisplayQuery(MainDisplay);
  Screen_CacheModeInfo();
}
