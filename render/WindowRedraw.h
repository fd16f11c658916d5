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
// Installs the whole set at once (a null entry paints nothing).
void InstallWindowPainters(const WindowPainters& painters);
// One setter per painter: each owner installs its own painter at start-up and leaves the others
// as they are.
void SetRedrawScannedPainter(void (*painter)(int originX, int originY, GrafPtr port, Rect* rect));
void SetRedrawOutImagePainter(void (*painter)(int originX, int originY, GrafPtr port, Rect* rect));
void SetRedrawViewPagesPainter(void (*painter)(int originX, int originY, GrafPtr port, Rect* rect));
void SetRedrawDetailPainter(void (*painter)(int originX, int originY));
void SetRedrawRhythmErrorPainter(void (*painter)(int originX, int originY));

// Repaints `rect` (window pixels) of `window` with the window origin (originX, originY).
void WindowRedrawRect(WindowRef window, int originX, int originY, GrafPtr port, Rect* rect);
