/*
 * Weeds the hits of the symbol search and settles conflicts among symbols, heads and their
 * articulation marks. A lower dodgy means a better record, and heads above 5 are passed over as
 * not live. The passes change the record arrays in place, so a loop index is stepped back after a
 * removal to meet the record that moved into its slot. removeRubbish joins the parts of a symbol
 * and rates it, amplifyTimeSigs lowers the dodgy of stacked digits, and removeOverlaps uses such
 * ratings to choose between records in one place. Boxes of objects, beam tests and the removal of
 * marks are reached through SymbolCleanupHooks.
 */
#include "reading/SymbolCleanup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "reading/EngineView.h"
#include "reading/ReadingArrays.h"
#include "reading/StaveGeometry.h"
#include "reading/SymbolBonus.h"
#include "reading/SymbolStore.h"
#include "reading/SymbolTemplates.h"
#include "reading/TextBlockOcr.h"
#include "records/PageRecord.h"

namespace SymbolCleanupHooks {
Hook<int(const note*, int, int)> noteTailX(
    HookProvider::PageReading, "noteTailX",
    [](const note* notes, int i, int) { return (notes[i].left + notes[i].right) / 2; });
Hook<void(note*, int, int)> removeAppend(HookProvider::PageReading, "removeAppend",
                                         [](note*, int, int) {});
Hook<void(note*, int*)> removeNoteheadAppendOverlaps(HookProvider::PageReading,
                                                     "removeNoteheadAppendOverlaps",
                                                     [](note*, int*) {});
// The function given here answers with an empty box far off the page. overlapX finds no page
// rectangle meeting it, so betterNoteorSymbol gets no hit from it.
Hook<void(const note*, int, const symbol*, const stave*, int, int, int, int, int&, int&, int&,
          int&)>
    objectCoords(HookProvider::PageReading, "objectCoords",
                 [](const note*, int, const symbol*, const stave*, int, int, int, int, int& x0,
                    int& x1, int& y0, int& y1) { x0 = x1 = y0 = y1 = -65536; });
Hook<bool(const note*, int, int, int, int, int, int, bool)> overlappingNoteBeam(
    HookProvider::PageReading, "overlappingNoteBeam",
    [](const note*, int, int, int, int, int, int, bool) { return false; });
}  // namespace SymbolCleanupHooks

// The count is clamped to the size of the array, so a wrong nAppend cannot lead a loop past the
// last mark.
int marksInUse(const note& n) { return std::clamp<int>(n.nAppend, 0, kMaxAppenditures); }

// Tells from the count before and after whether the mark really went. Callers step their index
// back only on true; after a removal that changed nothing they would otherwise test the same mark
// for ever.
bool dropMark(note* notes, int i, int k) {
  const int before = marksInUse(notes[i]);
  SymbolCleanupHooks::removeAppend(notes, i, k);
  return marksInUse(notes[i]) < before;
}

namespace {

constexpr int kQuaverRest = 68;
constexpr int kSemiquaverRest = 67;
constexpr int kDemisemiquaverRest = 66;
constexpr int kCrotchetRest = 69;
constexpr int kArticFirst = 144;
constexpr int kArticLast = 159;
// The object kinds of score assembly's box query.
constexpr int kObjectSymbol = 1;
constexpr int kObjectHead = 2;
// The engine objects' articulations are left out of the hit test of withinArticulationEtc.
constexpr uint32_t kSkipEngineArticulations = 0x2000;

bool isTimeSig(int type) { return isTimeSigType(type); }
bool isClef(int type) {
  return (type >= 1 && type <= 8) || (type >= kSymSmallClefFirst && type <= kSymSmallClefLast);
}
bool isArticulation(int type) { return type >= kArticFirst && type <= kArticLast; }
bool live(const note& n) { return n.dodgy <= 5; }
// Ranges that only touch do not overlap: 0 to 10 and 10 to 20 give false. It serves for rows as
// well as columns.
bool overlapX(int a0, int a1, int b0, int b1) { return a0 < b1 && b0 < a1; }

// Appends a copy of record i of another rest type and component.
void appendRestCopy(symbol* symbols, int32_t& n, int i, int type, int component) {
  symbols[n] = symbols[i];
  symbols[n].type = int16_t(type);
  symbols[n].component = int16_t(component);
  // The copy starts without marks, so those of the original are not counted twice.
  symbols[n].nAppend = 0;
  ++n;
}

// Where a multi-part double-width symbol's search window starts: parts after the first were
// found a double width to the right of the symbol's start.
int startOf(const symbol& s, float h) {
  const int t = s.type & 0xFF;
  // A part numbered above 1 is moved back by 4 h. Part 1 is moved only when NumComponents is 1,
  // that is, when it is the last part.
  if (DoubleWidth[t] && ((NumComponents[t] == 1 && s.component == 1) || s.component > 1))
    return s.left - int(4 * h);
  return s.left;
}

}  // namespace

// Puts the two other readings beside a rest of types 66 to 68, keeping the original: type 68 with
// top 8 also yields 67 and 66. The three cover the same place with the same rating, so
// removeOverlaps can let the neighbour bonus decide between them.
void convertQRests(symbol* symbols, int first, int32_t& nSymbols) {
  // The end is fixed before copies are appended; otherwise the copies would be copied in turn.
  const int end = nSymbols;
  for (int i = std::max(first, 0); i < end; ++i) {
    // A rest adds two records, so the pass stops while there is still room for both. Rests after
    // that point get no copies.
    if (nSymbols > kSymbolLimit - 3) return;
    const symbol& s = symbols[i];
    if (s.type < kDemisemiquaverRest || s.type > kQuaverRest || s.dodgy > 5) continue;
    if (s.type == kQuaverRest && s.top == 8) {
      appendRestCopy(symbols, nSymbols, i, kSemiquaverRest, 1);
      appendRestCopy(symbols, nSymbols, i, kDemisemiquaverRest, 1);
    } else if (s.type == kSemiquaverRest && s.component == 1) {
      appendRestCopy(symbols, nSymbols, i, kQuaverRest, 0);
      appendRestCopy(symbols, nSymbols, i, kDemisemiquaverRest, 1);
    } else if (s.type == kDemisemiquaverRest && s.component == 1) {
      appendRestCopy(symbols, nSymbols, i, kQuaverRest, 0);
      appendRestCopy(symbols, nSymbols, i, kSemiquaverRest, 1);
    }
  }
}

// The shift is a fixed 79, so the small clefs must keep the same order as the types they turn
// into.
void convertSmallClefs(symbol* symbols, int first, int32_t& nSymbols) {
  for (int i = std::max(first, 0); i < nSymbols; ++i)
    if (symbols[i].type >= kSymSmallClefFirst && symbols[i].type <= kSymSmallClefLast)
      symbols[i].type = int16_t(symbols[i].type - 79);
}

// Treats each record as the first hit of a symbol, gathers the later hits of its parts, and keeps
// it only when the weighted mean of their certainties reaches `lower`. The surviving record takes
// over the outline and the rating of the whole.
void removeRubbish(const stave* staves, int nStaves, int k, symbol* symbols, int first,
                   int32_t& nSymbols, float h, int lower, int upper) {
  constexpr int kParts = 4;
  int* listed = new int[kSymbolsAllocated];
  for (int i = std::max(first, 0); i < nSymbols; ++i) {
    symbol& s = symbols[i];
    const int t = s.type & 0xFF;
    // Parts run from 0 to this number inclusive, so a table value of 1 means two parts. The clamp
    // keeps them within the four slots of the arrays below.
    const int parts = std::clamp<int>(NumComponents[t], 0, kParts - 1);
    int startX = startOf(s, h), endX = s.right;
    // A part that is never found keeps certainty 0 and weight 7, so it pulls the mean down.
    int certainty[kParts] = {0, 0, 0, 0}, weight[kParts] = {7, 7, 7, 7};
    const int own = std::clamp<int>(int(s.component), 0, kParts - 1);
    certainty[own] = s.certainty;
    weight[own] = s.weight;

    // The other hits of the same symbol close to the right of this one.
    const int reach = DoubleWidth[t] ? int(4.5f * h) : int(1.5f * h);
    int nListed = 0;
    for (int j = i + 1; j < nSymbols; ++j) {
      const symbol& o = symbols[j];
      if (o.staveInGroup != s.staveInGroup || o.type != s.type) continue;
      if (isDigit(s.type) && o.top != s.top) continue;
      // Only the right-hand limit is tested, so the records are expected in order from left to
      // right.
      if (o.left > s.left + reach) continue;
      listed[nListed++] = j;
      const int c = std::clamp<int>(o.component, 0, kParts - 1);
      // Only the best hit of each part counts, and the last hit to improve on its part also sets
      // the outline of the symbol.
      if (o.certainty > certainty[c]) {
        certainty[c] = o.certainty;
        weight[c] = o.weight;
        endX = o.right;
        startX = startOf(o, h);
      }
    }

    // A clef at the start of the stave with some of its parts missing stands in the place every
    // stave's clef is expected: the parts found vouch for the missing ones.
    const int staveLeft = staves[k].left;
    if (isClef(s.type) && s.left - staveLeft <= int(8 * h)) {
      int found = 0, weights = 0;
      for (int c = 0; c <= parts; ++c)
        if (certainty[c] > 0) ++found, weights += weight[c];
      // Every part gets certainty `lower`, so the mean comes out at `lower` and the clef just
      // passes, however sure its found parts were. If two of three parts have weights 7 and 9, all
      // three get weight 8.
      if (found > 0 && found <= parts) {
        for (int c = 0; c <= parts; ++c) {
          certainty[c] = lower;
          weight[c] = weights / found;
        }
      }
    }

    long sum = 0, weights = 0;
    bool all = true;
    for (int c = 0; c <= parts; ++c) {
      sum += long(certainty[c]) * weight[c];
      weights += weight[c];
      if (certainty[c] == 0) all = false;
    }
    // Example with two parts of weight 7: certainties 80 and 0 give 560 / 14 = 40. When no part is
    // missing the result is raised to `lower`, so a complete symbol is never dropped here.
    int combined = weights == 0 ? 0 : int(sum / weights);
    if (all && combined < lower) combined = lower;

    if (combined < lower) {
      // Only this record goes. The hits listed for it stay and take their own turn as the start of
      // a symbol.
      removeSymbol(symbols, &nSymbols, i);
      --i;
      continue;
    }
    s.certainty = int16_t(combined);
    s.dodgy = int16_t(templateDodgy(combined, upper, lower));
    s.left = int16_t(startX);
    s.right = int16_t(endX);
    // Removal runs from the last index down, so the smaller indices still in the list stay valid.
    // Hits that start at or beyond the new right edge are kept as symbols of their own.
    for (int l = nListed - 1; l >= 0; --l)
      if (symbols[listed[l]].left < s.right) removeSymbol(symbols, &nSymbols, listed[l]);
  }
  delete[] listed;
  (void)nStaves;
}

// Rates digits by whether another digit stands above or below. A lone digit only gets worse by 10,
// which takes a dodgy of 0 past the limit of 5.
void amplifyTimeSigs(symbol* symbols, int first, int32_t& nSymbols) {
  constexpr int kSure = -64;
  for (int i = std::max(first, 0); i < nSymbols; ++i) {
    symbol& s = symbols[i];
    if (!isDigit(s.type)) continue;
    s.dodgy = int16_t(s.dodgy + 10);
    for (int j = i + 1; j < nSymbols; ++j) {
      symbol& o = symbols[j];
      if (!isDigit(o.type) || o.staveInGroup != s.staveInGroup || o.top == s.top) continue;
      if (!overlapX(o.left, o.right, s.left - s.gap, s.right + s.gap)) continue;
      // Two stacked digits at 0 both end at -69: the first goes to 10 and then -69, the second to
      // -79 and then, on its own turn, to -69. Both are then below kSure, which mayShare asks for.
      // The test also keeps further partners from lowering the value again and again.
      if (s.dodgy > kSure) s.dodgy = int16_t(s.dodgy - 79);
      if (o.dodgy > kSure) o.dodgy = int16_t(o.dodgy - 79);
    }
  }
}

namespace {

// Whether two hits of the big-symbol search may stand where both were found.
bool mayShare(const symbol& a, const symbol& b) {
  constexpr int kSure = -64;
  const bool barA = isBarline(a.type), barB = isBarline(b.type);
  const bool digA = isDigit(a.type), digB = isDigit(b.type);
  // A barline tolerates everything but a digit, another barline included.
  if ((barA && !digB) || (barB && !digA)) return true;
  // A digit may stand at a barline only when it starts no more than SlightShift before the
  // barline's right edge.
  if (barA && digB && b.left >= a.right - SlightShift) return true;
  if (barB && digA && a.left >= b.right - SlightShift) return true;
  // Digits at different heights are the upper and lower figures of one time signature, so both
  // stay.
  if (digA && digB && a.top != b.top) return true;
  // A digit that has reached kSure may share its place with types other than time signatures and
  // 49 to kSymBarlineLast.
  auto sureDigitAlone = [](const symbol& d, const symbol& o) {
    return isDigit(d.type) && d.dodgy <= kSure && !isTimeSig(o.type) &&
           !(o.type >= 49 && o.type <= kSymBarlineLast);
  };
  return sureDigitAlone(a, b) || sureDigitAlone(b, a);
}

}  // namespace

// Compares the records pair by pair and removes the worse of two that meet in columns and rows,
// unless mayShare lets both stand.
void removeOverlaps(const stave* staves, int nStaves, int k, symbol* symbols, int first,
                    int32_t& nSymbols) {
  first = std::max(first, 0);
  if (nSymbols - first < 2) return;
  auto yOf = [&](const symbol& s, int pos) {
    return GetBSStaveYL(staves, nStaves, k, s.left, pos, &readScan);
  };
  for (int i = first; i < nSymbols; ++i) {
    for (int j = first; j < nSymbols; ++j) {
      if (i == j) continue;
      const symbol& a = symbols[i];
      const symbol& b = symbols[j];
      if (std::abs(a.staveInGroup - b.staveInGroup) >= 2) continue;
      if (!overlapX(a.left, a.right, b.left, b.right)) continue;
      if (!overlapX(yOf(a, a.top), yOf(a, a.bottom), yOf(b, b.top), yOf(b, b.bottom))) continue;
      if (mayShare(a, b)) continue;
      // The bonus is worked out anew for each pair, as earlier removals may have taken neighbours
      // away. A dodgy of 0 with bonus 10 gives -10 and beats a plain -5.
      const int da = a.dodgy - dodgySymbBonus(symbols, nSymbols, i);
      const int db = b.dodgy - dodgySymbBonus(symbols, nSymbols, j);
      // The higher value loses; on a tie the later record goes.
      const int loser = da > db ? i : db > da ? j : std::max(i, j);
      removeSymbol(symbols, &nSymbols, loser);
      // When record i goes, the one now in its slot starts again with j at `first`. When j goes, j
      // steps back, and i too if it stood after j, so that it still names the same record.
      if (loser == i) {
        --i;
        break;
      }
      if (loser < i) --i;
      --j;
    }
  }
}

// Both flags start set and are cleared by a higher or lower head of the same chord: same stave,
// value and stem direction, with shared columns. A head on its own stays both highest and lowest;
// records that are not live keep their old flags.
void setLowHighNotes(note* notes, int nNotes, int first) {
  for (int i = std::max(first, 0); i < nNotes; ++i) {
    note& n = notes[i];
    if (!live(n)) continue;
    n.highestInChord = 1;
    n.lowestInChord = 1;
    for (int j = std::max(first, 0); j < nNotes && (n.highestInChord || n.lowestInChord); ++j) {
      const note& o = notes[j];
      if (j == i || !live(o) || o.staveInGroup != n.staveInGroup || o.value != n.value ||
          o.stemDown != n.stemDown || !overlapX(o.left, o.right, n.left, n.right))
        continue;
      // Heads on the same line position do not clear each other's flags, so both can be highest or
      // lowest.
      if (o.linePos > n.linePos) n.highestInChord = 0;
      if (o.linePos < n.linePos) n.lowestInChord = 0;
    }
  }
}

bool FindNoteArticulation(const uint8_t*, int, stave*, int32_t&, note*, int32_t&, symbol*,
                          int32_t&, int, text16*, int32_t&, text256*, int32_t&) {
  return true;
}

void removeBadOffsetRests(note* notes, int32_t& nNotes, symbol* symbols, int32_t& nSymbols,
                          const stave*, int, int) {
  for (int i = 0; i < nSymbols; ++i) {
    const symbol& s = symbols[i];
    // Only rests with top other than 6 and a dodgy of 0 or more are in question. They stay when a
    // live head of the same stave shares their columns, as happens when two voices share a stave.
    if ((s.type != kQuaverRest && s.type != kCrotchetRest) || s.dodgy < 0 || s.top == 6) continue;
    bool covered = false;
    for (int j = 0; j < nNotes && !covered; ++j)
      covered = live(notes[j]) && notes[j].staveInGroup == s.staveInGroup &&
                overlapX(notes[j].left, notes[j].right, s.left, s.right);
    if (!covered) removeSymbol(symbols, &nSymbols, i--);
  }
}

bool betterNoteorSymbol(int x0, int y0, int x1, int y1, int, const stave* staves, int nStaves,
                        int first, const note* notes, int nNotes, const symbol* symbols,
                        int nSymbols, int slot) {
  auto hits = [&](int kind, int index) {
    int bx0, bx1, by0, by1;
    SymbolCleanupHooks::objectCoords(notes, nNotes, symbols, staves, nStaves, first, kind, index,
                                     bx0, bx1, by0, by1);
    return overlapX(x0, x1, bx0, bx1) && overlapX(y0, y1, by0, by1);
  };
  for (int i = 0; i < nSymbols; ++i) {
    const symbol& s = symbols[i];
    // Only records with a negative dodgy can count as better; type 40 and types 67 to 71 are
    // passed over whatever their rating.
    if (s.staveInGroup != slot || s.dodgy >= 0 || s.type == 40 ||
        (s.type >= kSemiquaverRest && s.type <= 71))
      continue;
    if (hits(kObjectSymbol, i)) return true;
  }
  for (int i = 0; i < nNotes; ++i) {
    const note& n = notes[i];
    if (n.staveInGroup != slot || n.dodgy >= 0 || n.value >= 6 || n.small) continue;
    if (hits(kObjectHead, i)) return true;
  }
  return false;
}

void removeSymbolArticOverlaps(symbol* symbols, int32_t& nSymbols, note* notes, int32_t& nNotes) {
  for (int i = 0; i < nSymbols; ++i) {
    bool removed = false;
    for (int j = 0; j < nNotes && !removed; ++j) {
      note& n = notes[j];
      if (!live(n) || n.small || n.staveInGroup != symbols[i].staveInGroup) continue;
      for (int a = 0; a < marksInUse(n); ++a) {
        const appenditure& m = n.appenditures[a];
        // Only columns are compared, so a mark well above or below the symbol still competes with
        // it.
        if (!isArticulation(m.type) || !overlapX(m.left, m.right, symbols[i].left, symbols[i].right))
          continue;
        // On a tie the symbol goes and the mark stays.
        if (symbols[i].dodgy >= m.dodgy) {
          removeSymbol(symbols, &nSymbols, i--);
          // After i-- the index may be -1. The flag and the break leave both loops before
          // symbols[i] is read again.
          removed = true;
          break;
        }
        if (dropMark(notes, j, a)) --a;
      }
    }
  }
}

void removeTextArticOverlaps() {}

// Drops the articulation marks whose box meets a beam. The index steps back only when a mark
// really went, so the loop moves on when nothing was removed.
void removeBeamArticOverlaps(note* notes, int32_t& nNotes) {
  for (int i = 0; i < nNotes; ++i) {
    if (!live(notes[i])) continue;
    for (int a = 0; a < marksInUse(notes[i]); ++a) {
      const appenditure& m = notes[i].appenditures[a];
      if (isArticulation(m.type) &&
          SymbolCleanupHooks::overlappingNoteBeam(notes, nNotes, m.left, m.top, m.right, m.bottom,
                                                  1, true))
        if (dropMark(notes, i, a)) --a;
    }
  }
}

bool withinArticulationEtc(int x0, int x1, int y0, int y1, const stave* staves, int nStaves, int k,
                           const note* notes, int nNotes, const symbol* symbols, int nSymbols,
                           uint32_t skipFlags) {
  auto touches = [&](const appenditure* marks, int count) {
    for (int a = 0; a < count; ++a) {
      const appenditure& m = marks[a];
      // Unlike overlapX, this test includes the edges, so a mark that merely touches the rectangle
      // counts.
      if (isArticulation(m.type) && m.left <= x1 && x0 <= m.right && m.top <= y1 && y0 <= m.bottom)
        return true;
    }
    return false;
  };
  for (int i = 0; i < nSymbols; ++i) {
    const symbol& s = symbols[i];
    if (s.dodgy <= 5 && touches(s.appenditures, std::clamp<int>(int(s.nAppend), 0, kMaxAppenditures)))
      return true;
  }
  for (int i = 0; i < nNotes; ++i)
    if (live(notes[i]) && touches(notes[i].appenditures, marksInUse(notes[i]))) return true;
  // A result of 0 or more names the engine object that was hit.
  return Vendrel_RectWithinVendrelObject(staves, nStaves, k, x0, y0, x1, y1,
                                         skipFlags | kSkipEngineArticulations, 0) >= 0;
}

// Runs findchars over the rectangle and returns the boxes of the objects lying wholly inside it.
// findchars takes its limits and its output buffer from globals, which are set up here first.
int findObjectOutls(const uint8_t* bitmap, int rowWordsMinus1, cord* boxes, int maxBoxes, int x0,
                    int y0, int x1, int y1) {
  constexpr int kMaxLetters = 16;
  // Next outline state for each move code of the outline table.
  static const int kStates[16] = {0, 4, 6, 5, 0, 0, 7, 0, 2, 3, 0, 0, 1, 0, 0, 0};
  const int width = std::min<int>(readScan.imageInfo.width, (rowWordsMinus1 + 1) * 32);
  const int height = readScan.imageInfo.height;
  // The search keeps one pixel away from the image's border on all sides. An empty rectangle
  // returns 0 before any global is touched.
  x0 = std::max(x0, 1);
  y0 = std::max(y0, 1);
  x1 = std::min(x1, width - 1);
  y1 = std::min(y1, height - 1);
  if (bitmap == nullptr || boxes == nullptr || x1 <= x0 || y1 <= y0) return 0;

  uint16_t found[4 * kMaxLetters];
  // These four are put back at the end. `coords` must be, since it points to the local array
  // `found` during the search; the search window and the size limits keep their new values.
  uint16_t* savedCoords = coords;
  const int savedLetters = numletters, savedMax = maxtext, savedFrames = fcndelframes;
  coords = found;
  numletters = 0;
  maxtext = kMaxLetters;
  fcndelframes = 0;
  fcstartx = x0, fcstarty = y0, fcendx = x1, fcendy = y1;
  const int dpi = readScan.scannedDpi;
  minpixx = 0, minpixy = 0;
  // At 300 dpi an object may be up to 225 by 150 pixels, and maxgoes becomes 2 x 375 = 750, the
  // perimeter of such a box.
  maxpixx = dpi * 3 / 4, maxpixy = dpi / 2;
  maxgoes = 2 * (maxpixx + maxpixy);
  findchars(0, kStates, rowWordsMinus1 + 1, bitmap);
  int n = 0;
  for (int i = 0; i < numletters && n < maxBoxes; ++i) {
    const uint16_t* b = found + 4 * i;
    // A box touching the edge of the rectangle may be a cut-off object and is left out. Adding 1
    // turns the last column and row into exclusive ends.
    if (b[0] > x0 && b[1] < x1 && b[2] > y0 && b[3] < y1)
      boxes[n++] = cord{b[0], b[1] + 1, b[2], b[3] + 1};
  }
  coords = savedCoords;
  numletters = savedLetters;
  maxtext = savedMax;
  fcndelframes = savedFrames;
  return n;
}
