/*
 * Finds the ink of printed stave lines in a 1-bit page and wipes it while sparing the symbols that
 * cross them, and supplies ink probes for following and measuring lines. Removal asks the stave
 * geometry for the expected row at each column, measures the vertical run there, and holds
 * accepted columns back until enough have gathered to be erased together. Ink is read from the
 * source page, while erasing goes to the output bitmap and the optional grey page. The row walkers
 * add to the shared `thickness` total without resetting it, so it carries over from one walk to
 * the next.
 */
#include "reading/StaveLineRemoval.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "reading/StaveGeometry.h"

namespace {

// Message shown when the strip around a stave cannot be allocated.
constexpr int kMessageNoStripMemory = 446;

// Pixels are packed with the leftmost in the lowest bit: x = 10 is bit 2 of byte 1. There is no
// range check, so callers must clip x and y first.
bool InkAt(const unsigned char* image, long rowBytes, int x, int y) {
  return (image[long(y) * rowBytes + x / 8] >> (x % 8)) & 1;
}

// The source page as line removal reads it: ink tests clipped to the page.
struct SourcePage {
  const unsigned char* bits;
  long rowBytes;
  int width;
  int height;
  bool ink(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && InkAt(bits, rowBytes, x, y);
  }
};

// The vertical run of a column through a stave line, in rows counted from the strip's first row.
struct Run {
  // Both ends are inclusive, so K == L is a run of one row.
  int K = 0, L = 0;
  int length() const { return L - K + 1; }
};

}  // namespace

// Returns the page row that output row 0 stands for. With `strip` the result is a new block handed
// to the caller and `dst` is not written. Without it `dst` must already hold the page, since bits
// are cleared there but nothing is copied from `src`.
int RemoveStaveLines(char* src, char* dst, char* grey, unsigned wordsMinusOne, unsigned greyWordsMinusOne,
                     char** strip, stave* st, int count, unsigned i, unsigned* stripHeight) {
  const long rowBytes = (long(wordsMinusOne) + 1) * 4;
  const int pageHeight = std::max(0, readScan.imageInfo.height);
  const SourcePage page{reinterpret_cast<const unsigned char*>(src), rowBytes,
                        int(std::min<long>(std::max(0, readScan.imageInfo.width), rowBytes * 8)), pageHeight};
  if (strip) *strip = nullptr;
  if (int(i) >= count || count <= 0) {
    // No such stave: nothing to remove.
    if (stripHeight) *stripHeight = strip ? 0 : unsigned(pageHeight);
    return 0;
  }
  const stave& s = st[i];
  // Must come before SlightShift is read below, as it sets the tolerance for this stave.
  setSlightShift(st, int(i));

  // 1. The rows worked on: a strip around the stave, or the whole page.
  int first = 0, height = pageHeight;
  unsigned char* out = reinterpret_cast<unsigned char*>(dst);
  if (strip) {
    // The strip reaches one stave height beyond the stave on both sides, allowing for a slope.
    // With top 100, bottom 180 and rightTop 110, bottom2 is 190, first is 20 and height is 250, so
    // rows 20 to 269 are kept.
    const int bottom2 = s.rightTop > s.top ? s.bottom + (s.rightTop - s.top) : s.bottom;
    first = std::max(0, std::min<int>(s.top, s.rightTop) - (s.bottom - s.top));
    height = s.bottom + bottom2 - s.top - first;
    // Rows below the page are not part of it: the strip ends with the page.
    height = std::max(0, std::min(height, pageHeight - first));
    void* block = nullptr;
    // At least one byte is requested, so a strip of no rows still asks for a real block. On
    // failure `*strip` stays null and `stripHeight` is not written.
    if (!Mem_Alloc2(&block, std::max(1L, long(height) * rowBytes), kMessageNoStripMemory, 0))
      return kStaveStripNoMemory;
    if (height > 0) std::memcpy(block, src + long(first) * rowBytes, size_t(height) * size_t(rowBytes));
    *strip = static_cast<char*>(block);
    out = static_cast<unsigned char*>(block);
  }
  if (stripHeight) *stripHeight = unsigned(height);

  // Quantities derived from the stave.
  const double g = calcStaveGapDbl(st, count, int(i), &readScan);
  const int G = calcStaveGapInt(st, count, int(i), &readScan);
  const int t = s.thickness;
  const int extra = std::max(1, (t + 1) / 4);
  // For t = 3 and g = 20: extra is 1, w and tall are 6, C is 2 and D is 10. Runs up to 4 rows then
  // count as thin, a run of 5 needs the neighbour test, and 6 or more is rejected outright.
  const int w = std::min(int(g * 3 / 5 + 0.5), 2 * t);
  const int tall = std::max(3, w);
  const int C = int(std::max(1.0, t / 2.0 + 0.5));
  const int D = int(g / 2);
  const int S2 = 2 * SlightShift;

  // 2. The collected columns.
  const int capacity = G + 1;
  // From here an early return still leaves the caller a valid strip, with its lines in place.
  if (capacity <= 0) return first;
  std::unique_ptr<int[]> tops(new (std::nothrow) int[size_t(capacity)]);
  std::unique_ptr<int[]> bottoms(new (std::nothrow) int[size_t(capacity)]);
  std::unique_ptr<int[]> xs(new (std::nothrow) int[size_t(capacity)]);
  if (!tops || !bottoms || !xs) return first;

  const long greyRowBytes = (long(greyWordsMinusOne) + 1) * 4;
  // K and L are rows of the output, so the grey page, which holds one byte per pixel for the whole
  // page, needs `first` added.
  auto erase = [&](int K, int L, int x) {
    for (int r = K; r <= L; ++r) out[long(r) * rowBytes + x / 8] &= uint8_t(~(1u << (x % 8)));
    if (!grey || x >= greyRowBytes) return;
    auto G8 = [&](int r) -> unsigned char& {
      return reinterpret_cast<unsigned char*>(grey)[long(r + first) * greyRowBytes + x];
    };
    // Widen over the line's soft edges while the ink keeps fading, by at most two rows.
    int r0 = K, r1 = L;
    while (r0 > std::max(1, K - 2) && G8(r0 - 1) < G8(r0)) --r0;
    while (r1 < std::min(height - 2, L + 2) && G8(r1 + 1) < G8(r1)) ++r1;
    for (int r = r0; r <= r1; ++r) G8(r) = 0;
  };

  const int lines = std::min<int>(s.lines, kPageMaxStaveLines);
  for (int j = 0; j < lines; ++j) {
    // The run of line j at column x (steps 1 to 3): 1 when measured, 0 when the column lies
    // outside the page or the strip, -1 when the line has no ink there.
    auto measure = [&](int x, Run& run) -> int {
      // The outermost rows are refused so that the one-row correction below stays inside the
      // strip.
      int y = s.top + GetStaveYL(st, int(i), j, x, &readScan);
      const int k = y - first;
      if (k <= 0 || k >= height - 1 || x < 0 || x >= page.width) return 0;
      if (!page.ink(x, y)) {
        if (page.ink(x, y - 1))
          --y;
        else if (page.ink(x, y + 1))
          ++y;
        else
          return -1;
      }
      const int row = y - first;
      run.K = run.L = row;
      // The run is followed at most 3 * t rows each way, which is enough to tell a line from
      // something tall without scanning a whole stem.
      for (int n = 0; n < 3 * t && run.K - 1 >= 0 && page.ink(x, run.K - 1 + first); ++n) --run.K;
      for (int n = 0; n < 3 * t && run.L + 1 <= height - 1 && page.ink(x, run.L + 1 + first); ++n) ++run.L;
      return 1;
    };

    // n counts the columns waiting in the buffers and drops to 0 at each erase; c counts accepted
    // columns since the last break or rejection and runs on through erases. Once c reaches D,
    // further thin columns of a settled line are therefore erased at once.
    int n = 0, c = 0;
    bool inObject = false, settled = true;
    for (int x = s.left; x < s.right; ++x) {
      Run run;
      const int measured = measure(x, run);
      if (measured == 0) continue;
      if (measured < 0) {
        n = 0;
        c = 0;
        continue;
      }
      const int M = run.length();
      const bool thin = M <= t + extra;
      bool accept = M < tall;

      // 5. A run thicker than the line: is it the line under something thin, or an object?
      if (accept && !thin && x < s.right - 2 * g) {
        // Averages the runs shorter than w on either side; column x itself falls on the right-hand
        // side.
        int Qsum = 0, Qn = 0, Psum = 0, Pn = 0;
        const int lo = std::max<int>(s.left, x - 8 * SlightShift);
        const int hi = std::min<int>(s.right, x + 8 * SlightShift);
        for (int l = lo; l < hi; ++l) {
          Run near;
          if (measure(l, near) <= 0 || near.length() >= w) continue;
          if (l < x) {
            Qsum += near.length();
            ++Qn;
          } else {
            Psum += near.length();
            ++Pn;
          }
        }
        // Mean rounded to the nearest row in integers: a sum of 10 over 4 columns gives 20 / 4 =
        // 5, then 6 / 2 = 3.
        const int Q = Qn ? (2 * Qsum / Qn + 1) / 2 : 0;
        const int P = Pn ? (2 * Psum / Pn + 1) / 2 : 0;
        // A side has a say when at least 2 * SlightShift of its up to 8 * SlightShift columns gave
        // a usable run.
        const bool right = Pn >= S2, left = Qn >= S2;
        const bool bothThin = Q < t + C && P < t + C;
        if (right && left) {
          if (!inObject) {
            // A step up in thickness marks an object's left edge, and the matching step down its
            // right edge. With t = 3 and C = 2, Q = 3 and P = 5 enter the object, and the column
            // is rejected because P is not below 5.
            if (P >= Q + C) {
              inObject = true;
              accept = bothThin;
            }
          } else if (Q >= P + C) {
            inObject = false;
          } else {
            accept = bothThin;
          }
        } else if (right) {
          if (inObject) accept = P < t + C;
        } else if (left) {
          if (inObject) accept = Q < t + C;
        }
      }

      // 6. Rejected: the columns collected so far stay.
      if (!accept) {
        n = 0;
        c = 0;
        settled = false;
        continue;
      }

      // 7. Accepted.
      const bool near = x < s.right - g / 2;
      // After a rejection, thin columns wait until D are already buffered, so the next one
      // triggers the erase. This keeps short stubs beside a symbol intact. The rule lapses within
      // half a gap of the right end.
      const bool firstRule = !settled && thin && n < D && c < G && near;
      ++c;
      if (n < capacity) {
        tops[n] = run.K;
        bottoms[n] = run.L;
        xs[n] = x;
        ++n;
      }
      inObject = false;
      // Thick columns wait for a full gap of accepted columns, except near the right end. Waiting
      // therefore stops by c = G, so the G + 1 buffer entries are enough.
      if (firstRule || (c < G && !thin && near) || c < D) continue;
      for (int m = 0; m < n; ++m) erase(tops[m], bottoms[m], xs[m]);
      n = 0;
      settled = thin;
    }
    // 4. Columns still collected at the line's end stay.
  }
  return first;
}

// Row y is counted in the upward pass, so the downward pass starts one row lower. Each pass stops
// at a tenth of an inch: at 300 dpi that is 30 rows each way, 60 at most.
int linethickness(const unsigned char* image, long rowBytes, int x, int y, const readscanattr* rs) {
  const int height = rs->imageInfo.height;
  const int limit = rs->scannedDpi / 10;
  if (x < 0 || x >= rowBytes * 8) return 0;
  int up = 0;
  for (int r = y; r >= 0 && r < height && up < limit && InkAt(image, rowBytes, x, r); --r) ++up;
  int down = 0;
  for (int r = y + 1; r >= 0 && r < height && down < limit && InkAt(image, rowBytes, x, r); ++r) ++down;
  return up + down;
}

namespace {

// Walks along row y from x in steps of `step` while the pixel is ink and x has not reached
// `limit`, adding the line thickness of each visited pixel to `thickness`.
int WalkRow(const unsigned char* image, long rowBytes, int x, int y, int step, int limit, const readscanattr* rs) {
  // A row off the page, or a start on paper, returns x unchanged and adds nothing to `thickness`.
  if (y < 0 || y >= rs->imageInfo.height) return x;
  const int width = int(std::min<long>(rs->imageInfo.width, rowBytes * 8));
  while ((step < 0 ? x > limit : x < limit) && x >= 0 && x < width && InkAt(image, rowBytes, x, y)) {
    thickness += linethickness(image, rowBytes, x, y, rs);
    x += step;
  }
  return x;
}

}  // namespace

int SLsearchLeft2(const unsigned char* image, long rowBytes, int x, int y, const readscanattr* rs) {
  return WalkRow(image, rowBytes, x, y, -X_INC, 0, rs);
}

int SLsearchRight2(const unsigned char* image, long rowBytes, int x, int y, const readscanattr* rs) {
  const int width = int(std::min<long>(rs->imageInfo.width, rowBytes * 8));
  // The limit is tested before the ink, so the last column is neither examined nor measured; a
  // result of width - 1 does not prove ink there.
  return WalkRow(image, rowBytes, x, y, X_INC, width - 1, rs);
}

int SLsearchLeft4(const unsigned char* image, long rowBytes, int x, int y, int limit, const readscanattr* rs) {
  return WalkRow(image, rowBytes, x, y, -X_INC, limit, rs);
}

int SLsearchRight4(const unsigned char* image, long rowBytes, int x, int y, int limit, const readscanattr* rs) {
  return WalkRow(image, rowBytes, x, y, X_INC, limit, rs);
}

// Closes the gap in four parallel arrays, keeping their order. With four entries and k = 1,
// entries 2 and 3 move down and the count becomes 3; the old last slot keeps its value.
void DeleteStaveLine(int a[], int b[], int c[], int d[], int* count, int k) {
  if (k < 0 || k >= *count) return;
  for (int m = k; m + 1 < *count; ++m) {
    a[m] = a[m + 1];
    b[m] = b[m + 1];
    c[m] = c[m + 1];
    d[m] = d[m + 1];
  }
  --*count;
}

// Estimates from one byte in eight, and a byte with any ink counts as black, so this is a share of
// marked bytes rather than of pixels. No area, or fewer than 8 bytes, gives 100.
int blackperc(sprite_areainfo* area, const readscanattr* rs) {
  if (area == nullptr) return 100;
  const sprite_header* header = Sprite_Header(area);
  const long rowBytes = (long(header->width) + 1) * 4;
  const long rows = std::max(0, std::min(rs->imageInfo.height, header->height + 1));
  const long bytes = rowBytes * rows;
  if (bytes < 8) return 100;
  const unsigned char* bits = Sprite_Pixels(area);
  long seen = 0, black = 0;
  for (long b = 0; b < bytes; b += 8) {
    ++seen;
    if (bits[b] != 0) ++black;
  }
  return int(black * 100 / seen);
}

// Tries lines of `length` pixels from start columns around x and returns the inked fraction of the
// first to reach `required`, or else the best found. For angles 30 to 60 the step is 6 degrees,
// giving six directions.
double AngledLinePresentAt(const unsigned char* image, long rowBytes, int width, int height, int x, int y,
                           int length, int firstAngle, int lastAngle, int xReach, double required,
                           int* foundX) {
  const int angleStep = std::max(1, (lastAngle - firstAngle) / 5);
  const int xStep = std::max(1, int(smSlightShift));
  const int sampleStep = std::max(1, length / 40);
  width = int(std::min<long>(width, rowBytes * 8));
  double best = 0;
  if (foundX) *foundX = x;
  for (int angle = firstAngle; angle <= lastAngle; angle += angleStep) {
    const double radians = angle * M_PI / 180.0;
    // Rows grow downwards, so the sine is negated to make positive angles rise.
    const double dx = std::cos(radians), dy = -std::sin(radians);
    for (int offset = -xReach; offset <= xReach; offset += xStep) {
      const int x0 = x + offset;
      int samples = 0, onInk = 0;
      for (int d = 0; d <= length; d += sampleStep) {
        const int px = int(std::lround(x0 + d * dx)), py = int(std::lround(y + d * dy));
        // Samples off the page are left out rather than counted as misses; the minimum of three
        // stops a line that barely touches the page from scoring high.
        if (px < 0 || py < 0 || px >= width || py >= height) continue;
        ++samples;
        if (InkAt(image, rowBytes, px, py)) ++onInk;
      }
      const double fraction = samples < 3 ? 0.0 : double(onInk) / samples;
      if (fraction > best) {
        best = fraction;
        if (foundX) *foundX = x0;
      }
      if (best >= required) return best;
    }
  }
  return best;
}
