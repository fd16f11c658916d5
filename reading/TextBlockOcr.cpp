/*
 * Scores a boxed glyph on a 1-bit page against feature definitions and, separately, finds the
 * boxes of ink blobs by following their contours. For a reading, eligible definitions go one by
 * one through comparetextNew, which traces rows and columns of one colour from a start pixel per
 * feature and turns deviations in angle, edge position, size and centre into penalties taken off
 * 100. Traces sit in one file-wide cache that holds good for a single bitmap and box, so the first
 * comparison for a new box must reset it, and readings must not overlap. The blob finder appends
 * to the shared coords list and takes its window and size limits from shared scan state.
 */
#include "reading/TextBlockOcr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "records/PageRecord.h"
#include "reading/ReadingState.h"
#include "reading/TextCharacters.h"

namespace {

// --- Pixels --------------------------------------------------------------------------------

struct Page {
  const uint8_t* bits;
  int stride;  // bytes a row
  int width;
  int height;
  bool ink(int x, int y) const {
    // Pixels off the page count as white, so the tracers and the contour follower may probe
    // neighbours without their own bounds checks.
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return (bits[long(y) * stride + (x >> 3)] >> (x & 7)) & 1;
  }
};

// --- Feature cache -------------------------------------------------------------------------

struct FeatureTrace {
  // False also gets cached: it records that no free start pixel was found, which saves repeating
  // the search for the next definition with the same geometry.
  bool found = false;
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
  double angle[4] = {};
  // Percentage of edge points that are not open, 0 to 100. The position below is the mean pixel
  // offset of the open points from the box's top (row trace) or left (column trace), so it runs
  // along the edge, not across it.
  int missing[4] = {};
  int position[4] = {};
  bool empty[4] = {};
};

// The fields before the trace are the lookup key that SameGeometry compares. Limits, angle classes
// and kind are left out because they judge a trace and do not shape it.
struct CacheEntry {
  uint8_t startBox[4], rowBox[4], columnBox[4];
  bool colour;
  int32_t xMode, yMode;
  FeatureTrace trace;
};

constexpr int kCacheEntries = 128;
CacheEntry g_cache[kCacheEntries];
int g_cached = 0;

bool SameGeometry(const CacheEntry& e, const TextFeature& f) {
  return std::equal(e.startBox, e.startBox + 4, f.startBox) &&
         std::equal(e.rowBox, e.rowBox + 4, f.rowBox) &&
         std::equal(e.columnBox, e.columnBox + 4, f.columnBox) && e.colour == f.colour &&
         e.xMode == f.xExtentMode && e.yMode == f.yExtentMode;
}

// --- Tracing one feature -------------------------------------------------------------------

// A traced run: along a row (fixed = y, from..to in x) or a column (fixed = x, from..to in y).
struct Claim {
  bool row;
  int fixed, from, to;
};

// Works on one glyph box, x1 and y1 exclusive. Feature boxes are in sixteenths of that box, and
// colStep and rowStep set how coarsely it is sampled. The claims list belongs to the caller and
// outlives single features, so a later feature of the same definition starts on pixels not yet
// claimed.
struct Tracer {
  const Page& page;
  int x0, y0, x1, y1, w, h, colStep, rowStep;
  std::vector<Claim>& claims;

  // Sixteenths to pixels, rounded down: with w = 40, b = 5 gives 12.
  int across(int b) const { return b * w / 16; }
  int down(int b) const { return b * h / 16; }

  bool claimed(int x, int y) const {
    for (const Claim& c : claims)
      if (c.row ? (y == c.fixed && x >= c.from && x <= c.to) : (x == c.fixed && y >= c.from && y <= c.to))
        return true;
    return false;
  }

  // The start pixel of a feature: the centre of its start box, or the nearest free pixel of the
  // feature's colour sampled in the box.
  bool start(const TextFeature& f, int* sx, int* sy) const {
    // Dividing by 32 averages the two limits and converts sixteenths in one step: limits 4 and 12
    // with w = 40 give 16 * 40 / 32 = 20. The clamp keeps a limit of 16 from landing on the
    // exclusive x1.
    const int cx = std::clamp(x0 + (f.startBox[0] + f.startBox[1]) * w / 32, x0, x1 - 1);
    const int cy = std::clamp(y0 + (f.startBox[2] + f.startBox[3]) * h / 32, y0, y1 - 1);
    if (page.ink(cx, cy) == f.colour && !claimed(cx, cy)) {
      *sx = cx;
      *sy = cy;
      return true;
    }
    const int ax = x0 + across(f.startBox[0]), bx = std::min(x0 + across(f.startBox[1]), x1 - 1);
    const int ay = y0 + down(f.startBox[2]), by = std::min(y0 + down(f.startBox[3]), y1 - 1);
    // Squared distance to the centre is enough for ranking; -1 means no candidate so far. On a tie
    // the first sample in row order stays.
    long best = -1;
    for (int y = ay; y <= by; y += rowStep)
      for (int x = ax; x <= bx; x += colStep) {
        if (page.ink(x, y) != f.colour || claimed(x, y)) continue;
        const long d = long(x - cx) * (x - cx) + long(y - cy) * (y - cy);
        if (best < 0 || d < best) {
          best = d;
          *sx = x;
          *sy = y;
          if (d == 0) return true;
        }
      }
    return best >= 0;
  }

  // One end of a run along a line: steps from `at` by `step` (signed) until the other colour or
  // the limit. Returns the end position (the first pixel of the other colour, or the limit) and
  // whether the edge was met there (for a light feature also at the limit); *last receives the
  // run's last pixel on that side.
  template <typename Pixel>
  int end(Pixel has, int at, int step, int limit, bool bridge, bool colour, bool* open, int* last) const {
    int p = at;
    for (;;) {
      const int next = p + step;
      // The run reached the limit without a change of colour. For a dark feature this is a shut
      // point, which raises the missing share; for a light one it still counts as an edge.
      if ((step < 0 && next < limit) || (step > 0 && next > limit)) {
        *open = !colour;
        *last = p;
        return limit;
      }
      if (!has(next)) {
        // With bridging, a single sample of the other colour is stepped over when the one beyond
        // it matches and is still inside the limit. Two in a row end the run.
        const int beyond = next + step;
        const bool inside = step < 0 ? beyond >= limit : beyond <= limit;
        if (bridge && inside && has(beyond)) {
          p = beyond;
          continue;
        }
        *open = true;
        *last = p;
        return next;
      }
      p = next;
    }
  }

  // Traces the runs of one direction (rows when `rows`) through the start pixel, into the two
  // edge lists, and claims them.
  void trace(const TextFeature& f, bool rows, int sx, int sy, std::vector<EdgePoint>& low,
             std::vector<EdgePoint>& high, std::vector<int>& lines) {
    const uint8_t* box = rows ? f.rowBox : f.columnBox;
    const int ax = x0 + across(box[0]), bx = std::min(x0 + across(box[1]), x1 - 1);
    const int ay = y0 + down(box[2]), by = std::min(y0 + down(box[3]), y1 - 1);
    // Along the run: x for row runs, y for column runs; the lines step the other way.
    const int runFrom = rows ? ax : ay, runTo = rows ? bx : by;
    const int lineFrom = rows ? ay : ax, lineTo = rows ? by : bx;
    const int runStep = rows ? colStep : rowStep, lineStep = rows ? rowStep : colStep;
    const int startRun = rows ? sx : sy, startLine = rows ? sy : sx;
    // Row runs give the left edge C and right edge D; column runs give the top edge A and bottom
    // edge B.
    const TextEdge& lowEdge = f.edges[rows ? kEdgeC : kEdgeA];
    const TextEdge& highEdge = f.edges[rows ? kEdgeD : kEdgeB];
    // Goes outward from the start pixel, first up or left, then down or right. Only the first
    // direction includes the start line, so no line is recorded twice. The points therefore arrive
    // out of order and EdgeStatistics sorts them.
    for (int dir : {-1, 1}) {
      bool first = true;
      int prevLow = 0, prevHigh = 0;
      for (int line = dir < 0 ? startLine : startLine + lineStep;
           line >= lineFrom && line <= lineTo; line += dir * lineStep) {
        auto has = [&](int along) {
          return (rows ? page.ink(along, line) : page.ink(line, along)) == f.colour;
        };
        // A line without a sample of the feature's colour inside the box ends this direction;
        // lines beyond it are not tried.
        bool any = false;
        for (int a = runFrom; a <= runTo && !any; a += runStep) any = has(a);
        if (!any) break;
        int from = startRun;
        int highEnd, highLast, lowLast;
        bool highOpen = false, lowOpen = false;
        // When the start position has the other colour on this line, the search goes only towards
        // the low side. The run found there ends just before the pixels already stepped over, so
        // its high edge is known and open without another scan.
        if (!has(from)) {
          // The nearest run before the start position.
          while (from >= runFrom && !has(from)) from -= runStep;
          if (from < runFrom) break;
          highEnd = from + runStep;
          highLast = from;
          highOpen = true;
        } else {
          highEnd = end(has, from, runStep, runTo, highEdge.gapBridging != 0, f.colour, &highOpen, &highLast);
        }
        const int lowEnd =
            end(has, from, -runStep, runFrom, lowEdge.gapBridging != 0, f.colour, &lowOpen, &lowLast);
        // Stops when this run no longer overlaps the previous line's. Ends lie one step outside
        // the run: after ends 10 and 20, a run with low end 19 gives 19 + 1 >= 20 and stops, while
        // low end 18 goes on. The first line of each direction has nothing to compare with.
        if (!first && (prevLow >= highEnd - 1 || lowEnd + 1 >= prevHigh)) break;
        first = false;
        prevLow = lowEnd;
        prevHigh = highEnd;
        if (rows) {
          low.push_back({lowEnd, line, lowOpen});
          high.push_back({highEnd, line, highOpen});
        } else {
          low.push_back({line, lowEnd, lowOpen});
          high.push_back({line, highEnd, highOpen});
        }
        lines.push_back(line);
        // Claims the run's own pixels, both ends included, rather than the edge positions, which
        // may lie on the other colour.
        claims.push_back({rows, line, lowLast, highLast});
      }
    }
  }
};

void EdgeStatistics(std::vector<EdgePoint>& points, bool rowTrace, int x0, int y0, double* angle,
                    int* missing, int* position) {
  // The row trace's edges run from top to bottom, the column trace's from left to right.
  std::stable_sort(points.begin(), points.end(), [&](const EdgePoint& a, const EdgePoint& b) {
    return rowTrace ? a.y < b.y : a.x < b.x;
  });
  const int n = int(points.size());
  int shut = 0, open = 0;
  long sum = 0;
  for (const EdgePoint& p : points) {
    if (!p.open) {
      ++shut;
      continue;
    }
    ++open;
    sum += rowTrace ? p.y - y0 : p.x - x0;
  }
  *missing = n == 0 ? 0 : shut * 100 / n;
  *position = open == 0 ? 0 : int(sum / open);
  BestAngle(points.data(), n, angle);
}

// How far `value` lies outside the preferred range of limits [lowest, highest, preferred low,
// preferred high], as the penalty; -1 when it lies outside [lowest, highest].
int LimitPenalty(int value, const int limits[4], int per) {
  if (value < limits[0] || value > limits[1]) return -1;
  int d = 0, margin = 0;
  if (limits[2] - value > 0) {
    d = limits[2] - value;
    margin = limits[2] - limits[0];
  }
  if (value - limits[3] > d) {
    d = value - limits[3];
    margin = limits[1] - limits[3];
  }
  if (d <= 0 || margin == 0) return 0;
  // With limits 0, 100, 20, 60 and per = 10, a value of 80 is 20 above the preferred range and
  // costs 20 * 10 / 20 = 10. Integer division makes small deviations free.
  return d * per / 20;
}

}  // namespace

// Plain mean of the directions between neighbouring points, in degrees, with y growing downwards.
// Points (0,0), (1,0), (2,1) give 0 and 45, so 22.5. Fewer than two points leave the angle at 0,
// which AngleInClass then judges like a measured one.
bool BestAngle(const EdgePoint* points, int n, double* angle) {
  *angle = 0;
  if (n < 2) return false;
  double sum = 0;
  for (int k = 0; k + 1 < n; ++k)
    sum += std::atan2(double(points[k + 1].y - points[k].y), double(points[k + 1].x - points[k].x));
  *angle = sum / (n - 1) * 180 / 3.141592654;
  return true;
}

// Row-trace edges are sorted downwards, so a vertical edge is near 90; column-trace edges are
// sorted rightwards, so a level edge is near 0. Class 1 accepts 15 degrees either side of that,
// classes 2 and 3 a slant one way or the other, and class 4 either slant. Other class numbers
// accept any angle.
bool AngleInClass(double t, int directionClass, bool rowTrace) {
  if (rowTrace) {
    switch (directionClass) {
      case 1: return (t >= 75 && t <= 105) || (t >= -105 && t <= -75);
      case 2: return (t >= -80 && t <= 0) || t >= 100;
      case 3: return (t >= 0 && t <= 80) || t <= -100;
      case 4: return (t >= -80 && t <= 80) || t >= 100 || t <= -100;
      default: return true;
    }
  }
  switch (directionClass) {
    case 1: return (t >= -15 && t <= 15) || t <= -165 || t >= 165;
    case 2: return (t >= 90 && t < 170) || (t >= -90 && t < -10);
    case 3: return (t > 10 && t <= 90) || (t > -170 && t <= -90);
    case 4: return (t > 10 && t < 170) || (t > -170 && t < -10);
    default: return true;
  }
}

int comparetextNew(const uint8_t* bitmap, int rowWords, int bitmapHeight, int x0, int y0, int x1,
                   int y1, int index, int minimum, bool resetCache, int) {
  // Comes before the early returns on purpose: ReadTextCharacter asks for the reset only once, and
  // a first definition rejected for its index or proportions must still clear the old box's
  // traces.
  if (resetCache) g_cached = 0;
  const int w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0 || index < 0 || index >= nNewChars) return 0;
  const TextCharDef& def = NewChars[index];
  const int count = std::clamp(int(def.featureCount), 0, kTextFeatures);
  int weights = 0;
  // Features of kind 2 count half as much as the others. Four features of another kind give
  // weights 8, so per is 75 / 8 = 9, and one of them missing costs 200 / 8 = 25.
  for (int i = 0; i < count; ++i) weights += def.features[i].kind == 2 ? 1 : 2;
  const int per = weights == 0 ? 10 : std::min(75 / weights, 10);
  // The proportions, compared by cross-multiplying (a zero denominator is an open bound).
  if (long(w) * def.minDen < long(def.minNum) * h || long(w) * def.maxDen > long(def.maxNum) * h)
    return 0;
  const Page page{bitmap, (rowWords + 1) * 4, (rowWords + 1) * 32, bitmapHeight};
  std::vector<Claim> claims;
  // Boxes under 64 pixels are sampled at every pixel; a width of 64 gives a step of 2.
  Tracer tracer{page, x0, y0, x1, y1, w, h, std::max(1, w / 32), std::max(1, h / 32), claims};
  int penalty = 0;
  for (int i = 0; i < count; ++i) {
    const TextFeature& f = def.features[i];
    FeatureTrace t;
    bool known = false;
    for (int c = 0; c < g_cached && !known; ++c)
      if (SameGeometry(g_cache[c], f)) {
        t = g_cache[c].trace;
        known = true;
      }
    int sx = 0, sy = 0;
    if (!known) {
      t.found = tracer.start(f, &sx, &sy);
      if (t.found) {
        std::vector<EdgePoint> edges[4];
        std::vector<int> rows, columns;
        tracer.trace(f, true, sx, sy, edges[kEdgeC], edges[kEdgeD], rows);
        tracer.trace(f, false, sx, sy, edges[kEdgeA], edges[kEdgeB], columns);
        // The extent starts as the start pixel and grows by the edge points of both traces. Unless
        // the mode is 2, the positions of the traced columns widen x and those of the traced rows
        // widen y.
        t.minX = t.maxX = sx;
        t.minY = t.maxY = sy;
        auto widen = [](int v, int& lo, int& hi) {
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        };
        for (int e : {kEdgeC, kEdgeD})
          for (const EdgePoint& p : edges[e]) widen(p.x, t.minX, t.maxX);
        if (f.xExtentMode != 2)
          for (int x : columns) widen(x, t.minX, t.maxX);
        for (int e : {kEdgeA, kEdgeB})
          for (const EdgePoint& p : edges[e]) widen(p.y, t.minY, t.maxY);
        if (f.yExtentMode != 2)
          for (int y : rows) widen(y, t.minY, t.maxY);
        for (int e = 0; e < 4; ++e) {
          t.empty[e] = edges[e].empty();
          EdgeStatistics(edges[e], e >= kEdgeC, x0, y0, &t.angle[e], &t.missing[e], &t.position[e]);
        }
      }
      // Once the cache is full, further traces are still used but not stored, which costs time and
      // not correctness.
      if (g_cached < kCacheEntries) {
        CacheEntry& entry = g_cache[g_cached++];
        std::copy(f.startBox, f.startBox + 4, entry.startBox);
        std::copy(f.rowBox, f.rowBox + 4, entry.rowBox);
        std::copy(f.columnBox, f.columnBox + 4, entry.columnBox);
        entry.colour = f.colour;
        entry.xMode = f.xExtentMode;
        entry.yMode = f.yExtentMode;
        entry.trace = t;
      }
    }
    if (!t.found) {
      // Kind 1 is mandatory: without it the penalty is set to 100 outright and the score is 0,
      // whatever was matched before.
      if (f.kind == 1) {
        penalty = 100;
        break;
      }
      penalty += f.kind == 2 ? per : 200 / weights;
      if (penalty > 100 - minimum) break;
      continue;
    }
    // Each edge without points is one error; a width, a height or a centre out of bounds counts
    // two each.
    int errors = 0;
    for (bool e : t.empty) errors += e;
    if (f.minWidth != 0 && tracer.across(f.minWidth) > t.maxX - t.minX) errors += 2;
    if (f.minHeight != 0 && tracer.down(f.minHeight) > t.maxY - t.minY) errors += 2;
    const int cx = (t.minX + t.maxX) / 2 - x0, cy = (t.minY + t.maxY) / 2 - y0;
    // The centre box is half open: its low limits are accepted, its high limits are not.
    if (cx < tracer.across(f.centreBox[0]) || cx >= tracer.across(f.centreBox[1]) ||
        cy < tracer.down(f.centreBox[2]) || cy >= tracer.down(f.centreBox[3]))
      errors += 2;
    for (int e = 0; e < 4; ++e) {
      const TextEdge& edge = f.edges[e];
      const bool rowTrace = e >= kEdgeC;
      if (!AngleInClass(t.angle[e], edge.directionClass, rowTrace)) ++errors;
      // The first four limits are percentages of shut points; the last four are sixteenths of the
      // box and are converted to pixels before the position is compared.
      const int missingLimits[4] = {edge.limits[0], edge.limits[1], edge.limits[2], edge.limits[3]};
      const int m = LimitPenalty(t.missing[e], missingLimits, per);
      if (m < 0) ++errors;
      else penalty += m;
      int positionLimits[4];
      for (int k = 0; k < 4; ++k)
        positionLimits[k] = rowTrace ? tracer.down(edge.limits[4 + k]) : tracer.across(edge.limits[4 + k]);
      const int p = LimitPenalty(t.position[e], positionLimits, per);
      if (p < 0) ++errors;
      else penalty += p;
    }
    // Capped at three errors, so with weights 8 one feature adds at most 300 / 8 = 37 here, on top
    // of its limit penalties.
    if (errors > 0) penalty += std::min(errors, 3) * 100 / weights;
    // The score can only fall from here, so the remaining features are skipped once it is below
    // the minimum.
    if (penalty > 100 - minimum) break;
  }
  // Can be negative, since the last feature may push the penalty past 100; ReadTextCharacter
  // ignores such scores because its best starts at 0.
  return 100 - penalty;
}

// Writes the best character and a terminator, so out needs room for two elements. With no
// definition scoring above 0, out is an empty string and the result 0.
int ReadTextCharacter(const uint8_t* block, int rowWordsMinus1, int rows, int x0, int y0, int x1,
                      int y1, char16_t* out, bool firstPass, bool onlyX) {
  out[0] = 0;
  int best = 0, bestIndex = -1;
  bool reset = true;
  auto pass = [&](bool firstPassDefinitions) {
    for (int i = 0; i < nNewChars; ++i) {
      const TextCharDef& def = NewChars[i];
      if (def.firstPass != firstPassDefinitions || (onlyX && def.code != 'x')) continue;
      const int c = comparetextNew(block, rowWordsMinus1, rows, x0, y0, x1, y1, i, 0, reset, 0);
      reset = false;
      const TextCharDef* held = bestIndex >= 0 ? &NewChars[bestIndex] : nullptr;
      // Equal scores go to the definition with more features or a higher priority than the one
      // held. A score of 0 never wins, because nothing is held yet at that point.
      if (c > best || (held && c == best &&
                       (def.featureCount > held->featureCount || def.priority > held->priority))) {
        best = c;
        bestIndex = i;
      }
    }
  };
  if (firstPass) {
    pass(true);
    // Only a perfect 100 ends the reading early. Otherwise the best first-pass candidate stays in
    // the running against the second pass, and the cache carries over because the box is the same.
    if (best > 99) {
      out[0] = NewChars[bestIndex].code;
      out[1] = 0;
      return best;
    }
  }
  pass(false);
  if (bestIndex >= 0) {
    out[0] = NewChars[bestIndex].code;
    out[1] = 0;
  }
  return best;
}

// --- Blob finder -----------------------------------------------------------------------------

namespace {

bool InsideBox(const uint16_t* box, int x, int y) {
  return x >= box[0] && x <= box[1] && y >= box[2] && y <= box[3];
}

}  // namespace

// The result is always 0; what was found is in coords and numletters. The count is not cleared
// here, so blobs are added after those already listed.
int findchars(int, const int* stateTable, int rowWordsPlusOne, const uint8_t* bitmap) {
  const Page page{bitmap, rowWordsPlusOne * 4,
                  std::min<int>(readScan.imageInfo.width, rowWordsPlusOne * 32),
                  readScan.imageInfo.height};
  const int dpi = readScan.scannedDpi;
  // At 300 dpi rows are scanned 3 apart and columns 1 apart. Blobs lower than the row step can
  // fall between two scanned rows.
  const int rowStep = std::max(1, dpi / 100), colStep = std::max(1, dpi / 200);
  if (!Greg || !coords) return 0;
  // The box of the blob a pixel lies in, when one is known already (found or to be skipped).
  auto knownBox = [&](int x, int y) -> const uint16_t* {
    for (int i = numletters - 1; i >= 0; --i)
      if (InsideBox(coords + 4 * i, x, y)) return coords + 4 * i;
    for (int i = 0; i < fcndelframes; ++i)
      if (fcdelframes && InsideBox(fcdelframes + 4 * i, x, y)) return fcdelframes + 4 * i;
    return nullptr;
  };
  const int dx8[8] = {1, 1, 0, -1, -1, -1, 0, 1};  // pattern bits: E, SE, S, SW, W, NW, N, NE
  const int dy8[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  for (int y = fcstarty; y <= fcendy; y += rowStep) {
    for (int x = fcstartx; x < fcendx; x += colStep) {
      if (!page.ink(x, y)) continue;
      if (const uint16_t* box = knownBox(x, y)) {
        // Jumps to the box's right side, so one blob is not traced again from each of its pixels
        // on the row.
        x = std::max(x, int(box[1]));
        continue;
      }
      // Start on the blob's left boundary, so that the sweep begins at a white west neighbour.
      int px = x;
      while (px > fcstartx && page.ink(px - 1, y)) --px;
      int cx = px, cy = y, state = 3;  // north-east
      int left = cx, right = cx, top = cy, bottom = cy;
      int tenthX = -1, tenthY = -1;
      bool closed = false, abandoned = false;
      // At most maxgoes steps; a contour still open then is not recorded.
      for (int step = 1; step <= maxgoes; ++step) {
        int pattern = 0;
        for (int i = 0; i < 8; ++i) pattern |= int(page.ink(cx + dx8[i], cy + dy8[i])) << i;
        // The table is indexed by the current direction state and the eight neighbours: 8 states
        // of 256 patterns each.
        const int code = Greg[(state & 7) * 256 + pattern];
        if (code == 0) {  // a lone pixel
          closed = true;
          break;
        }
        // A clear bit means movement: bit 0 left, bit 1 up, bit 2 right, bit 3 down. Code 9 leaves
        // bits 1 and 2 clear and so moves up and right.
        cx += ((code & 1) ? 0 : -1) + ((code & 4) ? 0 : 1);
        cy += ((code & 2) ? 0 : -1) + ((code & 8) ? 0 : 1);
        state = stateTable[code & 15];
        // A contour leaving the search window is given up, so blobs cut by the window's border are
        // not listed.
        if (cx < fcstartx || cx > fcendx || cy < fcstarty || cy > fcendy) {
          abandoned = true;
          break;
        }
        left = std::min(left, cx);
        right = std::max(right, cx);
        top = std::min(top, cy);
        bottom = std::max(bottom, cy);
        // Tested only every 64 steps because knownBox scans both lists. It ends contours that run
        // into a known box or have already outgrown the size limits.
        if (step % 64 == 0 &&
            (knownBox(cx, cy) || right - left > maxpixx || bottom - top > maxpixy)) {
          abandoned = true;
          break;
        }
        // Remembers the tenth position as a second closing point, for contours that settle into a
        // loop without passing the start pixel again.
        if (step == 10) {
          tenthX = cx;
          tenthY = cy;
        } else if ((cx == px && cy == y) || (step > 10 && cx == tenthX && cy == tenthY)) {
          closed = true;
          break;
        }
      }
      if (closed && !abandoned) {
        // Sizes are taken between the extremes: left 10 and right 20 give 9, and the limits must
        // be set to match.
        const int bw = right - left - 1, bh = bottom - top - 1;
        if (bw >= minpixx && bw <= maxpixx && bh >= minpixy && bh <= maxpixy) {
          uint16_t* box = coords + 4 * numletters++;
          box[0] = uint16_t(left);
          box[1] = uint16_t(right);
          box[2] = uint16_t(top);
          box[3] = uint16_t(bottom);
          // Checked after storing, so callers must enter with numletters below maxtext and coords
          // must hold maxtext boxes of four values.
          if (numletters >= maxtext) return 0;
        }
      }
      // Applies to rejected and abandoned blobs too: the scan of this row resumes to the right of
      // whatever was traced.
      x = std::max(x, right);
    }
    // Polled once per scanned row; on a stop request the blobs found so far remain listed and
    // escape tells the caller.
    if (!MTcheck(1)) {
      escape = true;
      return 0;
    }
  }
  return 0;
}
