// Scores of a sample shape grid against 8 x 8 templates, and the probes and box shrinker the
// note-mark search uses to place and check a candidate in the 1-bit page.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

// Score (0 to 104) of two 8 x 8 shape grids; both point at the grids' leading bytes, and the
// template's first byte is its header (high nibble: a penalty taken off the score's scale).
int MCShapeSimilarityFS(const uint8_t* sample, const uint8_t* templateGrid);

// The best score of an 8 x 8 sample against the variants of one symbol, `record` being the
// symbol's first 40-byte record. Stops after the first variant when it scores below `minimum`
// or the symbol asks for its first variant only, and as soon as a variant reaches `good`.
int ShapeSimilarityMultipleFS(const uint8_t* sample, const uint8_t* record, int good, int minimum);

// The ink percentage of the blackest column of the box (columns and rows outside the page are
// not counted), with that column's offset from x0 in *offset (0 when no column has ink).
int verticalLines(const char* bitmap, int rowWords, int x0, int y0, int width, int height,
                  int* offset);
// The same for white pixels: the whitest column.
int verticalLinesW(const char* bitmap, int rowWords, int x0, int y0, int width, int height,
                   int* offset);

// Clamps the box to the page and shrinks it to the ink it holds (to one column or row when it
// holds none). The stave arguments are not used.
void getSearchBoundary(const char* bitmap, int rowWords, int* x0, int* y0, int* x1, int* y1,
                       const stave* staves, int i);
