// bigsymbolbench [TRUTH.txt|FOLDER]: the seconds the big-symbol finder takes per committed test
// page (every stave's FindBigSymbols together, and the slowest stave) and the seconds of the
// group passes after each system, with the page road's own time beside them. Every committed test
// page by default. For people working on page reading; not part of the program.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Code/Vendrel/intmath.h"
#include "platform/Paths.h"
#include "training/GroundTruth.h"
#include "training/ObjectPipeline.h"
#include "training/SymbolFigures.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  InitialiseProgramPaths();
  intmath_init();
  const std::vector<fs::path> pages =
      argc > 1 ? objectpipeline::TruthFiles(argv[1]) : groundtruth::PageTruthFiles();
  std::printf("%-58s %8s %8s %8s %8s\n", "page", "find s", "worst s", "group s", "road s");
  double find = 0, group = 0;
  int read = 0;
  for (const fs::path& truthPath : pages) {
    symbolfigures::SymbolRun run;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    if (!symbolfigures::RunSymbols(truthPath, run, error)) {
      std::printf("%-58s %s\n", truthPath.filename().string().c_str(), error.c_str());
      continue;
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double worst = 0;
    for (double s : run.staveSeconds) worst = std::max(worst, s);
    std::printf("%-58s %8.3f %8.3f %8.3f %8.3f\n", truthPath.filename().string().c_str(), run.findSeconds, worst,
                run.groupSeconds, total);
    find += run.findSeconds;
    group += run.groupSeconds;
    ++read;
  }
  if (read > 0) std::printf("mean per page: find %.3f s, group passes %.3f s\n", find / read, group / read);
  return 0;
}
