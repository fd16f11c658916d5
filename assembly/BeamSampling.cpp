// Sampling one side of a candidate stem for beams, beam stubs and flags, and the checks that
// keep only the beams and flags that make sense against the other notes.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "assembly/NoteValues.h"
#include "assembly/TextTypes.h"
#include "reading/NoteChords.h"
#include "records/ReadingGlobals.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"

namespace {

// The same test picks the heads that the neighbour checks below accept as evidence, so a change
// here alters both whose beams are examined and which other heads can confirm them.
bool ValueSampled(int v) { return v < kValueMinim || v == kValueStemAccepted; }

// (dx * G) / 4096 rounded half away from zero through the quotient by 2048.
int SlopeShift(long dx, long G) {
  long q = dx * G / 2048;
  // An odd quotient by 2048 means a remainder of at least a half, so it is pushed one further from
  // zero before halving. With dx 10 and G 1024, q is 5, becomes 6 and gives 3; with dx -10 it
  // gives -3.
  if (q % 2 != 0) q += q > 0 ? 1 : -1;
  return int(q / 2);
}

// Removes entry i of a gradient's or angle's list.
template <typename T, size_t N>
void RemoveAt(T (&list)[N], int i, int count) {
  // Only the entries move; the caller must lower the count afterwards and step its index back,
  // since the next entry now sits at i. Parallel lists need the same removal with the same old
  // count.
  for (int k = i; k + 1 < count; ++k) list[k] = list[k + 1];
}

// The rows a sampled side visits: from S in steps of t up to and including the first row at or
// beyond the limit.
template <typename Visit>
void WalkRows(int S, int t, int limit, bool down, Visit visit) {
  // t must point the way `down` says, or the limit is never reached. The last row visited may lie
  // past the limit: from 100 in steps of 3 to limit 107, the rows are 100, 103, 106 and 109. A
  // start already at the limit visits nothing.
  auto reached = [&](int y) { return down ? y >= limit : y <= limit; };
  if (reached(S)) return;
  for (int y = S;; y += t) {
    if (!visit(y)) return;
    if (reached(y)) return;
  }
}

struct Runs {
  int16_t* start;
  int16_t* end;
  int16_t* count;
};

// Gathers runs of rows whose value reaches `threshold`, as distances from S.
template <typename Value>
void GatherRuns(int S, int t, int limit, bool down, int threshold, Runs out, Value value) {
  // `open` is the distance at which the current run began, or -1 between runs. A run ends at the
  // first row below the threshold: with S 100 and step 2, hits at 104 and 106 and a miss at 108
  // are stored as 4 to 8. Runs are appended, so the counts must be cleared beforehand.
  int open = -1, last = S;
  WalkRows(S, t, limit, down, [&](int y) {
    last = y;
    const int v = value(y);
    if (open < 0 && v >= threshold) {
      open = std::abs(y - S);
    } else if (open >= 0 && v < threshold) {
      if (*out.count < kBlockSlots) {
        out.start[*out.count] = int16_t(open);
        out.end[*out.count] = int16_t(std::abs(y - S));
        ++*out.count;
      }
      open = -1;
    }
    return true;
  });
  // A run still open when the walk stops is closed one step past the last visited row, which gives
  // it the same exclusive end as a run closed by a miss.
  if (open >= 0 && *out.count < kBlockSlots) {
    out.start[*out.count] = int16_t(open);
    out.end[*out.count] = int16_t(std::abs(last + t - S));
    ++*out.count;
  }
}

// Long-beam blocks over the 23 gradients; false when a run needs more than 255 rows.
bool FNVgetdataLB(const NVContext& c, beamflagdata* bf, int S, int t, int E, bool down, int d,
                  int X, int m) {
  int values[kBlockRows];
  for (int g = 0; g < kBeamAngles; ++g) {
    const int G = d < 0 ? -beamGradient[g] : beamGradient[g];
    int open = -1, n = 0, last = S;
    bool failed = false;
    // Turns the row values collected since `open` into one block. A zero length or a full list
    // drops the block, but the run state is reset either way so that the next run starts empty.
    auto close = [&](int endDistance) {
      const int length = getBlockLength(values, n);
      if (length > 0 && open < endDistance && bf->lbCount[g] < kBlockSlots) {
        const int k = bf->lbCount[g]++;
        bf->lbStart[g][k] = int16_t(open);
        bf->lbEnd[g][k] = int16_t(endDistance);
        bf->lbLength[g][k] = length;
      }
      open = -1;
      n = 0;
    };
    WalkRows(S, t, E, down, [&](int y) {
      last = y;
      const int v = FNVlinevalueLB(c, y, X, d, G);
      if (v >= m) {
        if (open < 0) open = std::abs(y - S);
        // Tested before the store, because `values` has room for kBlockRows rows and no more.
        // Giving up here also makes SampleSide skip its stub and flag sampling.
        if (n >= kBlockRows) {
          failed = true;
          return false;
        }
        values[n++] = v;
      } else if (open >= 0) {
        close(std::abs(y - S));
      }
      return true;
    });
    if (failed) return false;
    if (open >= 0) close(std::abs(last + t - S));
  }
  return true;
}

// The first ink pixel of row y going outward from X, at most |3d/2| positions; -1 when none.
int FirstInk(const NVContext& c, int y, int X, int d) {
  // The search distance grows with the size of d and its direction follows the sign: d of 4 or -4
  // tries 6 positions, X itself included.
  const int n = std::abs(3 * d / 2);
  const int s = d < 0 ? -1 : 1;
  for (int i = 0, x = X; i < n; ++i, x += s) {
    // Stopping one column short of the right edge lets callers also look at the pixel at x + 1.
    if (x < 1 || x >= c.width - 1) return -1;
    if (c.ink(x, y)) return x;
  }
  return -1;
}

// Scans the stem's far end: the last dark row within the window, rows kept inside 4..L.
int StemEnd(const NVContext& c, int y0, int dir, double h, int X, int L) {
  // Short breaks in the stem are bridged: up to SlightShift + 1 light rows in succession are
  // tolerated, so with SlightShift 2 the fourth one ends the scan. When no row is dark the result
  // is y0 itself.
  int lastDark = y0, light = 0;
  for (int y = y0; dir > 0 ? y < y0 + 2 * h : y > y0 - 2 * h; y += dir) {
    if (!(y > 4 && y < L)) break;
    bool dark = false;
    for (int x = X - 2 * SlightShift; x <= X + 2 * SlightShift && !dark; ++x) dark = c.ink(x, y);
    if (dark) {
      lastDark = y;
      light = 0;
    } else if (++light > SlightShift + 1) {
      break;
    }
  }
  return lastDark;
}

// Another head one or two positions further along the stem's direction in the head's columns.
int skipNotes(const NVContext& c, int n, bool down, int x0, int x1, int S, int gi) {
  int cur = n;
  // Each head found becomes the new reference and the scan restarts from the first note, so the
  // chain is followed whatever order the notes are stored in. It ends because linePos moves
  // strictly one way. Heads at 6, 4 and 3 are followed downward in two steps; a jump of three
  // positions would break the chain.
  for (bool found = true; found;) {
    found = false;
    for (int i = 0; i < *c.count; ++i) {
      const note& m = c.notes[i];
      if (i == cur || m.dodgy >= 6 || !ValueSampled(m.value) ||
          m.staveInGroup != c.notes[cur].staveInGroup || m.left > x1 || x0 > m.right)
        continue;
      const int diff = down ? c.notes[cur].linePos - m.linePos : m.linePos - c.notes[cur].linePos;
      if (diff != 1 && diff != 2) continue;
      S = down ? m.top + gi : m.top;
      cur = i;
      found = true;
      break;
    }
  }
  return S;
}

// Fills bf for one side, in an order that matters. Long beams are gathered and filtered first,
// because the nearest survivor of each gradient bounds the rows searched for stubs. Flags are
// sampled on side 1 only. The counts in bf must be zero and startRow and downward set before the
// call, since the filters turn stored distances back into rows with them.
void SampleSide(const NVContext& c, int n, int s, beamflagdata* bf, int side, int X, int S, int E,
                bool down, double h) {
  const note& head = c.notes[n];
  const int d = side == 0 ? -SlightShift : SlightShift;
  const int t = std::max(1, smSlightShift) * (down ? 1 : -1);
  const int hi = int(h * 2 / 2);
  const int thickness = c.staves[s].thickness;
  // The smallest line value that counts as a long beam, in the SlightShift units FNVlinevalueLB
  // returns. A head 30 wide with SlightShift 3 asks for (30 + 3) / 3 = 11; narrow heads still need
  // 8.
  const int m = std::max(8, (head.right - head.left + SlightShift) / std::max(1, SlightShift));
  if (!FNVgetdataLB(c, bf, S, t, E, down, d, X, m)) return;
  FNVdeletetoothin(bf, thickness);
  FNVdeleteshortlongbeams(c, bf, d, float(h), X, n);
  FNVdeletebeamsoverslurs(bf, d, X, c.staves[s].system);
  for (int g = 0; g < kBeamAngles; ++g) {
    // With no long block left the limit stays at S and no row is visited, so stubs are sought only
    // between the start row and the nearest long block. Going down from S 200 with a block
    // starting at 30 and SlightShift 3, the limit is 227.
    int limit = S;
    if (bf->lbCount[g] > 0)
      limit = down ? S + bf->lbStart[g][0] - SlightShift : S - bf->lbStart[g][0] + SlightShift;
    // A threshold of 100 demands a hit on all four points, as three of four score only 75.
    GatherRuns(S, t, limit, down, 100, {bf->lineStart[g], bf->lineEnd[g], &bf->lineCount[g]},
               [&](int y) { return FNVlinevalue(c, y, X, d, 4, beamLinex[g], beamLiney[g]); });
  }
  FNVdeletetoothin2(bf, SlightShift + thickness);
  if (side != 1) return;
  const double(*xtab)[kFlagLinePoints] = down ? flagdownLinex : flagupLinex;
  const double(*ytab)[kFlagLinePoints] = down ? flagdownLiney : flagupLiney;
  for (int a = 0; a < kFlagAngles; ++a)
    GatherRuns(S, t, E, down, 100, {bf->flagStart[a], bf->flagEnd[a], &bf->flagCount[a]},
               [&](int y) { return FNVlinevalueF(c, y, X, d, 7, xtab[a], ytab[a]); });
  FNVdeletenoteflags(c, bf, xtab, ytab, float(h), X);
  FNVdeletetoothick(bf, int(h * 5 / 3), hi);
}

// Resetting the counts is enough: list entries beyond a count are stale and must not be read.
void ClearCounts(beamflagdata* bf) {
  std::fill(std::begin(bf->lbCount), std::end(bf->lbCount), int16_t(0));
  std::fill(std::begin(bf->crossStaveMark), std::end(bf->crossStaveMark), uint8_t(0));
  std::fill(std::begin(bf->lineCount), std::end(bf->lineCount), int16_t(0));
  std::fill(std::begin(bf->flagCount), std::end(bf->flagCount), int16_t(0));
}

// Works out the rows to sample along the stem and hands them to SampleSide. S is the edge row of
// the head, moved past neighbouring chord heads and then half a gap further; E is the stem's far
// end, kept between row 4 and L. The results already in bf are discarded.
void Search(const NVContext& c, int n, int s, beamflagdata* bf, int side, int r, int X,
            bool down) {
  // Must come first: the stem scan and the sampling below all measure with the SlightShift set
  // here for this stave.
  setSlightShift(c.staves, s);
  const double g = calcStaveGapDbl(c.staves, c.nStaves, s, &readScan);
  const float h = float(g / 2);
  const int hi = int(g / 2);
  const int gi = calcStaveGapInt(c.staves, c.nStaves, s, &readScan);
  const int L = c.height - 4;
  const note& head = c.notes[n];
  int S, E;
  if (down) {
    S = head.top + int(h + h);
    // The end scan starts half a gap short of the expected stem end, counted from this head's own
    // edge before skipNotes moves S. With head.top 100, h 8 and r 56, S is 116 and y0 is 164;
    // without further chord heads S then becomes 124.
    const int y0 = S + r - hi;
    E = std::max(4, std::min(StemEnd(c, y0, 1, h, X, L) + 1, L));
    S = skipNotes(c, n, true, head.left, head.right, S, gi) + hi;
  } else {
    S = head.top;
    const int y0 = S - r + hi;
    E = std::min(L, std::max(4, StemEnd(c, y0, -1, h, X, L) - 1));
    S = skipNotes(c, n, false, head.left, head.right, S, gi) - hi;
  }
  ClearCounts(bf);
  bf->downward = down ? 1 : 0;
  bf->startRow = S;
  // When the chord heads reach as far as the stem end no rows remain, and bf keeps its cleared
  // counts, which read as nothing found.
  if (down ? (S < E && S > 3) : (E < S && S < L)) SampleSide(c, n, s, bf, side, X, S, E, down, h);
}

}  // namespace

int roundedInt(double x) { return x >= 0 ? int(x + 0.5) : int(x - 0.5); }

// Estimates how many beams a dark run of height d holds. With h 8, up to 20 rows is one beam and
// up to 40 is two; beyond that 41 rows give (5 + 1) / 2 = 3 and 56 give (7 + 1) / 2 = 4. Small
// heads shrink the unit to 0.6 h, so the same height counts as more beams.
int calcnbeams(double d, float h, bool small) {
  double hh = small ? h * 0.6 : h;
  if (d == 0) return 0;
  if (d <= 2.5 * hh) return 1;
  if (d <= 5 * hh) return 2;
  const int n = int(d / hh);
  return std::max(1, (n + 1) / 2);
}

// Follows a sloping line outward from the first ink pixel until neither the pixel on the line nor
// its right neighbour is dark. Both slope and length are measured from X, so a small white gap
// beside the stem is included. Stopping at 161 with X 100 and SlightShift 3 gives 61 / 3 = 20. A
// row without ink near the stem gives 0.
int FNVlinevalueLB(const NVContext& c, int y, int X, int d, int G) {
  int x = FirstInk(c, y, X, d);
  if (x < 0) return 0;
  const int s = d < 0 ? -1 : 1;
  while (x >= 0 && x < c.width - 1) {
    const int row = y + SlopeShift(x - X, G);
    if (row < 0 || row >= c.height || !(c.ink(x, row) || c.ink(x + 1, row))) break;
    x += s;
  }
  return std::abs(X - x) / std::max(1, SlightShift);
}

namespace {

// Hits along a line from the first ink pixel: -1 for no ink, else the number of hits; `all`
// asks for every point inside the image (flags), otherwise a miss after point 0 ends the count.
int LineHits(const NVContext& c, int y, int X, int d, int points, const double* linex,
             const double* liney, bool all, bool* missed) {
  const int x0 = FirstInk(c, y, X, d);
  *missed = false;
  if (x0 < 0) return -1;
  int hits = 0;
  for (int k = 0; k < points; ++k) {
    // The table offsets scale with the size of d, but only the horizontal one takes its sign, so
    // one table serves both sides as mirror images.
    const int py = y + roundedInt(std::abs(d) * liney[k]);
    const int px = x0 + roundedInt(d * linex[k]);
    // Points outside the image are neither hits nor misses. For FNVlinevalue they still lower the
    // percentage; for FNVlinevalueF they cost nothing.
    if (px < 0 || py < 0 || px >= c.width || py >= c.height) continue;
    if (c.ink(px, py) || c.ink(px + 1, py)) {
      ++hits;
    } else if (all) {
      if (k >= 1) *missed = true;
    } else if (k != 0) {
      break;
    }
    if (!all && k >= 1 && hits == 0) break;
  }
  return hits;
}

}  // namespace

int FNVlinevalue(const NVContext& c, int y, int X, int d, int points, const double* linex,
                 const double* liney) {
  bool missed;
  const int hits = LineHits(c, y, X, d, points, linex, liney, false, &missed);
  return hits <= 0 ? 0 : hits * 100 / points;
}

// All or nothing: a single miss after point 0 gives 0, and so does a row with no ink near the
// stem.
int FNVlinevalueF(const NVContext& c, int y, int X, int d, int points, const double* linex,
                  const double* liney) {
  bool missed;
  const int hits = LineHits(c, y, X, d, points, linex, liney, true, &missed);
  return hits < 0 || missed ? 0 : 100;
}

// Blocks of exactly w rows go too. SampleSide passes the stave's line thickness, so a block must
// be taller than that to stay. The three lists are shifted together before the count drops, and
// the index steps back to test the entry that slid into place.
void FNVdeletetoothin(beamflagdata* bf, int w) {
  for (int g = 0; g < kBeamAngles; ++g)
    for (int i = 0; i < bf->lbCount[g]; ++i)
      if (bf->lbEnd[g][i] - bf->lbStart[g][i] <= w) {
        RemoveAt(bf->lbStart[g], i, bf->lbCount[g]);
        RemoveAt(bf->lbEnd[g], i, bf->lbCount[g]);
        RemoveAt(bf->lbLength[g], i, bf->lbCount[g]);
        --bf->lbCount[g];
        --i;
      }
}

void FNVdeletetoothin2(beamflagdata* bf, int w) {
  for (int g = 0; g < kBeamAngles; ++g)
    for (int i = 0; i < bf->lineCount[g]; ++i)
      if (bf->lineEnd[g][i] - bf->lineStart[g][i] <= w) {
        RemoveAt(bf->lineStart[g], i, bf->lineCount[g]);
        RemoveAt(bf->lineEnd[g], i, bf->lineCount[g]);
        --bf->lineCount[g];
        --i;
      }
}

// M is the least distance from the start row and T the greatest height. SampleSide's values for h
// 9 are M 9 and T 15: a run from 12 to 26 stays, while one from 8 to 20 starts too near and goes.
void FNVdeletetoothick(beamflagdata* bf, int T, int M) {
  for (int a = 0; a < kFlagAngles; ++a)
    for (int i = 0; i < bf->flagCount[a]; ++i)
      if (bf->flagStart[a][i] < M || bf->flagEnd[a][i] - bf->flagStart[a][i] > T) {
        RemoveAt(bf->flagStart[a], i, bf->flagCount[a]);
        RemoveAt(bf->flagEnd[a], i, bf->flagCount[a]);
        --bf->flagCount[a];
        --i;
      }
}

namespace {

void RemoveBlock(beamflagdata* bf, int g, int i) {
  RemoveAt(bf->lbStart[g], i, bf->lbCount[g]);
  RemoveAt(bf->lbEnd[g], i, bf->lbCount[g]);
  RemoveAt(bf->lbLength[g], i, bf->lbCount[g]);
  --bf->lbCount[g];
}

// The x span of a long-beam block of gradient g on the side of d.
void BlockSpan(const beamflagdata* bf, int g, int i, int d, int X, int* l, int* r) {
  // The stored length runs along the sloping beam, so the cosine of its angle gives the horizontal
  // width.
  const int w = int(bf->lbLength[g][i] * std::cos(beamang[g]));
  *l = d < 0 ? X - w : X;
  *r = d < 0 ? X : X + w;
}

}  // namespace

// A short block survives only if another head's stem crosses it where that beam would pass. The
// other stem may belong to the same stave or to one directly next to it.
void FNVdeleteshortlongbeams(const NVContext& c, beamflagdata* bf, int d, float h, int X, int n) {
  const int gap = int(2 * h);
  const note& head = c.notes[n];
  const int S = bf->startRow;
  const int dir = bf->downward ? 1 : -1;
  for (int g = 0; g < kBeamAngles; ++g)
    for (int i = 0; i < bf->lbCount[g]; ++i) {
      const int len = bf->lbLength[g][i];
      // Long enough blocks need no confirmation. With h 8 the gap is 16, so anything over 48 is
      // kept, and a horizontal one already over 32.
      if (len > 3 * gap || (g == kHorizontalBeam && len > 2 * gap)) continue;
      int l, r;
      BlockSpan(bf, g, i, d, X, &l, &r);
      const int tau = len / 4;
      int decided = 0;  // 1 kept on this stave, 2 kept across staves
      for (int k = 0; k < *c.count && !decided; ++k) {
        const note& m = c.notes[k];
        if (k == n || !ValueSampled(m.value) || std::abs(m.staveInGroup - head.staveInGroup) > 1)
          continue;
        if (m.left > r + tau || m.right < l - tau) continue;
        for (int kind = 1; kind <= 4; ++kind) {
          const int L = StemLength(m, kind);
          if (L < MinTailLen) continue;
          const int sx = StemX(m, kind);
          // The stem must stand within the block's span, give or take h, and at least a gap from
          // X, so that a stem beside the examined one cannot confirm its own block.
          if (sx < l - h || sx > r + h || std::abs(sx - X) < gap) continue;
          // Kinds 1 and 2 are stems going up, 3 and 4 going down, with L counted in gaps. For gap
          // 16, m.top 300 and L 3 the rows are 236 to 284 upward and 332 to 380 downward.
          const int top = kind <= 2 ? m.top - gap * (L + 1) : m.top + 2 * gap;
          const int bottom = kind <= 2 ? m.top - gap : m.top + gap * (L + 2);
          // The plain distance is right on both sides because the gradient is defined outward from
          // the stem. It moves the block's rows to where the beam would meet the other stem.
          const int shift = SlopeShift(std::abs(sx - X), beamGradient[g]);
          const int nearEdge = S + dir * bf->lbStart[g][i] + shift;
          const int farEdge = S + dir * bf->lbEnd[g][i] + shift;
          if (std::min(nearEdge, farEdge) < bottom && std::max(nearEdge, farEdge) > top) {
            if (m.staveInGroup == head.staveInGroup) {
              decided = 1;
              break;
            }
            // No break here: a later stem kind of the same head can still overwrite the result,
            // though only a head on the same stave yields 1.
            decided = 2;
          }
        }
      }
      // The mark belongs to the gradient, not to the single block, and is set when the support
      // came from a neighbouring stave alone.
      if (decided == 2) bf->crossStaveMark[g] = 1;
      if (!decided) {
        RemoveBlock(bf, g, i);
        --i;
      }
    }
}

bool NoSlurTie(int, int, int, int, int) { return false; }

void FNVdeletebeamsoverslurs(beamflagdata* bf, int d, int X, int system) {
  const int S = bf->startRow;
  const int dir = bf->downward ? 1 : -1;
  for (int g = 0; g < kBeamAngles; ++g)
    for (int i = 0; i < bf->lbCount[g]; ++i) {
      int l, r;
      BlockSpan(bf, g, i, d, X, &l, &r);
      // On an upward stem the start row has the larger y, so the two rows are passed in descending
      // order.
      if (Vendrel_RectWithinVendrelSlurTie(system, l, S + dir * bf->lbStart[g][i], r,
                                           S + dir * bf->lbEnd[g][i])) {
        RemoveBlock(bf, g, i);
        --i;
      }
    }
}

void FNVdeletetextoverlapblocks(beamflagdata* bf, int X, int side, const text16* shortTexts,
                                int nShort, const text256* longTexts, int nLong) {
  // The run distances mean nothing without startRow and downward, so this must follow the
  // FNVsearchup or FNVsearchdown call that filled bf. Stubs and flags store no length and are
  // given fixed reaches of 4 and 7 SlightShift.
  const int S = bf->startRow;
  const int dir = bf->downward ? 1 : -1;
  // The rectangle of a run of rows start..end reaching `reach` pixels from the stem toward the side.
  auto onText = [&](int start, int end, int reach) {
    const int y0 = S + dir * start, y1 = S + dir * end;
    const int l = side == 0 ? X - reach : X, r = side == 0 ? X : X + reach;
    return coordOverlapsText(l, std::min(y0, y1), r, std::max(y0, y1), shortTexts, nShort,
                             longTexts, nLong);
  };
  for (int g = 0; g < kBeamAngles; ++g) {
    for (int i = 0; i < bf->lbCount[g]; ++i)
      if (onText(bf->lbStart[g][i], bf->lbEnd[g][i], bf->lbLength[g][i])) RemoveBlock(bf, g, i--);
    for (int i = 0; i < bf->lineCount[g]; ++i)
      if (onText(bf->lineStart[g][i], bf->lineEnd[g][i], 4 * SlightShift)) {
        RemoveAt(bf->lineStart[g], i, bf->lineCount[g]);
        RemoveAt(bf->lineEnd[g], i, bf->lineCount[g]);
        --bf->lineCount[g];
        --i;
      }
  }
  for (int a = 0; a < kFlagAngles; ++a)
    for (int i = 0; i < bf->flagCount[a]; ++i)
      if (onText(bf->flagStart[a][i], bf->flagEnd[a][i], 7 * SlightShift)) {
        RemoveAt(bf->flagStart[a], i, bf->flagCount[a]);
        RemoveAt(bf->flagEnd[a], i, bf->flagCount[a]);
        --bf->flagCount[a];
        --i;
      }
}

void FNVdeletenoteflags(const NVContext& c, beamflagdata* bf, const double (*xtab)[kFlagLinePoints],
                        const double (*ytab)[kFlagLinePoints], float h, int X) {
  const int S = bf->startRow;
  for (int a = 0; a < kFlagAngles; ++a) {
    // The last point of the flag's line gives the corner of the box tested against the heads. Only
    // full-size heads with trust of at least 100 can remove a flag, so doubtful ones leave it
    // standing.
    const int reach = roundedInt(SlightShift * xtab[a][kFlagLinePoints - 1]);
    const int rise = roundedInt(SlightShift * ytab[a][kFlagLinePoints - 1]);
    for (int i = 0; i < bf->flagCount[a]; ++i) {
      int y0, y1;
      if (bf->downward) {
        y0 = S + bf->flagStart[a][i] + rise;
        y1 = S + bf->flagEnd[a][i];
      } else {
        y0 = S - bf->flagEnd[a][i];
        y1 = S - bf->flagStart[a][i] + rise;
      }
      // The rise can put the two rows in either order, so they are sorted before the overlap test.
      const int upper = std::min(y0, y1), lower = std::max(y0, y1);
      bool hit = false;
      for (int k = 0; k < *c.count && !hit; ++k) {
        const note& m = c.notes[k];
        hit = !m.small && m.trust >= 100 && ValueSampled(m.value) && m.dodgy < 6 &&
              m.left <= X + reach && X <= m.right && m.top <= lower && upper <= m.top + 2 * h;
      }
      if (hit) {
        RemoveAt(bf->flagStart[a], i, bf->flagCount[a]);
        RemoveAt(bf->flagEnd[a], i, bf->flagCount[a]);
        --bf->flagCount[a];
        --i;
      }
    }
  }
}

// Both searches overwrite bf, so one side's results must be taken out before the same bf is used
// for another.
void FNVsearchup(const NVContext& c, int n, int staveIndex, beamflagdata* bf, int side, int reach,
                 int stemX) {
  Search(c, n, staveIndex, bf, side, reach, stemX, false);
}

void FNVsearchdown(const NVContext& c, int n, int staveIndex, beamflagdata* bf, int side,
                   int reach, int stemX) {
  Search(c, n, staveIndex, bf, side, reach, stemX, true);
}

notebfdata* chooseNotetails(notebfdata* const recs[4], int k) {
  return k >= 1 && k <= 4 ? recs[k - 1] : nullptr;
}

// Keeps a side's beams if one is at least two head widths long or if a facing stem has a long beam
// that meets it. Heads are handled in order and changed in place, so beams removed from an early
// head can no longer support a later one.
void FNVdeleteshortbeams(const NVContext& c, notebfdata* const recs[4]) {
  for (int n = 0; n < *c.count; ++n) {
    note& head = c.notes[n];
    HeadScale sc;
    if (head.dodgy >= 6 || !ValueSampled(head.value) || !ScaleOf(c, head, &sc)) continue;
    const double h = sc.h;
    const int g2 = int(h + h);
    const int gi = sc.gi;
    for (int k = 1; k <= 4; ++k) {
      if (StemLength(head, k) < MinTailLen) continue;
      const int X = StemX(head, k);
      notebfdata& R = recs[k - 1][n];
      for (int side = 0; side < 2; ++side) {
        if (!(R.recordFlags & (side == 0 ? kLeftBeams : kRightBeams))) continue;
        bfside& bs = R.side[side];
        bool keep = false;
        for (int b = 0; b < bs.longBeams && !keep; ++b)
          keep = bs.length[b] >= 2 * (head.right - head.left);
        for (int mi = 0; mi < *c.count && !keep; ++mi) {
          const note& m = c.notes[mi];
          if (mi == n || m.dodgy >= 6 || std::abs(m.staveInGroup - head.staveInGroup) > 1 ||
              !ValueSampled(m.value))
            continue;
          // The facing head lies wholly on that side; or, where the two heads overlap (a beam
          // that changes stem side between two notes a wide leap apart, set close), its stem does.
          const bool headBeside = side == 0 ? m.right < head.left : m.left > head.right;
          const bool farSide = side == 0 ? m.left > head.right : m.right < head.left;
          if (farSide) continue;
          const int facing = 1 - side;
          for (int j = 1; j <= 4 && !keep; ++j) {
            if (StemLength(m, j) < MinTailLen) continue;
            const int X2 = StemX(m, j);
            // Where the heads overlap in x, the stems decide instead: the other stem has to lie
            // strictly on the examined side.
            if (!headBeside && (side == 0 ? X2 >= X : X2 <= X)) continue;
            const notebfdata& R2 = recs[j - 1][mi];
            if (std::abs(X2 - X) < gi || !(R2.recordFlags & (facing == 0 ? kLeftBeams : kRightBeams)))
              continue;
            const bfside& ms = R2.side[facing];
            const int G2 = ms.gradient;
            // Carries the neighbour's beam rows along its outward slope to this stem. Over 80
            // pixels with gradient 512 they move 80 * 512 / 4096 = 10 rows down.
            const int shift = facing == 1 ? int(long(X - X2) * G2 / 4096) : int(long(X2 - X) * G2 / 4096);
            for (int b2 = 0; b2 < ms.longBeams && !keep; ++b2) {
              const int ml = facing == 1 ? X2 : X2 - ms.length[b2];
              const int mr = facing == 1 ? X2 + ms.length[b2] : X2;
              for (int b = 0; b < bs.longBeams && !keep; ++b) {
                const int nl = side == 0 ? X - bs.length[b] : X;
                const int nr = side == 0 ? X : X + bs.length[b];
                // Both beams are widened by about one gap in x and y, so beams broken between the
                // stems still match.
                keep = nl - g2 < mr && ml < nr + g2 && bs.top[b] - g2 < ms.bottom[b2] + shift &&
                       ms.top[b2] + shift < bs.bottom[b] + g2;
              }
            }
          }
        }
        if (!keep) {
          // The record's side bit stays set; a count of zero is what tells that nothing is left.
          bs.count = 0;
          bs.longBeams = 0;
        }
      }
    }
  }
}

bool overlappingNoteBeam(const note* notes, int count, int x0, int y0, int x1, int y1, int v,
                         bool beamedOnly) {
  for (int i = 0; i < count; ++i) {
    const note& n = notes[i];
    if (n.dodgy > 5 || n.value > 5 - v || (beamedOnly && !n.beamed)) continue;
    const int gp = n.gap;
    int l, r;
    if (n.stemRight) {
      l = n.flagOrRightBeam ? n.right : n.right - 4 * gp;
      r = n.right;
    } else if (n.flagOrRightBeam) {
      l = n.left;
      r = n.left + 4 * gp;
    } else {
      l = n.left - 3 * gp;
      r = n.left;
    }
    // Strict comparisons: boxes that merely touch do not overlap.
    if (l < x1 && x0 < r && n.extentTop < y1 && y0 < n.extentBottom) return true;
  }
  return false;
}

bool FNVshorterbeam(notebfdata* const recs[4], int i, int j) {
  // Looks through all four stem records and both sides of a head, skipping sides whose bit is
  // unset since their numbers are not valid. A head without beams scores 0, and equal lengths make
  // neither head the shorter.
  auto longest = [&](int n) {
    int best = 0;
    for (int k = 0; k < 4; ++k)
      for (int side = 0; side < 2; ++side) {
        const notebfdata& R = recs[k][n];
        if (!(R.recordFlags & (side == 0 ? kLeftBeams : kRightBeams))) continue;
        for (int b = 0; b < std::min<int>(R.side[side].count, 5); ++b)
          best = std::max<int>(best, R.side[side].length[b]);
      }
    return best;
  };
  return longest(i) < longest(j);
}

// Copies a beam found from a neighbour's stem to this stem when it reaches here and this side has
// fewer long beams. Records change during the pass, so a head that gained a beam can hand it on to
// heads handled later.
void FNVaddbeams(const NVContext& c, notebfdata* const recs[4]) {
  for (int n = 0; n < *c.count; ++n) {
    note& head = c.notes[n];
    HeadScale sc;
    if (head.dodgy >= 6 || !ValueSampled(head.value) || !ScaleOf(c, head, &sc)) continue;
    const double h = sc.h;
    const int gap = int(2 * h);
    const int gi = std::max(1, sc.gi);
    for (int k = 1; k <= 4; ++k) {
      const int L = StemLength(head, k);
      if (L < MinTailLen) continue;
      const int X = StemX(head, k);
      const int spanTop = k <= 2 ? head.top - gap * (L + 1) : head.top + 2 * gap;
      const int spanBottom = k <= 2 ? head.top - gap : head.top + gap * (L + 2);
      notebfdata& R = recs[k - 1][n];
      int added[2] = {0, 0};
      for (int mi = 0; mi < *c.count; ++mi) {
        const note& m = c.notes[mi];
        if (mi == n || m.dodgy >= 6 || !ValueSampled(m.value) ||
            std::abs(m.staveInGroup - head.staveInGroup) > 1)
          continue;
        if (head.value < kValueMinim && (std::abs(m.left - X) < gi || std::abs(m.right - X) < gi))
          continue;
        const int mine = m.left > X ? 1 : 0;  // n's side facing m
        const int theirs = 1 - mine;          // m's side facing n
        bfside& ns = R.side[mine];
        for (int j = 1; j <= 4; ++j) {
          if (StemLength(m, j) < MinTailLen) continue;
          const notebfdata& M = recs[j - 1][mi];
          const bfside& ms = M.side[theirs];
          if (!(M.recordFlags & (theirs == 0 ? kLeftBeams : kRightBeams))) continue;
          const bool nHasBeams = R.recordFlags & (mine == 0 ? kLeftBeams : kRightBeams);
          if (ms.longBeams <= (nHasBeams ? ns.longBeams : 0)) continue;
          const int X2 = StemX(m, j);
          const int edge = (j == 2 || j == 4) ? m.right : m.left;
          // The tolerance for calling two beams the same grows with distance, as a small slope
          // error does: at 320 pixels with gi 16 it is 5 rows.
          const int tol = std::abs(X - edge) / (4 * gi);
          for (int b = 0; b < std::min<int>(ms.count, 5); ++b) {
            const int l = theirs == 0 ? X2 - ms.length[b] : X2;
            const int r = theirs == 0 ? X2 : X2 + ms.length[b];
            if (X < l - h || X > r + h) continue;
            const int dy = theirs == 0 ? int(long(X2 - X) * ms.gradient / 4096)
                                       : int(long(X - X2) * ms.gradient / 4096);
            const int top = ms.top[b] + dy, bottom = ms.bottom[b] + dy;
            // The beam must fall wholly within the rows this stem covers, otherwise it passes by
            // without touching it.
            if (top < spanTop || bottom > spanBottom) continue;
            const uint32_t bit = mine == 0 ? kLeftBeams : kRightBeams;
            // A side used for the first time may hold old numbers, so they are cleared once its
            // bit is set.
            if (!(R.recordFlags & bit)) {
              R.recordFlags |= bit;
              ns.count = 0;
              ns.longBeams = 0;
            }
            if (ns.count >= 5) break;
            bool overlaps = false;
            for (int e = 0; e < ns.count && !overlaps; ++e)
              overlaps = top < ns.bottom[e] + tol && ns.top[e] < bottom + tol;
            if (overlaps) continue;
            // Seen from the opposite end the same beam slopes the other way, hence the sign
            // change. Only the first beam added sets it, and later ones share that gradient.
            if (added[mine]++ == 0) ns.gradient = -ms.gradient;
            ns.top[ns.count] = int16_t(top);
            ns.bottom[ns.count] = int16_t(bottom);
            ns.length[ns.count] = int16_t(std::abs(X - edge));
            ++ns.count;
            ns.longBeams = ns.count;
            if (readDraw.load(std::memory_order_relaxed) && g_ReadViewDrawRect)
              g_ReadViewDrawRect(std::min(X, edge), top, std::max(X, edge), bottom, 1);
          }
        }
      }
      // Stubs just beyond the outermost added beam come with it.
      for (int side = 0; side < 2; ++side) {
        if (!added[side]) continue;
        bfside& ns = R.side[side];
        // The outermost beam is the one furthest from the head: the topmost on an upward stem, the
        // lowest on a downward one. Its rows are saved before stubs are appended, so every stub is
        // measured from that beam and not from another stub.
        int outer = 0;
        for (int e = 1; e < ns.count; ++e)
          if (k <= 2 ? ns.top[e] < ns.top[outer] : ns.bottom[e] > ns.bottom[outer]) outer = e;
        const int oTop = ns.top[outer], oBottom = ns.bottom[outer];
        for (int b = 0; b < ns.lineBeams && ns.count < 5; ++b) {
          const int lt = ns.lineTop[b], lb = ns.lineBottom[b];
          const bool beyond = k <= 2 ? lb <= oTop && oTop - lb <= 1.5 * h
                                     : lt >= oBottom && lt - oBottom <= 1.5 * h;
          if (!beyond) continue;
          // A thick stub stands for several beams, each stored with the same rows. With h 8, 30
          // rows give two entries for a normal head and three for a small one. longBeams is left
          // alone, so these entries raise only the total count.
          for (int nb = calcnbeams(lb - lt, float(h), head.small); nb > 0 && ns.count < 5; --nb) {
            ns.top[ns.count] = int16_t(lt);
            ns.bottom[ns.count] = int16_t(lb);
            ns.length[ns.count] = int16_t(4 * SlightShift);
            ++ns.count;
            if (readDraw.load(std::memory_order_relaxed) && g_ReadViewDrawRect)
              g_ReadViewDrawRect(side == 0 ? X - 4 * SlightShift : X, lt,
                                 side == 0 ? X : X + 4 * SlightShift, lb, 1);
          }
        }
      }
    }
  }
}
