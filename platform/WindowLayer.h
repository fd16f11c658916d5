// The window layer most drawing and event code addresses windows through: RISC OS-style calls
// (Wimp_, Window_) with y-up work-area coordinates and a few Win32-style calls over the host's
// windows; the scroll bars of the two scrolling windows (scanned page and score), redraw requests
// that only the main thread carries out, the pointer records, and the placement of the floating
// tool windows.
//
// Window handles 1 to 9 are pseudo ids of panes without a window of their own; every call
// ignores them (and null where it says so).
#pragma once
#include <cstdint>

#include "host/events/CarbonEvents.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/windows/Windows.h"

// ---- named windows (set by the shell as it creates them) ---------------------------------------
// While closed the score window holds the pseudo id 1 and the scanned-page window 2; the others
// hold null until they exist.
extern WindowRef scannedWin, outputWin, outimageWin, viewpagesPane, mainWin, outputBar, scannedBar;
extern WindowRef detailWin, paletteWin, rhythmerrorWin;
extern uint8_t ViewToolbar;  // the toolbar window is shown

// True for null and the pseudo ids (handles below 10).
bool IsPseudoWindow(WindowRef window);

// ---- scroll state of the scanned-page and score windows ----------------------------------------
extern Rect scannedRect, outputRect;  // extents (top, left, bottom, right)
extern int32_t scannedHScroll, scannedVScroll, outputHScroll, outputVScroll;
extern int32_t scannedHMax, scannedVMax, outputHMax, outputVMax;
// The vertical bar, then the horizontal bar.
extern ControlRef scannedWinData[2], outputWinData[2];
constexpr int kScrollBarWidth = 15;

// ---- blocks --------------------------------------------------------------------------------
struct POINT {
  int32_t x;
  int32_t y;
};
struct wimp_box {
  int32_t x0, y0, x1, y1;
};
struct window_openblock {
  WindowRef window;
};
struct window_redrawblock {
  WindowRef window;
  wimp_box rect;      // visible area (or the rectangle to redraw)
  int32_t scrollx;
  int32_t scrolly;
  wimp_box cliprect;  // not filled
};
struct window_state {
  WindowRef window;
  wimp_box visible;
  int32_t scrollx;
  int32_t scrolly;
  WindowRef behind;
  uint32_t flags;     // bit 16: open and visible
};
constexpr uint32_t kWindowStateOpen = 1u << 16;
struct window_info {
  WindowRef window;
  wimp_box visible;
  int32_t scrollx;
  int32_t scrolly;
  WindowRef behind;
  uint32_t flags;
  uint8_t colours[8];  // title and work-area colours, not filled
  wimp_box extent;
  uint32_t more[6];    // further fields, not filled
};
struct mouse_block {
  int32_t x;
  int32_t y;
  int32_t buttons;
  WindowRef window;
  int32_t icon;
};
struct caret_block {
  WindowRef window;
  int32_t icon;
  int32_t offsetx;
  int32_t offsety;
  int32_t height;
  int32_t index;
};

// ---- pointer records ---------------------------------------------------------------------------
extern POINT CurrCursorPos;      // last local position from an event
extern POINT CurrGCursorPos;     // last global position
extern WindowRef CurrGCursorWin; // the window under it

// ---- floating tool windows ---------------------------------------------------------------------
struct FloatingToolWindow {
  WindowRef window;
  int32_t xoffset;
  int32_t yoffset;
  int32_t width;
  int32_t height;
  uint8_t dock;  // 0 free, 1 right edge, 2 bottom edge, 3 bottom-right corner
};

// ---- RISC OS-style calls (0 unless stated) -----------------------------------------------------
int Wimp_OpenWindow(window_openblock* block);
int Wimp_CloseWindow(WindowRef window);
int Wimp_UpdateWindow(window_redrawblock* block, int* more);
int Wimp_GetRectangle(window_redrawblock* block, int* more);
int Wimp_GetWindowState(WindowRef window, window_state* state);
int Wimp_GetWindowInfoNoIcons(window_info* info);
int Wimp_ForceRedraw(window_redrawblock* block);
int Wimp_GetPointerInfo(mouse_block* block);
int Wimp_SetCaretPosition(caret_block* block);
int Wimp_GetCaretPosition(caret_block* block);
int Wimp_SetScroll(WindowRef window);
int Wimp_SlotSize(int* a, int* b, int* c);
int Window_Show(WindowRef window);
int Window_GetInfo(WindowRef window, window_info* info);
void Window_GetInfo3(WindowRef window, window_info* info);
int Window_SetTitle(WindowRef window, const char16_t* text);
int Window_SetExtent(WindowRef window, int x0, int y0, int x1, int y1);

// ---- Win32-style calls ---------------------------------------------------------------------
void GetWindowRect(WindowRef window, Rect* rect);
void GetClientRect(WindowRef window, Rect* rect);
void GetInvalidatedRegion(WindowRef window, Rect* rect);
constexpr int SWP_NOMOVE = 1, SWP_NOSIZE = 2, SWP_NOZORDER = 4, SWP_NOACTIVATE = 8;
void SetWindowPos(WindowRef window, int z, int x, int y, int w, int h, int flags);
GrafPtr GetDC(WindowRef window);
Point POINTtoPoint(POINT point);
void LocalToGlobal2(POINT* point);
void GetCursorPos(POINT* point);
WindowRef GetGCursorPos(POINT* point);
void UpdateCursorPos(Point local);
WindowRef UpdateGCursorPos(Point global);
void UpdateWindow(WindowRef window);
void SendInFront(WindowRef window, WindowRef other);

// ---- redraw requests (main thread only; elsewhere they do nothing) ----------------------------
void ShowWindow2(WindowRef window);
void Window_ForceWholeRedraw(WindowRef window);
void Window_ForceWholeImmediateRedraw(WindowRef window);
void immediatelyRedrawScannedAndMainWin();
void Window_ForceRedraw(WindowRef window, int x0, int y0, int x1, int y1);
// The window rectangle (local, QuickDraw) of a work-area rectangle of the window.
Rect WorkAreaToWindowRect(WindowRef window, int x0, int y0, int x1, int y1);

// ---- floating tool windows -----------------------------------------------------------------
// Kind "QnzKeypad", "Detail" or "RhythmError"; null for any other kind or when the shell made no
// window.
WindowRef CreateFloatingToolWindow(FloatingToolWindow* ftw, const char* kind, const char16_t* title);
void SetFloatingToolWindowPos(FloatingToolWindow* ftw);
// Adjusts the proposed bounds of a window's bounds-changing event.
void CheckWindowSizeAndPosition(EventRef event, WindowRef window);

// ---- other ---------------------------------------------------------------------------------
void ShowStatusBarMessage(int n);
int ProcessorsOnSystem();
int MBRAMOnSystem();
int MBRAMFreeForProcess();
void Sound_SysBeep();

// Fills the surroundings of the program's alerts (process to the front, the front document window
// deactivated and reactivated through DoActivate, the arrow cursor) and the screen-mode query.
// Called once when the program starts.
void InstallWindowLayer();
