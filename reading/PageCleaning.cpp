// Finding a page's content boundary, cropping to it, and cleaning the 1-bit page: pinholes and
// small white gaps inside ink are filled, isolated black pixels and small specks removed.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "pages/PageFolders.h"
#include "platform/Msgs.h"
#include "reading/PageBitmap.h"
#include "reading/PageIntake.h"
#include "reading/PageIntakeProgress.h"
#include "reading/ReadingState.h"
#include "records/PageRecord.h"

namespace intake {

// Fills rect as top, left, bottom, right, the order Crop reads. The four edges are searched
// separately and rect is written only after all are found, so each failure leaves it at -1
// throughout.
bool SetBoundary(int16_t* rect) {
  rect[0] = rect[1] = rect[2] = rect[3] = -1;
  PageBitmap b = BitmapOf(openScan.imageArea);
  if (!b || b.width < kSmallestPageSide || b.height < kSmallestPageSide) return false;
  int w = b.width, h = b.height;
  // The margin works twice: the searches start m pixels inside the page, so marks nearer the edge
  // cannot set the boundary, and the edge found is then moved outward by m. At 300 dpi m is 150,
  // so a first passing row 400 gives top 250.
  int m = std::max(0, openScan.scannedDpi / 2);
  OpenIntakeProgress(541);
  auto rowPasses = [&](int y) {
    int count = 0;
    for (int x = 0; x < w; x += 8) count += b.ink(x, y);
    // Only every eighth pixel is sampled, and the integer percentage must reach 6. With w = 1600
    // there are 200 samples: 12 ink samples pass (6), 11 do not (5).
    return count * 100 / (w / 8) > 5;
  };
  auto columnPasses = [&](int x) {
    int count = 0;
    for (int y = 0; y < h; y += 8) count += b.ink(x, y);
    return count * 100 / (h / 8) > 5;
  };
  int top = -1, bottom = -1, left = -1, right = -1;
  for (int y = m; y < h - 1; y++)
    if (rowPasses(y)) {
      top = y;
      break;
    }
  if (top < 0) return false;
  UpdateProgressDialog(25);
  for (int y = std::min(h - 1, h - m); y >= 1; y--)
    if (rowPasses(y)) {
      bottom = y;
      break;
    }
  if (bottom < 0) return false;
  UpdateProgressDialog(50);
  for (int x = m; x < w - 1; x++)
    if (columnPasses(x)) {
      left = x;
      break;
    }
  if (left < 0) return false;
  UpdateProgressDialog(75);
  for (int x = std::min(w - 1, w - m); x >= 1; x--)
    if (columnPasses(x)) {
      right = x;
      break;
    }
  if (right < 0) return false;
  rect[0] = int16_t(std::max(0, top - m));
  rect[1] = int16_t(std::max(0, left - m));
  rect[2] = int16_t(std::min(h - 1, bottom + m));
  rect[3] = int16_t(std::min(w - 1, right + m));
  return true;
}

// Clamps rect to the page and refuses one spanning fewer than 3 pixels either way. Right and
// bottom are exclusive in the copy: left 100 and right 500 give 400 columns, 100 to 499.
bool Crop(int16_t* rect) {
  PageBitmap b = BitmapOf(openScan.imageArea);
  if (!b) return false;
  int top = std::max<int>(0, rect[0]), left = std::max<int>(0, rect[1]);
  int bottom = std::min<int>(b.height - 1, rect[2]), right = std::min<int>(b.width - 1, rect[3]);
  if (right < left + 3 || bottom < top + 3) return false;
  int W = right - left, H = bottom - top;
  PageBitmap g = BitmapOf(openScan.greyArea);
  sprite_areainfo *bw = nullptr, *grey = nullptr;
  if (!NewPageImages(W, H, bool(g), &bw, &grey)) return false;
  PageBitmap out = BitmapOf(bw), gr = BitmapOf(grey);
  OpenIntakeProgress(1173);
  for (int Y = 0; Y < H; Y++) {
    if (Y % 64 == 0) UpdateProgressDialog(Y * 100 / H);
    for (int X = 0; X < W; X++) {
      // Only ink is written, so the new bitmap has to start out as paper. The grey image is read
      // at the same coordinates and must therefore line up with the 1-bit page.
      if (b.ink(left + X, top + Y)) out.setInk(X, Y);
      if (gr) gr.row(Y)[X] = g.row(top + Y)[left + X];
    }
  }
  // Installed last, because b and g still view the areas held by openScan until the final pixel is
  // copied.
  InstallPageImages(bw, grey);
  return true;
}

bool autoCropImage() {
  int16_t rect[4];
  return SetBoundary(rect) && Crop(rect);
}

namespace {

// The gap filling and the speck removal: windows of d x d pixels, d = 2, 2 + step, ... up to
// `largest`, whose frame (row above, row below, column left, column right) is all `frame` (ink
// for gaps, paper for specks) take that value. Starts from pixels of the other value in bytes
// that are neither all paper nor all ink. True when a pixel changed.
bool FillFramedWindows(const PageBitmap& b, bool frame, int largest, int step, int progressFrom, int pass,
                       bool showProgress) {
  // Stays false when `largest` is below 2, as no window is tried then; callers use the result to
  // end their passes.
  bool changed = false;
  int w = b.width, h = b.height;
  auto is = [&](int x, int y) { return b.ink(x, y) == frame; };
  // The limits keep the frame inside the bitmap: the row below ends at y + largest, at most h - 2,
  // and the right column at x + largest, at most w - 9.
  for (int y = 1; y <= h - largest - 2; y++) {
    if (showProgress && y % 100 == 0) UpdateProgressDialog(progressFrom + pass * 5 + y * 5 / h);
    for (int x = 8; x <= w - largest - 9;) {
      uint8_t byte = b.row(y)[x >> 3];
      // A byte wholly of the frame value has nothing to change, and one wholly of the other value
      // could only lie in a window at least 8 wide.
      if (byte == 0 || byte == 255) {
        x = (x | 7) + 1;
        continue;
      }
      if (is(x, y)) {
        x++;
        continue;
      }
      int next = x + 1;
      bool filled = false;
      for (int d = 2; d <= largest && !filled; d += step) {
        // Tries each window whose top row is y and which contains x, smallest size first. For d =
        // 3 and x = 20, c runs over 18, 19 and 20.
        for (int c = std::max(1, x - d + 1); c <= x && !filled; c++) {
          bool framed = true;
          // Only the four sides are tested; the corners and the window's contents do not matter,
          // and the contents are overwritten whole.
          for (int k = c; k < c + d && framed; k++) framed = is(k, y - 1) && is(k, y + d);
          for (int k = y; k < y + d && framed; k++) framed = is(c - 1, k) && is(c + d, k);
          if (!framed) continue;
          for (int yy = y; yy < y + d; yy++)
            for (int k = c; k < c + d; k++) {
              if (frame) b.setInk(k, yy);
              else b.clearInk(k, yy);
            }
          filled = true;
          changed = true;
          // Column c + d belongs to the frame and already has the frame value, so the scan resumes
          // just after it.
          next = c + d + 1;
        }
      }
      x = next;
    }
  }
  return changed;
}

}  // namespace

// With null pixels it works on the page in openScan and shows progress. Otherwise it cleans the
// caller's 1-bit buffer silently, taking the size from imageInfo, which must match that buffer.
// The bitmap is changed in place.
void cleanUpImage(uint8_t* pixels, int rowBytes) {
  PageBitmap b = BitmapOf(openScan.imageArea);
  bool ownProgress = pixels == nullptr;
  if (pixels != nullptr) {
    b.pixels = pixels;
    b.rowBytes = rowBytes;
    b.width = openScan.imageInfo.width;
    b.height = openScan.imageInfo.height;
    b.bits = 1;
  }
  if (!b || b.width < kSmallestPageSide || b.height < kSmallestPageSide) return;
  int w = b.width, h = b.height, dpi = openScan.scannedDpi;
  if (ownProgress) OpenIntakeProgress(755);

  // 1. Measure the pinholes on a sample of rows and bytes.
  int64_t ink = 0, pinholes = 0;
  // Samples every seventh row and every second byte. A pinhole here is a paper pixel with ink on
  // all four direct sides.
  for (int y = 1; y < h - 1; y += 7) {
    for (int x = 8; x < w - 8; x += 16) {
      uint8_t byte = b.row(y)[x >> 3];
      if (byte == 0) continue;
      if (byte == 255) {
        ink += 8;
        continue;
      }
      for (int k = 0; k < 8; k++) {
        int px = x + k;
        if (b.ink(px, y)) ink++;
        else if (b.ink(px, y - 1) && b.ink(px - 1, y) && b.ink(px + 1, y) && b.ink(px, y + 1)) pinholes++;
      }
    }
  }
  double ratio = ink > 0 ? double(pinholes) / double(ink) : 0;

  // 2. Fill pinholes.
  if (!g_ReadUsingHNP && ratio > 0.0005) {
    for (int pass = 0; pass < 6; pass++) {
      bool changed = false;
      for (int y = 1; y <= h - 2; y++)
        for (int x = 8; x <= w - 9; x++) {
          uint8_t byte = b.row(y)[x >> 3];
          if (byte == 0 || byte == 255) {
            x |= 7;
            continue;
          }
          if (b.ink(x, y)) continue;
          // The eight neighbours are split into four pairs going round the pixel, and each pair
          // needs ink. Ink at just the four corners fills the pixel, while a straight edge along
          // one side does not, so edges do not creep outward. Filled pixels count at once for
          // later ones, hence the repeated passes.
          if ((b.ink(x, y - 1) || b.ink(x - 1, y - 1)) && (b.ink(x - 1, y) || b.ink(x - 1, y + 1)) &&
              (b.ink(x, y + 1) || b.ink(x + 1, y + 1)) && (b.ink(x + 1, y) || b.ink(x + 1, y - 1))) {
            b.setInk(x, y);
            changed = true;
          }
        }
      if (!changed) break;
    }
  }

  // 3. Fill small white gaps.
  if (!g_ReadingDottedStavelinePaper && !g_ReadUsingHNP && ratio > 0.0005) {
    if (ownProgress) UpdateProgressDialog(24);
    for (int pass = 0; pass < 6; pass++)
      if (!FillFramedWindows(b, true, dpi / 100, std::max(1, dpi / 200), 24, 0, false)) break;
  }

  // 4. Remove isolated ink pixels.
  for (int y = 1; y <= h - 2; y++) {
    if (ownProgress && y % 100 == 0) UpdateProgressDialog(60 + y * 10 / h);
    for (int x = 8; x <= w - 9; x++) {
      uint8_t byte = b.row(y)[x >> 3];
      if (byte == 0 || byte == 255) {
        x |= 7;
        continue;
      }
      if (!b.ink(x, y)) continue;
      bool alone = true;
      for (int dy = -1; dy <= 1 && alone; dy++)
        for (int dx = -1; dx <= 1 && alone; dx++)
          if ((dx || dy) && b.ink(x + dx, y + dy)) alone = false;
      // One pass is enough: a pixel without ink neighbours can be cleared without changing the
      // test for another.
      if (alone) b.clearInk(x, y);
    }
  }

  // 5. Remove small specks.
  for (int pass = 0; pass < 6; pass++)
    if (!FillFramedWindows(b, false, dpi / 150, std::max(1, dpi / 300), 70, pass, ownProgress)) break;
}

bool IsDottedStavePaper(int, int) { return false; }

namespace {

bool DarkAt(const PageBitmap& b, int x, int y, int t, int levels) {
  return levels == 2 ? b.ink(x, y) : b.row(y)[x] < t;
}

// The dotted-line test along rows (`across`) or columns.
bool DottedExistsAt(const uint8_t* pixels, int rowBytes, int x, int y, int t, int levels, bool across) {
  PageBitmap b;
  b.pixels = const_cast<uint8_t*>(pixels);
  b.rowBytes = rowBytes;
  b.width = openScan.imageInfo.width;
  b.height = openScan.imageInfo.height;
  b.bits = levels == 2 ? 1 : 8;
  int dpi = openScan.scannedDpi;
  double f = dpi / 100.0;
  int fi = int(f), hh = dpi / 200;
  int along = across ? x : y, at = across ? y : x;
  int length = across ? b.width : b.height, breadth = across ? b.height : b.width;
  // p runs along the line and q across it, so one test serves both directions.
  auto dark = [&](int p, int q) { return across ? DarkAt(b, p, q, t, levels) : DarkAt(b, q, p, t, levels); };
  if (!(f <= at && at < breadth - f)) return false;
  for (int i = 0; i < 8; i++) {
    int xi = int(std::lround(along + 2 * f * i));
    if (xi < hh || xi >= length - hh) return false;
    // A dot may be off by hh pixels either way, which allows for rounding of the spacing.
    if (!dark(xi, at) && !dark(xi - hh, at) && !dark(xi + hh, at)) return false;
    int g = int(std::lround(along + 2 * f * i + f));
    if (g < hh || g > length - hh - 1) return false;
    for (int r = at - fi; r < at + fi; r++) {
      if (r < 0 || r >= breadth) continue;
      // A gap fails only when some row near the line is dark at all three points, as a solid line
      // would be; single dark pixels are tolerated.
      if (dark(g, r) && dark(g - hh, r) && dark(g + hh, r)) return false;
    }
  }
  return true;
}

}  // namespace

bool DottedLineExistsAt(const uint8_t* pixels, int rowBytes, int x, int y, int threshold, int levels) {
  return DottedExistsAt(pixels, rowBytes, x, y, threshold, levels, true);
}

bool DottedVLineExistsAt(const uint8_t* pixels, int rowBytes, int x, int y, int threshold, int levels) {
  return DottedExistsAt(pixels, rowBytes, x, y, threshold, levels, false);
}

// Replaces each inner pixel of an 8-bit image by the median of its 3 x 3 block, so a lone 0 among
// 200s becomes 200. For other formats, or when memory runs out, the area is left as it was.
void MedianFilter(sprite_areainfo** area, int levels) {
  PageBitmap s = BitmapOf(*area);
  if (!s || levels != 256 || s.bits != 8) return;
  char name[kSpriteNameBytes + 1] = {};
  Sprite_GetName(*area, name, 1);
  sprite_areainfo* filtered = NewPageArea(name, s.width, s.height, kSpriteMode8);
  if (filtered == nullptr) return;
  PageBitmap out = BitmapOf(filtered);
  // The full copy gives the border pixels their values, since the loop skips them. Reading from s
  // and writing to out keeps filtered values from feeding into later medians.
  std::memcpy(out.pixels, s.pixels, size_t(int64_t(s.rowBytes) * s.height));
  OpenIntakeProgress(535);
  for (int y = 1; y < s.height - 1; y++) {
    UpdateProgressDialog(y * 100 / s.height);
    for (int x = 1; x < s.width - 1; x++) {
      uint8_t v[9];
      int n = 0;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) v[n++] = s.row(y + dy)[x + dx];
      std::nth_element(v, v + 4, v + 9);
      out.row(y)[x] = v[4];
    }
  }
  // The old area is freed here, so pointers or bitmap views taken from it before the call must not
  // be used afterwards.
  FreePageArea(area);
  *area = filtered;
}

}  // namespace intake
