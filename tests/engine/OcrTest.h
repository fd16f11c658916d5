// Shared set-up of the text-line suites: a text line drawn as characters and turned into the
// vertical runs the letter OCR reads, and a fixture that leaves the OCR's line state tidy.
//
// Pictures: '#' is black, anything else white; all rows have the same length.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Code/Vendrel/findcuts.h"
#include "Code/Vendrel/fragments.h"
#include "Code/Vendrel/lettersg.h"
#include "Code/Vendrel/readline.h"
#include "Code/Vendrel/segpaths.h"
#include "Code/Vendrel/wordseg.h"
#include "EngineTest.h"

namespace ocrtest {

// A blank canvas of text rows on which tests draw boxes and strokes.
struct canvas {
  std::vector<std::string> rows;
  canvas(int width, int height) : rows(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.')) {}
  // Fills rows r0 .. r1 - 1 of columns c0 .. c1 - 1.
  canvas& box(int r0, int c0, int r1, int c1) {
    for (int r = r0; r < r1; ++r)
      for (int c = c0; c < c1; ++c) rows.at(r).at(c) = '#';
    return *this;
  }
  canvas& dot(int r, int c) { return box(r, c, r + 1, c + 1); }
  // A ring (the letter o): the border of the box, thickness t.
  canvas& ring(int r0, int c0, int r1, int c1, int t) {
    box(r0, c0, r0 + t, c1);
    box(r1 - t, c0, r1, c1);
    box(r0, c0, r1, c0 + t);
    return box(r0, c1 - t, r1, c1);
  }
};

// The vertical runs of a picture and the line's column projection, owned by the test; set()
// makes them the line the OCR reads.
struct testline {
  std::vector<vseg> runs;
  std::vector<int> hproj;
  int width = 0;
  int height = 0;

  explicit testline(const std::vector<std::string>& picture) {
    height = static_cast<int>(picture.size());
    width = static_cast<int>(picture.at(0).size());
    for (int c = 0; c < width; ++c) {
      int r = 0;
      while (r < height) {
        if (picture[r][c] != '#') {
          ++r;
          continue;
        }
        int top = r;
        while (r < height && picture[r][c] == '#') ++r;
        runs.push_back(vseg{c, top, r, 0, 0});
      }
    }
    hproj.assign(static_cast<std::size_t>(width), 0);
    set();
  }
  explicit testline(const canvas& c) : testline(c.rows) {}
  testline(const testline&) = delete;
  testline& operator=(const testline&) = delete;

  void set() {
    lineim.width = width;
    lineim.height = height;
    lineim.nofvsegs = static_cast<int>(runs.size());
    lineim.vsegs = runs.empty() ? nullptr : runs.data();
    lineimhproj = hproj.data();
  }
  // Index of the run of column c that holds row r, or -1.
  int runat(int r, int c) const {
    for (std::size_t i = 0; i < runs.size(); ++i)
      if (runs[i].column == c && runs[i].top <= r && r < runs[i].bottom) return static_cast<int>(i);
    return -1;
  }
  int labelat(int r, int c) const {
    int i = runat(r, c);
    return i < 0 ? -1 : runs[i].label;
  }
};

// Frees what the line modules hold and forgets the line.
inline void tidyocr() {
  findcuts_tidyup();
  lettersg_tidyup();
  wordseg_tidyup();
  fragments_clear();
  lineim = lineimage{0, 0, 0, nullptr};
  lineimhproj = nullptr;
}

class OcrTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    tidyocr();
    EngineTest::SetUp();
  }
  void TearDown() override {
    tidyocr();
    segpaths_freeset(&set_);
    EngineTest::TearDown();
  }

  // A path set owned by the fixture.
  resegpathset* makeset(int maxsteps, int npaths) {
    segpaths_freeset(&set_);
    set_ = segpaths_makeset(maxsteps, npaths);
    return set_;
  }

  // Cuts the line as findcuts_findfrags does, up to the flags of the surviving cuts.
  static void markcuts(int maxfragments = maxnfragments) {
    findcuts_setupline(maxfragments);
    findcuts_markcuts();
  }

  resegpathset* set_ = nullptr;
};

}  // namespace ocrtest
