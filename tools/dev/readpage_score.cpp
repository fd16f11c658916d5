// readpage --score TRUTH.txt|FOLDER: each page read by the program itself (kantelo with the steps
// of examples/read.script), its score written as MusicXML by optexport and compared note by note
// with the piece's events (the measure "score"): per page the notes right within their bar and
// from the first note (F1), every printed note's class, the extra notes, the measures that fill
// their time, the measure count and the bars the rhythm checker marks doubtful; then each note not
// read right with its class, each measure that neither fills its time nor is marked doubtful
// (there should be none), and the totals.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "training/ObjectPipeline.h"
#include "training/ScoreFigures.h"

int ReadPageScore(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc < 1) {
    std::fprintf(stderr, "usage: readpage --score TRUTH.txt|FOLDER\n");
    return 2;
  }
  int failures = 0;
  std::map<std::string, baseline::Figure> total;
  for (const fs::path& truthPath : objectpipeline::TruthFiles(argv[0])) {
    std::printf("%s\n", truthPath.string().c_str());
    scorefigures::Score score;
    std::string error;
    if (!scorefigures::ScorePage(truthPath, score, error)) {
      std::printf("  %s\n", error.c_str());
      ++failures;
      continue;
    }
    for (const baseline::Figure& f : score.figures) {
      std::printf("  %-20s found %4d right %4d expected %4d matched %4d", f.kind.c_str(), f.found, f.right,
                  f.expected, f.matched);
      if (f.kind == "score.bar-notes" || f.kind == "score.page-notes") std::printf("  F1 %.3f", scorefigures::F1(f));
      std::printf("\n");
      baseline::Figure& t = total[f.kind];
      t.kind = f.kind;
      t.found += f.found;
      t.right += f.right;
      t.expected += f.expected;
      t.matched += f.matched;
    }
    for (const scorefigures::Loss& l : score.losses)
      std::printf("    %-11s %s\n", scorefigures::ClassName(l.cls), l.where.c_str());
    for (const std::string& bar : score.unmarked) std::printf("    neither full nor doubtful: %s\n", bar.c_str());
    for (const std::string& mark : score.strayMarks) std::printf("    doubtful, no measure read: %s\n", mark.c_str());
  }
  std::printf("all pages\n");
  for (const auto& [kind, f] : total)
    std::printf("  %-20s found %5d right %5d expected %5d matched %5d  F1 %.3f\n", kind.c_str(), f.found, f.right,
                f.expected, f.matched, scorefigures::F1(f));
  return failures == 0 ? 0 : 1;
}
