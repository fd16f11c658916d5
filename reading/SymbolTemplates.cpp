/*
 * Reduces rectangles of a one-bit image to small grids of ink counts from 0 to 15, and loads the
 * template records that hold such grids packed two cells to a byte. convertSymbol puts the span,
 * row width and scale table into shared variables, which the 8-column converters then read, so
 * those cannot be called before the variables are set. Loading drops the old tables first, checks
 * the layout of the new data and only then copies the records. The rest adjusts the darkness of
 * unpacked grids, makes distorted copies of images and splits text into words.
 */
#include "reading/SymbolTemplates.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/File.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "reading/DataFiles.h"
#include "reading/NTupleClassifier.h"
#include "reading/SymbolBonus.h"

namespace {

constexpr const char16_t* kTemplateFile = u"XxXData";

const uint8_t* T64(const uint8_t* table, int span) { return table + span * 64; }
// The 64-entry rows for spans 0 to 255 fill the first 256 * 64 = 16384 bytes; the 32-entry rows
// follow them.
const uint8_t* T32(const uint8_t* table, int span) { return table + 16384 + span * 32; }

// The lowest bit of a byte is its leftmost pixel: x = 10 is bit 2 of byte 1.
bool InkAt(const char* bitmap, int stride, int x, int y) {
  const auto* b = reinterpret_cast<const uint8_t*>(bitmap);
  return (b[long(y) * stride + (x >> 3)] >> (x & 7)) & 1;
}

// Eight cells a row, each counting 4 columns by 4 rows of sample points. Columns come from the
// 32-entry row of the span's width; rows from `rowOffsets`, four per cell row.
void FastGrid(const char* bitmap, int x0, int y0, const uint8_t* rowOffsets, int gridRows,
              uint8_t* cells) {
  // Cwidth is the number of 32-bit words in a row less one, hence the + 1 before turning it into
  // bytes.
  const int stride = (Cwidth + 1) * 4;
  const uint8_t* cols = T32(Cscfactors, Cswidth);
  for (int row = 0; row < gridRows; ++row) {
    uint32_t word = 0;
    for (int col = 0; col < 8; ++col) {
      unsigned count = 0;
      // A cell has 16 sample points but only four bits. Stopping at 15 keeps a full cell from
      // carrying into its neighbour in `word`.
      for (int j = 0; j < 4 && count < 15; ++j) {
        const int y = y0 + rowOffsets[4 * row + j];
        for (int i = 0; i < 4 && count < 15; ++i)
          count += InkAt(bitmap, stride, x0 + cols[4 * col + i], y);
      }
      word |= count << (4 * col);
    }
    // Writing the low byte first puts even columns in low nibbles on any machine, the same layout
    // that convertSymbol's general loop produces.
    for (int b = 0; b < 4; ++b) cells[4 * row + b] = uint8_t(word >> (8 * b));
  }
}

// The general rule's cell: cellW x cellH 64ths of the span sampled every xStep and yStep 64ths.
struct CellRule {
  int cellW, cellH, xStep, yStep;
};

// The sample points of cell (col, row) that hold ink (with `white`, paper), at most 15. The points
// are offset by (dx, dy) from the symbol's top-left (x0, y0); with a span given, points that the
// offset moves out of it are not counted.
int CountCell(const char* bitmap, int stride, int x0, int y0, const uint8_t* tx, const uint8_t* ty,
              int col, int row, const CellRule& r, int dx = 0, int dy = 0, int spanW = 0,
              int spanH = 0, bool white = false) {
  int count = 0;
  // The limit of 64 keeps the index inside one table row when the cells together cover more than
  // the span.
  for (int ky = r.cellH * row; ky < r.cellH * (row + 1) && ky < 64; ky += r.yStep)
    for (int kx = r.cellW * col; kx < r.cellW * (col + 1) && kx < 64; kx += r.xStep) {
      const int x = tx[kx] + dx, y = ty[ky] + dy;
      // An offset can move a point off the symbol. Such a point counts neither as ink nor as
      // paper.
      if (spanW > 0 && (x < 0 || x >= spanW || y < 0 || y >= spanH)) continue;
      count += InkAt(bitmap, stride, x0 + x, y0 + y) != white;
    }
  return std::min(count, 15);
}

}  // namespace

// Entry k of row s is the pixel k/64 (or k/32) of the way across a span of s. For s = 20, entry 32
// is 10 and entry 63 is 19, so a non-zero span is never overrun. The table must hold 16384 + 256 *
// 32 = 24576 bytes.
void FillScaleFactors(uint8_t* table) {
  for (int s = 0; s < 256; ++s) {
    for (int k = 0; k < 64; ++k) table[s * 64 + k] = uint8_t(k * s / 64);
    for (int k = 0; k < 32; ++k) table[16384 + s * 32 + k] = uint8_t(k * s / 32);
  }
}

// The shared table is used when it exists; otherwise one is built on the first call and kept for
// the life of the program. Callers must not free the result.
const uint8_t* ScaleFactorTable() {
  if (scfactors) return scfactors;
  static const std::array<uint8_t, kScfactorsBytes> own = [] {
    std::array<uint8_t, kScfactorsBytes> t{};
    FillScaleFactors(t.data());
    return t;
  }();
  return own.data();
}

// Eight cell rows of four sample rows need 32 row offsets, so the height uses a 32-entry row; the
// 16-row version needs 64 and takes the longer one.
void MCconvertSymbol8x8(const char* bitmap, int x0, int y0, uint8_t* cells) {
  FastGrid(bitmap, x0, y0, T32(Cscfactors, Csheight), 8, cells);
}

void MCconvertSymbol8x16(const char* bitmap, int x0, int y0, uint8_t* cells) {
  FastGrid(bitmap, x0, y0, T64(Cscfactors, Csheight), 16, cells);
}

void convertSymbol(const char* bitmap, int x0, int y0, int spanW, int spanH, int rowWords,
                   int cols, int rows, int cellW, int cellH, int xStep, int yStep, uint8_t* grid) {
  Cswidth = spanW;
  Csheight = spanH;
  Cwidth = rowWords;
  Cscfactors = ScaleFactorTable();
  // The first two bytes of `grid` are left for the caller; the cells start after them.
  uint8_t* cells = grid + 2;
  // Grids of 8 or 16 rows are made 8 columns wide whatever the caller asked, and their cell sizes
  // and steps are ignored. This must come before the clearing below, whose size depends on `cols`.
  if (rows == 8 || rows == 16) cols = 8;
  // The table has rows for spans of 0 to 255 pixels only.
  if (spanW < 1 || spanW > 255 || spanH < 1 || spanH > 255 || xStep < 1 || yStep < 1) {
    std::memset(cells, 0, size_t(cols * rows / 2));
    return;
  }
  if (rows == 8) {
    MCconvertSymbol8x8(bitmap, x0, y0, cells);
    return;
  }
  if (rows == 16) {
    MCconvertSymbol8x16(bitmap, x0, y0, cells);
    return;
  }
  const int stride = (rowWords + 1) * 4;
  const uint8_t* tx = T64(Cscfactors, spanW);
  const uint8_t* ty = T64(Cscfactors, spanH);
  std::memset(cells, 0, size_t(cols * rows / 2));
  // Other row counts, such as 32, come here. Even cells fill the low nibble and odd ones the high
  // nibble, so the bytes must start at zero for the OR to work.
  for (int k = 0; k < cols * rows; ++k) {
    const int count = CountCell(bitmap, stride, x0, y0, tx, ty, k % cols, k / cols, {cellW, cellH, xStep, yStep});
    cells[k / 2] |= uint8_t(k & 1 ? count << 4 : count);
  }
}

// --- Grey grids and intensity ----------------------------------------------------------------

bool makeGreyShape(const char* bitmap, int rowWords, int x0, int y0, int spanW, int spanH,
                   int cols, int rows, uint8_t* grey) {
  // Here each cell takes a whole byte, unlike the packed grids of convertSymbol. An unusable span
  // leaves the grid blank.
  std::memset(grey, 0, size_t(cols) * size_t(rows));
  if (spanW < 1 || spanW > 255 || spanH < 1 || spanH > 255) return false;
  // Cell size and sampling steps in 64ths of the span, by grid shape.
  CellRule rule{4, 2, 1, 1};
  // The four shapes named here sample 16 points a cell, so a full cell reaches 15. The rule kept
  // for other shapes samples 4 by 2 points, so its cells stop at 8.
  if (cols == 8 && rows == 8) rule = {8, 8, 2, 2};
  else if (cols == 8 && rows == 16) rule = {8, 4, 2, 1};
  else if (cols == 16 && rows == 16) rule = {4, 4, 1, 1};
  else if (cols == 8 && rows == 32) rule = {8, 2, 1, 1};
  const uint8_t* table = ScaleFactorTable();
  const uint8_t* tx = T64(table, spanW);
  const uint8_t* ty = T64(table, spanH);
  const int stride = (rowWords + 1) * 4;
  int sum = 0;
  for (int k = 0; k < cols * rows; ++k) {
    grey[k] = uint8_t(CountCell(bitmap, stride, x0, y0, tx, ty, k % cols, k / cols, rule));
    sum += grey[k];
  }
  // The answer tells whether there is enough ink: an 8 by 8 grid must total more than 56 out of a
  // possible 960.
  return sum > 7 * cols;
}

// The result is the percentage of full darkness, rounded down: an 8 by 8 grid with total 480 gives
// 48000 / 960 = 50. An empty grid gives 0.
int getIntensity(const uint8_t* grey, int w, int h) {
  if (w < 1 || h < 1) return 0;
  int sum = 0;
  for (int k = 0; k < w * h; ++k) sum += grey[k];
  return sum * 100 / (w * h * 15);
}

// Finds one shift for all grey cells by working on a histogram, and changes the grid only at the
// end. In an 8 by 8 grid with 48 cells of 10 the intensity is 50; for target 60 one step adds 48
// to the total, giving 55, which is near enough, so the tens become elevens.
void normaliseIntensity(uint8_t* grey, int w, int h, int target) {
  if (w < 1 || h < 1) return;
  int hist[16] = {};
  int sum = 0;
  for (int k = 0; k < w * h; ++k) {
    ++hist[grey[k] & 15];
    sum += grey[k];
  }
  const int full = w * h * 15;
  int current = sum * 100 / full;
  if (std::abs(current - target) <= 5) return;
  // Each step moves every cell the next shift would still move (those not yet at 0 or 15) by one.
  auto cells = [&](int from, int to) {
    int n = 0;
    for (int v = from; v <= to; ++v) n += hist[v];
    return n;
  };
  int shift = 0;
  if (current < target) {
    for (;;) {
      // After `shift` steps, cells that began at 1 to 14 - shift are still below 15, so the next
      // step adds one for each of them.
      const int moved = sum + cells(1, 14 - shift);
      const int next = moved * 100 / full;
      // A step that brings the percentage no nearer is not taken. This also ends the loop when no
      // cell can move or the rounded percentage stays the same.
      if (std::abs(next - target) >= std::abs(current - target)) break;
      ++shift;
      if (std::abs(next - target) <= 5 || next >= target) break;
      current = next;
      sum = moved;
      if (shift == 14) break;
    }
  } else {
    for (;;) {
      // `shift` is zero or negative here: at -2, cells that began at 1 or 2 are already at 0, so
      // only those from 3 to 14 still lose one.
      const int moved = sum - cells(1 - shift, 14);
      const int next = moved * 100 / full;
      if (std::abs(next - target) >= std::abs(current - target)) break;
      --shift;
      if (std::abs(next - target) <= 5 || next <= target) break;
      current = next;
      sum = moved;
      if (shift == -14) break;
    }
  }
  if (shift == 0) return;
  // Cells at 0 and 15 keep their values, so blank paper and solid ink survive; the clamp stops the
  // others at the ends.
  for (int k = 0; k < w * h; ++k)
    if (grey[k] >= 1 && grey[k] <= 14) grey[k] = uint8_t(std::clamp(grey[k] + shift, 0, 15));
}

void normaliseIntensity_wrap(uint8_t* grey, int w, int h, int target) {
  normaliseIntensity(grey, w, h, target);
}

// --- The template file ---------------------------------------------------------------------

namespace {

struct TemplateArea {
  int cols, rows;
  uint8_t** area;
  int32_t* count;
};

// LoadTemplateBytes matches its `sections` to these rows by index and loops to 5, so a new shape
// needs changes there too.
const TemplateArea kAreas[] = {{8, 8, &S8x8Area, &numS8x8},
                               {8, 16, &S8x16Area, &numS8x16},
                               {16, 16, &S16x16Area, &numS16x16},
                               {8, 32, &S8x32Area, &numS8x32},
                               {16, 32, &S16x32Area, &numS16x32}};

void ClearNeighbourTables() {
  // Each `table` points to a whole array, so sizeof covers all its rows and not just a pointer.
  for (auto* table : {&leftSymbolIds, &leftSymbolDists, &leftSymbolBonuses, &rightSymbolIds,
                      &rightSymbolDists, &rightSymbolBonuses})
    std::memset(*table, 0, sizeof(*table));
  nleftSymbols = nrightSymbols = 0;
}

// One direction's neighbour rows: a count (at most the table's rows), then 32 byte triples a row.
bool ReadNeighbours(ByteCursor& in, int16_t* rowsInUse, int16_t (*ids)[kNeighbourEntries],
                    int16_t (*dists)[kNeighbourEntries], int16_t (*bonuses)[kNeighbourEntries]) {
  // The row count is checked before anything is stored, since a larger one would write past the
  // tables.
  const int n = in.u8();
  if (!in.ok() || n > kNeighbourRows) return false;
  const uint8_t* rows = in.take(size_t(n) * kNeighbourEntries * 3);
  if (!rows) return false;
  for (int r = 0; r < n; ++r)
    for (int j = 0; j < kNeighbourEntries; ++j) {
      const uint8_t* t = rows + (r * kNeighbourEntries + j) * 3;
      ids[r][j] = t[0];
      dists[r][j] = t[1];
      bonuses[r][j] = t[2];
    }
  *rowsInUse = int16_t(n);
  return true;
}

}  // namespace

// The pointer leads into the loaded 8 by 16 records when there are at least three. It then stops
// being valid once the templates are freed or loaded again.
const uint8_t* ClefRecord2Descriptor() {
  if (S8x16Area && numS8x16 >= 3) return S8x16Area + 2 * kRecord8x16Bytes;
  return kClefRecord2Descriptor;
}

// Area and count are reset together, so that later users see an empty table and
// ClefRecord2Descriptor falls back to its built-in descriptor. The n-tuple data goes too, which
// LoadTemplateBytes leaves alone.
void freeOMRSymbols() {
  for (const TemplateArea& a : kAreas) {
    Mem_Free(reinterpret_cast<void**>(a.area));
    *a.area = nullptr;
    *a.count = 0;
  }
  std::memset(NumComponents, 0, sizeof NumComponents);
  std::memset(DoubleWidth, 0, sizeof DoubleWidth);
  ClearNeighbourTables();
  freeNewOMRSymbols();
}

TemplateLoad LoadTemplateBytes(const uint8_t* data, size_t size) {
  for (const TemplateArea& a : kAreas) {
    Mem_Free(reinterpret_cast<void**>(a.area));
    *a.area = nullptr;
    *a.count = 0;
  }
  std::memset(NumComponents, 0, sizeof NumComponents);
  std::memset(DoubleWidth, 0, sizeof DoubleWidth);
  ClearNeighbourTables();

  // First the whole layout is checked; only a sound file reaches the tables.
  ByteCursor in(data, size);
  // The record pointers lead into `data`, so the caller's buffer must last until the copies below
  // are made.
  struct Section {
    const uint8_t* records = nullptr;
    int count = 0;
    bool seen = false;
  } sections[5];
  const int n = in.u8();
  for (int s = 0; s < n && in.ok(); ++s) {
    const int cols = in.u8(), rows = in.u8(), count = in.u16();
    if (!in.ok()) break;
    int which = -1;
    for (int a = 0; a < 5; ++a)
      if (kAreas[a].cols == cols && kAreas[a].rows == rows) which = a;
    // A shape may appear once at most, and in any order; an unknown one makes the whole file
    // unusable, as its record size cannot be told.
    if (which < 0 || sections[which].seen) return TemplateLoad::Damaged;
    sections[which].seen = true;
    sections[which].count = count;
    // A record is 8 bytes plus half a byte per cell: 40 bytes for 8 by 8, 264 for 16 by 32.
    sections[which].records = in.take(size_t(count) * size_t(cols * rows / 2 + 8));
  }
  const uint8_t* components = in.take(256);
  const uint8_t* doubles = in.take(256);
  // This also catches a loop above that stopped early because the data ran out.
  if (!in.ok()) return TemplateLoad::Damaged;
  if (!ReadNeighbours(in, &nleftSymbols, leftSymbolIds, leftSymbolDists, leftSymbolBonuses) ||
      !ReadNeighbours(in, &nrightSymbols, rightSymbolIds, rightSymbolDists, rightSymbolBonuses) ||
      in.left() != 0) {
    // The neighbour tables are filled while being read, so one direction may already be in place
    // when the other fails. Bytes left over at the end count as damage too.
    ClearNeighbourTables();
    return TemplateLoad::Damaged;
  }
  for (int a = 0; a < 5; ++a) {
    const Section& s = sections[a];
    // A shape without records keeps a null area and a zero count.
    if (s.count == 0) continue;
    const long bytes = long(s.count) * (kAreas[a].cols * kAreas[a].rows / 2 + 8);
    if (!Mem_Alloc2(reinterpret_cast<void**>(kAreas[a].area), bytes, kMessageNoRecognitionMemory, 0))
      return TemplateLoad::NoMemory;
    std::memcpy(*kAreas[a].area, s.records, size_t(bytes));
    *kAreas[a].count = s.count;
  }
  for (int c = 0; c < 256; ++c) {
    NumComponents[c] = components[c];
    DoubleWidth[c] = doubles[c] != 0;
  }
  return TemplateLoad::Loaded;
}

namespace {

// Unused means going on without templates, for a missing or damaged file; Quit stands for a file
// that cannot be opened or a lack of memory.
enum class FileOutcome { Loaded, Unused, Quit };

FileOutcome LoadTemplateFile() {
  std::vector<uint8_t> bytes;
  switch (ReadResourceFile(kTemplateFile, bytes)) {
    case DataFileRead::Missing: return FileOutcome::Unused;
    case DataFileRead::Unopenable: return FileOutcome::Quit;
    case DataFileRead::Read: break;
  }
  switch (LoadTemplateBytes(bytes.data(), bytes.size())) {
    case TemplateLoad::Loaded: return FileOutcome::Loaded;
    case TemplateLoad::NoMemory: return FileOutcome::Quit;
    case TemplateLoad::Damaged: break;
  }
  ReportDamagedDataFile(kTemplateFile);
  return FileOutcome::Unused;
}

}  // namespace

// True does not mean that templates were loaded: a missing or damaged file gives true as well.
bool loadDataFile() { return LoadTemplateFile() != FileOutcome::Quit; }

bool createOMRSymbols() {
  char16_t path[kProgramPathBuffer];
  MakeResourcesFileName(path, kTemplateFile);
  if (!File_Exists(path)) return true;
  // A damaged template file counts as a missing one: the n-tuple data is then not loaded either.
  const FileOutcome templates = LoadTemplateFile();
  if (templates != FileOutcome::Loaded) return templates != FileOutcome::Quit;
  // The n-tuple data is loaded only after the templates, and its outcome then decides the result.
  return createNewOMRSymbols();
}

// --- Development tools ---------------------------------------------------------------------

void convertSymbolMultiple(const char* bitmap, int spanW, int spanH, int rowWords, int cols,
                           int rows, int cellW, int cellH, int xStep, int yStep, uint8_t* out) {
  // Sample offsets (dx, dy) of the eight variants; the last counts white instead of ink.
  const int shifts[8][2] = {{0, 0},
                            {-(spanW / 16), spanH / 16},
                            {-(spanW / 16), -(spanH / 16)},
                            {0, spanH / 8},
                            {0, -(spanH / 8)},
                            {0, -(spanH / 8)},
                            {0, -(spanH / 8)},
                            {0, -(spanH / 8)}};
  const int cellBytes = cols * rows / 2;
  const int stride = (rowWords + 1) * 4;
  uint8_t head[8];
  // The caller puts the descriptor in the first 8 bytes of `out`. It is saved because every
  // record, the first included, is written from it. `out` must hold eight records, 8 * 40 = 320
  // bytes for an 8 by 8 grid.
  std::memcpy(head, out, 8);
  const bool inTable = spanW >= 1 && spanW <= 255 && spanH >= 1 && spanH <= 255 && xStep >= 1 &&
                       yStep >= 1;
  const uint8_t* table = ScaleFactorTable();
  for (int v = 0; v < 8; ++v) {
    uint8_t* record = out + v * (8 + cellBytes);
    std::memcpy(record, head, 8);
    uint8_t* cells = record + 8;
    std::memset(cells, 0, size_t(cellBytes));
    if (!inTable) continue;
    const uint8_t* tx = T64(table, spanW);
    const uint8_t* ty = T64(table, spanH);
    for (int k = 0; k < cols * rows; ++k) {
      const int count = CountCell(bitmap, stride, 0, 0, tx, ty, k % cols, k / cols,
                                  {cellW, cellH, xStep, yStep}, shifts[v][0], shifts[v][1], spanW,
                                  spanH, v == 7);
      cells[k / 2] |= uint8_t(k & 1 ? count << 4 : count);
    }
  }
}

// `outside` is the answer beyond the edges, so each caller chooses whether the surroundings count
// as ink or paper. Here the row width is in bytes, not words less one.
int pixat(const uint8_t* bitmap, int rowBytes, int x, int y, int width, int height, int outside) {
  if (x < 0 || y < 0 || x >= width || y >= height) return outside;
  return (bitmap[long(y) * rowBytes + (x >> 3)] >> (x & 7)) & 1;
}

namespace {

// Clears the scratch image, sets each of its pixels from `source(x, y)` and swaps the handles.
template <typename Source>
void Distort(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height,
             Source source) {
  // Pixels are only ever set below, so old ink in the scratch image would show through without
  // this.
  std::memset(*scratch, 0, size_t(rowBytes) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (source(x, y)) (*scratch)[long(y) * rowBytes + (x >> 3)] |= uint8_t(1u << (x & 7));
  // The result is now in `*image` and the former picture in `*scratch`. Pointers copied from the
  // handles before the call have changed roles.
  std::swap(*image, *scratch);
}

// The horizontal (or vertical) shift of a shear: the fraction of the far edge's distance, a fifth
// of the other side at most.
int ShearShift(int along, int length, int other) {
  // With length 4 and other side 40, position 0 shifts by 3/4 * 40 / 5 = 6 and position 3 by 0, so
  // the far edge stays where it is.
  return int((double(length - 1 - along) / length) * other / 5);
}

}  // namespace

// A pixel also takes ink from its left and upper neighbours, so strokes grow by one pixel to the
// right and down.
void ThickenImage(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height) {
  const uint8_t* in = *image;
  Distort(image, scratch, rowBytes, width, height, [&](int x, int y) {
    return pixat(in, rowBytes, x, y, width, height, 0) ||
           (x > 0 && pixat(in, rowBytes, x - 1, y, width, height, 0)) ||
           (y > 0 && pixat(in, rowBytes, x, y - 1, width, height, 0));
  });
}

// Ink stays only where the pixels to the right and below are ink too. Counting the outside as ink
// keeps strokes along the right and bottom edges from being worn away.
void ThinImage(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height) {
  const uint8_t* in = *image;
  Distort(image, scratch, rowBytes, width, height, [&](int x, int y) {
    return pixat(in, rowBytes, x, y, width, height, 1) &&
           pixat(in, rowBytes, x + 1, y, width, height, 1) &&
           pixat(in, rowBytes, x, y + 1, width, height, 1);
  });
}

// Each pixel is fetched from further left, so the picture moves right, most in the top row and not
// at all in the bottom one.
void ShearRight(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height) {
  const uint8_t* in = *image;
  Distort(image, scratch, rowBytes, width, height, [&](int x, int y) {
    return pixat(in, rowBytes, x - ShearShift(y, height, width), y, width, height, 0);
  });
}

// Fetching from a lower row raises the left columns, while the right edge stays in place.
void ShearDown(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height) {
  const uint8_t* in = *image;
  Distort(image, scratch, rowBytes, width, height, [&](int x, int y) {
    return pixat(in, rowBytes, x, y + ShearShift(x, width, height), width, height, 0);
  });
}

// The opposite sign lowers the left columns instead; again the right edge does not move.
void ShearUp(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height) {
  const uint8_t* in = *image;
  Distort(image, scratch, rowBytes, width, height, [&](int x, int y) {
    return pixat(in, rowBytes, x, y - ShearShift(x, width, height), width, height, 0);
  });
}

void DisplaceRightUp(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height) {
  const uint8_t* in = *image;
  Distort(image, scratch, rowBytes, width, height, [&](int x, int y) {
    return pixat(in, rowBytes, x - width / 8, y + height / 8, width, height, 0);
  });
}

void DisplaceRightDown(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height) {
  const uint8_t* in = *image;
  Distort(image, scratch, rowBytes, width, height, [&](int x, int y) {
    return pixat(in, rowBytes, x - width / 8, y - height / 8, width, height, 0);
  });
}

// Shrinks the picture to four fifths about its middle. At width 40, column 4 reads column 0 and
// column 35 reads column 38, while columns 0 and 36 read outside and stay white.
void CompressHorz(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height) {
  const uint8_t* in = *image;
  Distort(image, scratch, rowBytes, width, height, [&](int x, int y) {
    return pixat(in, rowBytes, (-width) / 8 + (10 * x) / 8, y, width, height, 0);
  });
}

// Stretches the middle three quarters over the full width: at width 40 the columns read run from 5
// to 34, and the outer eighths are lost.
void ExpandHorz(uint8_t** image, uint8_t** scratch, int rowBytes, int width, int height) {
  const uint8_t* in = *image;
  Distort(image, scratch, rowBytes, width, height, [&](int x, int y) {
    return pixat(in, rowBytes, width / 8 + (6 * x) / 8, y, width, height, 0);
  });
}

// Passing the result back as `pos` walks through the words: "ab  cd" gives "ab" and 2, then "cd"
// and 6, then -1. `dst` must have room for the longest word and its end mark.
int GetSection(char* dst, const char* src, int pos) {
  while (src[pos] == ' ' || src[pos] == '\t') ++pos;
  if (src[pos] == 0) {
    dst[0] = 0;
    return -1;
  }
  int n = 0;
  while (src[pos] != 0 && src[pos] != ' ' && src[pos] != '\t') dst[n++] = src[pos++];
  dst[n] = 0;
  return pos;
}

// The result is the number of separators found: "a" gives 0, "a:b" gives 1 and "a:b-c" or "a:b/c"
// gives 2. Only the first dash or slash after the colon splits, so "a:1-2-3" leaves "2-3" in
// `third`.
int SplitSection(const char* src, char* first, char* second, char* third) {
  first[0] = second[0] = third[0] = 0;
  int i = 0, n = 0;
  while (src[i] != 0 && src[i] != ':' && src[i] != ' ') first[n++] = src[i++];
  first[n] = 0;
  if (src[i] != ':') return 0;
  ++i;
  n = 0;
  while (src[i] != 0 && src[i] != '-' && src[i] != '/' && src[i] != ' ') second[n++] = src[i++];
  second[n] = 0;
  if (src[i] != '-' && src[i] != '/') return 1;
  ++i;
  n = 0;
  while (src[i] != 0 && src[i] != ' ') third[n++] = src[i++];
  third[n] = 0;
  return 2;
}
