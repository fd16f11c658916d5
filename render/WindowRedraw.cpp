/*
 * Sends a repaint request for one window to the code that draws it. The installers fill a shared
 * table of function pointers, and WindowRedrawRect picks an entry by comparing the window handle;
 * the score window has no entry and goes straight to RedrawOutput. A null entry is skipped, so
 * owners may install in any order.
 */
#include "render/WindowRedraw.h"

#include "platform/Gfx.h"
#include "platform/WindowLayer.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"

namespace {

WindowPainters g_painters;
// The scroll bars along the right and bottom edges of the scanned-page and score windows.
constexpr int kScrollBar = 15;
// The score window's button bar above the score.
constexpr int kButtonBar = 26;

}  // namespace

void InstallWindowPainters(const WindowPainters& painters) { g_painters = painters; }
void SetRedrawScannedPainter(void (*painter)(int, int, GrafPtr, Rect*)) { g_painters.RedrawScanned = painter; }
void SetRedrawOutImagePainter(void (*painter)(int, int, GrafPtr, Rect*)) { g_painters.RedrawOutImage = painter; }
void SetRedrawViewPagesPainter(void (*painter)(int, int, GrafPtr, Rect*)) { g_painters.RedrawViewPages = painter; }
void SetRedrawDetailPainter(void (*painter)(int, int)) { g_painters.RedrawDetail = painter; }
void SetRedrawRhythmErrorPainter(void (*painter)(int, int)) { g_painters.RedrawRhythmError = painter; }

void WindowRedrawRect(WindowRef window, int originX, int originY, GrafPtr port, Rect* rect) {
  // The trimming below writes through rect, so the caller's rectangle can come back smaller; this
  // copy keeps the first value for the final clip.
  const Rect passed = *rect;
  bool scrolled = window && (window == scannedWin || window == outputWin);
  if (scrolled) {
    Rect client;
    GetClientRect(window, &client);
    // With the client's right edge at 800, a rectangle reaching 800 is cut to 785.
    if (rect->right > client.right - kScrollBar) rect->right = short(client.right - kScrollBar);
    if (rect->bottom > client.bottom - kScrollBar) rect->bottom = short(client.bottom - kScrollBar);
    ClipRect(rect);
  }
  paint_rect = *rect;
  if (!window) {
  } else if (window == scannedWin) {
    if (g_painters.RedrawScanned) g_painters.RedrawScanned(originX, originY, port, rect);
  } else if (window == outimageWin) {
    if (g_painters.RedrawOutImage) g_painters.RedrawOutImage(originX, originY, port, rect);
  } else if (window == outputWin) {
    // y grows upwards, so the score moves down by subtraction: a strip of 100 turns origin 0 into
    // -126.
    RedrawOutput(originX, originY - CScoreRenderer::GetScanWinHeight() - kButtonBar, port, rect, false, nullptr);
  } else if (window == viewpagesPane) {
    if (g_painters.RedrawViewPages) g_painters.RedrawViewPages(originX, originY, port, rect);
  } else if (window == detailWin) {
    if (g_painters.RedrawDetail) g_painters.RedrawDetail(originX, originY);
  } else if (window == rhythmerrorWin) {
    if (g_painters.RedrawRhythmError) g_painters.RedrawRhythmError(originX, originY);
  }
  // The clip becomes the untrimmed rectangle, not whatever clip was in force before the call.
  if (scrolled) ClipRect(&passed);
}
