/*
 * Draws one named sprite, scaled and clipped, from an area that may hold several. The visible part
 * of the destination is mapped back to a range of source pixels, and that range is converted at
 * its original size into an 8-bit offscreen world. CopyBits then does the scaling into GlobalDC.
 * Both GlobalDC and paint_rect must describe the current redraw beforehand, as Wimp_UpdateWindow
 * arranges. A plot that cannot be drawn returns 0 just like one that succeeds.
 */
#include "platform/SpritePlot.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/Msgs.h"

namespace {

SpritePreviewHook g_preview{nullptr, nullptr};

// Stops at the first difference or at a shared terminator, so a short name is not read past its
// end. The unsigned casts keep tolower within its defined range for characters above 127.
bool SameName(const char field[kSpriteNameBytes], const char* name) {
  for (int i = 0; i < kSpriteNameBytes; ++i) {
    unsigned char a = static_cast<unsigned char>(field[i]), b = static_cast<unsigned char>(name[i]);
    if (std::tolower(a) != std::tolower(b)) return false;
    if (a == 0) return true;
  }
  // A name filling the field is compared on its 12 characters.
  return true;
}

// The sprite of that name, walking the area by each sprite's next offset; null when none (or when
// a header would lie outside the area).
const sprite_header* FindSprite(const sprite_areainfo* area, const char* name, int64_t* remaining) {
  const unsigned char* base = reinterpret_cast<const unsigned char*>(area);
  int64_t end = area->size, offset = area->sproff;
  for (int i = 0; i < area->number; ++i) {
    // The whole header must lie inside the area before its fields are read. The distance from
    // header to end goes back to the caller, which bounds the pixels with it.
    if (offset < int64_t(sizeof(sprite_areainfo)) || offset + int64_t(sizeof(sprite_header)) > end) return nullptr;
    const sprite_header* header = reinterpret_cast<const sprite_header*>(base + offset);
    if (SameName(header->name, name)) {
      *remaining = end - offset;
      return header;
    }
    // A next offset that does not move forward would walk for ever.
    if (header->next <= 0) return nullptr;
    offset += header->next;
  }
  return nullptr;
}

uint32_t PixelValue(const unsigned char* row, int x, int bits) {
  if (bits == 1) return (row[x >> 3] >> (x & 7)) & 1;                // leftmost pixel in bit 0
  if (bits == 4) return (x & 1) ? (row[x >> 1] >> 4) : (row[x >> 1] & 0x0F);  // even pixel: low nibble
  return row[x];
}

}  // namespace

void Sprite_SetPreviewHook(const SpritePreviewHook& hook) { g_preview = hook; }

int Sprite_PlotScaled(sprite_areainfo* area, const char* name, GFX_Point origin, const scale_block* scale,
                      const uint8_t* translation) {
  Sprite_ClearError();
  if (!area || !name || !GlobalDC) return 0;
  int64_t remaining = 0;
  const sprite_header* sprite = FindSprite(area, name, &remaining);
  if (!sprite) return 0;
  int bits = Sprite_BitsPerPixel(sprite->mode);
  if (!bits) {
    Msgs_Report(0, 701);
    return 0;
  }
  // Both fields are stored less one. At 1 bit per pixel a width field of 1 with 24 spare bits
  // gives 2 x 32 - 24 = 40 pixels.
  int64_t words = int64_t(sprite->width) + 1, rows = int64_t(sprite->height) + 1;
  int64_t width = bits == 1 ? words * 32 - sprite->rbit : bits == 4 ? words * 8 - sprite->rbit / 4
                                                                     : words * 4 - sprite->rbit / 8;
  int64_t rowBytes = words * 4;
  // The 32767 limit keeps the offscreen bounds within the 16-bit fields of a Rect, and the last
  // test keeps the rows read below inside the area.
  if (width <= 0 || rows <= 0 || width > 32767 || rows > 32767 || sprite->image < 0 ||
      sprite->image + rowBytes * rows > remaining)
    return 0;
  sprite_scalefactors unit{1, 1, 1, 1};
  const sprite_scalefactors& s = scale ? *scale : unit;
  if (s.xmag <= 0 || s.ymag <= 0 || s.xdiv <= 0 || s.ydiv <= 0) return 0;
  int64_t sw = width * s.xmag / s.xdiv, sh = rows * s.ymag / s.ydiv;
  if (sw <= 0 || sh <= 0) return 0;

  // Where the sprite lands, and the part of it inside the redraw rectangle.
  int64_t left = origin.x, bottom = -int64_t(origin.y), top = bottom - sh, right = left + sw;
  int64_t cl = std::max<int64_t>(left, paint_rect.left), cr = std::min<int64_t>(right, paint_rect.right);
  int64_t ct = std::max<int64_t>(top, paint_rect.top), cb = std::min<int64_t>(bottom, paint_rect.bottom);
  if (cl >= cr || ct >= cb) return 0;
  // The first source pixel is rounded down and the end rounded up, so partly visible pixels are
  // included. With 10 pixels drawn 25 wide and columns 7 to 13 visible, 70 / 25 gives 2 and (130 +
  // 24) / 25 gives 6: pixels 2 to 5 are converted.
  int sx0 = int((cl - left) * width / sw), sx1 = int(((cr - left) * width + sw - 1) / sw);
  int sy0 = int((ct - top) * rows / sh), sy1 = int(((cb - top) * rows + sh - 1) / sh);
  sx1 = std::min<int>(sx1, int(width));
  sy1 = std::min<int>(sy1, int(rows));

  GWorldPtr world = nullptr;
  Rect bounds;
  SetRect(&bounds, 0, 0, short(sx1 - sx0), short(sy1 - sy0));
  if (NewGWorld(&world, 8, &bounds, buffCTabHandle, nullptr, 0) != noErr) return 0;
  bool preview = g_preview.inPreview && g_preview.inPreview();
  Rect previewRect{0, 0, 0, 0};
  if (preview && g_preview.previewRect) g_preview.previewRect(&previewRect);
  PixMapHandle pm = GetGWorldPixMap(world);
  unsigned char* out = reinterpret_cast<unsigned char*>(GetPixBaseAddr(pm));
  long outRow = GetPixRowBytes(pm);
  const unsigned char* pixels = reinterpret_cast<const unsigned char*>(sprite) + sprite->image;
  for (int y = sy0; y < sy1; ++y) {
    const unsigned char* row = pixels + rowBytes * y;
    unsigned char* dst = out + outRow * (y - sy0);
    for (int x = sx0; x < sx1; ++x) {
      uint32_t v = PixelValue(row, x, bits);
      uint32_t t = translation ? translation[v] : v;
      // The desktop palette indexes cover the 16 desktop colours; other values stay themselves.
      uint32_t index = t < 16 ? PCColour[t] : t;
      // The rectangle is compared with sprite pixels, not screen positions, and the untranslated
      // value decides between the two pairs of colours.
      if (preview) {
        bool inside = x >= previewRect.left && x < previewRect.right && y >= previewRect.top && y < previewRect.bottom;
        if (v != 0) index = inside ? index : 160;
        else index = inside ? 32 : 92;
      }
      dst[x - sx0] = uint8_t(index);
    }
  }
  Rect dstRect;
  SetRect(&dstRect, short(left + int64_t(sx0) * sw / width), short(top + int64_t(sy0) * sh / rows),
          short(left + int64_t(sx1) * sw / width), short(top + int64_t(sy1) * sh / rows));
  // The destination covers whole source pixels and so can reach past paint_rect (columns 5 to 15
  // in the example above); the clip region cuts off the excess.
  RgnHandle clip = NewRgn();
  RectRgn(clip, &paint_rect);
  CopyBits(reinterpret_cast<const BitMap*>(*pm), GetPortBitMapForCopyBits(GlobalDC), &bounds, &dstRect, srcCopy,
           clip);
  DisposeRgn(clip);
  DisposeGWorld(world);
  return 0;
}
