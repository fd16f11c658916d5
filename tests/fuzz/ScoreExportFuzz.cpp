// Score files exported: any bytes read as a score file and, when they load, written as MusicXML
// and as MIDI in written and performance order. An export either writes its file or reports its
// failure and leaves none. Whether what was written is valid MusicXML and MIDI is checked by the
// normal test run over this target's corpus (score_export_replay, tests/fuzz/export_check.py).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "fuzz/ScoreExport.h"
#include "host/resources/HostResources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Start();
  static const fuzz::ExportedFiles files(fuzz::TempPath("export/score"));
  static const bool ready = [] {
    host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
    std::filesystem::create_directories(fuzz::TempPath("export"));
    return true;
  }();
  (void)ready;
  const fuzz::ExportResult result = fuzz::ExportScore(data, size, files);
  if (!result.fault.empty()) {
    std::fprintf(stderr, "%s\n", result.fault.c_str());
    std::abort();
  }
  return 0;
}
