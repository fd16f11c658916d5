// Chord tests between two heads, the chord bonus of a head, the clustered length of a run of
// samples, and the clean-up of the own reader's heads over a whole stave group.
#pragma once
#include <cstdint>

#include "records/PageRecord.h"
#include "records/ReadingRecords.h"
#include "reading/NoteStore.h"
#include "reading/StaveGeometry.h"

// Tests on heads and pairs of heads that the head clean-up rules share.
namespace heads {

inline bool Live(const note& n) { return n.dodgy <= 5; }
inline bool Own(const note& n) { return n.trust <= 99; }
inline bool Filled(const note& n) { return n.value <= kValueCrotchet; }
inline bool OverlapX(const note& a, const note& b) { return a.left < b.right && b.left < a.right; }
inline int Width(const note& n) { return n.right - n.left; }

// One box lies inside the other, each edge allowed to stick out by t.
inline bool Contains(const note& a, const note& b, double t) {
  auto inside = [t](const note& o, const note& i) {
    return i.left >= o.left - t && i.right <= o.right + t && i.top >= o.top - t &&
           i.bottom <= o.bottom + t;
  };
  return inside(a, b) || inside(b, a);
}
// One lies vertically inside the other with tolerance f.
inline bool InsideV(const note& a, const note& b, double f) {
  return (a.top >= b.top - f && a.bottom <= b.bottom + f) ||
         (b.top >= a.top - f && b.bottom <= a.bottom + f);
}

inline double GapDbl(const stave* staves, int nStaves, int s) {
  return s < 0 ? 0 : calcStaveGapDbl(staves, nStaves, s, &readScan);
}

// Loser of a pair by certainty, then width; on a full tie the first of the pair.
inline bool FirstLoses(const note& a, const note& b) {
  if (a.certainty != b.certainty) return a.certainty < b.certainty;
  if (Width(a) != Width(b)) return Width(a) < Width(b);
  return true;
}

// Walks every ordered pair (i, j), i != j, of the notes from index `from` (each unordered pair
// once, i < j, when `ordered` is false) and lets `rule` remove i or j (it returns 1 to remove i,
// 2 to remove j, 0 to keep both). Indices are kept right across the removals.
template <typename Rule>
void Pairs(note* notes, int32_t* count, Rule rule, bool ordered = true, int from = 0) {
  for (int i = from; i < *count; ++i) {
    for (int j = ordered ? from : i + 1; j < *count; ++j) {
      if (j == i) continue;
      const int r = rule(i, j);
      if (r == 2) {
        removeNote(notes, count, j);
        if (j < i) --i;
        --j;
      } else if (r == 1) {
        removeNote(notes, count, i);
        --i;
        break;
      }
    }
  }
}

}  // namespace heads

// True when heads i and j stand on one stave and share a stem column: left edges within two
// tolerances with stems on the same side, or the left head's right edge meeting the right head's
// left edge with the stem between them.
bool sameChord(const note* notes, const stave* staves, int nStaves, int first, int i, int j);
// 0 when heads i and j are no chord; 1 when they share a column; 2 when they are a second on a
// shared stem with j to the left of i, 3 with j at or right of i. A semibreve without any stem
// counts as having every stem.
int sameChord2(const note* notes, const stave* staves, int nStaves, int first, int i, int j);
// The head's trust plus 1, 2, 4 ... for each other live head of its stave and value in a chord
// with it; 0 for a semibreve.
int dodgyNoteBonus(const note* notes, const int32_t* count, int i, const stave* staves,
                   int nStaves, int first);
// The clustered average of n samples (tolerance 2) in units of the stave's tolerance.
int getBlockLength(const int* values, int n);
// Removes own-reader heads of the group that lie off the stave without a stem reaching it, that
// stand beside or under other heads, or that duplicate another head at one place.
void sortoutNotes2(note* notes, int32_t* count, const stave* staves, int32_t* nStaves, int first);
