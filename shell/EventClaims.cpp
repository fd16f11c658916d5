// Null-event claims, the 50 ms event-loop timer and the pointer's enter and leave notifications.
#include <algorithm>

#include "host/controls/Controls.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/windows/Windows.h"
#include "platform/Msgs.h"
#include "platform/Time.h"
#include "platform/WindowLayer.h"
#include "shell/Shell.h"
#include "shell/DragZoom.h"
#include "shell/StepHooks.h"

namespace {
bool RealWindow(WindowRef window) { return reinterpret_cast<uintptr_t>(window) > 10; }
}  // namespace

// Empties the claim list and sets the two wildcards. Both are 99, so an icon numbered 99 can't be
// told from "any icon".
void Event_Initialise() {
  nEvents = 0;
  event_ANY = reinterpret_cast<WindowRef>(99);
  event_ANYI = 99;
}

// Compares just the low byte of the type and the other parts exactly; a wildcard here matches a
// claim made with that wildcard, not every claim.
bool Event_Release(event_type type, WindowRef window, int icon, event_handler handler) {
  for (int i = 0; i < nEvents; i++) {
    const event_claim& c = EventList[i];
    if ((c.type & 0xFF) == (type & 0xFF) && c.window == window && c.icon == icon && c.handler == handler) {
      // Later claims move down one place, which keeps the order in which handlers are called.
      for (int j = i; j + 1 < nEvents; j++) EventList[j] = EventList[j + 1];
      nEvents--;
      return true;
    }
  }
  return false;
}

bool Event_Claim(event_type type, WindowRef window, int icon, event_handler handler) {
  // Tested before the release below, so a full list refuses a repeated claim as well.
  if (nEvents >= kMaxClaims) {
    Msgs_Report(0, 640);
    return false;
  }
  // Dropping an equal claim first prevents a handler from being called twice per event; the
  // renewed claim goes to the end with a new id.
  Event_Release(type, window, icon, handler);
  EventList[nEvents] = event_claim{type, window, icon, handler, timerref};
  // Ids run up to 65536 and then start again at 1, leaving out 0.
  timerref = timerref + 1 == 65537 ? 1 : timerref + 1;
  nEvents++;
  return true;
}

void Event_Poll() {}

bool Dispatch_Null(WindowRef window, int icon) {
  bool called = false;
  for (int i = 0; i < nEvents; i++) {
    // Works on a copy, because the handler may release claims and so shift the list while it runs.
    event_claim c = EventList[i];
    if (c.type != 0) continue;
    if (c.window != window && c.window != event_ANY) continue;
    if (c.icon != icon && c.icon != event_ANYI) continue;
    int32_t block[64] = {};
    block[0] = 0;
    // The handler gets the window under the pointer as a 32-bit word and its claim's id as the
    // data pointer.
    block[1] = int32_t(reinterpret_cast<intptr_t>(CurrGCursorWin));
    c.handler(block, reinterpret_cast<void*>(intptr_t(c.id)));
    called = true;
  }
  return called;
}

void EventLoopTimer(EventLoopTimerRef, void*) {
  Point global;
  GetGlobalMouse(&global);
  WindowRef window = UpdateGCursorPos(global);
  if (!window) return;
  if (window == outputWin && RealWindow(outputWin)) {
    // Keeps a running drag updated on each tick, even without mouse events.
    TryDragging(outputWin);
    SetPort(GetWindowPort(outputWin));
    if (!IsWindowCollapsed(outputWin)) Dispatch_Null(outputWin, -1);
  } else if (window == outimageWin && RealWindow(outimageWin)) {
    Dispatch_Null(outimageWin, -1);
  } else if ((window == mainWin || window == outputBar || window == scannedBar || window == paletteWin ||
              window == viewpagesPane) && RealWindow(window)) {
    Dispatch_Null(window, -1);
    uint32_t now = Time_Monotonic();
    // A button must be held for more than 20 centiseconds before it starts to repeat.
    if (BeforeAutoRepeat && now - repeatStart > 20) {
      BeforeAutoRepeat = false;
      AutoRepeat = 1;
    }
    if (AutoRepeat != 0 && window == outputBar) {
      // Repeats speed up as the count grows: the interval is 10 at first, 9 from the fourth, 5
      // from the twentieth and 1 from the thirty-sixth on.
      uint32_t interval = uint32_t(std::max(1, 10 - AutoRepeat / 4));
      if (Time_Monotonic() - repeatStart > interval) {
        repeatStart = Time_Monotonic();
        PressButton(outputBar, -1, -1);
        AutoRepeat++;
      }
      SetPort(GetWindowPort(outputBar));
    }
  } else if (window == scannedWin && RealWindow(scannedWin)) {
    TryDragging(scannedWin);
    if (!IsWindowCollapsed(scannedWin)) Dispatch_Null(scannedWin, -1);
  } else if ((window == detailWin || window == rhythmerrorWin) && RealWindow(window)) {
    Dispatch_Null(window, -1);
  }
}

// Ignores its argument and looks up the window under the pointer itself.
WindowRef CheckEnterLeave(WindowRef) {
  Point global;
  GetGlobalMouse(&global);
  WindowRef window = nullptr;
  WindowPartCode part = FindWindow(global, &window);
  bool inContent = part == inContent;
  if (inContent && window && (window == outputWin || window == scannedWin || window == viewpagesPane)) {
    Point local = global;
    GrafPtr old;
    GetPort(&old);
    // GlobalToLocal converts for the current port, so the window's port is set for the call and
    // the old one restored.
    SetPort(GetWindowPort(window));
    GlobalToLocal(&local);
    SetPort(old);
    ControlRef control = FindControlUnderMouse(local, window, nullptr);
    if (control && (control == outputWinData[0] || control == outputWinData[1] || control == scannedWinData[0] ||
                    control == scannedWinData[1]))
      inContent = false;
  }
  // Notifies on a change alone, and the old window's leave comes before the new one's enter.
  // Moving onto a scroll bar counts as leaving the content.
  if (window != CurrentWin || inContent != CurrentInContent) {
    if (RealWindow(CurrentWin)) {
      LeaveToolbars(CurrentWin);
      PtrLeave(CurrentWin);
    }
    if (window && inContent) PtrEnter(window);
    CurrentInContent = inContent;
    CurrentWin = window;
  }
  return CurrentWin;
}

void CheckLeave() {
  if (RealWindow(CurrentWin)) {
    LeaveToolbars(CurrentWin);
    PtrLeave(CurrentWin);
  }
  // With no current window, the next CheckEnterLeave sends an enter even if the pointer returns to
  // the same window.
  CurrentWin = nullptr;
}

// Stores the pair that the drag code calls; EndDrag clears both after a drag, so they are set for
// each one.
void Drag_SetHandlers(void (*update)(), void (*end)()) {
  DragUpdateFunc = update;
  DragEndFunc = end;
}
