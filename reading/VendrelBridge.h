// The bridge from the recognition engine's manuscript model to the page's symbol records: the
// clefs, key and time signatures, rests and barlines the engine recognised on one stave become
// symbol records (reading/SymbolStore.h), and a query tells whether an engine barline lies in a
// range of columns. Everything here reads page 0 of the model and the engine's stave finder, so it
// runs on the reading task while the model of the page is valid: after the engine has read the
// page and before its tidy-up.
//
// The hit test over every kind of engine object, `Vendrel_RectWithinVendrelObject`, is kept with
// the engine view of score assembly (assembly/EngineView.h), which holds the objects' boxes in the
// order that test examines them.
//
// Which engine results are taken is decided by the switches of platform/Choices.h:
// `g_UseVendrelKeysigs`, `g_UseVendrelForPercussionStaves`, `g_UseVendrelForMultiRests` and
// `g_ReadCrossStaffNotes`.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

struct MScriptChord;
struct MusicObjectIndex;

// Takes the engine's symbols of stave `staveIndex` (number `staveInSystem` within its system):
// per bar, on a normal stave (and on one of one to three lines with
// g_UseVendrelForPercussionStaves) its clefs, key signatures (only with g_UseVendrelKeysigs),
// time signature and rests, then on every stave the barline that closes the bar. False, with
// nothing added, when the model lacks the stave's system or the stave.
bool Vendrel_FindBigSymbols(const stave* staves, int staveInSystem, symbol* symbols, int32_t* count,
                            int staveInGroup, int staveIndex);

// One kind of symbol of bar `bar` of stave `staveInSystem` of system `system`. The clef, key and
// rest adders stop once the array holds 1024 records. The time-signature and barline adders start
// only below 1024 records; a time signature, one record per digit, may then run on into the spare
// records of the array (ReadingArrays.h) but never past them.
void Vendrel_AddClefsInBarToBigSymbols(int system, int staveInSystem, int bar, symbol* symbols,
                                       int32_t* count, int staveInGroup, int staveIndex);
void Vendrel_AddKeysigsInBarToBigSymbols(int system, int staveInSystem, int bar, symbol* symbols,
                                         int32_t* count, int staveInGroup, int staveIndex);
void Vendrel_AddTimesigsInBarToBigSymbols(int system, int staveInSystem, int bar, symbol* symbols,
                                          int32_t* count, int staveInGroup, int staveIndex);
void Vendrel_AddRestsInBarToBigSymbols(int system, int staveInSystem, int bar, symbol* symbols,
                                       int32_t* count, int staveInGroup, int staveIndex);
void Vendrel_AddBarlinesInBarToBigSymbols(int system, int staveInSystem, int bar, symbol* symbols,
                                          int32_t* count, int staveInGroup, int staveIndex);

// Clears the record at `*count` and fills it from engine object `object` (null for none) on the
// stave finder's stave `engineStave`, without raising the count: the stave's gap in whole pixels,
// base bonus 100, the y of the top line at the record's left, and with an object its certainty
// (90 to 100), doubt level, columns and the stave positions of its box (0 to 15).
void Vendrel_SetUpBigSymbol(symbol* symbols, const int32_t* count, const MusicObjectIndex* object,
                            int staveInGroup, int engineStave);

// Attaches articulation number `symbols[index].nAppend` of the engine chord to the symbol as a
// mark of type `type` (144 to 159). False, with nothing added, for another type, a symbol that
// holds 10 marks already, or a chord without that articulation.
bool addVendrelAppenditureToSymbol(int type, symbol* symbols, int index, const MScriptChord* chord);

// Whether a barline that the engine found on the page (not one it invented) closes a bar of stave
// i and reaches into the columns x0 to x1: x0 < its right line x and its left line x <= x1. False
// when the model lacks the stave.
bool Vendrel_RectWithinVendrelBarline(const stave* staves, int nStaves, int i, int x0, int x1);
