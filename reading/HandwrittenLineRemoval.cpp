#include "reading/HandwrittenLineRemoval.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveLineRemoval.h"
#include "records/ReadingFlags.h"

namespace {

// Message shown when the strip around a stave cannot be allocated.
constexpr int kMessageNoStripMemory = 446;
// The share of a crossing stroke's samples that must lie on ink.
constexpr double kStrokeOnInk = 0.8;

bool InkAt(const unsigned char* image, long rowBytes, int x, int y) {
  return (image[long(y) * rowBytes + x / 8] >> (x % 8)) & 1;
}

// A stave of the page being read, its working rows and the rules its runs are judged by.
struct StaveWork {
  const unsigned char* src;
  unsigned char* work;
  long rowBytes;
  int width, pageHeight;  // of the source page
  int first, height;      // the working rows
  stave* st;
  int count;
  int i;
  const stave* s;
  double g;
  int t, extra, w, tall;

  StaveWork(const char* source, char* working, unsigned wordsMinusOne, int firstRow, int rows, stave* staves, int n,
            unsigned index)
      : src(reinterpret_cast<const unsigned char*>(source)),
        work(reinterpret_cast<unsigned char*>(working)),
        rowBytes((long(wordsMinusOne) + 1) * 4),
        width(int(std::min<long>(std::max(0, readScan.imageInfo.width), rowBytes * 8))),
        pageHeight(std::max(0, readScan.imageInfo.height)),
        first(firstRow),
        height(rows),
        st(staves),
        count(n),
        i(int(index)),
        s(&staves[index]) {
    setSlightShift(st, i);
    g = calcStaveGapDbl(st, count, i, &readScan);
    t = std::max<int>(1, s->thickness);
    extra = std::max(1, (t + 1) / 4);
    w = std::min(int(g * 3 / 5 + 0.5), 2 * t);
    tall = std::max(3, w);
  }

  bool ink(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < pageHeight && InkAt(src, rowBytes, x, y);
  }
  bool workInk(int x, int k) const {
    return x >= 0 && k >= 0 && x < width && k < height && InkAt(work, rowBytes, x, k);
  }
  void clear(int x, int k) {
    if (x >= 0 && k >= 0 && x < width && k < height) work[long(k) * rowBytes + x / 8] &= uint8_t(~(1u << (x % 8)));
  }
  int lineCount() const { return std::min<int>(s->lines, kPageMaxStaveLines); }
  // Page row of line j at x.
  int lineRow(int j, int x) const { return s->top + GetStaveYL(st, i, j, x, &readScan); }

  // The run of line j at column x from row y (RemoveStaveLines' steps 1 to 3), in working rows:
  // 1 measured, 0 outside the working rows, -1 no ink at y - 1, y, y + 1.
  int measureAt(int x, int y, int& K, int& L) const {
    const int k = y - first;
    if (k <= 0 || k >= height - 1 || x < 0 || x >= width) return 0;
    if (!ink(x, y)) {
      if (ink(x, y - 1))
        --y;
      else if (ink(x, y + 1))
        ++y;
      else
        return -1;
    }
    K = L = y - first;
    for (int n = 0; n < 3 * t && K - 1 >= 0 && ink(x, K - 1 + first); ++n) --K;
    for (int n = 0; n < 3 * t && L + 1 <= height - 1 && ink(x, L + 1 + first); ++n) ++L;
    return 1;
  }
  bool thin(int K, int L) const { return L - K + 1 <= t + extra; }
};

// Step 1 of RemoveStaveLines: the working rows, copied into a new strip when one is asked for.
int WorkingRows(char* src, char* dst, unsigned wordsMinusOne, char** strip, const stave& s, unsigned* stripHeight,
                char** work, int* height) {
  const long rowBytes = (long(wordsMinusOne) + 1) * 4;
  const int pageHeight = std::max(0, readScan.imageInfo.height);
  int first = 0;
  *height = pageHeight;
  *work = dst;
  if (strip) {
    const int bottom2 = s.rightTop > s.top ? s.bottom + (s.rightTop - s.top) : s.bottom;
    first = std::max(0, std::min<int>(s.top, s.rightTop) - (s.bottom - s.top));
    *height = std::max(0, std::min(s.bottom + bottom2 - s.top - first, pageHeight - first));
    void* block = nullptr;
    if (!Mem_Alloc2(&block, std::max(1L, long(*height) * rowBytes), kMessageNoStripMemory, 0)) return -1;
    if (*height > 0) std::memcpy(block, src + long(first) * rowBytes, size_t(*height) * size_t(rowBytes));
    *strip = static_cast<char*>(block);
    *work = *strip;
  }
  if (stripHeight) *stripHeight = unsigned(*height);
  return first;
}

// The tapering wedges at the ends of the pieces of line HNP_RemoveStaveLines2 left.
void CutWedges(StaveWork& sw) {
  const int t = sw.t;
  const int shortest = std::max(2, t / 3);
  const int nearBeside = (3 * t + 3) / 4;
  for (int j = 0; j < sw.lineCount(); ++j) {
    // The line's rows at x, in working rows: from its row down by its thickness.
    auto top = [&](int x) { return sw.lineRow(j, x) - sw.first; };
    auto middle = [&](int x) { return top(x) + (t - 1) / 2; };
    // Line left at x: ink in the line's rows whose vertical run in the working image is below an
    // object's, so that heads and clefs standing on the line are no pieces of line.
    auto onLine = [&](int x) {
      int k = top(x);
      while (k < top(x) + t && !sw.workInk(x, k)) ++k;
      if (k == top(x) + t) return false;
      int K = k, L = k;
      while (K - 1 >= 0 && K > k - 3 * t && sw.workInk(x, K - 1)) --K;
      while (L + 1 < sw.height && L < k + 3 * t && sw.workInk(x, L + 1)) ++L;
      return L - K + 1 < sw.tall;
    };
    auto besideInk = [&](int x) {
      for (int d = nearBeside; d <= t; ++d)
        if (sw.workInk(x, middle(x) - d) || sw.workInk(x, middle(x) + d)) return true;
      return false;
    };
    // Clears the wedge at end column `end` of a piece of `length` columns going `inward`.
    auto wedge = [&](int end, int length, int inward) {
      const int n = std::min(length, t);
      for (int k = 0; k < n; ++k) {
        const int x = end + k * inward;
        const int rows = (t * (n - k) + n - 1) / n;  // t at the end, fewer inward
        const int from = middle(x) - (rows - 1) / 2;
        for (int r = from; r < from + rows; ++r)
          if (r >= top(x) && r < top(x) + t) sw.clear(x, r);
      }
    };
    for (int pass = 0; pass < 2; ++pass) {
      const int step = pass == 0 ? 1 : -1;
      const int start = pass == 0 ? sw.s->left : sw.s->right - 1;
      const int stop = pass == 0 ? sw.s->right : sw.s->left - 1;
      int length = 0;
      for (int x = start; x != stop + step; x += step) {
        const bool inside = x != stop && onLine(x);
        if (inside) {
          ++length;
          continue;
        }
        const int end = x - step;
        if (length >= shortest && besideInk(end)) wedge(end, length, -step);
        length = 0;
      }
    }
  }
}

}  // namespace

int HNP_RemoveStaveLines(char* src, char* dst, unsigned wordsMinusOne, char** strip, stave* st, int count,
                         unsigned i, unsigned* stripHeight) {
  if (strip) *strip = nullptr;
  if (int(i) >= count || count <= 0) {
    if (stripHeight) *stripHeight = strip ? 0 : unsigned(std::max(0, readScan.imageInfo.height));
    return 0;
  }
  char* work = nullptr;
  int height = 0;
  const int first = WorkingRows(src, dst, wordsMinusOne, strip, st[i], stripHeight, &work, &height);
  if (first < 0) return kStaveStripNoMemory;
  if (g_ReadingDottedStavelinePaper) {
    HNP_RemoveDottedStaveLines(src, work, wordsMinusOne, first, height, st, count, i);
    return first;
  }
  HNP_RemoveStaveLines2(src, work, wordsMinusOne, first, height, st, count, i);
  StaveWork sw(src, work, wordsMinusOne, first, height, st, count, i);
  CutWedges(sw);
  return first;
}

int HNP_RemoveStaveLines2(const char* src, char* work, unsigned wordsMinusOne, int first, int height, stave* st,
                          int count, unsigned i) {
  if (int(i) >= count || count <= 0 || height <= 0) return 0;
  StaveWork sw(src, work, wordsMinusOne, first, height, st, count, i);
  const int width = sw.width;
  constexpr uint8_t kInk = 1, kStem = 2, kClear = 3;
  // The working image as a byte map.
  std::vector<uint8_t> map(size_t(width) * size_t(height), 0);
  auto at = [&](int x, int k) -> uint8_t& { return map[size_t(k) * size_t(width) + size_t(x)]; };
  for (int k = 0; k < height; ++k)
    for (int x = 0; x < width; ++x)
      if (sw.workInk(x, k)) at(x, k) = kInk;

  // Stems: vertical runs of at least 3/4 of the line spacing within the stave's rows.
  const stave& s = *sw.s;
  const int stem = std::max(1, int(std::ceil(sw.g * 3 / 4)));
  const int bandTop = std::max(0, std::min<int>(s.top, s.rightTop) - sw.t - first);
  const int bandBottom =
      std::min(height - 1, std::max<int>(s.bottom, s.bottom + (s.rightTop - s.top)) + sw.t - first);
  const int left = std::max<int>(0, s.left), right = std::min<int>(width, s.right);
  for (int x = left; x < right; ++x) {
    int k = bandTop;
    while (k <= bandBottom) {
      if (at(x, k) == 0) {
        ++k;
        continue;
      }
      int end = k;
      while (end + 1 < height && at(x, end + 1) != 0) ++end;
      if (end - k + 1 >= stem)
        for (int r = k; r <= end; ++r) at(x, r) = kStem;
      k = end + 1;
    }
  }

  // Along every line.
  const int reach = std::max(1, sw.t);
  const int length = std::max(3, int(sw.g + 0.5));
  auto crossed = [&](int x, int K, int L) {
    int found = 0;
    const int above = K + first - 1, below = L + first + 1;
    const struct {
      int y, firstAngle, lastAngle;
    } sides[] = {{above, 2, 70}, {above, 110, 178}, {below, 182, 250}, {below, 290, 358}};
    for (const auto& side : sides)
      if (AngledLinePresentAt(sw.src, sw.rowBytes, sw.width, sw.pageHeight, x, side.y, length, side.firstAngle,
                              side.lastAngle, reach, kStrokeOnInk, &found) >= kStrokeOnInk)
        return true;
    return false;
  };
  for (int j = 0; j < sw.lineCount(); ++j) {
    for (int x = left; x < right; ++x) {
      int K = 0, L = 0;
      if (sw.measureAt(x, sw.lineRow(j, x), K, L) <= 0) continue;
      bool throughStem = false;
      for (int r = K; r <= L && !throughStem; ++r) throughStem = at(x, r) == kStem;
      if (throughStem || L - K + 1 >= sw.tall) continue;
      if (!sw.thin(K, L) && crossed(x, K, L)) continue;
      for (int r = K; r <= L; ++r)
        if (at(x, r) == kInk) at(x, r) = kClear;
    }
  }

  // The map back into the working image.
  for (int k = 0; k < height; ++k)
    for (int x = 0; x < width; ++x)
      if (at(x, k) == kClear) sw.clear(x, k);
  return 0;
}

int HNP_RemoveDottedStaveLines(const char* src, char* work, unsigned wordsMinusOne, int first, int height, stave* st,
                               int count, unsigned i) {
  if (int(i) >= count || count <= 0 || height <= 0) return 0;
  StaveWork sw(src, work, wordsMinusOne, first, height, st, count, i);
  const int dpi = readScan.scannedDpi > 0 ? readScan.scannedDpi : 300;
  const int gapAllowed = std::max(1, dpi / 100);
  const int spanNeeded = dpi / 100 + dpi / 200;
  const size_t capacity = size_t(std::max(1, dpi));
  std::vector<int> tops, bottoms, xs, rows;
  tops.reserve(capacity);
  bottoms.reserve(capacity);
  xs.reserve(capacity);
  rows.reserve(capacity);

  auto close = [&] {
    const size_t n = xs.size();
    if (n > 0 && std::abs(xs.back() - xs.front()) + 1 > spanNeeded) {
      for (size_t m = 0; m < n; ++m) {
        const size_t a = m > 0 ? m - 1 : m, b = m + 1 < n ? m + 1 : m;
        int sumTop = 0, sumBottom = 0, k = 0;
        for (size_t q = a; q <= b; ++q, ++k) {
          sumTop += tops[q];
          sumBottom += bottoms[q];
        }
        const int smoothTop = (2 * sumTop + k) / (2 * k), smoothBottom = (2 * sumBottom + k) / (2 * k);
        for (int r = std::min(tops[m], smoothTop); r <= std::max(bottoms[m], smoothBottom); ++r) sw.clear(xs[m], r);
      }
    }
    tops.clear();
    bottoms.clear();
    xs.clear();
    rows.clear();
  };

  const stave& s = *sw.s;
  const int middle = std::clamp<int>((s.left + s.right) / 2, s.left, std::max<int>(s.left, s.right - 1));
  for (int j = 0; j < sw.lineCount(); ++j) {
    for (int step : {1, -1}) {
      int row = sw.lineRow(j, middle);
      int gap = 0;
      for (int x = step > 0 ? middle : middle - 1; x >= s.left && x < s.right; x += step) {
        // The dot at x: on the row followed, or up to two rows above or below it.
        int K = 0, L = 0;
        bool found = false;
        for (int d : {0, -1, 1, -2, 2})
          if ((found = sw.measureAt(x, row + d, K, L) > 0)) break;
        if (!found) {
          if (++gap > gapAllowed) {
            close();
            gap = 0;
          }
          continue;
        }
        gap = 0;
        if (!sw.thin(K, L)) {
          close();
          continue;
        }
        tops.push_back(K);
        bottoms.push_back(L);
        xs.push_back(x);
        rows.push_back(row);
        row = (K + L) / 2 + first;
        if (xs.size() == capacity) close();
      }
      close();
    }
  }
  return 0;
}
