#include "reading/ShapeComparison.h"

#include <algorithm>
#include <cstdlib>

#include "records/PageRecord.h"
#include "reading/SymbolTemplates.h"

namespace {

// The page as far as both the scanned size and the bitmap's rows reach.
int PageWidth(int rowWords) {
  return std::min<int>(readScan.imageInfo.width, (rowWords + 1) * 32);
}
int PageHeight() { return readScan.imageInfo.height; }

bool InkAt(const char* bitmap, int rowWords, int x, int y) {
  const auto* b = reinterpret_cast<const uint8_t*>(bitmap);
  return (b[long(y) * (rowWords + 1) * 4 + (x >> 3)] >> (x & 7)) & 1;
}

int Cell(const uint8_t* grid, int k) {
  const uint8_t b = grid[2 + k / 2];
  return k & 1 ? b >> 4 : b & 15;
}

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
  return height > 0 ? best * 100 / height : 0;
}

}  // namespace

int MCShapeSimilarityFS(const uint8_t* sample, const uint8_t* templateGrid) {
  const int p = templateGrid[0] >> 4;
  constexpr int kFull = 960;  // 64 cells x 15
  int n1 = kFull, m1 = kFull, m2 = kFull;
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) {
      const int k = row * 8 + col;
      const int t = Cell(templateGrid, k), s = Cell(sample, k);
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
    if ((n1 - m1) + (kFull - m2) > 267) return 0;
  }
  if (n1 == 0) return 0;
  return ((100 - p) * m1 / n1 + (100 - p) * m2 / kFull) / 2 + 4;
}

int ShapeSimilarityMultipleFS(const uint8_t* sample, const uint8_t* record, int good,
                              int minimum) {
  int best = 0;
  const bool firstOnly = (record[3] & 8) != 0;
  for (int i = 0; i < NumVariations; ++i) {
    const int score = MCShapeSimilarityFS(sample, record + i * kRecord8x8Bytes + 6);
    best = std::max(best, score);
    if (i == 0 && (score < minimum || firstOnly)) break;
    if (score >= good) break;
  }
  return best;
}

int verticalLines(const char* bitmap, int rowWords, int x0, int y0, int width, int height,
                  int* offset) {
  return ColumnProbe(bitmap, rowWords, x0, y0, width, height, offset, false);
}

int verticalLinesW(const char* bitmap, int rowWords, int x0, int y0, int width, int height,
                   int* offset) {
  return ColumnProbe(bitmap, rowWords, x0, y0, width, height, offset, true);
}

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
