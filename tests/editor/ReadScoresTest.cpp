// Edits on the committed read scores (tests/data/document/read/, made by tools/readscores/build):
// each page loaded with its page data as the program shows it, drawn blind, and edited stave by
// stave with the editor's tables checked after every step.
#include <gtest/gtest.h>

#include "document/ManuscriptFile.h"
#include "document/ShellHooks.h"
#include "editor/EditorFixture.h"
#include "pages/PageData.h"
#include "platform/Keyboard.h"
#include "platform/Paths.h"

namespace {

using editortest::EditorPage;

class ReadScores : public EditorPage, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    EditorPage::SetUp();
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    Kbd_SetKeySource([](int) { return false; });
    // The open score is the test's own: nothing to save before another is opened.
    hooks_.set(scoreHasUnsavedChanges, [] { return false; });
    hooks_.set(DeleteScore, [](int, bool) { return true; });
  }
  void TearDown() override {
    Kbd_SetKeySource(nullptr);
    EditorPage::TearDown();
  }
  // Shows page `page` of the loaded score: its page data (boxes and staves), then drawn blind.
  void Show(int page) {
    CurrentPage = page;
    openScan.nObjectRects = 0;
    loadPageData(false, false, nullptr, nullptr);
    editorpages::DrawPageBlind(page);
  }
};

TEST_P(ReadScores, EveryStepKeepsTheTablesInStep) {
  const std::string file = std::string(KANTELO_TEST_DATA_DIR) + "/document/read/" + GetParam() + ".opt";
  char16_t path[kProgramPathBuffer];
  ASSERT_EQ(noErr, Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer));
  ASSERT_TRUE(LoadManscrptFile(path, false, false));
  ASSERT_GE(NumPages, 1);
  for (int page = 1; page <= NumPages; ++page) {
    SCOPED_TRACE(page);
    Show(page);
    ASSERT_GT(drawndata.count, 0);
    EXPECT_EDITOR_CONSISTENT(Channels());
    RunEditSteps([&] { editorpages::DrawPageBlind(page); });
  }
}

INSTANTIATE_TEST_SUITE_P(Scores, ReadScores,
                         ::testing::Values("05-piano-minuet", "13-quintet", "14-piano-etude", "10-orchestra"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
