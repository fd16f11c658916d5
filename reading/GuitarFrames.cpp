/*
 * Reads a chord diagram by measuring ink in the page bitmap. readGuitarFrame first finds five fret
 * lines, and these give the left and right edges, hence the string spacing that scales the later
 * search windows. For each string it then compares the ink in the four fret spaces and, if no
 * space holds a wide enough mark, looks for a cross above the top line. The number beside the
 * diagram is read last. Page size and resolution come from the shared readScan, so the bitmap
 * passed in must be that page.
 */
#include "reading/GuitarFrames.h"

#include <algorithm>
#include <cstring>

#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "reading/TextBlockOcr.h"
#include "reading/TextRegions.h"
#include "records/PageRecord.h"

namespace {

constexpr int kFretLines = 5;
constexpr int kStrings = 6;
constexpr int kMaxOutlines = 16;

struct PageBits {
  const uint8_t* bits;
  int rowBytes;
  int W, H;
  // Pixels off the page count as white, so callers may probe past the edges. The lowest bit of a
  // byte is its leftmost pixel.
  bool Ink(int x, int y) const {
    if (x < 0 || y < 0 || x >= W || y >= H) return false;
    return (bits[size_t(y) * size_t(rowBytes) + size_t(x / 8)] >> (x % 8)) & 1;
  }
};

PageBits PageOf(const uint8_t* bitmap, int rowBytes) {
  // The width is capped at the bits a row holds, so that no column read runs into the next row.
  return {bitmap, rowBytes, std::min(int(readScan.imageInfo.width), rowBytes * 8), int(readScan.imageInfo.height)};
}

struct FretLine {
  int y, left, right;
};

// A column continues a line at row y when it has ink within smSlightShift rows of y (rows kept in
// the box).
bool ColumnContinues(const PageBits& p, int x, int y, int top, int bottom) {
  for (int r = std::max(top, y - smSlightShift); r <= std::min(bottom, y + smSlightShift); ++r)
    if (p.Ink(x, r)) return true;
  return false;
}

// Length of the line traced right from (x, y): the columns traced less the closing empty run.
int TraceRight(const PageBits& p, int x, int y, int top, int right, int bottom) {
  // With smSlightShift 2, ten inked columns followed by three empty ones stop the trace at 13
  // columns, and 13 - 3 returns 10. Shorter gaps are bridged and stay counted in the length.
  int traced = 0, empty = 0;
  for (int c = x; c <= right; ++c) {
    ++traced;
    if (ColumnContinues(p, c, y, top, bottom)) {
      empty = 0;
    } else if (++empty > smSlightShift) {
      break;
    }
  }
  return traced - empty;
}

// Step 1: the five longest horizontal lines, each at least tol rows from those found before.
bool FindFretLines(const PageBits& p, const int16_t box[4], int tol, int minLength, FretLine* lines) {
  const int left = std::max(0, int(box[0])), top = std::max(0, int(box[1]));
  const int right = std::min(p.W - 1, int(box[2])), bottom = std::min(p.H - 1, int(box[3]));
  for (int pass = 0; pass < kFretLines; ++pass) {
    FretLine best{-1, 0, 0};
    // A line must be strictly longer than minLength to count; between equal lengths the topmost,
    // then leftmost, wins.
    int bestLength = minLength;
    for (int y = top; y <= bottom; ++y) {
      bool near = false;
      // Rows close to a line already taken are skipped; otherwise the next pass would pick the
      // same thick line again one row lower.
      for (int k = 0; k < pass; ++k) near = near || std::abs(y - lines[k].y) <= tol;
      if (near) continue;
      for (int x = left; x <= right; ++x) {
        if (!p.Ink(x, y)) continue;
        const int length = TraceRight(p, x, y, top, right, bottom);
        if (length > bestLength) {
          bestLength = length;
          best = {y, x, x + length - 1};
        }
      }
    }
    if (best.y < 0) return false;
    lines[pass] = best;
  }
  // The passes find lines by length, but the caller measures the spaces between neighbours, so
  // they must run top to bottom.
  std::sort(lines, lines + kFretLines, [](const FretLine& a, const FretLine& b) { return a.y < b.y; });
  return true;
}

// Step 3.1 for one fret space: its density of ink in the band and the most ink in one row of its
// middle third.
struct SpaceInk {
  double density = 0;
  int black = 0;
  int middleRow = 0;
};
SpaceInk MeasureSpace(const PageBits& p, int x0, int x1, int yTop, int yBottom) {
  SpaceInk s;
  int looked = 0;
  const int height = yBottom - yTop;
  // For a space 30 rows high the middle third runs from row 10 to row 20 below the upper line.
  const int midTop = yTop + height / 3, midBottom = yTop + 2 * height / 3;
  // The rows of the two fret lines themselves are left out; only a line's extra thickness can
  // still add ink here.
  for (int y = yTop + 1; y < yBottom; ++y) {
    int row = 0;
    for (int x = x0; x < x1; ++x) {
      ++looked;
      if (p.Ink(x, y)) ++row;
    }
    s.black += row;
    if (y >= midTop && y <= midBottom) s.middleRow = std::max(s.middleRow, row);
  }
  s.density = looked > 0 ? double(s.black) / looked : 0.0;
  return s;
}

// Step 3.4: a cross above string centre xc.
bool CrossAbove(const uint8_t* bitmap, int rowWordsMinus1, const PageBits& p, float xc, float sp, int topY) {
  cord outlines[kMaxOutlines];
  // The window reaches one string spacing to either side and two spacings up, ending on the row
  // above the top fret line.
  const int n = findObjectOutls(bitmap, rowWordsMinus1, outlines, kMaxOutlines, int(xc - sp), int(topY - 2 * sp),
                                int(xc + sp), topY - 1);
  for (int i = 0; i < n; ++i) {
    const cord& o = outlines[i];
    const int w = o.right - o.left, h = o.bottom - o.top;
    // Drops specks, and keeps the width above zero for the division below.
    if (w <= 2 * SlightShift || h <= 2 * SlightShift) continue;
    const double ratio = double(h) / w;
    if (ratio < 0.6 || ratio > 1.66) continue;
    if (areaContainsCross(bitmap, p.rowBytes, o)) return true;
  }
  return false;
}

// Step 4: the base-fret number right of the diagram; 0 when none is read.
int ReadBaseFret(const uint8_t* bitmap, int rowWordsMinus1, const PageBits& p, int right, float sp, int topY) {
  cord outlines[kMaxOutlines];
  const int n = findObjectOutls(bitmap, rowWordsMinus1, outlines, kMaxOutlines, right + smSlightShift,
                                int(topY - sp), int(right + 6 * sp), int(topY + 2 * sp));
  // The digits must be met from left to right, since the first one accepted decides whether a
  // second is looked for.
  std::stable_sort(outlines, outlines + n, [](const cord& a, const cord& b) { return a.left < b.left; });
  int number = 0;
  bool first = true;
  for (int i = 0; i < n; ++i) {
    const cord& o = outlines[i];
    const int w = o.right - o.left, h = o.bottom - o.top;
    if (h <= 2 * SlightShift || w <= 0 || double(h) / w < 0.4) continue;
    char16_t read[8] = {};
    // Only results scoring above 99 are used; a rejected outline is passed over and does not end
    // the number.
    if (ocrBlockNew(bitmap, rowWordsMinus1, p.H, o.left, o.top, o.right, o.bottom, read, false, false) <= 99)
      continue;
    const char16_t c = read[0];
    if (first) {
      if (c < u'0' || c > u'9') continue;  // the first counted character must be a digit
      number = c - u'0';
      // A first digit of 2 to 9 is the whole number. After a 1, a following 2 gives 1 * 10 + 2 =
      // 12, while a 7 leaves 1.
      if (number >= 2) break;
      first = false;
    } else {
      // After 0 or 1 one more character: a digit up to 5 makes the number 10 to 15.
      if (c >= u'0' && c <= u'5') number = number * 10 + (c - u'0');
      break;
    }
  }
  return number;
}

}  // namespace

float areaBlackness(const uint8_t* bitmap, int rowBytes, int x, int y, int width, int height) {
  const PageBits p = PageOf(bitmap, rowBytes);
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  // The area is clipped to the page and the fraction taken over the clipped part, so a box at the
  // edge isn't diluted by pixels that don't exist.
  const int x1 = std::min(p.W, x + width), y1 = std::min(p.H, y + height);
  if (x1 <= x0 || y1 <= y0) return 0.0f;
  int black = 0;
  for (int r = y0; r < y1; ++r)
    for (int c = x0; c < x1; ++c)
      if (p.Ink(c, r)) ++black;
  return float(black) / float((x1 - x0) * (y1 - y0));
}

bool areaContainsCross(const uint8_t* bitmap, int rowBytes, const cord& box) {
  const int w = box.right - box.left, h = box.bottom - box.top;
  auto at = [&](int x, int y, int aw, int ah) { return areaBlackness(bitmap, rowBytes, x, y, aw, ah); };
  // Corners.
  const int qw = std::max(1, w / 4), qh = std::max(1, h / 4);
  // A corner patch is a quarter of the box each way and counts as inked above 10% black. Two are
  // enough, so a cross with broken arms still passes.
  int inkedCorners = 0;
  for (const float b : {at(box.left, box.top, qw, qh), at(box.right - qw, box.top, qw, qh),
                        at(box.left, box.bottom - qh, qw, qh), at(box.right - qw, box.bottom - qh, qw, qh)})
    if (b > 0.1f) ++inkedCorners;
  if (inkedCorners <= 1) return false;
  // Middles of the sides.
  const int cw = std::max(1, w / 4), ch = std::max(1, h / 6), sw = std::max(1, w / 6), sh = std::max(1, h / 4);
  const int ex = std::max(1, (w - cw) / 2), ey = std::max(1, (h - sh) / 2);
  // Clear side middles tell a cross from a ring or filled blob, whose ink reaches the middles of
  // the sides.
  int clearSides = 0;
  for (const float b : {at(box.left, box.top + ey, sw, sh), at(box.right - sw, box.top + ey, sw, sh),
                        at(box.left + ex, box.top, cw, ch), at(box.left + ex, box.bottom - ch, cw, ch)})
    if (b < 0.2f) ++clearSides;
  return clearSides > 1;
}

bool readGuitarFrame(const uint8_t* bitmap, int rowWordsMinus1, guitarframe* frame) {
  frame->baseFret = 0;
  // Cleared before any return, so a failed read leaves no values from an earlier one.
  std::memset(frame->strings, 0, sizeof frame->strings);
  const PageBits p = PageOf(bitmap, (rowWordsMinus1 + 1) * 4);
  const int dpi = readScan.scannedDpi;
  const int W = frame->box[2] - frame->box[0];
  // A box 160 pixels wide at 300 dpi gives a tolerance of min(20, 6) = 6 rows and a minimum length
  // of min(120, 60) = 60.
  const int tol = std::min(W / 8, dpi / 50);
  const int minLength = std::min(3 * W / 4, dpi / 5);

  FretLine lines[kFretLines];
  if (!FindFretLines(p, frame->box, tol, minLength, lines)) return false;

  // Step 2: the strings.
  int lefts[kFretLines], rights[kFretLines];
  for (int k = 0; k < kFretLines; ++k) lefts[k] = lines[k].left, rights[k] = lines[k].right;
  const int left = CommonAverage(lefts, kFretLines, tol);
  const int right = CommonAverage(rights, kFretLines, tol);
  // Six strings have five gaps between them.
  const float sp = float(right - left) / 5.0f;
  setupGlobalPtrs();

  // Step 3: the fret each string is stopped at, or a cross above it.
  const int topY = lines[0].y;
  for (int j = 0; j < kStrings; ++j) {
    const float xc = float(left) + float(j) * sp;
    // Each band extends half a spacing to either side of its string, so neighbouring bands meet
    // without sharing a dot.
    const int x0 = int(xc - sp / 2), x1 = int(xc + sp / 2);
    SpaceInk spaces[kFretLines - 1];
    int candidate = -1;
    for (int k = 0; k < kFretLines - 1; ++k) {
      spaces[k] = MeasureSpace(p, x0, x1, lines[k].y, lines[k + 1].y);
      // The densest space with ink is the candidate; on a tie the upper one stays.
      if (spaces[k].black > 0 && (candidate < 0 || spaces[k].density > spaces[candidate].density)) candidate = k;
    }
    int denseOthers = 0;
    for (int k = 0; k < kFretLines - 1; ++k)
      if (k != candidate && spaces[k].density > 0.5) ++denseOthers;
    if (denseOthers > 1) return false;
    const int middle = candidate >= 0 ? spaces[candidate].middleRow : 0;
    // The string's own line also inks every space, so a mark must be wider: at a spacing of 18,
    // some row of the middle third needs more than 6 black pixels. With neither mark nor cross the
    // string stays 0.
    if (candidate >= 0 && middle > int(sp / 3)) {
      frame->strings[j] = uint8_t(candidate + 1);
    } else if (CrossAbove(bitmap, rowWordsMinus1, p, xc, sp, topY)) {
      frame->strings[j] = kStringCrossed;
    }
  }

  // Step 4: the base fret.
  frame->baseFret = uint8_t(ReadBaseFret(bitmap, rowWordsMinus1, p, right, sp, topY));
  return true;
}
