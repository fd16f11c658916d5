#include "reading/KeySignatures.h"

#include <algorithm>
#include <cstring>

#include "platform/Choices.h"
#include "reading/EngineView.h"
#include "reading/ShapeComparison.h"
#include "reading/StaveGeometry.h"
#include "reading/SymbolStore.h"
#include "reading/SymbolTemplates.h"

const int8_t keysigPoses_Flat[8][7] = {
    {7, 4, 8, 5, 2, 6, 3}, {5, 2, 6, 3, 7, 4, 8}, {3, 0, 4, 1, 5, 2, 6}, {1, 5, 2, 6, 3, 7, 4},
    {6, 3, 7, 4, 8, 5, 9}, {4, 1, 5, 2, 6, 3, 7}, {2, 6, 3, 7, 4, 8, 5}, {7, 4, 8, 5, 9, 6, 10}};
const int8_t keysigPoses_Sharp[8][7] = {
    {3, 6, 2, 5, 1, 4, 0}, {1, 4, 0, 3, 6, 2, 5}, {6, 2, 5, 1, 4, 0, 3}, {4, 7, 3, 6, 2, 5, 1},
    {2, 5, 1, 4, 7, 3, 6}, {7, 3, 6, 2, 5, 1, 4}, {5, 1, 4, 0, 3, 6, 2}, {3, 6, 2, 5, 8, 4, 7}};

namespace {

constexpr int kKeyEngineKind = 0x008;  // the engine's key signatures: not in the way of this search

bool IsClef(int t) { return t >= 1 && t <= 8; }
bool IsKeyAnchorBarline(int t) { return t == 49 || t == 54 || t == 56 || t == 57; }

struct Best {
  int score = -1;
  int x = 0, y = 0, height = 0, width = 0;
  const uint8_t* descriptor = nullptr;  // last template of the pass's type compared
};

// The stave being read and what every search of one call shares.
struct KeyContext {
  const char* bitmap;
  int rowWords;
  stave* staves;
  int nStaves;
  int k;
  int s, sm;
  float h;
  int gapI;
  int pageW, pageH;
  bool nearStart;  // the anchor lies within 8 gaps of the stave's left end
};

int Y(const KeyContext& c, int x, int pos) { return GetBSStaveYL(c.staves, c.nStaves, c.k, x, pos, &readScan); }

// Windows w wide and each height of `heights` over the area, compared with the 8 x 8 templates of
// `type`. False when every window was skipped for an engine object.
bool SearchWindows(const KeyContext& c, int type, int left, int right, int top, int bottom, int w,
                   const int* heights, int nHeights, Best& best) {
  bool any = false;
  uint8_t grid[2 + 32];
  for (int x = left; x <= right - w / 2; x += c.sm) {
    if (x < 0 || x + w > c.pageW) continue;
    if (c.nearStart && Vendrel_RectWithinVendrelObject(c.staves, c.nStaves, c.k, x, top, x + w, bottom,
                                                       kKeyEngineKind, 0) != -1)
      continue;
    any = true;
    for (int hi = 0; hi < nHeights; ++hi) {
      const int wh = heights[hi];
      for (int y = top; y <= bottom - wh; y += c.sm) {
        if (y < 0 || y + wh > c.pageH) continue;
        std::memset(grid, 0, sizeof grid);
        convertSymbol(c.bitmap, x, y, w, wh, c.rowWords, 8, 8, 8, 8, 2, 2, grid);
        for (int r = 0; r < numS8x8; r += 8) {
          const uint8_t* record = S8x8Area + long(r) * kRecord8x8Bytes;
          if (record[0] != type) continue;
          best.descriptor = record;
          const int score = ShapeSimilarityMultipleFS(grid, record, 92, 0);
          if (score >= best.score) {
            best.score = score;
            best.x = x;
            best.y = y;
            best.height = wh;
            best.width = w - ((record[2] >> 2) & 3) * w / 16;
          }
        }
      }
    }
  }
  return any;
}

// The first 8 x 8 template of `type`, or null when the store holds none.
const uint8_t* FirstTemplate(int type) {
  for (int r = 0; r < numS8x8; r += 8) {
    const uint8_t* record = S8x8Area + long(r) * kRecord8x8Bytes;
    if (record[0] == type) return record;
  }
  return nullptr;
}

int Band3(int v, int low, int high, int below, int between, int above) {
  return v < low ? below : v <= high ? between : above;
}

// The stroke checks of a found accidental: the score starts at 100 and moves with how the
// columns above and below the window look.
int StrokeScore(const KeyContext& c, bool sharps, const Best& b) {
  const int half = b.width / 2 + c.s;
  int o;
  const int yU = b.y - b.height, yL = b.y + b.height;
  const int xL = b.x - c.s, xR = b.x + b.width / 2;
  int oUL, oUR, oLL, oLR;
  const int UL = verticalLines(c.bitmap, c.rowWords, xL, yU, half, b.height, &oUL);
  const int UR = verticalLines(c.bitmap, c.rowWords, xR, yU, half, b.height, &oUR);
  const int LL = verticalLines(c.bitmap, c.rowWords, xL, yL, half, b.height, &oLL);
  const int LR = verticalLines(c.bitmap, c.rowWords, xR, yL, half, b.height, &oLR);
  int score = 100;
  if (sharps) {
    // Between the two strokes of a sharp the columns are mostly white.
    auto between = [&](int y, int oLeft, int oRight) {
      const int x0 = xL + oLeft + 1, x1 = xR + oRight;
      if (x1 <= x0) return 0;
      const int w = verticalLinesW(c.bitmap, c.rowWords, x0, y, x1 - x0, b.height, &o);
      return w >= 41 ? 12 : w < 20 ? -8 : 0;
    };
    if (UL < 41 || UR < 61)
      score += Band3(UL, 30, 40, -16, 0, 8) + Band3(UR, 40, 60, -16, 0, 8);
    else
      score += between(yU, oUL, oUR);
    if (LR < 41 || LL < 61)
      score += Band3(LL, 40, 60, -16, 0, 8) + Band3(LR, 30, 40, -16, 0, 8);
    else
      score += between(yL, oLL, oLR);
  } else {
    score += Band3(UL, 40, 60, -32, 0, 16);
    for (int v : {UR, LL, LR}) score += Band3(v, 40, 60, 6, 0, -16);
  }
  return score;
}

struct Accidental {
  int score, x;
};

constexpr int kNaturalTemplate = 128;  // the 8 x 8 templates of naturals

// One pass after the anchor: the accidentals of template `type` found at the positions of `table`
// in the clef's order. Flats and sharps have their strokes checked; naturals stand on the template
// score alone.
int ReadPass(const KeyContext& c, const int8_t (&table)[8][7], int type, int clefIndex, int startX, int& W,
             Accidental* found, const uint8_t** descriptor) {
  const bool sharps = type == kSymKeySharps;
  int x = startX, n = 0;
  while (n < 7) {
    const int pos = table[clefIndex][n];
    const int y = Y(c, x, pos);
    int x0 = x, x1 = x + int((n == 0 ? 8 : 4) * c.h) + W, y0 = y, y1 = y + int(6 * c.h);
    getSearchBoundary(c.bitmap, c.rowWords, &x0, &y0, &x1, &y1, c.staves, c.k);
    if (y1 - y0 < 3 * c.gapI / 4 || x1 - x0 <= W / 2) break;
    if (x1 - x0 < W) x1 = x0 + W;
    if (y0 >= y + 2 * c.h + c.gapI / 3 || y1 <= y + 2 * c.h + c.gapI - c.gapI / 3) break;

    const int top = std::max(0, Y(c, x0, pos + 2) - c.s);
    const int bottom = std::min(c.pageH - 1, Y(c, x0, pos + 4) + c.s);
    const int left = std::max(0, x0 - c.s), right = std::min(c.pageW - 1, x1 + c.s);
    Best best;
    const int first[1] = {c.gapI};
    const bool searched = SearchWindows(c, type, left, right, top, bottom, W, first, 1, best);
    if (best.score < 90 && searched) {
      int heights[64], nh = 0;
      for (int hh = std::max(c.s, c.gapI - c.s); hh <= c.gapI + c.s && nh < 64; hh += c.sm)
        if (hh != c.gapI) heights[nh++] = hh;
      SearchWindows(c, type, left, right, top, bottom, W + c.s, heights, nh, best);
    }
    if (best.score < 90) break;
    if (best.descriptor) *descriptor = best.descriptor;
    const int score = type == kNaturalTemplate ? best.score : StrokeScore(c, sharps, best);
    if (score < 90) break;
    W = best.width;
    found[n++] = {score, best.x};
    x = best.x + int(c.h);
  }
  return n;
}

// The naturals that cancel the old key after a heavy barline: where they start and end, and
// whether they stand at the sharps' positions.
struct Naturals {
  int first = -1, end = -1, score = 0;
  bool sharps = false;
};

// A change of key after a heavy barline prints naturals cancelling the old key's flats or sharps
// before the new key's own. Finds such a run of naturals (at the old key's flat or sharp
// positions) at `startX`; `end` is where the new key's search starts, -1 when there is none.
Naturals AfterNaturals(const KeyContext& c, int clefIndex, int startX, int W) {
  Accidental found[7];
  const uint8_t* descriptor = nullptr;
  Naturals run;
  int most = 0;
  for (const auto* table : {&keysigPoses_Flat, &keysigPoses_Sharp}) {
    int w = W;
    const int n = ReadPass(c, *table, kNaturalTemplate, clefIndex, startX, w, found, &descriptor);
    if (n > most) {
      most = n;
      run.first = found[0].x;
      run.score = found[0].score;
      run.end = found[n - 1].x + int(c.h);
      run.sharps = table == &keysigPoses_Sharp;
    }
  }
  return run;
}

// The clef index (code - 1) a heavy barline reads its key for: the nearest live clef of its slot
// that starts before it, or the treble clef.
int ClefBefore(const symbol* symbols, int firstRecord, int count, const symbol& r) {
  int best = -1;
  for (int i = firstRecord; i < count; ++i) {
    const symbol& q = symbols[i];
    if (q.dodgy > 5 || !IsClef(q.type) || q.staveInGroup != r.staveInGroup || q.left >= r.left) continue;
    if (best < 0 || q.left >= symbols[best].left) best = i;
  }
  return best < 0 ? 1 : symbols[best].type - 1;
}

}  // namespace

void getKeySigs(const uint8_t* bitmap, int rowWordsMinus1, stave* staves, int32_t& nStaves, int /*firstStave*/,
                int k, int staveInGroup, symbol* symbols, int firstRecord, int32_t& nSymbols, note* /*notes*/,
                int32_t& /*nNotes*/) {
  const stave& st = staves[k];
  if (st.kind == kStaveTablature || st.kind == kStaveFewLines) return;
  setSlightShift(staves, k);
  const double gap = calcStaveGapDbl(staves, nStaves, k, &readScan);
  KeyContext c{reinterpret_cast<const char*>(bitmap),
               rowWordsMinus1,
               staves,
               nStaves,
               k,
               SlightShift,
               std::max<int>(1, smSlightShift),
               float(gap * 0.5),
               int(gap + 0.5),
               std::min<int>(readScan.imageInfo.width, (rowWordsMinus1 + 1) * 32),
               readScan.imageInfo.height,
               false};
  const int G8 = int(8 * gap);
  int W = c.gapI;
  const int onEntry = nSymbols;
  for (int ri = std::max(0, firstRecord); ri < onEntry; ++ri) {
    const symbol r = symbols[ri];
    if (r.dodgy > 5) continue;
    int clefIndex;
    if (IsClef(r.type)) {
      const bool atStart = r.left <= st.left + G8;
      const bool atJoin = st.innerRight >= 0 && st.innerLeft >= 0 && std::abs(r.left - st.innerLeft) <= G8 &&
                          r.right > st.innerLeft;
      if (!atStart && !atJoin) continue;
      clefIndex = r.type - 1;
    } else if (IsKeyAnchorBarline(r.type)) {
      clefIndex = ClefBefore(symbols, std::max(0, firstRecord), onEntry, r);
    } else {
      continue;
    }
    c.nearStart = r.left <= st.left + G8;
    Accidental flats[7], sharps[7];
    const uint8_t* flatDescriptor = nullptr;
    const uint8_t* sharpDescriptor = nullptr;
    int nf = ReadPass(c, keysigPoses_Flat, kSymKeyFlats, clefIndex, r.right + c.s, W, flats, &flatDescriptor);
    int ns = ReadPass(c, keysigPoses_Sharp, kSymKeySharps, clefIndex, r.right + c.s, W, sharps, &sharpDescriptor);
    Naturals naturals;
    if (nf == 0 && ns == 0 && IsKeyAnchorBarline(r.type)) {
      // No key at the barline itself: it may follow the naturals that cancel the old key.
      naturals = AfterNaturals(c, clefIndex, r.right + c.s, W);
      if (naturals.end >= 0) {
        nf = ReadPass(c, keysigPoses_Flat, kSymKeyFlats, clefIndex, naturals.end, W, flats, &flatDescriptor);
        ns = ReadPass(c, keysigPoses_Sharp, kSymKeySharps, clefIndex, naturals.end, W, sharps, &sharpDescriptor);
      }
    }
    const bool useFlats = nf >= ns;
    const int n = useFlats ? nf : ns;
    if (n == 0 && naturals.end >= 0) {
      // Naturals and nothing after them: the key changes to one of no flats or sharps, which
      // is stored as a signature of no accidentals so that the old key ends here. Where the
      // engine has read something else over them (a time signature's digit taken for a
      // natural) they are no cancelled key.
      const int top = Y(c, naturals.first, 2), bottom = Y(c, naturals.first, 2 * st.lines + 2);
      if (Vendrel_RectWithinVendrelObject(staves, nStaves, k, naturals.first, top, naturals.end, bottom,
                                          kKeyEngineKind, 0) != -1)
        continue;
      const int staveTop = st.top + GetStaveY(staves, k, naturals.first, &readScan);
      const int at = nSymbols;
      const int8_t(&table)[8][7] = naturals.sharps ? keysigPoses_Sharp : keysigPoses_Flat;
      const uint8_t* descriptor = FirstTemplate(naturals.sharps ? kSymKeySharps : kSymKeyFlats);
      if (descriptor == nullptr ||
          !storeSymbol(symbols, &nSymbols, descriptor, naturals.first, W / 2, table[clefIndex][0], staveInGroup,
                       naturals.score, 92, 90, c.h, staveTop + c.s))
        continue;
      symbols[at].value = 0;
      symbols[at].left = int16_t(naturals.first);
      symbols[at].right = int16_t(naturals.end);
      continue;
    }
    if (n == 0) continue;
    const Accidental* acc = useFlats ? flats : sharps;
    const uint8_t* descriptor = useFlats ? flatDescriptor : sharpDescriptor;
    const int8_t(&table)[8][7] = useFlats ? keysigPoses_Flat : keysigPoses_Sharp;
    const int staveTop = st.top + GetStaveY(staves, k, acc[0].x, &readScan);
    const int at = nSymbols;
    if (!storeSymbol(symbols, &nSymbols, descriptor, acc[0].x, W / 2, table[clefIndex][0], staveInGroup,
                     acc[0].score, 92, 90, c.h, staveTop + c.s))
      continue;
    symbols[at].value = n;
    symbols[at].left = int16_t(acc[0].x);
    symbols[at].right = int16_t(acc[n - 1].x + int(c.h));
  }
}

// --- Checks of per-accidental key records ---------------------------------------------------

namespace {

// The expected top positions of up to seven accidentals after a clef of `code`.
void ExpectedOrder(int code, bool sharps, int* out) {
  static const int kFlats[7] = {7, 4, 8, 5, 2, 6, 3};
  static const int kSharps[7] = {3, 6, 2, 5, 1, 4, 0};
  for (int j = 0; j < 7; ++j) {
    int n = (sharps ? kSharps : kFlats)[j];
    if (code != 8) n += 2 * (code - 1);
    while (n > 10) n -= 7;
    out[j] = 10 - n;
  }
}

// Walks each clef's following key records of its slot; deletes those out of order, and key
// records with no clef before them. `wideGap` adds the spacing check, `notes` (when given) stops
// a run at a live note between two key records.
void CheckKeyRecords(symbol* symbols, int32_t& nSymbols, const note* notes, int nNotes, bool wideGap) {
  for (int i = 0; i < nSymbols; ++i) {
    const symbol& k = symbols[i];
    if (k.type != kSymKeyFlats && k.type != kSymKeySharps) continue;
    // The clef that governs this record: the last clef of its slot before it in the array.
    int clef = -1;
    for (int j = i - 1; j >= 0; --j)
      if (symbols[j].staveInGroup == k.staveInGroup && IsClef(symbols[j].type)) {
        clef = j;
        break;
      }
    if (clef < 0) {
      removeSymbol(symbols, &nSymbols, i--);
      continue;
    }
    // The key records of the slot between the clef and this one, of this record's kind.
    int order[7];
    ExpectedOrder(symbols[clef].type, k.type == kSymKeySharps, order);
    int index = 0, previous = -1;
    bool stop = false;
    for (int j = clef + 1; j < i; ++j) {
      const symbol& q = symbols[j];
      if (q.staveInGroup != k.staveInGroup) continue;
      if (q.type != k.type) continue;
      ++index;
      previous = j;
    }
    if (notes && previous >= 0) {
      for (int n = 0; n < nNotes && !stop; ++n)
        if (notes[n].dodgy <= 5 && notes[n].staveInGroup == k.staveInGroup &&
            notes[n].left > symbols[previous].right && notes[n].right < k.left)
          stop = true;
    }
    if (stop) continue;  // a note between them: this record starts a run of its own
    bool bad = index >= 7 || k.top != order[index];
    if (wideGap && previous >= 0) {
      const int width = symbols[previous].right - symbols[previous].left;
      if (k.left > symbols[previous].right + 2 * width) bad = true;
    }
    if (bad) removeSymbol(symbols, &nSymbols, i--);
  }
}

}  // namespace

void removeDodgyKeySigsPre(symbol* symbols, int32_t& nSymbols) { CheckKeyRecords(symbols, nSymbols, nullptr, 0, true); }

void removeDodgyKeySigs(note* notes, int32_t& nNotes, symbol* symbols, int32_t& nSymbols) {
  CheckKeyRecords(symbols, nSymbols, notes, nNotes, false);
}
