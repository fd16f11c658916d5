// Scores of a sample shape grid against 8 x 8 templates, and the probes and box shrinker the
// note-mark search uses to place and check a candidate in the 1-bit page.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

// Score (0 to 100) of two 8 x 16 shape grids (rows 0, 7, 8 and 15 are not compared); both point
// at the grids' leading bytes. The template header's high nibble is a penalty taken off the
// scale, bit 3 skips the leftmost column and bits 0 to 2 the rightmost columns.
int MCShapeSimilarityBS(const uint8_t* sample, const uint8_t* templateGrid);
// The best score of an 8 x 16 sample against the variants of one symbol (72-byte records), with
// the stopping rules of ShapeSimilarityMultipleFS.
int ShapeSimilarityMultipleBS(const uint8_t* sample, const uint8_t* record, int good, int minimum);
// The two scores' rules over every row of a cols x rows grid, without early stop (and without the
// 4 the fast 8 x 8 score adds).
int ShapeSimilarityBS(const uint8_t* sample, const uint8_t* templateGrid, int cols, int rows);
int ShapeSimilarityFS(const uint8_t* sample, const uint8_t* templateGrid, int cols, int rows);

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

// --- Development measures ---------------------------------------------------------------
// Over the low cell of each grid byte (cells from grid + 2): how black, how white the grid is
// (percent), and the same with a tolerance per cell.
int ShapeSimilarityBlack(const uint8_t* grid, int cols, int rows);
int ShapeSimilarityWhite(const uint8_t* grid, int cols, int rows);
int ShapeSimilarityBlack2(const uint8_t* grid, int cols, int rows, int tolerance);
int ShapeSimilarityWhite2(const uint8_t* grid, int cols, int rows, int tolerance);
// out = the cells of `second` (read from its byte 6), raised to those of `first` under the
// non-zero cells of `mask`; out's two leading bytes are second's. Returns the last byte written.
uint8_t* SuperimposeShapes(const uint8_t* first, const uint8_t* second, const uint8_t* mask,
                           uint8_t* out, int cols, int rows);
// The ink of `grid` under the non-zero cells of `mask` (the result); *whole = 100 minus the ink
// outside the mask in percent of the grid's full ink, *half the same over the first half.
int lineValue(const uint8_t* grid, const uint8_t* mask, int cols, int rows, int* half, int* whole);
// Thins the strokes in the page rectangle x0 <= x < x1, y0 <= y < y1 to one pixel (Hilditch);
// message 446 and no change when the work images cannot be allocated.
void NormaliseStrokeWidth(char* bitmap, int rowWords, int x0, int y0, int x1, int y1);
