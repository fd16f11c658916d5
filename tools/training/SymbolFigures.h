// The big symbols of a committed test page read the way the reading task reads them: the page
// road (training/ReadingRoad.h) up to each stave's noteheads, then the big-symbol finder for the
// stave and, after the last stave of each group, the group passes over barlines, clefs, keys and
// long rests. The records are scored against the page's ground truth per kind (the measure
// "bigsymbols" of the baseline), with where each right record came from: the template search, the
// barline scan, the key-signature reader or the engine.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "records/ReadingRecords.h"
#include "training/Baseline.h"
#include "training/GroundTruth.h"

namespace symbolfigures {

// Where a record came from.
enum Source { kFromTemplate, kFromScan, kFromKeyReader, kFromEngine, kFromGroup, kSources };
const char* SourceName(int source);
int SourceOf(const symbol& s);

struct SymbolRun {
  int width = 0, height = 0, dpi = 0;
  std::vector<stave> staves;          // the road's staves
  std::vector<double> staveTops;      // each stave's top line at its middle column
  std::vector<double> staveGaps;
  std::vector<symbol> symbols;        // every group's records after its passes, page order
  std::vector<int> symbolStave;       // the page stave of each record
  std::vector<symbol> staveSymbols;   // every group's records before its passes
  std::vector<int> staveSymbolStave;
  std::vector<bool> staveResults;     // FindBigSymbols' result per stave
  int templateHits = 0;               // template records right after the finder, every stave
  int templateOnEngine = 0;           // of them, those whose box holds an engine object
  double findSeconds = 0;             // every FindBigSymbols call
  double groupSeconds = 0;            // every group's passes
  std::vector<double> staveSeconds;   // FindBigSymbols per stave
};

// Reads the page along the road. False with the reason when the road could not be taken.
bool RunSymbols(const std::filesystem::path& truthPath, SymbolRun& run, std::string& error,
                groundtruth::PageTruth* laidTruth = nullptr);

// One record or truth object as the scoring sees it: its page stave, its columns and the value
// that must agree (a symbol code, with the accidentals, bar counts or digit halves folded in).
struct Item {
  int stave = -1;
  double x0 = 0, x1 = 0;
  int value = 0;
  int source = -1;      // records only
  int record = -1;      // records: index in SymbolRun::symbols; truth: -1
  bool matched = false;
};
struct KindItems {
  std::string name;
  std::vector<Item> found, expected;
};
// The records and the truth's objects per kind (clefs, keys, times, rests, barlines, multirests),
// matched: each truth object meets the nearest unmatched record of its stave and value within a
// stave spacing. `beforeGroups` takes the records as the stave finder left them, before the
// group passes (which store the barlines they agree on anew).
std::vector<KindItems> MatchSymbols(const groundtruth::PageTruth& laidTruth, const SymbolRun& run,
                                    bool beforeGroups = false);

// Figures bigsymbols.KIND per kind (`kinds`, the records after the group passes),
// bigsymbols.from-SOURCE (`staveKinds`, the records before them: found, the records of that
// source in the scored kinds; right, those the truth confirms) and bigsymbols.template-clear
// (found: template hits; right: those with no engine object in their box).
baseline::Figures ScoreSymbols(const std::vector<KindItems>& kinds, const std::vector<KindItems>& staveKinds,
                               const SymbolRun& run);

// Each stave's records and the truth it missed, then the figures, as text.
std::string Describe(const std::vector<KindItems>& kinds, const std::vector<KindItems>& staveKinds,
                     const SymbolRun& run);

// The page read and scored (the measure "bigsymbols").
bool MeasureBigSymbols(const std::filesystem::path& truthPath, baseline::Figures& out, std::string& error);

}  // namespace symbolfigures
