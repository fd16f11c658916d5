/*
 * Finds slurs, ties and hairpin lines as ink strokes round each stave and adds them to those taken
 * from the engine. traceBand scans a band of rows; at untraced ink TSsearch follows the stroke
 * left, then right, and processCoords joins the two halves, classifies them and stores a slur or a
 * hairpin line. The trace lives in shared arrays (TSendys, TSthick, TShorz, TSnum, NRecs) that the
 * next search overwrites, so SnapshotTrace must copy it out in between. SlightShift must be set
 * before any tracing or curve table.
 */
#include "assembly/SlurTracing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "assembly/NoteValues.h"
#include "assembly/SlurLinks.h"
#include "platform/Choices.h"
#include "platform/Time.h"
#include "records/PageRecord.h"
#include "reading/KeptMessages.h"
#include "reading/ReadingState.h"
#include "reading/StaveBoxes.h"
#include "reading/StaveGeometry.h"
#include "records/ReadingSession.h"

namespace {

constexpr int kMsgNoDoneArea = 572;

// The done map of the stave being traced.
std::vector<uint8_t> g_doneArea;
// Page row of the map's first row, and its number of rows; 0 rows means no map, and doneByte then
// gives null.
int g_doneTop = 0, g_doneRows = 0;

bool isHead(const note& n) { return n.dodgy <= 5; }

// GetStaveYL's height is taken as relative to the stave's top, so the top is added to get a page
// row. It is asked for at x because the line's height may change along the stave.
int staveLineY(const stave* staves, int i, int line, int x) {
  return GetStaveYL(staves, i, line, x, &readScan) + staves[i].top;
}

// Rectangles meet when they share a pixel (edges included).
bool meets(int ax0, int ay0, int ax1, int ay1, int bx0, int by0, int bx1, int by1) {
  return ax0 <= bx1 && bx0 <= ax1 && ay0 <= by1 && by0 <= ay1;
}
// The window lies inside [l, r] in x, or spans it.
bool insideOrSpans(int wx0, int wx1, int l, int r) {
  return (wx0 >= l && wx1 <= r) || (wx0 <= l && wx1 >= r);
}

// Outcome of taking one sample.
enum SampleResult { kSampleTaken, kRecordEnds };

// Takes the sample of record k at sample column x from the run top .. m, under the gap, angle,
// direction and stave-line checks.
SampleResult takeSample(const TraceBand& b, int k, int x, int top, int m, int step, int* lineRuns,
                        int* direction) {
  const int u = b.unit;
  const int n = TSnum[k];
  const int y = (top + m) / 2;
  if (n >= kTraceSamples) return kRecordEnds;
  // Gap check along the straight line from the previous sample.
  if (n > 0) {
    // Five points from the previous sample to this one are probed: heights 100 and 108 give rows
    // 100, 102, 104, 106 and 108. Three black points pass, two white ones end the record,
    // whichever comes first, so a single white point is bridged. The new sample is not stored when
    // the record ends here.
    const int px = x - 4 * step, py = TSendys[k][n - 1];
    int black = 0, white = 0;
    for (int i = 0; i <= 4; ++i) {
      const int xx = px + i * step;
      const int yy = py + (y - py) * i / 4;
      if (b.ink(xx, yy)) {
        if (++black == 3) break;
      } else if (++white == 2) {
        return kRecordEnds;
      }
    }
  }
  TSendys[k][n] = y;
  TSthick[k][n] = m - top > 4 * u;
  TShorz[k][n] = 0;
  if (n > 3) {
    // Compares the slope over the last two sample intervals with that over the two before. A level
    // stretch followed by a fall of 8 units in 8 turns by about 45 degrees, more than the 35
    // allowed. The count n - 1 then drops the previous sample as well, since the turn may have
    // begun there.
    const double rad = 180 / 3.141592654;
    const int a1 = int(std::atan2(double(y - TSendys[k][n - 2]), 8.0 * u) * rad);
    const int a2 = int(std::atan2(double(TSendys[k][n - 2] - TSendys[k][n - 4]), 8.0 * u) * rad);
    int d = std::abs(a1 - a2);
    if (d > 180) d = 360 - d;
    if (d > 35) {
      TSnum[k] = n - 1;
      return kRecordEnds;
    }
  }
  if (n > 1 && !TSthick[k][n] && !TSthick[k][n - 2]) {
    const int d = y - TSendys[k][n - 2];
    const int dir = d > 3 * u ? 1 : d < -3 * u ? 2 : 0;
    if (*direction == 0) {
      *direction = dir;
    } else if (dir != *direction) {
      TSnum[k] = n - 1;
      return kRecordEnds;
    }
  }
  bool touched = false;
  const stave& st = b.staves[b.staveIndex];
  // A run within a line's thickness of a stave line counts as touching it. After more than 8
  // touching samples, with no clear sample inside the zone between them, the trace is taken to be
  // following the line, and the record is cut back to its last sample that touched none.
  const int W = st.thickness;
  if (m >= b.zoneTop - W && top <= b.zoneBottom + W) {
    for (int l = 0; l < st.lines && !touched; ++l) {
      const int ly = staveLineY(b.staves, b.staveIndex, l, x);
      touched = m >= ly - W && top <= ly + W;
    }
    if (touched) {
      if (n > 0 && y == TSendys[k][n - 1]) TShorz[k][n] = 1;
      if (++*lineRuns > 8) {
        TSnum[k] = TSlastgoodnum[k];
        return kRecordEnds;
      }
    } else if (y >= b.zoneTop && y <= b.zoneBottom) {
      *lineRuns = 0;
    }
  }
  TSnum[k] = n + 1;
  if (!touched) TSlastgoodnum[k] = n + 1;
  return TSnum[k] >= kTraceSamples ? kRecordEnds : kSampleTaken;
}

// Gives a branch the samples gathered before the fork, so that it is a whole record from the start
// column on. The last good count goes along, because takeSample may cut the branch back to it.
void copyRecord(int from, int to) {
  const int n = TSnum[from];
  std::copy(TSendys[from], TSendys[from] + n, TSendys[to]);
  std::copy(TSthick[from], TSthick[from] + n, TSthick[to]);
  std::copy(TShorz[from], TShorz[from] + n, TShorz[to]);
  TSnum[to] = n;
  TSlastgoodnum[to] = TSlastgoodnum[from];
}

}  // namespace

// Unsigned centiseconds from start to now across one restart of the clock: start 429490 and now 5
// give 5 + 429497 - 429490 = 12.
uint32_t CentisecondsBetween(uint32_t start, uint32_t now) {
  // The clock is the low 32 bits of a microsecond counter in centiseconds: it runs up to
  // 429496 and starts again from 0.
  constexpr uint32_t kPeriod = 429497;
  return now >= start ? now - start : now + kPeriod - start;
}

// Half of dpi / 50 after rounding it up to an even number: 300 dpi gives 6 and so 3, 150 dpi gives
// 3, then 4 and so 2. The floor of 1 matters because the result serves as a loop step and a
// divisor.
int SlurSlightShift(int dpi) {
  int v = dpi / 50;
  if (v & 1) ++v;
  return std::max(1, v / 2);
}
// The same rounding on dpi / 100: 300 dpi gives 3, then 4 and so 2; 200 dpi gives 1. It is the
// pixel step of a trace, and samples lie four of these steps apart.
int SlurTraceUnit(int dpi) {
  int v = dpi / 100;
  if (v & 1) ++v;
  return std::max(1, v / 2);
}

// --- Done map ---

void AllocDoneArea(const TraceBand& b) {
  // One bit per pixel, with the row length of the image, for the band's rows including the last.
  // The band must be set and not empty; assign can throw bad_alloc, which traceBand catches.
  g_doneTop = b.bandTop;
  g_doneRows = b.bandBottom - b.bandTop + 1;
  g_doneArea.assign(size_t(g_doneRows) * size_t(b.rowBytes), 0);
}
void FreeDoneArea() {
  g_doneArea.clear();
  g_doneArea.shrink_to_fit();
  g_doneRows = 0;
}
namespace {
// Rows outside the band are pulled to row 0 or to the last but one, so the index stays in the map;
// fewer than two rows would make that last but one negative. Columns outside the page give null,
// which setDoneArea ignores and getDoneArea reads as not done.
uint8_t* doneByte(const TraceBand& b, int x, int y) {
  if (g_doneRows < 2 || x <= 0 || x >= b.width) return nullptr;
  int row = y - g_doneTop;
  if (y < b.bandTop) row = 0;
  if (y >= b.bandBottom) row = g_doneRows - 2;
  return &g_doneArea[size_t(row) * size_t(b.rowBytes) + size_t(x / 8)];
}
}  // namespace
void setDoneArea(const TraceBand& b, int x, int y) {
  if (uint8_t* p = doneByte(b, x, y)) *p |= uint8_t(1u << (x % 8));
}
int getDoneArea(const TraceBand& b, int x, int y) {
  const uint8_t* p = doneByte(b, x, y);
  return p ? (*p >> (x % 8)) & 1 : 0;
}

// --- Tracing ---

bool TSsearch(const TraceBand& b, int x, int y, int step) {
  // The sign of step is the direction of the trace, its size the unit. The vertical run of ink
  // through (x, y) becomes sample 0 of record 0, and the nearest inked row above, or else below,
  // tells whether the start was traced before. That mark is read before it is set, otherwise it
  // would always read as done.
  const int u = std::abs(step);
  NRecs = -1;
  int doneCount = -1;
  int top = y, bottom = y;
  for (int yy = y - u; yy > b.bandTop && b.ink(x, yy); yy -= u) {
    if (doneCount < 0) doneCount = getDoneArea(b, x, yy);
    setDoneArea(b, x, yy);
    top = yy;
  }
  for (int yy = y + u; yy < b.bandBottom && b.ink(x, yy); yy += u) {
    if (doneCount < 0) doneCount = getDoneArea(b, x, yy);
    setDoneArea(b, x, yy);
    bottom = yy;
  }
  if (doneCount < 0) doneCount = 0;
  const bool thick = bottom - top > 5 * u;
  TSstx = x;
  TSendys[0][0] = (top + bottom) / 2;
  TSthick[0][0] = thick;
  TShorz[0][0] = 0;
  TSnum[0] = TSlastgoodnum[0] = 1;
  NRecs = 0;
  TSRecSearch(b, x + step, top, bottom, step, thick ? 1 : 0, 0, doneCount, 0);
  return true;
}

void TSRecSearch(const TraceBand& b, int x, int top, int bottom, int step, int thickRuns,
                 int lineRuns, int doneCount, int direction) {
  const int u = b.unit;
  // NRecs grows while branches are traced, so the record this call extends is fixed here. Branches
  // are followed by recursion, depth first, before the record's own next column.
  const int k = NRecs;
  bool firstScan = true;
  // One column in four gives a sample, counted from the start column. Dividing by the signed step
  // makes this work for both directions.
  auto sampleColumn = [&](int xx) { return ((xx - TSstx) / step) % 4 == 0; };
  while (x > 0 && x < b.width) {
    // 1. Widen the previous run.
    const int top0 = top, bottom0 = bottom;
    // The run may grow by up to three units at each end per column, which lets the trace follow a
    // slope without swallowing a tall stem in one step.
    for (int i = 0; i < 3; ++i)
      if (b.ink(x, top - u) && top - b.bandTop > u && top0 - top <= 2 * u) top -= u;
    for (int i = 0; i < 3; ++i)
      if (b.ink(x, bottom + u) && b.bandBottom - bottom > u && bottom - bottom0 <= 2 * u)
        bottom += u;
    // 2. Narrow it to its black ends.
    while (top <= bottom && !b.ink(x, top)) top += u;
    // No ink in this column ends the stroke, and the samples taken so far stay. Past this point
    // top is black and lies on the same unit grid as bottom, so the search upwards from bottom is
    // sure to stop.
    if (top > bottom) return;
    while (!b.ink(x, bottom)) bottom -= u;
    int m = bottom;
    // 3. Split a tall run into segments; later segments are branches.
    if (bottom - top >= u) {
      int segStart = top, segIndex = 0;
      bool inSeg = true;
      // Going one unit past bottom gives a white row that closes the last segment. The first
      // segment stays with record k, through m; each later one is a possible branch.
      for (int p = top + u; p <= bottom + u; p += u) {
        const bool black = p <= bottom && b.ink(x, p);
        if (inSeg || black) {
          // Once per call the done mark is read before it is set. doneCount is handed on to the
          // branches, so a chain of forks over ink already traced adds up, and above 16 the record
          // is emptied; processCoords skips records without samples.
          if (firstScan) {
            doneCount += getDoneArea(b, x, p);
            firstScan = false;
            if (doneCount > 16) {
              TSnum[k] = TSlastgoodnum[k] = 0;
              return;
            }
          }
          setDoneArea(b, x, p);
        }
        if (inSeg && !black) {
          const int segEnd = p - u;
          inSeg = false;
          if (segIndex++ == 0) {
            m = segEnd;
            continue;
          }
          // With the record array full, a further segment is left untraced, while the loop goes on
          // so that m and the done marks are still completed.
          if (NRecs >= kTraceRecords - 1) continue;
          const int nb = ++NRecs;
          copyRecord(k, nb);
          int bLines = lineRuns, bDir = direction;
          if (sampleColumn(x)) {
            if (takeSample(b, nb, x, segStart, segEnd, step, &bLines, &bDir) != kSampleTaken) {
              if (TSnum[nb] >= kTraceSamples) return;
              // The branch is the newest record, so stepping NRecs back is enough to discard it.
              --NRecs;
              continue;
            }
            if (direction == 0) direction = bDir;
          }
          const int bThick = segEnd - segStart > 5 * u ? thickRuns + 1 : 0;
          if (bThick > 3) {
            --NRecs;
            continue;
          }
          if (bLines > 8 && p >= b.zoneTop && p <= b.zoneBottom) {
            --NRecs;
            continue;
          }
          TSRecSearch(b, x + step, segStart, segEnd, step, bThick, bLines, doneCount, bDir);
        } else if (!inSeg && black) {
          segStart = p;
          inSeg = true;
        }
      }
    }
    // 4. The record's own continuation with the run top .. m.
    if (m - top > 5 * u) {
      if (++thickRuns > 3) return;
    } else {
      thickRuns = 0;
    }
    if (sampleColumn(x) && takeSample(b, k, x, top, m, step, &lineRuns, &direction) != kSampleTaken)
      return;
    x += step;
    bottom = m;
  }
}

void SnapshotTrace(recbuf* out) {
  // NRecs is the index of the last record, hence the + 1. Just the samples in use are copied, so
  // entries beyond num[r] hold no meaning.
  out->nrecs = uint8_t(NRecs + 1);
  for (int r = 0; r <= NRecs; ++r) {
    out->num[r] = int16_t(TSnum[r]);
    for (int i = 0; i < TSnum[r]; ++i) {
      out->endys[r][i] = int16_t(TSendys[r][i]);
      out->thick[r][i] = TSthick[r][i];
      out->horz[r][i] = TShorz[r][i];
    }
  }
}

// --- Classification ---

bool curvedfit(const int* values, int n, int tolerance) {
  // False when the values are practically level: more than 8 of them and at least 7 in 8 closer
  // than half the tolerance to their common height. Of 16 values, 14 near ones are enough. With 8
  // values or fewer the answer is always true.
  const int c = CommonAverage(values, n, tolerance / 2);
  int near = 0;
  for (int i = 0; i < n; ++i)
    if (std::abs(values[i] - c) < tolerance / 2) ++near;
  return !(near >= 7 * n / 8 && n > 8);
}

namespace {
// Cubic curve through both ends with its two control points at one height, cy. Raising cy by a
// third of the apex's distance from the chord's middle brings the curve to about ya at t = 0.5:
// ends at 0 and an apex of 31 give cy 41 and a middle height of 30.75. The clamps keep the control
// columns at least one pixel away from the near end.
struct Bezier {
  double x0, y0, c1, c2, cy, x1, y1;
  Bezier(int ax0, int ay0, int xa, int ya, int ax1, int ay1) {
    x0 = ax0;
    y0 = ay0;
    x1 = ax1;
    y1 = ay1;
    c1 = std::max(int((ax0 + xa) / 2.0), ax0 + 1);
    c2 = std::min(int((xa + ax1) / 2.0), ax1 - 1);
    cy = ya + int((ya - (ay0 + ay1) / 2) * 0.333333333);
  }
  void at(double t, double* x, double* y) const {
    const double s = 1 - t;
    *x = s * s * s * x0 + 3 * s * s * t * c1 + 3 * s * t * t * c2 + t * t * t * x1;
    *y = s * s * s * y0 + 3 * s * s * t * cy + 3 * s * t * t * cy + t * t * t * y1;
  }
};
}  // namespace

// Entry i holds the height near column x0 + i * step, so callers index with (x - x0) / step using
// the returned step. A wide curve gets a longer step to fit 256 entries: width 3000 at step 8
// would need 375, so the step becomes 12. Entries past the end repeat the last height.
int makeBezierTable(int x0, int y0, int xa, int ya, int x1, int y1, int* table) {
  const Bezier c(x0, y0, xa, ya, x1, y1);
  int step = 4 * SlightShift;
  int h = (x1 - x0) / step;
  if (h >= 256) {
    step = (x1 - x0) / 256 + 1;
    h = (x1 - x0) / step;
  }
  h = std::max(h, 1);  // a curve narrower than one step still gets its end point
  int filled = 0;
  for (int i = 1; double(i) / h <= 1.01 && filled < 256; ++i) {
    double bx, by;
    c.at(double(i) / h, &bx, &by);
    const int x = uint16_t(int(bx));
    const int y = int16_t(int(by));
    while (filled <= 255 && filled <= double(x - x0) / step) table[filled++] = y;
  }
  const int last = filled ? table[filled - 1] : y0;
  while (filled < 256) table[filled++] = last;
  return step;
}

// Walks the curve from its left end and, at the first point at or beyond column x, returns the
// height of that point or the one before, whichever is nearer in x. Columns past the right end get
// the last point's height. More steps give a finer answer.
int getbeziercoord(int x0, int y0, int xa, int ya, int x1, int y1, int x, int steps) {
  const Bezier c(x0, y0, xa, ya, x1, y1);
  double px = x0, py = y0;
  for (int i = 1; i <= steps; ++i) {
    double bx, by;
    c.at(double(i) / steps, &bx, &by);
    if (bx >= x) return int(std::fabs(px - x) < std::fabs(bx - x) ? py : by);
    px = bx;
    py = by;
  }
  return int(py);
}

// Mean vertical distance of the values from a curve through the first, the last and the middle
// one, the sample index serving as x. The middle is first moved dpi / 100 further away from the
// first value. 100 stands for no usable fit: fewer than 5 values, or all of them skipped.
int bezierfit(const int* values, const uint8_t* skip, int n, int middle) {
  if (n < 5) return 100;
  const int lift = readScan.scannedDpi / 100;
  const int ya = values[middle] < values[0] ? values[middle] - lift : values[middle] + lift;
  int sum = 0, count = 0;
  for (int i = 0; i < n; ++i) {
    if (skip && skip[i]) continue;
    sum += std::abs(values[i] - getbeziercoord(0, values[0], middle, ya, n - 1, values[n - 1], i,
                                               4 * n));
    ++count;
  }
  return count ? sum / count : 100;
}

// Classifies record r: 0 for neither, 1 for a straight line, 2 for a curve; the apex and bulge are
// set for a curve alone. It trims the record in place, so afterwards the caller must use TSnum[r]
// and the moved startX.
int TSanalyseline(int r, int u, int g, int* apexX, int* bulge, int* apexY, int* startX,
                  int zoneTop, int zoneBottom) {
  int* y = TSendys[r];
  uint8_t* thick = TSthick[r];
  uint8_t* horz = TShorz[r];
  int n = TSnum[r];
  // Refuses a stroke less than 1.5 times as wide as it is tall: 10 samples at unit 2 span 80
  // pixels, so a height of 54 is too much. A level stroke divides by a floating-point zero, gives
  // infinity and passes.
  auto tooTall = [&]() {
    const auto [lo, hi] = std::minmax_element(y, y + n);
    return 4.0 * u * n / double(*hi - *lo) < 1.5;
  };
  auto share = [&](const uint8_t* f) {
    int c = 0;
    for (int i = 0; i < n; ++i) c += f[i] != 0;
    return c * 100 / n;
  };
  if (n < 6 || tooTall() || share(thick) > 30) return 0;
  const int first = y[0], last = y[n - 1];
  auto outside = [&](int v) { return v < zoneTop || v > zoneBottom; };
  // The line test needs both ends clear of the stave's zone and less than two gaps apart in
  // height. The slope is in 4096ths of a pixel per pixel, and samples lie 4 * u apart, hence the
  // division by 1024. With u = 2 and 11 samples the width is 80; a rise of 20 gives slope 1024, so
  // sample 5 is expected 10 pixels along it.
  if (outside(first) && outside(last) && std::abs(first - last) < 2 * g) {
    const int width = (4 * n - 4) * u;
    const int slope = (last - first) * 4096 / width;
    const int tol = std::clamp(width / 20, 2 * u, 4 * u);
    bool straight = std::abs(slope) <= 4095;
    for (int i = 1; straight && i <= n - 2; ++i)
      straight = std::abs(y[i] - (first + slope * u * i / 1024)) <= tol;
    if (straight) return 1;
  }
  // Thick or stave-line samples at the ends are cut off, as they belong to whatever the stroke
  // touches there. Each one lost on the left moves startX by 4 * u, which keeps it the column of
  // sample 0. The shape tests are then repeated, since the stroke is shorter.
  while ((thick[0] || horz[0]) && n > 4) {
    std::memmove(y, y + 1, sizeof(int) * size_t(n - 1));
    std::memmove(thick, thick + 1, size_t(n - 1));
    std::memmove(horz, horz + 1, size_t(n - 1));
    --n;
    *startX += 4 * u;
  }
  while (n - 1 > 3 && (thick[n - 1] || horz[n - 1])) --n;
  TSnum[r] = n;
  if (n < 6 || tooTall() || share(thick) > 30) return 0;
  // A stroke lying mostly on stave lines is more likely a piece of line: up to 20 samples may have
  // 60 percent flagged, longer strokes 40.
  if (share(horz) > (n <= 20 ? 60 : 40)) return 0;
  const int a = y[0], z = y[n - 1];
  // The apex is the thin sample furthest beyond both ends, upwards or downwards. Equal extremes on
  // the same side stretch the range st .. en, and its middle is used: heights 10, 6, 4, 4, 4, 7,
  // 10 give samples 2 to 4 and so P = 3.
  int best = -1, st = -1, en = -1;
  bool above = false;
  for (int i = 1; i <= n - 2; ++i) {
    if (thick[i]) continue;
    if (y[i] <= a && y[i] <= z) {
      const int h = std::min(a, z) - y[i];
      if (h > best) {
        best = h;
        st = en = i;
        above = true;
      } else if (h == best && above) {
        en = i;
      }
    }
    if (y[i] >= a && y[i] >= z) {
      const int h = y[i] - std::max(a, z);
      if (h > best) {
        best = h;
        st = en = i;
        above = false;
      } else if (h == best && !above) {
        en = i;
      }
    }
  }
  if (best < 0) return 0;
  const int P = (st + en) / 2;
  const int tol = std::clamp((4 * n - 4) * u / 20, 2 * u, 4 * u);
  if (std::abs(y[P] - y[0]) <= tol) return 0;
  if (!curvedfit(y, n, 4 * u)) return 0;
  *apexY = y[P];
  // The bulge's low seven bits hold the apex's distance from the chord's middle in 127ths of the
  // width, and 128 is added when the apex is above it. Width 160 and an apex 20 higher give 15 +
  // 128 = 143. apexX is likewise the apex's place in 127ths along the samples.
  const int mid = (a + z) / 2;
  *bulge = std::min(127, std::abs(mid - y[P]) * 127 / ((4 * n - 4) * u)) + (y[P] < mid ? 128 : 0);
  *apexX = P * 127 / (n - 1);
  return 2;
}

// True when the stroke runs into too much that was already read. It is cut into pieces of s
// samples; some hits refuse it at once, others count once per piece, and k such pieces refuse it.
// With 30 samples s is 5 and k is 2.
bool badOverlaps(const TraceBand& b, int r, int spacing, int startX, const StrokeTargets& t) {
  const int n = TSnum[r];
  const int* y = TSendys[r];
  const int s = std::max(2, n / 6);
  const int k = std::clamp((n - 1) / (2 * s), 1, 5);
  const int P = b.staveIndex;
  const int G = calcStaveGapInt(b.staves, b.nStaves, P, &readScan);
  int counted = 0;
  for (int e = s; e < n; e += s) {
    if (counted >= k) return true;
    const int wx0 = startX + spacing * (e - s), wx1 = wx0 + spacing * s;
    const int wy0 = std::min(y[e - s], y[e]), wy1 = std::max(y[e - s], y[e]);
    bool count = false;
    for (int i = 0; i < t.nNotes; ++i) {
      const note& o = t.notes[i];
      if (!isHead(o) || o.staveInGroup != t.staveInGroup) continue;
      if (o.right + 2 * G < wx0 || o.left - 2 * G > wx1) continue;
      // The head is one gap high, and the stem stretches the box to the count of gaps in the info
      // word's signed high byte. Top 100, gap 10 and a count of 3 give rows 100 to 130 with the
      // stem down, 80 to 110 with it up.
      int bt = o.top, bb = o.top + G;
      if (o.value <= kValueMinim) {
        if (o.stemDown) {
          const int mm = int8_t((o.stemRight ? o.stemDownRightInfo : o.stemDownLeftInfo) >> 8);
          bb += G * (mm - 1);
        } else {
          const int mm = int8_t((o.stemRight ? o.stemUpRightInfo : o.stemUpLeftInfo) >> 8);
          bt -= G * (mm - 1);
        }
      }
      if (meets(wx0, wy0, wx1, wy1, o.left, bt, o.right, bb)) {
        // Near either end of the stroke a slur naturally touches its notes, so a hit there merely
        // counts. Further in, a hit on the head itself refuses the stroke if one of the two spans
        // the other in x.
        if (e <= 8 || e >= n - 8) {
          count = true;
        } else if (insideOrSpans(wx0, wx1, o.left, o.right) &&
                   meets(wx0, wy0, wx1, wy1, o.left, o.top, o.right, o.top + G)) {
          return true;
        } else {
          count = true;
        }
      } else if (o.value <= kValueQuaver &&
                 ((!o.stemDown && o.lowestInChord) || (o.stemDown && o.highestInChord))) {
        int fl = o.left - 2 * G, fr = o.right;
        if (o.flagOrRightBeam) {
          fl = o.stemRight ? o.right : o.left;
          fr = o.right + 2 * G;
        }
        if (meets(wx0, wy0, wx1, wy1, fl, o.extentTop, fr, o.extentBottom)) {
          if (insideOrSpans(wx0, wx1, fl, fr)) return true;
          count = true;
        }
      } else {
        for (int m = 0; m < MarksInUse(o); ++m) {
          const appenditure& a = o.appenditures[m];
          if (a.type >= kMarkNatural && a.type <= kMarkFlat &&
              meets(wx0, wy0, wx1, wy1, a.left, a.top, a.right, a.bottom))
            count = true;
        }
      }
    }
    for (int i = 0; i < *t.nSymbols; ++i) {
      const symbol& sy = t.symbols[i];
      if (sy.staveInGroup != t.staveInGroup || (sy.type >= 32 && sy.type <= 57)) continue;
      if (sy.right < wx0 || sy.left > wx1) continue;
      const int st = GetBSStaveYL(b.staves, b.nStaves, P, sy.left, sy.top, &readScan);
      const int sb = GetBSStaveYL(b.staves, b.nStaves, P, sy.left, sy.bottom, &readScan);
      if (!meets(wx0, wy0, wx1, wy1, sy.left, std::min(st, sb), sy.right, std::max(st, sb)))
        continue;
      // Symbols of these types give way to the stroke and are removed from the caller's list. The
      // removal stands even if the stroke is refused afterwards. Stepping i back makes the loop
      // look at the symbol that moved into the gap.
      if (sy.type >= 70 && sy.type <= 72) {
        std::memmove(&t.symbols[i], &t.symbols[i + 1], sizeof(symbol) * size_t(*t.nSymbols - i - 1));
        --*t.nSymbols;
        --i;
        continue;
      }
      if (insideOrSpans(wx0, wx1, sy.left, sy.right)) return true;
      count = true;
    }
    // 0 for no contact, 1 for a hit that counts, 2 for one that refuses the stroke. A quarter of
    // the height is cut off above and below, so a text 40 rows tall is tested on its middle 20.
    auto text = [&](int kind, int l, int tp, int rt, int bt) {
      if (kind == 255 || rt < wx0 || l > wx1) return 0;
      const int q = (bt - tp) / 4;
      if (!meets(wx0, wy0, wx1, wy1, l, tp + q, rt, bt - q)) return 0;
      return insideOrSpans(wx0, wx1, l, rt) ? 2 : 1;
    };
    for (int i = 0; i < t.nTexts16; ++i) {
      const text16& x = t.texts16[i];
      const int v = text(x.kind, x.left, x.top, x.right, x.bottom);
      if (v == 2) return true;
      if (v == 1) count = true;
    }
    for (int i = 0; i < t.nTexts256; ++i) {
      const text256& x = t.texts256[i];
      const int v = text(x.kind, x.left, x.top, x.right, x.bottom);
      if (v == 2) return true;
      if (v == 1) count = true;
    }
    auto object = [&](int st, uint32_t mask) {
      return Vendrel_RectWithinVendrelObject(b.staves, b.nStaves, st, wx0, wy0, wx1, wy1, mask,
                                             0) >= 0;
    };
    // Neighbouring staves are checked just across the borders of the system: the one above when
    // this stave is the first of its group, the one below when it belongs to another system.
    if (P == t.firstStave && P > 0 && object(P - 1, 0x37ff)) return true;
    if (P < b.nStaves - 1 && b.staves[P + 1].system != b.staves[P].system &&
        object(P + 1, 0x37ff))
      return true;
    if (object(P, 0x27ff)) return true;
    if (count) ++counted;
  }
  return counted >= k;
}

void processCoords(const TraceBand& b, recbuf* left, recbuf* right, int startX,
                   const StrokeTargets& t) {
  const int u = b.unit;
  const stave& st = b.staves[b.staveIndex];
  // 1. Samples lying on a stave line.
  const int near = std::max(1, (st.thickness + 1) / 2);
  for (int side = 0; side < 2; ++side) {
    recbuf* rb = side ? right : left;
    const int dir = side ? 1 : -1;
    for (int r = 0; r < rb->nrecs; ++r)
      for (int i = 0; i < rb->num[r]; ++i) {
        if (rb->horz[r][i]) continue;
        const int x = startX + dir * 4 * u * i;
        for (int l = 0; l < st.lines; ++l)
          if (std::abs(rb->endys[r][i] - staveLineY(b.staves, b.staveIndex, l, x)) <= near) {
            rb->horz[r][i] = 1;
            break;
          }
      }
  }
  // 2. Candidates: each left record reversed, followed by each right record.
  int best = 0, kind = 0, lastResult = 0, bestApexX = 0, bestBulge = 0, bestStart = 0;
  for (int a = 0; a < left->nrecs; ++a) {
    int na = left->num[a];
    while (na > 0 && left->thick[a][na - 1]) --na;
    if (na == 0) continue;
    // The left trace runs away from the start, so it is reversed to put the samples in page order.
    // Sample 0 is common to both halves and the right half therefore joins from its sample 1: 5
    // left and 8 right samples make 12.
    for (int j = 0; j < na; ++j) {
      TSendys[2][j] = left->endys[a][na - 1 - j];
      TSthick[2][j] = left->thick[a][na - 1 - j];
      TShorz[2][j] = left->horz[a][na - 1 - j];
    }
    const int candStart = startX - (4 * na - 4) * u;
    for (int bb = 0; bb < right->nrecs; ++bb) {
      const int nb = right->num[bb];
      // The scratch row holds one record: a longer candidate loses its right end.
      const int len = std::min(na - 1 + nb, kTraceSamples);
      // A candidate no longer than the best one kept, counted after trimming, cannot replace it
      // and is not analysed.
      if (nb == 0 || len <= best) continue;
      for (int j = na; j < len; ++j) {
        TSendys[2][j] = right->endys[bb][j - na + 1];
        TSthick[2][j] = right->thick[bb][j - na + 1];
        TShorz[2][j] = right->horz[bb][j - na + 1];
      }
      TSnum[2] = len;
      // Analysis trims its row, while the left half in row 2 is still needed for the next right
      // record, so it works on a copy in row 0. Row 1 keeps the best candidate for badOverlaps.
      // These rows overwrite the trace, which is why the halves come from the snapshots.
      copyRecord(2, 0);
      int sx = candStart, ax = 0, bulge = 0, ay = 0;
      const int res = TSanalyseline(0, u, t.gap, &ax, &bulge, &ay, &sx, b.zoneTop, b.zoneBottom);
      lastResult = res;
      if (res != 0) {
        kind = res;
        bestApexX = ax;
        bestBulge = bulge;
        bestStart = sx;
        best = TSnum[0];
        copyRecord(0, 1);
      }
    }
  }
  if (best == 0) return;
  if (badOverlaps(b, 1, 4 * u, bestStart, t)) return;
  const int endX = bestStart + (4 * best - 4) * u;
  const int firstY = TSendys[1][0], lastY = TSendys[1][best - 1];
  if (lastResult != 1) {
    const int h = st.bottom - st.top;
    // The first engineSlurs entries were taken from the engine before tracing began. A stroke that
    // shares columns with one and lies within about a stave height of it gives way to it.
    for (int i = 0; i < t.engineSlurs; ++i) {
      const slurtie& e = t.slurs[i];
      const int ay = SlurApexY(e);
      if (bestStart < e.x1 && e.x0 < endX && firstY <= std::max({int(e.y0), int(e.y1), ay}) + h &&
          lastY >= std::min({int(e.y0), int(e.y1), ay}) - h)
        return;
    }
  }
  if (kind == 1) {
    const int mx = (bestStart + endX) / 2, my = (firstY + lastY) / 2;
    for (int j = t.firstHairpin; j < *t.nHairpins;) {
      const hairpin& e = t.hairpins[j];
      const int cx = (e.x0 + e.x1) / 2, cy = (e.y0 + e.y1) / 2;
      const bool same = (cx >= bestStart && cx <= endX && cy >= firstY && cy <= lastY) ||
                        (mx >= e.x0 && mx <= e.x1 && my >= e.y0 && my <= e.y1);
      if (!same) {
        ++j;
        continue;
      }
      // Of two matching lines the wider stays; at equal width the new one replaces the old. The
      // search starts at firstHairpin, so lines of earlier staves are not touched.
      if (e.x1 - e.x0 > endX - bestStart) return;
      std::memmove(&t.hairpins[j], &t.hairpins[j + 1], sizeof(hairpin) * size_t(*t.nHairpins - j - 1));
      --*t.nHairpins;
    }
    if (*t.nHairpins < kMaxPageHairpinLines) {
      hairpin& h = t.hairpins[(*t.nHairpins)++];
      // Zeroed flags mean an opening of 0 and no joined bit, so the line starts out unpaired for
      // joinHairpins.
      std::memset(&h, 0, sizeof h);
      h.x0 = int16_t(bestStart);
      h.y0 = int16_t(firstY);
      h.x1 = int16_t(endX);
      h.y1 = int16_t(lastY);
    }
    return;
  }
  slurtie fresh{};
  fresh.x0 = int16_t(bestStart);
  fresh.y0 = int16_t(firstY);
  fresh.x1 = int16_t(endX);
  fresh.y1 = int16_t(lastY);
  fresh.apex = uint8_t(std::min(bestApexX, 254));
  fresh.bulge = uint8_t(bestBulge);
  int newTable[256], oldTable[256];
  // apex is in 127ths of the width and is turned back into a page column here.
  auto tabulate = [](const slurtie& s, int* table) {
    const int ax = s.x0 + (s.x1 - s.x0) * s.apex / 127;
    return makeBezierTable(s.x0, s.y0, ax, SlurApexY(s), s.x1, s.y1, table);
  };
  auto height = [](const slurtie& s) {
    const int a = SlurApexY(s);
    return std::abs(s.y0 - a) + std::abs(s.y1 - a);
  };
  const int newStep = tabulate(fresh, newTable);
  for (int j = t.firstSlur; j < *t.nSlurs;) {
    const slurtie& e = t.slurs[j];
    const int lo = std::max<int>(fresh.x0, e.x0), hi = std::min<int>(fresh.x1, e.x1);
    if (e.apex == kSlurDropped || hi - lo < 4 * u) {
      ++j;
      continue;
    }
    const int oldStep = tabulate(e, oldTable);
    int maxD = 0, sum = 0, cnt = 0;
    // Both curves are compared column by column over their common part, each through its own table
    // step, as the widths may differ. The clamp keeps the index within the 256 entries.
    for (int x = lo; x < hi; x += 4 * u) {
      const int ni = std::clamp((x - fresh.x0) / newStep, 0, 255);
      const int oi = std::clamp((x - e.x0) / oldStep, 0, 255);
      const int d = std::abs(newTable[ni] - oldTable[oi]);
      maxD = std::max(maxD, d);
      sum += d;
      ++cnt;
    }
    const int mean = cnt ? sum / cnt : 0;
    const int ov = hi - lo;
    // Two slurs are one if they stay within a gap everywhere, differ by half a gap on average, or
    // by a whole gap while neither sticks out much. With gap 20, overlap 200 and a mean of 15,
    // each may exceed the overlap by less than 100.
    const bool same = maxD <= t.gap || mean <= t.gap / 2 ||
                      (mean <= t.gap && (fresh.x1 - fresh.x0) - ov < ov / 2 &&
                       (e.x1 - e.x0) - ov < ov / 2);
    if (!same) {
      ++j;
      continue;
    }
    // Of two readings of one slur the more arched is kept, and a tie goes to the new one. The loop
    // goes on after a removal because several old slurs may match.
    if (height(e) > height(fresh)) return;
    std::memmove(&t.slurs[j], &t.slurs[j + 1], sizeof(slurtie) * size_t(*t.nSlurs - j - 1));
    --*t.nSlurs;
  }
  if (*t.nSlurs < kMaxPageSlurs) t.slurs[(*t.nSlurs)++] = fresh;
}

// --- The step ---

namespace {

// kBandTraced also covers a band with nothing to trace or no memory for its map, so the stave's
// joins still run. kBandSkipped passes over the rest of the stave's work, and kBandCancelled ends
// the whole step.
enum BandResult { kBandTraced, kBandSkipped, kBandCancelled };

// Traces the band of stave P (stave i of the group) and classifies what it finds.
BandResult traceBand(TraceBand& b, int P, recbuf* left, recbuf* right, StrokeTargets& t) {
  const stave& st = b.staves[P];
  const int top = st.top, bottom = st.bottom, h = bottom - top;
  int box = -1;
  for (int j = 0; j < nsthstaves && box < 0; ++j)
    if (sthstaves[j].top <= top && sthstaves[j].bottom >= bottom) box = j;
  if (box < 0) return kBandSkipped;
  const int SS = SlightShift;
  b.staveIndex = P;
  // The band reaches three stave heights beyond the stave, but not into a neighbouring stave's box
  // nor off the page. A stave from 400 to 480 gets rows 160 to 720 if nothing is closer. The zone
  // is narrower: the stave's own box widened by SS.
  b.bandTop = top - 3 * h;
  if (box > 0) b.bandTop = std::max(b.bandTop, sthstaves[box - 1].bottom + SS);
  b.bandTop = std::max(b.bandTop, SS);
  b.bandBottom = bottom + 3 * h;
  if (box < nsthstaves - 1) b.bandBottom = std::min(b.bandBottom, sthstaves[box + 1].top - SS);
  b.bandBottom = std::min(b.bandBottom, b.lastRow - SS);
  b.zoneTop = std::max(sthstaves[box].top - SS, SS);
  b.zoneBottom = std::min(sthstaves[box].bottom + SS, b.lastRow - SS);
  FreeDoneArea();
  if (b.bandTop > b.bandBottom) return kBandTraced;
  try {
    AllocDoneArea(b);
  } catch (const std::bad_alloc&) {
    KeepReadingMessageOffMainThread(kMsgNoDoneArea);
    return kBandTraced;
  }
  // Accuracy 1 scans more coarsely: at 300 dpi it takes every third row and jumps 24 columns after
  // a trace, against every second row and 12 columns otherwise.
  const int rowStep = readSession.Accuracy == 1 ? SS : b.unit;
  const int jump = readSession.Accuracy == 1 ? 8 * SS : 4 * SS;
  const uint8_t* img = b.image;
  // Cancellation is polled once every 8 rows: on the first row of the scan that reaches each
  // multiple of 8 (a row step that never lands on one must not keep the scan from stopping).
  int polledBlock = -1;
  for (int y = b.bandTop; y < b.bandBottom; y += rowStep) {
    if (y / 8 != polledBlock) {
      polledBlock = y / 8;
      if (!MTcheck(1)) return kBandCancelled;
    }
    const uint8_t* row = img + long(y) * b.rowBytes;
    int x = st.left;
    while (x < st.right) {
      while (x < st.right && row[x / 8] == 0) x = (x / 8 + 1) * 8;
      while (x < st.right && !b.ink(x, y)) x += SS;
      if (x >= st.right) break;
      // Ink that a former trace covered is passed over as one stretch, plus a jump, so that the
      // same stroke is not traced again from each row it crosses.
      if (getDoneArea(b, x, y)) {
        while (x < st.right && getDoneArea(b, x, y)) x += SS;
        if (x >= st.right) break;
        x = x - SS + jump;
        continue;
      }
      // A trace that takes more than 4 hundredths ends the row's scan. The time is the reading
      // thread's own, so that a page reads alike however busy the machine is.
      const uint32_t started = Time_ThreadCpu();
      // Both traces start at the same pixel, so their snapshots share sample 0, as processCoords
      // expects. The second search resets the arrays, hence the snapshot before it.
      TSsearch(b, x, y, -b.unit);
      SnapshotTrace(left);
      TSsearch(b, x, y, b.unit);
      SnapshotTrace(right);
      processCoords(b, left, right, x, t);
      // The scan stops when both arrays are full; while one still has room, strokes of that kind
      // can be stored.
      if (*t.nSlurs > kMaxPageSlurs - 1 && *t.nHairpins > kMaxPageHairpinLines - 1) {
        y = b.bandBottom;
        break;
      }
      // Besides leaving this row, the scan skips 7 more units of rows, so that a dense patch is
      // not entered again on the very next one.
      if (CentisecondsBetween(started, Time_ThreadCpu()) > 4) {
        y += 7 * b.unit;
        break;
      }
      x += jump;
    }
  }
  slurtieOverlaps(t.slurs, 0, t.nSlurs, t.staveInGroup, b.staves, b.nStaves, t.firstStave,
                  t.notes, &t.nNotes);
  return kBandTraced;
}

}  // namespace

// Returns false on cancellation alone; with the option off or memory short it returns true, and
// the reading goes on without traced strokes. Results are appended stave by stave, and the start
// indices noted for each stave mark off its own part of the shared arrays.
bool FindSlursTies(char* image, int widthWordsMinus1, int lastRow, stave* staves, int* nStaves,
                   note* notes, int* nNotes, symbol* symbols, int* nSymbols, slurtie* slurs,
                   int* nSlurs, hairpin* hairpins, int* nHairpins, int first, text16* texts16,
                   int nTexts16, text256* texts256, int nTexts256) {
  if (!readSession.ReadSlursTies) return true;
  *nSlurs = 0;
  const int dpi = readScan.scannedDpi;
  // Set before the engine's slurs are handled and before any tracing, as the scan step and
  // makeBezierTable's step derive from it.
  SlightShift = SlurSlightShift(dpi);
  const int unit = SlurTraceUnit(dpi);
  std::unique_ptr<recbuf> left(new (std::nothrow) recbuf);
  std::unique_ptr<recbuf> right(new (std::nothrow) recbuf);
  if (!left || !right) {
    KeepReadingMessageOffMainThread(kMsgReadingMemory);
    return true;
  }
  const int n = *nStaves;
  const int system = staves[first].system;
  const bool hnp = g_ReadingUsingHNP;
  const int groupStaves = numStavesinGroup(staves, n, first);
  auto gapOf = [&](int P) { return calcStaveGapInt(staves, n, P, &readScan); };
  int engineSlurs = 0;
  // Engine slurs come for the whole system at once, so they are linked to every stave of the group
  // here. The loop further down links from firstSlur on, which leaves these out and avoids linking
  // them twice.
  if (!hnp) {
    Vendrel_FindSlursTies(system, slurs, nSlurs);
    for (int j = 0; j < groupStaves; ++j) {
      slurtieOverlaps(slurs, 0, nSlurs, j, staves, n, first, notes, nNotes);
      jointoNotes(notes, nNotes, slurs, 0, nSlurs, j, gapOf(first + j) / 2, staves, n, first);
    }
    engineSlurs = *nSlurs;
  }
  TraceBand b;
  b.image = reinterpret_cast<const uint8_t*>(image);
  // The width comes in 32-bit words less one: 77 means 78 words, or 312 bytes a row.
  b.rowBytes = (widthWordsMinus1 + 1) * 4;
  b.width = readScan.imageInfo.width;
  b.lastRow = lastRow;
  b.unit = unit;
  b.staves = staves;
  b.nStaves = n;
  for (int i = 0; i < groupStaves; ++i) {
    const int P = first + i;
    const int firstHairpin = *nHairpins, firstSlur = *nSlurs;
    if (!hnp) Vendrel_FindHairpins(system, i, hairpins, nHairpins, 0);
    // Lines from firstHairpin up to here came from the engine and later ones from tracing;
    // joinHairpins needs the border to tell them apart.
    const int engineEnd = *nHairpins;
    const int gap = gapOf(P);
    // Without an image the engine's hairpins are still joined; just the tracing is left out.
    if (!hnp && image) {
      StrokeTargets t{slurs,   nSlurs,   firstSlur, hairpins, nHairpins, firstHairpin,
                      gap,     i,        first,     notes,    *nNotes,   symbols,
                      nSymbols, texts16, nTexts16,  texts256, nTexts256, engineSlurs};
      const BandResult r = traceBand(b, P, left.get(), right.get(), t);
      if (r == kBandCancelled) return false;
      if (r == kBandSkipped) continue;
    }
    joinHairpins(hairpins, firstHairpin, engineEnd, nHairpins, unit, notes, nNotes, staves, n,
                 first);
    jointoNotes(notes, nNotes, slurs, firstSlur, nSlurs, i, gap / 2, staves, n, first);
    if (!hnp && image) updateGreyBlocks(-1);
  }
  return true;
}

// Unpacks a stave group for the full call. The two text counts are read through their pointers, so
// these must be set even when there are no texts.
bool FindSlursTies(StaveGroup& g) {
  return FindSlursTies(g.image, g.widthWordsMinus1, g.heightMinus1, g.staves, g.nStaves, g.notes,
                       g.nNotes, g.symbols, g.nSymbols, g.slurs, g.nSlurs, g.hairpins,
                       g.nHairpins, g.first, g.texts16, *g.nTexts16, g.texts256, *g.nTexts256);
}
