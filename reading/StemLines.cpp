/*
 * Measures the vertical strokes at the edges of noteheads and fills the direction tables for beams
 * and flags. setTailData goes through the heads, sets the tolerance SlightShift for each head's
 * stave and lets getTail walk away from the head in four ways. getTail steps through a band of
 * columns with verticalLines2, one gap at a time, then follows the column it found row by row to
 * the real end. Ink is read through Bits, whose height comes from readScan, so that must be set
 * first. StemColumn turns a stored position back into a page column and needs the SlightShift used
 * for measuring.
 */
#include "reading/StemLines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "records/PageRecord.h"
#include "records/ReadingGlobals.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"

void createLineData() {
  constexpr double kRadians = 3.141592654 / 180;
  for (int a = 0; a < kBeamAngles; ++a) beamang[a] = (-44 + 4 * a) * kRadians;
  for (int a = 0; a < kBeamAngles; ++a) {
    const double c = std::cos(beamang[a]), s = std::sin(beamang[a]);
    for (int i = 0; i < kBeamLinePoints; ++i) {
      beamLinex[a][i] = i * c;
      beamLiney[a][i] = i * s;
    }
    // The slope is cut towards zero: 44 degrees gives 0.9657 x 4096, stored as 3955. No angle
    // comes near 90 degrees, so c is never 0.
    beamGradient[a] = int32_t(s * 4096 / c);
  }
  static const int kFlagDegrees[kFlagAngles] = {38, 46, 54, 62};
  for (int f = 0; f < kFlagAngles; ++f) {
    const double r = kFlagDegrees[f] * kRadians;
    const double c = std::cos(r), s = std::sin(r);
    for (int j = 0; j < kFlagLinePoints; ++j) {
      flagupLinex[f][j] = j * c;
      flagupLiney[f][j] = j * s;
      flagdownLinex[f][j] = j * c;
      flagdownLiney[f][j] = -j * s;
    }
  }
}

namespace {

bool LiveNormal(const note& n) { return n.dodgy <= 5 && !n.small; }

// A slot without a stave gives a gap of 0; in noteinXY such a head has no height and counts only
// when its top lies strictly inside the rectangle.
int GapOf(const stave* staves, int nStaves, int first, const note& n) {
  const int s = getStavefromGroup(staves, nStaves, first, n.staveInGroup);
  return s < 0 ? 0 : calcStaveGapInt(staves, nStaves, s, &readScan);
}

}  // namespace

int noteinXY(const note* notes, const int32_t* count, const stave* staves, int nStaves, int first,
             int x0, int x1, int y0, int y1, int except, int* longestStem, int* chordSize) {
  if (longestStem) *longestStem = 0;
  if (chordSize) *chordSize = 1;
  int result = -1;
  for (int i = 0; i < *count; ++i) {
    const note& n = notes[i];
    if (i == except || !LiveNormal(n)) continue;
    const int G = GapOf(staves, nStaves, first, n);
    if (!(x0 < n.right && n.left < x1 && n.top < y1 && y0 < n.top + G)) continue;
    if (longestStem)
      *longestStem = std::max({*longestStem, int(n.stemUpLeft), int(n.stemUpRight),
                               int(n.stemDownLeft), int(n.stemDownRight)});
    if (result < 0 || n.value < result) result = n.value;
    if (chordSize) {
      int size = 0;
      // The head counts itself here, and `except` is not left out: three heads of one value in the
      // same columns give 3 even when one of them is the excepted head.
      for (int j = 0; j < *count; ++j) {
        const note& m = notes[j];
        if (LiveNormal(m) && m.value == n.value && m.staveInGroup == n.staveInGroup &&
            m.left < n.right && n.left < m.right)
          ++size;
      }
      *chordSize = std::max(*chordSize, size);
    }
  }
  return result;
}

namespace {

// Ink at (x, y) of a 1-bit image whose rows are (rowWordsMinus1 + 1) 32-bit words; outside the
// image there is none.
struct Bits {
  const uint8_t* image;
  int rowBytes;
  int width;
  int height;
  bool ink(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return (image[int64_t(y) * rowBytes + (x >> 3)] >> (x & 7)) & 1;
  }
};

Bits BitsOf(const uint8_t* image, int rowWordsMinus1) {
  const int rowBytes = (rowWordsMinus1 + 1) * 4;
  return Bits{image, rowBytes, rowBytes * 8, int(readScan.imageInfo.height)};
}

}  // namespace

// Tests the columns near the head's edge from left to right and joins adjacent ones into a line.
// With stepHeight 20 a column needs ink, its own or a direct neighbour's, on 8 rows, and fails
// when 6 rows running have none.
int verticalLines2(const uint8_t* image, int rowWordsMinus1, int x0, int row, int width,
                   int stepHeight, int& offset, int previous, bool rightSide, bool /*neighbour*/,
                   bool firstStep) {
  const Bits b = BitsOf(image, rowWordsMinus1);
  const int k = stepHeight;
  // On the first step a column with less than 0.8 of the height in ink still bounds the line,
  // because the head itself fills some of these rows.
  const double thin = (firstStep ? 0.8 : 0.4) * k;
  const double enough = 0.4 * k;
  // For the band that setTailData passes, 2 x Tailstart x SlightShift wide, both forms give its
  // middle, which is the head's left or right edge.
  const int edge = rightSide ? x0 + width - Tailstart * SlightShift : x0 + Tailstart * SlightShift;
  const int reach = (firstStep ? 2 : 1) * SlightShift;
  const int rowEnd = std::min(row + k, b.height);
  int best = 0;
  bool lastInLine = false, anyLine = false, nearBound = false, farBound = false;
  int nearest = -1;
  for (int i = std::max(x0, 0); i < std::min(x0 + width, b.width); ++i) {
    if (std::abs(i - edge) > reach) continue;
    int black = 0, lineRows = 0, run = 0;
    bool broken = false;
    for (int y = std::max(row, 0); y < rowEnd; ++y) {
      const bool here = b.ink(i, y);
      const bool near = here || b.ink(i - 1, y) || b.ink(i + 1, y);
      black += here;
      lineRows += near;
      run = near ? 0 : run + 1;
      if (run >= 0.3 * k) broken = true;
    }
    best = std::max(best, lineRows);
    // A line may start only within SlightShift of the last bounded offset, but may then widen
    // column by column. A slanting stem can so be followed without a jump to a stroke beside it.
    const bool starts = previous == 65536 || std::abs((i - x0) - previous) <= SlightShift;
    const bool inLine = !broken && lineRows >= enough && (lastInLine || starts);
    // Bounds are judged on the column's own ink, while lineRows borrows from the neighbours, so
    // the pale column beside a thin stroke can belong to the line and bound it at once.
    if (black < thin) {
      if (lastInLine) farBound = true;
      else if (!anyLine) nearBound = true;
    }
    if (inLine) {
      anyLine = true;
      if (nearest < 0 || std::abs(i - edge) < std::abs(nearest - edge)) nearest = i;
    }
    lastInLine = inLine;
  }
  const bool bounded = anyLine && nearBound && farBound;
  // `best` ignores the gap and position tests, so ink that is broken or off the followed line
  // gives 0 instead of -1, and getTail looks once more farther on.
  if (best < enough && !bounded) return -1;
  if (nearest >= 0) offset = nearest - x0;
  if (!anyLine) return 0;
  return bounded ? 1 : 2;
}

// Works in two passes: coarse steps find the column and the first break, then a walk row by row
// finds the length. n counts steps in the first pass and whole gaps after the second.
void getTail(const uint8_t* image, int rowWordsMinus1, int bandX, int startRow, int width,
             int step, int& length, uint16_t& info, const note* /*notes*/, int32_t& /*nNotes*/,
             const stave* /*staves*/, int /*nStaves*/, int /*first*/, int /*noteIndex*/,
             bool neighbour, bool rightSide, bool downward) {
  const Bits b = BitsOf(image, rowWordsMinus1);
  const int d = std::max(step, 1);
  const int dir = downward ? 1 : -1;
  // Offsets counted from the band's outer end: its left column for a left stem, its right column
  // for a right one.
  auto fromOuter = [&](int offset) { return rightSide ? width - offset : offset; };
  auto inside = [&](int y) { return downward ? y < b.height - d : y > 0; };

  int n = 0, sum = 0, summed = 0, f = 0, previous = 65536, fallback = width / 2;
  bool halfSteps = false;
  int y = startRow;
  for (int steps = 0; steps < 126 && inside(y); ++steps) {
    int offset = -1;
    int r = verticalLines2(image, rowWordsMinus1, bandX, y, width, d, offset, previous, rightSide,
                           neighbour, n == 0);
    if (r == -1 && n > 0) break;
    if (r <= 0) {
      // Only the first break is kept, as the steps before it plus one: a line lost in the third
      // step gives f = 3.
      if (f == 0) f = n + 1;
      const int further = y + dir * (halfSteps ? d / 2 : d);
      if (!inside(further)) break;
      y = further;
      offset = -1;
      r = verticalLines2(image, rowWordsMinus1, bandX, y, width, d, offset, previous, rightSide,
                         neighbour, n == 0);
      if (r == 0) break;
    }
    if (r == 2 && n > 0) halfSteps = true;
    ++n;
    if (offset >= 0) {
      // Only bounded lines after the first step steer the walk and enter the average. Without any,
      // the first step's offset serves, or else the middle of the band.
      if (r == 1 && n >= 2) {
        previous = offset;
        sum += fromOuter(offset);
        ++summed;
      }
      if (n == 1) fallback = fromOuter(offset);
    }
    y += dir * d;
  }
  if (f == 0) f = n + 1;
  if (f == 1 && n <= 2) n = 0;
  const int position = std::clamp(summed ? sum / summed : fallback, 0, 255);

  if (n > 0) {
    // Follow the stem row by row to its real end.
    const int column = rightSide ? bandX + width - position : bandX + position;
    const int reach = 2 * smSlightShift;
    // Half a step from the start rows of setTailData lies the head's top (upward) or bottom
    // (downward), and the length counts from there. With gap 20 and top 100, start rows 90 and 110
    // give 100 and 120.
    const int y0 = startRow + d / 2;
    int end = y0, lastWhite = y0, lastBlack = y0;
    int rows = 0, blacks = 0, pendingRows = 0, pendingBlacks = 0;
    for (int yy = y0; std::abs(yy - y0) <= n * d && yy >= 1 && yy <= b.height - 2; yy += dir) {
      bool black = false;
      for (int x = column - reach; x <= column + reach && !black; ++x) black = b.ink(x, yy);
      ++pendingRows;
      pendingBlacks += black;
      if (black) {
        lastBlack = yy;
        // The end moves only where ink has run for more than half a step since the last white row,
        // so specks beyond the stem do not lengthen it.
        if (std::abs(yy - lastWhite) > d / 2) {
          rows += pendingRows;
          blacks += pendingBlacks;
          pendingRows = pendingBlacks = 0;
          end = yy;
        }
      } else {
        lastWhite = yy;
        if ((yy - lastBlack) * dir > 3 * d / 4) break;
      }
      // One step out, ink on less than 0.8 of the counted rows marks the stem as broken from the
      // start, whatever the first pass found.
      if (std::abs(yy - y0) == d && (blacks == 0 || blacks < 0.8 * rows)) f = 1;
    }
    // Counts half steps and rounds to whole ones, a half going up: with d = 20, 50 rows give 5,
    // then 6 / 2 = 3, while 49 rows give 4, so 2.
    n = std::abs(end - y0) * 2 / d;
    if (n % 2) ++n;
    n /= 2;
    // With d = 20 a stem needs at least 18 counted rows and 18 inked ones, and ink on at least
    // half of the rows.
    if (rows < d - d / 8 || 2 * blacks < rows || blacks < d - d / 8) n = 0;
  }
  if (n < f - 1) f = n + 1;
  length = n;
  info = uint16_t(position | (std::min(f, 255) << 8));
}

void setTailData(const uint8_t* image, int rowWordsMinus1, note* notes, int32_t& nNotes, int first,
                 const stave* staves, int nStaves, int staveIndex, int from, float halfGap) {
  for (int i = from; i < nNotes; ++i) {
    note& n = notes[i];
    if (n.dodgy > 5 || (n.value >= kValueBreve && n.value <= 14) || n.value > kValueStemAccepted)
      continue;
    if (g_UseVendrelStems && n.trust > 99 && n.value != kValueSemibreve) continue;
    const int s = getStavefromGroup(staves, nStaves, first, n.staveInGroup);
    // The tolerances are global, so they must be set before the bands are laid out and getTail
    // runs. After the loop they stay as set for the last head measured.
    setSlightShift(staves, s >= 0 ? s : staveIndex);
    const int g = int(halfGap * 2), h = int(halfGap), T = n.top;
    const int ss = SlightShift;

    bool leftNeighbour = false, rightNeighbour = false;
    if (n.value < kValueMinim || n.value == kValueStemAccepted) {
      auto headThere = [&](int x0, int x1) {
        const int v = noteinXY(notes, &nNotes, staves, nStaves, first, x0, x1, T - g,
                               T + int(4 * halfGap), i);
        return v >= 0 && v < kValueMinim;
      };
      leftNeighbour = headThere(n.left - g, n.left - 2 * ss);
      rightNeighbour = headThere(n.right + 2 * ss, n.right + g);
    }

    const int width = 2 * Tailstart * ss;
    const int leftBand = n.left - Tailstart * ss, rightBand = n.right - Tailstart * ss;
    // Up-left, up-right, down-left, down-right. The note record is packed, so its fields are
    // written by value, never through references.
    int lengths[4];
    uint16_t infos[4];
    for (int k = 0; k < 4; ++k) {
      const bool right = k & 1, down = k >= 2;
      int length = 0;
      uint16_t info = 0;
      getTail(image, rowWordsMinus1, right ? rightBand : leftBand, down ? T + h : T - h, width, g,
              length, info, notes, nNotes, staves, nStaves, first, i,
              right ? rightNeighbour : leftNeighbour, right, down);
      // A line this close to the band's outer end stands too far from the head's edge to be its
      // stem. The position word is stored all the same.
      if ((info & 0xFF) < 2 * ss) length = 0;
      lengths[k] = length;
      infos[k] = info;
      if (length > 0 && readDraw.load(std::memory_order_relaxed) && g_ReadViewDrawRect) {
        const int x = StemColumn(n, right, info);
        if (down) g_ReadViewDrawRect(x, T + g, x + 1, T + g + length * g, 1);
        else g_ReadViewDrawRect(x, T - length * g, x + 1, T, 1);
      }
    }
    n.stemUpLeft = int16_t(lengths[0]);
    n.stemUpRight = int16_t(lengths[1]);
    n.stemDownLeft = int16_t(lengths[2]);
    n.stemDownRight = int16_t(lengths[3]);
    n.stemUpLeftInfo = infos[0];
    n.stemUpRightInfo = infos[1];
    n.stemDownLeftInfo = infos[2];
    n.stemDownRightInfo = infos[3];
  }
}

// An offset equal to Tailstart x SlightShift lies exactly on the head's edge; smaller ones lie
// outside the head, larger ones inside.
int StemColumn(const note& n, bool rightSide, uint16_t info) {
  const int reach = Tailstart * SlightShift, offset = info & 0xFF;
  return rightSide ? n.right + reach - offset : n.left - reach + offset;
}

void calcDisps(note* notes, int from, int32_t& nNotes) {
  for (int i = std::max(from, 0); i < nNotes; ++i) notes[i].displacement = 0;
}

bool nogap(const uint8_t* image, int rowWordsMinus1, int x0, int x1, int r0, int r1) {
  const Bits b = BitsOf(image, rowWordsMinus1);
  int unfilled = 0;
  bool filled = false;
  for (int y = r0; y <= r1; ++y) {
    int black = 0;
    for (int x = x0; x < x1; ++x) black += b.ink(x, y);
    // Of 16 columns 3 must be black; with fewer than 8 columns a single black pixel fills the row.
    filled = black > (x1 - x0) / 8;
    if (!filled) ++unfilled;
  }
  // Rows 0 to 16 may hold two unfilled rows, not three. An empty row range gives false.
  if (unfilled > (r1 - r0) / 8) return false;
  return filled;
}
