// Slurs, ties and hairpins of the engine's result taken into the page's arrays, and the links of
// every slur, tie and hairpin of a stave to its notes (link marks added to the notes).
#pragma once
#include <algorithm>
#include <cstdint>

#include "reading/EngineView.h"
#include "records/ReadingRecords.h"

constexpr int kMaxPageSlurs = 512;
constexpr int kMaxPageHairpinLines = 768;

// Link marks added to notes.
enum : int16_t {
  kMarkCrescendoStart = 160,
  kMarkDiminuendoStart = 161,
  kMarkSlurStart = 162,
  kMarkSlurRunsOn = 164,
  kMarkSlurEnd = 167,
};

// The marks of a note in use: its count, kept within the array.
inline int MarksInUse(const note& n) { return std::clamp<int>(n.nAppend, 0, kMaxAppenditures); }

// A hairpin line's opening (half the wedge's opening, signed byte) and its joined bit.
inline int HairpinOpening(const hairpin& h) { return int8_t(h.flags & 0xFF); }
inline void SetHairpinOpening(hairpin& h, int v) {
  h.flags = (h.flags & ~0xFFu) | uint8_t(int8_t(v));
}
inline bool HairpinJoined(const hairpin& h) { return (h.flags & kHairpinLinked) != 0; }
inline void SetHairpinJoined(hairpin& h) { h.flags |= kHairpinLinked; }

// The apex height of a slur record: its chord's middle height moved by the bulge.
int SlurApexY(const slurtie& s);

struct ArcCentre {
  int row = 0, column = 0;
};
// The centre of an engine slur's arc. False (centre untouched) for an arc with no radius or no
// chord, which has no centre.
bool slurarccentre(const EngineSlur* s, ArcCentre* centre);

// Appends the engine's slurs of the system; arcs with no width, radius or chord are passed over.
bool Vendrel_FindSlursTies(int system, slurtie* slurs, int* count);
// Appends two lines for each engine hairpin of a stave of the system.
bool Vendrel_FindHairpins(int system, int staveInSystem, hairpin* lines, int* count, int unused);
// True when the rectangle meets the arc of an engine slur of the system.
bool EngineRectWithinSlurTie(int system, int x0, int y0, int x1, int y1);

// Removes dots and type-149 marks of stave k's heads that lie on an engine slur.
void slurtieOverlaps(slurtie* slurs, int first, int* count, int k, const stave* staves, int nStaves,
                     int firstStave, note* notes, int* nNotes);
// Links the slurs and ties from index `first` to the heads of stave k; `halfGap` is half the
// stave's gap.
void jointoNotes(note* notes, int* nNotes, slurtie* slurs, int first, int* count, int k,
                 int halfGap, const stave* staves, int nStaves, int firstStave);
// Merges the stave's hairpin lines from `first` (lines before `engineEnd` came from the engine),
// pairs them into wedges and attaches each wedge to a head.
void joinHairpins(hairpin* lines, int first, int engineEnd, int* count, int unit, note* notes,
                  int* nNotes, const stave* staves, int nStaves, int firstStave);
