// Painting scanned page images at any zoom (a box filter into grey levels) and recolouring a
// block of what a window already shows.
#pragma once
#include <cstdint>

#include "pages/PageFolders.h"
#include "platform/Choices.h"
#include "host/quickdraw/QuickDraw.h"
#include "platform/Sprite.h"
#include "records/PageRecord.h"

struct wimp_point {
  int32_t x;
  int32_t y;
};

// Page images are smoothed when drawn: AntiAliase (platform/Choices.h). The scan preview's
// rectangle: Preview (pages/PageFolders.h).

// Draws the page's image with its bottom-left corner at pos (world units) scaled by scale into
// the port GlobalDC names, optionally with the surroundings, frame and shadow.
void drawSpriteAA(readscanattr* page, wimp_point* pos, sprite_scalefactors* scale, GrafPtr port, Rect* clip,
                  bool fillBackground, bool whitenLightGreys, bool fadeImage);
// The same for an image area and name of its own (1-bit or 8-bit grey).
void drawSpriteAAImage(sprite_areainfo* area, const char* name, wimp_point* pos, sprite_scalefactors* scale, Rect* clip,
                       bool fillBackground, bool whitenLightGreys, bool fadeImage);
// Replaces palette colour `from` by `to` in a block of GlobalDC's port: columns x0..x1, world
// rows y0..y1 (either order).
void changeBlockColour(int x0, int y0, int x1, int y1, int from, int to, GrafPtr port);
inline unsigned Max(unsigned a, unsigned b) { return a >= b ? a : b; }
inline unsigned Min(unsigned a, unsigned b) { return a < b ? a : b; }
