// Tablature staves of a stave group: tab numbers take their rhythm from the normal stave nearest
// above or below, and the tab stave gets rests where the stave above it has them.
#pragma once
#include <cstdint>

#include "assembly/StaveGroup.h"

// A page holds at most this many symbols; no rest is added beyond it.
constexpr int kTabMaxSymbols = 1024;

void calcGuitarNoteDurations(stave* staves, int nStaves, note* notes, int nNotes, int first);
void insertGuitarRests(stave* staves, int nStaves, note* notes, int nNotes, symbol* symbols,
                       int32_t* nSymbols, int first);
