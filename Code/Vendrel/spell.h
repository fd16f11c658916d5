// The letter recogniser's language model: character classes, punctuation lists, cost constants
// and single-character costs from "Langs/<language>/langdata.txt", syllable letter n-gram costs
// from "Langs/<language>/sylngram.bin", and the spelling cost of a candidate word.
//
// Engine text is 8-bit: ISO 8859-1 letters plus 0x87 (sharp sign), 0x88 (flat sign), 0x91 (an
// apostrophe), 0x9E and 0x9F (the ligatures fi and fl); 0x81/0x82 and 0x85/0x86 are upper/lower
// pairs.
#pragma once

#include <cstdint>

#include "vendrel_types.h"

// Engine character codes.
inline constexpr unsigned char spell_sharpsign = 0x87;
inline constexpr unsigned char spell_flatsign = 0x88;
inline constexpr unsigned char spell_apostrophe = 0x91;
inline constexpr unsigned char spell_filigature = 0x9E;
inline constexpr unsigned char spell_flligature = 0x9F;

// Character class bits (one 32-bit word per character code).
enum : std::uint32_t {
  spell_wordstart = 1u << 0,
  spell_wordend = 1u << 1,
  spell_wordmiddle = 1u << 2,
  spell_numberstart = 1u << 3,
  spell_numberend = 1u << 4,
  spell_numbermiddle = 1u << 5,
  spell_mustbeword = 1u << 8,
  spell_mustbenumber = 1u << 9,
  spell_wordseparator = 1u << 10,
  spell_hyphenator = 1u << 11,
  spell_styleindicator = 1u << 12,
  spell_widthindicator = 1u << 13,
  spell_notastart = 1u << 14,  // derived: neither a word start nor a number start
  spell_notanend = 1u << 15,   // derived: neither a word end nor a number end
  spell_couldbegraphic = 1u << 16,
  spell_uppercase = 1u << 17,
  spell_lowercase = 1u << 18,
  spell_okbeforeword = 1u << 19,
  spell_okafterword = 1u << 20,
  spell_okbeforenumber = 1u << 21,
  spell_okafternumber = 1u << 22,
  spell_knownsymbols = 1u << 30,
};

// Kinds of text a spelling is costed for.
enum spell_kind : int {
  spell_kindlyric = 0,
  spell_kindstavetext = 1,
  spell_kindchord = 2,
  spell_kindplain = 3,
};

// Types of a word's core (also the user dictionary's match rules).
enum spell_wordtype : int {
  spell_typelower = 0,
  spell_typecapitalised = 1,
  spell_typecapitals = 2,
  spell_typenumber = 3,
  spell_typeweird = 4,
};

// The cost constants of the language data's dictionary section, in file order.
struct spell_langcosts {
  int tgramtowordfreq_len3;
  int tgramtowordfreq_len4;
  int tgramtowordfreq_per1;
  int notindictcost;
  int wierdtgramcharcost;
  int ucifornonucicost;
  int blockcapscost;
  int twoletterwordcost;
  int wordtoolongcost;
  int inuserdictcost;
  int wierdcost;
  int wierdperlencost;
  int nodictwordcost;
  int nodictwordperlencost;
  int numbercost;
  int numberperlencost;
  int numberperlensqcostx10;
  int wordseparatorcost;
  int apostropheesscost;
  int knownpuncper1cost;
  int unknownpuncper1cost;
  int badpuncper1cost;
};

// The n-gram symbol count the syllable file must have, and the file's exact size.
inline constexpr int spell_nofngramsymbols = 27;
inline constexpr long spell_sylngrambytes = 20962;

// Loads the language data and syllable n-grams of the language, then the user dictionary.
// "Xspllinit" when a file is missing, a section or cost line is out of place, or the n-gram
// file is not exactly 20962 bytes (or gives a character a symbol beyond its tables); the user
// dictionary's tags pass through. Over-long lists or strings, a known character without a lone
// cost, or an n-gram symbol count other than 27 break an engine check.
errortag spell_init(const char* language);
// Does nothing: the language data stays loaded.
void spell_tidyup();

// The spelling cost of a word for a kind of text (scaled by 102).
int spell_cost(const char* word, int kind);
// Whether the text is a chord symbol such as C#m7 or Bb/F.
bool spell_isguitarchord(const char* text);

// Class predicates.
bool spell_charisokwordmiddle(int ch);
bool spell_charisoknumbermiddle(int ch);
bool spell_charmustbenumber(int ch);
bool spell_charmustbeword(int ch);
bool spell_charishyphenator(int ch);
bool spell_charisstyleindicator(int ch);
bool spell_chariswidthindicator(int ch);
bool spell_charcouldbegraphic(int ch);
bool spell_charislower(int ch);
bool spell_charisupper(int ch);

// Case tables.
int spell_tolower(int ch);
int spell_toupper(int ch);

// The unsafe segmentation strings and unsafe-in-good-word strings, sorted, in slots of 5 bytes.
const char* spell_getunsafestrings(int* count);
const char* spell_getunsafeingoodword(int* count);

// The loaded cost constants (for the word spelling and its tests).
const spell_langcosts& spell_getcosts();
