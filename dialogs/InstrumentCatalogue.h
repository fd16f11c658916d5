// The instrument catalogue: the six instrument tables loaded at start-up and the walk of the
// instruments dialog through them (groups, then the instruments of a group with their shown
// name and alternative spellings).
//
// Each table is a resource file of the same name, 8-bit Windows Latin 1 text:
// - "insttypetext", "insttypetextD", "insttypetextI": the nine group names (English, German,
//   Italian), each ended by a zero byte.
// - "instrtext", "instrtextD", "instrtextI": the instruments in the same order in every language,
//   as a byte stream. Every entry is
//       name 0, abbreviation 0, [alternative 0 ...], 1, b
//   where b is the number (1-9) of the entry's group; the last entry of a group (but the last
//   group) is followed by 3, g with g the number of the group that begins; after the last entry
//   comes a 0. Every name begins with a byte from 4 to 127.
//   The catalogue walk reads a name that starts the table or follows a code as a new entry, a
//   name that follows a name as an alternative spelling (the abbreviation is the first of them),
//   "1 b" and "2 b" as entry marks, "3 g" as the start of the next group and 0 as the end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "records/InstrumentTables.h"

// The catalogue languages of the instruments dialog.
constexpr int kInstLangDefault = 0;
constexpr int kInstLangGerman = 1;
constexpr int kInstLangItalian = 4;

constexpr int kInstrumentGroups = 9;

// Loads the six tables in the order "insttypetext", "instrtext", "insttypetextD", "instrtextD",
// "insttypetextI", "instrtextI", each whole from the resources folder, and fills the parsed name
// tables `instrtext`, `instrtextD` and `instrtextI` of the score document. When a file cannot be
// read its leaf name is stored in `missing` (when given), the rest are skipped, the tables are
// left as they were and false is returned; the caller reports it.
bool LoadInstrumentTables(std::u16string* missing = nullptr);

// One instrument of the catalogue.
struct CatalogueInstrument {
  std::u16string name;                       // the name shown
  std::vector<std::u16string> alternatives;  // the abbreviation first, then other spellings
  int group = 0;                             // 0..8
};

// The group names of a table of group names (at most kInstrumentGroups).
std::vector<std::u16string> catalogueGroups(const std::vector<uint8_t>& groupTable);
// Every instrument of an instrument table in order, with the group it is in. A table that ends
// without its 0 ends at its last whole name.
std::vector<CatalogueInstrument> catalogueInstruments(const std::vector<uint8_t>& table);
// The instruments of one group.
std::vector<CatalogueInstrument> catalogueGroupInstruments(const std::vector<uint8_t>& table, int group);

// The loaded tables of a catalogue language (kInstLang...; any other value gives the default).
const std::vector<uint8_t>& groupTableOf(int language);
const std::vector<uint8_t>& instrumentTableOf(int language);
