// A committed test page read the way the reading task reads a page, as far as the per-stave
// finders: the page intake and stave finding of the page shown (stavefigures), a work copy with
// the stave lines removed stave after stave, the engine on the page with its lines and the
// program's own staves with their line tables, the engine's pipeline after the staves, the
// one-line staves' gap, and then, stave after stave in page order, the notehead finder on the page
// with its lines (ordinary and percussion staves) followed by a per-stave step of the caller
// (the big-symbol finder hooks in there). The reading task runs the same steps; here the texts
// and the instrument pass are left out, and the staves' numbers within their systems are given
// directly.
//
// The work arrays (reading/ReadingArrays.h) come back with the staves; the engine is tidied up
// before RunRoad returns, so the per-stave step is where the engine's model can still be read.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "reading/ReadingArrays.h"
#include "records/ReadingRecords.h"
#include "training/StaveFigures.h"

namespace readingroad {

struct Road {
  stavefigures::PageStaves found;  // the staves as found and compared with the ground truth
  int width = 0, height = 0, dpi = 0;
  int rowWordsMinus1 = 0;          // row length of both images: 32-bit words minus one
  std::vector<uint8_t> page;       // the prepared page, with its stave lines
  std::vector<uint8_t> work;       // the work copy, stave lines removed
  std::vector<stave> staves;       // numbers within systems from 1, one-line gaps given
  ReadingArrays arrays;            // what the finders stored
  int engineResult = -1;           // VendrelReadAfterStaves' result; -1 when not reached
  std::vector<bool> headsDone;     // FindNoteheads' result per stave (true for other kinds)
  double engineSeconds = 0;        // the engine from the hand-over to the end of its pipeline
  double headSeconds = 0;          // every FindNoteheads call

  Road() = default;
  Road(const Road&) = delete;
  Road& operator=(const Road&) = delete;
  ~Road() { FreeReadingArrays(arrays); }
};

// The caller's step for stave k (staveInGroup within its system, first the system's first
// stave), after the stave's heads; false stops the road as a failed finder stops the read.
using StaveStep = std::function<bool(Road& road, int k, int staveInGroup, int first)>;

// Reads the page beside the ground-truth file along the road. `findHeads` false leaves the
// notehead finder out (the per-stave step still runs). False with the reason when the page could
// not be prepared, has no staves, or the engine could not start.
bool RunRoad(const std::filesystem::path& truthPath, Road& road, std::string& error,
             const StaveStep& perStave = {}, bool findHeads = true);

}  // namespace readingroad
