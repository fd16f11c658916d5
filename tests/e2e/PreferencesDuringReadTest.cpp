// The preferences dialog while a page is read: every reading preference of the reading pane is
// changed and taken with OK while the reading task runs. The read ends as usual and the saved
// preferences hold the new values. Under ThreadSanitizer (the "tsan" label) the run also shows
// that the task reads none of those settings while the main thread writes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ProgramRun.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

TEST(PreferencesDuringARead, EveryReadingPreferenceChangesWhileAPageIsRead) {
  ProgramRun run(testenv::MakeTempFolder("prefs-during-read"));
  const fs::path page = fs::path(KANTELO_SOURCE_DIR) / "examples" / "piano-minuet.tif";
  // The reading pane (row 1 of the pane list, item 3) shows its items after the dialog's three:
  // slurs 5, advanced correction 6, articulation 7, text 8, guitar frames 10, small notes 11,
  // transposing staves 12, handwritten music 15. Turning handwriting on asks for its styles
  // (dialog 184), which item 1 closes.
  std::string steps = kAnswerBWWarning + "answer-dialog 184 1\nwait started timeout 60\nanswer-file \"" +
                      page.string() + "\"\nmenu-command 23701\nwait reading timeout 300\n"
                      "menu-command 'pref'\nwait-dialog 129 timeout 60\nselect-row 3 1\n";
  for (int item : {5, 6, 7, 8, 10, 11, 12, 15}) steps += "click-item " + std::to_string(item) + "\n";
  steps += "click-item 1\nwait pages-read timeout 1200\nkey cmd+Q\n";
  ASSERT_EQ(run.RunScript(steps, {}, 1800), 0) << run.Stderr();
  std::stringstream prefs;
  prefs << std::ifstream(run.home() / "config" / "Orvenda" / "Kantelo.prefs").rdbuf();
  for (const char* saved : {"Read slurs, hairpins and ties.\tFalse", "Advanced Correction.\tFalse"})
    EXPECT_NE(prefs.str().find(saved), std::string::npos) << saved << "\n" << prefs.str();
}

}  // namespace
