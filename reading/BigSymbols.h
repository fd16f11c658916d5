// The big symbols of one stave: clefs, key and time signatures, rests, multirests and barlines.
// A template search slides windows two stave gaps tall along the stave, in bands of stave
// positions, wherever the engine's model has nothing, and compares each window with the 8 x 16
// symbol templates; the engine's own symbols of the stave are then taken over, and the clean-up,
// barline and key-signature passes run between and after. Everything lands in the page's symbol
// array.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

// Reads the symbols of stave k (the first stave of its group is `first`). True when the stave was
// read or skipped (kinds above 2 and staves of more than 6 lines add nothing); false when reading
// was cancelled during the template search or barline finding failed. The later passes run over
// what was found either way. The bitmap is the 1-bit working image without stave lines.
bool FindBigSymbols(const uint8_t* bitmap, int rowWordsMinus1, stave* staves, int32_t& nStaves, int k,
                    symbol* symbols, int32_t& nSymbols, int staveInGroup, note* notes, int32_t& nNotes,
                    int first);

// Search areas of one stave: per band (two gaps tall, named by the stave position of its top, in
// steps of 2), up to 100 column ranges with ink worth searching, and the top and bottom of that
// ink measured from the band's top y.
constexpr int kSearchBands = 16;
constexpr int kAreasPerBand = 100;
struct SymbolSearchAreas {
  int32_t start[kSearchBands][kAreasPerBand];
  int32_t end[kSearchBands][kAreasPerBand];
  int32_t top[kSearchBands][kAreasPerBand];
  int32_t bottom[kSearchBands][kAreasPerBand];
  int32_t count[kSearchBands];
};
// The band positions searched on a stave: first to last in steps of 2. False for kinds the
// search does not know.
bool SymbolSearchBands(const stave& s, int* firstBand, int* lastBand);
// Fills the search areas of every band of stave k between columns xFrom and xTo; band b is the
// band at position firstBand + 2b. h is the half gap.
void getSymbolSearchAreas(const uint8_t* bitmap, int rowWordsMinus1, int xFrom, int xTo,
                          const stave* staves, int32_t nStaves, int k, float h,
                          SymbolSearchAreas& areas);
// Narrows the rows top to bottom to those holding ink between columns xFrom (inclusive) and xTo
// (exclusive), never testing the rows within 2 tolerances of their middle.
void setVerticalAreaSize(const uint8_t* bitmap, int rowWordsMinus1, int xFrom, int xTo, int* top,
                         int* bottom);

// The best-hit table of one band: per template code and component, the x of the last accepted
// hit, its certainty and the index of the record stored for it (-1 none).
struct SymInfo {
  int32_t x;
  int16_t certainty;
  int16_t index;
};
using SymInfoTable = SymInfo[128][4];
// Sets every x to -100 and every index to -1; certainties stay.
void resetSymInfo(SymInfoTable& table);
// Whether a hit of `type` and `component` at x with `certainty` is to be stored: a hit within
// 1.5 half gaps after the slot's last one replaces it only when more certain (its record is then
// deleted). On acceptance the slot takes x, the certainty and the index the record is about to
// get (the count).
bool isBest(int x, int certainty, int32_t& nSymbols, int type, int component, float h,
            SymInfoTable& table, symbol* symbols);
// Whether the parts of a multi-part symbol of `type` found within 1.5 half gaps before x are
// certain enough on average to reach `threshold`; then x moves on by `advance`.
bool newStx(int* x, int type, float h, int threshold, const SymInfoTable& table, int advance);


// The engine's slurs and ties as the template search sees them: whether one lies in the rectangle
// (system, x0, y0, x1, y1). Score assembly owns that test and installs it with its other reading
// hooks (installSymbolCleanupHooks, at start-up); left null, no slur keeps the search away.
using BigSymbolSlurTieQuery = bool (*)(int system, int x0, int y0, int x1, int y1);
inline BigSymbolSlurTieQuery g_BigSymbolSlurTie = nullptr;
