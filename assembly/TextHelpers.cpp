// Helpers the text classification shares: style marks, box overlaps, absorbing the program's own
// texts under a box, and the access to staves, anchors and page values.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "assembly/TextAccess.h"
#include "assembly/TextTypes.h"
#include "document/PlayableText.h"
#include "reading/NoteStore.h"
#include "records/PageRecord.h"
#include "records/ReadingSession.h"

using namespace textaccess;

void GetFontInfo(const char16_t* text, int length, TextFontInfo* info) {
  *info = TextFontInfo{};
  // The scan ends at the first unit that is not a control code, so a 13 or 15 further on has no
  // effect. A null text leaves both marks false.
  for (int i = 0; text && i < length && text[i] && IsControlCode(text[i]); ++i) {
    if (text[i] == 13) info->leadCode13 = true;
    if (text[i] == 15) info->leadCode15 = true;
  }
}

// On each axis it is enough that one box's centre lies strictly inside the other's span, and the
// two axes may be satisfied by different boxes. Spans 0 to 10 and 8 to 30 share some ground but
// fail, since neither centre (5 and 19) lies in the other span.
bool coordsOverlap(int left1, int top1, int right1, int bottom1, int left2, int top2, int right2,
                   int bottom2) {
  const int cy1 = (top1 + bottom1) / 2, cy2 = (top2 + bottom2) / 2;
  const int cx1 = (left1 + right1) / 2, cx2 = (left2 + right2) / 2;
  const bool vertical = (top1 < cy2 && cy2 < bottom1) || (top2 < cy1 && cy1 < bottom2);
  const bool horizontal = (left1 < cx2 && cx2 < right1) || (left2 < cx1 && cx1 < right2);
  return vertical && horizontal;
}

namespace {

template <class T>
bool overlapsByAQuarter(const T& t, int left, int top, int right, int bottom) {
  // Only the text's height is trimmed, not its width. A text from 100 to 140 has q = 10, so the
  // box must reach into 110 to 130; heights below 4 are not trimmed at all.
  const int q = height(t) / 4;
  return left < t.right && t.left < right && top < t.bottom - q && t.top + q < bottom;
}

}  // namespace

bool getNonVendrelTextOverlap(int left, int top, int right, int bottom, text16* shortTexts,
                              int nShort, text256* longTexts, int nLong, char16_t* merged,
                              int capacity, bool mergeMode, bool shortOnly, bool allowKind4) {
  // Once set, this turns the remaining visits into no-ops. Texts absorbed before the stop stay
  // dropped, so a true result does not mean that nothing changed.
  bool stopped = false;
  auto visit = [&](auto& t, bool, int) {
    if (stopped || fromEngine(t) || !overlapsByAQuarter(t, left, top, right, bottom)) return;
    const int T = length(t);
    if (mergeMode) {
      if (t.kind == kKindCopyright && !allowKind4) {
        stopped = true;
        return;
      }
      const int L = merged ? length(merged, capacity) : 0;
      // With 10 units in merged, a text of up to 15 is absorbed and one of 16 stops the merge. The
      // allowance is at least 4, so an empty or null merged accepts texts of up to 4 units.
      if (T > L + std::max(4, L / 2)) {
        stopped = true;
        return;
      }
      const char16_t last = T > 0 ? t.text[T - 1] : 0;
      // L must stay below capacity - 1 to leave room for both the mark and the terminator. A text
      // that is nothing but a dash is not carried over, and a mark is not doubled.
      if (merged && L > 0 && T > 1 && L < capacity - 1 && (last == u'-' || last == u'_') &&
          merged[L - 1] != u'-' && merged[L - 1] != u'_') {
        merged[L] = last;
        merged[L + 1] = 0;
      }
    } else if (shortOnly && T > 3) {
      stopped = true;
      return;
    }
    t.kind = kKindDropped;
  };
  // The order matters: merged may grow during the visits, and the length limit for later texts
  // grows with it.
  forEachShortFirst(shortTexts, nShort, longTexts, nLong, visit);
  return stopped;
}

bool coordOverlapsText(int left, int top, int right, int bottom, const text16* shortTexts,
                       int nShort, const text256* longTexts, int nLong) {
  for (int i = 0; shortTexts && i < nShort; ++i)
    if (overlapsByAQuarter(shortTexts[i], left, top, right, bottom)) return true;
  for (int i = 0; longTexts && i < nLong; ++i)
    if (overlapsByAQuarter(longTexts[i], left, top, right, bottom)) return true;
  return false;
}

namespace textaccess {

int dpi() { return readScan.scannedDpi; }
int pageWidth() { return readScan.imageInfo.width; }
// Indices outside 0 to 15 read as switched off.
bool readTextType(int i) { return i >= 0 && i < 16 && readSession.ReadTextType[i] != 0; }

int nearestStaveByCentre(const stave* staves, int count, int y, int skip) {
  int best = INT_MAX, chosen = -1;
  for (int i = 0; i < count; ++i) {
    if (i == skip) continue;
    const int d = std::abs(y - (staves[i].top + staves[i].bottom) / 2);
    if (d <= best) best = d, chosen = i;
  }
  return chosen;
}

bool inGroup(const stave* staves, int count, int first, int i) {
  // Both indices are range-checked before staves is read. Staves before first do not count, even
  // within the same system.
  return i >= 0 && i < count && first >= 0 && first < count && i >= first &&
         staves[i].system == staves[first].system;
}

bool headOfStave(const note& n, const stave* staves, int s) {
  // A head whose mark list is full is refused here, so anchorNear moves on to the next nearest one
  // instead of choosing a head that cannot take the mark.
  return n.dodgy <= 5 && n.nAppend < kMaxAppenditures && n.staveInGroup == staves[s].inSystem - 1;
}

bool restOfStave(const symbol& y, const stave* staves, int s) {
  return y.type >= 64 && y.type <= 74 && y.dodgy <= 5 && y.nAppend < kMaxAppenditures &&
         y.staveInGroup == staves[s].inSystem - 1;
}

namespace {
template <class Object>
void addMark(Object& o, int type, int textIndex) {
  if (o.nAppend >= kMaxAppenditures) return;
  // Fields not set here stay zero; the stave position comes from the object that carries the mark.
  appenditure mark{};
  mark.type = int16_t(type);
  mark.link = textIndex;
  mark.staveInGroup = o.staveInGroup;
  addAppenditure(o, mark);
}
}  // namespace

void addTextMark(note& n, int type, int textIndex) { addMark(n, type, textIndex); }
void addTextMark(symbol& y, int type, int textIndex) { addMark(y, type, textIndex); }

void Anchor::mark(int type, int textIndex) const {
  // An anchor without a head or symbol does nothing.
  if (other) addTextMark(*other, type, textIndex);
  else if (head) addTextMark(*head, type, textIndex);
}

Anchor anchorNear(TextPass& p, int k, int x, bool clefs) {
  Anchor a;
  int best = INT_MAX;
  for (int i = 0; i < *p.nNotes; ++i) {
    note& n = p.notes[i];
    if (!headOfStave(n, p.staves, k)) continue;
    const int d = std::abs((n.left + n.right) / 2 - x);
    if (d < best) best = d, a.head = &n;
  }
  for (int i = 0; i < *p.nSymbols; ++i) {
    symbol& y = p.symbols[i];
    const bool clef = clefs && (y.type == 1 || y.type == 2) && y.dodgy <= 5 &&
                      y.nAppend < kMaxAppenditures && y.staveInGroup == p.staves[k].inSystem - 1;
    if (!restOfStave(y, p.staves, k) && !clef) continue;
    const int d = std::abs((y.left + y.right) / 2 - x);
    // The distance carries over from the head loop. With x at 100 and a head centred on 110, a
    // rest at 90 leaves the head chosen, while one at 92 replaces it. Clearing head keeps at most
    // one pointer set.
    if (d < best) best = d, a.other = &y, a.head = nullptr;
  }
  return a;
}

bool containsWord(const char16_t* text, const char16_t* word) {
  return text && word && word[0] && stringContains(text, word, false, false, nullptr);
}

}  // namespace textaccess
