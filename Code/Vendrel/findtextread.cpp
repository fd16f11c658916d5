/*
 * Turns the OCR's words into the text, cost and style kept in the tables, and judges from the
 * words of a line whether they read as lyrics, chords or stave text. The functions keep no state.
 * In readlinetotextline the text is converted before its cost is taken, and the tests see the
 * converted text.
 */
#include "findtextread.h"

#include <cmath>

#include "spell.h"

namespace {

bool isletter(unsigned char c) { return spell_charislower(c) || spell_charisupper(c); }
bool isdigit09(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string findtext_tabletext(const char* ocrtext) {
  std::string out;
  for (const char* p = ocrtext; *p != '\0'; ++p) {
    // Where char is signed, codes from 0x80 up would be negative and match no case.
    const unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case 0x87: out += '#'; break;
      case 0x88: out += 'b'; break;
      case 0x90:
      case 0x91: out += '\''; break;
      case 0x94:
      case 0x95: out += '"'; break;
      case 0x9E: out += "fi"; break;
      case 0x9F: out += "fl"; break;
      case 0x8F: break;
      default: out += static_cast<char>(c); break;
    }
  }
  // The cut comes last because the ligature codes add two characters each.
  if (out.size() > 31) out.resize(31);
  return out;
}

int findtext_tablecost(int ocrcost, const char* text) {
  int n = 0;
  for (const char* p = text; *p != '\0'; ++p) n += isletter(static_cast<unsigned char>(*p)) || isdigit09(static_cast<unsigned char>(*p));
  // A word without letters or digits costs double; the power of 0 below would be infinite.
  if (n == 0) return ocrcost * 2;
  // Longer words get cheaper: at cost 1000, one letter stays 1000 and eight give 535.
  return static_cast<int>(ocrcost * std::pow(static_cast<double>(n), -0.3));
}

int findtext_linestyle(const std::vector<const std::int16_t*>& stylecosts) {
  // The starting sums act as handicaps: style 1 must beat style 0 by more than 100. On a tie the
  // lower number wins.
  long long sums[12] = {0, 100, 100, 200, 0, 100, 100, 200, 1000000, 1000000, 1000000, 1000000};
  for (const std::int16_t* c : stylecosts)
    for (int s = 0; s < 12; ++s) sums[s] += c[s];
  int best = 0;
  for (int s = 1; s < 12; ++s)
    if (sums[s] < sums[best]) best = s;
  return best;
}

bool findtext_textislyriclike(const std::vector<std::string>& words) {
  int wordlike = 0, others = 0;
  long long letters = 0, chars = 0;
  for (const std::string& w : words) {
    if (w == "-") continue;
    ++others;
    int l = 0;
    for (unsigned char c : w) l += isletter(c);
    letters += l;
    chars += static_cast<long long>(w.size());
    if (w.size() >= 2 && 2 * l > static_cast<int>(w.size())) ++wordlike;
  }
  // "Glo - ri - a" passes: hyphens are skipped, two of three words are wordlike, and all six
  // characters are letters.
  return !words.empty() && wordlike >= 2 && 4 * wordlike > others && 2 * letters > chars;
}

bool findtext_textischordline(const std::vector<std::string>& words) {
  int chords = 0;
  for (const std::string& w : words) chords += spell_isguitarchord(w.c_str());
  return chords > 2;
}

bool findtext_textisstavetext(const std::vector<std::string>& words) {
  if (words.empty()) return false;
  if (words.size() == 1 && spell_isguitarchord(words[0].c_str())) return true;
  for (const std::string& w : words)
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
      const unsigned char a = static_cast<unsigned char>(w[i]), b = static_cast<unsigned char>(w[i + 1]);
      if ((isletter(a) && isletter(b)) || (isdigit09(a) && isdigit09(b))) return true;
    }
  return false;
}
