// niff_bench: the time and peak memory of optexport writing each committed test piece as a NIFF
// file, beside the same for a MusicXML file of the piece (a benchmark, not a test).
//
//   niff_bench [RUNS]
//
// Each piece is made from its ground truth (GroundTruthChannels.h), saved as an own score file in
// a temporary folder and handed to optexport, once per run for each format; the lines give the
// median wall time of the runs, the peak resident memory of the optexport process and the file
// size, and the NIFF time as a ratio to the MusicXML time.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/ManuscriptFile.h"
#include "document/ScoreMemory.h"
#include "host/resources/HostResources.h"
#include "platform/Paths.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "support/GroundTruthChannels.h"
#include "PieceScore.h"
#include "support/TestEnv.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Run {
  double milliseconds = 0;
  long peakKilobytes = 0;
  bool ok = false;
};

// One optexport run; its wall time and the child's peak resident size.
Run Export(const fs::path& score, const fs::path& out) {
  Run run;
  std::vector<std::string> args = {OPTEXPORT_PROGRAM, "--resources", (fs::path(KANTELO_SOURCE_DIR) / "Resources").string(),
                                   score.string(), out.string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return run;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  run.peakKilobytes = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The median time and the largest peak of `runs` exports.
Run Measure(const fs::path& score, const fs::path& out, int runs) {
  std::vector<double> times;
  Run result;
  result.ok = true;
  for (int i = 0; i < runs; ++i) {
    const Run r = Export(score, out);
    result.ok = result.ok && r.ok;
    times.push_back(r.milliseconds);
    result.peakKilobytes = std::max(result.peakKilobytes, r.peakKilobytes);
  }
  std::sort(times.begin(), times.end());
  result.milliseconds = times[times.size() / 2];
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  testenv::Install();
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  InitialiseProgramPaths();
  const fs::path folder = testenv::MakeTempFolder("niffbench");
  std::printf("%-18s %10s %10s %8s %10s %10s %10s\n", "piece", "NIFF ms", "XML ms", "ratio", "NIFF KB", "XML KB",
              "NIFF bytes");
  int failures = 0;
  for (const fs::path& pieceFolder : groundtruth::PieceFolders()) {
    gtchannels::Piece piece;
    std::string error;
    if (!gtchannels::ConvertPiece(pieceFolder, piece, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      ++failures;
      continue;
    }
    const bool installed = InstallPieceAsOpenScore(piece);
    const fs::path score = folder / (piece.name + ".opt");
    char16_t path[1024];
    Filename_PosixToSemiPosix(score.string().c_str(), path, 1024);
    if (!installed || !SaveManscrptFile(path, true, kTransferNone, false, true, 0, false)) {
      std::fprintf(stderr, "%s: the score file could not be made\n", piece.name.c_str());
      ++failures;
      continue;
    }
    const fs::path niff = folder / (piece.name + ".nif");
    const fs::path xml = folder / (piece.name + ".xml");
    const Run n = Measure(score, niff, runs);
    const Run x = Measure(score, xml, runs);
    if (!n.ok || !x.ok) {
      std::fprintf(stderr, "%s: optexport failed\n", piece.name.c_str());
      ++failures;
      continue;
    }
    std::error_code ec;
    std::printf("%-18s %10.1f %10.1f %8.2f %10ld %10ld %10ld\n", piece.name.c_str(), n.milliseconds, x.milliseconds,
                x.milliseconds > 0 ? n.milliseconds / x.milliseconds : 0.0, n.peakKilobytes, x.peakKilobytes,
                long(fs::file_size(niff, ec)));
  }
  g_Document.clear();
  fs::remove_all(folder);
  testenv::Remove();
  return failures == 0 ? 0 : 1;
}
