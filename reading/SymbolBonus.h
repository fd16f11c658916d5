// The neighbour bonus of a recognised symbol: a symbol found where its usual neighbours stand is
// more likely to be real. The neighbour tables come with the symbol templates; a row lists up to
// 32 (neighbour type, distance in gaps, bonus) triples, ended by type 0.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

constexpr int kNeighbourRows = 128;
constexpr int kNeighbourEntries = 32;

inline int16_t leftSymbolIds[kNeighbourRows][kNeighbourEntries] = {};
inline int16_t leftSymbolDists[kNeighbourRows][kNeighbourEntries] = {};
inline int16_t leftSymbolBonuses[kNeighbourRows][kNeighbourEntries] = {};
inline int16_t rightSymbolIds[kNeighbourRows][kNeighbourEntries] = {};
inline int16_t rightSymbolDists[kNeighbourRows][kNeighbourEntries] = {};
inline int16_t rightSymbolBonuses[kNeighbourRows][kNeighbourEntries] = {};
// Rows in use in each direction (at most 128).
inline int16_t nleftSymbols = 0;
inline int16_t nrightSymbols = 0;

// The symbol's base bonus plus the bonuses of the neighbours found beside it on its stave, of
// barlines with a time signature beside them and of treble clefs.
int dodgySymbBonus(const symbol* symbols, int count, int index);
