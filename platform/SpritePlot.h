// Plotting a named sprite of a multi-sprite area (a RISC OS sprite file loaded whole) into
// GlobalDC, scaled, through the buffer colour table.
#pragma once
#include <cstdint>

#include "platform/Gfx.h"
#include "platform/Sprite.h"

// What the scanned-page side tells the plotter about scan preview mode: whether it is on, and
// the preview rectangle in pixels of the page shown. Without a hook preview mode is off.
struct SpritePreviewHook {
  bool (*inPreview)();
  void (*previewRect)(Rect* pixels);
};
void Sprite_SetPreviewHook(const SpritePreviewHook& hook);

// Plots the sprite named `name` (compared without case) with its bottom-left corner at the
// work-area point `origin` (y upward, drawn at (x, -y)), its size scaled by the multipliers and
// divisors of `scale`, each pixel value passed through `translation` (null: unchanged) and then
// the desktop palette indexes. Only the part inside paint_rect is converted and drawn. A sprite
// of a mode other than the six is reported with message 701. Returns 0.
int Sprite_PlotScaled(sprite_areainfo* area, const char* name, GFX_Point origin, const scale_block* scale,
                      const uint8_t* translation);
