// noteheadbench [FOLDER|TRUTH.txt]: the seconds per page of the notehead finder's three parts --
// the engine bridge (the engine's heads with their stems measured), the own search, and the
// grading and clean-up -- over the committed test pages (or those given), read along the reading
// road, with the page's total and the engine's own reading for comparison. Not a test.
#include <cstdio>
#include <filesystem>
#include <string>

#include "Code/Vendrel/intmath.h"
#include "platform/Paths.h"
#include "training/NoteheadFigures.h"
#include "training/ObjectPipeline.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  InitialiseProgramPaths();
  intmath_init();
  const fs::path where = argc > 1 ? fs::path(argv[1]) : fs::path(KANTELO_SOURCE_DIR) / "tests/data/pages";
  double bridge = 0, search = 0, cleanup = 0;
  int pages = 0;
  for (const fs::path& truthPath : objectpipeline::TruthFiles(where)) {
    groundtruth::PageTruth truth;
    noteheadfigures::PageHeads heads;
    std::string error;
    if (!noteheadfigures::ReadHeads(truthPath, truth, heads, error)) {
      std::printf("%-55s %s\n", truthPath.stem().string().c_str(), error.c_str());
      continue;
    }
    std::printf("%-55s bridge %.3f s  search %.3f s  clean-up %.3f s  (%zu heads)\n",
                truthPath.stem().string().c_str(), heads.engineSeconds, heads.searchSeconds, heads.cleanupSeconds,
                heads.heads.size());
    bridge += heads.engineSeconds;
    search += heads.searchSeconds;
    cleanup += heads.cleanupSeconds;
    ++pages;
  }
  if (pages > 0)
    std::printf("%d pages, per page: engine bridge %.3f s, own search %.3f s, clean-up %.3f s\n", pages,
                bridge / pages, search / pages, cleanup / pages);
  return pages > 0 ? 0 : 1;
}
