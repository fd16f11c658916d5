// Range index: bucket sizes, insertion, removal, growth and searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/geometry.h"
#include "Code/Vendrel/grange.h"
#include "Code/Vendrel/sheapmem.h"
#include "EngineTest.h"

namespace {

std::vector<grangeposn> positions;
grangeposn positionof(int key) { return positions.at(static_cast<std::size_t>(key)); }

class GrangeTest : public enginetest::EngineTest {
 protected:
  void TearDown() override {
    grange_destroy(&index);
    positions.clear();
    EngineTest::TearDown();
  }
  std::vector<int> search(int x0, int y0, int x1, int y1, int max, int* count = nullptr) {
    std::vector<int> dst(static_cast<std::size_t>(max) + 1, -7);
    int n = grange_search(&index, x0, y0, x1, y1, dst.data(), max);
    if (count != nullptr) *count = n;
    dst.resize(static_cast<std::size_t>(std::min(n, max)));
    std::sort(dst.begin(), dst.end());
    return dst;
  }
  grange* index = nullptr;
};

TEST_F(GrangeTest, BucketShifts) {
  const int table[][2] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 3}, {8, 3},
                          {16, 4}, {23, 4}, {24, 5}, {32, 5}, {64, 6}, {1000, 10}};
  for (const auto& row : table) EXPECT_EQ(shiftfromint(row[0]), row[1]) << row[0];
  positions = {{0, 0}};
  grange_init(&index, positionof, 32, 32, 100, 100);
  EXPECT_EQ(grange_columnshift(&index), 5);
  EXPECT_EQ(grange_rowshift(&index), 5);
  grange_destroy(&index);
  grange_init(&index, positionof, 32, 8, 10, 100);
  EXPECT_EQ(grange_columnshift(&index), 2);
  EXPECT_EQ(grange_rowshift(&index), 3);
}

TEST_F(GrangeTest, SearchStopsAfterMaxKeys) {
  positions = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
  grange_init(&index, positionof, 32, 32, 100, 100);
  grange_build(&index, 5);
  int n = 0;
  search(0, 0, 10, 10, 3, &n);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(search(0, 0, 10, 10, 5, &n), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(n, 5);
  EXPECT_EQ(search(2, 2, 4, 4, 5, &n), (std::vector<int>{1, 2}));
  // A key outside the box met in a visited bucket after max keys also ends the search.
  search(2, 2, 6, 6, 3, &n);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(search(2, 2, 6, 6, 4, &n), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(n, 5);
  EXPECT_EQ(search(2, 2, 6, 6, 5, &n), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(n, 4);
}

TEST_F(GrangeTest, BoxEdgesAreExclusiveAndClamped) {
  positions = {{0, 0}, {99, 49}, {50, 25}, {10, 40}};
  grange_init(&index, positionof, 8, 8, 100, 50);
  grange_build(&index, 4);
  EXPECT_EQ(search(-100, -100, 1000, 1000, 10), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(search(0, 0, 50, 25, 10), (std::vector<int>{0}));
  EXPECT_EQ(search(50, 25, 51, 26, 10), (std::vector<int>{2}));
  EXPECT_EQ(search(99, 49, 100, 50, 10), (std::vector<int>{1}));
  EXPECT_EQ(search(60, 10, 20, 40, 10), (std::vector<int>{}));
  EXPECT_EQ(search(200, 200, 300, 300, 10), (std::vector<int>{}));
  std::vector<int> dst(1);
  EXPECT_BREAKS_CHECK(grange_search(&index, 0, 0, 10, 10, dst.data(), 0));
}

TEST_F(GrangeTest, RemoveAndMove) {
  positions = {{5, 5}, {6, 6}, {70, 70}};
  grange_init(&index, positionof, 16, 16, 100, 100);
  grange_build(&index, 3);
  grange_remove(&index, 1);
  EXPECT_EQ(search(0, 0, 100, 100, 10), (std::vector<int>{0, 2}));
  grange_remove(&index, 1);  // absent: ignored
  // Moving a key: take it out at its old position, enter it at the new one.
  grange_remove(&index, 0);
  positions[0] = {90, 10};
  grange_insert(&index, 0);
  EXPECT_EQ(search(80, 0, 100, 20, 10), (std::vector<int>{0}));
  EXPECT_EQ(search(0, 0, 10, 10, 10), (std::vector<int>{}));
}

// A bucket lists its keys newest first; taking keys out (first, middle, last, or one entered
// twice, an entry at a time) leaves the others in their order.
TEST_F(GrangeTest, RemovalKeepsTheBucketOrder) {
  positions = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
  grange_init(&index, positionof, 16, 16, 100, 100);
  grange_build(&index, 5);
  grange_insert(&index, 2);
  auto inorder = [&] {
    std::vector<int> dst(10, -7);
    dst.resize(static_cast<std::size_t>(grange_search(&index, 0, 0, 16, 16, dst.data(), 10)));
    return dst;
  };
  EXPECT_EQ(inorder(), (std::vector<int>{2, 4, 3, 2, 1, 0}));
  grange_remove(&index, 3);
  EXPECT_EQ(inorder(), (std::vector<int>{2, 4, 2, 1, 0}));
  grange_remove(&index, 2);
  EXPECT_EQ(inorder(), (std::vector<int>{4, 2, 1, 0}));
  grange_remove(&index, 0);
  grange_remove(&index, 4);
  EXPECT_EQ(inorder(), (std::vector<int>{2, 1}));
  grange_remove(&index, 2);
  grange_remove(&index, 2);  // absent now: ignored
  EXPECT_EQ(inorder(), (std::vector<int>{1}));
  grange_insert(&index, 3);
  EXPECT_EQ(inorder(), (std::vector<int>{3, 1}));
}

// A tagged index: the accepted search gives, in grange_search's order, the keys of the first
// max in the box that pass the test, each tested with its tag as it was when it was entered.
double tagof(int key) { return 10.0 * key; }
bool tagbelow35(int x, int, double tag) { return x != 7 && tag < 35; }

TEST_F(GrangeTest, AcceptedSearchKeepsTheOrderAndTheCap) {
  positions = {{1, 1}, {2, 2}, {3, 3}, {7, 7}, {5, 5}, {40, 40}};
  grange_init(&index, positionof, 16, 16, 100, 100);
  grange_settagfunction(&index, tagof);
  grange_build(&index, 6);
  std::vector<int> dst(10, -7);
  // All in the box: 4 and 5 fail on their tags, 3 on its column.
  int n = grange_search(&index, 0, 0, 100, 100, dst.data(), 10);
  ASSERT_EQ(n, 6);
  std::vector<int> all(dst.begin(), dst.begin() + n);
  std::vector<int> expected;
  for (int key : all)
    if (key != 3 && key < 4) expected.push_back(key);
  n = grange_searchaccepted(&index, 0, 0, 100, 100, dst.data(), 10, tagbelow35, 0, 35);
  EXPECT_EQ(std::vector<int>(dst.begin(), dst.begin() + n), expected);
  // Only the first two keys in the box are tested.
  n = grange_searchaccepted(&index, 0, 0, 100, 100, dst.data(), 2, tagbelow35, 0, 35);
  std::vector<int> firsttwo;
  for (int i = 0; i < 2; ++i)
    if (all[static_cast<std::size_t>(i)] != 3 && all[static_cast<std::size_t>(i)] < 4) firsttwo.push_back(all[static_cast<std::size_t>(i)]);
  EXPECT_EQ(std::vector<int>(dst.begin(), dst.begin() + n), firsttwo);
  // A key entered again takes its tag anew.
  grange_remove(&index, 0);
  positions[0] = {8, 8};
  grange_insert(&index, 0);
  n = grange_searchaccepted(&index, 8, 8, 9, 9, dst.data(), 10, tagbelow35, 0, 35);
  EXPECT_EQ(std::vector<int>(dst.begin(), dst.begin() + n), (std::vector<int>{0}));
  EXPECT_BREAKS_CHECK(grange_settagfunction(&index, tagof));
}

// Random keys, tags, moves and boxes: the accepted search, which skips entries by their tags,
// gives exactly what testing the plain search's keys one by one gives, cap included.
std::vector<double> randomtags;
double randomtagof(int key) { return randomtags.at(static_cast<std::size_t>(key)); }
double nearspacing = 1;
int leftcolumn = 0;
bool nearandright(int x, int, double tag) { return x > leftcolumn && !(nearspacing > 1.1 * tag || tag > 1.1 * nearspacing); }
geombox forbidden{0, 0, 0, 0};
bool skipforbidden(void*, int x0, int y0, int x1, int y1) {
  return x0 >= forbidden.left && x1 <= forbidden.right && y0 >= forbidden.top && y1 <= forbidden.bottom;
}
void takevisited(void* context, int key, int, int) { static_cast<std::vector<int>*>(context)->push_back(key); }
// A visitor to whom only keys in an allowed area matter, which it tells per column through the
// rows (none for columns outside the area); its skip is asked about the other buckets.
geombox allowed{0, 0, 0, 0};
bool skipoutside(void*, int x0, int y0, int x1, int y1) {
  return x1 <= allowed.left || x0 >= allowed.right || y1 <= allowed.top || y0 >= allowed.bottom;
}
void allowedrows(void*, int x0, int x1, int* y0, int* y1) {
  if (x1 <= allowed.left || x0 >= allowed.right) {
    *y1 = *y0;
    return;
  }
  *y0 = std::max(*y0, allowed.top);
  *y1 = std::max(*y0, std::min(*y1, allowed.bottom));
}

TEST_F(GrangeTest, AcceptedSearchMatchesTheTestedPlainSearch) {
  std::uint32_t seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  // Tags on band edges, far out and in between.
  auto tag = [&]() {
    switch (next(4)) {
      case 0: return std::pow(1.1, next(60) - 5);
      case 1: return next(2) == 0 ? 0.01 * (1 + next(50)) : 1000.0 + next(5000);
      default: return 2.0 + next(100000) / 1000.0;
    }
  };
  const int width = 300, height = 200, keys = 3000;
  for (int round = 0; round < 6; ++round) {
    grange_destroy(&index);
    positions.clear();
    randomtags.clear();
    for (int k = 0; k < keys; ++k) {
      positions.push_back({next(width), next(height)});
      randomtags.push_back(tag());
    }
    const int bucketwidth = 1 + next(40), bucketheight = 1 + next(20);
    grange_init(&index, positionof, bucketwidth, bucketheight, width, height);
    // The index's own bucket edges (powers of two).
    const int xstep = 1 << shiftfromint(width < bucketwidth ? (width + 1) / 2 : bucketwidth);
    const int ystep = 1 << shiftfromint(height < bucketheight ? (height + 1) / 2 : bucketheight);
    grange_settagfunction(&index, randomtagof);
    std::vector<bool> in(keys, false);
    for (int k = 0; k < keys; ++k)
      if (next(3) != 0) {
        grange_insert(&index, k);
        in[static_cast<std::size_t>(k)] = true;
      }
    std::vector<int> plain(keys + 1), got(keys + 1);
    for (int q = 0; q < 400; ++q) {
      // Keys leave, move, take new tags and come back.
      for (int m = 0; m < 20; ++m) {
        int k = next(keys);
        if (in[static_cast<std::size_t>(k)]) {
          grange_remove(&index, k);
        } else {
          positions[static_cast<std::size_t>(k)] = {next(width), next(height)};
          randomtags[static_cast<std::size_t>(k)] = tag();
          grange_insert(&index, k);
        }
        in[static_cast<std::size_t>(k)] = !in[static_cast<std::size_t>(k)];
      }
      int x0 = next(width + 40) - 20, y0 = next(height + 40) - 20;
      int x1 = x0 + next(width), y1 = y0 + next(height);
      const int caps[] = {1, 7, 60, 400, 3000};
      int max = caps[next(5)];
      nearspacing = tag();
      leftcolumn = x0 + next(10);
      int n = grange_search(&index, x0, y0, x1, y1, plain.data(), max);
      std::vector<int> expected;
      for (int i = 0; i < std::min(n, max); ++i) {
        int k = plain[static_cast<std::size_t>(i)];
        grangeposn p = positions[static_cast<std::size_t>(k)];
        if (nearandright(p.x, p.y, randomtags[static_cast<std::size_t>(k)])) expected.push_back(k);
      }
      int m = grange_searchaccepted(&index, x0, y0, x1, y1, got.data(), max, nearandright, nearspacing / 1.1,
                                    1.1 * nearspacing);
      ASSERT_EQ(std::vector<int>(got.begin(), got.begin() + m), expected) << "round " << round << " query " << q;
      // A visitor that skips every part of the box lying wholly in a forbidden area gets the
      // same keys in the same order, less only keys in that area.
      forbidden = geombox{next(width), next(height), 0, 0};
      forbidden.right = forbidden.left + next(width);
      forbidden.bottom = forbidden.top + next(height);
      std::vector<int> visited;
      grange_searchvisit(&index, x0, y0, x1, y1, max, nearandright, nearspacing / 1.1, 1.1 * nearspacing,
                         grangevisitor{&visited, skipforbidden, takevisited, nullptr});
      std::size_t at = 0;
      for (int k : expected) {
        if (at < visited.size() && visited[at] == k) {
          ++at;
          continue;
        }
        grangeposn p = positions[static_cast<std::size_t>(k)];
        ASSERT_TRUE(p.x >= forbidden.left && p.x < forbidden.right && p.y >= forbidden.top && p.y < forbidden.bottom)
            << "key " << k << " left out, round " << round << " query " << q;
      }
      ASSERT_EQ(at, visited.size()) << "keys taken out of order or beyond the cap, round " << round << " query " << q;
      // Passing over whole rows of buckets still stops the walk where the plain walk stops:
      // exactly the keys in the allowed area are left, in the same order. The area's edges lie
      // on bucket edges: a bucket the area cuts across is walked whole.
      allowed = geombox{next(width + 20) - 10, next(height + 20) - 10, 0, 0};
      allowed.right = allowed.left + next(width / 2);
      allowed.bottom = allowed.top + next(height / 4);
      auto down = [](int v, int step) { return v >= 0 ? v / step * step : -((-v + step - 1) / step * step); };
      allowed.left = down(allowed.left, xstep);
      allowed.top = down(allowed.top, ystep);
      allowed.right = down(allowed.right + xstep - 1, xstep);
      allowed.bottom = down(allowed.bottom + ystep - 1, ystep);
      std::vector<int> inallowed;
      for (int k : expected) {
        grangeposn p = positions[static_cast<std::size_t>(k)];
        if (p.x >= allowed.left && p.x < allowed.right && p.y >= allowed.top && p.y < allowed.bottom)
          inallowed.push_back(k);
      }
      visited.clear();
      grange_searchvisit(&index, x0, y0, x1, y1, max, nearandright, nearspacing / 1.1, 1.1 * nearspacing,
                         grangevisitor{&visited, skipoutside, takevisited, allowedrows});
      ASSERT_EQ(visited, inallowed) << "round " << round << " query " << q;
    }
  }
  randomtags.clear();
}

TEST_F(GrangeTest, GrowsPastTheFirstBlock) {
  for (int i = 0; i < 25000; ++i) positions.push_back({i % 200, i / 200});
  grange_init(&index, positionof, 32, 32, 200, 125);
  grange_build(&index, 25000);
  int n = 0;
  std::vector<int> all = search(0, 0, 200, 125, 30000, &n);
  EXPECT_EQ(n, 25000);
  for (int i = 0; i < 25000; ++i) ASSERT_EQ(all[i], i);
  EXPECT_EQ(search(10, 100, 11, 101, 10), (std::vector<int>{20010}));
}

// Without tags, entries taken out are used again: moving keys about many times over does not
// grow the index, and every search still finds exactly the keys where they are now.
TEST_F(GrangeTest, MovingKeysUsesRemovedEntriesAgain) {
  const int n = 25000;
  for (int i = 0; i < n; ++i) positions.push_back({i % 200, i / 200});
  grange_init(&index, positionof, 32, 32, 200, 125);
  grange_build(&index, n);
  const std::size_t bytes = sheapmem_bytesinuse();
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int step = 0; step < 3 * n; ++step) {
    int key = static_cast<int>(next() % n);
    grange_remove(&index, key);
    positions[static_cast<std::size_t>(key)] = {static_cast<int>(next() % 200), static_cast<int>(next() % 125)};
    grange_insert(&index, key);
  }
  EXPECT_EQ(sheapmem_bytesinuse(), bytes);
  for (int y = 0; y < 125; y += 25) {
    std::vector<int> expected;
    for (int i = 0; i < n; ++i)
      if (positions[static_cast<std::size_t>(i)].y >= y && positions[static_cast<std::size_t>(i)].y < y + 25)
        expected.push_back(i);
    ASSERT_EQ(search(0, y, 200, y + 25, n), expected);
  }
}

// Entries keep their positions within their buckets: keys on and beside the bucket edges of
// indexes of large buckets, over areas wider and higher than 16 bits, are found exactly by
// boxes with edges on, before and after those of the buckets.
TEST_F(GrangeTest, PositionsAtBucketEdgesOfLargeAreas) {
  struct area {
    int bucket, width, height;
  };
  const area areas[] = {{32, 100, 70000}, {40000, 200000, 3}, {90000, 300000, 140000}, {2048, 65536, 65536}};
  for (const area& a : areas) {
    grange_destroy(&index);
    positions.clear();
    grange_init(&index, positionof, a.bucket, a.bucket, a.width, a.height);
    const int xstep = 1 << grange_columnshift(&index), ystep = 1 << grange_rowshift(&index);
    // Keys at the corners and on both sides of every bucket edge (of some four across).
    std::vector<int> xs{0, a.width - 1}, ys{0, a.height - 1};
    const int xstride = std::max(xstep, a.width / 4 / xstep * xstep);
    const int ystride = std::max(ystep, a.height / 4 / ystep * ystep);
    for (int x = xstep; x < a.width; x += xstride) xs.insert(xs.end(), {x - 1, x, x + 1});
    for (int y = ystep; y < a.height; y += ystride) ys.insert(ys.end(), {y - 1, y, y + 1});
    for (int x : xs)
      for (int y : ys)
        if (x < a.width && y < a.height) positions.push_back({x, y});
    const int n = static_cast<int>(positions.size());
    grange_build(&index, n);
    for (int x0 : xs)
      for (int y0 : ys)
        for (int x1 : {x0 + 1, x0 + 2, a.width})
          for (int y1 : {y0 + 1, y0 + 2, a.height}) {
            std::vector<int> expected;
            for (int k = 0; k < n; ++k) {
              const grangeposn p = positions[static_cast<std::size_t>(k)];
              if (p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1) expected.push_back(k);
            }
            ASSERT_EQ(search(x0, y0, x1, y1, n), expected)
                << a.width << " " << x0 << " " << y0 << " " << x1 << " " << y1;
          }
  }
  // A bucket more than 65536 wide (or high) is turned away.
  grange_destroy(&index);
  EXPECT_BREAKS_CHECK(grange_init(&index, positionof, 100000, 8, 500000, 100));
  EXPECT_BREAKS_CHECK(grange_init(&index, positionof, 8, 100000, 100, 500000));
}

// A tagged index never uses an entry again but numbers its live entries afresh when enough are
// dead. Through many such renumberings, every search gives what a model of the bucket lists
// gives: a bucket's keys newest first, the buckets column by column, the cap as the walk meets
// keys; and the pairs given back keep the index near the size of its live entries.
TEST_F(GrangeTest, TaggedIndexCompactsKeepingEveryOrder) {
  std::uint32_t seed = 777;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  const int width = 120, height = 90, keys = 100000;
  for (int k = 0; k < keys; ++k) {
    positions.push_back({next(width), next(height)});
    randomtags.push_back(1.0 + next(4000) / 100.0);
  }
  grange_init(&index, positionof, 8, 4, width, height);
  grange_settagfunction(&index, randomtagof);
  const int xs = grange_columnshift(&index), ys = grange_rowshift(&index);
  // When each key in the index was entered (-1: not in it).
  std::vector<long long> entered(keys, -1);
  long long clock = 0;
  for (int k = 0; k < keys; ++k) {
    grange_insert(&index, k);
    entered[static_cast<std::size_t>(k)] = clock++;
  }
  const std::size_t full = sheapmem_bytesinuse();
  // The keys grange_search gives, as the model has them, and the count it returns.
  auto modelsearch = [&](int x0, int y0, int x1, int y1, int max, std::vector<int>& got) {
    got.clear();
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width), y1 = std::min(y1, height);
    if (x0 >= x1 || y0 >= y1) return 0;
    // The keys of the buckets the box meets, column by column, each bucket's newest first.
    std::vector<std::tuple<int, int, long long, int>> met;
    for (int k = 0; k < keys; ++k) {
      const grangeposn p = positions[static_cast<std::size_t>(k)];
      const int bxi = p.x >> xs, byi = p.y >> ys;
      if (entered[static_cast<std::size_t>(k)] >= 0 && bxi >= x0 >> xs && bxi <= (x1 - 1) >> xs && byi >= y0 >> ys &&
          byi <= (y1 - 1) >> ys)
        met.emplace_back(bxi, byi, -entered[static_cast<std::size_t>(k)], k);
    }
    std::sort(met.begin(), met.end());
    for (const auto& [bxi, byi, newest, k] : met) {
      if (static_cast<int>(got.size()) == max) return max + 1;
      const grangeposn p = positions[static_cast<std::size_t>(k)];
      if (p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1) got.push_back(k);
    }
    return static_cast<int>(got.size());
  };
  std::vector<int> expected, plain(keys + 1), accepted(keys + 1);
  // First most keys leave; then keys leave and come back, moved and with new tags, a few
  // thousand at a time, while the searches are checked.
  std::vector<int> inside(keys), outside;
  for (int k = 0; k < keys; ++k) inside[static_cast<std::size_t>(k)] = k;
  auto pickfrom = [&](std::vector<int>& from) {
    const std::size_t at = static_cast<std::size_t>(next(static_cast<int>(from.size())));
    const int k = from[at];
    from[at] = from.back();
    from.pop_back();
    return k;
  };
  for (int round = 0; round < 40; ++round) {
    const int wanted = 2000 + next(3000);
    for (int changes = 0; changes < 6000 || static_cast<int>(inside.size()) > wanted; ++changes) {
      const int live = static_cast<int>(inside.size());
      if (live > wanted || (live == wanted && next(2) == 0)) {
        const int k = pickfrom(inside);
        grange_remove(&index, k);
        entered[static_cast<std::size_t>(k)] = -1;
        outside.push_back(k);
      } else {
        const int k = pickfrom(outside);
        positions[static_cast<std::size_t>(k)] = {next(width), next(height)};
        randomtags[static_cast<std::size_t>(k)] = 1.0 + next(4000) / 100.0;
        grange_insert(&index, k);
        entered[static_cast<std::size_t>(k)] = clock++;
        inside.push_back(k);
      }
    }
    for (int q = 0; q < 6; ++q) {
      const int x0 = next(width + 20) - 10, y0 = next(height + 20) - 10;
      const int x1 = x0 + 1 + next(width / 2), y1 = y0 + 1 + next(height / 2);
      const int caps[] = {1, 5, 50, 2000};
      const int max = caps[next(4)];
      const int n = modelsearch(x0, y0, x1, y1, max, expected);
      ASSERT_EQ(grange_search(&index, x0, y0, x1, y1, plain.data(), max), n) << "round " << round;
      ASSERT_EQ(std::vector<int>(plain.begin(), plain.begin() + std::min(n, max)), expected) << "round " << round;
      nearspacing = 1.0 + next(4000) / 100.0;
      leftcolumn = x0 + next(5);
      std::vector<int> passing;
      for (int k : expected) {
        const grangeposn p = positions[static_cast<std::size_t>(k)];
        if (nearandright(p.x, p.y, randomtags[static_cast<std::size_t>(k)])) passing.push_back(k);
      }
      const int m = grange_searchaccepted(&index, x0, y0, x1, y1, accepted.data(), max, nearandright, nearspacing / 1.1,
                                          1.1 * nearspacing);
      ASSERT_EQ(std::vector<int>(accepted.begin(), accepted.begin() + m), passing) << "round " << round;
    }
  }
  // Over 200000 keys were entered; the index holds a few thousand.
  EXPECT_GT(clock, 2 * keys);
  EXPECT_LT(sheapmem_bytesinuse(), full / 2);
  randomtags.clear();
}

TEST_F(GrangeTest, BadUseBreaksAnEngineCheck) {
  positions = {{100, 0}, {0, -1}, {3, 3}};
  EXPECT_BREAKS_CHECK(grange_init(&index, positionof, 0, 8, 100, 100));
  EXPECT_BREAKS_CHECK(grange_init(&index, positionof, 8, 8, 100, 0));
  EXPECT_BREAKS_CHECK(grange_init(&index, nullptr, 8, 8, 100, 100));
  grange_init(&index, positionof, 8, 8, 100, 100);
  EXPECT_BREAKS_CHECK(grange_init(&index, positionof, 8, 8, 100, 100));
  EXPECT_BREAKS_CHECK(grange_insert(&index, 0));
  EXPECT_BREAKS_CHECK(grange_insert(&index, 1));
  grange_insert(&index, 2);
  EXPECT_EQ(search(0, 0, 100, 100, 10), (std::vector<int>{2}));
}

}  // namespace
