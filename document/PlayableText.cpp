/*
 * Finds the first known musical direction in a piece of score text and gives its code and value
 * from a fixed table. The search moves left to right from word to word; at each start it tries a
 * two-word reading against the rows, then a one-word reading, so the place in the text decides
 * before the table order does. Text and rows are lowered by the same helper, which makes the
 * comparison ignore case but not accents.
 */
#include "document/PlayableText.h"

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "Code/MacOS_Specific/FloatingLib/Str.h"
#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"

// Within one reading the rows are tried from the top and the first match wins, so a prefix row
// hides later rows that begin with the same text. Accents are compared as written, which is why
// "Più lento" and "Piu lento" each have a row. Keep kPlayableTextRows equal to the number of rows:
// more rows do not compile, and fewer leave zero-filled entries at the end that the search would
// also visit.
const PlayableTextRow playableText[kPlayableTextRows] = {
    {u"Adagio", kMatchWords, 5, 60},
    {u"Allarg", kMatchPrefix, 6, 80},
    {u"Allegretto", kMatchWords, 5, 100},
    {u"Allegro", kMatchWords, 5, 120},
    {u"Andante", kMatchWords, 5, 80},
    {u"Con brio", kMatchWords, 5, 120},
    {u"Con moto", kMatchWords, 5, 120},
    {u"Grave", kMatchWords, 5, 50},
    {u"Largo", kMatchWords, 5, 50},
    {u"Lento", kMatchWords, 5, 60},
    {u"Maestoso", kMatchWords, 5, 70},
    {u"Meno mosso", kMatchWords, 6, 90},
    {u"Moderato", kMatchWords, 5, 100},
    {u"Molto allarg", kMatchPrefix, 6, 70},
    {u"Più allegro", kMatchWords, 6, 110},
    {u"Piu allegro", kMatchWords, 6, 110},
    {u"Più lento", kMatchWords, 6, 90},
    {u"Piu lento", kMatchWords, 6, 90},
    {u"Più mosso", kMatchWords, 6, 110},
    {u"Piu mosso", kMatchWords, 6, 110},
    {u"Poco allarg", kMatchPrefix, 6, 110},
    {u"Prestissimo", kMatchWords, 5, 180},
    {u"Presto", kMatchWords, 5, 160},
    {u"Stringendo", kMatchWords, 6, 110},
    {u"Stretto", kMatchWords, 6, 120},
    {u"Vivace", kMatchWords, 5, 120},
    {u"Vivo", kMatchWords, 5, 120},
    {u"Dotted eighths", kMatchWords, 8, 5},
    {u"Fast", kMatchWords, 5, 120},
    {u"Faster", kMatchWords, 6, 110},
    {u"Quickly", kMatchWords, 5, 120},
    {u"Heavy swing", kMatchWords, 8, 3},
    {u"Light swing", kMatchWords, 8, 1},
    {u"Lively", kMatchWords, 5, 120},
    {u"Moderate", kMatchPrefix, 5, 100},
    {u"Notes inégales", kMatchWords, 8, 4},
    {u"Slow", kMatchWords, 5, 60},
    {u"Slowly", kMatchWords, 5, 60},
    {u"Slower", kMatchWords, 6, 90},
    {u"Straight", kMatchWords, 8, 0},
    {u"Swing", kMatchWords, 8, 2},
    {u"Swung", kMatchWords, 8, 2},
    {u"Very fast", kMatchWords, 5, 160},
    {u"Very slow", kMatchWords, 5, 40},
    {u"With movement", kMatchWords, 5, 120},
    {u"En pressant", kMatchWords, 6, 110},
    {u"En retenant", kMatchWords, 6, 90},
    {u"Lent", kMatchPrefix, 5, 60},
    {u"Vif", kMatchWords, 5, 120},
    {u"Vite", kMatchWords, 5, 120},
    {u"Vivement", kMatchWords, 5, 160},
    {u"Bewegt", kMatchWords, 5, 100},
    {u"Langsam", kMatchWords, 5, 60},
    {u"Lebhaft", kMatchWords, 5, 120},
    {u"Mässig", kMatchWords, 5, 100},
    {u"Schnell", kMatchWords, 5, 160},
    {u"Schneller", kMatchWords, 5, 180},
    {u"ppp", kMatchPrefix, 1, 34},
    {u"pp", kMatchWords, 1, 40},
    {u"p", kMatchWords, 1, 48},
    {u"mp", kMatchWords, 1, 56},
    {u"mf", kMatchWords, 1, 66},
    {u"f", kMatchWords, 1, 77},
    {u"ff", kMatchWords, 1, 89},
    {u"fff", kMatchPrefix, 1, 100},
    {u"loud", kMatchPrefix, 1, 77},
    {u"fort", kMatchPrefix, 1, 77},
    {u"dehors", kMatchWords, 1, 77},
    {u"soft", kMatchPrefix, 1, 38},
    {u"quiet", kMatchPrefix, 1, 48},
    {u"stacc", kMatchPrefix, 4, 50},
    {u"legato", kMatchWords, 4, 100},
    {u"non legato", kMatchPrefix, 4, 90},
    {u"decres", kMatchPrefix, 2, -10},
    {u"cres", kMatchPrefix, 2, 10},
    {u"augment", kMatchPrefix, 2, 10},
    {u"dim", kMatchPrefix, 2, -10},
    {u"marcato", kMatchPrefix, 2, 15},
    {u"senza sord", kMatchPrefix, 7, -1},
    {u"sans sourd", kMatchPrefix, 7, -1},
    {u"sord", kMatchPrefix, 2, -15},
    {u"sourd", kMatchPrefix, 2, -15},
    {u"una corda", kMatchWords, 2, -15},
    {u"tre cord", kMatchPrefix, 2, -15},
    {u"solo", kMatchPrefix, 2, 15},
    {u"sf", kMatchPrefix, 3, 15},
    {u"rf", kMatchPrefix, 3, 15},
    {u"pizz", kMatchPrefix, 7, 45},
    {u"arco", kMatchPrefix, 7, -1},
    {u"Alto Sax", kMatchPrefix, 7, 65},
    {u"Baritone Sax", kMatchPrefix, 7, 67},
    {u"Cel", kMatchWords, 7, 8},
    {u"Celest", kMatchPrefix, 7, 8},
    {u"Cl", kMatchWords, 7, 71},
    {u"Clar", kMatchPrefix, 7, 71},
    {u"Cor A", kMatchPrefix, 7, 69},
    {u"Eng H", kMatchPrefix, 7, 69},
    {u"English H", kMatchPrefix, 7, 69},
    {u"fp", kMatchPrefix, 3, 15},
    {u"Fl", kMatchWords, 7, 73},
    {u"Flute", kMatchPrefix, 7, 73},
    {u"Glock", kMatchPrefix, 7, 9},
    {u"Mar", kMatchWords, 7, 12},
    {u"Marim", kMatchPrefix, 7, 12},
    {u"meno f", kMatchPrefix, 1, 71},
    {u"meno p", kMatchPrefix, 1, 52},
    {u"nat", kMatchWords, 7, -1},
    {u"naturale", kMatchWords, 7, -1},
    {u"non leg", kMatchPrefix, 4, 90},
    {u"Ob", kMatchWords, 7, 68},
    {u"Oboe", kMatchPrefix, 7, 68},
    {u"ord", kMatchWords, 7, -1},
    {u"Picc", kMatchPrefix, 7, 72},
    {u"più f", kMatchPrefix, 1, 83},
    {u"piu f", kMatchPrefix, 1, 83},
    {u"più p", kMatchPrefix, 1, 44},
    {u"piu p", kMatchPrefix, 1, 44},
    {u"Sax", kMatchPrefix, 7, 66},
    {u"silent", kMatchPrefix, 1, 0},
    {u"snap pizz", kMatchPrefix, 7, 45},
    {u"Soprano Sax", kMatchPrefix, 7, 64},
    {u"tacet", kMatchWords, 1, 0},
    {u"Tenor Sax", kMatchPrefix, 7, 66},
    {u"tenuto", kMatchWords, 4, 100},
    {u"tre corde", kMatchWords, 2, 15},
    {u"tutti", kMatchWords, 7, -1},
    {u"Xyl", kMatchPrefix, 7, 13},
};

namespace {

// The text lowered unit by unit (the length stays the same).
std::u16string lowered(const char16_t* text, size_t length) {
  // The search uses one index for both the original and the lowered text, so a lowering that
  // changed the length would shift the later comparisons.
  const String lower = String(text, int(length)).ToLower();
  return std::u16string(lower.Text(), size_t(lower.Length()));
}

bool isAlphabeticUnit(char16_t c) { return IsAlphabetic(c) || std::iswalpha(wint_t(c)); }

// The no-break space, the spaces 0x2000 to 0x200A and the ideographic space 0x3000 are listed by
// hand because the answer of `iswspace` depends on the locale.
bool isSpaceUnit(char16_t c) {
  return c == u' ' || c == 0x00A0 || (c >= 0x2000 && c <= 0x200A) || c == 0x3000 || std::iswspace(wint_t(c));
}

// Punctuation and symbols: printable units that are neither letters, digits nor spaces.
bool isPunctuationUnit(char16_t c) { return !IsControlCode(c) && !isSpaceUnit(c) && !IsAlphanumeric(c); }

}  // namespace

// The second range ends at 159, so the no-break space (160) is not a control code and can separate
// words.
bool IsControlCode(char16_t ch) { return ch < 32 || (ch >= 127 && ch <= 159); }

// Returns 1 at the first match and 0 when there is none, in which case `code` and `value` are left
// untouched. Either output may be null.
int interpretMusicText(const char16_t* text, int* code, int* value) {
  if (!text) return 0;
  const size_t length = Uni_strlen(text);
  const std::u16string lower = lowered(text, length);
  constexpr size_t kMaxCollected = 255;
  // Built on the first call and kept. Entry r belongs to row r of the table, so no row may be
  // skipped here.
  static const std::vector<std::u16string> rowsLowered = [] {
    std::vector<std::u16string> rows;
    for (const PlayableTextRow& row : playableText) rows.push_back(lowered(row.text, Uni_strlen(row.text)));
    return rows;
  }();

  size_t at = 0;
  while (at < length) {
    if (!isAlphabeticUnit(text[at])) {
      ++at;
      continue;
    }
    size_t oneWordEnd = at;
    // Two words first, then one.
    for (int words = 2; words >= 1; --words) {
      // Holds the reading without its punctuation, for the whole-word rows. "Cl. 2" gives "cl 2"
      // in the first pass, which no row equals, then "cl" in the second, which gives code 7 and
      // value 71.
      std::u16string collected;
      int spaces = 0;
      size_t i = at;
      for (; i < length && collected.size() < kMaxCollected; ++i) {
        const char16_t c = lower[i];
        // The space that completes the word count ends the reading; in the two-word pass the first
        // space is kept, as rows such as "Con brio" contain one. Control codes such as a tab do
        // not count as spaces. Text that ends early simply gives a shorter reading, so a lone
        // "Allegro" already matches in the two-word pass.
        if (isSpaceUnit(c) && !IsControlCode(c) && ++spaces == words) break;
        if (!isPunctuationUnit(c)) collected.push_back(c);
      }
      if (words == 1) oneWordEnd = i;
      for (int r = 0; r < kPlayableTextRows; ++r) {
        const PlayableTextRow& row = playableText[r];
        const std::u16string& rowText = rowsLowered[size_t(r)];
        // A prefix row is compared with the lowered text itself, punctuation included and with no
        // regard to where the word ends: "cresc." matches "cres" and gives 2 and 10. The length
        // test keeps a row longer than the remaining text from matching. A whole-word row must
        // equal the collected reading.
        const bool matches = row.match == kMatchPrefix
                                 ? at + rowText.size() <= length && lower.compare(at, rowText.size(), rowText) == 0
                                 : collected == rowText;
        if (matches) {
          if (code) *code = row.code;
          if (value) *value = row.value;
          return 1;
        }
      }
    }
    // Goes on after one word, not two, so the second word gets its own turn as a start. "Poco
    // allegro" fails at 0 in both readings, moves to 4, skips the space and finds "allegro" at 5,
    // giving 5 and 120. The `at + 1` makes sure the loop advances.
    at = std::max(oneWordEnd, at + 1);
  }
  return 0;
}
