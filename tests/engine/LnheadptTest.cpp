// Point index of line-and-head objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Code/Vendrel/environ.h"
#include "EngineTest.h"

namespace {

// Exercises the point index through its whole life on a small page: queries before and after
// lnheadpt_init, insertion, box search by type, removal, growth and misuse. Points go in as type,
// object index, row, column, while a search box is given as left, top, right, bottom, so the
// coordinate order flips between the two calls. Each test calls lnheadpt_init itself, because the
// fixture only sets up the page.
class LnheadptTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // 300 columns by 200 rows: these bounds decide which insertions the last test expects to be
    // refused.
    enginetest::bitmap b(300, 200);
    b.set(100, 100);
    ASSERT_EQ(enginetest::setuppage(b), nullptr);
  }
};

TEST_F(LnheadptTest, EmptyIndexFindsNothing) {
  // Searching is allowed before lnheadpt_init and yields an empty list, whereas inserting that
  // early breaks a check.
  for (int type = 0; type < 12; ++type) EXPECT_EQ(points(type, 0, 0, 300, 200), std::vector<int>{});
  lnheadpt_init();
  for (int type = 0; type < 12; ++type) EXPECT_EQ(points(type, 0, 0, 300, 200), std::vector<int>{});
}

TEST_F(LnheadptTest, TypesKeepTheirEndsApart) {
  lnheadpt_init();
  lnheadpt_insert(0, 0, 50, 40);   // beam 0, left end
  lnheadpt_insert(1, 0, 52, 140);  // beam 0, right end
  lnheadpt_insert(0, 1, 60, 150);  // beam 1, left end
  lnheadpt_insert(1, 1, 58, 60);   // beam 1, right end
  // The box holds beam 0's left end and beam 1's right end.
  EXPECT_EQ(points(0, 30, 40, 70, 70), (std::vector<int>{0}));
  // Beam 0's right end shares the box's rows, but its column 140 lies past the right edge at 70.
  EXPECT_EQ(points(1, 30, 40, 70, 70), (std::vector<int>{1}));
  EXPECT_EQ(points(4, 30, 40, 70, 70), (std::vector<int>{}));
  EXPECT_EQ(points(0, 0, 0, 300, 200), (std::vector<int>{0, 1}));
}

TEST_F(LnheadptTest, RightAndBottomEdgesAreExclusive) {
  lnheadpt_init();
  lnheadpt_insert(4, 7, 20, 50);
  // The point is at column 50, row 20, so a right edge of 50 misses it and 51 takes it in.
  EXPECT_EQ(points(4, 40, 10, 50, 30), (std::vector<int>{}));
  EXPECT_EQ(points(4, 40, 10, 51, 30), (std::vector<int>{7}));
  EXPECT_EQ(points(4, 50, 10, 60, 20), (std::vector<int>{}));
  EXPECT_EQ(points(4, 50, 20, 60, 21), (std::vector<int>{7}));
  // A box may reach beyond the page on all sides; only insertions are held to the page.
  EXPECT_EQ(points(4, -100, -100, 1000, 1000), (std::vector<int>{7}));
}

TEST_F(LnheadptTest, RemovedStemsAreNotFound) {
  lnheadpt_init();
  lnheadpt_insert(6, 3, 10, 10);
  lnheadpt_insert(7, 3, 40, 10);
  lnheadpt_insert(6, 4, 12, 20);
  lnheadpt_insert(7, 4, 42, 20);
  lnheadpt_remove(6, 3);
  lnheadpt_remove(7, 3);
  EXPECT_EQ(points(6, 0, 0, 300, 200), (std::vector<int>{4}));
  EXPECT_EQ(points(7, 0, 0, 300, 200), (std::vector<int>{4}));
  // Removal overwrites the coordinates in place and keeps the slot, so slots 0 and 1 are still
  // stem 3's two ends.
  EXPECT_EQ(lnheadpt_get(0)->row, static_cast<int>(0x80000000u));
  EXPECT_EQ(lnheadpt_get(1)->col, static_cast<int>(0x80000000u));
  // Again, and points never entered: nothing happens.
  lnheadpt_remove(6, 3);
  lnheadpt_remove(7, 3);
  lnheadpt_remove(6, 99);
  // Index 4 exists under types 6 and 7 only; type and index must both match.
  lnheadpt_remove(2, 4);
  EXPECT_EQ(points(6, 0, 0, 300, 200), (std::vector<int>{4}));
  // An insertion after a removal drops the sorted index; the new point can be removed too.
  lnheadpt_insert(6, 5, 30, 30);
  EXPECT_EQ(points(6, 0, 0, 300, 200), (std::vector<int>{4, 5}));
  lnheadpt_remove(6, 5);
  lnheadpt_remove(6, 4);
  EXPECT_EQ(points(6, 0, 0, 300, 200), (std::vector<int>{}));
  EXPECT_EQ(points(7, 0, 0, 300, 200), (std::vector<int>{4}));
  // Five insertions were made, and removals do not lower the count.
  EXPECT_EQ(lnheadpt_numberof(), 5);
}

TEST_F(LnheadptTest, GrowsPastTwoThousandPoints) {
  lnheadpt_init();
  for (int i = 0; i < 4500; ++i) lnheadpt_insert(i % 12, i, i % 200, (i * 7) % 300);
  EXPECT_EQ(lnheadpt_numberof(), 4500);
  int total = 0;
  for (int type = 0; type < 12; ++type) {
    std::vector<int> found = points(type, 0, 0, 300, 200);
    total += static_cast<int>(found.size());
    for (int index : found) EXPECT_EQ(index % 12, type);
  }
  EXPECT_EQ(total, 4500);
  // Row 5, column 35 holds every sixth-hundredth point from 5 on.
  EXPECT_EQ(points(5, 35, 5, 36, 6), (std::vector<int>{5, 605, 1205, 1805, 2405, 3005, 3605, 4205}));
  // Even i always has an even type, since 12 is even: type 0 is emptied while type 1 keeps all
  // 4500 / 12 = 375 points.
  for (int i = 0; i < 4500; i += 2) lnheadpt_remove(i % 12, i);
  EXPECT_EQ(points(0, 0, 0, 300, 200).size(), 0u);
  EXPECT_EQ(points(1, 0, 0, 300, 200).size(), 375u);
}

TEST_F(LnheadptTest, BadUseBreaksAnEngineCheck) {
  EXPECT_STREQ(environ_guard([] { lnheadpt_insert(0, 0, 5, 5); }), environ_insisttag);  // no index yet
  lnheadpt_init();
  EXPECT_BREAKS_CHECK(lnheadpt_insert(0, 0, 200, 5));
  EXPECT_BREAKS_CHECK(lnheadpt_insert(0, 0, 5, 300));
  EXPECT_BREAKS_CHECK(lnheadpt_insert(0, 0, -1, 5));
  EXPECT_BREAKS_CHECK(lnheadpt_insert(12, 0, 5, 5));
  EXPECT_BREAKS_CHECK(points(-1, 0, 0, 10, 10));
  // A second init while an index exists breaks a check.
  EXPECT_BREAKS_CHECK(lnheadpt_init());
  // The last row and column are still valid, and the index remains usable after the failed calls.
  lnheadpt_insert(0, 0, 199, 299);
  EXPECT_EQ(points(0, 299, 199, 300, 200), (std::vector<int>{0}));
}

}  // namespace
