// The ground truth of the test pages in tests/data/pages/ (the format is described
// in tests/data/pages/FORMAT.md; tools/testpages/build writes it).
//
// Two kinds of file: a page file beside every page image (the staves, staff lines, barlines and
// printed symbols of that page in the image's own pixels) and one events file per piece (every
// note, rest, syllable and mark with its exact onset, duration, pitch, staff and voice).
// The readers check every line: a file that does not follow the format is refused with the
// line number and the reason.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace groundtruth {

// An exact fraction: onsets and lengths in whole notes, tuplet scales, alterations.
struct Rational {
  int64_t num = 0;
  int64_t den = 1;
  double value() const { return static_cast<double>(num) / static_cast<double>(den); }
  bool operator==(const Rational& o) const { return num * o.den == o.num * den; }
  bool operator<(const Rational& o) const { return num * o.den < o.num * den; }
};

// num/den in lowest terms; den must be positive.
Rational MakeRational(int64_t num, int64_t den);

// Parses "a/b" (b > 0) or a plain integer, both parts within 32 bits; false for anything else.
bool ParseRational(const std::string& text, Rational& out);

// Maps the pixel coordinates of the clean render onto the page image:
// x' = m[0] x + m[1] y + m[2], y' = m[3] x + m[4] y + m[5].
struct Transform {
  double m[6] = {1, 0, 0, 0, 1, 0};
  void Apply(double x, double y, double& ox, double& oy) const {
    ox = m[0] * x + m[1] * y + m[2];
    oy = m[3] * x + m[4] * y + m[5];
  }
};

// ---------------------------------------------------------------------------------------------
// Page files

struct Segment {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One stave of one system, its lines from the top line down.
struct Stave {
  int system = 0;          // 1 = top system of the page
  int staff = 0;           // staff number of the events file
  double spacing = 0;      // distance between neighbouring lines, pixels
  double thickness = 0;    // line thickness, pixels
  std::vector<Segment> lines;
};

// An axis-parallel box in image pixels (for a turned or rotated page, the box around the
// transformed object).
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Barline {
  int system = 0;
  int staff = 0;            // 0 for a bar spanning staves
  std::string kind;         // "BarLine" or "SpanBar"
  int barNumber = 0;        // the bar that begins at this barline
  Box box;
  std::string glyph;        // LilyPond's bar type: "|", "||", "|.", ".|:", ":|." ...
};

struct Symbol {
  int system = 0;
  int staff = 0;            // 0 when the symbol belongs to no single staff
  std::string kind;         // LilyPond's object name: NoteHead, Rest, Clef, KeySignature, ...
  int event = 0;            // id in the events file of the note, rest, ... it shows; 0 for none
  Box box;
  std::string detail;       // see FORMAT.md (staff position, clef glyph, alterations, text ...)
};

struct PageTruth {
  std::string image;        // file name of the page image beside the ground-truth file
  int width = 0;
  int height = 0;
  int dpi = 0;
  int bits = 0;             // 1 or 8
  std::string piece;
  int page = 0;             // from 1
  int pages = 0;
  std::string variant;      // "clean" or the name of the degradation
  uint32_t seed = 0;
  std::vector<std::pair<std::string, std::string>> operations;  // name, value
  Transform transform;
  std::vector<Stave> staves;
  std::vector<Barline> bars;
  std::vector<Symbol> symbols;

  bool Inverted() const;    // white ink on black
  int SystemCount() const;
};

bool ReadPageTruth(const std::filesystem::path& path, PageTruth& out, std::string& error);

// The line a clef stands on, 1 the bottom line of a five-line stave, from its box against the
// stave's middle line: a G clef on line 2, or 1 (the French violin clef); an F clef on line 4,
// 3 (baritone) or 5 (sub-bass); a C clef on the line through its centre. 0 for a stave of fewer
// lines or a symbol that is no G, F or C clef.
int ClefLine(const Stave& stave, const Symbol& clef);

// Whether a clef of the page is an F clef read as the bass clef: one on the fourth line, or the
// sub-bass clef on the fifth, which has no code of its own (or one whose stave is not known).
bool IsBassClef(const PageTruth& truth, const Symbol& clef);

// ---------------------------------------------------------------------------------------------
// Events files

struct Duration {
  int log = 0;              // -1 breve, 0 whole, 1 half ... 7 for a 128th
  int dots = 0;
  Rational scale;           // tuplet factor, 1 outside tuplets
  Rational length;          // in whole notes
};

struct StaffInfo {
  int number = 0;
  std::string context;      // Staff, TabStaff, DrumStaff, RhythmicStaff
  std::string id;           // "-" when unnamed
};

struct VoiceInfo {
  int number = 0;
  int staff = 0;            // the staff it started on
  std::string context;
  std::string id;
};

struct LyricsInfo {
  int number = 0;
  std::string id;
};

// Where and when an event of a staff and voice sits: the common start of notes, rests and marks.
struct VoiceEvent {
  int id = 0;
  int staff = 0;            // the staff it is printed on
  int voice = 0;
  Rational onset;           // in whole notes from the start of the piece
  Rational grace;           // 0, or the (negative) grace time before the onset
};

struct Note : VoiceEvent {
  Duration duration;
  bool pitched = true;      // false for a drum note
  int step = 0;             // 0..6 for C..B
  Rational alter;           // semitones: 1 sharp, -2 double flat
  int octave = 0;           // 4 holds middle C
  int midi = 0;
  std::string drum;         // drum type for a drum note, "-" otherwise
  int chord = 0;            // notes sharing a chord number form one chord; 0 for a single note
};

struct Rest : VoiceEvent {
  Duration duration;
  bool multiBar = false;    // a multi-bar rest; its length covers all its bars
};

struct Syllable {
  int id = 0;
  int lyrics = 0;
  Rational onset;
  Rational grace;
  Duration duration;
  std::string text;
};

// Ties, slurs, dynamics, articulations, hairpins and tuplets, at the note they start or end on.
struct Mark : VoiceEvent {
  std::string kind;         // tie, slur, phrasing-slur, articulation, dynamic, cresc, decresc, tuplet
  std::vector<std::string> details;
};

struct MusicTruth {
  std::string piece;
  int pages = 0;
  std::vector<StaffInfo> staves;
  std::vector<VoiceInfo> voices;
  std::vector<LyricsInfo> lyrics;
  std::vector<Note> notes;
  std::vector<Rest> rests;
  std::vector<Syllable> syllables;
  std::vector<Mark> marks;
  int eventCount = 0;       // ids run from 1 to eventCount

  const StaffInfo* FindStaff(int number) const;
};

bool ReadMusicTruth(const std::filesystem::path& path, MusicTruth& out, std::string& error);

// ---------------------------------------------------------------------------------------------
// The committed files

// tests/data/pages
std::filesystem::path PagesFolder();
// The piece folders below it, sorted.
std::vector<std::filesystem::path> PieceFolders();
// Every ground-truth page file (".txt" beside a ".tif") below it, sorted.
std::vector<std::filesystem::path> PageTruthFiles();
// The events file of a piece folder.
std::filesystem::path EventsFile(const std::filesystem::path& pieceFolder);

}  // namespace groundtruth
