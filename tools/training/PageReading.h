// Reading a whole page with the engine, as the application does (start-up, the page, the
// staves, the reading after the staves), the manuscript model it builds copied out into plain
// records, printed, and scored against a page's ground truth note by note. Shared by the
// vendrelread developer tool, the baseline of the test pages and the test-page suite.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "training/Baseline.h"
#include "training/GroundTruth.h"
#include "training/ObjectPipeline.h"

struct MScriptScore;

namespace pagereading {

using groundtruth::Rational;

// One note of a chord.
struct Note {
  int position = 0;  // half stave spaces below the middle line (-4 top line, +4 bottom line)
  int accidental = 0;  // the model's accidental (0 none)
  int step = 0;      // 0..6 for C..B, from the clef in force
  int octave = 4;    // 4 holds middle C
  int alter = 0;     // semitones, from the key signature and the accidentals of the bar
  int stave = 0;     // the model stave its head lies on (a cross-stave head: a neighbour's)
  int column = 0;    // image column of the head's centre
  std::string Name() const;  // "F#4"
};

// A chord of notes or a rest, with its duration.
struct Chord {
  bool rest = false;
  int left = 0, right = 0;  // image columns of the chord (its heads, or the rest)
  int log = 2;              // 0 whole, 1 half, 2 quarter ... -1 breve; 99 when the model has none
  int dots = 0;
  int tupletnum = 1, tupletden = 1;  // the tuplet's factor applied to the basic duration
  int tuplet = -1;                   // the tuplet group of the bar, -1 when in none
  int mmrestbars = 0;
  bool multibar = false;  // a rest of several bars
  bool stemup = true;
  std::vector<Note> notes;
  Rational onset;  // within the bar, from the chords before it (see Onsets)
  Rational Length() const;  // in whole notes, dots and tuplet applied
  int Centre() const { return (left + right) / 2; }
};

struct Clef {
  int type = 0;      // the symbol type (80 G clef, 81 F clef, 82 C clef)
  int position = 0;  // note position of its reference line
  int column = 0;
  std::string Name() const;
};

struct Key {
  int count = 0;  // sharps (positive) or flats (negative)
  int column = 0;
};

struct Time {
  int num = 0, den = 0;  // 0/0 for a common or cut time the model leaves open
  int column = 0;
};

struct Bar {
  int left = 0, right = 0;  // image columns: the barline before it (or the stave's start) to its closing one
  std::vector<Chord> chords;  // left to right
  std::vector<Clef> clefs;
  std::vector<Key> keys;
  std::vector<Time> times;
};

struct Word {
  std::string text;
  int column = 0;  // image column of the word's centre
  // Of a syllable of a prepared model: the image row of its centre, whether it is attached to a
  // chord, and the image columns of that chord's heads (none for a rest).
  int row = 0;
  bool attached = false;
  std::vector<int> chordheads;
};

struct Stave {
  double top = 0, bottom = 0;  // image rows of the top and bottom line at the middle column
  double spacing = 0;          // pixels
  int left = 0, right = 0;
  std::vector<Bar> bars;
  std::vector<std::vector<Word>> lyrics;  // lyric lines below it
  std::vector<Word> texts;
};

struct Slur {
  int stave = 0;           // the model stave (page-wide number) of its left end
  int left = 0, right = 0;  // image columns of its ends
  // Of a prepared model: flagged as a tie, and the note each end is attached to (its model
  // stave and its head's image column; -1 when that end is not attached).
  bool tie = false;
  int leftstave = -1, leftcolumn = -1;
  int rightstave = -1, rightcolumn = -1;
};

struct System {
  std::vector<Stave> staves;
  std::vector<Slur> slurs;
};

// What one read of a page gave.
struct Reading {
  int initResult = -1, staveResult = -1, readResult = -1;
  const char* tag = nullptr;  // the engine's last error when a step failed
  const char* sourcefile = nullptr;  // where a broken check or an array that could not grow was
  int line = 0;
  std::vector<System> systems;
  double seconds = 0;  // start-up excluded: the page, its staves and the reading after them
  int StaveCount() const;
  bool Read() const { return initResult == 0 && staveResult == 0 && readResult == 0; }
};

// Reads the page whole: InitialiseVendrel with the learned files of the application folder
// objectpipeline::LearnedAppFolder(), the page, VendrelFindFiveLineStaves, VendrelReadAfterStaves
// (with the application's progress scale, 0.8, and the callbacks given), the model copied out,
// DeinitialiseVendrel. `whileValid`, when given, runs after a reading that succeeded, while the
// model and the engine's staves are still there.
Reading ReadPage(const objectpipeline::EnginePage& page, void (*progress)(int) = nullptr, int (*cancel)(int) = nullptr,
                 const std::function<void(Reading&)>& whileValid = {});

// The pages of one piece read one by one as ReadPage reads them, their models gathered into one
// score in page order and prepared for the engine's own output (preparescoreforsdkoutput, as
// the engine's writers get it), then copied out again page by page.
struct PreparedReading {
  std::vector<Reading> pages;  // as read: onsets from the durations in column order
  const char* tag = nullptr;   // a page's reading or moving, or the preparation, ended with it
  // When prepared: per page, the model copied out with each chord's onset the start in its bar
  // that the time analysis gave it (-1 when none) and its syllables and slurs with what the
  // attachment tied them to; the opening time signature of the time analysis; its bars and
  // those it marked `barok`.
  std::vector<Reading> prepared;
  int openingtop = 0, openingbottom = 0;
  bool openingread = false;
  int bars = 0, barsok = 0;
  bool Prepared() const { return tag == nullptr && !prepared.empty(); }
};
// `whilePrepared`, when given, runs on the prepared score before it is freed (in the engine's
// guard; its tag ends the reading as the preparation's would).
PreparedReading ReadPrepared(const std::vector<objectpipeline::EnginePage>& pages,
                             const std::function<const char*(MScriptScore*)>& whilePrepared = {});

// The model as text: systems, staves, bars and in each bar its clefs, keys, times, chords (pitch
// names and durations) and rests; slurs, tuplets and words.
std::string Describe(const Reading& reading);

// ---------------------------------------------------------------------------------------------
// Scoring against the ground truth

// A page's kind for the summaries: "low" (below 300 dpi), "high" (above 300 dpi), "clean" or
// "degraded" (300 dpi).
std::string PageKind(const groundtruth::PageTruth& truth);

// One expected note that was not read right, and why.
struct Loss {
  std::string cause;   // "no stave", "no bar", "no head", "wrong pitch", "wrong onset"
  std::string where;   // page, system, staff, bar and pitch of the expected note
};

struct Score {
  // Figures named read.NAME: notes (precision, recall), durations (of matched notes), rests,
  // clefs, keys, times, tuplets, slurs, lyrics, systems, bars.
  baseline::Figures figures;
  std::vector<Loss> losses;
  const baseline::Figure* Find(const std::string& kind) const;
};

Score ScoreReading(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music, const Reading& reading);

// How a prepared page's marks are attached, against the ground truth (figures named
// prepared.NAME):
//   syllables  a syllable is right when the word read over it (on the stave above, within a
//              spacing and a half) is attached to a chord holding a head of a note sounding at
//              the syllable's onset; found: the words attached;
//   slurs      a printed slur with both ends in one system is right when a slur read and not
//              flagged as a tie has its ends attached to heads of the chords the slur starts and
//              stops on; found: the slurs not flagged as ties with both ends attached;
//   ties       a printed tie is right when a curve read over it (ends within two spacings) is
//              flagged as a tie; found: the curves flagged as ties.
baseline::Figures ScoreAttachments(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music,
                                   const Reading& prepared);

// The pages of one piece (ground-truth files in page order) read by ReadPrepared and scored:
// the figures of ScoreAttachments summed, and
//   column.notes     notes right (stave, bar, pitch, onset within the bar) with the onsets from
//                    the durations in column order, as ScoreReading scores a page read;
//   prepared.notes   the same with the onsets the time analysis gave;
//   prepared.opening the opening time signature: expected 1 when the first page prints one,
//                    right 1 when the time analysis opens with it;
//   prepared.barok   found: the bars of the staves read; right: those marked `barok`.
//   mxml10.notes, mxml11.notes (one page, with `xmlFolder`)
//                    the prepared score written by the engine's MusicXML 1.0 and 1.1 writers into
//                    xmlFolder/STEM.xml and STEM.musicxml, read back and scored note by note
//                    within bars (scorefigures::ScoreAgainstTruth, "score.bar-notes")
// False, with the reason, when a file cannot be read, a page not read and prepared, or a
// MusicXML file not written or read back.
bool MeasurePrepared(const std::vector<std::filesystem::path>& truthFiles, baseline::Figures& out, std::string& error,
                     const std::filesystem::path& xmlFolder = {});

// Adds figures into a sum, kind by kind.
void AddFigures(baseline::Figures& sum, const baseline::Figures& more);

// F1 of a figure's precision and recall.
double F1(const baseline::Figure& f);

// The page read and scored (the measure "read" of the baseline).
bool MeasureRead(const std::filesystem::path& truthPath, baseline::Figures& out, std::string& error);

}  // namespace pagereading
