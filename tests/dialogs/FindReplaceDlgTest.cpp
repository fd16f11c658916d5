// The find and replace dialog: its kind entries translated to the search's kind index, Replace
// All over tempo texts made on a read score (with the count reported), the kind filter, the
// settings kept for the next opening, and Escape doing nothing.
#include <gtest/gtest.h>

#include "dialogs/DialogFrame.h"
#include "dialogs/FindReplaceDlg.h"
#include "host/keys/KeyCodes.h"
#include "document/ObjectCreation.h"
#include "document/TextEditing.h"
#include "platform/DialogHelpers.h"
#include "platform/Msgs.h"
#include "render/FindAndReplace.h"
#include "render/ScoreText.h"
#include "support/AlertRecorder.h"
#include "tests/dialogs/EditorDialogFixture.h"

namespace {

constexpr const char* kScore = "14-piano-etude";

class FindReplaceDlgTest : public dialogtest::EditorDialogTest {
 protected:
  void SetUp() override {
    EditorDialogTest::SetUp();
    // Replace All stops while Escape is held: an Escape pressed by an earlier test of this
    // process is let go.
    host::NoteKeyDown(host::kMacKeyEscape, false);
    ForgetFindReplaceDlgDefaults();
  }
  void TearDown() override {
    if (findandreplaceDlg) SendDialogWindowEvent(findandreplaceDlg, kEventWindowClose);
    EditorDialogTest::TearDown();
  }
  // The read score with the tempo "Allegro" on the first note of the first two staves.
  void LoadWithTempos() {
    LoadRead(kScore);
    ASSERT_GE(Channels(), 3);
    for (int c = 1; c <= 2; ++c) {
      const int note = RowOf(kClassNote, c);
      ASSERT_GE(note, 0);
      Select(note);
      CreateStaffText(2);
      ASSERT_GE(editrectn, 0);
      ASSERT_TRUE(updateTextEditBlock(u"Allegro", 23, true));
    }
    editrectn = -1;
    nedmults = 0;
  }
  // How many texts of kind `kind` of the stave channels read `words`.
  int Count(int kind, const std::u16string& words) const {
    int n = 0;
    for (const std::u16string& t : Texts(kind)) n += t == words;
    return n;
  }
  // The texts of kind `kind` of every stave channel.
  std::vector<std::u16string> Texts(int kind) const {
    std::vector<std::u16string> out;
    for (int c = 1; c < Channels(); ++c)
      for (int32_t pos = 0; pos < manuscriptPtr[c];) {
        const uint8_t* o = manuscriptArea[c] + pos;
        std::u16string text;
        if (objectClass(o[0]) == kClassText && objectSubtype(o[0]) == kind && getTextEditBlockText(o, text))
          out.push_back(text);
        const int32_t n = getnumbytes(o);
        if (n <= 0) break;
        pos += n;
      }
    return out;
  }
  static std::u16string Count(int n) {
    char16_t format[256] = {0};
    UniLoadString(nullptr, n == 1 ? kMsgReplacedOne : kMsgReplacedCount, format, 256);
    std::u16string text = format;
    const size_t at = text.find(u"%d");
    if (at != std::u16string::npos) {
      const std::string digits = std::to_string(n);
      text.replace(at, 2, std::u16string(digits.begin(), digits.end()));
    }
    return text;
  }
};

TEST(FindKinds, EachEntryGivesTheSearchItsKindIndex) {
  const int expected[19] = {0, 0, 0, 12, 13, 14, 15, 16, 17, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (int entry = 1; entry <= 18; ++entry) EXPECT_EQ(FindKindIndex(entry), expected[entry]) << entry;
  // Entry 3 (a title) looks at titles only; entry 10 at the first note kind only.
  EXPECT_TRUE(findKindLooksAt(FindKindIndex(3), 5));
  EXPECT_FALSE(findKindLooksAt(FindKindIndex(3), 21));
  EXPECT_TRUE(findKindLooksAt(FindKindIndex(10), 21));
  EXPECT_FALSE(findKindLooksAt(FindKindIndex(10), 5));
}

TEST_F(FindReplaceDlgTest, ReplaceAllTurnsEveryAllegroIntoAndante) {
  LoadWithTempos();
  ASSERT_EQ(Count(23, u"Allegro"), 2);
  const size_t tempos = Texts(23).size();
  OpenFindAndReplaceDlg();
  ASSERT_NE(findandreplaceDlg, nullptr);
  EXPECT_FALSE(IsControlActive(GetDlgItem(findandreplaceDlg, 9)));
  EXPECT_EQ(g_FindAndReplace_EditRectN, -1);
  // Looking only at titles finds nothing.
  ASSERT_TRUE(host::ChooseDialogValue(findandreplaceDlg, 4, 3));
  ASSERT_TRUE(host::TypeDialogItem(5, u"Allegro"));
  ASSERT_TRUE(host::TypeDialogItem(8, u"Andante"));
  {
    testenv::AlertRecorder alerts;
    ASSERT_TRUE(host::PressDialogItem(findandreplaceDlg, 10));
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(alerts.Shown()[0].text, Count(0));
  }
  EXPECT_EQ(Count(23, u"Allegro"), 2);
  // The tempo kind (entry 12) finds both.
  ASSERT_TRUE(host::ChooseDialogValue(findandreplaceDlg, 4, 12));
  {
    testenv::AlertRecorder alerts;
    ASSERT_TRUE(host::PressDialogItem(findandreplaceDlg, 10));
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(alerts.Shown()[0].text, Count(2));
  }
  EXPECT_EQ(Count(23, u"Andante"), 2);
  EXPECT_EQ(Count(23, u"Allegro"), 0);
  EXPECT_EQ(Texts(23).size(), tempos);
  EXPECT_EDITOR_CONSISTENT(Channels());
  Show(1);
  EXPECT_EDITOR_CONSISTENT(Channels());
  // Closing ends the search; the settings stay for the next opening.
  ASSERT_TRUE(host::PressDialogItem(findandreplaceDlg, 2));
  EXPECT_EQ(findandreplaceDlg, nullptr);
  EXPECT_EQ(g_FindAndReplace_EditRectN, -1);
  const FindReplaceDefaults d = FindReplaceDlgDefaults();
  EXPECT_EQ(d.find, u"Allegro");
  EXPECT_EQ(d.replace, u"Andante");
  EXPECT_EQ(d.findStyle, 11);
  OpenFindAndReplaceDlg();
  ASSERT_NE(findandreplaceDlg, nullptr);
  EXPECT_EQ(host::DialogItemText16(findandreplaceDlg, 5), u"Allegro");
  EXPECT_EQ(host::DialogItemText16(findandreplaceDlg, 8), u"Andante");
  EXPECT_EQ(GetControl32BitValue(GetDlgItem(findandreplaceDlg, 4)), 12);
}

TEST_F(FindReplaceDlgTest, FindNextSelectsTheMatchAndEscapeDoesNothing) {
  LoadWithTempos();
  OpenFindAndReplaceDlg();
  ASSERT_NE(findandreplaceDlg, nullptr);
  ASSERT_TRUE(host::TypeDialogItem(5, u"legr"));
  ASSERT_TRUE(host::PressDialogItem(findandreplaceDlg, 1));
  ASSERT_GE(g_FindAndReplace_EditRectN, 0);
  EXPECT_EQ(g_FindAndReplace_SelEnd - g_FindAndReplace_SelStart, 4);
  EXPECT_TRUE(IsControlActive(GetDlgItem(findandreplaceDlg, 9)));
  // Whole words only: "legr" lies inside a word, so nothing is found.
  SendDialogWindowEvent(findandreplaceDlg, kEventWindowClose);
  OpenFindAndReplaceDlg();
  ASSERT_NE(findandreplaceDlg, nullptr);
  EXPECT_EQ(g_FindAndReplace_EditRectN, -1);
  ASSERT_TRUE(host::PressDialogItem(findandreplaceDlg, 14));
  {
    testenv::AlertRecorder alerts;
    ASSERT_TRUE(host::PressDialogItem(findandreplaceDlg, 1));
    EXPECT_EQ(g_FindAndReplace_EditRectN, -1);
    EXPECT_FALSE(IsControlActive(GetDlgItem(findandreplaceDlg, 9)));
    EXPECT_FALSE(alerts.Shown().empty());
  }
  // The setting was taken with the search and is kept.
  SendDialogWindowEvent(findandreplaceDlg, kEventWindowClose);
  EXPECT_TRUE(FindReplaceDlgDefaults().wholeWords);
  OpenFindAndReplaceDlg();
  ASSERT_NE(findandreplaceDlg, nullptr);
  EXPECT_TRUE(IsDlgButtonChecked(findandreplaceDlg, 14));
  // Escape: no cancel item, nothing happens.
  EventRef event = nullptr;
  ASSERT_EQ(CreateEvent(nullptr, kEventClassKeyboard, kEventRawKeyDown, 0, 0, &event), noErr);
  const char escape = 27;
  SetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, 1, &escape);
  const UInt32 modifiers = 0;
  SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  FindAndReplaceDlgProc(nullptr, event, nullptr);
  ReleaseEvent(event);
  EXPECT_NE(findandreplaceDlg, nullptr);
}

}  // namespace
