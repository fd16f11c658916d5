// Small page images for the engine's image tests, drawn as text: '#' is black, anything else
// white. Rows are packed the way the application hands its bitmap over (rows of whole 32-bit
// words, the leftmost pixel of each byte in its least significant bit).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Code/Vendrel/bitstrea.h"
#include "Code/Vendrel/heapmem.h"
#include "Code/Vendrel/lnheadpt.h"
#include "Code/Vendrel/merger.h"
#include "Code/Vendrel/mergerec.h"
#include "Code/Vendrel/onebpp.h"
#include "Code/Vendrel/sheapmem.h"
#include "Code/Vendrel/vertsegs.h"

namespace enginepages {

struct bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;

  bitmap(int w, int h) : width(w), height(h), bytes(static_cast<std::size_t>(h) * rowbytes(), 0) {}
  int rowbytes() const { return (width + 31) / 32 * 4; }
  void set(int r, int c, bool black = true) {
    std::uint8_t& b = bytes[static_cast<std::size_t>(r) * rowbytes() + c / 8];
    if (black)
      b = static_cast<std::uint8_t>(b | (1u << (c % 8)));
    else
      b = static_cast<std::uint8_t>(b & ~(1u << (c % 8)));
  }
  void fill(int r0, int c0, int r1, int c1) {
    for (int r = r0; r < r1; ++r)
      for (int c = c0; c < c1; ++c) set(r, c);
  }
};

// A bitmap from rows of text, all of the same length.
inline bitmap frompicture(const std::vector<std::string>& rows) {
  bitmap b(static_cast<int>(rows.at(0).size()), static_cast<int>(rows.size()));
  for (int r = 0; r < b.height; ++r)
    for (int c = 0; c < b.width; ++c)
      if (rows[r][c] == '#') b.set(r, c);
  return b;
}

// The page image's pixels as text.
inline std::vector<std::string> pagepicture() {
  std::vector<std::string> rows;
  for (int r = 0; r < onebpp_getheight(); ++r) {
    std::string s;
    for (int c = 0; c < onebpp_getwidth(); ++c) s += onebpp_getpixel(r, c) ? '#' : '.';
    rows.push_back(s);
  }
  return rows;
}

// Frees everything the image, run, index and merger modules hold, so each case starts clean.
inline void tidyengine() {
  lnheadpt_tidyup();
  merger_tidyup();
  mergerec_tidyup();
  onebpp_tidyup();
  vertsegs_tidyup();
}

}  // namespace enginepages
