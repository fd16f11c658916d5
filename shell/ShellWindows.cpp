// What the application dispatcher does to the program's windows: the main toolbar, activation and
#include "host/menus/Menus.h"
// redrawing the score window.
#include "host/windows/Windows.h"
#include "platform/WindowLayer.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"
#include "shell/WindowTable.h"

namespace {
// Handles up to 10 count as no window: null, and the markers 1 and 2 that ClearWindowHandles
// stores. Such values must not reach a window call.
bool RealWindow(WindowRef window) { return reinterpret_cast<uintptr_t>(window) > 10; }
}  // namespace

void StartWindowLayer() {
  InstallWindowLayer();
  InstallShellWindows();
}
bool ToolbarShown() { return ViewToolbar != 0; }

void ClearWindowHandles() {
  // The two document windows get non-null markers, so test them with RealWindow; a plain null test
  // would take them for open windows.
  outputWin = reinterpret_cast<WindowRef>(1);
  scannedWin = reinterpret_cast<WindowRef>(2);
  viewpagesPane = outputBar = scannedBar = detailWin = rhythmerrorWin = paletteWin = nullptr;
}

bool ScoreWindowOpen() { return RealWindow(outputWin); }
bool PageImageWindowExists() { return outimageWin != nullptr; }
void RedrawScoreWindow() {
  if (RealWindow(outputWin)) Window_ForceWholeRedraw(outputWin);
}

void ActivateApplication(bool active) {
  if (active) {
    if (viewpagesPane) {
      ShowWindow(viewpagesPane);
      BringToFront(viewpagesPane);
    }
    if (ViewToolbar && RealWindow(mainWin)) {
      ShowWindow(mainWin);
      BringToFront(mainWin);
    }
    if (usingSysX) {
      EnableMenuCommand(nullptr, kHICommandPreferences);
      EnableMenuCommand(nullptr, kHICommandQuit);
    }
  } else {
    // ViewToolbar keeps its value here, so the next activation shows the toolbar again only if it
    // was switched on.
    if (RealWindow(mainWin)) HideWindow(mainWin);
    if (viewpagesPane) HideWindow(viewpagesPane);
  }
}

void ToggleMainToolbar(unsigned command) {
  ViewToolbar = !ViewToolbar;
  // The command packs menu * 100 + item: 20501 ticks item 1 of menu 205.
  if (MenuRef menu = GetMenuHandle(MenuID(command / 100))) CheckMenuItem(menu, MenuItemIndex(command % 100), ViewToolbar);
  if (RealWindow(mainWin)) {
    if (ViewToolbar) {
      ShowWindow(mainWin);
      SelectWindow(mainWin);
    } else {
      HideWindow(mainWin);
    }
  }
  Rect usable;
  GetClientRect(nullptr, &usable);
  usable.top += 22;
  for (WindowRef w : {outputWin, scannedWin})
    if (RealWindow(w)) SetWindowStandardState(w, &usable);
  if (!RealWindow(mainWin)) return;
  Rect bar;
  GetWindowBounds(mainWin, kWindowStructureRgn, &bar);
  int h = bar.bottom - bar.top;
  for (WindowRef w : {outputWin, scannedWin, viewpagesPane}) {
    if (!RealWindow(w)) continue;
    Rect r;
    GetWindowBounds(w, kWindowStructureRgn, &r);
    // Only the top edge moves, so the window's height changes while its bottom stays. With a bar
    // 40 high, showing it takes a top of 60 to 100, and hiding it takes 100 back to 60.
    r.top = short(r.top + (ViewToolbar ? h : -h));
    SetWindowBounds(w, kWindowStructureRgn, &r);
  }
}

