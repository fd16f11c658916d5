// The whole road on one page: the page read by the program itself (kantelo with the steps of
// examples/read.script: the page opened, read by the reading task, the score saved with Save As),
// the saved score written as MusicXML by optexport (the program's own export), and the notes of
// that MusicXML compared with the piece's events note by note. Used by the baseline (the measure
// "score"), `vendrelread --score` and `readpage --score`.
//
// Two comparisons. Within bars: the read score's measures are paired in order with the bars
// printed on the page, the staves in order with the page's staves, and a note is right when its
// pitch is right and its onset from its bar's start lies within a 32nd of the printed note's.
// From the first note: the same, but the onset counted from the start of the page (the read
// measures laid end to end as a player plays them: each as long as the longest voice of any part
// in it, an empty one as long as its time signature), so that a value read wrong moves every
// later note of its stave.
//
// Beside the notes, the bars: those whose voices fill their time signature in the MusicXML, and
// those the rhythm checker marks doubtful in the saved score (optexport --bad-bars), found among
// the read measures by part, system and place in the system. Every read bar should be one or the
// other.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "training/Baseline.h"
#include "training/GroundTruth.h"

namespace scorefigures {

using groundtruth::Rational;

// One note (or rest) of a MusicXML score.
struct ReadNote {
  int stave = 0;     // the parts' staves laid one after another, from 0
  int measure = 0;   // from 0
  int voice = 1;
  bool rest = false;
  int diatonic = 0;  // step + 7 x octave (C4 = 28); for an unpitched note its display pitch
  int alter = 0;     // semitones
  Rational inBar;    // onset from the measure's start, in whole notes
  Rational fromStart;  // onset from the first measure's start
  Rational length;   // in whole notes
};

// One measure of one stave, and where it stands in the score's systems.
struct ReadBar {
  int stave = 0;
  int measure = 0;   // from 0
  int system = 0;    // from 0: a measure printing a new system starts the next
  int inSystem = 0;  // the measure's place in its system, from 0 (a multi-bar rest's measures: one)
  bool full = false;  // every voice fills its time signature exactly (see fullMeasures)
};

// A bar the rhythm checker marks doubtful: the MusicXML part (from 0), the system and the bar in
// that system, as optexport --bad-bars writes them.
struct DoubtfulBar {
  int part = 0, system = 0, inSystem = 0;
};

struct ReadScore {
  int staves = 0;
  int measures = 0;     // of the part with the most
  int measureStaves = 0;  // measures of every stave together
  int fullMeasures = 0;   // of them, those whose every voice fills its time signature exactly
  std::vector<ReadNote> notes;  // rests included; grace and cue notes left out
  std::vector<ReadBar> bars;    // every measure of every stave, part by part
  std::vector<int> partStaves;  // the staves of each part
  // The rhythm checker on the saved score (ParseBadBars): the bars it checked, those it found
  // faulty, and the faulty ones it listed.
  int checkedBars = 0, doubtfulBars = 0;
  std::vector<DoubtfulBar> doubtful;
  // The repeat barlines of the first part: forward (a start repeat) and backward (an end repeat).
  int forwardRepeats = 0, backwardRepeats = 0;
};

// Reads the notes of a partwise MusicXML file (divisions, time signatures, staves, chords,
// backup and forward). False with the reason when the file cannot be read or is not partwise.
bool ReadMusicXML(const std::filesystem::path& file, ReadScore& out, std::string& error);
bool ParseMusicXML(const std::string& text, ReadScore& out, std::string& error);
// Adds the rhythm checker's bars and doubtful bars of the saved score (the lines "bars N",
// "doubtful M" and "bar PART SYSTEM BAR" of optexport --bad-bars) to a read score. False with the
// reason for a line it does not know.
bool ParseBadBars(const std::string& text, ReadScore& out, std::string& error);

// Reads the page image with the program into a fresh home below `work` and writes `xml`, and the
// rhythm checker's bars of the saved score to `badBars` (optexport --bad-bars); when the program
// reads the page but opens no score (nothing was read from it), sets `noScore` and writes nothing. False with the reason (and the program's error output) when the program or
// optexport fails.
bool ReadPageWithProgram(const std::filesystem::path& image, const std::filesystem::path& work,
                         const std::filesystem::path& xml, const std::filesystem::path& badBars, bool& noScore,
                         std::string& error);

// The class of one printed note.
enum Class { kRight, kNoHead, kSemitone, kOctave, kOtherStep, kWrongOnset, kNoMeasure, kClasses };
const char* ClassName(Class c);  // "right", "no-head", "semitone", "octave", "other-step", "wrong-onset", "no-measure"

struct Loss {
  Class cls;
  std::string where;  // staff, bar and pitch of the printed note
};

// Figures named score.NAME:
//   bar-notes   FOUND the notes read, RIGHT those matched right within their bar; EXPECTED the
//               printed notes (grace notes left out), MATCHED those read right within their bar
//   page-notes  the same with onsets counted from the page's first note
//   no-head, semitone, octave, other-step, wrong-onset, no-measure
//               EXPECTED the printed notes, MATCHED those of the class (FOUND, RIGHT 0)
//   extra       FOUND the notes read, RIGHT those that meet no printed note at all
//   full-bars   FOUND the read measures of every stave, RIGHT those whose voices fill their time
//               (a pick-up, an implicit first measure: whose voices end together within it)
//   measures    FOUND the read measures, EXPECTED the page's bars, RIGHT = MATCHED the pairs
//   doubtful-bars  FOUND the read measures of every stave, RIGHT those the rhythm checker marks
//               doubtful (more is worse); EXPECTED those that do not fill their time signature
//               (FOUND of full-bars less its RIGHT), MATCHED of them those marked doubtful: every
//               bar should fill its time or be marked, EXPECTED = MATCHED
struct Score {
  baseline::Figures figures;
  std::vector<Loss> losses;
  // Read measures that neither fill their time signature nor are marked doubtful ("staff S
  // measure M"), and marks that meet no read measure ("part P system S bar B"): both should be
  // empty, every bar either filling its time or marked.
  std::vector<std::string> unmarked, strayMarks;
};

Score ScoreAgainstTruth(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music,
                        const ReadScore& read);

// F1 of a figure's precision and recall.
double F1(const baseline::Figure& f);

// The page read by the program and scored (the measure "score").
bool MeasureScore(const std::filesystem::path& truthPath, baseline::Figures& out, std::string& error);
// The same, keeping the losses, for the developer tools.
bool ScorePage(const std::filesystem::path& truthPath, Score& out, std::string& error);

}  // namespace scorefigures
