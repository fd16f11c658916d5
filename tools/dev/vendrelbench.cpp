// vendrelbench: how long the engine takes over a page beside how long the page takes to decode.
//
//   vendrelbench [--repeat N] [--dpi D] FILE|FOLDER...
//
// Each ground-truth file of a committed test page (a FOLDER stands for every ".txt" file under
// it; tests/data/pages: every committed page) whose page has the given resolution (default 300
// dpi) is loaded N times (default 3) and run through the engine: stave finding, the line finders
// (ledger lines, barlines, beams, stems, slurs) and the notehead finder. For each page the tool
// prints the fastest time of each, of the three together, and of decoding the page image (the
// program's page loader and the 1-bit page the engine takes), and the ratio of the engine's time
// to the decoding time; then the same summed over the pages. Not a test: timings depend on the
// machine.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "training/ObjectPipeline.h"

using namespace objectpipeline;

namespace {

using clock_type = std::chrono::steady_clock;

double msince(clock_type::time_point start) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// Times of one page, in milliseconds.
struct times {
  double decode = 0, staves = 0, lines = 0, heads = 0;
  double engine() const { return staves + lines + heads; }
  void keepfaster(const times& t) {
    decode = std::min(decode, t.decode);
    staves = std::min(staves, t.staves);
    lines = std::min(lines, t.lines);
    heads = std::min(heads, t.heads);
  }
  void add(const times& t) {
    decode += t.decode;
    staves += t.staves;
    lines += t.lines;
    heads += t.heads;
  }
};

bool islinefinder(const char* step) {
  for (const char* name : {"findledg_find", "findbarl_find", "findbeam_find", "findstem_find", "findslur_find"})
    if (std::strcmp(step, name) == 0) return true;
  return false;
}

void print(const char* label, const times& t) {
  std::printf("%-44s decode %7.0f  staves %6.0f  lines %6.0f  heads %6.0f  engine %7.0f ms  ratio %5.2f\n", label,
              t.decode, t.staves, t.lines, t.heads, t.engine(), t.decode > 0 ? t.engine() / t.decode : 0.0);
}

// One run of a page; false when it could not be loaded or the engine stopped early.
bool runonce(const std::string& file, times& t, std::string& error) {
#ifdef KANTELO_TEST_DATA_DIR
  groundtruth::PageTruth truth;
  if (!groundtruth::ReadPageTruth(file, truth, error)) return false;
  EnginePage page;
  auto start = clock_type::now();
  if (!LoadTruthPage(file, truth, page, error)) return false;
  t.decode = msince(start);
  Found found;
  RunResult r = FindStavesAndObjects(page, found);
  if (r.staveResult != 0 || r.tag != nullptr) {
    error = r.tag != nullptr ? std::string("step ") + r.failedStep + " ended with " + r.tag : "no staves";
    return false;
  }
  for (const auto& [step, ms] : r.times) {
    if (std::strcmp(step, "VendrelFindFiveLineStaves") == 0) t.staves += ms;
    if (islinefinder(step)) t.lines += ms;
    if (std::strcmp(step, "findhead_find") == 0) t.heads += ms;
  }
  return true;
#else
  (void)file;
  (void)t;
  error = "this build has no ground-truth reader";
  return false;
#endif
}

int dpiof(const std::string& file) {
#ifdef KANTELO_TEST_DATA_DIR
  groundtruth::PageTruth truth;
  std::string error;
  return groundtruth::ReadPageTruth(file, truth, error) ? truth.dpi : 0;
#else
  (void)file;
  return 0;
#endif
}

int usage() {
  std::fprintf(stderr, "usage: vendrelbench [--repeat N] [--dpi D] FILE|FOLDER...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  int dpi = 300;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
      repeat = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--dpi") == 0 && i + 1 < argc)
      dpi = std::atoi(argv[++i]);
    else if (argv[i][0] == '-')
      return usage();
    else
      for (const std::filesystem::path& f : TruthFiles(argv[i])) files.push_back(f.string());
  }
  if (files.empty()) return usage();
  intmath_init();
  times sum;
  int pages = 0, failures = 0;
  for (const std::string& file : files) {
    if (dpiof(file) != dpi) continue;
    times best;
    bool ok = true;
    std::string error;
    for (int k = 0; k < repeat && ok; ++k) {
      times t;
      ok = runonce(file, t, error);
      if (k == 0)
        best = t;
      else
        best.keepfaster(t);
    }
    std::string name = std::filesystem::path(file).stem().string();
    if (!ok) {
      std::printf("%-44s %s\n", name.c_str(), error.c_str());
      ++failures;
      continue;
    }
    print(name.c_str(), best);
    sum.add(best);
    ++pages;
  }
  if (pages > 1) {
    char label[64];
    std::snprintf(label, sizeof label, "all %d pages", pages);
    print(label, sum);
  }
  return failures == 0 ? 0 : 1;
}
