// Stave-line removal on small synthetic staves, and the helpers that measure and follow lines.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/Mem.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveLineRemoval.h"
#include "support/Raster1.h"

namespace {

using raster::Raster1;

// The page being read (the reading task's record, whose geometry queries read its line table) with
// straight stave lines in that table.
class LineRemovalTest : public testing::Test {
 protected:
  void SetUp() override {
    readScan.scannedDpi = 300;
    std::memset(readScan.staveLinesBuilt, 0, sizeof readScan.staveLinesBuilt);
    for (auto& t : smallstavethreshold) t = 0;
  }
  void TearDown() override {
    readScan.imageInfo = sprite_info{};
    readScan.scannedDpi = 0;
    std::memset(readScan.staveLinesBuilt, 0, sizeof readScan.staveLinesBuilt);
  }

  // A stave of five lines `gap` apart, lines `thick` rows thick from row `top` (the top line's first
  // row), drawn into the page from left to right - 1 and entered in the line table. `slope` rows
  // of fall from the left end to the right end.
  stave AddStave(Raster1& page, int i, int left, int right, int top, int gap, int thick, int slope = 0) {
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
        readScan.staveLineY[i][j][k] = int16_t(j * gap + Fall(left, right, slope, x));
      }
    readScan.staveLinesBuilt[i] = 1;
    for (int j = 0; j < 5; ++j)
      for (int x = left; x < right; ++x) {
        const int y = top + j * gap + Fall(left, right, slope, x);
        page.fill(x, y, x, y + thick - 1);
      }
    return s;
  }
  static int Fall(int left, int right, int slope, int x) { return slope * (x - left) / (right - left); }

  // Removes the lines of stave 0 of `st` from a copy of `page`, whole-page form.
  Raster1 Removed(Raster1& page, std::vector<stave>& st, std::vector<uint8_t>* grey = nullptr) {
    page.install();
    Raster1 dst = page;
    unsigned height = 0;
    const int result =
        RemoveStaveLines(page.data(), dst.data(), grey ? reinterpret_cast<char*>(grey->data()) : nullptr,
                         unsigned(page.widthWordsMinus1()), unsigned(page.width() + 3) / 4 - 1, nullptr,
                         st.data(), int(st.size()), 0, &height);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(height, unsigned(page.height()));
    return dst;
  }

  static int InkIn(const Raster1& r, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += r.ink(x, y);
    return n;
  }
};

// Gap 10, thickness 2: the first D = 5 columns of a stretch are erased together.
TEST_F(LineRemovalTest, ACleanStaveLeavesNothingOfItsLines) {
  Raster1 page(240, 120);
  std::vector<stave> st{AddStave(page, 0, 20, 220, 30, 10, 2)};
  Raster1 dst = Removed(page, st);
  EXPECT_GT(InkIn(page, 0, 0, 239, 119), 0);
  EXPECT_EQ(InkIn(dst, 0, 0, 239, 119), 0);
}

// A stem keeps its column. The line after it is erased once D + 1 = 6 columns of line have
// followed; a second stem within those columns keeps them.
TEST_F(LineRemovalTest, LineBetweenTwoStemsGoesOnlyWhenLongerThanD) {
  struct Case {
    int between;       // columns of line between the two stems
    bool lineRemoved;  // whether those columns are erased
  };
  for (const Case c : {Case{5, false}, Case{6, true}, Case{12, true}}) {
    Raster1 page(240, 120);
    std::vector<stave> st{AddStave(page, 0, 20, 220, 30, 10, 2)};
    const int stem1 = 100, stem2 = stem1 + c.between + 1;
    page.fill(stem1, 20, stem1, 80);
    page.fill(stem2, 20, stem2, 80);
    Raster1 dst = Removed(page, st);
    SCOPED_TRACE(c.between);
    EXPECT_EQ(InkIn(dst, stem1, 20, stem1, 80), 61);
    EXPECT_EQ(InkIn(dst, stem2, 20, stem2, 80), 61);
    const int between = InkIn(dst, stem1 + 1, 30, stem2 - 1, 71);
    EXPECT_EQ(between, c.lineRemoved ? 0 : InkIn(page, stem1 + 1, 30, stem2 - 1, 71));
    // The line before the first stem and after the second is clean and goes.
    EXPECT_EQ(InkIn(dst, 20, 0, stem1 - 1, 119), 0);
    EXPECT_EQ(InkIn(dst, stem2 + 1, 0, 239, 119), 0);
  }
}

// A break of one column (no ink at y - 1, y, y + 1) drops the columns collected before it; a
// stretch that ends the line with fewer than D = 5 columns stays.
TEST_F(LineRemovalTest, ShortStretchesAtABreakOrTheLineEndStay) {
  struct Case {
    int breakAt;   // column of the break in every line
    int keptFrom;  // first column of line that stays
    int keptTo;    // last, or keptFrom - 1 when nothing stays
  };
  // Stave columns 20 ... 219.
  for (const Case c : {Case{23, 20, 22},     // three collected columns before the break stay
                       Case{25, 21, 20},     // D columns before it were erased together
                       Case{215, 216, 219},  // four columns after the break stay
                       Case{214, 216, 215},  // five columns after it go together
                       Case{120, 121, 120}}) {
    Raster1 page(240, 120);
    std::vector<stave> st{AddStave(page, 0, 20, 220, 30, 10, 2)};
    Raster1 clean(240, 120);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 240; ++x)
        if (page.ink(x, y) && x != c.breakAt) clean.set(x, y);
    Raster1 dst = Removed(clean, st);
    SCOPED_TRACE(c.breakAt);
    const int kept = c.keptTo >= c.keptFrom ? InkIn(clean, c.keptFrom, 0, c.keptTo, 119) : 0;
    EXPECT_EQ(InkIn(dst, 0, 0, 239, 119), kept);
    if (kept) {
      EXPECT_EQ(InkIn(dst, c.keptFrom, 0, c.keptTo, 119), kept);
    }
  }
}

// Thickness 3, gap 20: a run of 5 rows is thicker than the line (thin up to 4) but below
// max(3, w) = 6. A short bump on the line goes with it; a long thickening along the line stays.
TEST_F(LineRemovalTest, ThickeningOnALineGoesOnlyWhenShort) {
  struct Case {
    int length;
    bool removed;
  };
  for (const Case c : {Case{3, true}, Case{40, false}}) {
    Raster1 page(400, 200);
    std::vector<stave> st{AddStave(page, 0, 20, 380, 40, 20, 3)};
    // Two rows more above the third line (rows 80 ... 82).
    page.fill(150, 78, 150 + c.length - 1, 79);
    Raster1 dst = Removed(page, st);
    SCOPED_TRACE(c.length);
    // A long one loses at most its last columns, where the neighbourhood turns line-like again.
    const int kept = std::min(c.length, 30);
    const int left = InkIn(dst, 150, 70, 150 + kept - 1, 90);
    EXPECT_EQ(left, c.removed ? 0 : InkIn(page, 150, 70, 150 + kept - 1, 90));
    // The other lines are clean and go.
    EXPECT_EQ(InkIn(dst, 0, 0, 399, 69), 0);
    EXPECT_EQ(InkIn(dst, 0, 91, 399, 199), 0);
  }
}

// A head-sized and a clef-sized block on the lines stay whole.
TEST_F(LineRemovalTest, ObjectsOnTheLinesStay) {
  Raster1 page(240, 120);
  std::vector<stave> st{AddStave(page, 0, 20, 220, 30, 10, 2)};
  page.fill(60, 36, 72, 44);  // on the second line
  page.fill(150, 25, 157, 75);
  Raster1 dst = Removed(page, st);
  EXPECT_EQ(InkIn(dst, 60, 36, 72, 44), 13 * 9);
  EXPECT_EQ(InkIn(dst, 150, 25, 157, 75), 8 * 51);
  EXPECT_EQ(InkIn(dst, 0, 0, 59, 119) + InkIn(dst, 73, 0, 149, 119) + InkIn(dst, 158, 0, 239, 119), 0);
}

// The grey image loses the erased pixels and, while the intensity keeps falling, up to two rows
// on either side.
TEST_F(LineRemovalTest, GreyPixelsAreClearedAndWidenedOverFadingRows) {
  Raster1 page(240, 120);
  std::vector<stave> st{AddStave(page, 0, 20, 220, 30, 10, 2)};
  std::vector<uint8_t> grey(size_t(240 * 120), 0);
  auto G = [&](int x, int y) -> uint8_t& { return grey[size_t(y * 240 + x)]; };
  for (int x = 20; x < 220; ++x)
    for (int j = 0; j < 5; ++j) {
      const int y = 30 + 10 * j;
      G(x, y) = G(x, y + 1) = 250;
      G(x, y - 1) = 150;
      G(x, y - 2) = 80;
      G(x, y - 3) = 40;  // still fading, but three rows out
      G(x, y + 2) = 120;
      G(x, y + 3) = 200;  // darker again
    }
  G(5, 5) = 99;  // ink away from the stave
  Raster1 dst = Removed(page, st, &grey);
  EXPECT_EQ(InkIn(dst, 0, 0, 239, 119), 0);
  for (int x : {20, 100, 219})
    for (int j = 0; j < 5; ++j) {
      const int y = 30 + 10 * j;
      for (int r = y - 2; r <= y + 2; ++r) EXPECT_EQ(G(x, r), 0) << x << "," << r;
      EXPECT_EQ(G(x, y - 3), 40);
      EXPECT_EQ(G(x, y + 3), 200);
    }
  EXPECT_EQ(G(5, 5), 99);
}

// The strip form: the strip runs from one stave height above the stave's top to one below its
// lowest line (a sloping stave reaches further), is cut at the page's end, and holds the same
// pixels as the whole-page form.
TEST_F(LineRemovalTest, StripHoldsTheRowsAroundTheStaveWithTheLinesRemoved) {
  struct Case {
    int top, slope, pageHeight;
    int first, height;
  };
  for (const Case c : {Case{60, 0, 300, 20, 120}, Case{60, 10, 300, 20, 130}, Case{150, 0, 200, 110, 90},
                       Case{20, 0, 300, 0, 100}}) {
    Raster1 page(240, c.pageHeight);
    std::vector<stave> st{AddStave(page, 0, 20, 220, c.top, 10, 2, c.slope)};
    page.fill(100, c.top - 5, 100, c.top + 45);  // a stem
    page.set(5, c.first);                       // the strip's first row, off the stave
    Raster1 whole = Removed(page, st);
    char* strip = nullptr;
    unsigned height = 0;
    const int first = RemoveStaveLines(page.data(), nullptr, nullptr, unsigned(page.widthWordsMinus1()), 0,
                                       &strip, st.data(), 1, 0, &height);
    SCOPED_TRACE(c.top * 1000 + c.slope);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(height, unsigned(c.height));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(std::memcmp(strip, whole.data() + long(first) * whole.rowBytes(), size_t(height) * whole.rowBytes()),
              0);
    void* block = strip;
    Mem_Free(&block);
  }
}

// A stave index beyond the count removes nothing and allocates no strip.
TEST_F(LineRemovalTest, AStaveBeyondTheCountRemovesNothing) {
  Raster1 page(240, 120);
  std::vector<stave> st{AddStave(page, 0, 20, 220, 30, 10, 2)};
  page.install();
  Raster1 dst = page;
  char* strip = reinterpret_cast<char*>(&dst);
  unsigned height = 7;
  EXPECT_EQ(RemoveStaveLines(page.data(), dst.data(), nullptr, unsigned(page.widthWordsMinus1()), 0, &strip,
                             st.data(), 1, 1, &height),
            0);
  EXPECT_EQ(strip, nullptr);
  EXPECT_EQ(std::memcmp(dst.data(), page.data(), size_t(page.rowBytes()) * 120), 0);
}

class LineHelpersTest : public LineRemovalTest {};

TEST_F(LineHelpersTest, LineThicknessCountsTheVerticalRunUpToATenthOfAnInch) {
  Raster1 page(64, 100);
  page.fill(10, 20, 10, 24);  // 5 rows
  page.fill(20, 0, 20, 99);   // the whole height
  page.install();
  readScan.scannedDpi = 300;  // at most 30 rows each way
  const auto* bits = reinterpret_cast<const unsigned char*>(page.data());
  struct Case {
    int x, y, run;
  };
  for (const Case c : {Case{10, 20, 5}, Case{10, 22, 5}, Case{10, 24, 5}, Case{10, 25, 0}, Case{11, 22, 0},
                       Case{20, 50, 60}, Case{20, 0, 31}, Case{20, 99, 30}}) {
    EXPECT_EQ(linethickness(bits, page.rowBytes(), c.x, c.y, &readScan), c.run) << c.x << "," << c.y;
  }
}

TEST_F(LineHelpersTest, WalkersFollowInkAlongARowAndAddUpItsThickness) {
  Raster1 page(64, 40);
  page.fill(10, 10, 40, 11);  // 2 rows thick
  page.fill(0, 30, 63, 30);   // across the page
  page.install();
  const auto* bits = reinterpret_cast<const unsigned char*>(page.data());
  const long rb = page.rowBytes();
  struct Case {
    int (*walk)(const unsigned char*, long, int, int, const readscanattr*);
    int x, y, reached, added;
  };
  for (const Case c : {Case{SLsearchLeft2, 20, 10, 9, 11 * 2}, Case{SLsearchRight2, 20, 10, 41, 21 * 2},
                       Case{SLsearchLeft2, 20, 12, 20, 0}, Case{SLsearchLeft2, 30, 30, 0, 30},
                       Case{SLsearchRight2, 30, 30, 63, 33}}) {
    thickness = 0;
    EXPECT_EQ(c.walk(bits, rb, c.x, c.y, &readScan), c.reached) << c.x << "," << c.y;
    EXPECT_EQ(thickness, c.added);
  }
  thickness = 0;
  EXPECT_EQ(SLsearchLeft4(bits, rb, 30, 10, 25, &readScan), 25);
  EXPECT_EQ(SLsearchRight4(bits, rb, 30, 10, 35, &readScan), 35);
  EXPECT_EQ(thickness, 10 * 2);
  thickness = 0;
}

TEST(LineHelpers, DeleteStaveLineMovesLaterEntriesDown) {
  int a[] = {1, 2, 3, 4}, b[] = {5, 6, 7, 8}, c[] = {9, 10, 11, 12}, d[] = {13, 14, 15, 16};
  int count = 4;
  DeleteStaveLine(a, b, c, d, &count, 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ((std::vector<int>{a[0], a[1], a[2], b[1], c[2], d[0]}), (std::vector<int>{1, 3, 4, 7, 12, 13}));
  DeleteStaveLine(a, b, c, d, &count, 2);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(a[1], 3);
  DeleteStaveLine(a, b, c, d, &count, 2);  // beyond the entries
  DeleteStaveLine(a, b, c, d, &count, -1);
  EXPECT_EQ(count, 2);
}

TEST_F(LineHelpersTest, BlackpercSamplesEveryEighthByte) {
  struct Case {
    int width, height;
    int inkedBytes;  // bytes 0, 8, 16 ... made nonzero, from the start
    int percent;
  };
  for (const Case c : {Case{64, 4, 0, 0}, Case{64, 4, 2, 50}, Case{64, 4, 4, 100}, Case{64, 4, 1, 25},
                       Case{32, 1, 0, 100}}) {
    const long rowBytes = long(Sprite_RowBytes(c.width, 1));
    std::vector<uint32_t> block(size_t((kSpritePixelsOffset + rowBytes * c.height) / 4 + 1), 0);
    auto* area = reinterpret_cast<sprite_areainfo*>(block.data());
    area->size = int32_t(block.size() * 4);
    area->number = 1;
    area->sproff = kSpriteHeaderOffset;
    ASSERT_EQ(Sprite_Create(area, "page", c.width, c.height, kSpriteMode1), nullptr);
    for (int k = 0; k < c.inkedBytes; ++k) Sprite_Pixels(area)[8 * k] = 0x10;
    Sprite_Pixels(area)[1] = 0xFF;  // never sampled
    readScan.imageInfo.height = c.height;
    EXPECT_EQ(blackperc(area, &readScan), c.percent) << c.width << "x" << c.height << " " << c.inkedBytes;
  }
}

TEST_F(LineHelpersTest, AngledLineIsFoundAtItsAngleAndStartX) {
  Raster1 page(200, 200);
  page.slanted(50, 150, 150, 30.0, 2);  // a stroke falling 30 degrees to the right
  const auto* bits = reinterpret_cast<const unsigned char*>(page.data());
  smSlightShift = 2;
  int foundX = -1;
  // Rising strokes (positive angles) are not there.
  EXPECT_LT(AngledLinePresentAt(bits, page.rowBytes(), 200, 200, 50, 150, 80, 10, 60, 0, 0.9, &foundX), 0.2);
  // Falling ones are, best at -30 degrees from the stroke's start, even when asked from 4 to the left.
  double f = AngledLinePresentAt(bits, page.rowBytes(), 200, 200, 46, 150, 80, -50, 0, 6, 2.0, &foundX);
  EXPECT_GT(f, 0.9);
  EXPECT_EQ(foundX, 50);
  // Reaching the asked fraction stops the search at the first stroke that does.
  f = AngledLinePresentAt(bits, page.rowBytes(), 200, 200, 50, 150, 80, -50, 0, 0, 0.1, &foundX);
  EXPECT_GE(f, 0.1);
  // A stroke with fewer than three samples inside the image counts as absent.
  EXPECT_EQ(AngledLinePresentAt(bits, page.rowBytes(), 200, 200, 199, 150, 80, 0, 0, 0, 1.0, &foundX), 0.0);
  smSlightShift = 1;
}

}  // namespace
