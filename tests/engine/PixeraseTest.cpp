// Pixel erasing: triangles and column strips rasterised row by row and cleared from the page.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/pixerase.h"
#include "EngineTest.h"

namespace {

class PixeraseTest : public enginetest::EngineTest {
 protected:
  // A page black everywhere inside a one-pixel white border.
  void SetUp() override {
    EngineTest::SetUp();
    enginetest::bitmap b(width, height);
    b.fill(1, 1, height - 1, width - 1);
    ASSERT_EQ(enginetest::setuppage(b), nullptr);
    inkbefore = onebpp_blackinrect(0, 0, height, width);
  }
  int erased() const { return inkbefore - onebpp_blackinrect(0, 0, height, width); }

  static constexpr int width = 40;
  static constexpr int height = 30;
  int inkbefore = 0;
};

using piece = std::tuple<int, int, int>;
void collect(void* context, int row, int c0, int c1) {
  static_cast<std::vector<piece>*>(context)->emplace_back(row, c0, c1);
}

TEST_F(PixeraseTest, RightTriangleRowByRow) {
  // Corners (row, column): (2, 2), (12, 2), (2, 12). Row i covers columns 2 .. 13 - i.
  erasetriangle t{2, 2, 12, 2, 2, 12};
  std::vector<piece> pieces;
  pixerase_rasterise(0, nullptr, 1, &t, collect, &pieces);
  ASSERT_EQ(pieces.size(), 10u);
  for (int i = 2; i < 12; ++i) EXPECT_EQ(pieces[i - 2], piece(i, 2, 14 - i)) << i;
  pixerase_eraseshape(0, nullptr, 1, &t);
  EXPECT_EQ(erased(), 55);
  EXPECT_EQ(onebpp_getpixel(2, 11), 0);
  EXPECT_EQ(onebpp_getpixel(2, 12), 1);
  EXPECT_EQ(onebpp_getpixel(11, 2), 0);
  EXPECT_EQ(onebpp_getpixel(11, 3), 1);
  EXPECT_EQ(onebpp_getpixel(12, 2), 1);  // the last corner's row is not covered
}

TEST_F(PixeraseTest, ShortEdgesOnTheLeft) {
  // The middle corner lies left of the long edge from (5, 20) to (15, 20).
  erasetriangle t{5, 20, 10, 10, 15, 20};
  std::vector<piece> pieces;
  pixerase_rasterise(0, nullptr, 1, &t, collect, &pieces);
  ASSERT_EQ(pieces.size(), 10u);
  for (const piece& p : pieces) EXPECT_EQ(std::get<2>(p), 20);  // right bound on the long edge
  EXPECT_EQ(pieces[0], piece(5, 19, 20));
  EXPECT_EQ(pieces[4], piece(9, 11, 20));
  EXPECT_EQ(pieces[5], piece(10, 11, 20));
  EXPECT_EQ(pieces[9], piece(14, 19, 20));
}

TEST_F(PixeraseTest, FlatTriangleErasesNothing) {
  erasetriangle flat{7, 3, 7, 30, 7, 12};
  std::vector<piece> pieces;
  pixerase_rasterise(0, nullptr, 1, &flat, collect, &pieces);
  EXPECT_TRUE(pieces.empty());
  pixerase_eraseshape(0, nullptr, 1, &flat);
  EXPECT_EQ(erased(), 0);
}

TEST_F(PixeraseTest, StripsAndOrder) {
  erasestrip strips[] = {{5, 3, 6}, {8, 10, 11}};
  erasetriangle t{20, 20, 22, 20, 20, 22};
  std::vector<piece> pieces;
  pixerase_rasterise(2, strips, 1, &t, collect, &pieces);
  // Triangles first, then the strips one pixel wide, row by row.
  std::vector<piece> expected = {{20, 20, 22}, {21, 20, 21}, {3, 5, 6}, {4, 5, 6}, {5, 5, 6}, {10, 8, 9}};
  EXPECT_EQ(pieces, expected);
  pixerase_eraseshape(2, strips, 1, &t);
  EXPECT_EQ(erased(), 7);
  EXPECT_EQ(onebpp_getpixel(6, 5), 1);
}

TEST_F(PixeraseTest, ShapesOutsideThePageAreClipped) {
  // Rows above and below the page are skipped; columns are clamped.
  erasetriangle big{-50, -50, 100, -50, -50, 100};
  std::vector<piece> pieces;
  pixerase_rasterise(0, nullptr, 1, &big, collect, &pieces);
  ASSERT_FALSE(pieces.empty());
  for (const piece& p : pieces) {
    EXPECT_GE(std::get<0>(p), 0);
    EXPECT_LT(std::get<0>(p), height);
    EXPECT_GE(std::get<1>(p), 0);
    EXPECT_LE(std::get<2>(p), width);
  }
  erasestrip strips[] = {{-1, 0, 30}, {40, 0, 30}, {10, -100, 100}};
  pixerase_eraseshape(3, strips, 1, &big);
  EXPECT_EQ(onebpp_blackincol(10, 0, height), 0);
  erasetriangle away{-20, 5, -10, 5, -20, 15};
  pieces.clear();
  pixerase_rasterise(0, nullptr, 1, &away, collect, &pieces);
  EXPECT_TRUE(pieces.empty());
  erasetriangle right{5, 100, 10, 100, 5, 120};
  pixerase_rasterise(0, nullptr, 1, &right, collect, &pieces);
  EXPECT_TRUE(pieces.empty());
}

TEST_F(PixeraseTest, SinglePoints) {
  pixerase_erasepoint(5, 5);
  EXPECT_EQ(onebpp_getpixel(5, 5), 0);
  EXPECT_EQ(erased(), 1);
  pixerase_erasepoint(-1, 5);
  pixerase_erasepoint(5, 40);
  pixerase_erasepoint(30, 5);
  EXPECT_EQ(erased(), 1);
  pixerase_tidyup();
  EXPECT_BREAKS_CHECK(pixerase_eraseshape(-1, nullptr, 0, nullptr));
  EXPECT_BREAKS_CHECK(pixerase_eraseshape(1, nullptr, 0, nullptr));
}

}  // namespace
