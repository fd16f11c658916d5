// Clean-up passes over the symbols of a stave being read and over the notes of a stave group:
// the template hits of the big-symbol search are combined into plausible symbols and weighed
// against each other, and the notes of each chord get their highest and lowest marks. Passes
// that take `first` work on the records from index `first` onwards (those of the stave being
// read). A few passes belong here though no reading step runs them.
//
// The passes that need score assembly's geometry of notes and marks call it through the hooks of
// SymbolCleanupHooks, which score assembly installs (installSymbolCleanupHooks).
#pragma once
#include <cstdint>

#include "platform/Hook.h"
#include "records/ReadingRecords.h"

// A quaver, semiquaver or demisemiquaver rest hit is also offered as the other two.
void convertQRests(symbol* symbols, int first, int32_t& nSymbols);
// Small clefs (80 to 87) become the clefs 1 to 8.
void convertSmallClefs(symbol* symbols, int first, int32_t& nSymbols);
// Combines the parts of each symbol found on stave k into one record with its final certainty
// and doubt level (bounds `lower` and `upper`), deleting hits below `lower`.
void removeRubbish(const stave* staves, int nStaves, int k, symbol* symbols, int first,
                   int32_t& nSymbols, float halfGap, int lower, int upper);
// Makes stacked time-signature digits very sure and lone ones less so.
void amplifyTimeSigs(symbol* symbols, int first, int32_t& nSymbols);
// Of two overlapping symbols that compete, deletes the one with the greater doubt level less its
// bonus (dodgySymbBonus).
void removeOverlaps(const stave* staves, int nStaves, int k, symbol* symbols, int first,
                    int32_t& nSymbols);
// Sets the highest-in-chord and lowest-in-chord flags of the live notes from `first`.
void setLowHighNotes(note* notes, int nNotes, int first);
// The articulation pass of a stave group: it reads nothing and succeeds.
bool FindNoteArticulation(const uint8_t* bitmap, int rowBytes, stave* staves, int32_t& nStaves,
                          note* notes, int32_t& nNotes, symbol* symbols, int32_t& nSymbols,
                          int first, text16* texts16, int32_t& nTexts16, text256* texts256,
                          int32_t& nTexts256);

// --- Passes no reading step runs ---

// Deletes quaver and crotchet rests off their usual position that no live note overlaps.
void removeBadOffsetRests(note* notes, int32_t& nNotes, symbol* symbols, int32_t& nSymbols,
                          const stave* staves, int nStaves, int first);
// Whether the rectangle overlaps a sure symbol or a sure note of stave slot `slot`.
bool betterNoteorSymbol(int x0, int y0, int x1, int y1, int dodgy, const stave* staves,
                        int nStaves, int first, const note* notes, int nNotes,
                        const symbol* symbols, int nSymbols, int slot);
// A symbol and an overlapping articulation of a note of its slot: the more doubtful one goes.
void removeSymbolArticOverlaps(symbol* symbols, int32_t& nSymbols, note* notes, int32_t& nNotes);
// Does nothing.
void removeTextArticOverlaps();
// Removes the articulations of live notes that lie on a beam.
void removeBeamArticOverlaps(note* notes, int32_t& nNotes);
// Whether the rectangle touches an articulation of a live symbol or note, or an engine object
// not among `skipFlags`.
bool withinArticulationEtc(int x0, int x1, int y0, int y1, const stave* staves, int nStaves,
                           int k, const note* notes, int nNotes, const symbol* symbols,
                           int nSymbols, uint32_t skipFlags);

// The box of one outline: left, right + 1, top, bottom + 1.
struct cord {
  int32_t left;
  int32_t right;
  int32_t top;
  int32_t bottom;
};
// The outlines found strictly inside the region (one pixel from every side), at most `maxBoxes`;
// returns how many were written to `boxes`.
int findObjectOutls(const uint8_t* bitmap, int rowWordsMinus1, cord* boxes, int maxBoxes, int x0,
                    int y0, int x1, int y1);

// Score assembly's geometry that the passes above use; installed by installSymbolCleanupHooks
// (assembly/). Until then they answer "nothing there".
namespace SymbolCleanupHooks {
// x of note i's stem, `shift` the stave's position tolerance.
extern Hook<int(const note*, int, int)> noteTailX;
// Removes mark k of note i.
extern Hook<void(note*, int, int)> removeAppend;
// Removes the marks of notes that overlap the heads of other notes.
extern Hook<void(note*, int*)> removeNoteheadAppendOverlaps;
// The page box of object `index` of kind `kind` (1 symbol, 2 head, as score assembly counts
// objects): x0, x1, y0, y1.
extern Hook<void(const note*, int, const symbol*, const stave*, int, int, int, int, int&, int&,
                 int&, int&)>
    objectCoords;
// Whether a beam of a note of value `value` passes through the rectangle (x0, y0, x1, y1).
extern Hook<bool(const note*, int, int, int, int, int, int, bool)> overlappingNoteBeam;
}  // namespace SymbolCleanupHooks
