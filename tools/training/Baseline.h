// The baseline of the committed test pages (tests/data/pages/baseline.txt): for each page and
// each kind of thing the program finds or reads on it, how many it found, how many of those were
// right, how many the ground truth holds and how many of those it found. tools/testpages/baseline
// writes the file; the test-page suites measure each page again and fail when any of its figures
// differs from the file, up or down: the program is deterministic, so a figure moves only when a
// change moves it, and the file is then remade and the moves named in the commit.
// tests/data/pages/BASELINE.md says how to add a kind.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "training/GroundTruth.h"
#include "training/ObjectPipeline.h"

namespace baseline {

struct Figure {
  std::string kind;  // "<measure>.<kind>": objects.barlines, symbols.clefs ...
  int found = 0;     // things the program found (for symbols: samples read)
  int right = 0;     // of them, those the ground truth confirms (read right)
  int expected = 0;  // things of the ground truth
  int matched = 0;   // of them, those the program found (read right)

  double Precision() const { return found == 0 ? 1.0 : double(right) / found; }
  double Recall() const { return expected == 0 ? 1.0 : double(matched) / expected; }
};

using Figures = std::vector<Figure>;
// Figures by page key (PageKey).
using Pages = std::map<std::string, Figures>;

std::filesystem::path BaselineFile();

// A page's key: its ground-truth file below tests/data/pages, without the extension
// ("05-piano-minuet/05-piano-minuet-p1-300-clean").
std::string PageKey(const std::filesystem::path& truthPath);

// Reads the file; false with the line number and reason for a line that does not follow the format.
bool ReadBaseline(const std::filesystem::path& path, Pages& out, std::string& error);
// Writes the file whole, pages and kinds sorted.
bool WriteBaseline(const std::filesystem::path& path, const Pages& pages, std::string& error);

// One measure: the figures of all its kinds on one page (false with the reason when the page could
// not be measured). Every kind a measure gives goes into the baseline.
struct Measure {
  const char* name;  // the prefix of its kinds
  bool (*run)(const std::filesystem::path& truthPath, Figures& out, std::string& error);
};
// Every measure, in the order the baseline tool runs them.
const std::vector<Measure>& Measures();
const Measure* FindMeasure(const std::string& name);

// Puts back the state the program starts reading in, so that a measure gives the same figures
// alone in a process and after any other measure: the engine tidied up; the data files start-up
// loads ("XxXData" with its "Notation", and "TextChrs") loaded afresh from the committed
// Resources/, and the beam and flag line tables start-up makes; the page shown, the page being
// read and the intake's source freed and emptied; the reading flags and the per-page values a
// read sets back to their start-up values. False with the reason when a data file cannot be
// loaded.
bool StartClean(std::string& error);
// Runs a measure on one page from that state. Everything that measures for the baseline (the
// baseline tool and the test-page suites) goes through here.
bool RunMeasure(const Measure& measure, const std::filesystem::path& truthPath, Figures& out,
                std::string& error);

// The objects the engine's finders find after the staves (objects.barlines ...).
bool MeasureObjects(const std::filesystem::path& truthPath, Figures& out, std::string& error);
// The symbols of the ground truth read by the engine's classifiers with the committed learned
// patterns, per class group (symbols.clefs ...).
bool MeasureSymbols(const std::filesystem::path& truthPath, Figures& out, std::string& error);

// The noteheads the engine's head finder finds after the staves: the recall of each kind of
// expected head (heads.filled, heads.open ...; FOUND and RIGHT 0, since a found head has no
// expected kind until matched) and everything found against every expected head (heads.all).
bool MeasureHeads(const std::filesystem::path& truthPath, Figures& out, std::string& error);

// The page read up to the resolved hypothesis graph: the objects of each kind the graph offers
// before ambiguity resolution and keeps after it, as figures named resolved.noteheads ...
// (both sets carry the names of the kept ones, in the order of graphpipeline::Kind), and whether
// the graph outgrew its limit.
struct GraphFigures {
  Figures before, after;
  int vertices = 0;
  bool capped = false;
};
bool MeasureGraph(const std::filesystem::path& truthPath, GraphFigures& out, std::string& error);
// The objects the resolved graph keeps, per kind (resolved.noteheads, resolved.stems ...).
bool MeasureResolved(const std::filesystem::path& truthPath, Figures& out, std::string& error);

// The staves the program finds on the page after the page intake (stavefigures, StaveFigures.h):
// staves.staves (FOUND the staves kept, RIGHT and MATCHED those with the right lines where the
// truth has them, EXPECTED the truth's staves up to twelve) and staves.systems (the systems
// found, and those holding exactly the staves of an engraved system).
bool MeasureStaves(const std::filesystem::path& truthPath, Figures& out, std::string& error);

// The text the engine finds and reads on the page (text.lyric-words, text.lyric-lines,
// text.chord-words, text.other-words, text.characters).
bool MeasureText(const std::filesystem::path& truthPath, Figures& out, std::string& error);

// Accidentals, dots, slurs, ties and hairpins that score assembly attaches to the ground truth's
// heads (assembly.dots, assembly.sharps ...).
// classifiers.fret-digits: the single-digit fret numbers of tablature staves read by the
// character recogniser (found and right: read above 89, and read right); classifiers.filled-heads:
// filled heads and cut-outs of other symbols checked by the n-tuple examples (found: accepted
// above 89, right: of them heads; expected: the heads, matched: those accepted);
// classifiers.clef-templates, time-templates and rest-templates: the windows of the big-symbol
// template search at the truth's clefs (one per component), time digits and rests, cut from the
// page with the lines of the staves found removed (RunFoundLineRemoval; found: first choice above
// 90, right: of them the window's symbol and component). With the committed "TextChrs", "Notation" and "XxXData".
bool MeasureClassifiers(const std::filesystem::path& truthPath, Figures& out, std::string& error);

bool MeasureAssembly(const std::filesystem::path& truthPath, Figures& out, std::string& error);

// A page with its stave lines removed by the reading task's line removal, the staves (at most
// the 15 the page record's line table holds) and their lines taken from the ground truth.
struct LineRemovalRun {
  groundtruth::PageTruth truth;
  objectpipeline::EnginePage page;     // the page as loaded (upright, ink set)
  objectpipeline::EnginePage removed;  // the same page after line removal
  int staves = 0;                      // staves whose lines were removed
  double seconds = 0;                  // time spent removing them
};
bool RunLineRemoval(const std::filesystem::path& truthPath, LineRemovalRun& out, std::string& error);

// The same as a read does it: the page image goes through the page intake and makeStaveData, and
// the lines of the staves found are removed from the prepared page. The ground truth is laid on
// the prepared page and its staves are replaced by the staves found (system from 1, staff the
// stave's rank from 1); each symbol and barline takes the found stave its truth stave lies on
// (same number of lines, top line within half a spacing at the symbol's centre). Symbols whose
// stave was not found are dropped, and those of the kinds cut from pages with their lines removed
// (clefs, key and time signatures, rests and multirests) are counted in *skipped.
bool RunFoundLineRemoval(const std::filesystem::path& truthPath, LineRemovalRun& out, int* skipped,
                         std::string& error);

// Stave-line removal against the ground truth: lineremoval.lines (FOUND the pixels removed,
// RIGHT those on the truth's stave lines; EXPECTED the ink of the lines outside every symbol and
// barline box, MATCHED the part of it removed) and, for noteheads, clefs, accidentals (with key
// signatures and cancellations) and rests, the ink inside their boxes (FOUND = EXPECTED) and the
// part of it kept (RIGHT = MATCHED).
bool MeasureLineRemoval(const std::filesystem::path& truthPath, Figures& out, std::string& error);

// Every difference between a page's baseline figures and the figures measured now, one line
// each, empty when they agree exactly: a kind whose figures differ (each figure that rose or fell
// named), a kind `base` does not hold, and a kind of a measure of `now` (the prefix before the
// dot) that `base` holds and `now` no longer gives.
std::vector<std::string> Differences(const Figures& base, const Figures& now);

// What a remade file changes: for every page and kind, each figure that rose or fell, as
// "rose PAGE KIND FIELD OLD -> NEW" or "fell ...", and the kinds and pages added or gone, as
// "new PAGE KIND FOUND RIGHT EXPECTED MATCHED" or "gone ...". Pages and kinds in the file's order.
std::vector<std::string> Moves(const Pages& before, const Pages& after);

// Figures as "kind right/found,matched/expected ...", for logs.
std::string Describe(const Figures& figures);

}  // namespace baseline
