// Performance mode's sections of a page: the fewest sections whose share of the rows fits the
// window, stretched or cut back to whole systems, a system taller than the window kept whole, and
// every row of a page of 1 to 16 rows shown in some section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/PerformanceMode.h"

namespace {

// Rows 100 units apart, each 80 high; `perSystem` rows to a system.
struct Page {
  std::vector<int> top, bottom, system;
  Page(int rows, int perSystem) {
    for (int i = 0; i < rows; ++i) {
      top.push_back(100 * i);
      bottom.push_back(100 * i + 80);
      system.push_back(i / perSystem);
    }
  }
};

std::string Sections(const Page& page, int height) {
  int32_t start[kMaxPerformanceSections] = {}, end[kMaxPerformanceSections] = {}, scroll[kMaxPerformanceSections] = {};
  const int n = performance::BuildSections(int(page.top.size()), page.top.data(), page.bottom.data(),
                                           page.system.data(), height, start, end, scroll);
  std::string text;
  for (int i = 0; i < n; ++i) {
    text += (i ? " " : "") + std::to_string(start[i]) + "-" + std::to_string(end[i]);
    EXPECT_EQ(page.top[size_t(start[i])] - 20, scroll[i]);
  }
  return text;
}

TEST(PerformanceSections, WholeSystemsInTheFewestSectionsThatFit) {
  // A window 600 high holds 5 rows from any row's top (the row's bottom + 20 above top - 20 + 600).
  struct Case {
    int rows, perSystem, height;
    const char* sections;
  } cases[] = {
      {12, 1, 600, "0-3 4-7 8-11"},         // 12 rows, 5 fit: 3 sections of 4
      {12, 2, 600, "0-3 4-7 8-11"},         // the shares end on system ends
      {12, 3, 600, "0-2 3-5 6-8 9-11"},     // a share of 4 cut back to whole systems of 3
      {3, 1, 600, "0-2"},                   // all fit: one section
      {4, 4, 250, "0-3"},                   // one system taller than the window: shown whole
      {1, 1, 50, "0-0"},                    // not even one row fits
      {16, 1, 50, "0-1 2-3 4-5 6-7 8-9 10-11 12-13 14-15"},  // eight sections needed and more
      {16, 5, 600, "0-4 5-9 10-14 15-15"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.sections, Sections(Page(c.rows, c.perSystem), c.height))
        << c.rows << " rows, " << c.perSystem << " a system, " << c.height << " high";
}

TEST(PerformanceSections, EveryRowOfAPageIsInExactlyOneSectionOfWholeSystems) {
  for (int rows = 1; rows <= 16; ++rows)
    for (int perSystem : {1, 2, 3, 5})
      for (int height : {50, 250, 450, 900, 2000}) {
        SCOPED_TRACE(testing::Message() << rows << " rows, " << perSystem << " a system, " << height << " high");
        Page page(rows, perSystem);
        int32_t start[kMaxPerformanceSections], end[kMaxPerformanceSections], scroll[kMaxPerformanceSections];
        const int n = performance::BuildSections(rows, page.top.data(), page.bottom.data(), page.system.data(),
                                                 height, start, end, scroll);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, kMaxPerformanceSections);
        EXPECT_EQ(0, start[0]);
        EXPECT_EQ(rows - 1, end[n - 1]);
        for (int i = 0; i < n; ++i) {
          EXPECT_LE(start[i], end[i]);
          if (i > 0) {
            EXPECT_EQ(end[i - 1] + 1, start[i]);
          }
          // A section ends where a system ends, unless it is the eighth.
          if (end[i] + 1 < rows && i < kMaxPerformanceSections - 1) {
            EXPECT_NE(page.system[size_t(end[i])], page.system[size_t(end[i] + 1)]) << "section " << i;
          }
        }
      }
}

}  // namespace
