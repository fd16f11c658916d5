// Chord tests between two heads, the chord bonus of a head, the clustered length of a run of
// samples, and the clean-up of the own reader's heads over a whole stave group.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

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
