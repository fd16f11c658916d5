// The n-tuple notehead examples of "Notation": building them from rendered pages and measuring
// them.
//
//   notation build OUT FOLDER...   chooses the examples and thresholds from the filled heads of
//                                  the pages under the folders and writes the classifier file
//   notation eval FILE FOLDER...   the share of filled heads, and of cut-outs of other symbols at
//                                  head size, that the file accepts (above 89), clean and degraded
//                                  pages apart
//
// The cut-outs are those of the training library (training/ClassifierSamples.h): filled heads from
// the page with its stave lines, as the notehead classifier sees them, and head-sized boxes at the
// centre of other symbols, which the examples must not accept.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "reading/DataFiles.h"
#include "reading/NTupleClassifier.h"
#include "reading/SymbolTemplates.h"
#include "training/ClassifierSamples.h"
#include "training/GroundTruth.h"
#include "training/ObjectPipeline.h"

namespace {

struct Cut : classifiersamples::ShapeCut {
  bool clean;
};

// Everything cut from the pages, in sorted page order.
std::vector<Cut> Cuts(const std::vector<std::string>& folders) {
  std::vector<std::filesystem::path> files;
  for (const auto& f : folders)
    for (const auto& p : objectpipeline::TruthFiles(f)) files.push_back(p);
  std::vector<Cut> cuts;
  for (const auto& path : files) {
    groundtruth::PageTruth truth;
    groundtruth::MusicTruth music;
    objectpipeline::EnginePage page;
    std::string error;
    if (!groundtruth::ReadPageTruth(path, truth, error) || !objectpipeline::LoadTruthPage(path, truth, page, error) ||
        !groundtruth::ReadMusicTruth(groundtruth::EventsFile(path.parent_path()), music, error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      continue;
    }
    for (auto& c : classifiersamples::HeadCuts(truth, music, page)) cuts.push_back({std::move(c), truth.variant == "clean"});
  }
  return cuts;
}

std::vector<uint8_t> Describe(std::vector<uint8_t> grey, int target) {
  std::vector<uint8_t> d(512);
  makeNTuples(grey.data(), 8, 8, target, d.data());
  d.resize(Get32(d.data()));
  return d;
}

uint32_t g_a[kLineDataWords], g_b[kLineDataWords], g_c[kLineDataWords];

int Distance(const std::vector<uint8_t>& example, const std::vector<uint8_t>& d) {
  const uint8_t noItems[4] = {};
  int cls;
  return compareShapes2(example.data(), d.data(), noItems, &cls, g_a, g_b, g_c);
}

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Eval(const char* file, const std::vector<std::string>& folders) {
  const auto bytes = ReadFile(file);
  if (LoadNotationBytes(bytes.data(), bytes.size()) != NotationLoad::Loaded) {
    std::fprintf(stderr, "%s: not a classifier file\n", file);
    return 1;
  }
  const auto cuts = Cuts(folders);
  int n[2][2] = {}, accepted[2][2] = {};  // [head][degraded]
  for (const Cut& c : cuts) {
    const int certainty = classifiersamples::HeadCertainty(c);
    ++n[c.head][!c.clean];
    accepted[c.head][!c.clean] += certainty > 89;
  }
  for (int k = 0; k < 2; ++k)
    std::printf("%-8s filled heads %5d: above 89 %5.1f %%; other symbols %5d: above 89 %5.1f %%\n",
                k ? "degraded" : "clean", n[1][k], 100.0 * accepted[1][k] / std::max(1, n[1][k]), n[0][k],
                100.0 * accepted[0][k] / std::max(1, n[0][k]));
  return 0;
}

int Build(const char* out, const std::vector<std::string>& folders) {
  const auto cuts = Cuts(folders);
  // The intensity heads are equalised to: the median of theirs.
  std::vector<int> intensities;
  for (const Cut& c : cuts)
    if (c.head) intensities.push_back(getIntensity(c.grey.data(), 8, 8));
  if (intensities.empty()) {
    std::fprintf(stderr, "no filled heads\n");
    return 1;
  }
  std::sort(intensities.begin(), intensities.end());
  const int target = intensities[intensities.size() / 2];
  std::vector<uint8_t> chars, nodes;
  int blocks = 0;
  for (int context = 0; context < 2; ++context) {
    std::vector<std::vector<uint8_t>> heads, others;
    for (const Cut& c : cuts) {
      if (c.head && c.context == context) heads.push_back(Describe(c.grey, target));
      if (!c.head) others.push_back(Describe(c.grey, target));
    }
    // Candidates: every k-th head, at most 400.
    std::vector<size_t> candidates;
    const size_t step = std::max<size_t>(1, heads.size() / 400);
    for (size_t i = 0; i < heads.size(); i += step) candidates.push_back(i);
    std::vector<std::vector<int>> dh(candidates.size(), std::vector<int>(heads.size()));
    std::vector<int> nearestOther(candidates.size(), kNoBound);
    for (size_t e = 0; e < candidates.size(); ++e) {
      for (size_t s = 0; s < heads.size(); ++s) dh[e][s] = Distance(heads[candidates[e]], heads[s]);
      for (const auto& o : others) nearestOther[e] = std::min(nearestOther[e], Distance(heads[candidates[e]], o));
    }
    // For each acceptance distance, up to 48 examples that accept no other symbol, chosen
    // greedily for the heads they add; the distance that accepts most heads wins (the smaller on
    // a tie).
    size_t bestCovered = 0;
    int bestLow = 0;
    std::vector<size_t> bestChosen;
    for (int low = 10; low <= 400; low += 5) {
      std::vector<char> covered(heads.size(), 0);
      std::vector<size_t> chosen;
      size_t total = 0;
      while (chosen.size() < 48) {
        size_t best = 0, bestE = 0;
        for (size_t e = 0; e < candidates.size(); ++e) {
          if (nearestOther[e] <= low) continue;
          size_t gain = 0;
          for (size_t s = 0; s < heads.size(); ++s) gain += !covered[s] && dh[e][s] <= low;
          if (gain > best) best = gain, bestE = e;
        }
        if (best == 0) break;
        chosen.push_back(bestE);
        for (size_t s = 0; s < heads.size(); ++s)
          if (dh[bestE][s] <= low) covered[s] = 1;
        total += best;
      }
      if (total > bestCovered) bestCovered = total, bestLow = low, bestChosen = chosen;
    }
    std::printf("%s: %zu filled heads, %zu other symbols; acceptance distance %d, %zu examples accept %zu heads\n",
                context ? "line" : "space", heads.size(), others.size(), bestLow, bestChosen.size(), bestCovered);
    // The block: kind 1, a music item with the context, thresholds low = the acceptance distance
    // and high = low + 10 (a class-1 match at the low bound still scores 90).
    std::vector<uint8_t> b{0, 0, 255, 1, kItemMusic, 4, 0, uint8_t(context << 4)};
    const int high = bestLow + 10;
    b.insert(b.end(), {kItemThreshold, 6, uint8_t(bestLow), uint8_t(bestLow >> 8), uint8_t(high), uint8_t(high >> 8)});
    b.insert(b.end(), {0, 0, 0, 0});
    Put32(b, uint32_t(bestChosen.size()));
    for (size_t e : bestChosen) {
      Put32(b, uint32_t(nodes.size()));
      const auto& d = heads[candidates[e]];
      nodes.insert(nodes.end(), d.begin(), d.end());
    }
    b[0] = uint8_t(b.size());
    b[1] = uint8_t(b.size() >> 8);
    chars.insert(chars.end(), b.begin(), b.end());
    ++blocks;
  }
  std::vector<uint8_t> file;
  Put32(file, uint32_t(blocks));
  Put32(file, uint32_t(chars.size()));
  file.insert(file.end(), chars.begin(), chars.end());
  Put32(file, 0);
  Put32(file, uint32_t(nodes.size()));
  file.insert(file.end(), nodes.begin(), nodes.end());
  for (int i = 0; i < 256; ++i) Put32(file, uint32_t(i == 1 ? target : 0));
  // Through the loader and the program's own writer, so the file is what they make of it.
  if (LoadNotationBytes(file.data(), file.size()) != NotationLoad::Loaded) {
    std::fprintf(stderr, "the loader refuses the file\n");
    return 1;
  }
  const std::vector<uint8_t> written = NotationFileBytes();
  std::ofstream f(out, std::ios::binary);
  f.write(reinterpret_cast<const char*>(written.data()), long(written.size()));
  std::printf("intensity %d; %zu bytes\n", target, written.size());
  return f ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "build") == 0) return Build(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  if (argc >= 4 && std::strcmp(argv[1], "eval") == 0) return Eval(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  std::fprintf(stderr, "usage: notation build OUT FOLDER... | eval FILE FOLDER...\n");
  return 2;
}
