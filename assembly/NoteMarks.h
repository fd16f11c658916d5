// Augmentation dots attached to the heads of a stave group, the clean-ups between heads and
// their marks, and the agreement of dots within a chord.
#pragma once
#include <cstdint>

#include "assembly/StaveGroup.h"
#include "records/ReadingRecords.h"

constexpr int kMarkDot = 32;

// The group's step: dots of every head on a normal stave (the working copy, stave lines kept).
// False only when reading was cancelled.
bool FindNoteAppenditures(StaveGroup& g);
bool FindNoteAppenditures(char* image, int widthWordsMinus1, stave* staves, int nStaves,
                          note* notes, int* nNotes, symbol* symbols, int* nSymbols, int first);

// Gives the heads of every chord the same number of dots; `last` is not used.
void APequalisechords(note* notes, int* nNotes, const stave* staves, int nStaves, int first,
                      bool last);
void APequalisechords(StaveGroup& g, bool last);

// Deletes mark k of note i.
void removeAppend(note* notes, int i, int k);
// Moves x0 and x1 of a search left of head n off the heads beside it.
void restricttoNote(int* x0, int* x1, int n, const note* notes, const int* count, double h);
// Moves x1 of a search right of head n back to the next head on its right.
void restricttoNoteN(int* x1, int y0, int y1, int n, const note* notes, const int* count,
                     double h);
// Moves x0 left to a head of the symbol's stave right of it and within 2 positions.
void restricttoNoteS(int* x0, int s, const note* notes, const int* count, const symbol* symbols);
// Sets both chord-end flags of head n; the greatest right edge of the other heads of its stave
// with its value and size that overlap it in x, or -1.
int findotherstartx(note* notes, const int* count, int n);
// Looks for a dot in the window; its x extent in *bx0 .. *bx1.
bool DotinArea(const char* image, int widthWordsMinus1, int x0, int y0, int x1, int y1, int maxW,
               int maxH, int* bx0, int* bx1);
// True when the box meets a symbol, a head or a head's accidental or articulation mark of stave
// `s` of the group.
bool withinNoteorSymbolorAppend(int x0, int x1, int y0, int y1, const note* notes, const int* n,
                                const symbol* symbols, const int* ns, int s, const stave* staves,
                                int nStaves, int stave, int line);
// The clean-ups between marks, heads and symbols, over the group's arrays.
void deleteDistantOnes(note* notes, int nNotes);
void updateDoubles(note* notes, int nNotes);
void removeAppendAppendOverlaps(note* notes, int nNotes);
void removeSymbolAppendOverlaps(const note* notes, int nNotes, symbol* symbols, int* nSymbols);
void removeNotetailAppendOverlaps(note* notes, int* nNotes);
void removeSymbolAppendOverlaps2(note* notes, int nNotes, const symbol* symbols, int nSymbols);
void removeNoteheadAppendOverlaps(note* notes, int* nNotes);
