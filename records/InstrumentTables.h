// The six instrument tables as loaded at start-up (dialogs/InstrumentCatalogue.h loads them and
// describes their layout): the instruments dialog walks them and the MIDI export translates
// German and Italian instrument names through them.
#pragma once
#include <cstdint>
#include <vector>

// The bytes of the six tables as loaded.
struct InstrumentTables {
  std::vector<uint8_t> insttypetext, instrtext;
  std::vector<uint8_t> insttypetextD, instrtextD;
  std::vector<uint8_t> insttypetextI, instrtextI;
};
inline InstrumentTables g_InstrumentTables;
