// The baseline file and its exact comparison (tools/training/Baseline.h), and the clean state every
// measure starts from; the committed pages themselves are compared in ObjectFindingTest.cpp,
// SymbolClassifyTest.cpp, NoteheadFindingTest.cpp, GraphResolutionTest.cpp and the other suites
// that call pagebaseline::ExpectAsBaseline.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "support/TestEnv.h"
#include "testpages/PageBaseline.h"
#include "training/Baseline.h"
#include "training/GroundTruth.h"

namespace fs = std::filesystem;
using baseline::Figure;

namespace {

TEST(BaselineTest, AnyMovedFigureOrAMissingKindIsReported) {
  const baseline::Figures base = {{"objects.stems", 200, 100, 100, 100}, {"objects.slurs", 0, 0, 0, 0},
                                  {"symbols.clefs", 5, 5, 5, 5}};
  struct Case {
    const char* what;
    baseline::Figures now;
    std::vector<std::string> differences;  // the start of each line
  };
  const Case cases[] = {
      {"the same", {{"objects.stems", 200, 100, 100, 100}, {"objects.slurs", 0, 0, 0, 0}}, {}},
      {"one more found", {{"objects.stems", 201, 100, 100, 100}, {"objects.slurs", 0, 0, 0, 0}},
       {"objects.stems: rose found 200 -> 201 (the baseline objects.stems 200 100 100 100, now objects.stems 201 100 100 "
        "100)"}},
      {"one expected object lost of 100", {{"objects.stems", 200, 99, 100, 99}, {"objects.slurs", 0, 0, 0, 0}},
       {"objects.stems: fell right 100 -> 99, fell matched 100 -> 99"}},
      {"better is a move too", {{"objects.stems", 150, 100, 100, 100}, {"objects.slurs", 0, 0, 0, 0}},
       {"objects.stems: fell found 200 -> 150"}},
      {"a first wrong object where none was found",
       {{"objects.stems", 200, 100, 100, 100}, {"objects.slurs", 1, 0, 0, 0}},
       {"objects.slurs: rose found 0 -> 1"}},
      {"a kind the baseline lacks", {{"objects.stems", 200, 100, 100, 100}, {"objects.slurs", 0, 0, 0, 0},
                                     {"objects.braces", 0, 0, 0, 0}},
       {"objects.braces: not in the baseline"}},
      {"a kind of the measure no longer given", {{"objects.stems", 200, 100, 100, 100}},
       {"objects.slurs: in the baseline but no longer measured"}},
      {"another measure's kinds are not asked for", {{"symbols.clefs", 5, 5, 5, 5}}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> got = baseline::Differences(base, c.now);
    ASSERT_EQ(got.size(), c.differences.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(c.differences[i], 0), 0u) << c.what << ": " << got[i];
  }
}

// The remake's list of what moved, for the commit message: each figure that rose or fell with its
// page and kind, and the kinds and pages that came or went.
TEST(BaselineTest, TheMovesOfARemadeFileNameEachFigureWithItsPageAndKind) {
  baseline::Pages before, after;
  before["01-a/page"] = {{"heads.all", 186, 183, 185, 183}, {"objects.beams", 9, 3, 2, 2}};
  before["02-b/page"] = {{"objects.beams", 1, 1, 1, 1}};
  after["01-a/page"] = {{"heads.all", 185, 182, 185, 183}, {"objects.beams", 9, 3, 2, 2}, {"text.characters", 4, 3, 5, 3}};
  after["03-c/page"] = {{"objects.beams", 2, 2, 2, 2}};
  EXPECT_EQ(baseline::Moves(before, after),
            (std::vector<std::string>{"fell 01-a/page heads.all found 186 -> 185", "fell 01-a/page heads.all right 183 -> 182",
                                      "new 01-a/page text.characters 4 3 5 3", "gone 02-b/page objects.beams 1 1 1 1",
                                      "new 03-c/page objects.beams 2 2 2 2"}));
  EXPECT_TRUE(baseline::Moves(after, after).empty());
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

// The baseline tool runs every measure of a page in the table's order, one after the other in one
// process, and each suite runs one measure alone in its own process; both give the file's figures
// only when every measure starts from the program's start-up state whatever ran before it (the
// notehead measure once found other heads when an earlier measure had left the n-tuple data
// loaded). Here every measure runs on one page in the reverse order, so each runs after measures
// it never follows in the tool, and gives exactly the committed figures.
// The clean start empties both page records as the program starts them: each keeps who works on
// it (the reading task's record still answers as the task's), and neither holds a page.
TEST(BaselineTest, TheCleanStartKeepsWhoWorksOnEachPageRecord) {
  readScan.scanEntry = 3;
  openScan.scanEntry = 4;
  readScan.nStaves = 2;
  std::string error;
  ASSERT_TRUE(baseline::StartClean(error)) << error;
  EXPECT_EQ(readScan.user, PageRecordUser::kReading);
  EXPECT_EQ(openScan.user, PageRecordUser::kShown);
  EXPECT_EQ(readScan.scanEntry, -1);
  EXPECT_EQ(currScan, -1);
  EXPECT_EQ(readScan.nStaves, 0);
}

TEST(BaselineTest, EveryMeasureAfterTheOthersInAnotherOrderGivesTheCommittedFigures) {
  const fs::path page = groundtruth::PagesFolder() / "05-piano-minuet" / "05-piano-minuet-p1-150-clean.txt";
  const std::vector<baseline::Measure>& measures = baseline::Measures();
  for (auto m = measures.rbegin(); m != measures.rend(); ++m) {
    SCOPED_TRACE(m->name);
    pagebaseline::ExpectAsBaseline(page, m->name);
  }
}

}  // namespace
