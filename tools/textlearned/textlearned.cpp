// Builds the learned text reference file "Learned/Text" of the letter recogniser from free text
// fonts, and measures the recogniser on fonts and sizes kept out of building.
//
//   textlearned build OUT      writes the file
//   textlearned check FILE     rebuilds it in memory and compares it byte for byte
//   textlearned measure [CC CW DC DW]
//                              reads rendered held-out text lines and prints the accuracy; with
//                              floors (clean characters and words, degraded characters and
//                              words, in percent) fails below any of them
//
// Every character the recogniser accepts is rendered through FreeType (1-bit, no hinting
// differences between runs) at several pixel sizes, clean and degraded. Each sample's features
// come from the engine's own feature code. Main references are one per character and font,
// fast references one per character and face style, very fast references one per character.
// Class statistics (level, scale and width predictions and their angle features) come from the
// glyph geometry against the baseline, x-line (top of "x") and cap line (top of "B").
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Code/Vendrel/config.h"
#include "Code/Vendrel/edgefeat.h"
#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/findtextread.h"
#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/ocrtext.h"
#include "Code/Vendrel/onebpp.h"
#include "Code/Vendrel/tclassif.h"

namespace {

// Style slots: serif roman, bold, italic, bold italic, then the same for sans.
struct fontdef {
  const char* file;
  // Bit 0 marks bold, bit 1 italic and bit 2 sans, so slot 6 (binary 110) is sans italic.
  // buildfile takes the slot apart by these bits, so a new face needs the slot that matches its
  // look.
  int slot;
};

// A font's index here is kept in its samples and written as bit f of the font mask, so reordering
// or inserting entries changes the bytes that "check" compares.
const fontdef buildfonts[] = {
    {"/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf", 0},
    {"/usr/share/fonts/opentype/urw-base35/NimbusRoman-Bold.otf", 1},
    {"/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf", 2},
    {"/usr/share/fonts/opentype/urw-base35/NimbusRoman-BoldItalic.otf", 3},
    {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", 4},
    {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf", 5},
    {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Italic.otf", 6},
    {"/usr/share/fonts/opentype/urw-base35/NimbusSans-BoldItalic.otf", 7},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 0},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", 1},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 4},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 5},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf", 6},
};
const int buildsizes[] = {18, 24, 32, 42};

const fontdef heldoutfonts[] = {
    {"/usr/share/fonts/opentype/urw-base35/P052-Roman.otf", 0},
    {"/usr/share/fonts/opentype/urw-base35/C059-Roman.otf", 0},
    {"/usr/share/fonts/opentype/urw-base35/C059-Italic.otf", 2},
    {"/usr/share/fonts/opentype/urw-base35/URWGothic-Book.otf", 4},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf", 4},
};
const int heldoutsizes[] = {21, 28, 36};

// The Unicode character drawn for an engine code, or 0.
unsigned unicodeof(int code) {
  switch (code) {
    case 0x87: return 0x266F;
    case 0x88: return 0x266D;
    case 0x91: return 0x2019;
    case 0x9E: return 0xFB01;
    case 0x9F: return 0xFB02;
    default: break;
  }
  // Printable ASCII and the upper Latin-1 range have the same number in Unicode. Space (0x20) and
  // 0xA0 fall outside and give 0, which is why drawline deals with spaces before it calls this.
  if ((code > 0x20 && code < 0x7F) || (code > 0xA0 && code <= 0xFF)) return static_cast<unsigned>(code);
  return 0;
}

struct glyph {
  int width = 0, height = 0;
  // A glyph 20 rows high that stands on the baseline has top -20, and top + height is then 0, the
  // first row below its ink.
  int top = 0;  // rows above the baseline are negative
  std::vector<std::uint8_t> pixels;
};

// Degradations: 0 clean, 1 one pixel bolder, 2 thinned where a stroke is 3 or more wide, 3 edge
// noise from a fixed sequence.
glyph degrade(const glyph& g, int kind, unsigned* seed) {
  // The decisions below read the untouched g and change only the copy; clearing pixels in g itself
  // would turn their neighbours into new edges and eat further into the stroke.
  glyph d = g;
  if (kind == 0 || g.width == 0) return d;
  if (kind == 1) {
    // Each ink pixel also inks its right neighbour, so the extra column keeps x + 1 inside the
    // row: 1 0 1 becomes 1 1 1 1.
    d.width = g.width + 1;
    d.pixels.assign(static_cast<std::size_t>(d.width * d.height), 0);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x)
        if (g.pixels[y * g.width + x]) d.pixels[y * d.width + x] = d.pixels[y * d.width + x + 1] = 1;
    return d;
  }
  // Anything outside the box counts as blank, so ink on the border is an edge. The results are
  // also added up below, as 0 or 1.
  auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < g.width && y < g.height && g.pixels[y * g.width + x]; };
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      if (!at(x, y)) continue;
      bool edge = !at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1);
      // The pixel must end a horizontal run and have ink two columns away. A run of 3 loses both
      // ends and keeps its middle, while an isolated run of 2 stays whole. Only horizontal
      // neighbours decide, so a flat bar does not lose its top or bottom row.
      if (kind == 2 && edge && at(x - 1, y) + at(x + 1, y) == 1 && at(x - 2, y) + at(x + 2, y) >= 1)
        d.pixels[y * g.width + x] = 0;
      // The seed advances once for each edge pixel, whether or not that pixel is cleared. The
      // noise therefore depends on everything drawn earlier with the same seed.
      if (kind == 3 && edge) {
        *seed = *seed * 1103515245u + 12345u;
        // Four of the upper bits are tested, so about one edge pixel in 16 is cleared.
        if (((*seed >> 16) & 15) == 0) d.pixels[y * g.width + x] = 0;
      }
    }
  return d;
}

// Trims empty rows and columns; false when nothing is left.
bool trim(glyph* g, int* left) {
  // The limits start crossed over, so a glyph without ink, or one of zero size, leaves x1 at -1
  // and is returned unchanged with false.
  int x0 = g->width, x1 = -1, y0 = g->height, y1 = -1;
  for (int y = 0; y < g->height; ++y)
    for (int x = 0; x < g->width; ++x)
      if (g->pixels[y * g->width + x]) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  if (x1 < 0) return false;
  glyph t;
  t.width = x1 - x0 + 1;
  t.height = y1 - y0 + 1;
  // The rows cut off at the top are added back to top, so the glyph keeps its place against the
  // baseline. The left offset below is corrected in the same way for the columns.
  t.top = g->top + y0;
  t.pixels.resize(static_cast<std::size_t>(t.width * t.height));
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) t.pixels[y * t.width + x] = g->pixels[(y + y0) * g->width + x + x0];
  if (left != nullptr) *left += x0;
  *g = t;
  return true;
}

bool render(FT_Face face, unsigned uc, glyph* g, int* left, int* advance) {
  // Index 0 is FreeType's missing-glyph box. Refusing it keeps a character the face lacks from
  // being learned or drawn as that box.
  FT_UInt index = FT_Get_Char_Index(face, uc);
  if (index == 0) return false;
  // The glyph is loaded at the face's current pixel size, so FT_Set_Pixel_Sizes has to come first.
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return false;
  const FT_Bitmap& b = face->glyph->bitmap;
  g->width = static_cast<int>(b.width);
  g->height = static_cast<int>(b.rows);
  // FreeType counts bitmap_top upwards from the baseline, while rows here count downwards, hence
  // the sign change.
  g->top = -face->glyph->bitmap_top;
  g->pixels.assign(static_cast<std::size_t>(g->width * g->height), 0);
  // FreeType packs eight pixels to a byte with the leftmost in the highest bit, and rows are pitch
  // bytes apart. Column 10 is read from byte 1, shifted right by 5. The result has one byte per
  // pixel.
  for (int y = 0; y < g->height; ++y)
    for (int x = 0; x < g->width; ++x)
      g->pixels[y * g->width + x] = (b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1;
  if (left != nullptr) *left = face->glyph->bitmap_left;
  // The advance comes in 1/64 pixel, so 640 becomes 10.
  if (advance != nullptr) *advance = static_cast<int>(face->glyph->advance.x >> 6);
  // A glyph without ink gives false, but left and advance have been filled in by then. The trim
  // also moves left to the first inked column.
  return g->width > 0 && trim(g, left);
}

struct sample {
  int code, font, slot;
  bool clean;
  std::uint8_t main[96], fast[40], vfast[12];
  // Bottom is the row just below the ink: 0 for a letter standing on the baseline, positive for
  // one that reaches below it.
  int top, bottom, height, width;  // box against the baseline (row 0)
  // xtop and Btop are rows like top, so they are negative for letters above the baseline; enwd is
  // the inked width of "n", not its advance.
  int xtop, Btop, enwd;             // the face's levels at this size
  int bold;
};

struct linemetrics {
  int xtop, Btop, enwd;
};

// Works at the size currently set on the face. If one of the three letters is missing it fails,
// and makesamples then leaves out that face at that size.
bool metricsof(FT_Face face, linemetrics* m) {
  glyph g;
  if (!render(face, 'x', &g, nullptr, nullptr)) return false;
  m->xtop = g.top;
  if (!render(face, 'B', &g, nullptr, nullptr)) return false;
  m->Btop = g.top;
  if (!render(face, 'n', &g, nullptr, nullptr)) return false;
  m->enwd = g.width;
  return true;
}

std::vector<int> acceptedcodes() {
  std::vector<int> codes;
  for (int c = 0; c < 256; ++c)
    if (config_includechar(c) && unicodeof(c) != 0) codes.push_back(c);
  return codes;
}

std::vector<sample> makesamples(FT_Library lib) {
  std::vector<sample> out;
  const std::vector<int> codes = acceptedcodes();
  // One seed runs through all fonts, sizes and characters in a fixed order, which makes the build
  // repeatable. Changing an early entry alters the noise of the samples after it.
  unsigned seed = 12345u;
  for (int f = 0; f < static_cast<int>(std::size(buildfonts)); ++f) {
    FT_Face face = nullptr;
    // A build font that cannot be opened ends the program, because going on without it would give
    // a different reference file.
    if (FT_New_Face(lib, buildfonts[f].file, 0, &face) != 0) {
      std::fprintf(stderr, "textlearned: cannot open %s\n", buildfonts[f].file);
      std::exit(2);
    }
    for (int px : buildsizes) {
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px));
      linemetrics m{};
      if (!metricsof(face, &m)) continue;
      for (int code : codes) {
        glyph g;
        if (!render(face, unicodeof(code), &g, nullptr, nullptr)) continue;
        for (int kind = 0; kind < 4; ++kind) {
          glyph d = degrade(g, kind, &seed);
          // Trimming comes after the degradation, since cleared edge pixels can empty an outer row
          // or column and the features are taken from the tight box. Samples over 100 by 80 pixels
          // are dropped, but their noise has already advanced the seed.
          if (!trim(&d, nullptr) || d.width > 100 || d.height > 80) continue;
          sample s{};
          s.code = code;
          s.font = f;
          s.slot = buildfonts[f].slot;
          s.clean = kind == 0;
          textfeat_features(s.main, s.fast, s.vfast, d.pixels.data(), d.width, d.height);
          s.top = d.top;
          s.bottom = d.top + d.height;
          s.height = d.height;
          s.width = d.width;
          s.xtop = m.xtop;
          s.Btop = m.Btop;
          s.enwd = m.enwd;
          s.bold = textfeat_boldf(d.pixels.data(), d.width, d.height);
          out.push_back(s);
        }
      }
    }
    FT_Done_Face(face);
  }
  return out;
}

// Statistics words (mean and spread index of each feature) of the vectors of a group.
template <int N>
std::vector<std::int32_t> statsof(const std::vector<const std::uint8_t*>& vecs) {
  // Each word packs two features: mean in the low byte and spread in the next, then the same for
  // the second feature in the upper half. A mean of 10 with deviation 3 gives 0x060A. N must be
  // even and the group not empty, as the sums are divided by its size.
  std::vector<std::int32_t> words;
  for (int k = 0; k < N; k += 2) {
    std::uint32_t w = 0;
    for (int h = 0; h < 2; ++h) {
      double sum = 0, sq = 0;
      for (const std::uint8_t* v : vecs) sum += v[k + h], sq += static_cast<double>(v[k + h]) * v[k + h];
      double mean = sum / vecs.size();
      // Rounding can push the variance of equal values slightly below zero, and the square root
      // would then give no number.
      double sd = std::sqrt(std::max(0.0, sq / vecs.size() - mean * mean));
      int m = static_cast<int>(std::lround(mean));
      // The spread is twice the standard deviation, kept within one byte and at least 1, so a
      // feature that is the same in the whole group still gets a spread that is not zero.
      int spread = std::clamp(static_cast<int>(std::lround(2 * sd)), 1, 255);
      w |= (static_cast<std::uint32_t>(m) | (static_cast<std::uint32_t>(spread) << 8)) << (16 * h);
    }
    words.push_back(static_cast<std::int32_t>(w));
  }
  return words;
}

struct meansd {
  int mean, sd;
};
// An empty list gives mean 0 and the minimum deviation. The minimum also applies when the values
// hardly differ.
meansd meanandsd(const std::vector<double>& xs, int minsd) {
  double sum = 0, sq = 0;
  for (double x : xs) sum += x, sq += x * x;
  double mean = xs.empty() ? 0 : sum / xs.size();
  double sd = xs.empty() ? 0 : std::sqrt(std::max(0.0, sq / xs.size() - mean * mean));
  return {static_cast<int>(std::lround(mean)), std::max(minsd, static_cast<int>(std::lround(sd)))};
}

struct writer {
  std::string bytes;
  // Bytes are written lowest first by shifting, whatever the host's byte order. Narrowing from 64
  // bits keeps the low 32, so a mask with its top bit set keeps its bit pattern.
  void w32(std::int64_t v) {
    auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((u >> (8 * i)) & 0xFF);
  }
  void w8(int v, int n = 1) { bytes.append(static_cast<std::size_t>(n), static_cast<char>(v)); }
};

// A fast or very fast reference: the range it stands for, then the mean and spread of its
// samples' distances and the statistics of their N-value vectors.
template <int N, std::size_t M>
void writerange(writer* out, const std::vector<const sample*>& group, std::uint8_t (sample::*vec)[M], int first,
                int end) {
  std::vector<const std::uint8_t*> vecs;
  for (const sample* s : group) vecs.push_back(s->*vec);
  std::vector<std::int32_t> words = statsof<N>(vecs);
  std::vector<double> dists;
  // Distances are measured with the engine's own function against the statistics just made from
  // the same samples, so the mean and spread written show how far the group's own members lie from
  // their reference.
  for (const std::uint8_t* v : vecs) dists.push_back(edgefeat_refdist(v, words.data(), N));
  meansd m = meanandsd(dists, 10);
  // The range is half open: first 3 and end 5 stand for entries 3 and 4. With the words and the
  // flag below, a record takes 104 bytes for N = 40 and 48 for N = 12.
  out->w32(first), out->w32(end), out->w32(m.mean), out->w32(m.sd), out->w32(0);
  for (std::int32_t w : words) out->w32(w);
  out->w8(1);
  out->w8(0, 3);
}

std::string buildfile(FT_Library lib) {
  std::vector<sample> samples = makesamples(lib);
  std::vector<int> codes;
  // The codes are taken from the samples, not from acceptedcodes, so a character that gave no
  // sample gets no class and the groups averaged below are not empty.
  for (const sample& s : samples)
    if (std::find(codes.begin(), codes.end(), s.code) == codes.end()) codes.push_back(s.code);
  // A class's position in this sorted list is the number its main references store, so the class
  // records must be written in the same order.
  std::sort(codes.begin(), codes.end());

  writer classes, mains, fasts, vfasts;
  int nmain = 0, nfast = 0, nvfast = 0;
  for (std::size_t ci = 0; ci < codes.size(); ++ci) {
    const int code = codes[ci];
    std::vector<const sample*> mine;
    for (const sample& s : samples)
      if (s.code == code) mine.push_back(&s);
    // Class record: groups {ratio, spread, angle mean, angle spread}.
    std::vector<double> r[5], a[5], boldA, boldB;
    for (const sample* s : mine) {
      // Only clean samples shape the class record, as degrading changes the box and the boldness;
      // the references below use the degraded ones too.
      if (!s->clean) continue;
      const double h = s->height, w = s->width;
      // Btop is negative, so this is the cap height as a positive number.
      const double aBht = -s->Btop;
      const double ys[3] = {static_cast<double>(s->bottom), static_cast<double>(s->top - s->xtop),
                            static_cast<double>(s->top - s->Btop)};
      // Each level is stored twice, as a ratio to the glyph's height in 1/1024 and as an angle. A
      // glyph 20 rows high that reaches 5 rows below the baseline has the ratio 5 * 1024 / 20 =
      // 256.
      for (int k = 0; k < 3; ++k) {
        r[k].push_back(ys[k] * 1024 / h);
        a[k].push_back(intatan2(static_cast<int>(ys[k]), s->height));
      }
      r[3].push_back(aBht * 1024 / h);
      a[3].push_back(intatan2(static_cast<int>(aBht), s->height));
      r[4].push_back(s->enwd * 1024.0 / w);
      a[4].push_back(intatan2(s->enwd, s->width));
      ((s->slot & 1) ? boldA : boldB).push_back(s->bold);
    }
    classes.w8(code);
    classes.w8(0, 3);
    for (int k = 0; k < 5; ++k) {
      meansd p = meanandsd(r[k], 20);
      meansd f = meanandsd(a[k], 20);
      classes.w32(p.mean);
      classes.w32(p.sd);
      classes.w32(f.mean);
      classes.w32(f.sd);
    }
    // A character with only bold or only non-bold samples uses the same figures for both. If there
    // are neither, meanandsd gives mean 0 and deviation 10.
    if (boldA.empty()) boldA = boldB;
    if (boldB.empty()) boldB = boldA;
    meansd ba = meanandsd(boldA, 10), bb = meanandsd(boldB, 10);
    classes.w32(ba.mean), classes.w32(ba.sd), classes.w32(bb.mean), classes.w32(bb.sd);
    classes.w32(0), classes.w32(0), classes.w32(0);

    // One very fast reference for the character, fast references per face style (serif or sans,
    // upright or italic), main references per font.
    const int vfirstfast = nfast;
    // The style number is the italic bit plus twice the sans bit, so bold and regular share a
    // style: slots 4 and 5 give 2, slots 6 and 7 give 3.
    for (int style = 0; style < 4; ++style) {
      std::vector<const sample*> group;
      for (const sample* s : mine)
        if (((s->slot >> 1) & 1) + 2 * (s->slot >> 2) == style) group.push_back(s);
      if (group.empty()) continue;
      // nmain counts across all characters and styles. The mains of this group are numbered in one
      // unbroken run, which lets the fast reference name them by first and end.
      const int firstmain = nmain;
      for (int f = 0; f < static_cast<int>(std::size(buildfonts)); ++f) {
        std::vector<const std::uint8_t*> vecs;
        for (const sample* s : group)
          if (s->font == f) vecs.push_back(s->main);
        if (vecs.empty()) continue;
        // One main reference averages up to 16 samples: four sizes in four degradations.
        std::vector<std::int32_t> words = statsof<96>(vecs);
        long long dsum = 0;
        for (const std::uint8_t* v : vecs) dsum += edgefeat_refdist(v, words.data(), 96);
        mains.w32(static_cast<int>(ci));
        mains.w32(0);
        mains.w8(code);
        mains.w8(0, 3);
        mains.w32(0), mains.w32(0);
        mains.w32(dsum / static_cast<long long>(vecs.size()));
        mains.w32(1 << buildfonts[f].slot);
        // The font mask spans five words of 32 bits, enough for 160 fonts. Font 12 sets bit 12 of
        // the first word, 4096.
        for (int k = 0; k < 5; ++k) mains.w32(k == f / 32 ? (1u << (f % 32)) : 0);
        for (std::int32_t w : words) mains.w32(w);
        mains.w8(1);
        mains.w8(0, 3);
        ++nmain;
      }
      writerange<40>(&fasts, group, &sample::fast, firstmain, nmain);
      ++nfast;
    }
    // This has to follow the style loop, because nfast must already count all the fast references
    // of this character.
    writerange<12>(&vfasts, mine, &sample::vfast, vfirstfast, nfast);
    ++nvfast;
  }
  writer out;
  // The counts are known only once all records are made, so the four sections grow in writers of
  // their own and are joined behind the header.
  out.w32(1);
  out.w32(static_cast<int>(codes.size()));
  out.w32(0);
  out.w32(nmain), out.w32(nfast), out.w32(nvfast);
  std::string desc = "Kantelo letters: URW and DejaVu text faces";
  // The text is filled with zero bytes to a fixed 56, which with the six words before it makes a
  // header of 80 bytes.
  desc.resize(56, '\0');
  out.bytes += desc;
  return out.bytes + classes.bytes + mains.bytes + fasts.bytes + vfasts.bytes;
}

// ---- Measuring on held-out fonts and sizes ----

struct testline {
  const char* text;
  int kind;
};
const testline testlines[] = {
    {"Sonata in G major", 3},        {"The Shepherd's Song", 3},     {"Allegro moderato", 1},
    {"Andante con moto", 1},         {"dolce e cantabile", 1},       {"poco a poco crescendo", 1},
    {"Come, let us sing to- ge- ther", 0}, {"all the night long", 0}, {"Glo- ry to the King", 0},
    {"Cm7 F#maj7/C# Bb7(b9)", 2},    {"Am Dm7 G7 Cmaj7", 2},         {"Tempo di valse", 1},
};

struct counts {
  long chars = 0, charerrors = 0, words = 0, wordsright = 0;
};

// Counts the fewest insertions, deletions and replacements that turn a into b, keeping two rows of
// the table. "Sonala" against "Sonata" gives 1.
int editdistance(const std::string& a, const std::string& b) {
  std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  // The last swap has moved the finished row into prev. For an empty a no swap happens, and prev
  // still holds the length of b.
  return prev[b.size()];
}

// Draws a line of text into an engine image block; false when the face lacks a character.
bool drawline(FT_Face face, const char* text, int degradation, std::vector<std::uint8_t>* block) {
  struct placed {
    glyph g;
    int x;
  };
  std::vector<placed> gl;
  int pen = 8, top = 0, bottom = 0;
  // The seed starts afresh for each line, so a line's noise does not depend on the lines drawn
  // before it.
  unsigned seed = 777u;
  for (const char* p = text; *p != '\0'; ++p) {
    int code = static_cast<unsigned char>(*p);
    // A space has no ink to render, so the pen moves on by the advance of "n".
    if (code == ' ') {
      glyph g;
      int adv = 0;
      render(face, 'n', &g, nullptr, &adv);
      pen += adv;
      continue;
    }
    glyph g;
    int left = 0, adv = 0;
    if (!render(face, unicodeof(code), &g, &left, &adv)) return false;
    g = degrade(g, degradation, &seed);
    // left already includes the columns trimmed off, so the ink lands where the face would place
    // it relative to the pen.
    gl.push_back({g, pen + left});
    top = std::min(top, g.top);
    bottom = std::max(bottom, g.top + g.height);
    pen += adv;
  }
  // top and bottom start at 0, so the baseline is always within the block. The extra 8 rows leave
  // 4 above and 4 below the ink.
  int width = pen + 8, height = bottom - top + 8;
  block->assign(static_cast<std::size_t>(onebpp_memoryforimage(width, height)), 0);
  auto* image = reinterpret_cast<onebppimage*>(block->data());
  onebpp_makeblankimage(image, width, height, "textline");
  for (const placed& p : gl)
    for (int y = 0; y < p.g.height; ++y)
      for (int x = 0; x < p.g.width; ++x)
        if (p.g.pixels[y * p.g.width + x]) {
          // The highest row of the line lands on row 4. With top -20, a glyph whose top is -14
          // starts on row 10.
          int row = p.g.top + y - top + 4, col = p.x + x;
          // The leftmost pixel is the lowest bit of a word, the reverse of FreeType's order:
          // column 35 is bit 3 of word 1. The test drops ink that overhangs the block's sides.
          if (col >= 0 && col < width) onebpp_gen_getrowptr(image, row)[col / 32] |= 1u << (col % 32);
        }
  return true;
}

// Prints the accuracy; with floors (clean and degraded character and word percentages), fails
// when any figure lies below its floor.
int measure(FT_Library lib, const double* floors) {
  counts clean, degraded;
  for (const fontdef& fd : heldoutfonts) {
    FT_Face face = nullptr;
    // Unlike in building, a font that cannot be opened is passed over, so the percentages cover
    // the fonts that were found.
    if (FT_New_Face(lib, fd.file, 0, &face) != 0) continue;
    for (int px : heldoutsizes) {
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px));
      for (const testline& t : testlines)
        for (int d = 0; d < 4; d += 3) {
          std::vector<std::uint8_t> block;
          if (!drawline(face, t.text, d == 0 ? 0 : 3, &block)) continue;
          std::string got;
          std::vector<std::string> gotwords;
          // An engine error comes back as a tag instead of ending the run. The line still counts,
          // with whatever words were gathered before the error.
          errortag tag = environ_guard([&] {
            readline r = ocrtext_readimage(reinterpret_cast<onebppimage*>(block.data()), t.kind);
            // Compared as the text tables keep it: the OCR's own codes (the apostrophe, the
            // sharp and flat signs, the ligatures) in their plain form.
            for (int i = 0; i < r.nofwords; ++i) {
              const std::string text = findtext_tabletext(r.words[i].text);
              if (!got.empty()) got += ' ';
              got += text;
              gotwords.push_back(text);
            }
          });
          if (tag != nullptr) std::fprintf(stderr, "textlearned: %s on \"%s\"\n", tag, t.text);
          std::string want = t.text;
          counts& c = d == 0 ? clean : degraded;
          c.chars += static_cast<long>(want.size());
          // Errors are capped at the length of the wanted text, so a reading full of extra
          // characters cannot push the accuracy below zero. Spaces count as characters.
          c.charerrors += std::min<long>(static_cast<long>(want.size()), editdistance(got, want));
          std::vector<std::string> wantwords;
          for (std::size_t s = 0, e; s < want.size(); s = e + 1) {
            e = want.find(' ', s);
            if (e == std::string::npos) e = want.size();
            wantwords.push_back(want.substr(s, e - s));
          }
          c.words += static_cast<long>(wantwords.size());
          // A word counts as right if it occurs anywhere in the reading; order and repeats do not
          // matter. One "poco" read satisfies both in "poco a poco crescendo".
          for (const std::string& w : wantwords)
            if (std::find(gotwords.begin(), gotwords.end(), w) != gotwords.end()) ++c.wordsright;
          if (std::getenv("TEXTLEARNED_VERBOSE") != nullptr)
            std::printf("%s %d %s | %s\n", fd.file, px, want.c_str(), got.c_str());
        }
    }
    FT_Done_Face(face);
  }
  // With nothing measured the result is 0, so a floor above 0 then fails.
  auto pct = [](long right, long all) { return all > 0 ? 100.0 * right / all : 0.0; };
  std::printf("clean: characters %.1f%% words %.1f%%\n", pct(clean.chars - clean.charerrors, clean.chars),
              pct(clean.wordsright, clean.words));
  std::printf("degraded: characters %.1f%% words %.1f%%\n",
              pct(degraded.chars - degraded.charerrors, degraded.chars), pct(degraded.wordsright, degraded.words));
  if (floors == nullptr) return 0;
  // The order must be that of the floors on the command line: clean characters, clean words,
  // degraded characters, degraded words.
  const double got[4] = {pct(clean.chars - clean.charerrors, clean.chars), pct(clean.wordsright, clean.words),
                         pct(degraded.chars - degraded.charerrors, degraded.chars),
                         pct(degraded.wordsright, degraded.words)};
  // A figure equal to its floor passes, and only the first one below is reported.
  for (int k = 0; k < 4; ++k)
    if (got[k] < floors[k]) {
      std::printf("below the floor %.1f%%\n", floors[k]);
      return 1;
    }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: textlearned build OUT | check FILE | measure [CC CW DC DW]\n");
    return 2;
  }
  intmath_init();
  if (environ_guard([] { return edgefeat_init(); }) != nullptr) return 1;
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return 1;
  std::string mode = argv[1];
  int rc = 0;
  if (mode == "build" && argc == 3) {
    std::string bytes = buildfile(lib);
    std::ofstream out(argv[2], std::ios::binary);
    out << bytes;
    rc = out ? 0 : 1;
  } else if (mode == "check" && argc == 3) {
    // A file that cannot be opened reads as empty and so counts as different, because a built file
    // has at least its header.
    std::ifstream in(argv[2], std::ios::binary);
    std::string have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rc = buildfile(lib) == have ? 0 : 1;
    std::printf(rc == 0 ? "same bytes\n" : "differs\n");
  } else if (mode == "measure" && (argc == 2 || argc == 6)) {
    double floors[4] = {};
    for (int k = 0; k < 4 && argc == 6; ++k) floors[k] = std::atof(argv[2 + k]);
    // The application folder must be set first, as the engine folder passed to environ_init on the
    // next line is asked for after it.
    getfpath_setappfolder(KANTELO_SOURCE_DIR);
    if (!environ_init(getfpath_appenginefolder())) return 1;
    errortag tag = environ_guard([] { return ocrtext_init("English"); });
    if (tag != nullptr) {
      std::fprintf(stderr, "textlearned: %s\n", tag);
      return 1;
    }
    rc = measure(lib, argc == 6 ? floors : nullptr);
    ocrtext_tidyup();
  } else {
    std::fprintf(stderr, "usage: textlearned build OUT | check FILE | measure [CC CW DC DW]\n");
    rc = 2;
  }
  FT_Done_FreeType(lib);
  return rc;
}
