/*
 * Measures stave finding by running a page image through the intake and the stave finder, then
 * scoring the result against the page's ground truth. The work passes through shared program
 * state: the page is prepared into scannedgreyArea and openScan, makeStaveData fills
 * openScan.staves, and the comparison reads that same openScan, so no other page may be loaded in
 * between. The truth is laid on the page in every orientation the page may have, and the one with
 * the most right staves is kept. That choice and its shifts travel in PageStaves, from which
 * LayTruth moves the whole truth the same way.
 */
#include "training/StaveFigures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>

#include "Code/Vendrel/getfpath.h"
#include "document/OpenFiles.h"
#include "pages/PageFolders.h"
#include "pages/PageList.h"
#include "platform/Choices.h"
#include "platform/Mem.h"
#include "platform/PageImage.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"
#include "reading/PageIntake.h"
#include "reading/StaveFinding.h"
#include "reading/StaveGeometry.h"
#include "records/PageRecord.h"
#include "training/Baseline.h"
#include "training/ObjectPipeline.h"

namespace stavefigures {

namespace {

namespace fs = std::filesystem;

// Loads the image into the intake's source and prepares it into the page shown.
bool Prepare(const fs::path& imagePath, std::string& error) {
  char16_t path[kProgramPathBuffer];
  if (Filename_PosixToSemiPosix(fs::absolute(imagePath).string().c_str(), path, kProgramPathBuffer) != noErr) {
    error = "path too long";
    return false;
  }
  g_ImageNumberInFile = 0;
  int size = 0, width = 0, height = 0, mode = 0, dpi = 0;
  if (Sprite_PreLoad(path, &size, &width, &height, &mode, &dpi, false)) {
    error = "cannot measure the page image";
    return false;
  }
  // A block left from the page read before is released here. A file that could not be measured has
  // already returned, so it leaves that block alone.
  if (scannedgreyArea != nullptr) Mem_Free(reinterpret_cast<void**>(&scannedgreyArea));
  void* block = nullptr;
  if (!Mem_Alloc(&block, long(size) + 8)) {
    error = "out of memory";
    return false;
  }
  scannedgreyArea = static_cast<sprite_areainfo*>(block);
  // The size field is set before loading and includes the 8 extra bytes: a sprite of 40000 bytes
  // gets a block and a size of 40008.
  scannedgreyArea->size = size + 8;
  if (Sprite_Load(scannedgreyArea, path)) {
    error = "cannot load the page image";
    return false;
  }
  std::memset(openScan.spriteName, 0, sizeof openScan.spriteName);
  std::strcpy(openScan.spriteName, "scanned");
  openScan.scannedDpi = dpi;
  AutoRotate = 1;
  ShowBWWarning = 0;
  justscanned = false;
  const int levels = Sprite_BitsPerPixel(Sprite_Header(scannedgreyArea)->mode) == 1 ? 2 : 256;
  if (!intake::PreProcessImage(levels, false)) {
    error = "the page intake refused the page";
    return false;
  }
  return true;
}

// Finds the staves of the page shown as the program does for a newly shown page.
void FindShown(PageStaves& out) {
  // The page counts as shown (the line tables are used) but has no page-list entry to store to.
  nScans = 0;
  currScan = 0;
  imageexists = true;
  getfpath_setappfolder(objectpipeline::LearnedAppFolder().c_str());
  StaveFindingNotes notes;
  const auto start = std::chrono::steady_clock::now();
  makeStaveData(false, &notes);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.width = openScan.imageInfo.width;
  out.height = openScan.imageInfo.height;
  out.dpi = openScan.scannedDpi;
  out.found = openScan.nStaves;
  out.warningBits = notes.warningBits;
  // The buffer is not initialised; it is read only when checkResolution returns false, the case in
  // which it holds advice.
  char16_t text[kResolutionTextUnits];
  if (!checkResolution(text, nullptr, 0)) out.resolutionText = text;
}

}  // namespace

bool ReadImageStaves(const fs::path& imagePath, PageStaves& out, std::string& error) {
  out = PageStaves{};
  if (!Prepare(imagePath, error)) return false;
  FindShown(out);
  std::vector<stave> st(std::max(openScan.nStaves, 1));
  for (int i = 0; i < openScan.nStaves; ++i) {
    StaveDataToStave(openScan.staves[i], st[i]);
    StaveResult r;
    r.lines = st[i].lines;
    r.system = st[i].system;
    r.innerRight = st[i].innerRight;
    r.innerLeft = st[i].innerLeft;
    out.staves.push_back(r);
  }
  return true;
}

bool ReadPageStaves(const fs::path& truthPath, PageStaves& out, std::string& error) {
  groundtruth::PageTruth truth;
  if (!groundtruth::ReadPageTruth(truthPath, truth, error)) return false;
  if (!ReadImageStaves(truthPath.parent_path() / truth.image, out, error)) return false;

  const int n = openScan.nStaves;
  std::vector<stave> st(std::max(n, 1));
  for (int i = 0; i < n; ++i) StaveDataToStave(openScan.staves[i], st[i]);
  // Ranks are compared only as far as both sides reach. With 5 staves found and 6 expected, ranks
  // 0 to 4 are compared and the sixth cannot count as right.
  out.expected = std::min<int>(int(truth.staves.size()), kMaxPageStaves);
  const int pairs = std::min(n, out.expected);

  // Where the truth's lines lie on the page the intake made. A page that was not rotated or
  // turned keeps the image's own geometry. A straightened page lies like the clean render up to
  // a shift; a page turned on its side or upside down may have been turned back upright, left as
  // it was, or turned the other way (each exactly), so each of those is tried and the best kept.
  const bool rotated = objectpipeline::HasOperation(truth, "rotate");
  const bool turned = objectpipeline::HasOperation(truth, "turn");
  enum Placement { kAsImage, kUpright, kUpsideDown };
  // The list is never empty: neither operation gives the image's own geometry, a rotation alone
  // gives upright, a turn alone gives all three, and both together give upright and upside down.
  std::vector<Placement> placements;
  if (!rotated) placements.push_back(kAsImage);
  if (rotated || turned) placements.push_back(kUpright);
  if (turned) placements.push_back(kUpsideDown);

  PageStaves best = out;
  // A trial has at least 0 right staves, so -1 lets the first placement win even when nothing
  // fits. Later ones must be strictly better, so a tie keeps the earlier placement.
  best.right = -1;
  for (Placement placement : placements) {
    PageStaves trial = out;
    std::vector<std::vector<groundtruth::Segment>> lines;
    std::vector<int> systems;
    for (int i = 0; i < int(truth.staves.size()); ++i) {
      std::vector<groundtruth::Segment> stave;
      for (groundtruth::Segment s : truth.staves[i].lines) {
        if (placement != kAsImage) {
          objectpipeline::Untransform(truth.transform, s.x0, s.y0, s.x0, s.y0);
          objectpipeline::Untransform(truth.transform, s.x1, s.y1, s.x1, s.y1);
        }
        if (placement == kUpsideDown) {
          // Half a turn maps x to width - x and y to height - y; the ends change places so that x0
          // stays the left one. On a page 1000 wide, a line from 100 to 700 becomes 300 to 900.
          s = {trial.width - s.x1, trial.height - s.y1, trial.width - s.x0, trial.height - s.y0};
        }
        stave.push_back(s);
      }
      // The half turn puts the bottom line on top, so the lines are reversed here and the staves
      // and systems below. Without that, the first found stave would be paired with the last of
      // the truth.
      if (placement == kUpsideDown) std::reverse(stave.begin(), stave.end());
      lines.push_back(stave);
      systems.push_back(truth.staves[i].system);
    }
    if (placement == kUpsideDown) {
      std::reverse(lines.begin(), lines.end());
      std::reverse(systems.begin(), systems.end());
    }
    lines.resize(out.expected);
    systems.resize(out.expected);
    if (rotated && pairs > 0) {
      std::vector<double> d;
      for (int i = 0; i < pairs; ++i) {
        const int x = (st[i].left + st[i].right) / 2;
        d.push_back(st[i].top + GetStaveYL(st.data(), i, 0, x, &openScan) - objectpipeline::LineY(lines[i][0], x));
      }
      std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
      // The median keeps one badly paired stave from pulling the shift: of 3, 4 and 60 it takes 4.
      // With an even number of values it is the upper of the two in the middle.
      trial.shift = d[d.size() / 2];
      // The same across: where the staves start against where the truth's lines start.
      std::vector<double> across;
      for (int i = 0; i < pairs; ++i) {
        double left = lines[i][0].x0;
        for (const auto& l : lines[i]) left = std::min({left, l.x0, l.x1});
        across.push_back(st[i].left - left);
      }
      std::nth_element(across.begin(), across.begin() + across.size() / 2, across.end());
      // The comparison below corrects rows only; shiftX is merely recorded, for LayTruth to apply.
      trial.shiftX = across[across.size() / 2];
    }

    // Each found stave against the truth's stave of the same rank, at eight columns across both:
    // every line's row within one row of the row nearest to the truth's line centre.
    trial.right = 0;
    for (int i = 0; i < pairs; ++i) {
      StaveResult& r = trial.staves[i];
      r.expectedLines = int(lines[i].size());
      r.expectedSystem = systems[i];
      r.worst = 0;
      const auto& top = lines[i][0];
      const double x0 = std::max<double>(st[i].left, std::min(top.x0, top.x1));
      const double x1 = std::min<double>(st[i].right, std::max(top.x0, top.x1));
      // With another number of lines, or no columns in common, there is nothing to sample. The
      // stave is marked -1 and does not count as right.
      if (r.lines != r.expectedLines || x1 <= x0) {
        r.worst = -1;
        continue;
      }
      bool within = true;
      for (int k = 0; k < 8; ++k) {
        // The columns are the middles of eight equal parts, so the very ends are not sampled: from
        // 100 to 900 they are 150, 250 and so on up to 850.
        const int x = int(x0 + (x1 - x0) * (k + 0.5) / 8);
        for (int j = 0; j < r.lines; ++j) {
          const double y = st[i].top + GetStaveYL(st.data(), i, j, x, &openScan) - std::lround(trial.shift);
          const double expected = objectpipeline::LineY(lines[i][j], x);
          r.worst = std::max(r.worst, std::fabs(y - expected));
          // The worst distance is taken from the exact centre, the verdict from its nearest row.
          // For a centre at 100.4, row 101 passes with a distance of 0.6, while row 102 fails,
          // being two rows from 100.
          if (std::fabs(y - std::lround(expected)) > 1) within = false;
        }
      }
      if (within) ++trial.right;
    }

    // Systems: the found staves of each engraved system share one number that no other has.
    std::map<int, std::vector<int>> engraved, found;
    for (int i = 0; i < out.expected; ++i) engraved[systems[i]].push_back(i);
    for (int i = 0; i < n; ++i) found[st[i].system].push_back(i);
    trial.systemsExpected = int(engraved.size());
    trial.systemsFound = int(found.size());
    // Groups are compared by their stave indices, since the system numbers start from 0 on one
    // side and 1 on the other. Engraved {0,1}, {2,3} against found {0,1}, {2}, {3} gives 1
    // matched, 2 expected and 3 found, so systemsRight is false.
    for (const auto& [system, members] : engraved)
      for (const auto& [number, group] : found)
        if (group == members) ++trial.systemsMatched;
    trial.systemsRight = n == out.expected && trial.systemsMatched == trial.systemsExpected &&
                         trial.systemsFound == trial.systemsExpected;
    trial.placement = placement == kAsImage ? "as scanned" : placement == kUpright ? "upright" : "upside down";
    if (trial.right > best.right) best = trial;
  }
  out = best;
  return true;
}

void LayTruth(groundtruth::PageTruth& truth, const PageStaves& p) {
  // The truth is changed in place, so a second call on it would lay it twice. For an upside-down
  // page the lines within each stave are reversed, but truth.staves keeps its order.
  const std::string placement = p.placement;
  auto lay = [&](double& x, double& y) {
    if (placement != "as scanned") objectpipeline::Untransform(truth.transform, x, y, x, y);
    if (placement == "upside down") x = p.width - x, y = p.height - y;
    x += p.shiftX;
    y += p.shift;
  };
  for (groundtruth::Stave& st : truth.staves) {
    for (groundtruth::Segment& s : st.lines) {
      lay(s.x0, s.y0);
      lay(s.x1, s.y1);
      if (s.x1 < s.x0) std::swap(s.x0, s.x1), std::swap(s.y0, s.y1);
    }
    if (placement == "upside down") std::reverse(st.lines.begin(), st.lines.end());
  }
  auto layBox = [&](groundtruth::Box& b) {
    if (placement != "as scanned") objectpipeline::UntransformBox(truth.transform, b);
    if (placement == "upside down") b = {p.width - b.x1, p.height - b.y1, p.width - b.x0, p.height - b.y0};
    b.x0 += p.shiftX;
    b.x1 += p.shiftX;
    b.y0 += p.shift;
    b.y1 += p.shift;
  };
  for (groundtruth::Symbol& s : truth.symbols) layBox(s.box);
  for (groundtruth::Barline& b : truth.bars) layBox(b.box);
}

}  // namespace stavefigures

namespace baseline {

bool MeasureStaves(const std::filesystem::path& truthPath, Figures& out, std::string& error) {
  stavefigures::PageStaves p;
  if (!stavefigures::ReadPageStaves(truthPath, p, error)) return false;
  out.push_back({"staves.staves", p.found, p.right, p.expected, p.right});
  out.push_back({"staves.systems", p.systemsFound, p.systemsMatched, p.systemsExpected, p.systemsMatched});
  return true;
}

}  // namespace baseline
