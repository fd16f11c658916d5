// Comparison, search and character classes over plain 16-bit text.
//
// Comparisons collate by the user's locale (ICU's default; the root order when that is the
// POSIX locale): the case-insensitive ones ignore case and width but not accents, the
// case-sensitive ones also tell case apart. Results are negative, 0 or positive; texts the
// collator calls equivalent compare as 0. Null texts count as empty.
#pragma once
#include <cstddef>

int _Uni_stricmp(const char16_t* a, const char16_t* b);
int _Uni_stricoll(const char16_t* a, const char16_t* b);
int _Uni_strcoll(const char16_t* a, const char16_t* b);
// As above on at most the first n units of each text.
int _Uni_strnicmp(const char16_t* a, const char16_t* b, size_t n);
int _Uni_strncmp(const char16_t* a, const char16_t* b, size_t n);

// 8-bit texts in the keyboard script's encoding, compared case-insensitively; _strnicmp first
// cuts each to at most n bytes.
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t n);

// The default collation order with no options (case, accents and width all count).
int UnicodeCompareDefault(const char16_t* a, size_t lengthA, const char16_t* b, size_t lengthB);
// The same order for UTF-8 texts.
int ByteTextOrder(const char* a, size_t lengthA, const char* b, size_t lengthB);

// True when `word` occurs in `text` at or after *position (0 when position is null); a whole
// word has no letter directly before or after it. The match position is stored in *position.
bool stringContains(const char16_t* text, const char16_t* word, bool caseSensitive, bool wholeWord, int* position);

// Stores the decimal integers of the text in order (at most maxCount); returns how many. Only the
// first 16 digits of a run count; larger values are clamped to the int range.
int integersInString(const char16_t* text, int* values, int maxCount);

bool IsLowerCase(char16_t unit);
bool IsUpperCase(char16_t unit);
bool IsAlphabetic(char16_t unit);
bool IsAlphanumeric(char16_t unit);
// The upper- and lower-case form of one unit: its full case mapping (root locale) when that is a
// single unit; a unit whose mapping takes more than one unit (such as U+0130, or the Greek
// letters with a subscript iota) stays as it is.
char16_t UnitToUpper(char16_t unit);
char16_t UnitToLower(char16_t unit);
// Space separators: the units of the Unicode categories Zs, Zl and Zp (the blank 0x20 and the
// no-break space among them; tabs and line ends are control codes, not separators).
bool IsSpaceSeparator(char16_t unit);
// Latin vowels, with and without accents.
bool Uni_isvowel(char16_t unit);
// Letters of the Chinese, Japanese and Korean scripts (and full-width forms).
bool Uni_isCJKalpha(char16_t unit);
// The above and the Hangzhou numerals.
bool Uni_isCJKalnum(char16_t unit);
bool Uni_containsCJKalnum(const char16_t* text);

// The part of a colon-separated path after its last ':' (the path itself when it has none).
const char16_t* Str_LeafName(const char16_t* path);

// Text is always in the host's byte order already: returns it unchanged.
char16_t* correctUnicodeByteOrder(char16_t* text, int length);
