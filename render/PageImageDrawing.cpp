/*
 * Paints a scanned page sprite at any scale and recolours blocks of pixels already on the port.
 * Both jobs work in an 8-bit off-screen world that is copied to GlobalDC, or to the port current
 * on entry when GlobalDC is null. drawSpriteAA only unpacks the page record for drawSpriteAAImage,
 * which clips the image, averages blocks of source pixels into grey levels, copies the result and
 * then fills around it. Positions come in with y upward and are turned into downward port rows.
 */
#include "render/PageImageDrawing.h"

#include <algorithm>
#include <cstring>

#include "platform/Gfx.h"
#include "platform/ToolbarPictures.h"
#include "pages/PageFolders.h"
#include "render/ScoreRenderer.h"

namespace {

// Output levels for 1-bit images, from no set pixels to at least about half of them set. The first
// entry is also the background value of the off-screen.
constexpr uint8_t kRamp[8] = {32, 64, 96, 128, 160, 192, 224, 255};
constexpr int kDefaultPen = 0;

// (x, y) is the image's lower left corner, y upward. The frame and the two 4-unit strips along the
// right and bottom edges come after the background fills, which would otherwise cover them.
void FillSurroundings(int x, int y, unsigned w, unsigned h) {
  const int M = MAX_SCREEN_COORD;
  int dx = screen_delta.x, dy = screen_delta.y;
  Wimp_SetColour(UseBriskoKeyPad ? 28 : 27);
  GFX_RectangleFill(-2, 2, x + 2 * dy, -M, 0);
  GFX_RectangleFill(-2, y + dy, M, -M, 0);
  GFX_RectangleFill(-2, y + int(h) * dy + 1024, M, -1024, 0);
  GFX_RectangleFill(x + int(w) * dx - 1, 2, M, -M, 0);
  Wimp_SetColour(2);
  GFX_Rectangle(x, y + int(h), int(w), -int(h), kDefaultPen);
  Wimp_SetColour(UseBriskoKeyPad ? 6 : 1);
  GFX_RectangleFill(x + int(w), y + int(h) - 4, 4, -int(h), 0);
  GFX_RectangleFill(x + 4, y, int(w), -4, 0);
}

// One filter span: blocks wider than `limit` samples are read with a stride.
void Span(int32_t div, int32_t mul, int limit, int* span, int* stride) {
  // Works out div / mul in 64ths and rounds up, never below 1, so an enlarged image reads one
  // pixel per output pixel. With div 2000 and mul 100 the span is 20; a limit of 8 turns that into
  // stride 2 and span 10, still covering 20 pixels.
  int q = 64 * div / std::min(div, mul);
  *span = std::max(1, (q + 63) / 64);
  *stride = 1;
  if (*span > limit) {
    *stride = *span / limit;
    *span = *span / *stride;
  }
}

}  // namespace

// Changes its arguments: pos->y becomes the image's top row on the port, and a clip comes back as
// the rectangle actually dealt with. A caller that needs the old values must keep copies.
void drawSpriteAAImage(sprite_areainfo* area, const char* name, wimp_point* pos, sprite_scalefactors* scale, Rect* clip,
                       bool fillBackground, bool whitenLightGreys, bool fadeImage) {
  if (clip && (clip->right < clip->left || clip->bottom < clip->top)) return;
  sprite_header* header = nullptr;
  if (!area || Sprite_Select(area, name, &header) || !header) return;
  int bits = Sprite_BitsPerPixel(header->mode);
  // The header stores words per row less one, and rbit is taken off in bits. An 8-bit sprite with
  // width 24 and rbit 16 is 800 / 8 - 2 = 98 pixels wide.
  int imageWidth = bits == 1 ? (header->width + 1) * 32 - header->rbit : (header->width + 1) * 32 / bits - header->rbit / bits;
  int imageHeight = header->height + 1;
  // Zero or negative factors are refused because both the sizes here and the filter steps below
  // divide by them.
  if (scale->xmag <= 0 || scale->ymag <= 0 || scale->xdiv <= 0 || scale->ydiv <= 0) return;
  unsigned w = unsigned(scale->xmag) * unsigned(imageWidth) / unsigned(scale->xdiv);
  unsigned h = unsigned(scale->ymag) * unsigned(imageHeight) / unsigned(scale->ydiv);
  int x = pos->x, y = pos->y;
  // Turns the lower left corner into a top row: y -500 with height 300 gives row 200. The local y
  // keeps the upward value for the fills.
  int T = -pos->y - int(h);
  pos->y = T;
  Rect r;
  int L, R, Tp, B;
  if (!clip) {
    SetRect(&r, short(x), short(T), short(x + int(w)), short(T + int(h)));
    L = 0, R = int(w), Tp = 0, B = int(h);
  } else {
    r = *clip;
    // The clip's edges measured from the image's top left corner, then cut to the image together
    // with r. With x 10, w 100 and a clip from 0 to 200, r runs from 10 to 110 and the columns
    // from 0 to 99.
    L = r.left - x, R = r.right - x, Tp = r.top - T, B = r.bottom - T;
    if (L < 0) r.left = short(x), L = 0;
    if (R >= int(w)) r.right = short(x + int(w)), R = int(w) - 1;
    if (Tp < 0) r.top = short(T), Tp = 0;
    if (B >= int(h)) r.bottom = short(T + int(h)), B = int(h) - 1;
    bool visible = r.right > r.left && r.bottom > r.top && L < int(w) && R >= 0 && Tp < int(h) && B >= 0;
    if (!visible) {
      // With no part of the image inside the clip, just the surroundings are painted, and no
      // off-screen is made.
      if (!fillBackground) return;
      const int M = MAX_SCREEN_COORD;
      Wimp_SetColour(UseBriskoKeyPad ? 28 : 27);
      GFX_RectangleFill(-2, 2, x, -M, 0);
      GFX_RectangleFill(-2, y, 65536, -M, 0);
      GFX_RectangleFill(-2, y + int(h) * screen_delta.y, M, M, 0);
      GFX_RectangleFill(x + int(w) * screen_delta.x, 2, M, -M, 0);
      *clip = r;
      return;
    }
  }
  int rows = r.bottom - r.top + 2, cols = r.right - r.left + 1;
  CGrafPtr savedPort;
  GDHandle savedDevice;
  GetGWorld(&savedPort, &savedDevice);
  GWorldPtr world = nullptr;
  Rect bounds;
  SetRect(&bounds, 0, 0, short(cols), short(rows));
  if (NewGWorld(&world, 8, &bounds, buffCTabHandle, nullptr, 0) != noErr || !world) return;
  PixMapHandle pm = GetGWorldPixMap(world);
  SetGWorld(world, nullptr);
  if (!LockPixels(pm)) {
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
    return;
  }
  uint8_t* out = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm));
  // The top bits of a PixMap's row bytes are flags, not length.
  long stride = GetPixRowBytes(pm) & 0x3FFF;
  // Pixels the loops below skip keep this background value.
  std::memset(out, kRamp[0], size_t(stride) * size_t(rows));
  if (AntiAliase) {
    int spanX, strideX, spanY, strideY;
    Span(scale->xdiv, scale->xmag, 8, &spanX, &strideX);
    Span(scale->ydiv, scale->ymag, 32, &spanY, &strideY);
    double fx = double(scale->xdiv) / scale->xmag, fy = double(scale->ydiv) / scale->ymag;
    // Scales a set-pixel count to a common range whatever the block size. The limits 8 and 32 hold
    // the spans to at most 15 and 63, so the weight never drops to 0.
    int weight = 2048 / (spanX * spanY);
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(header) + header->image;
    int64_t rowBytes = int64_t(header->width + 1) * 4;
    // Image row k lands on the port's row T + k + 1, the row at T staying background: a clip's
    // first row therefore shows image row Tp - 1, so that a part redrawn matches the whole.
    for (int row = Tp - 1; row <= B; ++row) {
      int outRow = row - Tp + 1;
      if (outRow >= rows) break;
      if (row < 0) continue;
      int sy = int(row * fy), syEnd = sy + spanY * strideY;
      if (sy >= imageHeight || syEnd <= 0) continue;
      int y0 = std::max(sy, 0), y1 = std::min(syEnd, imageHeight);
      uint8_t* dest = out + outRow * stride;
      for (int col = L; col <= R && col - L < cols; ++col) {
        int sx = int(col * fx), sxEnd = sx + spanX * strideX;
        if (sx >= imageWidth || sxEnd <= 0) continue;
        int x0 = std::max(sx, 0), x1 = std::min(sxEnd, imageWidth);
        unsigned v;
        if (bits == 1) {
          int n = 0;
          for (int yy = y0; yy < y1; yy += strideY) {
            const uint8_t* line = pixels + yy * rowBytes;
            // Bits are read lowest first, so column 0 is bit 0 of the first byte.
            for (int xx = x0; xx < x1; xx += strideX) n += (line[xx / 8] >> (xx % 8)) & 1;
          }
          // A 4 by 4 block has weight 128: 3 set pixels give k 3 and level 128, while 8 give k 8,
          // capped to level 255.
          int k = (2 * n * weight) >> 8;
          // Preview is compared in source image pixels, not port pixels. Outside it k is held
          // between 2 and 4, so levels stay between 96 and 160 and the area looks flat.
          bool inside = !PreviewMode || (x0 >= Preview.left && x0 < Preview.right - 1 && y0 >= Preview.top &&
                                         y0 < Preview.bottom - 1);
          if (inside) v = kRamp[k > 7 ? 7 : k];
          else v = kRamp[k > 7 ? 4 : std::min(4, std::max(2, k))];
        } else {
          unsigned sum = 0, n = 0;
          for (int yy = y0; yy < y1; yy += strideY) {
            const uint8_t* line = pixels + yy * rowBytes;
            for (int xx = x0; xx < x1; xx += strideX) {
              // Multiplying by 17 spreads a 4-bit value over the 8-bit range: 15 becomes 255.
              sum += bits == 8 ? line[xx] : ((line[xx / 2] >> ((xx & 1) ? 0 : 4)) & 15) * 17;
              ++n;
            }
          }
          // Twice the mean, capped: a mean of 100 gives 200, and 128 or more gives 255.
          v = Min(255, 2 * sum / Max(n, 1));
          if (whitenLightGreys) {
            // Everything up to 64 drops to the background value 32; 65 and above stay as they are.
            v = Max(64, v);
            if (v == 64) v = 32;
          } else {
            v = Max(32, v);
          }
        }
        // Keeps a third of the distance from the background: 255 becomes 106 and 32 stays 32. Each
        // branch above yields at least 32, so the unsigned subtraction cannot wrap.
        if (fadeImage) v = (v - 32) / 3 + 32;
        dest[col - L] = uint8_t(v);
      }
    }
  }
  SetGWorld(savedPort, savedDevice);
  if (AntiAliase) {
    Rect target = r;
    target.bottom = short(target.top + rows);
    target.right = short(target.left + cols);
    // CopyBits tints its result with the port's foreground and background colours, so they are set
    // to black and white first.
    RGBColor white = AcornColour[0], black = AcornColour[7];
    RGBBackColor(&white);
    RGBForeColor(&black);
    CopyBits(reinterpret_cast<const BitMap*>(*pm), GetPortBitMapForCopyBits(GlobalDC ? GlobalDC : savedPort), &bounds,
             &target, srcCopy, nullptr);
    if (clip) *clip = target;
  }
  UnlockPixels(pm);
  DisposeGWorld(world);
  if (fillBackground) FillSurroundings(x, y, w, h);
}

void drawSpriteAA(readscanattr* page, wimp_point* pos, sprite_scalefactors* scale, GrafPtr, Rect* clip,
                  bool fillBackground, bool whitenLightGreys, bool fadeImage) {
  if (!page) return;
  drawSpriteAAImage(page->imageArea, page->spriteName, pos, scale, clip, fillBackground, whitenLightGreys, fadeImage);
}

// Replaces one pixel value by another inside a block, cut to paint_rect. The y values run upward
// and may come in either order, but x0 must be the left edge. y -10 and -30 with x 5 and 20 cover
// rows 9 to 29 and columns 5 to 20.
void changeBlockColour(int x0, int y0, int x1, int y1, int from, int to, GrafPtr) {
  if (y0 == y1 || x0 == x1) return;
  int top = std::min(-y0, -y1) - 1, bottom = std::max(-y0, -y1), left = x0, right = x1 + 1;
  top = std::max<int>(top, paint_rect.top);
  bottom = std::min<int>(bottom, paint_rect.bottom);
  left = std::max<int>(left, paint_rect.left);
  right = std::min<int>(right, paint_rect.right);
  if (top >= bottom || left >= right) return;
  CGrafPtr savedPort;
  GDHandle savedDevice;
  GetGWorld(&savedPort, &savedDevice);
  GWorldPtr world = nullptr;
  Rect bounds, block;
  SetRect(&bounds, 0, 0, short(right - left), short(bottom - top));
  SetRect(&block, short(left), short(top), short(right), short(bottom));
  if (NewGWorld(&world, 8, &bounds, kntlCTabHandle, nullptr, 0) != noErr || !world) return;
  PixMapHandle pm = GetGWorldPixMap(world);
  SetGWorld(world, nullptr);
  if (!LockPixels(pm)) {
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
    return;
  }
  RGBColor white = AcornColour[0], black = AcornColour[7];
  RGBBackColor(&white);
  RGBForeColor(&black);
  GrafPtr source = GlobalDC ? GlobalDC : savedPort;
  CopyBits(GetPortBitMapForCopyBits(source), reinterpret_cast<const BitMap*>(*pm), &block, &bounds, srcCopy, nullptr);
  uint8_t* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm));
  long stride = GetPixRowBytes(pm) & 0x3FFF;
  // A value outside 0 to 255 matches no pixel, so the block is copied back unchanged.
  if (from >= 0 && from <= 255)
    for (int row = bounds.bottom - 1; row >= 0; --row)
      for (int c = 0; c < bounds.right; ++c)
        if (base[row * stride + c] == from) base[row * stride + c] = uint8_t(to & 0xFF);
  SetGWorld(savedPort, savedDevice);
  // Colours belong to the current port, so they are set again after leaving the off-screen.
  RGBBackColor(&white);
  RGBForeColor(&black);
  CopyBits(reinterpret_cast<const BitMap*>(*pm), GetPortBitMapForCopyBits(source), &bounds, &block, srcCopy, nullptr);
  UnlockPixels(pm);
  DisposeGWorld(world);
}
