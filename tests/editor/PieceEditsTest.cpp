// Edits on whole pages of the committed test pieces, each page drawn blind, with the editor's
// tables checked after every step.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "document/EditBlock.h"
#include "document/EditCommit.h"
#include "document/EditorRows.h"
#include "editor/EditorFixture.h"
#include "platform/Keyboard.h"
#include "support/TestEnv.h"

namespace {

using editortest::EditorPage;

// Runs the fixture's edit steps and commands over the opening pages of whole pieces. Each test
// converts the piece named by its parameter, installs it, then draws a page and hands the fixture
// a callback that draws the same page again.
class PieceEdits : public EditorPage, public ::testing::WithParamInterface<std::string> {
 protected:
  void TearDown() override {
    // Teardown also runs when an ASSERT ends the body early, so the key source set there does not
    // outlast its test.
    Kbd_SetKeySource(nullptr);
    EditorPage::TearDown();
  }
};

TEST_P(PieceEdits, EveryStepKeepsTheTablesInStep) {
  gtchannels::Piece piece;
  std::string error;
  ASSERT_TRUE(gtchannels::ConvertPiece(editorpages::PieceFolder(GetParam()), piece, error)) << error;
  editorpages::InstallGroundTruth(piece);
  // Every key reads as up, so a key held on the machine cannot change an edit.
  Kbd_SetKeySource([](int) { return false; });
  // A one-page piece gets one pass, a longer one stops after page 2.
  for (int page = 1; page <= std::min(NumPages, 2); ++page) {
    SCOPED_TRACE(page);
    Draw(page);
    // Checked before the first edit, so a mismatch left by drawing is not put down to a step.
    EXPECT_EDITOR_CONSISTENT(Channels());
    RunEditSteps([&] { Draw(page); });
  }
}

TEST_P(PieceEdits, EveryCommandKeepsTheTablesInStep) {
  gtchannels::Piece piece;
  std::string error;
  ASSERT_TRUE(gtchannels::ConvertPiece(editorpages::PieceFolder(GetParam()), piece, error)) << error;
  editorpages::InstallGroundTruth(piece);
  Kbd_SetKeySource([](int) { return false; });
  for (int page = 1; page <= std::min(NumPages, 2); ++page) {
    SCOPED_TRACE(page);
    Draw(page);
    RunCommandSteps([&] { Draw(page); });
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, PieceEdits,
                         ::testing::Values("05-piano-minuet", "13-quintet", "14-piano-etude", "10-orchestra"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // hyphens in the piece names cannot stand.
                           return testenv::ParamName(info.param);
                         });

}  // namespace
