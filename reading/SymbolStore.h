// The symbol store of a page being read: appending template hits, barlines and multirests,
// deleting records and sorting them. The array and its count belong to the caller (the reading
// task's work arrays); none of these operations allocates. The count never passes 1024.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

// Doubt level of a template hit of certainty c with upper bound H and lower bound L:
// (H - c) * 5 / (H - L) below H, else -((c - H) * 5 / (H - L)).
int templateDodgy(int certainty, int upper, int lower);
// Doubt level of an object of the engine's model: Min(5, 95 - certainty).
int engineDodgy(int certainty);

// Appends a template hit found in the search window starting at x, w wide, at search position
// p. `descriptor` is the template's 8-byte descriptor. False, with nothing stored, when the array
// already holds 1024 records.
bool storeSymbol(symbol* symbols, int32_t* count, const uint8_t* descriptor, int x, int w, int p,
                 int staveInGroup, int certainty, int upper, int lower, float halfGap,
                 int staveTop);
// Appends a barline of code `type` (48 to 57) on stave `staveIndex` of `staves`.
bool storeBarline(symbol* symbols, int32_t* count, int type, int left, int right, int staveInGroup,
                  int certainty, int dodgy, float halfGap, const stave* staves, int staveIndex,
                  bool marked);
// Appends a multirest of `bars` bars on stave `staveIndex`.
bool storeMultirest(symbol* symbols, int32_t* count, int bars, int left, int right,
                    int staveInGroup, int certainty, int dodgy, float halfGap, const stave* staves,
                    int staveIndex, bool marked);
// Deletes record `index`, moving every later record down one place.
void removeSymbol(symbol* symbols, int32_t* count, int index);
// Orders the records from `first` to the end by left x; records with equal x keep their order.
void sortSymbols(symbol* symbols, int first, const int32_t* count);
// Orders the whole array by stave within the group, then by left x; stable.
void sortSymbols2(symbol* symbols, const int32_t* count);
