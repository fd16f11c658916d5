// The baseline file and its comparison (tools/training/Baseline.h); the committed pages themselves
// are compared in ObjectFindingTest.cpp, SymbolClassifyTest.cpp, NoteheadFindingTest.cpp and
// GraphResolutionTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "training/Baseline.h"
#include "training/GroundTruth.h"

namespace fs = std::filesystem;
using baseline::Figure;

namespace {

TEST(BaselineTest, ADropBeyondTheToleranceOrAMissingKindIsReported) {
  const baseline::Figures base = {{"objects.stems", 200, 100, 100, 100}, {"objects.slurs", 0, 0, 0, 0}};
  struct Case {
    const char* what;
    Figure now;
    size_t drops;
  };
  const Case cases[] = {
      {"the same", {"objects.stems", 200, 100, 100, 100}, 0},
      {"precision within the tolerance", {"objects.stems", 204, 100, 100, 100}, 0},
      {"precision beyond it", {"objects.stems", 210, 100, 100, 100}, 1},
      {"one expected object lost of 100", {"objects.stems", 200, 99, 100, 99}, 0},
      {"three lost", {"objects.stems", 200, 97, 100, 97}, 1},
      {"better", {"objects.stems", 150, 100, 100, 100}, 0},
      {"a first wrong object where none was found", {"objects.slurs", 1, 0, 0, 0}, 1},
      {"both figures down", {"objects.stems", 300, 90, 100, 90}, 2},
      {"a kind the baseline lacks", {"objects.braces", 0, 0, 0, 0}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(baseline::Drops(base, {c.now}).size(), c.drops) << c.what;
}

TEST(BaselineTest, TheFileIsWrittenAndReadBackAndDamagedLinesAreRefused) {
  const fs::path folder = testenv::MakeTempFolder("baseline");
  baseline::Pages pages;
  pages["02-b/page"] = {{"symbols.clefs", 5, 4, 5, 4}, {"objects.beams", 9, 3, 2, 2}};
  pages["01-a/page"] = {{"objects.beams", 0, 0, 0, 0}};
  std::string error;
  ASSERT_TRUE(baseline::WriteBaseline(folder / "baseline.txt", pages, error)) << error;
  baseline::Pages read;
  ASSERT_TRUE(baseline::ReadBaseline(folder / "baseline.txt", read, error)) << error;
  ASSERT_EQ(read.size(), 2u);
  ASSERT_EQ(read["02-b/page"].size(), 2u);
  EXPECT_EQ(read["02-b/page"][0].kind, "objects.beams");  // kinds sorted
  EXPECT_EQ(read["02-b/page"][1].right, 4);
  EXPECT_FALSE(fs::exists(folder / "baseline.txt~new"));

  for (const char* bad : {"p objects.beams 1 2 3 3\n", "p objects.beams 3 2 1 2\n", "p objects.beams 1 1 1\n",
                          "p objects.beams 1 1 1 1 1\n", "p objects.beams -1 0 0 0\n", "p objects.beams a 0 0 0\n"}) {
    std::ofstream(folder / "bad.txt") << "# comment\n\n" << bad;
    EXPECT_FALSE(baseline::ReadBaseline(folder / "bad.txt", read, error)) << bad;
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
  }
  EXPECT_FALSE(baseline::ReadBaseline(folder / "missing.txt", read, error));
}

// Every committed page is in the committed baseline with figures of every measure, so that a
// page added without refreshing the baseline fails here rather than being skipped.
TEST(BaselineTest, TheCommittedBaselineHoldsEveryPage) {
  baseline::Pages pages;
  std::string error;
  ASSERT_TRUE(baseline::ReadBaseline(baseline::BaselineFile(), pages, error)) << error;
  const std::vector<fs::path> truths = groundtruth::PageTruthFiles();
  ASSERT_FALSE(truths.empty());
  for (const fs::path& truth : truths) {
    const auto page = pages.find(baseline::PageKey(truth));
    ASSERT_NE(page, pages.end()) << truth;
    for (const baseline::Measure& m : baseline::Measures()) {
      const std::string prefix = std::string(m.name) + ".";
      EXPECT_TRUE(std::any_of(page->second.begin(), page->second.end(),
                              [&](const Figure& f) { return f.kind.rfind(prefix, 0) == 0; }))
          << page->first << " has no " << m.name << " figures";
    }
  }
  EXPECT_EQ(pages.size(), truths.size());
  EXPECT_EQ(baseline::PageKey(groundtruth::PagesFolder() / "05-x" / "05-x-p1.txt"), "05-x/05-x-p1");
}

}  // namespace
