// The page index "!Index" of the music-pages folder, read as the program reads it at start-up.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "pages/PageFolders.h"
#include "pages/PageList.h"
#include "platform/Paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Start();
  static char16_t index[kProgramPathBuffer];
  static char posix[kPosixPathBytes];
  if (!index[0]) {
    initialiseDadodOdavaFolder(false);
    MakeIndexFileName(index);
    Filename_SemiPosixToPosix(index, posix);
  }
  fuzz::WriteFile(posix, data, size);
  std::memset(ScanList, 0, sizeof ScanList);
  nScans = 0;
  currScan = -1;
  topId = 0;
  setupScanned();
  return 0;
}
