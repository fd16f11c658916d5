// Operations of the shell, the page store and the score renderer that the window layer and the
// dialog helpers call but do not own: window creation, the windows' event handlers, the window
// membership tests, activation, toolbar button states and the height of the score window's
// page-image strip.
//
// They are grouped by the code that provides them; each group is installed in one call when its
// provider starts. Until then (and for any entry left null) the default answers the safe way:
// nothing is created, no event is handled, no dialog counts as the program's, the program is not
// taken for the front process, no strip is shown.
#pragma once
#include "host/core/HostTypes.h"
#include "host/events/CarbonEvents.h"

// Window creation of the shell. Each call creates its window (or shows and selects it) and stores
// it in its global (scannedWin, outputWin, paletteWin, detailWin, rhythmerrorWin).
struct ShellWindowLinks {
  void (*CreateScanned)();
  void (*CreateOutput)();
  void (*CreatePaletteWin)();
  void (*CreateDetailWin)();
  void (*CreateRhythmErrorWin)();
};
void InstallShellWindowLinks(const ShellWindowLinks& links);

// The shell's window event handlers and activation, window tests and toolbars.
struct ShellEventLinks {
  EventHandlerUPP Event_Dispatcher_Output;   // the score window
  EventHandlerUPP Event_Dispatcher_Scanned;  // the scanned-page window
  EventHandlerUPP Event_Dispatcher_Toolbar;  // the toolbar window and the two button bars
  bool (*DoActivate)(WindowRef window, bool active);
  bool (*oneOfMyDialogs)(DialogRef dialog);
  bool (*isFrontProcess2)();
  // The index of the first button of the bar (mainWin, outputBar, scannedBar) whose command
  // index is `command`, or -1.
  int (*FindTBButton)(WindowRef bar, int command);
  void (*SetTBStatus)(WindowRef bar, int index, bool disabled);
};
void InstallShellEventLinks(const ShellEventLinks& links);

// The page store's view-pages pane.
struct PageStoreWindowLinks {
  EventHandlerUPP Event_Dispatcher_ViewPages;
};
void InstallPageStoreWindowLinks(const PageStoreWindowLinks& links);

// The score renderer: the pixel height of the page-image strip above the score (0 when off).
struct RendererWindowLinks {
  int (*GetScanWinHeight)();
};
void InstallRendererWindowLinks(const RendererWindowLinks& links);

// The installed entries (defaults where nothing was installed), for the window layer's callers.
const ShellWindowLinks& ShellWindows();
const ShellEventLinks& ShellEvents();
const PageStoreWindowLinks& PageStoreWindows();
const RendererWindowLinks& RendererWindows();
