// Window Manager calls over Qt top-level windows. Each window has a content area backed by a
// drawing port (a QImage of exact RGB colours, host/quickdraw), an event target whose unhandled
// events pass to the application target, a class that sets its layer (floating windows above
// document windows), properties, a reference constant and an update region.
//
// Coordinates are QuickDraw's: global coordinates have their origin at the top-left of the main
// screen, y growing downwards. The structure bounds include the window frame; on the offscreen
// platform (no window manager) they equal the content bounds.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "host/core/CoreFoundation.h"
#include "host/core/HostTypes.h"

// --- Classes and attributes ----------------------------------------------------------------
enum : WindowClass {
  kAlertWindowClass = 1,
  kMovableAlertWindowClass = 2,
  kModalWindowClass = 3,
  kMovableModalWindowClass = 4,
  kFloatingWindowClass = 5,
  kDocumentWindowClass = 6,
  kUtilityWindowClass = 8,
  kHelpWindowClass = 10,
  kSheetWindowClass = 11,
  kToolbarWindowClass = 12,
  kPlainWindowClass = 13,
  kOverlayWindowClass = 14,
  kSimpleWindowClass = 18,
  kAllWindowClasses = 0xFFFFFFFFu,
};

enum : WindowAttributes {
  kWindowNoAttributes = 0,
  kWindowCloseBoxAttribute = 1u << 0,
  kWindowHorizontalZoomAttribute = 1u << 1,
  kWindowVerticalZoomAttribute = 1u << 2,
  kWindowFullZoomAttribute = (1u << 1) | (1u << 2),
  kWindowCollapseBoxAttribute = 1u << 3,
  kWindowResizableAttribute = 1u << 4,
  kWindowSideTitlebarAttribute = 1u << 5,
  kWindowNoUpdatesAttribute = 1u << 16,
  kWindowNoActivatesAttribute = 1u << 17,
  kWindowCompositingAttribute = 1u << 19,
  kWindowNoShadowAttribute = 1u << 21,
  kWindowHideOnSuspendAttribute = 1u << 24,
  kWindowStandardHandlerAttribute = 1u << 25,
  kWindowHideOnFullScreenAttribute = 1u << 26,
  kWindowInWindowMenuAttribute = 1u << 27,
  kWindowLiveResizeAttribute = 1u << 28,
  kWindowStandardDocumentAttributes = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4),
  kWindowStandardFloatingAttributes = (1u << 0) | (1u << 3),
};

// Region codes of GetWindowBounds, SetWindowBounds and GetWindowRegion.
typedef uint16_t WindowRegionCode;
enum : WindowRegionCode {
  kWindowTitleBarRgn = 0,
  kWindowTitleTextRgn = 1,
  kWindowCloseBoxRgn = 2,
  kWindowZoomBoxRgn = 3,
  kWindowDragRgn = 5,
  kWindowGrowRgn = 6,
  kWindowCollapseBoxRgn = 7,
  kWindowStructureRgn = 32,
  kWindowContentRgn = 33,
  kWindowUpdateRgn = 34,
  kWindowOpaqueRgn = 35,
  kWindowGlobalPortRgn = 40,
};

// Parts reported by FindWindow.
enum : WindowPartCode {
  inDesk = 0,
  inNoWindow = 0,
  inMenuBar = 1,
  inSysWindow = 2,
  inContent = 3,
  inDrag = 4,
  inGrow = 5,
  inGoAway = 6,
  inZoomIn = 7,
  inZoomOut = 8,
  inCollapseBox = 11,
  inProxyIcon = 12,
  inToolbarButton = 13,
  inStructure = 15,
};

// Activation scopes.
typedef uint32_t WindowActivationScope;
enum : WindowActivationScope {
  kWindowActivationScopeNone = 0,
  kWindowActivationScopeIndependent = 1,
  kWindowActivationScopeAll = 2,
};

// ConstrainWindowToScreen options.
typedef uint32_t WindowConstrainOptions;
enum : WindowConstrainOptions {
  kWindowConstrainMayResize = 1u << 0,
  kWindowConstrainMoveRegardlessOfFit = 1u << 1,
  kWindowConstrainAllowPartial = 1u << 2,
  kWindowConstrainCalcOnly = 1u << 3,
  kWindowConstrainUseTransitionWindow = 1u << 4,
  kWindowConstrainStandardOptions = 1u << 1,
};

// Positions of GetNewCWindow / CreateNewWindow "behind" arguments.
#define kFirstWindowOfClass ((WindowRef)(-1))
#define kLastWindowOfClass ((WindowRef)0)

// Window groups: one per class, holding the windows of that class front to back.
struct OpaqueWindowGroupRef;
typedef OpaqueWindowGroupRef* WindowGroupRef;
typedef uint32_t WindowGroupContentOptions;
enum : WindowGroupContentOptions {
  kWindowGroupContentsReturnWindows = 1u << 0,
  kWindowGroupContentsRecurse = 1u << 1,
  kWindowGroupContentsVisible = 1u << 2,
};

typedef uint32_t PropertyCreator;
typedef uint32_t PropertyTag;
typedef int16_t WindowPositionMethod;

enum : OSStatus {
  errInvalidWindowRef = -5600,
  errWindowPropertyNotFound = -5604,
  errInvalidWindowProperty = -5603,
  errWindowDoesNotHaveProxy = -5610,
};

// --- Creation and disposal -----------------------------------------------------------------
OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes,
                         const Rect* contentBounds, WindowRef* outWindow);
// Reads 'WIND' resource `windowID` (Resources/rsrc/WIND/<id>); null when there is none. The
// window is put in front of all windows of its class; storage is ignored.
WindowRef GetNewCWindow(int16_t windowID, void* storage, WindowRef behind);
// A colour window from explicit values; procID chooses the class (see WindowClassForProcID).
WindowRef NewCWindow(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible,
                     int16_t procID, WindowRef behind, Boolean goAwayFlag, SInt32 refCon);
void DisposeWindow(WindowRef window);
Boolean IsValidWindowPtr(WindowRef window);

// --- Visibility, order and activation --------------------------------------------------------
void ShowWindow(WindowRef window);
void HideWindow(WindowRef window);
void ShowHide(WindowRef window, Boolean show);
Boolean IsWindowVisible(WindowRef window);
void SelectWindow(WindowRef window);       // brings to front and activates
void BringToFront(WindowRef window);       // front of its class, not activated
void SendBehind(WindowRef window, WindowRef behindWindow);  // null: to the back of its class
OSStatus ActivateWindow(WindowRef window, Boolean activate);
Boolean IsWindowActive(WindowRef window);
Boolean IsWindowHilited(WindowRef window);
void HiliteWindow(WindowRef window, Boolean hilite);
OSStatus SetWindowActivationScope(WindowRef window, WindowActivationScope scope);
OSStatus GetWindowActivationScope(WindowRef window, WindowActivationScope* scope);

// Hides every shown floating window; ShowFloatingWindows shows again the ones hidden so.
OSStatus HideFloatingWindows();
OSStatus ShowFloatingWindows();
Boolean AreFloatingWindowsVisible();

WindowRef FrontWindow();                   // front visible window of any class
WindowRef FrontNonFloatingWindow();        // front visible document, modal or alert window
WindowRef ActiveNonFloatingWindow();
WindowRef GetFrontWindowOfClass(WindowClass windowClass, Boolean mustBeVisible);
WindowRef GetNextWindowOfClass(WindowRef inWindow, WindowClass windowClass, Boolean mustBeVisible);
WindowRef GetNextWindow(WindowRef window);  // the window behind it in the whole list
WindowRef GetWindowList();                  // the front window in the whole list (visible or not)

// --- Geometry --------------------------------------------------------------------------------
void MoveWindow(WindowRef window, int16_t hGlobal, int16_t vGlobal, Boolean front);
void SizeWindow(WindowRef window, int16_t width, int16_t height, Boolean fUpdate);
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode, Rect* globalBounds);
OSStatus SetWindowBounds(WindowRef window, WindowRegionCode regionCode, const Rect* globalBounds);
// Sets rgn (a region made with NewRgn) to the window's region in global coordinates; the update
// region in global coordinates too.
OSStatus GetWindowRegion(WindowRef window, WindowRegionCode regionCode, RgnHandle rgn);
Rect* GetWindowPortBounds(WindowRef window, Rect* bounds);   // local: (0,0)-(height,width)
OSStatus SetWindowStandardState(WindowRef window, const Rect* rect);
Rect* GetWindowStandardState(WindowRef window, Rect* rect);
OSStatus SetWindowUserState(WindowRef window, const Rect* rect);
Rect* GetWindowUserState(WindowRef window, Rect* rect);
// partCode inZoomOut zooms to the standard state, inZoomIn back to the user state.
void ZoomWindow(WindowRef window, WindowPartCode partCode, Boolean front);
OSStatus ZoomWindowIdeal(WindowRef window, WindowPartCode partCode, Point* ioIdealSize);
Boolean IsWindowInStandardState(WindowRef window, Point* idealSize, Rect* idealStandardState);
OSStatus ConstrainWindowToScreen(WindowRef window, WindowRegionCode regionCode,
                                 WindowConstrainOptions options, const Rect* screenRect,
                                 Rect* outStructure);
OSStatus CollapseWindow(WindowRef window, Boolean collapse);
Boolean IsWindowCollapsed(WindowRef window);

// Mouse-tracking regions: a rectangle of a window (the bounds of the region given, in global
// coordinates, or in the window's local ones with kMouseTrackingOptionsLocalClip) whose target
// is sent 'mous' 8 when the pointer comes into it and 'mous' 9 when it leaves it (a move outside
// the rectangle, or the pointer leaving the window).
typedef struct OpaqueMouseTrackingRef* MouseTrackingRef;
typedef UInt32 MouseTrackingOptions;
enum : UInt32 { kMouseTrackingOptionsLocalClip = 0, kMouseTrackingOptionsGlobalClip = 1 };
struct MouseTrackingRegionID {
  OSType signature;
  SInt32 id;
};
OSStatus CreateMouseTrackingRegion(WindowRef window, RgnHandle region, RgnHandle clip, MouseTrackingOptions options,
                                   MouseTrackingRegionID id, void* refCon, EventTargetRef target,
                                   MouseTrackingRef* outRef);
OSStatus ChangeMouseTrackingRegion(MouseTrackingRef ref, RgnHandle region, RgnHandle clip);
OSStatus ReleaseMouseTrackingRegion(MouseTrackingRef ref);
Boolean IsWindowCollapsable(WindowRef window);
// The window under a global point and the part hit.
WindowPartCode FindWindow(Point globalPoint, WindowRef* outWindow);

// --- Attributes, class, groups ---------------------------------------------------------------
OSStatus GetWindowClass(WindowRef window, WindowClass* outClass);
OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes);
OSStatus ChangeWindowAttributes(WindowRef window, WindowAttributes setThese,
                                WindowAttributes clearThese);
WindowGroupRef GetWindowGroupOfClass(WindowClass windowClass);
WindowGroupRef GetWindowGroup(WindowRef window);
OSStatus SetWindowGroup(WindowRef window, WindowGroupRef group);
ItemCount CountWindowGroupContents(WindowGroupRef group, WindowGroupContentOptions options);
OSStatus GetWindowGroupContents(WindowGroupRef group, WindowGroupContentOptions options,
                                ItemCount allowedItems, ItemCount* numItems, void** items);

// --- Properties, reference constant, title ---------------------------------------------------
OSStatus SetWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag,
                           UInt32 size, const void* buffer);
OSStatus GetWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag,
                           UInt32 bufferSize, UInt32* actualSize, void* buffer);
OSStatus GetWindowPropertySize(WindowRef window, PropertyCreator creator, PropertyTag tag,
                               UInt32* size);
OSStatus RemoveWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag);
void SetWRefCon(WindowRef window, SRefCon data);
SRefCon GetWRefCon(WindowRef window);
OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title);
OSStatus CopyWindowTitleAsCFString(WindowRef window, CFStringRef* outTitle);
void SetWTitle(WindowRef window, ConstStr255Param title);   // Mac Roman
void GetWTitle(WindowRef window, Str255 title);
OSStatus SetWindowKind(WindowRef window, int16_t kind);
int16_t GetWindowKind(WindowRef window);

// --- Ports and updates -----------------------------------------------------------------------
CGrafPtr GetWindowPort(WindowRef window);
WindowRef GetWindowFromPort(CGrafPtr port);
OSStatus InvalWindowRect(WindowRef window, const Rect* bounds);   // local coordinates
OSStatus InvalWindowRgn(WindowRef window, RgnHandle region);      // local coordinates
OSStatus ValidWindowRect(WindowRef window, const Rect* bounds);
OSStatus ValidWindowRgn(WindowRef window, RgnHandle region);
// Between BeginUpdate and EndUpdate the window port's visible region is the update region (so
// drawing is clipped to it); EndUpdate restores the whole port and empties the update region.
void BeginUpdate(WindowRef window);
void EndUpdate(WindowRef window);
void DrawGrowIcon(WindowRef window);
// Hands the window's update region to its handlers now ('wind' kind 1), as the event loop does.
void UpdateWindowNow(WindowRef window);

// --- Screen ----------------------------------------------------------------------------------
int16_t GetMBarHeight();
void HideMenuBar();
void ShowMenuBar();
Boolean IsMenuBarVisible();
// The screen less the menu bar (and less panels the desktop reserves), in global coordinates.
// The device (GetMainDevice, host/quickdraw) is not looked at: there is one screen.
OSStatus GetAvailableWindowPositioningBounds(GDHandle device, Rect* availableRect);
// The whole screen (main display) in global coordinates.
Rect HostMainScreenBounds();
// The desktop of all screens as a region (the grey region).
RgnHandle GetGrayRgn();

// --- Processes ------------------------------------------------------------------------------
struct ProcessSerialNumber {
  UInt32 highLongOfPSN = 0;
  UInt32 lowLongOfPSN = 0;
};
enum : UInt32 { kNoProcess = 0, kSystemProcess = 1, kCurrentProcess = 2 };
OSErr GetCurrentProcess(ProcessSerialNumber* psn);
OSErr GetFrontProcess(ProcessSerialNumber* psn);
OSErr SameProcess(const ProcessSerialNumber* a, const ProcessSerialNumber* b, Boolean* result);
OSErr SetFrontProcess(const ProcessSerialNumber* psn);
OSErr SetFrontProcessWithOptions(const ProcessSerialNumber* psn, UInt32 options);

namespace host {

// Window class used for a 'WIND' or NewCWindow procID: 1 (dBoxProc) and 5 (movableDBoxProc) give
// modal windows, 1985 and 1987 floating windows, everything else document windows.
WindowClass WindowClassForProcID(int procID);

// Calls the hook when files are dropped on a window (paths in UTF-8, the drop point global);
// the hook returns true when it took the drop. Null removes it.
void SetWindowDropHook(
    std::function<bool(WindowRef, const std::vector<std::string>& paths, Point globalWhere)> hook);

// Saves the content of the window's port (what was drawn into it) as a PNG file.
bool SaveWindowPicture(WindowRef window, const std::string& pngPath);

// Saves the screen as shown: the desktop, the visible windows stacked back to front at their
// places, and the menu bar across the top, as a PNG file.
bool SaveScreenPicture(const std::string& pngPath);

// Saves the window's content as shown: its port with the controls drawn over it, as a PNG file.
bool SaveWindowWithControls(WindowRef window, const std::string& pngPath);

// Windows in list order (front first), visible or not.
std::vector<WindowRef> AllWindows();
// The visible window whose title (UTF-8) equals `title`, front first; null when none.
WindowRef FindWindowByTitle(const std::string& title);
std::string WindowTitleUtf8(WindowRef window);

// Repaints the window's content from its port at once (the port's buffer goes to the screen).
void FlushWindow(WindowRef window);

// Sets the size of the offscreen platform's one screen (the default is Qt's 800 x 600). Takes effect
// only when called before the application object exists (false afterwards, or when a display is
// used).
bool SetOffscreenScreenSize(int width, int height);

// Whether this program is the front (active) process: true when one of its windows is active,
// and always on the offscreen platform.
bool IsFrontProcess();

}  // namespace host
