// The program's windows and their event lists, the floating tool windows and the click router.
#include "shell/WindowTable.h"

#include <algorithm>

#include "document/Neighbours.h"
#include "document/ScoreWindowHooks.h"
#include "host/core/CoreFoundation.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/events/CarbonEvents.h"
#include "host/windows/Windows.h"
#include "pages/PageFolders.h"
#include "shell/PageStoreCalls.h"
#include "platform/CarbonWindow.h"
#include "platform/DialogHelpers.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "platform/Sprite.h"
#include "platform/WindowLinks.h"
#include "reading/ReadingState.h"
#include "records/PageRecord.h"
#include "shell/Dispatchers.h"
#include "shell/DragZoom.h"
#include "shell/Preferences.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "shell/Scrolling.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"

// Creates the program's document, bar and tool windows, lays out the scanned-page and score
// windows, keeps the floating tool windows in step with their stored positions, and routes clicks
// to the window they fall in. InstallWindowHandlers has to run before the windows are made,
// because MakeWindow takes each handler from g_handlers at creation. CreateScanned and
// CreateOutput then build a document window with its companions and finish by sending the handler
// a layout event, once the scroll bars and bars exist. Tool window positions travel both ways:
// from preference variables into records on loading, and back after a drag or resize.
// InstallShellWindows publishes these functions through links and hooks.
WindowRef performanceWin = nullptr;

namespace {

// Holds null handlers until InstallWindowHandlers fills it; a window made before then gets only
// the standard handler.
WindowHandlers g_handlers;

// Handle values of 10 or less count as no window, so null and small marker values both fail the
// test. A plain null check would let such markers through.
bool Open(WindowRef window) { return reinterpret_cast<uintptr_t>(window) > 10; }

// The event kinds each window's own handler takes.
constexpr EventTypeSpec kListA[] = {
    {kEventClassWindow, 1},    {kEventClassWindow, 5},  {kEventClassWindow, 6},  {kEventClassWindow, 24},
    {kEventClassWindow, 26},   {kEventClassWindow, 27}, {kEventClassWindow, 28}, {kEventClassWindow, 29},
    {kEventClassWindow, 30},   {kEventClassWindow, 31}, {kEventClassWindow, 67}, {kEventClassWindow, 70},
    {kEventClassWindow, 72},   {kEventClassWindow, kEventWindowInit}, {kEventClassMouse, 1}, {kEventClassMouse, 2},
    {kEventClassMouse, 5},     {kEventClassMouse, 6},   {kEventClassMouse, 10}, {kEventClassKeyboard, 1},
    {kEventClassKeyboard, 2},
};
constexpr EventTypeSpec kListB[] = {
    {kEventClassWindow, 1}, {kEventClassWindow, 24}, {kEventClassMouse, 1},
    {kEventClassMouse, 2},  {kEventClassMouse, 5},   {kEventClassMouse, 6},
};
constexpr EventTypeSpec kListC[] = {
    {kEventClassWindow, 1},  {kEventClassWindow, 6},  {kEventClassWindow, 24}, {kEventClassWindow, 26},
    {kEventClassWindow, 27}, {kEventClassWindow, 72}, {kEventClassMouse, 1},   {kEventClassMouse, 2},
    {kEventClassMouse, 5},   {kEventClassMouse, 6},
};
constexpr EventTypeSpec kListD[] = {
    {kEventClassWindow, 1},  {kEventClassWindow, 24}, {kEventClassWindow, 26}, {kEventClassWindow, 27},
    {kEventClassWindow, 72}, {kEventClassMouse, 1},   {kEventClassMouse, 2},   {kEventClassMouse, 5},
    {kEventClassMouse, 6},
};

// The attributes a window gets after its handlers. Bar and Tool both activate independently of the
// other windows; Bar also loses its shadow.
enum class Extra { None, LiveResize, Bar, Tool };

// One row of the window table: makes the window when it does not exist, with the standard handler
// before its own and the attributes of its kind; otherwise shows and selects it.
template <size_t N>
void MakeWindow(WindowRef* global, int resource, bool floating, EventHandlerUPP handler,
                const EventTypeSpec (&kinds)[N], Extra extra, bool showExisting = true) {
  // An existing window is never rebuilt, so its handlers are not installed twice. With
  // showExisting false it is also left as it stands, hidden or not.
  if (Open(*global)) {
    if (showExisting) {
      ShowWindow2(*global);
      FW_SelectWindow(*global);
    }
    return;
  }
  *global = nullptr;
  // Nothing is returned on failure. The global is null afterwards, which is why callers test Open
  // on it before going on.
  if (FW_GetNewCWindow(global, resource, nullptr, nullptr, floating, nullptr) != noErr || !*global) {
    *global = nullptr;
    return;
  }
  // Carbon calls the handler installed last first, so the window's own handler sees an event
  // before the standard one does. Swapping these two lines would reverse that.
  InstallStandardEventHandler(GetWindowEventTarget(*global));
  // N is deduced from the array, so the count passed on cannot drift from the list when event
  // kinds are added or removed.
  if (handler) InstallWindowEventHandler(*global, handler, UInt32(N), kinds, nullptr, nullptr);
  switch (extra) {
    case Extra::LiveResize: ChangeWindowAttributes(*global, kWindowLiveResizeAttribute, 0); break;
    case Extra::Bar:
      ChangeWindowAttributes(*global, kWindowNoShadowAttribute, 0);
      SetWindowActivationScope(*global, kWindowActivationScopeIndependent);
      break;
    case Extra::Tool: SetWindowActivationScope(*global, kWindowActivationScopeIndependent); break;
    case Extra::None: break;
  }
}

}  // namespace

// The set is copied, and windows already made keep the handler they were created with.
void InstallWindowHandlers(const WindowHandlers& handlers) { g_handlers = handlers; }
const WindowHandlers& InstalledWindowHandlers() { return g_handlers; }

void CreateScannedWin() { MakeWindow(&scannedWin, 129, false, g_handlers.scanned, kListA, Extra::LiveResize); }
void CreateScannedBar() { MakeWindow(&scannedBar, 134, false, g_handlers.toolbar, kListB, Extra::Bar); }
void CreateOutputWin() {
  MakeWindow(&outputWin, 128, false, g_handlers.output, kListA, Extra::LiveResize);
  // The performance window shares the score window's handler and event list, so that handler has
  // to tell the two apart by window. It is made along with the score window and not brought
  // forward on later calls.
  if (!Open(performanceWin)) MakeWindow(&performanceWin, 135, false, g_handlers.output, kListA, Extra::None, false);
}
void CreateOutputBar() { MakeWindow(&outputBar, 134, false, g_handlers.toolbar, kListB, Extra::Bar); }
void CreateOutimageWin() { MakeWindow(&outimageWin, 131, false, g_handlers.outImage, kListB, Extra::Bar); }
void CreateMainWin() { MakeWindow(&mainWin, 134, true, g_handlers.toolbar, kListB, Extra::Bar); }
void CreatePaletteWin() { MakeWindow(&paletteWin, 132, true, g_handlers.toolbar, kListD, Extra::Tool); }
void CreateDetailWin() {
  // The view flag matters only when the window already exists: at 0 it is not shown or selected. A
  // missing window is created either way.
  MakeWindow(&detailWin, 130, true, g_handlers.detail, kListC, Extra::Tool, ViewFullDetail != 0);
}
void CreateRhythmErrorWin() {
  MakeWindow(&rhythmerrorWin, 136, true, g_handlers.rhythmErrors, kListC, Extra::Tool, ViewRhythmErrors != 0);
}

// ---- the scanned-page and score windows ----------------------------------------------------

namespace {

// Moving or sizing with these flags changes neither the stacking order nor the active window.
constexpr int kMoveAndSize = SWP_NOZORDER | SWP_NOACTIVATE;
constexpr int kBarHeight = 26;

// The screen area less the 21 pixels at its top that document windows leave free.
Rect DocumentArea() {
  Rect area{};
  GetClientRect(nullptr, &area);
  // A screen area 1080 high from top 0 becomes 21 to 1080, which is 1059 pixels high. The cast is
  // there because Rect holds 16-bit coordinates.
  area.top = short(area.top + 21);
  return area;
}

void FillDocumentArea(WindowRef window, const Rect& area) {
  // The standard state is the rectangle a Carbon window zooms out to, so zooming returns it to the
  // same area it is placed in here.
  SetWindowStandardState(window, &area);
  SetWindowPos(window, 0, area.left, area.top, area.right - area.left, area.bottom - area.top, kMoveAndSize);
}

// The two scroll bars, the horizontal one first; bars[0] keeps the vertical, bars[1] the horizontal.
void MakeScrollBars(WindowRef window, ControlRef bars[2]) {
  // Both bars start with an empty rectangle and a zero range; position and limits have to be given
  // to them later.
  Rect empty{};
  CreateScrollBarControl(window, &empty, 0, 0, 0, 0, true, nullptr, &bars[1]);
  CreateScrollBarControl(window, &empty, 0, 0, 0, 0, true, nullptr, &bars[0]);
}

// Hands the program's own layout event straight to a window's handler.
void SendLayoutEvent(EventHandlerUPP handler) {
  // The handler is called directly, not through the event queue, so the layout is done when this
  // returns. The handler must accept a null call reference and null user data here.
  if (!handler) return;
  EventRef event = nullptr;
  if (CreateEvent(nullptr, kEventClassWindow, kEventWindowInit, 0, 0, &event) != noErr || !event) return;
  handler(nullptr, event, nullptr);
  ReleaseEvent(event);
}

std::u16string Message(int number) {
  // The buffer starts zeroed, so the string is empty if the lookup writes nothing. The text ends
  // at the first zero unit.
  char16_t text[256] = {};
  Msgs_Lookup(number, text, 256);
  return text;
}

int TextWidthOf(const std::u16string& text) {
  return host::UnicodeTextWidth(reinterpret_cast<const UniChar*>(text.data()), long(text.size()));
}

ControlRef PageText(WindowRef bar, short left, short right, const std::u16string& text, int just) {
  Rect bounds{};
  SetRect(&bounds, left, 5, right, 19);
  CFStringRef string = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.data()),
                                                    CFIndex(text.size()));
  ControlRef control = nullptr;
  CreateStaticTextControl(bar, &bounds, string, nullptr, &control);
  if (string) CFRelease(string);
  // A null result is possible, so currpageIcon and numpagesIcon can be null after MakePageDisplay.
  if (!control) return nullptr;
  // The three page texts carry the same reference, which marks them as page display but does not
  // tell them apart; the stored control pointers do that.
  SetControlReference(control, kPageDisplayRef);
  SetControlFont(control, 2, just);
  return control;
}

// The current page, the word between and the page count in the score bar, with the sunken area
// around them.
void MakePageDisplay(WindowRef bar) {
  // Positions follow the translated text widths. With widths 30 and 12, l is 39: the current page
  // spans 44 to 68, the word 68 to 90, the count 90 to 114, and the sunken area 39 to 120.
  const int w158 = TextWidthOf(Message(158));
  const int w159 = TextWidthOf(Message(159));
  const int l = w158 + 9;
  currpageIcon = PageText(bar, short(l + 5), short(l + 29), Message(652), teJustRight);
  PageText(bar, short(l + 29), short(l + w159 + 39), Message(159), teJustCenter);
  numpagesIcon = PageText(bar, short(l + w159 + 39), short(l + w159 + 63), u"", teJustLeft);
  SetRect(&outputBarDentRect, short(l), 2, short(l + w159 + 69), 24);
}

}  // namespace

void CreateScanned() {
  // A window that is already open is only brought forward. Running the rest again would give it a
  // second pair of scroll bars.
  if (Open(scannedWin)) {
    FW_SelectWindow(scannedWin);
    return;
  }
  CreateScannedWin();
  if (!Open(scannedWin)) return;
  const Rect area = DocumentArea();
  FillDocumentArea(scannedWin, area);
  MakeScrollBars(scannedWin, scannedWinData);
  CreateScannedBar();
  fillScannedBar();
  if (Open(scannedBar)) {
    SetWindowPos(scannedBar, 0, area.left + 1, area.top + 1, area.right - area.left, kBarHeight, kMoveAndSize);
    SetPalette(scannedBar, kntlPalHandle, false);
  }
  SetPalette(scannedWin, buffPalHandle, false);
  // Shown only after placing, filling and setting the palette, with the document window first and
  // its bar after it.
  ShowWindow2(scannedWin);
  if (Open(scannedBar)) ShowWindow2(scannedBar);
  updateScanIcons();
  // Comes last because the handler lays out a window whose scroll bars and bar must already be
  // there.
  SendLayoutEvent(g_handlers.scanned);
}

void CreateOutput() {
  // 1. The floating tool windows, every time.
  LoadToolWindowRecords();
  // The records must be loaded before this, since position and size are taken from them. This part
  // runs even when the score window is already open.
  detailWin = CreateFloatingToolWindow(&detailToolWin, "Detail", 157);
  rhythmerrorWin = CreateFloatingToolWindow(&rhythmerrorToolWin, "RhythmError", 1263);
  // The keypad has no stored size, so it is set here from the grid before its window is created:
  // 112 by 189 for grids below 5, otherwise 336 by 112.
  if (CurrQnzGrid() < 5) {
    paletteToolWin.width = 112;
    paletteToolWin.height = 189;
  } else {
    paletteToolWin.width = 336;
    paletteToolWin.height = 112;
  }
  paletteWin = CreateFloatingToolWindow(&paletteToolWin, "QnzKeypad", 739);

  // 2, 3. The score window over the document area.
  if (Open(outputWin)) {
    FW_SelectWindow(outputWin);
    return;
  }
  CreateOutputWin();
  if (!Open(outputWin)) return;
  const Rect area = DocumentArea();
  const int width = area.right - area.left;
  FillDocumentArea(outputWin, area);
  // 4. Scroll bars.
  MakeScrollBars(outputWin, outputWinData);
  // 5-7. The button bar with its buttons and page display.
  CreateOutputBar();
  if (Open(outputBar)) {
    SetWindowPos(outputBar, 0, area.left + 1, area.top + 1, width, kBarHeight, kMoveAndSize);
    // Font choice and text measuring act on the current port, so the bar's port is made current
    // for this block and the caller's port is put back at its end.
    GrafPtr previous = nullptr;
    GetPort(&previous);
    SetPort(GetWindowPort(outputBar));
    // Has to precede MakePageDisplay, which places its controls by measured text widths.
    UseThemeFont(kThemeSmallSystemFont, 0);
    fillOutputBar();
    MakePageDisplay(outputBar);
    AutoRepeat = 0;
    BeforeAutoRepeat = false;
    SetPort(previous);
  }
  // 8. The page-image strip under the bar.
  CreateOutimageWin();
  if (Open(outimageWin))
    SetWindowPos(outimageWin, 0, area.left, area.top + kBarHeight, width, CScoreRenderer::GetScanWinHeight() + 2,
                 kMoveAndSize);
  // 9. Palettes.
  for (WindowRef w : {outputWin, outputBar, paletteWin})
    if (Open(w)) SetPalette(w, kntlPalHandle, false);
  for (WindowRef w : {outimageWin, detailWin, rhythmerrorWin})
    if (Open(w)) SetPalette(w, buffPalHandle, false);
  // 10. The keypad.
  createKeypad(g_ExtendedPalette != 0);
  resetKeypadChoice();
  ShowQnzPal(g_ExtendedPalette ? 5 : 0);
  // 11. The play and stop buttons of the button strip.
  clearOutputStrip();
  AddToTQWVToolbar(0, 0, 30);
  AddToTQWVToolbar(0, 24, 40);
  // 12. Page numbers, scroll bars, showing.
  fillPageNum();
  Wimp_SetScroll(outputWin);
  for (WindowRef w : {outputWin, outputBar, outimageWin})
    if (Open(w)) ShowWindow2(w);
  // Runs after the page numbers are filled and the windows shown, and before the handler lays out
  // the companions.
  updatePageIcons();
  // 13. The handler lays out the companions.
  SendLayoutEvent(g_handlers.output);
  // 14. The tool windows stay on the screen.
  for (WindowRef w : {detailWin, paletteWin, rhythmerrorWin})
    if (Open(w)) ConstrainWindowToScreen(w, kWindowStructureRgn, kWindowConstrainMoveRegardlessOfFit, nullptr, nullptr);
}

// ---- floating tool windows ---------------------------------------------------------------------

WindowRef CreateFloatingToolWindow(FloatingToolWindow* record, const char* kind, int titleMessage) {
  char16_t title[256] = {};
  Msgs_Lookup(titleMessage, title, 256);
  return CreateFloatingToolWindow(record, kind, title);
}

// This is not a pure query: a window that is out of place is moved to its record and then reported
// as false, so a second call may answer differently. It stops at the first mismatch, and a window
// that is not open also gives false.
bool ToolWindowsStandAtTheirRecords() {
  // Placing each window again from its record must move none of them.
  for (FloatingToolWindow* record : {&detailToolWin, &rhythmerrorToolWin, &paletteToolWin}) {
    if (!Open(record->window)) return false;
    Rect before{}, after{};
    GetWindowRect(record->window, &before);
    SetFloatingToolWindowPos(record);
    GetWindowRect(record->window, &after);
    if (before.left != after.left || before.top != after.top || before.right != after.right ||
        before.bottom != after.bottom)
      return false;
  }
  return true;
}

namespace {

// Ties a tool window's record to the preference variables behind it, so loading and storing share
// one mapping.
struct ToolPrefs {
  FloatingToolWindow* record;
  int32_t* x;
  int32_t* y;
  uint8_t* dock;
  int32_t* width;   // null: the size is set from the keypad layout
  int32_t* height;
};

// Matches by address, not by content, so a copy of a record is not recognised. Null or an unknown
// record gives an entry of null pointers, which callers must check before using.
ToolPrefs PrefsOf(const FloatingToolWindow* record) {
  if (record == &detailToolWin)
    return {&detailToolWin, &DetailXOffset, &DetailYOffset, &DetailAnchor, &detailToolWinWidth, &detailToolWinHeight};
  if (record == &rhythmerrorToolWin)
    return {&rhythmerrorToolWin, &RhythmErrorsXOffset, &RhythmErrorsYOffset, &RhythmErrorsAnchor,
            &rhythmerrorToolWinWidth, &rhythmerrorToolWinHeight};
  if (record == &paletteToolWin) return {&paletteToolWin, &PaletteXOffset, &PaletteYOffset, &PaletteAnchor, nullptr, nullptr};
  return {};
}

}  // namespace

void LoadToolWindowRecords() {
  for (FloatingToolWindow* r : {&detailToolWin, &rhythmerrorToolWin, &paletteToolWin}) {
    ToolPrefs p = PrefsOf(r);
    r->xoffset = *p.x;
    r->yoffset = *p.y;
    r->dock = *p.dock;
    // The keypad has null size pointers, so its record keeps its present width and height;
    // CreateOutput sets them after this call.
    if (p.width) {
      r->width = *p.width;
      r->height = *p.height;
    }
  }
}

void StoreToolWindowRecord(const FloatingToolWindow* record) {
  ToolPrefs p = PrefsOf(record);
  // An unknown or null record is ignored here, before the preference pointers are followed.
  if (!p.record) return;
  *p.x = record->xoffset;
  *p.y = record->yoffset;
  *p.dock = record->dock;
  if (p.width) {
    *p.width = record->width;
    *p.height = record->height;
  }
}

void DragFloatingToolWindowUpdate(FloatingToolWindow* record) {
  // ResizeFloatingToolWindow sets this count to 2 so that movements caused by the program itself
  // are not taken for a user's drag. The count is shared by the three tool windows.
  if (g_IgnoreNextToolbarMovements != 0) {
    g_IgnoreNextToolbarMovements--;
    return;
  }
  if (!record || !Open(record->window)) return;
  Rect s{}, w{};
  GetClientRect(nullptr, &s);
  s.top = short(s.top + 19);
  GetWindowRect(record->window, &w);
  // Bit 1 means the window's centre lies in the right half, bit 2 in the lower half; an exact
  // middle counts as right or lower. Offsets are then measured from the chosen edges.
  uint8_t dock = 0;
  if ((w.left + w.right) / 2 >= (s.left + s.right) / 2) dock |= 1;
  if ((w.top + w.bottom) / 2 >= (s.top + s.bottom) / 2) dock |= 2;
  record->dock = dock;
  // On a screen 1920 wide, a window from 1500 to 1670 has its centre at 1585, so it docks right
  // with offset 1670 - 1920 + 6 = -244. SetFloatingToolWindowPos must undo exactly these sums, or
  // a window would shift each time it is placed from its record.
  record->xoffset = (dock & 1) ? w.right - s.right + 6 : w.left - s.left;
  record->yoffset = (dock & 2) ? w.bottom - s.bottom + 6 : w.top - s.top - 6;
  StoreToolWindowRecord(record);
}

// The event is not needed, because the new position is read from the window itself.
void DragDetailUpdate(EventRef) { DragFloatingToolWindowUpdate(&detailToolWin); }
void DragRhythmErrorsUpdate(EventRef) { DragFloatingToolWindowUpdate(&rhythmerrorToolWin); }
void DragPaletteUpdate(EventRef) { DragFloatingToolWindowUpdate(&paletteToolWin); }
// Nothing is left to do at the end of a drag: each counted update has already stored the position.
void DragDetailEnd() {}
void DragRhythmErrorsEnd() {}
void DragPaletteEnd() {}

void ResizeFloatingToolWindow(FloatingToolWindow* record, int width, int height) {
  if (!record) return;
  record->width = width;
  record->height = height;
  // The new size is stored even when the window is not open, so it applies the next time the
  // window is created.
  StoreToolWindowRecord(record);
  g_IgnoreNextToolbarMovements = 2;
  SetFloatingToolWindowPos(record);
  if (!Open(record->window)) return;
  // SWP_NOMOVE makes the zero coordinates ignored; the position was set just before from the
  // record.
  SetWindowPos(record->window, 0, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Window_ForceWholeRedraw(record->window);
  UpdateWindow(record->window);
}

// ---- clicks ----------------------------------------------------------------------------------

int FittingZoom(const Rect& area, int width, int height, int dx, int dy) {
  // 64 bits are needed because h * dy * 1024 passes the 32-bit range once h * dy reaches 2097152.
  const int64_t w = width, h = height;
  // Without a shown page image there is nothing to fit.
  if (w <= 0 || h <= 0 || dx <= 0 || dy <= 0) return 0;
  const int64_t H = area.bottom - area.top, R = area.right;
  if (R <= 0) return 0;
  int64_t zoom;
  // Compares the page's height-to-width ratio with that of the area, scaled by 1024 to stay in
  // integers. For a 1920 by 1080 area and a 2480 by 3508 page with dx and dy 1, 1448 is not below
  // 562, so height decides: (108000 - 4800) / 3508 = 29.
  if (h * dy * 1024 / (w * dx) < (H * 1024 - 26 * 1024) / R) zoom = (R * 100 - 2600) / (w * dx);
  else zoom = (H * 100 - 4800) / (h * dy);
  // Small areas can make the numerator zero or negative: a height of 40 gives 4000 - 4800, which
  // becomes 1. A result of 0 therefore always means that no zoom could be worked out.
  return int(std::clamp<int64_t>(zoom, 1, 999));
}

namespace {

constexpr int kZoomField = 5;
// The zooms the zoom dialog applies.
constexpr int kZoomDialogMin = 1, kZoomDialogMax = 999;

// The null test keeps a record whose window word is zero from matching a window that does not
// exist.
bool Names(const int32_t* record, WindowRef window) {
  return window && record[kClickWindow] == WindowWord(window);
}

// The preset and fit buttons only write a number into the field; the zoom itself changes with icon
// 10.
void ZoomDialogClicked(int icon) {
  WindowRef window = GetDialogWindow(zoomDlg);
  switch (icon) {
    case 1: Icon_SetInteger(window, kZoomField, 50); break;
    case 8: Icon_SetInteger(window, kZoomField, 100); break;
    case 11: Icon_SetInteger(window, kZoomField, 25); break;
    case 9: Icon_SetInteger(window, kZoomField, 200); break;
    case 6: {
      Rect area{};
      GetClientRect(nullptr, &area);
      const int zoom = FittingZoom(area, openScan.imageInfo.width, openScan.imageInfo.height, screen_delta.x,
                                   screen_delta.y);
      // With no page image the result is 0, and the number in the field stays as it was.
      if (zoom) Icon_SetInteger(window, kZoomField, zoom);
      break;
    }
    case 10:
      // Windows and bitmaps are sized from the zoom: a number typed beyond the arrows' range is
      // brought back within it.
      scannedZoom = std::clamp(Icon_GetInteger(window, kZoomField), kZoomDialogMin, kZoomDialogMax);
      // Both zoom settings are in place before CallScaleScanned, which is given no arguments and
      // so depends on shared state.
      scannedZoomFit = false;
      CallScaleScanned();
      break;
    default: break;
  }
}

}  // namespace

void ZoomDialogRoute(int icon) {
  if (!zoomDlg) return;
  // The position is 0, 0 because the dialog's handling looks only at the icon. Going through
  // WindowClicked means this press is also ignored while reading is in progress.
  event_pollblock click = event_pollblock::Click(0, 0, kClickSingle, GetDialogWindow(zoomDlg), icon);
  WindowClicked(click.words, nullptr);
}

// Hands a click to the first window whose word matches the record. The result is true for a double
// click on the page-image strip or when outputClicked says so, and false otherwise, even for
// clicks that were handled.
bool WindowClicked(int32_t* record, void*) {
  if (reading || !record) return false;
  const int buttons = record[kClickButtons];
  if (zoomDlg && Names(record, GetDialogWindow(zoomDlg))) {
    ZoomDialogClicked(record[kClickIcon]);
  } else if (Open(scannedWin) && Names(record, scannedWin)) {
    editStaves(record);
  } else if (Open(outputWin) && Names(record, outputWin)) {
    // With no object rectangles in the open page, the preview is turned off and the current stave
    // cleared before outputClicked runs, so it does not work from an old selection.
    if (openScan.nObjectRects == 0) {
      CallPreviewOff(true);
      currStave = -1;
    }
    return outputClicked(record);
  } else if (viewpagesPane && Names(record, viewpagesPane)) {
    viewpagesClicked(record);
  } else if (outimageWin && Names(record, outimageWin)) {
    // A double click counts as handled even when there is no image to open.
    if (buttons == kClickDouble) {
      if (imageexists) CallOpenImage(true);
      return true;
    }
    if (buttons == kClickSingle && !imageexists) {
      updateOutImage(true, true);
      // The image is tested again because updateOutImage may not have produced one; without it
      // there is nothing new to redraw.
      if (imageexists) {
        Window_ForceWholeRedraw(outimageWin);
        if (Open(outputWin)) Window_ForceWholeRedraw(outputWin);
      }
    }
  } else if (detailWin && Names(record, detailWin)) {
    if (buttons == kClickDouble && imageexists) CallOpenImage(true);
    else if (buttons == kClickAdjust) ResizeFloatingToolWindow(&detailToolWin, 170, 220);
  } else if (rhythmerrorWin && Names(record, rhythmerrorWin)) {
    if (buttons != kClickDragStart) rhythmErrorClicked(record);
  }
  return false;
}

void InstallShellWindows() {
  ShellWindowLinks windows{};
  windows.CreateScanned = CreateScanned;
  windows.CreateOutput = CreateOutput;
  windows.CreatePaletteWin = CreatePaletteWin;
  windows.CreateDetailWin = CreateDetailWin;
  windows.CreateRhythmErrorWin = CreateRhythmErrorWin;
  InstallShellWindowLinks(windows);
  // Keep whatever handlers are installed already; add the window tests.
  ShellEventLinks events = ShellEvents();
  // Only these two links change; the set is read, altered and installed again as a whole.
  events.oneOfMyDialogs = oneOfMyDialogs;
  events.isFrontProcess2 = isFrontProcess2;
  InstallShellEventLinks(events);
  // What the window handlers call.
  windowops::WindowClicked.set([](int32_t* record) { return WindowClicked(record, nullptr); });
  windowops::HandleScroll.set(HandleScroll);
  windowops::TranslateKeycode.set(TranslateKeycode);
  // Coordinates are narrowed to 16 bits here, so callers must pass values that fit a short.
  windowops::SetupDrag.set([](WindowRef window, int x, int y, int kind) {
    SetupDrag(window, short(x), short(y), unsigned(kind));
  });
  windowops::EndDrag.set(EndDrag);
  windowops::DragStarting.set([](WindowRef window, int x, int y) { DragStarting(window, x, y); });
  windowops::ChangeZoomFactor.set(ChangeZoomFactor);
  windowops::GetSubMenus.set(GetSubMenus);
  windowops::DeleteSubMenus.set(DeleteSubMenus);
  windowops::isFrontProcess2.set(isFrontProcess2);
}
