// Benchmark of the page-image preparation: for every page image given (or every committed test
// page at 300 and 600 dpi), loads it and prepares it with "Auto rotate" off and on, each run in a
// child process of its own, and prints the seconds the preparation took and the child's peak
// memory.
//
//   intakebench [PAGE.tif ...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/OpenFiles.h"
#include "pages/PageFolders.h"
#include "platform/Mem.h"
#include "platform/PageImage.h"
#include "platform/Paths.h"
#include "reading/PageIntake.h"
#include "records/PageRecord.h"

namespace fs = std::filesystem;

namespace {

// Loads the page into the preparation's source and prepares it; the seconds taken, or -1.
double PrepareOnce(const std::u16string& path, bool autoRotate) {
  int size = 0, width = 0, height = 0, mode = 0, dpi = 0;
  g_ImageNumberInFile = 0;
  if (Sprite_PreLoad(path.c_str(), &size, &width, &height, &mode, &dpi, false)) return -1;
  void* block = nullptr;
  if (!Mem_Alloc(&block, long(size) + 8)) return -1;
  scannedgreyArea = static_cast<sprite_areainfo*>(block);
  scannedgreyArea->size = size + 8;
  if (Sprite_Load(scannedgreyArea, path.c_str())) return -1;
  std::strcpy(openScan.spriteName, "scanned");
  openScan.scannedDpi = dpi;
  int levels = Sprite_BitsPerPixel(Sprite_Header(scannedgreyArea)->mode) == 1 ? 2 : 256;
  AutoRotate = autoRotate;
  ShowBWWarning = false;
  auto start = std::chrono::steady_clock::now();
  bool prepared = intake::PreProcessImage(levels, false);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return prepared ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  InitialiseProgramPaths();
  std::vector<fs::path> pages;
  for (int i = 1; i < argc; i++) pages.emplace_back(argv[i]);
  if (pages.empty()) {
    fs::path root = fs::path(KANTELO_BENCH_PAGES);
    for (auto& entry : fs::recursive_directory_iterator(root)) {
      std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".tif" && (name.find("-300-") != std::string::npos ||
                                                 name.find("-600-") != std::string::npos))
        pages.push_back(entry.path());
    }
    std::sort(pages.begin(), pages.end());
  }
  std::printf("%-44s %-11s %9s %12s\n", "page", "auto rotate", "seconds", "peak MB");
  for (const fs::path& page : pages) {
    char16_t path[kProgramPathBuffer];
    Filename_PosixToSemiPosix(fs::absolute(page).c_str(), path, kProgramPathBuffer);
    for (bool autoRotate : {false, true}) {
      int pipeEnds[2];
      if (pipe(pipeEnds) != 0) return 1;
      pid_t child = fork();
      if (child == 0) {
        close(pipeEnds[0]);
        double seconds = PrepareOnce(path, autoRotate);
        if (write(pipeEnds[1], &seconds, sizeof seconds) != sizeof seconds) _exit(2);
        _exit(0);
      }
      close(pipeEnds[1]);
      double seconds = -1;
      if (read(pipeEnds[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
      close(pipeEnds[0]);
      int status = 0;
      struct rusage usage {};
      wait4(child, &status, 0, &usage);
      std::printf("%-44s %-11s %9.3f %12.1f\n", page.filename().c_str(), autoRotate ? "on" : "off", seconds,
                  usage.ru_maxrss / 1024.0);
      std::fflush(stdout);
    }
  }
  return 0;
}
