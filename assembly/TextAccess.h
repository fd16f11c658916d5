// Reading and writing the two text records alike. A text that fills its record has no
// terminator, so every length is bounded by the record's capacity.
#pragma once
#include <algorithm>
#include <cstdint>

#include "assembly/TextTypes.h"
#include "records/ReadingRecords.h"

namespace textaccess {

constexpr uint16_t kFromEngine = kTextSkipTitle;  // the recognition engine delivered the text
constexpr int kBufferUnits = kText256Units + 1;   // any record's text with its terminator

template <class T>
constexpr int capacity() {
  return int(sizeof(T::text) / sizeof(char16_t));
}

template <class T>
int length(const T& t) {
  int n = 0;
  while (n < capacity<T>() && t.text[n]) ++n;
  return n;
}

inline int length(const char16_t* s, int limit) {
  int n = 0;
  while (n < limit && s[n]) ++n;
  return n;
}

// The record's text, terminated, in a buffer of kBufferUnits.
template <class T>
void copyOut(const T& t, char16_t* out) {
  const int n = length(t);
  std::copy(t.text, t.text + n, out);
  out[n] = 0;
}

// Writes s into the record, cut to what fits with a terminator.
template <class T>
void store(T& t, const char16_t* s, int limit = capacity<T>() - 1) {
  const int n = length(s, std::min(limit, capacity<T>() - 1));
  std::fill(t.text, t.text + capacity<T>(), char16_t(0));
  std::copy(s, s + n, t.text);
}

template <class T>
bool fromEngine(const T& t) {
  return (t.flags & kFromEngine) != 0;
}

template <class T>
int height(const T& t) {
  return t.bottom - t.top;
}
template <class T>
int width(const T& t) {
  return t.right - t.left;
}
template <class T>
int centreY(const T& t) {
  return (t.top + t.bottom) / 2;
}
template <class T>
int centreX(const T& t) {
  return (t.left + t.right) / 2;
}

// Calls f(text, isLong, index) with the text the index names; false when it names none.
template <class F>
bool withText(text16* s, int nShort, text256* l, int nLong, int index, F&& f) {
  if (index >= kLongTextIndex) {
    const int i = index - kLongTextIndex;
    if (!l || i < 0 || i >= nLong) return false;
    f(l[i], true, index);
    return true;
  }
  if (!s || index < 0 || index >= nShort) return false;
  f(s[index], false, index);
  return true;
}

template <class F>
bool withText(TextPass& p, int index, F&& f) {
  return withText(p.shortTexts, p.nShort, p.longTexts, p.nLong, index, f);
}

// Every short text, then every long text: f(text, isLong, index).
template <class F>
void forEachShortFirst(text16* s, int nShort, text256* l, int nLong, F&& f) {
  for (int i = 0; s && i < nShort; ++i) f(s[i], false, i);
  for (int i = 0; l && i < nLong; ++i) f(l[i], true, kLongTextIndex + i);
}
template <class F>
void forEachLongFirst(text16* s, int nShort, text256* l, int nLong, F&& f) {
  for (int i = 0; l && i < nLong; ++i) f(l[i], true, kLongTextIndex + i);
  for (int i = 0; s && i < nShort; ++i) f(s[i], false, i);
}

// Page values.
int dpi();
int pageWidth();

// The option of entry i of the text-type switches of the read.
bool readTextType(int i);

// The stave whose vertical centre is nearest y (the later on a tie); -1 without staves.
int nearestStaveByCentre(const stave* staves, int count, int y, int skip = -1);
// Stave i belongs to the group of stave `first`.
bool inGroup(const stave* staves, int count, int first, int i);

// A live head or rest of stave s that can take one more mark.
bool headOfStave(const note& n, const stave* staves, int s);
bool restOfStave(const symbol& y, const stave* staves, int s);

// Adds a mark of `type` linking the text to the note or symbol when it holds fewer than 10.
void addTextMark(note& n, int type, int textIndex);
void addTextMark(symbol& y, int type, int textIndex);

// What a text is tied to: a head of its stave, or a symbol (a rest, or a clef for a pedal release).
struct Anchor {
  note* head = nullptr;
  symbol* other = nullptr;
  explicit operator bool() const { return head || other; }
  // Adds a mark of `type` for text `textIndex` to the symbol, else to the head.
  void mark(int type, int textIndex) const;
};

// The head of stave k nearest x by centre (the first on a tie); a rest strictly nearer wins, and
// with `clefs` also a clef of type 1 or 2.
Anchor anchorNear(TextPass& p, int k, int x, bool clefs);

// Case-insensitive search for an ASCII word in the text.
bool containsWord(const char16_t* text, const char16_t* word);

}  // namespace textaccess
