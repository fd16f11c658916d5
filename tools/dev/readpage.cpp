// readpage: takes a page image the way the program takes a newly opened page -- the page intake
// (threshold, inversion, straightening, quarter turns) into the page shown, then the stave
// finding of the page shown (makeStaveData) -- and prints what it found. Given the page's ground
// truth (tests/data/pages/*/*.txt), it compares: the staves found and expected (at most twelve),
// those with the right number of lines and every line within one pixel of the truth at eight
// columns, the systems as engraved; and it prints the page's stave warnings and the resolution
// advice. Then the reading task's stave-line removal runs with the staves found (the share of the
// page's ink it removes is printed) and, given the truth, the figures of line removal with the
// truth's staves and of the symbol bridge on the page read whole by the engine (the baseline's
// measures "lineremoval" and "bridge").
//
//   readpage PAGE [TRUTH]        one page image, compared with TRUTH when given
//   readpage TRUTH.txt|FOLDER    the page beside each ground-truth file, compared with it
//   readpage --notes TRUTH.txt|FOLDER  each stave's heads and the page's notehead figures
//   readpage --score TRUTH.txt|FOLDER  the page read by the program, exported as MusicXML and
//                                compared with the piece's events note by note (measure "score")
//   readpage --bench [FOLDER]    the seconds of stave finding per page at 300 and 600 dpi (every
//                                committed test page at those resolutions by default)
//   readpage --symbols TRUTH.txt|FOLDER
//                                each stave's and group's big symbols against the truth
//
// For people working on page reading; not part of the program.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Code/Vendrel/intmath.h"
#include "reading/ReadingState.h"
#include "reading/StaveLineRemoval.h"
#include "records/PageRecord.h"
#include "records/ReadingRecords.h"
#include "training/Baseline.h"
#include "training/BridgeFigures.h"
#include "host/core/Utf8.h"
#include "platform/Paths.h"
#include "training/GroundTruth.h"
#include "training/ObjectPipeline.h"
#include "training/StaveFigures.h"

namespace fs = std::filesystem;
using stavefigures::PageStaves;

namespace {

void PrintFound(const PageStaves& p) {
  std::printf("  %d x %d pixels, %d dpi: %d staves (%.3f s)\n", p.width, p.height, p.dpi, p.found, p.seconds);
  for (size_t i = 0; i < p.staves.size(); ++i) {
    const auto& s = p.staves[i];
    std::printf("    stave %2zu  system %2d  lines %d", i, s.system, s.lines);
    if (s.innerRight >= 0) std::printf("  halves end %d and start %d", s.innerRight, s.innerLeft);
    if (s.expectedLines > 0)
      std::printf("  | truth: system %d, lines %d, worst line %.2f px", s.expectedSystem, s.expectedLines,
                  s.worst);
    std::printf("\n");
  }
  std::printf("  warnings 0x%03x", p.warningBits);
  if (!p.resolutionText.empty()) {
    std::string text = host::Utf16ToUtf8(p.resolutionText.c_str());
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::printf("; resolution: %s", text.c_str());
  }
  std::printf("\n");
}

void PrintCompared(const PageStaves& p) {
  std::printf("  STAVES found %d expected %d right %d systems %s (%d of %d) truth laid %s, shifted %.1f rows\n",
              p.found, p.expected, p.right, p.systemsRight ? "ok" : "wrong", p.systemsMatched, p.systemsExpected,
              p.placement, p.shift);

}

// Removes the lines of the staves found from a copy of the page shown, as the reading task does on
// the page being read, and prints how much of the page's ink went.
void RemoveFoundLines() {
  if (openScan.imageArea == nullptr || openScan.nStaves <= 0) return;
  sprite_header* header = Sprite_Header(openScan.imageArea);
  const unsigned wordsMinusOne = unsigned(header->width);
  const size_t bytes = size_t(wordsMinusOne + 1) * 4 * size_t(header->height + 1);
  const uint8_t* pixels = Sprite_Pixels(openScan.imageArea);
  std::vector<uint8_t> src(pixels, pixels + bytes), dst = src;
  // The page being read, as far as line removal looks at it: the page shown and its staves.
  CopyPageStaves(openScan, readScan);
  readScan.imageArea = openScan.imageArea;
  readScan.imageInfo = openScan.imageInfo;
  readScan.scannedDpi = openScan.scannedDpi;
  std::vector<stave> st(size_t(openScan.nStaves));
  for (size_t i = 0; i < st.size(); ++i) StaveDataToStave(openScan.staves[i], st[i]);
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < st.size(); ++i) {
    unsigned height = 0;
    RemoveStaveLines(reinterpret_cast<char*>(src.data()), reinterpret_cast<char*>(dst.data()), nullptr,
                     wordsMinusOne, 0, nullptr, st.data(), int(st.size()), unsigned(i), &height);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  readScan.imageArea = nullptr;
  long before = 0, after = 0;
  for (size_t k = 0; k < bytes; ++k) {
    before += std::popcount(unsigned(src[k]));
    after += std::popcount(unsigned(dst[k]));
  }
  std::printf("  LINES removed %ld of %ld ink pixels (%.1f %%) from %zu staves in %.3f s\n", before - after, before,
              before > 0 ? 100.0 * double(before - after) / double(before) : 0.0, st.size(), seconds);
}

// The baseline's figures of line removal (truth staves) and of the bridge (page read whole).
void PrintSiblingFigures(const fs::path& truth) {
  for (const char* name : {"lineremoval", "bridge"}) {
    const baseline::Measure* measure = baseline::FindMeasure(name);
    baseline::Figures figures;
    std::string error;
    if (measure == nullptr) continue;
    if (measure->run(truth, figures, error))
      std::printf("  %s %s\n", name, baseline::Describe(figures).c_str());
    else
      std::printf("  %s: %s\n", name, error.c_str());
  }
}

int Bench(const fs::path& folder) {
  std::vector<fs::path> pages;
  for (const fs::path& truth : objectpipeline::TruthFiles(folder)) {
    const std::string name = truth.stem().string();
    if (name.find("-300-") != std::string::npos || name.find("-600-") != std::string::npos) pages.push_back(truth);
  }
  double total[2] = {0, 0};
  int count[2] = {0, 0};
  for (const fs::path& truth : pages) {
    PageStaves p;
    std::string error;
    if (!stavefigures::ReadPageStaves(truth, p, error)) {
      std::printf("%s: %s\n", truth.filename().string().c_str(), error.c_str());
      continue;
    }
    std::printf("%-50s %3d dpi  %d staves  %.3f s\n", truth.stem().string().c_str(), p.dpi, p.found, p.seconds);
    const int k = p.dpi >= 600 ? 1 : 0;
    total[k] += p.seconds;
    ++count[k];
  }
  for (int k = 0; k < 2; ++k)
    if (count[k] > 0)
      std::printf("%d dpi: %d pages, mean %.3f s of stave finding a page\n", k ? 600 : 300, count[k],
                  total[k] / count[k]);
  return 0;
}

}  // namespace

int ReadPageNotes(int argc, char** argv);  // readpage_notes.cpp

namespace {

int Usage() {
  std::fprintf(stderr, "usage: readpage PAGE [TRUTH] | readpage TRUTH.txt|FOLDER | readpage --bench [FOLDER]\n"
                       "       readpage --notes|--symbols|--score TRUTH.txt|FOLDER\n");
  return 2;
}

}  // namespace

int ReadPageSymbols(int argc, char** argv);
int ReadPageScore(int argc, char** argv);  // readpage_score.cpp

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  InitialiseProgramPaths();
  intmath_init();
  if (std::strcmp(argv[1], "--bench") == 0)
    return Bench(argc > 2 ? fs::path(argv[2]) : fs::path(KANTELO_SOURCE_DIR) / "tests/data/pages");
  if (std::strcmp(argv[1], "--symbols") == 0) return ReadPageSymbols(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "--notes") == 0) return ReadPageNotes(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "--score") == 0) return ReadPageScore(argc - 2, argv + 2);
  if (argv[1][0] == '-') return Usage();

  const fs::path first = argv[1];
  std::vector<std::pair<fs::path, fs::path>> runs;  // image, truth (empty: none)
  if (argc > 2)
    runs.emplace_back(first, fs::path(argv[2]));
  else if (fs::is_directory(first) || first.extension() == ".txt")
    for (const fs::path& truth : objectpipeline::TruthFiles(first)) runs.emplace_back(fs::path(), truth);
  else
    runs.emplace_back(first, fs::path());

  int failures = 0, pages = 0, right = 0, expected = 0, systems = 0;
  for (const auto& [image, truth] : runs) {
    PageStaves p;
    std::string error;
    bool ok;
    if (truth.empty()) {
      std::printf("%s\n", image.string().c_str());
      ok = stavefigures::ReadImageStaves(image, p, error);
    } else {
      std::printf("%s\n", (image.empty() ? truth : image).string().c_str());
      ok = stavefigures::ReadPageStaves(truth, p, error);
    }
    if (!ok) {
      std::printf("  %s\n", error.c_str());
      ++failures;
      continue;
    }
    PrintFound(p);
    RemoveFoundLines();
    if (!truth.empty()) {
      PrintCompared(p);
      PrintSiblingFigures(truth);
      ++pages;
      right += p.right;
      expected += p.expected;
      systems += p.systemsRight;
    }
  }
  if (pages > 1)
    std::printf("%d pages: %d of %d staves right, systems right on %d pages\n", pages, right, expected, systems);
  return failures == 0 ? 0 : 1;
}
