// Test support: small 1-bit page images as the reading task keeps them (a set bit is ink, bit 0
// of each byte the leftmost of its 8 pixels, rows padded to whole 32-bit words), with the shapes
// of printed music drawn into them: heads, stems, beams and beam stubs at an angle, flags and
// barlines.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "records/PageRecord.h"

namespace raster {

class Raster1 {
 public:
  Raster1(int width, int height)
      : width_(width), height_(height), words_((width + 31) / 32),
        bytes_(size_t(words_) * 4 * size_t(height), 0) {}

  int width() const { return width_; }
  int height() const { return height_; }
  // The row length as the reading code passes it: 32-bit words minus one.
  int widthWordsMinus1() const { return words_ - 1; }
  int rowBytes() const { return words_ * 4; }
  char* data() { return reinterpret_cast<char*>(bytes_.data()); }

  // Gives the page being read this image's size.
  void install() const {
    readScan.imageInfo.width = width_;
    readScan.imageInfo.height = height_;
  }

  void set(int x, int y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    bytes_[size_t(y) * size_t(rowBytes()) + size_t(x / 8)] |= uint8_t(1u << (x % 8));
  }
  bool ink(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    return (bytes_[size_t(y) * size_t(rowBytes()) + size_t(x / 8)] >> (x % 8)) & 1;
  }
  // Every pixel of the box, edges included.
  void fill(int x0, int y0, int x1, int y1) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
      for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) set(x, y);
  }
  // A filled head in the box.
  void head(int left, int top, int right, int bottom) {
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const double rx = (right - left) / 2.0 + 0.5, ry = (bottom - top) / 2.0 + 0.5;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        if (dx * dx + dy * dy <= 1.0) set(x, y);
      }
  }
  // A stem `width` pixels wide whose rightmost column is x.
  void stem(int x, int y0, int y1, int width = 2) { fill(x - width + 1, y0, x, y1); }
  // A band `thick` rows thick starting at (x0, y0) and running to column x1 at `degrees` (a
  // positive angle runs downward as x moves away from x0, on either side).
  void slanted(int x0, int y0, int x1, double degrees, int thick) {
    const double t = std::tan(degrees * 3.141592654 / 180);
    const int step = x1 >= x0 ? 1 : -1;
    for (int x = x0;; x += step) {
      const int y = y0 + int(std::lround(std::abs(x - x0) * t));
      fill(x, y, x, y + thick - 1);
      if (x == x1) break;
    }
  }
  // Horizontal stave lines.
  void staveLines(int left, int top, int right, int gap, int lines = 5, int thickness = 2) {
    for (int i = 0; i < lines; ++i) fill(left, top + i * gap, right, top + i * gap + thickness - 1);
  }

  // A straight stroke from (x0, y0) to (x1, y1), `thick` rows thick, as the lines of a wedge.
  void line(int x0, int y0, int x1, int y1, int thick = 2) {
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
      const int x = x0 + (steps ? (x1 - x0) * i / steps : 0);
      const int y = y0 + (steps ? (y1 - y0) * i / steps : 0);
      fill(x, y, x, y + thick - 1);
    }
  }
  // A curved stroke from (x0, y0) to (x1, y1) whose middle lies `sag` rows below the chord
  // (negative: above it), as a slur or tie: a parabola `thick` rows thick.
  void arc(int x0, int y0, int x1, int y1, int sag, int thick = 2) {
    for (int x = x0; x <= x1; ++x) {
      const double t = double(x - x0) / std::max(1, x1 - x0);
      const int y = int(std::lround(y0 + (y1 - y0) * t + 4.0 * sag * t * (1 - t)));
      fill(x, y, x, y + thick - 1);
    }
  }
  // A round dot of radius r centred at (cx, cy).
  void dot(int cx, int cy, int r) {
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) set(x, y);
  }

 private:
  int width_, height_, words_;
  std::vector<uint8_t> bytes_;
};

}  // namespace raster
