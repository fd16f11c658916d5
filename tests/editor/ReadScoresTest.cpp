// Edits on the committed read scores (tests/data/document/read/, made by tools/readscores/build):
// each page loaded with its page data as the program shows it, drawn blind, and edited stave by
// stave with the editor's tables checked after every step.
#include <gtest/gtest.h>

#include "document/EditorEntryPoints.h"
#include "document/ManuscriptFile.h"
#include "document/ShellHooks.h"
#include "editor/EditorFixture.h"
#include "pages/PageData.h"
#include "platform/Keyboard.h"
#include "platform/Paths.h"
#include "support/TestEnv.h"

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
  static std::string File() {
    return std::string(KANTELO_TEST_DATA_DIR) + "/document/read/" + GetParam() + ".opt";
  }
  static void Load() {
    char16_t path[kProgramPathBuffer];
    ASSERT_EQ(noErr, Filename_PosixToSemiPosix(File().c_str(), path, kProgramPathBuffer));
    ASSERT_TRUE(LoadManscrptFile(path, false, false));
  }
  // Clears the same-time flag of every note and timed rest of every stave channel.
  void ClearSameTimeFlags() {
    for (int c = 1; c < Channels(); ++c)
      for (int32_t pos = 0; pos < manuscriptPtr[c];) {
        uint8_t* o = manuscriptArea[c] + pos;
        const int32_t n = getnumbytes(o);
        if (n <= 0) break;
        if (objectClass(o[0]) == kClassNote) o[1] &= 0xFE;
        if (objectClass(o[0]) == kClassRest && !restIsMultirest(o)) o[0] &= 0x7F;
        pos += n;
      }
  }
  // The same-time flags of the notes and timed rests drawn on the page, in row order.
  static std::string PageSameTimeFlags() {
    std::string flags;
    for (int i = 0; i < drawndata.count; ++i) {
      const uint8_t* o = ObjectOf(i);
      if (objectClass(o[0]) == kClassNote) flags += noteSameTime(o) ? 'N' : 'n';
      if (objectClass(o[0]) == kClassRest && !restIsMultirest(o)) flags += restSameTime(o) ? 'R' : 'r';
    }
    return flags;
  }
};

// The page's same-time pass takes the flags from the page-image boxes alone: run on the page as
// read and on the page drawn with every flag cleared, it gives the same flags, and a second run
// changes nothing.
TEST_P(ReadScores, ThePagesSameTimePassDoesNotDependOnTheFlagsItStartsFrom) {
  Load();
  const int pages = NumPages;
  ASSERT_GE(pages, 1);
  for (int page = 1; page <= pages; ++page) {
    SCOPED_TRACE(page);
    Load();
    Show(page);
    ASSERT_GT(openScan.nObjectRects, 0);
    editorEntryPoints().updateSameTimeFlagsInPage();
    const std::string fromRead = PageSameTimeFlags();
    editorEntryPoints().updateSameTimeFlagsInPage();
    EXPECT_EQ(PageSameTimeFlags(), fromRead);

    Load();
    ClearSameTimeFlags();
    Show(page);
    editorEntryPoints().updateSameTimeFlagsInPage();
    EXPECT_EQ(PageSameTimeFlags(), fromRead);
    editorpages::DrawPageBlind(page);
    editorEntryPoints().updateSameTimeFlagsInPage();
    EXPECT_EQ(PageSameTimeFlags(), fromRead);
  }
}

TEST_P(ReadScores, EveryStepKeepsTheTablesInStep) {
  Load();
  ASSERT_GE(NumPages, 1);
  for (int page = 1; page <= NumPages; ++page) {
    SCOPED_TRACE(page);
    Show(page);
    ASSERT_GT(drawndata.count, 0);
    EXPECT_EDITOR_CONSISTENT(Channels());
    RunEditSteps([&] { editorpages::DrawPageBlind(page); });
  }
}

TEST_P(ReadScores, EveryCommandKeepsTheTablesInStep) {
  Load();
  ASSERT_GE(NumPages, 1);
  for (int page = 1; page <= NumPages; ++page) {
    SCOPED_TRACE(page);
    Show(page);
    ASSERT_GT(drawndata.count, 0);
    RunCommandSteps([&] { editorpages::DrawPageBlind(page); });
  }
}

INSTANTIATE_TEST_SUITE_P(Scores, ReadScores,
                         ::testing::Values("05-piano-minuet", "13-quintet", "14-piano-etude", "10-orchestra"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return testenv::ParamName(info.param);
                         });

}  // namespace
