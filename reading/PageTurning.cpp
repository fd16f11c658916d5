// Skew measurement and turning a page: by any angle with bilinear sampling, by a quarter turn and
// by a half turn, and the test whether a page's staves run down it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

#include "document/OpenFiles.h"
#include "pages/PageFolders.h"
#include "platform/Msgs.h"
#include "platform/PageImage.h"
#include "reading/PageBitmap.h"
#include "reading/PageIntake.h"
#include "reading/PageIntakeProgress.h"
#include "records/PageRecord.h"

namespace intake {
namespace {

constexpr double kDegree = std::numbers::pi / 180;

// Darkness of a pixel: the bit of a 1-bit image, a value below t in an 8-bit one.
bool Dark(const PageBitmap& b, int x, int y, int t) {
  // The threshold plays no part for a 1-bit image, so callers may pass any value with one.
  if (b.bits == 1) return b.ink(x, y);
  return b.value(x, y) < t;
}

// Whether the margin column x counts in row y: the byte holding x is not 0 (rows are read as
// packed 1-bit pixels whatever the depth).
bool ByteSet(const PageBitmap& b, int x, int y) { return b.row(y)[x / 8] != 0; }

// Share (percent) of a margin column's rows in which it counts.
bool MarginColumnLight(const PageBitmap& b, int x) {
  int count = 0;
  for (int y = 1; y <= b.height - 3; y++)
    if (ByteSet(b, x, y)) count++;
  // The callers refuse pages under kSmallestPageSide, so the divisor stays positive. At height
  // 1003 there are 1000 rows: 299 counting rows give 29 and pass, 300 do not.
  return count * 100 / (b.height - 3) <= 29;
}

bool MarginRowLight(const PageBitmap& b, int y) {
  // A byte counts as eight pixels as soon as one bit in it is set, so scattered specks weigh more
  // here than their area.
  int sum = 0;
  for (int x = 0; x < b.width - 2; x += 8)
    if (ByteSet(b, x, y)) sum += 8;
  return sum * 100 / (b.width - 3) <= 29;
}

// The total length of dark runs of at least `shortest` cells along rows (across) or columns.
int64_t RunTotal(const PageBitmap& b, int t, bool across, int cell, int shortest, int L, int R, int T, int B,
                 int progressBase) {
  // Lengths are counted in cells, not pixels. Every fourth line is walked, and a cell is dark if
  // any pixel of it is dark on that line or on either neighbour, so a thin or slightly wavy stave
  // line still forms one run.
  int64_t total = 0;
  int lineFrom = across ? T : L, lineTo = across ? B : R;
  int walkFrom = across ? L : T, walkTo = across ? R : B;
  int extent = across ? b.height : b.width;
  int count = 0;
  for (int line = lineFrom; line < lineTo; line += 4) {
    if (count++ % 16 == 0) UpdateProgressDialog(line * 50 / extent + progressBase);
    int run = 0;
    for (int p = walkFrom; p <= walkTo - cell; p += cell) {
      bool dark = false;
      for (int k = 0; k < cell && !dark; k++) {
        for (int d = -1; d <= 1 && !dark; d++) {
          int n = line + d;
          if (n < 0 || n >= extent) continue;
          dark = across ? Dark(b, p + k, n, t) : Dark(b, n, p + k, t);
        }
      }
      if (dark) {
        run++;
      } else {
        if (run >= shortest) total += run;
        run = 0;
      }
    }
    // A run that reaches the end of the walk has no light cell to close it and is added here.
    if (run >= shortest) total += run;
  }
  return total;
}

// The geometry of a turn by `angle` degrees of a w x h page: the new size, the source position of
// output pixel (0, 0), and the steps along a row and from row to row.
struct TurnGeometry {
  int W, H;
  double startX, startY, cosR, sinR;
};

// For a positive angle the source's top right corner lands on the first output row and its top
// left corner on the first column; otherwise the top left corner lies on the first row. Turning
// 1000 x 800 by 90 gives 801 x 1000 starting at source x 1000, so output rows run down the source,
// beginning at its right edge.
TurnGeometry Geometry(double angle, int w, int h) {
  double r = angle * kDegree;
  TurnGeometry g;
  g.cosR = std::cos(r);
  g.sinR = std::sin(r);
  g.W = std::abs(int(w * g.cosR)) + std::abs(int((h + 1) * g.sinR));
  g.H = std::abs(int(w * g.sinR)) + std::abs(int((h + 1) * g.cosR));
  if (r > 0) {
    g.startX = w * g.sinR * g.sinR;
    g.startY = -w * g.sinR * g.cosR;
  } else {
    g.startX = h * g.sinR * g.cosR;
    g.startY = h * g.sinR * g.sinR;
  }
  return g;
}

}  // namespace

namespace {

// The best score of the coarse skew round (FindAngle's 8 degrees either side in steps of 0.4)
// about `centre` on `area`. GetA and GetH measure the page scannedgreyArea holds, so the area
// stands in for it while it is scored.
double BestCoarseScore(sprite_areainfo* area, int levels, double centre) {
  PageBitmap s = BitmapOf(area);
  if (!s) return -1;
  // The measured page must be put back before returning. Nothing between the swap and the restore
  // leaves the function, and a new early return there would lose the page.
  sprite_areainfo* held = scannedgreyArea;
  scannedgreyArea = area;
  double best = -1;
  for (double a = centre - 8; a <= centre + 8 + 0.4 * 1e-6; a += 0.4) {
    // Turns the page's centre into the coordinates of the slanted lines: x0 is the position along
    // a line and y0 the number of the line through the centre, which is where GetA starts.
    double c = std::cos(-a * kDegree), sn = std::sin(-a * kDegree);
    int x0 = int((s.width / 2) * c - (s.height / 2) * sn);
    int y0 = int((s.width / 2) * sn + (s.height / 2) * c);
    bool steep = a > 45 || a < -45;
    const double score = GetA(std::cos(a * kDegree), std::sin(a * kDegree), s.pixels, s.rowBytes, x0, y0, steep, levels);
    best = std::max(best, score);
  }
  scannedgreyArea = held;
  return best;
}

}  // namespace

bool IsAtRightAngle(sprite_areainfo* area, int levels, int t, bool dotted) {
  PageBitmap b = BitmapOf(area);
  if (!b || b.width < kSmallestPageSide || b.height < kSmallestPageSide) return false;
  if (levels == 2 && b.bits != 1) return false;
  int dpi = openScan.scannedDpi;
  // For dotted staves a cell spans about one and a half hundredths of an inch, 4 pixels at 300
  // dpi, so that a dot and the gap beside it fall into one dark cell and the line reads as a
  // continuous run.
  int cell = dotted ? dpi / 100 + std::max(1, (dpi / 100) / 2) : 1;
  cell = std::max(1, cell);
  OpenIntakeProgress(536);

  // The four limits start 8 pixels in and move inward until a column or row passes the light test,
  // then 8 pixels more, which keeps dark scan edges out of the run totals. None searches beyond
  // about a quarter of the page.
  int L = 8;
  for (; L < b.width / 4; L += 8)
    if (MarginColumnLight(b, L)) {
      L += 8;
      break;
    }
  int R = b.width - 8;
  for (; R > 3 * b.width / 4; R -= 8)
    if (MarginColumnLight(b, R)) {
      R -= 8;
      break;
    }
  int T = 8;
  for (; T < b.height / 4; T++)
    if (MarginRowLight(b, T)) {
      T += 8;
      break;
    }
  int B = b.height - 8;
  for (; B > 3 * b.height / 4; B--)
    if (MarginRowLight(b, B)) {
      B -= 8;
      break;
    }

  int64_t across = 0, down = 0;
  // Runs of a quarter inch decide first, 75 cells at 300 dpi. Only an exact tie, such as a page
  // without such runs, is tried again with the shorter limit, 9 cells at 300 dpi.
  for (int pass = 0; pass < 2; pass++) {
    int shortest = pass == 0 ? dpi / 4 : dpi / 32;
    across = RunTotal(b, t, true, cell, shortest, L, R, T, B, 0);
    down = RunTotal(b, t, false, cell, shortest, L, R, T, B, 50);
    // Cross-multiplying compares the totals relative to the length of the walk without dividing.
    // On a page 2000 wide and 3000 high, 8000 down against 6000 across gives 16 million against 18
    // million, so the staves run across.
    if (down * b.width != across * b.height) break;
  }
  if (down * b.width <= across * b.height) return false;
  // The run totals count runs in a 3-row band, which a stave line tilted a few degrees leaves
  // too soon: a page within the skew search's reach of horizontal can out-count its runs down
  // the page. The staves run down only when the coarse skew round about 90 degrees also scores
  // higher than the round about 0.
  if (levels != 2 && levels != 256) return true;
  // Each round scores 41 angles over the whole page, so this costs far more than the run totals;
  // it is reached only when those already favour staves running down.
  return BestCoarseScore(area, levels, 90) > BestCoarseScore(area, levels, 0);
}

// Narrows the angle in four rounds: steps of 0.4 within 8 degrees, then the best angle and its two
// neighbours at 0.2, 0.1 and 0.05. A best of 1.2 may thus become 1.4, then 1.3, then 1.25. Staves
// running down give a result near 90. Without memory for the cache or without a page the answer is
// 0, which means no turn.
double GetSkewAngle(int levels, int t, bool dotted) {
  std::vector<double> cache;
  try {
    // -1 marks an angle not yet scored; real scores are sums of squares and never negative.
    cache.assign(kSkewCacheSlots, -1.0);
  } catch (const std::bad_alloc&) {
    Msgs_Report(0, kMessageNoMemoryForSkew);
    return 0;
  }
  PageBitmap s = BitmapOf(scannedgreyArea);
  if (!s) return 0;
  bool vertical = IsAtRightAngle(scannedgreyArea, levels, t, dotted);
  OpenIntakeProgress(537);
  UpdateProgressDialog(0);
  double a1 = FindAngle(vertical ? 90 : 0, 8, 0.4, cache.data(), s.pixels, s.rowBytes, levels);
  UpdateProgressDialog(57);
  double a2 = FindAngle(a1, 0.2, 0.2, cache.data(), s.pixels, s.rowBytes, levels);
  UpdateProgressDialog(71);
  double a3 = FindAngle(a2, 0.1, 0.1, cache.data(), s.pixels, s.rowBytes, levels);
  UpdateProgressDialog(86);
  double a4 = FindAngle(a3, 0.05, 0.05, cache.data(), s.pixels, s.rowBytes, levels);
  UpdateProgressDialog(100);
  return a4;
}

namespace {
// There are 20 slots to a degree: 0 falls in slot 3648 and 90 in slot 5448. Clamping keeps an
// angle out of range from indexing past the cache.
int CacheSlot(double a) { return std::clamp(int(a * 20 + 3648), 0, kSkewCacheSlots - 1); }
}  // namespace

double FindAngle(double centre, double range, double step, double* cache, const uint8_t* pixels, int rowBytes,
                 int levels) {
  PageBitmap s = BitmapOf(scannedgreyArea);
  double best = -1, bestAngle = 0;
  // A small allowance keeps the last angle of the round despite rounding in the sum.
  for (double a = centre - range; a <= centre + range + step * 1e-6; a += step) {
    double score = cache[CacheSlot(a)];
    if (score == -1) {
      double c = std::cos(-a * kDegree), sn = std::sin(-a * kDegree);
      int x0 = int((s.width / 2) * c - (s.height / 2) * sn);
      int y0 = int((s.width / 2) * sn + (s.height / 2) * c);
      bool steep = a > 45 || a < -45;
      score = GetA(std::cos(a * kDegree), std::sin(a * kDegree), pixels, rowBytes, x0, y0, steep, levels);
    }
    // Since the comparison is strict, the first of several equal scores, the smallest angle, wins.
    if (score > best) {
      best = score;
      bestAngle = a;
    }
  }
  // Only the winner is stored. The next round is centred on it and can take its score from here,
  // measuring just the neighbours.
  cache[CacheSlot(bestAngle)] = best;
  return bestAngle;
}

// Scores how sharply the sums change between adjacent slanted lines. When the lines run along the
// staves, one falls on a stave line and the next beside it, so the squared differences are large;
// at a wrong angle each line crosses ink and paper alike and they shrink. Squaring also makes it
// irrelevant whether ink is the high or the low value.
double GetA(double cosA, double sinA, const uint8_t* pixels, int rowBytes, int x0, int y0, bool steep, int levels) {
  PageBitmap s = BitmapOf(scannedgreyArea);
  // Pairs of lines are spaced by resolution: 2 pixels at 200 dpi, 3 at 300, and never more than 4.
  int step = std::min(4, std::max(1, openScan.scannedDpi / 100));
  // Lines further from the centre than the page's width and height together miss it.
  int reach = s.width + s.height + 8;
  double score = 0;
  bool stop = false;
  for (int l = y0 - 4; std::abs(l - y0) <= reach; l -= step) {
    double h1 = double(GetH(cosA, sinA, l, stop, pixels, rowBytes, x0, steep, levels));
    double h2 = double(GetH(cosA, sinA, l + 1, stop, pixels, rowBytes, x0, steep, levels));
    // A pair in which either line left the page early is dropped, since its incomplete sum would
    // look like a sharp edge.
    if (stop) break;
    score += (h1 - h2) * (h1 - h2);
  }
  // The first loop normally ends with stop set, and the second would break off after its first
  // pair without this reset.
  stop = false;
  for (int l = y0; std::abs(l - y0) <= reach; l += step) {
    double h1 = double(GetH(cosA, sinA, l, stop, pixels, rowBytes, x0, steep, levels));
    double h2 = double(GetH(cosA, sinA, l + 1, stop, pixels, rowBytes, x0, steep, levels));
    if (stop) break;
    score += (h1 - h2) * (h1 - h2);
  }
  return score;
}

int64_t GetH(double cosA, double sinA, int line, bool& stop, const uint8_t* pixels, int rowBytes, int x0, bool steep,
             int levels) {
  PageBitmap s = BitmapOf(scannedgreyArea);
  int64_t sum = 0;
  // The line is walked from x0 - 16 backwards and then from x0 forwards, so the centre sample is
  // taken once. Every sixteenth pixel is enough to compare angles.
  for (int half = 0; half < 2; half++) {
    int stepM = half == 0 ? -16 : 16;
    for (int m = half == 0 ? x0 - 16 : x0;; m += stepM) {
      int px = int(m * cosA - line * sinA);
      int py = int(m * sinA + line * cosA);
      bool outX = px < 0 || px >= s.width;
      bool outY = py < 0 || py >= s.height;
      if (outX || outY) {
        // Leaving by the sides is the normal end of a line that runs across; leaving by the top or
        // bottom means the line is cut short and tells GetA to stop. For steep lines the two swap.
        if (steep ? outX : outY) stop = true;
        break;
      }
      const uint8_t* row = pixels + int64_t(py) * rowBytes;
      // With 2 levels this counts ink bits, the leftmost pixel being the lowest bit; otherwise it
      // adds up grey values.
      sum += levels == 2 ? (row[px >> 3] >> (px & 7)) & 1 : row[px];
    }
  }
  return sum * 4;
}

// source and destination must be different variables: at angle 0 the destination is freed before
// the source is taken over. On success *source no longer holds a usable image. On failure both are
// left as they were, so the caller can try again with angle 0.
bool RotateBWImage(double angle, sprite_areainfo** source, sprite_areainfo** destination) {
  if (angle == 0) {
    FreePageArea(destination);
    *destination = *source;
    *source = nullptr;
    // The name and size are read back only when the result went into the page shown, which is
    // recognised by the address of the variable, not by the image.
    if (destination == &openScan.imageArea) ReadPageBack();
    return true;
  }
  PageBitmap s = BitmapOf(*source);
  if (!s) return false;
  TurnGeometry g = Geometry(angle, s.width, s.height);
  sprite_areainfo* area = NewPageArea(openScan.spriteName, std::max(1, g.W), std::max(1, g.H), kSpriteMode1);
  if (area == nullptr) {
    Msgs_Report(0, kMessageNoMemoryToTurn);
    return false;
  }
  PageBitmap out = BitmapOf(area);
  OpenIntakeProgress(538);
  for (int Y = 0; Y < out.height; Y++) {
    if (Y % 64 == 0) UpdateProgressDialog(Y * 100 / out.height);
    // Works backwards from each output pixel to its place in the source, so the result has no
    // holes.
    double rowX = g.startX - Y * g.sinR, rowY = g.startY + Y * g.cosR;
    uint8_t* o = out.row(Y);
    for (int X0 = 0; X0 < out.width; X0 += 8) {
      uint8_t byte = 0;
      for (int k = 0; k < 8 && X0 + k < out.width; k++) {
        int X = X0 + k;
        double sx = rowX + X * g.cosR, sy = rowY + X * g.sinR;
        // Output pixels that fall outside the source stay clear, which is paper.
        if (sx < 0 || sy < 0 || sx >= s.width || sy >= s.height) continue;
        int ix = int(sx), iy = int(sy);
        double fx = sx - ix, fy = sy - iy;
        // A neighbour is read only if it carries weight and exists; beyond the last row or column
        // it counts as paper.
        bool down = fy > 0 && iy < s.height - 1, right = fx > 0 && ix < s.width - 1;
        double p00 = s.ink(ix, iy);
        double p01 = down ? s.ink(ix, iy + 1) : 0;
        double p10 = right ? s.ink(ix + 1, iy) : 0;
        double p11 = down && right ? s.ink(ix + 1, iy + 1) : 0;
        double v = (1 - fx) * (1 - fy) * p00 + (1 - fx) * fy * p01 + fx * (1 - fy) * p10 + fx * fy * p11;
        // Half ink is enough: a position midway between an ink and a paper pixel gives 0.5 and is
        // set, while one 0.6 of the way towards the paper gives 0.4 and is not.
        if (v >= 0.5) byte |= uint8_t(1u << k);
      }
      o[X0 / 8] = byte;
    }
  }
  FreePageArea(source);
  FreePageArea(destination);
  *destination = area;
  if (destination == &openScan.imageArea) ReadPageBack();
  return true;
}

// Turns, thresholds and stretches in one pass, so the 1-bit and grey images share the same
// geometry and interpolated value. Angle 0 is resampled too: 1000 x 800 becomes 1000 x 801, the
// extra row being paper.
bool RotateGreyImage(double angle, int t, int lo, int hi) {
  PageBitmap s = BitmapOf(scannedgreyArea);
  if (!s) return false;
  TurnGeometry g = Geometry(angle, s.width, s.height);
  sprite_areainfo *bw = nullptr, *grey = nullptr;
  if (!NewPageImages(std::max(1, g.W), std::max(1, g.H), !PreviewMode && g_StoreGreyScaleImage, &bw, &grey))
    return false;
  PageBitmap out = BitmapOf(bw), gr = BitmapOf(grey);
  // Past the right and bottom edges the interpolation blends with paper, 255, instead of reading
  // outside the image.
  auto at = [&](int x, int y) -> double { return x < s.width && y < s.height ? s.row(y)[x] : 255; };
  OpenIntakeProgress(538);
  for (int Y = 0; Y < out.height; Y++) {
    if (Y % 64 == 0) UpdateProgressDialog(Y * 100 / out.height);
    double rowX = g.startX - Y * g.sinR, rowY = g.startY + Y * g.cosR;
    for (int X = 0; X < out.width; X++) {
      double sx = rowX + X * g.cosR, sy = rowY + X * g.sinR;
      double v = 255;
      if (sx >= 0 && sy >= 0 && sx < s.width && sy < s.height) {
        int ix = int(sx), iy = int(sy);
        double fx = sx - ix, fy = sy - iy;
        v = (1 - fx) * (1 - fy) * at(ix, iy) + (1 - fx) * fy * at(ix, iy + 1) + fx * (1 - fy) * at(ix + 1, iy) +
            fx * fy * at(ix + 1, iy + 1);
      }
      // Only sets bits, so it relies on the new image starting out clear. Cutting v to a whole
      // number agrees with the comparison in GreyInk: 149.6 is ink for a threshold of 150 in both.
      if (int(v) < t) out.setInk(X, Y);
      if (gr) gr.row(Y)[X] = uint8_t(GreyInk(v, t, lo, hi));
    }
  }
  FreePageArea(&scannedgreyArea);
  InstallPageImages(bw, grey);
  return true;
}

bool Rotate90(bool clockwise) {
  PageBitmap s = BitmapOf(openScan.imageArea);
  if (!s) return false;
  int w = s.width, h = s.height;
  PageBitmap sg = BitmapOf(openScan.greyArea);
  sprite_areainfo *bw = nullptr, *grey = nullptr;
  // A grey image is asked for only if the page has one. It is read at the coordinates of the 1-bit
  // image, so the two must be the same size.
  if (!NewPageImages(h, w, bool(sg), &bw, &grey)) return false;
  PageBitmap out = BitmapOf(bw), gr = BitmapOf(grey);
  OpenIntakeProgress(539);
  for (int Y = 0; Y < w; Y++) {
    if (Y % 64 == 0) UpdateProgressDialog(Y * 100 / w);
    for (int X = 0; X < h; X++) {
      // Clockwise, the output's top left pixel comes from the source's bottom left; the other way
      // it comes from the top right, the same direction as a turn by +90 in RotateBWImage.
      int sx = clockwise ? Y : w - 1 - Y;
      int sy = clockwise ? h - 1 - X : X;
      if (s.ink(sx, sy)) out.setInk(X, Y);
      if (gr) gr.row(Y)[X] = sg.row(sy)[sx];
    }
  }
  InstallPageImages(bw, grey);
  return true;
}

void AutoRotate90() {
  // The test tells that the staves run down but not which way up they are, so the turn is always
  // anticlockwise.
  if (IsAtRightAngle(openScan.imageArea, 2, 1, g_DottedStaves)) Rotate90(false);
}

void UpsideDown() {
  PageBitmap b = BitmapOf(openScan.imageArea);
  if (!b) return;
  OpenIntakeProgress(533);
  int last = (b.width - 1) / 8;
  int half = std::max(1, b.height / 2);
  std::vector<uint8_t> top(size_t(last) + 1), bottom(size_t(last) + 1);
  for (int y = 0; y <= (b.height - 1) / 2; y++) {
    if (y % 64 == 0) UpdateProgressDialog(y * 100 / half);
    uint8_t* a = b.row(y);
    uint8_t* z = b.row(b.height - 1 - y);
    // Both rows are copied first because each is overwritten with the other's bytes in reverse
    // order. In an image of odd height the middle row is its own partner, and both writes then
    // store the same bytes.
    std::memcpy(top.data(), a, top.size());
    std::memcpy(bottom.data(), z, bottom.size());
    for (int j = 0; j <= last; j++) {
      unsigned char fromBottom = bottom[size_t(last - j)], fromTop = top[size_t(last - j)];
      reverseEndian(&fromBottom);
      reverseEndian(&fromTop);
      a[j] = fromBottom;
      z[j] = fromTop;
    }
  }
  PageBitmap g = BitmapOf(openScan.greyArea);
  if (g) {
    int w = std::min(b.width, g.width);
    for (int y = 0; y <= (g.height - 1) / 2; y++) {
      uint8_t* a = g.row(y);
      uint8_t* z = g.row(g.height - 1 - y);
      // As above, the copies keep the swap from reading pixels already replaced. At w = 100, pixel
      // 0 of the upper row takes pixel 99 of the lower one.
      std::vector<uint8_t> rowA(a, a + w), rowZ(z, z + w);
      for (int x = 0; x < w; x++) {
        a[x] = rowZ[size_t(w - 1 - x)];
        z[x] = rowA[size_t(w - 1 - x)];
      }
    }
  }
}

}  // namespace intake
