/*
 * Cleans up what was read for a group of staves: drops notes, symbols and marks that clash, marks
 * stray slurs as dropped, gives multirests their numbers and may add a tempo text. The steps work
 * in place on flat arrays; a removal closes the gap, so a loop that removes must step its index
 * back to see the record that moved in. Symbol heights are turned into page coordinates before
 * they are compared with notes. In the general overlap step getObjectCoords gives the boxes,
 * ObjectsOverlap decides, getDodgyofObject weighs (the lower weight tends to stay), and every
 * removal is recorded so that held indices can follow it. The StaveGroup overloads at the end only
 * pass the group's arrays on.
 */
#include "assembly/CleanUp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "assembly/ChordWriter.h"
#include "assembly/GroupObjects.h"
#include "assembly/InstructionTexts.h"
#include "assembly/PendingSteps.h"
#include "reading/NoteChords.h"
#include "reading/NoteLines.h"
#include "reading/NoteStore.h"
#include "records/ReadingGlobals.h"
#include "reading/StaveGeometry.h"
#include "reading/SymbolBonus.h"
#include "reading/SymbolStore.h"
#include "records/ScoreDocument.h"

// Replaces in place the letters that look like digits, so "1O" becomes "10" and "Z4" becomes "24".
// Other characters stay as they are, so the caller must still check that the result is a number.
void LettToNum(char16_t* s) {
  for (; *s; ++s) {
    switch (*s) {
      case u'B': *s = u'8'; break;
      case u'O': case u'o': *s = u'0'; break;
      case u'S': case u's': *s = u'5'; break;
      case u'Z': case u'z': *s = u'2'; break;
      case u'q': *s = u'9'; break;
      default: break;
    }
  }
}

// Copies the text without codes below 32 and from 127 to 159, and ends it with a zero. The write
// position never passes the read position, so dst may be src itself; otherwise dst needs room for
// the whole source and its terminator.
void stripControlCodes(const char16_t* src, char16_t* dst) {
  for (; *src; ++src)
    if (!(*src < 32 || (*src >= 127 && *src <= 159))) *dst++ = *src;
  *dst = 0;
}

namespace {

// Turns a stave number within the group that starts at `first` into an index of the stave array.
// The callers treat a negative result as no such stave and leave the object alone.
int staveOf(const stave* staves, int nStaves, int first, int staveInGroup) {
  return getStavefromGroup(staves, nStaves, first, staveInGroup);
}

// The length of the stem chosen by the head's stem direction and side.
int chosenStem(const note& n) {
  // The result counts stave gaps: callers multiply it by the gap, or by twice the half gap, to get
  // pixels.
  if (n.stemDown) return n.stemRight ? n.stemDownRight : n.stemDownLeft;
  return n.stemRight ? n.stemUpRight : n.stemUpLeft;
}

// This range is used only for the same-time flags; the other steps test their own, different
// ranges of types.
bool restType(int t) { return t >= 64 && t <= 71; }

}  // namespace

// Settles each clash between a symbol of types 69 to 72 and a full-size head on the same stave
// that overlaps it. Normally the symbol goes. The exception is type 69 lying over two crotchet
// heads that look like one misread shape: then both heads go and the symbol stays.
void removeBadCrotchets(note* notes, int32_t* nNotes, symbol* symbols, int32_t* nSymbols,
                        stave* staves, int nStaves, int first) {
  for (int r = 0; r < *nSymbols; ++r) {
    symbol& s = symbols[r];
    if (s.type < 69 || s.type > 72 || s.dodgy > 5 || s.sameTime != 0) continue;
    const int si = staveOf(staves, nStaves, first, s.staveInGroup);
    if (si < 0) continue;
    // SlightShift is a global that depends on the stave, so it must be set before NoteTailX gets
    // it below.
    setSlightShift(staves, si);
    const int yT = GetBSStaveYL(staves, nStaves, si, s.left, s.top, &readScan);
    const int yB = GetBSStaveYL(staves, nStaves, si, s.left, s.bottom, &readScan);
    const int g = calcStaveGapInt(staves, nStaves, si, &readScan);
    for (int i = 0; i < *nNotes; ++i) {
      const note& n = notes[i];
      if (n.staveInGroup != s.staveInGroup || n.dodgy > 5 || n.small) continue;
      // The head spans one gap, lengthened by its stem for values up to 6. With a gap of 20, a top
      // of 100 and a stem of 3, a stem down gives 100 to 180 and a stem up 40 to 120.
      int top = n.top, bottom = n.top + g;
      if (n.value <= 6) {
        const int stem = g * chosenStem(n);
        if (n.stemDown) bottom += stem; else top -= stem;
      }
      const int tail = NoteTailX(notes, i, SlightShift);
      // Either the stem's x lies within the symbol or the head's own width meets it; a stem at the
      // head's edge can hit a symbol that the head misses.
      const bool across = (tail >= s.left && tail <= s.right) || (n.right >= s.left && s.right >= n.left);
      if (!across || bottom < yT || yB < top) continue;
      // Looks for a second crotchet head that overlaps this one sideways, has the opposite stem
      // and lies two line positions away. A stem-down head at position 6 pairs with a stem-up head
      // at 4, and the same pair is found from either side. Heads with a trust of 100 or more are
      // never taken.
      if (s.type == 69 && n.value == kValueCrotchet && n.trust < 100) {
        int partner = -1;
        for (int k = 0; k < *nNotes && partner < 0; ++k) {
          const note& p = notes[k];
          if (k == i || p.staveInGroup != n.staveInGroup || p.value != kValueCrotchet || p.dodgy > 5 ||
              p.trust >= 100 || p.small)
            continue;
          if (p.right < n.left || n.right < p.left || p.stemDown == n.stemDown) continue;
          if (p.linePos == n.linePos + (n.stemDown ? -2 : 2)) partner = k;
        }
        if (partner >= 0) {
          // The higher index goes first, so that the lower one still names the right note. The
          // search for this symbol ends here and the symbol is kept.
          removeNote(notes, nNotes, std::max(i, partner));
          removeNote(notes, nNotes, std::min(i, partner));
          break;
        }
      }
      // After the removal `s` refers to whatever moved into slot r, so the loop over the notes
      // must be left at once; r steps back to look at that symbol next.
      removeSymbol(symbols, nSymbols, r);
      --r;
      break;
    }
  }
}

// Removes the small notes whose box comes within a third of a gap, above or below, of a symbol
// that counts. The symbols themselves are never removed here. The staves of note and symbol are
// not compared, only their page coordinates, so a small note read from a neighbouring stave can go
// too.
void removeSmallNotesOverlappingSymbols(note* notes, int32_t* nNotes, symbol* symbols,
                                        int32_t* nSymbols, stave* staves, int nStaves, int first) {
  for (int r = 0; r < *nSymbols; ++r) {
    const symbol& s = symbols[r];
    // Doubtful symbols, those with a base bonus of 100 or more, and types 48 and 70 to 74 do not
    // push small notes out.
    if (s.dodgy > 5 || s.baseBonus >= 100 || s.type == 48 || (s.type >= 70 && s.type <= 74)) continue;
    const int si = staveOf(staves, nStaves, first, s.staveInGroup);
    if (si < 0) continue;
    const int yT = GetBSStaveYL(staves, nStaves, si, s.left, s.top, &readScan);
    const int yB = GetBSStaveYL(staves, nStaves, si, s.left, s.bottom, &readScan);
    const int third = calcStaveGapInt(staves, nStaves, si, &readScan) / 3;
    for (int i = 0; i < *nNotes; ++i) {
      const note& n = notes[i];
      if (n.dodgy > 5 || n.trust >= 100 || !n.small) continue;
      if (n.top <= yB + third && n.bottom >= yT - third && n.left <= s.right && n.right >= s.left) {
        removeNote(notes, nNotes, i);
        --i;
      }
    }
  }
}

namespace {

// The box of a head's chosen stem, false when the stem is shorter than MinTailLen.
bool stemBox(const note& n, const stave* staves, int nStaves, int si, int& x0, int& x1, int& y0,
             int& y1) {
  // The caller must have set SlightShift for this stave, since the width and place of the box
  // depend on it.
  const stave& st = staves[si];
  // On tablature the box is as wide as the head and runs from the first to the last line, and the
  // stem lengths are not looked at.
  if (st.kind == kStaveTablature) {
    x0 = n.left;
    x1 = n.right;
    y0 = st.top + GetStaveYL(staves, si, 0, n.left, &readScan);
    y1 = st.top + GetStaveYL(staves, si, st.lines - 1, n.left, &readScan);
    return true;
  }
  const int L = chosenStem(n);
  if (L < MinTailLen) return false;
  const double h = calcStaveGapDbl(staves, nStaves, si, &readScan) / 2;
  const int g = calcStaveGapInt(staves, nStaves, si, &readScan);
  const int s = SlightShift;
  const uint16_t info = n.stemDown ? (n.stemRight ? n.stemDownRightInfo : n.stemDownLeftInfo)
                                   : (n.stemRight ? n.stemUpRightInfo : n.stemUpLeftInfo);
  // The low byte of the stem's info is its distance inwards from a point s * Tailstart outside the
  // head's edge. The box reaches s to each side of the stem, so a distance equal to s * Tailstart
  // puts its centre exactly on the edge.
  const int pos = info & 0xFF;
  x0 = n.stemRight ? n.right + s * Tailstart - pos - s : n.left + pos - s * Tailstart - s;
  x1 = x0 + 2 * s;
  // The stem reaches its length plus half a gap, rounded down only at the end so that a fractional
  // gap counts. A gap of 20.5 and a length of 3 give 61.5 + 10.25, so 71. The box starts at the
  // head's edge and leaves the head itself out.
  const int reach = int(std::floor(L * 2 * h + h));
  if (n.stemDown) {
    y0 = n.top + g;
    y1 = n.top + g + reach;
  } else {
    y0 = n.top - reach;
    y1 = n.top;
  }
  return true;
}

// A length below MinTailLen counts as no stem.
bool anyStem(int a, int b) { return a >= MinTailLen || b >= MinTailLen; }

// A head's extent from its top down one gap, lengthened by its chosen stem.
void headExtent(const note& n, int w, int& top, int& bottom) {
  top = n.top;
  bottom = n.top + n.gap;
  const int L = chosenStem(n);
  if (L < MinTailLen) return;
  // w is half a gap, so this adds the stem's length and half a gap more: w = 10 and L = 3 give 70.
  if (n.stemDown) bottom += w * (2 * L + 1); else top -= w * (2 * L + 1);
}

// The head read from the stave of `own` belongs to the stave of `other` when its extent lies
// wholly beyond its own stave towards the other and reaches it.
bool foreign(const note& n, int w, const stave& own, const stave& other, bool otherBelow) {
  int top, bottom;
  headExtent(n, w, top, bottom);
  // Example: with the own stave's bottom at 300 and the other's top at 360, a head with top 310,
  // gap 20 and a stem down of 3 spans 310 to 400. It starts below 300 and reaches 360, so it is
  // foreign.
  if (otherBelow) return top > own.bottom && bottom >= other.top;
  return bottom < own.top && top <= other.bottom;
}

}  // namespace

// Finds a head that was read twice, once from each of two neighbouring staves, and keeps one
// reading. Two heads are taken as the same when tops and lefts differ by at most half a gap and
// both or neither have a value up to 6. The tests are tried in turn: the extent (only with
// `flag`), the smaller ledger step, then the stem directions. When none decides, both stay.
void removeDoubleNotes(note* notes, int32_t* nNotes, stave* staves, int nStaves, int first,
                       bool flag) {
  auto stOf = [&](const note& n) { return staveOf(staves, nStaves, first, n.staveInGroup); };
  // Heads that fail this are neither removed nor used as a reason to remove another. That covers
  // heads with a trust of 100 or more and those that NoteLineWithinStave accepts for their own
  // stave.
  auto qualifies = [&](const note& n) {
    const int si = stOf(n);
    return si >= 0 && staves[si].kind == kStaveNormal && n.dodgy <= 5 && n.trust < 100 &&
           !NoteLineWithinStave(n.linePos, staves[si].lines);
  };
  for (int a = 0; a < *nNotes; ++a) {
    bool again = true;
    while (again && a < *nNotes) {
      again = false;
      // Tested again on every round, because after a removal index a names a different note.
      if (!qualifies(notes[a])) break;
      for (int b = 0; b < *nNotes; ++b) {
        if (b == a || !qualifies(notes[b])) continue;
        const note& A = notes[a];
        const note& B = notes[b];
        if (std::abs(A.staveInGroup - B.staveInGroup) != 1) continue;
        if ((A.value <= 6) != (B.value <= 6)) continue;
        const int w = A.gap / 2;
        if (std::abs(A.top - B.top) > w || std::abs(A.left - B.left) > w) continue;
        const bool bBelow = B.staveInGroup > A.staveInGroup;
        int remove = -1;  // 0 A, 1 B, 2 both stay
        if (flag && A.value <= 6) {
          const stave& sa = staves[stOf(A)];
          const stave& sb = staves[stOf(B)];
          const bool fa = foreign(A, w, sa, sb, bBelow), fb = foreign(B, w, sb, sa, !bBelow);
          // The value 2 switches off the later tests, which run only while `remove` is negative,
          // and matches neither removal below.
          if (fa && fb) remove = 2;
          else if (fa) remove = 0;
          else if (fb) remove = 1;
        }
        // The reading with the larger ledger step goes: with 3 for A and 1 for B, A is removed.
        if (remove < 0 && A.ledgerStep != B.ledgerStep) remove = A.ledgerStep > B.ledgerStep ? 0 : 1;
        if (remove < 0) {
          // A stem pointing only towards the other stave.
          const note& upper = bBelow ? A : B;
          const note& lower = bBelow ? B : A;
          const bool upperTowards = anyStem(upper.stemDownLeft, upper.stemDownRight) &&
                                    !anyStem(upper.stemUpLeft, upper.stemUpRight);
          const bool lowerTowards = anyStem(lower.stemUpLeft, lower.stemUpRight) &&
                                    !anyStem(lower.stemDownLeft, lower.stemDownRight);
          const bool aTowards = bBelow ? upperTowards : lowerTowards;
          const bool bTowards = bBelow ? lowerTowards : upperTowards;
          // Decides only when exactly one of the two heads points towards the other stave; that
          // head is the one to go.
          if (aTowards != bTowards) remove = aTowards ? 0 : 1;
        }
        if (remove == 0) {
          // A and B refer into the array that has just shifted, so the inner loop is left and
          // starts again from the first note for the new record at a.
          removeNote(notes, nNotes, a);
          again = true;  // the note that took A's place
          break;
        }
        if (remove == 1) {
          removeNote(notes, nNotes, b);
          // When B lay before A, A itself has moved down by one. Stepping b back lets the loop see
          // the note that took B's place.
          if (b < a) --a;
          --b;
        }
      }
    }
  }
}

// Removes a barline that is really made of note stems. The stave's height is split into 16 slots,
// each stem touching the line fills the slots it covers, and the symbol goes when at least 8 are
// filled. Stems of several notes add up, but a slot covered twice counts once. Notes are only
// read.
void removeBarlineNoteOverlaps(note* notes, int32_t* nNotes, symbol* symbols, int32_t* nSymbols,
                               stave* staves, int nStaves, int first) {
  for (int r = 0; r < *nSymbols; ++r) {
    const symbol& s = symbols[r];
    const int si = staveOf(staves, nStaves, first, s.staveInGroup);
    if (si < 0) continue;
    const stave& st = staves[si];
    // On a stave of one line any marked symbol is tested as well, whatever its type.
    if (!(s.type == kSymSingleBarline || (st.lines == 1 && s.marked))) continue;
    setSlightShift(staves, si);
    const int yT = st.top + GetStaveYL(staves, si, 0, s.left, &readScan);
    const int yB = st.top + GetStaveYL(staves, si, st.lines - 1, s.left, &readScan);
    // On a one-line stave yT equals yB, so the height is raised to 1 to avoid dividing by zero. A
    // single stem crossing the line then fills all 16 slots.
    const int H = std::max(1, yB - yT);
    bool slots[16] = {};
    for (int i = 0; i < *nNotes; ++i) {
      const note& n = notes[i];
      if (n.staveInGroup != s.staveInGroup || n.dodgy > 5 || n.trust >= 100 || n.small) continue;
      if (!(n.value < 7 || n.value == kValueStemAccepted)) continue;
      // A minim counts only when its dodgy value is below -2.
      if (n.value == kValueMinim && n.dodgy >= -2) continue;
      int x0, x1, y0, y1;
      if (!stemBox(n, staves, nStaves, si, x0, x1, y0, y1)) continue;
      if (!(y0 < yB && yT < y1 && x0 <= s.right + SlightShift && x1 >= s.left - SlightShift)) continue;
      // With yT = 100 and H = 80, a stem from 130 to 170 fills slots 6 to 14, nine in all, and is
      // enough by itself; one from 110 to 140 fills 2 to 8, seven, and is not.
      const int from = std::clamp((y0 - yT) * 16 / H, 0, 15), to = std::clamp((y1 - yT) * 16 / H, 0, 15);
      for (int k = from; k <= to; ++k) slots[k] = true;
    }
    if (std::count(slots, slots + 16, true) > 7) {
      removeSymbol(symbols, nSymbols, r);
      --r;
    }
  }
}

// --- General overlaps ------------------------------------------------------------------------

namespace {

// Stands in all four coordinates when an object has no box; callers test the four together.
constexpr int kNoBox = -65536;

// The pair table of removeObjectOverlaps uses these numbers directly, and ObjectsOverlap relies on
// head, stem and note being consecutive.
enum : int { kObjSymbol = 1, kObjHead = 2, kObjStem = 3, kObjNoteOnly = 4, kObjDots = 5, kObjMark = 6 };

// The clamp keeps a count outside the array's size from leading a walk past the marks.
int markCount(const note& n) { return std::clamp<int>(n.nAppend, 0, kMaxAppenditures); }

// The owner and slot of every mark of a note array, in mark order, while the overlap rule runs:
// the rule asks for marks by number many times over, and a walk over the notes each time made
// it quadratic. Rebuilt after every removal; only used for the array it was made from.
struct MarkDirectory {
  const note* notes = nullptr;
  int nNotes = 0;
  std::vector<int> owner, slot;
  void rebuild(const note* n, int count) {
    notes = n;
    nNotes = count;
    owner.clear();
    slot.clear();
    for (int i = 0; i < count; ++i)
      for (int m = 0; m < std::clamp<int>(n[i].nAppend, 0, kMaxAppenditures); ++m) {
        owner.push_back(i);
        slot.push_back(m);
      }
  }
  // Only the array and the number of notes are compared, so the loss of a mark, which leaves both
  // the same, goes unnoticed. That is why the rebuild after each removal cannot be left out.
  bool covers(const note* n, int count) const { return n == notes && count == nNotes; }
};
// Points to a local of removeObjectOverlaps while that runs, and is null otherwise. Being per
// thread, it lets several threads run the step on their own arrays.
thread_local MarkDirectory* activeMarks = nullptr;

// The note and slot of the mark numbered `index` across all notes; false when there is none.
bool markAt(const note* notes, int nNotes, int index, int& noteIndex, int& slot) {
  if (activeMarks && activeMarks->covers(notes, nNotes)) {
    if (index < 0 || index >= int(activeMarks->owner.size())) return false;
    noteIndex = activeMarks->owner[size_t(index)];
    slot = activeMarks->slot[size_t(index)];
    return true;
  }
  // Without a directory the notes are walked, taking off each one's marks. With 2, 0 and 3 marks
  // on three notes, index 3 becomes 1 at the third note, so it is slot 1 there. A negative index
  // stops at the first note and gives false.
  for (int i = 0; i < nNotes; ++i) {
    const int c = markCount(notes[i]);
    if (index < c) {
      noteIndex = i;
      slot = index;
      return index >= 0;
    }
    index -= c;
  }
  return false;
}

// The number of the note's first mark, which is the count of all marks on the notes before it.
int markBase(const note* notes, int noteIndex) {
  int base = 0;
  for (int i = 0; i < noteIndex; ++i) base += markCount(notes[i]);
  return base;
}

bool isKeySig(int t) { return t == kSymKeyFlats || t == kSymKeySharps; }
bool isClef(int t) { return t >= 1 && t <= 8; }

}  // namespace

// Heads, stems and dots all run over the notes, one per note, even where a note has no stem or no
// dots; such objects simply get no box later.
int getNumofObjects(const note* notes, const int32_t* nNotes, const int32_t* nSymbols, int kind) {
  if (kind == kObjSymbol) return *nSymbols;
  if (kind == kObjMark) {
    if (activeMarks && activeMarks->covers(notes, *nNotes)) return int(activeMarks->owner.size());
    int n = 0;
    for (int i = 0; i < *nNotes; ++i) n += markCount(notes[i]);
    return n;
  }
  return *nNotes;
}

// A mark takes the stave of the note that owns it. A mark that does not exist gives -100, too far
// from a real stave number to pass compatibleStaves.
int getStaveNum(const note* notes, int nNotes, const symbol* symbols, int kind, int index) {
  if (kind == kObjSymbol) return symbols[index].staveInGroup;
  if (kind == kObjMark) {
    int n, m;
    return markAt(notes, nNotes, index, n, m) ? notes[n].staveInGroup : -100;
  }
  return notes[index].staveInGroup;
}

// Objects can compete only on the same stave or on neighbouring ones.
bool compatibleStaves(const note* notes, int nNotes, const symbol* symbols, int kindA, int indexA,
                      int kindB, int indexB) {
  return std::abs(getStaveNum(notes, nNotes, symbols, kindA, indexA) -
                  getStaveNum(notes, nNotes, symbols, kindB, indexB)) <= 1;
}

// Gives the object's box in page coordinates. All four values stay kNoBox when the stave or mark
// is not found, the stem is too short, there are no dots, or the kind is kObjNoteOnly. For heads,
// stems and dots it also sets the global SlightShift to the note's stave.
void getObjectCoords(const note* notes, int nNotes, const symbol* symbols, const stave* staves,
                     int nStaves, int first, int kind, int index, int& x0, int& x1, int& y0, int& y1) {
  x0 = x1 = y0 = y1 = kNoBox;
  if (kind == kObjSymbol) {
    const symbol& s = symbols[index];
    const int si = staveOf(staves, nStaves, first, s.staveInGroup);
    if (si < 0) return;
    x0 = s.left;
    x1 = s.right;
    y0 = GetBSStaveYL(const_cast<stave*>(staves), nStaves, si, s.left, s.top, &readScan);
    y1 = GetBSStaveYL(const_cast<stave*>(staves), nStaves, si, s.left, s.bottom, &readScan);
    return;
  }
  int noteIndex = index, slot = 0;
  if (kind == kObjMark && !markAt(notes, nNotes, index, noteIndex, slot)) return;
  const note& n = notes[noteIndex];
  if (kind == kObjMark) {
    const appenditure& a = n.appenditures[slot];
    x0 = a.left, x1 = a.right, y0 = a.top, y1 = a.bottom;
    return;
  }
  const int si = staveOf(staves, nStaves, first, n.staveInGroup);
  if (si < 0 || kind == kObjNoteOnly) return;
  setSlightShift(staves, si);
  const int sh = SlightShift;
  const int g = calcStaveGapInt(staves, nStaves, si, &readScan);
  if (kind == kObjHead) {
    // Heads are narrowed so that a slight touch at the side is no overlap. With a shift of 2, a
    // head of value up to 6 from 100 to 124 becomes 104 to 120.
    const int in = n.value <= 6 ? 2 * sh : n.value == 7 ? sh : 0;
    x0 = n.left + in, x1 = n.right - in, y0 = n.top, y1 = n.top + g;
  } else if (kind == kObjStem) {
    int a, b, c, d;
    if (stemBox(n, staves, nStaves, si, a, b, c, d)) x0 = a, x1 = b, y0 = c, y1 = d;
  } else if (kind == kObjDots && n.dots > 0) {
    // Each dot is given one gap of width to the right of the head, so two dots with a gap of 20
    // and the head ending at 120 cover 120 to 160.
    x0 = n.right, x1 = n.right + g * n.dots, y0 = n.top + sh, y1 = n.top + g - sh;
  }
}

// The weight an object brings to a clash; the lower it is, the better its chance to stay. Objects
// already rejected (dodgy above 5) get 65536, the fixed strong ones large negative values, and the
// rest their dodgy value less a bonus from their surroundings.
int getDodgyofObject(const note* notes, const int32_t* nNotes, const symbol* symbols,
                     const int32_t* nSymbols, const stave* staves, int nStaves, int first, int kind,
                     int index) {
  switch (kind) {
    case kObjSymbol: {
      const symbol& s = symbols[index];
      if (s.dodgy > 5) return 65536;
      if (isKeySig(s.type)) return -65536;
      if (isClef(s.type)) {
        // A clef counts as certain only when it starts within one stave height of the stave's left
        // end; clefs further on are weighed like ordinary symbols.
        const int si = staveOf(staves, nStaves, first, s.staveInGroup);
        if (si >= 0 && s.left <= staves[si].left + (staves[si].bottom - staves[si].top)) return -65536;
      }
      if (s.type >= 70 && s.type <= 74) return 5;
      return s.dodgy - dodgySymbBonus(symbols, *nSymbols, index);
    }
    case kObjHead: {
      const note& n = notes[index];
      if (n.dodgy > 5) return 65536;
      if (n.dodgy == -4096) return -65536;
      return n.dodgy - dodgyNoteBonus(notes, nNotes, index, staves, nStaves, first);
    }
    case kObjStem:
      // Below every other fixed weight, so a symbol crossing a stem is normally the one to lose.
      return -131072;
    case kObjNoteOnly:
    case kObjDots:
      return -65536;
    default: {
      int n, m;
      if (!markAt(notes, *nNotes, index, n, m)) return 0;
      const appenditure& a = notes[n].appenditures[m];
      // The sideways distance from head to mark, so of two clashing marks the one nearer its own
      // head is stronger. For a head from 100 to 120, a mark starting at 125 gives 5 and one
      // ending at 90 gives 10.
      const int gapX = a.left > notes[n].left ? a.left - notes[n].right : notes[n].left - a.right;
      return gapX - 32768;
    }
  }
}

// Tells whether two objects really compete for the same place. The rules on kinds and types come
// first and can only say no; the boxes are worked out and compared only when none of them applies.
bool ObjectsOverlap(const note* notes, int nNotes, const symbol* symbols, const stave* staves,
                    int nStaves, int first, int kindA, int indexA, int kindB, int indexB) {
  const int kinds[2] = {kindA, kindB};
  const int idx[2] = {indexA, indexB};
  int owner[2] = {-1, -1};
  for (int k = 0; k < 2; ++k) {
    if (kinds[k] == kObjSymbol) continue;
    int slot = 0;
    owner[k] = idx[k];
    if (kinds[k] == kObjMark && !markAt(notes, nNotes, idx[k], owner[k], slot)) return false;
  }
  // 1. Engine records.
  for (int k = 0; k < 2; ++k) {
    if (kinds[k] == kObjSymbol ? symbols[idx[k]].baseBonus >= 100 : notes[owner[k]].trust > 99)
      return false;
  }
  for (int k = 0; k < 2; ++k) {
    if (kinds[k] != kObjSymbol) continue;
    const symbol& s = symbols[idx[k]];
    // 2. Time-signature digits that are sure.
    if (s.type >= kSymTimeDigit0 && s.type <= kSymTimeDigit9 && s.dodgy <= -64) return false;
    // 3. Barlines.
    if (isBarline(s.type)) return false;
  }
  for (int k = 0; k < 2; ++k) {
    const int o = 1 - k;
    // 4. Minim and longer rests against heads of crotchets and shorter.
    if (kinds[k] == kObjSymbol && symbols[idx[k]].type >= 70 && symbols[idx[k]].type <= 74 &&
        kinds[o] == kObjHead && notes[idx[o]].value <= 5)
      return false;
    // 5. Clefs only against clefs.
    if (kinds[k] == kObjSymbol && isClef(symbols[idx[k]].type) &&
        !(kinds[o] == kObjSymbol && isClef(symbols[idx[o]].type)))
      return false;
  }
  // 6. Heads, stems and notes against one another.
  if (kindA >= kObjHead && kindA <= kObjNoteOnly && kindB >= kObjHead && kindB <= kObjNoteOnly)
    return false;
  // 7. Digits of different rows.
  if (kindA == kObjSymbol && kindB == kObjSymbol) {
    const symbol& a = symbols[indexA];
    const symbol& b = symbols[indexB];
    if (a.type >= kSymTimeDigit0 && a.type <= kSymTimeDigit9 && b.type >= kSymTimeDigit0 &&
        b.type <= kSymTimeDigit9 && a.top != b.top)
      return false;
  }
  // 8. Marks of heads side by side on one stave.
  if (kindA == kObjMark && kindB == kObjMark) {
    const note& a = notes[owner[0]];
    const note& b = notes[owner[1]];
    if (a.staveInGroup == b.staveInGroup && a.left < b.right && b.left < a.right) return false;
  }
  int ax0, ax1, ay0, ay1, bx0, bx1, by0, by1;
  getObjectCoords(notes, nNotes, symbols, staves, nStaves, first, kindA, indexA, ax0, ax1, ay0, ay1);
  getObjectCoords(notes, nNotes, symbols, staves, nStaves, first, kindB, indexB, bx0, bx1, by0, by1);
  if (ax0 == kNoBox && ax1 == kNoBox && ay0 == kNoBox && ay1 == kNoBox) return false;
  if (bx0 == kNoBox && bx1 == kNoBox && by0 == kNoBox && by1 == kNoBox) return false;
  // 9. A head against a mark: the head's centre must lie within the mark.
  for (int k = 0; k < 2; ++k) {
    if (kinds[k] != kObjHead || kinds[1 - k] != kObjMark) continue;
    // Example: a head with its centre at 110 and a mark from 112 to 130 may have meeting boxes,
    // yet they do not count as overlapping.
    const int centre = k == 0 ? (ax0 + ax1) / 2 : (bx0 + bx1) / 2;
    const int mx0 = k == 0 ? bx0 : ax0, mx1 = k == 0 ? bx1 : ax1;
    if (centre < mx0 || centre > mx1) return false;
  }
  // Strict on all sides: boxes that only share an edge, such as 100 to 120 and 120 to 140, do not
  // overlap.
  return ax0 < bx1 && bx0 < ax1 && ay0 < by1 && by0 < ay1;
}

namespace {

// What a removal took out of each array: symbols, notes and the marks numbered across notes.
struct Removal {
  // The defaults mean that nothing was taken from that array. A removed note fills in both the
  // note and the mark fields, since its marks leave the mark numbering with it.
  int symbol = -1;
  int noteIndex = -1;
  int markFrom = -1, markCount = 0;
};

// Moves an index past a removal; false when the object itself went.
bool follow(const Removal& r, int kind, int& index) {
  if (kind == kObjSymbol) {
    if (r.symbol < 0) return true;
    if (index == r.symbol) return false;
    if (index > r.symbol) --index;
    return true;
  }
  if (kind == kObjMark) {
    if (r.markCount <= 0) return true;
    // With marks 4 to 6 removed, index 2 stays, 5 is gone and 8 becomes 5.
    if (index >= r.markFrom && index < r.markFrom + r.markCount) return false;
    if (index >= r.markFrom + r.markCount) index -= r.markCount;
    return true;
  }
  if (r.noteIndex < 0) return true;
  if (index == r.noteIndex) return false;
  if (index > r.noteIndex) --index;
  return true;
}

// Removes the key signatures that followed a removed clef or type 56 symbol on its stave, up to
// the next such symbol to the right. Each index is recorded as it was at the moment of that
// removal, so the list must be followed in order.
void dropKeySignaturesAfter(symbol* symbols, int32_t* nSymbols, const symbol& removed,
                            std::vector<Removal>& done) {
  int nextLeft = INT_MAX;
  for (int i = 0; i < *nSymbols; ++i) {
    const symbol& q = symbols[i];
    if (q.staveInGroup == removed.staveInGroup && (isClef(q.type) || q.type == 56) &&
        q.left > removed.left)
      nextLeft = std::min<int>(nextLeft, q.left);
  }
  for (int i = 0; i < *nSymbols; ++i) {
    const symbol& q = symbols[i];
    if (q.staveInGroup == removed.staveInGroup && isKeySig(q.type) && q.left > removed.left &&
        q.right < nextLeft) {
      Removal r;
      r.symbol = i;
      removeSymbol(symbols, nSymbols, i);
      done.push_back(r);
      --i;
    }
  }
}

}  // namespace

bool removeObject(note* notes, int32_t* nNotes, symbol* symbols, int32_t* nSymbols, int kind,
                  int index, std::vector<Removal>* done);

namespace {

// Which records of one array are still there, over the numbers they had when a pass began:
// turns a record's number into its present index and back in logarithmic time.
class LiveRecords {
 public:
  // A binary indexed tree with a one for each record still there. Each node hands its finished sum
  // to its parent, so building takes linear time; step_ ends as the largest power of two not above
  // n, or 1 when n is 0.
  explicit LiveRecords(int n) : tree_(size_t(n) + 1, 0), n_(n) {
    for (int i = 1; i <= n; ++i) {
      tree_[i] += 1;
      const int j = i + (i & -i);
      if (j <= n) tree_[j] += tree_[i];
    }
    for (step_ = 1; step_ * 2 <= n; step_ *= 2) {}
  }
  // The present index of the record first numbered `id` (which must still be there).
  int indexOf(int id) const {
    // Counts the records still there with a smaller number. With five records and 1 and 2 dropped,
    // record 4 is now at index 2.
    int sum = 0;
    for (int i = id; i > 0; i -= i & -i) sum += tree_[i];
    return sum;
  }
  // The number of the record now at `index`.
  int idAt(int index) const {
    // Goes down the tree to the furthest position with no more than `index` live records before
    // it. Taking equal sums as well steps over dropped records: in the same example index 1 gives
    // record 3 and index 2 gives record 4.
    int pos = 0, left = index;
    for (int step = step_; step > 0; step /= 2) {
      if (pos + step <= n_ && tree_[pos + step] <= left) {
        pos += step;
        left -= tree_[pos];
      }
    }
    return pos;
  }
  // Must be called once at most for a record, or the counts go wrong for all that follow. The tree
  // counts from 1, hence id + 1.
  void drop(int id) {
    for (int i = id + 1; i <= n_; i += i & -i) --tree_[i];
  }

 private:
  std::vector<int> tree_;
  int n_;
  int step_ = 1;
};

// The boxes of one kind of object, sorted by their left x, answering which boxes overlap a given
// x range; a maximum tree over the right x skips the boxes that end too early.
class BoxSweep {
 public:
  // All boxes must be added before build; after that only drop and overlapping are meant to be
  // called.
  void add(int id, int x0, int x1, int y0, int y1) { boxes_.push_back({x0, x1, y0, y1, id}); }
  void build(int ids) {
    std::sort(boxes_.begin(), boxes_.end(),
              [](const Box& a, const Box& b) { return a.x0 != b.x0 ? a.x0 < b.x0 : a.id < b.id; });
    leaves_ = 1;
    while (leaves_ < int(boxes_.size())) leaves_ *= 2;
    // Leaves beyond the last box keep INT_MIN, so no search goes into them.
    maxRight_.assign(size_t(2 * leaves_), INT_MIN);
    // `ids` counts all objects, also those without a box; these keep place -1, and drop then does
    // nothing for them.
    place_.assign(size_t(ids), -1);
    for (size_t p = 0; p < boxes_.size(); ++p) {
      maxRight_[leaves_ + p] = boxes_[p].x1;
      place_[boxes_[p].id] = int(p);
    }
    for (int i = leaves_ - 1; i > 0; --i) maxRight_[i] = std::max(maxRight_[2 * i], maxRight_[2 * i + 1]);
  }
  void drop(int id) {
    if (id < 0 || id >= int(place_.size()) || place_[id] < 0) return;
    int i = leaves_ + place_[id];
    // The box stays in the sorted list, but its right end is now too small for any query, and the
    // maxima above it are worked out again up to the root.
    maxRight_[i] = INT_MIN;
    for (i /= 2; i > 0; i /= 2) maxRight_[i] = std::max(maxRight_[2 * i], maxRight_[2 * i + 1]);
  }
  // The numbers of the boxes that overlap the given one strictly, in number order.
  void overlapping(int left, int right, int top, int bottom, std::vector<int>& out) const {
    out.clear();
    // A box starting at or beyond `right` cannot overlap strictly, and since the boxes are sorted
    // by left x, all candidates lie before `end`.
    const auto end = std::lower_bound(boxes_.begin(), boxes_.end(), right,
                                      [](const Box& b, int x) { return b.x0 < x; });
    collect(1, 0, leaves_, int(end - boxes_.begin()), left, top, bottom, out);
    std::sort(out.begin(), out.end());
  }

 private:
  struct Box {
    int x0, x1, y0, y1, id;
  };
  void collect(int node, int from, int to, int end, int left, int top, int bottom,
               std::vector<int>& out) const {
    // Skips a subtree that starts past the candidates or whose boxes all end at or before `left`.
    // It also keeps the leaf below from reading past the last box, as `end` is never larger than
    // their number.
    if (from >= end || maxRight_[node] <= left) return;
    if (to - from == 1) {
      if (boxes_[from].y0 < bottom && top < boxes_[from].y1) out.push_back(boxes_[from].id);
      return;
    }
    const int mid = (from + to) / 2;
    collect(2 * node, from, mid, end, left, top, bottom, out);
    collect(2 * node + 1, mid, to, end, left, top, bottom, out);
  }
  std::vector<Box> boxes_;
  std::vector<int> maxRight_, place_;
  int leaves_ = 1;
};

// The array an object kind's indices run over: symbols, notes or marks.
enum Space { kSpaceSymbols, kSpaceNotes, kSpaceMarks };
// Heads, stems and dots share the numbers of the notes, so one removed note takes all of them out.
Space spaceOf(int kind) {
  return kind == kObjSymbol ? kSpaceSymbols : kind == kObjMark ? kSpaceMarks : kSpaceNotes;
}

// Every object of kind J with its box, for one pair of kinds of the overlap rule. Objects stay
// known by the number they had when the pair began while the removals shift the arrays.
struct Competitors {
  Space space;
  LiveRecords live;
  BoxSweep sweep;
  // The boxes are taken once, when the pair begins. That is enough because removals shift indices
  // but do not move the objects that remain.
  Competitors(const stave* staves, int nStaves, const note* notes, int nNotes,
              const symbol* symbols, int first, int kind, int count)
      : space(spaceOf(kind)), live(count) {
    if (kind == kObjMark) {
      // Marks are numbered here in the same order as markAt does it, without a lookup for each.
      int id = 0;
      for (int i = 0; i < nNotes; ++i)
        for (int m = 0; m < markCount(notes[i]); ++m, ++id)
          sweep.add(id, notes[i].appenditures[m].left, notes[i].appenditures[m].right,
                    notes[i].appenditures[m].top, notes[i].appenditures[m].bottom);
    } else {
      for (int id = 0; id < count; ++id) {
        int x0, x1, y0, y1;
        getObjectCoords(notes, nNotes, symbols, staves, nStaves, first, kind, id, x0, x1, y0, y1);
        // An object without a box is left out of the sweep but still counts in `live`, so the
        // indices of the others come out right.
        if (!(x0 == kNoBox && x1 == kNoBox && y0 == kNoBox && y1 == kNoBox)) sweep.add(id, x0, x1, y0, y1);
      }
    }
    sweep.build(count);
  }
  void dropAt(int index) {
    // The index must be turned into the number before the record is dropped, since the drop
    // changes that relation.
    const int id = live.idAt(index);
    live.drop(id);
    sweep.drop(id);
  }
  // Follows one removal in the arrays.
  void follow(const Removal& r) {
    if (space == kSpaceSymbols && r.symbol >= 0) dropAt(r.symbol);
    if (space == kSpaceNotes && r.noteIndex >= 0) dropAt(r.noteIndex);
    if (space == kSpaceMarks)
      for (int k = 0; k < r.markCount; ++k) dropAt(r.markFrom);
  }
};

}  // namespace

// Goes through the pairs of kinds in a fixed order. Each object of the first kind is weighed
// against the mean of all objects of the second kind that overlap it: if it is lighter, they go,
// otherwise it goes itself, also on a tie. Earlier pairs change what later ones see, so the order
// of the table matters.
void removeObjectOverlaps(stave* staves, int nStaves, note* notes, int32_t* nNotes,
                          symbol* symbols, int32_t* nSymbols, int first) {
  static const int kPairs[8][2] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 6}, {2, 6}, {4, 6}, {6, 6}};
  struct Competitor {
    int index;
    int dodgy;
  };
  std::vector<int> near;
  MarkDirectory marks;
  marks.rebuild(notes, *nNotes);
  activeMarks = &marks;
  for (const auto& pair : kPairs) {
    const int I = pair[0], J = pair[1];
    // Only objects whose boxes overlap can compete at all: the sweep finds them, and the full
    // test decides as for every pair.
    Competitors others(staves, nStaves, notes, *nNotes, symbols, first, J,
                       getNumofObjects(notes, nNotes, nSymbols, J));
    // The count is read anew on each turn, because removals inside the loop shrink the arrays.
    for (int m = 0; m < getNumofObjects(notes, nNotes, nSymbols, I); ++m) {
      int mx0, mx1, my0, my1;
      getObjectCoords(notes, *nNotes, symbols, staves, nStaves, first, I, m, mx0, mx1, my0, my1);
      if (mx0 == kNoBox && mx1 == kNoBox && my0 == kNoBox && my1 == kNoBox) continue;
      others.sweep.overlapping(mx0, mx1, my0, my1, near);
      std::vector<Competitor> list;
      for (const int id : near) {
        // The sweep answers with numbers from the start of the pair; all other functions want the
        // present index.
        const int n = others.live.indexOf(id);
        if (I == J && n == m) continue;
        if (!compatibleStaves(notes, *nNotes, symbols, I, m, J, n)) continue;
        if (!ObjectsOverlap(notes, *nNotes, symbols, staves, nStaves, first, I, m, J, n)) continue;
        list.push_back({n, getDodgyofObject(notes, nNotes, symbols, nSymbols, staves, nStaves, first, J, n)});
      }
      if (list.empty()) continue;
      // Weights go down to -131072, so with enough competitors the sum could leave the range of an
      // int.
      long long sum = 0;
      for (const Competitor& c : list) sum += c.dodgy;
      const int mean = int(sum / (long long)list.size());
      const int D = getDodgyofObject(notes, nNotes, symbols, nSymbols, staves, nStaves, first, I, m);
      // Key signatures and barlines never lose a clash themselves; a key signature can still go
      // together with its clef inside removeObject.
      const auto stays = [&](int kind, int index) {
        return kind == kObjSymbol && (isKeySig(symbols[index].type) || isBarline(symbols[index].type));
      };
      bool mGone = false;
      // Example: weight 2 against -10 and 20 has a mean of 5, so the object stays and both
      // competitors go, even the one that was stronger than it.
      if (D < mean) {
        for (size_t k = 0; k < list.size(); ++k) {
          if (list[k].index < 0) continue;
          // A mark is removed only by another mark. A symbol or head that outweighs a mark leaves
          // it in place.
          if (stays(J, list[k].index) || (J == kObjMark && I != kObjMark)) continue;
          std::vector<Removal> done;
          if (!removeObject(notes, nNotes, symbols, nSymbols, J, list[k].index, &done)) continue;
          marks.rebuild(notes, *nNotes);
          for (const Removal& r : done) {
            others.follow(r);
            // Brings m up to date and also notices when m itself went, as a key signature does
            // when the clef before it is removed.
            if (!follow(r, I, m)) mGone = true;
            // The competitors still waiting are shifted too, and one that has already gone with
            // this removal gets -1 and is passed over.
            for (size_t q = k + 1; q < list.size(); ++q)
              if (list[q].index >= 0 && !follow(r, J, list[q].index)) list[q].index = -1;
          }
        }
      } else if (!stays(I, m)) {
        std::vector<Removal> done;
        if (removeObject(notes, nNotes, symbols, nSymbols, I, m, &done)) {
          marks.rebuild(notes, *nNotes);
          for (const Removal& r : done) others.follow(r);
          mGone = true;
          // Removals beside m itself (key signatures after a clef) that lay before it.
          int before = 0;
          // The first entry of `done` is m itself, so the count starts at the second.
          for (size_t k = 1; k < done.size(); ++k)
            if (done[k].symbol >= 0 && done[k].symbol < m) ++before;
          m -= before;
        }
      }
      // Undoes the loop's step, so that the object now in m's place is not missed.
      if (mGone) --m;
    }
  }
  // The directory is a local and ends with this function, so the pointer must not outlive it.
  activeMarks = nullptr;
}

// Takes out one object and appends to `done` what left each array, in order. A stem cannot be
// removed by itself and gives false, as does an index out of range. For every other kind that runs
// over notes the whole note goes, with its marks.
bool removeObject(note* notes, int32_t* nNotes, symbol* symbols, int32_t* nSymbols, int kind,
                  int index, std::vector<Removal>* done) {
  if (kind == kObjStem) return false;
  Removal r;
  if (kind == kObjSymbol) {
    if (index < 0 || index >= *nSymbols) return false;
    // A copy, because the slot holds another symbol once the array has closed up, and the place
    // and stave are still needed to find the key signatures.
    const symbol removed = symbols[index];
    r.symbol = index;
    removeSymbol(symbols, nSymbols, index);
    done->push_back(r);
    if (isClef(removed.type) || removed.type == 56) dropKeySignaturesAfter(symbols, nSymbols, removed, *done);
    return true;
  }
  if (kind == kObjMark) {
    int n, slot;
    if (!markAt(notes, *nNotes, index, n, slot)) return false;
    note& owner = notes[n];
    const int c = markCount(owner);
    // Closes the gap in the owner's marks; the note itself stays, so only the numbers of the marks
    // change.
    std::copy(owner.appenditures + slot + 1, owner.appenditures + c, owner.appenditures + slot);
    owner.nAppend = int16_t(c - 1);
    r.markFrom = index;
    r.markCount = 1;
    done->push_back(r);
    return true;
  }
  if (index < 0 || index >= *nNotes) return false;
  r.noteIndex = index;
  // The mark range must be worked out before the note goes, as it depends on the note's own marks
  // and place.
  r.markFrom = markBase(notes, index);
  r.markCount = markCount(notes[index]);
  removeNote(notes, nNotes, index);
  done->push_back(r);
  return true;
}

// Gives each multirest still holding 1000 the number printed above it. A text counts when it lies
// within the symbol's width, above its stave but below the previous one, and reads as a whole
// number above 1. The nearest to the symbol's centre wins, and the first one on a tie.
void SetMultirestValues(stave* staves, int nStaves, int first, symbol* symbols, int32_t* nSymbols,
                        text16* texts16, int32_t* nTexts16) {
  for (int r = 0; r < *nSymbols; ++r) {
    symbol& m = symbols[r];
    if (m.type != kSymMultirest || m.value != 1000) continue;
    // Set before anything else is checked, so 10 remains when the stave or a fitting text is not
    // found.
    m.value = 10;
    const int si = staveOf(staves, nStaves, first, m.staveInGroup);
    if (si < 0 || !texts16 || !nTexts16) continue;
    const stave& st = staves[si];
    const int centre = (m.left + m.right) / 2;
    int best = -1, bestDistance = INT_MAX, bestValue = 0;
    for (int t = 0; t < *nTexts16; ++t) {
      const text16& x = texts16[t];
      if (x.left < m.left || x.right > m.right) continue;
      if (x.top >= st.top || (si > 0 && x.top <= staves[si - 1].bottom)) continue;
      // The text's bottom must be less than a quarter inch above the stave: 75 pixels at 300 dpi.
      if (st.top - x.bottom >= readScan.scannedDpi / 4) continue;
      // One unit longer than the text field and filled with zeros, so the copy is terminated even
      // when the field is full. Letters are changed to digits only in this copy.
      char16_t copy[kText16Units + 1] = {};
      std::copy(x.text, x.text + kText16Units, copy);
      LettToNum(copy);
      const char16_t* p = copy;
      while (*p == u' ' || *p == u'\t') ++p;
      if (!*p) continue;
      long value = 0;
      bool digits = true;
      for (; *p && digits; ++p) {
        digits = *p >= u'0' && *p <= u'9';
        // Growth stops once the value reaches 100000, so a long row of digits cannot overflow. Any
        // other character, even a space at the end, makes the text unfit.
        if (digits && value < 100000) value = value * 10 + (*p - u'0');
      }
      if (!digits || value <= 1) continue;
      const int distance = std::abs((x.left + x.right) / 2 - centre);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = t;
        bestValue = int(value);
      }
    }
    if (best >= 0) {
      m.value = bestValue;
      texts16[best].kind = 22;
    }
  }
}

// Marks slurs that lie wholly in the margins set by the texts: at or above the topmost text of
// kind 100, or at or below the lowest of kind 4. With kind 100 centres at 80 and 140 the limit is
// 80, so ends at 60 and 75 drop the slur and ends at 60 and 90 keep it. The slurs stay in the
// array, so their indices hold.
void deleteStrangeSlurs(slurtie* slurs, int32_t* nSlurs, text16* texts16, int32_t* nTexts16,
                        text256* texts256, int32_t* nTexts256) {
  bool haveTitles = false;
  int T = INT_MAX, B = 0;
  auto scan = [&](auto* texts, int32_t* count) {
    if (!texts || !count) return;
    for (int i = 0; i < *count; ++i) {
      const int centre = (texts[i].top + texts[i].bottom) / 2;
      if (texts[i].kind == 100) {
        haveTitles = true;
        T = std::min(T, centre);
      } else if (texts[i].kind == 4) {
        B = std::max(B, centre);
      }
    }
  };
  scan(texts16, nTexts16);
  scan(texts256, nTexts256);
  if (!slurs || !nSlurs) return;
  for (int i = 0; i < *nSlurs; ++i) {
    slurtie& s = slurs[i];
    // Without `haveTitles` the limit T would still be INT_MAX and every slur would count as above
    // it. B is 0 when there is no text of kind 4.
    if ((haveTitles && s.y0 <= T && s.y1 <= T) || (B != 0 && s.y0 >= B && s.y1 >= B))
      s.apex = kSlurDropped;
  }
}

// Flags each rest that shares its width with a head or an earlier rest on the same stave, and
// moves it just past the latest left edge among them. Moves take effect at once, so rests handled
// later see the new places.
void setSymbolSameTimeFlags(symbol* symbols, int32_t* nSymbols, note* notes, int32_t* nNotes) {
  for (int r = 0; r < *nSymbols; ++r) {
    symbol& s = symbols[r];
    if (!restType(s.type)) continue;
    int latest = INT_MIN;
    for (int i = 0; i < *nNotes; ++i) {
      const note& n = notes[i];
      if (n.staveInGroup == s.staveInGroup && n.dodgy <= 5 && n.left < s.right && s.left < n.right)
        latest = std::max<int>(latest, n.left);
    }
    for (int o = 0; o < *nSymbols; ++o) {
      const symbol& q = symbols[o];
      if (o == r || !restType(q.type) || q.staveInGroup != s.staveInGroup || q.dodgy > 5) continue;
      // Only a rest further left counts, or one with a lower index when both start together, so
      // two overlapping rests do not each give way to the other.
      if (q.left > s.left || (q.left == s.left && o > r)) continue;
      if (q.left < s.right && s.left < q.right) latest = std::max<int>(latest, q.left);
    }
    if (latest == INT_MIN) {
      s.restFlag = 0;
      continue;
    }
    s.restFlag = 1;
    // Example: a rest from 100 to 120 over a head starting at 104 moves by 5, to 105 to 125. With
    // the head starting at 95 it moves left instead, to 96. The width is kept.
    const int shift = latest + 1 - s.left;
    s.left = int16_t(s.left + shift);
    s.right = int16_t(s.right + shift);
    if (!g_FromTonquillFormat) s.voice = 0;
  }
}

// Adds one tempo text above the first stave when neither text list has one of kind 8. This happens
// only for the group starting at stave 0 on page 0, where a start page that is not negative takes
// precedence over CurrentPage.
void addDefaultMetronomeMark(stave* staves, int first, int nStaves, note* notes, int nNotes,
                             symbol* symbols, int nSymbols, text16* texts16, int32_t* nTexts16,
                             text256* texts256, int32_t* nTexts256) {
  const int32_t startPage = readStartPage.load();
  const int32_t page = startPage >= 0 ? startPage : CurrentPage;
  if (first != 0 || page != 0 || nStaves <= 0 || !texts16 || !nTexts16) return;
  // A list that already holds 1280 texts gets no more.
  if (*nTexts16 > 1279) return;
  for (int i = 0; i < *nTexts16; ++i)
    if (texts16[i].kind == 8) return;
  if (texts256 && nTexts256)
    for (int i = 0; i < *nTexts256; ++i)
      if (texts256[i].kind == 8) return;
  const stave& st = staves[0];
  const int h = st.bottom - st.top;
  text16& t = texts16[(*nTexts16)++];
  t = {};
  // All sizes follow from the stave height h. With a stave from 300 to 380 starting at x = 100, h
  // is 80 and the text runs from 200 to 240 down and from 180 to 380 across. The top is kept at 1
  // or more for staves near the page's edge.
  t.top = int16_t(std::max(1, st.top - (5 * h) / 4));
  t.bottom = t.anchorY = int16_t(t.top + h / 2);
  t.left = int16_t(st.left + h);
  t.right = int16_t(st.left + (14 * h) / 4);
  t.kind = 8;
  const char16_t made[] = u"~\x08\x04 = 100";
  // The length taken from the array includes the final zero.
  std::copy(made, made + sizeof made / sizeof made[0], t.text);
  // Tied to its note as any tempo text is, and kept as a tempo mark whatever the tempo option.
  TT_Tempo(&t, false, staves, nStaves, notes, nNotes, symbols, nSymbols, first, *nTexts16 - 1, true);
}

// Closes the gap in the stave array and ignores an index out of range. Stave indices above i that
// are held elsewhere are one too high afterwards.
void removeStave(stave* staves, int32_t* nStaves, int i) {
  if (i < 0 || i >= *nStaves) return;
  std::copy(staves + i + 1, staves + *nStaves, staves + i);
  --*nStaves;
}

// --- The group's steps ---------------------------------------------------------------------

void removeDoubleNotes(StaveGroup& g, bool flag) {
  // The note count goes on as a pointer so that removals show in the group itself; the stave count
  // goes by value, since this step does not change it.
  removeDoubleNotes(g.notes, g.nNotes, g.staves, *g.nStaves, g.first, flag);
}
void removeBarlineNoteOverlaps(StaveGroup& g) {
  removeBarlineNoteOverlaps(g.notes, g.nNotes, g.symbols, g.nSymbols, g.staves, *g.nStaves, g.first);
}
void removeBadCrotchets(StaveGroup& g) {
  removeBadCrotchets(g.notes, g.nNotes, g.symbols, g.nSymbols, g.staves, *g.nStaves, g.first);
}
void removeSmallNotesOverlappingSymbols(StaveGroup& g) {
  removeSmallNotesOverlappingSymbols(g.notes, g.nNotes, g.symbols, g.nSymbols, g.staves, *g.nStaves,
                                     g.first);
}
void removeObjectOverlaps(StaveGroup& g) {
  removeObjectOverlaps(g.staves, *g.nStaves, g.notes, g.nNotes, g.symbols, g.nSymbols, g.first);
}
void SetMultirestValues(StaveGroup& g) {
  SetMultirestValues(g.staves, *g.nStaves, g.first, g.symbols, g.nSymbols, g.texts16, g.nTexts16);
}
void deleteStrangeSlurs(StaveGroup& g) {
  deleteStrangeSlurs(g.slurs, g.nSlurs, g.texts16, g.nTexts16, g.texts256, g.nTexts256);
}
void setSymbolSameTimeFlags(StaveGroup& g) { setSymbolSameTimeFlags(g.symbols, g.nSymbols, g.notes, g.nNotes); }
void addDefaultMetronomeMark(StaveGroup& g) {
  // Only the list of short texts can grow here, so its count goes by pointer while those of notes
  // and symbols go by value.
  addDefaultMetronomeMark(g.staves, g.first, *g.nStaves, g.notes, *g.nNotes, g.symbols, *g.nSymbols,
                          g.texts16, g.nTexts16, g.texts256, g.nTexts256);
}
