/*
 * Measures lines of text made of neighbouring boxes and marks their words, slant, lyrics and font
 * style. A line's boxes run from the endBlock of the line before to its own, and from left to
 * right. GetLineData or its DRS twin must come first: it derives the base, top and origin values
 * and the slope on which FindWordSpaces and the lyric marking rest. Inside FindWordSpaces the
 * slant is settled before the gaps, because an italic line's gaps are measured along its lean.
 */
#include "reading/TextLines.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "records/PageRecord.h"
#include "records/ReadingSession.h"

namespace {

// Also marks values already used up inside CommonAveragePro, so a real position must not be -1.
constexpr int kNotFound = -1;
// The lyrics switch among the text options.
constexpr int kLyricsTextType = 12;
// Longest chain of dots followed from one starting dot.
constexpr int kMaxDotChain = 512;
// Boxes after which a line is split into words whatever its gaps.
constexpr int kMaxWordBoxes = 20;

// Counts of the fonts of one GetFontNew call.
int FontUsed[kTextFonts];

int Dpi() { return readScan.scannedDpi; }

// The boxes of line i: [first, end).
int FirstBox(const TLINEDATA* lines, int i) { return i == 0 ? 0 : lines[i - 1].endBlock; }

// Step 2 and 3's reading of two clusters of tops or bottoms.
struct TwoLines {
  int lesser, greater;
  bool apart, near;  // apart: |a - b| >= tol; near: |a - b| < 3 tol + 3
};
// Rows grow downward, so lesser is the upper line. With a tolerance of 5, positions 5 to 17 rows
// apart are both apart and near; from 18 on they are only apart.
TwoLines Pair(int a, int b, int tol) {
  const int d = std::abs(a - b);
  return {std::min(a, b), std::max(a, b), d >= tol, d < 3 * tol + 3};
}

// Needs lineHeight and endBlock set beforehand. A line without enough support stays kNotFound,
// while originBaseY and originTopY always get a value for later steps to fall back on.
template <typename Box>
void LineData(const Box* boxes, TLINEDATA& L, int first, int end) {
  const int dpi = Dpi();
  const int h = L.lineHeight;
  // Step 1.
  L.baseY = L.descY = L.topY = L.midY = L.ascent = L.descent = kNotFound;
  L.lineTolerance = int16_t(h / 8);
  // At 300 dpi with a line height of 40 this gives 6, and 5 after the next statement; the result
  // is never below 2.
  int tol = std::max(dpi / 75, h / 6);
  tol = tol < 3 ? 2 : tol - 1;

  std::vector<int> tops, bottoms;
  int leastTop = 0, largestBottom = 0;
  for (int k = first; k < end; ++k) {
    if (k == first || boxes[k].top < leastTop) leastTop = boxes[k].top;
    if (k == first || boxes[k].bottom > largestBottom) largestBottom = boxes[k].bottom;
    // Only boxes taller than a third of the line vote, so that dots and dashes form no lines of
    // their own. The extremes above still count every box.
    if (boxes[k].bottom - boxes[k].top > h / 3) {
      tops.push_back(boxes[k].top);
      bottoms.push_back(boxes[k].bottom);
    }
  }
  const int n = int(tops.size());

  // Step 2: top lines.
  int c[2];
  // Two clusters of tops a little apart are taken as tall and small letters: the upper gives topY,
  // the lower midY. Within the tolerance they are one line serving as both; far apart, only the
  // upper is kept.
  auto topsFromTwo = [&](int a, int b) {
    const TwoLines t = Pair(a, b, tol);
    if (!t.apart) {
      L.topY = L.midY = int16_t((a + b) / 2);
    } else if (t.near) {
      L.topY = int16_t(t.lesser);
      L.midY = int16_t(t.greater);
    } else {
      L.topY = int16_t(t.lesser);
    }
  };
  // CommonAveragePro overwrites the values it uses, so each call works on a fresh copy.
  std::vector<int> work = tops;
  if (n > 0 && CommonAveragePro(work.data(), n, tol, c, 2, 3) == 2) {
    topsFromTwo(c[0], c[1]);
  } else if (n > 1) {
    work = tops;
    // Second try for short or uneven lines: a single box may now form a cluster.
    const int found = CommonAveragePro(work.data(), n, tol, c, 2, 1);
    if (found == 2) {
      topsFromTwo(c[0], c[1]);
    } else if (found == 1) {
      L.topY = L.midY = int16_t(c[0]);
    }
  }

  // Step 3: bottom lines.
  work = bottoms;
  // There is no second try for bottoms: without three that agree, baseY stays not found and step 6
  // is left out.
  const int found = n > 0 ? CommonAveragePro(work.data(), n, tol, c, 2, 3) : 0;
  if (found == 2) {
    const TwoLines t = Pair(c[0], c[1], tol);
    if (!t.apart) {
      L.baseY = int16_t((c[0] + c[1]) / 2);
    } else if (t.near) {
      L.baseY = int16_t(t.lesser);
      // Step 4 drops this again when it lies too close to the base line: with 34 rows from top to
      // base, 5 rows or fewer.
      L.descY = int16_t(t.greater);
    } else {
      L.baseY = int16_t(t.greater);
    }
  } else if (found == 1 && n > 1) {
    L.baseY = int16_t(c[0]);
  }

  // Step 4.
  if (L.descY != kNotFound && L.topY != kNotFound && 5 * (L.baseY - L.topY) / 34 >= L.descY - L.baseY)
    L.descY = kNotFound;
  if (L.baseY != kNotFound && L.topY != kNotFound) {
    const int xh = L.baseY - L.topY;
    // For 34 rows between top and base line this gives an ascent of 46, a descent of 10 and a
    // tolerance of 5.
    L.ascent = int16_t(xh * 46 / 34);
    L.descent = int16_t(xh * 10 / 34);
    L.lineTolerance = int16_t(xh / 6);
  }

  // Step 5.
  L.originX = 0;
  L.originBaseY = int16_t(L.baseY != kNotFound ? L.baseY : largestBottom);
  L.originTopY = int16_t(L.topY != kNotFound ? L.topY : leastTop);
  L.slope = 0;

  // Step 6: follow the base line from the middle box to both ends.
  if (L.baseY == kNotFound || end <= first) return;
  const int middle = first + (end - first) / 2;
  int leftX = boxes[middle].left, leftY = L.baseY;
  // y moves to each accepted bottom, so a sloping line is followed box by box, while descenders
  // and raised marks fall outside the tolerance and are stepped over.
  for (int k = middle, y = L.baseY; k >= first; --k)
    if (std::abs(boxes[k].bottom - y) <= L.lineTolerance) {
      y = boxes[k].bottom;
      leftX = boxes[k].left;
      leftY = y;
    }
  int rightX = boxes[middle].right, rightY = L.baseY;
  for (int k = middle, y = L.baseY; k < end; ++k)
    if (std::abs(boxes[k].bottom - y) <= L.lineTolerance) {
      y = boxes[k].bottom;
      rightX = boxes[k].right;
      rightY = y;
    }
  // The ends must lie more than an inch apart; over a shorter span a row or two of unevenness
  // would give a false slope.
  if (rightX - leftX > dpi) {
    L.originX = int16_t(leftX);
    L.originBaseY = int16_t(leftY);
    // Moves the found lines to the base line's left end. With ends (100, 500) and (1100, 520) and
    // baseY 510, the shift is -10 and the slope 0.02, so a topY of 470 becomes 460.
    const int shift = L.originBaseY - L.baseY;
    if (L.topY != kNotFound) L.topY = int16_t(L.topY + shift);
    if (L.midY != kNotFound) L.midY = int16_t(L.midY + shift);
    if (L.descY != kNotFound) L.descY = int16_t(L.descY + shift);
    L.baseY = L.originBaseY;
    L.slope = double(rightY - leftY) / double(rightX - leftX);
  }
}

// The page as FindWordSpaces reads it.
struct Page {
  const uint8_t* bits;
  int rowBytes, W, H;
  // Points off the page count as blank, so callers may pass columns beyond its edge.
  bool Ink(int x, int y) const {
    return x >= 0 && y >= 0 && x < W && y < H && ((bits[size_t(y) * size_t(rowBytes) + size_t(x / 8)] >> (x % 8)) & 1);
  }
};

// The rows a line's strokes are looked for in at column x: its top line to its descender line,
// moved by the base line's slope and kept on the page.
void Window(const Page& p, const TLINEDATA& L, int x, int* top, int* bottom) {
  // With originX 100 and slope 0.02, column 600 is searched 10 rows lower.
  const int shift = int((x - L.originX) * L.slope);
  const int t = (L.topY != kNotFound ? L.topY : L.originTopY) + shift;
  const int b = (L.descY != kNotFound ? L.descY : L.originBaseY) + shift;
  *top = std::clamp(t, 0, std::max(0, p.H - 1));
  *bottom = std::clamp(b, 0, std::max(0, p.H - 1));
}

int XHeight(const TLINEDATA& L) {
  if (L.baseY != kNotFound && L.topY != kNotFound) return L.baseY - L.topY;
  return L.originBaseY - L.originTopY;
}

// Step 1 of FindWordSpaces: the line's slant, italic or upright, and its solid blocks.
void MeasureSlant(const Page& p, const TRECT* boxes, FULLTEXTBLOCK* blocks, TLINEDATA& L, int first, int end,
                  int xstep, int ystep) {
  // A column counts only through an unbroken run of ink longer than three quarters of the line
  // height.
  const int longRun = 3 * L.lineHeight / 4;
  const int halfX = XHeight(L) / 2;
  int upright = 0, slanted = 0, consecutive = 0;
  int64_t sum3 = 0, sum35 = 0, sum4 = 0;
  int cur = first;
  for (int x = boxes[first].left; x <= boxes[end - 1].right; x += xstep) {
    // Jumps over the space between boxes; the max keeps x from going back where boxes overlap.
    while (x > boxes[cur].right && cur + 1 < end) {
      ++cur;
      x = std::max(x, int(boxes[cur].left));
    }
    int top, bottom;
    Window(p, L, x, &top, &bottom);
    int run[4] = {}, best[4] = {};
    for (int y = top; y <= bottom; y += ystep) {
      const int r = bottom - y;
      // Four traces through one bottom point: upright, and leaning right by 1 in 3, 3.5 and 4.
      // Thirty rows above the bottom they stand at x, x + 10, x + 8 and x + 7.
      const int cols[4] = {x, x + r / 3, x + int(r / 3.5), x + r / 4};
      for (int d = 0; d < 4; ++d) {
        if (cols[d] >= p.W) break;  // beyond the page: this row's tests end
        if (p.Ink(cols[d], y)) {
          run[d] += ystep;
          if (run[d] > longRun) best[d] = std::max(best[d], run[d]);
        } else {
          run[d] = 0;
        }
      }
    }
    const int up = best[0];
    // Upright must beat all three leans, and a lean must beat upright. A tie, or no long run at
    // all, counts for neither and ends the row of consecutive columns.
    if (up > best[1] && up > best[2] && up > best[3]) {
      ++upright;
      ++consecutive;
    } else if (best[1] > up || best[2] > up || best[3] > up) {
      ++slanted;
      sum3 += best[1];
      sum35 += best[2];
      sum4 += best[3];
      ++consecutive;
    } else {
      consecutive = 0;
      continue;
    }
    // Long runs over this many columns are wider than a letter's stem; GetFontNew leaves such
    // boxes out.
    if (consecutive >= halfX) blocks[cur].blockFlags |= kBlockSolid;
  }
  // The slant is in rows per column of shift, chosen by the largest total of runs; 3.5 wins a tie
  // with 3.0, and 4.0 must beat both.
  L.slant = sum35 < sum3 ? 3.0 : 3.5;
  if (sum4 > sum3 && sum4 > sum35) L.slant = 4.0;
  L.lineFlags &= uint16_t(~(kLineItalic | kLineUpright));
  // With five boxes or fewer neither flag is set and the slant returns to 3.5. Equal counts also
  // set neither flag.
  if (end - first > 5) {
    if (slanted > upright) L.lineFlags |= kLineItalic;
    if (upright > slanted) L.lineFlags |= kLineUpright;
  } else {
    L.slant = 3.5;
  }
}

// The gap between boxes n and n + 1: the widest corridor of clean slanted columns on an italic
// line, the plain distance on others.
int Gap(const Page& p, const TRECT* boxes, const TLINEDATA& L, int n, int ystep) {
  if (!(L.lineFlags & kLineItalic)) return boxes[n + 1].left - boxes[n].right;
  int widest = 0, corridor = 0;
  // Leaning letters can overlap in their boxes, so the corridor is sought from one left edge to
  // the next along the measured slant. A single inked point ends a corridor.
  for (int x = boxes[n].left; x < boxes[n + 1].left; x += ystep) {
    int top, bottom;
    Window(p, L, x, &top, &bottom);
    bool clean = true;
    for (int y = top; y <= bottom && clean; y += ystep)
      clean = !p.Ink(x + int((bottom - y - 1) / L.slant), y);
    corridor = clean ? corridor + ystep : 0;
    widest = std::max(widest, corridor);
  }
  return widest;
}

bool BreakForbidden(const TRECT* boxes, int n) {
  return (boxes[n].breakFlags & kNoBreakAfter) || (boxes[n + 1].breakFlags & kNoBreakBefore);
}

// Step 3: the least gap that separates words.
void MeasureWordGap(const Page& p, const TRECT* boxes, TLINEDATA& L, int first, int end, int ystep) {
  const int dpi = Dpi();
  // Places where no break may fall are left out, so that they do not distort the mean.
  std::vector<int> gaps;
  for (int n = first; n + 1 < end; ++n)
    if (!BreakForbidden(boxes, n)) gaps.push_back(Gap(p, boxes, L, n, ystep));
  if (gaps.empty()) {
    L.wordGap = kNoWordSplit;
    return;
  }
  int64_t sum = 0;
  for (int g : gaps) sum += g;
  const int count = int(gaps.size());
  const int mean = int(sum / count);
  const int most = *std::max_element(gaps.begin(), gaps.end());
  // With one or two gaps the largest hardly ever passes twice the mean, so those cases are judged
  // by the line height instead.
  const bool split = (most > 2 * mean && most > dpi / 50 && most >= L.lineHeight / 5) ||
                     (count == 2 && std::abs(gaps[0] - gaps[1]) > L.lineHeight / 4) ||
                     (count == 1 && gaps[0] > L.lineHeight / 4);
  // Half the largest gap, but at most four times the mean, so that one huge gap does not hide
  // ordinary word spaces. At 300 dpi and a line height of 40, gaps of 4, 4, 20, 4 and 4 have mean
  // 7 and give min(56, 20) / 2 = 10.
  L.wordGap = split ? int16_t(std::min(8 * std::max(1, mean), most) / 2) : kNoWordSplit;
}

// Step 4: the word marks of the blocks.
void MarkWords(const Page& p, const TRECT* boxes, FULLTEXTBLOCK* blocks, const TLINEDATA& L, int first, int end,
               int ystep) {
  const int halfX = XHeight(L) / 2;
  int last = first;
  for (int n = first; n + 1 < end; ++n) {
    const int gap = L.wordGap == kNoWordSplit ? 0 : Gap(p, boxes, L, n, ystep);
    // last is the current word's first box, so a forced split comes after its 22nd box, or at the
    // first allowed break after that.
    if ((gap >= L.wordGap || n - last > kMaxWordBoxes) && !BreakForbidden(boxes, n)) {
      blocks[n].blockFlags |= kBlockWordEnd;
      blocks[n + 1].blockFlags |= kBlockWordStart;
      if (gap > halfX) blocks[n + 1].blockFlags |= kBlockWideSpace;
      last = n + 1;
    }
  }
}

int Width(const TRECT& b) { return b.right - b.left; }
int Height(const TRECT& b) { return b.bottom - b.top; }
int CentreY(const TRECT& b) { return (b.top + b.bottom) / 2; }
// For a size of 10 this accepts 7 to 15.
bool Within(double v, double of) { return v >= 0.67 * of && v <= 1.5 * of; }

template <typename Box>
void LyricLines(const Box* boxes, TLINEDATA* lines, int nLines, const stave* staves, int nStaves) {
  // Cleared before the switch is tested, so older marks also go when lyrics are turned off.
  for (int i = 0; i < nLines; ++i) lines[i].lineFlags &= uint16_t(~kLineLyric);
  if (!readSession.ReadTextType[kLyricsTextType]) return;
  const int dpi = Dpi();
  auto span = [&](int i, int* left, int* right) {
    const int first = FirstBox(lines, i), end = lines[i].endBlock;
    if (end <= first) return false;
    *left = boxes[first].left;
    *right = boxes[end - 1].right;
    return true;
  };
  auto height = [&](int i) { return lines[i].originBaseY - lines[i].originTopY; };
  std::vector<int> members;
  for (int i = 0; i < nLines; ++i) {
    int left, right;
    if (!span(i, &left, &right)) continue;
    const TLINEDATA& L = lines[i];
    // Takes the first stave that reaches past the line on both sides and lies just above it. At
    // 300 dpi and a stave bottom of 1000, the line's top must be at least 1000 and its base below
    // 1150.
    const stave* under = nullptr;
    for (int s = 0; s < nStaves && !under; ++s)
      if (staves[s].left < left && right < staves[s].right && L.originTopY >= staves[s].bottom &&
          L.originBaseY < staves[s].bottom + dpi / 2)
        under = &staves[s];
    if (!under || height(i) <= 0) continue;
    members.assign(1, i);
    for (int k = 0; k < nLines; ++k) {
      int mLeft, mRight;
      if (k == i || !span(k, &mLeft, &mRight) || height(k) <= 0) continue;
      if (!(under->left < mLeft && mRight < under->right)) continue;
      // Heights must be similar: 20 rows against 12 gives 1.67 and joins, 20 against 11 gives 1.82
      // and does not.
      const double ratio = double(height(i)) / height(k);
      if (ratio <= 0.55 || ratio >= 1.8) continue;
      if (lines[k].originTopY < L.originBaseY && L.originTopY < lines[k].originBaseY) members.push_back(k);
    }
    // One line under a stave is not enough: it needs two companions at the same level. Marks are
    // only added here, so a line keeps one gained through another group.
    if (members.size() >= 3)
      for (int k : members) lines[k].lineFlags |= kLineLyric;
  }
}

}  // namespace

// Each round takes the value with the most neighbours within the tolerance, itself included,
// writes their mean and blanks them in values. Clusters therefore come out by size, not position,
// and a tie goes to the earlier value. Entries of out past the returned count are not written.
int CommonAveragePro(int* values, int count, int tolerance, int* out, int maxClusters, int minMembers) {
  int written = 0;
  while (written < maxClusters) {
    int winner = -1, winnerCount = 0;
    int64_t winnerSum = 0;
    for (int i = 0; i < count; ++i) {
      if (values[i] == kNotFound) continue;
      int members = 0;
      int64_t sum = 0;
      for (int j = 0; j < count; ++j)
        if (values[j] != kNotFound && std::abs(int64_t(values[i]) - values[j]) <= tolerance) {
          ++members;
          sum += values[j];
        }
      if (members >= minMembers && members > winnerCount) {
        winner = i;
        winnerCount = members;
        winnerSum = sum;
      }
    }
    if (winner < 0) break;
    // Rounds to the nearest, halves up: 10 and 11 give 21, raised to 22, so 11; 10, 10 and 11 give
    // 20, so 10.
    int64_t twice = 2 * winnerSum / winnerCount;
    if (twice % 2 != 0) twice += 1;
    out[written++] = int(twice / 2);
    const int v = values[winner];
    for (int j = 0; j < count; ++j)
      if (values[j] != kNotFound && std::abs(int64_t(v) - values[j]) <= tolerance) values[j] = kNotFound;
  }
  return written;
}

void GetLineData(const TRECT* boxes, TLINEDATA* lines, int nLines) {
  for (int i = 0; i < nLines; ++i) LineData(boxes, lines[i], FirstBox(lines, i), lines[i].endBlock);
}

void GetLineData_DRS(const FULLTEXTBLOCK* blocks, TLINEDATA* lines, int nLines) {
  for (int i = 0; i < nLines; ++i) LineData(blocks, lines[i], FirstBox(lines, i), lines[i].endBlock);
}

void FindWordSpaces(const uint8_t* bitmap, int rowWordsMinus1, const TRECT* boxes, FULLTEXTBLOCK* blocks,
                    TLINEDATA* lines, int nLines, bool findSlant, bool findGaps) {
  const int dpi = Dpi();
  const int ystep = std::max(1, dpi / 100), xstep = std::max(1, dpi / 200);
  const int rowBytes = (rowWordsMinus1 + 1) * 4;
  // The width is cut to the bits of a row, so Ink cannot run on into the next row.
  const Page p{bitmap, rowBytes, std::min(int(readScan.imageInfo.width), rowBytes * 8), int(readScan.imageInfo.height)};
  for (int i = 0; i < nLines; ++i) {
    TLINEDATA& L = lines[i];
    const int first = FirstBox(lines, i), end = L.endBlock;
    if (end <= first) continue;
    if (findSlant) {
      MeasureSlant(p, boxes, blocks, L, first, end, xstep, ystep);
    } else {
      // With the italic mark cleared, Gap uses plain distances.
      L.slant = 3.5;
      L.lineFlags &= uint16_t(~(kLineItalic | kLineUpright));
    }
    L.lineFlags &= uint16_t(~((1u << 2) | (1u << 3) | (1u << 4) | (1u << 5)));
    if (end - first == 1) {
      L.wordGap = kNoWordSplit;
    } else {
      // Without findGaps the marking uses the wordGap already in the line, which must then have
      // been set earlier.
      if (findGaps) MeasureWordGap(p, boxes, L, first, end, ystep);
      MarkWords(p, boxes, blocks, L, first, end, ystep);
    }
  }
}

void RemoveDottedLines(TRECT* boxes, int* count) {
  const int dpi = Dpi();
  auto candidate = [&](const TRECT& b) {
    return b.blockCode >= 30 && Width(b) <= dpi / 20 && Height(b) <= dpi / 20;
  };
  std::vector<char> chained;
  std::vector<int> chain;
  for (int s = 0; s < *count; ++s) {
    if (!candidate(boxes[s])) continue;
    const TRECT& start = boxes[s];
    chained.assign(size_t(*count), 0);
    chained[size_t(s)] = 1;
    chain.clear();
    // Follows the dots from s to one side: left (-1) or right (+1).
    auto follow = [&](int side) {
      int cur = s;
      while (int(chain.size()) < kMaxDotChain) {
        int best = -1, bestDistance = 0;
        for (int c = 0; c < *count; ++c) {
          const TRECT& b = boxes[c];
          if (chained[size_t(c)] || !candidate(b)) continue;
          if (side < 0 ? !(b.left < boxes[cur].left) : !(b.right > boxes[cur].right)) continue;
          // Sizes are compared with the starting dot, so they cannot drift along the chain;
          // heights on the page are compared with the previous dot, so a slightly sloping row is
          // still followed.
          if (!Within(Width(b), Width(start)) || !Within(Height(b), Height(start))) continue;
          if (std::abs(CentreY(b) - CentreY(boxes[cur])) > dpi / 30) continue;
          const int distance = side < 0 ? std::abs(boxes[cur].left - b.right) : std::abs(b.left - boxes[cur].right);
          if (best < 0 || distance < bestDistance) best = c, bestDistance = distance;
        }
        if (best < 0) return;
        const int gap = side < 0 ? boxes[cur].left - boxes[best].right : boxes[best].left - boxes[cur].right;
        if (gap >= dpi / 5) return;
        chained[size_t(best)] = 1;
        chain.push_back(best);
        cur = best;
      }
    };
    follow(-1);
    follow(+1);
    // The chain holds the dots of both sides but not s, so at least four others are needed.
    if (chain.size() <= 3) continue;
    int kept = 0, before = 0;
    for (int k = 0; k < *count; ++k) {
      if (k != s && chained[size_t(k)]) {
        if (k < s) ++before;
        continue;
      }
      boxes[kept++] = boxes[k];
    }
    *count = kept;
    // Keeps s on the same box after the removal: with s = 7 and two boxes gone before it, s
    // becomes 5 and the loop goes on with 6.
    s -= before;
  }
}

void SetLyricBlocks(const TRECT* boxes, TLINEDATA* lines, int nLines, const stave* staves, int nStaves) {
  LyricLines(boxes, lines, nLines, staves, nStaves);
}

void SetLyricBlocks_DRS(const FULLTEXTBLOCK* blocks, TLINEDATA* lines, int nLines, const stave* staves,
                        int nStaves) {
  LyricLines(blocks, lines, nLines, staves, nStaves);
}

// A tie goes to the lower font number, and 0 is also the answer when no box counts.
int GetFontNew(const FULLTEXTBLOCK* blocks, int first, int count) {
  if (first < 0) return 0;
  std::fill(std::begin(FontUsed), std::end(FontUsed), 0);
  for (int k = first; k < first + count; ++k) {
    const FULLTEXTBLOCK& b = blocks[k];
    if (!(b.blockFlags & kBlockValid) || (b.blockFlags & kBlockSolid)) continue;
    if (b.fontNumber < kTextFonts) ++FontUsed[b.fontNumber];  // numbers past the table are not fonts
  }
  int best = 0;
  for (int f = 1; f < kTextFonts; ++f)
    if (FontUsed[f] > FontUsed[best]) best = f;
  return best;
}

// Each style is decided separately by the weight of the boxes carrying it, so a line may get
// several. The result stands on the line's first box alone; the others lose their marks.
void equaliseFontStyle(FULLTEXTBLOCK* blocks, const TLINEDATA* lines, int nLines) {
  constexpr uint16_t kStyles[3] = {kBlockStyle1, kBlockStyle2, kBlockStyle3};
  for (int i = 0; i < nLines; ++i) {
    const int first = FirstBox(lines, i), end = lines[i].endBlock;
    if (end <= first) continue;
    int64_t total = 0, carried[3] = {};
    for (int k = first; k < end; ++k) {
      total += blocks[k].weight;
      for (int s = 0; s < 3; ++s)
        if (blocks[k].blockFlags & kStyles[s]) carried[s] += blocks[k].weight;
      blocks[k].blockFlags &= uint16_t(~(kBlockStyle1 | kBlockStyle2 | kBlockStyle3));
    }
    // More than half the weight is needed: of 10, 6 passes and 5 does not, and a total of 0 gives
    // no style.
    for (int s = 0; s < 3; ++s)
      if (carried[s] > total / 2) blocks[first].blockFlags |= kStyles[s];
  }
}

// The two styles add 1 and 2, so the result runs from 16 to 19; the third argument has no effect.
int getTypefaceId(bool style1, bool style2, bool) { return 16 + (style1 ? 1 : 0) + (style2 ? 2 : 0); }

void FindTextLines(TRECT*, int, FULLTEXTBLOCK*, TLINEDATA*, int, stave*, int) {}

void RemoveEmptyBlocks(const uint8_t*, int, TRECT*, int*) {}
