// Key signatures: after each clef at the start of a stave and each heavy barline, flats and
// sharps are looked for at the stave positions where a key signature for that clef puts them.
// A key signature is one symbol record (16 flats, 17 sharps) whose value is the number of
// accidentals.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

// Per clef code - 1 (codes 1 to 8), the stave position at which the search for the first to the
// seventh accidental starts (its body lies from that position + 2 to + 4).
extern const int8_t keysigPoses_Flat[8][7];
extern const int8_t keysigPoses_Sharp[8][7];

// Reads the key after every live clef near the start of stave k and every heavy barline or
// stave join among the records from `firstRecord` on, and stores at most one key signature after
// each, for stave k (slot `staveInGroup`). `firstStave` is the first stave of k's group. Does
// nothing on tablature staves and staves of one to three lines.
void getKeySigs(const uint8_t* bitmap, int rowWordsMinus1, stave* staves, int32_t& nStaves,
                int firstStave, int k, int staveInGroup, symbol* symbols, int firstRecord,
                int32_t& nSymbols, note* notes, int32_t& nNotes);

// Checks of key signatures stored as one record per accidental: a record out of the order the
// clef before it puts accidentals in, or with no clef before it on its stave, is deleted. The
// first also deletes one that starts more than twice its width beyond the previous one; the
// second stops matching at a live note between two of them.
void removeDodgyKeySigsPre(symbol* symbols, int32_t& nSymbols);
void removeDodgyKeySigs(note* notes, int32_t& nNotes, symbol* symbols, int32_t& nSymbols);
