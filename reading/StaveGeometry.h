// Stave geometry: where a stave's lines run at a given x, how far apart its lines are, which
// staves form one system, and how far a position may wander before it counts as another one.
//
// The page record keeps, for up to 15 staves, a table of each line's y below the stave's top at
// 1024 samples across the stave (`staveLineY`); every query is a lookup in it. The table is built
// lazily from the page image (`CreateStaveYData`) when a query finds it invalid. The queries take
// the page record they work on, so the same code serves the page shown (main thread) and the page
// being read (reading task); each record has its own table.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

// Position tolerances of the stave being processed, set by setSlightShift: the ordinary and the
// small tolerance in pixels, and a single-precision form of the tolerance that is not halved.
inline thread_local int32_t SlightShift = 1;
inline thread_local int32_t smSlightShift = 1;
inline thread_local float flSlightShift = 1.0f;

// Builds entry i of the line table of `rs` for the stave `s` from the page image and marks it
// built (unless the line spacing comes out below one pixel).
void CreateStaveYData(const stave* s, int i, readscanattr* rs);
// y of line `line` of stave i at x, measured from the stave's `top`.
int GetStaveYL(const stave* st, int i, int line, int x, readscanattr* rs);
// GetStaveYL for line 0.
int GetStaveY(const stave* st, int i, int x, readscanattr* rs);
// GetStaveYL for a record passed directly with its table index i.
int GetStaveYL2(const stave* s, int i, int line, int x, readscanattr* rs);
// Line spacing of stave i in pixels.
double calcStaveGapDbl(const stave* st, int n, int i, const readscanattr* rs);
// calcStaveGapDbl rounded to the nearest whole pixel.
int calcStaveGapInt(const stave* st, int n, int i, const readscanattr* rs);
// Page y of stave position `pos` at x on the big-symbol scale (position 4 is the top line, each
// step half a line spacing down).
int GetBSStaveYL(const stave* st, int n, int i, int x, int pos, readscanattr* rs);
// Page y of position `pos` at x on the notehead scale (position 11 is the top line).
int GetNHStaveYL(const stave* st, int n, int i, int x, int pos, readscanattr* rs);
// Offset below yL, plus one, of the top-line curve through the control values at x.
int GetStaveY3(int L, int R, int C, int yL, int yC, int yR, int x);
// Position of stave k within its system, from 0, derived from the system numbers.
int getStaveInSystemFromAbsoluteStave(const stave* st, int n, unsigned k);
// Index of the stave of `first`'s system whose inSystem - 1 equals m, or -1.
int getStavefromGroup(const stave* st, int n, int first, int m);
// Number of consecutive staves from `first` in `first`'s system.
int numStavesinGroup(const stave* st, int n, int first);
// How many of those have kind 0 or 2.
int numNormalStavesinGroup(const stave* st, int n, int first);
// Sets SlightShift, smSlightShift and flSlightShift from stave i.
void setSlightShift(const stave* st, int i);
// Records the used lengths of the open score's stave channels 0 to 12 as the last page's row of
// the page table (a final end-of-data mark is dropped from the channel first). False when a
// channel cannot be given 128 spare bytes (MoreManMem has shown its message) or the score has no
// page.
bool SetStaveInfo();
