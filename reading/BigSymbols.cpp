/*
 * Finds the clefs, time-signature figures, rests and other large symbols of one stave by matching
 * templates against its ink. FindBigSymbols drives the work: a column walk marks the inked
 * stretches of each horizontal band, and the template search slides windows over those stretches.
 * Each good match passes through a table of recent best hits before it enters the page's symbol
 * array. The stave's new records are then combined, weeded, joined by barlines and the engine's
 * own symbols, and given octave marks and key signatures. The stave's tolerances must be set
 * first, because the walk and the windows measure in them.
 */
#include "reading/BigSymbols.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Choices.h"
#include "reading/Barlines.h"
#include "reading/EngineView.h"
#include "reading/KeySignatures.h"
#include "reading/ReadingState.h"
#include "reading/ShapeComparison.h"
#include "reading/StaveGeometry.h"
#include "reading/SymbolCleanup.h"
#include "reading/SymbolStore.h"
#include "reading/SymbolTemplates.h"
#include "reading/VendrelBridge.h"
#include "records/ReadingSession.h"


// Bands are named by the stave position of their top edge, in half gaps with the top line of a
// normal stave at 4, and lie two positions apart. Five normal lines give 0 to 12, seven bands.
// False means there is nothing to search: an unknown kind, an empty range such as a two-line
// tablature (4 to 2), or more bands than the arrays hold.
bool SymbolSearchBands(const stave& s, int* firstBand, int* lastBand) {
  const int L = s.lines;
  switch (s.kind) {
    case kStaveNormal: *firstBand = 0, *lastBand = 2 * L + 2; break;
    case kStaveTablature: *firstBand = 4, *lastBand = 2 * L - 2; break;
    case kStaveFewLines: *firstBand = 2, *lastBand = 4 * L + 6; break;
    default: return false;
  }
  if (*lastBand < *firstBand) return false;
  return (*lastBand - *firstBand) / 2 < kSearchBands;
}

namespace {

int PageRows() { return readScan.imageInfo.height; }
int PageColumns(int rowWordsMinus1) {
  // A row is stored in whole 32-bit words, so the usable width is the smaller of the image's width
  // and what the row's words can hold.
  return std::min<int>(readScan.imageInfo.width, (rowWordsMinus1 + 1) * 32);
}

// The lowest bit of a byte is its leftmost pixel: x = 13 is bit 5 of byte 1. There is no bounds
// check, so callers must clip x and y to the page.
bool Ink(const uint8_t* bitmap, int rowWordsMinus1, int x, int y) {
  return (bitmap[long(y) * (rowWordsMinus1 + 1) * 4 + (x >> 3)] >> (x & 7)) & 1;
}

// The column xTo itself is not looked at. Only the left end is clipped here; the caller must keep
// xTo and y on the page.
bool RowHasInk(const uint8_t* bitmap, int rowWordsMinus1, int y, int xFrom, int xTo) {
  for (int x = std::max(0, xFrom); x < xTo; ++x)
    if (Ink(bitmap, rowWordsMinus1, x, y)) return true;
  return false;
}

}  // namespace

// Moves top down and bottom up to the first row with ink, both jumping the rows around the middle,
// where a band has a stave line that would otherwise count as ink. The two walks do not stop at
// each other, so for a blank area top can end below bottom and the height comes out negative. Both
// values stay as given when the middle lies too near the page's foot.
void setVerticalAreaSize(const uint8_t* bitmap, int rowWordsMinus1, int xFrom, int xTo, int* top,
                         int* bottom) {
  const int s = SlightShift, last = PageRows() - 1;
  xTo = std::min(xTo, PageColumns(rowWordsMinus1));
  const int mid = *top + (*bottom - *top) / 2;
  if (mid + 2 * s > last) return;
  int t = std::max(0, *top);
  while (t < last) {
    if (t >= mid - 2 * s && t < mid + 2 * s) t = mid + 2 * s;
    if (t >= last || RowHasInk(bitmap, rowWordsMinus1, t, xFrom, xTo)) break;
    ++t;
  }
  int b = std::min(*bottom, last);
  while (b > 0) {
    if (b >= mid - 2 * s && b < mid + 2 * s) b = mid - 2 * s;
    if (b <= 0 || RowHasInk(bitmap, rowWordsMinus1, b, xFrom, xTo)) break;
    --b;
  }
  *top = t;
  *bottom = std::max(0, b);
}

namespace {

// Idle waits for ink, Inside follows a run of it, Gap has met white after a run that may still go
// on, and Blocked ignores ink beside a thin dense stroke.
enum class BandState { Idle, Inside, Gap, Blocked };

struct BandTrack {
  BandState state = BandState::Idle;
  // The area began at start, while runStart is where its present unbroken run began; they differ
  // once a short gap has been bridged. endBeforeGap is the last ink before the latest such gap,
  // the point to fall back to if the run after it proves too long.
  int start = 0, lastInk = 0, runStart = 0, lastEmpty = 0, endBeforeGap = 0, blockEnd = 0;
  bool hadShortGap = false, dense = false;
  // This column's samples.
  int samples = 0, black = 0;
  // Two readings of the same column: inked comes from samples kept well clear of the lines, second
  // from samples taken closer to them.
  bool inked = false, second = false;
};

}  // namespace

// Walks the stave column by column, with one state machine per band, and records the stretches of
// ink that could hold a symbol. h is half a stave gap. The bands are two gaps tall and start one
// gap apart, so neighbours overlap by half and a symbol is seen whole in at least one.
void getSymbolSearchAreas(const uint8_t* bitmap, int rowWordsMinus1, int xFrom, int xTo,
                          const stave* staves, int32_t nStaves, int k, float h,
                          SymbolSearchAreas& areas) {
  // Cleared before any early return, so a stave that cannot be searched leaves no areas rather
  // than those of the stave before.
  std::memset(areas.count, 0, sizeof areas.count);
  const stave& st = staves[k];
  int firstBand, lastBand;
  if (!SymbolSearchBands(st, &firstBand, &lastBand)) return;
  const int nBands = (lastBand - firstBand) / 2 + 1;
  const int s = std::max<int>(1, SlightShift), sm = std::max<int>(1, smSlightShift);
  const int L = st.lines, rows = PageRows(), columns = PageColumns(rowWordsMinus1);
  if (rows < 1 || columns < 1 || h <= 0) return;
  auto* mutableStaves = const_cast<stave*>(staves);
  auto Y = [&](int x, int pos) { return GetBSStaveYL(mutableStaves, nStaves, k, x, pos, &readScan); };

  // The stave lines and ledger positions the walk jumps over.
  int zonePos[24], nZones = 0;
  // For five lines this gives 0 to 16, the lines themselves being 4 to 12. The few-line formula
  // further down always ends at 8: three lines give 4, 6 and 8, one line gives 8 alone.
  if (st.kind == kStaveNormal)
    for (int p = 0; p <= 2 * L + 6 && nZones < 24; p += 2) zonePos[nZones++] = p;
  else if (st.kind == kStaveTablature)
    for (int p = 4; p <= 2 * L + 2 && nZones < 24; p += 2) zonePos[nZones++] = p;
  else
    for (int j = 2; j <= L + 1 && nZones < 24; ++j) zonePos[nZones++] = (j - L) * 2 + 6;
  const int bandShift = st.kind == kStaveFewLines ? (3 - L) * 2 : 0;

  BandTrack band[kSearchBands];
  auto record = [&](int b, int from, int to) {
    // Areas beyond the band's capacity are dropped without notice.
    if (areas.count[b] >= kAreasPerBand) return;
    areas.start[b][areas.count[b]] = from;
    areas.end[b][areas.count[b]] = to;
    ++areas.count[b];
  };
  auto open = [&](BandTrack& t, int x) {
    t.state = BandState::Inside;
    t.start = t.runStart = t.lastInk = x;
    t.hadShortGap = false;
    // Set afresh for each area, so density seen in earlier columns does not make a new stroke
    // count as a barline.
    t.dense = t.samples > 0 && t.black * 100 / t.samples >= 61;
  };
  auto closeArea = [&](int b) {
    BandTrack& t = band[b];
    // Areas of four gaps or more are kept only if a short gap broke them, as adjoining symbols do;
    // an unbroken one is dropped. With h = 10 the limit is 80 pixels.
    if (t.lastInk - t.start < 8 * h || t.hadShortGap) record(b, t.start, t.lastInk);
  };
  auto block = [&](int b, int until) {
    band[b].state = BandState::Blocked;
    band[b].blockEnd = until;
  };

  for (int x = xFrom; x <= xTo; x += sm) {
    if (x < 0 || x >= columns) continue;
    for (int b = 0; b < nBands; ++b) {
      band[b].samples = band[b].black = 0;
      band[b].inked = band[b].second = false;
    }
    const int firstTop = Y(x, firstBand);
    // The last band reaches four positions below its top, so the walk must go that far.
    const int walkEnd = std::clamp(Y(x, lastBand + 4), 0, rows - 1);
    int zoneY[24];
    for (int z = 0; z < nZones; ++z) zoneY[z] = Y(x, zonePos[z]);
    auto bandsOf = [&](int row, int* b0, int* b1) {
      // The row's distance from the first band's top in half gaps. Band b covers indices 2b to 2b
      // + 3, so index 5 belongs to bands 1 and 2.
      const int idx = int((row - firstTop) / h) + bandShift;
      *b0 = idx / 2 - 1;
      *b1 = idx / 2;
      if (idx < 0) *b0 = *b1 = -1;
    };
    int zone = 0;
    for (int r = std::max(0, firstTop); r <= walkEnd;) {
      while (zone < nZones && zoneY[zone] + 3 * s < r) ++zone;
      int r3 = r, r2 = r;
      // A row near a line is moved to just below it, so the line's own ink is not sampled: r3
      // clears it by three tolerances, r2 by two.
      if (zone < nZones && std::abs(r - zoneY[zone]) <= 3 * s) r3 = zoneY[zone] + 3 * s + 1;
      if (zone < nZones && std::abs(r - zoneY[zone]) <= 2 * s) r2 = zoneY[zone] + 2 * s + 1;
      int b0, b1;
      if (r3 < rows) {
        const bool black = Ink(bitmap, rowWordsMinus1, x, r3);
        bandsOf(r3, &b0, &b1);
        for (int b : {b0, b1})
          if (b >= 0 && b < nBands) {
            ++band[b].samples;
            if (black) {
              ++band[b].black;
              band[b].inked = true;
            }
          }
      }
      if (r2 < rows && Ink(bitmap, rowWordsMinus1, x, r2)) {
        bandsOf(r2, &b0, &b1);
        for (int b : {b0, b1})
          if (b >= 0 && b < nBands) band[b].second = true;
      }
      // The step follows r2, which is never above r, and s is at least 1, so the walk always moves
      // down.
      r = r2 + s;
    }

    for (int b = 0; b < nBands; ++b) {
      BandTrack& t = band[b];
      const int density = t.samples > 0 ? t.black * 100 / t.samples : 0;
      if (density >= 61) t.dense = true;
      // A column at least a quarter black is inked. Below that the samples nearer the lines
      // decide: 2 black of 12 is 16 percent, so the column counts only if second is set.
      const bool inked = density < 25 ? t.second : t.inked;
      if (inked) {
        switch (t.state) {
          case BandState::Idle: open(t, x); break;
          case BandState::Inside: t.lastInk = x; break;
          case BandState::Gap:
            // White at least one gap wide ends the area and this column starts the next; anything
            // narrower is bridged.
            if (t.lastEmpty - t.lastInk >= 2 * h) {
              closeArea(b);
              open(t, x);
            } else {
              t.endBeforeGap = t.lastInk;
              t.runStart = t.lastInk = x;
              t.hadShortGap = true;
              t.state = BandState::Inside;
            }
            break;
          case BandState::Blocked:
            // The block lifts at blockEnd or at the band's first empty column, whichever comes
            // first. The column that lifts it opens no area; the next inked one can.
            if (x >= t.blockEnd) t.state = BandState::Idle;
            break;
        }
        continue;
      }
      switch (t.state) {
        case BandState::Idle: break;
        case BandState::Gap: t.lastEmpty = x; break;
        case BandState::Blocked: t.state = BandState::Idle; break;
        case BandState::Inside:
          if (t.lastInk - t.runStart >= 8 * h) {
            // A run four gaps wide is no symbol: only what came before its short gap is kept.
            if (t.hadShortGap) record(b, t.start, t.endBeforeGap);
            t.state = BandState::Idle;
          } else if (t.lastInk - t.start < 2 * s && t.dense) {
            // A thin dense stroke: a barline or stem, which blocks this band and its neighbours.
            const int until = x + int(3 * h);
            block(b, until);
            const int pos = firstBand + 2 * b;
            // The neighbours overlap this band and see the same stroke, so they are blocked too,
            // after saving what they had found before their last short gap.
            for (int nb : {pos >= 2 ? b - 1 : -1, pos <= 10 ? b + 1 : -1}) {
              if (nb < 0 || nb >= nBands) continue;
              if (band[nb].hadShortGap &&
                  (band[nb].state == BandState::Inside || band[nb].state == BandState::Gap))
                record(nb, band[nb].start, band[nb].endBeforeGap);
              block(nb, until);
            }
          } else {
            t.state = BandState::Gap;
            t.lastEmpty = x;
          }
          break;
      }
    }
  }
  // Ink or a gap still open at the right edge has no later column to close it.
  for (int b = 0; b < nBands; ++b)
    if (band[b].state == BandState::Inside || band[b].state == BandState::Gap) closeArea(b);

  // The ink's rows inside each area, measured from the band's top.
  for (int b = 0; b < nBands; ++b) {
    const int pos = firstBand + 2 * b;
    for (int a = 0; a < areas.count[b]; ++a) {
      const int mid = (areas.start[b][a] + areas.end[b][a]) / 2;
      const int yTop = Y(mid, pos);
      // The band's edges lie on line positions, so the measuring starts two tolerances inside
      // them.
      int top = std::min(yTop + 2 * s, rows - 1);
      int bottom = std::max(Y(mid, pos + 4) - 2 * s, 0);
      setVerticalAreaSize(bitmap, rowWordsMinus1, areas.start[b][a], areas.end[b][a] + 1, &top, &bottom);
      areas.top[b][a] = top - yTop;
      areas.bottom[b][a] = bottom - yTop;
    }
  }
}

void resetSymInfo(SymInfoTable& table) {
  for (auto& type : table)
    for (SymInfo& slot : type) {
      // The index of -1 marks the slot as empty for isBest, and the x to the left of the page
      // takes it out of the reach of newStx.
      slot.x = -100;
      slot.index = -1;
    }
}

// Keeps one hit for each type and component within 1.5h, 15 pixels at h = 10. A hit that is no
// better than the one held is refused, so the first of two equals stays; a better one deletes the
// old record. On true the caller must store the new symbol at once, since the slot already names
// the next free index.
bool isBest(int x, int certainty, int32_t& nSymbols, int type, int component, float h,
            SymInfoTable& table, symbol* symbols) {
  SymInfo& slot = table[type][component];
  if (slot.index >= 0 && x - slot.x <= 1.5f * h) {
    if (slot.certainty >= certainty) return false;
    const int gone = slot.index;
    removeSymbol(symbols, &nSymbols, gone);
    // Removing a record moves the later ones down by one, so the indices held for other hits must
    // follow or they would name the wrong symbols.
    for (auto& t : table)
      for (SymInfo& other : t)
        if (other.index > gone) --other.index;
  }
  slot.x = x;
  slot.certainty = int16_t(certainty);
  slot.index = int16_t(nSymbols);
  return true;
}

// Tells whether the parts of a symbol found near x are together good enough, and if so moves x
// past it. NumComponents gives the number of the last part, hence n + 1 parts. A part not found
// nearby adds nothing: parts of 98 and 94 average 96 and pass a threshold of 96, while 98 alone
// gives 49.
bool newStx(int* x, int type, float h, int threshold, const SymInfoTable& table, int advance) {
  const int n = std::clamp<int>(NumComponents[type], 0, 3);
  int sum = 0;
  for (int c = 0; c <= n; ++c)
    if (*x - table[type][c].x <= 1.5f * h) sum += table[type][c].certainty;
  if (sum / (n + 1) < threshold) return false;
  *x += advance;
  return true;
}

namespace {

enum class SearchEnd { Done, Cancelled, Full };

// What stays fixed during one stave's search. h is half a stave gap and G2 two gaps, the basic
// window size; nSymbols points at the caller's count, so stored and removed records show there
// directly.
struct Search {
  const uint8_t* bitmap;
  int rw;
  stave* staves;
  int32_t nStaves;
  int k;
  int staveInGroup;
  int system;
  int s, sm;
  float h, G2;
  int G2r;
  int rows, columns;
  symbol* symbols;
  int32_t* nSymbols;
};

// Whether a template of code t is tried on this stave at scan position x.
bool Tried(const Search& c, int t, int x) {
  if (t >= 128 || (t >= kSymBarlineFirst && t <= kSymBarlineLast)) return false;
  const stave& st = c.staves[c.k];
  if (st.kind == kStaveTablature && !((t >= 32 && t <= 43) || (t >= 64 && t <= 74))) return false;
  if (st.kind == kStaveFewLines && !(t >= 32 && t <= 43)) return false;
  if (t == kSymCommonTime) return false;
  // Within twelve gaps of the stave's left end full-size clefs are tried and small ones are not;
  // further right it is the reverse.
  const bool nearStart = x <= st.left + 6 * c.G2;
  if (t >= 1 && t <= 15) return (t == kSymTrebleClef || t == kSymBassClef) && nearStart;
  if (t >= kSymSmallClefFirst && t <= kSymSmallClefLast) return (t == 81 || t == 87) && !nearStart;
  return true;
}

// The templates tried at one window; true when a multi-part symbol completed (D has moved on).
bool TestWindow(const Search& c, int m, int x, int* D, int K, int W, int H, int areaEnd, int inkHeight,
                SymInfoTable& table, SearchEnd& end) {
  uint8_t grid[2 + 64];
  bool converted = false;
  const stave& st = c.staves[c.k];
  for (int r = 8; r < numS8x16; r += 8) {
    const uint8_t* rec = S8x16Area + long(r) * kRecord8x16Bytes;
    const int t = rec[0];
    if (!Tried(c, t, x)) continue;
    int p = rec[1] & 15;
    const int component = (rec[1] >> 4) & 3;
    if (((t == 71 || t == 72) && p <= 10 && st.lines == 1) || (t == 70 && p <= 10 && st.lines == 2)) p += 2;
    // Ink lower than half the window can only match the few flat shapes named here, so the other
    // templates are spared.
    if (inkHeight < H / 2 && !(t == 70 || t == 71 || (t == 67 && component == 0))) continue;
    // The low three bits of rec[2] take eighths off the width needed: with W = 40, a value of 3
    // and s = 1, the area must still have 40 - 15 - 2 = 23 columns.
    if (areaEnd - *D < W - (rec[2] & 7) * W / 8 - 2 * c.s) continue;
    // A template belongs to one band, except that position 14 stands for bands 4 and 8 and
    // position 15 for every band.
    if (!(p == m || (p == 14 && (m == 4 || m == 8)) || p == 15)) continue;
    // The window is sampled only when a template gets this far, and then once for all of them.
    if (!converted) {
      std::memset(grid, 0, sizeof grid);
      convertSymbol(reinterpret_cast<const char*>(c.bitmap), *D, K, W, H, c.rw, 8, 16, 8, 4, 2, 1, grid);
      converted = true;
    }
    const int similarity = ShapeSimilarityMultipleBS(grid, rec, 96, 70);
    if (similarity <= 90) continue;
    if (isBest(*D, similarity, *c.nSymbols, t, component, c.h, table, c.symbols)) {
      const int staveTop = st.top + GetStaveY(c.staves, c.k, *D, &readScan);
      if (!storeSymbol(c.symbols, c.nSymbols, rec, *D, W, m, c.staveInGroup, similarity, 93, 91, c.h,
                       staveTop + c.s)) {
        end = SearchEnd::Full;
        return false;
      }
    }
    // Once D has moved the sampled grid no longer matches it, so the function returns at once.
    // This is reached even when isBest refused the hit, as an earlier window may have supplied the
    // better part.
    if ((rec[3] & 4) && newStx(D, t, c.h, 96, table, W - (rec[2] & 7) * W / 9)) return true;
  }
  return false;
}

SearchEnd TemplateSearch(const Search& c, const SymbolSearchAreas& areas, int firstBand, int lastBand) {
  const stave& st = c.staves[c.k];
  SymInfoTable table;
  for (auto& t : table)
    for (SymInfo& slot : t) slot = {-100, 0, -1};
  for (int m = firstBand, b = 0; m <= lastBand; m += 2, ++b) {
    // The table is per band, so hits in different bands do not compete here.
    resetSymInfo(table);
    int maxX = 2;
    for (int i = 0; i < areas.count[b]; ++i) {
      if (!MTcheck(1)) return SearchEnd::Cancelled;
      const int areaStart = areas.start[b][i], areaEnd = areas.end[b][i];
      const int inkHeight = areas.bottom[b][i] - areas.top[b][i];
      // The last third of a window's width is not used as a starting point, as too little ink
      // would remain. A narrow area still gets at least its first columns.
      int xEnd = areaEnd - c.G2r / 3;
      if (xEnd < areaStart) xEnd = areaStart + c.s;
      for (int x = areaStart - 3 * c.s; x < xEnd;) {
        int D = std::max<int>(x, st.left);
        // maxX is the furthest column tried in this band, so areas lying close together do not
        // have the same columns tested twice.
        if (maxX > D) D = maxX + 1;
        maxX = std::max(maxX, D);
        const int y = GetBSStaveYL(c.staves, c.nStaves, c.k, D, m, &readScan);
        // Places where the engine already has an object, or the optional hook reports a slur or
        // tie, are left alone.
        const bool engineThere =
            Vendrel_RectWithinVendrelObject(c.staves, c.nStaves, c.k, D, y, D + c.G2r / 2, y + int(c.G2), 0, 0) != -1 ||
            (g_BigSymbolSlurTie && g_BigSymbolSlurTie(c.system, D, y, D + c.G2r / 2, y + int(c.G2)));
        if (!engineThere) {
          SearchEnd end = SearchEnd::Done;
          bool jumped = false;
          // Each column is tried at every row offset within the tolerance and at two widths and
          // two heights: twelve windows when s is 1.
          for (int K = y - c.s; K <= y + c.s && !jumped; ++K) {
            if (K < 0 || K > c.rows - 1 - (c.s + int(c.G2))) continue;
            for (int W : {c.G2r, c.G2r + c.s}) {
              if (jumped) break;
              for (int H : {int(c.G2), int(c.G2) + c.s}) {
                if (D < 0 || D > c.columns - 1 - W || K + H > c.rows) continue;
                jumped = TestWindow(c, m, x, &D, K, W, H, areaEnd, inkHeight, table, end);
                if (end == SearchEnd::Full) return end;
                if (jumped) break;
              }
            }
          }
        }
        // D may have been moved past a completed symbol, and the scan goes on from there.
        x = D + c.sm;
      }
    }
  }
  return SearchEnd::Done;
}

// ---- octave marks of clefs ----

// A small 8 printed just below a treble, bass or C clef makes it sound an octave lower, one just
// above it an octave higher. The mark is told by its two counters: two small white holes, one
// above the other, in a strip three and a half gaps tall beyond the bottom line (or the top line),
// centred under (or over) the clef. It often touches the clef's tail, and an 8 in a text face or
// an italic one is far from a time signature's 8, so the holes are what is looked at, not the
// ink's outline. Nothing may stand in the same rows just right of the clef, so that a word of a
// text over the stave (a double-storey g) is not taken for the mark.

// The box of a white hole or of a piece of ink.
struct Region {
  int x0, y0, x1, y1;  // inclusive
};

// The regions of the box that do not reach its edge, each with its box: its white holes
// (4-connected) or its pieces of ink (8-connected, so that a thin diagonal stroke stays whole).
std::vector<Region> EnclosedRegions(const uint8_t* bitmap, int rowWordsMinus1, int xFrom, int xTo, int yFrom, int yTo,
                                    bool ink) {
  std::vector<Region> regions;
  xFrom = std::max(0, xFrom), yFrom = std::max(0, yFrom);
  xTo = std::min(xTo, PageColumns(rowWordsMinus1) - 1), yTo = std::min(yTo, PageRows() - 1);
  if (xTo - xFrom < 2 || yTo - yFrom < 2) return regions;
  const int w = xTo - xFrom + 1, h = yTo - yFrom + 1;
  std::vector<uint8_t> seen(size_t(w) * h, 0);
  std::vector<std::pair<int, int>> stack;
  // Whether (x, y) lies in the box, is of the region's kind and is not yet taken; it is taken.
  auto take = [&](int x, int y) {
    // Pixels are marked as they are pushed, so each enters the stack once at most.
    if (x < xFrom || x > xTo || y < yFrom || y > yTo) return false;
    uint8_t& s = seen[size_t(y - yFrom) * w + (x - xFrom)];
    if (s || Ink(bitmap, rowWordsMinus1, x, y) != ink) return false;
    s = 1;
    return true;
  };
  for (int y = yFrom; y <= yTo; ++y)
    for (int x = xFrom; x <= xTo; ++x) {
      if (!take(x, y)) continue;
      Region region{x, y, x, y};
      bool edge = false;
      stack.assign(1, {x, y});
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        region.x0 = std::min(region.x0, px), region.x1 = std::max(region.x1, px);
        region.y0 = std::min(region.y0, py), region.y1 = std::max(region.y1, py);
        // The fill goes on after touching the edge. Stopping would leave the rest unmarked, to be
        // found later as a region of its own that might not touch the edge.
        if (px == xFrom || px == xTo || py == yFrom || py == yTo) edge = true;
        for (int ny = py - 1; ny <= py + 1; ++ny)
          for (int nx = px - 1; nx <= px + 1; ++nx)
            if ((ink || nx == px || ny == py) && take(nx, ny)) stack.push_back({nx, ny});
      }
      if (!edge) regions.push_back(region);
    }
  return regions;
}

// The clef's octave-shift code from its mark: 1 an 8 below, 2 an 8 above, 3 a 15 below, 4 a 15
// above, 0 none. A 15 is two figures side by side, about a gap tall, with their tops and feet in
// line: a narrow one, and a wider five; neither has a counter, which tells the five from a six,
// an eight, a nine or a nought.
int ClefOctaveShift(const uint8_t* bitmap, int rowWordsMinus1, const stave* staves, int32_t nStaves, int k,
                    const symbol& clef, double gap) {
  const int g = int(gap + 0.5);
  // With smaller gaps the figures' holes are only a pixel or two across and cannot be told from
  // specks.
  if (g < 6) return 0;
  const int centre = (clef.left + clef.right) / 2, width = clef.right - clef.left;
  const int topLine = GetBSStaveYL(staves, nStaves, k, centre, 4, &readScan);
  const int bottomLine = GetBSStaveYL(staves, nStaves, k, centre, 2 * staves[k].lines + 2, &readScan);
  const int small = std::max(2, g / 8), large = (g * 11) / 20;
  const int besideFrom = clef.right + g / 3, besideTo = std::min(clef.right + g + 1, PageColumns(rowWordsMinus1));
  // Whether nothing stands just right of the clef in rows y0 - g/4 to y1 + g/4.
  auto clearBeside = [&](int y0, int y1) {
    for (int y = std::max(0, y0 - g / 4); y <= std::min(PageRows() - 1, y1 + g / 4); ++y)
      if (RowHasInk(bitmap, rowWordsMinus1, y, besideFrom, besideTo)) return false;
    return true;
  };
  for (const bool below : {true, false}) {
    const int yFrom = below ? bottomLine + g / 8 : topLine - 3 * g - g / 2;
    const int yTo = below ? bottomLine + 3 * g + g / 2 : topLine - g / 8;
    std::vector<Region> holes =
        EnclosedRegions(bitmap, rowWordsMinus1, clef.left - g / 2, clef.right + g / 2, yFrom, yTo, false);
    holes.erase(std::remove_if(holes.begin(), holes.end(),
                               [&](const Region& o) {
                                 const int w = o.x1 - o.x0 + 1, h = o.y1 - o.y0 + 1;
                                 return w < small || h < small || w > large || h > large;
                               }),
                holes.end());
    for (const Region& a : holes)
      for (const Region& b : holes) {
        const int ax = a.x0 + a.x1, bx = b.x0 + b.x1, ay = a.y0 + a.y1, by = b.y0 + b.y1;  // doubled
        // The centres are doubled, so at g = 20 they may differ by 5 pixels across and must be 5
        // to 15 apart in height. The lower bound also makes a the upper hole and rules out pairing
        // a hole with itself.
        if (std::abs(ax - bx) > g / 2 || by - ay < g / 2 || by - ay > 3 * g / 2) continue;
        if (std::abs((ax + bx) / 4 - centre) > width / 3) continue;
        if (clearBeside(a.y0, b.y1)) return below ? 1 : 2;
      }

    std::vector<Region> pieces =
        EnclosedRegions(bitmap, rowWordsMinus1, clef.left - g / 2, clef.right + g / 2, yFrom, yTo, true);
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(),
                                [&](const Region& o) { return o.x1 - o.x0 < small && o.y1 - o.y0 < small; }),
                 pieces.end());
    // Specks are gone by now, and ink running out of the strip, such as a clef's tail, was never
    // listed. Any third piece means this is not a 15.
    if (pieces.size() != 2) continue;
    // Pieces come in order of their topmost row, so they are put in left-to-right order here.
    if (pieces[1].x0 < pieces[0].x0) std::swap(pieces[0], pieces[1]);
    const Region &one = pieces[0], &five = pieces[1];
    // Between 0.6 and 1.4 gaps tall: 12 to 28 pixels at g = 20.
    auto tall = [&](const Region& o) { return 10 * (o.y1 - o.y0 + 1) >= 6 * g && 10 * (o.y1 - o.y0 + 1) <= 14 * g; };
    const int oneWidth = one.x1 - one.x0 + 1, fiveWidth = five.x1 - five.x0 + 1;
    if (!tall(one) || !tall(five) || std::abs(one.y0 - five.y0) > g / 4 || std::abs(one.y1 - five.y1) > g / 4) continue;
    if (10 * oneWidth > 6 * g || oneWidth >= fiveWidth || 10 * fiveWidth < 4 * g || 10 * fiveWidth > 12 * g) continue;
    if (five.x0 <= one.x1 || five.x0 - one.x1 > g / 2 || std::abs((one.x0 + five.x1) / 2 - centre) > width / 3)
      continue;
    auto counters = [&](const Region& o) {
      // The box is the figure's own, so the open bays of a five reach its edge and are not counted
      // as holes.
      for (const Region& hole : EnclosedRegions(bitmap, rowWordsMinus1, o.x0, o.x1, o.y0, o.y1, false))
        if (hole.x1 - hole.x0 + 1 >= small && hole.y1 - hole.y0 + 1 >= small) return true;
      return false;
    };
    if (counters(one) || counters(five)) continue;
    if (clearBeside(one.y0, one.y1)) return below ? 3 : 4;
  }
  return 0;
}

}  // namespace

bool FindBigSymbols(const uint8_t* bitmap, int rowWordsMinus1, stave* staves, int32_t& nStaves, int k,
                    symbol* symbols, int32_t& nSymbols, int staveInGroup, note* notes, int32_t& nNotes,
                    int first) {
  const stave& st = staves[k];
  // 1. Staves of unknown kinds and of more than 6 lines are not read.
  if (st.kind > kStaveFewLines || st.lines > 6) return true;
  // The steps below that take firstRecord work from here on, leaving the records of staves read
  // earlier alone.
  const int firstRecord = nSymbols;
  bool result = true;

  // 2. The stave's tolerances and spacing.
  setSlightShift(staves, k);
  const double gap = calcStaveGapDbl(staves, nStaves, k, &readScan);
  const float h = float(gap * 0.5);
  const float G2 = float(gap * 2);
  Search c{bitmap,
           rowWordsMinus1,
           staves,
           nStaves,
           k,
           staveInGroup,
           staves[first].system,
           std::max<int>(1, SlightShift),
           std::max<int>(1, smSlightShift),
           h,
           G2,
           int(G2 + 0.5f),
           PageRows(),
           PageColumns(rowWordsMinus1),
           symbols,
           &nSymbols};

  // 3. and 4. Search areas, then the template search over them.
  int firstBand, lastBand;
  if (SymbolSearchBands(st, &firstBand, &lastBand) && c.rows > 0 && c.columns > 0) {
    auto areas = std::make_unique<SymbolSearchAreas>();
    getSymbolSearchAreas(bitmap, rowWordsMinus1, st.left - 2 * c.s, st.right + 2 * c.s, staves, nStaves, k, h,
                         *areas);
    // A full symbol array only ends the search; the symbols already stored are still processed.
    // Only cancelling makes the result false, and even then the remaining steps run.
    if (TemplateSearch(c, *areas, firstBand, lastBand) == SearchEnd::Cancelled) result = false;
  }

  // 5. to 12. The hits combined and weighed, then the barlines.
  sortSymbols(symbols, firstRecord, &nSymbols);
  convertQRests(symbols, firstRecord, nSymbols);
  convertSmallClefs(symbols, firstRecord, nSymbols);
  removeRubbish(staves, nStaves, k, symbols, firstRecord, nSymbols, h, 91, 93);
  amplifyTimeSigs(symbols, firstRecord, nSymbols);
  // True for normal staves, and for staves of two or three lines when the session uses the engine
  // for percussion. FindBarlines then leaves single barlines to the engine.
  const bool engineBarlines =
      st.kind == kStaveNormal ||
      (readSession.UseVendrelForPercussionStaves && st.kind == kStaveFewLines && (st.lines == 2 || st.lines == 3));
  if (!FindBarlines(bitmap, (rowWordsMinus1 + 1) * 4, staves, nStaves, k, symbols, nSymbols, staveInGroup,
                    engineBarlines))
    result = false;
  // Run after the barline scan, so the new barlines are among the records compared.
  removeOverlaps(staves, nStaves, k, symbols, firstRecord, nSymbols);
  sortSymbols(symbols, firstRecord, &nSymbols);

  // 13. The engine's own symbols of the stave.
  setSlightShift(staves, k);
  Vendrel_FindBigSymbols(staves, staveInGroup, symbols, &nSymbols, staveInGroup, k);

  // The octave marks of the stave's treble, bass and C clefs (soprano to baritone), as their
  // shift codes.
  for (int i = firstRecord; i < nSymbols; ++i) {
    // This loop follows the engine's step so that its clefs are checked too. A clef that already
    // has a shift value keeps it, and doubtful ones are passed over.
    symbol& y = symbols[i];
    const bool cClef = y.type >= kSymTrebleClef + 1 && y.type <= kSymAltoClef + 2;
    if ((y.type == kSymTrebleClef || y.type == kSymBassClef || cClef) && y.dodgy <= 5 && y.value == 0)
      y.value = ClefOctaveShift(bitmap, rowWordsMinus1, staves, nStaves, k, y, gap);
  }

  // 14. Key signatures after the clefs and heavy barlines.
  if (!readSession.UseVendrelKeysigs)
    getKeySigs(bitmap, rowWordsMinus1, staves, nStaves, first, k, staveInGroup, symbols, firstRecord, nSymbols,
               notes, nNotes);

  // 15. and 16.
  sortSymbols2(symbols, &nSymbols);
  if (!g_ReadingUsingHNP) updateGreyBlocks(-1);
  return result;
}
