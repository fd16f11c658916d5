// The preview rectangle of the scanned-page window in scan-preview mode: the region of the scan
// area the real scan will cover, in pixels of the preview image. The user drags its edges and
// corners or draws a new one; it stays at least 50 x 50 pixels and inside the image.
#include <algorithm>
#include <cstdint>

#include "platform/Gfx.h"
#include "platform/WindowDrag.h"
#include "platform/WindowLayer.h"
#include "records/PageStoreState.h"
#include "render/ScoreRenderer.h"
#include "shell/DragZoom.h"
#include "shell/ScannedWindow.h"
#include "shell/Shell.h"
#include "shell/WindowTable.h"

namespace scanned {
namespace {

constexpr int kMinPreviewSide = 50;
// Handles 1 to 8 run clockwise from the top left corner, with odd numbers for corners and even
// ones for sides; previewZone and ApplyHandle must agree on them.
constexpr int kNewRectangle = 10, kInside = 9;
constexpr int kAutoScrollMargin = 2, kAutoScrollStep = 32;

// The pointer's window position at the last outline, and the preview position it was drawn for.
int g_lastWindowX = 0, g_lastWindowY = 0;
int g_outlineX = 0, g_outlineY = 0;

void PointerWindowPosition(int* x, int* y) {
  mouse_block m{};
  Wimp_GetPointerInfo(&m);
  *x = m.x;
  *y = -m.y;
}

// Applies the drag of handle `handle` by (x, y) from the press to `r`.
void ApplyHandle(Rect& r, int handle, int x, int y) {
  // Dragox and Dragoy hold the press. The whole distance from it is added each time, so `r` must
  // come in as it was at the press, not as the last update left it.
  const int dx = x - Dragox, dy = y - Dragoy;
  auto add = [](short& v, int d) { v = short(v + d); };
  switch (handle) {
    case 1: add(r.left, dx), add(r.top, dy); break;
    case 2: add(r.top, dy); break;
    case 3: add(r.right, dx), add(r.top, dy); break;
    case 4: add(r.right, dx); break;
    case 5: add(r.right, dx), add(r.bottom, dy); break;
    case 6: add(r.bottom, dy); break;
    case 7: add(r.left, dx), add(r.bottom, dy); break;
    case 8: add(r.left, dx); break;
    case kInside: add(r.left, dx), add(r.right, dx), add(r.top, dy), add(r.bottom, dy); break;
    case kNewRectangle:
      // The press is taken as the top left corner. A pointer left of it or above it gives a
      // reversed rectangle here, which Previewdragend puts right by swapping.
      r.left = short(Dragox), r.top = short(Dragoy), r.right = short(x), r.bottom = short(y);
      break;
    default: break;
  }
}

// Draws preview2 in exclusive-or (drawing it twice at the same place removes it).
void DrawOutline() {
  const double z = scannedScale();
  const int x = 1 - scannedHScroll + int(preview2.left * z);
  const int y = kScannedBarStrip - scannedVScroll + int(preview2.top * z);
  const int w = int((preview2.right - preview2.left) * z), h = int((preview2.bottom - preview2.top) * z);
  setEORCol(7, 12);
  GFX_Rectangle(x, -(y + h), w, h, 1);
  // Leaves exclusive-or mode again, or whatever is drawn next would invert the pixels under it.
  PenMode(patCopy);
}

// Redraws the window strip between two positions of one side (2 pixels wider on each side),
// across the whole image; vertical sides when `across` is false.
void RedrawSide(int from, int to, bool horizontal) {
  if (from == to) return;
  const double z = scannedScale();
  // The strip covers both the old and the new place of the side. Moving from 100 to 130 at scale
  // 0.5 redraws 48 to 67, the 2 extra pixels taking in the line's width.
  const int a = int(std::min(from, to) * z) - 2, b = int(std::max(from, to) * z) + 2;
  const int width = int(scannedPageWidth() * z), height = int(scannedPageHeight() * z);
  if (horizontal)
    redrawScannedArea(pageToWindowX(0), kScannedBarStrip - scannedVScroll + a, pageToWindowX(0) + width,
                      kScannedBarStrip - scannedVScroll + b);
  else
    redrawScannedArea(pageToWindowX(0) + a, pageToWindowY(0), pageToWindowX(0) + b, pageToWindowY(0) + height);
}

}  // namespace

void fitPreview() {
  const int W = scannedPageWidth(), H = scannedPageHeight();
  Rect& p = Preview;
  // Too small a rectangle first grows to the right and down. Holding it in the image can shrink it
  // again, and then the left and top edges give way. In an image 400 wide, left 380 and right 390
  // become right 430, then 399, and at last left 349.
  if (p.right < p.left + kMinPreviewSide) p.right = short(p.left + kMinPreviewSide);
  if (p.bottom < p.top + kMinPreviewSide) p.bottom = short(p.top + kMinPreviewSide);
  p.top = short(std::clamp<int>(p.top, 0, std::max(H - 1, 0)));
  p.bottom = short(std::clamp<int>(p.bottom, 0, std::max(H - 1, 0)));
  p.left = short(std::clamp<int>(p.left, 0, std::max(W - 1, 0)));
  p.right = short(std::clamp<int>(p.right, 0, std::max(W - 1, 0)));
  if (p.right < p.left + kMinPreviewSide) p.left = short(p.right - kMinPreviewSide);
  if (p.bottom < p.top + kMinPreviewSide) p.top = short(p.bottom - kMinPreviewSide);
}

// Holds only the outline of a running drag inside the image. The minimum size is left to
// fitPreview at the end of the drag, so the outline may be smaller than the final rectangle.
void fitPreview2() {
  const int W = scannedPageWidth(), H = scannedPageHeight();
  preview2.top = short(std::clamp<int>(preview2.top, 0, std::max(H - 1, 0)));
  preview2.bottom = short(std::clamp<int>(preview2.bottom, 0, std::max(H - 1, 0)));
  preview2.left = short(std::clamp<int>(preview2.left, 0, std::max(W - 1, 0)));
  preview2.right = short(std::clamp<int>(preview2.right, 0, std::max(W - 1, 0)));
}

// Works from the untouched Preview each time and remembers the pointer position. A second call
// with that position, at the same scroll and scale, removes the outline.
void drawPreviewOutline(int x, int y) {
  preview2 = Preview;
  ApplyHandle(preview2, PreviewHandle, x, y);
  fitPreview2();
  DrawOutline();
  g_outlineX = x;
  g_outlineY = y;
}

int previewZone(int x, int y) {
  const Rect& p = Preview;
  if (p.left < 0 || p.top < 0 || p.right < 0 || p.bottom < 0) return 0;
  // The edges can be caught within 4 window pixels at any zoom: at scale 0.5 that is 8 preview
  // pixels, so a left edge at 100 answers to 93 up to 108.
  const double t = 4 / scannedScale();
  // The lower end is left out and the upper end included, so adjoining bands do not share a point.
  auto in = [](double v, double a, double b) { return v > a && v <= b; };
  const bool atLeft = in(x, p.left - t, p.left + t), atRight = in(x, p.right - t, p.right + t);
  const bool acrossX = in(x, p.left + t, p.right - t);
  const bool atTop = in(y, p.top - t, p.top + t), atBottom = in(y, p.bottom - t, p.bottom + t);
  const bool acrossY = in(y, p.top + t, p.bottom - t);
  if (atLeft && atTop) return 1;
  if (acrossX && atTop) return 2;
  if (atRight && atTop) return 3;
  if (atRight && acrossY) return 4;
  if (atRight && atBottom) return 5;
  if (acrossX && atBottom) return 6;
  if (atLeft && atBottom) return 7;
  if (atLeft && acrossY) return 8;
  if (x > p.left && x < p.right && y > p.top && y < p.bottom) return kInside;
  return 0;
}

void editPreview(int code) {
  const int zone = previewZone(Dragox, Dragoy);
  // Only the edges and corners adjust the rectangle; a press inside it or away from it starts a
  // new one.
  PreviewHandle = zone >= 1 && zone <= 8 ? zone : kNewRectangle;
  if (code != 64) return;
  draggingpreview = 1;
  preview2 = Preview;
  Drag_SetHandlers(Previewdragupdate, Previewdragend);
  PointerWindowPosition(&g_lastWindowX, &g_lastWindowY);
  // Draws the first outline at the press, so that the first update has one to remove.
  drawPreviewOutline(Dragox, Dragoy);
}

void drawPreviewRectangle(int originX, int originY) {
  const Rect& p = Preview;
  if (p.left < 0 || p.top < 0 || p.right < 0 || p.bottom < 0) return;
  const double z = scannedScale();
  const int l = originX + int(p.left * z), r = originX + int(p.right * z);
  const int t = kScannedBarStrip - originY + int(p.top * z), b = kScannedBarStrip - originY + int(p.bottom * z);
  Wimp_SetColour(0);
  GFX_ThickLine(l, -t, r, -t, 1);
  GFX_ThickLine(l, -t, l, -b, 1);
  Wimp_SetColour(3);
  GFX_ThickLine(r, -t, r, -b, 1);
  GFX_ThickLine(l, -b, r, -b, 1);
}

void Previewdragupdate() {
  if (!draggingpreview) return;
  switch (PreviewHandle) {
    case 1: case 5: GFX_SetPtr(ptr_adjustd2); break;
    case 3: case 7: GFX_SetPtr(ptr_adjustd1); break;
    case 2: case 6: GFX_SetPtr(ptr_adjustv); break;
    case 4: case 8: GFX_SetPtr(ptr_adjusth); break;
    case kInside: GFX_SetDefaultPtr(); break;
    default: break;
  }
  int x, y;
  PointerWindowPosition(&x, &y);
  Rect client{};
  GetClientRect(scannedWin, &client);
  int dx = 0, dy = 0;
  const bool open = reinterpret_cast<uintptr_t>(scannedWin) > 10;
  if (!open) {
  } else if (y < kScannedBarStrip + kAutoScrollMargin) dy = -kAutoScrollStep;
  else if (y > client.bottom - kAutoScrollMargin) dy = kAutoScrollStep;
  if (!open) {
  } else if (x < kAutoScrollMargin) dx = -kAutoScrollStep;
  else if (x > client.right - kAutoScrollMargin) dx = kAutoScrollStep;
  // The scroll offsets do not go below 0. A pointer resting at the left or top edge therefore
  // stops causing redraws once the window is scrolled fully back.
  const int h = std::max(0, scannedHScroll + dx), v = std::max(0, scannedVScroll + dy);
  const bool scrolls = h != scannedHScroll || v != scannedVScroll;
  if (!scrolls && x == g_lastWindowX && y == g_lastWindowY) return;
  // Remove the outline at the last position, scroll, draw it at the new one.
  drawPreviewOutline(g_outlineX, g_outlineY);
  // The old outline had to go before the offsets change: DrawOutline places it by them, and at new
  // offsets the exclusive-or would hit other pixels.
  if (scrolls) {
    scannedHScroll = h;
    scannedVScroll = v;
    Wimp_SetScroll(scannedWin);
    Window_ForceWholeRedraw(scannedWin);
  }
  g_lastWindowX = x;
  g_lastWindowY = y;
  int px, py;
  // Asked again after the scroll, because the page may have moved under a resting pointer.
  pointerPagePosition(&px, &py);
  drawPreviewOutline(px, py);
}

void Previewdragend() {
  if (!draggingpreview) return;
  drawPreviewOutline(g_outlineX, g_outlineY);
  int x, y;
  pointerPagePosition(&x, &y);
  const Rect old = Preview;
  if (PreviewHandle == kNewRectangle) {
    // Swapping with the press makes it the top left corner that ApplyHandle expects. A press at
    // 300 released at 120 gives left 120 and right 300.
    if (x < Dragox) std::swap(x, Dragox);
    if (y < Dragoy) std::swap(y, Dragoy);
  }
  ApplyHandle(Preview, PreviewHandle, x, y);
  fitPreview();
  // Only the strips between each side's old and new place are redrawn, not the whole image; a side
  // that did not move costs nothing.
  RedrawSide(old.left, Preview.left, false);
  RedrawSide(old.right, Preview.right, false);
  RedrawSide(old.top, Preview.top, true);
  RedrawSide(old.bottom, Preview.bottom, true);
  draggingpreview = 0;
  GFX_SetDefaultPtr();
}

}  // namespace scanned
