// Texts decided by their place on the page: titles, composer and lyricist lines, copyright lines,
// footer texts, page numbers, bar numbers and staff texts tied to a note. None of them takes a text
// the recognition engine delivered.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "assembly/CleanUp.h"
#include "assembly/TextAccess.h"
#include "assembly/TextTypes.h"
#include "document/PlayableText.h"
#include "platform/Msgs.h"

using namespace textaccess;

namespace {

constexpr int kMsgCopyrightWord = 689;
constexpr int kMsgCopyrightWord2 = 690;
constexpr int kMsgCopyrightWord3 = 750;
constexpr int kBarNumberMark = 23;
constexpr int kStaffTextMark = 24;
constexpr int kLongestNumber = 5;  // digits read into a page, bar or fingering number

// Indexes the stave list without a check, so count must be above zero; classify and TT_General
// return early when it is not.
int topOfMusic(const TextPass& p) { return p.staves[0].top; }
int bottomOfMusic(const TextPass& p) { return p.staves[p.count - 1].bottom; }

int countWhere(const char16_t* s, bool (*test)(char16_t)) {
  int n = 0;
  for (; *s; ++s)
    if (test(*s)) ++n;
  return n;
}

bool isDigitUnit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Runs f(text, buffer) on the text the index names, when the pass has staves and the text is the
// program's own; false otherwise.
template <class F>
bool classify(TextPass& p, int index, F&& f) {
  // The tests passed in as f index the first and last stave, so an empty list has to stop here.
  // Engine texts leave claimed false, and f works on a copy, so a change to the characters must go
  // back through store.
  if (!p.staves || p.count <= 0) return false;
  bool claimed = false;
  withText(p, index, [&](auto& t, bool, int) {
    if (fromEngine(t)) return;
    char16_t s[kBufferUnits];
    copyOut(t, s);
    claimed = f(t, s);
  });
  return claimed;
}

// The text cleaned for reading a number: at most 15 units, control codes removed, letters that
// look like digits replaced. False when the text is longer.
bool cleanNumberText(const char16_t* s, char16_t* out) {
  if (length(s, kBufferUnits) > 15) return false;
  stripControlCodes(s, out);
  LettToNum(out);
  return true;
}

// The value of the run of digits at s, at most kLongestNumber of them; -1 when a longer run
// stands there. *digits receives the run's length.
int readNumber(const char16_t* s, int* digits) {
  // Six digits in a row give -1 and leave *digits as it was; no digit at all gives 0 with a length
  // of 0. Both callers reject values below 1, so neither case passes. "12a" gives 12 with a length
  // of 2.
  int n = 0, value = 0;
  while (isDigitUnit(s[n])) {
    if (n == kLongestNumber) return -1;
    value = value * 10 + (s[n] - u'0');
    ++n;
  }
  *digits = n;
  return value;
}

template <class T>
void setKindsBelowHighest(text16* s, int nShort, text256* l, int nLong, uint16_t marker,
                          T&& takes) {
  // 65536 stands for no text of the marker kind. The highest marker must be known before texts are
  // changed, otherwise the result would depend on the order of the lists.
  int y = 65536;
  forEachShortFirst(s, nShort, l, nLong, [&](auto& t, bool, int) {
    if (t.kind == marker) y = std::min<int>(y, t.top);
  });
  forEachShortFirst(s, nShort, l, nLong, [&](auto& t, bool, int) {
    if (takes(t.kind) && t.top >= y) t.kind = fromEngine(t) ? uint16_t(kKindDropped) : marker;
  });
}

}  // namespace

bool TT_Title(TextPass& p, int textIndex) {
  return classify(p, textIndex, [&](auto& t, const char16_t* s) {
    static const struct {
      const char16_t* text;
      int n;
    } kOpenings[] = {{u"I", 1},  {u"II", 2}, {u"IV", 2}, {u"V", 1}, {u"VI", 2},
                     {u"IX", 2}, {u"X", 1},  {u"XI", 2}, {u"XX", 2}};
    const int n = length(s, kBufferUnits);
    bool qualifies = false;
    // Trying the second unit as well lets a numeral follow one other character, as in "(IV". The
    // entries I, V and X already accept a text with that letter in either place; anything else
    // needs more than two alphanumeric units.
    for (int pos = 0; pos <= 1 && pos < n && !qualifies; ++pos)
      for (const auto& o : kOpenings)
        if (_Uni_strnicmp(s + pos, o.text, size_t(o.n)) == 0) qualifies = true;
    if (!qualifies) qualifies = countWhere(s, IsAlphanumeric) > 2;
    if (!qualifies || t.bottom >= topOfMusic(p)) return false;
    // With title reading switched off the text is dropped at whichever system it qualifies;
    // otherwise it stays pending until the last system makes it a title.
    t.kind = !readTextType(0) ? kKindDropped : p.lastSystem ? kKindTitle : kKindPending;
    return true;
  });
}

bool TT_Composer(TextPass& p, int textIndex) {
  return classify(p, textIndex, [&](auto& t, const char16_t* s) {
    if (countWhere(s, IsAlphabetic) <= 2 || t.bottom >= topOfMusic(p)) return false;
    // The left margin must be at least twice the right one: on a page 1000 wide, a text ending at
    // 900 has to start at 200 or later. Before the last system the text is claimed but its kind
    // stays unchanged.
    if (t.left < 2 * (pageWidth() - t.right)) return false;
    if (p.lastSystem) t.kind = readTextType(1) ? kKindComposer : kKindDropped;
    return true;
  });
}

bool TT_Lyricist(TextPass& p, int textIndex) {
  return classify(p, textIndex, [&](auto& t, const char16_t* s) {
    if (countWhere(s, IsAlphabetic) <= 1 || t.bottom >= topOfMusic(p)) return false;
    // The mirror of the test in TT_Composer: a text starting at 100 on a page 1000 wide may end at
    // 800 at the latest. With positive margins no text meets both tests.
    if (pageWidth() - t.right < 2 * t.left) return false;
    t.kind = !p.lastSystem ? kKindPending : readTextType(2) ? kKindLyricist : kKindDropped;
    return true;
  });
}

bool TT_ComLyr(TextPass&, int) { return false; }

// Engine texts are offered too: at the page's last system those below the music become footer
// texts like the program's own.
bool TT_General(TextPass& p, int textIndex, bool set) {
  // Does not go through classify, which would skip engine texts. With set false the call just
  // answers whether the text lies below the music and changes nothing.
  if (!p.staves || p.count <= 0) return false;
  bool claimed = false;
  withText(p, textIndex, [&](auto& t, bool, int) {
    if (t.top <= bottomOfMusic(p)) return;
    if (set) t.kind = readTextType(8) ? kKindFooter : kKindDropped;
    claimed = true;
  });
  return claimed;
}

void checkMiscellaneousText(text16* shortTexts, int nShort, text256* longTexts, int nLong) {
  int y = 65536;
  forEachShortFirst(shortTexts, nShort, longTexts, nLong, [&](auto& t, bool, int) {
    if (t.kind == kKindFooter) y = std::min<int>(y, t.top);
  });
  // Lyrics level with the topmost footer text or below it join the footer, while those from the
  // engine are dropped.
  forEachShortFirst(shortTexts, nShort, longTexts, nLong, [&](auto& t, bool, int) {
    if (t.kind == kKindLyric && t.top >= y) t.kind = fromEngine(t) ? kKindDropped : kKindFooter;
  });
}

bool TT_Copyright(TextPass& p, int textIndex) {
  return classify(p, textIndex, [&](auto& t, char16_t* s) {
    if (t.top < bottomOfMusic(p)) return false;
    char16_t word1[16] = {}, word2[64] = {}, word3[64] = {};
    Msgs_Lookup(kMsgCopyrightWord, word1, 16);
    Msgs_Lookup(kMsgCopyrightWord2, word2, 64);
    Msgs_Lookup(kMsgCopyrightWord3, word3, 64);
    const bool copyright = containsWord(s, word1) || containsWord(s, word2) ||
                           containsWord(s, u"@") || containsWord(s, word3) ||
                           containsExpandedCopyright(s);
    if (!copyright) return false;
    // Before the last system the claim alone is returned; converting the symbols and setting the
    // kind wait for the last one.
    if (!p.lastSystem) return true;
    if (readTextType(3)) {
      convertCopyrightSymbols(s);
      store(t, s);
      t.kind = kKindCopyright;
    } else {
      t.kind = kKindDropped;
    }
    return true;
  });
}

void checkCopyrightText(text16* shortTexts, int nShort, text256* longTexts, int nLong) {
  setKindsBelowHighest(shortTexts, nShort, longTexts, nLong, kKindCopyright,
                       [](int kind) { return kind != kKindDropped && !(kind >= 50 && kind <= 99); });
}

bool beginsWithExpandedCopyright(const char16_t* s) {
  if (length(s, 3) < 3 || s[0] != u'(') return false;
  // J and j are taken as a misread closing bracket, and the C may carry an accent: Ç, ç or a
  // letter from Ć to č. The length test comes first so that s[1] and s[2] lie inside the text.
  if (s[2] != u')' && s[2] != u'J' && s[2] != u'j') return false;
  const char16_t c = s[1];
  return c == u'C' || c == u'c' || c == 0x00C7 || c == 0x00E7 || (c >= 0x0106 && c <= 0x010D);
}

bool containsExpandedCopyright(const char16_t* s) {
  const int n = length(s, INT_MAX);
  for (int i = 0; i + 3 <= n; ++i)
    if (beginsWithExpandedCopyright(s + i)) return true;
  return false;
}

void convertCopyrightSymbols(char16_t* s) {
  if (!readTextType(3)) return;
  int out = 0;
  // Works in place: out cannot pass i because three units shrink to one, so "(C) 1999" goes from 8
  // units to 6.
  for (int i = 0; s[i];) {
    if (beginsWithExpandedCopyright(s + i)) {
      s[out++] = 0x00A9;
      i += 3;
    } else {
      s[out++] = s[i] == u'@' ? char16_t(0x00A9) : s[i];
      ++i;
    }
  }
  s[out] = 0;
}

bool TT_PageNum(TextPass& p, int textIndex) {
  return classify(p, textIndex, [&](auto& t, const char16_t* s) {
    const bool outside = t.bottom < topOfMusic(p) || t.top > bottomOfMusic(p);
    if (!outside || height(t) < dpi() / 20) return false;
    char16_t clean[kBufferUnits];
    if (!cleanNumberText(s, clean)) return false;
    const int n = length(clean, kBufferUnits);
    int at = 0;
    while (at < n && !isDigitUnit(clean[at])) ++at;
    if (at == n) return false;
    int digits = 0;
    const int value = readNumber(clean + at, &digits);
    // At most five units may stand beside the digits: 7 units with a two-digit number pass, 8 do
    // not.
    if (value < 1 || value > 9999 || n - digits > 5) return false;
    const int w = pageWidth();
    // Distance to the page edge on the text's own side: on a page 1000 wide, a box starting at 60
    // and one running from 900 to 940 both give 60.
    t.classification = int16_t(t.left > w / 2 ? w - t.right : t.left);
    if (p.lastSystem) t.kind = kKindPageNumber;
    return true;
  });
}

bool TT_BarNum(TextPass& p, int textIndex) {
  return classify(p, textIndex, [&](auto& t, const char16_t* s) {
    char16_t clean[kBufferUnits];
    if (!cleanNumberText(s, clean)) return false;
    // Unlike a page number, a bar number must begin right after the leading spaces; what follows
    // the digits is not tested.
    int at = 0;
    while (clean[at] && IsSpaceSeparator(clean[at])) ++at;
    int digits = 0;
    const int value = readNumber(clean + at, &digits);
    if (value < 1 || value > 9999) return false;
    const int cy = centreY(t);
    const int k = nearestStaveByCentre(p.staves, p.count, cy);
    if (!inGroup(p.staves, p.count, p.first, k)) return false;
    const stave& st = p.staves[k];
    // The text must lie wholly above the stave with its centre within 0.6 inch of the stave's
    // middle, 180 pixels at 300 dpi. More than half an inch right of the stave's start it also
    // needs a barline of that stave within half an inch.
    if (t.bottom > st.top || std::abs(cy - (st.top + st.bottom) / 2) > dpi() * 60 / 100) return false;
    if (t.left - st.left > dpi() / 2) {
      bool barline = false;
      for (int i = 0; i < *p.nSymbols && !barline; ++i) {
        const symbol& y = p.symbols[i];
        barline = isBarline(y.type) && y.staveInGroup == st.inSystem - 1 &&
                  std::abs((y.left + y.right) / 2 - centreX(t)) <= dpi() / 2;
      }
      if (!barline) return false;
    }
    note* anchor = nullptr;
    note* leftmost = nullptr;
    for (int i = 0; i < *p.nNotes; ++i) {
      note& n = p.notes[i];
      if (n.dodgy > 5 || n.staveInGroup != st.inSystem - 1 || n.nAppend >= kMaxAppenditures) continue;
      // The anchor is the closest note starting at or left of the text, or else the stave's
      // leftmost usable note. Notes with a full appendage list were passed over, since the mark
      // needs a free place.
      if (n.left <= t.left && (!anchor || n.left > anchor->left)) anchor = &n;
      if (!leftmost || n.left < leftmost->left) leftmost = &n;
    }
    if (!anchor) anchor = leftmost;
    if (!anchor) return false;
    // The mark refers to the text by its index, so the cleaned digits are stored back even though
    // the text's kind becomes dropped.
    addTextMark(*anchor, kBarNumberMark, textIndex);
    store(t, clean);
    t.kind = kKindDropped;
    return true;
  });
}

bool TT_Miscellaneous(TextPass& p, int textIndex) {
  return classify(p, textIndex, [&](auto& t, const char16_t* s) {
    if (!readTextType(8) || length(s, kBufferUnits) <= 2 || countWhere(s, IsAlphanumeric) == 0)
      return false;
    const int k = nearestStaveByCentre(p.staves, p.count, centreY(t));
    if (!inGroup(p.staves, p.count, p.first, k)) return false;
    note* anchor = nullptr;
    int best = INT_MAX;
    for (int i = 0; i < *p.nNotes; ++i) {
      note& n = p.notes[i];
      if (!headOfStave(n, p.staves, k)) continue;
      // Closeness is measured between horizontal centres; on a tie the earlier note stays.
      const int d = std::abs((n.left + n.right) / 2 - centreX(t));
      if (d < best) best = d, anchor = &n;
    }
    if (!anchor) return false;
    addTextMark(*anchor, kStaffTextMark, textIndex);
    t.kind = kKindStaff;
    return true;
  });
}

char16_t nextchar(const char16_t* s, int length, int* pos) {
  while (*pos < length && !IsAlphabetic(s[*pos])) ++*pos;
  // The position stays on the letter found, so a second call returns the same letter. Unit 10
  // stands for the end of the text.
  return *pos < length ? s[*pos] : char16_t(10);
}

// Returns 0 for the same letter ignoring case and 2 otherwise; two texts at their ends count as
// equal. Both positions stay on the compared letters, so the caller has to move them on.
int charsequal(const char16_t* a, int lengthA, int* posA, const char16_t* b, int lengthB, int* posB) {
  char16_t x = nextchar(a, lengthA, posA);
  x = nextchar(a, lengthA, posA);
  char16_t y = nextchar(b, lengthB, posB);
  y = nextchar(b, lengthB, posB);
  return UnitToLower(x) == UnitToLower(y) ? 0 : 2;
}
