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

namespace {

using editortest::EditorPage;

class PieceEdits : public EditorPage, public ::testing::WithParamInterface<std::string> {
 protected:
  void TearDown() override {
    Kbd_SetKeySource(nullptr);
    EditorPage::TearDown();
  }
  // Selects and loads the first row of class `cls` on stave channel `channel` (false: none).
  bool SelectFirst(int cls, int channel) {
    const int row = RowOf(cls, channel);
    if (row < 0) return false;
    selrectn = row;
    const bool loaded = seteditBlock(true);
    selrectn = -1;
    return loaded;
  }
};

TEST_P(PieceEdits, EveryStepKeepsTheTablesInStep) {
  gtchannels::Piece piece;
  std::string error;
  ASSERT_TRUE(gtchannels::ConvertPiece(editorpages::PieceFolder(GetParam()), piece, error)) << error;
  editorpages::InstallGroundTruth(piece);
  Kbd_SetKeySource([](int) { return false; });
  for (int page = 1; page <= std::min(NumPages, 2); ++page) {
    SCOPED_TRACE(page);
    Draw(page);
    EXPECT_EDITOR_CONSISTENT(Channels());
    for (int c = 1; c < Channels(); ++c) {
      SCOPED_TRACE(testing::Message() << "channel " << c);
      struct Step {
        const char* what;
        std::function<void()> run;
      };
      const Step steps[] = {
          {"a head added to a chord",
           [&] {
             if (!SelectFirst(kClassNote, c) || noteCount(editBlock) >= 31 || TabStave[c]) return;
             editBlock[5 + noteCount(editBlock)] = 20;
             editBlock[0] = uint8_t(editBlock[0] + 8);
             updateEditor(true, false, false, true, true);
           }},
          {"a rest inserted after it",
           [&] {
             if (!SelectFirst(kClassNote, c)) return;
             editBlock = edrestBlock;
             updateEditor(false, true, false, true, true);
           }},
          {"the rest deleted",
           [&] {
             if (!SelectFirst(kClassRest, c)) return;
             updateEditorDel(false, true, false);
           }},
          {"pitches kept under a new clef",
           [&] {
             if (!SelectFirst(kClassClef, c) || clefCode(editBlock) > 7) return;
             g_MaintainNotePitches = true;
             editBlock[0] = uint8_t((editBlock[0] & 0x87) | (4 << 3));
             updateEditor(true, false, false, true, true);
             g_MaintainNotePitches = false;
           }},
          {"a barline changed in every stave",
           [&] {
             if (!SelectFirst(kClassBarline, c) || objectSubtype(editBlock[0]) >= 16) return;
             editBlock[0] = 0x08;
             updateEditor(true, false, false, true, true);
           }},
          {"the first note deleted", [&] {
             if (!SelectFirst(kClassNote, c)) return;
             updateEditorDel(false, true, false);
           }},
      };
      for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.run();
        EXPECT_EDITOR_CONSISTENT(Channels());
        // The page is drawn again after each change, as the score window does.
        Draw(page);
        EXPECT_EDITOR_CONSISTENT(Channels());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, PieceEdits,
                         ::testing::Values("05-piano-minuet", "13-quintet", "14-piano-etude", "10-orchestra"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
