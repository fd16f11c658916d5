// CopyBits, CopyMask and CopyDeepMask between ports, off-screen worlds and plain bitmaps.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "host/quickdraw/QDInternal.h"

using namespace host::qd;

namespace {

// True when a pixel value of one surface means the same colour in the other, so values can be
// copied without a colour lookup. 32-bit surfaces match without consulting a table; below that, a
// missing table matches only another missing one.
bool SameTable(const Surface& a, const Surface& b) {
  if (a.depth != b.depth) return false;
  if (a.depth == 32) return true;
  if (!a.table || !b.table) return a.table == b.table;
  if (a.table->ctSize != b.table->ctSize) return false;
  // ctSize is the last index, not the count, hence the inclusive bound: a ctSize of 255 compares
  // 256 entries.
  for (int i = 0; i <= a.table->ctSize; ++i) {
    const RGBColor &x = a.table->ctTable[i].rgb, &y = b.table->ctTable[i].rgb;
    if (x.red != y.red || x.green != y.green || x.blue != y.blue) return false;
  }
  return true;
}

// Destination values of source colours, cached for the length of one copy.
class ValueCache {
 public:
  // Keeps a reference to the surface, which must outlive the cache.
  explicit ValueCache(const Surface& d) : d_(d) {}
  uint32_t Of(uint32_t rgb) {
    if (d_.depth == 32) return rgb;
    auto it = cache_.find(rgb);
    if (it != cache_.end()) return it->second;
    uint32_t v = d_.ValueOf(rgb);
    cache_.emplace(rgb, v);
    return v;
  }

 private:
  const Surface& d_;
  std::unordered_map<uint32_t, uint32_t> cache_;
};

int Clamp255(int v) { return std::clamp(v, 0, 255); }

// Applies f to red, green and blue separately, then clamps, so f may overshoot: 200 + 100 gives
// 255 and 50 - 80 gives 0. The top byte of the result is zero.
uint32_t Combine(uint32_t s, uint32_t d, int (*f)(int, int)) {
  return (uint32_t(Clamp255(f(int((s >> 16) & 0xff), int((d >> 16) & 0xff)))) << 16) |
         (uint32_t(Clamp255(f(int((s >> 8) & 0xff), int((d >> 8) & 0xff)))) << 8) |
         uint32_t(Clamp255(f(int(s & 0xff), int(d & 0xff))));
}

struct Blit {
  Surface src, dst;
  const Surface* mask = nullptr;
  // Each rectangle is in its own surface's bounds coordinates, whereas clip is already in
  // destination pixels.
  Rect srcRect{}, dstRect{}, maskRect{};
  int mode = srcCopy;
  QRegion clip;  // destination pixels that may change
};

// Walks the destination pixels and finds the source pixel for each, so scaling needs no separate
// pass. Compatible srcCopy transfers move raw values; everything else turns the source pixel into
// a colour, applies the mode and converts the result back to a destination value.
void Run(const Blit& b) {
  const Surface& S = b.src;
  const Surface& D = b.dst;
  int sw = b.srcRect.right - b.srcRect.left, sh = b.srcRect.bottom - b.srcRect.top;
  int dw = b.dstRect.right - b.dstRect.left, dh = b.dstRect.bottom - b.dstRect.top;
  // Empty or inverted rectangles draw nothing, which also keeps dw and dh from being zero divisors
  // below.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  // Destination pixel coordinates of the copy.
  QRect dstPixels(b.dstRect.left - D.bounds.left, b.dstRect.top - D.bounds.top, dw, dh);
  // Limiting the area to the surface keeps every destination access below in range.
  QRegion area = b.clip & dstPixels & QRect(0, 0, D.Width(), D.Height());
  if (area.isEmpty()) return;

  GrafPtr cur = Current();
  // The colours come from the current port, which need not be the destination's.
  uint32_t fore = Rgb8(cur->fore), back = Rgb8(cur->back);
  bool plainColours = fore == 0 && back == 0xffffffu;
  int mode = b.mode & ~ditherCopy;
  // A 1-bit source is coloured with fore and back, so its bits may be copied raw only when those
  // are black and white.
  bool rawCopy = (mode == srcCopy) && SameTable(S, D) && (S.depth != 1 || plainColours) && !b.mask;

  // Copying within one set of pixels: read from a copy of the source rectangle.
  std::vector<uint8_t> saved;
  Surface from = S;
  if (S.base == D.base) {
    // The whole pixel buffer is saved, so rowBytes and source coordinates apply to the copy
    // unchanged.
    saved.assign(size_t(S.rowBytes) * S.Height(), 0);
    std::memcpy(saved.data(), S.base, size_t(S.rowBytes) * S.Height());
    from.base = saved.data();
  }

  ValueCache values(D);
  uint32_t all = D.AllBits();
  QRect changed;
  // The rectangles of a QRegion don't overlap, so no pixel is processed twice; srcXor would
  // otherwise undo itself.
  for (const QRect& r : area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      int ly = y - dstPixels.top();
      // Nearest-row scaling, rounding down: with sh = 2 and dh = 4, ly 0, 1, 2, 3 reads source
      // rows 0, 0, 1, 1.
      int sy = b.srcRect.top - S.bounds.top + (ly * sh) / dh;
      if (sy < 0 || sy >= S.Height()) continue;
      int my = 0;
      if (b.mask) {
        int mh = b.maskRect.bottom - b.maskRect.top;
        my = b.maskRect.top - b.mask->bounds.top + (ly * mh) / dh;
        if (my < 0 || my >= b.mask->Height()) continue;
      }
      // Whole rows of 8- and 32-bit pixels at the same scale copy in one step.
      if (rawCopy && sw == dw && (D.depth == 8 || D.depth == 32)) {
        int sx0 = b.srcRect.left - S.bounds.left + (r.left() - dstPixels.left());
        int x0 = r.left(), x1 = r.right() + 1;
        // Skips the columns left of the source: sx0 = -3 with x0 = 10 starts at destination column
        // 13 and source column 0.
        if (sx0 < 0) {
          x0 -= sx0;
          sx0 = 0;
        }
        x1 = std::min(x1, x0 + (S.Width() - sx0));
        if (x1 > x0) {
          int bpp = D.depth / 8;
          std::memmove(D.base + size_t(y) * D.rowBytes + size_t(x0) * bpp,
                       from.base + size_t(sy) * from.rowBytes + size_t(sx0) * bpp, size_t(x1 - x0) * bpp);
          if (D.depth == 32) {
            uint32_t* row = reinterpret_cast<uint32_t*>(D.base + size_t(y) * D.rowBytes);
            // Raw 32-bit pixels may carry any top byte, so it is forced to 0xff here.
            for (int x = x0; x < x1; ++x) row[x] |= 0xff000000u;
          }
        }
        continue;
      }
      for (int x = r.left(); x <= r.right(); ++x) {
        int lx = x - dstPixels.left();
        int sx = b.srcRect.left - S.bounds.left + (lx * sw) / dw;
        if (sx < 0 || sx >= S.Width()) continue;
        if (b.mask) {
          int mw = b.maskRect.right - b.maskRect.left;
          int mx = b.maskRect.left - b.mask->bounds.left + (lx * mw) / dw;
          if (mx < 0 || mx >= b.mask->Width()) continue;
          uint32_t mv = b.mask->Get(mx, my);
          // The mask is all or nothing: a nonzero bit, or any colour but white, lets the source
          // pixel through whole.
          bool set = b.mask->depth == 1 ? mv != 0 : b.mask->Rgb(mv) != 0xffffffu;
          if (!set) continue;
        }
        uint32_t sv = from.Get(sx, sy);
        if (rawCopy) {
          D.Set(x, y, sv);
          continue;
        }
        // The source pixel as a colour, and whether it counts as set (not white).
        bool set;
        uint32_t rgb;
        if (S.depth == 1) {
          set = sv != 0;
          rgb = set ? fore : back;
        } else {
          rgb = from.Rgb(sv);
          set = rgb != 0xffffffu;
        }
        // The inverted modes lie four above their plain counterparts, so the source is inverted
        // here and the plain case reused. In a deeper source only white pixels end up set, and
        // they become black; 0xff0000 becomes 0x00ffff.
        bool inverse = mode >= notSrcCopy && mode <= notSrcBic;
        if (inverse) {
          set = !set;
          rgb = S.depth == 1 ? (set ? fore : back) : (~rgb & 0xffffffu);
        }
        switch (inverse ? mode - 4 : mode) {
          case srcCopy:
            D.Set(x, y, values.Of(rgb));
            break;
          case srcOr:
            if (set) D.Set(x, y, values.Of(S.depth == 1 ? fore : rgb));
            break;
          case srcXor:
            // Flips the destination value and ignores the source colour, so a second identical
            // pass restores the pixel.
            if (set) D.Set(x, y, D.Get(x, y) ^ all);
            break;
          case srcBic:
            if (set) D.Set(x, y, values.Of(back));
            break;
          case transparent:
            // For a 1-bit source this skips the clear pixels, since they were given the back
            // colour.
            if (rgb != back) D.Set(x, y, values.Of(rgb));
            break;
          case 32:  // blend, even weights
            D.Set(x, y, values.Of(Combine(rgb, D.Rgb(D.Get(x, y)), [](int s, int d) { return (s + d) / 2; })));
            break;
          case 33:  // addPin
          case 34:  // addOver
            D.Set(x, y, values.Of(Combine(rgb, D.Rgb(D.Get(x, y)), [](int s, int d) { return s + d; })));
            break;
          case 35:  // subPin
          case 38:  // subOver
            D.Set(x, y, values.Of(Combine(rgb, D.Rgb(D.Get(x, y)), [](int s, int d) { return d - s; })));
            break;
          case 37:  // addMax
            D.Set(x, y, values.Of(Combine(rgb, D.Rgb(D.Get(x, y)), [](int s, int d) { return std::max(s, d); })));
            break;
          case 39:  // adMin
            D.Set(x, y, values.Of(Combine(rgb, D.Rgb(D.Get(x, y)), [](int s, int d) { return std::min(s, d); })));
            break;
          default:
            // Unrecognised modes behave like srcCopy.
            D.Set(x, y, values.Of(rgb));
            break;
        }
      }
    }
    changed |= r;
  }
  // One notification covers the bounding box of the visited rectangles, which can include pixels
  // left untouched by the mask or mode.
  if (D.port) NotifyChanged(D.port, changed);
}

QRegion DestinationClip(const Surface& D, RgnHandle maskRgn) {
  QRegion clip = D.port ? DrawableRegion(D.port) : QRegion(0, 0, D.Width(), D.Height());
  // The region is in local coordinates, so it is shifted to pixels: with bounds.left = -10, local
  // x 0 is pixel column 10.
  if (maskRgn) clip &= maskRgn->region.translated(-D.bounds.left, -D.bounds.top);
  return clip;
}

}  // namespace

void CopyBits(const BitMap* src, const BitMap* dst, const Rect* srcRect, const Rect* dstRect, short mode,
              RgnHandle maskRgn) {
  Blit b;
  // Nothing is drawn if either rectangle is null or either bitmap can't be resolved to a surface.
  if (!srcRect || !dstRect || !SurfaceOfBits(src, &b.src) || !SurfaceOfBits(dst, &b.dst)) return;
  b.srcRect = *srcRect;
  b.dstRect = *dstRect;
  b.mode = mode;
  b.clip = DestinationClip(b.dst, maskRgn);
  Run(b);
}

void CopyMask(const BitMap* src, const BitMap* mask, const BitMap* dst, const Rect* srcRect, const Rect* maskRect,
              const Rect* dstRect) {
  CopyDeepMask(src, mask, dst, srcRect, maskRect, dstRect, srcCopy, nullptr);
}

void CopyDeepMask(const BitMap* src, const BitMap* mask, const BitMap* dst, const Rect* srcRect,
                  const Rect* maskRect, const Rect* dstRect, short mode, RgnHandle maskRgn) {
  Blit b;
  Surface m;
  if (!srcRect || !dstRect || !SurfaceOfBits(src, &b.src) || !SurfaceOfBits(dst, &b.dst)) return;
  if (mask && SurfaceOfBits(mask, &m)) {
    // The mask is borrowed from this stack frame, which is enough because Run finishes before it
    // ends. Without a mask the call acts like CopyBits.
    b.mask = &m;
    // A null maskRect reuses the source rectangle's coordinates in the mask.
    b.maskRect = maskRect ? *maskRect : *srcRect;
  }
  b.srcRect = *srcRect;
  b.dstRect = *dstRect;
  b.mode = mode;
  b.clip = DestinationClip(b.dst, maskRgn);
  Run(b);
}
