/*
 * Fills in the rhythm of tablature staves within one stave group, working in place on its notes
 * and symbols. One pass gives accepted tab numbers their value, beam, flag and dots from a note
 * that overlaps them on a stave of another kind; a separate pass adds rests to tab staves that
 * have none, judged by the stave directly above. An object belongs to a stave when its
 * staveInGroup equals inSystem - 1, and notes or rests with dodgy above 5 are ignored throughout.
 * New rests are appended to the shared symbol array, which is sorted last, so symbol indices held
 * across the call may go stale.
 */
#include "assembly/Tablature.h"

#include <climits>
#include <cstdlib>

#include "assembly/PendingSteps.h"
#include "records/ReadingGlobals.h"
#include "reading/StaveGeometry.h"
#include "reading/SymbolStore.h"

namespace {

// The lookup can yield a negative index, so it is tested before staves is read.
bool isTab(const stave* staves, int nStaves, int first, int staveInGroup) {
  const int s = getStavefromGroup(staves, nStaves, first, staveInGroup);
  return s >= 0 && staves[s].kind == kStaveTablature;
}

bool isRest(const symbol& s) { return s.type >= 64 && s.type <= 74 && s.dodgy <= 5; }

int positionOf(const stave& s) { return s.inSystem - 1; }

// A rest on tab stave i: its position, top line and gap set for that stave.
void placeOnStave(symbol& r, const stave* staves, int nStaves, int i) {
  r.staveInGroup = int16_t(positionOf(staves[i]));
  r.staveTop = int16_t(staves[i].top + SlightShift);
  r.gap = int16_t(calcStaveGapInt(staves, nStaves, i, &readScan));
}

}  // namespace

void calcGuitarNoteDurations(stave* staves, int nStaves, note* notes, int nNotes, int first) {
  for (int t = 0; t < nNotes; ++t) {
    note& n = notes[t];
    if (n.dodgy > 5 || n.value != kValueStemAccepted) continue;
    if (!isTab(staves, nStaves, first, n.staveInGroup)) continue;
    // These defaults stay when no overlapping note is found: an unbeamed quaver with one flag.
    n.value = kValueQuaver;
    n.beamed = 0;
    n.stemDown = 0;
    n.flagOrRightBeam = 1;
    int chosen = -1, chosenDistance = INT_MAX;
    for (int o = 0; o < nNotes; ++o) {
      const note& m = notes[o];
      if (m.dodgy > 5 || m.value == kValueStemAccepted || m.staveInGroup == n.staveInGroup) continue;
      if (isTab(staves, nStaves, first, m.staveInGroup)) continue;
      // The overlap is strict, so boxes that merely touch at an edge do not match.
      if (!(m.left < n.right && n.left < m.right)) continue;
      const int distance = std::abs(m.staveInGroup - n.staveInGroup);
      // The nearest stave wins and a tie goes to the lower staveInGroup: for a tab number on 2
      // with candidates on 1 and 3, stave 1 is taken. The first candidate always beats INT_MAX, so
      // notes[-1] is never read.
      if (distance < chosenDistance ||
          (distance == chosenDistance && m.staveInGroup < notes[chosen].staveInGroup)) {
        chosen = o;
        chosenDistance = distance;
      }
    }
    if (chosen < 0) continue;
    const note& m = notes[chosen];
    n.value = m.value;
    n.beamed = m.beamed;
    n.stemRight = m.stemRight;
    n.flagOrRightBeam = m.flagOrRightBeam;
    n.dots = m.dots;
    n.stemDown = 0;
  }
}

void insertGuitarRests(stave* staves, int nStaves, note* notes, int nNotes, symbol* symbols,
                       int32_t* nSymbols, int first) {
  if (first < 0 || first >= nStaves) return;
  // Starting at first + 1 guarantees that staves[i - 1] exists; the group's first stave never
  // receives rests.
  for (int i = first + 1; i < nStaves && staves[i].system == staves[first].system; ++i) {
    if (staves[i].kind != kStaveTablature) continue;
    const int here = positionOf(staves[i]), above = positionOf(staves[i - 1]);
    bool hasRest = false;
    for (int r = 0; r < *nSymbols && !hasRest; ++r)
      hasRest = isRest(symbols[r]) && symbols[r].staveInGroup == here;
    // One existing rest is enough to leave the whole stave untouched.
    if (hasRest) continue;
    // SlightShift enters both the clearance test below and staveTop in placeOnStave, so this call
    // must precede them.
    setSlightShift(staves, i);

    // 1. The rests of the stave above where no tab number stands.
    const int32_t before = *nSymbols;
    // The bound is the count before copying, so the appended copies are not scanned again.
    for (int r = 0; r < before; ++r) {
      if (!isRest(symbols[r]) || symbols[r].staveInGroup != above) continue;
      bool blocked = false;
      for (int k = 0; k < nNotes && !blocked; ++k) {
        const note& n = notes[k];
        blocked = n.dodgy <= 5 && n.staveInGroup == here && n.left < symbols[r].right + SlightShift &&
                  n.right > symbols[r].left - SlightShift;
      }
      if (blocked || *nSymbols >= kTabMaxSymbols) continue;
      symbol& copy = symbols[(*nSymbols)++];
      copy = symbols[r];
      placeOnStave(copy, staves, nStaves, i);
    }

    // 2. A rest under every note of the stave above that no tab number or rest covers.
    for (int k = 0; k < nNotes; ++k) {
      const note& n = notes[k];
      if (n.dodgy > 5 || n.small || n.staveInGroup != above) continue;
      // The span tested grows by one head width for a stem on the outer side and by another to the
      // left for a long tail. A head at 100 to 112 with a long stem up on its left is tested from
      // 76 to 112.
      const int width = n.right - n.left;
      int lo = n.left, hi = n.right;
      if (n.stemDown) {
        if (n.stemRight) hi += width;
      } else if (!n.stemRight) {
        lo -= width;
      }
      if (n.stemUpLeft >= MinTailLen || n.stemDownLeft >= MinTailLen) lo -= width;
      bool covered = false;
      for (int o = 0; o < nNotes && !covered; ++o)
        covered = notes[o].dodgy <= 5 && notes[o].staveInGroup == here && notes[o].left < hi &&
                  lo < notes[o].right;
      // The live count is used, so rests from step 1 and from earlier notes can count as cover.
      for (int r = 0; r < *nSymbols && !covered; ++r)
        covered = isRest(symbols[r]) && symbols[r].staveInGroup == here && symbols[r].left < hi &&
                  lo < symbols[r].right;
      if (!covered && *nSymbols < kTabMaxSymbols) {
        symbol& r = symbols[(*nSymbols)++];
        r = symbol{};
        r.type = int16_t(n.value >= 0 && n.value <= 8 ? kSymRestFirst + n.value : 0);
        r.certainty = 100;
        r.value = n.dots;
        r.dodgy = -5;
        r.left = n.left;
        r.right = n.right;
        r.top = 6;
        r.bottom = 10;
        placeOnStave(r, staves, nStaves, i);
      }
      // Whether or not a rest was added, the closest tab number starting at or beyond the note's
      // right edge gets one flag.
      int next = -1, best = INT_MAX;
      for (int o = 0; o < nNotes; ++o) {
        const note& t = notes[o];
        if (t.dodgy > 5 || t.small || t.staveInGroup != here || t.left < n.right) continue;
        if (t.left - n.right < best) {
          best = t.left - n.right;
          next = o;
        }
      }
      if (next >= 0) notes[next].flagOrRightBeam = 1;
    }
  }
  // Sorting waits until every stave is done, because the loops above address symbols by index.
  sortSymbols2(symbols, nSymbols);
}

void calcGuitarNoteDurations(StaveGroup& g) {
  calcGuitarNoteDurations(g.staves, *g.nStaves, g.notes, *g.nNotes, g.first);
}
// The symbol count is passed as a pointer because it grows; the other counts are only read.
void insertGuitarRests(StaveGroup& g) {
  insertGuitarRests(g.staves, *g.nStaves, g.notes, *g.nNotes, g.symbols, g.nSymbols, g.first);
}
