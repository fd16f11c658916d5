// Instrument-name abbreviations for the exporters and the score view, made once per staff name
// and kept until the staff is renamed.
#pragma once

#include "document/NiffWriterError.h"
#include "platform/Mem.h"

// Stave slots the cache has entries for.
constexpr int kInstrAbbrCacheEntries = 15;

// One entry per stave slot, empty at start-up, freed at exit.
extern CCachedInstrumentName g_InstrAbbrCache[kInstrAbbrCacheEntries];

// The abbreviated instrument name of `stave` (0..14), made with instAbbr from the staff's
// instrument name when that name is new or has changed since the last call, otherwise the cached
// one. The text is owned by the cache and stays valid until the staff is renamed and its
// abbreviation asked for again; an empty abbreviation is returned as an empty text, never null.
// A stave outside 0..14 throws CNiffWriterError (class 0, reason 0).
const char16_t* GetInstrumentAbbreviation(int stave);
