// Object finding on a page, shared by the test-page suite and the vendrelobjects developer tool:
// loading a page image the way the application prepares it, finding its staves, running the
// engine's after-staves finders that exist in the engine's own order, collecting what they found,
// and matching that against a page's ground truth kind by kind.
//
// It needs only the engine, the platform layer's page loader and the
// ground-truth records (reading the ground-truth files is up to the caller).
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "training/GroundTruth.h"
#include "Code/Vendrel/concmpts.h"
#include "Code/Vendrel/edgefeat.h"
#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/findbarl.h"
#include "Code/Vendrel/findbeam.h"
#include "Code/Vendrel/findhead.h"
#include "Code/Vendrel/findheadsearch.h"
#include "Code/Vendrel/findhpin.h"
#include "Code/Vendrel/findledg.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findslur.h"
#include "Code/Vendrel/findstav.h"
#include "Code/Vendrel/findstem.h"
#include "Code/Vendrel/findtupb.h"
#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/lnheadpt.h"
#include "Code/Vendrel/muslref.h"
#include "Code/Vendrel/onebpp.h"
#include "Code/Vendrel/origccs.h"
#include "Code/Vendrel/stavequery.h"
#include "Code/Vendrel/vendrel.h"
#include "platform/PageImage.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"

namespace objectpipeline {

// ---------------------------------------------------------------------------------------------
// Pages

// A page as the engine takes it: rows of whole 32-bit words, the leftmost pixel of each byte in
// its least significant bit, 1 = ink.
struct EnginePage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bits;

  int RowBytes() const { return (width + 31) / 32 * 4; }
  void Reset(int w, int h) {
    width = w;
    height = h;
    bits.assign(size_t(RowBytes()) * size_t(h), 0);
  }
  void Set(int x, int y) { bits[size_t(y) * RowBytes() + size_t(x / 8)] |= uint8_t(1u << (x % 8)); }
};

// The pixels of a loaded page image: ink(x, y) after the threshold and the inversion.
struct LoadedImage {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int64_t rowBytes = 0;
  std::vector<int32_t> area;

  const unsigned char* Pixels() const {
    return Sprite_Pixels(reinterpret_cast<sprite_areainfo*>(const_cast<int32_t*>(area.data())));
  }
  bool Dark(int x, int y, int threshold) const {
    const unsigned char* row = Pixels() + y * rowBytes;
    return bitsPerPixel == 1 ? ((row[x / 8] >> (x % 8)) & 1) != 0 : row[x] < threshold;
  }
};

// Loads page `page` of an image file (TIFF or BMP) with the program's page loader.
bool LoadImage(const std::filesystem::path& file, int page, LoadedImage& out, std::string& error);

// The application clears a border of two pixels before it hands a page to the engine.
bool InBorder(int x, int y, int width, int height);

// The engine's page of a loaded image as it stands.
void MakeEnginePage(const LoadedImage& image, bool invert, int threshold, EnginePage& page);

// ---------------------------------------------------------------------------------------------
// Ground truth of a page, prepared as the application prepares the page itself: a page turned
// on its side or upside down is turned back (with its ground truth) and a page printed white on
// black is read with ink and paper exchanged. The engine reads only upright black-on-white pages.

bool HasOperation(const groundtruth::PageTruth& truth, const char* name);

bool IsTurned(const groundtruth::PageTruth& truth);

// Inverse of the transform's affine map: image point to clean-render point.
void Untransform(const groundtruth::Transform& t, double x, double y, double& ox, double& oy);

void UntransformBox(const groundtruth::Transform& t, groundtruth::Box& b);

// Loads the image beside the ground truth and makes the engine's page of it; a turned page is
// turned back and its ground truth with it.
bool LoadTruthPage(const std::filesystem::path& truthPath, groundtruth::PageTruth& truth, EnginePage& page,
                   std::string& error);

// Every ground-truth page file under a folder (or the file itself), sorted.
std::vector<std::filesystem::path> TruthFiles(const std::filesystem::path& p);

// ---------------------------------------------------------------------------------------------
// The engine run

// The application folder whose engine folder ("Resources/Vendrel") holds the learned symbol
// patterns the runs load: the committed one unless a caller names another.
std::string& LearnedAppFolder();

// Starts the engine as the application does (InitialiseVendrel) with the engine folder of
// LearnedAppFolder(): the tables, the learned symbol and notehead patterns (the stave finder's
// brace test needs them) and the letter recogniser. Every engine tidy-up frees them, so each run
// starts the engine again. The tag that stopped the start-up, or null.
errortag StartEngine();

// Hands the page to the engine (its image and vertical runs). The tag that stopped it, or null.
errortag HandOverPage(const EnginePage& page);

// Objects found, as boxes in page pixels (x0, y0 inclusive; x1, y1 exclusive).
struct Found {
  struct Item {
    groundtruth::Box box;
    int stave = -1;         // barlines and ledger lines: the engine's stave
    int below = -1;         // barlines: the barline it continues into in the stave below
    int cost = 0;
    int type = -1;          // noteheads: the head type
  };
  std::vector<Item> heads;
  std::vector<Item> barlines, beams, stems, slurs, hairpins, tupletBrackets, ledgerLines;
  // Rows of every engine stave's top and bottom line at its middle column, and its spacing.
  struct StaveRows {
    double top = 0, bottom = 0, spacing = 0;
    int left = 0, right = 0;
  };
  std::vector<StaveRows> staves;
};

struct RunResult {
  int staveResult = -1;          // result of the stave search (0 finished)
  errortag tag = nullptr;        // error tag of the step that failed, if one did
  const char* failedStep = "";  // its name
  std::vector<std::pair<const char*, double>> times;  // milliseconds of each step that ran
};

// One after-staves step of the engine's pipeline.
struct Step {
  const char* name;
  void (*run)();
};

// The finders of the engine's reading after the staves (VendrelReadAfterStaves), in its order,
// without the text and without the hypothesis graph and its resolution, which would take
// objects away: the objects are counted as the finders offer them. A whole page is read with
// the entry points themselves (PageReading.h).
const std::vector<Step>& AfterStavesSteps();

groundtruth::Box MakeBox(double x0, double y0, double x1, double y1);

// Reads what the finders left (before the engine is tidied up).
void CollectFound(Found& found);

// Finds the staves of the page with the engine's own search (five- and six-line staves, as the
// application asks for them), runs the after-staves steps and collects what they found. The
// engine is tidied up before and after.
RunResult FindStavesAndObjects(const EnginePage& page, Found& found);

// ---------------------------------------------------------------------------------------------
// Matching against the ground truth

// Found and expected objects of one kind, and how many of each were matched.
struct Tally {
  int found = 0;
  int foundMatched = 0;
  int expected = 0;
  int expectedMatched = 0;
  // Of this page: the expected objects nothing found meets, the found objects that meet none.
  std::vector<groundtruth::Box> missed;
  std::vector<groundtruth::Box> wrong;

  void Add(const Tally& o) {
    found += o.found;
    foundMatched += o.foundMatched;
    expected += o.expected;
    expectedMatched += o.expectedMatched;
  }
  // Precision and recall; 1 when there is nothing to count.
  double Precision() const { return found == 0 ? 1.0 : double(foundMatched) / found; }
  double Recall() const { return expected == 0 ? 1.0 : double(expectedMatched) / expected; }
};

enum Kind { kBarlines, kSpanJoins, kLedgerLines, kBeams, kStems, kSlurs, kHairpins, kTupletBrackets, kKinds };

const char* KindName(int k);

struct PageScore {
  Tally kinds[kKinds];
};

double Overlap(double a0, double a1, double b0, double b1);

// How the box of a found object must meet an expected object's box: both boxes are widened by
// tol on every side, and the overlaps must cover at least these fractions of the narrower
// (lower) of the two.
struct Rule {
  double tol;
  double xFraction;
  double yFraction;
};

bool Meets(const groundtruth::Box& f, const groundtruth::Box& e, const Rule& rule);

// Matches found against expected objects: a found object is right when it meets an expected
// one (several found objects may show one expected object, as the two lines of a double
// barline or the lines of a group's beams do), an expected object is found when one meets it.
// extra are further expected objects a found object may show without being asked for (the bar
// at the start of a system is a barline to the engine).
template <class Pred>
Tally MatchBoxes(const std::vector<Found::Item>& found, const std::vector<groundtruth::Box>& expected,
                 const std::vector<groundtruth::Box>& extra, Pred meets) {
  Tally t;
  t.found = int(found.size());
  t.expected = int(expected.size());
  std::vector<bool> hit(expected.size(), false);
  for (size_t f = 0; f < found.size(); ++f) {
    bool right = false;
    for (size_t e = 0; e < expected.size(); ++e)
      if (meets(found[f], expected[e], int(e))) {
        hit[e] = true;
        right = true;
      }
    for (size_t e = 0; e < extra.size() && !right; ++e)
      if (meets(found[f], extra[e], -1)) right = true;
    if (right)
      ++t.foundMatched;
    else
      t.wrong.push_back(found[f].box);
  }
  for (size_t e = 0; e < expected.size(); ++e)
    if (hit[e])
      ++t.expectedMatched;
    else
      t.missed.push_back(expected[e]);
  return t;
}

double LineY(const groundtruth::Segment& l, double x);

// The ground-truth stave of a system and staff, or -1.
int TruthStave(const groundtruth::PageTruth& truth, int system, int staff);

// For each ground-truth stave, the engine stave whose top line lies nearest to its top line
// (within half a spacing), or -1.
std::vector<int> EngineStaveOf(const groundtruth::PageTruth& truth, const Found& found);

// The ledger lines a page needs: below and above each five-line stave, one line per even staff
// position from 6 outwards up to the notehead, across the notehead's columns; heads side by
// side on one position (a chord's heads, or a head with its neighbour across the stem) share
// their lines.
struct ExpectedLedger {
  int stave;
  int position;
  groundtruth::Box box;
};

std::vector<ExpectedLedger> ExpectedLedgerLines(const groundtruth::PageTruth& truth);

std::vector<groundtruth::Box> SymbolBoxes(const groundtruth::PageTruth& truth,
                                          std::initializer_list<const char*> kinds);

// The typical stave spacing of the page's ground truth.
double TruthSpacing(const groundtruth::PageTruth& truth);

PageScore ScorePage(const groundtruth::PageTruth& truth, const Found& found);

// One line of figures per kind.
void PrintScores(const char* label, const PageScore& s);

}  // namespace objectpipeline
