// The line followers and the handwritten and dotted-stave line removal, on drawn staves (plain,
// wedge-shaped, crossed by angled strokes, dotted), held against the reading task's line removal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/Mem.h"
#include "reading/HandwrittenLineRemoval.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveLineFollowing.h"
#include "reading/StaveLineRemoval.h"
#include "records/ReadingFlags.h"
#include "support/Raster1.h"

namespace {

using raster::Raster1;

class FollowingTest : public testing::Test {
 protected:
  void SetUp() override {
    readScan.scannedDpi = 300;
    std::memset(readScan.staveLinesBuilt, 0, sizeof readScan.staveLinesBuilt);
    for (auto& t : smallstavethreshold) t = 0;
    g_ReadingDottedStavelinePaper = false;
    thickness = 0;
  }
  void TearDown() override {
    readScan.imageInfo = sprite_info{};
    readScan.scannedDpi = 0;
    std::memset(readScan.staveLinesBuilt, 0, sizeof readScan.staveLinesBuilt);
    g_ReadingDottedStavelinePaper = false;
    thickness = 0;
  }

  // A five-line stave `gap` apart with lines `thick` rows thick from row `top`, drawn from left to
  // right - 1 and entered in the line table. Line j falls `slope` + j x `spread` rows from the left
  // end to the right end (a spread makes the stave wedge-shaped). Dotted lines have `dot` columns
  // of ink and then as many of paper.
  stave AddStave(Raster1& page, int left, int right, int top, int gap, int thick, int slope = 0, int spread = 0,
                 int dot = 0) {
    stave s{};
    s.left = int16_t(left);
    s.right = int16_t(right);
    s.top = int16_t(top);
    s.bottom = int16_t(top + 4 * gap);
    s.lines = 5;
    s.thickness = int16_t(thick);
    s.centreX = int16_t((left + right) / 2);
    s.centreTop = int16_t(top + slope / 2);
    s.rightTop = int16_t(top + slope);
    s.kind = kStaveNormal;
    s.innerRight = s.innerLeft = -1;
    const double step = (right - left) / 1024.0;
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < kStaveLineSamples; ++k) {
        const int x = left + int(k * step);
        readScan.staveLineY[0][j][k] = int16_t(j * gap + Fall(left, right, slope + j * spread, x));
      }
    readScan.staveLinesBuilt[0] = 1;
    for (int j = 0; j < 5; ++j)
      for (int x = left; x < right; ++x) {
        if (dot > 0 && (x - left) % (2 * dot) >= dot) continue;
        const int y = top + j * gap + Fall(left, right, slope + j * spread, x);
        page.fill(x, y, x, y + thick - 1);
      }
    return s;
  }
  static int Fall(int left, int right, int slope, int x) { return slope * (x - left) / (right - left); }

  // A straight stroke `width` columns wide from (x0, y0) to (x1, y1).
  static void Stroke(Raster1& page, int x0, int y0, int x1, int y1, int width) {
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int k = 0; k <= n; ++k) {
      const int x = x0 + int(std::lround(double(x1 - x0) * k / n)), y = y0 + int(std::lround(double(y1 - y0) * k / n));
      page.fill(x, y, x + width - 1, y);
    }
  }

  // The reading task's removal and the handwritten one (whole-page form) of stave 0.
  Raster1 Reading(Raster1& page, std::vector<stave>& st) {
    page.install();
    Raster1 dst = page;
    unsigned height = 0;
    EXPECT_EQ(RemoveStaveLines(page.data(), dst.data(), nullptr, unsigned(page.widthWordsMinus1()), 0, nullptr,
                               st.data(), int(st.size()), 0, &height),
              0);
    return dst;
  }
  Raster1 Handwritten(Raster1& page, std::vector<stave>& st) {
    page.install();
    Raster1 dst = page;
    unsigned height = 0;
    EXPECT_EQ(HNP_RemoveStaveLines(page.data(), dst.data(), unsigned(page.widthWordsMinus1()), nullptr, st.data(),
                                   int(st.size()), 0, &height),
              0);
    EXPECT_EQ(height, unsigned(page.height()));
    return dst;
  }

  static int InkIn(const Raster1& r, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += r.ink(x, y);
    return n;
  }
  // Ink of `r` on the pixels of `of` that lie `margin` rows or more away from every line of the
  // stave (top row `top`, lines `gap` apart and `thick` thick, flat).
  static int InkOffTheLines(const Raster1& r, const Raster1& of, int top, int gap, int thick, int margin) {
    int n = 0;
    for (int y = 0; y < of.height(); ++y) {
      bool near = false;
      for (int j = 0; j < 5; ++j) {
        const int line = top + j * gap;
        near = near || (y > line - margin - 1 && y < line + thick + margin);
      }
      if (near) continue;
      for (int x = 0; x < of.width(); ++x) n += of.ink(x, y) && r.ink(x, y);
    }
    return n;
  }
};

// The follower walks a line, crosses a one-column break by a jump, steps down a row where the line
// does, stops at a gap wider than its jump or at its limit, and stops where the line drifts more
// than two rows within resolution / 6 columns (a slur-like curve), but follows a gently sloping
// line to its end.
TEST_F(FollowingTest, TheFollowerBridgesBreaksAndStopsWhereTheLineDrifts) {
  Raster1 page(640, 200);
  page.fill(20, 50, 99, 51);
  page.fill(101, 50, 149, 51);
  page.fill(150, 51, 239, 52);
  page.fill(250, 51, 300, 52);
  for (int x = 400; x <= 470; ++x) page.fill(x, 80 - (x - 400) / 3, x, 81 - (x - 400) / 3);
  for (int x = 400; x <= 600; ++x) page.fill(x, 120 + (x - 400) / 30, x, 121 + (x - 400) / 30);
  page.install();
  const auto* bits = reinterpret_cast<const unsigned char*>(page.data());
  const long rb = page.rowBytes();
  struct Case {
    const char* name;
    int (*search)(const unsigned char*, long, int, int, const readscanattr*);
    int (*limited)(const unsigned char*, long, int, int, int, const readscanattr*);
    int x, y, limit;
    int end, endY;
  };
  const Case cases[] = {
      {"right over a break and a step", SLsearchRight, nullptr, 60, 50, 0, 239, 51},
      {"left to a wide gap", SLsearchLeft, nullptr, 280, 51, 0, 250, 51},
      {"right to a limit", nullptr, SLsearchRight3, 60, 50, 120, 120, 50},
      {"left over the break to a limit", nullptr, SLsearchLeft3, 140, 50, 30, 30, 50},
      {"right along a curve", SLsearchRight, nullptr, 400, 80, 0, 411, 78},
      {"right along a gentle slope", SLsearchRight, nullptr, 400, 120, 0, 600, 126},
      {"right from a start off the ink", SLsearchRight, nullptr, 280, 53, 0, 300, 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int end = c.search ? c.search(bits, rb, c.x, c.y, &readScan) : c.limited(bits, rb, c.x, c.y, c.limit, &readScan);
    EXPECT_EQ(end, c.end);
    const bool left = c.search == SLsearchLeft || c.limited == SLsearchLeft3;
    EXPECT_EQ(left ? minstavex : maxstavex, c.end);
    EXPECT_EQ(left ? minstavey : maxstavey, c.endY);
  }

  // The highest and lowest rows of the first case with their spans, and the thickness its walks
  // added: two rows at each of the 179 columns kept.
  thickness = 0;
  EXPECT_EQ(SLsearchRight(bits, rb, 60, 50, &readScan), 239);
  EXPECT_EQ(midminstavey, 50);
  EXPECT_EQ(midminstavestx, 60);
  EXPECT_EQ(midminstaveenx, 149);
  EXPECT_EQ(midmaxstavey, 51);
  EXPECT_EQ(midmaxstavestx, 150);
  EXPECT_EQ(midmaxstaveenx, 239);
  EXPECT_EQ(thickness, 179 * 2);
  thickness = 0;
}

// Plain, sloping and wedge-shaped staves lose every line pixel, as with the reading task's removal;
// so does a stave with a stem, whose stem stays whole in both.
TEST_F(FollowingTest, PlainAndWedgeShapedStavesLoseTheirLinesAsInTheReadingTask) {
  struct Case {
    const char* name;
    int slope, spread, thick;
    bool stem;
  };
  for (const Case c : {Case{"plain", 0, 0, 2, false}, Case{"sloping", 6, 0, 2, false},
                       Case{"wedge-shaped", 0, 3, 2, false}, Case{"thick lines", 0, 0, 3, false},
                       Case{"with a stem", 0, 0, 2, true}}) {
    SCOPED_TRACE(c.name);
    Raster1 page(320, 160);
    std::vector<stave> st{AddStave(page, 20, 300, 40, 12, c.thick, c.slope, c.spread)};
    if (c.stem) page.fill(150, 30, 151, 100);
    Raster1 reading = Reading(page, st), handwritten = Handwritten(page, st);
    const int stem = c.stem ? 2 * 71 : 0;
    EXPECT_EQ(InkIn(reading, 0, 0, 319, 159), stem);
    EXPECT_EQ(InkIn(handwritten, 0, 0, 319, 159), stem);
    if (c.stem) {
      EXPECT_EQ(InkIn(handwritten, 150, 30, 151, 100), stem);
    }
  }
}

// Strokes crossing the stave at an angle keep every pixel away from the lines, in both removals,
// and the lines away from the strokes go in both.
TEST_F(FollowingTest, StrokesCrossingAtAnAngleStayAsInTheReadingTask) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
  };
  for (const Case c : {Case{"rising at 45 degrees", 60, 110, 130, 20}, Case{"falling at 60 degrees", 180, 20, 230, 107},
                       Case{"nearly flat", 40, 70, 280, 50}}) {
    SCOPED_TRACE(c.name);
    Raster1 page(320, 140);
    std::vector<stave> st{AddStave(page, 20, 300, 40, 12, 2)};
    Raster1 stroke(320, 140);
    Stroke(stroke, c.x0, c.y0, c.x1, c.y1, 2);
    for (int y = 0; y < 140; ++y)
      for (int x = 0; x < 320; ++x)
        if (stroke.ink(x, y)) page.set(x, y);
    Raster1 reading = Reading(page, st), handwritten = Handwritten(page, st);
    const int strokeOff = InkOffTheLines(stroke, stroke, 40, 12, 2, 1);
    ASSERT_GT(strokeOff, 0);
    EXPECT_EQ(InkOffTheLines(reading, stroke, 40, 12, 2, 1), strokeOff);
    EXPECT_EQ(InkOffTheLines(handwritten, stroke, 40, 12, 2, 1), strokeOff);
    // Line pixels more than a stave gap from the stroke's columns go in both.
    Raster1 lines(320, 140);
    AddStave(lines, 20, 300, 40, 12, 2);
    const int lo = std::min(c.x0, c.x1) - 12, hi = std::max(c.x0, c.x1) + 13;
    int readingLeft = 0, handwrittenLeft = 0;
    for (int y = 0; y < 140; ++y)
      for (int x = 0; x < 320; ++x)
        if (lines.ink(x, y) && (x < lo || x > hi)) {
          readingLeft += reading.ink(x, y);
          handwrittenLeft += handwritten.ink(x, y);
        }
    EXPECT_EQ(readingLeft, 0);
    EXPECT_EQ(handwrittenLeft, 0);
    // What the handwritten removal leaves of the lines is no more than its line-by-line pass
    // left: the wedges only take away.
    page.install();
    Raster1 pass = page;
    HNP_RemoveStaveLines2(page.data(), pass.data(), unsigned(page.widthWordsMinus1()), 0, page.height(), st.data(),
                          1, 0);
    EXPECT_LE(InkIn(handwritten, 0, 0, 319, 139), InkIn(pass, 0, 0, 319, 139));
    for (int y = 0; y < 140; ++y)
      for (int x = 0; x < 320; ++x)
        if (handwritten.ink(x, y)) {
          EXPECT_TRUE(pass.ink(x, y)) << x << "," << y;
        }
  }
}

// Thick lines (3 rows, gap 20): where a thin stroke crosses a line at a shallow angle the line
// pass keeps the crossing (a run thicker than the line, below an object's, with a stroke through
// it); the piece of line it keeps ends beside the stroke and loses a wedge there, in the line's
// rows only.
TEST_F(FollowingTest, APieceOfLineKeptAtAShallowCrossingLosesAWedge) {
  Raster1 page(400, 200);
  std::vector<stave> st{AddStave(page, 20, 380, 40, 20, 3)};
  Raster1 stroke(400, 200);
  for (int x = 100; x <= 220; ++x) stroke.fill(x, 95 - (x - 100) / 8, x, 96 - (x - 100) / 8);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x)
      if (stroke.ink(x, y)) page.set(x, y);
  Raster1 handwritten = Handwritten(page, st);
  page.install();
  Raster1 pass = page;
  HNP_RemoveStaveLines2(page.data(), pass.data(), unsigned(page.widthWordsMinus1()), 0, page.height(), st.data(), 1,
                        0);
  EXPECT_LT(InkIn(handwritten, 0, 0, 399, 199), InkIn(pass, 0, 0, 399, 199));
  // The wedges take pixels of the lines' rows only, and only near the stroke.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x) {
      if (!pass.ink(x, y) || handwritten.ink(x, y)) {
        EXPECT_FALSE(handwritten.ink(x, y) && !pass.ink(x, y)) << x << "," << y;
        continue;
      }
      const bool lineRow = y >= 40 && y < 40 + 4 * 20 + 3 && (y - 40) % 20 < 3;
      EXPECT_TRUE(lineRow && x >= 90 && x <= 230) << x << "," << y;
    }
}

// Dotted lines: on a page marked as dotted-stave paper the handwritten removal clears every dot;
// the reading task's removal, which needs a stretch of D columns, leaves them. A head on a dotted
// line stays whole.
TEST_F(FollowingTest, DottedLinesAreClearedOnlyByTheDottedRemoval) {
  Raster1 page(320, 140);
  std::vector<stave> st{AddStave(page, 20, 300, 40, 12, 2, 0, 0, 2)};
  page.head(100, 59, 109, 67);  // on the third line
  g_ReadingDottedStavelinePaper = true;
  Raster1 reading = Reading(page, st), handwritten = Handwritten(page, st);
  const int head = InkIn(page, 100, 59, 109, 67);
  EXPECT_EQ(InkIn(handwritten, 100, 59, 109, 67), head);
  EXPECT_EQ(InkIn(handwritten, 0, 0, 319, 139), head);
  EXPECT_GT(InkIn(reading, 0, 0, 99, 139), 0);
  EXPECT_GT(InkIn(reading, 110, 0, 319, 139), 0);
}

// The strip form holds the rows of the whole-page form, as the reading task's does.
TEST_F(FollowingTest, TheStripFormHoldsTheWholePageRows) {
  for (bool dotted : {false, true}) {
    SCOPED_TRACE(dotted);
    g_ReadingDottedStavelinePaper = dotted;
    Raster1 page(320, 200);
    std::vector<stave> st{AddStave(page, 20, 300, 70, 12, 2, 4, 0, dotted ? 2 : 0)};
    page.fill(150, 60, 151, 130);
    Raster1 whole = Handwritten(page, st);
    char* strip = nullptr;
    unsigned height = 0;
    const int first = HNP_RemoveStaveLines(page.data(), nullptr, unsigned(page.widthWordsMinus1()), &strip,
                                           st.data(), 1, 0, &height);
    EXPECT_EQ(first, 70 - 48);
    EXPECT_EQ(height, unsigned(118 + 122 - 70 - 22));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(std::memcmp(strip, whole.data() + long(first) * whole.rowBytes(), size_t(height) * whole.rowBytes()),
              0);
    void* block = strip;
    Mem_Free(&block);
  }
}

}  // namespace
