// niffwalk [--lines] FILE.nif...: walks each NIFF file as the tests read them back (frame, sizes, the chunk
// length table of 73 chunks, every fixed part and tag) and checks its string references and the node counts
// of its beams, tuplets, slurs, ties and hairpins. Prints one line per file ("ok" with its chunk
// lines, or its faults), with --lines also every line of the walk; exit status 1 when a file has
// a fault, 2 without files.
#include <cstdio>

#include "support/NiffRifxReader.h"

int main(int argc, char** argv) {
  const bool lines = argc > 1 && std::string(argv[1]) == "--lines";
  if (argc < (lines ? 3 : 2)) {
    std::fprintf(stderr, "usage: niffwalk [--lines] FILE.nif...\n");
    return 2;
  }
  int status = 0;
  for (int k = lines ? 2 : 1; k < argc; ++k) {
    const testenv::NiffWalk walk = testenv::WalkNiffFile(argv[k]);
    if (lines)
      for (const std::string& line : walk.lines) std::printf("%s\n", line.c_str());
    if (!walk.ok()) {
      std::printf("%s: %s\n", argv[k], walk.error.c_str());
      status = 1;
      continue;
    }
    std::vector<std::string> faults = testenv::NiffReferenceFaults(walk);
    // The engine's chunk length table: 73 pairs, 584 bytes.
    if (walk.lengths.size() != 73) faults.push_back(std::to_string(walk.lengths.size()) + " chunk lengths");
    for (const std::string& f : faults) std::printf("%s: %s\n", argv[k], f.c_str());
    if (!faults.empty()) status = 1;
    else std::printf("%s: ok, %zu lines, %zu chunk lengths\n", argv[k], walk.lines.size(), walk.lengths.size());
  }
  return status;
}
