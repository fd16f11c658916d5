// Chord symbols and fingering digits tied to their head or rest, and the word tests for
// expression and technique texts.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "assembly/ChordNames.h"
#include "assembly/CleanUp.h"
#include "assembly/InstructionTexts.h"
#include "assembly/TextAccess.h"
#include "assembly/TextTypes.h"
#include "document/PlayableText.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "reading/StaveGeometry.h"
#include "records/PageRecord.h"

using namespace textaccess;

namespace {

constexpr int kChordMark = 16;
constexpr int kFingeringMark = 31;

bool sameText(const char16_t* a, const char16_t* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// Both sides must reach a twentieth of an inch, 15 pixels at 300 dpi, so a box 40 wide and 14 high
// fails. The absolute differences let the edges come in either order.
bool bigEnough(int left, int top, int right, int bottom) {
  const int least = dpi() / 20;
  return std::abs(bottom - top) >= least && std::abs(right - left) >= least;
}

// The test for the last index comes first, so staves[i + 1] is not read past the end.
bool lastOfSystem(const stave* staves, int count, int i) {
  return i == count - 1 || staves[i + 1].system != staves[i].system;
}

}  // namespace

// Ties a chord text to a stave and to an anchor near the text's centre. True can also mean that
// the stave belongs to another group; the text is then left unchanged.
bool TT_GChords(TextPass& p, int textIndex) {
  if (!readTextType(9) || !p.staves || p.count <= 0 || p.first < 0 || p.first >= p.count) return false;
  bool claimed = false;
  withText(p, textIndex, [&](auto& t, bool, int) {
    const int g = calcStaveGapInt(p.staves, p.count, p.first, &readScan);
    if (t.left < p.staves[p.first].left + 2 * g) return;
    char16_t s[kBufferUnits], out[kBufferUnits] = {};
    copyOut(t, s);
    const int corrections = couldBeGChordText(s, t.left, t.top, t.right, t.bottom, out);
    // Two or more corrections are tolerated in the reader's own texts but not in the engine's.
    if (corrections == -1 || (corrections >= 2 && fromEngine(t))) return;
    // The stave below the text: the nearest whose top line lies below the text's top, or a
    // tablature stave that ends its system just above the text.
    const int d = dpi();
    int below = -1, belowDistance = INT_MAX;
    for (int i = 0; i < p.count; ++i) {
      const int gapBelow = p.staves[i].top - t.top;
      if (gapBelow > 0 && gapBelow <= belowDistance) belowDistance = gapBelow, below = i;
    }
    // A lone A, or a lone D where the word O was read, is accepted only over the first stave of a
    // system; lower staves are skipped as candidates.
    const bool lettersO = containsWord(s, u"O");
    int best = 65536, choice = -1;
    for (int i = 0; i < p.count; ++i) {
      const stave& st = p.staves[i];
      if (i > 0 && st.system == p.staves[i - 1].system &&
          (sameText(out, u"A") || (sameText(out, u"D") && lettersO)))
        continue;
      // A stave directly under a tablature stave gives up texts that start less than a sixth of an
      // inch below the tablature, 50 pixels at 300 dpi.
      const bool underTab = i > 0 && p.staves[i - 1].kind == kStaveTablature &&
                            t.top - p.staves[i - 1].bottom < d / 6;
      if (!underTab && st.top > t.top && st.top - t.top <= best) best = st.top - t.top, choice = i;
      if (st.kind == kStaveTablature && lastOfSystem(p.staves, p.count, i) && st.bottom < t.bottom &&
          t.top - st.bottom < d / 6 && t.bottom - st.bottom <= best)
        best = t.top - st.bottom, choice = i;
    }
    // No stave qualified, the distance exceeds one inch, or the stave begins to the right of the
    // text.
    if (choice < 0 || best > d || p.staves[choice].left > t.right) return;
    // A chosen stave below the text that isn't the nearest one means the nearest was skipped
    // above. The text is refused rather than tied across that stave.
    if (choice != below && p.staves[choice].top > t.top) return;
    if (!inGroup(p.staves, p.count, p.first, choice)) {
      claimed = true;  // the group that owns the stave takes the text
      return;
    }
    // The corrected reading is stored only once an anchor exists, so a text without one keeps its
    // own wording for other passes.
    const Anchor a = anchorNear(p, choice, centreX(t), false);
    if (!a) return;
    store(t, out);
    a.mark(kChordMark, textIndex);
    if (fromEngine(t))
      getNonVendrelTextOverlap(t.left, t.top, t.right, t.bottom, p.shortTexts, p.nShort, p.longTexts,
                               p.nLong, nullptr, 0, false, false, false);
    t.kind = kKindChord;
    claimed = true;
  });
  return claimed;
}

// Takes a short text that reads as a number from 1 to 9 and ties it to the head closest in x, on
// the nearest stave or on a second stave that the text lies between.
bool TT_Fingering(TextPass& p, int textIndex) {
  if (!readTextType(15) || !p.staves || p.count <= 0) return false;
  bool claimed = false;
  withText(p, textIndex, [&](auto& t, bool, int) {
    if (fromEngine(t) || length(t) > 15) return;
    char16_t s[kBufferUnits], clean[kBufferUnits];
    copyOut(t, s);
    stripControlCodes(s, clean);
    int n = 0;
    // Compacts the string in place, which works because n can't overtake i. Accidental signs go
    // before letters are turned into digits, so b3 is left as 3.
    for (int i = 0; clean[i]; ++i)
      if (clean[i] != u'#' && clean[i] != u'b') clean[n++] = clean[i];
    clean[n] = 0;
    LettToNum(clean);
    // One to five digits and nothing else; a longer run is refused unread.
    if (n == 0 || n > 5) return;
    // Five digits at most have been let through, so the value stays within 99999 and can't
    // overflow.
    int value = 0;
    for (int i = 0; i < n; ++i) {
      if (clean[i] < u'0' || clean[i] > u'9') return;
      value = value * 10 + (clean[i] - u'0');
    }
    // Leading zeros do no harm: 003 gives 3, while 12 is refused.
    if (value < 1 || value > 9) return;
    const int reach = dpi() * 60 / 100;
    const int cy = centreY(t);
    auto centre = [&](int k) { return (p.staves[k].top + p.staves[k].bottom) / 2; };
    const int S = nearestStaveByCentre(p.staves, p.count, cy);
    if (!inGroup(p.staves, p.count, p.first, S) || std::abs(cy - centre(S)) > reach ||
        p.staves[S].left > t.right)
      return;
    // The second nearest stave competes only if it is in the group, within reach, not wholly right
    // of the text, and the text is at least as near the middle as the centre of S. Otherwise -1
    // shuts it out.
    int S2 = nearestStaveByCentre(p.staves, p.count, cy, S);
    if (S2 >= 0) {
      const int middle = (p.staves[S2].bottom + p.staves[S].top) / 2;
      const bool keep = inGroup(p.staves, p.count, p.first, S2) &&
                        std::abs(cy - middle) <= std::abs(cy - centre(S)) &&
                        std::abs(cy - centre(S2)) <= reach && p.staves[S2].left <= t.right;
      if (!keep) S2 = -1;
    }
    const int g = calcStaveGapInt(p.staves, p.count, S, &readScan);
    note* anchor = nullptr;
    int best = INT_MAX;
    for (int i = 0; i < *p.nNotes; ++i) {
      note& h = p.notes[i];
      const bool onS = headOfStave(h, p.staves, S), onS2 = S2 >= 0 && headOfStave(h, p.staves, S2);
      // The head and the text must share some columns; edges that merely touch don't count.
      if ((!onS && !onS2) || !(h.left < t.right && t.left < h.right)) continue;
      // A head found only on the second stave pays one gap extra. With a gap of 20, a head on S 15
      // pixels off centre beats a perfectly centred one on S2, 15 against 20.
      const int score = std::abs(centreX(t) - (h.left + h.right) / 2) + (onS ? 0 : g);
      if (score < best) best = score, anchor = &h;
    }
    if (!anchor || height(t) > 4 * g) return;
    addTextMark(*anchor, kFingeringMark, textIndex);
    store(t, clean);
    t.kind = kKindFingering;
    claimed = true;
  });
  return claimed;
}

bool TT_Expression(TextPass&, int) { return false; }
bool TT_Technique(TextPass&, int) { return false; }

// Empties out first, so an early refusal leaves an empty string. For three or more units, leading
// code 15 refuses the text here, whereas couldBeExpressionText requires it; shorter texts may pass
// either test.
bool couldBeTechniqueText(const char16_t* text, int left, int top, int right, int bottom, char16_t* out) {
  out[0] = 0;
  const int n = length(text, kInstructionTextUnits - 1);
  TextFontInfo marks;
  GetFontInfo(text, n, &marks);
  if (n > 2 && marks.leadCode15) return false;
  if (!bigEnough(left, top, right, bottom)) return false;
  return scanInstructionWords(text, techntext, out);
}

// The length limit leaves room for the terminator in copy. The caller's buffer needs
// kInstructionTextUnits units too, because the stripped text is written there before any word is
// recognised.
bool couldBeExpressionText(const char16_t* text, int left, int top, int right, int bottom, char16_t* out) {
  out[0] = 0;
  const int n = length(text, kInstructionTextUnits - 1);
  TextFontInfo marks;
  GetFontInfo(text, n, &marks);
  if (n >= 3 && !marks.leadCode15) return false;
  if (!bigEnough(left, top, right, bottom)) return false;
  char16_t copy[kInstructionTextUnits];
  std::copy(text, text + n, copy);
  copy[n] = 0;
  stripControlCodes(copy, out);
  // Readings of the dynamics mf and f.
  for (const char16_t* misread : {u"ml", u"rnf", u"nif", u"mj"})
    if (sameText(out, misread)) {
      std::copy(u"mf", u"mf" + 3, out);
      return true;
    }
  if (sameText(out, u"j")) {
    out[0] = u'f';
    return true;
  }
  if (sameText(out, u"fz")) return true;
  // Accepted commands leave the stripped text in out as the result.
  int command = 0, value = 0;
  if (interpretMusicText(out, &command, &value) && ((command >= 1 && command <= 4) || command == 7))
    return true;
  // The scan starts again from copy, which still has its control codes, and not from the stripped
  // reading.
  return scanInstructionWords(copy, expresstext, out, true);
}

// Keeps a string only when none of the expression, technique and tempo tests wants it; their
// output is discarded. A null single skips the first test.
bool keepAsianString(const char16_t* single, const char16_t* text, int left, int top, int right,
                     int bottom) {
  if (single && single[0] >= 0x56D7 && single[0] <= 0x571E && single[1] == 0) return false;
  char16_t out[kInstructionTextUnits];
  if (couldBeExpressionText(text, left, top, right, bottom, out)) return false;
  if (couldBeTechniqueText(text, left, top, right, bottom, out)) return false;
  if (couldBeTempoText(text, left, top, right, bottom, out)) return false;
  return true;
}

// No dictionary of an Asian language is installed with the program.
bool isAsianLanguage(const char16_t*) { return false; }
bool IsAsianLanguage(int) { return false; }
bool asianDicFilesPresent(const char16_t*) { return false; }
void checkAvailableDRSLanguages() {
  for (int index = 0; index < kDRSLanguages; ++index) {
    char16_t name[64];
    UniLoadString(nullptr, kMsgLanguageNames + index, name, 64);
    char16_t path[kProgramPathBuffer];
    MakeResourcesFileName(path, (u"Vendrel:Langs:" + std::u16string(name) + u":langdata.txt").c_str());
    // Both conditions are needed: without a name the path has no language folder, so whatever file
    // it might reach doesn't count.
    g_DRSLanguageAvailable[index] = name[0] != 0 && File_Exists(path);
  }
}
