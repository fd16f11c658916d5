// rescorebench: re-lays out own score files (".opt") as the Rescore dialog does and prints, per
// score and page size, the seconds of the whole re-layout and of its page planning, the trial
// layouts the planning ran, the attempts, the stave height used and the pages written, and at the
// end the program's peak memory.
//
//   rescorebench [SCORE.opt ...]
//
// Without scores it takes the committed read scores (tests/data/document/read). Each score is
// laid out with its first five staves (both voices) on Letter and A4, portrait and landscape.
// HOME and the XDG folders point into a new temporary folder, so the backups the re-layout
// writes stay out of the user's folders. For developers; not part of the program, not a test.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/ManuscriptFile.h"
#include "platform/Paths.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "relayout/Driver.h"

namespace {

bool load(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  g_Document.clear();
  ManscrptParse info;
  if (!parseManscrpt(bytes.data(), bytes.size(), false, false, g_Document, info)) return false;
  openScan.scoreStaves = std::max(info.channels, 0);
  openScan.pageWidth = g_Document.DocPageSizeX;
  openScan.pageHeight = g_Document.DocPageSizeY;
  outputSaved = true;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code error;
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("rescorebench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home / ".local/share", error);
  std::filesystem::create_directories(home / ".config", error);
  std::filesystem::create_directories(home / ".cache", error);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
  InitialiseProgramPaths();
  initialiseDadodOdavaFolder(true);

  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.empty()) {
    for (const char* name : {"05-piano-minuet", "10-orchestra", "13-quintet", "14-piano-etude"})
      files.push_back(std::string(KANTELO_SOURCE_DIR) + "/tests/data/document/read/" + name + ".opt");
  }
  const struct {
    const char* name;
    int row;
    bool portrait;
  } sizes[] = {{"Letter portrait", 0, true}, {"Letter landscape", 0, false}, {"A4 portrait", 4, true},
               {"A4 landscape", 4, false}};
  std::printf("%-20s %-17s %8s %9s %7s %8s %6s %5s\n", "score", "page", "seconds", "planning", "trials",
              "attempts", "stave", "pages");
  int status = 0;
  for (const std::string& file : files) {
    for (const auto& size : sizes) {
      if (!load(file)) {
        std::fprintf(stderr, "rescorebench: cannot read %s\n", file.c_str());
        status = 1;
        break;
      }
      const int staves = std::min(openScan.scoreStaves - 1, kMaxRescoreRows);
      std::vector<RescoreStaves> rows(size_t(std::max(staves, 0)));
      for (int r = 0; r < staves; ++r) {
        rows[size_t(r)].staveNumber = r + 1;
        rows[size_t(r)].voiceMask = 3;
        rows[size_t(r)].voicesPresent = 3;
      }
      extractParts(rows.data(), uint32_t(rows.size()), &g_PageSizes[size.row], size.portrait);
      std::printf("%-20s %-17s %8.3f %9.3f %7llu %8d %6.3f %5d%s\n",
                  std::filesystem::path(file).stem().string().c_str(), size.name, g_LastRescore.seconds,
                  g_LastRescore.planningSeconds, static_cast<unsigned long long>(g_LastRescore.trialLayouts),
                  g_LastRescore.attempts, g_LastRescore.staveHeight, NumPages,
                  g_LastRescore.written ? "" : "  (not laid out)");
    }
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory %ld KiB\n", usage.ru_maxrss);
  std::filesystem::remove_all(home, error);
  return status;
}
