// Lyric lines: syllables arrive one word at a time with their own baselines and style codes;
// each verse is put on one common baseline in the style most of its syllables carry.
#include <algorithm>
#include <cstdlib>

#include "assembly/TextAccess.h"
#include "assembly/TextTypes.h"
#include "document/PlayableText.h"

using namespace textaccess;

namespace {

struct Lines {
  unsigned lows[kMaxLyricLines] = {};
  unsigned highs[kMaxLyricLines] = {};
  int n = 0;
  bool holds(int baseline) const { return inArea(unsigned(baseline), lows, highs, n); }
};

template <class T>
bool leadingCode(const T& t, char16_t code) {
  for (int i = 0; i < capacity<T>() && t.text[i] && IsControlCode(t.text[i]); ++i)
    if (t.text[i] == code) return true;
  return false;
}

template <class T>
void restyle(T& t, int y, bool code13, bool code15) {
  t.anchorY = int16_t(y);
  char16_t s[kBufferUnits];
  copyOut(t, s);
  int n = 0;
  for (int i = 0; s[i]; ++i)
    if (s[i] < 13 || s[i] > 18) s[n++] = s[i];
  s[n] = 0;
  for (const auto& [wanted, code] : {std::pair{code13, char16_t(13)}, std::pair{code15, char16_t(15)}}) {
    if (!wanted || n >= capacity<T>() - 1) continue;
    std::copy_backward(s, s + n + 1, s + n + 2);
    s[0] = code;
    ++n;
  }
  store(t, s);
}

}  // namespace

bool inArea(unsigned value, const unsigned* lows, const unsigned* highs, int n) {
  for (int i = 0; i < n; ++i)
    if (lows[i] <= value && value <= highs[i]) return true;
  return false;
}

void alignLyrics(text16* shortTexts, int nShort, text256* longTexts, int nLong) {
  const int t = dpi() / 24;
  Lines lines;
  auto each = [&](auto&& f) { forEachShortFirst(shortTexts, nShort, longTexts, nLong, f); };
  while (lines.n < kMaxLyricLines) {
    // The free lyric with the most free lyrics within t of its baseline defines the next line.
    int bestCount = 0, y = 0;
    each([&](auto& a, bool, int) {
      if (a.kind != kKindLyric || lines.holds(a.anchorY)) return;
      int count = 0, sum = 0;
      each([&](auto& b, bool, int) {
        if (b.kind == kKindLyric && !lines.holds(b.anchorY) && std::abs(b.anchorY - a.anchorY) < t)
          ++count, sum += b.anchorY;
      });
      if (count > bestCount) bestCount = count, y = sum / count;
    });
    if (bestCount == 0) return;
    auto member = [&](const auto& m) {
      return (m.kind == kKindStaff || m.kind == kKindLyric) && !lines.holds(m.anchorY) &&
             std::abs(m.anchorY - y) < t;
    };
    int members = 0, c13 = 0, c15 = 0;
    each([&](auto& m, bool, int) {
      if (!member(m)) return;
      ++members;
      c13 += leadingCode(m, 13);
      c15 += leadingCode(m, 15);
    });
    each([&](auto& m, bool, int) {
      if (member(m) && m.kind == kKindLyric) restyle(m, y, c13 > members / 2, c15 > members / 2);
    });
    // A line near the top of the page keeps its limits at 0 or more rather than wrapping.
    lines.lows[lines.n] = unsigned(std::max(0, y - t));
    lines.highs[lines.n] = unsigned(std::max(0, y + t));
    ++lines.n;
  }
}

bool TT_Lyrics(TextPass&, int) { return false; }
