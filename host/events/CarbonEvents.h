// Carbon-style events: event records with typed parameters, handlers installed on targets
// (application, windows, controls, menus), synchronous sending, thread-safe posting to the main
// queue, the application event loop, nested modal loops and event-loop timers.
//
// Targets form a chain: a control's target passes what its handlers leave to its window's target,
// a window's and a menu's target to the application target. Within a target the handler installed
// last runs first. A handler returns noErr when it handled the event, eventNotHandledErr to pass it
// on (to the next handler, then up the chain); any other status also ends the dispatch and is the
// result of the send. CallNextEventHandler runs the rest of the chain from inside a handler.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "host/core/HostTypes.h"

// --- Event classes -------------------------------------------------------------------------
enum : EventClass {
  kEventClassMouse = FOUR_CHAR_CODE("mous"),
  kEventClassKeyboard = FOUR_CHAR_CODE("keyb"),
  kEventClassTextInput = FOUR_CHAR_CODE("text"),
  kEventClassApplication = FOUR_CHAR_CODE("appl"),
  kEventClassAppleEvent = FOUR_CHAR_CODE("eppc"),
  kEventClassMenu = FOUR_CHAR_CODE("menu"),
  kEventClassWindow = FOUR_CHAR_CODE("wind"),
  kEventClassControl = FOUR_CHAR_CODE("cntl"),
  kEventClassCommand = FOUR_CHAR_CODE("cmds"),
};

// --- Event kinds ---------------------------------------------------------------------------
enum : EventKind {
  // 'mous'
  kEventMouseDown = 1,
  kEventMouseUp = 2,
  kEventMouseMoved = 5,
  kEventMouseDragged = 6,
  kEventMouseEntered = 8,
  kEventMouseExited = 9,
  kEventMouseWheelMoved = 10,
  // 'keyb'
  kEventRawKeyDown = 1,
  kEventRawKeyRepeat = 2,
  kEventRawKeyUp = 3,
  kEventRawKeyModifiersChanged = 4,
  // 'appl'
  kEventAppActivated = 1,
  kEventAppDeactivated = 2,
  kEventAppQuit = 3,
  // 'menu'
  kEventMenuBeginTracking = 1,
  kEventMenuEndTracking = 2,
  kEventMenuOpening = 4,
  kEventMenuClosed = 5,
  kEventMenuTargetItem = 6,
  kEventMenuEnableItems = 8,
  kEventMenuPopulate = 9,
  // 'wind'
  kEventWindowUpdate = 1,
  kEventWindowDrawContent = 2,
  kEventWindowActivated = 5,
  kEventWindowDeactivated = 6,
  kEventWindowGetClickActivation = 7,
  kEventWindowShowing = 22,
  kEventWindowHiding = 23,
  kEventWindowShown = 24,
  kEventWindowHidden = 25,
  kEventWindowBoundsChanging = 26,
  kEventWindowBoundsChanged = 27,
  kEventWindowResizeStarted = 28,
  kEventWindowResizeCompleted = 29,
  kEventWindowDragStarted = 30,
  kEventWindowDragCompleted = 31,
  kEventWindowClosed = 73,
  kEventWindowCollapsing = 66,
  kEventWindowCollapsed = 67,
  kEventWindowExpanding = 69,
  kEventWindowExpanded = 70,
  kEventWindowZoomed = 76,
  kEventWindowClose = 72,
  kEventWindowZoom = 75,
  kEventWindowFocusAcquired = 200,
  kEventWindowFocusRelinquish = 201,
  // 'cmds'
  kEventCommandProcess = 1,
  kEventCommandUpdateStatus = 2,
  // 'cntl'
  kEventControlHit = 1,
  kEventControlDraw = 4,
  kEventControlValueFieldChanged = 151,
};

// --- Parameter names and types -------------------------------------------------------------
enum : EventParamName {
  kEventParamDirectObject = FOUR_CHAR_CODE("----"),
  kEventParamPostTarget = FOUR_CHAR_CODE("ptrg"),
  kEventParamWindowRef = FOUR_CHAR_CODE("wind"),
  kEventParamControlRef = FOUR_CHAR_CODE("ctrl"),
  kEventParamMenuRef = FOUR_CHAR_CODE("menu"),
  kEventParamMenuContext = FOUR_CHAR_CODE("mctx"),
  kEventParamMenuFirstOpen = FOUR_CHAR_CODE("1sto"),
  kEventParamMouseLocation = FOUR_CHAR_CODE("mloc"),
  kEventParamWindowMouseLocation = FOUR_CHAR_CODE("wmou"),
  kEventParamKeyModifiers = FOUR_CHAR_CODE("kmod"),
  kEventParamMouseButton = FOUR_CHAR_CODE("mbtn"),
  kEventParamClickCount = FOUR_CHAR_CODE("ccnt"),
  kEventParamMouseWheelAxis = FOUR_CHAR_CODE("mwax"),
  kEventParamMouseWheelDelta = FOUR_CHAR_CODE("mwdl"),
  kEventParamMouseChord = FOUR_CHAR_CODE("chor"),
  kEventParamKeyCode = FOUR_CHAR_CODE("kcod"),
  kEventParamKeyMacCharCodes = FOUR_CHAR_CODE("kchr"),
  kEventParamKeyUnicodes = FOUR_CHAR_CODE("kuni"),
  kEventParamKeyboardType = FOUR_CHAR_CODE("kbdt"),
  kEventParamAttributes = FOUR_CHAR_CODE("attr"),
  kEventParamOriginalBounds = FOUR_CHAR_CODE("orct"),
  kEventParamPreviousBounds = FOUR_CHAR_CODE("prct"),
  kEventParamCurrentBounds = FOUR_CHAR_CODE("crct"),
  kEventParamWindowRegionCode = FOUR_CHAR_CODE("wshp"),
  kEventParamControlPart = FOUR_CHAR_CODE("cprt"),
};

enum : EventParamType {
  typeWildCard = FOUR_CHAR_CODE("****"),
  typeHICommand = FOUR_CHAR_CODE("hcmd"),
  typeQDPoint = FOUR_CHAR_CODE("QDpt"),
  typeHIPoint = FOUR_CHAR_CODE("hipt"),
  typeQDRectangle = FOUR_CHAR_CODE("qdrt"),
  typeUInt32 = FOUR_CHAR_CODE("magn"),
  typeSInt32 = FOUR_CHAR_CODE("long"),
  typeSInt16 = FOUR_CHAR_CODE("shor"),
  typeUInt16 = FOUR_CHAR_CODE("ushr"),
  typeBoolean = FOUR_CHAR_CODE("bool"),
  typeChar = FOUR_CHAR_CODE("TEXT"),
  typeUnicodeText = FOUR_CHAR_CODE("utxt"),
  typeMouseButton = FOUR_CHAR_CODE("mbtn"),
  typeMouseWheelAxis = FOUR_CHAR_CODE("mwax"),
  typeWindowRef = FOUR_CHAR_CODE("wind"),
  typeControlRef = FOUR_CHAR_CODE("ctrl"),
  typeMenuRef = FOUR_CHAR_CODE("menu"),
  typeEventTargetRef = FOUR_CHAR_CODE("etrg"),
  typeMenuContext = FOUR_CHAR_CODE("mctx"),
  typeControlPartCode = FOUR_CHAR_CODE("cprt"),
  typeWindowRegionCode = FOUR_CHAR_CODE("wshp"),
};

// Mouse buttons and wheel axes.
typedef uint16_t EventMouseButton;
typedef uint16_t EventMouseWheelAxis;
enum : EventMouseButton {
  kEventMouseButtonPrimary = 1,
  kEventMouseButtonSecondary = 2,
  kEventMouseButtonTertiary = 3,
};
enum : EventMouseWheelAxis {
  kEventMouseWheelAxisX = 0,
  kEventMouseWheelAxisY = 1,
};

// Keyboard modifier bits (as in EventRecord.modifiers and kEventParamKeyModifiers). On Linux,
// Command is the Ctrl key, Option the Alt key and Control the Meta (Super) key.
enum : uint32_t {
  activeFlagBit = 0,
  btnStateBit = 7,
  cmdKeyBit = 8,
  shiftKeyBit = 9,
  alphaLockBit = 10,
  optionKeyBit = 11,
  controlKeyBit = 12,
};
enum : uint32_t {
  activeFlag = 1u << activeFlagBit,
  btnState = 1u << btnStateBit,
  cmdKey = 1u << cmdKeyBit,
  shiftKey = 1u << shiftKeyBit,
  alphaLock = 1u << alphaLockBit,
  optionKey = 1u << optionKeyBit,
  controlKey = 1u << controlKeyBit,
};

// Attributes of the bounds-changing and bounds-changed events.
enum : uint32_t {
  kWindowBoundsChangeUserDrag = 1u << 0,
  kWindowBoundsChangeUserResize = 1u << 1,
  kWindowBoundsChangeSizeChanged = 1u << 2,
  kWindowBoundsChangeOriginChanged = 1u << 3,
  kWindowBoundsChangeZoom = 1u << 4,
};

// Menu contexts of the menu opening and populate events.
enum : uint32_t {
  kMenuContextMenuBar = 1u << 0,
  kMenuContextPullDown = 1u << 8,
  kMenuContextPopUp = 1u << 9,
  kMenuContextSubmenu = 1u << 10,
  kMenuContextMenuBarTracking = 1u << 16,
  kMenuContextPopUpTracking = 1u << 17,
  kMenuContextKeyMatching = 1u << 18,
};

// --- Commands ------------------------------------------------------------------------------
enum : uint32_t {
  kHICommandFromMenu = 1u << 0,
  kHICommandFromControl = 1u << 1,
  kHICommandFromWindow = 1u << 2,
};
enum : MenuCommand {
  kHICommandOK = FOUR_CHAR_CODE("ok  "),
  kHICommandCancel = FOUR_CHAR_CODE("not!"),
  kHICommandQuit = FOUR_CHAR_CODE("quit"),
  kHICommandPreferences = FOUR_CHAR_CODE("pref"),
  kHICommandAbout = FOUR_CHAR_CODE("abou"),
  kHICommandClose = FOUR_CHAR_CODE("clos"),
};

struct HICommand {
  UInt32 attributes = 0;
  UInt32 commandID = 0;
  struct {
    MenuRef menuRef = nullptr;
    MenuItemIndex menuItemIndex = 0;
  } menu;
};
typedef HICommand HICommandExtended;

struct EventTypeSpec {
  EventClass eventClass;
  EventKind eventKind;
};

template <size_t N>
constexpr UInt32 GetEventTypeCount(const EventTypeSpec (&)[N]) {
  return UInt32(N);
}

typedef uint32_t EventAttributes;
enum : EventAttributes { kEventAttributeNone = 0, kEventAttributeUserEvent = 1 };
typedef int16_t EventPriority;
enum : EventPriority { kEventPriorityLow = 0, kEventPriorityStandard = 1, kEventPriorityHigh = 2 };
typedef uint32_t EventHandlerOptionBits;

typedef double EventTimeout;
typedef double EventTimerInterval;
constexpr EventTime kEventDurationSecond = 1.0;
constexpr EventTime kEventDurationMillisecond = 0.001;
constexpr EventTime kEventDurationNoWait = 0.0;
constexpr EventTime kEventDurationForever = -1.0;

enum : OSStatus {
  eventLoopQuitErr = -9876,
  eventAlreadyPostedErr = -9860,
  eventInternalErr = -9868,
  eventKindIncorrectErr = -9869,
  eventHandlerAlreadyInstalledErr = -9872,
};

// --- Handlers --------------------------------------------------------------------------------
typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef inHandlerCallRef, EventRef inEvent,
                                        void* inUserData);
typedef EventHandlerProcPtr EventHandlerUPP;
inline EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc) { return proc; }
inline void DisposeEventHandlerUPP(EventHandlerUPP) {}

typedef void (*EventLoopTimerProcPtr)(EventLoopTimerRef inTimer, void* inUserData);
typedef EventLoopTimerProcPtr EventLoopTimerUPP;
inline EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc) { return proc; }
inline void DisposeEventLoopTimerUPP(EventLoopTimerUPP) {}

struct OpaqueEventLoopRef;
struct OpaqueEventQueueRef;
typedef OpaqueEventLoopRef* EventLoopRef;
typedef OpaqueEventQueueRef* EventQueueRef;

// --- Events ----------------------------------------------------------------------------------
// The allocator argument is accepted for the callers' sake and ignored.
OSStatus CreateEvent(const void* allocator, EventClass inClassID, EventKind inKind, EventTime inWhen,
                     EventAttributes inAttributes, EventRef* outEvent);
EventRef RetainEvent(EventRef inEvent);
void ReleaseEvent(EventRef inEvent);
EventRef CopyEvent(EventRef inEvent);
UInt32 GetEventRetainCount(EventRef inEvent);
EventClass GetEventClass(EventRef inEvent);
EventKind GetEventKind(EventRef inEvent);
EventTime GetEventTime(EventRef inEvent);

OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType,
                           UInt32 inSize, const void* inDataPtr);
// inDesiredType typeWildCard takes the stored type; a size that does not match the stored data
// copies at most inBufferSize bytes. eventParameterNotFoundErr when the event has no such parameter.
OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                           EventParamType* outActualType, UInt32 inBufferSize, UInt32* outActualSize,
                           void* outData);

// --- Targets and handlers --------------------------------------------------------------------
EventTargetRef GetApplicationEventTarget();
EventTargetRef GetWindowEventTarget(WindowRef inWindow);    // host/windows
EventTargetRef GetControlEventTarget(ControlRef inControl); // host/controls
EventTargetRef GetMenuEventTarget(MenuRef inMenu);          // host/menus
// The target that keyboard and command events go to: the front non-floating window's target, or
// the application target when no window is in front.
EventTargetRef GetUserFocusEventTarget();

OSStatus InstallEventHandler(EventTargetRef inTarget, EventHandlerUPP inHandler, UInt32 inNumTypes,
                             const EventTypeSpec* inList, void* inUserData,
                             EventHandlerRef* outRef);
inline OSStatus InstallApplicationEventHandler(EventHandlerUPP h, UInt32 n, const EventTypeSpec* l,
                                               void* u, EventHandlerRef* o) {
  return InstallEventHandler(GetApplicationEventTarget(), h, n, l, u, o);
}
inline OSStatus InstallWindowEventHandler(WindowRef w, EventHandlerUPP h, UInt32 n,
                                          const EventTypeSpec* l, void* u, EventHandlerRef* o) {
  return InstallEventHandler(GetWindowEventTarget(w), h, n, l, u, o);
}
inline OSStatus InstallControlEventHandler(ControlRef c, EventHandlerUPP h, UInt32 n,
                                           const EventTypeSpec* l, void* u, EventHandlerRef* o) {
  return InstallEventHandler(GetControlEventTarget(c), h, n, l, u, o);
}
inline OSStatus InstallMenuEventHandler(MenuRef m, EventHandlerUPP h, UInt32 n,
                                        const EventTypeSpec* l, void* u, EventHandlerRef* o) {
  return InstallEventHandler(GetMenuEventTarget(m), h, n, l, u, o);
}
OSStatus AddEventTypesToHandler(EventHandlerRef inHandlerRef, UInt32 inNumTypes,
                                const EventTypeSpec* inList);
OSStatus RemoveEventTypesFromHandler(EventHandlerRef inHandlerRef, UInt32 inNumTypes,
                                     const EventTypeSpec* inList);
OSStatus RemoveEventHandler(EventHandlerRef inHandlerRef);
// Gives the standard behaviour of a window to its target (closing on kEventWindowClose, the
// default answers of the window layer); every window made by host/windows has it already.
OSStatus InstallStandardEventHandler(EventTargetRef inTarget);

// Runs the rest of the handler chain of the event being dispatched.
OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent);

typedef uint32_t OptionBits;
enum : OptionBits {
  kEventTargetDontPropagate = 1u << 0,
  kEventTargetSendToAllHandlers = 1u << 1,
};
// Dispatches the event at once, on the calling (main) thread.
OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget);
OSStatus SendEventToEventTargetWithOptions(EventRef inEvent, EventTargetRef inTarget,
                                           OptionBits inOptions);

// --- Queue and loop --------------------------------------------------------------------------
EventQueueRef GetMainEventQueue();
EventQueueRef GetCurrentEventQueue();
EventLoopRef GetMainEventLoop();
EventLoopRef GetCurrentEventLoop();
// Thread-safe. The event is retained and dispatched on the main thread, in posting order, to the
// target named by its kEventParamPostTarget parameter, else to the application target.
OSStatus PostEventToQueue(EventQueueRef inQueue, EventRef inEvent, EventPriority inPriority);
// Removes not-yet-dispatched posted events whose class and kind match (FlushEventsMatchingListFromQueue).
OSStatus FlushEventsMatchingListFromQueue(EventQueueRef inQueue, UInt32 inNumTypes,
                                          const EventTypeSpec* inList);
OSStatus FlushEventQueue(EventQueueRef inQueue);
// Flushes pending events of the old event manager; here it drops nothing (kept for start-up code).
void FlushEvents(uint16_t whichMask, uint16_t stopMask);
enum : uint16_t { everyEvent = 0xFFFF };

// Runs the application event loop until QuitApplicationEventLoop.
void RunApplicationEventLoop();
// Ends the outermost application event loop (from any nesting depth: the nested loops end first).
void QuitApplicationEventLoop();
// Runs the event loop for at most inTimeout seconds; eventLoopTimedOutErr when the time ran out,
// eventLoopQuitErr when the loop was told to quit.
OSStatus RunCurrentEventLoop(EventTimeout inTimeout);
OSStatus QuitEventLoop(EventLoopRef inEventLoop);

// --- Timers ----------------------------------------------------------------------------------
OSStatus InstallEventLoopTimer(EventLoopRef inEventLoop, EventTimerInterval inFireDelay,
                               EventTimerInterval inInterval, EventLoopTimerUPP inTimerProc,
                               void* inTimerData, EventLoopTimerRef* outTimer);
OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer);
// kEventDurationForever stops the timer until the next call.
OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef inTimer, EventTimerInterval inNextFire);

// --- Input state -----------------------------------------------------------------------------
UInt32 GetCurrentKeyModifiers();      // cmdKey, shiftKey, optionKey, controlKey, alphaLock
UInt32 GetCurrentEventKeyModifiers(); // the same
UInt32 GetCurrentEventButtonState();  // bit 0 primary, bit 1 secondary, bit 2 tertiary
UInt32 GetCurrentButtonState();
Boolean Button();
Boolean StillDown();
Boolean WaitMouseUp();
void GetMouse(Point* outGlobal);      // global coordinates
void GetGlobalMouse(Point* outGlobal);
UInt32 TickCount();                   // 60ths of a second since the host started
EventTime GetCurrentEventTime();      // seconds since the host started
EventTime GetLastUserEventTime();
// The raw keyboard map: bit (code % 8) of byte (code / 8) set for each Mac virtual key held.
typedef uint32_t KeyMap[4];
void GetKeys(KeyMap theKeys);

namespace host {

// Runs the event loop until done() returns true; nests. Timers, posted events, RunOnMainThread
// calls and script steps keep running meanwhile. Also returns when the application is told to
// quit. Main thread only.
void RunModalLoop(const std::function<bool()>& done);
// Nesting depth of RunModalLoop calls in progress (0 outside any).
int ModalDepth();
// Lets the window system in during a long step of the main thread (a progress dialog is up), so
// that windows are painted and the program does not look hung, without running any of the
// program: its timers, posted events, calls queued by other threads, Apple events and the
// person's input wait until the step is over; window moves, resizes, activations and close
// requests are held and delivered afterwards, drops are refused. A scripted run takes meanwhile
// only the steps that look without acting (SetBreathingListener). Main thread; does nothing when
// called inside itself.
void LetWindowsBreathe();
// True while LetWindowsBreathe runs.
bool Breathing();
// Called at the end of each LetWindowsBreathe (the scripted run's look at its steps); empty for
// none.
void SetBreathingListener(std::function<void()> listener);
// Makes every RunModalLoop return, those in progress and those entered later, until
// EndModalAbort (a failed script run unwinds this way, so that no modal window waits for a person
// who is not there). The application event loop ending also ends the abort.
void AbortModalLoops();
void EndModalAbort();
// For tests: a RunModalLoop or RunApplicationEventLoop that has run for `seconds` returns as if
// done, after calling `expired`, so that a loop nothing will end fails its test instead of hanging
// the test process. 0 (the default) lets loops run as long as they must.
void SetTestLoopDeadline(double seconds, std::function<void()> expired);

// An event target of a window, control or menu: the owners create one per object with the parent
// its unhandled events pass to (a window: the application target; a control: its window's target).
EventTargetRef NewEventTarget(EventTargetRef parent);
void DisposeEventTarget(EventTargetRef target);
void SetEventTargetParent(EventTargetRef target, EventTargetRef parent);
// Standard behaviour of a target, called after every handler passed the event on.
void SetEventTargetDefaultHandler(EventTargetRef target,
                                  std::function<OSStatus(EventRef)> handler);

// Input state fed by the window widgets (and by scripted input): the modifiers and buttons
// currently held, the last global mouse position and the Mac virtual keys held down.
void NoteModifiers(UInt32 macModifiers);
void NoteMouseButtons(UInt32 buttonState);
void NoteMouseLocation(Point global);
void NoteKeyDown(int macVirtualKey, bool down);
void NoteUserEvent();

// The application's standard answer to the 'quit' command (kHICommandQuit) that no handler took:
// the handler installed here (the Apple-event module sends the program a 'quit' event), else the
// application event loop ends.
void SetQuitCommandHandler(std::function<void()> handler);

// Builds a parameterless event of (eventClass, kind), sends it to target and releases it.
OSStatus SendSimpleEvent(EventClass eventClass, EventKind kind, EventTargetRef target);

}  // namespace host
