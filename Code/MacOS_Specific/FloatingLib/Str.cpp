/*
 * Implements reference-counted strings over 16-bit units and over bytes from one template, with
 * overloads in the unnamed namespace for what differs by width. A string points to a body holding
 * the text, its length and a hash; copies share the body, and changes build a new body and swap it
 * in, so other holders keep their text. Builders fill a body's data, write the terminator and pass
 * it to the Body* constructor, which takes over its reference and measures it. AnsiString and
 * String add conversions between the widths and text from resources with numbered placeholders.
 */
#include "Code/MacOS_Specific/FloatingLib/Str.h"

#include <locale.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Code/MacOS_Specific/FloatingLib/ResId.h"
#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"

namespace {

// The encoding index of the application's text encoding, and of Mac Roman (four-character codes).
constexpr int kApplicationEncoding = -1;
constexpr int kMacRoman = 1;

size_t UnitLength(const char16_t* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}
size_t UnitLength(const char* text) { return std::strlen(text); }

// The hash takes 16-bit units zero-extended and bytes sign-extended.
int32_t Widen(char16_t unit) { return int32_t(unit); }
// The byte 0xE9 gives -23 where the unit 0x00E9 gives 233, so hashes of the two widths can't be
// compared.
int32_t Widen(char unit) { return int32_t(static_cast<signed char>(unit)); }

int CollateUnits(const char16_t* a, int lengthA, const char16_t* b, int lengthB) {
  return UnicodeCompareDefault(a, size_t(lengthA), b, size_t(lengthB));
}
int CollateUnits(const char* a, int lengthA, const char* b, int lengthB) {
  return ByteTextOrder(a, size_t(lengthA), b, size_t(lengthB));
}

// Character classes of the character that starts a run of bytes in the application's text
// encoding (UTF-8): blank (tab and space separators), number (decimal digit), letter (alphabetic).
enum : unsigned { kBlank = 1, kNumber = 2, kLetter = 4 };

unsigned CharacterClass(const char* bytes, size_t count) {
  if (count == 0) return 0;
  const auto* s = reinterpret_cast<const uint8_t*>(bytes);
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(s, i, int32_t(count), c);
  // U8_NEXT yields a negative value for bytes that form no character. A lone byte from 0x80 up is
  // such a case, so byte strings class only ASCII characters when they test one byte at a time.
  if (c < 0) return 0;
  unsigned cls = 0;
  if (u_isblank(c)) cls |= kBlank;
  if (u_isdigit(c)) cls |= kNumber;
  if (u_isalpha(c)) cls |= kLetter;
  return cls;
}

// One byte is classed on its own; a 16-bit unit is first converted to the application's text
// encoding and the character its bytes begin with is classed.
unsigned UnitClass(char unit) { return CharacterClass(&unit, 1); }
unsigned UnitClass(char16_t unit) {
  char bytes[8];
  size_t n = SymbolAwareToBytes(&unit, 1, kApplicationEncoding, bytes, sizeof bytes);
  return CharacterClass(bytes, n);
}

// Conversion of the units to 8-bit text: the symbol-aware conversion for 16-bit units, a plain
// copy for bytes. A null destination only counts.
size_t EncodeUnits(const char16_t* text, size_t count, int encoding, char* dest, size_t capacity) {
  if (count == 0) return 0;
  // Counting passes the largest capacity, so that the result is the full length rather than one
  // cut to the caller's room.
  return SymbolAwareToBytes(text, count, encoding, dest, dest ? capacity : SIZE_MAX);
}
size_t EncodeUnits(const char* text, size_t count, int, char* dest, size_t capacity) {
  if (!dest) return count;
  size_t n = std::min(count, capacity);
  std::memcpy(dest, text, n);
  return n;
}

bool DecodeInto(const char* bytes, size_t count, int encoding, BasicString<char16_t>& out) {
  std::u16string text;
  // On failure out is left alone, which lets CopyFromBuffer keep the old text.
  if (!DecodeBytes(bytes, count, encoding, text)) return false;
  out = BasicString<char16_t>(text.data(), int(text.size()));
  return true;
}
bool DecodeInto(const char* bytes, size_t count, int, BasicString<char>& out) {
  out = BasicString<char>(bytes, int(count));
  return true;
}

// Length-prefixed strings made from 16-bit text keep one byte in reserve; 8-bit ones use all 255.
constexpr int MultibyteLimit(const char16_t*) { return 254; }
constexpr int MultibyteLimit(const char*) { return 255; }

// Case mapping. 16-bit units are mapped one by one; 8-bit text is UTF-8 and is mapped character
// by character (bytes that do not form a character stay as they are).
BasicString<char16_t> MapCase(const BasicString<char16_t>& s, bool upper) {
  std::u16string out(s.Text(), size_t(s.Length()));
  for (char16_t& u : out) {
    // A surrogate has no case mapping of its own, so characters outside the 16-bit range pass
    // unchanged. The length never changes either, since each unit maps to one unit.
    UChar32 mapped = upper ? u_toupper(u) : u_tolower(u);
    if (mapped <= 0xFFFF) u = char16_t(mapped);
  }
  return BasicString<char16_t>(out.data(), int(out.size()));
}
BasicString<char> MapCase(const BasicString<char>& s, bool upper) {
  const auto* in = reinterpret_cast<const uint8_t*>(s.Text());
  int32_t length = s.Length();
  std::string out;
  out.reserve(size_t(length));
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(in, i, length, c);
    if (c < 0) {
      // U8_NEXT has moved i past the bad bytes, so the stretch from start is copied as it was.
      out.append(reinterpret_cast<const char*>(in + start), size_t(i - start));
      continue;
    }
    UChar32 mapped = upper ? u_toupper(c) : u_tolower(c);
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, mapped);
    out.append(reinterpret_cast<const char*>(buffer), size_t(n));
  }
  return BasicString<char>(out.data(), int(out.size()));
}

bool CaseInsensitiveSame(const BasicString<char16_t>& a, const BasicString<char16_t>& b) {
  return _Uni_stricmp(a.Text(), b.Text()) == 0;
}
bool CaseInsensitiveSame(const BasicString<char>& a, const BasicString<char>& b) {
  return BasicString<char>::Compare(a.ToUpper(), b.ToUpper()) == 0;
}

// Numbers are read and written in the C locale, whatever locale the process has set.
locale_t CLocale() {
  // Created once on first use and kept for the life of the process.
  static locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return locale;
}

std::string PrintNumber(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string PrintNumber(const char* format, ...) {
  // uselocale affects the calling thread only, so other threads keep their number format. The
  // previous locale must be put back before returning.
  locale_t previous = uselocale(CLocale());
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring call uses up its argument list, so the printing call needs a copy taken
  // beforehand.
  va_copy(again, args);
  int needed = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (needed > 0) {
    std::vector<char> buffer(size_t(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    text.assign(buffer.data(), size_t(needed));
  }
  va_end(again);
  uselocale(previous);
  return text;
}

template <typename T>
BasicString<T> FromAscii(const std::string& text) {
  std::vector<T> units(text.begin(), text.end());
  return BasicString<T>(units.data(), int(units.size()));
}

template <typename T>
bool IsCSpace(T unit) {
  return unit == ' ' || unit == '\t' || unit == '\n' || unit == '\v' || unit == '\f' || unit == '\r';
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// P_BasicString

template <typename T>
T P_BasicString<T>::g_Blank[1] = {T(0)};

// The count starts at 1 for the creator's own reference. Length and hash stay 0 until Init runs,
// so text put into the body isn't visible as length before that.
template <typename T>
P_BasicString<T>::P_BasicString(T* data, bool isStatic, bool isInline)
    : m_Data(data), m_Length(0), m_Hash(0), m_RefCount(1), m_Static(isStatic), m_Inline(isInline) {}

template <typename T>
P_BasicString<T>* P_BasicString<T>::Create() {
  // The static flag keeps Destroy from freeing the shared g_Blank array.
  return new P_BasicString(g_Blank, true, false);
}

template <typename T>
P_BasicString<T>* P_BasicString<T>::Create(uint32_t capacity) {
  static_assert(sizeof(P_BasicString) % alignof(T) == 0, "the data follows the header");
  // Header and text share one allocation, with one unit more than asked for the terminator: a
  // capacity of 5 units of 16 bits takes 12 bytes after the header.
  void* block = ::operator new(sizeof(P_BasicString) + (size_t(capacity) + 1) * sizeof(T));
  T* data = reinterpret_cast<T*>(static_cast<char*>(block) + sizeof(P_BasicString));
  data[0] = T(0);
  return new (block) P_BasicString(data, false, true);
}

// Takes over text, which must come from array new because Destroy releases it with delete[]. Null
// gives a blank body.
template <typename T>
P_BasicString<T>* P_BasicString<T>::Create(T* text) {
  if (!text) return Create();
  return new P_BasicString(text, false, false);
}

template <typename T>
void P_BasicString<T>::Destroy(P_BasicString* body) {
  if (!body) return;
  // An inline body was placed in raw memory from operator new, so it is destroyed by hand and the
  // block released to match; a plain delete would not pair with that allocation.
  if (body->m_Inline) {
    body->~P_BasicString();
    ::operator delete(body);
    return;
  }
  if (!body->m_Static) delete[] body->m_Data;
  delete body;
}

template <typename T>
void P_BasicString<T>::Init() {
  // The text ends at its first zero unit, whatever the capacity: five units "ab", 0, "cd" give a
  // length of 2.
  uint32_t length = 0;
  int32_t hash = 0;
  while (m_Data[length] != T(0)) {
    hash ^= Widen(m_Data[length]);
    ++length;
  }
  m_Length = length;
  m_Hash = hash;
}

// ---------------------------------------------------------------------------------------------
// BasicString: bodies and construction

template <typename T>
typename BasicString<T>::Body* BasicString<T>::SharedBlank() {
  // Made on first use and never released: every empty string holds a reference to it.
  static Body* const g_Blank = Body::Create();
  // The reference the body was created with belongs to this static pointer, so the count can't
  // fall to zero while strings take and drop theirs in pairs.
  return g_Blank;
}

template <typename T>
BasicString<T>::BasicString() : m_Body(SharedBlank()) {
  m_Body->m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

// Here count is exact: unlike the public constructor, there is no negative value meaning "up to
// the terminator".
template <typename T>
BasicString<T> BasicString<T>::FromUnits(const T* text, size_t count) {
  if (!text || count == 0) return BasicString();
  Body* body = Body::Create(uint32_t(count));
  std::memcpy(body->m_Data, text, count * sizeof(T));
  body->m_Data[count] = T(0);
  return BasicString(body);
}

// A negative count measures text up to its terminator; null text or a count of 0 gives the shared
// blank. A positive count needs that many readable units.
template <typename T>
BasicString<T>::BasicString(const T* text, int count) : m_Body(nullptr) {
  size_t n = 0;
  if (text && count != 0) n = count < 0 ? UnitLength(text) : size_t(count);
  if (n == 0) {
    m_Body = SharedBlank();
    m_Body->m_RefCount.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  m_Body = Body::Create(uint32_t(n));
  std::memcpy(m_Body->m_Data, text, n * sizeof(T));
  m_Body->m_Data[n] = T(0);
  m_Body->Init();
}

template <typename T>
BasicString<T>::BasicString(T unit, int count) : m_Body(nullptr) {
  if (count <= 0) {
    m_Body = SharedBlank();
    m_Body->m_RefCount.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  m_Body = Body::Create(uint32_t(count));
  std::fill(m_Body->m_Data, m_Body->m_Data + count, unit);
  m_Body->m_Data[count] = T(0);
  m_Body->Init();
}

// Copying costs one increment and no text is copied. Relaxed order is enough because the source
// already holds a reference that keeps the body alive.
template <typename T>
BasicString<T>::BasicString(const BasicString& other) : m_Body(other.m_Body) {
  m_Body->m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

// Adopts the caller's reference without adding one, so a body must be passed in only once. Init
// rescans the text, which is why builders don't set length or hash.
template <typename T>
BasicString<T>::BasicString(Body* body) : m_Body(body) {
  if (!m_Body) {
    m_Body = SharedBlank();
    m_Body->m_RefCount.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  m_Body->Init();
}

template <typename T>
BasicString<T>::~BasicString() {
  DeRef();
}

template <typename T>
void BasicString<T>::DeRef() {
  // The thread that drops the last reference must see every other thread's earlier use of the body
  // before destroying it, hence the acquire-release order.
  if (m_Body->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) Body::Destroy(m_Body);
}

template <typename T>
BasicString<T>& BasicString<T>::operator=(const BasicString& other) {
  if (this == &other) return *this;
  // The new reference is taken before the old one is dropped. If both strings share one body, the
  // reverse order could destroy it in between.
  other.m_Body->m_RefCount.fetch_add(1, std::memory_order_relaxed);
  DeRef();
  m_Body = other.m_Body;
  return *this;
}

// The caller gives up text, which must come from array new; null gives an empty string.
template <typename T>
BasicString<T> BasicString<T>::MakeFromAndOwnBuffer(T* text) {
  return BasicString(Body::Create(text));
}

template <typename T>
const BasicString<T>& BasicString<T>::Empty() {
  static const BasicString empty;
  return empty;
}

template <typename T>
T BasicString<T>::At(int position) const {
  // A position outside the text yields 0, so a caller can look just past either end without
  // testing first.
  if (position < 0 || position >= Length()) return T(0);
  return m_Body->m_Data[position];
}

// ---------------------------------------------------------------------------------------------
// Concatenation and comparison

template <typename T>
BasicString<T> BasicString<T>::operator+(const BasicString& other) const {
  size_t a = size_t(Length()), b = size_t(other.Length());
  if (a + b == 0) return BasicString();
  Body* body = Body::Create(uint32_t(a + b));
  std::memcpy(body->m_Data, Text(), a * sizeof(T));
  std::memcpy(body->m_Data + a, other.Text(), b * sizeof(T));
  body->m_Data[a + b] = T(0);
  return BasicString(body);
}

template <typename T>
BasicString<T> BasicString<T>::operator+(const T* text) const {
  return *this + BasicString(text);
}

template <typename T>
BasicString<T> BasicString<T>::operator+(T unit) const {
  // Adding a zero unit changes nothing, because a string made from it measures as empty.
  return *this + BasicString(&unit, 1);
}

// Each append copies both texts into a new body, so building a long string piece by piece costs a
// full copy per step.
template <typename T>
BasicString<T>& BasicString<T>::operator+=(const BasicString& other) {
  *this = *this + other;
  return *this;
}

template <typename T>
BasicString<T>& BasicString<T>::operator+=(const T* text) {
  *this = *this + text;
  return *this;
}

template <typename T>
BasicString<T>& BasicString<T>::operator+=(T unit) {
  *this = *this + unit;
  return *this;
}

template <typename T>
int BasicString<T>::Compare(const T* a, int lengthA, const T* b, int lengthB) {
  return CollateUnits(a, lengthA, b, lengthB);
}

template <typename T>
int BasicString<T>::Compare(const BasicString& a, const BasicString& b) {
  return Compare(a.Text(), a.Length(), b.Text(), b.Length());
}

template <typename T>
bool BasicString<T>::operator==(const BasicString& other) const {
  if (m_Body == other.m_Body) return true;
  // The cheap tests come first. The hash ignores order, so "ab" and "ba" pass both of them and
  // Compare has to settle it.
  return Hash() == other.Hash() && Length() == other.Length() && Compare(*this, other) == 0;
}

template <typename T>
bool BasicString<T>::operator==(const T* text) const {
  static const T kNothing[1] = {T(0)};
  // Null compares as an empty text.
  if (!text) text = kNothing;
  return Compare(Text(), Length(), text, int(UnitLength(text))) == 0;
}

template <typename T>
bool BasicString<T>::operator!=(const BasicString& other) const {
  return Compare(*this, other) != 0;
}

template <typename T>
bool BasicString<T>::operator!=(const T* text) const {
  return !(*this == text);
}

template <typename T>
bool BasicString<T>::CaseInsensitiveEquals(const BasicString& other) const {
  return CaseInsensitiveSame(*this, other);
}

// Null text counts as empty here, through the constructor. Both sides are put in upper case for
// either width.
template <typename T>
bool BasicString<T>::CaseInsensitiveEquals(const T* text) const {
  return Compare(ToUpper(), BasicString(text).ToUpper()) == 0;
}

template <typename T>
BasicString<T> BasicString<T>::ToUpper() const {
  return MapCase(*this, true);
}

template <typename T>
BasicString<T> BasicString<T>::ToLower() const {
  return MapCase(*this, false);
}

// ---------------------------------------------------------------------------------------------
// Character classes

template <typename T>
bool BasicString<T>::ElementIsSpace(T unit) {
  // Blank means tab and space separators, so carriage returns and line feeds are not space here,
  // and Trim and StripWhiteSpace leave them in place. To() skips a wider set through IsCSpace.
  return (UnitClass(unit) & kBlank) != 0;
}

template <typename T>
bool BasicString<T>::Alpha(T unit) {
  return (UnitClass(unit) & kLetter) != 0;
}

template <typename T>
bool BasicString<T>::AlphaNumeric(T unit) {
  return (UnitClass(unit) & (kLetter | kNumber)) != 0;
}

template <typename T>
bool BasicString<T>::Numeric(T unit) {
  return (UnitClass(unit) & kNumber) != 0;
}

template <>
bool BasicString<char>::Numeric() const {
  // An empty string passes, as no unit fails the test.
  for (int i = 0; i < Length(); ++i)
    if (!Numeric(m_Body->m_Data[i])) return false;
  return true;
}

template <>
bool BasicString<char16_t>::Numeric() const {
  // The test runs on the converted bytes, one at a time, so digits outside ASCII fail here
  // although Numeric(unit) accepts them for a single 16-bit unit.
  return AnsiString(Text(), kApplicationEncoding).Numeric();
}

// ---------------------------------------------------------------------------------------------
// Searching

template <typename T>
int BasicString<T>::Find(const BasicString& text) const {
  return Find(0, text);
}

template <typename T>
int BasicString<T>::Find(T unit) const {
  return Find(0, unit);
}

template <typename T>
int BasicString<T>::FindFinal(T unit) const {
  for (int i = Length() - 1; i >= 0; --i)
    if (m_Body->m_Data[i] == unit) return i;
  return -1;
}

// Matches exact units, not collation order. A negative start means 0. A start at or past the end
// gives -1 even for an empty search text, which otherwise matches at start itself.
template <typename T>
int BasicString<T>::Find(int start, const BasicString& text) const {
  if (start < 0) start = 0;
  int length = Length(), n = text.Length();
  if (start >= length) return -1;
  if (n == 0) return start;
  const T* data = Text();
  for (int i = start; i + n <= length; ++i)
    if (std::memcmp(data + i, text.Text(), size_t(n) * sizeof(T)) == 0) return i;
  return -1;
}

template <typename T>
int BasicString<T>::Find(int start, T unit) const {
  if (start < 0) start = 0;
  for (int i = start; i < Length(); ++i)
    if (m_Body->m_Data[i] == unit) return i;
  return -1;
}

template <typename T>
int BasicString<T>::FindWhitespace(int start) const {
  if (start < 0) start = 0;
  for (int i = start; i < Length(); ++i)
    if (ElementIsSpace(m_Body->m_Data[i])) return i;
  return -1;
}

template <typename T>
int BasicString<T>::FindNonWhitespace(int start) const {
  if (start < 0) start = 0;
  for (int i = start; i < Length(); ++i)
    if (!ElementIsSpace(m_Body->m_Data[i])) return i;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// New strings from this one

template <typename T>
BasicString<T> BasicString<T>::Substr(int start, int count) const {
  if (start < 0) start = 0;
  if (start >= Length()) return Empty();
  int available = Length() - start;
  // A negative or too large count takes what is left: start 4 and count 10 on "abcdef" give "ef".
  if (count < 0 || count > available) count = available;
  return FromUnits(Text() + start, size_t(count));
}

template <typename T>
BasicString<T> BasicString<T>::Substr(int start) const {
  return Substr(start, -1);
}

template <typename T>
BasicString<T> BasicString<T>::Replace(T unit, T with) const {
  // With nothing to replace, the result shares this string's body instead of copying it.
  if (Find(unit) < 0) return *this;
  Body* body = Body::Create(uint32_t(Length()));
  // Replacing with 0 ends the new string at the first match, since the body is measured up to its
  // first zero.
  for (int i = 0; i < Length(); ++i) body->m_Data[i] = m_Body->m_Data[i] == unit ? with : m_Body->m_Data[i];
  body->m_Data[Length()] = T(0);
  return BasicString(body);
}

template <typename T>
BasicString<T> BasicString<T>::Replace(const BasicString& find, const BasicString& with) const {
  int findLength = find.Length();
  if (findLength == 0) return *this;
  // Count the matches first, each search resuming after the previous match.
  int matches = 0;
  for (int at = Find(0, find); at >= 0; at = Find(at + findLength, find)) ++matches;
  if (matches == 0) return *this;
  // Sizes the result exactly: in "a%1b%1", putting "xyz" for "%1" gives 6 + (3 - 2) * 2 = 8. The
  // wide type keeps the product from overflowing an int.
  long long newLength = Length() + (long long)(with.Length() - findLength) * matches;
  if (newLength <= 0) return Empty();
  Body* body = Body::Create(uint32_t(newLength));
  T* out = body->m_Data;
  int from = 0;
  // This loop must find the same matches as the counting one, or the copy would overrun the body.
  // It searches the original text, so a replacement that contains the search text isn't replaced
  // again.
  for (int at = Find(0, find); at >= 0; at = Find(at + findLength, find)) {
    std::memcpy(out, Text() + from, size_t(at - from) * sizeof(T));
    out += at - from;
    std::memcpy(out, with.Text(), size_t(with.Length()) * sizeof(T));
    out += with.Length();
    from = at + findLength;
  }
  // Copies the tail after the last match.
  std::memcpy(out, Text() + from, size_t(Length() - from) * sizeof(T));
  out += Length() - from;
  *out = T(0);
  return BasicString(body);
}

template <typename T>
BasicString<T> BasicString<T>::RemoveCarriageReturns() const {
  // Only units of value 13 go; line feeds stay, so a CR LF pair becomes a single LF.
  if (Find(T(13)) < 0) return *this;
  std::vector<T> kept;
  for (int i = 0; i < Length(); ++i)
    if (m_Body->m_Data[i] != T(13)) kept.push_back(m_Body->m_Data[i]);
  return FromUnits(kept.data(), kept.size());
}

template <typename T>
BasicString<T> BasicString<T>::StripWhiteSpace() const {
  std::vector<T> kept;
  for (int i = 0; i < Length(); ++i)
    if (!ElementIsSpace(m_Body->m_Data[i])) kept.push_back(m_Body->m_Data[i]);
  // An equal size means nothing was dropped, so the existing body can be shared.
  if (int(kept.size()) == Length()) return *this;
  return FromUnits(kept.data(), kept.size());
}

template <typename T>
BasicString<T> BasicString<T>::Trim() const {
  // last is one past the final kept unit. "  ab " ends with first 2 and last 4, giving two units;
  // an all-blank text meets in the middle with a count of 0 and gives an empty string.
  int first = 0, last = Length();
  while (first < last && ElementIsSpace(m_Body->m_Data[first])) ++first;
  while (last > first && ElementIsSpace(m_Body->m_Data[last - 1])) --last;
  if (first == 0 && last == Length()) return *this;
  return FromUnits(Text() + first, size_t(last - first));
}

// ---------------------------------------------------------------------------------------------
// Numbers

template <typename T>
int BasicString<T>::To() const {
  const T* d = Text();
  int i = 0;
  while (IsCSpace(d[i])) ++i;
  bool negative = false;
  // At most one sign is taken. Without digits after it the result is 0, and any other unit ends
  // the number, so "12ab" gives 12.
  if (d[i] == T('+') || d[i] == T('-')) negative = d[i++] == T('-');
  long long value = 0;
  // Digits stop adding once the value has passed INT_MAX, so the wide type can't overflow, and the
  // clamp below settles the rest: eleven nines give 2147483647, while "-2147483648" comes out
  // exact.
  for (; d[i] >= T('0') && d[i] <= T('9'); ++i)
    if (value <= INT_MAX) value = value * 10 + (d[i] - T('0'));
  if (negative) value = -value;
  return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

template <typename T>
float BasicString<T>::ToFloat() const {
  std::string ascii;
  // Copies up to the first unit outside ASCII. A negative byte turns into a large unsigned value
  // and so stops the loop as well.
  for (const T* d = Text(); *d && uint32_t(*d) < 0x80; ++d) ascii += char(*d);
  return float(strtod_l(ascii.c_str(), nullptr, CLocale()));
}

// Reads up to the first unit that is not a hex digit, so "1F" gives 31 and "0x10" gives 0.
template <typename T>
int BasicString<T>::HexToDec() const {
  uint32_t value = 0;
  int digits = 0;
  for (const T* d = Text();; ++d) {
    uint32_t unit = uint32_t(*d), digit;
    if (unit >= '0' && unit <= '9') digit = unit - '0';
    else if (unit >= 'A' && unit <= 'F') digit = unit - 'A' + 10;
    else if (unit >= 'a' && unit <= 'f') digit = unit - 'a' + 10;
    else break;
    // Eight digits fill the 32 bits; a ninth gives -1, even when the leading ones are zeros.
    // "FFFFFFFF" also comes out as -1, so that result alone doesn't tell the two apart.
    if (++digits == 9) return -1;
    value = value * 16 + digit;
  }
  return int(value);
}

template <typename T>
int BasicString<T>::BinToDec() const {
  // "101" gives 5. Past 32 digits the oldest bits are shifted out.
  uint32_t value = 0;
  for (const T* d = Text(); *d == T('0') || *d == T('1'); ++d) value = value * 2 + uint32_t(*d - T('0'));
  return int(value);
}

template <typename T>
BasicString<T> BasicString<T>::From(int value) {
  return FromAscii<T>(PrintNumber("%d", value));
}

template <typename T>
BasicString<T> BasicString<T>::From(unsigned value) {
  return FromAscii<T>(PrintNumber("%u", value));
}

template <typename T>
BasicString<T> BasicString<T>::From(double value, int decimals, bool trim) {
  // The longest exact decimal expansion of a double (the smallest subnormal) has 1074 decimals;
  // the bound keeps a wild count from asking for gigabytes.
  decimals = std::clamp(decimals, 0, 1074);
  char format[16];
  // Builds the format for the wanted precision: 2 decimals give "%.2f".
  std::snprintf(format, sizeof format, "%%.%if", decimals);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::string text = PrintNumber(format, value);
#pragma GCC diagnostic pop
  // Zeros go only when there is a decimal point, so "100" stays whole; "2.500" becomes "2.5" and
  // "3.000" becomes "3".
  if (trim && text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return FromAscii<T>(text);
}

template <typename T>
BasicString<T> BasicString<T>::From(float value, int decimals, bool trim) {
  return From(double(value), decimals, trim);
}

template <typename T>
BasicString<T> BasicString<T>::From(bool value) {
  return FromAscii<T>(value ? "1" : "0");
}

template <typename T>
BasicString<T> BasicString<T>::From(T unit) {
  return FromUnits(&unit, 1);
}

// ---------------------------------------------------------------------------------------------
// 8-bit text and length-prefixed strings

template <typename T>
void BasicString<T>::CopyFromBuffer(const char* bytes, int count, int encoding) {
  // Null or empty input leaves the string as it was instead of clearing it. So does a failed
  // decoding, because the result is first built in a separate string.
  if (!bytes || count <= 0) return;
  BasicString decoded;
  if (DecodeInto(bytes, size_t(count), encoding, decoded)) *this = decoded;
}

template <typename T>
void BasicString<T>::Assign(const T* text, int count) {
  *this = BasicString(text, count);
}

template <typename T>
void BasicString<T>::FromMultibyte(const unsigned char* pstr) {
  FromMultibyteWith(pstr, kApplicationEncoding);
}

template <typename T>
void BasicString<T>::FromMultibyteWith(const unsigned char* pstr, int encoding) {
  if (!pstr) return;
  // The first byte holds the length, up to 255. A length of 0 keeps the present text, by the rule
  // in CopyFromBuffer.
  CopyFromBuffer(reinterpret_cast<const char*>(pstr + 1), pstr[0], encoding);
}

template <typename T>
void BasicString<T>::CopyToBuffer(char* dest, int* capacity, int encoding) const {
  if (!capacity) return;
  // capacity goes in as the room in dest and comes back as the bytes written, or as the bytes
  // needed when dest is null. No terminator is added.
  size_t room = *capacity > 0 ? size_t(*capacity) : 0;
  *capacity = int(EncodeUnits(Text(), size_t(Length()), encoding, dest, room));
}

template <typename T>
int BasicString<T>::ToMultibyte(unsigned char* dest) const {
  return ToMultibyteWith(dest, kApplicationEncoding);
}

template <typename T>
int BasicString<T>::ToMultibyteWith(unsigned char* dest, int encoding) const {
  if (!dest) return 0;
  // The null pointer only selects the overload for this unit type. dest must have room for that
  // limit plus the length byte.
  size_t limit = size_t(MultibyteLimit(static_cast<const T*>(nullptr)));
  size_t n = EncodeUnits(Text(), size_t(Length()), encoding, reinterpret_cast<char*>(dest + 1), limit);
  dest[0] = static_cast<unsigned char>(n);
  return int(n);
}

template <typename T>
char* BasicString<T>::GetCString(char* dest, int size) const {
  if (!dest || size <= 0) return nullptr;
  // One byte is held back for the terminator.
  size_t n = EncodeUnits(Text(), size_t(Length()), kApplicationEncoding, dest, size_t(size - 1));
  dest[n] = 0;
  return dest;
}

template <typename T>
unsigned char* BasicString<T>::GetPString(unsigned char* dest, int size) const {
  if (!dest || size < 2) return nullptr;
  // Room is bounded both by the buffer, less its length byte, and by what one length byte can
  // express: a size of 64 allows 63 bytes and a size of 1000 allows 255.
  size_t room = std::min(size - 1, 255);
  size_t n = EncodeUnits(Text(), size_t(Length()), kApplicationEncoding, reinterpret_cast<char*>(dest + 1), room);
  dest[0] = static_cast<unsigned char>(n);
  return dest;
}

template <typename T>
OSType BasicString<T>::GetAsOSType(char pad) const {
  // Starting from pad fills out short names, and the capacity of 4 cuts long ones: "STR" padded
  // with a space gives 0x53545220.
  char bytes[4] = {pad, pad, pad, pad};
  EncodeUnits(Text(), size_t(Length()), kMacRoman, bytes, 4);
  return (OSType(uint8_t(bytes[0])) << 24) | (OSType(uint8_t(bytes[1])) << 16) | (OSType(uint8_t(bytes[2])) << 8) |
         OSType(uint8_t(bytes[3]));
}

template <typename T>
void BasicString<T>::SetFromOSType(OSType code, char pad) {
  char bytes[4];
  for (int i = 0; i < 4; ++i) {
    char c = char((code >> (24 - 8 * i)) & 0xff);
    // Zero bytes become pad, as a zero would otherwise end the decoded string early.
    bytes[i] = c == 0 ? pad : c;
  }
  BasicString decoded;
  if (DecodeInto(bytes, 4, kMacRoman, decoded)) *this = decoded;
}

// The template bodies are defined here, so these instantiations supply them for both unit types to
// the rest of the program. They must follow the definitions and the two Numeric specialisations.
template class P_BasicString<char16_t>;
template class P_BasicString<char>;
template class BasicString<char16_t>;
template class BasicString<char>;

// ---------------------------------------------------------------------------------------------
// AnsiString

AnsiString::AnsiString(const char16_t* text, int encoding) {
  if (!text) return;
  size_t length = Uni_strlen(text);
  // A first pass only counts, so that the body can be allocated at its full size before the second
  // pass fills it.
  size_t needed = EncodeUnits(text, length, encoding, nullptr, 0);
  if (needed == 0) return;
  Body* body = Body::Create(uint32_t(needed));
  size_t n = EncodeUnits(text, length, encoding, body->m_Data, needed);
  body->m_Data[n] = 0;
  *this = AnsiString(BasicString<char>(body));
}

// The resource constructors go through String, so loading and placeholder replacement happen on
// 16-bit text and only the result is converted.
AnsiString::AnsiString(const ResId& id) : AnsiString(String(id).Text(), kApplicationEncoding) {}

// The byte argument is widened first, put in for "%1" by String, and the whole text converted
// back.
AnsiString::AnsiString(const ResId& id, const AnsiString& first)
    : AnsiString(String(id, String(first.Text(), kApplicationEncoding)).Text(), kApplicationEncoding) {}

AnsiString::AnsiString(const ResId& id, const AnsiString& first, const AnsiString& second)
    : AnsiString(String(id, String(first.Text(), kApplicationEncoding), String(second.Text(), kApplicationEncoding))
                     .Text(),
                 kApplicationEncoding) {}

AnsiString::AnsiString(const ResId& id, const StringList& list) : AnsiString(String(id, list).Text(), kApplicationEncoding) {}

// The resource is loaded again for each comparison.
bool AnsiString::operator!=(const ResId& id) const {
  return Compare(*this, AnsiString(id)) != 0;
}

// ---------------------------------------------------------------------------------------------
// String

String::String(const ResId& id) : BasicString<char16_t>(MakeFromAndOwnBuffer(id.GetString())) {}

String::String(const ResId& id, const String& first) : String(id) {
  *this = Replace(String(u"%1"), first);
}

// The replacements run one after the other, so a "%2" inside first is also replaced by second.
String::String(const ResId& id, const String& first, const String& second) : String(id) {
  *this = Replace(String(u"%1"), first);
  *this = Replace(String(u"%2"), second);
}

String::String(const ResId& id, const StringList& list) : String(id) {
  // Placeholders count from 1: entry 0 of the list goes in for "%1".
  for (int i = 0; i < list.Entries(); ++i) *this = Replace(String(u"%") + From(i + 1), list.At(i));
}

String::String(const unsigned char* pstr, int encoding) {
  FromMultibyteWith(pstr, encoding);
}

String::String(const char* text, int encoding) {
  if (text) CopyFromBuffer(text, int(std::strlen(text)), encoding);
}

// The caller frees the result with delete[]. An empty string gives null rather than an empty text,
// so the result must be tested before use.
char* String::ConvertToLocal(int* outLength) const {
  if (Length() == 0) {
    if (outLength) *outLength = 0;
    return nullptr;
  }
  // Plain conversion (symbol-font units are not special here), '?' for what the encoding lacks.
  CFStringRef string =
      CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar*>(Text()), Length());
  CFRange all = CFRangeMake(0, CFStringGetLength(string));
  CFStringEncoding encoding = GetMacEncoding(kApplicationEncoding);
  CFIndex needed = 0;
  // With no buffer this call only measures; the one below fills the array, which has one byte more
  // for the terminator.
  CFStringGetBytes(string, all, encoding, '?', false, nullptr, 0, &needed);
  char* local = new char[size_t(needed) + 1];
  CFIndex used = 0;
  CFStringGetBytes(string, all, encoding, '?', false, reinterpret_cast<uint8_t*>(local), needed, &used);
  CFRelease(string);
  local[used] = 0;
  if (outLength) *outLength = int(used);
  return local;
}

void String::ConvertFromLocal(const char* text) {
  if (!text) return;
  // Empty text has to clear the string here, because CopyFromBuffer would leave the old contents
  // in place.
  if (*text == 0) {
    *this = String();
    return;
  }
  CopyFromBuffer(text, int(std::strlen(text)), kApplicationEncoding);
}

bool String::operator!=(const ResId& id) const {
  return Compare(*this, String(id)) != 0;
}
