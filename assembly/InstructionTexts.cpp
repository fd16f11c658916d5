/*
 * Recognises texts that give a tempo and ties each to a head or rest. TT_Tempo picks the record
 * size and claimTempo does the work: couldBeTempoText tests the box and the wording and yields a
 * cleaned text, then a stave below the text is chosen, then the nearest head or rest on it. The
 * record and the marks are changed only after all of these succeed, so a refused text stays as it
 * was. The wording test ends in scanInstructionWords, which looks words up in a list and recases
 * those found through SameCapitals, whose single static buffer must be used before the next call.
 */
#include "assembly/InstructionTexts.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "document/PlayableText.h"
#include "platform/Msgs.h"
#include "reading/NoteStore.h"
#include "reading/StaveGeometry.h"
#include "records/PageRecord.h"

namespace {

constexpr uint16_t kFromEngine = kTextSkipTitle;  // the text was read by the engine
constexpr int kTempoMarkType = 22;
constexpr int kTempoKind = 8;
constexpr int kSeparatorResource = 615;

char16_t upper(char16_t c) { return UnitToUpper(c); }
char16_t lower(char16_t c) { return UnitToLower(c); }
// A separator that is also a control code does not count, so the word scan drops it instead of
// writing a space for it.
bool isSpace(char16_t c) { return IsSpaceSeparator(c) && !IsControlCode(c); }

int length(const char16_t* t, int limit) {
  int n = 0;
  while (n < limit && t[n]) ++n;
  return n;
}

// Appends src to out (kInstructionTextUnits units, terminated), cutting what does not fit.
void append(char16_t* out, int& used, const char16_t* src, int n) {
  // One unit stays reserved for the terminator, so at most 255 are stored and later calls add
  // nothing once the buffer is full.
  for (int i = 0; i < n && used < kInstructionTextUnits - 1; ++i) out[used++] = src[i];
  out[used] = 0;
}

// True when the word, or the word without its trailing "-" and ".", is in the list.
// The expression lists compare their words of fewer than 3 characters with case.
bool inList(const char* list, const char16_t* word, const char16_t* trimmed, bool expression) {
  if (!list) return false;
  for (const char* p = list; *p; p += std::strlen(p) + 1) {
    const char16_t* entry = AnsiToUnicode(p);
    auto same = [&](const char16_t* a, const char16_t* b) {
      return (expression && std::strlen(p) < 3 ? _Uni_strcoll(a, b) : _Uni_stricoll(a, b)) == 0;
    };
    // Trying both forms lets a text "rit." match an entry "rit." or "rit"; a text "rit" does not
    // match an entry "rit.".
    if (same(entry, word) || same(entry, trimmed)) return true;
  }
  return false;
}

}  // namespace

const char16_t* SameCapitals(const char16_t* model, const char16_t* word) {
  static char16_t result[kSameCapitalsUnits];
  int lowerCount = 0, upperCount = 0;
  for (const char16_t* p = model; p && *p; ++p) {
    if (IsLowerCase(*p)) ++lowerCount;
    else if (IsUpperCase(*p)) ++upperCount;
  }
  const int n = word ? length(word, kSameCapitalsUnits - 1) : 0;
  // A model without letters also gives upper case. On a tie the first character rule applies: "Ad"
  // has one of each and stays "Ad", while "ALLEGRo", one against six, becomes "ALLEGRO".
  const bool allUpper = lowerCount == 0 || lowerCount < upperCount;
  for (int i = 0; i < n; ++i)
    result[i] = allUpper ? upper(word[i]) : (i == 0 ? word[i] : lower(word[i]));
  result[n] = 0;
  static const char16_t* const kRoman[] = {u"i",  u"ii",  u"iii",  u"iv", u"v",
                                           u"vi", u"vii", u"viii", u"ix", u"x"};
  for (int i = 0; i < n; ++i) {
    if (i > 0 && result[i - 1] != u' ') continue;
    // The comparison runs to the terminator, so a numeral is recognised only when it ends the
    // text: "tempo ii" becomes "tempo II".
    const bool roman = std::any_of(std::begin(kRoman), std::end(kRoman),
                                   [&](const char16_t* r) { return _Uni_stricmp(result + i, r) == 0; });
    if (roman) {
      for (int k = i; k < n; ++k) result[k] = upper(result[k]);
      break;
    }
  }
  return result;
}

bool scanInstructionWords(const char16_t* text, const char* list, char16_t* out, bool expression) {
  char16_t separator[8] = {};
  UniLoadString(nullptr, kSeparatorResource, separator, 8);
  const int separatorLength = length(separator, 7);
  int used = 0;
  out[0] = 0;
  bool found = false;
  const int n = length(text, INT_MAX);
  for (int i = 0; i < n;) {
    const char16_t c = text[i];
    if (isSpace(c)) {
      append(out, used, separator, separatorLength);
      ++i;
      continue;
    }
    // A full stop or hyphen can continue a word but not start one. Since whatever passes here also
    // satisfies inWord, the word below has at least one unit and the scan moves on.
    if (!IsAlphabetic(c) && !(expression && c == u'(')) {
      ++i;  // digits, punctuation and control codes are left out
      continue;
    }
    auto inWord = [&](char16_t u) {
      return IsAlphabetic(u) || u == u'.' || u == u'-' || (expression && (u == u'(' || u == u')'));
    };
    int end = i;
    while (end < n && inWord(text[end])) ++end;
    // An opening bracket is not part of the word; it is written before it.
    char16_t word[kInstructionTextUnits] = {}, trimmed[kInstructionTextUnits] = {};
    int wordLength = 0;
    bool bracket = false;
    for (int k = i; k < end && wordLength < kInstructionTextUnits - 1; ++k) {
      if (text[k] == u'(') bracket = true;
      else word[wordLength++] = text[k];
    }
    if (bracket) append(out, used, u"(", 1);
    auto trailing = [&](char16_t u) { return u == u'-' || u == u'.' || (expression && u == u')'); };
    // At least one character is kept, so a word is not trimmed away to nothing. In the expression
    // form "(rit.)" is stored as "rit.)" and trimmed to "rit".
    int trimmedLength = wordLength;
    while (trimmedLength > 1 && trailing(word[trimmedLength - 1])) --trimmedLength;
    std::copy(word, word + trimmedLength, trimmed);
    if (inList(list, word, trimmed, expression)) {
      // The word serves as its own model, which evens out mixed case: "AllEgro" becomes "Allegro".
      // The untrimmed word is written, so its trailing punctuation survives.
      const char16_t* cased = SameCapitals(word, word);
      append(out, used, cased, length(cased, kSameCapitalsUnits));
      found = true;
    } else {
      append(out, used, word, wordLength);
    }
    // The character after the word is not looked at again; whitespace is kept as it stands.
    if (end < n && isSpace(text[end])) append(out, used, text + end, 1);
    // At the end of the text this gives n + 1, which also ends the loop.
    i = end + 1;
  }
  return found;
}

bool couldBeTempoText(const char16_t* text, int left, int top, int right, int bottom, char16_t* out) {
  out[0] = 0;
  // A twentieth of an inch in pixels, 15 at 300 dpi; a box smaller than this in either direction
  // is refused before its wording is looked at.
  const int least = readScan.scannedDpi / 20;
  if (std::abs(bottom - top) < least || std::abs(right - left) < least) return false;
  const int n = length(text, kInstructionTextUnits - 1);
  int noteAt = -1, digits = 0;
  for (int i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') ++digits;
    // Only the first note position is kept, but the loop goes on because digits are counted over
    // the whole text, before and after the note.
    if (noteAt >= 0) continue;
    if (c >= 1 && c <= 6) noteAt = i;
    else if (c == u'j' && (text[i + 1] == u'=' || (text[i + 1] == u' ' && text[i + 2] == u'=')))
      noteAt = i;
  }
  // For "j=120" the note is at 0 and there are three digits, so the text is accepted and its "j"
  // is replaced by code 4. It is copied whole, since the word scan below would drop the digits.
  if (noteAt >= 0 && digits >= 2) {
    std::copy(text, text + n, out);
    out[n] = 0;
    if (out[noteAt] == u'j') out[noteAt] = 4;  // a crotchet read as a letter
    return true;
  }
  int command = 0, value = 0;
  if (interpretMusicText(text, &command, &value) && (command == 5 || command == 6)) {
    std::copy(text, text + n, out);
    out[n] = 0;
    return true;
  }
  // Words not in the list are written too, so out may hold text even when the result is false;
  // callers must go by the result.
  return scanInstructionWords(text, tempotext, out);
}

namespace {

template <typename Text>
bool claimTempo(Text& t, int units, const stave* staves, int nStaves, note* notes, int nNotes,
                symbol* symbols, int nSymbols, int first, int textIndex, bool tempoTexts) {
  if (t.flags & kFromEngine) return false;
  // A text that fills its record has no terminator.
  char16_t text[kText256Units + 1] = {};
  std::copy(t.text, t.text + units, text);
  char16_t out[kInstructionTextUnits];
  if (!couldBeTempoText(text, t.left, t.top, t.right, t.bottom, out)) return false;
  // The stave below the text whose bottom line is nearest.
  int chosen = -1, r = 65536;
  const int centre = (t.top + t.bottom) / 2;
  for (int i = 0; i < nStaves; ++i) {
    const stave& s = staves[i];
    if (s.bottom > t.bottom && s.bottom - t.bottom <= r) {
      chosen = i;
      r = std::abs(centre - (s.top + s.bottom) / 2);
    }
  }
  // This also catches the case of no stave found: chosen is then -1, which is below a valid first,
  // and a negative first is refused before either index is used.
  if (chosen < first || first < 0 || first >= nStaves || staves[chosen].system != staves[first].system)
    return false;
  const stave& s = staves[chosen];
  // The text may stand at most one inch above the stave, 300 pixels at 300 dpi. A text reaching
  // into the stave gives a negative distance and passes.
  if (s.top - t.bottom > readScan.scannedDpi || s.left > t.right) return false;
  // The head nearest the text's left x; a rest strictly nearer wins.
  note* head = nullptr;
  symbol* rest = nullptr;
  int best = INT_MAX;
  for (int i = 0; i < nNotes; ++i) {
    note& h = notes[i];
    // Heads whose mark list is full are passed over here, so the one chosen has room for the new
    // mark.
    if (h.dodgy > 5 || h.nAppend >= kMaxAppenditures) continue;
    if (getStavefromGroup(staves, nStaves, first, h.staveInGroup) != chosen) continue;
    const int d = std::abs(h.left - t.left);
    if (d < best) best = d, head = &h;
  }
  for (int i = 0; i < nSymbols; ++i) {
    symbol& y = symbols[i];
    if (y.type < 64 || y.type > 74 || y.dodgy > 5 || y.nAppend >= kMaxAppenditures) continue;
    if (getStavefromGroup(staves, nStaves, first, y.staveInGroup) != chosen) continue;
    const int d = std::abs(y.left - t.left);
    // best still holds the head's distance, so a rest equally far away loses to the head.
    if (d < best) best = d, rest = &y;
  }
  if (!head && !rest) return false;
  // The cleaned text is cut to the record's size less one, and the fill below clears the old text,
  // so the record ends up terminated.
  const int kept = std::min(length(out, kInstructionTextUnits), units - 1);
  std::fill(t.text, t.text + units, char16_t(0));
  std::copy(out, out + kept, t.text);
  appenditure mark{};
  mark.left = t.left;
  mark.right = t.right;
  mark.top = t.top;
  mark.bottom = t.bottom;
  mark.type = kTempoMarkType;
  mark.link = textIndex;
  // The rest is tested first because head can still be set when a nearer rest was found
  // afterwards.
  if (rest) {
    mark.staveInGroup = rest->staveInGroup;
    addAppenditure(*rest, mark);
  } else {
    mark.staveInGroup = head->staveInGroup;
    addAppenditure(*head, mark);
  }
  // The text is claimed and its mark added whether or not the tempo option is on; only the kind
  // differs.
  t.kind = tempoTexts ? kTempoKind : kTextWrittenToBase;
  return true;
}

}  // namespace

// isLong must agree with the record behind the untyped pointer: it fixes how many units are read,
// cleared and rewritten, and so where the other fields are found.
bool TT_Tempo(void* text, bool isLong, const stave* staves, int nStaves, note* notes, int nNotes,
              symbol* symbols, int nSymbols, int first, int textIndex, bool tempoTexts) {
  if (!text) return false;
  if (isLong)
    return claimTempo(*static_cast<text256*>(text), kText256Units, staves, nStaves, notes, nNotes,
                      symbols, nSymbols, first, textIndex, tempoTexts);
  return claimTempo(*static_cast<text16*>(text), kText16Units, staves, nStaves, notes, nNotes,
                    symbols, nSymbols, first, textIndex, tempoTexts);
}
