// The program's modal alerts: the stop alerts of numbered messages (132) and of plain error texts
// (129) and the caution alert with two buttons (130). (The user channel's note alert is a plain
// one without these steps.)
//
// Each of them runs the same sequence: nothing off the main thread; drag detection and dragging
// end; the program comes to the front; the front document window is told it is deactivated; the
// arrow cursor is set; the text becomes alert parameter ^0 as a length-prefixed string; the alert
// runs; the front document window is told it is activated again.
#pragma once
#include "host/alerts/HostAlerts.h"
#include "host/core/MacTypes.h"

constexpr int kMessageAlertId = 132;      // stop alert of numbered messages
constexpr int kPlainErrorAlertId = 129;   // stop alert of plain error texts
constexpr int kCautionAlertId = 130;      // caution alert, OK and a second button
constexpr int kNoteAlertId = 0;           // the standard note alert (no resource of its own)

// The window and shell steps around an alert. The window layer and the shell fill these in when
// they start; an entry left null is skipped.
struct AlertSurroundings {
  void (*bringProcessToFront)();                    // SetFrontProcess of this process
  void* (*frontNonFloatWindow)();                   // FW_findFrontNonFloatWindow; null when none
  void (*activateWindow)(void* window, bool active);  // DoActivate(window, active)
  void (*setArrowCursor)();                         // GFX_SetDefaultPtr
};
extern AlertSurroundings g_AlertSurroundings;

// Runs the alert sequence with `text` converted by c2pstrnew (at most 255 bytes). Returns the
// button chosen, or 0 when called off the main thread (nothing is shown).
int RunProgramAlert(host::AlertKind kind, int alertId, const char16_t* text, int buttons);
