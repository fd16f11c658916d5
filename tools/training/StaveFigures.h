// The staves the program finds on a page, the way the program gets them: the page image goes
// through the page intake (threshold, inversion, straightening, quarter turns; no crop) into the
// page shown, and makeStaveData finds its staves. Shared by the readpage developer tool, the
// stave measure of the baseline and the test-page suite.
//
// The page is shown but not stored: no page list entry exists, so nothing is written to a
// music-pages folder and the warning bits come back in the notes instead of the page's flags.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "training/GroundTruth.h"

namespace stavefigures {

// One found stave compared with its ground-truth stave (the i-th of each, top to bottom).
struct StaveResult {
  int lines = 0, expectedLines = 0;
  int system = 0, expectedSystem = 0;  // found: from 0; ground truth: from 1
  double worst = 0;  // largest distance of a sampled line from the truth's line centre, pixels;
                     // -1 when the stave was not compared (another number of lines)
  int innerRight = -1, innerLeft = -1;
};

struct PageStaves {
  int width = 0, height = 0, dpi = 0;
  int expected = 0;         // staves of the ground truth, at most twelve
  int found = 0;            // staves makeStaveData kept
  int right = 0;            // of them, those with the right number of lines and every line, at
                            // eight columns, within one row of the row nearest to the truth's line
  bool systemsRight = false;  // the found staves fall into the systems as engraved
  int systemsExpected = 0, systemsMatched = 0;  // systems of the truth, and those found whole
  int systemsFound = 0;
  double shift = 0;         // rows the straightened page lies below the clean render (turned and
                            // rotated pages only; 0 elsewhere)
  double shiftX = 0;        // columns the straightened page lies right of the clean render, from
                            // where the staves start (rotated pages only; 0 elsewhere)
  const char* placement = "as scanned";  // how the truth was laid on the prepared page
  uint32_t warningBits = 0;   // the page's stave warning bits
  std::u16string resolutionText;  // checkResolution's advice, empty when the resolution suits
  double seconds = 0;       // time of makeStaveData
  std::vector<StaveResult> staves;
};

// Loads the page image beside the ground-truth file, takes it through the intake and
// makeStaveData, and compares what was found with the ground truth. False with the reason when
// the page could not be prepared.
bool ReadPageStaves(const std::filesystem::path& truthPath, PageStaves& out, std::string& error);

// Moves the ground truth's stave lines, symbol boxes and barline boxes onto the prepared page the
// way ReadPageStaves laid them for comparison (p.placement, p.shift), and by p.shiftX across.
void LayTruth(groundtruth::PageTruth& truth, const PageStaves& p);

// The same for a page image without ground truth: only the found figures are filled in.
bool ReadImageStaves(const std::filesystem::path& imagePath, PageStaves& out, std::string& error);

}  // namespace stavefigures
