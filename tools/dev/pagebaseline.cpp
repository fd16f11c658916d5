// pagebaseline: measures the committed test pages and writes their baseline
// (tests/data/pages/baseline.txt, described in tests/data/pages/BASELINE.md).
//
//   pagebaseline [--measure NAME]... [--page PAGE]... [--out FILE]
//
// Every page below tests/data/pages is measured with every measure of the training library
// (objects, symbols ...), or only with the measures named, or only the pages named (PAGE as in
// the file: "05-piano-minuet/05-piano-minuet-p1-150-clean"); the figures of the other measures
// and pages are kept from the file as they are. Each measure starts from the state the program
// starts reading in (baseline::StartClean), so the file is the same whichever measures run and
// in whatever order. The progress goes to the error stream; what the new file changes goes to
// the output, one line per figure that rose or fell with its page and kind, for the commit
// message. The test-page suites compare each page with this file. Run by
// tools/testpages/baseline; for people changing the engine or the test pages, not part of the
// program.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "training/Baseline.h"
#include "training/GroundTruth.h"

int main(int argc, char** argv) {
  std::vector<const baseline::Measure*> measures;
  std::vector<std::string> only;
  std::filesystem::path out = baseline::BaselineFile();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--measure") == 0 && i + 1 < argc) {
      const baseline::Measure* m = baseline::FindMeasure(argv[++i]);
      if (!m) {
        std::fprintf(stderr, "pagebaseline: no measure %s\n", argv[i]);
        return 2;
      }
      measures.push_back(m);
    } else if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc) {
      only.push_back(argv[++i]);
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "usage: pagebaseline [--measure NAME]... [--page PAGE]... [--out FILE]\n");
      return 2;
    }
  }
  if (measures.empty())
    for (const baseline::Measure& m : baseline::Measures()) measures.push_back(&m);
  std::vector<std::filesystem::path> truths = groundtruth::PageTruthFiles();
  if (!only.empty()) {
    for (const std::string& key : only)
      if (std::none_of(truths.begin(), truths.end(),
                       [&](const std::filesystem::path& t) { return baseline::PageKey(t) == key; })) {
        std::fprintf(stderr, "pagebaseline: no page %s\n", key.c_str());
        return 2;
      }
    std::erase_if(truths, [&](const std::filesystem::path& t) {
      return std::find(only.begin(), only.end(), baseline::PageKey(t)) == only.end();
    });
  }

  // The figures of measures and pages not run this time stay as they were.
  baseline::Pages before;
  std::string error;
  if (std::filesystem::exists(out) && !baseline::ReadBaseline(out, before, error)) {
    std::fprintf(stderr, "pagebaseline: %s\n", error.c_str());
    return 1;
  }
  baseline::Pages pages = before;
  for (const std::filesystem::path& truth : truths) {
    baseline::Figures& figures = pages[baseline::PageKey(truth)];
    for (const baseline::Measure* m : measures)
      std::erase_if(figures, [&](const baseline::Figure& f) { return f.kind.rfind(std::string(m->name) + ".", 0) == 0; });
  }

  int failures = 0;
  for (const std::filesystem::path& truth : truths) {
    const std::string key = baseline::PageKey(truth);
    for (const baseline::Measure* m : measures) {
      baseline::Figures figures;
      if (!baseline::RunMeasure(*m, truth, figures, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", key.c_str(), m->name, error.c_str());
        ++failures;
        continue;
      }
      std::fprintf(stderr, "%s %s\n", key.c_str(), baseline::Describe(figures).c_str());
      pages[key].insert(pages[key].end(), figures.begin(), figures.end());
    }
  }
  if (failures) {
    std::fprintf(stderr, "pagebaseline: %d page measures failed; %s left as it was\n", failures, out.c_str());
    return 1;
  }
  if (!baseline::WriteBaseline(out, pages, error)) {
    std::fprintf(stderr, "pagebaseline: %s\n", error.c_str());
    return 1;
  }
  // Sorted as the file is, so that the moves read in the file's order.
  baseline::Pages written;
  if (!baseline::ReadBaseline(out, written, error)) {
    std::fprintf(stderr, "pagebaseline: %s\n", error.c_str());
    return 1;
  }
  const std::vector<std::string> moves = baseline::Moves(before, written);
  for (const std::string& line : moves) std::printf("%s\n", line.c_str());
  std::fprintf(stderr, "pagebaseline: %zu figures moved\n", moves.size());
  return 0;
}
