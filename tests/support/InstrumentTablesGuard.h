// Test support: keeps the instrument tables (the loaded bytes and the three parsed name tables)
// as they were when the guard was made and puts them back when it goes, on every exit path, so
// that a test loading the committed tables leaves nothing behind for the next test in the process.
#pragma once
#include <vector>

#include "dialogs/InstrumentCatalogue.h"
#include "document/StavePositions.h"

namespace testenv {

class InstrumentTablesGuard {
 public:
  InstrumentTablesGuard()
      : bytes_(g_InstrumentTables), names_(instrtext), namesD_(instrtextD), namesI_(instrtextI) {}
  ~InstrumentTablesGuard() {
    g_InstrumentTables = bytes_;
    instrtext = names_;
    instrtextD = namesD_;
    instrtextI = namesI_;
  }
  InstrumentTablesGuard(const InstrumentTablesGuard&) = delete;
  InstrumentTablesGuard& operator=(const InstrumentTablesGuard&) = delete;

  // Empties the tables for the guard's lifetime.
  static void Clear() {
    g_InstrumentTables = InstrumentTables{};
    instrtext.clear();
    instrtextD.clear();
    instrtextI.clear();
  }

 private:
  InstrumentTables bytes_;
  std::vector<InstrumentEntry> names_, namesD_, namesI_;
};

}  // namespace testenv
