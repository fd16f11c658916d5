// readbench: where the time of reading a page goes, and how much memory it takes.
//
//   readbench [PAGE.tif]...
//
// Each page (default: the committed 300-dpi pages below tests/data/pages) is prepared as opening it
// does, stored in a music-pages folder of its own under a temporary folder and read into an empty score by the reading task, as
// the program reads it, in a process of its own. The tool prints the wall-clock seconds of the
// stave finding, the engine (from its start to the end of its reading after the staves), the
// program's own finders (noteheads, tablature numbers, big symbols), score assembly (the stave
// groups and the page), the hand-over into the score on the main thread, the whole read, and the
// peak memory of the process (MB). Not a test: timings depend on the machine.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Code/Vendrel/getfpath.h"
#include "assembly/InstrumentPositions.h"
#include "assembly/PageFinish.h"
#include "assembly/StaveGroup.h"
#include "assembly/Tablature.h"
#include "document/OpenFiles.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "host/app/HostApp.h"
#include "host/events/CarbonEvents.h"
#include "pages/BatchReading.h"
#include "pages/PageFolders.h"
#include "pages/ViewPages.h"
#include "platform/Choices.h"
#include "platform/File.h"
#include "platform/Mem.h"
#include "platform/PageImage.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"
#include "reading/PageIntake.h"
#include "reading/ReadingState.h"
#include "reading/ReadingTask.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The phases the task's steps fall into.
enum Phase { kOther, kStaves, kEngine, kFinders, kAssembly, kPhases };
double g_seconds[kPhases] = {};
Phase g_phase = kOther;
Clock::time_point g_since;
int g_polls15 = 0;
double g_handOver = 0;
bool g_ended = false;

void Enter(Phase phase) {
  const auto now = Clock::now();
  g_seconds[g_phase] += std::chrono::duration<double>(now - g_since).count();
  g_since = now;
  g_phase = phase;
}

// Step 10 finds the staves; the second poll of step 15 starts the engine and the fourth ends it;
// 100 + k starts the finders of stave k, 200 + k the finishing of its group; the sixth poll of 15
// finishes the page.
void Observe(int step) {
  if (step == 10) Enter(kStaves);
  else if (step == 11) Enter(kOther);
  else if (step == 15) {
    ++g_polls15;
    if (g_polls15 == 2) Enter(kEngine);
    if (g_polls15 == 4) Enter(kOther);
    if (g_polls15 == 6) Enter(kAssembly);
  } else if (step >= 200) Enter(kAssembly);
  else if (step >= 100) Enter(kFinders);
  else if (step == 16) Enter(kOther);
}

OSStatus Receive(EventHandlerCallRef, EventRef event, void*) {
  switch (GetEventKind(event)) {
    case kReadingEventPageReady: {
      const auto start = Clock::now();
      readingtask::CopyReadPageToOutput();
      g_handOver = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
    case kReadingEventTaskEnded:
      readingtask::FinishedRead();
      g_ended = true;
      break;
    default: break;
  }
  return noErr;
}

// Prepares the page image as opening it does (threshold, inversion, straightening, quarter turns,
// clean-up) and stores it as page-list entry 0 of a fresh music-pages folder. False when it cannot
// be loaded or prepared.
bool StorePage(const fs::path& file) {
  char16_t path[kProgramPathBuffer];
  Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer);
  g_ImageNumberInFile = 0;
  int size = 0, words = 0, rows = 0, mode = 0, dpi = 0;
  if (Sprite_PreLoad(path, &size, &words, &rows, &mode, &dpi, false) != nullptr) return false;
  void* block = nullptr;
  if (!Mem_Alloc(&block, long(size) + 8)) return false;
  scannedgreyArea = static_cast<sprite_areainfo*>(block);
  scannedgreyArea->size = size + 8;
  if (Sprite_Load(scannedgreyArea, path) != nullptr) return false;
  std::strcpy(openScan.spriteName, "scanned");
  openScan.scannedDpi = dpi;
  AutoRotate = true;
  ShowBWWarning = false;
  const int levels = Sprite_BitsPerPixel(Sprite_Header(scannedgreyArea)->mode) == 1 ? 2 : 256;
  if (!intake::PreProcessImage(levels, false) || openScan.imageArea == nullptr) return false;
  ScanListEntry& e = ScanList[0];
  e = ScanListEntry{};
  e.folder = 1;
  const std::string leaf = file.stem().string();
  for (size_t i = 0; i < leaf.size() && i + 1 < size_t(kScanNameUnits); ++i) e.name[i] = char16_t(leaf[i]);
  e.resolution = int16_t(openScan.scannedDpi > 0 ? openScan.scannedDpi : 300);
  e.flags = kScanMarkedForReading;
  e.uniqueId = 1;
  nScans = 1;
  char16_t folder[kProgramPathBuffer], image[kProgramPathBuffer];
  MakePageFolderName(folder, e.folder, false);
  File_NewDir(folder);
  MakePageFileName(image, kPageImageFile, e.folder, false);
  return WritePageImageFile(openScan.imageArea, image);
}

// Reads one page in this process and prints its line; the exit status says whether it was read.
int ReadOnePage(const fs::path& page) {
  const fs::path home = fs::temp_directory_path() / ("readbench-" + std::to_string(getpid()));
  fs::create_directories(home);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  InitialiseProgramPaths();
  initialiseDadodOdavaFolder(false);
  host::EnsureApplication();
  getfpath_setappfolder(KANTELO_SOURCE_DIR);
  readingtask::InstallReadingTaskHooks();
  viewpages::InstallViewPagesHooks();
  FinishStaveGroupStep.set(FinishStaveGroup);
  installSymbolCleanupHooks();
  FinishPageStep.set(FinishPage);
  processInstrumentsStep.set(processInstruments);
  FindTabNumbersStep.set(FindTabNumbers);
  StartPageRead.set([](int) { return false; });
  for (int c = 0; c < kScoreChannels; ++c) {
    MoreManMem(c, 16);
    manuscriptArea[c][0] = kEndOfData;
    manuscriptPtr[c] = 1;
  }
  static const EventTypeSpec kinds[] = {{kEventClassReading, 1}, {kEventClassReading, 2}};
  EventHandlerRef handler = nullptr;
  InstallApplicationEventHandler(Receive, 2, kinds, nullptr, &handler);
  if (!StorePage(page)) {
    std::fprintf(stderr, "%s: cannot be loaded\n", page.c_str());
    return 1;
  }
  readingtask::g_ReadingStepObserver = Observe;
  const auto start = Clock::now();
  g_since = start;
  if (!readingtask::ReadManuscript(0, true)) return 1;
  host::RunModalLoop([] { return g_ended && readingtask::ReadingTaskFinished(); });
  Enter(kOther);
  const double total = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%-42s %7.3f %7.3f %7.3f %8.3f %9.3f %7.3f", page.stem().c_str(), g_seconds[kStaves], g_seconds[kEngine],
              g_seconds[kFinders], g_seconds[kAssembly], g_handOver, total);
  std::fflush(stdout);
  std::error_code ignored;
  fs::remove_all(home, ignored);
  return NumPages == 1 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> pages;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: readbench [PAGE.tif]...\n");
      return 2;
    }
    pages.push_back(fs::absolute(argv[i]));
  }
  if (pages.empty()) {
    for (const auto& piece : fs::directory_iterator(fs::path(KANTELO_SOURCE_DIR) / "tests" / "data" / "pages"))
      if (piece.is_directory())
        for (const auto& f : fs::directory_iterator(piece.path()))
          if (f.path().extension() == ".tif" && f.path().filename().string().find("-300-") != std::string::npos)
            pages.push_back(f.path());
    std::sort(pages.begin(), pages.end());
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::printf("%-42s %7s %7s %7s %8s %9s %7s %8s\n", "page", "staves", "engine", "finders", "assembly", "hand-over",
              "total", "peak MB");
  int failures = 0;
  for (const fs::path& page : pages) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) _exit(ReadOnePage(page));
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 1;
    const bool read = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 1)
      std::printf(" %8.1f%s\n", double(usage.ru_maxrss) / 1024.0, read ? "" : "  (nothing read)");
    failures += !read;
  }
  return failures ? 1 : 0;
}
