// The work arrays of one page's read: everything recognised on the page is held in seven arrays
// of fixed capacity, each with a separate signed 32-bit count. The reading task allocates them
// when it starts a page and frees them when the read ends; the finders and score assembly append
// to them and edit them in place. Each array has room for 16 records more than the count at
// which its fillers stop.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

// Records allocated per array, and where the fillers stop.
constexpr int kSymbolsAllocated = 1040;
constexpr int kSymbolLimit = 1024;
constexpr int kNotesAllocated = 4112;
constexpr int kNoteLimit = 4096;
constexpr int kSlurtiesAllocated = 528;
constexpr int kSlurtieLimit = 512;
constexpr int kHairpinsAllocated = 784;
constexpr int kHairpinLimit = 768;
constexpr int kText16Allocated = 1296;
constexpr int kText16Limit = 1280;
constexpr int kText256Allocated = 272;
constexpr int kText256Limit = 256;
constexpr int kGuitarFramesAllocated = 144;
constexpr int kGuitarFrameLimit = 128;

// The arrays of one read and their counts.
struct ReadingArrays {
  symbol* symbols = nullptr;
  int32_t nSymbols = 0;
  note* notes = nullptr;
  int32_t nNotes = 0;
  slurtie* slurties = nullptr;
  int32_t nSlurties = 0;
  hairpin* hairpins = nullptr;
  int32_t nHairpins = 0;
  text16* texts16 = nullptr;
  int32_t nTexts16 = 0;
  text256* texts256 = nullptr;
  int32_t nTexts256 = 0;
  guitarframe* guitarframes = nullptr;
  int32_t nGuitarFrames = 0;
};

// The allocator the arrays are taken from: the platform's Mem_Alloc (an anchor receives the
// block, true when allocated).
using ReadingAllocator = bool (*)(void** anchor, long size);

// Allocates the seven arrays in the order symbols, notes, slurs and ties, hairpins, short texts,
// long texts, guitar frames, cleared to zero, and sets every count to 0. When one allocation
// fails, those already made are freed and the result is false. `allocate` replaces Mem_Alloc
// (null: Mem_Alloc).
bool AllocateReadingArrays(ReadingArrays& arrays, ReadingAllocator allocate = nullptr);
// Frees the arrays in the same order (those that exist) and clears the counts.
void FreeReadingArrays(ReadingArrays& arrays);

// Appends one slur or tie; false, with nothing added, once the page holds 512.
bool AddSlurtie(slurtie* slurs, int32_t* count, const slurtie& s);
// Appends one hairpin line; false, with nothing added, once the page holds 768.
bool AddHairpinLine(hairpin* hairpins, int32_t* count, int16_t x0, int16_t y0, int16_t x1,
                    int16_t y1);
// Appends a hairpin taken from the engine as its two lines, both meeting at the closed point,
// which lies on the middle of the open end's y values: a crescendo runs from (x0, middle) to
// (x1, upperY) and (x1, lowerY), a diminuendo from (x0, upperY) and (x0, lowerY) to (x1, middle).
// False, with nothing added, when the two lines do not both fit.
bool AddEngineHairpin(hairpin* hairpins, int32_t* count, int16_t x0, int16_t x1, int16_t upperY,
                      int16_t lowerY, bool crescendo);

// The rhythm-correction table of one bar: 256 rows (time positions in bar order) of 4 cells
// (voice slots), with the number of cells used in each row. A row takes a fifth object only by
// moving on to the next row.
struct RhythmTable {
  noterestid cells[kRhythmRows][kRhythmCellsPerRow];
  int32_t used[kRhythmRows];
};
