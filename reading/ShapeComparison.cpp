/*
 * Compares small grids of 4-bit ink cells with symbol templates, and measures or reshapes the page
 * bitmap for the same purpose. The comparisons start from full-ink totals and let a cell rule
 * subtract each mismatch, so a score is the percentage left, less a deduction held in the template
 * header. The multiple forms run one comparison over the variants of a record and keep the best
 * score. The bitmap functions share one pixel layout and clip to the size in readScan, except the
 * thinning function, which needs a box lying inside the bitmap.
 */
#include "reading/ShapeComparison.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/Mem.h"
#include "platform/Msgs.h"

#include "records/PageRecord.h"
#include "reading/SymbolTemplates.h"

namespace {

// The page as far as both the scanned size and the bitmap's rows reach.
int PageWidth(int rowWords) {
  // rowWords is the number of 32-bit words in a row less one, so a value of 2 means rows of 96
  // pixels.
  return std::min<int>(readScan.imageInfo.width, (rowWords + 1) * 32);
}
int PageHeight() { return readScan.imageInfo.height; }

// The lowest bit of a byte is its leftmost pixel. With rowWords 2 a row has 12 bytes, so x 13, y 5
// is bit 5 of byte 61. Nothing is range-checked here, so callers must clip first.
bool InkAt(const char* bitmap, int rowWords, int x, int y) {
  const auto* b = reinterpret_cast<const uint8_t*>(bitmap);
  return (b[long(y) * (rowWords + 1) * 4 + (x >> 3)] >> (x & 7)) & 1;
}

// Cells follow a two-byte header, two to a byte with the even-numbered cell in the low half.
int Cell(const uint8_t* grid, int k) {
  const uint8_t b = grid[2 + k / 2];
  return k & 1 ? b >> 4 : b & 15;
}

// Finds the column with the most ink, or the most blank pixels when `white` is set. Equal counts
// keep the leftmost column, and the offset is relative to x0 even when x0 lies off the page.
int ColumnProbe(const char* bitmap, int rowWords, int x0, int y0, int width, int height,
                int* offset, bool white) {
  const int pw = PageWidth(rowWords), ph = PageHeight();
  int best = 0, bestOffset = 0;
  for (int x = x0; x < x0 + width; ++x) {
    if (x < 0 || x >= pw) continue;
    int count = 0;
    for (int y = std::max(y0, 0); y < std::min(y0 + height, ph); ++y)
      if (InkAt(bitmap, rowWords, x, y) != white) ++count;
    if (count > best) {
      best = count;
      bestOffset = x - x0;
    }
  }
  if (offset) *offset = bestOffset;
  // The percentage is of the requested height, not the clipped one. For height 40 with 10 rows
  // above the page, a column inked all the way down the rest gives 75.
  return height > 0 ? best * 100 / height : 0;
}

// The big-symbol cell rule on one cell.
void BigSymbolCell(int t, int s, int& n1, int& m1, int& m2) {
  // Where the template is blank the cell leaves both n1 and m1, so m1 / n1 rates only the cells
  // the template inks. Stray sample ink there counts against m2 alone. With both inked, t 12 and s
  // 4 differ by 8, which costs m2 8 and m1 nothing.
  if (t == 0) {
    n1 -= 15;
    m1 -= 15;
    if (s > 2) m2 -= s;
  } else if (s == 0) {
    if (t >= 3) m2 -= t;
    if (t > 4) m1 -= t;
  } else {
    const int d = std::abs(t - s);
    if (d >= 7) m2 -= d;
    if (d >= 9) m1 -= d;
  }
}

// The flat-symbol cell rule on one cell.
void FlatSymbolCell(int t, int s, int& n1, int& m1, int& m2) {
  // Stricter than the big-symbol rule: a template cell of 3 with no sample ink costs both m1 and
  // m2 here, but only m2 there.
  if (t == 0) {
    n1 -= 15;
    m1 -= 15;
    if (s > 1) m2 -= s;
  } else if (s == 0) {
    if (t > 1) {
      m1 -= t;
      m2 -= t;
    }
  } else {
    const int d = std::abs(t - s);
    if (d > 6) {
      m1 -= d;
      m2 -= d;
    }
  }
}

// Tries the variants of a record in order, each grid starting 6 bytes into its variant. The search
// ends at the first score reaching `good`, so a later variant could have scored higher. A first
// score below `minimum` ends it too, but is still returned.
template <typename Score>
int BestVariant(const uint8_t* sample, const uint8_t* record, int recordBytes, int good,
                int minimum, Score score) {
  int best = 0;
  // Read from the first variant only, this bit limits the whole record to that variant.
  const bool firstOnly = (record[3] & 8) != 0;
  for (int i = 0; i < NumVariations; ++i) {
    const int s = score(sample, record + i * recordBytes + 6);
    best = std::max(best, s);
    if (i == 0 && (s < minimum || firstOnly)) break;
    if (s >= good) break;
  }
  return best;
}

}  // namespace

int MCShapeSimilarityBS(const uint8_t* sample, const uint8_t* templateGrid) {
  const int header = templateGrid[0];
  // The header's high half is the percentage taken off the score. Its low half names columns to
  // leave out: bit 3 the leftmost, bits 0 to 2 how many at the right.
  const int p = header >> 4, right = header & 7;
  const bool skipLeft = (header & 8) != 0;
  constexpr int kFull = 1440;  // 12 compared rows x 8 cells x 15
  int n1 = kFull, m1 = kFull, m2 = kFull, n2 = kFull;
  for (int row = 1; row < 15; ++row) {
    // The outer rows 0 and 15 and the middle rows 7 and 8 are not compared, which leaves the 12
    // rows that kFull counts.
    if (row == 7 || row == 8) continue;
    for (int col = 0; col < 8; ++col) {
      if ((col == 0 && skipLeft) || col >= 8 - right) {
        // All four totals drop together, so a left-out column changes neither the ratios nor the
        // loss tested after each row.
        n1 -= 15;
        m1 -= 15;
        m2 -= 15;
        n2 -= 15;
        continue;
      }
      const int k = row * 8 + col;
      BigSymbolCell(Cell(templateGrid, k), Cell(sample, k), n1, m1, m2);
    }
    // Losses only grow, so a sample that has already lost more than 287 is given up early with
    // score 0.
    if ((n1 - m1) + (n2 - m2) > 287) return 0;
  }
  // n1 is 0 when the template has no ink in the compared cells, n2 when the header leaves out all
  // eight columns.
  if (n1 == 0 || n2 == 0) return 0;
  // With p 4, n1 600, m1 540, n2 1440 and m2 1340, the parts are 86 and 89 and the score is 87.
  return ((100 - p) * m1 / n1 + (100 - p) * m2 / n2) / 2;
}

int ShapeSimilarityMultipleBS(const uint8_t* sample, const uint8_t* record, int good,
                              int minimum) {
  return BestVariant(sample, record, kRecord8x16Bytes, good, minimum, MCShapeSimilarityBS);
}

// Works for grids of other sizes, comparing all rows and never giving up early, so its score can
// differ from the 8 x 16 form's.
int ShapeSimilarityBS(const uint8_t* sample, const uint8_t* templateGrid, int cols, int rows) {
  const int header = templateGrid[0];
  const int p = header >> 4;
  // The header counts in eighths of the width. With 16 columns, bit 3 set and a right count of 2,
  // columns 2 to 11 are compared.
  const int leftEnd = ((header >> 3) & 1) * cols / 8;
  const int rightStart = cols - (header & 7) * cols / 8;
  const int full = cols * rows * 15;
  int n1 = full, m1 = full, m2 = full, n2 = full;
  for (int k = 0; k < cols * rows; ++k) {
    const int col = k % cols;
    if (col < leftEnd || col >= rightStart) {
      n1 -= 15;
      m1 -= 15;
      m2 -= 15;
      n2 -= 15;
      continue;
    }
    BigSymbolCell(Cell(templateGrid, k), Cell(sample, k), n1, m1, m2);
  }
  if (n1 == 0 || n2 == 0) return 0;
  return ((100 - p) * m1 / n1 + (100 - p) * m2 / n2) / 2;
}

// The flat-symbol rule leaves no columns out, so m2 is measured against the full grid.
int ShapeSimilarityFS(const uint8_t* sample, const uint8_t* templateGrid, int cols, int rows) {
  const int p = templateGrid[0] >> 4;
  const int full = cols * rows * 15;
  int n1 = full, m1 = full, m2 = full;
  for (int k = 0; k < cols * rows; ++k)
    FlatSymbolCell(Cell(templateGrid, k), Cell(sample, k), n1, m1, m2);
  if (n1 == 0 || full == 0) return 0;
  return ((100 - p) * m1 / n1 + (100 - p) * m2 / full) / 2;
}

int MCShapeSimilarityFS(const uint8_t* sample, const uint8_t* templateGrid) {
  const int p = templateGrid[0] >> 4;
  constexpr int kFull = 960;  // 64 cells x 15
  int n1 = kFull, m1 = kFull, m2 = kFull;
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) {
      const int k = row * 8 + col;
      FlatSymbolCell(Cell(templateGrid, k), Cell(sample, k), n1, m1, m2);
    }
    if ((n1 - m1) + (kFull - m2) > 267) return 0;
  }
  if (n1 == 0) return 0;
  // The added 4 lets an exact match with no deduction score 104, so `good` and `minimum` must be
  // chosen on that scale.
  return ((100 - p) * m1 / n1 + (100 - p) * m2 / kFull) / 2 + 4;
}

int ShapeSimilarityMultipleFS(const uint8_t* sample, const uint8_t* record, int good,
                              int minimum) {
  return BestVariant(sample, record, kRecord8x8Bytes, good, minimum, MCShapeSimilarityFS);
}

int verticalLines(const char* bitmap, int rowWords, int x0, int y0, int width, int height,
                  int* offset) {
  return ColumnProbe(bitmap, rowWords, x0, y0, width, height, offset, false);
}

int verticalLinesW(const char* bitmap, int rowWords, int x0, int y0, int width, int height,
                   int* offset) {
  return ColumnProbe(bitmap, rowWords, x0, y0, width, height, offset, true);
}

// The corners are inclusive. Columns are trimmed first, and rows are then tested only across the
// narrowed columns. A box without ink shrinks to its bottom right pixel, so the result alone does
// not show that ink was found.
void getSearchBoundary(const char* bitmap, int rowWords, int* x0, int* y0, int* x1, int* y1,
                       const stave*, int) {
  const int pw = PageWidth(rowWords), ph = PageHeight();
  if (pw < 1 || ph < 1) return;
  *x0 = std::clamp(*x0, 0, pw - 1);
  *x1 = std::clamp(*x1, 0, pw - 1);
  *y0 = std::clamp(*y0, 0, ph - 1);
  *y1 = std::clamp(*y1, 0, ph - 1);
  auto columnInk = [&](int x) {
    for (int y = *y0; y <= *y1; ++y)
      if (InkAt(bitmap, rowWords, x, y)) return true;
    return false;
  };
  auto rowInk = [&](int y) {
    for (int x = *x0; x <= *x1; ++x)
      if (InkAt(bitmap, rowWords, x, y)) return true;
    return false;
  };
  while (*x0 < *x1 && !columnInk(*x0)) ++*x0;
  while (*x0 < *x1 && !columnInk(*x1)) --*x1;
  while (*y0 < *y1 && !rowInk(*y0)) ++*y0;
  while (*y0 < *y1 && !rowInk(*y1)) --*y1;
}

// --- Development measures ------------------------------------------------------------------

namespace {

// The sum over the grid's bytes (cells from grid + 2) of what `cost` says each byte costs, as a
// percentage left of the grid's full ink.
template <typename Cost>
int GridMeasure(const uint8_t* grid, int cols, int rows, Cost cost) {
  const int n = cols * rows, total = n * 15;
  if (total == 0) return 0;
  int lost = 0;
  for (int b = 0; b < n / 2; ++b) lost += cost(grid[2 + b]);
  return (total - lost) * 100 / total;
}

}  // namespace

// The low cell of each byte is measured and counts double. If all low cells are 12, each byte
// loses 6 of 30 and the result is 80; the white measure gives 20.
int ShapeSimilarityBlack(const uint8_t* grid, int cols, int rows) {
  return GridMeasure(grid, cols, rows, [](int b) { return 2 * (15 - (b & 15)); });
}

int ShapeSimilarityWhite(const uint8_t* grid, int cols, int rows) {
  return GridMeasure(grid, cols, rows, [](int b) { return 2 * (b & 15); });
}

// A cell within `tolerance` of full ink costs nothing; with tolerance 3, a low cell of 10 costs 4.
int ShapeSimilarityBlack2(const uint8_t* grid, int cols, int rows, int tolerance) {
  return GridMeasure(grid, cols, rows,
                     [&](int b) { return std::max(0, 2 * (15 - (b & 15) - tolerance)); });
}

int ShapeSimilarityWhite2(const uint8_t* grid, int cols, int rows, int tolerance) {
  return GridMeasure(grid, cols, rows, [&](int b) {
    return std::max(0, (b & 15) - tolerance) + std::max(0, (15 - tolerance) & b);
  });
}

// Lays the first shape over the second where the mask has ink, keeping the darker cell. The second
// shape's cells start at byte 6, those of the others at byte 2. Returns the last byte written, or
// out + 1 for an empty grid.
uint8_t* SuperimposeShapes(const uint8_t* first, const uint8_t* second, const uint8_t* mask,
                           uint8_t* out, int cols, int rows) {
  out[0] = second[0];
  out[1] = second[1];
  uint8_t* last = out + 1;
  for (int k = 0; k < cols * rows; ++k) {
    const uint8_t sb = second[6 + k / 2];
    int cell = k & 1 ? sb >> 4 : sb & 15;
    if (Cell(mask, k) != 0) cell = std::max(cell, Cell(first, k));
    uint8_t& o = out[2 + k / 2];
    // The even cell overwrites the whole byte and the odd one then fills its high half, so `out`
    // needs no clearing. It must not share storage with `first` or `mask`, whose odd cell would be
    // wiped before it is read.
    o = k & 1 ? uint8_t((o & 15) | cell << 4) : uint8_t(cell);
    last = &o;
  }
  return last;
}

// Rates how little ink lies outside the mask: 96 units outside in a 64-cell grid take 10 from 100
// and give 90. `half` covers the first half of the cells, and the return value is the ink under
// the mask in the whole grid.
int lineValue(const uint8_t* grid, const uint8_t* mask, int cols, int rows, int* half, int* whole) {
  const int n = cols * rows;
  auto measure = [&](int cells, int* under) {
    int all = 0;
    *under = 0;
    for (int k = 0; k < cells; ++k) {
      all += Cell(grid, k);
      if (Cell(mask, k) != 0) *under += Cell(grid, k);
    }
    return cells == 0 ? 0 : 100 - (all - *under) * 100 / (cells * 15);
  };
  int under = 0, halfUnder = 0;
  *half = measure(n / 2, &halfUnder);
  *whole = measure(n, &under);
  return under;
}

// Thins the strokes in the box to lines by peeling off border pixels until a pass removes none. x1
// and y1 are exclusive. If either buffer cannot be had, the bitmap stays as it was.
void NormaliseStrokeWidth(char* bitmap, int rowWords, int x0, int y0, int x1, int y1) {
  const int w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0) return;
  // Per 8-neighbour pattern (bit 0 east, then anticlockwise): the crossing number and whether the
  // pixel may go.
  uint8_t crossing[256], removable[256];
  for (int p = 0; p < 256; ++p) {
    auto at = [&](int i) { return (p >> (i & 7)) & 1; };
    int c = 0, inked = 0;
    for (int k = 0; k < 4; ++k)
      if (!at(2 * k) && (at(2 * k + 1) || at(2 * k + 2))) ++c;
    for (int i = 0; i < 8; ++i) inked += at(i);
    crossing[p] = uint8_t(c);
    // At least two inked neighbours are required so that line ends stay, and a blank side so that
    // only border pixels go. A crossing number of 1 keeps strokes joined: a pixel with ink only
    // east and west has 2 and stays.
    removable[p] = inked >= 2 && !(at(0) && at(2) && at(4) && at(6)) && c == 1;
  }
  uint8_t* work = nullptr;
  uint8_t* marks = nullptr;
  const long area = long(w) * h;
  if (!Mem_Alloc2(reinterpret_cast<void**>(&work), area, 446, 0)) return;
  if (!Mem_Alloc2(reinterpret_cast<void**>(&marks), area, 446, 0)) {
    Mem_Free(reinterpret_cast<void**>(&work));
    return;
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) work[long(y) * w + x] = InkAt(bitmap, rowWords, x0 + x, y0 + y);
  const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  const int dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
  auto get = [&](const uint8_t* img, int x, int y) {
    // Pixels outside the box read as blank, so a stroke crossing its edge is thinned as if it
    // ended there.
    return x >= 0 && y >= 0 && x < w && y < h ? img[long(y) * w + x] : 0;
  };
  auto pattern = [&](int x, int y) {
    int p = 0;
    for (int i = 0; i < 8; ++i) p |= get(work, x + dx[i], y + dy[i]) << i;
    return p;
  };
  for (bool marked = true; marked;) {
    marked = false;
    std::memset(marks, 0, size_t(area));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (!work[long(y) * w + x]) continue;
        const int p = pattern(x, y);
        if (!removable[p]) continue;
        // Keeps the pixel when taking a marked north or west neighbour away as well would change
        // its connectivity, or when all its ink neighbours are going already.
        if (get(marks, x, y - 1) && crossing[p & ~4] != crossing[p]) continue;
        // In an upright stroke two pixels wide, the left pixel is marked first. Without it the
        // right pixel's crossing number rises from 1 to 2, so the right one stays; otherwise both
        // would go in one pass.
        if (get(marks, x - 1, y) && crossing[p & ~16] != crossing[p]) continue;
        // In a lone 2 x 2 block the first three pixels get marked, and this test keeps the fourth
        // so that the block does not vanish.
        bool allMarked = true;
        for (int i = 0; i < 8; ++i)
          if (((p >> i) & 1) && !get(marks, x + dx[i], y + dy[i])) allMarked = false;
        if (allMarked) continue;
        marks[long(y) * w + x] = 1;
        marked = true;
      }
    // Marked pixels are cleared only after the scan, so each pattern in a pass is taken from the
    // same image.
    for (long i = 0; i < area; ++i)
      if (marks[i]) work[i] = 0;
  }
  auto* bytes = reinterpret_cast<uint8_t*>(bitmap);
  const long stride = long(rowWords + 1) * 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Only bits inside the box change; pixels sharing a byte with its edge keep their value.
      uint8_t& b = bytes[long(y0 + y) * stride + ((x0 + x) >> 3)];
      const uint8_t bit = uint8_t(1u << ((x0 + x) & 7));
      b = work[long(y) * w + x] ? uint8_t(b | bit) : uint8_t(b & ~bit);
    }
  Mem_Free(reinterpret_cast<void**>(&work));
  Mem_Free(reinterpret_cast<void**>(&marks));
}
