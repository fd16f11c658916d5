// Removing and shortening candidate stems that are really barlines, stems of neighbouring heads,
// stems reaching into the next stave or smears, before one stem is chosen per head.
#include <algorithm>
#include <cstdlib>

#include "assembly/NoteValues.h"
#include "reading/NoteChords.h"
#include "reading/NoteLines.h"
#include "reading/NoteStore.h"
#include "records/ReadingGlobals.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"

namespace {

// The numbering carries meaning: 1 and 2 go up, 3 and 4 go down, odd ones sit on the left. Loops
// below test k <= 2 for an up stem, and arrays sized 5 leave slot 0 unused.
constexpr int kUpLeft = 1, kUpRight = 2, kDownLeft = 3, kDownRight = 4;

// A stem shorter than MinTailLen counts as absent here although its length is still stored, so
// passes reading StemLength directly still see it.
bool Present(const note& n, int k) { return StemLength(n, k) >= MinTailLen; }
int P(const note& n, int k) { return StemInfo(n, k) & 0xFF; }
// The high byte is signed while P reads the low byte unsigned: a stem info of 0xFF05 gives P 5 and
// HighByte -1.
int HighByte(const note& n, int k) { return int8_t(StemInfo(n, k) >> 8); }
int Effective(const note& n, int k) {
  return std::min<int>(StemLength(n, k), StemSecond(n, k));
}

// The info word survives, so P and HighByte still answer for a stem removed this way;
// RemoveAndClear also zeroes the high byte.
void Remove(note& n, int k) { SetStemLength(n, k, 0); }
void RemoveAndClear(note& n, int k) {
  SetStemLength(n, k, 0);
  SetStemInfo(n, k, StemInfo(n, k) & 0x00FF);
}
// Cuts a stem to min(L, M), never below nothing.
void CutToSecond(note& n, int k) { SetStemLength(n, k, std::max(0, Effective(n, k))); }

// A head the clean-ups may change: semibreves and heads of the program's own reader.
bool Qualified(const note& n) {
  if (n.dodgy >= 6) return false;
  if (!(n.value < 8 || n.value == kValueStemAccepted)) return false;
  // With g_UseVendrelStems off, trust plays no part. With it on, a head other than a semibreve
  // needs trust below 100, so heads at 100 or more keep their stems as they are.
  return !g_UseVendrelStems || n.value == kValueSemibreve || n.trust < 100;
}
// Unlike Qualified it ignores dodgy, so FNVdeldodgys2 also works on heads at 6 or more.
bool QualifiedBesidesKind(const note& n) {
  if (!(n.value < 8 || n.value == kValueStemAccepted)) return false;
  return !g_UseVendrelStems || n.value == kValueSemibreve || n.trust < 100;
}
// Tablature numbers and notes shorter than a semibreve.
bool ChordValue(const note& n) { return n.value == kValueStemAccepted || n.value < 7; }
// Boxes that merely touch do not overlap: 10..20 and 20..30 give false.
bool OverlapX(const note& a, const note& b) { return a.left < b.right && b.left < a.right; }

// Never below 1, because FNVshortentails and FNVdeletesymboltails divide by it; a head whose stave
// isn't found also gets 1.
int Gi(const NVContext& c, const note& n) {
  const int s = NoteStave(c, n);
  return s < 0 ? 1 : std::max(1, calcStaveGapInt(c.staves, c.nStaves, s, &readScan));
}

// The kept stem is not touched or created, even if it is too short to count as present.
void KeepOnly(note& n, int keep) {
  for (int k = 1; k <= 4; ++k)
    if (k != keep) RemoveAndClear(n, k);
}

}  // namespace

// Settles staggered heads in two sweeps. The first must finish before the second, which judges
// only the up-left and down-right stems that KeepOnly has left standing.
void FNVdeletebadstagtails(const NVContext& c) {
  note* notes = c.notes;
  // Sweep 1: a head with an up-right stem and lower heads to its right with down-left stems.
  for (int n = 0; n < *c.count; ++n) {
    note& a = notes[n];
    if (!Qualified(a)) continue;
    if (!(a.value == kValueStemAccepted || (a.value < 8 && Present(a, kUpRight)))) continue;
    const int s = NoteStave(c, a);
    if (s < 0) continue;
    // SlightShift is a shared global, so it has to be set for this head's stave before the
    // distances below are compared with it.
    setSlightShift(c.staves, s);
    int recorded[40], nRecorded = 0;
    bool alone = false;
    for (int m = 0; m < *c.count && !alone && nRecorded < 40; ++m) {
      const note& b = notes[m];
      if (m == n || !Qualified(b) || !ChordValue(b) || b.staveInGroup != a.staveInGroup ||
          b.small != a.small)
        continue;
      const int x = b.left;
      // The neighbour must start about where this head ends: with SlightShift 3 and a.right 100,
      // left edges from 94 to 106 qualify.
      const bool nearRight = std::abs(x - a.right) <= 2 * SlightShift;
      // A larger linePos is higher. A higher head on the right, or one at the same left edge more
      // than one position lower, contradicts the staggered pattern, and the sweep then leaves this
      // head as it is.
      if ((nearRight && b.linePos > a.linePos) ||
          (std::abs(x - a.left) <= 2 * SlightShift && a.linePos - b.linePos > 1)) {
        alone = true;
      } else if (Present(b, kDownLeft) && b.linePos <= a.linePos && nearRight) {
        // Neighbours are only noted here, since a later head can still set alone; stems change
        // once the scan has ended.
        recorded[nRecorded++] = m;
      }
    }
    if (alone || nRecorded == 0) continue;
    KeepOnly(a, kUpRight);
    for (int i = 0; i < nRecorded; ++i) KeepOnly(notes[recorded[i]], kDownLeft);
  }
  // Sweep 2: up-left and down-right stems stay only on a second sharing the stem.
  for (int n = 0; n < *c.count; ++n) {
    note& a = notes[n];
    if (!Qualified(a) || !(Present(a, kUpLeft) || Present(a, kDownRight))) continue;
    bool upLeft = false, downRight = false;
    for (int m = 0; m < *c.count && !(upLeft && downRight); ++m) {
      const note& b = notes[m];
      if (m == n || !ChordValue(b) || b.staveInGroup != a.staveInGroup || b.small != a.small)
        continue;
      // Result 2 from sameChord2 justifies the up-left stem and 3 the down-right one; the scan
      // ends early once both are justified.
      const int r = sameChord2(notes, c.staves, c.nStaves, c.first, n, m);
      if (r == 2) upLeft = true;
      if (r == 3) downRight = true;
    }
    if (!upLeft) Remove(a, kUpLeft);
    if (!downRight) Remove(a, kDownRight);
  }
}

// Drops stems of heads outside their own stave that run into the neighbouring one. Neighbours are
// taken by page index, so for the group's first stave the one above belongs to an earlier group.
void FNVdelbadstavetails(const NVContext& c) {
  for (int n = 0; n < *c.count; ++n) {
    note& a = c.notes[n];
    const int s = NoteStave(c, a);
    if (!Qualified(a) || s < 0 || c.staves[s].kind == kStaveTablature) continue;
    const int lines = c.staves[s].lines;
    if (NoteLineWithinStave(a.linePos, lines)) continue;
    const int gi = Gi(c, a);
    const int offset = int8_t(a.staveOffset);
    bool removed = false;
    // The sign of staveOffset limits the test: a negative one spares the up stems here, a positive
    // one spares the down stems below.
    if (s > 0 && NoteLineAboveStave(a.linePos, lines) && offset >= 0) {
      const stave& above = c.staves[s - 1];
      const int yB = GetStaveYL(c.staves, s - 1, above.lines - 1, a.left, &readScan) + above.top;
      // Stem lengths are in units of gi, rows in pixels. With a.top 300, gi 12 and length 5 the
      // tip is at 240, so a last line at 245 above removes the stem.
      for (int k : {kUpLeft, kUpRight})
        if (Present(a, k) && a.top - StemLength(a, k) * gi <= yB) {
          RemoveAndClear(a, k);
          removed = true;
        }
    }
    if (s < c.nStaves - 1 && NoteLineBelowStave(a.linePos, lines) && offset <= 0) {
      const int yT = GetStaveY(c.staves, s + 1, a.left, &readScan) + c.staves[s + 1].top;
      // Down stems are measured from the head's lower edge, a.top + gi, not from its top.
      for (int k : {kDownLeft, kDownRight})
        if (Present(a, k) && a.top + gi + StemLength(a, k) * gi >= yT) {
          RemoveAndClear(a, k);
          removed = true;
        }
    }
    // Only a head that lost a stem in this pass can be given up; one that had no stem to begin
    // with stays.
    if (removed && !Present(a, 1) && !Present(a, 2) && !Present(a, 3) && !Present(a, 4))
      a.dodgy = kNoLongerHead;
  }
}

// Turns a semibreve into a minim when an up-right or down-left stem is at least 2 long by both
// measures. The second loop runs afterwards, so converted heads no longer vouch for the semibreves
// that remain.
void FNVconvertSBreves(const NVContext& c) {
  for (int n = 0; n < *c.count; ++n) {
    note& a = c.notes[n];
    if (a.value != kValueSemibreve || a.dodgy >= 6) continue;
    if (Effective(a, kUpRight) < 2 && Effective(a, kDownLeft) < 2) continue;
    const int s = NoteStave(c, a);
    if (s < 0) continue;
    setSlightShift(c.staves, s);
    // One stem of effective length 2 or more whose low byte is too large vetoes the change;
    // shorter ones are ignored.
    bool atEdge = true;
    for (int k = 1; k <= 4 && atEdge; ++k)
      atEdge = Effective(a, k) < 2 || P(a, k) < SlightShift + Tailstart * SlightShift;
    if (!atEdge) continue;
    a.value = kValueMinim;
    // As a minim the head loses the semibreve exemption in Qualified, so its trust must drop below
    // 100 for later passes to handle its stems when g_UseVendrelStems is on.
    if (a.trust > 99) a.trust = 99;
  }
  for (int n = 0; n < *c.count; ++n) {
    note& a = c.notes[n];
    // A doubtful semibreve, dodgy 5, is cleared when another usable semibreve on the same stave
    // overlaps it sideways.
    if (a.value != kValueSemibreve || a.dodgy != 5 || a.trust >= 100) continue;
    for (int m = 0; m < *c.count; ++m) {
      const note& b = c.notes[m];
      if (m != n && b.value == kValueSemibreve && b.dodgy < 6 && b.staveInGroup == a.staveInGroup &&
          a.left < b.right && b.left < a.right) {
        a.dodgy = 0;
        break;
      }
    }
  }
}

void FNVdeldodgys(const NVContext& c) {
  for (int n = 0; n < *c.count; ++n) {
    note& a = c.notes[n];
    const int s = NoteStave(c, a);
    if (!Qualified(a) || s < 0) continue;
    setSlightShift(c.staves, s);
    bool good[5] = {};
    for (int k = 1; k <= 4; ++k) {
      // A good stem passes MinTailLen by both lengths; a left-hand one must also have a low byte
      // of at least 2 * SlightShift.
      good[k] = Present(a, k) && StemSecond(a, k) >= MinTailLen;
      if (k == kUpLeft || k == kDownLeft) good[k] = good[k] && P(a, k) >= 2 * SlightShift;
    }
    for (int k = 1; k <= 4; ++k) {
      if (good[k]) continue;
      // A doubtful stem is trimmed only if the head has another good one, so a head's sole
      // candidate is kept.
      bool other = false;
      for (int j = 1; j <= 4; ++j) other = other || (j != k && good[j]);
      if (!other) continue;
      const bool left = k == kUpLeft || k == kDownLeft;
      // Trimming need not remove the stem: lengths 7 and 6 leave 6, which may still count as
      // present.
      if (StemSecond(a, k) < MinTailLen || (left && P(a, k) < 2 * SlightShift)) CutToSecond(a, k);
    }
  }
}

// Looks at heads with stems on both sides, where one side may be a barline running past the head.
void FNVdelbarliners(const NVContext& c) {
  for (int n = 0; n < *c.count; ++n) {
    note& a = c.notes[n];
    const int s = NoteStave(c, a);
    if (!Qualified(a) || s < 0) continue;
    if (!(Present(a, kUpLeft) || Present(a, kDownLeft)) || !(Present(a, kUpRight) || Present(a, kDownRight)))
      continue;
    setSlightShift(c.staves, s);
    const stave& st = c.staves[s];
    const int yT = st.top + GetStaveY(c.staves, s, a.left, &readScan);
    const int yB = st.top + GetStaveYL(c.staves, s, st.lines - 1, a.left, &readScan);
    // A quarter of the height from first to last line, which is one space on a five-line stave; it
    // serves as the stem unit in the two tests below.
    const int q = (yB - yT) / 4;
    const int mid = (a.left + a.right) / 2;
    // Besides a small low byte, the stem must share some rows with the stave's height, where a
    // barline would be.
    auto upRemovable = [&](int k) {
      return P(a, k) < 2 * SlightShift && Present(a, k) && yT < a.top &&
             a.top - q * StemLength(a, k) < yB;
    };
    auto downRemovable = [&](int k) {
      return P(a, k) < 2 * SlightShift && Present(a, k) && a.top + q < yB &&
             yT < a.top + q + q * StemLength(a, k);
    };
    for (int i = 0; i < *c.nSymbols; ++i) {
      const symbol& y = c.symbols[i];
      if (y.staveInGroup != a.staveInGroup) continue;
      if (y.type != kSymSingleBarline && y.type != kSymFinalBarline && y.type != 56) continue;
      // Only these two types can take left-hand stems; a final barline is considered for the
      // right-hand side alone.
      if ((y.type == kSymSingleBarline || y.type == 56) && y.right < mid) {
        if (y.right >= StemX(a, kUpLeft) && upRemovable(kUpLeft)) Remove(a, kUpLeft);
        if (StemX(a, kDownLeft) <= y.right && downRemovable(kDownLeft)) Remove(a, kDownLeft);
        // Both sides had a stem at the start and a symbol affects one side at most, so stopping
        // when a side is bare guarantees the other keeps a stem.
        if (!Present(a, kUpLeft) && !Present(a, kDownLeft)) break;
      }
      if (y.left > mid) {
        if (y.left <= StemX(a, kUpRight) && upRemovable(kUpRight)) Remove(a, kUpRight);
        if (StemX(a, kDownRight) >= y.left && downRemovable(kDownRight)) Remove(a, kDownRight);
        if (!Present(a, kUpRight) && !Present(a, kDownRight)) break;
      }
    }
  }
}

// Takes the distance to chord partners off each stem, so that its length counts from the partner
// furthest along the stem. Heads change in place, so later ones see the already shortened stems of
// earlier ones.
void FNVshortentails(const NVContext& c) {
  for (int n = 0; n < *c.count; ++n) {
    note& a = c.notes[n];
    if (!Qualified(a)) continue;
    const int gi = Gi(c, a);
    int drop[5] = {};
    for (int m = 0; m < *c.count; ++m) {
      const note& b = c.notes[m];
      if (m == n || b.staveInGroup != a.staveInGroup || !ChordValue(b) || b.dodgy >= 6) continue;
      if (sameChord2(c.notes, c.staves, c.nStaves, c.first, m, n) == 0) continue;
      const int lu = std::max(Effective(b, kUpLeft), Effective(b, kUpRight));
      const int ld = std::max(Effective(b, kDownLeft), Effective(b, kDownRight));
      // These two rows bound the partner with its own stems; a stem of this head that does not
      // meet that stretch is not shortened.
      const int upEnd = b.top - lu * gi;
      const int downEnd = b.top + gi + ld * gi;
      for (int k = 1; k <= 4; ++k) {
        const int L = StemLength(a, k);
        int dist = 0;
        if (k <= 2) {
          if (upEnd <= a.top && a.top - L * gi <= downEnd) dist = a.top - b.top;
        } else if (a.top <= downEnd && upEnd <= a.top + gi + L * gi) {
          dist = b.top - a.top;
        }
        // Starting from 0 discards negative distances, which come from partners lying on the side
        // away from the stem.
        drop[k] = std::max(drop[k], dist);
      }
    }
    for (int k = 1; k <= 4; ++k) {
      // Pixels become stem units, rounded to the nearest: a partner 24 pixels higher with gi 12
      // cuts 2, so an up stem of 7 becomes 5.
      const int cut = int(double(drop[k]) / gi + 0.5);
      SetStemLength(a, k, std::max(0, StemLength(a, k) - cut));
    }
    if (readDraw.load(std::memory_order_relaxed) && g_ReadViewDrawRect)
      for (int k = 1; k <= 4; ++k) {
        const int x = StemX(a, k), L = StemLength(a, k);
        if (L <= 0) continue;
        if (k <= 2) g_ReadViewDrawRect(x, a.top - L * gi, x + 1, a.top, 1);
        else g_ReadViewDrawRect(x, a.top + gi, x + 1, a.top + gi + L * gi, 1);
      }
  }
}

// A diagonal pair, up on one side and down on the other, is suspicious, so both stems fall back to
// their shorter measure; both may still be present afterwards.
void FNVdeldoubles(const NVContext& c) {
  for (int n = 0; n < *c.count; ++n) {
    note& a = c.notes[n];
    if (!Qualified(a)) continue;
    if (Present(a, kUpLeft) && Present(a, kDownRight)) {
      CutToSecond(a, kUpLeft);
      CutToSecond(a, kDownRight);
    }
    if (Present(a, kUpRight) && Present(a, kDownLeft)) {
      CutToSecond(a, kUpRight);
      CutToSecond(a, kDownLeft);
    }
  }
}

void FNVdeldodgys2(const NVContext& c) {
  for (int n = 0; n < *c.count; ++n) {
    note& a = c.notes[n];
    if (!QualifiedBesidesKind(a)) continue;
    int winner = 0, best = 0;
    for (int k = 1; k <= 4; ++k) {
      if (!Present(a, k)) continue;
      // An up-left stem needs a high byte of at least 1 to win; the others can win with any value.
      // On a tie the lower number wins.
      if (k == kUpLeft && HighByte(a, k) < 1) continue;
      if (winner == 0 || HighByte(a, k) > best) {
        winner = k;
        best = HighByte(a, k);
      }
    }
    if (winner == 0) continue;
    // Losing is not enough to be removed: the second length must also be short, so a
    // well-supported rival stays for later passes.
    for (int k = 1; k <= 4; ++k)
      if (k != winner && StemSecond(a, k) < std::max(2, MinTailLen)) Remove(a, k);
  }
}

// Resolves diagonal pairs first by the heads above and below, then, for pairs still left, by
// comparing the stems with those of heads further right.
void FNVdeldoubles2(const NVContext& c) {
  auto diagonal = [](const note& a) {
    return (Present(a, kUpLeft) && Present(a, kDownRight)) ||
           (Present(a, kUpRight) && Present(a, kDownLeft));
  };
  auto other = [](const note& a, const note& b) {
    return &a != &b && b.staveInGroup == a.staveInGroup && ChordValue(b) && b.dodgy < 6;
  };
  for (int n = 0; n < *c.count; ++n) {
    note& a = c.notes[n];
    if (!Qualified(a) || !diagonal(a)) continue;
    bool lower = false, higher = false;
    for (int m = 0; m < *c.count; ++m) {
      const note& b = c.notes[m];
      if (!other(a, b) || !OverlapX(a, b)) continue;
      if (b.linePos < a.linePos) lower = true;
      if (b.linePos > a.linePos) higher = true;
    }
    bool removeUp = false, removeDown = false;
    // With heads only above, this is the lowest one and keeps its down stems; with heads only
    // below it keeps its up stems. Between two heads the longer stem of the pair goes, and on
    // equal lengths the down stem does.
    if (higher && !lower) removeUp = true;
    else if (lower && !higher) removeDown = true;
    else if (lower && higher) {
      if (Present(a, kUpLeft) && Present(a, kDownRight))
        (StemLength(a, kUpLeft) > StemLength(a, kDownRight) ? removeUp : removeDown) = true;
      else
        (StemLength(a, kUpRight) > StemLength(a, kDownLeft) ? removeUp : removeDown) = true;
    }
    if (removeUp) Remove(a, kUpLeft), Remove(a, kUpRight);
    if (removeDown) Remove(a, kDownLeft), Remove(a, kDownRight);
  }
  for (int n = 0; n < *c.count; ++n) {
    note& a = c.notes[n];
    const int s = NoteStave(c, a);
    if (!Qualified(a) || !diagonal(a) || s < 0) continue;
    setSlightShift(c.staves, s);
    int R = 0;
    if (Present(a, kUpRight)) R = std::max(R, StemX(a, kUpRight));
    if (Present(a, kDownRight)) R = std::max(R, StemX(a, kDownRight));
    for (int m = 0; m < *c.count; ++m) {
      const note& b = c.notes[m];
      if (!other(a, b) || b.left < a.right) continue;
      // The large start value stands for no left-hand stem, so such a neighbour fails the distance
      // test below.
      int Lx = 65536;
      if (Present(b, kUpLeft)) Lx = std::min(Lx, StemX(b, kUpLeft));
      if (Present(b, kDownLeft)) Lx = std::min(Lx, StemX(b, kDownLeft));
      if (Lx > R + SlightShift) continue;
      // Two heads may claim the same stroke; this head gives it up when its low byte is larger
      // than that of the neighbour's left-hand stem.
      auto outside = [&](int k) {
        return (Present(b, kUpLeft) && P(a, k) > P(b, kUpLeft)) ||
               (Present(b, kDownLeft) && P(a, k) > P(b, kDownLeft));
      };
      if (Present(a, kUpRight) && outside(kUpRight)) Remove(a, kUpRight);
      if (Present(a, kDownRight) && outside(kDownRight)) Remove(a, kDownRight);
    }
  }
}

void FNVdeletesymboltails(const NVContext& c) {
  for (int n = 0; n < *c.count; ++n) {
    note& a = c.notes[n];
    if (!(a.value < 8 || a.value == kValueStemAccepted)) continue;
    const int gi = Gi(c, a);
    for (int i = 0; i < *c.nSymbols; ++i) {
      const symbol& y = c.symbols[i];
      // Symbols one stave away count too, because a stem can reach them; single barlines are left
      // out.
      if (y.type == kSymSingleBarline || std::abs(y.staveInGroup - a.staveInGroup) > 1) continue;
      if (!(y.left < a.right && a.left < y.right)) continue;
      const int ys = getStavefromGroup(c.staves, c.nStaves, c.first, y.staveInGroup);
      if (ys < 0) continue;
      const int yt = GetBSStaveYL(c.staves, c.nStaves, ys, y.left, y.top, &readScan);
      const int yb = GetBSStaveYL(c.staves, c.nStaves, ys, y.left, y.bottom, &readScan);
      for (int k : {kUpLeft, kUpRight}) {
        const int L = StemLength(a, k);
        // The stem is cut to end at the symbol, rounding down so it doesn't enter it: with a.top
        // 200, gi 12 and yb 160, length 7 becomes 3, ending at 164. A symbol reaching down to
        // a.top leaves no stem.
        if (yt <= a.top && a.top - L * gi < yb)
          SetStemLength(a, k, yb >= a.top ? 0 : (a.top - yb) / gi);
      }
      for (int k : {kDownLeft, kDownRight}) {
        const int L = StemLength(a, k);
        // The mirror case counts from a.top + gi: with yt 250 the room is 38 pixels, so 3 units
        // remain.
        if (yt < a.top + gi + L * gi && a.top + gi <= yb)
          SetStemLength(a, k, yt <= a.top + gi ? 0 : (yt - a.top - gi) / gi);
      }
      if (readDraw.load(std::memory_order_relaxed) && g_ReadViewDrawRect)
        for (int k = 1; k <= 4; ++k) {
          const int x = StemX(a, k), L = StemLength(a, k);
          if (L > 0) g_ReadViewDrawRect(x, k <= 2 ? a.top - L * gi : a.top + gi, x + 1,
                                        k <= 2 ? a.top : a.top + gi + L * gi, 0);
        }
    }
  }
}

// A head without any stem lends its close neighbours one of the minimum length. A neighbour
// stemmed here no longer counts as stemless when its own turn comes.
void FNVaddchordtails(const NVContext& c) {
  for (int n = 0; n < *c.count; ++n) {
    const note& a = c.notes[n];
    if (!ChordValue(a)) continue;
    if (Present(a, 1) || Present(a, 2) || Present(a, 3) || Present(a, 4)) continue;
    for (int m = 0; m < *c.count; ++m) {
      note& b = c.notes[m];
      if (m == n || b.staveInGroup != a.staveInGroup || !ChordValue(b) || b.dodgy >= 6) continue;
      if (std::abs(b.linePos - a.linePos) > 3 || !OverlapX(a, b)) continue;
      // The higher head gets the up stem; a lower one, or one at the same position, gets the down
      // stem.
      if (b.linePos > a.linePos) SetStemLength(b, kUpRight, MinTailLen);
      else SetStemLength(b, kDownLeft, MinTailLen);
    }
  }
}

namespace {

// from and to are offsets between left edges, both inclusive; the other head must have the same
// value and stave.
bool notePresent(const NVContext& c, int n, int from, int to) {
  const note& a = c.notes[n];
  for (int m = 0; m < *c.count; ++m) {
    const note& b = c.notes[m];
    if (m != n && b.staveInGroup == a.staveInGroup && b.value == a.value && b.dodgy < 6 &&
        b.left >= a.left + from && b.left <= a.left + to)
      return true;
  }
  return false;
}

}  // namespace

void FNVremovenonstags(const NVContext& c) {
  for (int n = 0; n < *c.count; ++n) {
    note& a = c.notes[n];
    if (!(a.value < 8 || a.value == kValueStemAccepted) || a.dodgy >= 6) continue;
    const int w = a.right - a.left;
    // Down-right and up-left stems need a staggered partner. For a head at 40..54 the width is 14,
    // so its partner must start at 47..54 for down-right, or at 26..33 for up-left.
    if (!notePresent(c, n, w / 2, w)) Remove(a, kDownRight);
    if (!notePresent(c, n, -w, -w / 2)) Remove(a, kUpLeft);
  }
}

// Where heads of adjacent staves overlap, keeps the one nearer the middle of its own stave.
void FNVdelstaveoverlaps(const NVContext& c) {
  auto centreDistance = [&](const note& a) {
    const int s = NoteStave(c, a);
    // A head without a stave gets a huge distance, so it loses to one that has a stave.
    if (s < 0) return 1 << 30;
    const stave& st = c.staves[s];
    const int middle = st.top + GetStaveY(c.staves, s, a.left, &readScan) + (st.bottom - st.top) / 2;
    return std::abs(a.top + Gi(c, a) / 2 - middle);
  };
  for (int n = 0; n < *c.count; ++n) {
    if (c.notes[n].dodgy >= 6) continue;
    for (int m = 0; m < *c.count; ++m) {
      const note& a = c.notes[n];
      const note& b = c.notes[m];
      if (m == n || b.dodgy >= 6 || std::abs(b.staveInGroup - a.staveInGroup) != 1) continue;
      if (!(a.left < b.right && b.left < a.right && a.top < b.top + Gi(c, b) &&
            b.top < a.top + Gi(c, a)))
        continue;
      // On equal distances the outer loop's head goes. Its index now holds another entry, so the
      // inner loop must stop and n step back to examine that one.
      if (centreDistance(b) <= centreDistance(a)) {
        removeNote(c.notes, c.count, n);
        --n;
        break;
      }
      removeNote(c.notes, c.count, m);
      // Removing an earlier entry moves the outer head down one place, so n follows it; m steps
      // back to look at the entry that moved in. Both references are taken anew on each turn for
      // this reason.
      if (m < n) --n;
      --m;
    }
  }
}
