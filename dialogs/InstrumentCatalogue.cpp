#include "dialogs/InstrumentCatalogue.h"

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "document/StavePositions.h"
#include "platform/File.h"
#include "platform/Paths.h"

namespace {

// Codes of the instrument byte stream.
constexpr uint8_t kCodeEnd = 0;
constexpr uint8_t kCodeEntry = 1;
constexpr uint8_t kCodeEntryOther = 2;
constexpr uint8_t kCodeGroup = 3;
// Every name begins with a byte from 4 on.
constexpr uint8_t kFirstNameByte = 4;

// The whole resource file `leaf`; false when it cannot be opened or read completely.
bool loadResourceFile(const char16_t* leaf, std::vector<uint8_t>& bytes) {
  char16_t path[kProgramPathBuffer];
  MakeResourcesFileName(path, leaf);
  File_Handle file = File_Open(path, kFileAccessRead, false, 0);
  if (!file) return false;
  const long length = File_ReadExtent(file);
  bool ok = length >= 0;
  if (ok) {
    bytes.assign(size_t(length), 0);
    ok = length == 0 || File_ReadBytes(file, bytes.data(), length) == 0;
  }
  File_Close(file);
  return ok;
}

// The zero-terminated 8-bit name at `at` as 16-bit text; `at` moves past its zero. False when the
// table ends before the zero.
bool readName(const std::vector<uint8_t>& table, size_t& at, std::u16string& name) {
  const size_t start = at;
  while (at < table.size() && table[at] != 0) ++at;
  if (at >= table.size()) return false;
  const std::string bytes(reinterpret_cast<const char*>(table.data() + start), at - start);
  name = AnsiToUnicode(bytes.c_str(), true);
  ++at;
  return true;
}

}  // namespace

bool LoadInstrumentTables(std::u16string* missing) {
  struct Slot {
    const char16_t* leaf;
    std::vector<uint8_t> InstrumentTables::*table;
  };
  static const Slot slots[] = {
      {u"insttypetext", &InstrumentTables::insttypetext},   {u"instrtext", &InstrumentTables::instrtext},
      {u"insttypetextD", &InstrumentTables::insttypetextD}, {u"instrtextD", &InstrumentTables::instrtextD},
      {u"insttypetextI", &InstrumentTables::insttypetextI}, {u"instrtextI", &InstrumentTables::instrtextI},
  };
  // Everything is read first so that a missing file leaves the loaded tables as they were.
  InstrumentTables loaded;
  for (const Slot& slot : slots) {
    if (!loadResourceFile(slot.leaf, loaded.*slot.table)) {
      if (missing) *missing = slot.leaf;
      return false;
    }
  }
  g_InstrumentTables = std::move(loaded);
  const auto parse = [](const std::vector<uint8_t>& bytes) {
    return parseInstrumentTextTable(bytes.data(), bytes.size());
  };
  instrtext = parse(g_InstrumentTables.instrtext);
  instrtextD = parse(g_InstrumentTables.instrtextD);
  instrtextI = parse(g_InstrumentTables.instrtextI);
  return true;
}

std::vector<std::u16string> catalogueGroups(const std::vector<uint8_t>& groupTable) {
  std::vector<std::u16string> groups;
  size_t at = 0;
  std::u16string name;
  while (int(groups.size()) < kInstrumentGroups && at < groupTable.size() && readName(groupTable, at, name)) {
    groups.push_back(name);
  }
  return groups;
}

std::vector<CatalogueInstrument> catalogueInstruments(const std::vector<uint8_t>& table) {
  std::vector<CatalogueInstrument> instruments;
  int group = 0;
  bool afterName = false;  // the previous item was a name: a name now is an alternative spelling
  size_t at = 0;
  while (at < table.size()) {
    const uint8_t byte = table[at];
    if (byte == kCodeEnd) break;
    if (byte == kCodeEntry || byte == kCodeEntryOther || byte == kCodeGroup) {
      // A code and the byte that goes with it.
      if (byte == kCodeGroup && group + 1 < kInstrumentGroups) ++group;
      at += 2;
      afterName = false;
      continue;
    }
    std::u16string name;
    if (byte < kFirstNameByte || !readName(table, at, name)) break;
    if (afterName && !instruments.empty()) {
      instruments.back().alternatives.push_back(name);
    } else {
      CatalogueInstrument instrument;
      instrument.name = name;
      instrument.group = group;
      instruments.push_back(std::move(instrument));
    }
    afterName = true;
  }
  return instruments;
}

std::vector<CatalogueInstrument> catalogueGroupInstruments(const std::vector<uint8_t>& table, int group) {
  std::vector<CatalogueInstrument> inGroup;
  for (CatalogueInstrument& instrument : catalogueInstruments(table)) {
    if (instrument.group == group) inGroup.push_back(std::move(instrument));
  }
  return inGroup;
}

const std::vector<uint8_t>& groupTableOf(int language) {
  if (language == kInstLangGerman) return g_InstrumentTables.insttypetextD;
  if (language == kInstLangItalian) return g_InstrumentTables.insttypetextI;
  return g_InstrumentTables.insttypetext;
}

const std::vector<uint8_t>& instrumentTableOf(int language) {
  if (language == kInstLangGerman) return g_InstrumentTables.instrtextD;
  if (language == kInstLangItalian) return g_InstrumentTables.instrtextI;
  return g_InstrumentTables.instrtext;
}
