// noteheadbench [FOLDER|TRUTH.txt]: the time per page (milliseconds) of the notehead finder's
// three parts -- the engine bridge (the engine's heads with their stems measured), the own search,
// and the grading and clean-up -- over the committed test pages (or those given), each read along
// the reading road. Not a test.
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
    std::printf("%-55s bridge %7.2f ms  search %7.2f ms  clean-up %7.2f ms  (%zu heads)\n",
                truthPath.stem().string().c_str(), 1000 * heads.engineSeconds, 1000 * heads.searchSeconds,
                1000 * heads.cleanupSeconds, heads.heads.size());
    bridge += heads.engineSeconds;
    search += heads.searchSeconds;
    cleanup += heads.cleanupSeconds;
    ++pages;
  }
  if (pages > 0)
    std::printf("%d pages, per page: engine bridge %.2f ms, own search %.2f ms, clean-up %.2f ms\n", pages,
                1000 * bridge / pages, 1000 * search / pages, 1000 * cleanup / pages);
  return pages > 0 ? 0 : 1;
}
