#include "reading/SymbolTemplates.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<uint8_t, kScaleFactorBytes> MakeScaleFactors() {
  std::array<uint8_t, kScaleFactorBytes> t{};
  for (int s = 0; s < 256; ++s) {
    for (int k = 0; k < 64; ++k) t[s * 64 + k] = uint8_t(k * s / 64);
    for (int k = 0; k < 32; ++k) t[16384 + s * 32 + k] = uint8_t(k * s / 32);
  }
  return t;
}

constexpr std::array<uint8_t, kScaleFactorBytes> kScaleFactors = MakeScaleFactors();

const uint8_t* T64(const uint8_t* table, int span) { return table + span * 64; }
const uint8_t* T32(const uint8_t* table, int span) { return table + 16384 + span * 32; }

bool InkAt(const char* bitmap, int stride, int x, int y) {
  const auto* b = reinterpret_cast<const uint8_t*>(bitmap);
  return (b[long(y) * stride + (x >> 3)] >> (x & 7)) & 1;
}

// Eight cells a row, each counting 4 columns by 4 rows of sample points. Columns come from the
// 32-entry row of the span's width; rows from `rowOffsets`, four per cell row.
void FastGrid(const char* bitmap, int x0, int y0, const uint8_t* rowOffsets, int gridRows,
              uint8_t* cells) {
  const int stride = (Cwidth + 1) * 4;
  const uint8_t* cols = T32(Cscfactors, Cswidth);
  for (int row = 0; row < gridRows; ++row) {
    uint32_t word = 0;
    for (int col = 0; col < 8; ++col) {
      unsigned count = 0;
      for (int j = 0; j < 4 && count < 15; ++j) {
        const int y = y0 + rowOffsets[4 * row + j];
        for (int i = 0; i < 4 && count < 15; ++i)
          count += InkAt(bitmap, stride, x0 + cols[4 * col + i], y);
      }
      word |= count << (4 * col);
    }
    for (int b = 0; b < 4; ++b) cells[4 * row + b] = uint8_t(word >> (8 * b));
  }
}

}  // namespace

const uint8_t* ScaleFactorTable() { return kScaleFactors.data(); }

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
  uint8_t* cells = grid + 2;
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
  for (int k = 0; k < cols * rows; ++k) {
    const int col = k % cols, row = k / cols;
    int count = 0;
    for (int ky = cellH * row; ky < cellH * (row + 1) && ky < 64; ky += yStep)
      for (int kx = cellW * col; kx < cellW * (col + 1) && kx < 64; kx += xStep)
        count += InkAt(bitmap, stride, x0 + tx[kx], y0 + ty[ky]);
    if (count > 15) count = 15;
    cells[k / 2] |= uint8_t(k & 1 ? count << 4 : count);
  }
}
