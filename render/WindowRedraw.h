// The one entry through which every window that draws its own content is repainted: it clips
// the rectangle away from the scroll bars, publishes it in paint_rect and calls the window's
// painter.
#pragma once
#include "host/quickdraw/QuickDraw.h"

// The painters of the windows other than the score window, installed by their owners (a null
// entry paints nothing).
struct WindowPainters {
  void (*RedrawScanned)(int originX, int originY, GrafPtr port, Rect* rect) = nullptr;
  void (*RedrawOutImage)(int originX, int originY, GrafPtr port, Rect* rect) = nullptr;
  void (*RedrawViewPages)(int originX, int originY, GrafPtr port, Rect* rect) = nullptr;
  void (*RedrawDetail)(int originX, int originY) = nullptr;
  void (*RedrawRhythmError)(int originX, int originY) = nullptr;
};
void InstallWindowPainters(const WindowPainters& painters);

// Repaints `rect` (window pixels) of `window` with the window origin (originX, originY).
void WindowRedrawRect(WindowRef window, int originX, int originY, GrafPtr port, Rect* rect);
