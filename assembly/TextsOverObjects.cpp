// Texts over musical objects: text and symbol recognition see the same ink. For each classified
// text either the text is noise and is dropped, or the heads, marks and symbols under it are
// misreadings and are removed; slurs, hairpins and stems through a doubtful text drop it.
#include <algorithm>
#include <cstdlib>

#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "assembly/TextAccess.h"
#include "assembly/TextTypes.h"
#include "document/PlayableText.h"
#include "reading/NoteStore.h"
#include "reading/StaveGeometry.h"
#include "reading/SymbolStore.h"
#include "records/ReadingGlobals.h"
#include "records/PageRecord.h"

using namespace textaccess;

// Rates a string: 0 plausible, 1 doubtful, 2 worst. Null or empty gives 1. "Str" has no vowel,
// digit or hyphen and gives 2; "12" and a lone "-" escape that test but have fewer than two
// letters, so they give 1; "dolce" gives 0.
int dodgyString(const char16_t* text) {
  if (!text || !text[0]) return 1;
  int vowels = 0, digits = 0, letters = 0, hyphens = 0;
  for (const char16_t* c = text; *c; ++c) {
    if (Uni_isvowel(*c)) ++vowels;
    if (*c >= u'0' && *c <= u'9') ++digits;
    if (IsAlphabetic(*c)) ++letters;
    if (*c == u'-') ++hyphens;
  }
  if (vowels == 0 && digits == 0 && hyphens != 1) return 2;
  return letters > 1 ? 0 : 1;
}

namespace {

struct Box {
  int left, top, right, bottom;
  bool meets(int l, int t, int r, int b) const { return r >= left && l <= right && t <= bottom && top <= b; }
};

// The stave of a group object, or -1.
int staveOf(const TextPass& p, int staveInGroup) {
  return getStavefromGroup(p.staves, p.count, p.first, staveInGroup);
}

// Settles one text against heads, marks, symbols, slurs, hairpins and stems, in that order. The
// first object that beats the text marks it dropped and ends the work; heads, marks and symbols
// that lose may be removed.
template <class T>
void resolve(TextPass& p, T& t) {
  char16_t s[kBufferUnits];
  copyOut(t, s);
  const int kind = t.kind;
  const bool protectedKind = isProtectedTextKind(kind);
  int d = (kind == kKindChord || protectedKind) ? 0 : dodgyString(s);
  // Lenient texts skip the letter-share test and the slur, hairpin and stem tests, and an ordinary
  // head or symbol does not drop them.
  const bool lenient = protectedKind || kind == kKindChord || (kind >= 6 && kind <= 8 && d < 2);
  int A = 0, C = 0;
  for (const char16_t* c = s; *c; ++c) {
    if (IsAlphanumeric(*c)) ++A;
    if (!IsControlCode(*c)) ++C;
  }
  // One letter or digit in 3 characters gives 33 and stays, one in 4 gives 25 and drops. Testing A
  // first keeps an empty string from dividing by zero.
  if (!lenient && (A == 0 || A * 100 / C <= 32)) {
    t.kind = kKindDropped;
    return;
  }
  const int h = height(t);
  // Trimming lets ink graze the text without a clash: a height of 40 loses 10 at the top and 5 at
  // the bottom.
  const Box core{t.left, t.top + h / 4, t.right, t.bottom - (h / 4) / 2};
  auto drop = [&] { t.kind = kKindDropped; };

  for (int i = 0; i < *p.nNotes;) {
    note& n = p.notes[i];
    if (n.dodgy > 5 || !core.meets(n.left, n.top, n.right, n.top + n.gap)) {
      ++i;
      continue;
    }
    const int k = staveOf(p, n.staveInGroup);
    const int lines = k >= 0 ? p.staves[k].lines : 0;
    if (n.trust > 99 || (d >= 2 && !n.small) ||
        (!lenient && n.value < 6 && lines > 3 && n.dodgy != 5 && !n.small))
      return drop();
    // After a removal i stays put, since the next note now stands there.
    if (d == 0 || n.small || n.value > 5) removeNote(p.notes, p.nNotes, i);
    else ++i;
  }
  // With two or more letters or digits, only heads can drop a text; the tests below are for
  // shorter ones.
  if (A >= 2) return;

  for (int i = 0; i < *p.nNotes; ++i) {
    note& n = p.notes[i];
    if (n.dodgy > 5) continue;
    for (int m = 0; m < n.nAppend;) {
      const appenditure& a = n.appenditures[m];
      if (a.type < 144 || a.type > 159 || !core.meets(a.left, a.top, a.right, a.bottom)) {
        ++m;
        continue;
      }
      if (a.type == 144 || a.type == 145 || d >= 2) return drop();
      if (!lenient && a.dodgy < 1 && length(s, kBufferUnits) < 2) return drop();
      if (d == 0) {
        std::copy(n.appenditures + m + 1, n.appenditures + n.nAppend, n.appenditures + m);
        --n.nAppend;
      } else {
        ++m;
      }
    }
  }

  for (int i = 0; i < *p.nSymbols;) {
    symbol& y = p.symbols[i];
    const int k = y.dodgy <= 5 ? staveOf(p, y.staveInGroup) : -1;
    if (k < 0) {
      ++i;
      continue;
    }
    const int upper = GetBSStaveYL(p.staves, p.count, k, y.left, y.top, &readScan);
    const int lower = GetBSStaveYL(p.staves, p.count, k, y.left, y.bottom, &readScan);
    if (!core.meets(y.left, upper, y.right, lower)) {
      ++i;
      continue;
    }
    if (d >= 2 || y.baseBonus > 99 || !lenient) return drop();
    if (d == 0) removeSymbol(p.symbols, p.nSymbols, i);
    else ++i;
  }
  if (lenient) return;

  for (int i = 0; i < p.nSlurs; ++i) {
    const slurtie& sl = p.slurs[i];
    // The low 7 bits give the bulge in 127ths of the width, and 0x80 turns it upwards. From x 100
    // to 227 at y 300, a value of 20 puts the middle at 320, or at 280 with the bit set.
    const int b = sl.bulge & 0x7F;
    const int rise = (sl.x1 - sl.x0) * b / 127;
    const int middle = (sl.y0 + sl.y1) / 2 + ((sl.bulge & 0x80) ? -rise : rise);
    if (core.meets(sl.x0, std::min<int>(sl.y0, middle), sl.x1, std::max<int>(middle, sl.y1)))
      return drop();
  }
  for (int i = 0; i < p.nHairpins; ++i) {
    const hairpin& hp = p.hairpins[i];
    if ((hp.flags & kHairpinLinked) &&
        core.meets(hp.x0, std::min(hp.y0, hp.y1), hp.x1, std::max(hp.y0, hp.y1)))
      return drop();
  }
  const int cy = centreY(t);
  const int w = Tailstart * SlightShift;
  for (int i = 0; i < *p.nNotes; ++i) {
    const note& n = p.notes[i];
    if (n.dodgy > 5 || n.value >= 6) continue;
    const int k = staveOf(p, n.staveInGroup);
    if (k < 0) continue;
    const int g = calcStaveGapInt(p.staves, p.count, k, &readScan);
    const bool right = n.stemRight != 0;
    const uint16_t info = n.stemDown ? (right ? n.stemDownRightInfo : n.stemDownLeftInfo)
                                     : (right ? n.stemUpRightInfo : n.stemUpLeftInfo);
    const int x = right ? n.right + w - (info & 0xFF) : n.left - w + (info & 0xFF);
    int zoneStart, zoneEnd;
    if (!right) {
      // The zone covers two gaps on the flag's side plus half a gap on the head's: for g 10 and x
      // 100, 100 to 125 with flagOrRightBeam, else 80 to 105.
      zoneStart = n.flagOrRightBeam ? x : x - 2 * g;
      zoneEnd = n.flagOrRightBeam ? x + 2 * g + g / 2 : x + g / 2;
    } else {
      zoneStart = n.flagOrRightBeam ? x - g / 2 : x - 2 * g - g / 2;
      zoneEnd = n.flagOrRightBeam ? x + 2 * g : x;
    }
    const int steps = int8_t(info >> 8);
    // With g 10, top 200 and 4 steps, a down stem spans 200 to 240 and an up stem 170 to 210.
    int spanTop = n.top, spanBottom = n.top + g;
    if (n.stemDown) spanBottom += g * (steps - 1);
    else spanTop -= g * (steps - 1);
    if ((zoneStart < t.right && t.left < zoneEnd && n.extentTop < cy && cy < n.extentBottom) ||
        (t.left <= x && x <= t.right && spanTop < cy && cy < spanBottom))
      return drop();
  }
}

}  // namespace

void resolveTextsOverObjects(TextPass& p) {
  // Heads and symbols removed for one text are gone for the next, so the order of texts affects
  // the result.
  forEachShortFirst(p.shortTexts, p.nShort, p.longTexts, p.nLong, [&](auto& t, bool, int) {
    if (t.kind != kKindUnclassified && t.kind != kKindDropped) resolve(p, t);
  });
}
