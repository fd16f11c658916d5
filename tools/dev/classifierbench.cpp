// The time of one comparison of each kind of the page reader's classifiers, with the committed
// data files of Resources/ (the accuracy of the character recogniser on fret numbers is measured
// by `textchrs eval`).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "host/resources/HostResources.h"
#include "reading/NTupleClassifier.h"
#include "reading/ShapeComparison.h"
#include "reading/SymbolTemplates.h"
#include "reading/TextBlockOcr.h"
#include "reading/TextCharacters.h"
#include "training/ClassifierSamples.h"
#include "training/GroundTruth.h"
#include "training/ObjectPipeline.h"

namespace {

template <typename F>
double Time(F f) {
  const int n = 20000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) f(i);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / n;
}

}  // namespace

int main() {
  host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
  loadNewTextDataFile();
  createOMRSymbols();
  loadNewDataFile();  // the notehead examples, which start-up loads only beside the templates
  // One comparison of each kind.
  static uint8_t page[64 * 4 * 64];
  // A fixed arithmetic pattern, cut to a byte, so each run of the bench times the same page: i = 8
  // gives 1048 >> 3 = 131.
  for (size_t i = 0; i < sizeof page; ++i) page[i] = uint8_t((i * 131) >> 3);
  uint8_t grid8[2 + 32] = {}, grid16[2 + 64] = {}, tmpl8[2 + 32] = {0x10}, tmpl16[2 + 64] = {0x10};
  // The fills start at 2, leaving the first two bytes as initialised: grid and template then
  // differ only in byte 0 (0 against 0x10).
  for (int i = 2; i < 34; ++i) tmpl8[i] = grid8[i] = uint8_t(0x57);
  for (int i = 2; i < 66; ++i) tmpl16[i] = grid16[i] = uint8_t(0x75);
  // Results are added to a volatile so that the compiler can't drop the timed calls as unused.
  volatile int sink = 0;
  std::printf("one comparison, microseconds:\n");
  // This is handed grid16, which the next comparison reads, so the order of the two timings
  // matters.
  std::printf("  convertSymbol 8 x 16        %8.3f\n", Time([&](int i) {
    convertSymbol(reinterpret_cast<const char*>(page), i % 8, 3, 24, 48, 63, 8, 16, 8, 4, 2, 1, grid16);
  }));
  std::printf("  MCShapeSimilarityBS         %8.3f\n", Time([&](int) { sink = sink + MCShapeSimilarityBS(grid16, tmpl16); }));
  std::printf("  MCShapeSimilarityFS         %8.3f\n", Time([&](int) { sink = sink + MCShapeSimilarityFS(grid8, tmpl8); }));
  uint8_t grey[64], description[512];
  uint32_t a[kLineDataWords], b[kLineDataWords], c[kLineDataWords];
  // The description left by the last call (i = 19999, so i % 8 = 7) is the one compareChars is
  // timed on below.
  std::printf("  makeGreyShape + makeNTuples %8.3f\n", Time([&](int i) {
    makeGreyShape(reinterpret_cast<const char*>(page), 63, i % 8, 5, 20, 16, 8, 8, grey);
    makeNTuples(grey, 8, 8, 45, description);
  }));
  // Block 0 can be compared only when the data file gave at least one block.
  if (nCharBlocks > 0)
    std::printf("  compareChars (first block)  %8.3f\n",
                Time([&](int) { int cls; sink = sink + compareChars(0, description, &cls, a, b, c); }));
  // grey and description are reused from here, so this must stay after the compareChars timing.
  // The two patterns differ (i = 3 gives 3 here and 15 below), so two unlike shapes are compared.
  for (int i = 0; i < 64; ++i) grey[i] = uint8_t(i % 13);
  makeNTuples(grey, 8, 8, -1, description);
  uint8_t other[512];
  for (int i = 0; i < 64; ++i) grey[i] = uint8_t((i * 5) % 16);
  makeNTuples(grey, 8, 8, -1, other);
  const uint8_t noItems[4] = {};
  std::printf("  compareShapes2              %8.3f\n", Time([&](int) {
    int cls;
    sink = sink + compareShapes2(other, description, noItems, &cls, a, b, c);
  }));
  // A fret digit and a filled head of the committed guitar page.
  const auto truthPath = groundtruth::PagesFolder() / "07-guitar" / "07-guitar-p1-300-clean.txt";
  groundtruth::PageTruth truth;
  groundtruth::MusicTruth music;
  objectpipeline::EnginePage guitar;
  std::string error;
  // The order matters: truth is read before the page load takes it, and the first failure ends the
  // chain with its message in error. The timings above are already printed by then.
  if (!groundtruth::ReadPageTruth(truthPath, truth, error) ||
      !objectpipeline::LoadTruthPage(truthPath, truth, guitar, error) ||
      !groundtruth::ReadMusicTruth(groundtruth::EventsFile(truthPath.parent_path()), music, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto frets = classifiersamples::FretCharacters(truth, music, guitar);
  const auto heads = classifiersamples::HeadCuts(truth, music, guitar);
  char16_t out[4];
  // The empty check also keeps the modulo from dividing by zero. With 7 samples, call 7 starts
  // again at sample 0, so the mean covers them all almost evenly.
  if (!frets.empty())
    std::printf("  ocrBlockNew (fret digit)    %8.3f\n",
                Time([&](int i) { sink = sink + classifiersamples::ReadCharacter(guitar, frets[size_t(i) % frets.size()], out); }));
  if (!heads.empty() && nCharBlocks > 0)
    std::printf("  notehead check (n-tuples)   %8.3f\n",
                Time([&](int i) { sink = sink + classifiersamples::HeadCertainty(heads[size_t(i) % heads.size()]); }));
  return 0;
}
