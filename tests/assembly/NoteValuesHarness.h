// Test support of the note-value cases: a stave on a small 1-bit working copy, heads with their
// candidate stems drawn into it, and the note-value pass run over them.
#pragma once
#include <gtest/gtest.h>

#include "AssemblyHarness.h"
#include "assembly/NoteValues.h"
#include "reading/ReadingState.h"
#include "reading/StemLines.h"
#include "support/Raster1.h"

namespace nvtest {

enum StemKind { kUpLeft = 1, kUpRight = 2, kDownLeft = 3, kDownRight = 4 };

class NoteValuesTest : public asmtest::AssemblyTest {
 protected:
  // Stave lines 20 pixels apart from y 200 to 280; SlightShift 3, the stem window 12 wide.
  static constexpr int kTop = 200;
  void SetUp() override {
    AssemblyTest::SetUp();
    createLineData();
    StopReading = false;
    s = page.addStave(0, 20, kTop, 580);
    setSlightShift(page.staves.data(), s);
  }
  void TearDown() override {
    StopReading = false;
    g_AfterStemSampling = nullptr;
    g_NoteValuesAlloc = nullptr;
    Vendrel_RectWithinVendrelSlurTie = NoSlurTie;
    AssemblyTest::TearDown();
  }

  readfix::Page page;
  raster::Raster1 img{600, 520};
  int s = 0;

  // A head of the engine (or, with trust below 100, of the own reader) at left x and line,
  // drawn into the image.
  note& Head(int x, int line, int trust = 100, int value = kValueCrotchet) {
    note& n = page.head(readfix::Head(s, x, line).origin(trust).value(value));
    img.head(n.left, n.top, n.right, n.bottom);
    return n;
  }
  // A candidate stem of `gaps` gaps standing `p` pixels in from the window's outer end (12 puts
  // it on the head's edge), with second measure m; drawn when asked.
  static int StemXOf(const note& n, int kind, int p) {
    return kind == kUpLeft || kind == kDownLeft ? n.left - 12 + p : n.right + 12 - p;
  }
  void Stem(note& n, int kind, int gaps, bool draw = true, int p = 12, int m = -100) {
    if (m == -100) m = gaps;
    SetStemLength(n, kind, gaps);
    SetStemInfo(n, kind, (p & 0xFF) | (uint8_t(int8_t(m + 1)) << 8));
    if (!draw) return;
    const int x = StemXOf(n, kind, p);
    const int mid = (n.top + n.bottom) / 2;
    if (kind <= kUpRight) img.stem(x, n.top - 10 - gaps * 20, mid);
    else img.stem(x, mid, n.bottom + 10 + gaps * 20);
  }
  // The stem's far end row as drawn.
  static int StemEnd(const note& n, int kind, int gaps) {
    return kind <= kUpRight ? n.top - 10 - gaps * 20 : n.bottom + 10 + gaps * 20;
  }

  int Run() {
    img.install();
    return FindNoteValues(img.data(), img.widthWordsMinus1(), page.staves.data(), &page.nStaves,
                          page.notes.data(), &page.nNotes, page.symbols.data(), &page.nSymbols, 0,
                          nullptr, 0, nullptr, 0);
  }
  NVContext Context() {
    img.install();
    NVContext c;
    c.image = reinterpret_cast<const uint8_t*>(img.data());
    c.rowBytes = img.rowBytes();
    c.width = img.width();
    c.height = img.height();
    c.staves = page.staves.data();
    c.nStaves = page.nStaves;
    c.notes = page.notes.data();
    c.count = &page.nNotes;
    c.symbols = page.symbols.data();
    c.nSymbols = &page.nSymbols;
    c.first = 0;
    return c;
  }
};

// Four record arrays of the note array's capacity.
struct Records {
  std::vector<notebfdata> a[4];
  notebfdata* p[4];
  Records() {
    for (int k = 0; k < 4; ++k) {
      a[k].assign(kNotesAllocated, notebfdata{});
      p[k] = a[k].data();
    }
  }
  notebfdata& at(int kind, int n) { return a[kind - 1][size_t(n)]; }
};

// One beam (or flag area) of a side record.
inline void SideBeam(notebfdata& r, int side, int top, int bottom, int length, bool beam = true,
                     int32_t gradient = 0) {
  bfside& s = r.side[side];
  const int b = s.count++;
  s.top[b] = int16_t(top);
  s.bottom[b] = int16_t(bottom);
  s.length[b] = int16_t(length);
  s.gradient = gradient;
  if (beam) {
    r.recordFlags |= side == 0 ? kLeftBeams : kRightBeams;
    s.longBeams = s.count;
  }
}

}  // namespace nvtest
