#include "reading/Barlines.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <cstdlib>
#include <new>

#include "platform/Choices.h"
#include "platform/Msgs.h"
#include "reading/EngineView.h"
#include "reading/KeySignatures.h"
#include "reading/NoteStore.h"
#include "reading/ReadingArrays.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "reading/SymbolCleanup.h"
#include "reading/SymbolStore.h"
#include "reading/SymbolTemplates.h"
#include "reading/VendrelBridge.h"
#include "reading/KeptMessages.h"
#include "records/PageRecord.h"
#include "records/ReadingSession.h"

namespace {

// The working memory of the group passes ran out.
constexpr int kMessageNoBarlineMemory = 458;
// Engine objects the barline scan looks past on a normal stave: heads, stems and barlines.
constexpr uint32_t kScanSkipFlags = 0x811;
constexpr int kSlots = 15;
constexpr int kPerSlot = 128;
constexpr int kKeyCounts = 8;

constexpr int kBreveRest = kSymRestBreve;
constexpr int kSemibreveRest = 71;
constexpr int kMinimRest = 70;
constexpr int kQuaverRest = 68;
constexpr int kCrotchetRest = 69;
constexpr int kBarlineCut = 56;

bool isBarline48to56(int t) { return t >= kSymBarlineFirst && t <= kBarlineCut; }
bool isClef8(int t) { return t >= kSymClefFirst && t <= kSymBassClef; }
bool isClef15(int t) { return t >= kSymClefFirst && t <= kSymClefRepeat; }
bool isKey(int t) { return isKeySigType(t); }
bool isTime(int t) { return isTimeSigType(t); }
bool isRest(int t) { return t >= kSymRestFirst && t <= kSymMultirest; }
bool isDelimiter(int t) { return isClef15(t) || isKey(t) || isTime(t) || isBarline(t); }
bool isEngine(const symbol& s) { return s.baseBonus >= 100; }
bool live(const note& n) { return n.dodgy <= 5; }
template <typename A, typename B>
bool overlaps(const A& a, const B& b) {
  return a.left < b.right && b.left < a.right;
}
bool overlapsRange(int l0, int r0, int l1, int r1) { return l0 < r1 && l1 < r0; }
bool handwriting() { return g_ReadingUsingHNP.load(std::memory_order_relaxed); }
double gapOf(const stave* staves, int nStaves, int k) {
  return calcStaveGapDbl(staves, nStaves, k, &readScan);
}

// The symbol and note arrays of one group pass.
struct Group {
  uint8_t* bitmap;
  int rowWordsMinus1;
  symbol* symbols;
  int32_t& nSymbols;
  stave* staves;
  int first;
  int32_t& nStaves;
  note* notes;
  int32_t& nNotes;

  int slots() const { return numStavesinGroup(staves, nStaves, first); }
  int staveOf(int slot) const { return getStavefromGroup(staves, nStaves, first, slot); }
  double gap(int k) const { return gapOf(staves, nStaves, k); }

  void removeSym(int i) { removeSymbol(symbols, &nSymbols, i); }
  void removeNt(int i) { removeNote(notes, &nNotes, i); }

  // Writes a record at the count; it counts only while the array holds fewer than 1024 records,
  // and nothing is written beyond the array.
  void addDirect(const symbol& s) {
    if (nSymbols < 0 || nSymbols >= kSymbolsAllocated) return;
    symbols[nSymbols] = s;
    if (nSymbols < kSymbolLimit) ++nSymbols;
  }

  // Deletes the records of the slot that `pred` selects, except `keep`; returns the new index of
  // `keep` (-1 when none was given).
  template <typename Pred>
  int removeSymbolsWhere(Pred pred, int keep = -1) {
    for (int i = 0; i < nSymbols; ++i) {
      if (i == keep || !pred(symbols[i])) continue;
      removeSym(i);
      if (keep > i) --keep;
      --i;
    }
    return keep;
  }
  template <typename Pred>
  void removeNotesWhere(Pred pred) {
    for (int i = 0; i < nNotes; ++i)
      if (pred(notes[i])) removeNt(i--);
  }
};

// A fresh record for a group pass with the geometry of stave k.
symbol newRecord(const stave* staves, int nStaves, int k, int type, int slot, int left, int right,
                 int top, int bottom, int dodgy) {
  symbol s{};
  s.type = int16_t(type);
  s.left = int16_t(left);
  s.right = int16_t(right);
  s.top = int16_t(top);
  s.bottom = int16_t(bottom);
  s.dodgy = int16_t(dodgy);
  s.staveInGroup = int16_t(slot);
  s.certainty = 100;
  s.staveTop = staves[k].top;
  s.gap = int16_t(gapOf(staves, nStaves, k));
  return s;
}

int bottomPos(const stave& st) { return 2 * st.lines + 2; }

// Whether, in a region clean-up, record r of the slot is to go: barlines 48 and 56, clefs and
// keys only when their middle lies within [keyL, keyR]; all others when they overlap [l, r].
bool clearedFrom(const symbol& r, int l, int rgt, int keyL, int keyR, bool keepClefs) {
  if (readSession.UseVendrelKeysigs && isEngine(r)) return false;
  if (keepClefs && isClef15(r.type)) return false;
  if (r.type == kSymSingleBarline || r.type == kBarlineCut || isClef15(r.type) || isKey(r.type)) {
    const int mid = (r.left + r.right) / 2;
    return mid >= keyL && mid <= keyR;
  }
  return overlapsRange(r.left, r.right, l, rgt);
}

}  // namespace

// --- The barline scan ------------------------------------------------------------------------

int barlineType(int x, float fs, int w1, int w2, const stave* staves, int nStaves, int k) {
  if (w2 > std::max(fs, 1.5f * w1)) {
    if (k == nStaves - 1 && x >= staves[k].right - 4 * fs) return kSymFinalBarline;
    return kSymEndRepeat;
  }
  if (w1 > std::max(fs, 1.5f * w2)) return kSymStartRepeat;
  return kSymDoubleBarline;
}

bool FindBarlines(const uint8_t* bitmap, int rowBytes, const stave* staves, int nStaves, int k,
                  symbol* symbols, int32_t& nSymbols, int staveInGroup, bool engineBarlines) {
  setSlightShift(staves, k);
  const int s = SlightShift, sm = std::max(1, int(smSlightShift));
  const float fs = flSlightShift;
  const stave& st = staves[k];
  const double gap = gapOf(staves, nStaves, k);
  const double h = gap * 0.5;
  const int W = readScan.imageInfo.width, H = readScan.imageInfo.height;
  const int xEnd = std::min(st.right + int(gap * 4), W - 1);

  int state = 0, grey = 0;
  int x1 = 0, x2 = 0, x3 = 0, x4 = 0, x5 = 0;
  int x = st.left - 2 * s;

  auto store = [&](int code, int left, int right) {
    storeBarline(symbols, &nSymbols, code, left, right, staveInGroup, 100, -10, float(h), staves,
                 k, false);
  };
  auto engineAgrees = [&](int from, int to) {
    return !engineBarlines || Vendrel_RectWithinVendrelBarline(staves, nStaves, k, from, to);
  };
  auto density = [&](int top, int bottom, int& d) {
    int black = 0, samples = 0;
    for (int y = top + s; y <= bottom - s; y += sm) {
      if (y < 0 || y >= H) continue;
      ++samples;
      black += (bitmap[long(y) * rowBytes + (x >> 3)] >> (x & 7)) & 1;
    }
    if (samples == 0) return false;
    d = black * 100 / samples;
    return true;
  };
  // One step of the state machine for column x at density d; true when the state changed.
  auto step = [&](int d) {
    const int before = state;
    switch (state) {
      case 0:
        if (d <= 54) state = 1, x1 = x;
        break;
      case 1:
        if (d >= 91) {
          if (x - x1 <= s) state = 0;
          else state = 2, x2 = x, grey = 0;
        } else if (d >= 56 && d <= 79) {
          if (++grey > 3) state = 0;
        } else if (d <= 35) {
          grey = 0;
        }
        break;
      case 2:
        if (d <= 89) {
          if (x - x2 >= 10 * fs) state = 0;
          else state = 3, x3 = x;
        }
        break;
      case 3: {
        bool close = false;
        if (d >= 90) {
          state = 4, x4 = x;
        } else if (d <= 54) {
          close = !(x - x3 <= 4 * fs && x < xEnd - sm);
        } else if (++grey >= 10) {
          close = true;
        }
        if (close) {
          if (!engineBarlines)
            store(x3 - x2 <= 4 * fs ? kSymSingleBarline : kSymDoubleBarline, x2, x3);
          x = x3 + sm;
          state = 0;
        }
        break;
      }
      case 4:
        if (d <= 89) {
          const int w1 = x3 - x2;
          if (x - x4 >= 8 * fs) {
            if (!engineBarlines)
              store(w1 > 4 * fs ? barlineType(x, fs, w1, x - x4, staves, nStaves, k)
                                : kSymSingleBarline,
                    x2, x3);
            x = x3 + sm;
            state = 0;
          } else {
            state = 5, x5 = x;
          }
        }
        break;
      case 5: {
        const int w1 = x3 - x2, w2 = x5 - x4;
        if (d <= 89) {
          if (x - x5 <= 10 * fs && x < xEnd - sm) break;
          if (engineAgrees(x2, x)) {
            int code;
            if (w2 > 4 * fs && w1 > 3 * fs) code = kSymBackToBackRepeat;
            else if (w2 > 4 * fs) code = kSymEndRepeat;
            else if (w1 > 3 * fs) code = kSymStartRepeat;
            else code = barlineType(x, fs, w1, w2, staves, nStaves, k);
            store(code, x2, x5);
          }
          state = 0;
        } else if (d >= 90) {
          if (engineAgrees(x2, x)) store(kSymBackToBackRepeat, x2, x);
          state = 0;
        }
        break;
      }
    }
    return state != before;
  };

  // A neighbour of a one-line stave that narrows its column sample.
  auto oneLineNeighbour = [&](int j) {
    return j >= 0 && j < nStaves && staves[j].system == st.system && staves[j].lines == 1;
  };
  const bool prevNear = oneLineNeighbour(k - 1), nextNear = oneLineNeighbour(k + 1);

  while (x < xEnd) {
    if (!MTcheck(1)) return false;
    if (x < 0 || x >= W) {
      x += sm;
    } else {
      int top, bottom;
      const bool oneLine = st.lines <= 1;
      if (!oneLine) {
        top = GetBSStaveYL(staves, nStaves, k, x, 4, &readScan);
        bottom = GetBSStaveYL(staves, nStaves, k, x, bottomPos(st), &readScan);
      } else {
        const int y = GetBSStaveYL(staves, nStaves, k, x, 4, &readScan);
        if (prevNear && nextNear) top = y - int(8 * h), bottom = y + int(8 * h);
        else if (prevNear) top = y - int(8 * h), bottom = y;
        else if (nextNear) top = y, bottom = y + int(8 * h);
        else top = y - int(3 * h), bottom = y + int(3 * h);
      }
      auto column = [&](int t, int b) {
        const uint32_t flags = engineBarlines ? kScanSkipFlags : 0;
        if (Vendrel_RectWithinVendrelObject(staves, nStaves, k, x, t, x + s, b, flags, 0) >= 0)
          return 1;  // skipped
        int d;
        if (!density(t, b, d)) return -1;
        return step(d) ? 2 : 0;
      };
      const int before = state;
      int r = column(top, bottom);
      if (r < 0) return true;
      if (oneLine && before == 1 && state == 1 && r == 0) {
        const int y = GetBSStaveYL(staves, nStaves, k, x, 4, &readScan);
        r = column(y - int(1.5 * h), y + int(1.5 * h));
        if (r < 0) return true;
      }
    }
    x += state == 0 ? sm : 1;
  }
  return true;
}

// --- Multirests ------------------------------------------------------------------------------

bool FindMultirests(const uint8_t* bitmap, int rowBytes, const stave* staves, int nStaves, int k,
                    symbol* symbols, int32_t& nSymbols, int staveInGroup) {
  setSlightShift(staves, k);
  const int s = SlightShift, sm = std::max(1, int(smSlightShift));
  const stave& st = staves[k];
  const double h = gapOf(staves, nStaves, k) * 0.5;
  const int W = readScan.imageInfo.width, H = readScan.imageInfo.height;
  const int mid = 4 + 2 * (st.lines / 2);  // the position of line L / 2
  const int thick = std::max<int>(1, st.thickness);
  auto ink = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < W && y < H && ((bitmap[long(y) * rowBytes + (x >> 3)] >> (x & 7)) & 1);
  };
  // The black run through row y at column x, up to `reach` above and below: its top and bottom.
  auto run = [&](int x, int y, int reach, int& top, int& bottom) {
    top = bottom = y;
    if (!ink(x, y)) return 0;
    while (top > y - reach && ink(x, top - 1)) --top;
    while (bottom < y + reach && ink(x, bottom + 1)) ++bottom;
    return bottom - top + 1;
  };
  auto blackIn = [&](int x, int top, int bottom) {
    int n = 0;
    for (int y = top; y <= bottom; ++y) n += ink(x, y);
    return n;
  };
  auto store = [&](int bars, int left, int right) {
    return storeMultirest(symbols, &nSymbols, bars, left, right, staveInGroup, 100, -10, float(h),
                          staves, k, false);
  };

  // Thick bars along the middle line.
  bool skipping = true;
  for (int x = st.left; x <= st.right; x += sm) {
    const int y = GetBSStaveYL(staves, nStaves, k, x, mid, &readScan);
    int top, bottom;
    const int height = run(x, y, int(1.3 * h), top, bottom);
    if (skipping && height >= 2 * thick) continue;
    skipping = false;
    if (height <= std::max(2.0 * thick, 0.8 * h)) continue;
    int end = x;
    for (int xx = x + 1; xx <= st.right; ++xx) {
      const int shift = GetBSStaveYL(staves, nStaves, k, xx, mid, &readScan) - y;
      if (blackIn(xx, top + shift, bottom + shift) < height - s) break;
      end = xx;
    }
    if (end - x >= 5 * h) {
      store(1000, x, end);
      skipping = true;
      x = end;
    }
  }
  // Four-bar blocks: tall short blocks through the middle line.
  for (int x = st.left; x <= st.right; x += sm) {
    const int y = GetBSStaveYL(staves, nStaves, k, x, mid, &readScan);
    int top, bottom;
    const int height = run(x, y, int(3 * h), top, bottom);
    if (height < 3 * h || height > 5 * h) continue;
    int end = x;
    for (int xx = x + 1; xx <= st.right && xx - x <= 2 * h; ++xx) {
      if (blackIn(xx, top, bottom) < height - s) break;
      end = xx;
    }
    const int width = end - x;
    if (width >= 0.7 * h && width <= 2 * h) {
      if (store(4, x, end)) symbols[nSymbols - 1].type = kSymFourBarRest;
      x = end;
    }
  }
  return true;
}

// --- Group passes ----------------------------------------------------------------------------

bool noteBetween(const note* notes, int nNotes, int slot, int x0, int x1) {
  for (int i = 0; i < nNotes; ++i) {
    const note& n = notes[i];
    if (live(n) && n.staveInGroup == slot && n.left >= x0 && n.right <= x1) return true;
  }
  return false;
}

void removeNotesOverlappingMultirests(note* notes, int32_t& nNotes, symbol* symbols,
                                      int32_t& nSymbols) {
  for (int i = 0; i < nSymbols; ++i) {
    const symbol r = symbols[i];
    if (r.type != kSymMultirest) continue;
    int nHeads = 0, nRests = 0, head = -1, rest = -1;
    for (int j = 0; j < nNotes && nHeads < 2; ++j) {
      const note& n = notes[j];
      if (n.staveInGroup == r.staveInGroup && n.value > 4 && n.left >= r.left && n.right <= r.right)
        ++nHeads, head = j;
    }
    for (int j = 0; j < nSymbols && nRests < 2; ++j) {
      const symbol& o = symbols[j];
      if (o.type == kCrotchetRest && o.staveInGroup == r.staveInGroup && o.left >= r.left &&
          o.right <= r.right)
        ++nRests, rest = j;
    }
    if (nHeads + nRests != 1) continue;
    if (head >= 0) {
      removeNote(notes, &nNotes, head);
    } else {
      removeSymbol(symbols, &nSymbols, rest);
      if (rest < i) --i;
    }
  }
  for (int i = 0; i + 1 < nSymbols; ++i) {
    const symbol& a = symbols[i];
    const symbol& b = symbols[i + 1];
    if (a.type != kSymFourBarRest || (b.type != kSymRestBreve && b.type != kSymFourBarRest))
      continue;
    for (int j = 0; j < nNotes; ++j) {
      const note& n = notes[j];
      if (n.staveInGroup == a.staveInGroup && n.value == 7 && n.linePos >= 13 &&
          n.linePos <= 15 && n.left <= a.right && n.right >= b.left)
        removeNote(notes, &nNotes, j--);
    }
  }
}

namespace {

// The barline tables of the agreement step: per slot up to 128 entries; a slot's count stops at
// 127 so that further entries overwrite the last one.
struct SlotList {
  struct Entry {
    int left, right, code;
    int32_t link;  // the moved record's link, kept with what is stored from it
    int repeat;    // the repeat code an engine barline carries in its value, else 0
  };
  Entry entries[kSlots][kPerSlot];
  int count[kSlots];

  void add(int slot, int left, int right, int code, int32_t link = 0, int repeat = 0) {
    if (slot < 0 || slot >= kSlots) return;
    entries[slot][count[slot]] = {left, right, code, link, repeat};
    if (count[slot] < kPerSlot - 1) ++count[slot];
  }
  // The first entry of the slot whose left lies in [x, x + t], or -1.
  int findFrom(int slot, double x, double t) const {
    for (int e = 0; e < count[slot]; ++e)
      if (entries[slot][e].left >= x && entries[slot][e].left <= x + t) return e;
    return -1;
  }
  // The nearest listed left beyond x, or INT_MAX.
  int nextLeft(int slots, int x) const {
    int best = INT_MAX;
    for (int sl = 0; sl < slots; ++sl)
      for (int e = 0; e < count[sl]; ++e)
        if (entries[sl][e].left > x) best = std::min(best, entries[sl][e].left);
    return best;
  }
  int maxRight(int slots) const {
    int best = INT_MIN;
    for (int sl = 0; sl < slots; ++sl)
      for (int e = 0; e < count[sl]; ++e) best = std::max(best, entries[sl][e].right);
    return best;
  }
};

// The slot nearest `slot` whose found entry has code `code` (the slot above wins a tie), or -1.
int nearestWith(const int* found, const SlotList& list, int slots, int slot, int code) {
  for (int d = 1; d < slots; ++d) {
    for (int sl : {slot - d, slot + d})
      if (sl >= 0 && sl < slots && found[sl] >= 0 && list.entries[sl][found[sl]].code == code)
        return sl;
  }
  return -1;
}

// Whether code c takes a tie from code b when agreeing barlines.
bool winsTie(int c, int b) {
  if (b == kSymSingleBarline) return c != kSymSingleBarline;
  if (b == kSymDoubleBarline) return isRepeatBarline(c);
  if (b == kSymStartRepeat || b == kSymEndRepeat) return c == kSymBackToBackRepeat;
  return false;
}

// Whether the stave shows a repeat sign's two dots by the barline whose record spans [left, right]
// (an end repeat's record already reaches over its dots): within a gap beyond either edge, a column
// holding a dot in the middle of each space next to the middle line, the two columns within a
// third of a gap of each other. A dot is ink at the space's middle row with none 0.4 gaps above and
// below it, so that a stroke or a stem is no dot. An augmentation dot by the barline fills one
// space only, and the engine's barline reading takes one dot for a repeat.
bool repeatDotsBeside(const Group& g, int k, int left, int right) {
  if (g.bitmap == nullptr || k < 0 || g.staves[k].lines != 5) return false;
  const double gap = g.gap(k);
  const int W = readScan.imageInfo.width, H = readScan.imageInfo.height;
  const int rowBytes = (g.rowWordsMinus1 + 1) * 4;
  const int reach = int(gap + 0.5), off = std::max(1, int(0.4 * gap + 0.5)), near = std::max(1, int(gap / 3 + 0.5));
  auto ink = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < W && y < H && ((g.bitmap[long(y) * rowBytes + (x >> 3)] >> (x & 7)) & 1);
  };
  std::vector<int> upper, lower;
  for (int x = left - reach; x <= right + reach; ++x)
    for (const int position : {7, 9}) {
      const int y = GetBSStaveYL(g.staves, g.nStaves, k, x, position, &readScan);
      if (ink(x, y) && !ink(x, y - off) && !ink(x, y + off)) (position == 7 ? upper : lower).push_back(x);
    }
  for (const int a : upper)
    for (const int b : lower)
      if (std::abs(a - b) <= near) return true;
  return false;
}

// The working tables of the key vote.
struct KeyTables {
  int record[kSlots];
  int keyCount[kSlots];
  bool missing[kSlots];
  int countOfSlot[kPerSlot];
  int votes[kKeyCounts];
  int voter[kKeyCounts];
};

}  // namespace

void sortoutBarlines(uint8_t* bitmap, int rowWordsMinus1, symbol* symbols, int32_t& nSymbols,
                     stave* staves, int first, int32_t& nStaves, note* notes, int32_t& nNotes) {
  Group g{bitmap, rowWordsMinus1, symbols, nSymbols, staves, first, nStaves, notes, nNotes};
  if (first < 0 || first >= nStaves) return;
  const bool hw = handwriting();
  const int N = g.slots();
  const stave& st0 = staves[first];
  const double gap0 = g.gap(first);

  // 1. Working tables.
  auto* key = new (std::nothrow) KeyTables{};
  if (key == nullptr) {
    ReportReadingMessage(kMessageNoBarlineMemory);
    return;
  }
  struct Finish {
    KeyTables*& key;
    ~Finish() { delete key; }
  } finish{key};

  // 2. Joins of staves assembled from two halves.
  for (int sl = 0; sl < N; ++sl) {
    const int k = g.staveOf(sl);
    if (k < 0 || staves[k].innerRight < 0 || staves[k].innerLeft < 0) continue;
    const stave& st = staves[k];
    const int x = st.innerLeft;
    if (nSymbols < kSymbolLimit)
      g.addDirect(newRecord(staves, nStaves, k, kSymHalvesJoin, sl, x, x, 4, bottomPos(st), 0));
    const double gp = g.gap(k);
    const int middle = (st.innerLeft + st.innerRight) / 2;
    g.removeSymbolsWhere([&](const symbol& r) {
      return r.staveInGroup == sl && isBarline48to56(r.type) && r.left <= x + gp && r.right > middle;
    });
  }

  // The first clef (1 to 8 or 1 to 15) of a slot within `reach` of its stave's left end, or -1.
  auto firstClef = [&](int sl, int k, double reach, bool any15) {
    int best = -1;
    for (int i = 0; i < nSymbols; ++i) {
      const symbol& r = symbols[i];
      if (r.staveInGroup != sl || !(any15 ? isClef15(r.type) : isClef8(r.type))) continue;
      if (r.left - staves[k].left > reach) continue;
      if (best < 0 || r.left < symbols[best].left) best = i;
    }
    return best;
  };

  // 3. Where a stave's clef stands after its left end.
  int offsetSum = 0, offsetCount = 0;
  for (int sl = 0; sl < N; ++sl) {
    const int k = g.staveOf(sl);
    if (k < 0 || staves[k].kind == kStaveFewLines) continue;
    const int c = firstClef(sl, k, 4 * g.gap(k), false);
    if (c < 0) continue;
    offsetSum += symbols[c].left - staves[k].left;
    ++offsetCount;
  }
  int clefOffset = offsetCount ? offsetSum / offsetCount : 0;
  clefOffset = std::max(clefOffset, hw ? int(gap0) / 2 : int(gap0));

  // 4. Clefs missing at the start of a stave.
  if (N > 1 || hw || st0.kind == kStaveTablature || st0.lines != 5) {
    for (int sl = 0; sl < N; ++sl) {
      const int k = g.staveOf(sl);
      if (k < 0) continue;
      const stave& st = staves[k];
      const double gp = g.gap(k);
      if (firstClef(sl, k, 4 * gp, false) >= 0) continue;
      const int left = st.left + clefOffset;
      const int staveTop = GetBSStaveYL(staves, nStaves, k, left, 4, &readScan);
      if (!storeSymbol(symbols, &nSymbols, ClefRecord2Descriptor(), left, int(4 * gp), 4, sl, 90, 95, 90,
                       float(gp * 0.5), staveTop))
        break;
      const int c = nSymbols - 1;
      symbol& clef = symbols[c];
      clef.top = 4;
      clef.bottom = int16_t(bottomPos(st));
      if (st.kind == kStaveTablature) {
        clef.type = int16_t(st.lines == 4 ? 9 : 10);
        clef.right = int16_t(left + int(4 * gp) / 2);
      } else if (st.kind == kStaveFewLines) {
        clef.type = 11;
        clef.right = int16_t(left + int(4 * gp) / 2);
      } else {
        clef.type = kSymClefRepeat;
        clef.right = int16_t(left + 2 * int(4 * gp) / 3);
      }
      if (hw) continue;
      const symbol added = clef;
      g.removeSymbolsWhere(
          [&](const symbol& r) { return r.staveInGroup == sl && !isEngine(r) && overlaps(r, added); },
          c);
      g.removeNotesWhere(
          [&](const note& n) { return live(n) && n.staveInGroup == sl && overlaps(n, added); });
      // Keys are read from the image; without one (a group handed over already read) there is
      // nothing to read them from.
      if (!readSession.UseVendrelKeysigs && bitmap != nullptr)
        getKeySigs(bitmap, rowWordsMinus1, staves, nStaves, first, k, sl, symbols, 0, nSymbols,
                   notes, nNotes);
    }
  }

  // 5. Notes on clefs.
  if (!hw) {
    g.removeNotesWhere([&](const note& n) {
      if (!live(n)) return false;
      for (int i = 0; i < nSymbols; ++i)
        if (symbols[i].staveInGroup == n.staveInGroup && isClef15(symbols[i].type) &&
            overlaps(n, symbols[i]))
          return true;
      return false;
    });
  }

  // 6. A single barline through a clef or a common-time sign: the barline goes, common time
  // becomes cut time.
  for (int i = 0; i < nSymbols; ++i) {
    if (symbols[i].type != kSymSingleBarline) continue;
    bool crossed = false;
    for (int j = 0; j < nSymbols; ++j) {
      symbol& o = symbols[j];
      if (j == i || o.staveInGroup != symbols[i].staveInGroup || !overlaps(o, symbols[i])) continue;
      if (o.type == 4 || o.type == 5 || o.type == 6 || o.type == 11 || o.type == kSymCutTime) {
        crossed = true;
      } else if (o.type == kSymCommonTime) {
        o.type = kSymCutTime;
        crossed = true;
      }
    }
    if (crossed) g.removeSym(i--);
  }

  // 7. Barlines at the very start of a stave, except start repeats.
  g.removeSymbolsWhere([&](const symbol& r) {
    if (!isBarline(r.type) || r.type == kSymStartRepeat) return false;
    const int k = g.staveOf(r.staveInGroup);
    if (k < 0) return false;
    return r.left < staves[k].left + 2 * calcStaveGapInt(staves, nStaves, k, &readScan);
  });

  // 8. Own heads on clefs.
  if (!hw) {
    g.removeNotesWhere([&](const note& n) {
      if (n.trust >= 100) return false;
      for (int i = 0; i < nSymbols; ++i)
        if (symbols[i].staveInGroup == n.staveInGroup && isClef8(symbols[i].type) &&
            overlaps(n, symbols[i]))
          return true;
      return false;
    });
  }

  // 9.
  sortSymbols2(symbols, &nSymbols);

  // 10. Own rests at the right end of a stave.
  g.removeSymbolsWhere([&](const symbol& r) {
    if (!isRest(r.type) || isEngine(r)) return false;
    const int k = g.staveOf(r.staveInGroup);
    return k >= 0 && r.right >= staves[k].right - calcStaveGapInt(staves, nStaves, k, &readScan);
  });

  // The region clean-up after a key signature of the slot.
  auto clearKeyRegion = [&](int sl, int keyIndex, bool fromStart) {
    const symbol keyRec = symbols[keyIndex];
    const int k = g.staveOf(sl);
    const double gp = k >= 0 ? g.gap(k) : gap0;
    int start = keyRec.left;
    if (fromStart) {
      for (int i = 0; i < nSymbols; ++i) {
        const symbol& r = symbols[i];
        if (r.staveInGroup != sl) continue;
        if ((isClef15(r.type) || r.type == kSymSingleBarline || r.type == kBarlineCut) &&
            r.left < keyRec.left && r.right >= keyRec.left - int(4 * gp)) {
          start = r.left;
          break;
        }
      }
    }
    g.removeSymbolsWhere(
        [&](const symbol& r) {
          if (r.staveInGroup != sl) return false;
          // A heavy barline goes, as a single one does, only when it stands in the key: the
          // double barline before a change of key lies in the region that starts at the
          // engine's single barline at its place.
          if (isBarline(r.type) && !(readSession.UseVendrelKeysigs && isEngine(r))) {
            const int mid = (r.left + r.right) / 2;
            return mid >= keyRec.left && mid <= keyRec.right;
          }
          return clearedFrom(r, start, keyRec.right, keyRec.left, keyRec.right, hw);
        },
        keyIndex);
    if (!fromStart) return;
    for (int j = 0; j < nNotes; ++j) {
      note& n = notes[j];
      if (n.staveInGroup != sl) continue;
      for (int a = 0; a < marksInUse(n); ++a) {
        const appenditure& m = n.appenditures[a];
        if (m.type >= 128 && m.type <= 134 && overlapsRange(m.left, m.right, start, keyRec.right) &&
            dropMark(notes, j, a))
          --a;
      }
    }
    g.removeNotesWhere([&](const note& n) {
      return live(n) && n.staveInGroup == sl && (!readSession.UseVendrelKeysigs || n.trust < 100) &&
             overlapsRange(n.left, n.right, start, keyRec.right);
    });
  };

  // 11. Key signatures agreed across the group.
  for (int i = 0; i < nSymbols; ++i) {
    if (!isKey(symbols[i].type)) continue;
    const symbol voted = symbols[i];
    std::fill(std::begin(key->votes), std::end(key->votes), 0);
    std::fill(std::begin(key->voter), std::end(key->voter), -1);
    std::fill(std::begin(key->record), std::end(key->record), -1);
    std::fill(std::begin(key->missing), std::end(key->missing), false);
    auto countOf = [](const symbol& r) { return std::clamp<int>(int(r.value), 0, kKeyCounts - 1); };
    key->votes[countOf(voted)]++;
    key->voter[countOf(voted)] = i;
    key->record[std::clamp<int>(int(voted.staveInGroup), 0, kSlots - 1)] = i;
    const int k0 = g.staveOf(voted.staveInGroup);
    const double gpv = k0 >= 0 ? g.gap(k0) : gap0;
    int none = 0;
    for (int sl = 0; sl < N && sl < kSlots; ++sl) {
      const int k = g.staveOf(sl);
      if (sl == voted.staveInGroup || k < 0 || staves[k].kind != kStaveNormal) continue;
      int found = -1;
      for (int j = 0; j < nSymbols && found < 0; ++j)
        if (symbols[j].staveInGroup == sl && isKey(symbols[j].type) &&
            std::abs(symbols[j].left - voted.left) <= int(4 * gpv) / 2)
          found = j;
      key->record[sl] = found;
      if (found < 0) {
        key->missing[sl] = true;
        ++none;
      } else {
        key->votes[countOf(symbols[found])]++;
        if (key->voter[countOf(symbols[found])] < 0) key->voter[countOf(symbols[found])] = found;
      }
    }
    // A key of no accidentals is the key reader's cancelled key (naturals after a heavy
    // barline): it votes as a key, so that the key changes there rather than the old one
    // running on.
    int V = 0, M = 0;
    for (int c = 0; c < kKeyCounts; ++c) {
      V += key->votes[c];
      if (key->votes[c] > 0) M = c;
    }
    if (none < V || (none == V && (V > 1 || M > 1))) {
      int win = 0;
      for (int c = 0; c < kKeyCounts; ++c)
        if (key->votes[c] >= key->votes[win]) win = c;
      const symbol winner = symbols[key->voter[win]];
      // The extent of each slot's key once agreed: the winner's, or the stave's own.
      int keptLeft[kSlots], keptRight[kSlots];
      for (int sl = 0; sl < N && sl < kSlots; ++sl) {
        keptLeft[sl] = winner.left;
        keptRight[sl] = winner.right;
        const int k = g.staveOf(sl);
        if (k < 0 || staves[k].kind != kStaveNormal) continue;
        int r = sl == voted.staveInGroup ? i : key->record[sl];
        if (r < 0) {
          symbol copy = winner;
          copy.top = 0;
          copy.bottom = 15;
          copy.staveInGroup = int16_t(sl);
          copy.value = win;
          g.addDirect(copy);
        } else if (symbols[r].dodgy < 0 && countOf(symbols[r]) > 0 &&
                   (symbols[r].type != winner.type || countOf(symbols[r]) != win)) {
          // A key of its own read surely on its stave stands: the staves of a transposing
          // instrument carry another key than the rest of the system. (A key of no accidentals,
          // the naturals of a change of key, still takes the winner's.)
          keptLeft[sl] = symbols[r].left;
          keptRight[sl] = symbols[r].right;
        } else {
          symbols[r].type = winner.type;
          symbols[r].value = win;
          symbols[r].left = winner.left;
          symbols[r].right = winner.right;
        }
      }
      for (int sl = 0; sl < N && sl < kSlots; ++sl) {
        const int k = g.staveOf(sl);
        if (k < 0 || staves[k].kind != kStaveNormal) continue;
        for (int r = 0; r < nSymbols; ++r) {
          if (symbols[r].staveInGroup == sl && isKey(symbols[r].type) && symbols[r].left == keptLeft[sl] &&
              symbols[r].right == keptRight[sl]) {
            clearKeyRegion(sl, r, true);
            break;
          }
        }
      }
    } else {
      // Every key record of this vote goes, the voting one last so that indices hold.
      int gone[kSlots], nGone = 0;
      for (int sl = 0; sl < kSlots; ++sl)
        if (key->record[sl] >= 0) gone[nGone++] = key->record[sl];
      std::sort(gone, gone + nGone);
      for (int e = nGone - 1; e >= 0; --e) g.removeSym(gone[e]);
      i = -1;  // the array has moved: start over; what is left has been voted on or agrees
    }
  }

  // 12. What else lies on a key signature.
  for (int i = 0; i < nSymbols; ++i) {
    if (!isKey(symbols[i].type)) continue;
    const symbol keyRec = symbols[i];
    i = g.removeSymbolsWhere(
        [&](const symbol& r) {
          return r.staveInGroup == keyRec.staveInGroup &&
                 clearedFrom(r, keyRec.left, keyRec.right, keyRec.left, keyRec.right, hw);
        },
        i);
  }

  // 13. An empty key after each start-of-stave clef and heavy barline that has none.
  {
    const int end = nSymbols;
    for (int i = 0; i < end; ++i) {
      const symbol r = symbols[i];
      const int k = g.staveOf(r.staveInGroup);
      if (k < 0 || staves[k].kind != kStaveNormal) continue;
      const bool startClef =
          isClef15(r.type) &&
          r.left - staves[k].left <= 4 * calcStaveGapInt(staves, nStaves, k, &readScan);
      if (!startClef && r.type != 49 && r.type != kBarlineCut && r.type != kSymDoubleBarline)
        continue;
      int next = -1;
      for (int j = 0; j < nSymbols; ++j) {
        const symbol& o = symbols[j];
        if (j == i || o.staveInGroup != r.staveInGroup || o.sameTime || o.dodgy > 5 ||
            o.left < r.left)
          continue;
        if (next < 0 || o.left < symbols[next].left) next = j;
      }
      if (next >= 0 && isKey(symbols[next].type)) continue;
      symbol added =
          newRecord(staves, nStaves, k, kSymKeyFlats, r.staveInGroup, r.right + 1, r.right + 2, 4, 12, 0);
      added.value = 8;
      g.addDirect(added);
    }
  }

  // 14. Nothing stands before a stave's first clef.
  for (int sl = 0; sl < N; ++sl) {
    const int k = g.staveOf(sl);
    if (k < 0 || staves[k].kind == kStaveFewLines) continue;
    const int c = firstClef(sl, k, int(8 * g.gap(k)), true);
    if (c < 0) continue;
    const int clefLeft = symbols[c].left;
    g.removeSymbolsWhere([&](const symbol& r) { return r.staveInGroup == sl && r.left < clefLeft; });
    g.removeNotesWhere(
        [&](const note& n) { return live(n) && n.staveInGroup == sl && n.left < clefLeft; });
  }

  // 15. A sure time signature with nothing before it gets a barline before it.
  {
    const int end = nSymbols;
    for (int i = 0; i < end; ++i) {
      const symbol t = symbols[i];
      if (!isTime(t.type) || t.top == 8) continue;
      if (!(t.type == kSymCommonTime || t.type == kSymCutTime || t.dodgy <= -64)) continue;
      bool before = false;
      for (int j = 0; j < nSymbols && !before; ++j) {
        const symbol& o = symbols[j];
        before = o.staveInGroup == t.staveInGroup &&
                 ((o.type >= 1 && o.type <= kSymKeySharps) || isBarline(o.type)) &&
                 o.left < t.right && o.right >= t.left - 12 * t.gap;
      }
      const int k = g.staveOf(t.staveInGroup);
      if (before || k < 0) continue;
      // The stave's left end counts as a barline, as it does for empty bars: a time signature
      // that close to it opens the stave (after a clef not read, such as a percussion clef),
      // and a barline before it would make a bar of whatever stands in front of it.
      if (staves[k].left >= t.left - 12 * t.gap) continue;
      g.addDirect(newRecord(staves, nStaves, k, kSymSingleBarline, t.staveInGroup, t.left - 2,
                            t.left + 2, 4, bottomPos(staves[k]), 0));
    }
  }

  // 16. Own cut-time signs on heavy barlines.
  g.removeSymbolsWhere([&](const symbol& c) {
    if (c.type != kSymCutTime || isEngine(c)) return false;
    for (int j = 0; j < nSymbols; ++j)
      if (symbols[j].staveInGroup == c.staveInGroup && symbols[j].type >= 49 &&
          symbols[j].type <= kSymBarlineLast && overlaps(c, symbols[j]))
        return true;
    return false;
  });

  // 17. Time signatures agreed across the group.
  const int normal = numNormalStavesinGroup(staves, nStaves, first);
  for (int i = 0; i < nSymbols; ++i) {
    if (!isTime(symbols[i].type)) continue;
    const symbol t = symbols[i];
    const int ki = g.staveOf(t.staveInGroup);
    const int reach = int(2 * (ki >= 0 ? g.gap(ki) : gap0));
    int agreeing[kSlots];
    std::fill(std::begin(agreeing), std::end(agreeing), -1);
    int agree = 1, tabs = (ki >= 0 && staves[ki].kind == kStaveTablature) ? 1 : 0;
    bool conflict = false;
    for (int sl = 0; sl < N && sl < kSlots; ++sl) {
      const int k = g.staveOf(sl);
      if (sl == t.staveInGroup || k < 0) continue;
      for (int j = 0; j < nSymbols; ++j) {
        const symbol& o = symbols[j];
        if (o.staveInGroup != sl || !isTime(o.type) || o.top != t.top ||
            std::abs(o.left - t.left) >= reach)
          continue;
        if (o.type == t.type) {
          agreeing[sl] = j;
          ++agree;
          if (staves[k].kind == kStaveTablature) ++tabs;
          break;
        }
        conflict = true;
      }
    }
    const int divisor = std::max(1, normal + tabs);
    if (agree * 100 / divisor > (conflict ? 50 : 30)) {
      if (t.staveInGroup >= 0 && t.staveInGroup < kSlots) agreeing[t.staveInGroup] = i;
      // Copies for the staves without one; then each stave's record clears its place.
      symbol held[kSlots];
      bool has[kSlots] = {};
      for (int sl = 0; sl < N && sl < kSlots; ++sl) {
        const int k = g.staveOf(sl);
        if (k < 0) continue;
        if (agreeing[sl] >= 0) {
          held[sl] = symbols[agreeing[sl]];
          has[sl] = true;
          continue;
        }
        if (nSymbols >= kSymbolLimit) continue;
        symbol copy = t;
        copy.staveInGroup = int16_t(sl);
        g.addDirect(copy);
        held[sl] = copy;
        has[sl] = true;
      }
      for (int sl = 0; sl < N && sl < kSlots; ++sl) {
        if (!has[sl]) continue;
        const symbol j = held[sl];
        const bool sure = t.type == kSymCommonTime || t.type == kSymCutTime ||
                          (isDigit(t.type) && j.dodgy <= -64) || isEngine(j);
        if (!sure) continue;
        const int k = g.staveOf(sl);
        setSlightShift(staves, k);
        const int s = SlightShift;
        g.removeSymbolsWhere([&](const symbol& r) {
          if (r.staveInGroup != sl || isEngine(r) || isTime(r.type) || isKey(r.type) ||
              isClef15(r.type) || !overlaps(r, j))
            return false;
          return !isBarline(r.type) || r.right > j.left + s;
        });
        g.removeNotesWhere(
            [&](const note& n) { return live(n) && n.staveInGroup == sl && overlaps(n, j); });
      }
      // The record voted on may have moved; find it again.
      for (int r = 0; r < nSymbols; ++r)
        if (symbols[r].staveInGroup == t.staveInGroup && symbols[r].type == t.type &&
            symbols[r].left == t.left && symbols[r].top == t.top) {
          i = r;
          break;
        }
    } else {
      int gone[kSlots + 1], nGone = 0;
      gone[nGone++] = i;
      for (int sl = 0; sl < kSlots; ++sl)
        if (agreeing[sl] >= 0 && agreeing[sl] != i) gone[nGone++] = agreeing[sl];
      std::sort(gone, gone + nGone);
      for (int e = nGone - 1; e >= 0; --e) g.removeSym(gone[e]);
      i = -1;
    }
  }

  // 18. Barlines agreed across the group.
  auto* bars = new (std::nothrow) SlotList{};
  if (bars == nullptr) {
    ReportReadingMessage(kMessageNoBarlineMemory);
    return;
  }
  {
    std::unique_ptr<SlotList> owner(bars);
    int xMax = st0.right;
    for (int i = 0; i < nSymbols; ++i) {
      const symbol& r = symbols[i];
      if (!isBarline48to56(r.type)) continue;
      const bool repeat = r.type == kSymSingleBarline && isRepeatBarline(r.value) &&
                          repeatDotsBeside(g, g.staveOf(r.staveInGroup), r.left, r.right);
      bars->add(r.staveInGroup, r.left, r.right, r.type, 0, repeat ? int(r.value) : 0);
      xMax = std::max<int>(xMax, r.right);
      g.removeSym(i--);
    }
    const int T = int(1.5 * gap0);
    // The score's stave positions: the page record keeps the channel count, one more.
    const int P = std::clamp(readScan.scoreStaves - 1, 0, kSlots);
    const int dpi = readScan.scannedDpi;
    int found[kSlots];
    for (int x = st0.left; x <= xMax;) {
      int nFound = 0;
      for (int sl = 0; sl < P; ++sl) {
        found[sl] = bars->findFrom(sl, x, T);
        if (found[sl] >= 0) ++nFound;
      }
      if (nFound == 0) {
        const int next = bars->nextLeft(P, x + 1);
        if (next == INT_MAX) break;
        x = next;
        continue;
      }
      const int share = nFound * 100 / std::max(1, N);
      if (!(share >= 60 || (share >= 30 && std::abs(x - st0.right) <= dpi / 15))) {
        ++x;
        continue;
      }
      int counts[kSymBarlineLast + 1] = {};
      for (int sl = 0; sl < P; ++sl)
        if (found[sl] >= 0) counts[bars->entries[sl][found[sl]].code]++;
      int code = -1;
      for (int c = kSymBarlineFirst; c <= kBarlineCut; ++c) {
        if (counts[c] == 0) continue;
        if (code < 0 || counts[c] > counts[code] || (counts[c] == counts[code] && winsTie(c, code)))
          code = c;
      }
      if (code == kSymDoubleBarline || code == kBarlineCut) {
        bool before = false;
        for (int j = 0; j < nNotes && !before; ++j)
          before = live(notes[j]) && notes[j].right < x + T;
        for (int j = 0; j < nSymbols && !before; ++j)
          before = isRest(symbols[j].type) && symbols[j].dodgy <= 5 && symbols[j].right < x + T;
        if (!before) code = kSymStartRepeat;
      }
      // A repeat holds for every stave of the system: the kind most of the barlines found here
      // carry, when at least half of them carry one.
      int repeat = 0;
      {
        int kinds[kSymBackToBackRepeat - kSymStartRepeat + 1] = {}, carried = 0;
        for (int sl = 0; sl < P; ++sl)
          if (found[sl] >= 0 && bars->entries[sl][found[sl]].repeat != 0)
            ++kinds[bars->entries[sl][found[sl]].repeat - kSymStartRepeat], ++carried;
        if (carried > 0 && 2 * carried >= nFound)
          for (int r = kSymStartRepeat; r <= kSymBackToBackRepeat; ++r)
            if (repeat == 0 || kinds[r - kSymStartRepeat] > kinds[repeat - kSymStartRepeat]) repeat = r;
      }
      for (int sl = 0; sl < P; ++sl) {
        const int k = g.staveOf(sl);
        if (k < 0) continue;
        int from = sl;
        if ((found[sl] < 0 || bars->entries[sl][found[sl]].code != code) && N > 1) {
          const int near = nearestWith(found, *bars, P, sl, code);
          if (near >= 0) from = near;
        }
        if (found[from] < 0) continue;
        const SlotList::Entry& e = bars->entries[from][found[from]];
        setSlightShift(staves, k);
        int stored = code;
        if (stored == kSymEndRepeat && k >= nStaves - N && e.left > staves[k].right - 20 * flSlightShift)
          stored = kSymFinalBarline;
        if (!storeBarline(symbols, &nSymbols, stored, e.left, e.right, sl, 100, -99,
                          float(g.gap(k) * 0.5), staves, k, false))
          continue;
        if (stored == kSymSingleBarline) {
          symbols[nSymbols - 1].value = repeat;
          continue;
        }
        const bool anyOrigin = isRepeatBarline(stored);
        g.removeNotesWhere([&](const note& n) {
          return live(n) && (anyOrigin || n.trust < 100) &&
                 overlapsRange(n.left, n.right, e.left, e.right);
        });
      }
      x = x + 2 * T + 1;
    }
  }

  // 19. Time-signature digits kept together: what lies between two digits of one time
  // signature goes, except barlines (and keys after the own digit), which move in front.
  sortSymbols2(symbols, &nSymbols);
  for (int pass = 0, i = 0; i < nSymbols && pass < 4 * kSymbolsAllocated; ++i) {
    if (!isDigit(symbols[i].type) || isEngine(symbols[i])) continue;
    bool changed = false;
    for (int j = 0; j < nSymbols && !changed; ++j) {
      if (j == i || !isDigit(symbols[j].type) || symbols[j].staveInGroup != symbols[i].staveInGroup)
        continue;
      const symbol d = symbols[i];
      const symbol& o = symbols[j];
      const bool after = i < j && o.left <= d.right + d.gap && o.left >= d.left;
      const bool before = j < i && o.right >= d.left - d.gap && o.right <= d.right;
      if (!after && !before) continue;
      int earlier = std::min(i, j), later = std::max(i, j);
      for (int m = earlier + 1; m < later; ++m) {
        symbol& r = symbols[m];
        if (r.staveInGroup != d.staveInGroup || isEngine(r) || isDigit(r.type)) continue;
        changed = true;
        if (!(isBarline(r.type) || (after && isKey(r.type)))) {
          g.removeSym(m--);
          --later;
          continue;
        }
        if (r.left > symbols[earlier].left) {
          const int w = r.right - r.left;
          r.left = int16_t(symbols[earlier].left - 1);
          r.right = int16_t(r.left + w);
        }
        std::rotate(symbols + earlier, symbols + m, symbols + m + 1);
        ++earlier;
      }
    }
    if (changed) {
      i = -1;  // the array was rearranged: look again from the start
      ++pass;
    }
  }

  // Barline widened by `by` on both sides overlapping [l, r].
  auto onBarline = [&](int slot, int l, int r, int by, int* which) {
    for (int b = 0; b < nSymbols; ++b) {
      const symbol& bar = symbols[b];
      if (bar.staveInGroup == slot && isBarline(bar.type) &&
          overlapsRange(l, r, bar.left - by, bar.right + by)) {
        if (which) *which = b;
        return true;
      }
    }
    return false;
  };
  auto shiftOf = [&](int slot, bool small) {
    const int k = g.staveOf(slot);
    if (k >= 0) setSlightShift(staves, k);
    return small ? int(smSlightShift) : int(SlightShift);
  };
  // Own records of the slot that a barline overlaps.
  auto removeOnBarlines = [&](auto select) {
    g.removeSymbolsWhere([&](const symbol& r) {
      return !isEngine(r) && select(r) && onBarline(r.staveInGroup, r.left, r.right,
                                                    shiftOf(r.staveInGroup, false), nullptr);
    });
  };
  // Doubtful own heads on barlines.
  auto headsOnBarlines = [&] {
    for (int i = 0; i < nNotes; ++i) {
      const note& n = notes[i];
      if (!live(n) || n.trust >= 100 || !(n.value > 5 || n.dodgy > 0)) continue;
      const int sm = shiftOf(n.staveInGroup, true);
      const int stem = SymbolCleanupHooks::noteTailX(notes, i, SlightShift);
      for (int b = 0; b < nSymbols; ++b) {
        symbol& bar = symbols[b];
        if (bar.staveInGroup != n.staveInGroup || !isBarline(bar.type)) continue;
        const bool holdsStem = stem >= bar.left - sm && stem <= bar.right + sm;
        if (!holdsStem && !overlapsRange(n.left, n.right, bar.left - sm, bar.right + sm)) continue;
        const int mid = (bar.left + bar.right) / 2;
        if ((bar.type != kSymDoubleBarline && bar.type != kBarlineCut) || mid == stem) {
          g.removeNt(i--);
          break;
        }
        bar.type = kSymSingleBarline;
        if (mid < stem) bar.right = int16_t(n.left - 1);
        else bar.left = int16_t(n.right + 1);
      }
    }
  };

  // 20. Notes and their marks against barlines and the symbols at the start of bars.
  if (!hw) {
    for (int j = 0; j < nNotes; ++j) {
      note& n = notes[j];
      if (!live(n)) continue;
      for (int a = 0; a < marksInUse(n); ++a) {
        const appenditure& m = n.appenditures[a];
        bool hit = false;
        for (int b = 0; b < nSymbols && !hit; ++b) {
          const symbol& r = symbols[b];
          if (r.staveInGroup != n.staveInGroup || !overlapsRange(m.left, m.right, r.left, r.right))
            continue;
          const bool kind = isBarline(r.type) || isTime(r.type) || isKey(r.type) || isClef15(r.type);
          hit = kind && (!isEngine(r) || (isKey(r.type) && !readSession.UseVendrelKeysigs));
        }
        if (hit && dropMark(notes, j, a)) --a;
      }
    }
    SymbolCleanupHooks::removeNoteheadAppendOverlaps(notes, &nNotes);

    g.removeSymbolsWhere([&](const symbol& r) {
      if (isEngine(r) || r.type < kMinimRest || r.type > kSymMultirest) return false;
      const int k = g.staveOf(r.staveInGroup);
      if (k < 0) return false;
      const int yTop = GetBSStaveYL(staves, nStaves, k, r.left, r.top, &readScan);
      const int yBottom = GetBSStaveYL(staves, nStaves, k, r.left, r.bottom, &readScan);
      for (int j = 0; j < nNotes; ++j) {
        const note& n = notes[j];
        if (live(n) && n.value <= 5 && n.staveInGroup == r.staveInGroup && overlaps(n, r) &&
            yBottom > n.top && yTop < n.top + n.gap)
          return true;
      }
      return false;
    });
    removeOnBarlines([](const symbol& r) { return r.type == kQuaverRest || r.type == kCrotchetRest; });
    headsOnBarlines();
  }

  // 21. Nothing of the own reading after the last heavy barline of a stave.
  sortSymbols2(symbols, &nSymbols);
  for (int sl = 0; sl < N; ++sl) {
    int last = -1;
    for (int b = 0; b < nSymbols; ++b)
      if (symbols[b].staveInGroup == sl && isBarline(symbols[b].type) && symbols[b].dodgy <= 5 &&
          (last < 0 || symbols[b].right > symbols[last].right))
        last = b;
    if (last < 0) continue;
    const symbol bar = symbols[last];
    if (bar.type != kBarlineCut && bar.type != kSymDoubleBarline && bar.type != 49) continue;
    g.removeNotesWhere(
        [&](const note& n) { return n.staveInGroup == sl && n.trust < 100 && n.right > bar.right; });
    g.removeSymbolsWhere([&](const symbol& r) {
      return r.staveInGroup == sl && isRest(r.type) && !isEngine(r) && r.dodgy <= 5 &&
             r.right > bar.right;
    });
  }

  // 22. Own records on barlines, heads on barlines again, and what lies just after a clef.
  if (!hw) {
    removeOnBarlines([](const symbol& r) {
      return !isBarline(r.type) && !isClef15(r.type) && !isTime(r.type) && !isKey(r.type);
    });
    headsOnBarlines();
    for (int c = 0; c < nSymbols; ++c) {
      const symbol clef = symbols[c];
      if (!isClef8(clef.type) || clef.dodgy > 5) continue;
      const int k = g.staveOf(clef.staveInGroup);
      const double gp = k >= 0 ? g.gap(k) : gap0;
      const int R = clef.right;
      int end = R + clef.gap / 2;
      for (int j = 0; j < nSymbols; ++j)
        if (symbols[j].staveInGroup == clef.staveInGroup && isKey(symbols[j].type) &&
            symbols[j].left >= R && symbols[j].left <= R + 8 * gp)
          end = std::max<int>(end, symbols[j].right);
      c = g.removeSymbolsWhere(
          [&](const symbol& r) {
            return r.staveInGroup == clef.staveInGroup && !isKey(r.type) && !isTime(r.type) &&
                   !isBarline(r.type) && !isClef8(r.type) && overlapsRange(r.left, r.right, R, end);
          },
          c);
      g.removeNotesWhere([&](const note& n) {
        return live(n) && n.staveInGroup == clef.staveInGroup && overlapsRange(n.left, n.right, R, end);
      });
    }
  }

  // 23. A bar left empty holds a whole-bar rest.
  sortSymbols2(symbols, &nSymbols);
  {
    const int end = nSymbols;
    for (int b = 0; b < end; ++b) {
      const symbol bar = symbols[b];
      if (!isBarline(bar.type) || bar.dodgy > 5) continue;
      const int k = g.staveOf(bar.staveInGroup);
      if (k < 0 || staves[k].kind == kStaveTablature) continue;
      int prevRight = staves[k].left;
      int prev = -1;
      for (int j = b - 1; j >= 0 && prev < 0; --j)
        if (symbols[j].staveInGroup == bar.staveInGroup) prev = j;
      if (prev >= 0) {
        const int t = symbols[prev].type;
        if (!isBarline(t) && !isClef15(t) && !isTime(t) && !isKey(t)) continue;
        prevRight = symbols[prev].right;
      }
      if (bar.left - prevRight < 3 * bar.gap) continue;
      if (noteBetween(notes, nNotes, bar.staveInGroup, prevRight, bar.right)) continue;
      const int mid = (bar.left + prevRight) / 2;
      symbol rest = newRecord(staves, nStaves, k, kSymMultirest, bar.staveInGroup, mid - 5,
                              mid + 5, 6, 10, -5);
      rest.value = 1;
      g.addDirect(rest);
    }
  }

  // 24. Nothing but barlines in the gap between the halves of a stave.
  for (int sl = 0; sl < N; ++sl) {
    const int k = g.staveOf(sl);
    if (k < 0 || staves[k].innerRight < 0 || staves[k].innerLeft < 0) continue;
    const int l = staves[k].innerRight, r = staves[k].innerLeft;
    g.removeSymbolsWhere([&](const symbol& s) {
      return s.staveInGroup == sl && !isBarline(s.type) && overlapsRange(s.left, s.right, l, r);
    });
    g.removeNotesWhere(
        [&](const note& n) { return live(n) && n.staveInGroup == sl && overlapsRange(n.left, n.right, l, r); });
  }

  // 25.
  sortSymbols2(symbols, &nSymbols);
}

// --- Long rests ------------------------------------------------------------------------------

namespace {

// The bars a long rest stands for: a semibreve rest one, a breve rest two, a four-bar block
// four; but one where the bar of the time in force holds the rest's whole length, as a breve
// rest does in 4/2 (there it is the whole-bar rest, and counting it as two bars would put every
// later bar one late).
int barsOf(int type, int barTicks) {
  const int bars = type == kSemibreveRest ? 1 : type == kBreveRest ? 2 : 4;
  const int ticks = 1024 * bars;
  return barTicks >= ticks ? 1 : bars;
}

// Whether a long rest of type `next` may join the run whose last rest has type `last`.
bool joins(int last, bool lastIsFirst, int next) {
  if (last == kBreveRest) return next == kSemibreveRest;
  if (last == kSymFourBarRest && lastIsFirst)
    return next == kSemibreveRest || next == kBreveRest || next == kSymFourBarRest;
  if (last == kSymFourBarRest) return next == kSemibreveRest;
  return false;
}

}  // namespace

void convertLongRests(stave* staves, int first, int32_t& nStaves, symbol* symbols,
                      int32_t& nSymbols, note* notes, int32_t& nNotes, const BarTicksAt& barTicksAt) {
  if (first < 0 || first >= nStaves) return;
  const int N = numStavesinGroup(staves, nStaves, first);
  auto staveOf = [&](int slot) { return getStavefromGroup(staves, nStaves, first, slot); };

  // 1. Runs of long rests and whole-bar rests become multirests.
  // Whether rest i is the only rest of its bar and no live note of its slot lies in the bar.
  auto aloneInBar = [&](int i) {
    const symbol& r = symbols[i];
    const int slot = r.staveInGroup;
    int start = INT_MIN, end = INT_MIN;
    bool found = false;
    int j = i - 1;
    for (; j >= 0 && symbols[j].staveInGroup == slot; --j) {
      const symbol& o = symbols[j];
      if (isRest(o.type)) return false;
      if (!found && isDelimiter(o.type)) start = o.right, found = true;
      if (isBarline(o.type)) break;
    }
    if (!found && j >= 0) return false;  // the walk left the slot without a delimiter
    if (!found) start = staves[std::max(0, staveOf(slot))].left;
    found = false;
    j = i + 1;
    for (; j < nSymbols && symbols[j].staveInGroup == slot; ++j) {
      const symbol& o = symbols[j];
      if (isRest(o.type)) return false;
      if (!found && isDelimiter(o.type)) end = o.left, found = true;
      if (isBarline(o.type)) break;
    }
    if (!found && j < nSymbols) return false;
    if (!found) end = staves[std::max(0, staveOf(slot))].right;
    return !noteBetween(notes, nNotes, slot, start, r.left) &&
           !noteBetween(notes, nNotes, slot, r.right, end);
  };
  sortSymbols2(symbols, &nSymbols);
  for (int i = 0; i < nSymbols; ++i) {
    symbol& r = symbols[i];
    const int slot = r.staveInGroup;
    if (r.type == kBreveRest || r.type == kSymFourBarRest) {
      const int barTicks = barTicksAt ? barTicksAt(slot, r.left) : 0;
      int total = barsOf(r.type, barTicks), last = r.type, taken = 0;
      while (taken < 2 && i + 1 < nSymbols) {
        const symbol& o = symbols[i + 1];
        if (o.staveInGroup != slot || !joins(last, taken == 0, o.type) ||
            noteBetween(notes, nNotes, slot, r.right, o.left))
          break;
        total += barsOf(o.type, barTicks);
        last = o.type;
        ++taken;
        removeSymbol(symbols, &nSymbols, i + 1);
      }
      // A lone breve rest that fills its bar is that bar's whole-bar rest, taken as one when it
      // is alone in its bar as a semibreve rest is; otherwise it stays a breve rest, which the
      // next step deletes unless it stands alone.
      if (total == 1 && !aloneInBar(i)) continue;
      r.type = kSymMultirest;
      r.value = total;
    } else if ((r.type == kMinimRest || r.type == kSemibreveRest) && aloneInBar(i)) {
      r.type = kSymMultirest;
      r.value = 1;
    }
  }

  // 2. Multi-bar rests stand alone in their bars.
  for (int i = 0; i < nSymbols; ++i) {
    const symbol r = symbols[i];
    const bool multi = (r.type == kSymMultirest && r.value > 1) || r.type == kBreveRest ||
                       r.type == kSymFourBarRest;
    if (!multi || r.dodgy > 5) continue;
    const int k = staveOf(r.staveInGroup);
    if (k < 0 || staves[k].kind == kStaveTablature) continue;
    bool alone = true;
    int from = staves[k].left, to = r.right;
    if (i > 0 && symbols[i - 1].staveInGroup == r.staveInGroup) {
      alone = isDelimiter(symbols[i - 1].type);
      from = symbols[i - 1].right;
    }
    if (alone && i + 1 < nSymbols && symbols[i + 1].staveInGroup == r.staveInGroup) {
      alone = isBarline(symbols[i + 1].type);
      to = symbols[i + 1].left;
    }
    if (alone && noteBetween(notes, nNotes, r.staveInGroup, from, to)) alone = false;
    if (!alone) removeSymbol(symbols, &nSymbols, i--);
  }

  // 3. Multirests agreed across the group.
  std::unique_ptr<SlotList> rests(new (std::nothrow) SlotList{});
  if (rests) {
    const stave& st0 = staves[first];
    int xMax = st0.right;
    for (int i = 0; i < nSymbols; ++i) {
      const symbol& r = symbols[i];
      if (r.type != kSymMultirest || r.value <= 1) continue;
      rests->add(r.staveInGroup, r.left, r.right, r.value, r.link);
      xMax = std::max<int>(xMax, r.right);
      removeSymbol(symbols, &nSymbols, i--);
    }
    const double T = 1.5 * gapOf(staves, nStaves, first);
    const int slots = std::min(N, kSlots);
    int found[kSlots];
    for (int x = st0.left; x <= xMax;) {
      int nFound = 0;
      for (int sl = 0; sl < slots; ++sl) {
        found[sl] = rests->findFrom(sl, x, T);
        if (found[sl] >= 0) ++nFound;
      }
      if (nFound == 0) {
        const int next = rests->nextLeft(slots, x + 1);
        if (next == INT_MAX) break;
        x = next;
        continue;
      }
      if (nFound * 100 / std::max(1, N) < 60) {
        ++x;
        continue;
      }
      // The bar count found most often; a tie goes to the smaller count.
      int count = -1, best = 0;
      for (int sl = 0; sl < slots; ++sl) {
        if (found[sl] < 0) continue;
        const int c = rests->entries[sl][found[sl]].code;
        int n = 0;
        for (int o = 0; o < slots; ++o)
          if (found[o] >= 0 && rests->entries[o][found[o]].code == c) ++n;
        if (n > best || (n == best && c < count)) best = n, count = c;
      }
      for (int sl = 0; sl < slots; ++sl) {
        const int k = staveOf(sl);
        if (k < 0) continue;
        int from = sl;
        if (found[sl] < 0 || rests->entries[sl][found[sl]].code != count) {
          const int near = nearestWith(found, *rests, slots, sl, count);
          if (near >= 0) from = near;
        }
        if (found[from] < 0) continue;
        const SlotList::Entry& e = rests->entries[from][found[from]];
        if (storeMultirest(symbols, &nSymbols, count, e.left, e.right, sl, 100, -10,
                           float(gapOf(staves, nStaves, k) * 0.5), staves, k, false) &&
            from == sl)
          symbols[nSymbols - 1].link = e.link;
      }
      x = int(x + 2 * T) + 1;
    }
  }

  // 4.
  sortSymbols2(symbols, &nSymbols);
}
