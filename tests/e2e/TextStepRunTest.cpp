// The text step of a read through the whole program: a page with a title and lyrics is read with
// text reading on and off (the preferences dialog's reading pane) and saved. Both reads run to
// their end with the same score; with text reading on the text step advances the progress twice.
// When its store cannot be had (the run refuses blocks of its size), message 474 is shown on the
// main thread after the read, the read still ends with the same score, and text reading stays off
// for the next read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

const fs::path kPage = fs::path(KANTELO_SOURCE_DIR) / "examples" / "song-page.tif";

std::vector<char> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The music of a saved score: the score exported as MusicXML (the score file itself also holds the
// page's unique ids, which differ from run to run).
std::vector<char> Music(const fs::path& score) {
  const fs::path xml = fs::path(score).replace_extension(".xml");
  EXPECT_EQ(testenv::RunProgram({OPTEXPORT_PROGRAM, score.string(), xml.string()}), 0) << score;
  return Bytes(xml);
}

std::string MessageText(int number) {
  std::ifstream in(fs::path(KANTELO_SOURCE_DIR) / "Resources" / "Messages.txt");
  const std::string prefix = std::to_string(number) + "\t";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  ADD_FAILURE() << "no message " << number;
  return "?";
}

// Switches text reading on in the preferences' reading pane (row 1 of the pane list; its text
// box is item 8).
const std::string kTextOn = "menu-command 'pref'\nwait-dialog 129 timeout 60\nselect-row 3 1\nclick-item 8\nclick-item 1\n";

// Reads the page and saves the score as `out`; `before` runs first, `textSteps` is the progress the
// text step must have made once the page is read.
std::string ReadAndSave(const std::string& before, int textSteps, const fs::path& out) {
  return kAnswerBWWarning + "wait started timeout 60\n" + before + "answer-file \"" + kPage.string() +
         "\"\nmenu-command 23701\nwait reading timeout 300\nwait pages-read timeout 900\nwait text-steps " + std::to_string(textSteps) +
         " timeout 10\nwait score-menu-bar timeout 60\nanswer-file \"" + out.string() + "\"\nanswer-dialog 164 1\nmenu-command 23806\n";
}

TEST(TextStepRun, APageReadsToTheSameScoreWithTextReadingOnAndOff) {
  ProgramRun off(testenv::MakeTempFolder("text-off"));
  const fs::path offScore = off.home() / "off.opt";
  ASSERT_EQ(off.RunScript(ReadAndSave("", 0, offScore) + "key cmd+Q\n", {}, 1200), 0) << off.Stderr();

  ProgramRun on(testenv::MakeTempFolder("text-on"));
  const fs::path onScore = on.home() / "on.opt";
  ASSERT_EQ(on.RunScript(ReadAndSave(kTextOn, 2, onScore) + "key cmd+Q\n", {}, 1200), 0) << on.Stderr();

  const std::vector<char> a = Music(offScore), b = Music(onScore);
  ASSERT_FALSE(a.empty());
  EXPECT_TRUE(a == b) << "the scores read with text reading off and on differ";
  EXPECT_EQ(on.Stderr().find("Kantelo: " + MessageText(474)), std::string::npos) << on.Stderr();
}

TEST(TextStepRun, WithoutItsStoreTheTextStepShowsMessage474AfterTheReadAndSwitchesTextReadingOff) {
  ProgramRun off(testenv::MakeTempFolder("text-store-off"));
  const fs::path offScore = off.home() / "off.opt";
  ASSERT_EQ(off.RunScript(ReadAndSave("", 0, offScore) + "key cmd+Q\n", {}, 1200), 0) << off.Stderr();

  ProgramRun run(testenv::MakeTempFolder("text-store"));
  const fs::path score = run.home() / "failed.opt";
  // After the read the refusals end and a second page is opened from the score window (File > Open):
  // text reading stays off, so the text step makes no progress (with it on, the count would be 2
  // and the wait would time out).
  const fs::path second = fs::path(KANTELO_SOURCE_DIR) / "examples" / "piano-minuet.tif";
  const std::string steps = "answer-alert 1\nfail-allocations 48000\n" + ReadAndSave(kTextOn, 0, score) +
                            "fail-allocations 0\nanswer-file \"" + second.string() +
                            "\"\nmenu-command 23801\nwait reading timeout 300\nwait pages-read timeout 900\nwait text-steps 0 timeout 10\n"
                            "key cmd+Q\n";
  ASSERT_EQ(run.RunScript(steps, {}, 1200), 0) << run.Stderr();
  const std::string err = run.Stderr();
  const size_t shown = err.find("Kantelo: " + MessageText(474));
  ASSERT_NE(shown, std::string::npos) << err;
  EXPECT_EQ(err.find("Kantelo: " + MessageText(474), shown + 1), std::string::npos) << "shown once: " << err;
  const std::vector<char> a = Music(offScore);
  ASSERT_FALSE(a.empty());
  EXPECT_TRUE(a == Music(score)) << "the read without its text store differs from one without text";
}

}  // namespace
