#include "assembly/SymbolWriter.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "assembly/PendingSteps.h"
#include "document/ManuscriptFile.h"
#include "document/StaveChannel.h"
#include "records/ReadingGlobals.h"
#include "reading/StaveGeometry.h"

namespace {

constexpr int kMaxDigits = 6;
constexpr int kUpperDigitPosition = 4;
constexpr int kLowerDigitPosition = 8;

// The value of digits[from .. from + length).
int runValue(const int* digits, int from, int length) {
  int v = 0;
  for (int i = from; i < from + length; ++i) v = v * 10 + digits[i];
  return v;
}

// The first run, longest first and leftmost among equals, whose value `allowed` accepts.
template <typename Allowed>
bool pickRun(const int* digits, int n, Allowed allowed, int& value) {
  for (int length = n; length >= 1; --length)
    for (int from = 0; from + length <= n; ++from) {
      const int v = runValue(digits, from, length);
      if (allowed(v)) {
        value = v;
        return true;
      }
    }
  return false;
}

struct Place {
  int yA, yB, yK;
  double h;
  int lines;
};

Place placeOf(const GroupConversion& g, const symbol& s) {
  const stave& st = g.staves[g.staveIndex];
  Place p;
  p.h = calcStaveGapDbl(g.staves, g.staveCount, g.staveIndex, &readScan) / 2;
  p.yA = GetBSStaveYL(g.staves, g.staveCount, g.staveIndex, s.left, s.top, &readScan);
  p.yB = GetBSStaveYL(g.staves, g.staveCount, g.staveIndex, s.left, s.bottom, &readScan);
  p.yK = st.top - int(4 * p.h) + st.thickness + GetStaveY(g.staves, g.staveIndex, s.left, &readScan);
  p.lines = st.lines;
  return p;
}

bool writeWithBox(GroupConversion& g, const uint8_t* bytes, int n, int x0, int x1, int y0, int y1) {
  if (!writeObject(g, bytes, n)) return false;
  addObjectBox(x0, x1, y0, y1);
  g.noSymbolYet = false;
  return true;
}

// A time signature's box runs from one gap above the top line to one gap below the bottom line.
bool writeTimeSignature(GroupConversion& g, const Place& p, int numerator, int code, uint8_t second,
                        int x0, int x1) {
  const uint8_t bytes[2] = {uint8_t(numerator * 8 + 3), second};
  if (!writeWithBox(g, bytes, 2, x0, x1, p.yK + int(4 * p.h), p.yK + int((2 * p.lines + 2) * p.h)))
    return false;
  g.numerator = numerator;
  g.denominator = code;
  return true;
}

// The time signature of the digit run starting at symbols[first] on stave slot `slot`: the
// upper and lower digits that follow in the array, each row left to right, while they stay
// together. `take` is called with each record read. False when the digits give no signature.
template <typename Take>
bool readDigits(symbol* symbols, int nSymbols, int first, int slot, int& numerator,
                int& denominator, int& x0, int& x1, Take take) {
  int upper[kMaxDigits], lower[kMaxDigits];
  int nUpper = 0, nLower = 0;
  int lastUpperLeft = INT_MIN, lastLowerLeft = INT_MIN, lastJoinedLeft = 0;
  bool joined = false;
  x0 = INT_MAX, x1 = INT_MIN;
  for (int k = first; k < nSymbols; ++k) {
    symbol& s = symbols[k];
    if (s.staveInGroup != slot || (k != first && s.dodgy > 5)) continue;
    if (!isDigit(s.type)) break;
    if (joined && std::abs(s.left - lastJoinedLeft) > (s.right - s.left) * 3 / 2) break;
    x0 = std::min<int>(x0, s.left);
    x1 = std::max<int>(x1, s.right);
    take(s);
    const int digit = s.type - kSymTimeDigit0;
    if (s.top == kUpperDigitPosition && s.left >= lastUpperLeft) {
      upper[nUpper++] = digit;
      lastUpperLeft = lastJoinedLeft = s.left;
      joined = true;
    } else if (s.top == kLowerDigitPosition && s.left >= lastLowerLeft) {
      lower[nLower++] = digit;
      lastLowerLeft = lastJoinedLeft = s.left;
      joined = true;
    }
    if (nUpper == kMaxDigits || nLower == kMaxDigits) break;
  }
  return timeSignatureFromDigits(upper, nUpper, lower, nLower, numerator, denominator);
}

bool writeDigits(GroupConversion& g, int first, const Place& p) {
  int numerator, denominator, x0, x1;
  if (!readDigits(g.symbols, g.nSymbols, first, g.position, numerator, denominator, x0, x1,
                  [](symbol& s) { s.dodgy = 10; }))
    return true;
  const int code = denominatorCode(denominator);
  const uint8_t second = uint8_t(((g.symbols[first].value & 0x1000) ? 8 : 0) + code);
  return writeTimeSignature(g, p, numerator, code, second, x0, x1);
}

bool writeBarline(GroupConversion& g, const symbol& s, const Place& p) {
  for (int v = 0; v < kVoices; ++v)
    if (!sealTuplet(g, v)) return false;
  if (!g_FromTonquillFormat) {
    const int32_t oldEnd = channelLength(g);
    const int32_t newEnd = setVoices(channelBytes(g), g.barStart, oldEnd, g.barBox, g.numerator,
                                     g.denominator, g.channel);
    followStretchEnd(g, oldEnd, newEnd);
  }
  // A read page gives single and final barlines, and repeats: the own finder's repeat codes, or
  // the engine's single barlines whose value holds their repeat code; every other kind is written
  // as a single barline. A re-laid-out page carries the barline kinds of the score it came from
  // (type 48 + the channel's barline subtype), repeats and double bars among them, which must not
  // be lost. Either way the channel's subtype is the code less 48.
  int code = s.type == kSymFinalBarline ? kSymFinalBarline : kSymSingleBarline;
  if ((g_FromTonquillFormat && s.type >= kSymBarlineFirst && s.type < kSymHalvesJoin) || isRepeatBarline(s.type))
    code = s.type;
  else if (s.type == kSymSingleBarline && isRepeatBarline(s.value))
    code = s.value;
  uint8_t byte = uint8_t((code - kSymBarlineFirst) << 3);
  if (!writeWithBox(g, &byte, 1, s.left, s.right, p.yA, p.yB)) return false;
  g.barStart = channelLength(g);
  g.barBox = readScan.nObjectRects;
  return writePlaceholder(g, false);
}

bool writeRest(GroupConversion& g, int index, const Place& p) {
  const symbol& s = g.symbols[index];
  const bool multirest = s.type == kSymMultirest;
  if (!writeFirstNoteOrRestPlaceholders(g)) return false;
  if (!sthAttachedSymbol(g, index)) return false;
  uint8_t bytes[2];
  int x0 = s.left;
  if (multirest) {
    bytes[0] = uint8_t(13 | ((s.value & 0x0F) << 4));
    bytes[1] = uint8_t(((s.value >> 4) & 0x3F) | ((s.voice & 3) << 6));
    x0 = (s.left + s.right) / 2;
  } else {
    bytes[0] = uint8_t(kClassRest | (((s.type - kSymRestFirst) & 7) << 4) | (s.restFlag ? 0x80 : 0));
    bytes[1] = uint8_t((s.value & 0x0F) | (s.baseBonus >= 100 ? 0x10 : 0) | (s.sameTime ? 0x20 : 0) |
                       ((s.voice & 3) << 6));
  }
  if (!writeObject(g, bytes, 2)) return false;
  const int32_t at = channelLength(g) - 2;
  addObjectBox(x0, s.right, p.yA, p.yB, symbolTag(s));
  g.noSymbolYet = false;
  if (!multirest) {
    int mark = -1;
    const int count = std::clamp<int>(s.nAppend, 0, kMaxAppenditures);
    for (int m = 0; m < count; ++m) {
      const int type = s.appenditures[m].type;
      if (type == 144 || type == 145 || type == 148) mark = 1;
      else if (type == 146) mark = 2;
      else if (type == 147) mark = 3;
    }
    if (mark >= 0) {
      uint8_t* rest = channelBytes(g) + at;
      rest[1] = uint8_t((rest[1] & ~0x0C) | (mark << 2));
    }
  }
  return textAttachedSymbol(g, index);
}

}  // namespace

int denominatorCode(int denominator) {
  for (int code = 7, d = 1; code >= 0; --code, d *= 2)
    if (d == denominator) return code;
  return -1;
}

bool timeSignatureFromDigits(const int* upper, int nUpper, const int* lower, int nLower,
                             int& numerator, int& denominator) {
  if (nUpper == 0 || nLower == 0) return false;
  return pickRun(upper, nUpper, [](int v) { return v >= 1 && v <= 31; }, numerator) &&
         pickRun(lower, nLower, [](int v) { return denominatorCode(v) >= 0; }, denominator);
}

bool timeSignatureBefore(symbol* symbols, int nSymbols, int slot, int x, int& numerator,
                         int& denominator) {
  // The live time-signature record of the slot that starts furthest right before x.
  int last = -1;
  for (int k = 0; k < nSymbols; ++k) {
    const symbol& s = symbols[k];
    if (s.staveInGroup != slot || s.dodgy > 5 || !isTimeSigType(s.type) || s.left >= x) continue;
    if (last < 0 || s.left >= symbols[last].left) last = k;
  }
  if (last < 0) return false;
  if (symbols[last].type == kSymCommonTime) return numerator = 4, denominator = 4, true;
  if (symbols[last].type == kSymCutTime) return numerator = 2, denominator = 2, true;
  // A digit: its run starts at the first of the digits of its slot before it in the array.
  int first = last;
  for (int k = last - 1; k >= 0; --k) {
    const symbol& s = symbols[k];
    if (s.staveInGroup != slot || s.dodgy > 5) continue;
    if (!isDigit(s.type)) break;
    first = k;
  }
  int x0, x1;
  return readDigits(symbols, nSymbols, first, slot, numerator, denominator, x0, x1,
                    [](symbol&) {});
}

bool writeSymbol(GroupConversion& g, int index) {
  symbol& s = g.symbols[index];
  s.dodgy = 10;
  const Place p = placeOf(g, s);
  const int c = g.channel;
  const int type = s.type;
  if (type >= kSymClefFirst && type <= kSymClefLast) {
    const uint8_t bytes[2] = {uint8_t((type - 1) * 8 + 1), uint8_t(s.value & 0xFF)};
    lastclef[c] = type;
    lastclefshift[c] = s.value;
    return writeWithBox(g, bytes, 2, s.left, s.right, p.yA, p.yB);
  }
  if (type == kSymClefRepeat) {
    // A channel that has had no clef yet repeats the treble clef.
    const int last = lastclef[c] >= kSymClefFirst && lastclef[c] <= kSymClefLast ? lastclef[c] : kSymTrebleClef;
    const uint8_t bytes[2] = {uint8_t((last - 1) * 8 + 1), uint8_t(lastclefshift[c] & 0xFF)};
    return writeWithBox(g, bytes, 2, s.left, s.right, p.yA, p.yB);
  }
  if (type == kSymKeyFlats || type == kSymKeySharps) {
    // Counts 0 to 7 fill bits 4-6; the group pass's placeholder of value 8 sets bit 7 instead,
    // a hidden signature of no accidentals that readers of the channel skip.
    const uint8_t byte = uint8_t((s.value & 0x0F) * 16 + (type == kSymKeySharps ? 10 : 2));
    return writeWithBox(g, &byte, 1, s.left, s.right, p.yK, p.yK + int(16 * p.h));
  }
  if (type >= kSymTimeDigit0 && type <= kSymTimeDigit9) return writeDigits(g, index, p);
  if (type == kSymCommonTime)
    return writeTimeSignature(g, p, 4, 5, (s.value & 0x1000) ? 0x2D : 0x25, s.left, s.right);
  if (type == kSymCutTime) return writeTimeSignature(g, p, 2, 6, 0x26, s.left, s.right);
  if (type >= kSymBarlineFirst && type <= kSymBarlineLast) return writeBarline(g, s, p);
  if ((type >= kSymRestFirst && type <= kSymRestFirst + 7) || type == kSymMultirest)
    return writeRest(g, index, p);
  return true;
}
