// The symbol templates of "XxXData": building the 8 x 8 accidental templates from rendered pages
// and measuring them.
//
//   templates build OUT FOLDER...   chooses template blocks for the note accidentals (natural 128,
//                                   sharp 129, flat 130) from the pages under the folders and
//                                   writes a template file
//   templates eval FILE FOLDER...   the share of accidentals whose best template is of their kind
//                                   and scores above 89, and of windows beside heads without an
//                                   accidental that some template takes (above 89)
//
// Each accidental of the ground truth is cut as the note-mark finder compares it: a window one
// stave gap wide and one gap tall, its left edge at the accidental's, centred on the height of
// its note's head, as an 8 x 8 grid. Not built yet: the 8 x 16 big-symbol templates and templates
// cut from key signatures as their reader searches them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "reading/DataFiles.h"
#include "reading/ShapeComparison.h"
#include "reading/SymbolTemplates.h"
#include "training/GroundTruth.h"
#include "training/ObjectPipeline.h"

namespace {

constexpr int kFirstAccidentalRecord = 48;  // the note-mark finder's templates start here

struct Window {
  int type;  // 128 natural, 129 sharp, 130 flat; 0 a window where no accidental stands
  bool clean;
  std::vector<uint8_t> grid;    // 2 + 32 bytes, as the finder builds it
  std::vector<uint8_t> pixels;  // the window alone, rows of whole 32-bit words
  int w, h;
};

std::vector<Window> Windows(const std::vector<std::string>& folders) {
  std::vector<std::filesystem::path> files;
  for (const auto& f : folders)
    for (const auto& p : objectpipeline::TruthFiles(f)) files.push_back(p);
  std::vector<Window> out;
  for (const auto& path : files) {
    groundtruth::PageTruth truth;
    objectpipeline::EnginePage page;
    std::string error;
    if (!groundtruth::ReadPageTruth(path, truth, error) || !objectpipeline::LoadTruthPage(path, truth, page, error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      continue;
    }
    std::map<int, const groundtruth::Symbol*> heads;
    std::map<int, bool> marked;
    for (const auto& s : truth.symbols)
      if (s.kind == "NoteHead") heads[s.event] = &s;
    auto gapOf = [&](const groundtruth::Symbol& s) {
      for (const auto& st : truth.staves)
        if (st.system == s.system && st.staff == s.staff) return int(std::lround(st.spacing));
      return 0;
    };
    auto cut = [&](int type, int x, double centreY, int g) {
      const int y = int(std::lround(centreY - g / 2.0));
      if (g < 4 || g > 255 || x < 0 || y < 0 || x + g >= page.width || y + g >= page.height) return;
      Window win{type, truth.variant == "clean", std::vector<uint8_t>(2 + 32), {}, g, g};
      convertSymbol(reinterpret_cast<const char*>(page.bits.data()), x, y, g, g, page.RowBytes() / 4 - 1, 8, 8, 8,
                    8, 2, 2, win.grid.data());
      const int words = (g + 31) / 32;
      win.pixels.assign(size_t(words) * 4 * size_t(g), 0);
      for (int r = 0; r < g; ++r)
        for (int c = 0; c < g; ++c)
          if ((page.bits[size_t(y + r) * page.RowBytes() + size_t((x + c) / 8)] >> ((x + c) % 8)) & 1)
            win.pixels[size_t(r) * words * 4 + size_t(c / 8)] |= uint8_t(1u << (c % 8));
      out.push_back(std::move(win));
    };
    for (const auto& s : truth.symbols) {
      if (s.kind != "Accidental") continue;
      const int type = s.detail == "0/1" ? 128 : s.detail == "1/1" ? 129 : s.detail == "-1/1" ? 130 : 0;
      auto h = heads.find(s.event);
      if (type == 0 || h == heads.end()) continue;
      marked[s.event] = true;
      cut(type, int(std::floor(s.box.x0)), (h->second->box.y0 + h->second->box.y1) / 2, gapOf(*h->second));
    }
    // Where the finder looks beside a head that has no accidental.
    for (const auto& [event, h] : heads) {
      if (marked.count(event)) continue;
      const int g = gapOf(*h);
      cut(0, int(std::floor(h->box.x0)) - g - 2, (h->box.y0 + h->box.y1) / 2, g);
    }
  }
  return out;
}

// The eight variant records of one window, under the descriptor: code, then zeros (no position,
// no follow-on part, header 0: no penalty and every column compared).
std::vector<uint8_t> Block(const Window& w, int code) {
  std::vector<uint8_t> block(8 * kRecord8x8Bytes, 0);
  block[0] = uint8_t(code);
  convertSymbolMultiple(reinterpret_cast<const char*>(w.pixels.data()), w.w, w.h, (w.w + 31) / 32 - 1, 8, 8, 8, 8, 2,
                        2, block.data());
  return block;
}

int Score(const Window& w, const uint8_t* block) { return ShapeSimilarityMultipleFS(w.grid.data(), block, 94, 0); }

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Eval(const char* file, const std::vector<std::string>& folders) {
  const auto bytes = ReadFile(file);
  if (LoadTemplateBytes(bytes.data(), bytes.size()) != TemplateLoad::Loaded) {
    std::fprintf(stderr, "%s: not a template file\n", file);
    return 1;
  }
  const auto windows = Windows(folders);
  int n[2][4] = {}, right[2][4] = {};
  for (const Window& w : windows) {
    int best = 0, bestType = 0;
    for (int t = kFirstAccidentalRecord; t + NumVariations <= numS8x8; t += 8) {
      const uint8_t* record = S8x8Area + long(t) * kRecord8x8Bytes;
      if (record[0] < 128 || record[0] > 130) continue;
      const int s = Score(w, record);
      if (s > best) best = s, bestType = record[0];
    }
    const int k = w.type == 0 ? 3 : w.type - 128;
    ++n[!w.clean][k];
    right[!w.clean][k] += w.type == 0 ? best > 89 : (best > 89 && bestType == w.type);
  }
  const char* names[4] = {"naturals", "sharps", "flats", "no accidental (taken)"};
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < 4; ++k)
      std::printf("%-8s %-22s %5d: %5.1f %%\n", c ? "degraded" : "clean", names[k], n[c][k],
                  100.0 * right[c][k] / std::max(1, n[c][k]));
  return 0;
}

int Build(const char* out, const std::vector<std::string>& folders) {
  const auto windows = Windows(folders);
  std::vector<std::vector<uint8_t>> chosenBlocks;  // in type order
  std::map<int, std::vector<size_t>> firstOfType;
  for (int type = 128; type <= 130; ++type) {
    std::vector<size_t> mine;
    for (size_t i = 0; i < windows.size(); ++i)
      if (windows[i].type == type) mine.push_back(i);
    const size_t step = std::max<size_t>(1, mine.size() / 150);
    std::vector<std::vector<uint8_t>> candidates;
    for (size_t i = 0; i < mine.size(); i += step) candidates.push_back(Block(windows[mine[i]], type));
    // A candidate that takes any window of another kind (above 89) is not used.
    std::vector<std::vector<char>> takes(candidates.size(), std::vector<char>(mine.size()));
    std::vector<char> usable(candidates.size(), 1);
    for (size_t c = 0; c < candidates.size(); ++c) {
      for (size_t i = 0; i < windows.size() && usable[c]; ++i)
        if (windows[i].type != type && Score(windows[i], candidates[c].data()) > 89) usable[c] = 0;
      for (size_t m = 0; m < mine.size() && usable[c]; ++m) takes[c][m] = Score(windows[mine[m]], candidates[c].data()) > 91;
    }
    std::vector<char> covered(mine.size(), 0);
    size_t total = 0, blocks = 0;
    while (blocks < 16) {
      size_t best = 0, bestC = 0;
      for (size_t c = 0; c < candidates.size(); ++c) {
        if (!usable[c]) continue;
        size_t gain = 0;
        for (size_t m = 0; m < mine.size(); ++m) gain += !covered[m] && takes[c][m];
        if (gain > best) best = gain, bestC = c;
      }
      if (best == 0) break;
      for (size_t m = 0; m < mine.size(); ++m)
        if (takes[bestC][m]) covered[m] = 1;
      total += best;
      ++blocks;
      firstOfType[type].push_back(chosenBlocks.size());
      chosenBlocks.push_back(candidates[bestC]);
      usable[bestC] = 0;
    }
    std::printf("%d: %zu windows, %zu usable candidates of %zu; %zu blocks take %zu\n", type, mine.size(),
                size_t(std::count(usable.begin(), usable.end(), 1)) + blocks, candidates.size(), blocks, total);
  }
  // Records 0 to 47: block 0 empty; blocks 1 to 5 the key-signature flats (16) and sharps (17),
  // made from the first flat and sharp blocks, and an empty one.
  std::vector<uint8_t> records(6 * 8 * kRecord8x8Bytes, 0);
  auto place = [&](int block, const std::vector<uint8_t>& from, int code) {
    std::copy(from.begin(), from.end(), records.begin() + long(block) * 8 * kRecord8x8Bytes);
    for (int r = 0; r < 8; ++r) records[size_t((block * 8 + r) * kRecord8x8Bytes)] = uint8_t(code);
  };
  for (int k = 0; k < 2 && k < int(firstOfType[130].size()); ++k) place(1 + k, chosenBlocks[firstOfType[130][size_t(k)]], 16);
  for (int k = 0; k < 2 && k < int(firstOfType[129].size()); ++k) place(3 + k, chosenBlocks[firstOfType[129][size_t(k)]], 17);
  for (const auto& b : chosenBlocks) records.insert(records.end(), b.begin(), b.end());
  const int count = int(records.size() / kRecord8x8Bytes);
  std::vector<uint8_t> file;
  file.reserve(records.size() + 520);
  for (const int b : {1, 8, 8, count & 255, count >> 8}) file.push_back(uint8_t(b));
  file.insert(file.end(), records.begin(), records.end());
  file.resize(file.size() + 512, 0);  // NumComponents and DoubleWidth
  file.push_back(0);                  // no neighbour rows either way
  file.push_back(0);
  if (LoadTemplateBytes(file.data(), file.size()) != TemplateLoad::Loaded) {
    std::fprintf(stderr, "the loader refuses the file\n");
    return 1;
  }
  std::ofstream f(out, std::ios::binary);
  f.write(reinterpret_cast<const char*>(file.data()), long(file.size()));
  std::printf("%d records; %zu bytes\n", count, file.size());
  return f ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "build") == 0) return Build(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  if (argc >= 4 && std::strcmp(argv[1], "eval") == 0) return Eval(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  std::fprintf(stderr, "usage: templates build OUT FOLDER... | eval FILE FOLDER...\n");
  return 2;
}
