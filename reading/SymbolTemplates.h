// Turning a cut-out of the 1-bit page into a small grid of ink counts, and the 8 x 8 symbol
// templates such grids are compared with.
//
// A shape grid is two leading bytes followed by cols x rows cells of 4 bits, two to a byte in
// row-major order (cell k in byte 2 + k / 2, low nibble for even k). A cell holds the number of
// ink sample points that fell in it, at most 15.
#pragma once
#include <cstdint>

// The 8 x 8 template records: eight variants per symbol, 40 bytes each (byte 0 the symbol code,
// byte 5 flag bits, from byte 6 on a shape grid whose first byte is the template header).
constexpr int kRecord8x8Bytes = 40;
inline uint8_t* S8x8Area = nullptr;
inline int32_t numS8x8 = 0;
// How many leading variants of a symbol the multiple-variant scores compare.
inline int16_t NumVariations = 3;

// The scale-factor table: 256 rows of 64 sample offsets (entry (s, k) = k * s / 64), then 256 rows
// of 32 (entry (s, k) = k * s / 32). Built on first use and kept for the life of the process.
constexpr int kScaleFactorBytes = 24576;
const uint8_t* ScaleFactorTable();

// What convertSymbol hands its fast paths: span, row stride (in words minus one) and table.
inline int Cswidth = 0;
inline int Csheight = 0;
inline int Cwidth = 0;
inline const uint8_t* Cscfactors = nullptr;

// Builds a shape grid (cells from grid + 2) of the spanW x spanH symbol whose top-left pixel is
// (x0, y0). cellW and cellH are a cell's size and xStep and yStep the sampling steps, all in 64ths
// of the span. 8 rows always build the 8 x 8 grid and 16 rows the 8 x 16 grid, whatever the other
// arguments say. The caller keeps the span inside the bitmap; spans beyond the scale table
// (1 to 255 pixels) leave every cell empty.
void convertSymbol(const char* bitmap, int x0, int y0, int spanW, int spanH, int rowWords,
                   int cols, int rows, int cellW, int cellH, int xStep, int yStep, uint8_t* grid);

// The fast paths of convertSymbol: 4 x 4 sample points per cell, one 32-bit row at a time.
void MCconvertSymbol8x8(const char* bitmap, int x0, int y0, uint8_t* cells);
void MCconvertSymbol8x16(const char* bitmap, int x0, int y0, uint8_t* cells);
