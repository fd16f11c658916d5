// The noteheads page reading finds on a committed test page, read along the reading road
// (training/ReadingRoad.h), against the page's ground truth (the measure "noteheads" of the
// baseline). A found head shows a NoteHead of the truth when it lies on the truth head's stave at
// exactly its staff position and its box's centre lies within half a gap of the truth box's centre.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "records/ReadingRecords.h"
#include "training/Baseline.h"
#include "training/GroundTruth.h"
#include "training/ReadingRoad.h"

namespace noteheadfigures {

// The heads of one read page: every live head after the clean-up with its stave, and the own
// heads as the search left them before their grading and clean-up.
struct PageHeads {
  std::vector<note> heads;
  std::vector<int> headStave;
  std::vector<note> ownBefore;
  std::vector<int> ownBeforeStave;
  std::vector<stave> staves;
  double engineSeconds = 0, searchSeconds = 0, cleanupSeconds = 0;
};

// Reads the page along the road and collects its heads. False with the reason when the road
// failed.
bool ReadHeads(const std::filesystem::path& truthPath, groundtruth::PageTruth& truth, PageHeads& out,
               std::string& error);

// Figures noteheads.all, .engine, .own (after the clean-up), .before (engine heads and the own
// heads before the clean-up), .kinds (matched heads of the right kind: filled, open, whole,
// breve), .values (engine heads' value codes against the durations), .stems (direction, and
// length within one gap of the truth's stem) and .chords (pairs of heads sameChord2 joins against
// the truth's chords).
baseline::Figures ScoreHeads(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music,
                             const PageHeads& heads);

// Each stave's heads as text: source, position, value, box, stems and chord partner, with the
// truth's head it shows (or "-").
std::string Describe(const groundtruth::PageTruth& truth, const PageHeads& heads);

bool MeasureNoteheads(const std::filesystem::path& truthPath, baseline::Figures& out, std::string& error);

}  // namespace noteheadfigures
