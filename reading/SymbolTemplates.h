// Turning a cut-out of the 1-bit page into a small grid of ink counts, and the symbol templates
// such grids are compared with.
//
// A shape grid is two leading bytes followed by cols x rows cells of 4 bits, two to a byte in
// row-major order (cell k in byte 2 + k / 2, low nibble for even k). A cell holds the number of
// ink sample points that fell in it, at most 15. A grey grid is cols x rows bytes, one cell each.
#pragma once
#include <cstddef>
#include <cstdint>

// The scale-factor table: 256 rows of 64 sample offsets (entry (s, k) = k * s / 64), then 256 rows
// of 32 (entry (s, k) = k * s / 32). Start-up allocates and fills `scfactors` and frees it at exit.
constexpr int kScfactorsBytes = 24576;
inline uint8_t* scfactors = nullptr;
void FillScaleFactors(uint8_t* table);
// `scfactors`, or, where start-up has not run (tools, tests), a filled copy of the same table.
const uint8_t* ScaleFactorTable();

// Template records: eight variants per symbol, cols x rows / 2 + 8 bytes each (byte 0 the symbol
// code, bytes 1 to 5 its attributes, from byte 6 on a shape grid whose first byte is the template
// header).
constexpr int kRecord8x8Bytes = 40;
constexpr int kRecord8x16Bytes = 72;
constexpr int kRecord16x16Bytes = 136;
constexpr int kRecord8x32Bytes = 136;
constexpr int kRecord16x32Bytes = 264;
inline uint8_t* S8x8Area = nullptr;
inline uint8_t* S8x16Area = nullptr;
inline uint8_t* S16x16Area = nullptr;
inline uint8_t* S8x32Area = nullptr;
inline uint8_t* S16x32Area = nullptr;
inline int32_t numS8x8 = 0;
inline int32_t numS8x16 = 0;
inline int32_t numS16x16 = 0;
inline int32_t numS8x32 = 0;
inline int32_t numS16x32 = 0;
// The 8-byte descriptor of record 2 of the 8 x 16 store (a treble clef part) as the committed
// template file holds it: the group passes store an inserted clef with it when the loaded store
// holds fewer than 3 records.
inline constexpr uint8_t kClefRecord2Descriptor[8] = {2, 2, 1, 0, 0, 0x70, 0, 0};
// Record 2's descriptor from the loaded store, or the constant above when the store is smaller.
const uint8_t* ClefRecord2Descriptor();
// How many leading variants of a symbol the multiple-variant scores compare.
inline int16_t NumVariations = 3;
// Per symbol code: the highest component number of a multi-part symbol, and whether the symbol is
// searched at double width.
inline int16_t NumComponents[256] = {};
inline bool DoubleWidth[256] = {};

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

// A grey grid of the symbol (one byte a cell, 0 to 15); true when the cells add up to more than
// 7 x cols. Spans beyond the scale table give an empty grid and false.
bool makeGreyShape(const char* bitmap, int rowWords, int x0, int y0, int spanW, int spanH,
                   int cols, int rows, uint8_t* grey);
// Ink intensity of a grey grid in percent.
int getIntensity(const uint8_t* grey, int w, int h);
// Shifts the cells 1 to 14 of a grey grid up or down by one common amount so that its intensity
// comes near `target` percent (within 5 points is left as it is).
void normaliseIntensity(uint8_t* grey, int w, int h, int target);
void normaliseIntensity_wrap(uint8_t* grey, int w, int h, int target);

// --- The template file "XxXData" ---------------------------------------------------------

// Loads "XxXData" and then "Notation" when they exist. False when start-up must stop: a file is
// there but cannot be opened, or memory runs out (the message has been shown). A damaged file is
// reported and left unused.
bool createOMRSymbols();
// Reads "XxXData" into the template set; false as for createOMRSymbols.
bool loadDataFile();
enum class TemplateLoad { Loaded, Damaged, NoMemory };
// Takes a template file's bytes apart into the template set (emptied first). A damaged file
// leaves the set empty.
TemplateLoad LoadTemplateBytes(const uint8_t* data, size_t size);
// Frees the five areas and empties the per-code and neighbour tables.
void freeOMRSymbols();

// --- Development tools for building template files ---------------------------------------

// Eight records at `out`, each the 8 head bytes found at `out` followed by the cells of the
// symbol's grid (general rule) with its sample points shifted: see the variant table in the .cpp.
// The symbol's own top-left pixel is at `bitmap`; points outside the span are not counted.
void convertSymbolMultiple(const char* bitmap, int spanW, int spanH, int rowWords, int cols,
                           int rows, int cellW, int cellH, int xStep, int yStep, uint8_t* out);

// One pixel of a 1-bit image (least significant bit first), or `outside` off the image.
int pixat(const uint8_t* bitmap, int rowBytes, int x, int y, int width, int height, int outside);
// One-step distortions of a 1-bit image: the result is built in the scratch block, and the two
// handles are then swapped so that *image holds it.
void ThickenImage(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height);
void ThinImage(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height);
void ShearRight(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height);
void ShearDown(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height);
void ShearUp(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height);
void DisplaceRightUp(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height);
void DisplaceRightDown(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height);
void CompressHorz(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height);
void ExpandHorz(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height);

// Copies into dst the word starting at src[pos] after blanks and tabs; returns the position after
// it, or -1 when only blanks are left.
int GetSection(char* dst, const char* src, int pos);
// Splits name:part-part (or name:part/part) into its three pieces: returns 2; name:part gives 1
// and a bare name 0.
int SplitSection(const char* src, char* first, char* second, char* third);
