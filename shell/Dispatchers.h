// The Carbon event handlers of the program's windows and the helpers they share: the score
// window, the scanned-page window, the page-image strip, the button bars and the keypad palette,
// the detail and rhythm-error windows, the live scroll action and the hooks of the modal dialogs.
//
// Every handler returns noErr when it handled the event, eventNotHandledErr to pass it on and 1
// when a scroll-bar part was handled. The call reference may be null: the program calls the
// handlers itself with events it builds (CreateEvent), e.g. the layout event below.
#pragma once
#include "host/controls/Controls.h"
#include "host/dialogs/Dialogs.h"
#include "host/events/CarbonEvents.h"

// The program's own window event kind, sent once after a window and its companions exist: the
// handler lays out the button bar, the page-image strip and the scroll bars.
constexpr EventKind kEventWindowInit = 1004;

// Menu-bar state: the bar in use, and which window's bar is up.
#include "host/menus/Menus.h"
extern MenuBarHandle currMenuHandle;
extern uint8_t outputMenuOn, scannedMenuOn;

// The pointer's last window-local place over a window of the program, and that window.
inline int32_t GMousePosX = 0, GMousePosY = 0;
inline WindowRef GMouseWin = nullptr;

// The score's espressivo (-1 to 3) and swing (0 to 5) levels, checked in their menus.
inline int8_t EspressivoLevel = 0, SwingLevel = 0;

// Results of the window handlers besides noErr and eventNotHandledErr.
constexpr OSStatus kScrollPartHandled = 1;

OSStatus Event_Dispatcher_Output(EventHandlerCallRef call, EventRef event, void* data);
OSStatus Event_Dispatcher_Scanned(EventHandlerCallRef call, EventRef event, void* data);
OSStatus Event_Dispatcher_OutImage(EventHandlerCallRef call, EventRef event, void* data);
OSStatus Event_Dispatcher_Toolbar(EventHandlerCallRef call, EventRef event, void* data);
OSStatus Event_Dispatcher_Detail(EventHandlerCallRef call, EventRef event, void* data);
OSStatus Event_Dispatcher_RhythmErrors(EventHandlerCallRef call, EventRef event, void* data);
// The splash window's handler (shell/Startup.cpp).
OSStatus Event_Dispatcher_Loader(EventHandlerCallRef call, EventRef event, void* data);

// The live scroll action of the scroll bars of the score window, the scanned-page window and the
// view-pages pane: applies the part and redraws the window at once.
void ScrollUPP(ControlRef control, ControlPartCode part);
// The filter of every modal dialog and alert: Return and Enter hit item 1, Escape and
// Command-period item 2; draws the default ring and the edit-text frames.
Boolean ModalEventFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit);
// View > Palette (20802) and View > Detail (20803): flips the tool window's flag and check mark
// and shows or hides the window with it.
void ToggleToolWindow(unsigned command);
// Activation hook of the warning dialogs: the score window brings its tool windows along.
void ActivateHandlerProc(WindowRef window, unsigned char active);
// Activation hook that accepts every activation.
bool DoActivate(WindowRef window, bool active);

// Sends a parameterless event of class 'wind' and `kind` straight to `handler` (the handlers
// act on their own window, not on a window parameter).
OSStatus SendWindowEvent(EventHandlerUPP handler, EventKind kind);

// Hands the handlers above to the window layer and the alert surroundings.
void InstallWindowDispatchers();

// The window table's operations that the handlers call: the click router, scrolling, key
// translation, drag detection, zoom and the sub-menus of a menu bar. They are reached through
// these hooks so that the handlers can be driven with built events; InstallWindowDispatchers
// connects them to the window code.
#include <cstdint>

#include "platform/Hook.h"

namespace windowops {
// Routes a click record (words as in the event layer) to the code that acts on it; true when a
// drag must not start from this press.
inline Hook<bool(int32_t* pollblock)> WindowClicked{HookProvider::Shell, "WindowClicked",
                                                   [](int32_t*) { return false; }};
// Applies scroll-bar part `part` of `control` to `window`; true when the part was handled.
inline Hook<bool(WindowRef window, ControlRef control, int part)> HandleScroll{
    HookProvider::Shell, "HandleScroll", [](WindowRef, ControlRef, int) { return false; }};
// The program key code of a Mac key code * 256 + character code.
inline Hook<int(int key)> TranslateKeycode{HookProvider::Shell, "TranslateKeycode", [](int) { return 0; }};
inline Hook<void(WindowRef window, int x, int y, int kind)> SetupDrag{HookProvider::Shell, "SetupDrag",
                                                                     [](WindowRef, int, int, int) {}};
inline Hook<void()> EndDrag{HookProvider::Shell, "EndDrag", [] {}};
inline Hook<void(WindowRef window, int x, int y)> DragStarting{HookProvider::Shell, "DragStarting",
                                                              [](WindowRef, int, int) {}};
inline Hook<void(WindowRef window, double factor)> ChangeZoomFactor{HookProvider::Shell, "ChangeZoomFactor",
                                                                   [](WindowRef, double) {}};
inline Hook<void(int menuBar)> GetSubMenus{HookProvider::Shell, "GetSubMenus", [](int) {}};
inline Hook<void(int menuBar)> DeleteSubMenus{HookProvider::Shell, "DeleteSubMenus", [](int) {}};
inline Hook<bool()> isFrontProcess2{HookProvider::Shell, "isFrontProcess2", [] { return true; }};
}  // namespace windowops
