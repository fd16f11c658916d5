/*
 * Prices recognised words from tables read per language. spell_init clears the file-wide tables,
 * loads the character classes, punctuation lists and costs from one file and the syllable n-gram
 * costs from another, then starts the user dictionary; it must succeed before costs mean anything.
 * spell_cost spells out ligatures, splits off punctuation, classifies the core and adds up costs
 * chosen by the kind of text. The tables hold one language at a time, so a new spell_init changes
 * the answers of later calls. The case tables stand apart and are filled at program start.
 */
#include "spell.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "environ.h"
#include "getfpath.h"
#include "ioutils.h"
#include "sort.h"
#include "userdict.h"

namespace {

// ---- Language data ---------------------------------------------------------------------------

std::uint32_t charclasses[256];
std::uint8_t lonecost[256];
spell_langcosts ndlangdata;
// Word-length costs for lengths 3..31 (kept, not used by the spelling).
int wordlencosts[32];

// A sorted list of short strings in 5-byte slots, compared on their first 3 characters.
struct stringlist {
  // Four characters and a closing NUL. readstrings sorts the slots with compare3, and inlist's
  // binary search depends on that same order.
  char slots[250][5];
  int count;
};

// The limits must fit stringlist: at most 250 strings, and at most 4 characters so that the slot
// keeps its NUL.
inline constexpr int maxpuncstrings = 250;
inline constexpr int maxpuncchars = 4;
inline constexpr int maxunsafesegs = 64;
inline constexpr int maxunsafeingood = 32;
inline constexpr int maxunsafechars = 3;

stringlist beforewordlist, afterwordlist, beforenumberlist, afternumberlist;
stringlist unsafesegslist, unsafeingoodlist;

unsigned char tolowertable[256];
unsigned char touppertable[256];
void fillcaseswaptables();
// The case tables are the same for every language; they are ready before the first use.
[[maybe_unused]] const bool casetablesfilled = (fillcaseswaptables(), true);

// The syllable n-grams.
struct ngramheader {
  int nofsymbols;
  std::uint8_t unused[256];
  std::uint8_t symbolofchar[256];  // 255: none
};
inline constexpr int N = spell_nofngramsymbols;
ngramheader ngramhdr;
// One cost for each symbol, each pair and each triple; the triple a, b, d is at (a * N + b) * N +
// d.
std::uint8_t unigramcosts[N];
std::uint8_t digramcosts[N * N];
std::uint8_t trigramcosts[N * N * N];

const int syllablelengthcosts[10] = {0, 19, 14, 14, 19, 23, 32, 37, 42, 46};

inline constexpr int maxword = 31;

// A plain char may be negative, so the code is masked to 0 to 255 before indexing: -64 looks up
// entry 192.
std::uint32_t classof(int ch) { return charclasses[ch & 0xFF]; }
bool has(int ch, std::uint32_t bit) { return (classof(ch) & bit) != 0; }

bool charisokwordstart(int ch) { return has(ch, spell_wordstart); }
bool charisokwordend(int ch) { return has(ch, spell_wordend); }
bool charisoknumberstart(int ch) { return has(ch, spell_numberstart); }
bool charisoknumberend(int ch) { return has(ch, spell_numberend); }
bool charisokbeforeword(int ch) { return has(ch, spell_okbeforeword); }
bool charisokafterword(int ch) { return has(ch, spell_okafterword); }
bool charisokbeforenumber(int ch) { return has(ch, spell_okbeforenumber); }
bool charisokafternumber(int ch) { return has(ch, spell_okafternumber); }

// Strings that agree in their first 3 characters count as equal, here as in inlist, so a
// 4-character entry is found by its first three.
int compare3(const void* a, const void* b) {
  return std::strncmp(static_cast<const char*>(a), static_cast<const char*>(b), 3);
}

// Whether s (NUL-terminated) is in the list, comparing the first 3 characters only.
bool inlist(const stringlist& list, const char* s) {
  int lo = 0;
  int hi = list.count - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = std::strncmp(s, list.slots[mid], 3);
    if (c == 0) return true;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return false;
}

// ---- Case tables -----------------------------------------------------------------------------

// Upper/lower pairs beyond A-Z: ISO 8859-1 letters and the engine's two pairs.
void caseswapentry(const unsigned char* pair) {
  // pair is the upper-case code, the lower-case code and 0. Only these two entries change, so a
  // character without a partner keeps mapping to itself.
  KT_INSIST(pair[0] != 0 && pair[1] != 0 && pair[2] == 0);
  tolowertable[pair[0]] = pair[1];
  touppertable[pair[1]] = pair[0];
}

void fillcaseswaptables() {
  for (int i = 0; i < 256; ++i) tolowertable[i] = touppertable[i] = static_cast<unsigned char>(i);
  auto range = [](int upperfirst, int upperlast, int lowerfirst) {
    for (int u = upperfirst; u <= upperlast; ++u) {
      const unsigned char pair[3] = {static_cast<unsigned char>(u),
                                     static_cast<unsigned char>(lowerfirst + u - upperfirst), 0};
      caseswapentry(pair);
    }
  };
  range('A', 'Z', 'a');
  // The two accented ranges leave out 0xD7 and 0xF7, the multiplication and division signs, which
  // are not letters. Each upper-case code lies 0x20 below its partner.
  range(0xC0, 0xD6, 0xE0);
  range(0xD8, 0xDE, 0xF8);
  range(0x81, 0x81, 0x82);
  range(0x85, 0x85, 0x86);
}

// ---- Reading the language data ---------------------------------------------------------------

// A C stream closed when the reader leaves, also when a broken check unwinds.
struct openfile {
  std::FILE* f;
  explicit openfile(std::FILE* stream) : f(stream) {}
  ~openfile() {
    if (f != nullptr) std::fclose(f);
  }
  openfile(const openfile&) = delete;
  openfile& operator=(const openfile&) = delete;
};

inline constexpr int tokenroom = 32;    // tokens of at most 31 characters
inline constexpr int stringroom = 256;  // character strings of at most 255

// Bound on the size of every dictionary cost, either way: far above any real cost (the English
// data's largest is 160), and small enough that a word's cost (31 characters at the
// per-character cost, its punctuation and the word-length table's sums, all times 102) and sums
// of such costs over a line of words stay well inside an int.
inline constexpr int maxdictionarycost = 10000;

struct tokenreader {
  std::FILE* f;
  // Each call to next overwrites buf, so a returned token must be used or copied before the next
  // read.
  char buf[stringroom];
  // The next token (at most room - 1 characters); empty at the end of the file.
  const char* next(int room = tokenroom) {
    ioutils_scan(f, buf, room);
    return buf;
  }
  bool expect(const char* keyword) { return std::strcmp(next(), keyword) == 0; }
  // An integer token; false when the token is not one.
  bool integer(int* value) {
    const char* t = next();
    if (*t == 0) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(t, &end, 10);
    // strtol stops at the first odd character, so "12x" leaves *end non-zero; overflow of long
    // shows in errno. The range test matters where long is wider than int.
    if (*end != 0 || errno != 0 || v < -2147483647L - 1 || v > 2147483647L) return false;
    *value = static_cast<int>(v);
    return true;
  }
  // A dictionary cost: an integer token no bigger than maxdictionarycost either way.
  bool cost(int* value) { return integer(value) && *value >= -maxdictionarycost && *value <= maxdictionarycost; }
};

struct classkeyword {
  const char* name;
  std::uint32_t bit;
};

const classkeyword classkeywords[20] = {
    {"knownsymbols", spell_knownsymbols},
    {"wordstart", spell_wordstart},
    {"wordend", spell_wordend},
    {"wordmiddle", spell_wordmiddle},
    {"mustbeword", spell_mustbeword},
    {"numberstart", spell_numberstart},
    {"numberend", spell_numberend},
    {"numbermiddle", spell_numbermiddle},
    {"mustbenumber", spell_mustbenumber},
    {"wordseparator", spell_wordseparator},
    {"hyphenator", spell_hyphenator},
    {"styleindicator", spell_styleindicator},
    {"widthindicator", spell_widthindicator},
    {"couldbegraphic", spell_couldbegraphic},
    {"uppercase", spell_uppercase},
    {"lowercase", spell_lowercase},
    {"okbeforeword", spell_okbeforeword},
    {"okafterword", spell_okafterword},
    {"okbeforenumber", spell_okbeforenumber},
    {"okafternumber", spell_okafternumber},
};

// The 20 lists must come in the order of classkeywords, each as a keyword and a string of
// characters. A character in several lists collects all their bits, which is why the classes must
// be zero beforehand.
bool readsymboltypes(tokenreader& in) {
  if (!in.expect("SymbolTypesStart")) return false;
  for (const classkeyword& k : classkeywords) {
    if (!in.expect(k.name)) return false;
    for (const char* c = in.next(stringroom); *c != 0; ++c)
      charclasses[static_cast<unsigned char>(*c)] |= k.bit;
  }
  charclasses[0] = 0;
  // These two bits are derived, so they wait until all lists are in. A character that may end a
  // word but starts neither word nor number gets spell_notastart alone, and separatepunctuation
  // will take it into a prefix but not into a suffix.
  for (int ch = 1; ch < 256; ++ch) {
    std::uint32_t& c = charclasses[ch];
    if ((c & (spell_wordstart | spell_numberstart)) == 0) c |= spell_notastart;
    if ((c & (spell_wordend | spell_numberend)) == 0) c |= spell_notanend;
  }
  return in.expect("SymbolTypesEnd");
}

// Reads strings into the list until the terminating keyword; false when the file ends first.
bool readstrings(tokenreader& in, stringlist& list, const char* terminator, int maxcount, int maxchars) {
  // The keyword that ends one list is also the heading of the next, so it is consumed here and the
  // caller must not expect it again.
  list.count = 0;
  for (;;) {
    const char* t = in.next();
    if (*t == 0) return false;
    if (std::strcmp(t, terminator) == 0) break;
    // Too many or too long strings break a check instead of returning false; testing before the
    // copy keeps the write inside the slots.
    KT_INSIST(list.count < maxcount);
    KT_INSIST(static_cast<int>(std::strlen(t)) <= maxchars);
    std::memset(list.slots[list.count], 0, sizeof list.slots[0]);
    std::memcpy(list.slots[list.count], t, std::strlen(t));
    ++list.count;
  }
  qksort(list.slots, list.count, sizeof list.slots[0], compare3);
  return true;
}

bool readpuncstrings(tokenreader& in) {
  if (!in.expect("PuncStringsStart") || !in.expect("beforeword")) return false;
  return readstrings(in, beforewordlist, "afterword", maxpuncstrings, maxpuncchars) &&
         readstrings(in, afterwordlist, "beforenumber", maxpuncstrings, maxpuncchars) &&
         readstrings(in, beforenumberlist, "afternumber", maxpuncstrings, maxpuncchars) &&
         readstrings(in, afternumberlist, "PuncStringsEnd", maxpuncstrings, maxpuncchars);
}

bool readdictionarycosts(tokenreader& in) {
  struct named {
    const char* name;
    int* value;
  };
  spell_langcosts& c = ndlangdata;
  // In file order, since each name is expected in turn. Values go straight into ndlangdata, so a
  // failed read leaves it partly filled.
  const named costs[22] = {
      {"tgramtowordfreq_len3", &c.tgramtowordfreq_len3},
      {"tgramtowordfreq_len4", &c.tgramtowordfreq_len4},
      {"tgramtowordfreq_per1", &c.tgramtowordfreq_per1},
      {"notindictcost", &c.notindictcost},
      {"wierdtgramcharcost", &c.wierdtgramcharcost},
      {"ucifornonucicost", &c.ucifornonucicost},
      {"blockcapscost", &c.blockcapscost},
      {"twoletterwordcost", &c.twoletterwordcost},
      {"wordtoolongcost", &c.wordtoolongcost},
      {"inuserdictcost", &c.inuserdictcost},
      {"wierdcost", &c.wierdcost},
      {"wierdperlencost", &c.wierdperlencost},
      {"nodictwordcost", &c.nodictwordcost},
      {"nodictwordperlencost", &c.nodictwordperlencost},
      {"numbercost", &c.numbercost},
      {"numberperlencost", &c.numberperlencost},
      {"numberperlensqcostx10", &c.numberperlensqcostx10},
      {"wordseparatorcost", &c.wordseparatorcost},
      {"apostropheesscost", &c.apostropheesscost},
      {"knownpuncper1cost", &c.knownpuncper1cost},
      {"unknownpuncper1cost", &c.unknownpuncper1cost},
      {"badpuncper1cost", &c.badpuncper1cost},
  };
  if (!in.expect("DictionaryCostsStart")) return false;
  for (const named& n : costs)
    if (!in.expect(n.name) || !in.cost(n.value)) return false;
  if (!in.expect("DictionaryCostsEnd")) return false;
  for (int len = 0; len < 32; ++len) wordlencosts[len] = 0;
  for (int len = 3; len <= maxword; ++len) {
    int freq = len == 3   ? c.tgramtowordfreq_len3
               : len == 4 ? c.tgramtowordfreq_len4
                          : c.tgramtowordfreq_len4 + (len - 4) * c.tgramtowordfreq_per1;
    wordlencosts[len] = freq - c.notindictcost;
  }
  return true;
}

bool readlonecosts(tokenreader& in) {
  if (!in.expect("LoneCostsStart")) return false;
  for (;;) {
    const char* t = in.next();
    if (*t == 0) return false;
    if (std::strcmp(t, "LoneCostsEnd") == 0) break;
    KT_INSIST(std::strlen(t) == 1);
    // The character is saved before integer reads on, because that reuses the buffer t points
    // into.
    auto ch = static_cast<unsigned char>(t[0]);
    int cost = 0;
    if (!in.integer(&cost)) return false;
    lonecost[ch] = static_cast<std::uint8_t>(cost);
  }
  // Uses the character classes, so readsymboltypes has to run first.
  for (int ch = 1; ch < 256; ++ch)
    if (has(ch, spell_knownsymbols)) KT_INSIST(lonecost[ch] != 0);
  return true;
}

bool readunsafestrings(tokenreader& in) {
  if (!in.expect("UnsafeStringSegStart") || !in.expect("unsafesegs")) return false;
  return readstrings(in, unsafesegslist, "unsafeingoodword", maxunsafesegs, maxunsafechars) &&
         readstrings(in, unsafeingoodlist, "UnsafeStringSegsEnd", maxunsafeingood, maxunsafechars);
}

// Needed before each load, since readsymboltypes only adds bits and would keep those of the
// previous language. symbolofchar is then set to 255, because 0 would be a valid symbol.
void clearlanguage() {
  std::memset(charclasses, 0, sizeof charclasses);
  std::memset(lonecost, 0, sizeof lonecost);
  std::memset(&ndlangdata, 0, sizeof ndlangdata);
  std::memset(wordlencosts, 0, sizeof wordlencosts);
  for (stringlist* l : {&beforewordlist, &afterwordlist, &beforenumberlist, &afternumberlist, &unsafesegslist,
                        &unsafeingoodlist})
    std::memset(l, 0, sizeof *l);
  std::memset(&ngramhdr, 0, sizeof ngramhdr);
  std::memset(ngramhdr.symbolofchar, 255, sizeof ngramhdr.symbolofchar);
  std::memset(unigramcosts, 0, sizeof unigramcosts);
  std::memset(digramcosts, 0, sizeof digramcosts);
  std::memset(trigramcosts, 0, sizeof trigramcosts);
}

bool readlangdata(std::FILE* f) {
  tokenreader in{f, {}};
  return readsymboltypes(in) && readpuncstrings(in) && readdictionarycosts(in) && readlonecosts(in) &&
         readunsafestrings(in);
}

// Reads count bytes and then the count mod 4 bytes of padding.
bool readpadded(std::FILE* f, std::uint8_t* bytes, std::size_t count) {
  if (std::fread(bytes, 1, count, f) != count) return false;
  std::uint8_t pad[3];
  return std::fread(pad, 1, count % 4, f) == count % 4;
}

bool readsylngram(std::FILE* f) {
  // The file must hold every table whole, and nothing more; a short file is refused before its
  // symbol count is trusted.
  if (ioutils_filesize(f) != spell_sylngrambytes) return false;
  ngramhdr.nofsymbols = getfpath_fgetw(f);
  KT_INSIST(ngramhdr.nofsymbols == N);
  if (std::fread(ngramhdr.unused, 1, 256, f) != 256) return false;
  if (std::fread(ngramhdr.symbolofchar, 1, 256, f) != 256) return false;
  // A larger symbol would index past the cost tables, whose sizes are N, N * N and N * N * N.
  for (std::uint8_t s : ngramhdr.symbolofchar)
    if (s != 255 && s >= N) return false;
  return readpadded(f, unigramcosts, sizeof unigramcosts) && readpadded(f, digramcosts, sizeof digramcosts) &&
         readpadded(f, trigramcosts, sizeof trigramcosts);
}

// ---- Spelling costs --------------------------------------------------------------------------

// Copies the word with the ligatures spelled out and the engine apostrophe as '\''; copying
// stops once 30 or more characters are written. Returns the length.
int expandligs_fixquotes(const char* word, char* out) {
  // A ligature met at 29 written characters brings the count to 31, and the NUL then fills the
  // last of the caller's 32 bytes. Longer words are cut, so the costs see at most 31 characters.
  int n = 0;
  for (const char* p = word; *p != 0 && n < 30; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c == spell_filigature) {
      out[n++] = 'f';
      out[n++] = 'i';
    } else if (c == spell_flligature) {
      out[n++] = 'f';
      out[n++] = 'l';
    } else if (c == spell_apostrophe) {
      out[n++] = '\'';
    } else {
      out[n++] = static_cast<char>(c);
    }
  }
  out[n] = 0;
  return n;
}

struct splitword {
  char prefix[4];
  char suffix[4];
  char core[32];
  int corelen;
};

// Up to 3 leading characters that cannot start a word or number form the prefix, up to 3
// trailing ones that cannot end one the suffix; the rest is the core.
void separatepunctuation(const char* w, int len, splitword* s) {
  // Both ends are counted independently, so a short word of punctuation can go to both: two
  // characters that can neither start nor end anything give p = q = 2, the same text in prefix and
  // suffix, and len - p - q = -2, which is held at a core length of 0.
  int p = 0;
  while (p < 3 && p < len && has(w[p], spell_notastart)) ++p;
  int q = 0;
  while (q < 3 && q < len && has(w[len - 1 - q], spell_notanend)) ++q;
  std::memcpy(s->prefix, w, p);
  s->prefix[p] = 0;
  std::memcpy(s->suffix, w + len - q, q);
  s->suffix[q] = 0;
  s->corelen = len - p - q > 0 ? len - p - q : 0;
  std::memcpy(s->core, w + p, s->corelen);
  s->core[s->corelen] = 0;
}

bool isletter(int ch) { return has(ch, spell_uppercase | spell_lowercase); }

// Sorts a core into lower, capitalised, capitals, number or weird. A word start is tried before a
// number start with no way back: a string that starts like a word but breaks its rules is weird.
// Case is judged on letters alone, by the first letter, then the second, then the rest. With
// ordinary letter classes "Abc" is capitalised, "ABC" and "A" are capitals, and "aBc" and "ABc"
// are weird.
int typeofstring(const char* s, int n) {
  if (n == 0) return spell_typeweird;
  if (charisokwordstart(s[0])) {
    for (int i = 1; i < n - 1; ++i)
      if (!spell_charisokwordmiddle(s[i])) return spell_typeweird;
    if (!charisokwordend(s[n - 1])) return spell_typeweird;
    int first = -1;
    bool anyupper = false;
    for (int i = 0; i < n; ++i) {
      if (!isletter(s[i])) continue;
      if (first < 0) first = i;
      if (spell_charisupper(s[i])) anyupper = true;
    }
    if (!anyupper) return spell_typelower;
    if (!spell_charisupper(s[first])) return spell_typeweird;
    int second = -1;
    for (int i = first + 1; i < n && second < 0; ++i)
      if (isletter(s[i])) second = i;
    if (second >= 0 && spell_charislower(s[second])) {
      for (int i = second + 1; i < n; ++i)
        if (isletter(s[i]) && spell_charisupper(s[i])) return spell_typeweird;
      return spell_typecapitalised;
    }
    for (int i = 0; i < n; ++i)
      if (isletter(s[i]) && spell_charislower(s[i])) return spell_typeweird;
    return spell_typecapitals;
  }
  if (charisoknumberstart(s[0])) {
    for (int i = 1; i < n - 1; ++i)
      if (!spell_charisoknumbermiddle(s[i])) return spell_typeweird;
    if (!charisoknumberend(s[n - 1])) return spell_typeweird;
    return spell_typenumber;
  }
  return spell_typeweird;
}

int costforwierdstring(const char* s, int len) {
  if (len == 1) return lonecost[static_cast<unsigned char>(s[0])];
  return len * ndlangdata.wierdperlencost + ndlangdata.wierdcost;
}

// An affix in the list for its side is charged the known rate per character. Otherwise characters
// are walked from the outer end toward the word, and once one is not allowed there, it and all
// nearer ones take the bad rate: three characters with the middle one not allowed cost one unknown
// and two bad.
int punctuationcost(const char* prefix, const char* suffix, bool isword) {
  const stringlist& before = isword ? beforewordlist : beforenumberlist;
  const stringlist& after = isword ? afterwordlist : afternumberlist;
  bool (*okbefore)(int) = isword ? charisokbeforeword : charisokbeforenumber;
  bool (*okafter)(int) = isword ? charisokafterword : charisokafternumber;
  const spell_langcosts& c = ndlangdata;
  int cost = 0;
  int slen = static_cast<int>(std::strlen(suffix));
  if (slen == 0 || inlist(after, suffix)) {
    cost += slen * c.knownpuncper1cost;
  } else {
    bool bad = false;
    for (int i = slen - 1; i >= 0; --i) {
      if (!okafter(suffix[i])) bad = true;
      cost += bad ? c.badpuncper1cost : c.unknownpuncper1cost;
    }
  }
  int plen = static_cast<int>(std::strlen(prefix));
  if (plen == 0 || inlist(before, prefix)) {
    cost += plen * c.knownpuncper1cost;
  } else {
    bool bad = false;
    for (int i = 0; i < plen; ++i) {
      if (!okbefore(prefix[i])) bad = true;
      cost += bad ? c.badpuncper1cost : c.unknownpuncper1cost;
    }
  }
  return cost;
}

int symbolof(int ch) { return ngramhdr.symbolofchar[ch & 0xFF]; }

// From 10 characters on the table is continued by a line: 7 * 10 - 17 = 53, after 46 for 9.
int syllablelengthcost(int n) { return n < 10 ? syllablelengthcosts[n] : 7 * n - 17; }

// Prices a syllable as its n-gram cost plus a cost for its length; an empty one costs 0. For n of
// 3 or more the n - 2 trigram costs are averaged and multiplied by n / 3, in one division to lose
// less. With n = 5 and trigrams 30, 40 and 50 that is 120 * 5 / 9 = 66, and the length adds 23 to
// give 89.
int lyricngramcost(const char* s, int n) {
  const int w = ndlangdata.wierdtgramcharcost;
  int cost = 0;
  if (n == 1) {
    int a = symbolof(s[0]);
    cost = a == 255 ? w : unigramcosts[a];
  } else if (n == 2) {
    int a = symbolof(s[0]);
    int b = symbolof(s[1]);
    if (spell_charislower(s[0]) && spell_charisupper(s[1]))
      cost = w;
    else
      cost = a == 255 || b == 255 ? w : digramcosts[a * N + b];
  } else if (n >= 3) {
    int sum = 0;
    for (int i = 2; i < n; ++i) {
      int a = symbolof(s[i - 2]);
      int b = symbolof(s[i - 1]);
      int d = symbolof(s[i]);
      // An upper-case letter after a lower-case one, or a lower-case one after two upper-case
      // ones, breaks the triple, so "aBc" and "ABc" take the fixed cost while "Abc" can use the
      // table.
      bool casebreak =
          (spell_charislower(s[i - 2]) && spell_charisupper(s[i - 1])) ||
          (spell_charislower(s[i - 1]) && spell_charisupper(s[i])) ||
          (spell_charisupper(s[i - 2]) && spell_charisupper(s[i - 1]) && spell_charislower(s[i]));
      if (a == 255 || b == 255 || d == 255 || casebreak)
        sum += w;
      else
        sum += trigramcosts[(a * N + b) * N + d];
    }
    cost = (sum * n) / ((n - 2) * 3);
  }
  return cost + syllablelengthcost(n);
}

// ---- Chord symbols ---------------------------------------------------------------------------

const char* const chordsuffixes[] = {
    "maj",   "Maj",     "m",     "min",    "Min",     "aug",      "dim",  "7",     "maj7", "Maj7",  "m7",
    "min7",  "Min7",    "dim7",  "mmaj7",  "m(maj7)", "7maj5",    "6",    "m6",    "min6", "9",     "maj9",
    "m9",    "min9",    "11",    "13",     "sus",     "sus4",     "4",    "sus2",  "2",    "7sus",  "7sus4",
    "6add9", "6(add9)", "add9",  "(add9)", "-5",      "b5",       "(b5)", "7-5",   "7b5",  "7(b5)", "m7-5",
    "m7b5",  "m7(b5)",  "+5",    "#5",     "(#5)",    "7+5",      "7#5",  "7(#5)", "m7+5", "m7#5",  "m7(#5)",
    "7-9",   "7b9",     "7(b9)", "5",      "(no3)",   "(no 3rd)",
};
static_assert(sizeof chordsuffixes / sizeof chordsuffixes[0] == 61);

bool issharp(int c) { return c == '#' || c == spell_sharpsign; }
bool isflat(int c) { return c == 'b' || c == spell_flatsign; }

// A root: a letter A to G, alone or with an accidental allowed for it.
bool isroot(const unsigned char* t, int len) {
  if (len < 1 || len > 2 || t[0] < 'A' || t[0] > 'G') return false;
  if (len == 1) return true;
  // C and F take only a sharp, B and E only a flat, so "E#" and "Cb" are not roots.
  switch (t[0]) {
    case 'A':
    case 'D':
    case 'G':
      return issharp(t[1]) || isflat(t[1]);
    case 'B':
    case 'E':
      return isflat(t[1]);
    default:  // C, F
      return issharp(t[1]);
  }
}

bool issuffix(const unsigned char* t, int len) {
  // The copy is needed because the piece may end before the text does, at a slash, and because
  // accidental signs are turned into the '#' and 'b' of the table. The whole piece must match:
  // "maj" does not pass for "maj7".
  char s[16];
  int n = len < 15 ? len : 15;
  for (int i = 0; i < n; ++i)
    s[i] = t[i] == spell_sharpsign ? '#' : t[i] == spell_flatsign ? 'b' : static_cast<char>(t[i]);
  s[n] = 0;
  for (const char* suffix : chordsuffixes)
    if (std::strncmp(s, suffix, 15) == 0) return true;
  return false;
}

bool ischordwithoutbass(const unsigned char* t, int len) {
  // Both readings of the second character are tried: "Bb5" already passes as B with "b5", while
  // "F#m7" fails as F with "#m7" and passes as F# with "m7".
  if (isroot(t, len)) return true;
  if (len > 1 && isroot(t, 1) && issuffix(t + 1, len - 1)) return true;
  return len > 2 && isroot(t, 2) && issuffix(t + 2, len - 2);
}

}  // namespace

// ---- Interface -------------------------------------------------------------------------------

errortag spell_init(const char* language) {
  fillcaseswaptables();
  // The previous language is gone from here on, even when loading then fails.
  clearlanguage();
  {
    openfile lang(getfpath_fopen(getfpath_langdata(language), "r"));
    if (lang.f == nullptr || !readlangdata(lang.f)) return "Xspllinit";
  }
  {
    openfile ngrams(getfpath_fopen(getfpath_sylngram(language), "rb"));
    if (ngrams.f == nullptr || !readsylngram(ngrams.f)) return "Xspllinit";
  }
  return userdict_init();
}

void spell_tidyup() {}

int spell_cost(const char* word, int kind) {
  KT_INSIST(word != nullptr);
  char expanded[32];
  int len = expandligs_fixquotes(word, expanded);
  splitword s;
  separatepunctuation(expanded, len, &s);
  int type = typeofstring(s.core, s.corelen);
  const spell_langcosts& c = ndlangdata;
  int cost = 0;
  switch (kind) {
    case spell_kindlyric: {
      // Trailing '_' and '-' in the suffix, the marks by which lyrics continue a syllable, are
      // removed free of charge; in ",-" only the comma is left to price.
      int slen = static_cast<int>(std::strlen(s.suffix));
      while (slen > 0 && (s.suffix[slen - 1] == '_' || s.suffix[slen - 1] == '-')) s.suffix[--slen] = 0;
      cost = punctuationcost(s.prefix, s.suffix, true) + lyricngramcost(s.core, s.corelen);
      break;
    }
    case spell_kindstavetext:
      // Tested on the whole text, because splitting could take a chord's closing bracket for
      // punctuation.
      if (spell_isguitarchord(expanded)) {
        cost = c.inuserdictcost;
      } else if (type == spell_typeweird) {
        // Without a core the prefix and suffix may hold the same characters, so the whole text is
        // priced once instead.
        if (s.corelen == 0)
          cost = costforwierdstring(expanded, len);
        else
          cost = costforwierdstring(s.core, s.corelen) + punctuationcost(s.prefix, s.suffix, true);
      } else {
        cost = userdict_match(s.core, type) ? c.inuserdictcost
                                            : s.corelen * c.nodictwordperlencost + c.nodictwordcost;
        cost += punctuationcost(s.prefix, s.suffix, true);
      }
      break;
    case spell_kindchord:
      cost = spell_isguitarchord(expanded) ? c.inuserdictcost : costforwierdstring(expanded, len);
      break;
    default:
      cost = len * c.nodictwordperlencost + c.nodictwordcost;
      break;
  }
  return cost * 102;
}

bool spell_isguitarchord(const char* text) {
  KT_INSIST(text != nullptr);
  auto t = reinterpret_cast<const unsigned char*>(text);
  int len = static_cast<int>(std::strlen(text));
  // Texts of 8 or more characters are refused outright. No suffix contains a slash, so a chord
  // with a bass note fails the test without bass and is split at its first slash: "D/F#" gives
  // before = 1 and a bass of 4 - 1 - 1 = 2 characters, which must be a bare root.
  if (len >= 8) return false;
  if (ischordwithoutbass(t, len)) return true;
  const char* slash = std::strchr(text, '/');
  if (slash == nullptr) return false;
  int before = static_cast<int>(slash - text);
  return ischordwithoutbass(t, before) && isroot(t + before + 1, len - before - 1);
}

// Before a language is loaded all classes are 0, so these tests answer false for every character.
bool spell_charisokwordmiddle(int ch) { return has(ch, spell_wordmiddle); }
bool spell_charisoknumbermiddle(int ch) { return has(ch, spell_numbermiddle); }
bool spell_charmustbenumber(int ch) { return has(ch, spell_mustbenumber); }
bool spell_charmustbeword(int ch) { return has(ch, spell_mustbeword); }
bool spell_charishyphenator(int ch) { return has(ch, spell_hyphenator); }
bool spell_charisstyleindicator(int ch) { return has(ch, spell_styleindicator); }
bool spell_chariswidthindicator(int ch) { return has(ch, spell_widthindicator); }
bool spell_charcouldbegraphic(int ch) { return has(ch, spell_couldbegraphic); }
bool spell_charislower(int ch) { return has(ch, spell_lowercase); }
bool spell_charisupper(int ch) { return has(ch, spell_uppercase); }

int spell_tolower(int ch) { return tolowertable[ch & 0xFF]; }
int spell_toupper(int ch) { return touppertable[ch & 0xFF]; }

// Returns the first of the packed 5-byte slots, so a caller steps by 5 and reads count of them, in
// compare3 order. The next spell_init rewrites them in place.
const char* spell_getunsafestrings(int* count) {
  *count = unsafesegslist.count;
  return unsafesegslist.slots[0];
}

const char* spell_getunsafeingoodword(int* count) {
  *count = unsafeingoodlist.count;
  return unsafeingoodlist.slots[0];
}

const spell_langcosts& spell_getcosts() { return ndlangdata; }
