// The engine's clefs, time signatures, rests and barlines as page reading takes them: a page read
// whole by the engine, then, while its manuscript model is valid, every stave handed to the symbol
// bridge (reading/VendrelBridge.h) the way the big-symbol finder hands it over, and the symbol
// records scored against the page's ground truth (the measure "bridge" of the baseline).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "records/ReadingRecords.h"
#include "training/Baseline.h"
#include "training/GroundTruth.h"
#include "training/ObjectPipeline.h"
#include "training/PageReading.h"

namespace bridgefigures {

// The stave finder's staves as the application's stave records, one per engine stave (halves of
// a split stave are not joined): ends, top and bottom line at the left end, line count and kind,
// line thickness, system and number within it.
std::vector<stave> EngineStaveRecords();

struct BridgeRun {
  pagereading::Reading reading;
  std::vector<stave> staves;
  // Each stave's top and bottom line at its middle column and its spacing, for matching against
  // the ground truth (objectpipeline::EngineStaveOf).
  std::vector<objectpipeline::Found::StaveRows> staveRows;
  std::vector<symbol> symbols;       // every stave's records, in stave order
  std::vector<int> symbolStave;      // the page-wide stave of each record
  std::vector<bool> staveInModel;    // Vendrel_FindBigSymbols' result per stave
};

// Reads the page whole and takes every stave's engine symbols into one symbol array (with the
// array's own limit), the position tolerances set per stave for a page of `dpi` dots per inch.
// `whileValid`, when given, runs afterwards while the engine's model and staves are still there.
BridgeRun RunBridge(const objectpipeline::EnginePage& page, int dpi,
                    const std::function<void(BridgeRun&)>& whileValid = {});

// The records as text, one line each under a line per stave: "stave S (system Y, stave K):",
// then "  CODE value V left-right positions T-B certainty C dodgy D".
std::string Describe(const BridgeRun& run);

// Figures bridge.clefs (treble and bass clefs), bridge.times (common and cut time signs and the
// digits of each number), bridge.rests (breve to semiquaver, a whole bar's rest as a semibreve
// rest) and bridge.barlines (single and final): a record is right when it lies on the truth's
// stave within a spacing of the truth's object in x and has its code (and, for digits, its upper
// or lower half); each truth object meets at most one record.
baseline::Figures ScoreBridge(const groundtruth::PageTruth& truth, const BridgeRun& run);

// The page read, bridged and scored (the measure "bridge").
bool MeasureBridge(const std::filesystem::path& truthPath, baseline::Figures& out, std::string& error);

}  // namespace bridgefigures
