/*
 * Decides by pixel measurements which kinds of notehead start at one column of a head window.
 * ReadNote fixes the head's top and bottom from row shares, finds a right edge per kind by walking
 * columns, then tests the inside, the width and the shape of what is left. A set of enabled flags
 * carries the decision through the steps: a kind is switched off but never on again, and survivors
 * are written to their result slot only if they beat what it holds. The step sizes, minimum width
 * and page size come from shared globals, which must be set for this page and stave before the
 * call. The two crotchet helpers stand apart and only raise a level.
 */
#include "reading/NoteClassifier.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "reading/DataFiles.h"
#include "reading/EngineView.h"
#include "reading/NTupleClassifier.h"
#include "reading/Noteheads.h"
#include "reading/StaveGeometry.h"
#include "reading/SymbolTemplates.h"
#include "records/PageRecord.h"

namespace {

PercussionHeadReader g_percussionReader = nullptr;

// The tablature reader's answer for a cross, which a percussion head reads as.
constexpr int kCross = 256;

// The values are indexes into the result slots and into ReadNote's per-kind arrays, so they cannot
// be renumbered alone.
enum Kind { kFilled = 0, kOpen = 1, kPercussion = 4 };

// What one reading measures of the head at column x.
struct Reading {
  HeadImage img;
  int x, yt, yb, g, t, q, s, m, W, R;
  // T and B replace the window's yt and yb once steps 3 and 4 have measured the head. The box then
  // has h + 1 rows. Diagonal and DiagonalBands read T, B and h, so these must be stored before
  // either is called.
  int T = 0, B = 0, h = 0, ht = 0, mid = 0;
  bool lineTop = false, lineBottom = false, lineMid = false;

  // Black share (percent) of a row over the row test band.
  int RowShare(int row) const {
    // The band leaves out s columns at each side, so the head's rounded ends do not dilute the
    // share. A band too narrow to hold a column gives 0, which reads as white.
    int black = 0, all = 0;
    for (int c = x + s; c <= x + W - s; c += m) {
      ++all;
      black += img.ink(c, row);
    }
    return all == 0 ? 0 : black * 100 / all;
  }

  // The head's diagonal row at column c for a box from x to r.
  double Diagonal(int c, int r) const { return B - double(h + 1) / double(r - x + 1) * (c - x); }

  // Black shares of the bands above, on and below the diagonal over rows r0..r1 and columns
  // c0..c1, every `step` pixels; each pixel within 2s of the diagonal's row falls into one.
  void DiagonalBands(int r, int r0, int r1, int c0, int c1, int step, int& above, int& on,
                     int& below) const {
    int black[3] = {0, 0, 0}, all[3] = {0, 0, 0};
    for (int c = c0; c <= c1; c += step)
      for (int row = r0; row <= r1; row += step) {
        // Rows grow downward, so a negative d lies above the diagonal, which climbs from B at the
        // left edge to about T at the right. With s = 2, d = -3 counts as above, 1 as on, 4 as
        // below, and 5 is skipped.
        const double d = row - Diagonal(c, r);
        if (std::fabs(d) > 2 * s) continue;
        const int band = d < -s ? 0 : d > s ? 2 : 1;
        ++all[band];
        black[band] += img.ink(c, row);
      }
    // A band that caught no pixel reports 0, the same as a band of pure paper.
    above = all[0] ? black[0] * 100 / all[0] : 0;
    on = all[1] ? black[1] * 100 / all[1] : 0;
    below = all[2] ? black[2] * 100 / all[2] : 0;
  }
};

// The learned filled-head shapes that fit the head's place: the best comparison above 89, or 0.
int FilledHeadCertainty(const uint8_t* image, int rowBytes, int x, int T, int r, int h, bool onLine,
                        uint8_t* work1, uint8_t* work2, uint8_t* work3) {
  uint8_t grey[64];
  // The head's box of r - x + 1 by h + 1 pixels is reduced to an 8 by 8 grey shape, so heads of
  // different sizes can be compared with the same learned blocks.
  makeGreyShape(reinterpret_cast<const char*>(image), rowBytes / 4 - 1, x, T, r - x + 1, h + 1, 8, 8,
                grey);
  uint8_t description[1024];
  makeNTuples(grey, 8, 8, Intensity[1], description);
  int best = 0, offset = 0;
  for (int i = 0; i < nCharBlocks && charArea != nullptr; ++i) {
    // Blocks lie one after another, and the 16-bit value at a block's start is the distance to the
    // next. The offset must therefore advance for skipped blocks too.
    const uint8_t* block = charArea + offset;
    if (block[2] == 255 && block[3] == 1) {
      const uint8_t* music = GetMusicBlock(offset);
      // Bits 4 and 5 of the second music byte say where a shape applies: 0 only off a line, 1 only
      // on a line, 2 in both places. A block without music data gets -1 and fits neither.
      const int context = music != nullptr ? (music[1] >> 4) & 3 : -1;
      const bool fits = onLine ? (context == 1 || context == 2) : (context == 0 || context == 2);
      if (fits) {
        int cls = 0;
        best = std::max(best, compareChars(offset, description, &cls, reinterpret_cast<uint32_t*>(work1),
                                           reinterpret_cast<uint32_t*>(work2),
                                           reinterpret_cast<uint32_t*>(work3)));
      }
    }
    offset += Get16(block);
  }
  // The cut is sharp: 89 returns 0, which the caller takes as a rejection, and 90 returns 90.
  return best > 89 ? best : 0;
}

}  // namespace

void SetPercussionHeadReader(PercussionHeadReader reader) { g_percussionReader = reader; }

// The width is capped by what a row of rowBytes can hold, and negative sizes become 0, so that
// ink() then answers paper everywhere.
HeadImage HeadImageOf(const uint8_t* bits, int rowBytes, int lastRow) {
  HeadImage img;
  img.bits = bits;
  img.rowBytes = rowBytes;
  img.width = std::min(int(readScan.imageInfo.width), rowBytes * 8);
  img.height = int(readScan.imageInfo.height);
  // lastRow also supplies the height when the scan has none. With lastRow = 99, a height of 0 or
  // 150 becomes 100, while 80 stays 80.
  if (lastRow >= 0 && (img.height <= 0 || img.height > lastRow + 1)) img.height = lastRow + 1;
  if (img.width < 0) img.width = 0;
  if (img.height < 0) img.height = 0;
  return img;
}

// The steps depend on their order: the columns are measured between the T and B found from the
// rows, and the inner tests need the right edge found from the columns. A return of false leaves
// the slots untouched. The slots array is indexed by kind, so it must reach at least index 4.
bool ReadNote(const uint8_t* image, int x, int yt, int yb, int g, int rowBytes, int t, int k,
              int q, NoteResult* slots, uint8_t* work1, uint8_t* work2, uint8_t* work3,
              const stave* staves, int nStaves, int staveIndex, bool percussion) {
  Reading rd;
  rd.img = HeadImageOf(image, rowBytes);
  rd.x = x;
  rd.yt = yt;
  rd.yb = yb;
  rd.g = g;
  rd.t = t;
  // q and m are loop steps, so a value of 0 would keep the scans from ever advancing.
  rd.q = std::max(1, q);
  rd.s = SlightShift;
  rd.m = std::max(1, int(smSlightShift));
  const int s = rd.s, m = rd.m;
  q = rd.q;
  const HeadImage& img = rd.img;
  const stave& st = staves[staveIndex];
  const int lines = st.lines;

  // 1. Refusals.
  if (Vendrel_RectWithinVendrelObject(staves, nStaves, staveIndex, x, yt + g / 4, x + g, yb - g / 4, 0, 0) >= 0)
    return false;
  if (yt < g + 1 || yb >= img.height - (g + 1)) return false;
  // With g = 20 the column must be at least 41 and less than the width minus 41. The line test of
  // step 6 looks as far as 2g to the left of x.
  if (x < 2 * g + 1 || x >= img.width - (2 * g + 1)) return false;
  if (yb - yt <= t) return false;

  // 2. The kinds still possible.
  bool enabled[kNoteResultSlots] = {true, true, false, false, percussion, false, false, false};
  // Certainties start at 0 and are set only by steps 11 to 13, so a kind rejected earlier compares
  // as 0 in step 15.
  int certainty[kNoteResultSlots] = {};
  int right[kNoteResultSlots] = {};
  int left[kNoteResultSlots] = {};
  auto rejectHeads = [&] {
    // Only slots 0 to 3 are cleared. A percussion reading goes on after the filled and open heads
    // are refused.
    for (int i = 0; i < 4; ++i) enabled[i] = false;
  };
  rd.W = minNoteWidth;
  const int W = rd.W;
  const int widthLeft = W - 2 * s + 1;
  // R is the black share below which a row counts as white: one and a half line thicknesses of ink
  // across the band, held between 20 and 100. With t = 4, W = 20 and s = 2 the band is 17 wide, so
  // R = 600 / 17 = 35.
  rd.R = widthLeft > 0 ? std::min(100, std::max(20, (t * 3 / 2 * 100) / widthLeft)) : 100;
  const int R = rd.R;
  rd.lineTop = lineAboveNotePos(k, st);
  rd.lineBottom = lineBelowNotePos(k, st);
  rd.lineMid = lineThroughNotePos(k, st);
  const bool lineTop = rd.lineTop, lineBottom = rd.lineBottom, lineMid = rd.lineMid;

  // 3. The head's top.
  int T = yt;
  // With a stave line at the top and k above 9, the window's own top is kept without a search.
  // Otherwise the walk goes upward until a row turns white, and T stays at yt if none does within
  // 2s.
  if (!(lineTop && k > 9)) {
    for (int row = yt; row >= yt - 2 * s; row -= m) {
      const int share = rd.RowShare(row);
      // A nearly full row here is the stave line and not the head, so the search must not climb
      // through it.
      if (lineTop && share > 95) {
        T = yt;
        break;
      }
      if (share < R) {
        int white = row;
        if (row == yt) {
          // The head starts lower: the first white row above a quarter gap down.
          white = -1;
          // Searching upward finds the lowest white row first. With yt = 100, g = 20 and m = 2 it
          // tests 105, 103 and 101: white at 103 gives T = 105, white already at 105 refuses the
          // heads, and no white row leaves T = 100.
          for (int r2 = yt + g / 4; r2 >= yt; r2 -= m)
            if (rd.RowShare(r2) < R) {
              white = r2;
              break;
            }
          if (white == yt + g / 4) rejectHeads();
        }
        T = white >= 0 ? white + m : yt;
        break;
      }
    }
  }
  // 4. The head's bottom, the mirror.
  int B = yb;
  // The limit on k is the mirror too: with five lines, a line at the bottom and k below 19 keep B
  // at yb.
  if (!(lineBottom && k < 2 * lines + 9)) {
    for (int row = yb; row <= yb + 2 * s; row += m) {
      const int share = rd.RowShare(row);
      if (lineBottom && share > 95) {
        B = yb;
        break;
      }
      if (share < R) {
        int white = row;
        if (row == yb) {
          white = -1;
          for (int r2 = yb - g / 4; r2 <= yb; r2 += m)
            if (rd.RowShare(r2) < R) {
              white = r2;
              break;
            }
          if (white == yb - g / 4) rejectHeads();
        }
        B = white >= 0 ? white - m : yb;
        break;
      }
    }
  }
  rd.T = T;
  rd.B = B;
  const int h = B - T;
  rd.h = h;
  const int ht = (t + 1) / 2;
  rd.ht = ht;
  const int mid = (yt + yb) / 2;
  rd.mid = mid;

  // 5. Size and position.
  if (h < 0.7 * g + 0.5) rejectHeads();
  // This refuses every kind, percussion included. From here on h exceeds t, so the usable height
  // in step 8 is at least 2 and its shares have a real divisor.
  if (h <= t) return false;
  // The measured box may not drift from the window's centre by a third of its height: with h = 18,
  // an offset of 6 refuses the heads.
  if (std::abs((T + B) / 2 - mid) >= h / 3) rejectHeads();
  if (lineMid) {
    // A head on a line must stand out from it on both sides. With g = 20 the reach is 5, so T and
    // B must each be at least 6 rows from the centre.
    const int reachOut = int(0.25 * g + 0.5);
    if (!(mid - T > reachOut && B - mid > reachOut)) rejectHeads();
  }
  const bool inside = k > 8 && k <= 2 * lines + 9;

  // 6. A small head on a line: lines passing above and below it mean it is only a line crossing.
  if (lineMid && h <= 1.25 * g - ht) {
    const int r = x + W;
    // Inside the stave the test reaches 2g beyond the head, and each half of that stretch is
    // judged alone.
    const int b0 = inside ? x - 2 * g : x - g / 3;
    const int b1 = inside ? r + 2 * g : r + g / 3;
    const int need = inside ? 90 : 95;
    const int centre = (x + r) / 2;
    auto share = [&](int row, int c0, int c1) {
      int black = 0, all = 0;
      for (int c = c0; c <= c1; c += s) {
        ++all;
        black += img.ink(c, row);
      }
      return all ? black * 100 / all : 0;
    };
    bool place[4] = {false, false, false, false};  // above-left, above-right, below-left, below-right
    // One row out of the six near the edge is enough to mark a place, which allows for a line that
    // is slightly tilted or misplaced.
    for (int row = T - 2 * m; row <= T + 3 * m; row += m) {
      if (inside) {
        place[0] = place[0] || share(row, b0, centre) > need;
        place[1] = place[1] || share(row, centre, b1) > need;
      } else {
        place[1] = place[1] || share(row, b0, b1) > need;
      }
    }
    for (int row = B + 2 * m; row >= B - 3 * m; row -= m) {
      if (inside) {
        place[2] = place[2] || share(row, b0, centre) > need;
        place[3] = place[3] || share(row, centre, b1) > need;
      } else {
        place[3] = place[3] || share(row, b0, b1) > need;
      }
    }
    if (place[0] + place[1] + place[2] + place[3] >= 3) rejectHeads();
  }

  // 7. A filled head between two lines fills its space.
  if (enabled[kFilled] && (lineTop || lineBottom) && inside && W > 0) {
    // L is the white share a row may reach before it breaks the filled head. With t = 4 and W = 20
    // it is 100 - 30 = 70, and it never exceeds 80.
    const int L = std::min(80, 100 - (t * 3 / 2 * 100) / W);
    auto whiteRow = [&](int row) {
      int white = 0, all = 0;
      for (int c = x; c <= x + W; c += s) {
        ++all;
        white += !img.ink(c, row);
      }
      return all && white * 100 / all > L;
    };
    if (lineTop && k > 10)
      for (int row = yt + m; row <= yt + g / 3; row += m)
        if (whiteRow(row)) {
          enabled[kFilled] = false;
          break;
        }
    if (enabled[kFilled] && lineBottom && k <= 2 * lines + 7)
      for (int row = yb - m; row >= yb - g / 3; row -= m)
        if (whiteRow(row)) {
          enabled[kFilled] = false;
          break;
        }
  }

  // 8. Column scan per kind: its right edge.
  const int usable = h - t + 1;
  const int usableHalf = h - ht + 1;
  // headMid halves the measured box, while mid is the centre of the window. The upper and lower
  // shares use the first, and the checks on where a run lies use the second.
  const int headMid = (T + B) / 2;
  for (int kind : {kFilled, kOpen, kPercussion}) {
    if (!enabled[kind]) continue;
    bool upper40 = false, lower40 = false;
    int prevB = -1, solidAt = -1;
    int c = x, columns = 0;
    bool ended = false;
    for (; columns < 256 && c <= img.width - m; c += m, ++columns) {
      const int d = c - x;
      int black = 0, upper = 0, lower = 0, run = 0, longest = 0, longestEnd = T;
      for (int row = T; row <= B; row += q) {
        const bool ink = img.ink(c, row);
        if (ink) {
          ++black;
          if (row < headMid) ++upper;
          if (row > headMid) ++lower;
          if (++run > longest) {
            longest = run;
            longestEnd = row;
          }
        } else {
          run = 0;
        }
      }
      // One line thickness is taken off the black count, so a stave line alone scores about 0 and
      // a thinner column goes negative. With h = 20, t = 4 and q = 1 the usable height is 17, and
      // 19 black rows give 1500 / 17 = 88.
      const int b = usable > 0 ? (black * q - t) * 100 / usable : 0;
      // The factor is 200 because usableHalf spans the full height while only half of it is
      // counted.
      const int up = usableHalf > 0 ? (upper * q - ht) * 200 / usableHalf : 0;
      const int low = usableHalf > 0 ? (lower * q - ht) * 200 / usableHalf : 0;
      const int u = usable > 0 ? longest * q * 100 / usable : 0;
      // The run's centre is its last row less half its length: a run over rows 100 to 110 with q =
      // 2 has 6 samples and gives 110 - 5 = 105.
      const int runCentre = longestEnd - (longest - 1) * q / 2;
      if (kind == kFilled) {
        if (up > 40) upper40 = true;
        if (low > 40) lower40 = true;
        // The two flags latch, so each half may pass 40 in a different column, but both must have
        // done so before the scan is more than s past the left edge.
        if (d > s && !(upper40 && lower40)) {
          enabled[kind] = false;
          break;
        }
        if (d < s && b < 30) {
          enabled[kind] = false;
          break;
        }
        if (d >= s && d < W - s) {
          bool one;
          if (d < g / 3) {
            one = u >= 30 && u > 0 && b * 100 / u < 130;
          } else {
            // On a line a shorter run, 50 to 69, is accepted only if it lies below the centre, or,
            // past two thirds of a gap, also above it. That follows a head that slopes up to the
            // right.
            one = lineMid ? (u >= 70 || (u >= 50 && runCentre > mid)) : u >= 50;
            if (!one && d > 2 * g / 3) one = u >= 50 && runCentre < mid;
          }
          if (!one) {
            enabled[kind] = false;
            break;
          }
        }
        if (d > W) {
          const int halfLimit = lineMid ? 15 : 20;
          // A filled head ends where the ink thins out, in both halves or, from W + s on, in
          // either one. It also ends where black rises again by more than 2m points over the
          // previous column, since something else then begins.
          const bool end = (lineMid ? b < 20 : b < 30) || (up < halfLimit && low < halfLimit) ||
                           (d >= W + s && (up < halfLimit || low < halfLimit)) ||
                           (prevB >= 0 && b > prevB + 2 * m);
          if (end) {
            ended = true;
            break;
          }
        }
        if (d > 4 * g) {
          enabled[kind] = false;
          break;
        }
      } else if (kind == kOpen) {
        if (d > W) {
          // This check comes before the end test, so an open head must end beyond W and short of
          // 1.75g. With g = 20 an end at 35 columns is already too late.
          if (d >= 1.75 * g) {
            enabled[kind] = false;
            break;
          }
          const bool end = lineMid ? (b < 20 || (up < 15 && low < 15)) : (b < 25 || (up < 20 && low < 20));
          if (end) {
            ended = true;
            break;
          }
        }
        if (d > 3 * g) {
          enabled[kind] = false;
          break;
        }
      } else {
        // The percussion kind has no end rule of its own: it is rejected once the scan passes
        // 3g, so it succeeds only where the image ends first.
        if (d < s && b > 90) solidAt = d;
        if (solidAt >= 0 && d > solidAt && d <= solidAt + 2 * s && b < 20) {
          enabled[kind] = false;
          break;
        }
        if (d > 3 * g) {
          enabled[kind] = false;
          break;
        }
      }
      prevB = b;
    }
    if (!enabled[kind]) continue;
    (void)ended;
    // The column that stopped the scan is not part of the head, so the edge is one step back.
    int r = c - m;
    if (kind == kFilled) {
      // Ink joined to the head can carry the scan too far, so the width is cut back. With W = 20
      // and s = 2, a width of 40 becomes 22 and a width of 30 becomes 26.
      if (r - x > 2 * W - 2 * s) r = x + W + s;
      if (r - x > 4 * W / 3) r = x + 4 * W / 3;
    }
    right[kind] = r;
    left[kind] = x;
  }

  // 9. Inner structure of filled and open heads.
  for (int kind : {kFilled, kOpen}) {
    if (!enabled[kind]) continue;
    const int r = right[kind];
    const int centreCol = (x + r) / 2;
    int all = 0, blackAll = 0, onAxis = 0, stray = 0, runTotal = 0, rows = 0, endInHollow = 0;
    int quadUR = 0, quadLL = 0;
    for (int row = T + t; row <= B - t; row += m) {
      ++rows;
      // Each row is read as 0 before ink, 1 first run, 2 hollow, 3 second run, 4 beyond. The white
      // pixel that ends the first run is already counted as hollow by the block below. If the head
      // is too low to leave a row between T + t and B - t, all counts stay 0 and both kinds are
      // rejected.
      int state = 0, firstRun = 0, secondRun = 0, firstEnd = x;
      for (int c = x; c <= r; c += m) {
        const bool ink = img.ink(c, row);
        ++all;
        if (ink) ++blackAll;
        if (state == 0) {
          if (ink) {
            state = 1;
            ++firstRun;
            firstEnd = c;
          }
        } else if (state == 1) {
          if (ink) {
            ++firstRun;
            firstEnd = c;
          } else {
            state = 2;
          }
        } else if (state == 3 && ink) {
          ++secondRun;
        } else if (state == 3) {
          state = 4;
        } else if (state == 4 && ink) {
          ++stray;
        } else if (state == 4) {
          ++stray;
        }
        if (state == 2) {
          if (ink) {
            state = 3;
            ++secondRun;
          } else {
            const bool upperHalf = row < headMid;
            // White that follows a first run reaching this far right lies outside the head and not
            // in its hollow, so it counts as stray even near the diagonal.
            const bool reachedFar = upperHalf ? firstEnd >= r - 2 * s : firstEnd >= centreCol - 2 * s;
            if (std::fabs(row - rd.Diagonal(c, r)) <= 2 * s && !reachedFar)
              ++onAxis;
            else
              ++stray;
            if (upperHalf && c > centreCol) ++quadUR;
            if (!upperHalf && c < centreCol) ++quadLL;
          }
        }
      }
      // Only the longer of the two runs counts, so a filled head needs one solid stretch in its
      // rows: in step 9 these must add up to more than half of all pixels.
      runTotal += std::max(firstRun, secondRun);
      if (state == 2) ++endInHollow;
    }
    if (kind == kFilled) {
      if (onAxis * 2 > all || (blackAll + onAxis) / 2 < stray || all / 2 >= runTotal) enabled[kind] = false;
    } else {
      // Strays may reach two thirds of black plus on-axis pixels: 180 and 60 allow 160. Hollow
      // must also show at the upper right or lower left, where a slanted opening extends, and at
      // least half the rows must close again with a second run.
      if (onAxis * 2 > all || endInHollow * 2 > rows || (blackAll + onAxis) * 2 / 3 < stray ||
          (quadUR == 0 && quadLL == 0) || r - x > 1.75 * g + 0.5)
        enabled[kind] = false;
    }
  }

  // 10. Width.
  for (int kind : {kFilled, kOpen, kPercussion})
    if (enabled[kind] && W >= (right[kind] - x) + m) enabled[kind] = false;

  // 11. Filled head: shape tests and the learned shapes.
  bool hollowLooking = false;
  if (enabled[kFilled]) {
    const int r = right[kFilled];
    int above = 0, on = 0, below = 0;
    rd.DiagonalBands(r, T + (lineTop ? t : 0), B - (lineBottom ? t : 0), x + t + s, r - t - s, 1, above, on,
                     below);
    // A diagonal lighter than its surroundings suggests an open head. The filled reading is not
    // dropped yet, because step 15 first needs the open head's certainty.
    if (on < above || on < below) hollowLooking = true;
    // The right edge's column holds its black as one run.
    int black = 0, run = 0, longest = 0;
    for (int row = T; row <= B; ++row) {
      if (img.ink(r - s, row)) {
        ++black;
        longest = std::max(longest, ++run);
      } else {
        run = 0;
      }
    }
    // With usable = 17 the longest run must be at least 6 rows. With t = 4 and a longest run of
    // 10, up to 17 black rows still pass as one run plus a line.
    if (longest * 100 < 30 * usable || (black - t) * 100 > 130 * longest) enabled[kFilled] = false;
    if (enabled[kFilled]) {
      certainty[kFilled] = FilledHeadCertainty(image, rowBytes, x, T, r, h, lineMid, work1, work2, work3);
      if (certainty[kFilled] == 0) enabled[kFilled] = false;
    }
  }

  // 12. Open head: quadrants, edges, sides and the hollow's direction.
  if (enabled[kOpen]) {
    const int r = right[kOpen];
    const int midRow = (T + B) / 2, midCol = (x + r) / 2;
    // Certainty starts at 100 and loses points for each weak sign, while ok marks faults that no
    // score can make up for.
    int cert = 100;
    auto nearLine = [&](int row) {
      return (lineTop && std::abs(row - yt) <= ht) || (lineBottom && std::abs(row - yb) <= ht) ||
             (lineMid && std::abs(row - mid) <= ht);
    };
    int black[4] = {0, 0, 0, 0}, all[4] = {0, 0, 0, 0};  // UL, UR, LL, LR
    for (int row = T; row <= B; row += q) {
      // Rows on a stave line are left out, or the line's ink would fill the quadrants that should
      // be hollow.
      if (nearLine(row)) continue;
      for (int c = x + t; c <= r - t; c += q) {
        const int quad = (row <= midRow ? 0 : 2) + (c <= midCol ? 0 : 1);
        ++all[quad];
        black[quad] += img.ink(c, row);
      }
    }
    int share[4];
    for (int i = 0; i < 4; ++i) share[i] = all[i] ? black[i] * 100 / all[i] : 0;
    const int UL = share[0], UR = share[1], LL = share[2], LR = share[3];
    bool ok = UL >= 20 && LR >= 20;
    if (ok) {
      // A weak upper left and a weak lower right cost 2 each and 2 more together, leaving 94.
      if (UL <= 29) cert = 98;
      if (LR <= 29) cert -= 2;
      if (UL <= 29 && LR <= 29) cert -= 2;
      const bool urOut = UR < 5 || UR > 90, llOut = LL < 5 || LL > 90;
      if (lineTop && urOut) cert -= 2;
      if (lineBottom && llOut) cert -= 2;
      if (urOut && llOut) cert -= 2;
      if (lineTop && lineBottom && UL + LR < UR + LL) cert -= 6;
      // Edges: ink just inside the top and the bottom of the right half.
      int topHit = 0, bottomHit = 0, cols = 0;
      for (int c = midCol; c <= r; c += m) {
        ++cols;
        bool a = false, z = false;
        for (int i = 0; i < 3; ++i) {
          a = a || img.ink(c, T + i * m);
          z = z || img.ink(c, B - i * m);
        }
        topHit += a;
        bottomHit += z;
      }
      if (cols && topHit * 100 < 30 * cols) cert -= 4;
      if (cols && bottomHit * 100 < 30 * cols) cert -= 4;
      // Sides: the left edge in the lower half, the right edge in the upper half.
      const int needSide = lineTop || lineBottom ? 60 : 30;
      auto sideShare = [&](int r0, int r1, int c0, int c1) {
        int hit = 0, n = 0;
        for (int row = r0; row <= r1; ++row) {
          ++n;
          bool any = false;
          // One black pixel anywhere across the strip covers the row, so a thin or slightly curved
          // side still counts.
          for (int c = c0; c <= c1 && !any; ++c) any = img.ink(c, row);
          hit += any;
        }
        return n ? hit * 100 / n : 0;
      };
      if (sideShare(midRow, B, x - m, x + 2 * m) < needSide || sideShare(T, B - h / 2, r - 2 * m, r + m) < needSide)
        ok = false;
      if (ok) {
        int above = 0, on = 0, below = 0;
        rd.DiagonalBands(r, T + (lineTop ? t : 0), B - (lineBottom ? t : 0), x + t, r - t, q, above, on, below);
        if (lineTop || lineBottom) {
          // Where a line touches, the diagonal may not be darker than either neighbour. With both
          // at 70, 56 on the diagonal costs nothing, 60 costs 2 points and 71 rejects.
          if (on > above || on > below) ok = false;
          else if (!(above * 4 / 5 >= on && below * 4 / 5 >= on)) cert -= 2;
        } else {
          // Without a line the diagonal may be up to a quarter darker: with both neighbours at 40,
          // 50 costs 2 points and 51 rejects.
          if (above * 5 / 4 < on || below * 5 / 4 < on) ok = false;
          else if (!(above >= on && below >= on)) cert -= 2;
        }
      }
    }
    // An open head needs at least 93, so it can lose 7 points. One bare edge, at 4, is bearable,
    // but two are not.
    if (!ok || cert <= 92) enabled[kOpen] = false;
    else certainty[kOpen] = cert;
  }

  // 13. Percussion head: the tablature reader's cross.
  if (enabled[kPercussion]) {
    // The reader gets the measured box as its starting values and may change them. Only its left,
    // right and certainty are kept, since all kinds share T and B in their slots.
    int top = T, bottom = B, l = x, r = right[kPercussion], cert = 0;
    const int result = g_percussionReader != nullptr
                           ? g_percussionReader(image, x, T, B, float(g) / 2, rowBytes, staves, nStaves,
                                                staveIndex, k, q, top, bottom, l, r, cert, q, true)
                           : 0;
    if (result == kCross) {
      certainty[kPercussion] = cert;
      left[kPercussion] = l;
      right[kPercussion] = r;
    } else {
      enabled[kPercussion] = false;
    }
  }

  // 14. Only better readings replace a slot's.
  for (int kind : {kFilled, kOpen, kPercussion})
    if (enabled[kind] && !betterResult(certainty[kind], right[kind] - left[kind], slots[kind]))
      enabled[kind] = false;
  // 15. A hollow-looking filled reading must beat the open one; a sure filled head leaves no
  // room for an open one.
  if (hollowLooking && enabled[kFilled] && certainty[kFilled] <= certainty[kOpen]) enabled[kFilled] = false;
  // Percussion is index 4 and outside this loop, so it can still be stored beside a sure filled
  // head.
  if (enabled[kFilled] && certainty[kFilled] == 100)
    for (int kind = 1; kind <= 3; ++kind) enabled[kind] = false;
  bool any = false;
  for (int kind : {kFilled, kOpen, kPercussion}) {
    if (!enabled[kind]) continue;
    NoteResult& slot = slots[kind];
    slot.top = T;
    slot.bottom = B;
    slot.left = left[kind];
    slot.right = int16_t(right[kind]);
    // A head lower than four fifths of a gap is stored with certainty 0, although it won its slot
    // on its real certainty: with g = 20 this applies to h below 16. The call still returns true
    // for it.
    slot.certainty = h < 4 * g / 5 ? 0 : certainty[kind];
    any = true;
  }
  return any;
}

// Bands 17 to 32 and 66 to 83 can raise the level to 1 at most, and 33 to 65 to 2 or 3. Any other
// band changes nothing, and a higher level already reached is kept.
void UpdateCrotchetProb1(bool done, int band, int value, int& level) {
  if (done) return;
  auto within = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  if (within(band, 17, 32)) {
    if (within(value, 50, 60)) level = std::max(level, 1);
  } else if (within(band, 66, 83)) {
    if (within(value, 40, 50)) level = std::max(level, 1);
  } else {
    struct Band {
      int lo, hi, in3lo, in3hi, in2lo, in2hi;
    };
    // Each row holds a band, then the value range worth 3 and the wider one worth 2, ends
    // included. Band 45 with value 25 misses 30 to 70 but lies in 20 to 80, so it gives 2.
    static constexpr Band bands[] = {
        {33, 39, 50, 80, 45, 90}, {40, 59, 30, 70, 20, 80}, {60, 65, 20, 50, 10, 55}};
    for (const Band& b : bands) {
      if (!within(band, b.lo, b.hi)) continue;
      if (within(value, b.in3lo, b.in3hi))
        level = std::max(level, 3);
      else if (within(value, b.in2lo, b.in2hi))
        level = std::max(level, 2);
    }
  }
}

// Low values raise the level here. Outer bands look only at the mean of a and b and reach 2 at
// most, while bands 34 to 66 can reach 3.
void UpdateCrotchetProb2(int band, int a, int b, bool alternative, int& level) {
  if (band < 17 || band > 83) return;
  const int d = (a + b) / 2;
  if (band < 34 || band > 66) {
    if (d < 20)
      level = std::max(level, 2);
    else if (d < 30)
      level = std::max(level, 1);
    return;
  }
  // One low side is enough: with limit 60, a = 65 and b = 72 give level 2 because 65 is below 70.
  // The alternative limit of 50 gives those values nothing.
  const int limit = alternative ? 50 : 60;
  if (a < limit || b < limit || d < limit)
    level = std::max(level, 3);
  else if (a < limit + 10 || b < limit + 10 || d < limit + 10)
    level = std::max(level, 2);
}
