// The whole program at the edges of the reading road: a page the stave finder flags (an all-black
// 64 x 64 page) is read without anything written out of place, the bundled pages are read cleanly
// (the sanitizer build's run of the whole road), and a batch of more pages than a score holds reads
// 20, says so, ends and lets the script go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "document/ManuscriptFile.h"
#include "document/ScoreMemory.h"
#include "records/ScoreDocument.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

// The text of message `number` in the committed catalogue.
std::string MessageText(int number) {
  std::ifstream in(fs::path(KANTELO_SOURCE_DIR) / "Resources" / "Messages.txt");
  const std::string prefix = std::to_string(number) + "\t";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  ADD_FAILURE() << "no message " << number;
  return "?";
}

// The steps of examples/read.script, saving nothing: the page is read (or refused), then quit.
const std::string kReadSteps =
    kAnswerBWWarning + "wait started timeout 60\nwait open-queue-empty timeout 300\nwait pages-read timeout 300\nkey cmd+Q\n";

TEST(ReadingEdges, AnAllBlackPageIsReadWithoutAStrayWriteAndRefusedForItsMissingStaves) {
  const fs::path page = fs::path(KANTELO_TEST_DATA_DIR) / "program" / "road-black-64x64.tif";
  // The flagged page was once counted into a list that shared its symbol with a hook object: a
  // plain build wrote far out of place about one run in three, so three runs make that plain.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    ProgramRun program(testenv::MakeTempFolder("flagged-page"));
    // No staves on the page: the user is told, and the wait for read pages fails at once.
    EXPECT_EQ(program.RunScript(kReadSteps, {page.string()}, 420), 1) << program.Stderr();
    std::string noStaves = MessageText(4074);
    noStaves.replace(noStaves.find("%s"), 2, "road-black-64x64.tif");
    EXPECT_NE(program.Stderr().find("Kantelo: " + noStaves), std::string::npos) << program.Stderr();
    EXPECT_EQ(program.Stderr().find("runtime error"), std::string::npos) << program.Stderr();
    EXPECT_EQ(program.Stderr().find("AddressSanitizer"), std::string::npos) << program.Stderr();
  }
}

TEST(ReadingEdges, TheBundledPagesAreReadCleanly) {
  // Every page of examples/ read in one run: under the sanitizer build (scripts/test --asan) this is
  // the whole reading road, from intake to score assembly, checked for memory faults and undefined
  // behaviour.
  std::vector<std::string> pages;
  for (const auto& f : fs::directory_iterator(fs::path(KANTELO_SOURCE_DIR) / "examples"))
    if (f.path().extension() == ".tif" || f.path().extension() == ".pdf") pages.push_back(f.path().string());
  std::sort(pages.begin(), pages.end());
  ASSERT_FALSE(pages.empty());
  ProgramRun program(testenv::MakeTempFolder("bundled-pages"));
  EXPECT_EQ(program.RunScript(kReadSteps, pages, 1800), 0) << program.Stderr();
  EXPECT_EQ(program.Stderr().find("runtime error"), std::string::npos) << program.Stderr();
  EXPECT_EQ(program.Stderr().find("Sanitizer"), std::string::npos) << program.Stderr();
}

TEST(ReadingEdges, ABatchOfThirtyPagesFillsTheScoreSaysSoAndEnds) {
  // A PDF of 30 pages of staves: the pages are imported, read one after another into one score
  // until it holds 20, the 21st is refused with the score-full message, once, the batch ends and
  // the script's wait for the read pages comes true.
  const fs::path pdf = fs::path(KANTELO_TEST_DATA_DIR) / "pdf" / "staves-30.pdf";
  ProgramRun program(testenv::MakeTempFolder("thirty-pages"));
  const fs::path out = program.home() / "score.opt";
  // The page-range question takes its default (every page); the score-full message is expected.
  const std::string steps = "answer-dialog 141 1\nanswer-alert 1\nwait started timeout 60\n"
                            "wait open-queue-empty timeout 600\nwait pages-read timeout 1800\n"
                            "wait score-menu-bar timeout 60\nanswer-file \"" +
                            out.string() + "\"\nanswer-dialog 164 1\nmenu-command 23806\nkey cmd+Q\n";
  ASSERT_EQ(program.RunScript(steps, {pdf.string()}, 2400), 0) << program.Stderr();
  const std::string full = "Kantelo: " + MessageText(610);
  const std::string err = program.Stderr();
  const size_t at = err.find(full);
  EXPECT_NE(at, std::string::npos) << err;
  if (at != std::string::npos) {
    EXPECT_EQ(err.find(full, at + 1), std::string::npos) << err;
  }
  std::ifstream in(out, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ScoreDocument saved;
  ManscrptParse info;
  ASSERT_TRUE(parseManscrpt(bytes.data(), bytes.size(), false, false, saved, info));
  EXPECT_EQ(saved.NumPages, 20);
  for (int c = 0; c < kChannelEntries; c++) DisposeManHandle(saved, c);
}

}  // namespace
