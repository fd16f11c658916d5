// The symbol templates of "XxXData": building them from rendered pages and measuring them.
//
//   templates build OUT FOLDER... --big FOLDER...
//       chooses template blocks for the note accidentals (natural 128, sharp 129, flat 130) from
//       the pages under the first folders, and for the key-signature flats and sharps (16, 17) and
//       the big symbols (clefs, time digits, rests) from those after --big; writes the file
//   templates eval FILE FOLDER...
//       on the pages under the folders: the share of accidentals whose best template is of their
//       kind and scores above 89, of windows beside heads without an accidental that some template
//       takes (above 89), of key-signature accidentals whose best key template is of their kind at
//       90 or above, and of big-symbol windows whose first choice is right and above 90
//
// Each accidental of the ground truth is cut as the note-mark finder compares it: a window one
// stave gap wide and one gap tall, its left edge at the accidental's, centred on the height of
// its note's head, as an 8 x 8 grid. Key signatures and big symbols are cut from the page as a
// read prepares it (page intake, stave finding, the lines of the staves found removed), as their
// readers search it.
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
#include "records/ReadingRecords.h"
#include "training/GroundTruth.h"
#include "training/Baseline.h"
#include "training/ClassifierSamples.h"
#include "training/ObjectPipeline.h"

namespace {

constexpr int kFirstAccidentalRecord = 48;  // the note-mark finder's templates start here

// Places where no big symbol stands (beside every other symbol of a stave and at kEmptyPerStave
// random places along it, at every band; one place in kEmptyStride kept) are windows the template
// choice must leave alone; each counts kEmptyWeight times, since the search tries many more such
// places than are cut.
constexpr int kEmptyPerStave = 8;
constexpr int kEmptyStride = 64;
constexpr long kEmptyWeight = 16;

struct Window {
  int type;  // 128 natural, 129 sharp, 130 flat; 0 a window where no accidental stands
  bool clean;
  std::vector<uint8_t> grid;    // 2 + 32 bytes, as the finder builds it
  std::vector<uint8_t> pixels;  // the window alone, rows of whole 32-bit words
  int w, h;
};

// The g x g window at (x, y) as an 8 x 8 grid and as pixels of its own.
Window CutWindow(const objectpipeline::EnginePage& page, int type, bool clean, int x, int y, int g) {
  Window win{type, clean, std::vector<uint8_t>(2 + 32), {}, g, g};
  convertSymbol(reinterpret_cast<const char*>(page.bits.data()), x, y, g, g, page.RowBytes() / 4 - 1, 8, 8, 8, 8, 2, 2,
                win.grid.data());
  const int words = (g + 31) / 32;
  win.pixels.assign(size_t(words) * 4 * size_t(g), 0);
  for (int r = 0; r < g; ++r)
    for (int c = 0; c < g; ++c)
      if ((page.bits[size_t(y + r) * page.RowBytes() + size_t((x + c) / 8)] >> ((x + c) % 8)) & 1)
        win.pixels[size_t(r) * words * 4 + size_t(c / 8)] |= uint8_t(1u << (c % 8));
  return win;
}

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
      out.push_back(CutWindow(page, type, truth.variant == "clean", x, y, g));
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

// --- Choosing blocks ----------------------------------------------------------------------

// A candidate block: the kind of window it answers (a window of that kind is read right when this
// block is its best), the group it is capped in, and the windows it takes, that is scores above
// what its reader accepts, with those scores.
struct Candidate {
  int kind, group;
  std::vector<uint8_t> block;
  std::vector<std::pair<uint32_t, uint8_t>> takes;
};

// Chooses blocks greedily for what their readers do: each window is read as its best block (the
// highest score; between equal scores the one chosen first, which is written first), and is read
// right when that block is of its kind, or, for a window of kind -1 (where no symbol stands), when
// no block takes it. Each step takes the candidate that adds most windows read right (counting
// those it makes wrong against it), at most `perGroup` of a group, until no candidate adds any.
// A window of kind -1 counts `emptyWeight` times: such windows stand for the many more places
// where no symbol stands that a reader tries, of which only a sample is cut.
// Returns the chosen candidates in order.
std::vector<size_t> ChooseBlocks(const std::vector<int>& windowKinds, const std::vector<Candidate>& candidates,
                                 size_t perGroup, size_t* readRight = nullptr, long emptyWeight = 1) {
  std::vector<int> bestScore(windowKinds.size(), 0), bestKind(windowKinds.size(), -1);
  auto right = [&](uint32_t w, int kind) { return windowKinds[w] >= 0 && kind == windowKinds[w]; };
  std::map<int, size_t> inGroup;
  std::vector<char> used(candidates.size(), 0);
  std::vector<size_t> chosen;
  if (readRight) *readRight = size_t(std::count(windowKinds.begin(), windowKinds.end(), -1));
  for (;;) {
    long best = 0, bestCount = 0;
    size_t bestC = 0;
    for (size_t c = 0; c < candidates.size(); ++c) {
      if (used[c] || inGroup[candidates[c].group] >= perGroup) continue;
      long gain = 0, count = 0;
      for (const auto& [w, score] : candidates[c].takes) {
        if (score <= bestScore[w]) continue;
        const bool before = bestScore[w] == 0 ? windowKinds[w] < 0 : right(w, bestKind[w]);
        const long change = long(right(w, candidates[c].kind)) - long(before);
        gain += windowKinds[w] < 0 ? emptyWeight * change : change;
        count += change;
      }
      if (gain > best) best = gain, bestCount = count, bestC = c;
    }
    if (best == 0) break;
    if (readRight) *readRight = size_t(long(*readRight) + bestCount);
    used[bestC] = 1;
    ++inGroup[candidates[bestC].group];
    chosen.push_back(bestC);
    for (const auto& [w, score] : candidates[bestC].takes)
      if (score > bestScore[w]) bestScore[w] = score, bestKind[w] = candidates[bestC].kind;
  }
  return chosen;
}

// Up to `most` windows of the list, evenly spread, as candidates.
std::vector<size_t> Spread(const std::vector<size_t>& mine, size_t most) {
  std::vector<size_t> out;
  const size_t step = std::max<size_t>(1, mine.size() / most);
  for (size_t k = 0; k < mine.size(); k += step) out.push_back(mine[k]);
  return out;
}

// The candidates of one kind of 8 x 8 window: blocks of up to `most` of its windows, evenly
// spread. A block that scores `refuse` or more on any window of another kind is left out, so these
// readers take nothing wrongly on the training pages; the others take the windows of their kind
// they score `take` or more on.
void SmallCandidates(const std::vector<Window>& windows, int type, size_t most, int (*score)(const Window&, const uint8_t*),
                     int refuse, int take, std::vector<Candidate>& out) {
  std::vector<size_t> mine;
  for (size_t i = 0; i < windows.size(); ++i)
    if (windows[i].type == type) mine.push_back(i);
  for (size_t i : Spread(mine, most)) {
    Candidate c{type, type, Block(windows[i], type), {}};
    bool usable = true;
    for (size_t o = 0; o < windows.size() && usable; ++o)
      if (windows[o].type != type) usable = score(windows[o], c.block.data()) < refuse;
    if (!usable) continue;
    for (size_t o : mine)
      if (const int sc = score(windows[o], c.block.data()); sc >= take) c.takes.push_back({uint32_t(o), uint8_t(sc)});
    out.push_back(std::move(c));
  }
}

// --- Key-signature templates -------------------------------------------------------------

// The stave position where the key reader starts looking for the k-th flat and sharp after a
// treble and a bass clef; the accidental's body is one gap tall from that position + 2.
constexpr int kKeyFlats[2][7] = {{5, 2, 6, 3, 7, 4, 8}, {7, 4, 8, 5, 9, 6, 10}};
constexpr int kKeySharps[2][7] = {{1, 4, 0, 3, 6, 2, 5}, {3, 6, 2, 5, 8, 4, 7}};

// Windows at each accidental of the ground truth's key signatures after treble and bass clefs,
// as the key reader compares them: one gap wide and tall (rounded), from the position where the
// reader looks for that accidental's body, the left edge at the accidental's first ink there
// (the key's accidentals taken as evenly spaced across its box); cut from the page with its lines
// removed. Type 16 flats, 17 sharps.
void KeyWindows(const baseline::LineRemovalRun& run, std::vector<Window>& out) {
  {
    {
      const auto& page = run.removed;
      for (const auto& sym : run.truth.symbols) {
        if (sym.kind != "KeySignature") continue;
        const groundtruth::Stave* st = nullptr;
        for (const auto& t : run.truth.staves)
          if (t.system == sym.system && t.staff == sym.staff && t.lines.size() == 5) st = &t;
        const groundtruth::Symbol* clef = nullptr;
        for (const auto& c : run.truth.symbols)
          if (c.kind == "Clef" && c.system == sym.system && c.staff == sym.staff && c.box.x0 < sym.box.x0 &&
              (clef == nullptr || c.box.x0 > clef->box.x0))
            clef = &c;
        if (st == nullptr || clef == nullptr) continue;
        const int c = clef->detail.rfind("clefs.G", 0) == 0 ? 0 : clef->detail.rfind("clefs.F", 0) == 0 ? 1 : -1;
        int n = 0, sharps = 0;
        for (size_t at = 0; at != std::string::npos; at = sym.detail.find(',', at + 1)) {
          ++n;
          sharps += sym.detail.compare(at == 0 ? 0 : at + 1, 3, "1/1") == 0;
        }
        if (c < 0 || n > 7 || (sharps != 0 && sharps != n)) continue;
        const int type = sharps ? 17 : 16;
        const double gap = st->spacing;
        const int g = int(std::lround(gap));
        if (g < 4 || g > 255) continue;
        for (int k = 0; k < n; ++k) {
          const int p = (sharps ? kKeySharps : kKeyFlats)[c][k];
          const double xk = sym.box.x0 + k * (sym.box.x1 - sym.box.x0) / n;
          const int y = int(std::lround(objectpipeline::LineY(st->lines.front(), xk) + (p + 2 - 4) * gap / 2));
          if (y < 0 || y + g >= page.height) continue;
          int left = -1;
          for (int x = std::max(0, int(xk) - g / 4); x < std::min(page.width, int(xk) + g) && left < 0; ++x)
            for (int r = y; r < y + g; ++r)
              if ((page.bits[size_t(r) * page.RowBytes() + size_t(x / 8)] >> (x % 8)) & 1) {
                left = x;
                break;
              }
          if (left < 0 || left + g >= page.width) continue;
          out.push_back(CutWindow(page, type, run.truth.variant == "clean", left, y, g));
        }
      }
    }
  }
}

// The pages of the folders as a read prepares them (page intake, stave finding, the lines of the
// staves found removed), and the key-signature and big-symbol windows cut from them. Symbols
// whose stave was not found are skipped and counted.
struct RemovedWindows {
  std::vector<Window> keys;
  std::vector<classifiersamples::BigWindow> big;
  std::vector<classifiersamples::BigWindow> empty;  // where no big symbol stands, spots numbered across pages
  std::vector<char> bigClean;  // per big window: cut from a clean page
  int pages = 0, skipped = 0;
};
RemovedWindows CutRemoved(const std::vector<std::string>& folders, int randomPerStave = 0) {
  int spots = 0;
  RemovedWindows out;
  for (const auto& f : folders)
    for (const auto& path : objectpipeline::TruthFiles(f)) {
      baseline::LineRemovalRun run;
      std::string error;
      int skipped = 0;
      if (!baseline::RunFoundLineRemoval(path, run, &skipped, error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        continue;
      }
      ++out.pages;
      out.skipped += skipped;
      KeyWindows(run, out.keys);
      for (auto& w : classifiersamples::BigSymbolWindows(run.truth, run.removed)) {
        out.big.push_back(std::move(w));
        out.bigClean.push_back(run.truth.variant == "clean");
      }
      if (randomPerStave == 0) continue;
      // One place of kEmptyStride, a different one on each page, so that the choice stays quick.
      int most = -1;
      for (auto& w : classifiersamples::BigNegativeWindows(run.truth, run.removed, randomPerStave, kEmptyStride,
                                                           out.pages % kEmptyStride)) {
        most = std::max(most, w.spot);
        w.spot += spots;
        out.empty.push_back(std::move(w));
      }
      spots += most + 1;
    }
  std::printf("%d pages with their lines removed; %d clefs, keys, times and rests on no stave found skipped\n",
              out.pages, out.skipped);
  return out;
}

int KeyScore(const Window& w, const uint8_t* block) { return ShapeSimilarityMultipleFS(w.grid.data(), block, 92, 0); }

// Per type, two blocks chosen for the key accidentals they take (90 and above, as the key reader
// accepts), from candidates that take none of the other type.
std::map<int, std::vector<std::vector<uint8_t>>> KeyBlocks(const std::vector<Window>& windows) {
  std::vector<int> kinds;
  for (const Window& w : windows) kinds.push_back(w.type);
  std::vector<Candidate> candidates;
  for (int type = 16; type <= 17; ++type) SmallCandidates(windows, type, 100, KeyScore, 90, 90, candidates);
  std::map<int, std::vector<std::vector<uint8_t>>> chosen;
  size_t right = 0;
  for (size_t c : ChooseBlocks(kinds, candidates, 2, &right)) chosen[candidates[c].kind].push_back(candidates[c].block);
  std::printf("keys: %zu and %zu blocks read %zu of %zu windows right\n", chosen[16].size(), chosen[17].size(), right,
              windows.size());
  return chosen;
}

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 0 clefs, 1 time signatures, 2 rests.
int BigGroup(int code) { return code < 32 || (code >= 80 && code <= 87) ? 0 : code < 64 ? 1 : 2; }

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
  // The big-symbol windows of the same pages: first choice right and above 90, per group.
  const RemovedWindows removed = CutRemoved(folders);
  int bn[2][3] = {}, bright[2][3] = {};
  for (size_t i = 0; i < removed.big.size(); ++i) {
    const auto& w = removed.big[i];
    const auto c = classifiersamples::ChooseBigTemplate(w);
    const int g = BigGroup(w.code);
    const bool degraded = !removed.bigClean[i];
    ++bn[degraded][g];
    bright[degraded][g] += c.score > 90 && c.code == w.code && c.component == w.component;
  }
  // Key-signature accidentals: the best of the key templates is of their type and 90 or above.
  int kn[2][2] = {}, kright[2][2] = {};
  for (const Window& w : removed.keys) {
    int best = 0, bestType = 0;
    for (int r = 0; r < std::min(numS8x8, kFirstAccidentalRecord); r += 8) {
      const uint8_t* record = S8x8Area + long(r) * kRecord8x8Bytes;
      if (record[0] != 16 && record[0] != 17) continue;
      const int score = KeyScore(w, record);
      if (score > best) best = score, bestType = record[0];
    }
    ++kn[!w.clean][w.type - 16];
    kright[!w.clean][w.type - 16] += best >= 90 && bestType == w.type;
  }
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < 2; ++k)
      std::printf("%-8s %-22s %5d: %5.1f %%\n", c ? "degraded" : "clean", k ? "key sharps" : "key flats", kn[c][k],
                  100.0 * kright[c][k] / std::max(1, kn[c][k]));
  const char* bigNames[3] = {"clefs (windows)", "time signatures", "rests"};
  for (int c = 0; c < 2; ++c)
    for (int g = 0; g < 3; ++g)
      std::printf("%-8s %-22s %5d: %5.1f %%\n", c ? "degraded" : "clean", bigNames[g], bn[c][g],
                  100.0 * bright[c][g] / std::max(1, bn[c][g]));
  const char* names[4] = {"naturals", "sharps", "flats", "no accidental (taken)"};
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < 4; ++k)
      std::printf("%-8s %-22s %5d: %5.1f %%\n", c ? "degraded" : "clean", names[k], n[c][k],
                  100.0 * right[c][k] / std::max(1, n[c][k]));
  return 0;
}


// --- The 8 x 16 big-symbol templates -----------------------------------------------------

using classifiersamples::BigWindow;

int BigScore(const BigWindow& w, const uint8_t* record) { return ShapeSimilarityMultipleBS(w.grid.data(), record, 96, 70); }

// The descriptor of every big-symbol template, byte by byte (the rest of the 8 bytes are 0):
//   byte 0  the symbol code.
//   byte 1  bits 0-3 the band the template is tried at: each clef component its own band (see
//           ClefBands), time digits 14 (the upper number's band 4 and the lower's 8: one digit
//           template serves both), cut time 6 (its sign stands on positions 6 to 10); small clefs
//           and rests each band where the training pages put enough of them (rests stand at
//           fixed places on the stave, or moved up or down by a second voice, and each place
//           gets templates of its own, except bands 0 and 12, wholly outside the stave, where
//           stems, flags and ledger-line heads would be taken for rests);
//           bits 4-5 the clef component (0 the top one); 0 for single-part symbols.
//   byte 2  bits 0-2 the eighths of the window the symbol leaves empty at its right (rounded up,
//           from the narrowest tenth of its windows), so that the search still tries the window
//           where the ink area ends at the symbol's right edge; bit 3 clear: the symbol starts at
//           the window's left edge, where the windows are cut.
//   byte 3  0: no follow-on part (a clef's components stand at different bands, which the search
//           takes one at a time, so they cannot make it jump ahead), not marked, no right margin.
//   byte 4  0: the stored symbol's positions come from the band.
//   byte 5  bits 4-6 the weight (see BigWeight), bits 1-3 no base bonus.
//   byte 6  the grid header: bits 0-2 the eighths at the window's right left out of the
//           comparison, either none or those that the symbol leaves empty in nine windows of ten
//           (a narrow rest or digit is then compared without whatever follows it); which of the
//           two a block has is chosen with the block. As the left-neighbour row it names no row,
//           since the file has none.
//   byte 7  0: no right-neighbour row; as the grid header's second byte, nothing.
// NumComponents: 2 for the treble clef (three components), 1 for the bass clef (two); DoubleWidth
// is set for nothing (every symbol here fits one window).
struct BigTemplate {
  int code, component, band, rightEighths, skipEighths;
};

// The weight of a template's hit in the certainty the search's clean-up combines for its symbol.
// A hit of weight 0 counts for nothing, so the clean-up gives every such symbol its floor
// certainty and ties between hits at one place go by their neighbours and their order. Clefs,
// time digits, cut time and the rests from the crotchet up to the four-bar block and multirests
// weigh 7 (the weight a missing part counts with), so the better of two hits at one place wins:
// a four-bar block is no longer taken for the breve rest its window also resembles. The flagged
// rests (quaver to 128th) weigh 0: they differ only in their number of flags, which a window two
// gaps tall at one band does not see whole, and on the training pages weighing their hits loses
// rests read right (train-rests: 5,123 -> 4,884 of 7,344), where weighing the others does not
// (5,123 -> 5,114, with 163 fewer rests taken where train-clefs-keys has none).
int BigWeight(int code) { return code >= kSymRestFirst && code <= kSymRestFirst + int(kValueQuaver) ? 0 : 7; }

std::vector<uint8_t> BigBlock(const BigWindow& w, const BigTemplate& t) {
  std::vector<uint8_t> block(8 * kRecord8x16Bytes, 0);
  block[0] = uint8_t(t.code);
  block[1] = uint8_t((t.band & 15) | (t.component << 4));
  block[2] = uint8_t(t.rightEighths & 7);
  block[5] = uint8_t(BigWeight(t.code) << 4);
  block[6] = uint8_t(t.skipEighths & 7);
  convertSymbolMultiple(reinterpret_cast<const char*>(w.pixels.data()), w.w, w.h, (w.w + 31) / 32 - 1, 8, 16, 8, 4,
                        2, 1, block.data());
  return block;
}

// Per code, component and band, up to `kBigBlocks` blocks, chosen among 80 candidates (each with
// and without the right columns left out) for the windows read right: the first choice of the
// search (the best template tried at the window's band, above 90) of the window's code and
// component. A rest or small clef band needs `kLeastBandWindows` windows and a thirtieth of its
// code's.
constexpr size_t kBigBlocks = 4;
constexpr size_t kLeastBandWindows = 10;

std::vector<uint8_t> BigRecords(const std::vector<BigWindow>& windows, const std::vector<BigWindow>& empty) {
  std::map<std::pair<int, int>, std::vector<size_t>> kinds;
  std::map<int, std::vector<size_t>> atBand, emptyAt;
  std::vector<int> windowKinds;
  for (size_t i = 0; i < windows.size(); ++i) {
    kinds[{windows[i].code, windows[i].component}].push_back(i);
    atBand[windows[i].band].push_back(i);
    windowKinds.push_back(windows[i].code * 4 + windows[i].component);
  }
  // Each place where no symbol stands is one window read right when no template takes any of its
  // shifted cuts.
  int spots = 0;
  for (size_t i = 0; i < empty.size(); ++i) {
    emptyAt[empty[i].band].push_back(i);
    spots = std::max(spots, empty[i].spot + 1);
  }
  windowKinds.resize(windows.size() + size_t(spots), -1);
  std::vector<Candidate> candidates;
  std::vector<BigTemplate> made;  // per group
  for (const auto& [kind, mine] : kinds) {
    const auto [code, component] = kind;
    std::map<int, std::vector<size_t>> bands;
    std::vector<int> rooms;  // per window, the eighths of it right of the symbol
    for (size_t i : mine) {
      const BigWindow& w = windows[i];
      bands[code >= 32 && code <= 41 ? 14 : w.band].push_back(i);
      rooms.push_back(std::max(0, ((w.w - w.room) * 8 + w.w - 1) / w.w));  // eighths left empty, rounded up
    }
    std::sort(rooms.begin(), rooms.end());
    for (const auto& [band, here] : bands) {
      if (here.size() < kLeastBandWindows || here.size() * 30 < mine.size()) continue;
      // No rest templates at bands 0 and 12, whose windows lie wholly above or below the stave:
      // there stems, flags, beams and heads on ledger lines look too much like the rests a second
      // voice moves there, and the places without a rest cut from the pages do not keep them out.
      if (code >= 64 && code <= 74 && (band == 0 || band == 12)) continue;
      const BigTemplate t{code, component, band, std::min(7, rooms[rooms.size() * 9 / 10]),
                          std::min(7, rooms[rooms.size() / 10])};
      const int group = int(made.size());
      made.push_back(t);
      for (size_t i : Spread(here, 80))
        for (int skip : {0, t.skipEighths}) {
          BigTemplate v = t;
          v.skipEighths = skip;
          Candidate c{code * 4 + component, group, BigBlock(windows[i], v), {}};
          for (int b : band == 14 ? std::vector<int>{4, 8} : std::vector<int>{band}) {
            for (size_t o : atBand[b])
              if (const int score = BigScore(windows[o], c.block.data()); score > 90)
                c.takes.push_back({uint32_t(o), uint8_t(score)});
            // The cuts of one place follow each other: the best of them is the place's score.
            int spot = -1, best = 0;
            auto flush = [&] {
              if (best > 90) c.takes.push_back({uint32_t(windows.size() + size_t(spot)), uint8_t(best)});
            };
            for (size_t o : emptyAt[b]) {
              if (empty[o].spot != spot) flush(), spot = empty[o].spot, best = 0;
              best = std::max(best, BigScore(empty[o], c.block.data()));
            }
            flush();
          }
          candidates.push_back(std::move(c));
          if (skip == t.skipEighths) break;
        }
    }
  }
  size_t right = 0;
  const std::vector<size_t> chosen = ChooseBlocks(windowKinds, candidates, kBigBlocks, &right, kEmptyWeight);
  // Per group, the blocks chosen; per kind, the windows read right.
  std::vector<int> bestScore(windowKinds.size(), 0), bestKind(windowKinds.size(), -1);
  std::map<int, int> blocksOf;
  std::vector<uint8_t> records, firstClef;
  for (size_t c : chosen) {
    const Candidate& cand = candidates[c];
    ++blocksOf[cand.group];
    for (const auto& [w, score] : cand.takes)
      if (score > bestScore[w]) bestScore[w] = score, bestKind[w] = cand.kind;
    if (cand.kind == 2 * 4 && firstClef.empty()) firstClef = cand.block;
    records.insert(records.end(), cand.block.begin(), cand.block.end());
  }
  for (size_t g = 0; g < made.size(); ++g)
    std::printf("%d.%d band %d right %d/8, compared %d/8: %d blocks\n", made[g].code, made[g].component, made[g].band,
                made[g].rightEighths, 8 - made[g].skipEighths, blocksOf[int(g)]);
  for (const auto& [kind, mine] : kinds) {
    size_t n = 0;
    for (size_t i : mine) n += bestKind[i] == windowKinds[i];
    std::printf("%d.%d: %zu windows, %zu read right\n", kind.first, kind.second, mine.size(), n);
  }
  size_t taken = 0;
  for (size_t i = windows.size(); i < windowKinds.size(); ++i) taken += bestScore[i] > 0;
  std::printf("big symbols: %zu blocks read %zu of %zu windows right; %zu of %d places without one taken\n",
              chosen.size(), right, windowKinds.size(), taken, spots);
  // Block 0 is never searched; its record 2 must be a clef, which the barline pass copies: the
  // first treble-clef block.
  if (firstClef.empty()) firstClef.assign(8 * kRecord8x16Bytes, 0);
  records.insert(records.begin(), firstClef.begin(), firstClef.end());
  return records;
}

int Build(const char* out, const std::vector<std::string>& folders, const std::vector<std::string>& bigFolders) {
  // The note accidentals: per kind up to 16 blocks, among 150 candidates that take (above 89) no
  // window of another kind or beside a head without one, for the windows of their kind they take
  // above 91.
  const std::vector<Window> windows = Windows(folders);
  const RemovedWindows removed = CutRemoved(bigFolders, kEmptyPerStave);
  std::vector<int> kinds;
  for (const Window& w : windows) kinds.push_back(w.type == 0 ? -1 : w.type);
  std::vector<Candidate> candidates;
  for (int type = 128; type <= 130; ++type) SmallCandidates(windows, type, 150, Score, 90, 92, candidates);
  size_t right = 0;
  std::vector<std::vector<uint8_t>> chosenBlocks;  // in the order chosen
  std::map<int, std::vector<size_t>> firstOfType;
  std::vector<size_t> chosen = ChooseBlocks(kinds, candidates, 16, &right);
  // Written kind by kind, each in the order chosen.
  std::stable_sort(chosen.begin(), chosen.end(), [&](size_t a, size_t b) { return candidates[a].kind < candidates[b].kind; });
  for (size_t c : chosen) {
    firstOfType[candidates[c].kind].push_back(chosenBlocks.size());
    chosenBlocks.push_back(candidates[c].block);
  }
  std::printf("accidentals: %zu, %zu and %zu blocks read %zu of %zu windows right\n", firstOfType[128].size(),
              firstOfType[129].size(), firstOfType[130].size(), right, windows.size());
  // Records 0 to 47: block 0 empty; blocks 1 and 2 the key-signature flats (16), 3 and 4 the
  // sharps (17), cut from key signatures (or, without any, made from the first flat and sharp
  // note-accidental blocks), and an empty one.
  std::vector<uint8_t> records(6 * 8 * kRecord8x8Bytes, 0);
  auto place = [&](int block, const std::vector<uint8_t>& from, int code) {
    std::copy(from.begin(), from.end(), records.begin() + long(block) * 8 * kRecord8x8Bytes);
    for (int r = 0; r < 8; ++r) records[size_t((block * 8 + r) * kRecord8x8Bytes)] = uint8_t(code);
  };
  auto keys = KeyBlocks(removed.keys);
  for (int k = 0; k < 2 && k < int(firstOfType[130].size()); ++k)
    place(1 + k, k < int(keys[16].size()) ? keys[16][size_t(k)] : chosenBlocks[firstOfType[130][size_t(k)]], 16);
  for (int k = 0; k < 2 && k < int(firstOfType[129].size()); ++k)
    place(3 + k, k < int(keys[17].size()) ? keys[17][size_t(k)] : chosenBlocks[firstOfType[129][size_t(k)]], 17);
  for (const auto& b : chosenBlocks) records.insert(records.end(), b.begin(), b.end());
  const int count = int(records.size() / kRecord8x8Bytes);
  const std::vector<uint8_t> big = BigRecords(removed.big, removed.empty);
  const int bigCount = int(big.size() / kRecord8x16Bytes);
  std::vector<uint8_t> file;
  file.reserve(records.size() + big.size() + 530);
  for (const int b : {2, 8, 8, count & 255, count >> 8}) file.push_back(uint8_t(b));
  file.insert(file.end(), records.begin(), records.end());
  for (const int b : {8, 16, bigCount & 255, bigCount >> 8}) file.push_back(uint8_t(b));
  file.insert(file.end(), big.begin(), big.end());
  std::vector<uint8_t> components(256, 0), doubles(256, 0);
  components[2] = uint8_t(classifiersamples::ClefBands(2).size() - 1);
  components[8] = uint8_t(classifiersamples::ClefBands(8).size() - 1);
  file.insert(file.end(), components.begin(), components.end());
  file.insert(file.end(), doubles.begin(), doubles.end());
  file.push_back(0);                  // no neighbour rows either way
  file.push_back(0);
  if (LoadTemplateBytes(file.data(), file.size()) != TemplateLoad::Loaded) {
    std::fprintf(stderr, "the loader refuses the file\n");
    return 1;
  }
  std::ofstream f(out, std::ios::binary);
  f.write(reinterpret_cast<const char*>(file.data()), long(file.size()));
  std::printf("%d + %d records; %zu bytes\n", count, bigCount, file.size());
  return f ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "build") == 0) {
    std::vector<std::string> folders, big;
    bool inBig = false;
    for (int i = 3; i < argc; ++i) {
      if (std::strcmp(argv[i], "--big") == 0) inBig = true;
      else (inBig ? big : folders).push_back(argv[i]);
    }
    return Build(argv[2], folders, big);
  }
  if (argc >= 4 && std::strcmp(argv[1], "eval") == 0) return Eval(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  std::fprintf(stderr, "usage: templates build OUT FOLDER... --big FOLDER... | eval FILE FOLDER...\n");
  return 2;
}
