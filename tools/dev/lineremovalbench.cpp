// lineremovalbench: the time the reading task's stave-line removal takes on a page.
//
//   lineremovalbench [PAGE.txt | FOLDER]...
//
// Each page is a test page's ground-truth file (default: the 300- and 600-dpi pages below
// tests/data/pages). Its staves and their lines are taken from the ground truth, the page is
// loaded, and the lines of every stave are removed from a copy of it, three times; the tool prints
// the page's resolution, size, staves and the least wall-clock seconds of the removal, then the
// median per resolution. Not a test: timings depend on the machine.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "training/Baseline.h"
#include "training/GroundTruth.h"
#include "training/ObjectPipeline.h"

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> pages;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: lineremovalbench [PAGE.txt | FOLDER]...\n");
      return 2;
    }
    for (const auto& p : objectpipeline::TruthFiles(argv[i])) pages.push_back(p);
  }
  if (argc == 1)
    for (const auto& p : groundtruth::PageTruthFiles()) {
      const std::string name = p.filename().string();
      if (name.find("-300-") != std::string::npos || name.find("-600-") != std::string::npos) pages.push_back(p);
    }
  std::map<int, std::vector<double>> byDpi;
  int failures = 0;
  std::printf("%-45s %4s %11s %6s %9s\n", "page", "dpi", "size", "staves", "seconds");
  for (const auto& page : pages) {
    double best = -1;
    baseline::LineRemovalRun run;
    std::string error;
    for (int repeat = 0; repeat < 3; ++repeat) {
      if (!baseline::RunLineRemoval(page, run, error)) break;
      if (best < 0 || run.seconds < best) best = run.seconds;
    }
    if (best < 0) {
      std::fprintf(stderr, "%s: %s\n", page.string().c_str(), error.c_str());
      ++failures;
      continue;
    }
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", run.page.width, run.page.height);
    std::printf("%-45s %4d %11s %6d %9.4f\n", page.stem().string().c_str(), run.truth.dpi, size, run.staves, best);
    byDpi[run.truth.dpi].push_back(best);
  }
  for (auto& [dpi, times] : byDpi) {
    std::sort(times.begin(), times.end());
    std::printf("%d dpi: %zu pages, median %.4f s, largest %.4f s\n", dpi, times.size(), times[times.size() / 2],
                times.back());
  }
  return failures ? 1 : 0;
}
