// Cutting the symbols of a rendered page out of the page image the way the engine's classifiers
// see them, with the page's ground truth saying where each symbol is and what it is. Shared by
// the learned-file builder (tools/dev/vendrellearn.cpp) and the symbol classification tests.
//
// Music symbols are cut from the page after the stave lines and the stems of the ground truth
// have been erased: the connected components that lie in a symbol's box are ORed into one byte
// image of their union box, as the symbol recogniser joins the components of a cluster.
// Noteheads are cut from the untouched page as the notehead finder cuts its candidates for its
// classifier. The stave brace is cut as the stave finisher cuts it, between the two staves
// it joins.
//
// The engine is used between the page's set-up and its tidy-up; each
// sample is handed to the caller while the page's staves are still there, so the caller can
// classify it on the spot.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "training/GroundTruth.h"
#include "Code/Vendrel/bitstrea.h"
#include "Code/Vendrel/concmpts.h"
#include "Code/Vendrel/edgefeat.h"
#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findstavfin.h"
#include "Code/Vendrel/mclassif.h"
#include "Code/Vendrel/muslref.h"
#include "Code/Vendrel/onebpp.h"
#include "Code/Vendrel/stavequery.h"
#include "Code/Vendrel/vendrel.h"
#include "training/ObjectPipeline.h"

namespace symbolcutter {

// Limits of the images the classifiers take.
constexpr int kMaxSide = 500;  // both sides must be under this

enum class Kind {
  kSymbol,    // a fixed-size symbol (or one band of a time signature), classified as such
  kTimeSig,   // a whole time signature (type 490, 491 or 1000 + ...), as the symbol recogniser meets it
  kHead,      // a notehead for the notehead patterns; type = head type
  kNotHead,   // what a notehead candidate of head type `type` sees where there is no head
  kBrace,     // the region between two staves that a brace joins (type 800)
  kNotBrace,  // the same region between two staves that no brace joins (type 0)
};

struct Sample {
  Kind kind = Kind::kSymbol;
  int type = 0;
  int alias = 0;      // a second type read from the same glyph (an ornament read as an expression), or 0
  int sub = 0;        // noteheads: which stave lines and stem cross the image (see HeadSubgroup)
  bool band = false;  // a band of a time signature
  int left = 0, top = 0, width = 0, height = 0;  // the image's box on the page
  int spacing = 0;    // stave spacing for the size features, 1/1024 pixel
  int stave = -1;     // the engine's stave nearest to the box centre
  std::vector<std::uint8_t> image;  // width x height bytes, 1 = ink (braces: every fourth row)
  std::vector<std::uint8_t> full;   // braces: the whole region, width x fullHeight
  int fullHeight = 0;
};

struct Counts {
  int pages = 0;
  int failedPages = 0;
  int samples = 0;
  int empty = 0;     // records whose cut held no ink
  int tooBig = 0;    // records whose cut is beyond the classifiers' limits
  int untyped = 0;   // records of a kind that has a type but whose detail gives none
  int unfound = 0;   // noteheads for which the notehead finder makes no candidate
};

using Sink = std::function<void(const Sample&)>;

// ---------------------------------------------------------------------------------------------
// Types of the ground-truth records

int RestType(int log);

int ClefType(const std::string& glyph);

int AccidentalType(const std::string& alteration);

// The dynamics of types 300 to 316, in type order.
inline constexpr const char* kDynamicNames[17] = {"pppp", "ppp", "pp",  "p",    "mp",  "mf",  "f",   "ff",  "fff",
                                                  "ffff", "fp",  "sf",  "fz",   "sfz", "sffz", "sfp", "sfpp"};

int DynamicType(const std::string& text);

// The second type of a glyph read both as an expression and as an ornament (trill, mordent,
// inverted mordent), either way round; 0 for every other type.
int AliasOf(int type);

// Articulations and ornaments; above tells a mark printed above its note from one below.
int ScriptType(const std::string& name, bool above);

int PedalType(const std::string& text);

int VoltaType(const std::string& text);

bool IsUpperDigit(int v);
bool IsLowerDigit(int v);

// A time signature "N/D": its whole type (490, 491 or 1000 + 10 N + log2 D) and the digit types of
// its two bands; 0 when the classifier has no reading of it.
// ("4/4 " and "2/2 ", with a space, are those printed with digits).
int TimeSigType(const std::string& text, int* upper, int* lower);

// Head type of a note for the notehead patterns: 0 solid, 1 open, 2 semibreve, 4 grace; -1 for
// heads the notehead patterns do not cover.
int HeadType(const groundtruth::Note& n);

// Which stave lines cross a notehead image at staff position pos of a five-line stave (0 the
// middle line, upwards positive): 0 a line through the head, 1 lines above and below it,
// 2 a line below it only, 3 a line above it only; times 4, plus where a stem meets it: 0 none,
// 1 upwards on the right, 2 downwards on the left, 3 through or both.
int HeadSubgroup(int pos, int stem);

// ---------------------------------------------------------------------------------------------
// Images

struct ByteImage {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  bool Empty() const { return width <= 0 || height <= 0; }
  int Ink() const {
    int n = 0;
    for (std::uint8_t p : pixels) n += p != 0;
    return n;
  }
};

// True for a component the symbol recogniser merges away as too small to be a symbol (the
// recogniser's own test).
bool IsTiny(int k);

// The components (of the stave-erased page) lying in the box: centre inside the box and box
// inside the box widened by slack on every side; tiny components left out.
std::vector<int> ComponentsIn(const groundtruth::Box& box, double slack);

// The components ORed into one image of their union box.
ByteImage JoinComponents(const std::vector<int>& ks);

// The image when it covers most of the record's box (at least 60 % of its width and of its
// height), else an empty image: a cut that found only part of a symbol is no sample of it.
ByteImage Covering(const ByteImage& im, const groundtruth::Box& box);

// Two images side by side (a is the left one) with a gap of gap columns, their centre rows lined
// up; the box is a's with the right edge moved.
ByteImage SideBySide(const ByteImage& a, const ByteImage& b, int gap);

// One band of a whole time-signature image (upper 0, lower 1), cut by the classifier's own band
// cutter; empty when the band holds no ink. The band keeps the whole box's top left corner.
ByteImage TimeSigBand(const ByteImage& whole, int stave, int which);

// ---------------------------------------------------------------------------------------------
// One page

double CentreX(const groundtruth::Box& b);
double CentreY(const groundtruth::Box& b);

struct PageContext {
  const groundtruth::PageTruth* truth = nullptr;
  std::map<int, const groundtruth::Note*> notes;
  std::map<int, const groundtruth::Rest*> rests;
  std::map<int, std::vector<const groundtruth::Symbol*>> byEvent;  // symbols of each event
  int maxWidth = 499, maxHeight = 499;  // the symbol recogniser's limits on this page
};

int NearestStave(double x, double y);

// The classifier's limits for a symbol: under 500 pixels, at most 600 % of the page's largest
// spacing wide and 1000 % high.
bool WithinLimits(const PageContext& ctx, int w, int h);

// Hands a music-symbol sample over, or counts it as skipped.
void EmitSymbol(const PageContext& ctx, const ByteImage& im, Kind kind, int type, int alias, bool band,
                int stave, const Sink& sink, Counts& counts);

// Noteheads, from the untouched page, as the notehead finder hands them to its classifier: the
// finder's candidate of the head (its search line's row, its paired left and right edges) cut by
// the finder's own image cut. Needs the page's ledger lines.
void CutHeads(const PageContext& ctx, const Sink& sink, Counts& counts);

// The regions between the staves of a system where a brace would stand, cut as the stave
// finisher cuts them, from the untouched page; a brace of the ground truth over the region makes
// it a brace sample, otherwise it is a sample of what is not a brace.
void CutBraces(const PageContext& ctx, const Sink& sink, Counts& counts);

// Erases the ground truth's stems and the heads of notes with stems from the page, as the engine
// erases the stems and noteheads it recognises before it looks at the remaining components: a
// stem's box widened by a pixel on each side, a head's box as the ellipse that fills it, enlarged
// a little (heads are slanted ovals). Semibreve and breve heads stay: they are read as symbols.
void EraseStemsAndHeads(const PageContext& ctx);

bool Above(const groundtruth::Symbol& a, const groundtruth::Symbol& b);

// The notehead of an event, or null.
const groundtruth::Symbol* HeadOf(const PageContext& ctx, int event);

// The notehead or rest of the same stave whose centre column lies nearest to the symbol's
// (within two spacings): the note an articulation belongs to.
const groundtruth::Symbol* NearestNote(const groundtruth::PageTruth& truth, const groundtruth::Symbol& sym,
                                       double sp);

// Fixed-size symbols, from the page with stave lines and stems erased and its components found.
void CutSymbols(const PageContext& ctx, const Sink& sink, Counts& counts);

// Cuts every sample of one page. afterTidyup runs after each engine tidy-up (to load the
// learned patterns again when the caller classifies). False (with the reason) when the page
// cannot be read or its staves are not found.
bool CutPage(const std::filesystem::path& truthPath, const Sink& sink, Counts& counts, std::string& error,
             const std::function<void()>& afterTidyup = {});

// ---------------------------------------------------------------------------------------------
// Reading the samples back with the engine's classifiers (the learned patterns loaded)

enum Group {
  gClefs,
  gAccidentals,
  gRests,
  gFlags,
  gTime,
  gDynamics,
  gArticulations,
  gBraces,
  gHeads,
  gNotHeads,
  gOther,
  kGroups
};

const char* GroupName(int g);

int GroupOf(int type);

// The notehead classifier's accept distance of a head type.
int HeadAcceptDistance(int headtype);

// The notehead classifier's verdict on a 90-byte vector of a candidate of head type type: the
// smallest distance to a pattern of that head type in a category the engine reads (plain,
// old-style and grace heads); the head is accepted when that distance is within the type's
// accept distance.
int HeadDistance(const std::uint8_t* features, int type);

bool AcceptsHead(const std::uint8_t* features, int type);

// True when a reading got of a sample of type truth (with its second type alias, or 0) is
// right: the type itself, its second type, or a type printed with the same glyph or one that
// differs only a little in size (a repeat dot, an augmentation dot and a staccato dot; a sharp or
// flat and a key signature of one sharp or flat; the semibreve rest hanging from a line and the
// minim rest standing on one), which only the symbol's place tells apart.
// strict: only the type itself or its second type.
bool ReadsAs(int truth, int alias, int got, bool strict = false);

struct Reading {
  bool counted = false;  // false for the bands of time signatures (read with their whole box)
  int group = gOther;
  int truth = 0;         // noteheads: 1000 + head type; braces: 800 or 0
  int got = -1;          // the first reading, -1 for none
  bool right = false;
  bool strictlyRight = false;  // the type itself (or its second type), not a look-alike
};

// Reads a sample as the engine reads it: music symbols through the classifier with their page
// box (whole time signatures included), brace regions through the brace test, noteheads by the
// nearest notehead pattern. Needs the page's staves (call it from the cutter's sink).
Reading ReadSample(const Sample& s);

}  // namespace symbolcutter
