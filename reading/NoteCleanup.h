// The clean-up of the candidate heads the notehead search finds: grading by certainty, removing
// the same head read twice, read on a line and in a space, read with two values, or read where a
// symbol stands.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

// Grades the heads from index `from` by certainty into `dodgy` (low -> 5, high -> 0, above high
// negative) and removes those below `low`; crotchets, minims and semibreves grade between 92
// and 96 whatever is passed.
void calcDodgys(note* notes, int from, int32_t& nNotes, int low, int high);
// Removes, of two live heads from index `from` at one stave position that overlap by more than
// three quarters of the narrower width, the weaker. True when the count is then below 4095.
bool removeNoteNoteOverlaps(const stave* staves, int nStaves, int first, note* notes,
                            int32_t& nNotes, int from);
// The clean-up of one stave's heads after the search (from index `from`): small heads over
// normal ones, heads squeezed between neighbours, the line-or-space choice, mixed neighbours,
// duplicates; then measures the stems of the survivors and drops stemless heads just before a
// stemmed one.
void sortoutNotes(const uint8_t* image, int rowWordsMinus1, note* notes, int32_t& nNotes,
                  const stave* staves, int32_t& nStaves, int staveIndex, int first, float halfGap,
                  int from);
// Resolves own heads that stand where a recognised symbol stands: the weaker of the two by doubt
// and neighbour bonus goes (a rest symbol, or the head), crotchet rests under whole notes or
// crossed by a stem go.
void removeNoteSymbolOverlaps(note* notes, int32_t& nNotes, symbol* symbols, int32_t& nSymbols,
                              const stave* staves, int nStaves, int first);
// Whether more than two sure heads of i's stave stand in i's columns at positions 10 to 18.
bool staveNotes(const note* notes, int32_t nNotes, int i);
// Whether the percentages a .. e reach f, in the combinations allowed for g.
bool goodPercs(int a, int b, int c, int d, int e, int f, int g);
// The right edge, less a quarter of the narrower width, of the first sure, unmarked symbol of the
// stave overlapping columns x0 .. x1 by more than that quarter; x0 when there is none.
int withinSymbol(const symbol* symbols, int32_t nSymbols, int x0, int x1, int staveInGroup);
