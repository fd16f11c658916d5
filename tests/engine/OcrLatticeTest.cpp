// The segmentation lattice: the K-best search over group boundaries, the letter shapes over a
// line's fragments and the word shapes over a letter path, and a whole line cut into letters
// and words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "Code/Vendrel/findcuts.h"
#include "Code/Vendrel/fragments.h"
#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/lettersg.h"
#include "Code/Vendrel/segpaths.h"
#include "Code/Vendrel/wordseg.h"
#include "OcrTest.h"

namespace {

using ocrtest::canvas;
using ocrtest::OcrTest;
using ocrtest::testline;
using ocrtest::tidyocr;

using OcrLatticeTest = OcrTest;

// Shapes of maxspan levels over n items; item s covers fragment offset + s. cost(k, s) gives the
// join cost of the group of items s .. s + k.
std::vector<segshape> makeshapes(int n, int maxspan, const std::function<int(int, int)>& cost, int offset = 0) {
  std::vector<segshape> shapes(static_cast<std::size_t>(maxspan) * n);
  for (int k = 0; k < maxspan; ++k)
    for (int s = 0; s + k < n; ++s) {
      segshape& z = shapes[static_cast<std::size_t>(k) * n + s];
      z.first = offset + s;
      z.end = offset + s + k + 1;
      z.joincost = cost(k, s);
    }
  return shapes;
}

std::vector<int> boundsof(const resegpath& p) { return std::vector<int>(p.bounds, p.bounds + p.nsteps + 1); }

// Every partition of items 0 .. n - 1 into groups of at most maxspan, with its cost.
void partitions(int n, int maxspan, const std::vector<segshape>& shapes, int from, int cost, std::vector<int>& out) {
  if (from == n) {
    out.push_back(cost);
    return;
  }
  for (int len = 1; len <= maxspan && from + len <= n; ++len) {
    const segshape& z = shapes[static_cast<std::size_t>(len - 1) * n + from];
    partitions(n, maxspan, shapes, from + len, cost + z.joincost + z.widthcost + z.extracost, out);
  }
}

TEST_F(OcrLatticeTest, TheSearchFindsTheKCheapestPartitionsCheapestFirst) {
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % 1000);
  };
  for (int n = 1; n <= 9; ++n)
    for (int maxspan : {2, 3, 5})
      for (int K : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << "n " << n << " maxspan " << maxspan << " K " << K);
        std::vector<segshape> shapes = makeshapes(n, maxspan, [&](int, int) { return next(); });
        for (segshape& z : shapes) {
          z.widthcost = next();
          z.extracost = next() / 10;
        }
        std::vector<int> all;
        partitions(n, maxspan, shapes, 0, 0, all);
        std::sort(all.begin(), all.end());
        resegpathset* set = makeset(n, K);
        segpaths_find(set, shapes.data(), n, maxspan, K, n);
        ASSERT_EQ(set->nofpaths, std::min<int>(K, static_cast<int>(all.size())));
        for (int k = 0; k < set->nofpaths; ++k) {
          const resegpath& p = set->paths[k];
          EXPECT_EQ(p.cost, all[k]) << "path " << k;
          // The bounds partition the items and their groups add up to the cost.
          ASSERT_EQ(p.bounds[0], 0);
          ASSERT_EQ(p.bounds[p.nsteps], n);
          int sum = 0;
          for (int s = 0; s < p.nsteps; ++s) {
            int len = p.bounds[s + 1] - p.bounds[s];
            ASSERT_GE(len, 1);
            ASSERT_LE(len, maxspan);
            const segshape& z = shapes[static_cast<std::size_t>(len - 1) * n + p.bounds[s]];
            sum += z.joincost + z.widthcost + z.extracost;
          }
          EXPECT_EQ(sum, p.cost);
        }
      }
}

TEST_F(OcrLatticeTest, NegativeStepCostsNeverLeadPastTheEndOfAList) {
  // Overlapping fragments give negative gap costs. With room for more paths than there are, each
  // node's list ends early, and a negative step from its end must not make a path of it.
  const int n = 4;
  std::vector<segshape> shapes = makeshapes(n, 2, [](int, int) { return -50; });
  std::vector<int> all;
  partitions(n, 2, shapes, 0, 0, all);
  std::sort(all.begin(), all.end());
  resegpathset* set = makeset(n, 8);
  ASSERT_EQ(environ_guard([&] { segpaths_find(set, shapes.data(), n, 2, 8, n); }), nullptr);
  ASSERT_EQ(set->nofpaths, static_cast<int>(all.size()));  // 5 partitions of 4 items
  for (int k = 0; k < set->nofpaths; ++k) EXPECT_EQ(set->paths[k].cost, all[k]) << "path " << k;
}

TEST_F(OcrLatticeTest, OnEqualCostsTheLongestLastStepComesFirst) {
  std::vector<segshape> shapes = makeshapes(3, 3, [](int, int) { return 0; });
  resegpathset* set = makeset(3, 4);
  segpaths_find(set, shapes.data(), 3, 3, 4, 3);
  ASSERT_EQ(set->nofpaths, 4);
  EXPECT_EQ(boundsof(set->paths[0]), (std::vector<int>{0, 3}));
  EXPECT_EQ(boundsof(set->paths[1]), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(boundsof(set->paths[2]), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(boundsof(set->paths[3]), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(OcrLatticeTest, OneItemGivesOnePathOfOneStep) {
  std::vector<segshape> shapes = makeshapes(1, 2, [](int, int) { return 17; }, 40);
  resegpathset* set = makeset(5, 3);
  segpaths_find(set, shapes.data(), 1, 2, 3, 5);
  ASSERT_EQ(set->nofpaths, 1);
  EXPECT_EQ(set->paths[0].nsteps, 1);
  EXPECT_EQ(set->paths[0].cost, 17);
  EXPECT_EQ(boundsof(set->paths[0]), (std::vector<int>{40, 41}));
}

TEST_F(OcrLatticeTest, BoundsAreTheFragmentsOfTheGroups) {
  // Items whose level-0 shapes cover fragments 10 .. 11, 11 .. 13, 13 .. 14, 14 .. 17; the
  // cheap groups are {0, 1} and {2, 3}.
  const int starts[5] = {10, 11, 13, 14, 17};
  std::vector<segshape> shapes = makeshapes(4, 2, [](int k, int s) { return k == 1 && s % 2 == 0 ? 1 : 50; });
  for (int k = 0; k < 2; ++k)
    for (int s = 0; s + k < 4; ++s) {
      shapes[static_cast<std::size_t>(k) * 4 + s].first = starts[s];
      shapes[static_cast<std::size_t>(k) * 4 + s].end = starts[s + k + 1];
    }
  resegpathset* set = makeset(4, 1);
  segpaths_find(set, shapes.data(), 4, 2, 1, 4);
  ASSERT_EQ(set->nofpaths, 1);
  EXPECT_EQ(boundsof(set->paths[0]), (std::vector<int>{10, 13, 17}));
  EXPECT_EQ(set->paths[0].cost, 2);
}

TEST_F(OcrLatticeTest, APartitionNeedingMoreThanMaxstepsGroupsHasNoPath) {
  std::vector<segshape> shapes = makeshapes(5, 2, [](int, int) { return 10; });
  resegpathset* set = makeset(5, 4);
  segpaths_find(set, shapes.data(), 5, 2, 4, 2);
  EXPECT_EQ(set->nofpaths, 0);
  // Three groups are allowed: the paths of exactly three steps.
  segpaths_find(set, shapes.data(), 5, 2, 4, 3);
  ASSERT_EQ(set->nofpaths, 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(set->paths[k].nsteps, 3);
    EXPECT_EQ(set->paths[k].cost, 30);
  }
  // Each node keeps only its cheapest partial paths: when single items are cheaper, the one
  // path a node keeps has too many steps and the line has no path.
  std::vector<segshape> singles = makeshapes(5, 2, [](int k, int) { return k == 0 ? 1 : 10; });
  segpaths_find(set, singles.data(), 5, 2, 1, 3);
  EXPECT_EQ(set->nofpaths, 0);
}

TEST_F(OcrLatticeTest, GroupsAtTheEndCostAreNeverTaken) {
  std::vector<segshape> shapes = makeshapes(3, 3, [](int k, int) { return k == 2 ? segpaths_endcost : 5; });
  resegpathset* set = makeset(3, 5);
  segpaths_find(set, shapes.data(), 3, 3, 5, 3);
  EXPECT_EQ(set->nofpaths, 3);
  for (int k = 0; k < set->nofpaths; ++k) EXPECT_GT(set->paths[k].nsteps, 1);
}

TEST_F(OcrLatticeTest, AnExhaustedHeapLeavesNoHalfMadeSetOrSearchTable) {
  heapmem_setlimit(heapmem_bytesinuse() + 2000);
  resegpathset* big = nullptr;
  EXPECT_STREQ(environ_guard([&] { big = segpaths_makeset(300, 100); }), "Xheapmem");
  EXPECT_EQ(big, nullptr);
  EXPECT_EQ(heapmem_blocksinuse(), blocks_);
  heapmem_setlimit(0);
  std::vector<segshape> shapes = makeshapes(400, 14, [](int, int) { return 1; });
  resegpathset* set = makeset(400, 50);
  heapmem_setlimit(heapmem_bytesinuse() + 2000);
  EXPECT_STREQ(environ_guard([&] { segpaths_find(set, shapes.data(), 400, 14, 50, 400); }), "Xheapmem");
  heapmem_setlimit(0);
  EXPECT_EQ(set->nofpaths, 0);
}

TEST_F(OcrLatticeTest, WrongSearchArgumentsBreakACheck) {
  std::vector<segshape> shapes = makeshapes(4, 3, [](int, int) { return 1; });
  resegpathset* set = makeset(4, 2);
  resegpathset nopaths{4, 2, 0, nullptr};
  EXPECT_BREAKS_CHECK(segpaths_find(&nopaths, shapes.data(), 4, 3, 2, 4));
  EXPECT_BREAKS_CHECK(segpaths_find(set, nullptr, 4, 3, 2, 4));
  EXPECT_BREAKS_CHECK(segpaths_find(set, shapes.data(), 0, 3, 2, 4));
  EXPECT_BREAKS_CHECK(segpaths_find(set, shapes.data(), 4, 1, 2, 4));
  EXPECT_BREAKS_CHECK(segpaths_find(set, shapes.data(), 4, 3, 0, 4));
  EXPECT_BREAKS_CHECK(segpaths_find(set, shapes.data(), 4, 3, 2, 0));
  EXPECT_BREAKS_CHECK(segpaths_find(set, shapes.data(), 4, 3, 2, 5));  // more steps than the set holds
  EXPECT_BREAKS_CHECK(segpaths_find(set, shapes.data(), 4, 3, 3, 4));  // more paths than the set holds
  segpaths_find(set, shapes.data(), 4, 3, 2, 4);
  EXPECT_EQ(set->nofpaths, 2);
}

// Fragments laid out by hand: each a box of the given width and height standing on row 30,
// the given gap (in columns) after the one before.
void layfragments(const std::vector<int>& widths, const std::vector<int>& gaps, int height = 20) {
  fragments_clear();
  int x = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    x += i == 0 ? 0 : gaps[i];
    fragment& f = fragments[i];
    f.label = static_cast<int>(i) + 1;
    f.left = x;
    f.right = x + widths[i];
    f.bottom = 30;
    f.top = 30 - height;
    f.gapsize = i == 0 ? 0 : gaps[i];
    x = f.right;
  }
  noffragments = static_cast<int>(widths.size());
}

int widthx10(int w) { return w * 10; }
int cutx2(int v) { return v * 2; }
int gapplus3(int g) { return g + 3; }

TEST_F(OcrLatticeTest, LetterShapesUniteNeighbouringFragments) {
  layfragments({4, 6, 3, 5}, {0, 2, 1, 7});
  fragments[1].top = 5;
  fragments[3].bottom = 33;
  lettersg_setupshapesarray();
  const segshape* shapes = lettersg_shapes();
  ASSERT_NE(shapes, nullptr);
  const int n = 4;
  // Level 0: the fragments themselves.
  EXPECT_EQ(shapes[2].left, fragments[2].left);
  EXPECT_EQ(shapes[2].first, 2);
  EXPECT_EQ(shapes[2].end, 3);
  // Level 2 at 1: fragments 1 .. 3.
  const segshape& z = shapes[2 * n + 1];
  EXPECT_EQ(z.first, 1);
  EXPECT_EQ(z.end, 4);
  EXPECT_EQ(z.left, fragments[1].left);
  EXPECT_EQ(z.right, fragments[3].right);
  EXPECT_EQ(z.top, 5);
  EXPECT_EQ(z.bottom, 33);
  // Level 3 at 0: all four.
  EXPECT_EQ(shapes[3 * n].end, 4);
  EXPECT_EQ(shapes[3 * n].left, 0);
  lettersg_linedone();
  EXPECT_EQ(lettersg_shapes(), nullptr);
}

TEST_F(OcrLatticeTest, LetterShapeCostsAreTheCutBeforeAndTheGapsInside) {
  layfragments({4, 6, 3, 90, 30}, {0, 2, 120, 1, 5});
  fragments[0].cutcosttoprev = 0;
  fragments[1].cutcosttoprev = 11;
  fragments[2].cutcosttoprev = 0;
  fragments[3].cutcosttoprev = 4;
  fragments[4].cutcosttoprev = 9;
  lettersg_setupshapesarray();
  lettersg_fillshapesarray(widthx10, cutx2, gapplus3);
  const segshape* s = lettersg_shapes();
  const int n = 5;
  EXPECT_EQ(s[1].joincost, 22);
  EXPECT_EQ(s[1].widthcost, 60);
  EXPECT_EQ(s[1].extracost, 0);
  // Fragments 1 .. 2: the cut before 1 and the gap before 2 (120, beyond the table).
  EXPECT_EQ(s[n + 1].joincost, 22 + 123);
  EXPECT_EQ(s[n + 1].right - s[n + 1].left, 129);
  EXPECT_EQ(s[n + 1].widthcost, 2000);  // from 100 up: the width cost of 200
  EXPECT_EQ(s[2 * n].widthcost, 2000);
  EXPECT_EQ(s[n].widthcost, (s[n].right - s[n].left) * 10);
  // Fragments 2 .. 4: the cut before 2 and the gaps before 3 and 4.
  const segshape& wide = s[2 * n + 2];
  EXPECT_EQ(wide.joincost, 0 + (1 + 3) + (5 + 3));
}

TEST_F(OcrLatticeTest, ALineOfMoreLettersThanALinePathHoldsHasNoPath) {
  // 301 letter-sized fragments, cheap as letters of their own and dear to merge.
  std::vector<int> widths(301, 10);
  std::vector<int> gaps(301, 6);
  layfragments(widths, gaps);
  auto widthcost = [](int w) { return w <= 10 ? 0 : 5000; };
  auto nocut = [](int) { return 0; };
  auto gapcost = [](int g) { return g * 100; };
  resegpathset* set = makeset(lettersg_maxsteps, 1);
  lettersg_setupshapesarray();
  lettersg_fillshapesarray(widthcost, nocut, gapcost);
  lettersg_findseg(set);
  EXPECT_EQ(set->nofpaths, 0);
  // When two fragments touch and make one letter cheaply, the line fits into 300 letters.
  lettersg_linedone();
  widths[150] = 4;
  widths[151] = 4;
  gaps[151] = 0;
  layfragments(widths, gaps);
  lettersg_setupshapesarray();
  lettersg_fillshapesarray(widthcost, nocut, gapcost);
  lettersg_findseg(set);
  ASSERT_EQ(set->nofpaths, 1);
  EXPECT_EQ(set->paths[0].nsteps, 300);
  EXPECT_EQ(set->paths[0].bounds[151] - set->paths[0].bounds[150], 2);
}

TEST_F(OcrLatticeTest, LetterSearchWithoutShapesBreaksACheck) {
  resegpathset* set = makeset(lettersg_maxsteps, 1);
  EXPECT_BREAKS_CHECK(lettersg_findseg(set));
  EXPECT_BREAKS_CHECK(lettersg_fillshapesarray(widthx10, cutx2, gapplus3));
  fragments_clear();
  EXPECT_BREAKS_CHECK(lettersg_setupshapesarray());
}

TEST_F(OcrLatticeTest, WordGapAndCutCosts) {
  setupwordgapcutcosts(30);  // gap widths 0, 10, 20, 30, 45, 60
  EXPECT_EQ(wordcutcost(-1), 16000);
  EXPECT_EQ(wordcutcost(0), 10000);
  EXPECT_EQ(wordcutcost(10), 5000);
  EXPECT_EQ(wordcutcost(15), 3900);
  EXPECT_EQ(wordcutcost(45), 300);
  EXPECT_EQ(wordcutcost(60), 0);
  EXPECT_EQ(wordgapcost(-1), 0);
  EXPECT_EQ(wordgapcost(10), 0);
  EXPECT_EQ(wordgapcost(20), 300);
  EXPECT_EQ(wordgapcost(60), 5000);
  // A gap wider than two en widths costs nothing to cut and 20000 to keep inside a word.
  EXPECT_EQ(wordcutcost(61), 0);
  EXPECT_EQ(wordgapcost(61), 20000);
  // The en width is at least 6.
  setupwordgapcutcosts(2);
  EXPECT_EQ(wordgapcost(12), 5000);
  EXPECT_EQ(wordgapcost(13), 20000);
  EXPECT_EQ(wordcutcost(4), 2800);
}

TEST_F(OcrLatticeTest, WordWidthCosts) {
  EXPECT_EQ(wordwidthcost(100, 40, 16), 53);  // 1600: between 1500 (0) and 3000 (800)
  EXPECT_EQ(wordwidthcost(150, 40, 10), 0);
  EXPECT_EQ(wordwidthcost(1501, 40, 16), 30000);          // beyond 24000
  EXPECT_EQ(wordwidthcost(1500, 40, 16), 25000);
  // A narrow, low word such as a lone dot pays more.
  EXPECT_EQ(wordwidthcost(5, 5, 16), 5440 + 3000 + (350 - 80) * 30);
  EXPECT_EQ(wordwidthcost(5, 22, 16), 5440);  // 352 high: not low
  EXPECT_EQ(wordwidthcost(16, 5, 16), 1600 - 56 * 1200 / 100);  // 256 wide: not narrow
}

// A letter path of one letter per fragment.
void onelettereach(resegpath* p) {
  p->nsteps = noffragments;
  for (int i = 0; i <= noffragments; ++i) p->bounds[i] = static_cast<std::int16_t>(i);
}

TEST_F(OcrLatticeTest, WordsSplitAtGapsWiderThanTwoEnWidths) {
  // "abc def g": letters 10 wide with gaps of 2 inside words and 40 between them.
  layfragments({10, 10, 10, 10, 10, 10, 10}, {0, 2, 2, 40, 2, 2, 40});
  resegpathset* letters = segpaths_makeset(lettersg_maxsteps, 1);
  onelettereach(&letters->paths[0]);
  resegpathset* words = makeset(wordseg_maxsteps, 3);
  wordseg_findbestforenwidth(words, &letters->paths[0], 3, 12);
  ASSERT_GE(words->nofpaths, 2);
  EXPECT_EQ(boundsof(words->paths[0]), (std::vector<int>{0, 3, 6, 7}));
  for (int k = 1; k < words->nofpaths; ++k) EXPECT_GE(words->paths[k].cost, words->paths[k - 1].cost);
  EXPECT_NE(boundsof(words->paths[1]), boundsof(words->paths[0]));
  // Starting a word at a letter costs ten times its first fragment's cut cost to the fragments
  // before: the first word always starts at fragment 0 and the second at fragment 3; a cut
  // inside the best path's words costs nothing.
  const int cost = words->paths[0].cost;
  fragments[0].cutcosttoprev = 5;
  fragments[3].cutcosttoprev = 7;
  fragments[1].cutcosttoprev = 3;
  wordseg_findbestforenwidth(words, &letters->paths[0], 3, 12);
  EXPECT_EQ(boundsof(words->paths[0]), (std::vector<int>{0, 3, 6, 7}));
  EXPECT_EQ(words->paths[0].cost, cost + 10 * 5 + 10 * 7);
  segpaths_freeset(&letters);
}

TEST_F(OcrLatticeTest, WordCostsOfFragmentsFollowTheLastTables) {
  layfragments({10, 10, 10}, {0, 4, 30});
  setupwordgapcutcosts(12);
  EXPECT_EQ(wordseg_cutcost(1), wordcutcost(4));
  EXPECT_EQ(wordseg_gapcost(2), 20000);
  EXPECT_EQ(wordseg_cutcost(2), 0);
  EXPECT_BREAKS_CHECK(wordseg_cutcost(3));
}

TEST_F(OcrLatticeTest, WordSearchNeedsThePositionModel) {
  layfragments({10, 10}, {0, 2});
  resegpathset* letters = segpaths_makeset(lettersg_maxsteps, 1);
  onelettereach(&letters->paths[0]);
  resegpathset* words = makeset(wordseg_maxsteps, 1);
  EXPECT_BREAKS_CHECK(wordseg_findbest(words, &letters->paths[0], 1));
  segpaths_freeset(&letters);
}

// Block letters on a line 20 rows high (baseline row 22): l a bar, o a ring, n an arch, i a bar
// with a dot over it.
struct writer {
  canvas c;
  int x = 3;
  writer() : c(200, 26) {}
  writer& l() { c.box(2, x, 22, x + 3); x += 3 + 3; return *this; }
  writer& o() { c.ring(9, x, 22, x + 11, 2); x += 11 + 3; return *this; }
  writer& n() { c.box(9, x, 22, x + 2).box(9, x, 11, x + 10).box(9, x + 8, 22, x + 10); x += 10 + 3; return *this; }
  writer& i() { c.box(9, x, 22, x + 3).box(4, x, 7, x + 3); x += 3 + 3; return *this; }
  writer& space() { x += 22; return *this; }
};

// The letter costs of the line reader: width against the text scale, cuts and gaps.
int textscaleforcosts = 0;
int letterwidth(int w) {
  static const int wids[6] = {0, 100, 600, 960, 1200, 3000};
  static const int costs[6] = {4000, 500, 0, 500, 4000, 40000};
  return piecewiselinear(wids, costs, 6, w * 1024 / textscaleforcosts);
}
int lettercut(int v) { return std::max(0, v); }
int lettergap(int g) { return g <= 0 ? 0 : g * 2560 / textscaleforcosts + 256; }

TEST_F(OcrLatticeTest, ALineIsCutIntoLettersAndTheLettersIntoWords) {
  writer w;
  w.l().o().n().space().i().n().l();
  testline line(w.c);
  fraglineinfo info{};
  findcuts_findfrags(&info, maxnfragments);
  ASSERT_GE(noffragments, 6);
  textscaleforcosts = info.textscale;
  resegpathset* letters = segpaths_makeset(lettersg_maxsteps, 1);
  lettersg_setupshapesarray();
  lettersg_fillshapesarray(letterwidth, lettercut, lettergap);
  lettersg_findseg(letters);
  lettersg_linedone();
  ASSERT_EQ(letters->nofpaths, 1);
  const resegpath& lp = letters->paths[0];
  EXPECT_EQ(lp.bounds[0], 0);
  EXPECT_EQ(lp.bounds[lp.nsteps], noffragments);
  EXPECT_GE(lp.nsteps, 2);
  resegpathset* words = makeset(wordseg_maxsteps, 2);
  wordseg_findbestforenwidth(words, &lp, 2, info.textscale / 3);
  ASSERT_GE(words->nofpaths, 1);
  const resegpath& wp = words->paths[0];
  ASSERT_EQ(wp.nsteps, 2);
  // The first word ends with the n at columns 23 .. 33, the second starts at the i (58).
  geombox first = readline_findbox(wp.bounds[0], wp.bounds[1]);
  geombox second = readline_findbox(wp.bounds[1], wp.bounds[2]);
  EXPECT_EQ(first.left, 3);
  EXPECT_EQ(first.right, 33);
  EXPECT_EQ(second.left, 58);
  EXPECT_EQ(second.right, 80);
  segpaths_freeset(&letters);
}

}  // namespace
