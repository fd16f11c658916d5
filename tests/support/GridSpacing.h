// Test support: the period of a scanned grid (the SANE test backend's "Grid" picture) along one
// row of a 1-bit image whose leftmost pixel is the top bit of each byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace scantest {

// Changes of ink closer than 10 pixels form one line (the last of them stands for it); the mean
// distance between lines is taken over the squares cut by neither edge of the page. 0 when fewer
// than four lines cross the row.
inline double GridSpacing(const uint8_t* data, int rowBytes, int width, int y) {
  std::vector<int> lines;
  auto ink = [&](int x) { return (data[size_t(y) * size_t(rowBytes) + size_t(x / 8)] >> (7 - x % 8)) & 1; };
  for (int x = 1; x < width; ++x) {
    if (ink(x) == ink(x - 1)) continue;
    if (!lines.empty() && x - lines.back() < 10)
      lines.back() = x;
    else
      lines.push_back(x);
  }
  if (lines.size() < 4) return 0;
  return double(lines[lines.size() - 2] - lines[1]) / double(lines.size() - 3);
}

}  // namespace scantest
