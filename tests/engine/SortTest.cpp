// The engine's sorting helpers.
#include <gtest/gtest.h>

#include <vector>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/sort.h"
#include "EngineTest.h"

namespace {

// Comparing instead of subtracting keeps the sign right even where x - y would overflow.
int compareints(const void* a, const void* b) {
  int x = *static_cast<const int*>(a);
  int y = *static_cast<const int*>(b);
  return (x > y) - (x < y);
}

TEST(SortTest, Qksort) {
  std::vector<int> v = {5, -1, 3, 3, 0, 9};
  qksort(v.data(), 6, sizeof(int), compareints);
  EXPECT_EQ(v, (std::vector<int>{-1, 0, 3, 3, 5, 9}));
  // An empty array is allowed and must not break a check.
  qksort(v.data(), 0, sizeof(int), compareints);
}

// Sorts, drops repeats and returns how many values remain at the front; the elements after them
// are left unchecked.
TEST(SortTest, MakeDistinct) {
  std::vector<int> v = {4, 1, 4, 2, 1, 1, 9};
  int n = makedistinct(v.data(), 7, sizeof(int), compareints);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + 4), (std::vector<int>{1, 2, 4, 9}));
  EXPECT_EQ(makedistinct(v.data(), 0, sizeof(int), compareints), 0);
}

// The low half is a signed cost, so -5, stored as 0xFFFB, must come before 40 and not after 32767.
TEST(SortTest, RefPattsBestFirstBySignedLowHalf) {
  auto entry = [](int cost, int index) {
    // Without the mask, the sign bits of a negative cost would overwrite the index.
    return (static_cast<unsigned int>(index) << 16) | (static_cast<unsigned int>(cost) & 0xFFFFu);
  };
  std::vector<unsigned int> v = {entry(300, 1), entry(-5, 2), entry(40, 3), entry(32767, 4),
                                 entry(-32768, 5)};
  sortrefpattsbestfirst(v.data(), 5);
  std::vector<int> order;
  for (unsigned int e : v) order.push_back(static_cast<int>(e >> 16));
  EXPECT_EQ(order, (std::vector<int>{5, 2, 3, 1, 4}));
}

// The key is left + width / 2, not left: 104 + 5 = 109 comes before 100 + 10 = 110. Equal centres
// go by the smaller top.
TEST(SortTest, TextShapesLeftToRightThenTop) {
  std::vector<posstextshape> v = {
      {10, 100, 5, 20, 0, 1},  // centre 110
      {0, 104, 5, 10, 0, 2},   // centre 109
      {3, 100, 5, 20, 0, 3},   // centre 110, higher
      {0, 0, 5, 4, 0, 4},      // centre 2
  };
  sortposstextshapesleftright(v.data(), 4);
  std::vector<int> order;
  for (const posstextshape& s : v) order.push_back(s.extra2);
  EXPECT_EQ(order, (std::vector<int>{4, 2, 3, 1}));
}

// Labels 2 and 4 share column 2 and top 30, so they keep their input order although their bottoms
// differ.
TEST(SortTest, VsegsByColumnThenTopKeepingEqualKeysInOrder) {
  std::vector<textvseg> v = {
      {5, 10, 20, 1, 0}, {2, 30, 40, 2, 0}, {5, 3, 9, 3, 0}, {2, 30, 35, 4, 1}, {0, 0, 1, 5, 0}};
  insertionsortforvsegs(v.data(), 5);
  std::vector<int> order;
  for (const textvseg& s : v) order.push_back(s.label);
  EXPECT_EQ(order, (std::vector<int>{5, 2, 4, 3, 1}));
}

// Only counts below zero are refused.
TEST(SortTest, NegativeCountsBreakAChecks) {
  int dummy = 0;
  EXPECT_BREAKS_CHECK(qksort(&dummy, -1, sizeof(int), compareints));
  textvseg s{};
  EXPECT_BREAKS_CHECK(insertionsortforvsegs(&s, -2));
}

}  // namespace
