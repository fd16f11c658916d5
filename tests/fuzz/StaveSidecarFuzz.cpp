// The ".stv" stave sidecar of a page image, read into the page shown.
#include <cstddef>
#include <cstdint>

#include "document/OpenFiles.h"
#include "fuzz/FuzzSupport.h"
#include "records/ReadingRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Start();
  static const std::filesystem::path file = fuzz::TempPath("page.tif.stv");
  static const std::u16string path = fuzz::ProgramPath(file);
  fuzz::WriteFile(file, data, size);
  openScan.nStaves = 0;
  openScan.scannedDpi = 300;
  LoadStvFile(path.c_str());
  return 0;
}
