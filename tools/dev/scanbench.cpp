// Benchmark of system scanning: for each page image given (or the committed piano minuet page at
// 300 and 600 dpi), writes it as a PGM file, scans it through "ImageCapture.bundle" and SANE's pnm
// backend without a dialog (the automatic road) up to the stored page, each run in a child process
// of its own, and prints the seconds from the scan to the stored page and the child's peak memory.
// The pnm backend offers at most 300 dpi: a 600-dpi page is scanned as its pixels at 300 dpi.
//
//   scanbench [PAGE.tif ...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/OpenFiles.h"
#include "document/PageReadingHooks.h"
#include "pages/PageStoreProvider.h"
#include "pages/ScanAcquire.h"
#include "pages/ScanSettings.h"
#include "pages/SystemScanning.h"
#include "platform/Choices.h"
#include "platform/Mem.h"
#include "platform/PageImage.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"
#include "reading/PageIntake.h"
#include "records/PageStoreState.h"

namespace fs = std::filesystem;

namespace {

// Writes the page as an 8-bit PGM (0 black); false when it cannot be read.
bool WritePgm(const fs::path& page, const fs::path& pgm) {
  char16_t path[kProgramPathBuffer];
  Filename_PosixToSemiPosix(fs::absolute(page).c_str(), path, kProgramPathBuffer);
  int size = 0, width = 0, height = 0, mode = 0, dpi = 0;
  g_ImageNumberInFile = 0;
  if (Sprite_PreLoad(path, &size, &width, &height, &mode, &dpi, false)) return false;
  void* block = nullptr;
  if (!Mem_Alloc(&block, long(size) + 8)) return false;
  auto* area = static_cast<sprite_areainfo*>(block);
  area->size = size + 8;
  if (Sprite_Load(area, path)) return false;
  char name[16] = {};
  Sprite_GetName(area, name, 1);
  sprite_info info{};
  if (Sprite_ReadInfo(area, name, &info)) return false;
  const int w = info.width, h = info.height, bits = Sprite_BitsPerPixel(info.mode);
  const int64_t rowBytes = Sprite_RowBytes(w, bits);
  const unsigned char* pixels = Sprite_Pixels(area);
  std::ofstream out(pgm, std::ios::binary);
  out << "P5\n" << w << " " << h << "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* row = pixels + size_t(y) * size_t(rowBytes);
      int v = bits == 1 ? (((row[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255) : bits == 8 ? row[x] : 255;
      out.put(char(v));
    }
  Mem_Free(&block);
  return bool(out);
}

// One automatic scan of the PGM at 300 dpi up to the stored page: the seconds taken, or -1.
double ScanOnce(const fs::path& pgm) {
  const fs::path home = fs::temp_directory_path() / ("scanbench-" + std::to_string(getpid()));
  fs::create_directories(home / "data" / "Orvenda" / "DadodOdava_v5");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  InitialiseProgramPaths();
  std::ofstream(home / "data" / "Orvenda" / "DadodOdava_v5" / "Scanner options.txt")
      << "pnm:0 filename " << pgm.string() << "\n";
  ProvidePageStoreHooks();
  PreProcessImage.set([](int levels, bool crop) { return intake::PreProcessImage(levels, crop); });
  autoReadPages.set([](bool) {});
  ShowBWWarning = false;
  g_ScanningInterface = 0;
  ScanningOnePageOnly = true;
  ScanningFirstPage = true;
  std::u16string name = u"pnm:0";
  name.copy(g_SystemScannerName, name.size());
  auto start = std::chrono::steady_clock::now();
  const bool scanned = ScanPage_System(true, 300, Rect{}, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::error_code ignored;
  fs::remove_all(home, ignored);
  return scanned && nScans == 1 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("SANE_CONFIG_DIR")) setenv("SANE_CONFIG_DIR", KANTELO_SANE_CONFIG, 1);
  InitialiseProgramPaths();
  std::vector<fs::path> pages;
  for (int i = 1; i < argc; i++) pages.emplace_back(argv[i]);
  if (pages.empty())
    for (const char* dpi : {"300", "600"})
      pages.push_back(fs::path(KANTELO_BENCH_PAGES) / "05-piano-minuet" /
                      (std::string("05-piano-minuet-p1-") + dpi + "-clean.tif"));
  std::printf("%-40s %9s %12s\n", "page", "seconds", "peak MB");
  for (const fs::path& page : pages) {
    const fs::path pgm = fs::temp_directory_path() / ("scanbench-" + std::to_string(getpid()) + ".pgm");
    if (!WritePgm(page, pgm)) {
      std::printf("%-40s not readable\n", page.filename().c_str());
      continue;
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return 1;
    pid_t child = fork();
    if (child == 0) {
      close(pipeEnds[0]);
      double seconds = ScanOnce(pgm);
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
    std::printf("%-40s %9.3f %12.1f\n", page.filename().c_str(), seconds, usage.ru_maxrss / 1024.0);
    std::fflush(stdout);
    fs::remove(pgm);
  }
  return 0;
}
