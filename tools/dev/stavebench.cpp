// stavebench: the CPU time of stave finding and of the finders after it, step by step, beside
// the time the page takes to decode, and the peak memory, page by page.
//
//   stavebench [--staves] [--invert] [--threshold T] FILE...
//
// Each FILE is a page image (TIFF or BMP; on 8-bit pages a grey level below T, default 128, is
// ink; --invert reads white ink on black). Every page runs in a process of its own, so that its
// peak memory is its own, on one core, and the tool prints the CPU seconds of:
//   decode    the program's page loader reading the page image;
//   handover  the page made into the engine's 1-bit rows (a copy of whole rows for 1-bit pages)
//             with the two-pixel white border the application clears;
//   setup     the engine taking the page (onebpp_kantelobmpsetup: the copy and the vertical runs);
//   staves    the engine's stave search (five- and six-line staves, as the application asks);
//   then, unless --staves, the learned patterns' loading (once per process, shown apart) and
//   each finder after the staves in the pipeline's order, and their sum ("finders").
// "load+staves" is decode + handover + setup + staves, its ratio to decode is shown, and the
// peak is the process's largest resident size. After the pages: the median and the largest of
// "load+staves" and of "load+staves+finders". Not a test: timings depend on the machine.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/onebpp.h"
#include "Code/Vendrel/vendrel.h"
#include "training/ObjectPipeline.h"

using namespace objectpipeline;

namespace {

struct options {
  bool stavesonly = false;
  bool invert = false;
  int threshold = 128;
};

double cpuseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct pagefigures {
  double decode = 0, handover = 0, setup = 0, staves = 0, patterns = 0, finders = 0;
  double loadstaves() const { return decode + handover + setup + staves; }
};

// Runs one page in this process and prints its line; false when a step failed.
bool runpage(const char* file, const options& opt, pagefigures& f) {
  std::string error;
  LoadedImage image;
  double t = cpuseconds();
  if (!LoadImage(file, 0, image, error)) {
    std::printf("%s: %s\n", file, error.c_str());
    return false;
  }
  f.decode = cpuseconds() - t;
  EnginePage page;
  t = cpuseconds();
  MakeEnginePage(image, opt.invert, opt.threshold, page);
  f.handover = cpuseconds() - t;
  image.area.clear();
  image.area.shrink_to_fit();

  vendreltidyup();
  std::vector<std::pair<const char*, double>> steps;
  if (!opt.stavesonly) {
    t = cpuseconds();
    if (errortag tag = StartEngine()) {
      std::printf("%s: engine start-up: %s\n", file, tag);
      return false;
    }
    f.patterns = cpuseconds() - t;
  }
  t = cpuseconds();
  errortag tag = HandOverPage(page);
  f.setup = cpuseconds() - t;
  if (tag != nullptr) {
    std::printf("%s: page set-up: %s\n", file, tag);
    return false;
  }
  t = cpuseconds();
  int result = VendrelFindFiveLineStaves(true, nullptr, nullptr);
  f.staves = cpuseconds() - t;
  bool ok = result == 0;
  if (ok && !opt.stavesonly)
    for (const Step& step : AfterStavesSteps()) {
      t = cpuseconds();
      tag = environ_guard(step.run);
      double s = cpuseconds() - t;
      steps.emplace_back(step.name, s);
      f.finders += s;
      if (tag != nullptr) {
        std::printf("%s: %s ended with %s\n", file, step.name, tag);
        ok = false;
        break;
      }
    }
  vendreltidyup();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s  %d x %d\n  decode %.3f  handover %.3f  setup %.3f  staves %.3f (result %d)  load+staves %.3f"
              "  ratio %.0f",
              file, page.width, page.height, f.decode, f.handover, f.setup, f.staves, result, f.loadstaves(),
              f.decode > 0 ? f.loadstaves() / f.decode : 0.0);
  if (!opt.stavesonly)
    std::printf("\n  patterns %.3f  finders %.3f  load+staves+finders %.3f  ratio %.0f\n  steps:", f.patterns,
                f.finders, f.loadstaves() + f.finders, f.decode > 0 ? (f.loadstaves() + f.finders) / f.decode : 0.0);
  for (const auto& s : steps) std::printf(" %s %.3f", s.first, s.second);
  std::printf("\n  peak %.1f MB\n", usage.ru_maxrss / 1024.0);
  std::fflush(stdout);
  return ok;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int usage() {
  std::fprintf(stderr, "usage: stavebench [--staves] [--invert] [--threshold T] FILE...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  options opt;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--staves") == 0)
      opt.stavesonly = true;
    else if (std::strcmp(argv[i], "--invert") == 0)
      opt.invert = true;
    else if (std::strcmp(argv[i], "--threshold") == 0 && i + 1 < argc)
      opt.threshold = std::atoi(argv[++i]);
    else if (argv[i][0] == '-')
      return usage();
    else
      files.push_back(argv[i]);
  }
  if (files.empty()) return usage();
  intmath_init();
  std::vector<double> loadstaves, withfinders;
  int failures = 0;
  for (const char* file : files) {
    // Each page in a child process, which hands its figures back through a pipe.
    int fds[2];
    if (pipe(fds) != 0) return 1;
    std::fflush(stdout);
    pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
      close(fds[0]);
      pagefigures f;
      bool ok = runpage(file, opt, f);
      double out[2] = {f.loadstaves(), f.loadstaves() + f.finders};
      if (ok && write(fds[1], out, sizeof out) != static_cast<ssize_t>(sizeof out)) ok = false;
      std::fflush(stdout);
      _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    double in[2] = {};
    bool got = read(fds[0], in, sizeof in) == static_cast<ssize_t>(sizeof in);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++failures;
      continue;
    }
    loadstaves.push_back(in[0]);
    withfinders.push_back(in[1]);
  }
  if (!loadstaves.empty()) {
    std::printf("%zu pages: load+staves median %.3f s, largest %.3f s", loadstaves.size(), median(loadstaves),
                *std::max_element(loadstaves.begin(), loadstaves.end()));
    if (!opt.stavesonly)
      std::printf("; load+staves+finders median %.3f s, largest %.3f s", median(withfinders),
                  *std::max_element(withfinders.begin(), withfinders.end()));
    std::printf("\n");
  }
  return failures == 0 ? 0 : 1;
}
