#include "assembly/CleanUp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "assembly/ChordWriter.h"
#include "assembly/GroupObjects.h"
#include "assembly/PendingSteps.h"
#include "reading/NoteLines.h"
#include "reading/NoteStore.h"
#include "reading/ReadingGlobals.h"
#include "reading/StaveGeometry.h"
#include "reading/SymbolStore.h"
#include "records/ScoreDocument.h"

void LettToNum(char16_t* s) {
  for (; *s; ++s) {
    switch (*s) {
      case u'B': *s = u'8'; break;
      case u'O': case u'o': *s = u'0'; break;
      case u'S': case u's': *s = u'5'; break;
      case u'Z': case u'z': *s = u'2'; break;
      case u'q': *s = u'9'; break;
      default: break;
    }
  }
}

void stripControlCodes(const char16_t* src, char16_t* dst) {
  for (; *src; ++src)
    if (!(*src < 32 || (*src >= 127 && *src <= 159))) *dst++ = *src;
  *dst = 0;
}

namespace {

int staveOf(const stave* staves, int nStaves, int first, int staveInGroup) {
  return getStavefromGroup(staves, nStaves, first, staveInGroup);
}

// The length of the stem chosen by the head's stem direction and side.
int chosenStem(const note& n) {
  if (n.stemDown) return n.stemRight ? n.stemDownRight : n.stemDownLeft;
  return n.stemRight ? n.stemUpRight : n.stemUpLeft;
}

bool restType(int t) { return t >= 64 && t <= 71; }

}  // namespace

void removeBadCrotchets(note* notes, int32_t* nNotes, symbol* symbols, int32_t* nSymbols,
                        stave* staves, int nStaves, int first) {
  for (int r = 0; r < *nSymbols; ++r) {
    symbol& s = symbols[r];
    if (s.type < 69 || s.type > 72 || s.dodgy > 5 || s.sameTime != 0) continue;
    const int si = staveOf(staves, nStaves, first, s.staveInGroup);
    if (si < 0) continue;
    setSlightShift(staves, si);
    const int yT = GetBSStaveYL(staves, nStaves, si, s.left, s.top, &readScan);
    const int yB = GetBSStaveYL(staves, nStaves, si, s.left, s.bottom, &readScan);
    const int g = calcStaveGapInt(staves, nStaves, si, &readScan);
    for (int i = 0; i < *nNotes; ++i) {
      const note& n = notes[i];
      if (n.staveInGroup != s.staveInGroup || n.dodgy > 5 || n.small) continue;
      int top = n.top, bottom = n.top + g;
      if (n.value <= 6) {
        const int stem = g * chosenStem(n);
        if (n.stemDown) bottom += stem; else top -= stem;
      }
      const int tail = NoteTailX(notes, i, SlightShift);
      const bool across = (tail >= s.left && tail <= s.right) || (n.right >= s.left && s.right >= n.left);
      if (!across || bottom < yT || yB < top) continue;
      if (s.type == 69 && n.value == kValueCrotchet && n.trust < 100) {
        int partner = -1;
        for (int k = 0; k < *nNotes && partner < 0; ++k) {
          const note& p = notes[k];
          if (k == i || p.staveInGroup != n.staveInGroup || p.value != kValueCrotchet || p.dodgy > 5 ||
              p.trust >= 100 || p.small)
            continue;
          if (p.right < n.left || n.right < p.left || p.stemDown == n.stemDown) continue;
          if (p.linePos == n.linePos + (n.stemDown ? -2 : 2)) partner = k;
        }
        if (partner >= 0) {
          removeNote(notes, nNotes, std::max(i, partner));
          removeNote(notes, nNotes, std::min(i, partner));
          break;
        }
      }
      removeSymbol(symbols, nSymbols, r);
      --r;
      break;
    }
  }
}

void removeSmallNotesOverlappingSymbols(note* notes, int32_t* nNotes, symbol* symbols,
                                        int32_t* nSymbols, stave* staves, int nStaves, int first) {
  for (int r = 0; r < *nSymbols; ++r) {
    const symbol& s = symbols[r];
    if (s.dodgy > 5 || s.baseBonus >= 100 || s.type == 48 || (s.type >= 70 && s.type <= 74)) continue;
    const int si = staveOf(staves, nStaves, first, s.staveInGroup);
    if (si < 0) continue;
    const int yT = GetBSStaveYL(staves, nStaves, si, s.left, s.top, &readScan);
    const int yB = GetBSStaveYL(staves, nStaves, si, s.left, s.bottom, &readScan);
    const int third = calcStaveGapInt(staves, nStaves, si, &readScan) / 3;
    for (int i = 0; i < *nNotes; ++i) {
      const note& n = notes[i];
      if (n.dodgy > 5 || n.trust >= 100 || !n.small) continue;
      if (n.top <= yB + third && n.bottom >= yT - third && n.left <= s.right && n.right >= s.left) {
        removeNote(notes, nNotes, i);
        --i;
      }
    }
  }
}

namespace {

// The box of a head's chosen stem, false when the stem is shorter than MinTailLen.
bool stemBox(const note& n, const stave* staves, int nStaves, int si, int& x0, int& x1, int& y0,
             int& y1) {
  const stave& st = staves[si];
  if (st.kind == kStaveTablature) {
    x0 = n.left;
    x1 = n.right;
    y0 = st.top + GetStaveYL(staves, si, 0, n.left, &readScan);
    y1 = st.top + GetStaveYL(staves, si, st.lines - 1, n.left, &readScan);
    return true;
  }
  const int L = chosenStem(n);
  if (L < MinTailLen) return false;
  const double h = calcStaveGapDbl(staves, nStaves, si, &readScan) / 2;
  const int g = calcStaveGapInt(staves, nStaves, si, &readScan);
  const int s = SlightShift;
  const uint16_t info = n.stemDown ? (n.stemRight ? n.stemDownRightInfo : n.stemDownLeftInfo)
                                   : (n.stemRight ? n.stemUpRightInfo : n.stemUpLeftInfo);
  const int pos = info & 0xFF;
  x0 = n.stemRight ? n.right + s * Tailstart - pos - s : n.left + pos - s * Tailstart - s;
  x1 = x0 + 2 * s;
  const int reach = int(std::floor(L * 2 * h + h));
  if (n.stemDown) {
    y0 = n.top + g;
    y1 = n.top + g + reach;
  } else {
    y0 = n.top - reach;
    y1 = n.top;
  }
  return true;
}

bool anyStem(int a, int b) { return a >= MinTailLen || b >= MinTailLen; }

// A head's extent from its top down one gap, lengthened by its chosen stem.
void headExtent(const note& n, int w, int& top, int& bottom) {
  top = n.top;
  bottom = n.top + n.gap;
  const int L = chosenStem(n);
  if (L < MinTailLen) return;
  if (n.stemDown) bottom += w * (2 * L + 1); else top -= w * (2 * L + 1);
}

// The head read from the stave of `own` belongs to the stave of `other` when its extent lies
// wholly beyond its own stave towards the other and reaches it.
bool foreign(const note& n, int w, const stave& own, const stave& other, bool otherBelow) {
  int top, bottom;
  headExtent(n, w, top, bottom);
  if (otherBelow) return top > own.bottom && bottom >= other.top;
  return bottom < own.top && top <= other.bottom;
}

}  // namespace

void removeDoubleNotes(note* notes, int32_t* nNotes, stave* staves, int nStaves, int first,
                       bool flag) {
  auto stOf = [&](const note& n) { return staveOf(staves, nStaves, first, n.staveInGroup); };
  auto qualifies = [&](const note& n) {
    const int si = stOf(n);
    return si >= 0 && staves[si].kind == kStaveNormal && n.dodgy <= 5 && n.trust < 100 &&
           !NoteLineWithinStave(n.linePos, staves[si].lines);
  };
  for (int a = 0; a < *nNotes; ++a) {
    bool again = true;
    while (again && a < *nNotes) {
      again = false;
      if (!qualifies(notes[a])) break;
      for (int b = 0; b < *nNotes; ++b) {
        if (b == a || !qualifies(notes[b])) continue;
        const note& A = notes[a];
        const note& B = notes[b];
        if (std::abs(A.staveInGroup - B.staveInGroup) != 1) continue;
        if ((A.value <= 6) != (B.value <= 6)) continue;
        const int w = A.gap / 2;
        if (std::abs(A.top - B.top) > w || std::abs(A.left - B.left) > w) continue;
        const bool bBelow = B.staveInGroup > A.staveInGroup;
        int remove = -1;  // 0 A, 1 B, 2 both stay
        if (flag && A.value <= 6) {
          const stave& sa = staves[stOf(A)];
          const stave& sb = staves[stOf(B)];
          const bool fa = foreign(A, w, sa, sb, bBelow), fb = foreign(B, w, sb, sa, !bBelow);
          if (fa && fb) remove = 2;
          else if (fa) remove = 0;
          else if (fb) remove = 1;
        }
        if (remove < 0 && A.ledgerStep != B.ledgerStep) remove = A.ledgerStep > B.ledgerStep ? 0 : 1;
        if (remove < 0) {
          // A stem pointing only towards the other stave.
          const note& upper = bBelow ? A : B;
          const note& lower = bBelow ? B : A;
          const bool upperTowards = anyStem(upper.stemDownLeft, upper.stemDownRight) &&
                                    !anyStem(upper.stemUpLeft, upper.stemUpRight);
          const bool lowerTowards = anyStem(lower.stemUpLeft, lower.stemUpRight) &&
                                    !anyStem(lower.stemDownLeft, lower.stemDownRight);
          const bool aTowards = bBelow ? upperTowards : lowerTowards;
          const bool bTowards = bBelow ? lowerTowards : upperTowards;
          if (aTowards != bTowards) remove = aTowards ? 0 : 1;
        }
        if (remove == 0) {
          removeNote(notes, nNotes, a);
          again = true;  // the note that took A's place
          break;
        }
        if (remove == 1) {
          removeNote(notes, nNotes, b);
          if (b < a) --a;
          --b;
        }
      }
    }
  }
}

void removeBarlineNoteOverlaps(note* notes, int32_t* nNotes, symbol* symbols, int32_t* nSymbols,
                               stave* staves, int nStaves, int first) {
  for (int r = 0; r < *nSymbols; ++r) {
    const symbol& s = symbols[r];
    const int si = staveOf(staves, nStaves, first, s.staveInGroup);
    if (si < 0) continue;
    const stave& st = staves[si];
    if (!(s.type == kSymSingleBarline || (st.lines == 1 && s.marked))) continue;
    setSlightShift(staves, si);
    const int yT = st.top + GetStaveYL(staves, si, 0, s.left, &readScan);
    const int yB = st.top + GetStaveYL(staves, si, st.lines - 1, s.left, &readScan);
    const int H = std::max(1, yB - yT);
    bool slots[16] = {};
    for (int i = 0; i < *nNotes; ++i) {
      const note& n = notes[i];
      if (n.staveInGroup != s.staveInGroup || n.dodgy > 5 || n.trust >= 100 || n.small) continue;
      if (!(n.value < 7 || n.value == kValueStemAccepted)) continue;
      if (n.value == kValueMinim && n.dodgy >= -2) continue;
      int x0, x1, y0, y1;
      if (!stemBox(n, staves, nStaves, si, x0, x1, y0, y1)) continue;
      if (!(y0 < yB && yT < y1 && x0 <= s.right + SlightShift && x1 >= s.left - SlightShift)) continue;
      const int from = std::clamp((y0 - yT) * 16 / H, 0, 15), to = std::clamp((y1 - yT) * 16 / H, 0, 15);
      for (int k = from; k <= to; ++k) slots[k] = true;
    }
    if (std::count(slots, slots + 16, true) > 7) {
      removeSymbol(symbols, nSymbols, r);
      --r;
    }
  }
}

void SetMultirestValues(stave* staves, int nStaves, int first, symbol* symbols, int32_t* nSymbols,
                        text16* texts16, int32_t* nTexts16) {
  for (int r = 0; r < *nSymbols; ++r) {
    symbol& m = symbols[r];
    if (m.type != kSymMultirest || m.value != 1000) continue;
    m.value = 10;
    const int si = staveOf(staves, nStaves, first, m.staveInGroup);
    if (si < 0 || !texts16 || !nTexts16) continue;
    const stave& st = staves[si];
    const int centre = (m.left + m.right) / 2;
    int best = -1, bestDistance = INT_MAX, bestValue = 0;
    for (int t = 0; t < *nTexts16; ++t) {
      const text16& x = texts16[t];
      if (x.left < m.left || x.right > m.right) continue;
      if (x.top >= st.top || (si > 0 && x.top <= staves[si - 1].bottom)) continue;
      if (st.top - x.bottom >= readScan.scannedDpi / 4) continue;
      char16_t copy[kText16Units + 1] = {};
      std::copy(x.text, x.text + kText16Units, copy);
      LettToNum(copy);
      const char16_t* p = copy;
      while (*p == u' ' || *p == u'\t') ++p;
      if (!*p) continue;
      long value = 0;
      bool digits = true;
      for (; *p && digits; ++p) {
        digits = *p >= u'0' && *p <= u'9';
        if (digits && value < 100000) value = value * 10 + (*p - u'0');
      }
      if (!digits || value <= 1) continue;
      const int distance = std::abs((x.left + x.right) / 2 - centre);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = t;
        bestValue = int(value);
      }
    }
    if (best >= 0) {
      m.value = bestValue;
      texts16[best].kind = 22;
    }
  }
}

void deleteStrangeSlurs(slurtie* slurs, int32_t* nSlurs, text16* texts16, int32_t* nTexts16,
                        text256* texts256, int32_t* nTexts256) {
  bool haveTitles = false;
  int T = INT_MAX, B = 0;
  auto scan = [&](auto* texts, int32_t* count) {
    if (!texts || !count) return;
    for (int i = 0; i < *count; ++i) {
      const int centre = (texts[i].top + texts[i].bottom) / 2;
      if (texts[i].kind == 100) {
        haveTitles = true;
        T = std::min(T, centre);
      } else if (texts[i].kind == 4) {
        B = std::max(B, centre);
      }
    }
  };
  scan(texts16, nTexts16);
  scan(texts256, nTexts256);
  if (!slurs || !nSlurs) return;
  for (int i = 0; i < *nSlurs; ++i) {
    slurtie& s = slurs[i];
    if ((haveTitles && s.y0 <= T && s.y1 <= T) || (B != 0 && s.y0 >= B && s.y1 >= B))
      s.apex = kSlurDropped;
  }
}

void setSymbolSameTimeFlags(symbol* symbols, int32_t* nSymbols, note* notes, int32_t* nNotes) {
  for (int r = 0; r < *nSymbols; ++r) {
    symbol& s = symbols[r];
    if (!restType(s.type)) continue;
    int latest = INT_MIN;
    for (int i = 0; i < *nNotes; ++i) {
      const note& n = notes[i];
      if (n.staveInGroup == s.staveInGroup && n.dodgy <= 5 && n.left < s.right && s.left < n.right)
        latest = std::max<int>(latest, n.left);
    }
    for (int o = 0; o < *nSymbols; ++o) {
      const symbol& q = symbols[o];
      if (o == r || !restType(q.type) || q.staveInGroup != s.staveInGroup || q.dodgy > 5) continue;
      if (q.left > s.left || (q.left == s.left && o > r)) continue;
      if (q.left < s.right && s.left < q.right) latest = std::max<int>(latest, q.left);
    }
    if (latest == INT_MIN) {
      s.restFlag = 0;
      continue;
    }
    s.restFlag = 1;
    const int shift = latest + 1 - s.left;
    s.left = int16_t(s.left + shift);
    s.right = int16_t(s.right + shift);
    if (!g_FromTonquillFormat) s.voice = 0;
  }
}

void addDefaultMetronomeMark(stave* staves, int first, int nStaves, note*, int, symbol*, int,
                             text16* texts16, int32_t* nTexts16, text256* texts256,
                             int32_t* nTexts256) {
  const int32_t startPage = readStartPage.load();
  const int32_t page = startPage >= 0 ? startPage : CurrentPage;
  if (first != 0 || page != 0 || nStaves <= 0 || !texts16 || !nTexts16) return;
  if (*nTexts16 > 1279) return;
  for (int i = 0; i < *nTexts16; ++i)
    if (texts16[i].kind == 8) return;
  if (texts256 && nTexts256)
    for (int i = 0; i < *nTexts256; ++i)
      if (texts256[i].kind == 8) return;
  const stave& st = staves[0];
  const int h = st.bottom - st.top;
  text16& t = texts16[(*nTexts16)++];
  t = {};
  t.top = int16_t(std::max(1, st.top - (5 * h) / 4));
  t.bottom = t.anchorY = int16_t(t.top + h / 2);
  t.left = int16_t(st.left + h);
  t.right = int16_t(st.left + (14 * h) / 4);
  t.kind = 8;
  const char16_t made[] = u"~\x08\x04 = 100";
  std::copy(made, made + sizeof made / sizeof made[0], t.text);
}

void removeStave(stave* staves, int32_t* nStaves, int i) {
  if (i < 0 || i >= *nStaves) return;
  std::copy(staves + i + 1, staves + *nStaves, staves + i);
  --*nStaves;
}

// --- The group's steps ---------------------------------------------------------------------

void removeDoubleNotes(StaveGroup& g, bool flag) {
  removeDoubleNotes(g.notes, g.nNotes, g.staves, *g.nStaves, g.first, flag);
}
void removeBarlineNoteOverlaps(StaveGroup& g) {
  removeBarlineNoteOverlaps(g.notes, g.nNotes, g.symbols, g.nSymbols, g.staves, *g.nStaves, g.first);
}
void removeBadCrotchets(StaveGroup& g) {
  removeBadCrotchets(g.notes, g.nNotes, g.symbols, g.nSymbols, g.staves, *g.nStaves, g.first);
}
void removeSmallNotesOverlappingSymbols(StaveGroup& g) {
  removeSmallNotesOverlappingSymbols(g.notes, g.nNotes, g.symbols, g.nSymbols, g.staves, *g.nStaves,
                                     g.first);
}
void SetMultirestValues(StaveGroup& g) {
  SetMultirestValues(g.staves, *g.nStaves, g.first, g.symbols, g.nSymbols, g.texts16, g.nTexts16);
}
void deleteStrangeSlurs(StaveGroup& g) {
  deleteStrangeSlurs(g.slurs, g.nSlurs, g.texts16, g.nTexts16, g.texts256, g.nTexts256);
}
void setSymbolSameTimeFlags(StaveGroup& g) { setSymbolSameTimeFlags(g.symbols, g.nSymbols, g.notes, g.nNotes); }
void addDefaultMetronomeMark(StaveGroup& g) {
  addDefaultMetronomeMark(g.staves, g.first, *g.nStaves, g.notes, *g.nNotes, g.symbols, *g.nSymbols,
                          g.texts16, g.nTexts16, g.texts256, g.nTexts256);
}
