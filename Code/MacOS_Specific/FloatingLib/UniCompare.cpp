#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"

namespace {

enum class CollationOptions {
  CaseInsensitive,  // ignores case and width, keeps accents and punctuation
  CaseSensitive,    // the same, but case tells texts apart
  Default,          // the locale's full order
};

struct CollatorCloser {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

// A collator for the language of the user's locale, with no region; the root order when the
// locale names no language. Dropping region and variant also keeps us off the POSIX locale's
// order, which ranks case as a primary difference.
Collator OpenCollator(CollationOptions options) {
  char language[ULOC_LANG_CAPACITY] = "";
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLanguage(uloc_getDefault(), language, sizeof language, &status);
  if (U_FAILURE(status)) language[0] = 0;
  status = U_ZERO_ERROR;
  Collator collator(ucol_open(language, &status));
  if (U_FAILURE(status) || !collator) {
    status = U_ZERO_ERROR;
    collator.reset(ucol_open("", &status));
    if (U_FAILURE(status) || !collator) return nullptr;
  }
  // Both option sets treat precomposed and decomposed characters alike, also when combining
  // marks come in an unusual order.
  if (options != CollationOptions::Default)
    ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
  switch (options) {
    case CollationOptions::CaseInsensitive:
      ucol_setStrength(collator.get(), UCOL_SECONDARY);
      break;
    case CollationOptions::CaseSensitive:
      ucol_setStrength(collator.get(), UCOL_SECONDARY);
      ucol_setAttribute(collator.get(), UCOL_CASE_LEVEL, UCOL_ON, &status);
      break;
    case CollationOptions::Default:
      break;
  }
  return collator;
}

// Units before the terminator, at most `limit`.
size_t BoundedLength(const char16_t* text, size_t limit) {
  if (!text) return 0;
  size_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

int32_t ClampLength(size_t length) { return length > size_t(INT32_MAX) ? INT32_MAX : int32_t(length); }

const char16_t kEmpty[] = u"";

// The collator is asked for the order and for equivalence; equivalent texts compare as 0.
int Collate(const char16_t* a, size_t lengthA, const char16_t* b, size_t lengthB, CollationOptions options) {
  if (!a) a = kEmpty;
  if (!b) b = kEmpty;
  int32_t countA = ClampLength(lengthA);
  int32_t countB = ClampLength(lengthB);
  Collator collator = OpenCollator(options);
  if (!collator) {
    // No collation data at all: fall back to the order of the units.
    int32_t common = countA < countB ? countA : countB;
    for (int32_t i = 0; i < common; ++i)
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return countA == countB ? 0 : (countA < countB ? -1 : 1);
  }
  UCollationResult order = ucol_strcoll(collator.get(), a, countA, b, countB);
  if (ucol_equal(collator.get(), a, countA, b, countB)) return 0;
  return order == UCOL_LESS ? -1 : 1;
}

int CollateWhole(const char16_t* a, const char16_t* b, CollationOptions options) {
  return Collate(a, Uni_strlen(a), b, Uni_strlen(b), options);
}

}  // namespace

int _Uni_stricmp(const char16_t* a, const char16_t* b) { return CollateWhole(a, b, CollationOptions::CaseInsensitive); }

int _Uni_stricoll(const char16_t* a, const char16_t* b) { return CollateWhole(a, b, CollationOptions::CaseInsensitive); }

int _Uni_strcoll(const char16_t* a, const char16_t* b) { return CollateWhole(a, b, CollationOptions::CaseSensitive); }

int _Uni_strnicmp(const char16_t* a, const char16_t* b, size_t n) {
  return Collate(a, BoundedLength(a, n), b, BoundedLength(b, n), CollationOptions::CaseInsensitive);
}

int _Uni_strncmp(const char16_t* a, const char16_t* b, size_t n) {
  return Collate(a, BoundedLength(a, n), b, BoundedLength(b, n), CollationOptions::CaseSensitive);
}

int _stricmp(const char* a, const char* b) {
  // Both conversions share this thread's AnsiToUnicode result, so keep a copy of the first.
  std::u16string first = AnsiToUnicode(a);
  return _Uni_stricmp(first.c_str(), AnsiToUnicode(b));
}

int _strnicmp(const char* a, const char* b, size_t n) {
  std::string cutA = a ? std::string(a, strnlen(a, n)) : std::string();
  std::string cutB = b ? std::string(b, strnlen(b, n)) : std::string();
  std::u16string first = AnsiToUnicode(cutA.c_str());
  return _Uni_stricmp(first.c_str(), AnsiToUnicode(cutB.c_str()));
}

int UnicodeCompareDefault(const char16_t* a, size_t lengthA, const char16_t* b, size_t lengthB) {
  return Collate(a, lengthA, b, lengthB, CollationOptions::Default);
}

int ByteTextOrder(const char* a, size_t lengthA, const char* b, size_t lengthB) {
  if (!a) a = "", lengthA = 0;
  if (!b) b = "", lengthB = 0;
  Collator collator = OpenCollator(CollationOptions::Default);
  if (collator) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult order =
        ucol_strcollUTF8(collator.get(), a, ClampLength(lengthA), b, ClampLength(lengthB), &status);
    if (U_SUCCESS(status)) return order == UCOL_EQUAL ? 0 : (order == UCOL_LESS ? -1 : 1);
  }
  size_t common = lengthA < lengthB ? lengthA : lengthB;
  int bytes = std::memcmp(a, b, common);
  if (bytes != 0) return bytes < 0 ? -1 : 1;
  return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
}

bool stringContains(const char16_t* text, const char16_t* word, bool caseSensitive, bool wholeWord, int* position) {
  if (!text || !word) return false;
  size_t textLength = Uni_strlen(text);
  size_t wordLength = Uni_strlen(word);
  if (textLength < wordLength) return false;
  size_t start = position && *position > 0 ? size_t(*position) : 0;
  for (size_t i = start; i <= textLength - wordLength; ++i) {
    if (wholeWord) {
      if (i > 0 && IsAlphabetic(text[i - 1])) continue;
      if (i + wordLength < textLength && IsAlphabetic(text[i + wordLength])) continue;
    }
    int order = caseSensitive ? _Uni_strncmp(text + i, word, wordLength) : _Uni_strnicmp(text + i, word, wordLength);
    if (order == 0) {
      if (position) *position = int(i);
      return true;
    }
  }
  return false;
}

int integersInString(const char16_t* text, int* values, int maxCount) {
  if (!text || !values || maxCount <= 0) return 0;
  constexpr int kDigitsKept = 16;
  int stored = 0;
  size_t i = 0;
  while (text[i] != 0 && stored < maxCount) {
    if (!IsDigit(text[i])) {
      ++i;
      continue;
    }
    // Sixteen digits always fit in 64 bits; digits beyond them are passed over.
    int64_t value = 0;
    int digits = 0;
    for (; IsDigit(text[i]); ++i) {
      if (digits < kDigitsKept) {
        value = value * 10 + (text[i] - u'0');
        ++digits;
      }
    }
    values[stored++] = value > INT_MAX ? INT_MAX : int(value);
  }
  return stored;
}

bool IsLowerCase(char16_t unit) { return u_islower(unit); }
bool IsUpperCase(char16_t unit) { return u_isupper(unit); }
bool IsAlphabetic(char16_t unit) { return u_isalpha(unit); }
bool IsAlphanumeric(char16_t unit) { return u_isalnum(unit); }

namespace {

// The unit's full case mapping in the root locale when that is one unit; otherwise the unit.
char16_t MapUnitCase(char16_t unit, bool upper) {
  const UChar source[1] = {unit};
  UChar mapped[4];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = upper ? u_strToUpper(mapped, 4, source, 1, "", &status)
                               : u_strToLower(mapped, 4, source, 1, "", &status);
  return U_SUCCESS(status) && length == 1 ? char16_t(mapped[0]) : unit;
}

}  // namespace

char16_t UnitToUpper(char16_t unit) { return MapUnitCase(unit, true); }
char16_t UnitToLower(char16_t unit) { return MapUnitCase(unit, false); }
bool IsSpaceSeparator(char16_t unit) { return u_isJavaSpaceChar(unit); }

namespace {

struct UnitRange {
  char16_t first;
  char16_t last;
};

template <size_t N>
bool InRanges(char16_t unit, const UnitRange (&ranges)[N]) {
  for (const UnitRange& range : ranges)
    if (unit >= range.first && unit <= range.last) return true;
  return false;
}

const UnitRange kAccentedVowels[] = {
    {0x00C0, 0x00C6}, {0x00C8, 0x00CF}, {0x00D2, 0x00D6}, {0x00D8, 0x00DC}, {0x00E0, 0x00E6},
    {0x00E8, 0x00EF}, {0x00F2, 0x00F6}, {0x00F8, 0x00FC}, {0x0100, 0x0105}, {0x0112, 0x011B},
    {0x0128, 0x0130}, {0x014C, 0x0153}, {0x0168, 0x0173}, {0x01A0, 0x01FF},
};

const UnitRange kCJKLetters[] = {
    {0x1100, 0x11FF},  // Hangul Jamo
    {0x2E80, 0x2FD5},  // CJK radicals, Kangxi radicals
    {0x3040, 0x309F},  // Hiragana
    {0x30A0, 0x30FF},  // Katakana
    {0x3100, 0x312F},  // Bopomofo
    {0x3130, 0x318F},  // Hangul compatibility Jamo
    {0x31A0, 0x31B7},  // Bopomofo extended
    {0x3200, 0x32FF},  // enclosed CJK letters and months
    {0x3400, 0x9FFF},  // CJK unified ideographs and extension A
    {0xA000, 0xA4CF},  // Yi
    {0xAC00, 0xD7A3},  // Hangul syllables
    {0xF900, 0xFAFF},  // CJK compatibility ideographs
    {0xFF00, 0xFFEF},  // half-width and full-width forms
};

const UnitRange kCJKNumerals[] = {{0x3021, 0x3029}, {0x3038, 0x303A}};

}  // namespace

bool Uni_isvowel(char16_t unit) {
  switch (unit) {
    case u'a': case u'e': case u'i': case u'o': case u'u':
    case u'A': case u'E': case u'I': case u'O': case u'U':
      return true;
    default:
      return InRanges(unit, kAccentedVowels);
  }
}

bool Uni_isCJKalpha(char16_t unit) { return InRanges(unit, kCJKLetters); }

bool Uni_isCJKalnum(char16_t unit) { return Uni_isCJKalpha(unit) || InRanges(unit, kCJKNumerals); }

bool Uni_containsCJKalnum(const char16_t* text) {
  if (!text) return false;
  for (; *text != 0; ++text)
    if (Uni_isCJKalnum(*text)) return true;
  return false;
}

const char16_t* Str_LeafName(const char16_t* path) {
  if (!path) return nullptr;
  const char16_t* leaf = path;
  for (const char16_t* p = path; *p != 0; ++p)
    if (*p == u':') leaf = p + 1;
  return leaf;
}

char16_t* correctUnicodeByteOrder(char16_t* text, int) { return text; }
