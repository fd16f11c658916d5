// readpage --notes TRUTH.txt|FOLDER: each page read along the reading road (intake, staves, line
// removal, the engine, the notehead finder per stave), then each stave's heads with their source,
// position, value, box and stems, and the page's notehead figures against its ground truth
// (the measure "noteheads").
#include <cstdio>
#include <filesystem>
#include <string>

#include "training/NoteheadFigures.h"
#include "training/ObjectPipeline.h"

int ReadPageNotes(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc < 1) {
    std::fprintf(stderr, "usage: readpage --notes TRUTH.txt|FOLDER\n");
    return 2;
  }
  int failures = 0;
  for (const fs::path& truthPath : objectpipeline::TruthFiles(argv[0])) {
    std::printf("%s\n", truthPath.string().c_str());
    groundtruth::PageTruth truth;
    groundtruth::MusicTruth music;
    noteheadfigures::PageHeads heads;
    std::string error;
    if (!noteheadfigures::ReadHeads(truthPath, truth, heads, error) ||
        !groundtruth::ReadMusicTruth(groundtruth::EventsFile(truthPath.parent_path()), music, error)) {
      std::printf("  %s\n", error.c_str());
      ++failures;
      continue;
    }
    std::fputs(noteheadfigures::Describe(truth, heads).c_str(), stdout);
    for (const baseline::Figure& f : noteheadfigures::ScoreHeads(truth, music, heads))
      std::printf("  %-20s found %4d right %4d expected %4d matched %4d\n", f.kind.c_str(), f.found, f.right,
                  f.expected, f.matched);
    std::printf("  seconds: engine bridge %.3f, own search %.3f, clean-up %.3f\n", heads.engineSeconds,
                heads.searchSeconds, heads.cleanupSeconds);
  }
  return failures == 0 ? 0 : 1;
}
