#include "assembly/CleanUp.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "assembly/ChordWriter.h"
#include "assembly/GroupObjects.h"
#include "assembly/PendingSteps.h"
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
