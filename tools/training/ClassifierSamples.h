// The samples page reading's classifiers are built from and measured on: fret characters of
// tablature staves for the character recogniser, and filled heads with cut-outs of other symbols
// for the n-tuple notehead check, all found through a page's ground truth.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "training/GroundTruth.h"
#include "training/ObjectPipeline.h"

namespace classifiersamples {

// A fret number of one digit (or, on the tab training pieces, the dead note x before each rest):
// the box of its ink, x1 and y1 exclusive. The tab line gives the string (standard tuning), the
// note's pitch the fret.
struct CharSample {
  char ch;
  int x0, y0, x1, y1;
};
std::vector<CharSample> FretCharacters(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music,
                                       const objectpipeline::EnginePage& page);

// An 8 x 8 grey grid: a filled head (quarter or shorter, not a grace note) cut at its box from the
// page with its lines, context 1 on a line and 0 in a space; or a head-sized box at the centre of
// an accidental, rest, clef or flag (head false), which must not pass for a head.
struct ShapeCut {
  bool head;
  int context;
  std::vector<uint8_t> grey;
};
std::vector<ShapeCut> HeadCuts(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music,
                               const objectpipeline::EnginePage& page);

// The character recogniser's reading of a sample, and the best certainty of the loaded n-tuple
// blocks of kind 1 for a cut (for a head those of its context; for anything else all of them).
int ReadCharacter(const objectpipeline::EnginePage& page, const CharSample& s, char16_t* out);
int HeadCertainty(const ShapeCut& cut);

// Loads the committed "TextChrs", "XxXData" and "Notation" of the source tree's Resources unless
// all three are loaded.
bool LoadCommittedClassifierData(std::string& error);

}  // namespace classifiersamples
