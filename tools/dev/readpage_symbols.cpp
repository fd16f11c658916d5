// readpage --symbols TRUTH.txt|FOLDER: each page beside a ground-truth file read along the page
// road up to its big symbols (the big-symbol finder per stave, the group passes per system), and
// each stave's and group's symbols printed against the truth: every record with where it came
// from and whether the truth confirms it, the truth's symbols missed, then the page's figures.
// Part of the readpage developer tool.
#include <cstdio>
#include <filesystem>
#include <string>

#include "training/ObjectPipeline.h"
#include "training/SymbolFigures.h"

namespace fs = std::filesystem;

int ReadPageSymbols(int argc, char** argv) {
  if (argc < 1) {
    std::fprintf(stderr, "usage: readpage --symbols TRUTH.txt|FOLDER\n");
    return 2;
  }
  int failures = 0;
  for (const fs::path& truthPath : objectpipeline::TruthFiles(argv[0])) {
    std::printf("%s\n", truthPath.string().c_str());
    groundtruth::PageTruth truth;
    symbolfigures::SymbolRun run;
    std::string error;
    if (!groundtruth::ReadPageTruth(truthPath, truth, error) ||
        !symbolfigures::RunSymbols(truthPath, run, error, &truth)) {
      std::printf("  %s\n", error.c_str());
      ++failures;
      continue;
    }
    std::fputs(symbolfigures::Describe(symbolfigures::MatchSymbols(truth, run),
                                       symbolfigures::MatchSymbols(truth, run, true), run)
                   .c_str(),
               stdout);
  }
  return failures ? 1 : 0;
}
