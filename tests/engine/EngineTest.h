// Shared set-up of the engine suites: a base fixture that starts and ends every case with a tidy
// engine and checks that both heaps hold no more blocks than before it, small page images drawn
// as text, and a check that a statement breaks an engine check.
//
// Page images: '#' is black, anything else white. Rows are packed the way the application hands
// its bitmap over (rows of whole 32-bit words, the leftmost pixel of each byte in its least
// significant bit).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Code/Vendrel/bitstrea.h"
#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/heapmem.h"
#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/lnheadpt.h"
#include "Code/Vendrel/merger.h"
#include "Code/Vendrel/mergerec.h"
#include "Code/Vendrel/onebpp.h"
#include "Code/Vendrel/sheapmem.h"
#include "Code/Vendrel/vertsegs.h"

// Expects the statement to break an engine check (and so to unwind to the guard).
#define EXPECT_BREAKS_CHECK(...) EXPECT_STREQ(environ_guard([&] { __VA_ARGS__; }), environ_insisttag)

namespace enginetest {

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

// Makes the bitmap the engine's page; the tag of the set-up (null on success).
inline errortag setuppage(const bitmap& b, int thicken = 0) {
  return environ_guard([&] { return onebpp_kantelobmpsetup(b.bytes.data(), b.width, b.height, thicken); });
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

// Frees everything the image, run, index and merger modules hold.
inline void tidyengine() {
  lnheadpt_tidyup();
  merger_tidyup();
  mergerec_tidyup();
  onebpp_tidyup();
  vertsegs_tidyup();
}

// Every case starts with a tidy engine and filled maths tables, and ends with the engine tidied
// up, the heaps without ceilings or failure functions, and no block left over in either heap.
class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    tidyengine();
    ASSERT_EQ(intmath_init(), nullptr);
    blocks_ = heapmem_blocksinuse();
    sblocks_ = sheapmem_blocksinuse();
  }
  void TearDown() override {
    tidyengine();
    heapmem_setlimit(0);
    sheapmem_setlimit(0);
    heapmem_registerfailfunction(nullptr);
    sheapmem_registerfailfunction(nullptr);
    EXPECT_EQ(heapmem_blocksinuse(), blocks_);
    EXPECT_EQ(sheapmem_blocksinuse(), sblocks_);
  }

  // The object indices of the points of a type in columns left .. right - 1, rows top .. bottom - 1.
  static std::vector<int> points(int type, int left, int top, int right, int bottom) {
    int* out = nullptr;
    int n = lnheadpt_search(type, left, top, right, bottom, &out);
    std::vector<int> v(out, out + n);
    heapmem_free(&out);
    std::sort(v.begin(), v.end());
    return v;
  }

  // Blocks in use in the engine heap and the plain heap when the case began.
  int blocks_ = 0;
  int sblocks_ = 0;
};

}  // namespace enginetest

// ---- Stave finding: staves drawn into a bitmap, and a fixture that also tidies stave finding ----

#include <cmath>

#include "Code/Vendrel/findstav.h"

namespace enginetest {

// Draws n lines of the given thickness from column left to right - 1; line i starts at row
// top + i * spacing and falls by slope rows per column (rounded).
inline void drawstave(bitmap& b, int top, int left, int right, int n, int spacing, int thickness,
                      double slope = 0) {
  for (int i = 0; i < n; ++i)
    for (int c = left; c < right; ++c) {
      int r0 = top + i * spacing + static_cast<int>(std::lround(slope * (c - left)));
      for (int r = r0; r < r0 + thickness; ++r) b.set(r, c);
    }
}

// Engine cases that run stave finding: the models and the page-wide values go at the end.
class StaveEngineTest : public EngineTest {
 protected:
  void TearDown() override {
    findstav_tidyupmodels();
    findstav_tidyupelements();
    findskew_updateskew(0);
    EngineTest::TearDown();
  }
};

}  // namespace enginetest

// ---- Staves: models placed by hand, and a fixture that also frees what stave finishing,
// ---- the queries and the stave-line eraser hold ----

namespace enginetest {

// Appends a stave-line model of n flat lines to the table: line i at row (top + i x spacing) in
// 1/1024 pixel over columns left ... right - 1, with the page's line thickness and spread. The
// page image must be set up (the model's arrays have one entry per image column).
inline int addflatmodel(int top1024, int spacing1024, int n, int left, int right, int system = 0) {
  int i = nofstavelinemodels++;
  stavelinemodel& m = stavelinemodels[i];
  m = stavelinemodel{};
  m.noflines = n;
  makestavelinemodelarrays(&m);
  m.left = left;
  m.right = right;
  m.spacing = spacing1024;
  m.linethickness = stafflinethickness;
  m.lineedgestddev = stafflinethicknessstddev + 512;
  m.systemnum = system;
  for (int j = 0; j < n; ++j)
    for (int c = left; c < right; ++c) m.rposns[j][c] = top1024 + j * spacing1024;
  return i;
}

class StaveTest : public StaveEngineTest {
 protected:
  void TearDown() override {
    findstav_tidyup();
    StaveEngineTest::TearDown();
  }
};

}  // namespace enginetest

// ---- Connected components, hairpins and tuplet brackets: straight strokes drawn into a
// ---- bitmap, and a fixture that also frees the components and both finders' records ----

#include <algorithm>
#include <utility>

#include "Code/Vendrel/concmpts.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findhpin.h"
#include "Code/Vendrel/findtupb.h"

namespace enginetest {

// Blackens a stroke from (r0, c0) to (r1, c1): in every column between them the row on the
// straight line (rounded) and the thickness - 1 rows below it; a vertical stroke fills its rows.
inline void drawstroke(bitmap& b, int r0, int c0, int r1, int c1, int thickness) {
  if (c0 == c1) {
    for (int r = std::min(r0, r1); r <= std::max(r0, r1) + thickness - 1; ++r) b.set(r, c0);
    return;
  }
  if (c1 < c0) {
    std::swap(r0, r1);
    std::swap(c0, c1);
  }
  for (int c = c0; c <= c1; ++c) {
    int r = r0 + static_cast<int>(std::lround(static_cast<double>(r1 - r0) * (c - c0) / (c1 - c0)));
    for (int k = 0; k < thickness; ++k) b.set(r + k, c);
  }
}

// A shape made of the page's pixels in a box (engine heap; the caller frees it with
// bitstrea_freeshape).
inline bsshape shapeofpage(int top, int left, int height, int width) {
  bsshape s = bitstrea_emptyshape();
  s.top = top;
  s.left = left;
  s.height = height;
  s.width = width;
  heapmem_zalloc(&s.bits, static_cast<std::size_t>((height * width + 31) / 32) * 4);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      if (onebpp_getpixel(top + r, left + c)) bitstrea_set(s.bits, r * width + c, 1);
  return s;
}

// Cases that run the component search and the finders over it, with a dominant spacing set.
class ComponentTest : public StaveTest {
 protected:
  void TearDown() override {
    concmpts_tidyup();
    findhpin_tidyup();
    findtupb_tidyup();
    findscal_setdominant(0);
    StaveTest::TearDown();
  }
};

}  // namespace enginetest

// ---- Beams and stems: a page at a stave spacing of 20 pixels and a line thickness of
// ---- 2 pixels with its point index, and a fixture that frees beams, stems and heads ----

#include <vector>

#include "Code/Vendrel/findbeam.h"
#include "Code/Vendrel/findhead.h"
#include "Code/Vendrel/findstem.h"

namespace enginetest {

class LineObjectTest : public StaveTest {
 protected:
  void TearDown() override {
    findstem_tidyup();
    findbeam_tidyup();
    findhead_tidyup();
    findskew_updateskew(0);
    findscal_setdominant(0);
    StaveTest::TearDown();
  }
  // Sets the page up at spacing 20 and line thickness 2, with its point index.
  void page(const bitmap& b) {
    ASSERT_EQ(setuppage(b), nullptr);
    findscal_setdominant(20 * 1024);
    stafflinethickness = 2048;
    stafflinethicknessstddev = 512;
    lnheadpt_init();
  }
  // Frees the page and everything found on it, for the next case of a table.
  void clearpage() {
    findstem_tidyup();
    findbeam_tidyup();
    findhead_tidyup();
    findstav_tidyup();
    lnheadpt_tidyup();
    onebpp_tidyup();
    vertsegs_tidyup();
  }
};

}  // namespace enginetest
