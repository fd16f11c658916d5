// The strip above the score window that shows the scanned page around what the user works on:
// the current stave row, or the object under the pointer, centred vertically at a zoom tied to
// the score's zoom.
#pragma once
#include "host/quickdraw/QuickDraw.h"

// The text style of the strip's hint texts.
constexpr int kOutImageHintStyle = 27;
// The strip's hints: the current page has no stored image; no stave row is chosen yet; the page
// image is still being loaded.
constexpr int kMsgNoStoredPageImage = 479, kMsgChooseStaveRow = 548, kMsgPageImageLoading = 1176;

// Paints `rect` (port pixels) of the strip whose top-left corner lies at (originX, originY)
// (world units, y up) through an off-screen picture copied into the port GlobalDC names on entry.
// rect grows by one pixel to the right and downward. Nothing is painted when the off-screen
// cannot be made.
void RedrawOutImage(int originX, int originY, GrafPtr port, Rect* rect);

// Installs RedrawOutImage as the strip window's painter, leaving the other painters alone.
void InstallOutImagePainter();
