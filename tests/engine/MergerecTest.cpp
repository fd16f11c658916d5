// Merge records: the heap's order (equal scores included), changes, deletions and the lists of
// clusters that name a cluster as their best neighbour.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/heapmem.h"
#include "Code/Vendrel/mergerec.h"
#include "EngineTest.h"

namespace {

class MergerecTest : public enginetest::EngineTest {
 protected:
  void TearDown() override {
    heapmem_free(&owners);
    EngineTest::TearDown();
  }
  std::vector<int> ownerlist() {
    std::vector<int> v;
    for (int k = 0; owners != nullptr && owners[k] != -1; ++k) v.push_back(owners[k]);
    heapmem_free(&owners);
    return v;
  }
  int* owners = nullptr;
};

TEST_F(MergerecTest, PopsInScoreOrderWithOwners) {
  mergerec_init(4);
  EXPECT_EQ(mergerec_score(), INT_MAX);
  mergerec_insert(0, 2, 5);
  mergerec_insert(1, 2, 7);
  mergerec_insert(2, 0, 5);
  mergerec_insert(3, 1, 9);
  EXPECT_EQ(mergerec_heapsize(), 4);
  EXPECT_EQ(mergerec_score(), 5);
  // Equal scores: the later insertion moved up past the earlier one.
  mergerecpop p = mergerec_remove(&owners);
  EXPECT_EQ(p.top, 2);
  EXPECT_EQ(p.neighbour, 0);
  EXPECT_EQ(p.score, 5);
  EXPECT_EQ(ownerlist(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(mergerec_get(2)->owners, -1);
  EXPECT_EQ(mergerec_get(0)->owners, -1);
  EXPECT_EQ(mergerec_get(2)->heappos, -1);
  EXPECT_EQ(mergerec_score(), 5);
  mergerec_delete(0);
  EXPECT_EQ(mergerec_get(0)->neighbour, -1);
  mergerec_delete(0);  // not in the heap: nothing
  EXPECT_EQ(mergerec_score(), 7);
  mergerec_change(3, 1, 1);
  EXPECT_EQ(mergerec_score(), 1);
  mergerec_change(3, 1, 20);
  EXPECT_EQ(mergerec_score(), 7);
  p = mergerec_remove(&owners);
  EXPECT_EQ(p.top, 1);
  EXPECT_EQ(ownerlist(), (std::vector<int>{3, 3, 3}));
  p = mergerec_remove(&owners);
  EXPECT_EQ(p.top, 3);
  EXPECT_EQ(p.score, 20);
  heapmem_free(&owners);
  p = mergerec_remove(&owners);
  EXPECT_EQ(p.top, -1);
  EXPECT_EQ(p.neighbour, -1);
  EXPECT_EQ(p.score, INT_MAX);
  EXPECT_EQ(owners, nullptr);
}

TEST_F(MergerecTest, ManyRecordsComeOutSorted) {
  const int n = 500;
  mergerec_init(n);
  for (int i = 0; i < n; ++i) mergerec_insert(i, -1, (i * 7919) % 1009);
  for (int i = 0; i < n; i += 3) mergerec_change(i, -1, (i * 31) % 1009);
  for (int i = 1; i < n; i += 5) mergerec_delete(i);
  int last = INT_MIN;
  int popped = 0;
  while (mergerec_score() != INT_MAX) {
    mergerecpop p = mergerec_remove(&owners);
    heapmem_free(&owners);
    EXPECT_GE(p.score, last);
    last = p.score;
    ++popped;
  }
  EXPECT_EQ(popped, n - n / 5);
  EXPECT_BREAKS_CHECK(mergerec_insert(n, -1, 0));
}

// The owners lists against a plain model: every cluster named is listed, oldest first and as
// often as it was named, through many hand-overs and deletions; the cells of lists handed over
// or cleared are used again, so the pool stays the size of the lists alive at once.
TEST_F(MergerecTest, OwnersListsKeepOrderAndReuseTheirCells) {
  const int n = 64;
  mergerec_init(n);
  std::vector<std::vector<int>> model(n);
  std::vector<bool> inheap(n, false);
  for (int i = 0; i < n; ++i) {
    mergerec_insert(i, -1, 1000);
    inheap[i] = true;
  }
  std::mt19937 random(7);
  int roomafterfirstround = 0;
  for (int round = 0; round < 2; ++round) {
    for (int step = 0; step < 20000; ++step) {
      int i = static_cast<int>(random() % n);
      int nbr = static_cast<int>(random() % n);
      int action = static_cast<int>(random() % 16);
      if (action < 13) {
        mergerec_change(i, nbr, 1000);
        model[nbr].push_back(i);
      } else if (action < 15) {
        // A clear that keeps the record in the heap: its list is handed over with the pop.
        if (!inheap[i]) continue;
        mergerec_change(i, nbr, 0);
        model[nbr].push_back(i);
        mergerecpop p = mergerec_remove(&owners);
        ASSERT_EQ(p.top, i);
        std::vector<int> expected = model[i];
        expected.insert(expected.end(), model[nbr].begin(), model[nbr].end());
        ASSERT_EQ(ownerlist(), expected);
        model[i].clear();
        model[nbr].clear();
        mergerec_insert(i, -1, 1000);
      } else if (inheap[i]) {
        mergerec_delete(i);
        model[i].clear();
        inheap[i] = false;
      } else {
        mergerec_insert(i, -1, 1000);
        inheap[i] = true;
      }
    }
    for (int i = 0; i < n; ++i) {
      std::vector<int> listed(model[i].size() + 1);
      int count = mergerec_owners(i, listed.data(), static_cast<int>(listed.size()));
      listed.resize(static_cast<std::size_t>(count));
      ASSERT_EQ(listed, model[i]) << "cluster " << i;
      if (inheap[i]) {
        mergerec_delete(i);
        model[i].clear();
        mergerec_insert(i, -1, 1000);
      }
    }
    if (round == 0) roomafterfirstround = mergerec_ownerroom();
  }
  EXPECT_GT(roomafterfirstround, 0);
  EXPECT_EQ(mergerec_ownerroom(), roomafterfirstround);
}

// Lists made while the pool grows many times over keep every cell, and the pool stays within an
// eighth (and one first step) of the cells in use.
TEST_F(MergerecTest, OwnersPoolGrowsInSmallStepsKeepingItsLists) {
  const int n = 60000;
  mergerec_init(n);
  std::vector<std::vector<int>> model(n);
  int used = 0;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < n; ++i) {
      const int nbr = (i * 7 + round * 13) % n;
      if (round == 0)
        mergerec_insert(i, nbr, i % 100);
      else
        mergerec_change(i, nbr, i % 100);
      model[nbr].push_back(i);
      ++used;
      const int room = mergerec_ownerroom();
      ASSERT_GE(room, used);
      ASSERT_LE(room, used + used / 8 + 4096) << "after " << used << " cells";
    }
  }
  for (int k : {0, 1, 4095, 4096, n / 2, n - 1}) {
    std::vector<int> listed(model[k].size());
    ASSERT_EQ(mergerec_owners(k, listed.data(), static_cast<int>(listed.size())), static_cast<int>(listed.size()));
    EXPECT_EQ(listed, model[k]) << "cluster " << k;
  }
}

}  // namespace
