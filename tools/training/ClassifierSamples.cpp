/*
 * Cuts labelled samples out of a page image where the ground truth places its symbols, and puts
 * the page reader's own classifiers to those samples. Fret digits become ink boxes for the
 * character recogniser, heads and head-sized pieces of other symbols become small grey grids for
 * the n-tuple check, and big symbols become windows for the template search. The big windows come
 * from a page whose stave lines are removed, the other samples from the page as it is passed in.
 * The scoring functions read the globally loaded classifier tables, so LoadCommittedClassifierData
 * has to succeed before they are called.
 */
#include "training/ClassifierSamples.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

#include "reading/DataFiles.h"
#include "reading/NTupleClassifier.h"
#include "reading/ShapeComparison.h"
#include "reading/SymbolTemplates.h"
#include "reading/TextBlockOcr.h"
#include "reading/TextCharacters.h"

namespace classifiersamples {

namespace {

// Pixels are packed eight to a byte with the lowest bit leftmost, so x = 10 is bit 2 of the row's
// second byte. Points off the page count as blank, which lets callers probe past an edge.
bool Ink(const objectpipeline::EnginePage& p, int x, int y) {
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return false;
  return (p.bits[size_t(y) * p.RowBytes() + size_t(x / 8)] >> (x % 8)) & 1;
}

// The box of the ink components inside the truth box (widened by a pixel); a stave line's end cut
// by the box and other crumbs, under a fifth of the largest component, are left out.
bool InkBox(const objectpipeline::EnginePage& p, const groundtruth::Box& b, CharSample& s) {
  // The lower bounds are inclusive and the upper ones exclusive: x1 = 20.4 gives 22, so column 21
  // is the last one looked at.
  const int bx0 = std::max(0, int(b.x0) - 1), by0 = std::max(0, int(b.y0) - 1);
  const int bx1 = std::min(p.width, int(b.x1) + 2), by1 = std::min(p.height, int(b.y1) + 2);
  const int w = bx1 - bx0, h = by1 - by0;
  if (w <= 0 || h <= 0) return false;
  // A non-zero label marks a pixel as already taken by a component. It is set when the pixel is
  // pushed, not when it is popped, so no pixel is stacked or counted twice.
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
        // All eight neighbours join a component, so strokes that touch only at a corner stay in
        // one piece.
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
  // Sizes are judged only after all components are known, since the threshold depends on the
  // largest. With a largest of 50 pixels, a piece of 10 is kept and one of 9 dropped. A box
  // without ink returns false and leaves the sample untouched.
  int largest = 0;
  for (const Comp& c : comps) largest = std::max(largest, c.n);
  if (largest == 0) return false;
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (const Comp& c : comps)
    if (c.n * 5 >= largest) x0 = std::min(x0, c.x0), y0 = std::min(y0, c.y0), x1 = std::max(x1, c.x1), y1 = std::max(y1, c.y1);
  s.x0 = bx0 + x0, s.y0 = by0 + y0, s.x1 = bx0 + x1 + 1, s.y1 = by0 + y1 + 1;
  return true;
}

// The map points into music.notes, so it is usable only while that vector lives unchanged. If an
// id occurs twice, the later note wins.
std::map<int, const groundtruth::Note*> NotesById(const groundtruth::MusicTruth& music) {
  std::map<int, const groundtruth::Note*> notes;
  for (const auto& n : music.notes) notes[n.id] = &n;
  return notes;
}

// Line buffers that HeadCertainty hands to compareChars. They are shared by all calls and are not
// reset between them.
uint32_t g_lines[3][kLineDataWords];

}  // namespace

// A sample is made only when its head has a note, a readable position, a string from 0 to 5, a
// one-digit fret or dead-note mark, and ink in its box. Anything else is passed over, so the
// result can be shorter than the list of tab heads.
std::vector<CharSample> FretCharacters(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music,
                                       const objectpipeline::EnginePage& page) {
  const auto notes = NotesById(music);
  std::map<int, bool> beforeRest;
  // A rest marks the event numbered one below it, which is how the dead note before a rest is
  // recognised.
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
    // Positions fall by two from string to string: 5 is the top string (index 0), 3 the next, and
    // -5 the sixth (index 5).
    const int string = (5 - position) / 2;
    if (string < 0 || string > 5) continue;
    // The fret is the distance in semitones above the open string: pitch 67 on the top string
    // gives 67 - 64 = 3.
    const int fret = n->second->midi - tuning[string];
    CharSample sample{};
    // The dead note is tested before the fret, so its pitch plays no part in the label.
    if (tabPiece && beforeRest.count(s.event)) sample.ch = 'x';
    else if (fret >= 0 && fret <= 9) sample.ch = char('0' + fret);
    else continue;
    if (!InkBox(page, s.box, sample)) continue;
    // The string's line is taken at the middle of the ink box, because its height may vary along
    // the stave. Without a matching stave lineY keeps its -1, and DrawStringLine then does
    // nothing.
    for (const auto& st : truth.staves)
      if (st.system == s.system && st.staff == s.staff && size_t(string) < st.lines.size()) {
        sample.lineY = objectpipeline::LineY(st.lines[size_t(string)], (sample.x0 + sample.x1) / 2.0);
        sample.lineThickness = std::max(1, int(std::lround(st.thickness)));
      }
    samples.push_back(sample);
  }
  return samples;
}

void DrawStringLine(objectpipeline::EnginePage& page, const CharSample& s) {
  if (s.lineY < 0) return;
  const int top = int(std::lround(s.lineY - s.lineThickness / 2.0));
  for (int y = std::max(0, top); y < std::min(page.height, top + s.lineThickness); ++y)
    for (int x = std::max(0, s.x0); x < std::min(page.width, s.x1); ++x) page.Set(x, y);
}

std::vector<ShapeCut> HeadCuts(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music,
                               const objectpipeline::EnginePage& page) {
  const auto notes = NotesById(music);
  double spacing = 0;
  // The largest spacing on the page sizes every cut-out that is not a head. Without a positive one
  // no samples are returned, not even heads.
  for (const auto& s : truth.staves) spacing = std::max(spacing, s.spacing);
  std::vector<ShapeCut> cuts;
  if (spacing <= 0) return cuts;
  // The box is widened outward to whole pixels. A box that then crosses the page edge, or is under
  // 2 pixels either way, is dropped rather than clipped, so each grid shows a complete area.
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
      // Durations are logarithmic, 2 being a quarter. Smaller values are half notes and longer,
      // whose heads are open, so they are left out along with grace notes.
      if (n == notes.end() || n->second->duration.log < 2 || n->second->grace.num != 0) continue;
      int position = 0;
      try {
        position = std::stoi(s.detail);
      } catch (...) {
        continue;
      }
      // Even positions are lines and odd ones spaces. The test against 0 also holds below the
      // middle line, where an odd position leaves a remainder of -1.
      cut(s.box.x0, s.box.y0, s.box.x1, s.box.y1, true, position % 2 == 0 ? 1 : 0);
    } else if (s.kind == "Accidental" || s.kind == "Rest" || s.kind == "Clef" || s.kind == "Flag") {
      // The box is 1.3 spacings wide and 1.1 tall around the symbol's centre: about 26 by 22
      // pixels at a spacing of 20.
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

bool ReadAsFretCharacter(char16_t read, char ch) {
  return read == char16_t(ch) || (ch == '1' && read == u'I');
}

// The bands run from top to bottom, and BigSymbolWindows numbers the components by their place in
// this list, so reordering it would change the component labels.
const std::vector<int>& ClefBands(int code) {
  // The treble clef reaches from about two gaps above the top line to two below the bottom one,
  // the bass clef from the top line to the fourth: windows two gaps tall at these bands cover
  // each, a gap of overlap between neighbours.
  static const std::vector<int> treble{2, 6, 10}, bass{4, 6}, none;
  return code == 2 ? treble : code == 8 ? bass : none;
}

namespace {

// The search's window two gaps tall (truncated) and two gaps wide (rounded) with its top at y, its
// left edge at the first ink in those rows between x0 - 1 and x1 + 1, as the search finds it;
// false where there is none or the window leaves the page. `room` is the width from the left edge
// to x1 + 1.
bool CutBigWindow(const objectpipeline::EnginePage& removed, double gap, int y, double x0, double x1, BigWindow& win) {
  // Width and height are rounded differently: a gap of 20.3 gives a width of 41 and a height of
  // 40. Both must stay as the search has them for the grids to be comparable.
  const int w = int(2 * gap + 0.5), h = int(2 * gap);
  if (w < 8 || w > 255 || y < 0 || y + h >= removed.height) return false;
  int left = -1;
  const int bx0 = std::max(0, int(std::floor(x0)) - 1);
  const int bx1 = std::min(removed.width, int(std::ceil(x1)) + 1);
  // Columns are tried from left to right and the first with ink in any of the window's rows
  // becomes the left edge. The outer condition ends the search once it is found.
  for (int x = bx0; x < bx1 && left < 0; ++x)
    for (int r = y; r < y + h; ++r)
      if (Ink(removed, x, r)) {
        left = x;
        break;
      }
  if (left < 0 || left + w >= removed.width) return false;
  // The room is measured to the end of the searched columns, not of the window, so it can be
  // smaller or larger than w.
  win = BigWindow{0, 0, 0, w, h, bx1 - left, std::vector<uint8_t>(2 + 64), {}};
  convertSymbol(reinterpret_cast<const char*>(removed.bits.data()), left, y, w, h, removed.RowBytes() / 4 - 1, 8, 16,
                8, 4, 2, 1, win.grid.data());
  // Rows are padded to whole 32-bit words: a width of 41 takes 2 words, or 8 bytes. Bits are
  // stored lowest first, as Ink reads them.
  const int words = (w + 31) / 32;
  win.pixels.assign(size_t(words) * 4 * size_t(h), 0);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      if (Ink(removed, left + c, y + r)) win.pixels[size_t(r) * words * 4 + size_t(c / 8)] |= uint8_t(1u << (c % 8));
  return true;
}

}  // namespace

std::vector<BigWindow> BigSymbolWindows(const groundtruth::PageTruth& truth, const objectpipeline::EnginePage& removed) {
  std::vector<BigWindow> out;
  for (const groundtruth::Symbol& sym : truth.symbols) {
    const groundtruth::Stave* st = nullptr;
    // Only five-line staves qualify, so symbols on tablature or other staves give no window.
    for (const auto& t : truth.staves)
      if (t.system == sym.system && t.staff == sym.staff && t.lines.size() == 5) st = &t;
    if (st == nullptr) continue;
    const double gap = st->spacing;
    const auto& top = st->lines.front();
    // Positions count half gaps downward with 4 on the top line and 12 on the bottom one. At a gap
    // of 20, band 6 starts 20 pixels below the top line.
    auto posY = [&](double pos, double x) { return objectpipeline::LineY(top, x) + (pos - 4) * gap / 2; };
    const double cx = (sym.box.x0 + sym.box.x1) / 2;
    // This is the inverse of posY. A window at band b spans b to b + 4 and is centred at b + 2, so
    // a symbol centred on the middle line, position 8, gets band 6.
    const double centrePos = 4 + ((sym.box.y0 + sym.box.y1) / 2 - objectpipeline::LineY(top, cx)) / (gap / 2);
    // The band whose window is centred nearest the symbol's centre.
    const int nearBand = std::clamp(2 * int(std::lround((centrePos - 2) / 2)), 0, 12);
    std::vector<std::pair<int, int>> cuts;  // code and band, component in order
    if (sym.kind == "Clef") {
      const int code = sym.detail == "clefs.G" ? 2 : sym.detail == "clefs.F" ? 8 : sym.detail == "clefs.G_change" ? 81
                       : sym.detail == "clefs.F_change" ? 87 : 0;
      // Full-size treble and bass clefs are cut at their fixed bands, small ones once at the
      // nearest band. Other clefs have code 0 and give nothing.
      if (code == 2 || code == 8)
        for (int b : ClefBands(code)) cuts.push_back({code, b});
      else if (code != 0)
        cuts.push_back({code, nearBand});
    } else if (sym.kind == "TimeSignature") {
      const size_t slash = sym.detail.find('/');
      if (slash == std::string::npos) continue;
      const std::string num = sym.detail.substr(0, slash), den = sym.detail.substr(slash + 1);
      if (num == "4" && den == "4") continue;  // the common-time sign, never searched by template
      if (num == "2" && den == "2") {
        cuts.push_back({43, 6});
      } else {
        // Each number stands on its own: 6/8 gives code 38 at band 4 and code 40 at band 8, while
        // 12/8 gives only the 8, because the upper number has two digits.
        if (num.size() == 1 && std::isdigit(uint8_t(num[0]))) cuts.push_back({32 + num[0] - '0', 4});
        if (den.size() == 1 && std::isdigit(uint8_t(den[0]))) cuts.push_back({32 + den[0] - '0', 8});
      }
    } else if (sym.kind == "Rest") {
      const int log = std::atoi(sym.detail.c_str());
      // The code falls as the rest gets shorter: a whole rest (0) is 71, a breve (-1) is 72 and a
      // quarter (2) is 69.
      if (log >= -2 && log <= 7) cuts.push_back({71 - log, nearBand});
    } else if (sym.kind == "MultiMeasureRest") {
      // A rest of one, two or four bars is printed as a whole, breve or longa rest, which the
      // search knows as the semibreve rest, the breve rest and the four-bar block; longer ones as
      // the multirest bar (a mix of blocks stays a multirest).
      const double w = (sym.box.x1 - sym.box.x0) / gap, h = (sym.box.y1 - sym.box.y0) / gap;
      // The tests run in order, so a piece 0.6 gaps wide and 0.85 tall is taken as 71 although it
      // also fits 72. One 0.6 wide and 2 tall is 73, and a bar 6 gaps wide falls through to 74.
      const int code = w < 2 && h < 0.9 ? 71 : w < 1 && h > 0.8 && h < 1.3 ? 72 : w < 1 && h > 1.7 && h < 2.3 ? 73 : 74;
      cuts.push_back({code, nearBand});
    }
    int component = 0;
    for (const auto& [code, band] : cuts) {
      // The counter advances even when the window cannot be cut, so a missing upper part does not
      // shift the numbers of those below it.
      const int comp = (code == 2 || code == 8) ? component++ : 0;
      BigWindow win;
      if (CutBigWindow(removed, gap, int(std::lround(posY(band, cx))), sym.box.x0, sym.box.x1, win)) {
        win.code = code, win.component = comp, win.band = band;
        out.push_back(std::move(win));
      }
    }
  }
  return out;
}

std::vector<BigWindow> BigNegativeWindows(const groundtruth::PageTruth& truth,
                                          const objectpipeline::EnginePage& removed, int randomPerStave,
                                          int stride, int offset) {
  std::vector<BigWindow> out;
  auto searched = [](const std::string& kind) {
    return kind == "Clef" || kind == "TimeSignature" || kind == "Rest" || kind == "MultiMeasureRest";
  };
  // Unsigned arithmetic wraps, and the state depends only on the page's seed, so the same page and
  // arguments give the same places on every run.
  uint32_t state = truth.seed * 2654435761u + 1;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  // Both counters run on across the staves of the page and are not reset for each one.
  int spot = 0, place = 0;
  for (const groundtruth::Stave& st : truth.staves) {
    if (st.lines.size() != 5 || st.spacing <= 0) continue;
    const double gap = st.spacing;
    const auto& top = st.lines.front();
    // The search's vertical tolerance: a sixth of a gap or so (its slight shift), at least a pixel.
    const int s = std::max(1, int(std::lround(0.16 * gap)));
    std::vector<groundtruth::Box> keepOut;
    std::vector<double> xs;
    for (const groundtruth::Symbol& sym : truth.symbols) {
      // A symbol with staff 0 belongs to the whole system: it can keep windows away from each of
      // its staves, but it never supplies a starting place.
      if (sym.system != st.system || (sym.staff != st.staff && sym.staff != 0)) continue;
      if (searched(sym.kind)) keepOut.push_back(sym.box);
      else if (sym.staff == st.staff && sym.box.x1 > top.x0 && sym.box.x0 < top.x1) xs.push_back(sym.box.x0);
    }
    // Where the search starts a window beside the stave's other symbols, and anywhere along it.
    const double length = top.x1 - top.x0;
    for (int k = 0; k < randomPerStave && length > 0; ++k) xs.push_back(top.x0 + length * (next() % 10000) / 10000.0);
    // Sorting is needed for the thinning below, which compares each place only with the last one
    // kept. At a gap of 20 the tolerance is 3 pixels, so places closer than that to the last are
    // skipped.
    std::sort(xs.begin(), xs.end());
    double last = -1e9;
    for (const double x : xs) {
      if (x - last < s) continue;
      last = x;
      for (int band = 0; band <= 12; band += 2) {
        const int y = int(std::lround(objectpipeline::LineY(top, x) + (band - 4) * gap / 2));
        // Every place and band is counted, cut or not. With a stride of 3, offset 1 takes numbers
        // 1, 4, 7 and so on, so runs with offsets 0, 1 and 2 share out the page without overlap.
        // The offset must lie below the stride.
        if (place++ % stride != offset) continue;
        bool any = false;
        for (const int dy : {-s, 0, s}) {
          BigWindow win;
          if (!CutBigWindow(removed, gap, y + dy, x, x + 2 * gap, win)) continue;
          // This recovers the left edge from the room. With x = 100, a gap of 20 and first ink at
          // 105, the room is 36, and 141 - 36 gives 105 again.
          const double left = x + 2 * gap + 1 - win.room;
          bool clear = true;
          // A window that merely touches a kept-out box is rejected too.
          for (const auto& b : keepOut)
            clear = clear && (b.x1 < left || b.x0 > left + win.w || b.y1 < y + dy || b.y0 > y + dy + win.h);
          if (!clear) continue;
          win.code = -1, win.band = band, win.spot = spot;
          out.push_back(std::move(win));
          any = true;
        }
        // The number moves on only if at least one of the three shifts gave a window, so spots
        // have no holes and a spot's windows lie next to each other in the result.
        spot += any;
      }
    }
  }
  return out;
}

bool TemplateAppliesAt(int p, int m) { return p == m || (p == 14 && (m == 4 || m == 8)) || p == 15; }

BigChoice ChooseBigTemplate(const BigWindow& w) {
  BigChoice best;
  // Records come in blocks of eight and only the first of each is compared. Starting at 8 skips
  // block 0.
  for (int r = 8; r < numS8x16; r += 8) {
    const uint8_t* record = S8x16Area + long(r) * kRecord8x16Bytes;
    const int t = record[0];
    // The codes the search never tries by template: engine-only symbols, barlines, common time,
    // clefs other than treble and bass, small clefs other than those two.
    if (t >= 128 || (t >= 48 && t <= 57) || t == 42 || (t >= 1 && t <= 15 && t != 2 && t != 8) ||
        (t >= 80 && t <= 87 && t != 81 && t != 87))
      continue;
    // The second byte packs two fields: the low four bits are the band, the next two the
    // component. A value of 0x24 means band 4, component 2.
    if (!TemplateAppliesAt(record[1] & 15, w.band)) continue;
    const int score = ShapeSimilarityMultipleBS(w.grid.data(), record, 96, 70);
    // Only a strictly higher score replaces the best, so the earlier record wins a tie and a score
    // of 0 leaves the default choice.
    if (score > best.score) best = {t, (record[1] >> 4) & 3, score};
  }
  return best;
}

int HeadCertainty(const ShapeCut& cut) {
  // The grid is copied so that the calls below work on their own array and the caller's cut stays
  // as it was.
  std::vector<uint8_t> grey = cut.grey, description(512);
  makeNTuples(grey.data(), 8, 8, Intensity[1], description.data());
  int best = 0, offset = 0;
  for (int i = 0; i < nCharBlocks; ++i) {
    const uint8_t* block = charArea + offset;
    if (block[2] == 255 && block[3] == 1) {
      const uint8_t* music = GetMusicBlock(offset);
      // A block without a music record gets code -1, which no head accepts, though cuts that are
      // not heads are still compared with it. Code 2 serves heads on lines and in spaces alike.
      const int code = music ? (music[1] >> 4) & 3 : -1;
      if (!cut.head || code == 2 || code == cut.context) {
        int cls;
        best = std::max(best, compareChars(offset, description.data(), &cls, g_lines[0], g_lines[1], g_lines[2]));
      }
    }
    // Each block begins with its own length, so the offset must advance for skipped blocks as
    // well, or the walk would lose its place.
    offset += Get16(block);
  }
  return best;
}

bool LoadCommittedClassifierData(std::string& error) {
  // Data already in memory is kept and no file is read, so repeated calls cost nothing.
  if (nNewChars > 0 && nCharBlocks > 0 && numS8x8 > 0) return true;
  // A file that cannot be opened yields an empty vector, so a missing file is left for the load
  // calls below to report.
  auto read = [](const char* name) {
    std::ifstream in(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources" / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const auto chars = read("TextChrs");
  const auto templates = read("XxXData");
  const auto notation = read("Notation");
  // The loads run in this order and stop at the first failure. Tables loaded before it are not
  // undone, and the error text is the same whichever one failed.
  if (LoadTextCharBytes(chars.data(), chars.size()) != TextCharLoad::Loaded ||
      LoadTemplateBytes(templates.data(), templates.size()) != TemplateLoad::Loaded ||
      LoadNotationBytes(notation.data(), notation.size()) != NotationLoad::Loaded) {
    error = "the committed TextChrs, XxXData or Notation could not be loaded";
    return false;
  }
  return true;
}

}  // namespace classifiersamples
