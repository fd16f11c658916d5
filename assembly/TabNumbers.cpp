// Fret numbers read off the lines of a tab stave: each number is cut out of the page, the stave
// line is removed from the copy, and the character recogniser reads its digits.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assembly/NoteValues.h"
#include "assembly/Tablature.h"
#include "platform/Choices.h"
#include "platform/Msgs.h"
#include "reading/NoteStore.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "records/ReadingSession.h"

namespace {

// Walks the lines of a tab stave from left to right until ink turns up outside the band the line
// itself fills, then tries to read a number there. scanRight proposes up to two right edges,
// readCandidate turns one of them into a box, a cleaned copy and a recognised character,
// ReadTabNumber joins at most two characters into a value, and FindTabNumbers stores it and
// chooses the column to go on from. The tolerances SlightShift and smSlightShift are shared state
// used throughout: FindTabNumbers sets them for its stave first, and ReadTabNumber relies on them
// being set already.
constexpr int kNoMemoryMessage = 458;
constexpr int kTabHeadOrigin = 6;
constexpr int kTabVoice = 2;
constexpr size_t kMaxStreak = 1024;

// The 1-bit page: a set bit is ink, column x is bit x mod 8 of byte x / 8 of its row.
struct Bits {
  const uint8_t* bits;
  int rowBytes;
  int width;
  int height;
  // Points off the page count as white, so the edge and row searches may probe past the borders
  // without checks of their own.
  bool ink(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return (bits[size_t(y) * size_t(rowBytes) + size_t(x / 8)] >> (x % 8)) & 1;
  }
  bool inkInRow(int y, int x0, int x1) const {
    for (int x = x0; x < x1; ++x)
      if (ink(x, y)) return true;
    return false;
  }
};

// Rows are padded to whole bytes, so the image width wins when it is known: 128 bytes hold 1024
// columns, but an image 1000 wide is read only up to column 999. Without a known width the whole
// row counts.
int pageWidth(int rowBytes) {
  const int bitsWide = rowBytes * 8;
  return readScan.imageInfo.width > 0 ? std::min(readScan.imageInfo.width, bitsWide) : bitsWide;
}

// The reading of one number: the stave, its line and the page.
struct NumberReader {
  // Outside notehead mode, line is the index of a stave line counted from the top. In notehead
  // mode it is a stave position, and the number is centred on position line + 1.
  Bits page;
  const stave* staves;
  int nStaves;
  int k;
  int line;
  bool notehead;
  float gh;
  // Must be at least 1, because scanRight advances its row loop by it; ReadTabNumber clamps it.
  int yStep;
  int thickness;
  int headX;  // notehead mode: where the positions are taken

  // Outside notehead mode the height follows the line from column to column, so a sloping or bent
  // stave is tracked; in notehead mode c is ignored and one height serves the whole reading.
  double lineY(int c) const {
    if (notehead) return GetNHStaveYL(staves, nStaves, k, headX, line + 1, &readScan);
    return staves[k].top + GetStaveYL(staves, k, line, c, &readScan);
  }
  // Taken at headX in both modes, so the limits for ink running off the stave don't shift with the
  // edge being tried.
  double outerLineY(bool bottomLine) const {
    if (notehead) return GetNHStaveYL(staves, nStaves, k, headX, bottomLine ? 20 : 12, &readScan);
    const int l = bottomLine ? staves[k].lines - 1 : 0;
    return staves[k].top + GetStaveYL(staves, k, l, headX, &readScan);
  }
  // Both ends of the band belong to the line: with ly 100 and thickness 3, rows 97 to 103 are line
  // ink and only 96 and above or 104 and below count as digit ink.
  bool offBand(int y, double ly) const { return y < ly - thickness || y > ly + thickness; }
};

// right and bottom are exclusive: the box covers columns left to right - 1 and rows top to bottom
// - 1.
struct Digit {
  char16_t ch = 0;
  int left = 0, right = 0, top = 0, bottom = 0;
};

// Best column of [from, to] (walked in the given direction) for an edge: the fewest black pixels
// in [top0, bottom0); the first found wins ties, and a column holding no more than the line
// stops the search. -1 when no column lies on the page.
int edgeColumn(const NumberReader& r, int from, int to, int step, int top0, int bottom0, double bandY) {
  int best = -1, fewest = INT_MAX;
  for (int c = from; step > 0 ? c <= to : c >= to; c += step) {
    if (c < 0 || c >= r.page.width) continue;
    int black = 0, outside = 0;
    for (int y = top0; y < bottom0; ++y) {
      if (!r.page.ink(c, y)) continue;
      ++black;
      if (r.offBand(y, bandY)) ++outside;
    }
    if (black < fewest) {
      fewest = black;
      best = c;
    }
    // A column with nothing but the line's crossing is as good as white, so the walk ends at the
    // nearest such column. Going on could find an emptier column that lies beyond a neighbouring
    // character.
    if (black <= r.thickness + 1 && outside == 0) break;
  }
  return best;
}

// Black rows running from row y of column c upwards (up) or downwards, y included.
int runFrom(const std::vector<uint8_t>& cut, int rowLength, int rows, int c, int y, bool up) {
  int n = 0;
  for (int yy = y; yy >= 0 && yy < rows; yy += up ? -1 : 1) {
    if (!((cut[size_t(yy) * size_t(rowLength) + size_t(c / 8)] >> (c % 8)) & 1)) break;
    ++n;
  }
  return n;
}

// Removes the stave line from the cut-out where it runs thin between the digit's strokes.
void removeLine(const NumberReader& r, std::vector<uint8_t>& cut, int rowLength, int rows,
                int firstCol, int lastCol, int pageFirstCol, int cutTop) {
  // Column c here is a bit position within the copy, not a page column; pageFirstCol + c gives the
  // page column.
  auto ink = [&](int c, int y) {
    if (c < 0 || c >= rowLength * 8 || y < 0 || y >= rows) return false;
    return ((cut[size_t(y) * size_t(rowLength) + size_t(c / 8)] >> (c % 8)) & 1) != 0;
  };
  auto run = [&](int c, int y, bool up) {
    return c < 0 || c >= rowLength * 8 ? 0 : runFrom(cut, rowLength, rows, c, y, up);
  };
  struct Run {
    int c, above, below;  // the first white rows above and below the line's run
  };
  std::vector<Run> streak;
  // A run shorter than this is no more than the line and a little tolerance; a longer one is a
  // stroke of the digit.
  const int T = r.thickness + SlightShift;
  // Pixels are cleared only once a streak is over, so columns inside it are still measured against
  // neighbours that have their ink. A short streak in the middle of the digit is kept, since it
  // may be part of a stroke; one that touches the first or last column is cleared whatever its
  // length.
  auto endStreak = [&](bool atEnd) {
    if (streak.empty()) return;
    if (int(streak.size()) > (lastCol - firstCol) / 5 || atEnd || streak.front().c == firstCol)
      for (const Run& s : streak)
        for (int y = s.above + 1; y < s.below; ++y)
          cut[size_t(y) * size_t(rowLength) + size_t(s.c / 8)] &= uint8_t(~(1u << (s.c % 8)));
    streak.clear();
  };
  for (int c = firstCol; c < lastCol; ++c) {
    const int ly = std::clamp(int(r.lineY(pageFirstCol + c)) - cutTop, 0, rows - 1);
    int y = -1;
    if (ink(c, ly)) y = ly;
    // The computed height may miss the line by a few rows, so the nearest ink is looked for,
    // trying the row above before the row below at each distance.
    for (int d = 1; y < 0 && d < SlightShift; ++d) {
      if (ink(c, ly - d)) y = ly - d;
      else if (ink(c, ly + d)) y = ly + d;
    }
    bool removable = false;
    Run s{c, 0, 0};
    if (y >= 0) {
      s.above = y - runFrom(cut, rowLength, rows, c, y, true);
      s.below = y + runFrom(cut, rowLength, rows, c, y, false);
      const int black = s.below - s.above - 1;
      const int upLeft = run(c - smSlightShift, y, true), downLeft = run(c - smSlightShift, y, false);
      const int upRight = run(c + smSlightShift, y, true), downRight = run(c + smSlightShift, y, false);
      // A thin run is still kept when a stroke passes through it diagonally. Such a stroke shows
      // long runs up on one side and down on the other, so each diagonal needs at least one short
      // end before the column may go.
      removable = black <= r.thickness + smSlightShift && (downRight < T || upLeft < T) &&
                  (downLeft < T || upRight < T);
    }
    if (!removable) {
      endStreak(false);
      continue;
    }
    if (streak.size() < kMaxStreak) streak.push_back(s);  // longer streaks are cut
    if (c == lastCol - 1) endStreak(true);
  }
}

// Step 1: the right edges of the digit starting right of column x, and the window the digit's
// columns span. False when the window left the page.
struct RightScan {
  int R0, C1, top0, bottom0;
  double bandY;
};
RightScan scanRight(const NumberReader& r, int x, int yTop, int yBottom) {
  RightScan s{0, -1, yTop, yBottom, r.lineY(x)};
  int plain = 0, c = x;
  for (int w = 1;; ++w) {
    c = x + w;
    if (c >= r.staves[r.k].right || w >= 2 * r.gh) break;
    if (c < 0 || c >= r.page.width) continue;
    const double ly = r.lineY(c);
    const int wTop = int(ly - r.gh), wBottom = int(ly + r.gh);
    if (wTop < 0 || wBottom >= r.page.height) break;
    s.top0 = std::min(s.top0, wTop);
    s.bottom0 = std::max(s.bottom0, wBottom);
    s.bandY = ly;
    bool anyInk = false, digitInk = false;
    // The window follows the line at each column, and rows are sampled every yStep; one sample
    // outside the line's band is enough to make this a digit column.
    for (int y = wTop; y < wBottom && !digitInk; y += r.yStep) {
      if (!r.page.ink(c, y)) continue;
      anyInk = true;
      digitInk = r.offBand(y, ly);
    }
    if (digitInk) {
      plain = 0;
      continue;
    }
    // C1 keeps the first column without digit ink, while the scan goes on in case the digit has a
    // gap. With gh 8, digit ink at x + 1 to x + 5, bare line at x + 6 and x + 7, ink again at x +
    // 8 to x + 10 and white at x + 11 give C1 = x + 6 and R0 = x + 11.
    if (s.C1 < 0) s.C1 = c;
    if (!anyInk) break;
    if (++plain >= r.gh / 2) break;
  }
  // Steps back over the bare line columns at the end, which belong to no digit.
  s.R0 = c - plain;
  if (s.C1 < 0) s.C1 = s.R0;
  return s;
}

enum class Candidate { Accepted, Rejected, NoMemory };

// Steps 3 to 12 for one candidate right edge: the digit's box, its cut-out without the line, and
// the recogniser's answer.
Candidate readCandidate(const NumberReader& r, int x, const RightScan& s, int cand, int right,
                        Digit& d, bool& narrow, int& bestCertainty) {
  const int Z = s.bottom0 - s.top0, Z3 = Z / 3, Z4 = Z / 4, Z6 = Z / 6;
  const int top0 = s.top0, bottom0 = s.bottom0;
  // 3. Left edge.
  const int reach = cand == 0 ? SlightShift : Z3;
  // Walks leftwards and takes the column after the emptiest one as the first of the box. The wide
  // candidate searches only close to x, the narrow one up to a third of the window's height to
  // either side.
  const int leftCol = edgeColumn(r, std::min(right - 1, x + reach), x - reach + 1, -1, top0, bottom0, s.bandY);
  const int left = leftCol >= 0 ? leftCol + 1 : x + 1;
  // 4. Right edge.
  const int rightCol = edgeColumn(r, std::max(left - 1 + 2, right - Z3), right + Z3 - 1, 1, top0, bottom0, s.bandY);
  if (rightCol >= 0) right = rightCol;
  // 5. Does the line run through the number?
  bool lineThrough = true;
  // The line has to show, within one row, in every column from gh left of the box to gh right of
  // it. A single gap means it was already broken around the number, and nothing is removed from
  // the copy.
  for (int c = std::max(0, left - int(r.gh)); c < std::min(r.page.width, right + int(r.gh)); ++c) {
    const int ly = std::clamp(int(r.lineY(c)), 0, std::max(0, r.page.height - 1));
    if (!r.page.ink(c, ly) && !r.page.ink(c, ly - 1) && !r.page.ink(c, ly + 1)) {
      lineThrough = false;
      break;
    }
  }
  // Greatest distance of the row's ink from the centre column, -1 for a white row.
  const int centre = (left + right) / 2;
  auto spread = [&](int y) {
    int far = -1;
    for (int c = left; c < right; ++c)
      if (r.page.ink(c, y)) far = std::max(far, std::abs(c - centre));
    return far;
  };
  // 6. Top edge.
  int topRow = top0, best = INT_MAX;
  bool white = false;
  // The lowest white row in the range wins, since later ones overwrite topRow, and the box starts
  // just below it. Without a white row the box starts at the row whose ink stays closest to the
  // centre, the lower one on a tie.
  for (int y = std::min(bottom0 - 1, top0 - Z4); y < top0 + Z4; ++y) {
    if (y < 0 || y >= r.page.height) continue;
    const int far = spread(y);
    if (far < 0) {
      topRow = y;
      white = true;
    } else if (!white && y >= top0 - Z6 && y < top0 + Z6 && far <= best) {
      best = far;
      topRow = y;
    }
  }
  int top = white ? topRow + 1 : topRow;
  narrow = !white && right - left <= 2 * r.thickness;
  // 7. Bottom edge.
  int bottomRow = bottom0;
  best = INT_MAX;
  white = false;
  // Unlike the top search, this one stops at the first white row, so ink below the number is not
  // drawn into the box.
  for (int y = std::max(top + 1, bottom0 - Z4); y < bottom0 + Z4 && !white; ++y) {
    if (y < 0 || y >= r.page.height) continue;
    const int far = spread(y);
    if (far < 0) {
      bottomRow = y;
      white = true;
    } else if (y >= bottom0 - Z6 && y < bottom0 + Z6 && far < best) {
      best = far;
      bottomRow = y;
    }
  }
  int bottom = bottomRow;
  if (!white) {
    bottom = bottomRow + 1;
    if (right - left <= 2 * r.thickness) narrow = true;
  }
  // 8. Shape.
  const double ly = r.notehead ? r.lineY(x) : r.lineY(right);
  if (!(left < right && top < bottom)) return Candidate::Rejected;
  // The number must straddle its line: with gh 8 and ly 100, top may be at most 96 and bottom at
  // least 104, and the height must exceed 10, so a box that just meets both limits is still too
  // low.
  if (top > ly - r.gh / 2 || bottom < ly + r.gh / 2 || bottom - top <= 1.25 * r.gh) return Candidate::Rejected;
  // 9. Ink running on beyond the box.
  const int downLimit = std::min(int(r.outerLineY(true) + 1.5 * r.gh), r.page.height);
  // Follows unbroken ink down from the box. Going on for SlightShift rows marks it narrow;
  // reaching one and a half gh below the outer line rejects it, as a stroke that leaves the stave
  // is no digit.
  for (int y = bottom; y < r.page.height && r.page.inkInRow(y, left, right); ++y) {
    if (y >= std::min(bottom + SlightShift, r.page.height)) narrow = true;
    if (y >= downLimit) return Candidate::Rejected;
  }
  const int upLimit = std::max(int(r.outerLineY(false) - 1.5 * r.gh), 0);
  for (int y = top - 1; y >= 0 && r.page.inkInRow(y, left, right); --y) {
    if (y <= std::max(top - SlightShift, 0)) narrow = true;
    if (y <= upLimit) return Candidate::Rejected;
  }
  // 10. The cut-out: rows top - 1 to bottom, the bytes of columns left - 1 to right.
  const int firstByte = (left - 1) >> 3, lastByte = right >> 3;
  // Rounded up to a multiple of 32 bytes: a span of 5 bytes gives 32, and the recogniser gets the
  // row length as words less one, here 7.
  const int rowLength = (lastByte - firstByte) / 32 * 32 + 32;
  const int rows = bottom - top + 2;
  const int cutTop = top - 1;
  std::vector<uint8_t> cut;
  try {
    cut.assign(size_t(rowLength) * size_t(rows), 0);
  } catch (const std::bad_alloc&) {
    return Candidate::NoMemory;
  }
  for (int y = 0; y < rows; ++y) {
    const int py = cutTop + y;
    if (py < 0 || py >= r.page.height) continue;
    // Whole bytes are copied, so ink of neighbours can come along at the sides; firstCol and
    // lastCol tell the later steps which columns are the digit's. Bytes and rows off the page stay
    // white.
    for (int b = firstByte; b <= lastByte; ++b) {
      if (b < 0 || b >= r.page.rowBytes) continue;
      cut[size_t(y) * size_t(rowLength) + size_t(b - firstByte)] =
          r.page.bits[size_t(py) * size_t(r.page.rowBytes) + size_t(b)];
    }
  }
  // Turns page columns into columns of the copy: left 21 gives firstByte 2 and firstCol 5, and 2 *
  // 8 + 5 is 21 again.
  const int firstCol = ((left - 1) & 7) + 1, lastCol = firstCol + right - left;
  // 11. The line comes out where it runs thin.
  if (lineThrough) removeLine(r, cut, rowLength, rows, firstCol, lastCol, firstByte * 8, cutTop);
  // 12. Recognition.
  char16_t read[8] = {};
  const int certainty = ocrBlockNew(cut.data(), rowLength / 4 - 1, rows, firstCol, 1, lastCol, rows - 1,
                                    read, lineThrough, cand == 0);
  bestCertainty = std::max(bestCertainty, certainty);
  if (certainty <= 89) return Candidate::Rejected;
  d.ch = read[0];
  d.left = left;
  d.right = right;
  d.top = top;
  d.bottom = bottom;
  return Candidate::Accepted;
}

}  // namespace

// Returns 0 both for fret 0 and for no number, so callers must test certainty, which is 100 on
// success and 0 otherwise. The box outputs other than right are set only on success; right is also
// set on failure, to the last edge tried, so that the caller can move past the ink.
int ReadTabNumber(const uint8_t* pageBits, int x, int yTop, int yBottom, float halfGap, int rowBytes,
                  const stave* staves, int nStaves, int k, int line, int yStep, int& top,
                  int& bottom, int& left, int& right, int& certainty, int secondStep,
                  bool notehead) {
  certainty = 0;
  right = x;
  NumberReader r{{pageBits, rowBytes, pageWidth(rowBytes), readScan.imageInfo.height},
                 staves, nStaves, k, line, notehead, halfGap, std::max(1, yStep),
                 staves[k].thickness, x};
  if (notehead) {
    const double a = GetNHStaveYL(staves, nStaves, k, x, line, &readScan);
    const double b = GetNHStaveYL(staves, nStaves, k, x, line + 2, &readScan);
    yTop = int(std::min(a, b));
    yBottom = int(std::max(a, b));
  }
  Digit digits[2];
  int count = 0, bestCertainty = 0;
  bool cross = false;
  int start = x;
  for (int slot = 0; slot < 2; ++slot) {
    const RightScan s = scanRight(r, start, yTop, yBottom);
    bool accepted = false, narrow = false;
    Digit d;
    // Outside notehead mode the wide edge R0 is tried before the narrow C1, so that a digit with a
    // gap is not cut short. The second digit goes straight to C1, as does a first digit whose
    // edges agree.
    for (int cand = 0; cand < (notehead ? 1 : 2) && !accepted; ++cand) {
      if (cand == 0 && (slot == 1 || s.R0 == s.C1)) continue;
      const int edge = cand == 0 ? s.R0 : s.C1;
      right = edge;
      if (edge - start < r.thickness) continue;
      const Candidate c = readCandidate(r, start, s, cand, edge, d, narrow, bestCertainty);
      if (c == Candidate::NoMemory) {
        Msgs_Report(0, kNoMemoryMessage);
        certainty = 0;
        return 0;
      }
      accepted = c == Candidate::Accepted;
    }
    if (!accepted) break;
    // 13. The character read.
    if (d.ch == u'I') {
      // In the second slot this break drops only the doubtful stroke; the first digit still stands
      // as the number.
      if (narrow) break;
      d.ch = u'1';
    }
    // A cross counts only as the first character. After a digit it ends the number and is left
    // out.
    if (d.ch == u'x' || d.ch == u'X') {
      if (slot == 0) {
        digits[count++] = d;
        cross = true;
      }
      break;
    }
    digits[count++] = d;
    right = d.right;
    // Values above 31 are refused in the end, so only 1, 2 or 3 can begin a two-digit number.
    if (notehead) break;
    // 14. A 1, 2 or 3 may have a second digit close to its right.
    if (d.ch < u'1' || d.ch > u'3' || slot == 1) break;
    const double ly = r.lineY(d.right);
    bool clean = false;
    int next = -1;
    // The second digit must start within gh of the first and after at least one column free of
    // digit ink; otherwise the ink is taken as the rest of the first digit.
    for (int c = d.right + smSlightShift; c < std::min(r.page.width, int(d.right + r.gh)) && next < 0;
         c += std::max(1, smSlightShift)) {
      const int y0 = int(ly - r.gh), y1 = int(ly + r.gh);
      if (y0 < 0 || y1 >= r.page.height) break;
      bool ink = false;
      for (int y = y0; y <= y1 && !ink; y += std::max(1, secondStep))
        ink = r.page.ink(c, y) && r.offBand(y, ly);
      if (!ink) clean = true;
      else if (clean) next = c;
    }
    if (next < 0) break;
    start = next;
  }
  // 15. The number.
  if (count == 0 || bestCertainty <= 89) return 0;
  int value = 0;
  if (cross) {
    value = kTabCross;
  } else {
    for (int i = 0; i < count; ++i) {
      // One character that is not a digit discards the whole number, even when the other was read
      // well.
      if (digits[i].ch < u'0' || digits[i].ch > u'9') return 0;
      value = value * 10 + (digits[i].ch - u'0');
    }
    // Digits 1 and 2 give 12, while 3 and 5 give 35 and are refused with certainty still 0.
    if (value > 31) return 0;
  }
  left = digits[0].left;
  right = digits[0].right;
  top = digits[0].top;
  bottom = digits[0].bottom;
  for (int i = 1; i < count; ++i) {
    left = std::min(left, digits[i].left);
    right = std::max(right, digits[i].right);
    top = std::min(top, digits[i].top);
    bottom = std::max(bottom, digits[i].bottom);
  }
  certainty = 100;
  return value;
}

bool FindTabNumbers(const uint8_t* page, int rowWordsMinus1, int lastRow, stave* staves,
                    int& nStaves, int k, note* notes, int32_t& nNotes, int staveInGroup, int) {
  // Has to come first: the row and column steps below are worked out from the tolerances it sets.
  setSlightShift(staves, k);
  const stave& st = staves[k];
  const double gap = calcStaveGapDbl(staves, nStaves, k, &readScan);
  const float halfGap = float(gap / 2);
  const int yStep = std::max(1, readSession.Accuracy == 1 ? SlightShift : smSlightShift);
  const int step = std::max(1, smSlightShift);
  const int rowBytes = 4 * (rowWordsMinus1 + 1);
  const Bits bits{page, rowBytes, pageWidth(rowBytes), lastRow + 1};
  for (int L = 0; L < st.lines; ++L) {
    for (int x = st.left; x < st.right;) {
      // Returning false here stops the reading early; numbers already added to notes stay there.
      if (!MTcheck(1)) {
        updateGreyBlocks(-1);
        return false;
      }
      if (x < 0 || x >= bits.width) {
        x += step;
        continue;
      }
      const double ly = st.top + GetStaveYL(staves, k, L, x, &readScan);
      const int wTop = int(ly - halfGap), wBottom = int(ly + halfGap);
      // Once the window leaves the page, the rest of this line is given up and the next line
      // starts again from the left edge of the stave.
      if (wBottom >= lastRow || wTop < 0) break;
      bool found = false;
      for (int y = wTop; y <= wBottom && !found; y += yStep)
        found = bits.ink(x, y) && (y < ly - st.thickness || y > ly + st.thickness);
      if (!found) {
        x += step;
        continue;
      }
      int top = 0, bottom = 0, left = 0, right = 0, certainty = 0;
      // Starts slightly left of the column where ink was found, because the scan moves in steps
      // and may have passed the digit's first column.
      const int value = ReadTabNumber(page, x - smSlightShift + 1, wTop, wBottom, halfGap, rowBytes,
                                      staves, nStaves, k, L, yStep, top, bottom, left, right,
                                      certainty, SlightShift, false);
      int next = right + 1 + step;
      if (certainty > 0) {
        // After a number the scan jumps half a gap further, clear of its last strokes. A cross is
        // skipped in the same way but makes no note.
        next = right + int(gap / 2) + step;
        if (value != kTabCross) {
          // The note store holds 4096 numbers; later ones are not stored.
          if (note* n = newNote(notes, &nNotes)) {
            n->left = int16_t(left);
            n->right = int16_t(right);
            n->top = int16_t(top);
            n->bottom = int16_t(bottom);
            n->displacement = kTabVoice;
            // Lines are scanned from the top but stored from the bottom: on six lines the top one,
            // L = 0, is stored as 5 and the lowest as 0.
            n->linePos = int16_t(st.lines - 1 - L);
            n->value = kValueStemAccepted;
            n->staveInGroup = int16_t(staveInGroup);
            n->certainty = int16_t(certainty);
            n->trust = kTabHeadOrigin;
            n->staveTop = int16_t(st.top + GetStaveY(staves, k, left, &readScan));
            n->gap = int16_t(gap);
            n->tabExtra = uint8_t(value);
            if (readDraw.load() && g_ReadViewDrawRect)
              g_ReadViewDrawRect(left, top, right, bottom, certainty > 92 ? certainty - 93 : 0);
          }
        }
      }
      // Never back: a box that ends left of the scan would read the same ink again.
      x = std::max(next, x + step);
    }
  }
  updateGreyBlocks(-1);
  return true;
}
