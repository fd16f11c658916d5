// Vertical runs of the page: the search, its order, the bottom edge, stopping, flags and look-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include "Code/Vendrel/environ.h"
#include "EngineTest.h"

using enginetest::frompicture;

namespace {

// The cases check the list of vertical black runs that setting up a page produces:
// onebpp_kantelobmpsetup stores the image and fills the list in one step. A run is a column, its
// first black row and the row after its last, and its index in the list is what the flag and
// look-up calls take. The list lives apart from the page image, so each has its own tidy-up, and
// vertsegs_find searches again only once vertsegs_tidyup has emptied it. Expected runs are written
// by hand for small pictures and worked out from the pixels for a random page.
class VertsegsTest : public enginetest::EngineTest {};

// Ten columns by seven rows. The top row must stay white, because black there breaks an engine
// check during the set-up.
const std::vector<std::string> page = {
    "..........",
    ".#...#....",
    ".#...#..#.",
    ".....#..#.",
    ".#......#.",
    ".#...#..#.",
    ".....#..#.",
};

TEST_F(VertsegsTest, RunsAreSortedAndTheBottomStretchIsNotKept) {
  auto b = frompicture(page);
  ASSERT_EQ(onebpp_kantelobmpsetup(b.bytes.data(), b.width, b.height, 0), nullptr);
  struct expected {
    int col, top, end;
  };
  // Column 5's second stretch and column 8's run reach the last row and are not kept.
  const expected runs[] = {{1, 1, 3}, {1, 4, 6}, {5, 1, 4}};
  // Asserted, not just expected, because the loop below reads indexes 0 to 2 and an index past the
  // count breaks an engine check.
  ASSERT_EQ(vertsegs_numberof(), 3);
  for (int i = 0; i < 3; ++i) {
    const vertseg* v = vertsegs_get(i);
    EXPECT_EQ(v->col, runs[i].col);
    EXPECT_EQ(v->top, runs[i].top);
    EXPECT_EQ(v->end, runs[i].end);
    EXPECT_FALSE(vertsegs_staveflag(i));
    EXPECT_FALSE(vertsegs_stavetopflag(i));
    EXPECT_FALSE(vertsegs_stavebottomflag(i));
  }
  // Three runs have indexes 0 to 2, so 3 is the first index out of range above and -1 the first
  // below.
  EXPECT_BREAKS_CHECK(vertsegs_get(3));
  EXPECT_BREAKS_CHECK(vertsegs_staveflag(-1));
}

TEST_F(VertsegsTest, ContainingFindsTheRunOfARow) {
  auto b = frompicture(page);
  ASSERT_EQ(onebpp_kantelobmpsetup(b.bytes.data(), b.width, b.height, 0), nullptr);
  // The look-up takes the row first and the column second, the reverse of the order in a run's
  // record, and gives the run's index or -1.
  EXPECT_EQ(vertsegs_containing(1, 1), 0);
  EXPECT_EQ(vertsegs_containing(2, 1), 0);
  EXPECT_EQ(vertsegs_containing(3, 1), -1);  // the end row of a run is outside it
  EXPECT_EQ(vertsegs_containing(4, 1), 1);
  EXPECT_EQ(vertsegs_containing(5, 1), 1);
  EXPECT_EQ(vertsegs_containing(6, 1), -1);
  EXPECT_EQ(vertsegs_containing(0, 1), -1);
  EXPECT_EQ(vertsegs_containing(3, 5), 2);
  EXPECT_EQ(vertsegs_containing(4, 5), -1);
  EXPECT_EQ(vertsegs_containing(5, 5), -1);  // reaches the bottom edge, not kept
  EXPECT_EQ(vertsegs_containing(3, 8), -1);
  EXPECT_EQ(vertsegs_containing(2, 0), -1);
  EXPECT_EQ(vertsegs_containing(2, 9), -1);
}

// Each kind of flag goes on a different run, so a setter that wrote the wrong kind or the wrong
// index would show in the reads that follow.
TEST_F(VertsegsTest, FlagsAreSetReadAndCleared) {
  auto b = frompicture(page);
  ASSERT_EQ(onebpp_kantelobmpsetup(b.bytes.data(), b.width, b.height, 0), nullptr);
  vertsegs_setstaveflag(0);
  vertsegs_setstavetopflag(1);
  vertsegs_setstavebottomflag(2);
  EXPECT_TRUE(vertsegs_staveflag(0));
  EXPECT_FALSE(vertsegs_staveflag(1));
  EXPECT_TRUE(vertsegs_stavetopflag(1));
  EXPECT_TRUE(vertsegs_stavebottomflag(2));
  // The stave flag can also be read in the run's own record, as its online field.
  EXPECT_EQ(vertsegs_get(0)->online, 1);
  vertsegs_removeallstaveflags();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(vertsegs_staveflag(i));
    EXPECT_FALSE(vertsegs_stavetopflag(i));
    EXPECT_FALSE(vertsegs_stavebottomflag(i));
  }
  EXPECT_BREAKS_CHECK(vertsegs_setstaveflag(3));
}

TEST_F(VertsegsTest, RunsOutliveANewPageUntilTheTidyUp) {
  auto b = frompicture(page);
  ASSERT_EQ(onebpp_kantelobmpsetup(b.bytes.data(), b.width, b.height, 0), nullptr);
  onebpp_tidyup();
  auto other = frompicture({"....", ".#..", ".#..", "...."});
  ASSERT_EQ(onebpp_kantelobmpsetup(other.bytes.data(), other.width, other.height, 0), nullptr);
  // The new page has one run, but the three of the old page are still listed: the set-up does not
  // search while a list is there.
  EXPECT_EQ(vertsegs_numberof(), 3);
  EXPECT_EQ(vertsegs_find(nullptr), nullptr);
  vertsegs_tidyup();
  EXPECT_EQ(vertsegs_numberof(), 0);
  // With the list emptied, the same call now searches the second page and finds its one run, rows
  // 1 and 2 of column 1, hence the end of 3.
  EXPECT_EQ(vertsegs_find(nullptr), nullptr);
  ASSERT_EQ(vertsegs_numberof(), 1);
  EXPECT_EQ(vertsegs_get(0)->end, 3);
}

int cancelcalls = 0;
// The number of the call that is answered with a stop. With 5, calls one to four return 1 to go on
// and the fifth returns 0.
int stopafter = 0;
int cancelcallback(int flag) {
  EXPECT_EQ(flag, 1);
  ++cancelcalls;
  return cancelcalls < stopafter ? 1 : 0;
}

TEST_F(VertsegsTest, CancellationStopsTheSearchAndKeepsNothing) {
  auto b = frompicture(page);
  ASSERT_EQ(onebpp_kantelobmpsetup(b.bytes.data(), b.width, b.height, 0), nullptr);
  // The set-up has already searched, so without this the next call would find a list in place and
  // never reach the callback.
  vertsegs_tidyup();
  // Called once per column in each of the two passes.
  cancelcalls = 0;
  // Far above the 20 calls of a whole search (ten columns, two passes), so this first search is
  // never stopped.
  stopafter = 1000;
  EXPECT_EQ(vertsegs_find(cancelcallback), nullptr);
  EXPECT_EQ(cancelcalls, 20);
  vertsegs_tidyup();
  // These stop in the first column, the middle and the last column of the first pass, then in the
  // first column and the middle of the second. No tidy-up is needed between rounds, since a
  // stopped search leaves no runs.
  for (int stop : {1, 5, 10, 11, 15}) {
    SCOPED_TRACE(stop);
    cancelcalls = 0;
    stopafter = stop;
    EXPECT_STREQ(vertsegs_find(cancelcallback), vertsegs_stoppedtag);
    EXPECT_EQ(cancelcalls, stop);
    EXPECT_EQ(vertsegs_numberof(), 0);
    EXPECT_EQ(heapmem_blocksinuse(), 1);  // the page image only
  }
  // A whole search straight after the last stop shows that nothing from the stopped ones lingers.
  EXPECT_EQ(vertsegs_find(nullptr), nullptr);
  EXPECT_EQ(vertsegs_numberof(), 3);
}

TEST_F(VertsegsTest, BlackInTheTopRowBreaksAnEngineCheck) {
  auto b = frompicture({"..#.", "..#.", "...."});
  EXPECT_STREQ(environ_guard([&] { return onebpp_kantelobmpsetup(b.bytes.data(), b.width, b.height, 0); }),
            environ_insisttag);
}

TEST_F(VertsegsTest, RunsAgreeWithAColumnByColumnScan) {
  const int W = 200, H = 90;
  enginetest::bitmap b(W, H);
  // A fixed seed gives the same sequence of numbers on every run, so a failure can be repeated.
  std::mt19937 rng(99);
  // Blocks of vertical strokes in some word columns only, some reaching the bottom row.
  for (int k = 0; k < 60; ++k) {
    // Columns fall in 0 to 63 or 128 to 191, which leaves 64 to 127 and 192 to 199 wholly white.
    int c = static_cast<int>(rng() % 64) + (rng() % 2 ? 0 : 128);
    // From 1 to 89, never 0, to keep the top row white.
    int top = static_cast<int>(rng() % (H - 1)) + 1;
    int len = static_cast<int>(rng() % 30) + 1;
    b.fill(top, c, std::min(top + len, H), c + 1);
  }
  ASSERT_EQ(onebpp_kantelobmpsetup(b.bytes.data(), b.width, b.height, 0), nullptr);
  // The expected runs are read back from the pixels and not from the strokes, because strokes in
  // one column can overlap or touch and merge into a single run.
  std::vector<std::tuple<int, int, int>> expected;
  for (int c = 0; c < W; ++c) {
    int r = 0;
    while (r < H) {
      while (r < H && !onebpp_getpixel(r, c)) ++r;
      int top = r;
      while (r < H && onebpp_getpixel(r, c)) ++r;
      // A column with no more black leaves top at H, and a run that touches the bottom edge leaves
      // r at H. Neither is a kept run.
      if (top < H && r < H) expected.emplace_back(c, top, r);
    }
  }
  std::vector<std::tuple<int, int, int>> found;
  for (int i = 0; i < vertsegs_numberof(); ++i)
    found.emplace_back(vertsegs_get(i)->col, vertsegs_get(i)->top, vertsegs_get(i)->end);
  EXPECT_EQ(found, expected);
  for (int i = 0; i < vertsegs_numberof(); ++i) {
    const vertseg* v = vertsegs_get(i);
    ASSERT_EQ(vertsegs_containing(v->top, v->col), i);
    ASSERT_EQ(vertsegs_containing(v->end - 1, v->col), i);
    // The end row is white, or the run would have gone on, so no other run can claim it either.
    ASSERT_EQ(vertsegs_containing(v->end, v->col), -1);
  }
}

TEST_F(VertsegsTest, WideSparsePage) {
  // Runs in the second and fourth of five words, the rest of the page white.
  enginetest::bitmap b(150, 40);
  b.fill(5, 40, 9, 41);
  // Only row 9 is white between this run and the one above it in column 40, so the two must stay
  // apart and in row order.
  b.fill(10, 40, 12, 41);
  b.fill(20, 127, 30, 128);
  ASSERT_EQ(onebpp_kantelobmpsetup(b.bytes.data(), b.width, b.height, 0), nullptr);
  ASSERT_EQ(vertsegs_numberof(), 3);
  EXPECT_EQ(vertsegs_get(0)->top, 5);
  EXPECT_EQ(vertsegs_get(0)->end, 9);
  EXPECT_EQ(vertsegs_get(1)->top, 10);
  EXPECT_EQ(vertsegs_get(2)->col, 127);
  EXPECT_EQ(vertsegs_get(2)->end, 30);
}

// Runs at the far column and the lowest rows of the largest pages read back whole, also with
// their flags set beside them; a page past them in either direction breaks an engine check.
TEST_F(VertsegsTest, RunsAtTheEdgesOfTheLargestPages) {
  struct edgecase {
    int width, height;
    int col, top, end;
  };
  const int most = vertsegs_maxpageside;
  // The first run stops one row short of the bottom, as one touching it would not be kept. The
  // second lies in the last column, and the third has a column number above 32767, too large for a
  // signed 16-bit field.
  const edgecase cases[] = {
      {8, most, 3, most - 6, most - 1},
      {most, 4, most - 1, 1, 3},
      {most, 3, 40000, 1, 2},
  };
  for (const edgecase& c : cases) {
    enginetest::bitmap b(c.width, c.height);
    b.fill(c.top, c.col, c.end, c.col + 1);
    ASSERT_EQ(setuppage(b), nullptr);
    ASSERT_EQ(vertsegs_numberof(), 1) << c.width << " x " << c.height;
    EXPECT_EQ(vertsegs_get(0)->col, c.col);
    EXPECT_EQ(vertsegs_get(0)->top, c.top);
    EXPECT_EQ(vertsegs_get(0)->end, c.end);
    EXPECT_EQ(vertsegs_containing(c.end - 1, c.col), 0);
    vertsegs_setstaveflag(0);
    vertsegs_setstavetopflag(0);
    vertsegs_setstavebottomflag(0);
    EXPECT_TRUE(vertsegs_staveflag(0) && vertsegs_stavetopflag(0) && vertsegs_stavebottomflag(0));
    // Read again after the flags are set, to show that setting them leaves the position untouched.
    EXPECT_EQ(vertsegs_get(0)->col, c.col);
    EXPECT_EQ(vertsegs_get(0)->top, c.top);
    EXPECT_EQ(vertsegs_get(0)->end, c.end);
    vertsegs_removeallstaveflags();
    EXPECT_FALSE(vertsegs_staveflag(0) || vertsegs_stavetopflag(0) || vertsegs_stavebottomflag(0));
    EXPECT_EQ(vertsegs_get(0)->end, c.end);
    onebpp_tidyup();
    // Without this the next size would still see this page's run.
    vertsegs_tidyup();
  }
  // One past the limit in height, then in width, with the other side small.
  for (auto [width, height] : {std::pair{8, most + 1}, std::pair{most + 1, 4}}) {
    enginetest::bitmap b(width, height);
    b.fill(1, 2, 2, 3);
    EXPECT_STREQ(setuppage(b), environ_insisttag) << width << " x " << height;
    onebpp_tidyup();
    vertsegs_tidyup();
  }
}

}  // namespace
