// Flow controls (coda, segno, D.S., endings) and floating symbols (pedal marks, trills, mordents,
// turns): the engine delivers them as texts opening with a marker and a name, the program's own
// reader as plain words. Both become texts of the protected kinds tied to a head or rest.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assembly/TextAccess.h"
#include "assembly/TextTypes.h"
#include "reading/StaveGeometry.h"
#include "records/PageRecord.h"

using namespace textaccess;

namespace {

constexpr int kCodaMark = 25;
constexpr int kSegnoMark = 26;
constexpr int kEndingMark = 27;
constexpr int kPedalEngage = 208;
constexpr int kPedalRelease = 209;
constexpr int kTrill = 211;
constexpr int kFlowTextUnits = 15;  // a flow control keeps at most this much of its text
constexpr int kEndingLabelAt = 7;   // the label follows the name "ENDING" and one character

// A text shorter than the word fails at its own terminator, so nothing behind it is read. That
// also lets equals look at the unit after the word once the prefix has matched.
bool startsWith(const char16_t* s, const char16_t* word) {
  for (; *word; ++s, ++word)
    if (*s != *word) return false;
  return true;
}
bool equals(const char16_t* s, const char16_t* word) { return startsWith(s, word) && s[std::char_traits<char16_t>::length(word)] == 0; }

bool firstOfSystem(const stave* staves, int i) { return i == 0 || staves[i - 1].system != staves[i].system; }

template <class T>
bool protectedOrDropped(const T& t) {
  return t.kind == kKindDropped || isProtectedTextKind(t.kind);
}

// Joins plain words ("al", "fine", "coda") beside a D.S. text into it, while the result fits the
// D.S. text's record.
template <class T>
void joinDalSegno(TextPass& p, T& ds, char16_t* out, int originalLength) {
  // One unit stays free for the terminator.
  const int room = capacity<T>() - 1;
  // Each join widens the box of ds, which can bring a word within reach that was too far away
  // before, so the texts are searched again until a pass joins nothing. Each join also drops a
  // text, so the loop ends.
  for (bool joined = true; joined;) {
    joined = false;
    forEachShortFirst(p.shortTexts, p.nShort, p.longTexts, p.nLong, [&](auto& x, bool, int) {
      if (protectedOrDropped(x)) return;
      char16_t s[kBufferUnits];
      copyOut(x, s);
      const int lx = length(s, kBufferUnits);
      if (!containsWord(s, u"al") && !containsWord(s, u"fine") && !containsWord(s, u"coda")) return;
      const int lo = length(out, kBufferUnits);
      // The first limit uses the length the D.S. text had at the start, the second its present
      // length plus a space. "al fine" beside "D.S." gives 7 + 4 = 11 and passes the first.
      if (lx + originalLength >= 16 || lx + 1 + lo > room) return;
      if (!(x.top < ds.bottom && ds.top < x.bottom)) return;
      const int cx = centreX(ds), xw = width(x);
      // The word must lie to one side, at most one text height away, though a small overlap is
      // allowed. For ds from 100 to 160 with height 20 and a word 40 wide, the word must end
      // between 80 and 119, or start between 141 and 180.
      const bool toLeft = x.right < std::min(cx, ds.left + xw / 2) && x.right >= ds.left - height(ds);
      const bool toRight = x.left > std::max(cx, ds.right - xw / 2) && x.left <= ds.right + height(ds);
      if (!toLeft && !toRight) return;
      // One of the two parts is out itself, so the result is built in a separate buffer before it
      // is copied back.
      char16_t joinedText[kBufferUnits * 2];
      const char16_t* a = x.left < ds.left ? s : out;
      const char16_t* b = x.left < ds.left ? out : s;
      const int la = length(a, kBufferUnits), lb = length(b, kBufferUnits);
      std::copy(a, a + la, joinedText);
      joinedText[la] = u' ';
      std::copy(b, b + lb, joinedText + la + 1);
      joinedText[la + 1 + lb] = 0;
      std::copy(joinedText, joinedText + la + lb + 2, out);
      ds.left = std::min(ds.left, x.left);
      ds.top = std::min(ds.top, x.top);
      ds.right = std::max(ds.right, x.right);
      ds.bottom = std::max(ds.bottom, x.bottom);
      x.kind = kKindDropped;
      joined = true;
    });
  }
}

// Joins a "to" text just left of X on its line in front of X.
template <class X, class Y>
void joinTo(X& x, Y* ys, int nY, int codaWidth) {
  for (int i = 0; ys && i < nY; ++i) {
    Y& y = ys[i];
    if (static_cast<void*>(&y) == static_cast<void*>(&x) || isProtectedTextKind(y.kind)) continue;
    char16_t sx[kBufferUnits], sy[kBufferUnits];
    copyOut(x, sx);
    copyOut(y, sy);
    // A text that already has its "to" takes no second one.
    if (containsWord(sx, u"to")) return;
    if (!containsWord(sy, u"to")) continue;
    // Y must share X's line and end at or before X's left edge, at most one coda width away.
    if (!(y.top < x.bottom && x.top < y.bottom) || y.right > x.left || y.right < x.left - codaWidth)
      continue;
    const int lx = length(sx, kBufferUnits), ly = length(sy, kBufferUnits);
    if (ly + 1 + lx >= capacity<X>()) continue;
    char16_t joined[kBufferUnits];
    std::copy(sy, sy + ly, joined);
    joined[ly] = u' ';
    std::copy(sx, sx + lx + 1, joined + ly + 1);
    store(x, joined);
    x.left = y.left;
    y.kind = kKindDropped;
    return;
  }
}

// Looks for the coda's own words ("Coda", "To Coda") beside it; out receives the first taken.
template <class T>
void findCodaText(TextPass& p, T& coda, char16_t* out) {
  bool taken = false;
  forEachShortFirst(p.shortTexts, p.nShort, p.longTexts, p.nLong, [&](auto& x, bool isLong, int) {
    if (taken || protectedOrDropped(x)) return;
    char16_t s[kBufferUnits];
    copyOut(x, s);
    const int n = length(s, kBufferUnits);
    if (n >= 16 || !containsWord(s, u"coda")) return;
    // The full stop is removed from the record as well, and this stays so even if the text is not
    // taken below.
    if (n > 0 && s[n - 1] == u'.') {
      s[n - 1] = 0;
      store(x, s);
    }
    const int w = width(coda);
    // Texts of the same record size as x are tried first; once one has joined, x contains "to" and
    // the second call does nothing.
    if (!isLong) {
      joinTo(x, p.shortTexts, p.nShort, w);
      joinTo(x, p.longTexts, p.nLong, w);
    } else {
      joinTo(x, p.longTexts, p.nLong, w);
      joinTo(x, p.shortTexts, p.nShort, w);
    }
    // The join may have changed the text, so it is read again before the test for "to".
    copyOut(x, s);
    const bool to = containsWord(s, u"to");
    bool take;
    // A text above the mark must overlap it sideways and end at most one mark height over it: for
    // a mark from 100 to 130, its bottom must be at 70 or lower on the page.
    if (centreY(x) < coda.top) {
      take = x.left < coda.right && coda.left < x.right && x.bottom >= 2 * coda.top - coda.bottom;
    } else {
      const bool vertical = x.top < coda.bottom && coda.top < x.bottom;
      // Beside the mark, plain "Coda" is expected on the right and "To Coda" on the left, within
      // one mark width. For a mark from 200 to 230, the first may start no later than 260 and the
      // second may end no earlier than 170.
      take = vertical && (!to ? coda.right < x.right && x.left <= 2 * coda.right - coda.left
                              : x.left < coda.left && x.right >= 2 * coda.left - coda.right);
    }
    if (!take) return;
    const int kept = std::min(length(s, kBufferUnits), kFlowTextUnits);
    std::copy(s, s + kept, out);
    out[kept] = 0;
    x.kind = kKindDropped;
    taken = true;
  });
}

// True means the text is claimed, which does not imply that a mark was set: some paths claim it
// and leave it unchanged. False leaves it to be treated as something else.
template <class T>
bool flowControl(TextPass& p, T& t, int textIndex) {
  char16_t s[kBufferUnits];
  copyOut(t, s);
  const bool engine = s[0] == kFlowControlMarker;
  if (!engine) {
    if (containsWord(s, u"coda")) return true;  // waits for an engine coda to take it
    if (!containsWord(s, u"D.S.") && !containsWord(s, u"D. S.") && !containsWord(s, u"D-S"))
      return false;
  }
  const int d = dpi();
  // S is the nearest top stave of a system whose bottom lies below the text's, N the nearest such
  // stave of any kind. On equal distance the later stave wins.
  int S = -1, N = -1, bestS = INT_MAX, bestN = INT_MAX;
  for (int i = 0; i < p.count; ++i) {
    const int gap = p.staves[i].bottom - t.bottom;
    if (gap <= 0) continue;
    if (gap <= bestN) bestN = gap, N = i;
    if (firstOfSystem(p.staves, i) && gap <= bestS) bestS = gap, S = i;
  }
  // The limit is one inch of the page.
  if (S < 0 || bestS > d) return false;
  const stave& st = p.staves[S];
  const int h = height(t);
  // A text inside the stave, give or take a third of its own height, is no flow control.
  if (st.top - h / 3 <= t.top && t.bottom <= st.bottom + h / 3) return false;
  // When a lower stave of a system is nearer than S and the text starts above S, the text is
  // claimed but gets no mark. The same holds when S is outside the group being assembled.
  if ((S != N && t.top < st.top) || !inGroup(p.staves, p.count, p.first, S)) return true;
  const Anchor a = anchorNear(p, S, centreX(t), false);
  if (!a) return false;
  const int g = calcStaveGapInt(p.staves, p.count, S, &readScan);
  // A flow control must stand near the start of the stave or at a barline. With g = 10, a stave
  // starting at 100 accepts a left edge up to 180; a barline ending at 500 accepts a text that
  // reaches 500 and starts no later than 540.
  bool placed = t.left <= st.left + 8 * g;
  for (int i = 0; i < *p.nSymbols && !placed; ++i) {
    const symbol& y = p.symbols[i];
    placed = isBarline(y.type) && y.dodgy <= 5 && y.staveInGroup == st.inSystem - 1 &&
             y.right <= t.right && t.left <= y.right + 4 * g;
  }
  if (!placed) return false;
  char16_t out[kBufferUnits] = {};
  int mark;
  const char16_t* name = s + 1;
  if (!engine) {
    // The kind is set before the search so that joinDalSegno passes over this text.
    t.kind = kKindSegno;
    std::copy(s, s + length(s, kBufferUnits) + 1, out);
    joinDalSegno(p, t, out, length(s, kBufferUnits));
    mark = kSegnoMark;
  } else if (equals(name, u"SEGNO")) {
    t.kind = kKindSegno;
    mark = kSegnoMark;
  } else if (startsWith(name, u"ENDING")) {
    t.kind = kKindEnding;
    // A name too short to hold a label leaves the label empty.
    const int n = length(name, kBufferUnits);
    if (n > kEndingLabelAt) std::copy(name + kEndingLabelAt, name + n + 1, out);
    // Drops the program's own readings that touch the ending's box, since they would repeat its
    // print. Engine texts and the ending itself are kept.
    auto clear = [&](auto& x, bool, int) {
      if (static_cast<void*>(&x) == static_cast<void*>(&t) || fromEngine(x) || x.kind == kKindDropped)
        return;
      if (x.top < t.bottom && t.top <= x.bottom && x.left < t.right && t.left <= x.right)
        x.kind = kKindDropped;
    };
    forEachLongFirst(p.shortTexts, p.nShort, p.longTexts, p.nLong, clear);
    mark = kEndingMark;
  } else {
    // Any other engine name is handled as a coda.
    t.kind = kKindCoda;
    findCodaText(p, t, out);
    mark = kCodaMark;
  }
  // The stored text replaces the marker and name; the anchor's mark then refers to it by
  // textIndex.
  store(t, out, kFlowTextUnits);
  a.mark(mark, textIndex);
  return true;
}

// The position in the list is the offset from 208, so the order must match the mark codes: TRILL
// is at 3 and gives 211. An unknown name gives 208. GroupObjects.cpp picks up marks 208 to 215 for
// MakeFloatingSymbol.
int floatingCode(const char16_t* name) {
  static const char16_t* const kNames[] = {u"PEDALENGAGE",  u"PEDALRELEASE", u"PEDALVARIABLE",
                                           u"TRILL",        u"MORDENTUPPER", u"MORDENTLOWER",
                                           u"TURN",         u"TURNINVERTED"};
  for (int i = 0; i < 8; ++i)
    if (equals(name, kNames[i])) return kPedalEngage + i;
  return kPedalEngage;
}

template <class T>
bool floatingSymbol(TextPass& p, T& t, int textIndex) {
  char16_t s[kBufferUnits];
  copyOut(t, s);
  // An empty text has no marker to step over, and stepping would pass its terminator.
  const int c = floatingCode(s[0] ? s + 1 : s);
  if (getNonVendrelTextOverlap(t.left, t.top, t.right, t.bottom, p.shortTexts, p.nShort,
                               p.longTexts, p.nLong, nullptr, 0, false, true, true)) {
    t.kind = kKindDropped;
    return true;
  }
  int k = -1, best = INT_MAX;
  for (int i = 0; i < p.count; ++i) {
    const stave& st = p.staves[i];
    // Trills and the codes after them look for a stave below, pedal marks for one above. A trill
    // ending at 90 is 50 from a stave ending at 140 and 250 from one ending at 340, so it takes
    // the first.
    const int d = c >= kTrill ? st.bottom - t.bottom : t.top - st.top;
    if (d > 0 && d <= best) best = d, k = i;
  }
  if (k < 0 || best > dpi()) return false;
  const stave& st = p.staves[k];
  const int h = height(t);
  if (st.left > t.right || (st.top - h / 3 <= t.top && t.bottom <= st.bottom + h / 3)) return false;
  if (!inGroup(p.staves, p.count, p.first, k)) return true;
  const Anchor a = anchorNear(p, k, centreX(t), c == kPedalRelease);
  if (!a || (a.other && (a.other->type == 1 || a.other->type == 2))) return false;
  // Only the text is emptied; the record keeps its box and becomes the object the mark links to.
  store(t, u"");
  appenditure mark{};
  mark.type = int16_t(c);
  mark.link = textIndex;
  mark.left = t.left;
  mark.right = t.right;
  mark.top = t.top;
  mark.bottom = t.bottom;
  if (a.other) {
    mark.staveInGroup = a.other->staveInGroup;
    // The bound keeps the write inside the fixed array of marks.
    if (a.other->nAppend < kMaxAppenditures) a.other->appenditures[a.other->nAppend++] = mark;
  } else {
    mark.staveInGroup = a.head->staveInGroup;
    if (a.head->nAppend < kMaxAppenditures) a.head->appenditures[a.head->nAppend++] = mark;
  }
  // The kinds run in the same order as the codes, so code 211 becomes kKindFloatingFirst + 3.
  t.kind = uint16_t(kKindFloatingFirst + (c - kPedalEngage));
  return true;
}

}  // namespace

bool TT_FlowControl(TextPass& p, int textIndex) {
  if (!ReadFlowControls || !p.staves || p.count <= 0) return false;
  bool claimed = false;
  // The claim stays false unless withText calls back with a text.
  withText(p, textIndex, [&](auto& t, bool, int) { claimed = flowControl(p, t, textIndex); });
  return claimed;
}

bool TT_FloatingSymbol(TextPass& p, int textIndex) {
  if (!ReadFloatingSymbols || !p.staves || p.count <= 0) return false;
  bool claimed = false;
  withText(p, textIndex, [&](auto& t, bool, int) { claimed = floatingSymbol(p, t, textIndex); });
  return claimed;
}

// Counts texts already converted, by kind, and those still waiting, by their marker. Boxes that
// merely touch do not overlap, and the text must be wider than three quarters of the rectangle:
// for one 100 wide, at least 76.
bool overlappingFloatingSymbolOrFlowControl(int left, int top, int right, int bottom,
                                            const text16* shortTexts, int nShort,
                                            const text256* longTexts, int nLong) {
  bool found = false;
  auto test = [&](const auto& t) {
    const bool marked = t.text[0] == kFlowControlMarker || t.text[0] == kFloatingSymbolMarker;
    if (!isProtectedTextKind(t.kind) && !marked) return;
    if (t.left < right && left < t.right && t.top < bottom && top < t.bottom &&
        width(t) > (right - left) * 3 / 4)
      found = true;
  };
  for (int i = 0; shortTexts && i < nShort; ++i) test(shortTexts[i]);
  for (int i = 0; longTexts && i < nLong; ++i) test(longTexts[i]);
  return found;
}

// Claims no text, whatever the index.
bool TT_Tuplets(TextPass&, int) { return false; }
