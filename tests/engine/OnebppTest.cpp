// The engine's page image: layout, set-up from the application's bitmap, thickening, pixels,
// runs, counts, the white-gap cost, 8-bit windows, the kept copy and the BMP reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/getfpath.h"
#include "EngineTest.h"
#include "support/TestEnv.h"

using enginetest::bitmap;
using enginetest::frompicture;

namespace {

class OnebppTest : public enginetest::EngineTest {
 protected:
  // Sets up a page and expects success.
  void setup(const bitmap& b, int thicken = 0) { ASSERT_EQ(enginetest::setuppage(b, thicken), nullptr); }

  // A 70 x 12 page with a white border, with one black pixel so the page has a vertical run.
  bitmap plainpage(int width = 70, int height = 12) {
    bitmap b(width, height);
    b.set(height / 2, width / 2);
    return b;
  }
};

TEST_F(OnebppTest, MemoryAndHeaderLayout) {
  EXPECT_EQ(onebpp_memoryforimage(100, 10), 236);
  EXPECT_EQ(onebpp_memoryforimage(32, 1), 80);
  EXPECT_EQ(onebpp_memoryforimage(33, 1), 84);

  std::vector<std::uint32_t> block(236 / 4, 0xDEADBEEFu);
  auto* image = reinterpret_cast<onebppimage*>(block.data());
  onebpp_makeblankimage(image, 100, 10, "textline");
  EXPECT_EQ(image->areasize, 236);
  EXPECT_EQ(image->nofsprites, 1);
  EXPECT_EQ(image->firstsprite, 16);
  EXPECT_EQ(image->freeoffset, 236);
  EXPECT_EQ(image->nextsprite, 60 + 160);
  EXPECT_STREQ(image->name, "textline");
  EXPECT_EQ(image->widthwords1, 3);
  EXPECT_EQ(image->height1, 9);
  EXPECT_EQ(image->firstbit, 0);
  EXPECT_EQ(image->lastbit, 3);
  EXPECT_EQ(image->imageoffset, 60);
  EXPECT_EQ(image->maskoffset, 60);
  EXPECT_EQ(image->mode, 18);
  EXPECT_EQ(image->palette[0], 0xFFFFFF00u);
  EXPECT_EQ(image->palette[1], 0xFFFFFF00u);
  EXPECT_EQ(image->palette[2], 0u);
  EXPECT_EQ(image->palette[3], 0u);
  EXPECT_EQ(onebpp_gen_getwidth(image), 100);
  EXPECT_EQ(onebpp_gen_getheight(image), 10);
  EXPECT_EQ(onebpp_gen_getnofwordsinrow(image), 4);
  for (std::size_t i = 76 / 4; i < block.size(); ++i) EXPECT_EQ(block[i], 0u);

  // The rows start right after the 76-byte header; the long name is cut to 11 characters.
  onebpp_makeblankimage(image, 100, 10, "averylongname");
  EXPECT_STREQ(image->name, "averylongna");
  onebpp_gen_setpixel(image, 2, 33, true);
  EXPECT_EQ(block[76 / 4 + 2 * 4 + 1], 2u);
  EXPECT_EQ(onebpp_gen_getpixel(image, 2, 33), 1);
  EXPECT_EQ(onebpp_gen_getrowptr(image, 2)[1], 2u);
  EXPECT_EQ(onebpp_gen_blackinrow(image, 2, 0, 100), 1);
  EXPECT_EQ(onebpp_gen_blackinrect(image, 0, 0, 10, 100), 1);
  EXPECT_EQ(onebpp_gen_getpixel(image, 10, 0), 0);
  EXPECT_BREAKS_CHECK(onebpp_gen_setpixel(image, 0, 100, true));
  EXPECT_BREAKS_CHECK(onebpp_gen_getrowptr(image, 10));
}

TEST_F(OnebppTest, SetupCopiesTheBitmapLeastSignificantBitFirst) {
  bitmap b = frompicture({
      "..........................................",
      ".#......................................#.",
      "..##.............................#........",
      "..........................................",
  });
  // Bits beyond the width in the last word of a row stay white in the engine's copy.
  b.bytes[2 * b.rowbytes() + 7] = 0xFF;
  setup(b);
  EXPECT_EQ(onebpp_getwidth(), 42);
  EXPECT_EQ(onebpp_getheight(), 4);
  EXPECT_EQ(onebpp_getnofwordsinrow(), 2);
  EXPECT_STREQ(onebpp_getimage()->name, "onebpp");
  EXPECT_EQ(onebpp_getrowptr(1)[0], 2u);
  EXPECT_EQ(onebpp_getrowptr(1)[1], 1u << 8);
  EXPECT_EQ(onebpp_getrowptr(2)[1], 1u << 1);
  EXPECT_EQ(onebpp_blackinrow(2, 0, 42), 3);
  EXPECT_EQ(onebpp_getpixel(1, 1), 1);
  EXPECT_EQ(onebpp_getpixel(1, 2), 0);
  EXPECT_EQ(onebpp_getpixel(2, 33), 1);
  EXPECT_EQ(onebpp_getpixel(-1, 0), 0);
  EXPECT_EQ(onebpp_getpixel(0, onebpp_getwidth()), 0);
  EXPECT_EQ(onebpp_getpixel(2, 45), 0);
  EXPECT_EQ(onebpp_getpixel(4, 1), 0);
  EXPECT_BREAKS_CHECK(onebpp_getrowptr(4));
  EXPECT_BREAKS_CHECK(onebpp_getrowptr(-1));
  // Setting up a page while one is loaded breaks the heap's empty-slot check.
  EXPECT_STREQ(environ_guard([&] { return onebpp_kantelobmpsetup(b.bytes.data(), b.width, b.height, 0); }),
            environ_insisttag);
}

TEST_F(OnebppTest, ThickeningStretchesBlackToTheRightWithoutChaining) {
  struct thickencase {
    std::string in;
    int thicken;
    std::string out;
  };
  const thickencase cases[] = {
      {".....#..............", 3, ".....###............"},
      {".....#.#............", 3, ".....###............"},
      {".....#..#...........", 3, ".....######........."},
      {".....#..............", 1, ".....#.............."},
      {".....#.#............", 2, ".....####..........."},
      // Columns from width - thicken on are not scanned.
      {"................#...", 3, "................###."},
      {".................#..", 3, ".................#.."},
  };
  for (const thickencase& tc : cases) {
    SCOPED_TRACE(tc.in + " thicken " + std::to_string(tc.thicken));
    bitmap b = frompicture({std::string(20, '.'), tc.in, std::string(20, '.')});
    setup(b, tc.thicken);
    EXPECT_EQ(enginetest::pagepicture()[1], tc.out);
    enginetest::tidyengine();
  }
}

TEST_F(OnebppTest, PageWithoutRunsIsFreedAndReportsNoRuns) {
  bitmap b(64, 8);
  EXPECT_STREQ(onebpp_kantelobmpsetup(b.bytes.data(), 64, 8, 0), "Xnovsegs");
  EXPECT_EQ(onebpp_getimage(), nullptr);
  EXPECT_EQ(onebpp_getwidth(), 0);
  EXPECT_EQ(onebpp_getheight(), 0);
  EXPECT_EQ(onebpp_getpixel(0, 0), 0);
  EXPECT_EQ(onebpp_blackinrow(0, 0, 64), 0);
  EXPECT_STREQ(vertsegs_find(nullptr), "Xnovsegs");
  EXPECT_EQ(heapmem_blocksinuse(), blocks_);
  // The slot is free again: the next page sets up normally.
  setup(plainpage());
}

TEST_F(OnebppTest, BadArgumentsBreakAnEngineCheck) {
  bitmap b = plainpage();
  EXPECT_BREAKS_CHECK(return onebpp_kantelobmpsetup(nullptr, 70, 12, 0));
  EXPECT_BREAKS_CHECK(return onebpp_kantelobmpsetup(b.bytes.data(), 0, 12, 0));
  EXPECT_BREAKS_CHECK(return onebpp_kantelobmpsetup(b.bytes.data(), 70, -1, 0));
  EXPECT_BREAKS_CHECK(return onebpp_kantelobmpsetup(b.bytes.data(), 70, 12, -2));
  EXPECT_EQ(heapmem_blocksinuse(), blocks_);
}

TEST_F(OnebppTest, ExhaustedHeapGivesMem1bppOrUnwinds) {
  bitmap b = plainpage(3000, 3000);
  heapmem_setlimit(1000);
  // Without a failure function the tag is reported.
  heapmem_registerfailfunction(nullptr);
  EXPECT_STREQ(onebpp_kantelobmpsetup(b.bytes.data(), b.width, b.height, 0), "Xmem1bpp");
  // With the engine's failure function the heap unwinds to the guard.
  heapmem_registerfailfunction(heapoutofmemory);
  EXPECT_STREQ(environ_guard([&] { return onebpp_kantelobmpsetup(b.bytes.data(), b.width, b.height, 0); }),
               "Xheapmem");
  heapmem_setlimit(0);
  heapmem_registerfailfunction(nullptr);
  EXPECT_EQ(onebpp_getimage(), nullptr);
}

TEST_F(OnebppTest, SetAndEraseStayInsideThePage) {
  setup(plainpage());
  onebpp_setpixel(3, 40, true);
  EXPECT_EQ(onebpp_getpixel(3, 40), 1);
  onebpp_setpixel(3, 40, false);
  EXPECT_EQ(onebpp_getpixel(3, 40), 0);
  onebpp_setpixel(-1, 5, true);
  onebpp_setpixel(5, 70, true);
  onebpp_setpixel(12, 5, true);
  EXPECT_EQ(onebpp_blackinrect(0, 0, 12, 70), 1);

  for (int c = 0; c < 70; ++c) onebpp_setpixel(4, c, true);
  onebpp_erasehorizline(4, 30, 66);
  EXPECT_EQ(onebpp_blackinrow(4, 0, 70), 34);
  EXPECT_EQ(onebpp_getpixel(4, 29), 1);
  EXPECT_EQ(onebpp_getpixel(4, 66), 1);
  onebpp_erasehorizline(4, -10, 5);
  EXPECT_EQ(onebpp_blackinrow(4, 0, 70), 29);
  onebpp_erasehorizline(4, 68, 1000);
  EXPECT_EQ(onebpp_blackinrow(4, 0, 70), 27);
  onebpp_erasehorizline(12, 0, 70);
  onebpp_erasehorizline(-1, 0, 70);
  onebpp_erasehorizline(4, 20, 10);
  EXPECT_EQ(onebpp_blackinrow(4, 0, 70), 27);
}

// One run search: the function, its name for messages, where it starts and its limit, and the
// expected result (or a broken engine check when it starts on the wrong colour).
struct runcase {
  int (*search)(int, int, int);
  const char* name;
  int row, col, limit;
  int expected;
};
constexpr int breakscheck = INT_MIN;

void checkruns(std::initializer_list<runcase> cases) {
  for (const runcase& c : cases) {
    if (c.expected == breakscheck)
      EXPECT_BREAKS_CHECK(c.search(c.row, c.col, c.limit)) << c.name << " " << c.row << "," << c.col;
    else
      EXPECT_EQ(c.search(c.row, c.col, c.limit), c.expected) << c.name << " " << c.row << "," << c.col
                                                              << " limit " << c.limit;
  }
}

#define RUN(f) f, #f

TEST_F(OnebppTest, HorizontalRunsAcrossWordBoundaries) {
  bitmap b(100, 5);
  b.fill(2, 30, 3, 70);  // black in columns 30..69 of row 2
  b.set(2, 72);
  setup(b);
  checkruns({
      {RUN(onebpp_findrightofblack), 2, 30, 100, 70},
      {RUN(onebpp_findrightofblack), 2, 31, 50, 50},
      {RUN(onebpp_findrightofblack), 2, 72, 100, 73},
      {RUN(onebpp_findleftofblack), 2, 69, 0, 30},
      {RUN(onebpp_findleftofblack), 2, 69, 40, 40},
      {RUN(onebpp_findleftofblack), 2, 30, 0, 30},
      {RUN(onebpp_findrightofwhite), 2, 0, 1000, 30},
      {RUN(onebpp_findrightofwhite), 2, 70, 1000, 72},
      {RUN(onebpp_findrightofwhite), 2, 73, 1000, 100},
      {RUN(onebpp_findrightofwhite), 2, 0, 20, 20},
      {RUN(onebpp_findrightofwhite), 1, 5, 1000, 100},
      {RUN(onebpp_findleftofwhite), 2, 99, 0, 73},
      {RUN(onebpp_findleftofwhite), 2, 71, 0, 70},
      {RUN(onebpp_findleftofwhite), 2, 99, 80, 80},
      // A white run reaching column 0 reports -1.
      {RUN(onebpp_findleftofwhite), 2, 29, 0, -1},
      {RUN(onebpp_findleftofwhite), 2, 29, -5, -1},
      {RUN(onebpp_findleftofwhite), 1, 50, 0, -1},
      {RUN(onebpp_findleftofwhite), 2, 29, 10, 10},
      // Starting from the wrong colour breaks an engine check.
      {RUN(onebpp_findrightofblack), 2, 29, 100, breakscheck},
      {RUN(onebpp_findleftofblack), 1, 29, 0, breakscheck},
      {RUN(onebpp_findrightofwhite), 2, 30, 100, breakscheck},
      {RUN(onebpp_findleftofwhite), 2, 40, 0, breakscheck},
  });
}

TEST_F(OnebppTest, VerticalRunsAndTheBottomRow) {
  bitmap b(8, 10);
  b.fill(3, 2, 7, 3);  // column 2, rows 3..6
  b.set(9, 5);         // column 5: only the last row is black
  setup(b);
  checkruns({
      {RUN(onebpp_findtopofblack), 6, 2, 0, 3},
      {RUN(onebpp_findtopofblack), 6, 2, 5, 5},
      {RUN(onebpp_findbottomofblack), 3, 2, 10, 7},
      {RUN(onebpp_findbottomofblack), 3, 2, 5, 5},
      {RUN(onebpp_findtopofwhite), 9, 2, 0, 7},
      {RUN(onebpp_findtopofwhite), 2, 2, 0, 0},
      {RUN(onebpp_findtopofwhite), 2, 2, 1, 1},
      {RUN(onebpp_findbottomofwhite), 0, 2, 10, 3},
      {RUN(onebpp_findbottomofwhite), 0, 2, 2, 2},
      {RUN(onebpp_findbottomofwhite), 7, 2, 100, 10},
      // The only black pixel of column 5 is in the last row: reported as the height.
      {RUN(onebpp_findbottomofwhite), 0, 5, 100, 10},
      {RUN(onebpp_findbottomofwhite), 0, 5, 9, 10},
      {RUN(onebpp_findbottomofwhite), 0, 5, 6, 6},
      {RUN(onebpp_findbottomofwhite), 0, 0, 100, 10},
      {RUN(onebpp_findbottomofblack), 9, 5, 100, 10},
      {RUN(onebpp_findtopofblack), 2, 2, 0, breakscheck},
      {RUN(onebpp_findbottomofwhite), 3, 2, 10, breakscheck},
      {RUN(onebpp_findtopofwhite), 4, 2, 0, breakscheck},
      {RUN(onebpp_findbottomofblack), 0, 2, 10, breakscheck},
  });
}

// Every run search and count against a pixel-by-pixel reading of a random page whose runs
// cross word boundaries in every way.
TEST_F(OnebppTest, RunsAndCountsAgreeWithPixelByPixelScans) {
  const int W = 131, H = 37;
  bitmap b(W, H);
  std::mt19937 rng(1234);
  for (int r = 1; r < H - 1; ++r) {
    int c = 1;
    while (c < W - 1) {
      int len = static_cast<int>(rng() % 40) + 1;
      if (rng() % 2)
        for (int k = c; k < c + len && k < W - 1; ++k) b.set(r, k);
      c += len;
    }
  }
  setup(b);
  ASSERT_TRUE(onebpp_makecolumns());
  auto px = [&](int r, int c) { return r >= 0 && r < H && c >= 0 && c < W && onebpp_getpixel(r, c) == 1; };
  for (int trial = 0; trial < 4000; ++trial) {
    int r = static_cast<int>(rng() % H), c = static_cast<int>(rng() % W);
    int lim = static_cast<int>(rng() % (W + 40)) - 20;
    int vlim = static_cast<int>(rng() % (H + 20)) - 10;
    SCOPED_TRACE(::testing::Message() << "row " << r << " col " << c << " limits " << lim << " " << vlim);
    if (px(r, c)) {
      int end = std::min(lim, W), x = c;
      while (x < end && px(r, x)) ++x;
      if (lim > c) {
        ASSERT_EQ(onebpp_findrightofblack(r, c, lim), x);
      }
      int lo = std::max(lim, 0);
      x = c;
      while (x > lo && px(r, x - 1)) --x;
      if (lim <= c) {
        ASSERT_EQ(onebpp_findleftofblack(r, c, lim), x);
      }
      int vlo = std::max(vlim, 0), y = r;
      while (y > vlo && px(y - 1, c)) --y;
      if (vlim <= r) {
        ASSERT_EQ(onebpp_findtopofblack(r, c, vlim), y);
      }
      int vend = std::min(vlim, H);
      y = r + 1;
      while (y < vend && px(y, c)) ++y;
      if (vlim > r) {
        ASSERT_EQ(onebpp_findbottomofblack(r, c, vlim), y);
      }
    } else {
      int end = std::min(lim, W), x = c;
      while (x < end && !px(r, x)) ++x;
      if (lim > c) {
        ASSERT_EQ(onebpp_findrightofwhite(r, c, lim), x);
      }
      int lo = std::max(lim, 0);
      x = c;
      while (x > lo && !px(r, x - 1)) --x;
      if (lim <= c) {
        ASSERT_EQ(onebpp_findleftofwhite(r, c, lim), x == 0 ? -1 : x);
      }
      int vlo = std::max(vlim, 0), y = r;
      while (y > vlo && !px(y - 1, c)) --y;
      if (vlim <= r) {
        ASSERT_EQ(onebpp_findtopofwhite(r, c, vlim), y);
      }
      int last = std::min(vlim, H - 1);
      y = r + 1;
      while (y < last && !px(y, c)) ++y;
      int expected = y < last ? y : last;
      if (vlim > r) {
        ASSERT_EQ(onebpp_findbottomofwhite(r, c, vlim), expected == H - 1 ? H : expected);
      }
    }
    int c0 = static_cast<int>(rng() % (W + 20)) - 10, c1 = static_cast<int>(rng() % (W + 20)) - 10;
    int n = 0;
    for (int x = c0; x < c1; ++x) n += px(r, x);
    ASSERT_EQ(onebpp_blackinrow(r, c0, c1), n);
    int r0 = static_cast<int>(rng() % (H + 10)) - 5, r1 = static_cast<int>(rng() % (H + 10)) - 5;
    n = 0;
    for (int y = r0; y < r1; ++y) n += px(y, c);
    ASSERT_EQ(onebpp_blackincol(c, r0, r1), n);
    // The same count from the page turned on its side, in and beside the page's columns.
    int side = static_cast<int>(rng() % (W + 6)) - 3;
    n = 0;
    for (int y = r0; y < r1; ++y) n += px(y, side);
    ASSERT_EQ(onebpp_blackincolumn(side, r0, r1), n) << "column " << side << " rows " << r0 << " " << r1;
    // Rows with ink in a band of columns: narrow bands within one word or across a word's
    // edge, and wide ones over whole words, partly off the page.
    int band = trial % 3 == 0 ? 3 : static_cast<int>(rng() % 80);
    n = 0;
    for (int y = r0; y < r1; ++y) {
      bool black = false;
      for (int x = c0; x < c0 + band; ++x) black = black || px(y, x);
      n += black;
    }
    ASSERT_EQ(onebpp_rowswithblack(r0, c0, r1, c0 + band), n) << "columns " << c0 << " + " << band;
  }
}

TEST_F(OnebppTest, ColumnCountsOfTheTurnedPageOverManyWords) {
  const int W = 70, H = 100;
  bitmap b(W, H);
  std::mt19937 rng(99);
  for (int r = 1; r < H - 1; ++r)
    for (int c = 1; c < W - 1; ++c)
      if (rng() % 3 == 0) b.set(r, c);
  setup(b);
  ASSERT_TRUE(onebpp_makecolumns());
  const int ranges[][2] = {{0, 100}, {5, 95}, {31, 33}, {32, 64}, {31, 65}, {63, 64}, {-10, 200}, {99, 100}, {50, 50}};
  for (int c : {-1, 0, 1, 31, 32, 33, 63, 64, 69, 70})
    for (const auto& range : ranges) {
      int n = 0;
      for (int y = range[0]; y < range[1]; ++y) n += y >= 0 && y < H && c >= 0 && c < W && onebpp_getpixel(y, c);
      EXPECT_EQ(onebpp_blackincolumn(c, range[0], range[1]), n) << "column " << c << " rows " << range[0];
    }
  // Without the turned copy the page itself is counted.
  onebpp_setpixel(10, 5, !onebpp_getpixel(10, 5));
  onebpp_freecolumns();
  EXPECT_EQ(onebpp_blackincolumn(5, 0, H), onebpp_blackincol(5, 0, H));
}

TEST_F(OnebppTest, CountsAreClampedToThePage) {
  bitmap b(70, 6);
  b.fill(1, 0, 2, 70);
  b.fill(2, 10, 5, 11);
  setup(b);
  EXPECT_EQ(onebpp_blackinrow(1, 0, 70), 70);
  EXPECT_EQ(onebpp_blackinrow(1, -100, 1000), 70);
  EXPECT_EQ(onebpp_blackinrow(1, 31, 33), 2);
  EXPECT_EQ(onebpp_blackinrow(1, 33, 33), 0);
  EXPECT_EQ(onebpp_blackinrow(1, 80, 90), 0);
  EXPECT_EQ(onebpp_blackinrow(1, 50, 20), 0);
  EXPECT_EQ(onebpp_blackinrow(-1, 0, 70), 0);
  EXPECT_EQ(onebpp_blackinrow(6, 0, 70), 0);
  EXPECT_EQ(onebpp_blackincol(10, 0, 6), 4);
  EXPECT_EQ(onebpp_blackincol(10, -5, 100), 4);
  EXPECT_EQ(onebpp_blackincol(10, 2, 4), 2);
  EXPECT_EQ(onebpp_blackincol(70, 0, 6), 0);
  EXPECT_EQ(onebpp_blackincol(-1, 0, 6), 0);
  EXPECT_EQ(onebpp_blackinrect(0, 0, 6, 70), 73);
  EXPECT_EQ(onebpp_blackinrect(-10, -10, 100, 100), 73);
  EXPECT_EQ(onebpp_blackinrect(2, 0, 6, 70), 3);
  EXPECT_EQ(onebpp_gen_blackinrow(onebpp_getimage(), 1, -5, 100), 70);
  EXPECT_EQ(onebpp_gen_blackinrect(onebpp_getimage(), 0, 0, 6, 70), 73);
}

TEST_F(OnebppTest, ThreeWideGapCount) {
  bitmap b(60, 2000);
  b.set(1000, 30);
  setup(b);
  // A vertical line through white: one unit per row, the band at columns c - 2 .. c.
  EXPECT_EQ(onebpp_threewidegapcount(10, 20, 50, 20), 40);
  EXPECT_EQ(onebpp_threewidegapcount(50, 20, 10, 20), 40);
  EXPECT_EQ(onebpp_threewidegapcount(0, 20, 1500, 20), 1024);
  EXPECT_EQ(onebpp_threewidegapcount(5, 5, 5, 5), 0);
  // Ink in column c - 2 fills the band on every row; ink in column c + 1 does not.
  for (int r = 100; r < 140; ++r) onebpp_setpixel(r, 18, true);
  EXPECT_EQ(onebpp_threewidegapcount(100, 20, 140, 20), 0);
  for (int r = 100; r < 140; ++r) onebpp_setpixel(r, 18, false);
  for (int r = 100; r < 140; ++r) onebpp_setpixel(r, 21, true);
  EXPECT_EQ(onebpp_threewidegapcount(100, 20, 140, 20), 40);
  // A horizontal line: one unit per column, the band at rows r - 2 .. r.
  EXPECT_EQ(onebpp_threewidegapcount(200, 10, 200, 50), 40);
  for (int c = 10; c < 30; ++c) onebpp_setpixel(198, c, true);
  EXPECT_EQ(onebpp_threewidegapcount(200, 10, 200, 50), 20);
  EXPECT_EQ(onebpp_threewidegapcount(200, 50, 200, 10), 20);
  // A diagonal takes the smaller of the two costs; a black diagonal has no gap.
  for (int k = 0; k < 20; ++k) onebpp_setpixel(300 + k, 10 + k, true);
  EXPECT_EQ(onebpp_threewidegapcount(300, 10, 320, 30), 0);
  EXPECT_EQ(onebpp_threewidegapcount(400, 10, 420, 30), 20);
  // Where 4 dr = 3 dc, or 4 dc = 3 dr, both costs are taken and the smaller wins: ink on the
  // middle of the band of one direction only (30 pixels for a line 40 long the other way) makes
  // that cost 0 while the other direction meets at least 10 white bands.
  for (int i = 500; i < 530; ++i)  // steep band: rows 500..529, line (500, 10) - (530, 50)
    onebpp_setpixel(i, 10 + idiv(40 * (2 * (i - 500) + 1) - 3 * 30, 2 * 30) + 1, true);
  EXPECT_EQ(onebpp_threewidegapcount(500, 10, 530, 50), 0);
  for (int j = 10; j < 40; ++j)  // flat band: columns 10..39, line (600, 10) - (640, 40)
    onebpp_setpixel(600 + idiv(40 * (2 * (j - 10) + 1) - 3 * 30, 2 * 30) + 1, j, true);
  EXPECT_EQ(onebpp_threewidegapcount(600, 10, 640, 40), 0);
  // Outside the page everything is white.
  EXPECT_EQ(onebpp_threewidegapcount(-30, -10, -10, -10), 20);
}

TEST_F(OnebppTest, EightBitWindowsCopyOnlyWhatLiesInside) {
  bitmap b = frompicture({
      "......",
      ".##...",
      ".#..#.",
      "......",
  });
  setup(b);
  std::vector<std::uint8_t> area(4 * 5, 7);
  onebpp_getarea8bpp(area.data(), -1, -2, 4, 5);
  std::vector<std::uint8_t> expected = {0, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0,
                                        0, 0, 0, 1, 1,
                                        0, 0, 0, 1, 0};
  EXPECT_EQ(area, expected);
  onebpp_getarea8bpp(area.data(), 10, 10, 4, 5);
  EXPECT_EQ(area, std::vector<std::uint8_t>(20, 0));
  std::vector<std::uint8_t> wide(6 * 8, 9);
  onebpp_getarea8bpp(wide.data(), 1, 3, 6, 8);
  EXPECT_EQ(wide[1 * 8 + 1], 1);  // (2, 4)
  EXPECT_EQ(wide[0], 0);
  EXPECT_EQ(wide[47], 0);

  subimage8 sub{1, 1, 2, 4, nullptr, nullptr};
  onebpp_create8bppsubimage(&sub);
  ASSERT_NE(sub.data, nullptr);
  EXPECT_EQ(sub.rows[0][0], 1);
  EXPECT_EQ(sub.rows[0][1], 1);
  EXPECT_EQ(sub.rows[1][0], 1);
  EXPECT_EQ(sub.rows[1][3], 1);
  EXPECT_EQ(sub.rows[1][2], 0);
  EXPECT_BREAKS_CHECK(onebpp_create8bppsubimage(&sub));
  onebpp_kill8bppsubimage(&sub);
  EXPECT_EQ(sub.data, nullptr);
  EXPECT_EQ(sub.rows, nullptr);
  subimage8 empty{0, 0, 0, 4, nullptr, nullptr};
  EXPECT_BREAKS_CHECK(onebpp_create8bppsubimage(&empty));
}

TEST_F(OnebppTest, KeptCopyIsRestored) {
  setup(plainpage());
  EXPECT_BREAKS_CHECK(onebpp_restorecopyofimage());
  onebpp_makecopyofimage();
  EXPECT_BREAKS_CHECK(onebpp_makecopyofimage());
  onebpp_setpixel(6, 35, false);
  onebpp_setpixel(2, 2, true);
  onebpp_restorecopyofimage();
  EXPECT_EQ(onebpp_getpixel(6, 35), 1);
  EXPECT_EQ(onebpp_getpixel(2, 2), 0);
  EXPECT_EQ(onebpp_getwidth(), 70);
  // A copy left behind by an interrupted run is freed by the tidy-up.
  onebpp_makecopyofimage();
  onebpp_tidyup();
  EXPECT_EQ(heapmem_blocksinuse(), 1);  // the vertical runs
  EXPECT_BREAKS_CHECK(onebpp_makecopyofimage());
}

// ---- the BMP reader ----

void put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 1-bit BMP of the picture; ink is palette colour 1 unless darkzero (ink is colour 0). The
// palette entries (blue, green, red, 0 from the low byte up) are black and white unless given.
std::string makebmp(const std::vector<std::string>& rows, bool darkzero, std::uint32_t ink = 0x000000,
                    std::uint32_t paper = 0xFFFFFF) {
  int w = static_cast<int>(rows[0].size());
  int h = static_cast<int>(rows.size());
  int rowbytes = (w + 31) / 32 * 4;
  std::string s;
  put16(s, 0x4D42);
  put32(s, 62 + rowbytes * h);
  put16(s, 0);
  put16(s, 0);
  put32(s, 62);
  put32(s, 40);
  put32(s, w);
  put32(s, h);
  put16(s, 1);
  put16(s, 1);
  put32(s, 0);
  put32(s, rowbytes * h);
  put32(s, 2835);
  put32(s, 2835);
  put32(s, 2);
  put32(s, 2);
  put32(s, darkzero ? ink : paper);
  put32(s, darkzero ? paper : ink);
  for (int r = h - 1; r >= 0; --r) {
    std::string line(rowbytes, '\0');
    for (int x = 0; x < w; ++x) {
      bool ink = rows[r][x] == '#';
      if (ink != darkzero) line[x / 8] = static_cast<char>(line[x / 8] | (0x80 >> (x % 8)));
    }
    // With ink as colour 0 the zero padding bits read as ink: the reader's border clears them.
    s += line;
  }
  return s;
}

filelocation writefile(const std::string& name, const std::string& bytes) {
  auto folder = testenv::MakeTempFolder("onebpp");
  auto path = folder / name;
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  filelocation loc{};
  std::snprintf(loc.path, sizeof loc.path, "%s", path.c_str());
  return loc;
}

TEST_F(OnebppTest, LoadsetupReadsBottomUpMostSignificantBitFirst) {
  std::vector<std::string> picture = {
      "#########",
      "#..#....#",
      "#.##..#.#",
      "#########",
  };
  // Which colour is ink is told by the green bytes alone: the third file's blue bytes say the
  // opposite.
  struct variant {
    bool darkzero;
    std::uint32_t ink, paper;
  };
  for (const variant& v : {variant{false, 0x000000, 0xFFFFFF}, variant{true, 0x000000, 0xFFFFFF},
                           variant{true, 0x0000FF, 0x00FF00}}) {
    SCOPED_TRACE(testing::Message() << v.darkzero << " " << v.ink);
    filelocation loc = writefile("page.bmp", makebmp(picture, v.darkzero, v.ink, v.paper));
    ASSERT_EQ(environ_guard([&] { return onebpp_loadsetup(&loc); }), nullptr);
    EXPECT_EQ(onebpp_getwidth(), 9);
    EXPECT_EQ(onebpp_getheight(), 4);
    // The one-pixel border is cleared.
    std::vector<std::string> expected = {
        ".........",
        "...#.....",
        "..##..#..",
        ".........",
    };
    EXPECT_EQ(enginetest::pagepicture(), expected);
    EXPECT_EQ(onebpp_getrowptr(1)[0], 1u << 3);
    EXPECT_EQ(onebpp_getrowptr(2)[0], (1u << 2) | (1u << 3) | (1u << 6));
    onebpp_tidyup();
  }
}

TEST_F(OnebppTest, LoadsetupRefusesFilesOfOtherKinds) {
  filelocation missing{};
  std::snprintf(missing.path, sizeof missing.path, "%s", (testenv::Root() / "nothing.bmp").c_str());
  EXPECT_STREQ(onebpp_loadsetup(&missing), "Xopen1bpp");
  EXPECT_STREQ(onebpp_loadsetup(nullptr), "Xopen1bpp");

  std::string good = makebmp({"....", ".##.", "...."}, false);
  struct badcase {
    const char* what;
    std::size_t offset;
    char value;
  };
  const badcase cases[] = {
      {"signature", 0, 'C'}, {"reserved", 6, 1},  {"data offset", 10, 63}, {"header size", 14, 12},
      {"planes", 26, 2},     {"depth", 28, 8},    {"compression", 30, 1},  {"negative height", 25, '\xff'},
  };
  for (const badcase& bc : cases) {
    SCOPED_TRACE(bc.what);
    std::string bytes = good;
    bytes[bc.offset] = bc.value;
    filelocation loc = writefile("bad.bmp", bytes);
    EXPECT_STREQ(onebpp_loadsetup(&loc), "Xread1bpp");
    EXPECT_EQ(onebpp_getimage(), nullptr);
  }
  for (std::size_t cut : {std::size_t(0), std::size_t(20), std::size_t(61), good.size() - 1}) {
    SCOPED_TRACE(cut);
    filelocation loc = writefile("short.bmp", good.substr(0, cut));
    EXPECT_STREQ(onebpp_loadsetup(&loc), "Xread1bpp");
    EXPECT_EQ(onebpp_getimage(), nullptr);
  }
  EXPECT_EQ(heapmem_blocksinuse(), blocks_);
}

}  // namespace
