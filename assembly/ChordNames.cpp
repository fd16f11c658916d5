/*
 * Recognises chord names in text and composes the displayed name of a chord from its codes. One
 * prefix matcher runs over two ordered tables, key names and type suffixes, and the bass test
 * reuses the key test behind a marker. The check of a recognised text first builds a cleaned copy,
 * then parses that copy as a key followed by a type or, failing that, a bass. The display function
 * goes the other way, from codes to numbered texts joined in one static buffer, so its result must
 * be used or copied before the next call.
 */
#include "assembly/ChordNames.h"

#include <cwctype>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "platform/Msgs.h"

namespace {

// The length must equal the units in the text, since the comparison trusts it. With anyCase set a
// lower-case reading also matches: "c" is accepted as C, while "d" is no key.
struct Name {
  const char16_t* text;
  int code;
  int length;
  bool anyCase;
};

// Key names in the order they are tried.
constexpr Name kKeys[] = {
    {u"C#", 1, 2, true},   {u"Db", 2, 2, false},  {u"D#", 4, 2, false}, {u"Eb", 5, 2, false},
    {u"F#", 8, 2, true},   {u"Gb", 9, 2, false},  {u"G#", 11, 2, false}, {u"Ab", 12, 2, false},
    {u"A#", 14, 2, false}, {u"Bb", 15, 2, false}, {u"C", 0, 1, true},    {u"D", 3, 1, false},
    {u"E", 6, 1, false},   {u"F", 7, 1, true},    {u"G", 10, 1, false},  {u"A", 13, 1, false},
    {u"B", 16, 1, false},
};

// Chord-type suffixes in the order they are tried; all compared ignoring case.
constexpr Name kTypes[] = {
    {u"5(no3rd)", 4, 8, true}, {u"5(omit3)", 4, 8, true}, {u"m9(maj7)", 28, 8, true},
    {u"m(maj7)", 2, 7, true},  {u"m(add9)", 3, 7, true},  {u"maj7#11", 21, 7, true},
    {u"13sus4", 36, 6, true},  {u"aug7b9", 39, 6, true},  {u"aug7#9", 40, 6, true},
    {u"7b5#9", 16, 5, true},   {u"7sus4", 22, 5, true},   {u"9sus4", 29, 5, true},
    {u"maj13", 35, 5, true},   {u"sus2", 5, 4, true},     {u"sus4", 6, 4, true},
    {u"m6/9", 11, 4, true},    {u"7#11", 17, 4, true},    {u"m7b5", 19, 4, true},
    {u"maj7", 20, 4, true},    {u"maj9", 25, 4, true},    {u"m9b5", 27, 4, true},
    {u"add9", 30, 4, true},    {u"aug7", 38, 4, true},    {u"aug9", 41, 4, true},
    {u"+7b9", 44, 4, true},    {u"+7#9", 45, 4, true},    {u"dim7", 48, 4, true},
    {u"sus", 6, 3, true},      {u"6/9", 8, 3, true},      {u"mb6", 9, 3, true},
    {u"7b5", 13, 3, true},     {u"7b9", 14, 3, true},     {u"7#9", 15, 3, true},
    {u"9b5", 24, 3, true},     {u"m11", 32, 3, true},     {u"m13", 34, 3, true},
    {u"aug", 37, 3, true},     {u"dim", 47, 3, true},     {u"m6", 10, 2, true},
    {u"m7", 18, 2, true},      {u"m9", 26, 2, true},      {u"11", 31, 2, true},
    {u"13", 33, 2, true},      {u"+7", 43, 2, true},      {u"+9", 46, 2, true},
    {u"5", 4, 1, true},        {u"m", 1, 1, true},        {u"6", 7, 1, true},
    {u"7", 12, 1, true},       {u"9", 23, 1, true},       {u"+", 42, 1, true},
};

// The text's first `length` units; false when it is shorter.
bool startsWith(const char16_t* text, const Name& name) {
  for (int i = 0; i < name.length; ++i)
    if (text[i] == 0) return false;
  if (name.anyCase) return _Uni_strnicmp(text, name.text, size_t(name.length)) == 0;
  for (int i = 0; i < name.length; ++i)
    if (text[i] != name.text[i]) return false;
  return true;
}

// The first matching entry wins, not the longest, so a longer name must stand before any name that
// begins it: "C#" before "C", and "m7b5" before "m7" before "m".
template <size_t N>
int match(const Name (&names)[N], const char16_t* text, int* length) {
  for (const Name& name : names)
    if (startsWith(text, name)) {
      *length = name.length;
      return name.code;
    }
  *length = 0;
  return -1;
}

bool isBassMarker(char16_t c) {
  return c == u'/' || c == u'I' || c == u'l' || c == u'1' || c == u'|' || c == u't';
}

// Units 0-31 and 127-159.
bool isControlUnit(char16_t c) { return c <= 31 || (c >= 127 && c <= 159); }

bool dropped(char16_t c) {
  switch (c) {
    case u'\'': case u'(': case u')': case u'.': case u',': case u';': case u':': case u'"':
    case u'-': case u'[': case u']': case u'<': case u'>':
      return true;
    default:
      return std::iswspace(wint_t(c)) || isControlUnit(c);
  }
}

// Pairs of units that recognition makes of a single one.
bool pairReplacement(char16_t a, char16_t b, char16_t& out) {
  if ((a == u'\\' && (b == u',' || b == u'\'')) || (a == u'j' && b == u',') ||
      (a == u'l' && b == u'>') || (a == u'I' && b == u'.')) {
    out = u'b';
    return true;
  }
  if (a == u't' && b == u'n') {
    out = u'm';
    return true;
  }
  return false;
}

constexpr int kChordNameUnits = 16;
constexpr int kDisplayUnits = 32;

}  // namespace

int isGuitarKey(const char16_t* text, int* length) { return match(kKeys, text, length); }

int isGuitarBassValue(char16_t* text, int* length) {
  *length = 0;
  if (!isBassMarker(text[0])) return -1;
  int keyLength;
  const int key = isGuitarKey(text + 1, &keyLength);
  if (key < 0) return -1;
  // The marker is rewritten only once a key name is known to follow, so a failed test leaves the
  // text as it was.
  text[0] = u'/';
  *length = 1 + keyLength;
  return key;
}

int isGuitarChordType(const char16_t* text, int* length) { return match(kTypes, text, length); }

int couldBeGChordText(const char16_t* text, int, int, int, int, char16_t* out) {
  const size_t textLength = Uni_strlen(text);
  // Each unit read writes at most one unit, so 15 units and the terminator fit the 16 of the
  // output.
  if (textLength > 15) return -1;
  int corrections = 0;
  int n = 0;
  for (size_t i = 0; i < textLength; ++i) {
    const char16_t c = text[i];
    char16_t replaced;
    // Pairs are tested before single units are dropped, because their second unit is often one
    // that would be dropped: "E\,7" becomes "Eb7" with one correction, where dropping the comma
    // first would lose the flat.
    if (i + 1 < textLength && pairReplacement(c, text[i + 1], replaced)) {
      out[n++] = replaced;
      ++corrections;
      ++i;
      continue;
    }
    if (dropped(c)) continue;
    char16_t put = c;
    // The place of a P is judged by what has been written, not read: "(P7" gives "F7", while "EP7"
    // gives "Eb7".
    if (c == 0xDE || c == 0xFE) put = u'b';
    else if (c == u'P') put = n == 0 ? u'F' : u'b';
    else if (c == u'8') put = u'B';
    else if (c == u'O' && textLength > 1) put = u'D';
    else if (c == u'S') put = u'5';
    else if (c == u'?') put = u'7';
    // Dropped units do not count as corrections; a replaced pair counts once.
    if (put != c) ++corrections;
    out[n++] = put;
  }
  out[n] = 0;
  if (n == 0) return -1;
  // A lone lower-case letter left over from a longer text is refused, so "c." fails although "c"
  // by itself passes as the key C.
  if (n == 1 && textLength > 1 && std::iswlower(wint_t(out[0]))) return -1;

  int keyLength;
  if (isGuitarKey(out, &keyLength) < 0) return -1;
  int total = 0;
  if (out[keyLength] != 0) {
    int suffixLength;
    // The type goes first because 1 is also a bass marker: "C13" is a thirteenth, "C1G" is C over
    // G. The bass test rewrites the marker in the cleaned name without adding a correction.
    if (isGuitarChordType(out + keyLength, &suffixLength) < 0 &&
        isGuitarBassValue(out + keyLength, &suffixLength) < 0)
      return -1;
    total = keyLength + suffixLength;
  }
  // Units after the parsed part are tolerated within limits. "Cmaj7" parses 5 units, so up to 11
  // cleaned units pass (11 / 2 = 5) and 12 fail; "Cm7" parses only 3, so the limit is 9.
  const bool chordName = total > 4 ? total >= n / 2 : n <= 9;
  return chordName ? corrections : -1;
}

const char16_t* constructGuitarChordSymbol(int key, int type, int bass) {
  static char16_t result[kDisplayUnits];
  char16_t part[kDisplayUnits];
  int used = 0;
  result[0] = 0;
  // Joins a part while the result has room: 31 units and the terminator.
  auto join = [&](const char16_t* text) {
    for (int i = 0; text[i] != 0 && used < kDisplayUnits - 1; ++i) result[used++] = text[i];
    result[used] = 0;
  };
  auto joinMessage = [&](int number) {
    UniLoadString(hInst, number, part, kDisplayUnits);
    join(part);
  };
  // Key 0, type 18 and bass 10 load texts 1040, 1124 and 1050 with a slash before the last; a code
  // of -1 adds nothing.
  if (key >= 0 && key <= kLastGuitarKey) joinMessage(kMsgKeyNames + key);
  if (type >= 0 && type <= kLastChordType) joinMessage(kMsgChordTypes + type);
  if (bass != key && bass >= 0 && bass <= kLastGuitarKey) {
    join(u"/");
    joinMessage(kMsgKeyNames + bass);
  }
  return result;
}

void BigToSmall(char16_t* text) {
  for (; *text; ++text)
    if (std::iswupper(wint_t(*text))) *text = char16_t(std::towlower(wint_t(*text)));
}
