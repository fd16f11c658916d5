// Find and replace over the texts of the score, page by page: Find Next across pages, replacing
// in place and by kind, the 512-character limit, Replace All's count and one undo step that
// restores every replacement, with the editor's tables checked after the steps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/EditBlock.h"
#include "document/EditorRows.h"
#include "document/ScoreWindowHooks.h"
#include "document/TextEditing.h"
#include "document/UndoRing.h"
#include "editor/EditorFixture.h"
#include "platform/Keyboard.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "render/FindAndReplace.h"
#include "render/ScoreText.h"
#include "support/AlertRecorder.h"

namespace {

using chanfix::Note;
using editortest::EditorPage;

constexpr int kLyrics = 5;  // the search and replacement kind index of lyrics

class FindAndReplaceTest : public EditorPage {
 protected:
  void SetUp() override {
    EditorPage::SetUp();
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    resetUndoBuffer();
    Kbd_SetKeySource([](int) { return false; });
    // Showing a page draws it, as the score window does.
    hooks_.set(DisplayPageInScore, [](int page, bool, bool) {
      if (page == CurrentPage) return false;
      editorpages::DrawWithImageBoxes(page);
      return true;
    });
    g_FindAndReplace_EditRectN = -1;
    g_FindAndReplace_SelStart = g_FindAndReplace_SelEnd = 0;
  }
  void TearDown() override {
    Kbd_SetKeySource(nullptr);
    g_FindAndReplace_EditRectN = -1;
    EditorPage::TearDown();
  }
  // Two pages of one stave, each note carrying a lyric, and a title on page 1.
  void InstallTwoPages() {
    chanfix::Score score(2);
    score[0].pageText(kTextTitle, 400, 20, u"A song of la").endPage().endPage().endScore();
    score[1].clef(chanfix::kTreble);
    for (const char16_t* word : {u"la", u"flat", u"so"}) {
      score[1].note(Note(chanfix::kQuarter, {{4}}));
      score[1].noteText(kTextLyric, 0, 7, word);
    }
    score[1].bar().endSystem().endPage();
    score[1].clef(chanfix::kTreble);
    for (const char16_t* word : {u"la la", u"mi"}) {
      score[1].note(Note(chanfix::kQuarter, {{4}}));
      score[1].noteText(kTextLyric, 0, 7, word);
    }
    score[1].bar().endSystem().endPage().endScore();
    score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
      if (bytes.empty()) return;
      ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
      std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
      manuscriptPtr[c] = int32_t(bytes.size());
    });
    StaveNumLines[1] = 5;
    openScan.scoreStaves = score.channelCount();
    StaveSize = 24;
    Draw(1);
  }
  // The texts of a kind in the order the search meets them, page by page.
  static std::vector<std::u16string> Texts(int kind) {
    std::vector<std::u16string> out;
    for (int32_t pos = 0; pos < manuscriptPtr[1];) {
      const uint8_t* o = manuscriptArea[1] + pos;
      std::u16string text;
      if (objectClass(o[0]) == kClassText && findKindLooksAt(kind, objectSubtype(o[0])) &&
          getTextEditBlockText(o, text))
        out.push_back(text);
      pos += getnumbytes(o);
    }
    return out;
  }
  static std::u16string Match() {
    std::u16string text;
    EXPECT_TRUE(getTextEditBlockText(rowObject(g_FindAndReplace_EditRectN), text));
    return text.substr(size_t(g_FindAndReplace_SelStart), size_t(g_FindAndReplace_SelEnd - g_FindAndReplace_SelStart));
  }
};

TEST_F(FindAndReplaceTest, TheKindListsNameTheirSubtypes) {
  EXPECT_TRUE(findKindLooksAt(0, kTextTitle));
  EXPECT_TRUE(findKindLooksAt(1, kTextExtraByte));
  EXPECT_FALSE(findKindLooksAt(0, kTextFingering));
  EXPECT_FALSE(findKindLooksAt(0, kTextInstruction));
  EXPECT_TRUE(findKindLooksAt(12, kTextTitle));
  EXPECT_FALSE(findKindLooksAt(2, kTextTitle));
  EXPECT_TRUE(findKindLooksAt(17, kTextPage));
  EXPECT_FALSE(findKindLooksAt(11, kTextTitle));
  EXPECT_TRUE(findKindLooksAt(2, kTextDynamic));
  EXPECT_TRUE(findKindLooksAt(kLyrics, kTextLyric));
  EXPECT_TRUE(findKindLooksAt(10, kTextExtraByte));
  EXPECT_FALSE(findKindLooksAt(18, kTextExtraByte));
  EXPECT_EQ(replaceKindSubtype(0, 22), 22);
  EXPECT_EQ(replaceKindSubtype(13, 22), kTextSubtitle);
  EXPECT_EQ(replaceKindSubtype(7, 1), kTextExpression);
  EXPECT_EQ(replaceKindSubtype(11, 1), 1);
}

// Find Next walks the rows of page 1 and goes on to page 2, finding each occurrence once, and
// ends with nothing found.
TEST_F(FindAndReplaceTest, FindNextGoesOnAcrossThePages) {
  InstallTwoPages();
  std::vector<std::pair<int, std::u16string>> found;
  while (FindAndReplace_FindNext(nullptr, kLyrics, u"la", false, false)) {
    found.push_back({CurrentPage, Match()});
    ASSERT_LT(found.size(), 10u);
  }
  EXPECT_EQ(found, (std::vector<std::pair<int, std::u16string>>{{1, u"la"}, {1, u"la"}, {2, u"la"}, {2, u"la"}}));
  EXPECT_EQ(g_FindAndReplace_EditRectN, -1);
  // An empty pattern matches every lyric once, whole; the title is not a lyric.
  Draw(1);
  std::vector<std::u16string> whole;
  while (FindAndReplace_FindNext(nullptr, kLyrics, u"", false, false)) whole.push_back(Match());
  EXPECT_EQ(whole, std::vector<std::u16string>({u"la", u"flat", u"so", u"la la", u"mi"}));
}

// A replacement of 512 characters is made, one of 513 refused; an empty replacement with
// another kind changes only the kind; a text that becomes empty is deleted.
TEST_F(FindAndReplaceTest, ReplacingTheMatch) {
  InstallTwoPages();
  ASSERT_TRUE(FindAndReplace_FindNext(nullptr, kLyrics, u"flat", false, false));
  const std::vector<uint8_t> before = Channel(1);
  EXPECT_FALSE(FindAndReplace_Replace(0, std::u16string(513, u'x'), false));
  EXPECT_EQ(Channel(1), before);
  ASSERT_TRUE(FindAndReplace_Replace(0, std::u16string(512, u'x'), false));
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(Texts(kLyrics)[1], std::u16string(512, u'x'));
  // The pending match now points behind the replacement.
  EXPECT_EQ(g_FindAndReplace_SelEnd, 512);

  Draw(1);
  g_FindAndReplace_EditRectN = editrectn = -1;
  ASSERT_TRUE(FindAndReplace_FindNext(nullptr, kLyrics, u"so", false, false));
  ASSERT_TRUE(FindAndReplace_Replace(2, u"", false));
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(Texts(2), std::vector<std::u16string>({u"so"}));

  Draw(1);
  g_FindAndReplace_EditRectN = editrectn = -1;
  ASSERT_TRUE(FindAndReplace_FindNext(nullptr, kLyrics, u"la", true, true));
  EXPECT_EQ(Match(), u"la");
  ASSERT_TRUE(FindAndReplace_Replace(0, u"", false));
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(Texts(kLyrics), std::vector<std::u16string>({std::u16string(512, u'x'), u"la la", u"mi"}));
}

// Replace All counts its replacements in its message; without a match it reports 0 and keeps
// the stored undo state as the current one; one undo step restores every replacement.
TEST_F(FindAndReplaceTest, ReplaceAllReportsItsCountAndOneUndoRestoresAll) {
  InstallTwoPages();
  const std::vector<uint8_t> original = Channel(1);
  Draw(2);
  {
    testenv::AlertRecorder alerts;
    ASSERT_TRUE(FindAndReplace(nullptr, kReplaceAllButton, kLyrics, u"la", 0, u"fa", false, false));
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(alerts.Shown()[0].text, Msgs_Format(kMsgReplacedCount, 4));
  }
  EXPECT_EQ(CurrentPage, 2);
  EXPECT_EQ(Texts(kLyrics), std::vector<std::u16string>({u"fa", u"ffat", u"so", u"fa fa", u"mi"}));
  EXPECT_EDITOR_CONSISTENT(Channels());
  // One undo step restores every replacement.
  ASSERT_TRUE(canUndo());
  undoUndoBuffer();
  EXPECT_EQ(Channel(1), original);
  {
    testenv::AlertRecorder alerts;
    ASSERT_TRUE(FindAndReplace(nullptr, kReplaceAllButton, kLyrics, u"mi", 0, u"re", false, false));
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(alerts.Shown()[0].text, Msgs_Format(kMsgReplacedOne, 1));
  }
  {
    testenv::AlertRecorder alerts;
    currUndoStored = false;
    ASSERT_TRUE(FindAndReplace(nullptr, kReplaceAllButton, kLyrics, u"zz", 0, u"re", false, false));
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(alerts.Shown()[0].text, Msgs_Format(kMsgReplacedCount, 0));
    EXPECT_TRUE(currUndoStored);
  }
}

}  // namespace
