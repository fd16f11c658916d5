#include "reading/StaveGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "pages/PageList.h"
#include "platform/Sprite.h"
#include "reading/ReadingState.h"

namespace {

constexpr int kSamples = kStaveLineSamples;

// The top-line curve of a stave: a cubic Bezier curve from (L, yL) to (R, yR) whose two inner
// control points lie at (x1, c) and (x2, c), so that it passes near (C, yC).
struct TopCurve {
  double x0, y0, x1, y1, x2, y2, x3, y3;

  TopCurve(int L, int R, int C, int yL, int yC, int yR) {
    int cx1 = int(L / 2.0 + C / 2.0);
    if (cx1 <= L) cx1 = L + 1;
    int cx2 = int(C / 2.0 + R / 2.0);
    if (cx2 >= R) cx2 = R - 1;
    int c = yC + int((yC - (yL + yR) / 2) * 0.333333);
    x0 = L;
    y0 = yL;
    x1 = cx1;
    y1 = c;
    x2 = cx2;
    y2 = c;
    x3 = R;
    y3 = yR;
  }

  void at(double t, double& x, double& y) const {
    double u = 1.0 - t;
    double a = u * u * u, b = 3.0 * u * u * t, c = 3.0 * u * t * t, d = t * t * t;
    x = a * x0 + b * x1 + c * x2 + d * x3;
    y = a * y0 + b * y1 + c * y2 + d * y3;
  }
};

// The 1-bit page image of a record, clipped to the sprite that actually holds it.
struct PageBits {
  const unsigned char* pixels = nullptr;
  long rowBytes = 0;
  int width = 0;
  int height = 0;

  explicit PageBits(readscanattr* rs) {
    if (rs->imageArea == nullptr) return;
    sprite_header* header = Sprite_Header(rs->imageArea);
    if (Sprite_BitsPerPixel(header->mode) != 1) return;
    pixels = Sprite_Pixels(rs->imageArea);
    rowBytes = long(header->width + 1) * 4;
    width = std::min<long>(rs->imageInfo.width, rowBytes * 8);
    height = std::min(rs->imageInfo.height, header->height + 1);
    if (width < 0) width = 0;
    if (height < 0) height = 0;
  }
  bool ink(int x, int y) const {
    return (pixels[long(y) * rowBytes + x / 8] >> (x % 8)) & 1;
  }
};

// The page being read, and a page that belongs to the page list, answer from their line tables;
// any other record from the plain spacing of its stave.
bool PageInUse(const readscanattr* rs) { return rs->user == PageRecordUser::kReading || rs->scanEntry != -1; }

// A page of the page list worked on by the main thread keeps positions on the image. The reading
// task lets them run past the bottom: its finders test each position against the page themselves.
bool ClampsToImage(const readscanattr* rs) { return rs->user != PageRecordUser::kReading && rs->scanEntry != -1; }

// Line following allows many weak samples on a page of dotted stave paper when that page belongs
// to the page list and is worked on by the main thread (its entry's flag tells).
bool DottedPaper(const readscanattr* rs) {
  const int entry = rs->scanEntry;
  return rs->user != PageRecordUser::kReading && entry >= 0 && entry < kScanListCapacity &&
         (ScanList[entry].flags & kScanDottedStaves) != 0;
}

// A line-table entry; an index outside the table reads as 0.
int16_t TableEntry(const readscanattr* rs, int i, int line, int sample) {
  if (i < 0 || i >= kPageMaxStaves || line < 0 || line >= kPageMaxStaveLines) return 0;
  return rs->staveLineY[i][line][sample];
}

// Follows line j of stave s across the image, starting from its predicted samples; returns the
// number of weak samples.
int FollowLine(const stave* s, int16_t* line, double g, const PageBits& page, int resolution) {
  const int L = s->left, T = s->top;
  const double step = (s->right - s->left) / 1024.0;
  const int reach = int(2 * g);
  const int capD = int(g / 3);
  int cy = T + line[0];
  int prevPy = 0;
  int weak = 0;
  for (int k = 0; k < kSamples; ++k) {
    int x = L + int(k * step);
    int py = T + line[k];
    int d = std::abs(cy - py);
    if (d <= 1) d = k == 0 ? resolution / 50 : resolution / 200;
    if (d > capD) d = capD;
    int bestRun = 0, firstBest = -1, lastBest = -1;
    for (int y = cy - d; y <= cy + d; ++y) {
      if (y < 0 || y >= page.height) continue;
      int run = 0, gaps = 0, longest = 0;
      for (int px = x - reach; px <= x + reach; px += 2) {
        if (px < 0 || px >= page.width) continue;
        if (page.ink(px, y)) {
          run += 2;
          gaps = 0;
          if (run > longest) longest = run;
          if (longest > 2 * g) break;
        } else if (++gaps >= 2) {
          run = 0;
        }
      }
      if (firstBest < 0 || longest > bestRun) {
        bestRun = longest;
        firstBest = lastBest = y;
      } else if (longest == bestRun) {
        lastBest = y;
      }
    }
    if (bestRun < g / 2) ++weak;
    if (bestRun > 2 * g && lastBest - firstBest <= s->thickness) {
      int sum = firstBest + lastBest;
      cy = (sum + sum % 2) / 2;
    } else if (k > 0) {
      cy += py - prevPy;
    }
    if (std::abs(cy - py) > g) cy = py;
    line[k] = int16_t(cy - T);
    prevPy = py;
  }
  return weak;
}

// Page y of a position on a scale whose top line sits at `base` (4 on the big-symbol scale, 11 on
// the notehead scale). `e` is the position already shifted for kind-2 staves.
int ScalePositionY(const stave* st, int n, int i, int x, int e, int base, readscanattr* rs) {
  const stave& s = st[i];
  const double h = calcStaveGapDbl(st, n, i, rs) / 2;
  const int lines = s.lines;
  auto Y = [&](int j) { return GetStaveYL(st, i, j, x, rs); };
  int y;
  if (s.kind == kStaveFewLines) {
    if (e <= base - 1) {
      y = s.top + Y(0) - int((base - e) * h);
    } else if (e > base + 4 * (lines - 1)) {
      y = s.top + Y(lines - 1) + int((e - base - 4 * (lines - 1)) * h);
    } else {
      int q = (e - base) / 4, r = (e - base) % 4;
      if (r == 0) {
        y = s.top + Y(q);
      } else {
        static const double kWeights[4] = {1.0, 0.75, 0.5, 0.25};
        double w = kWeights[r];
        y = int(s.top + w * Y(q) + (1 - w) * Y(q + 1) + 0.5);
      }
    }
  } else {
    if (e <= base - 1) {
      y = s.top + Y(0) - int((base - e) * h);
    } else if (e > base + 2 * (lines - 1)) {
      y = s.top + Y(lines - 1) + int((e - base - 2 * (lines - 1)) * h);
    } else {
      int q = (e - base) / 2;
      if ((e - base) % 2 == 0) {
        y = s.top + Y(q);
      } else {
        int sum = Y(q) + Y(q + 1);
        y = s.top + (sum + sum % 2) / 2;
      }
    }
  }
  if (y < 0) y = 0;
  if (ClampsToImage(rs) && y > rs->imageInfo.height - 1) y = rs->imageInfo.height - 1;
  return y;
}

int Half(int v) {
  int h = (v + v % 2) / 2;
  return h < 1 ? 1 : h;
}

}  // namespace

void CreateStaveYData(const stave* s, int i, readscanattr* rs) {
  if (i < 0 || i >= kPageMaxStaves) return;
  const int L = s->left, R = s->right, T = s->top;
  const double step = (R - L) / 1024.0;
  int16_t(&table)[kPageMaxStaveLines][kSamples] = rs->staveLineY[i];
  const int lines = std::min<int>(s->lines, kPageMaxStaveLines);

  // 1. The top-line curve, sampled at 1024 points.
  TopCurve curve(L, R, s->centreX, T, s->centreTop, s->rightTop);
  int16_t* top = table[0];
  int last = -1;
  for (double t = 0; t <= 1.01; t += 1.0 / 1024) {
    double bx, by;
    curve.at(t, bx, by);
    int x = int(bx);
    int16_t y = int16_t(int(by));
    for (int k = last + 1; k < kSamples && (x - L) / step >= k; ++k) {
      top[k] = int16_t(y - T);
      last = k;
    }
  }
  for (int k = last + 1; k < kSamples; ++k) top[k] = last >= 0 ? top[last] : 0;
  int16_t kept[kSamples];
  std::copy(top, top + kSamples, kept);

  // 2. Line spacing.
  const double g = s->lines >= 2 ? double(s->bottom - s->top) / (s->lines - 1) : 10.0 * s->thickness;
  if (g < 1) return;

  // 3. Every further line starts parallel to the top line.
  for (int j = 1; j < lines; ++j)
    for (int k = 0; k < kSamples; ++k) table[j][k] = int16_t(int(j * g) + top[k]);
  rs->staveLinesDoubtful[i] = 0;

  // 4. Follow each line across the image.
  PageBits page(rs);
  const int weakLimit = DottedPaper(rs) ? 640 : 128;
  for (int j = 0; j < lines; ++j) {
    int weak = page.pixels ? FollowLine(s, table[j], g, page, rs->scannedDpi) : kSamples;
    if (weak > weakLimit) rs->staveLinesDoubtful[i] = 1;
  }

  // 5. Spacing check between neighbouring lines.
  bool reset = false;
  for (int k = 1; k < lines && !reset; ++k) {
    long sum = 0;
    for (int n = 0; n < kSamples; ++n) sum += table[k][n] - table[k - 1][n];
    int avg = int(sum / kSamples);
    int lo = avg / 2, hi = 3 * avg / 2, lo2 = 2 * avg / 3, hi2 = 4 * avg / 3;
    for (int n = 0; n < kSamples; ++n) {
      int dist = table[k][n] - table[k - 1][n];
      if (dist < lo || dist > hi || dist < g / 3 || dist > 2 * g) {
        for (int j = 0; j < lines; ++j)
          for (int m = 0; m < kSamples; ++m) table[j][m] = int16_t(int(j * g) + kept[m]);
        rs->staveLinesDoubtful[i] = 1;
        reset = true;
        break;
      }
      if (dist < lo2 || dist > hi2) rs->staveLinesDoubtful[i] = 1;
    }
  }

  // 6.
  rs->staveLinesBuilt[i] = 1;
}

int GetStaveYL2(const stave* s, int i, int line, int x, readscanattr* rs) {
  if (PageInUse(rs)) {
    if (i >= 0 && i < kPageMaxStaves && !rs->staveLinesBuilt[i]) CreateStaveYData(s, i, rs);
    double d = (x - s->left) / ((s->right - s->left) * (1.0 / 1024));
    // A stave without width gives an infinite or undefined index: it reads the nearer end.
    int sample = !(d >= 0) ? 0 : d >= kSamples - 1 ? kSamples - 1 : int(d);
    return TableEntry(rs, i, line, sample);
  }
  if (s->lines <= 0) return 0;
  return int(line * (float(s->bottom - s->top) / float(s->lines)));
}

int GetStaveYL(const stave* st, int i, int line, int x, readscanattr* rs) {
  return GetStaveYL2(&st[i], i, line, x, rs);
}

int GetStaveY(const stave* st, int i, int x, readscanattr* rs) { return GetStaveYL(st, i, 0, x, rs); }

double calcStaveGapDbl(const stave* st, int n, int i, const readscanattr* rs) {
  const stave& s = st[i];
  if (s.kind != kStaveFewLines && s.lines >= 2) return double(s.bottom - s.top) / (s.lines - 1);
  // A stave of one to three lines borrows a spacing.
  int fiveLineThreshold = smallstavethreshold[5].load(std::memory_order_relaxed);
  for (int k = 0; k < n; ++k)
    if (st[k].lines == 5 && st[k].bottom - st[k].top >= fiveLineThreshold)
      return double(st[k].bottom - st[k].top) / 4;
  for (int k = 0; k < n; ++k)
    if (st[k].gap >= 1.0) return st[k].gap;
  for (int k = 0; k < n; ++k) {
    if (st[k].lines < 2) continue;
    if (st[k].lines == 2) return (st[k].bottom - st[k].top) * 0.5;
    return double(st[k].bottom - st[k].top) / (st[k].lines - 1);
  }
  return rs->scannedDpi / 12.0;
}

int calcStaveGapInt(const stave* st, int n, int i, const readscanattr* rs) {
  return int(calcStaveGapDbl(st, n, i, rs) + 0.5);
}

int GetBSStaveYL(const stave* st, int n, int i, int x, int pos, readscanattr* rs) {
  int e = pos;
  if (st[i].kind == kStaveFewLines) {
    if (st[i].lines == 1)
      e = pos - 4;
    else if (st[i].lines == 2)
      e = pos - 2;
  }
  return ScalePositionY(st, n, i, x, e, 4, rs);
}

int GetNHStaveYL(const stave* st, int n, int i, int x, int pos, readscanattr* rs) {
  return ScalePositionY(st, n, i, x, pos, 11, rs);
}

int GetStaveY3(int L, int R, int C, int yL, int yC, int yR, int x) {
  TopCurve curve(L, R, C, yL, yC, yR);
  int o = yL != yC ? std::abs((C - L) / (yC - yL)) : (R - L) / 2;
  int m = yC != yR ? std::abs((R - C) / (yR - yC)) : (R - L) / 2;
  int u = std::min(o, m);
  if (u < 16) u = 16;
  u /= 4;
  int steps = (R - L) / u;
  if (steps <= 0) {
    // Too narrow to sample: the straight line between the ends.
    if (R == L) return 1;
    return (yR - yL) * (x - L) / (R - L) + 1;
  }
  double dt = 1.0 / steps;
  double bx = L, by = yL;
  for (double t = dt; t <= 1.01; t += dt) {
    curve.at(t, bx, by);
    if (int16_t(int(bx)) >= x) break;
  }
  return int16_t(int(by)) - yL + 1;
}

int getStaveInSystemFromAbsoluteStave(const stave* st, int n, unsigned k) {
  int counter = -1;
  long lastIndex = std::min<long>(long(k), long(n) - 1);
  for (long s = 0; s <= lastIndex; ++s) {
    if (s == 0 || st[s].system != st[s - 1].system)
      counter = 0;
    else
      ++counter;
  }
  return counter < 0 ? 0 : counter;
}

int getStavefromGroup(const stave* st, int n, int first, int m) {
  if (first < 0 || first >= n) return -1;
  int index = first;
  while (index < n && st[index].inSystem - 1 != m && st[index].system == st[first].system) ++index;
  if (index < n && st[index].system == st[first].system) return index;
  return -1;
}

int numStavesinGroup(const stave* st, int n, int first) {
  if (first < 0) return 0;
  int count = 0;
  for (int k = first; k < n && st[k].system == st[first].system; ++k) ++count;
  return count;
}

int numNormalStavesinGroup(const stave* st, int n, int first) {
  if (first < 0) return 0;
  int count = 0;
  for (int k = first; k < n && st[k].system == st[first].system; ++k)
    if (st[k].kind == kStaveNormal || st[k].kind == kStaveFewLines) ++count;
  return count;
}

void setSlightShift(const stave* st, int i) {
  const stave& s = st[i];
  const int H = s.bottom - s.top;
  if (s.kind == kStaveFewLines) {
    const int R = readScan.scannedDpi;
    SlightShift = Half(R / 100);
    smSlightShift = Half(R / 200);
    flSlightShift = R / 100.0f;
  } else if (s.kind == kStaveTablature && s.lines == 6) {
    SlightShift = Half(3 * H / 50);
    smSlightShift = Half(3 * H / 100);
    flSlightShift = 3 * H / 100.0f;
  } else {
    SlightShift = Half(4 * H / 50);
    smSlightShift = Half(4 * H / 100);
    flSlightShift = 4 * H / 100.0f;
  }
}

bool SetStaveInfo() {
  // Without a page there is no row to fill (row NumPages - 1 would lie before the table).
  if (NumPages < 1 || NumPages > kMaxPages + 1) return false;
  int32_t* row = &PagePtr[(NumPages - 1) * kChannelSlots];
  // Channel 0 (titles and texts) and the 12 stave positions.
  for (int c = 0; c < kScoreChannels; ++c) {
    if (!MoreManMem(c, 128)) return false;
    int32_t& used = manuscriptPtr[c];
    // A final structure mark is not part of the page's data.
    if (used > 0 && manuscriptArea[c][used - 1] == kEndOfData) --used;
    row[c] = used;
  }
  return true;
}
