#include "reading/NoteCleanup.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/Choices.h"
#include "reading/NoteChords.h"
#include "reading/NoteStore.h"
#include "reading/StemLines.h"
#include "reading/SymbolBonus.h"
#include "reading/SymbolStore.h"
#include "records/ReadingSession.h"

using namespace heads;

namespace {

// Rest codes: the rest of value code v is symbol type 64 + v.
constexpr int kCrotchetRest = 69, kMinimRest = 70, kSemibreveRest = 71;

bool WholeOrBreve(const note& n) {
  return n.value == kValueSemibreve || n.value == kValueBreve;
}
bool LiveNormal(const note& n) { return Live(n) && !n.small; }
bool InsideStave(const note& n) { return n.linePos >= 11 && n.linePos <= 21; }
int Area(const note& n) { return Width(n) * (n.bottom - n.top); }
int LongestStem(const note& n) {
  return std::max({int(n.stemUpLeft), int(n.stemUpRight), int(n.stemDownLeft),
                   int(n.stemDownRight)});
}

// Deletes the notes marked in `gone` (indexed from 0 of the array), keeping the others in order.
void RemoveMarked(note* notes, int32_t& count, const std::vector<char>& gone) {
  for (int i = count - 1; i >= 0; --i)
    if (i < int(gone.size()) && gone[i]) removeNote(notes, &count, i);
}

// The duplicate rule of two heads read at one place: 1 removes a, 2 removes b, 0 keeps both.
int SettleDuplicate(const note& a, const note& b) {
  const bool aSemi = a.value == kValueSemibreve, bSemi = b.value == kValueSemibreve;
  if ((aSemi && Filled(b)) || (bSemi && Filled(a))) return 0;
  if (a.value == kValueBreve && Filled(b)) return 1;
  if (b.value == kValueBreve && Filled(a)) return 2;
  const int loser = FirstLoses(a, b) ? 1 : 2;
  if (aSemi && b.value == kValueMinim) return loser == 2 ? 2 : 0;
  if (bSemi && a.value == kValueMinim) return loser == 1 ? 1 : 0;
  return loser;
}

}  // namespace

void calcDodgys(note* notes, int from, int32_t& nNotes, int low, int high) {
  for (int i = std::max(from, 0); i < nNotes; ++i) {
    note& n = notes[i];
    const bool fixed = n.value >= kValueCrotchet && n.value <= kValueSemibreve;
    const int L = fixed ? 92 : low, H = fixed ? 96 : high;
    if (n.certainty < L) {
      removeNote(notes, &nNotes, i);
      --i;
      continue;
    }
    int dodgy = H == L ? 0 : -((n.certainty - H) * 5 / (H - L));
    dodgy = std::min(dodgy, 5);
    if (n.value == kValueSemibreve && dodgy <= 4) dodgy = 5;
    n.dodgy = int16_t(dodgy);
  }
}

bool removeNoteNoteOverlaps(const stave* /*staves*/, int /*nStaves*/, int /*first*/, note* notes,
                            int32_t& nNotes, int from) {
  for (int a = std::max(from, 0); a < nNotes; ++a) {
    if (!Live(notes[a])) continue;
    for (int i = a + 1; i < nNotes; ++i) {
      const note& A = notes[a];
      const note& I = notes[i];
      if (!Live(I) || I.staveInGroup != A.staveInGroup || I.linePos != A.linePos) continue;
      const int m = 3 * std::min(Width(A), Width(I)) / 4;
      if (!(A.left < I.right - m && I.left + m < A.right)) continue;
      bool aLoses;
      if (WholeOrBreve(A) && Filled(I)) aLoses = true;
      else if (Filled(A) && WholeOrBreve(I)) aLoses = false;
      else aLoses = FirstLoses(A, I);
      if (aLoses) {
        // The head now at a's index is compared next.
        removeNote(notes, &nNotes, a);
        --a;
        break;
      } else {
        removeNote(notes, &nNotes, i);
        --i;
      }
    }
  }
  return nNotes < 4095;
}

void sortoutNotes(const uint8_t* image, int rowWordsMinus1, note* notes, int32_t& nNotes,
                  const stave* staves, int32_t& nStaves, int staveIndex, int first, float halfGap,
                  int from) {
  from = std::max(from, 0);
  const int g = int(halfGap * 2);
  const int f = g / 3;

  // 1. Small heads read over a normal head.
  {
    std::vector<char> gone(nNotes, 0);
    for (int p = from; p < nNotes; ++p) {
      const note& P = notes[p];
      if (gone[p] || !LiveNormal(P)) continue;
      bool anchored = Filled(P);
      for (int q = from; q < nNotes && !anchored; ++q)
        anchored = q != p && !gone[q] && LiveNormal(notes[q]) &&
                   std::abs(notes[q].linePos - P.linePos) == 2 && OverlapX(notes[q], P);
      if (!anchored) continue;
      for (int q = from; q < nNotes; ++q) {
        const note& Q = notes[q];
        if (q != p && !gone[q] && Live(Q) && Q.small && OverlapX(Q, P) && InsideV(Q, P, f))
          gone[q] = 1;
      }
    }
    RemoveMarked(notes, nNotes, gone);
  }

  // 2. Heads squeezed between two neighbours of their value that stick out on either side.
  {
    auto level = [&](const note& a, const note& r) {
      return InsideV(a, r, f) || a.linePos == r.linePos;
    };
    auto sticksRight = [&](const note& a, const note& r) {
      return a.left < r.right && a.right > r.right + f;
    };
    auto sticksLeft = [&](const note& a, const note& r) {
      return a.left < r.left - f && a.right > r.left;
    };
    // The peers of a head that stick out on one side, counted with one of them: two different
    // peers, one on each side, are found from the counts without trying every pair.
    struct Side {
      int count = 0, one = -1;
      void add(int k) {
        if (count++ == 0) one = k;
      }
    };
    auto twoDifferent = [](const Side& a, const Side& b) {
      return a.count > 0 && b.count > 0 && !(a.count == 1 && b.count == 1 && a.one == b.one);
    };
    for (int r = from; r < nNotes; ++r) {
      note& R = notes[r];
      if (!LiveNormal(R)) continue;
      auto peer = [&](int k) {
        return k != r && LiveNormal(notes[k]) && notes[k].value == R.value && level(notes[k], R);
      };
      // A peer j anywhere and a different peer k after r, one sticking out on each side.
      Side right, left, rightAfter, leftAfter;
      for (int k = from; k < nNotes; ++k) {
        if (!peer(k)) continue;
        const bool sr = sticksRight(notes[k], R), sl = sticksLeft(notes[k], R);
        if (sr) right.add(k);
        if (sl) left.add(k);
        if (k > r && sr) rightAfter.add(k);
        if (k > r && sl) leftAfter.add(k);
      }
      const bool squeezed = twoDifferent(right, leftAfter) || twoDifferent(left, rightAfter);
      if (squeezed && R.dodgy >= -128) R.dodgy = int16_t(R.dodgy - 256);
    }
    for (int i = nNotes - 1; i >= from; --i)
      if (notes[i].dodgy < -128) removeNote(notes, &nNotes, i);
  }

  // 3. A head read both on a line and in a space: one parity of the run survives.
  {
    std::vector<char> gone(nNotes, 0);
    for (int p = from; p < nNotes; ++p) {
      const note& P = notes[p];
      if (gone[p] || !LiveNormal(P)) continue;
      // The run: heads of P's value and column whose positions reach P's in steps of at most
      // two. The positions of the heads of the column, in order, give its ends at once.
      std::vector<int> column, places;
      for (int q = from; q < nNotes; ++q) {
        const note& Q = notes[q];
        if (gone[q] || !LiveNormal(Q) || Q.value != P.value) continue;
        if (std::abs(Q.left - P.left) > g / 2 || std::abs(Q.right - P.right) > g / 2) continue;
        column.push_back(q);
        places.push_back(Q.linePos);
      }
      std::sort(places.begin(), places.end());
      const auto at = std::lower_bound(places.begin(), places.end(), int(P.linePos));
      int lo = P.linePos, hi = P.linePos;
      for (auto below = at; below != places.begin() && *(below - 1) >= lo - 2;) lo = *--below;
      for (auto above = at; above + 1 != places.end() && *(above + 1) <= hi + 2;) hi = *++above;
      std::vector<char> inRun(nNotes, 0);
      inRun[p] = 1;
      for (int q : column)
        if (notes[q].linePos >= lo && notes[q].linePos <= hi) inRun[q] = 1;
      if (lo == hi || (lo & 1) == (hi & 1)) continue;
      // The most certain head at a position; within one point the larger one.
      auto bestAt = [&](int pos) {
        int best = -1;
        for (int q = from; q < nNotes; ++q) {
          if (!inRun[q] || notes[q].linePos != pos) continue;
          if (best < 0) { best = q; continue; }
          const note& Q = notes[q];
          const note& B = notes[best];
          if (Q.certainty > B.certainty + 1 ||
              (std::abs(Q.certainty - B.certainty) <= 1 && Area(Q) > Area(B)))
            best = q;
        }
        return best;
      };
      const note& L = notes[bestAt(lo)];
      const note& H = notes[bestAt(hi)];
      int keep;
      if (L.certainty > H.certainty + 1) keep = lo;
      else if (H.certainty > L.certainty + 1) keep = hi;
      else keep = Area(L) > Area(H) ? lo : hi;
      for (int q = from; q < nNotes; ++q)
        if (inRun[q] && (notes[q].linePos & 1) != (keep & 1)) gone[q] = 1;
    }
    RemoveMarked(notes, nNotes, gone);
  }

  // 4. A head with heads of the other sort right above and below it, until nothing changes.
  // Each pass looks for the first such head and removes it. The heads before it were found not to
  // be such heads among the heads as they are, so after a removal the next pass starts at the
  // first of them that stood beside the removed head (the only ones whose answer can change),
  // or else at the removed head's place.
  for (int start = from, removedAt = -1;; start = removedAt, removedAt = -1) {
    note removed{};
    for (int h = start; h < nNotes && removedAt < 0; ++h) {
      const note& Hd = notes[h];
      if (!Live(Hd)) continue;
      auto has = [&](int step, bool sameSort) {
        for (int q = from; q < nNotes; ++q) {
          const note& Q = notes[q];
          if (q != h && Live(Q) && Q.small == Hd.small && Q.linePos == Hd.linePos + step &&
              OverlapX(Q, Hd) && (Filled(Q) == Filled(Hd)) == sameSort)
            return true;
        }
        return false;
      };
      if (has(1, false) && has(-1, false) && !(has(2, true) && has(-2, true))) {
        removed = Hd;
        removeNote(notes, &nNotes, h);
        removedAt = h;
      }
    }
    if (removedAt < 0) break;
    for (int h = from; h < removedAt; ++h) {
      const note& Hd = notes[h];
      const int apart = std::abs(Hd.linePos - removed.linePos);
      if (Hd.small == removed.small && apart >= 1 && apart <= 2 && OverlapX(Hd, removed)) {
        removedAt = h;
        break;
      }
    }
  }

  // 5 and 6. The same head read twice, at one position or at neighbouring ones.
  for (int adjacent = 0; adjacent < 2; ++adjacent) {
    Pairs(
        notes, &nNotes,
        [&](int i, int j) {
          const note& a = notes[i];
          const note& b = notes[j];
          if (!LiveNormal(a) || !LiveNormal(b) || !InsideStave(a) || !InsideStave(b) ||
              a.staveInGroup != b.staveInGroup)
            return 0;
          if (adjacent ? std::abs(a.linePos - b.linePos) > 1 : a.linePos != b.linePos) return 0;
          const int E = std::max(2 * g / 3, (Width(a) + Width(b)) / 4);
          const bool lefts = std::abs(a.left - b.left) < E;
          const bool rights = std::abs(a.right - b.right) < E;
          if (adjacent ? !(lefts && rights) : !(lefts || rights)) return 0;
          return SettleDuplicate(a, b);
        },
        false, from);
  }

  // 7. The stems of the heads left.
  setTailData(image, rowWordsMinus1, notes, nNotes, first, staves, nStaves, staveIndex, from,
              halfGap);

  // 8. A stemless head just before a stemmed one at its place is a piece of the stemmed one.
  for (int h = from; h < nNotes; ++h) {
    const note& Hd = notes[h];
    if (!LiveNormal(Hd)) continue;
    const int longest = LongestStem(Hd);
    const bool stemless = (Hd.value == kValueMinim && longest <= 2) ||
                          (Filled(Hd) && longest <= 1);
    if (!stemless) continue;
    bool beforeStemmed = false;
    for (int k = from; k < nNotes && !beforeStemmed; ++k) {
      const note& K = notes[k];
      beforeStemmed = k != h && Live(K) && K.value <= kValueMinim &&
                      K.staveInGroup == Hd.staveInGroup &&
                      std::abs(K.linePos - Hd.linePos) <= 1 && K.left >= Hd.right &&
                      K.left < Hd.right + 2 * g && LongestStem(K) > 2;
    }
    if (beforeStemmed) {
      removeNote(notes, &nNotes, h);
      --h;
    }
  }
}

void removeNoteSymbolOverlaps(note* notes, int32_t& nNotes, symbol* symbols, int32_t& nSymbols,
                              const stave* staves, int nStaves, int first) {
  for (int s = 0; s < nSymbols; ++s) {
    const symbol& S = symbols[s];
    if (S.type == kSymSingleBarline || S.type == kMinimRest ||
        S.type == kSemibreveRest || S.type == kSymFourBarRest ||
        S.type == kSymMultirest)
      continue;
    const bool keySig = S.type == kSymKeyFlats || S.type == kSymKeySharps;
    if (S.baseBonus > 99 && S.type != kSymRestBreve && !(keySig && !readSession.UseVendrelKeysigs))
      continue;
    const int st = getStavefromGroup(staves, nStaves, first, S.staveInGroup);
    if (st < 0) continue;
    setSlightShift(staves, st);
    const int y0 = GetBSStaveYL(staves, nStaves, st, S.left, S.top, &readScan);
    const int y1 = GetBSStaveYL(staves, nStaves, st, S.left, S.bottom, &readScan);
    const int symTop = std::min(y0, y1), symBottom = std::max(y0, y1);
    const int doubt = (S.dodgy == 6 || S.type == kSymRestBreve)
                          ? 65536
                          : S.dodgy - dodgySymbBonus(symbols, nSymbols, s);
    const int G = calcStaveGapInt(staves, nStaves, st, &readScan);
    const double gap = calcStaveGapDbl(staves, nStaves, st, &readScan);
    const bool crotchetRest = S.type == kCrotchetRest;
    const bool sureDigit =
        S.type >= kSymTimeDigit0 && S.type <= kSymTimeDigit9 && S.dodgy <= -64;

    bool symbolGone = false;
    for (int h = 0; h < nNotes && !symbolGone; ++h) {
      const note& N = notes[h];
      if (!Live(N) || !Own(N) || N.staveInGroup != S.staveInGroup) continue;
      const bool overlap = N.left < S.right && S.left < N.right && N.top < symBottom &&
                           symTop < N.top + G;
      if (crotchetRest && overlap && WholeOrBreve(N) && !N.small) {
        symbolGone = true;
        break;
      }
      if (crotchetRest && N.value <= kValueMinim && !N.small) {
        const int length = N.stemDown ? (N.stemRight ? N.stemDownRight : N.stemDownLeft)
                                      : (N.stemRight ? N.stemUpRight : N.stemUpLeft);
        const uint16_t info = N.stemDown ? (N.stemRight ? N.stemDownRightInfo : N.stemDownLeftInfo)
                                         : (N.stemRight ? N.stemUpRightInfo : N.stemUpLeftInfo);
        if (length >= 1) {
          const int x = StemColumn(N, N.stemRight, info);
          const double from = N.stemDown ? N.top : N.top - length * gap - gap / 2;
          const double to = N.stemDown ? N.top + G + length * gap + gap / 2 : N.top + G;
          if (x >= S.left && x <= S.right && from < symBottom && symTop < to) {
            symbolGone = true;
            break;
          }
        }
      }
      if (sureDigit || !overlap) continue;
      const int headDoubt = N.dodgy - dodgyNoteBonus(notes, &nNotes, h, staves, nStaves, first);
      if (doubt <= headDoubt || N.small) {
        removeNote(notes, &nNotes, h);
        --h;
      } else if (S.type >= kSymRestFirst && S.type <= kSymRestBreve) {
        symbolGone = true;
      }
    }
    if (symbolGone) {
      removeSymbol(symbols, &nSymbols, s);
      --s;
    }
  }
}

bool staveNotes(const note* notes, int32_t nNotes, int i) {
  const note& n = notes[i];
  if (n.value > kValueMinim) return false;
  int count = 0;
  for (int j = 0; j < nNotes; ++j) {
    const note& m = notes[j];
    if (m.dodgy <= 0 && m.staveInGroup == n.staveInGroup && OverlapX(m, n) &&
        m.linePos >= 10 && m.linePos <= 18)
      ++count;
  }
  return count > 2;
}

bool goodPercs(int a, int b, int c, int d, int e, int f, int g) {
  if (a >= f) return true;
  if (g < 3) return a + d + b >= f || a + c + e >= f;
  return a + d >= f || a + c >= f;
}

int withinSymbol(const symbol* symbols, int32_t nSymbols, int x0, int x1, int staveInGroup) {
  for (int i = 0; i < nSymbols; ++i) {
    const symbol& s = symbols[i];
    if (s.staveInGroup != staveInGroup || s.dodgy > 0 || s.marked) continue;
    const int q = std::min(x1 - x0, s.right - s.left) / 4;
    if (s.left + q <= x1 && s.right - q >= x0) return s.right - q;
  }
  return x0;
}
