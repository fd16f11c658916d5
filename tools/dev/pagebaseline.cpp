// pagebaseline: measures the committed test pages and writes their baseline
// (tests/data/pages/baseline.txt, described in tests/data/pages/BASELINE.md).
//
//   pagebaseline [--measure NAME]... [--out FILE]
//
// Every page below tests/data/pages is measured with every measure of the training library
// (objects, symbols ...), or only with the measures named; the figures of the other measures are
// kept from the file as they are. The test-page suites compare each page with this file. Run by
// tools/testpages/baseline; for people changing the engine or the test pages, not part of the
// program.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "training/Baseline.h"
#include "training/GroundTruth.h"

int main(int argc, char** argv) {
  std::vector<const baseline::Measure*> measures;
  std::filesystem::path out = baseline::BaselineFile();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--measure") == 0 && i + 1 < argc) {
      const baseline::Measure* m = baseline::FindMeasure(argv[++i]);
      if (!m) {
        std::fprintf(stderr, "pagebaseline: no measure %s\n", argv[i]);
        return 2;
      }
      measures.push_back(m);
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "usage: pagebaseline [--measure NAME]... [--out FILE]\n");
      return 2;
    }
  }
  if (measures.empty())
    for (const baseline::Measure& m : baseline::Measures()) measures.push_back(&m);

  // The figures of measures not run this time stay as they were.
  baseline::Pages pages;
  std::string error;
  if (std::filesystem::exists(out) && !baseline::ReadBaseline(out, pages, error)) {
    std::fprintf(stderr, "pagebaseline: %s\n", error.c_str());
    return 1;
  }
  for (auto& [page, figures] : pages)
    for (const baseline::Measure* m : measures)
      std::erase_if(figures, [&](const baseline::Figure& f) { return f.kind.rfind(std::string(m->name) + ".", 0) == 0; });

  int failures = 0;
  for (const std::filesystem::path& truth : groundtruth::PageTruthFiles()) {
    const std::string key = baseline::PageKey(truth);
    for (const baseline::Measure* m : measures) {
      baseline::Figures figures;
      if (!m->run(truth, figures, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", key.c_str(), m->name, error.c_str());
        ++failures;
        continue;
      }
      std::printf("%s %s\n", key.c_str(), baseline::Describe(figures).c_str());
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
  return 0;
}
