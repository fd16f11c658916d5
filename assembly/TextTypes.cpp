// The classification of the page's texts, run once per stave group.
#include "assembly/TextTypes.h"

#include <algorithm>

#include "assembly/CleanUp.h"
#include "assembly/InstructionTexts.h"
#include "assembly/TextAccess.h"
#include "records/PageRecord.h"

using namespace textaccess;

namespace {

// One text through the chain of classifiers, in their fixed order; the first claim ends it.
template <class T>
void classifyText(TextPass& p, T& t, bool isLong, int index) {
  const char16_t first = t.text[0];
  // A text opening with a marker goes to its own classifier and leaves the chain whatever the
  // answer, so the later classifiers never see the marker.
  if (first == kFlowControlMarker) {
    TT_FlowControl(p, index);
    return;
  }
  if (first == kFloatingSymbolMarker) {
    TT_FloatingSymbol(p, index);
    return;
  }
  if (TT_FlowControl(p, index)) return;
  // This comes after the flow-control attempt, so a text that is itself a flow control is claimed
  // before the overlap can drop it.
  if (overlappingFloatingSymbolOrFlowControl(t.left, t.top, t.right, t.bottom, p.shortTexts,
                                             p.nShort, p.longTexts, p.nLong)) {
    t.kind = kKindDropped;
    return;
  }
  if (TT_Expression(p, index)) return;
  if (TT_Tempo(&t, isLong, p.staves, p.count, p.notes, *p.nNotes, p.symbols, *p.nSymbols, p.first,
               index, readTextType(7)))
    return;
  if (TT_Technique(p, index)) return;
  // This is the page's first stave, not the group's. A text wholly above it and taller than a
  // third of an inch, 100 pixels at 300 dpi, goes to the title step before the chord, fingering
  // and lyric tests can claim it.
  const int musicTop = p.staves[0].top;
  if (t.bottom < musicTop && height(t) > dpi() / 3) {
    TT_Title(p, index);
    return;
  }
  if (TT_GChords(p, index)) return;
  if (!isLong && TT_Fingering(p, index)) return;
  // A claim here triggers a check across all texts of the page, so it can affect more than the
  // current one.
  if (TT_Copyright(p, index)) {
    checkCopyrightText(p.shortTexts, p.nShort, p.longTexts, p.nLong);
    return;
  }
  if (TT_Lyrics(p, index)) return;
  if (TT_BarNum(p, index) || TT_PageNum(p, index) || TT_ComLyr(p, index) || TT_Composer(p, index) ||
      TT_Lyricist(p, index))
    return;
  if (t.bottom > musicTop && TT_Miscellaneous(p, index)) return;
  // The last resort for any text that no earlier classifier claimed.
  TT_Title(p, index);
}

// Tells whether a text may take in others, not whether it may be taken in: kinds 5 and 13 are
// refused here, yet joinFragments lets a text of another kind absorb them.
bool joinable(int kind) {
  switch (kind) {
    case 0: case 5: case 6: case 7: case 8: case 10: case 11: case 13: case 14: case 15: case 16:
    case kKindDropped:
      return false;
    default:
      return !isProtectedTextKind(kind);
  }
}

// Joins fragments of one line within one array until a pass joins nothing.
template <class T>
void joinFragments(T* texts, int n) {
  constexpr int kLongest = capacity<T>() == kText16Units ? 14 : 157;
  // A join widens M's box, which can bring further fragments into reach, hence the repeated
  // passes. Each join drops one text, and dropped texts neither absorb nor match again, so the
  // loop ends.
  for (bool joined = true; joined;) {
    joined = false;
    for (int m = 0; m < n; ++m) {
      T& M = texts[m];
      for (int k = 0; k < n && joinable(M.kind); ++k) {
        T& N = texts[k];
        if (k == m) continue;
        const bool looseKind = N.kind == 5 || N.kind == 9 || N.kind == 13;
        if (N.kind != M.kind && !looseKind) continue;
        // Page numbers, staff texts and lyrics may join a text of a different kind, but the
        // code-15 mark must agree, even between two staff texts.
        if (looseKind) {
          TextFontInfo a, b;
          GetFontInfo(M.text, length(M), &a);
          GetFontInfo(N.text, length(N), &b);
          if (a.leadCode15 != b.leadCode15) continue;
        }
        const int h = height(M), cy = centreY(M);
        // N must cross M's middle line and stick out by at most half M's height. For M from 100 to
        // 120, N must contain 110 and stay within 90 to 130.
        if (cy < N.top || cy > N.bottom) continue;
        if (M.top - h / 2 > N.top || N.bottom > M.bottom + h / 2) continue;
        // The extra unit is the space between the parts: in a short text 8 and 5 units fit the
        // limit of 14, while 8 and 6 do not.
        if (length(N) + length(M) + 1 > kLongest) continue;
        // The sideways gap must be smaller than M's height; overlapping boxes pass as well.
        if (!(M.left - h < N.right && N.left < M.right + h)) continue;
        char16_t sn[kBufferUnits], sm[kBufferUnits], joinedText[kBufferUnits];
        copyOut(N, sn);
        // Only N loses its control codes; M is the record that survives and keeps its own.
        stripControlCodes(sn, sn);
        copyOut(M, sm);
        // Reading order follows the left edges, with N first when they are equal.
        const char16_t* a = N.left <= M.left ? sn : sm;
        const char16_t* b = N.left <= M.left ? sm : sn;
        const int la = length(a, kBufferUnits), lb = length(b, kBufferUnits);
        std::copy(a, a + la, joinedText);
        joinedText[la] = u' ';
        std::copy(b, b + lb, joinedText + la + 1);
        joinedText[la + 1 + lb] = 0;
        if (M.kind == kKindCopyright) convertCopyrightSymbols(joinedText);
        store(M, joinedText);
        M.left = std::min(M.left, N.left);
        M.top = std::min(M.top, N.top);
        M.right = std::max(M.right, N.right);
        M.bottom = std::max(M.bottom, N.bottom);
        N.kind = kKindDropped;
        joined = true;
      }
    }
  }
}

}  // namespace

// Every path returns true, including the early exits for missing input or no texts, so the result
// does not signal a failure. Text counts are copied once at the start, while note and symbol
// counts stay pointers that the steps can read afresh.
bool findTextTypes(text16* shortTexts, int* nShort, text256* longTexts, int* nLong, stave* staves,
                   int staveCount, note* notes, int* nNotes, int first, symbol* symbols,
                   int* nSymbols, slurtie* slurs, int* nSlurs, hairpin* hairpins, int* nHairpins) {
  if (!staves || staveCount <= 0 || first < 0 || first >= staveCount || !notes || !nNotes ||
      !symbols || !nSymbols)
    return true;
  TextPass p;
  p.staves = staves;
  p.count = staveCount;
  p.notes = notes;
  p.nNotes = nNotes;
  p.symbols = symbols;
  p.nSymbols = nSymbols;
  p.slurs = slurs;
  // A null array or null count becomes a count of zero, so later loops need no separate check.
  p.nSlurs = slurs && nSlurs ? *nSlurs : 0;
  p.hairpins = hairpins;
  p.nHairpins = hairpins && nHairpins ? *nHairpins : 0;
  p.shortTexts = shortTexts;
  p.nShort = shortTexts && nShort ? *nShort : 0;
  p.longTexts = longTexts;
  p.nLong = longTexts && nLong ? *nLong : 0;
  p.first = first;
  p.lastSystem = staves[first].system == staves[staveCount - 1].system;
  if (p.nShort == 0 && p.nLong == 0) return true;

  forEachLongFirst(p.shortTexts, p.nShort, p.longTexts, p.nLong, [&](auto& t, bool isLong, int i) {
    // The texts belong to the page and this runs for each group, so only unsettled ones are tried
    // again; kinds settled by an earlier call stand.
    if (t.kind == kKindUnclassified || t.kind == kKindPending) classifyText(p, t, isLong, i);
  });

  // The general fallback waits for the last system, since an unclaimed text may still belong to a
  // later one. Dropped texts from the recognition engine get another chance here.
  if (p.lastSystem) {
    forEachLongFirst(p.shortTexts, p.nShort, p.longTexts, p.nLong, [&](auto& t, bool, int i) {
      if (t.kind == kKindUnclassified || t.kind == kKindStaff ||
          (t.kind == kKindDropped && fromEngine(t)))
        TT_General(p, i, true);
    });
    checkMiscellaneousText(p.shortTexts, p.nShort, p.longTexts, p.nLong);
  }

  alignLyrics(p.shortTexts, p.nShort, p.longTexts, p.nLong);

  joinFragments(p.longTexts, p.nLong);
  joinFragments(p.shortTexts, p.nShort);

  // Subtitles: titles clearly lower than the tallest.
  int tallest = 1;
  auto each = [&](auto&& f) { forEachShortFirst(p.shortTexts, p.nShort, p.longTexts, p.nLong, f); };
  each([&](auto& t, bool, int) {
    if (t.kind == kKindTitle) tallest = std::max(tallest, height(t));
  });
  each([&](auto& t, bool, int) {
    // With a tallest title of 50, a height of 39 gives 78 and becomes a subtitle, while 40 gives
    // 80 and stays. Starting tallest at 1 keeps the division valid.
    if (t.kind == kKindTitle && height(t) * 100 / tallest < 80) t.kind = kKindSubtitle;
  });

  const int d = dpi();
  if (p.lastSystem)
    each([&](auto& t, bool, int) {
      const int k = t.kind;
      if (k == 0 || k == kKindTitle || k == kKindSubtitle || k == kKindDropped || isProtectedTextKind(k))
        return;
      // At 300 dpi anything taller than 100 pixels or without height is dropped; titles and
      // subtitles were exempted above.
      if (height(t) > d / 3 || height(t) < 1) t.kind = kKindDropped;
    });

  const int tiny = d / 40;
  each([&](auto& t, bool, int) {
    if (t.kind == 0 || t.kind == kKindDropped || isProtectedTextKind(t.kind)) return;
    // At 300 dpi tiny is 7, and a text must be that small both ways to go. Lyrics are held to
    // more: a width of up to 3 or a height of up to 7 alone drops them.
    if (width(t) <= tiny && height(t) <= tiny) t.kind = kKindDropped;
    else if (t.kind == kKindLyric && (width(t) <= d / 100 || height(t) <= tiny)) t.kind = kKindDropped;
  });

  // Noise has to be dropped before this step, because it may remove musical objects in favour of a
  // text.
  resolveTextsOverObjects(p);

  // Texts on the upper or lower edge of a kind-11 text are part of it.
  for (int k = 0; k < p.nShort; ++k) {
    const text16& K = p.shortTexts[k];
    // A text dropped by an earlier sweep no longer has this kind, so it does not sweep in turn.
    if (K.kind != kKindReaderEdge) continue;
    auto sweep = [&](auto& x, bool isLong, int i) {
      if ((!isLong && i == k) || x.kind == 0 || x.kind == kKindDropped) return;
      // Long expression, technique and tempo texts survive on the edge; short ones of those kinds
      // do not.
      if (isLong && (x.kind == 6 || x.kind == 7 || x.kind == 8)) return;
      const int cy = centreY(x);
      if (K.left < x.right && x.left < K.right &&
          (std::abs(cy - K.top) < d / 16 || std::abs(cy - K.bottom) < d / 16))
        x.kind = kKindDropped;
    };
    each(sweep);
  }

  if (p.lastSystem) {
    // Only the short page number with the lowest classification is kept, the first one on a tie.
    // With none found keep stays -1 and the second loop changes nothing.
    int keep = -1;
    for (int i = 0; i < p.nShort; ++i)
      if (p.shortTexts[i].kind == kKindPageNumber &&
          (keep < 0 || p.shortTexts[i].classification < p.shortTexts[keep].classification))
        keep = i;
    for (int i = 0; i < p.nShort; ++i)
      if (i != keep && p.shortTexts[i].kind == kKindPageNumber) p.shortTexts[i].kind = kKindDropped;
  }
  return true;
}

void findTextTypes(StaveGroup& g) {
  findTextTypes(g.texts16, g.nTexts16, g.texts256, g.nTexts256, g.staves, *g.nStaves, g.notes,
                g.nNotes, g.first, g.symbols, g.nSymbols, g.slurs, g.nSlurs, g.hairpins,
                g.nHairpins);
}
