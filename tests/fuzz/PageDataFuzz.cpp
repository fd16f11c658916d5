// A page's data file, read for the page shown (the staves are placed with the page offset).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "fuzz/FuzzSupport.h"
#include "pages/PageData.h"
#include "pages/PageFolders.h"
#include "pages/PageList.h"
#include "platform/Paths.h"

namespace {

constexpr int kFolder = 37;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Start();
  static char file[kPosixPathBytes];
  // The buffer is static, so an empty path marks the first input; the folder and file name are
  // worked out once per process.
  if (!file[0]) {
    initialiseDadodOdavaFolder(false);
    char16_t path[kProgramPathBuffer];
    MakePageFolderName(path, kFolder, false);
    char folder[kPosixPathBytes];
    Filename_SemiPosixToPosix(path, folder);
    std::filesystem::create_directories(folder);
    MakePageFileName(path, kPageDataFile, kFolder, false);
    Filename_SemiPosixToPosix(path, file);
  }
  fuzz::WriteFile(file, data, size);
  // The page list is global and is rebuilt for each input. Its one entry carries kFolder, the
  // folder number the file's path was made from.
  std::memset(ScanList, 0, sizeof ScanList);
  ScanList[0].folder = kFolder;
  ScanList[0].uniqueId = 500;
  ScanList[0].resolution = 300;
  nScans = 1;
  currScan = 0;
  int entry = 0;
  loadPageData(true, false, nullptr, &entry);
  readscanattr record{};
  // The first call was given the address of entry, so it is set back to 0 before the second pass.
  entry = 0;
  loadPageData(true, true, &record, &entry);
  return 0;
}
