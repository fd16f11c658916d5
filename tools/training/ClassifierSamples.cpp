#include "training/ClassifierSamples.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include "reading/DataFiles.h"
#include "reading/NTupleClassifier.h"
#include "reading/SymbolTemplates.h"
#include "reading/TextBlockOcr.h"
#include "reading/TextCharacters.h"

namespace classifiersamples {

namespace {

bool Ink(const objectpipeline::EnginePage& p, int x, int y) {
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return false;
  return (p.bits[size_t(y) * p.RowBytes() + size_t(x / 8)] >> (x % 8)) & 1;
}

// The box of the ink components inside the truth box (widened by a pixel); a stave line's end cut
// by the box and other crumbs, under a fifth of the largest component, are left out.
bool InkBox(const objectpipeline::EnginePage& p, const groundtruth::Box& b, CharSample& s) {
  const int bx0 = std::max(0, int(b.x0) - 1), by0 = std::max(0, int(b.y0) - 1);
  const int bx1 = std::min(p.width, int(b.x1) + 2), by1 = std::min(p.height, int(b.y1) + 2);
  const int w = bx1 - bx0, h = by1 - by0;
  if (w <= 0 || h <= 0) return false;
  std::vector<int> label(size_t(w) * size_t(h), 0);
  struct Comp {
    int n, x0, y0, x1, y1;
  };
  std::vector<Comp> comps;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!Ink(p, bx0 + x, by0 + y) || label[size_t(y) * w + x]) continue;
      Comp c{0, x, y, x, y};
      std::vector<std::pair<int, int>> stack{{x, y}};
      label[size_t(y) * w + x] = int(comps.size()) + 1;
      while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        ++c.n;
        c.x0 = std::min(c.x0, cx), c.x1 = std::max(c.x1, cx), c.y0 = std::min(c.y0, cy), c.y1 = std::max(c.y1, cy);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || label[size_t(ny) * w + nx] || !Ink(p, bx0 + nx, by0 + ny))
              continue;
            label[size_t(ny) * w + nx] = int(comps.size()) + 1;
            stack.push_back({nx, ny});
          }
      }
      comps.push_back(c);
    }
  int largest = 0;
  for (const Comp& c : comps) largest = std::max(largest, c.n);
  if (largest == 0) return false;
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (const Comp& c : comps)
    if (c.n * 5 >= largest) x0 = std::min(x0, c.x0), y0 = std::min(y0, c.y0), x1 = std::max(x1, c.x1), y1 = std::max(y1, c.y1);
  s.x0 = bx0 + x0, s.y0 = by0 + y0, s.x1 = bx0 + x1 + 1, s.y1 = by0 + y1 + 1;
  return true;
}

std::map<int, const groundtruth::Note*> NotesById(const groundtruth::MusicTruth& music) {
  std::map<int, const groundtruth::Note*> notes;
  for (const auto& n : music.notes) notes[n.id] = &n;
  return notes;
}

uint32_t g_lines[3][kLineDataWords];

}  // namespace

std::vector<CharSample> FretCharacters(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music,
                                       const objectpipeline::EnginePage& page) {
  const auto notes = NotesById(music);
  std::map<int, bool> beforeRest;
  for (const auto& r : music.rests) beforeRest[r.id - 1] = true;
  const bool tabPiece = truth.piece.rfind("tab-", 0) == 0;
  const int tuning[6] = {64, 59, 55, 50, 45, 40};  // strings 1 to 6, top line first
  std::vector<CharSample> samples;
  for (const auto& s : truth.symbols) {
    auto n = notes.find(s.event);
    if (s.kind != "TabNoteHead" || n == notes.end()) continue;
    int position = 0;
    try {
      position = std::stoi(s.detail);
    } catch (...) {
      continue;
    }
    const int string = (5 - position) / 2;
    if (string < 0 || string > 5) continue;
    const int fret = n->second->midi - tuning[string];
    CharSample sample{};
    if (tabPiece && beforeRest.count(s.event)) sample.ch = 'x';
    else if (fret >= 0 && fret <= 9) sample.ch = char('0' + fret);
    else continue;
    if (InkBox(page, s.box, sample)) samples.push_back(sample);
  }
  return samples;
}

std::vector<ShapeCut> HeadCuts(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music,
                               const objectpipeline::EnginePage& page) {
  const auto notes = NotesById(music);
  double spacing = 0;
  for (const auto& s : truth.staves) spacing = std::max(spacing, s.spacing);
  std::vector<ShapeCut> cuts;
  if (spacing <= 0) return cuts;
  auto cut = [&](double x0, double y0, double x1, double y1, bool head, int context) {
    const int ix0 = int(std::floor(x0)), iy0 = int(std::floor(y0));
    const int w = int(std::ceil(x1)) - ix0, h = int(std::ceil(y1)) - iy0;
    if (ix0 < 0 || iy0 < 0 || ix0 + w > page.width || iy0 + h > page.height || w < 2 || h < 2) return;
    ShapeCut c{head, context, std::vector<uint8_t>(64)};
    makeGreyShape(reinterpret_cast<const char*>(page.bits.data()), page.RowBytes() / 4 - 1, ix0, iy0, w, h, 8, 8,
                  c.grey.data());
    cuts.push_back(std::move(c));
  };
  for (const auto& s : truth.symbols) {
    if (s.kind == "NoteHead") {
      auto n = notes.find(s.event);
      if (n == notes.end() || n->second->duration.log < 2 || n->second->grace.num != 0) continue;
      int position = 0;
      try {
        position = std::stoi(s.detail);
      } catch (...) {
        continue;
      }
      cut(s.box.x0, s.box.y0, s.box.x1, s.box.y1, true, position % 2 == 0 ? 1 : 0);
    } else if (s.kind == "Accidental" || s.kind == "Rest" || s.kind == "Clef" || s.kind == "Flag") {
      const double cx = (s.box.x0 + s.box.x1) / 2, cy = (s.box.y0 + s.box.y1) / 2;
      const double hw = spacing * 0.65, hh = spacing * 0.55;
      cut(cx - hw, cy - hh, cx + hw, cy + hh, false, 0);
    }
  }
  return cuts;
}

int ReadCharacter(const objectpipeline::EnginePage& page, const CharSample& s, char16_t* out) {
  return ReadTextCharacter(page.bits.data(), page.RowBytes() / 4 - 1, page.height, s.x0, s.y0, s.x1, s.y1, out, true,
                           false);
}

int HeadCertainty(const ShapeCut& cut) {
  std::vector<uint8_t> grey = cut.grey, description(512);
  makeNTuples(grey.data(), 8, 8, Intensity[1], description.data());
  int best = 0, offset = 0;
  for (int i = 0; i < nCharBlocks; ++i) {
    const uint8_t* block = charArea + offset;
    if (block[2] == 255 && block[3] == 1) {
      const uint8_t* music = GetMusicBlock(offset);
      const int code = music ? (music[1] >> 4) & 3 : -1;
      if (!cut.head || code == 2 || code == cut.context) {
        int cls;
        best = std::max(best, compareChars(offset, description.data(), &cls, g_lines[0], g_lines[1], g_lines[2]));
      }
    }
    offset += Get16(block);
  }
  return best;
}

bool LoadCommittedClassifierData(std::string& error) {
  if (nNewChars > 0 && nCharBlocks > 0 && numS8x8 > 0) return true;
  auto read = [](const char* name) {
    std::ifstream in(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources" / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const auto chars = read("TextChrs");
  const auto templates = read("XxXData");
  const auto notation = read("Notation");
  if (LoadTextCharBytes(chars.data(), chars.size()) != TextCharLoad::Loaded ||
      LoadTemplateBytes(templates.data(), templates.size()) != TemplateLoad::Loaded ||
      LoadNotationBytes(notation.data(), notation.size()) != NotationLoad::Loaded) {
    error = "the committed TextChrs, XxXData or Notation could not be loaded";
    return false;
  }
  return true;
}

}  // namespace classifiersamples
