// Note values from stems, beams and flags for one stave group, and the steps after the sampling:
// heads and symbols lying under beams, the stem choice, the value and the agreement of chords.
#include "assembly/NoteValues.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "reading/KeptMessages.h"
#include "reading/NoteChords.h"
#include "reading/NoteStore.h"
#include "records/ReadingGlobals.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "reading/SymbolStore.h"

// Samples the stems of a stave group's heads for beams and flags, clears away heads and symbols
// found under them, and turns the beam counts into a stem choice and a value. NoteValues drives
// the pass: it samples both sides of up to four stems a head into record arrays that share the
// head's index. The clean-ups read these records until FNVtransferdata has written stem, beam and
// value into the heads. Then chords are brought into agreement and leftover conflicts are removed
// or marked. Heads are deleted in place, so the loops step their index back after a removal.
int StemLength(const note& n, int kind) {
  switch (kind) {
    case 1: return n.stemUpLeft;
    case 2: return n.stemUpRight;
    case 3: return n.stemDownLeft;
    default: return n.stemDownRight;
  }
}

// Kinds run 1 up left, 2 up right, 3 down left, and any other value means down right. The length
// is narrowed to 16 bits.
void SetStemLength(note& n, int kind, int length) {
  const int16_t v = int16_t(length);
  switch (kind) {
    case 1: n.stemUpLeft = v; break;
    case 2: n.stemUpRight = v; break;
    case 3: n.stemDownLeft = v; break;
    default: n.stemDownRight = v; break;
  }
}

// The word packs two values: the low byte is the stem's offset used by StemX, the high byte is a
// second length plus one, read by StemSecond.
int StemInfo(const note& n, int kind) {
  switch (kind) {
    case 1: return n.stemUpLeftInfo;
    case 2: return n.stemUpRightInfo;
    case 3: return n.stemDownLeftInfo;
    default: return n.stemDownRightInfo;
  }
}

void SetStemInfo(note& n, int kind, int info) {
  const uint16_t v = uint16_t(info);
  switch (kind) {
    case 1: n.stemUpLeftInfo = v; break;
    case 2: n.stemUpRightInfo = v; break;
    case 3: n.stemDownLeftInfo = v; break;
    default: n.stemDownRightInfo = v; break;
  }
}

// The offset counts inwards from a point Tailstart * SlightShift outside the head edge, rightwards
// for left stems and leftwards for right ones. SlightShift must already be set for the head's
// stave, or the column comes out in another stave's scale.
int StemX(const note& n, int kind) {
  const int p = StemInfo(n, kind) & 0xFF;
  if (kind == 1 || kind == 3) return n.left - Tailstart * SlightShift + p;
  return n.right + Tailstart * SlightShift - p;
}

int StemSecond(const note& n, int kind) {
  // The high byte is signed and stored one too high, so 0x0605 gives 5 and an info word of 0 gives
  // -1.
  return int(int8_t(StemInfo(n, kind) >> 8)) - 1;
}

int NoteStave(const NVContext& c, const note& n) {
  return getStavefromGroup(c.staves, c.nStaves, c.first, n.staveInGroup);
}

// Besides filling `out` it leaves SlightShift set for the head's stave, which a following StemX
// relies on. On false only `out->stave` has been written.
bool ScaleOf(const NVContext& c, const note& n, HeadScale* out) {
  out->stave = NoteStave(c, n);
  if (out->stave < 0) return false;
  setSlightShift(c.staves, out->stave);
  out->h = calcStaveGapDbl(c.staves, c.nStaves, out->stave, &readScan) / 2;
  out->gi = calcStaveGapInt(c.staves, c.nStaves, out->stave, &readScan);
  return true;
}

namespace {

bool ValueSampled(int v) { return v < kValueMinim || v == kValueStemAccepted; }
bool Present(const note& n, int k) { return StemLength(n, k) >= MinTailLen; }
// Gives 1 for up left to 4 for down right, so down with right is 1 + 2 + 1 = 4. The record array
// for the chosen stem is this number minus 1.
int KindOfChoice(const note& n) { return 1 + (n.stemDown ? 2 : 0) + (n.stemRight ? 1 : 0); }

void* Allocate(size_t bytes) {
  // WorkArrays releases the block with std::free, so the hook has to return memory that std::free
  // accepts.
  return g_NoteValuesAlloc ? g_NoteValuesAlloc(bytes) : std::calloc(1, bytes);
}

// Owns the sampling buffer and the four record arrays, and frees them on every return from
// NoteValues. It must not be copied, since two owners would free the same blocks.
struct WorkArrays {
  beamflagdata* bf = nullptr;
  notebfdata* recs[4] = {};
  ~WorkArrays() {
    std::free(bf);
    for (notebfdata* r : recs) std::free(r);
  }
  bool allocate() {
    bf = static_cast<beamflagdata*>(Allocate(sizeof(beamflagdata)));
    // All blocks are requested before any is tested; after a failure the destructor frees those
    // that were obtained.
    for (notebfdata*& r : recs) r = static_cast<notebfdata*>(Allocate(sizeof(notebfdata) * kNotesAllocated));
    if (!bf) return false;
    for (notebfdata* r : recs)
      if (!r) return false;
    // Cleared here as well because memory from the hook need not be zeroed.
    std::memset(static_cast<void*>(bf), 0, sizeof *bf);
    for (notebfdata* r : recs) std::memset(static_cast<void*>(r), 0, sizeof(notebfdata) * kNotesAllocated);
    return true;
  }
};

// The rows of beam b of a side at column x, taken from the head edge x0 with the side's slope;
// a flag area has no slope.
void RowsAt(const bfside& s, bool beams, int side, int b, int x0, int x, int* top, int* bottom) {
  int dy = 0;
  // The slope is in 1/4096 row per column and the distance is measured away from the head on
  // either side. With gradient 1024, x0 = 100 and x = 60 on the left side, the rows move down by
  // 40 * 1024 / 4096 = 10.
  if (beams) dy = side == 0 ? int(long(x0 - x) * s.gradient / 4096) : int(long(x - x0) * s.gradient / 4096);
  *top = s.top[b] + dy;
  *bottom = s.bottom[b] + dy;
}

// A left beam ends at the head edge x0 and a right beam starts there, so x0 belongs to both spans.
void SpanOf(const bfside& s, int side, int b, int x0, int* l, int* r) {
  *l = side == 0 ? x0 - s.length[b] : x0;
  *r = side == 0 ? x0 : x0 + s.length[b];
}

void MarkNote(note& n) {
  // The limit keeps a head already at 128 or more from a second mark, because NoteValues takes
  // kBogusMark off only once.
  if (n.dodgy < 128) n.dodgy = int16_t(n.dodgy + kBogusMark);
}

}  // namespace

// Heads and their records are matched by index, so a head must leave all five arrays together. The
// records are shifted first, while *count still holds the old number. An index out of range is
// ignored.
void removeNoteandTail(note* notes, int32_t* count, notebfdata* const recs[4], int i) {
  if (i < 0 || i >= *count) return;
  for (int k = 0; k < 4; ++k)
    std::memmove(static_cast<void*>(&recs[k][i]), &recs[k][i + 1],
                 sizeof(notebfdata) * size_t(*count - i - 1));
  removeNote(notes, count, i);
}

// Tells whether a beam of head m, on whichever of its four stems, runs over head n. The first beam
// found decides `side` and `thickness`; both stay untouched on false.
bool FNVbeamovernote(const NVContext& c, notebfdata* const recs[4], int* side, int* thickness,
                     int m, int n) {
  const note& a = c.notes[m];
  const note& b = c.notes[n];
  if (!ValueSampled(a.value)) return false;
  const int s = NoteStave(c, b);
  const int gi = s < 0 ? 0 : calcStaveGapInt(c.staves, c.nStaves, s, &readScan);
  const int centre = (b.left + b.right) / 2;
  for (int k = 1; k <= 4; ++k) {
    const notebfdata& R = recs[k - 1][m];
    const int x0 = (k == 2 || k == 4) ? a.right : a.left;
    for (int sd = 0; sd < 2; ++sd) {
      const bfside& bs = R.side[sd];
      // Flag areas are passed over; a side counts only when its record says it holds beams.
      if (!bs.count || !(R.recordFlags & (sd == 0 ? kLeftBeams : kRightBeams))) continue;
      for (int beam = 0; beam < std::min<int>(bs.count, 5); ++beam) {
        if (m == n) return false;
        int l, r;
        SpanOf(bs, sd, beam, x0, &l, &r);
        if (!(l <= b.right && b.left <= r)) continue;
        int top, bottom;
        RowsAt(bs, true, sd, beam, x0, centre, &top, &bottom);
        // Head n is taken as one stave gap high from its top, and the beam's rows are those at the
        // head's centre column.
        if (top <= b.top + gi && b.top <= bottom) {
          *side = sd;
          *thickness = bs.bottom[beam] - bs.top[beam];
          return true;
        }
      }
    }
  }
  return false;
}

// Settles, for one stem kind, which heads and symbols under a beam or flag are false. With
// `deleting` false they are only marked through `dodgy`; with it true they are removed, heads
// together with their records.
void FNVdeletebogusnotes(const NVContext& c, notebfdata* const recs[4], int kind, bool deleting) {
  const bool right = kind == 2 || kind == 4;
  for (int n = 0; n < *c.count; ++n) {
    {
      const note& head = c.notes[n];
      // Small heads with trust below 100 are too weak to condemn others, as are doubtful heads and
      // values that were not sampled.
      if (head.dodgy >= 6 || !ValueSampled(head.value) || !(head.trust >= 100 || head.small == 0))
        continue;
      const notebfdata& R0 = recs[kind - 1][n];
      if (!R0.side[0].count && !R0.side[1].count) continue;
      if (!Present(head, kind)) continue;
    }
    const int s = NoteStave(c, c.notes[n]);
    if (s < 0) continue;
    setSlightShift(c.staves, s);
    const int gi = calcStaveGapInt(c.staves, c.nStaves, s, &readScan);
    bool nGone = false;
    for (int sd = 0; sd < 2 && !nGone; ++sd) {
      // A copy rather than a reference: removals below shift the record arrays, and `bs` must go
      // on describing this head.
      const notebfdata R = recs[kind - 1][n];
      const bfside& bs = R.side[sd];
      if (!bs.count) continue;
      const bool beams = (R.recordFlags & (sd == 0 ? kLeftBeams : kRightBeams)) != 0;
      if (!beams && sd == 0) {
        // Flags are never sampled on a left side: such a side is left out.
        KeepReadingMessageOffMainThread(kMsgBeamSideX);
        continue;
      }
      // A side is left out when its last beam is shorter than one and a half gaps, for example
      // under 15 columns at a gap of 10.
      if (beams && bs.length[std::min<int>(bs.count, 5) - 1] < (3 * gi) / 2) continue;
      // Flags are treated as one area however many were counted, while beams are tested one at a
      // time.
      const int nb = beams ? std::min<int>(bs.count, 5) : 1;
      for (int b = 0; b < nb && !nGone; ++b) {
        const int x0 = right ? c.notes[n].right : c.notes[n].left;
        int l, r;
        SpanOf(bs, sd, b, x0, &l, &r);
        // Heads of the program's own reader under the beam or flag.
        for (int m = 0; m < *c.count && !nGone; ++m) {
          // Fetched again for each m, since a removal may have moved head n to a lower index.
          const note& a = c.notes[n];
          const note& o = c.notes[m];
          // Heads with trust of 100 or more are never condemned here, and only the head's own
          // stave and its direct neighbours are searched.
          if (m == n || o.dodgy >= 6 || o.trust >= 100 || std::abs(o.staveInGroup - a.staveInGroup) > 1)
            continue;
          if (!(o.left <= r && l <= o.right)) continue;
          int top, bottom;
          RowsAt(bs, beams, sd, b, x0, (o.left + o.right) / 2, &top, &bottom);
          if (!(top <= o.bottom && o.top <= bottom)) continue;
          int mSide = 0, mThick = 0;
          bool mBogus;
          // If m has no beam over n in return, m is the false one. Otherwise the two condemn each
          // other and the branches below choose.
          if (!FNVbeamovernote(c, recs, &mSide, &mThick, m, n)) {
            // Head n loses when it is more than 2 doubtful steps worse, as with 5 against 2, or
            // when its beam is thinner than the one of m.
            mBogus = true;
          } else if (a.dodgy - o.dodgy > 2 || bs.bottom[b] - bs.top[b] < mThick) {
            mBogus = false;
          } else if (R.recordFlags & (sd == 0 ? kLeftCrossStave : kRightCrossStave)) {
            // A beam of n that crosses staves condemns m only if m's record for the same stem kind
            // is also marked as crossing on the side found.
            const uint32_t mFlags = recs[kind - 1][m].recordFlags;
            mBogus = (mFlags & (mSide == 1 ? kRightCrossStave : kLeftCrossStave)) != 0;
          } else {
            mBogus = true;
          }
          if (mBogus) {
            if (deleting) {
              removeNoteandTail(c.notes, c.count, recs, m);
              // The removal closes the gap: n moves down if it lay behind m, and m steps back so
              // that the head now in its place is tested too.
              if (m < n) --n;
              --m;
            } else {
              MarkNote(c.notes[m]);
            }
          } else {
            if (deleting) removeNoteandTail(c.notes, c.count, recs, n);
            else MarkNote(c.notes[n]);
            nGone = true;
          }
        }
        if (nGone) break;
        // Symbols under the beam or flag.
        const note& a = c.notes[n];
        for (int i = 0; i < *c.nSymbols; ++i) {
          const symbol& y = c.symbols[i];
          if (y.baseBonus >= 100 || y.dodgy > 127) continue;
          if ((y.type >= 1 && y.type <= 17) || (y.type >= 32 && y.type <= 43) ||
              (y.type >= 48 && y.type <= 57))
            continue;
          if (std::abs(y.staveInGroup - a.staveInGroup) > 1) continue;
          const int ys = getStavefromGroup(c.staves, c.nStaves, c.first, y.staveInGroup);
          if (ys < 0) continue;
          // The symbol's rows are passed through GetBSStaveYL before they are compared with the
          // beam's rows.
          const int yt = GetBSStaveYL(c.staves, c.nStaves, ys, y.left, y.top, &readScan);
          const int yb = GetBSStaveYL(c.staves, c.nStaves, ys, y.left, y.bottom, &readScan);
          // Except for types 70 to 74, beam and symbol must overlap by a third of the symbol's
          // height. A symbol at rows 100 to 130 has a margin of 10, so a beam ending at row 108
          // spares it and one ending at 112 does not.
          const int margin = y.type >= 70 && y.type <= 74 ? 0 : (yb - yt) / 3;
          int top, bottom;
          RowsAt(bs, beams, sd, b, x0, (y.left + y.right) / 2, &top, &bottom);
          if (l <= y.right && y.left <= r && yt <= bottom - margin && top + margin <= yb) {
            if (deleting) {
              removeSymbol(c.symbols, c.nSymbols, i);
              --i;
            } else {
              c.symbols[i].dodgy = int16_t(c.symbols[i].dodgy + kBogusMark);
            }
          }
        }
      }
    }
    // After a deletion the next head has moved into slot n. In the marking pass the same head is
    // met again and must fail the first test, which relies on kBogusMark lifting `dodgy` to 6 or
    // more.
    if (nGone) --n;
    (void)kMsgBeamSideRows;
  }
}

// Fixes the stem of each head, splitting a head that carries two voices, then lowers its value by
// the beams or flags counted on that stem. It is the last step of the pass to read the records,
// and an inserted head gets a copy of them.
void FNVtransferdata(const NVContext& c, notebfdata* const recs[4]) {
  bool copyJustInserted = false;
  for (int n = 0; n < *c.count; ++n) {
    note& a = c.notes[n];
    const bool isCopy = copyJustInserted;
    copyJustInserted = false;
    if (a.value >= kValueSemibreve) {
      a.stemDown = a.stemRight = a.beamed = a.flagOrRightBeam = 0;
      continue;
    }
    // Trusted heads below a crotchet start again from crotchet, so that the sampled count decides;
    // small beamed ones keep what they have.
    if (a.trust >= 100 && a.value < kValueCrotchet) {
      if (a.small && a.beamed) continue;
      a.value = kValueCrotchet;
    }
    auto strong = [&](int k) { return Present(a, k) && StemSecond(a, k) >= MinTailLen; };
    bool chosen = isCopy;
    // Two long stems on opposite sides and in opposite directions suggest two voices. The limit on
    // the count leaves room for the inserted copy.
    if (!chosen && ((strong(1) && strong(4)) || (strong(2) && strong(3))) && *c.count <= 4094) {
      bool lower = false, higher = false;
      int nearest = -1, nearestDist = 0;
      for (int m = 0; m < *c.count && !(lower && higher); ++m) {
        const note& b = c.notes[m];
        if (m == n || b.staveInGroup != a.staveInGroup) continue;
        if (!(b.value == kValueStemAccepted || (b.dodgy < 6 && b.value < 7))) continue;
        if (!(b.left < a.right && a.left < b.right)) continue;
        if (b.linePos < a.linePos) lower = true;
        if (b.linePos > a.linePos) higher = true;
        const int dist = std::abs(b.linePos - a.linePos);
        // On equal distance the head met first stays the nearest.
        if (nearest < 0 || dist < nearestDist) nearest = m, nearestDist = dist;
      }
      auto removeUp = [&] { SetStemLength(a, 1, 0), SetStemLength(a, 2, 0); };
      auto removeDown = [&] { SetStemLength(a, 3, 0), SetStemLength(a, 4, 0); };
      // With chord heads only above, this head keeps its down stems; with heads only below, it
      // keeps its up stems.
      if (higher && !lower) {
        removeUp();
      } else if (lower && !higher) {
        removeDown();
      } else if (lower && higher) {
        const note& b = c.notes[nearest];
        // Between two heads it takes the direction that the nearest one does not already use.
        if (Present(b, 1) || Present(b, 2)) removeDown();
        else removeUp();
      } else {
        // Two voices on one head: a copy after it takes the up stem.
        std::memmove(static_cast<void*>(&c.notes[n + 2]), &c.notes[n + 1],
                     sizeof(note) * size_t(*c.count - n - 1));
        for (int k = 0; k < 4; ++k) {
          std::memmove(static_cast<void*>(&recs[k][n + 2]), &recs[k][n + 1],
                       sizeof(notebfdata) * size_t(*c.count - n - 1));
          // The copy needs the same sampled records, since its value is read from them on the next
          // turn of the loop.
          recs[k][n + 1] = recs[k][n];
        }
        ++*c.count;
        note& b = c.notes[n + 1];
        b = c.notes[n];
        note& self = c.notes[n];
        self.displacement = 1;
        self.stemDown = 1;
        self.stemRight = self.stemDownRight > self.stemDownLeft;
        b.stemDown = 0;
        b.stemRight = b.stemUpRight >= b.stemUpLeft;
        // The copy still has both long stems and would be split again, so its turn skips the stem
        // choice.
        copyJustInserted = true;
        chosen = true;
      }
    }
    note& h = c.notes[n];
    if (!chosen) {
      // An up stem on either side wins over down stems. Equal lengths go to the right for up stems
      // and to the left for down stems.
      if (!Present(h, 1) && !Present(h, 2)) {
        if (!Present(h, 3) && !Present(h, 4)) {
          // A head of a shorter value than semibreve without any stem is given up. It stays in the
          // array, and later steps pass over it through `dodgy`.
          h.dodgy = kNoLongerHead;
          h.stemDown = h.stemRight = h.beamed = h.flagOrRightBeam = 0;
          continue;
        }
        h.displacement = 1;
        h.stemDown = 1;
        h.stemRight = h.stemDownRight > h.stemDownLeft;
      } else {
        h.stemDown = 0;
        h.stemRight = h.stemUpRight >= h.stemUpLeft;
      }
    }
    if (h.value >= kValueMinim) {
      h.beamed = h.flagOrRightBeam = 0;
      continue;
    }
    const notebfdata& R = recs[KindOfChoice(h) - 1][n];
    int lc = R.side[0].count, rc = R.side[1].count;
    const bool leftCross = R.recordFlags & kLeftCrossStave;
    const bool rightCross = R.recordFlags & kRightCrossStave;
    // When just one side crosses staves and the other has beams, the crossing side is dropped. A
    // crossing left count of 2 beside a right count of 1 leaves only the 1.
    if (leftCross != rightCross) {
      if (leftCross && rc > 0) lc = 0;
      if (rightCross && lc > 0) rc = 0;
    }
    // The side with more beams sets the value; equal counts, zero on both sides included, go to
    // the left branch.
    if (lc < rc) {
      if (h.value == kValueCrotchet) {
        h.beamed = (R.recordFlags & kRightBeams) ? 1 : 0;
        h.flagOrRightBeam = lc == 0;
      } else if (h.flagOrRightBeam) {
        h.flagOrRightBeam = lc == 0;
      }
      // Each beam lowers the ceiling by one: two give at most 3. A value already shorter is kept,
      // and more than five beams stop at 0.
      h.value = std::max(0, std::min(int(h.value), 5 - rc));
      if (h.value <= 4 && h.beamed && !rightCross) h.dodgy = kConfirmedByBeam;
    } else {
      if (h.value == kValueCrotchet) {
        h.beamed = (R.recordFlags & kLeftBeams) ? 1 : 0;
        h.flagOrRightBeam = 0;
      } else {
        h.flagOrRightBeam = 0;
      }
      h.value = std::max(0, std::min(int(h.value), 5 - lc));
      if (h.value <= 4 && h.beamed && !leftCross) h.dodgy = kConfirmedByBeam;
    }
  }
}

namespace {

bool ChordValue(const note& n) { return n.value < 7 || n.value == kValueStemAccepted; }

}  // namespace

// Lets the heads of a chord vote on value, beaming and size. Each head takes its turn as the
// centre, and changes made in earlier turns already count in later ones.
void FNVequalisechords(const NVContext& c) {
  for (int n = 0; n < *c.count; ++n) {
    note& a = c.notes[n];
    if (a.dodgy >= 6 || !ChordValue(a)) continue;
    int votes[16][2] = {};
    int sizeVotes[2] = {};
    std::vector<int> voters{n}, mates;
    for (int m = 0; m < *c.count; ++m) {
      const note& b = c.notes[m];
      if (m == n || b.staveInGroup != a.staveInGroup || b.dodgy >= 6 || !ChordValue(b)) continue;
      if (!sameChord(c.notes, c.staves, c.nStaves, c.first, n, m)) continue;
      mates.push_back(m);
      // Only heads with the same stem direction vote, and stem-accepted heads vote only among
      // themselves. The other chord heads still share in the `dodgy` step.
      const bool both = (b.value < 6 && a.value < 6) ||
                        (b.value == kValueStemAccepted && a.value == kValueStemAccepted);
      if (b.stemDown == a.stemDown && both) voters.push_back(m);
    }
    for (int v : voters) {
      const note& b = c.notes[v];
      if (b.value >= 0 && b.value < 16) ++votes[b.value][b.beamed ? 0 : 1];
      // For size alone, a trusted head weighs as much as four others.
      sizeVotes[b.small ? 1 : 0] += b.trust >= 100 ? 4 : 1;
    }
    int winValue = -1, winBeamed = 0, most = 0;
    for (int v = 0; v < 16; ++v)
      for (int plain = 0; plain < 2; ++plain)
        if (votes[v][plain] > most) {
          most = votes[v][plain];
          winValue = v;
          winBeamed = plain ? 0 : 1;
        }
    const uint8_t winSmall = sizeVotes[1] > sizeVotes[0] ? 1 : 0;
    for (int v : voters) {
      note& b = c.notes[v];
      if (b.trust < 100 && winValue >= 0) {
        b.value = winValue;
        b.small = winSmall;
      }
      // Trusted heads keep their value and size but do take the chord's beaming.
      b.beamed = uint8_t(winBeamed);
    }
    int lowest = a.dodgy;
    for (int m : mates) {
      note& b = c.notes[m];
      // The lowest `dodgy` spreads as it is found. Starting at 4 with mates 3 and 1, the centre
      // ends at 1 and the first mate stays at 3 until its own turn.
      if (b.dodgy < lowest) {
        lowest = b.dodgy;
        if (a.trust < 100) a.dodgy = int16_t(lowest);
      } else if (b.trust < 100) {
        b.dodgy = int16_t(lowest);
      }
    }
  }
}

namespace {

// A head's rows with its chosen stem and the stem's x (-100 without a chosen stem).
void HeadArea(const NVContext& c, const note& n, int* top, int* bottom, int* x) {
  const int s = NoteStave(c, n);
  const double g = s < 0 ? 0 : calcStaveGapDbl(c.staves, c.nStaves, s, &readScan);
  const double h = g / 2;
  const int gi = s < 0 ? 0 : calcStaveGapInt(c.staves, c.nStaves, s, &readScan);
  // Must precede StemX below, which measures with the current SlightShift.
  if (s >= 0) setSlightShift(c.staves, s);
  *top = n.top;
  *bottom = n.top + gi;
  *x = -100;
  const int k = KindOfChoice(n);
  const int L = StemLength(n, k);
  if (L < MinTailLen) return;
  // With a half gap of 5 and a length of 6 the stem reaches 65 rows beyond the head.
  const int reach = int(2 * L * h + h);
  if (n.stemDown) *bottom += reach;
  else *top -= reach;
  *x = StemX(n, k);
}

int ChosenLength(const note& n) { return StemLength(n, KindOfChoice(n)); }

}  // namespace

// Removes untrusted heads of minim value or longer whose area meets that of a shorter, stemmed
// head on the same stave.
void FNVdeleteflagminims(const NVContext& c, bool secondPass) {
  for (int n = 0; n < *c.count; ++n) {
    const note& a = c.notes[n];
    if (a.trust >= 100 || a.dodgy >= 6 || a.value < kValueMinim) continue;
    int at, ab, ax;
    HeadArea(c, a, &at, &ab, &ax);
    const int s = NoteStave(c, a);
    const double h = s < 0 ? 0 : calcStaveGapDbl(c.staves, c.nStaves, s, &readScan) / 2;
    const int gi = s < 0 ? 0 : calcStaveGapInt(c.staves, c.nStaves, s, &readScan);
    bool remove = false;
    for (int m = 0; m < *c.count && !remove; ++m) {
      const note& b = c.notes[m];
      if (m == n || b.dodgy >= 6 || b.value >= kValueMinim || b.staveInGroup != a.staveInGroup) continue;
      if (ChosenLength(b) < MinTailLen) continue;
      // A small head does not remove a normal-sized minim, except in the second pass when the
      // small one is beamed.
      if (b.small && !a.small &&
          !(a.value > kValueMinim || (secondPass && a.value == kValueMinim && b.beamed)))
        continue;
      int bt, bb, bx;
      HeadArea(c, b, &bt, &bb, &bx);
      // With opposite directions, the shorter head must lie on the side to which the long head's
      // stem points, or level with it.
      const bool agree = a.stemDown == b.stemDown || (!a.stemDown && b.linePos >= a.linePos) ||
                         (a.stemDown && b.linePos <= a.linePos);
      const bool rows = at <= bb && bt <= ab;
      // Either the other stem stands at or near this head, or the two stems are within half a gap.
      // A missing stem has x = -100, far from real columns.
      const bool columns = (a.left < bx + gi && (bx <= a.right || b.left <= a.right)) ||
                           std::abs(ax - bx) <= h;
      remove = agree && rows && columns;
    }
    if (remove) {
      // The records are not shifted here, so from this step on they no longer match the heads by
      // index.
      removeNote(c.notes, c.count, n);
      --n;
    }
  }
}

// Turns a head's stem round when at least two overlapping heads along it have both the opposite
// direction and the opposite side.
void FNVequalisetaildirections(const NVContext& c) {
  for (int n = 0; n < *c.count; ++n) {
    note& a = c.notes[n];
    if (a.dodgy >= 6 || !ChordValue(a)) continue;
    const int L = ChosenLength(a);
    // The positions the stem covers beyond the head: at position 4 with an up stem of length 6
    // they are 6 to 11, widened by one at each end in the test below.
    const int lo = a.stemDown ? a.linePos - 1 - L : a.linePos + 2;
    const int hi = a.stemDown ? a.linePos - 2 : a.linePos + 1 + L;
    int counted = 0, last = -1;
    for (int m = 0; m < *c.count; ++m) {
      const note& b = c.notes[m];
      if (m == n || b.dodgy >= 6 || !ChordValue(b) || b.staveInGroup != a.staveInGroup) continue;
      if (b.linePos < lo - 1 || b.linePos > hi + 1) continue;
      if (b.stemDown == a.stemDown || b.stemRight == a.stemRight) continue;
      if (!(b.left < a.right && a.left < b.right)) continue;
      ++counted;
      last = m;
    }
    if (counted >= 2) {
      a.stemDown = !a.stemDown;
      a.stemRight = !a.stemRight;
      a.flagOrRightBeam = c.notes[last].flagOrRightBeam;
    }
  }
}

// Marks heads as a cluster when their stems collide in a way that no chord or pair of voices
// explains. Nothing is deleted.
void FNVremovenoteclusters(const NVContext& c) {
  // Heads already marked as a cluster still count as partners, so marking one does not hide its
  // neighbours' collisions.
  auto live = [](const note& n) { return n.dodgy < 6 || n.dodgy == kStemCluster; };
  auto range = [](const note& n, int* lo, int* hi) {
    const int L = ChosenLength(n);
    *lo = n.stemDown ? n.linePos - 1 - L : n.linePos;
    *hi = n.stemDown ? n.linePos : n.linePos + 1 + L;
  };
  for (int n = 0; n < *c.count; ++n) {
    note& a = c.notes[n];
    if (!ChordValue(a) || !live(a)) continue;
    int lo, hi;
    range(a, &lo, &hi);
    const int gp = a.gap;
    for (int m = 0; m < *c.count; ++m) {
      const note& b = c.notes[m];
      if (m == n || b.trust >= 100 || !live(b) || !ChordValue(b) || b.staveInGroup != a.staveInGroup)
        continue;
      if (!(b.left < a.right && a.left < b.right)) continue;
      const int dx = std::abs(b.left - a.left);
      bool counts;
      // Heads almost in one column collide only if direction and side both differ. A full gap or
      // more apart, they are excused when the left one's stem is on its right and the right one's
      // on its left. Distances in between always count.
      if (dx <= gp / 2) {
        counts = b.stemDown != a.stemDown && b.stemRight != a.stemRight;
      } else if (dx >= gp) {
        const note& l = a.left <= b.left ? a : b;
        const note& r = a.left <= b.left ? b : a;
        counts = !(l.stemRight && !r.stemRight);
      } else {
        counts = true;
      }
      if (!counts) continue;
      int blo, bhi;
      range(b, &blo, &bhi);
      if (!(blo < hi && lo < bhi)) continue;
      if (a.trust < 100) a.dodgy = kStemCluster;
      // The mark spreads to untrusted heads within a quarter gap of this head's columns whose
      // positions touch its range; their stems are included only for values below 6.
      for (int k = 0; k < *c.count; ++k) {
        note& o = c.notes[k];
        if (k == n || o.trust >= 100 || o.dodgy >= 6 || o.staveInGroup != a.staveInGroup) continue;
        const double q = o.gap / 4.0;
        if (!(o.left < a.right + q && a.left - q < o.right)) continue;
        const int L = ChosenLength(o);
        int klo = o.linePos - 1, khi = o.linePos + 1;
        if (o.value < 6) {
          if (o.stemDown) klo = o.linePos - 1 - L;
          else khi = o.linePos + 1 + L;
        }
        if (klo <= hi && lo <= khi) o.dodgy = kStemCluster;
      }
      break;
    }
  }
}

namespace {

// The pass over an image of at most `rows` rows.
int NoteValues(char* image, int widthWordsMinus1, int rows, stave* staves, int* nStaves,
               note* notes, int* nNotes, symbol* symbols, int* nSymbols, int first) {
  // In these modes the group is left as it is and the pass reports success.
  if (g_UseVendrelBeamsFlags || g_ReadingUsingHNP.load(std::memory_order_relaxed)) return 1;
  NVContext c;
  c.image = reinterpret_cast<const uint8_t*>(image);
  c.rowBytes = 4 * (widthWordsMinus1 + 1);
  // The width is limited to what a row holds, 320 columns for ten 4-byte words, and a null image
  // gives an empty area.
  c.width = image ? std::max(0, std::min(readScan.imageInfo.width, c.rowBytes * 8)) : 0;
  c.height = image ? std::max(0, std::min(readScan.imageInfo.height, rows)) : 0;
  c.staves = staves;
  c.nStaves = *nStaves;
  c.notes = notes;
  c.count = nNotes;
  c.symbols = symbols;
  c.nSymbols = nSymbols;
  c.first = first;

  // The work arrays come first, so that a failed allocation leaves the group as it was.
  WorkArrays w;
  if (!w.allocate()) {
    KeepReadingMessageOffMainThread(kMsgReadingMemory);
    return 0;
  }
  FNVdeletebadstagtails(c);
  // Records are matched to heads by index up to FNVtransferdata, so removals that go on using them
  // have to go through removeNoteandTail.
  notebfdata* const* recs = w.recs;

  for (int n = 0; n < *c.count; ++n) {
    // A stop here or after a search returns 0 before any value has been transferred; the work
    // arrays are freed on the way out.
    if (!MTcheck(1)) return 0;
    if (!ValueSampled(c.notes[n].value)) continue;
    const int s = NoteStave(c, c.notes[n]);
    if (s < 0) continue;
    setSlightShift(staves, s);
    const double g = calcStaveGapDbl(staves, c.nStaves, s, &readScan);
    const float h = float(g / 2);
    for (int k = 1; k <= 4; ++k) {
      notebfdata& R = recs[k - 1][n];
      // Both counts are cleared before the length test, so that a missing stem reads as having no
      // beams.
      R.side[0].count = R.side[1].count = 0;
      const int L = StemLength(c.notes[n], k);
      if (L < MinTailLen) continue;
      const int reach = int(2 * L * h);
      for (int side = 0; side < 2; ++side) {
        // Set again for each side, because StemX depends on this shared setting and the calls in
        // between may have changed it.
        setSlightShift(staves, s);
        const int X = StemX(c.notes[n], k);
        if (k <= 2) FNVsearchup(c, n, s, w.bf, side, reach, X);
        else FNVsearchdown(c, n, s, w.bf, side, reach, X);
        if (g_AfterStemSampling) g_AfterStemSampling();
        if (StopReading.load(std::memory_order_relaxed)) return 0;
        // The one buffer `w.bf` serves every search, so its data must be reduced to a record
        // before the next search starts.
        FNVanalysedata(w.bf, side, &R, h, &c.notes[n]);
      }
    }
  }

  FNVdeleteshortbeams(c, recs);
  FNVdelbadstavetails(c);
  FNVconvertSBreves(c);
  FNVdeletebadstagtails(c);
  for (int n = 0; n < *c.count; ++n)
    if (c.notes[n].trust == 99) c.notes[n].trust = 100;
  FNVdeldodgys(c);
  FNVdelbarliners(c);
  // First pass only marks, so that the clean-ups below run with the suspects still in place but
  // raised in `dodgy`. The marks are then taken off and the question is decided afresh, this time
  // with deletion.
  for (int k = 1; k <= 4; ++k) FNVdeletebogusnotes(c, recs, k, false);
  FNVshortentails(c);
  FNVdeldoubles(c);
  FNVdeldodgys2(c);
  FNVdeldoubles2(c);
  for (int n = 0; n < *c.count; ++n)
    if (c.notes[n].dodgy > 127) c.notes[n].dodgy = int16_t(c.notes[n].dodgy - kBogusMark);
  for (int i = 0; i < *c.nSymbols; ++i)
    if (c.symbols[i].dodgy > 127) c.symbols[i].dodgy = int16_t(c.symbols[i].dodgy - kBogusMark);
  for (int k = 1; k <= 4; ++k) FNVdeletebogusnotes(c, recs, k, true);
  FNVtransferdata(c, recs);
  FNVequalisechords(c);
  FNVdeleteflagminims(c, false);
  sortoutNotes2(c.notes, c.count, c.staves, nStaves, c.first);
  FNVdeleteflagminims(c, true);
  FNVequalisetaildirections(c);
  // Repeated because stem directions may have just changed, and voting depends on them.
  FNVequalisechords(c);
  FNVremovenoteclusters(c);
  updateGreyBlocks(-1);
  return 1;
}

}  // namespace

// The image height comes from the current scan, and the four text arguments are not used.
int FindNoteValues(char* image, int widthWordsMinus1, stave* staves, int* nStaves, note* notes,
                   int* nNotes, symbol* symbols, int* nSymbols, int first, text16*, int,
                   text256*, int) {
  return NoteValues(image, widthWordsMinus1, readScan.imageInfo.height, staves, nStaves, notes,
                    nNotes, symbols, nSymbols, first);
}

bool FindNoteValues(StaveGroup& g) {
  // The group knows its image's height: no row beyond it is read.
  return NoteValues(g.workCopy, g.widthWordsMinus1, g.heightMinus1 + 1, g.staves, g.nStaves,
                    g.notes, g.nNotes, g.symbols, g.nSymbols, g.first) != 0;
}
