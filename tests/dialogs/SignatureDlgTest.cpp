// The key and time signature dialogs: every key index and time radio committed on a read score
// through the editor, numbers refused with the dialog left open and the score unchanged, the
// choices remembered and the signature at the edit position shown when the dialogs open.
#include <gtest/gtest.h>

#include "dialogs/DialogFrame.h"
#include "dialogs/SignatureDlgs.h"
#include "platform/DialogHelpers.h"
#include "platform/Msgs.h"
#include "tests/dialogs/EditorDialogFixture.h"

namespace {

constexpr const char* kScore = "14-piano-etude";
constexpr int kNumber = 9, kTop = 20, kBottom = 21, kInvisible = 22;

class SignatureDlgTest : public dialogtest::EditorDialogTest {
 protected:
  void TearDown() override {
    if (keysigDlg) SendDialogWindowEvent(keysigDlg, kEventWindowClose);
    if (timesigDlg) SendDialogWindowEvent(timesigDlg, kEventWindowClose);
    EditorDialogTest::TearDown();
  }
  // The read score with its first key (or time) signature of stave 1 at the edit position.
  int LoadWithSelected(int cls) {
    LoadRead(kScore);
    const int row = RowOf(cls, 1);
    EXPECT_GE(row, 0);
    if (row >= 0) Select(row);
    return row;
  }
  static std::u16string Text(DialogRef dialog, int item) {
    char16_t text[64] = {0};
    UniGetDlgItemText(dialog, item, text, 64);
    return text;
  }
  static SInt32 Value(DialogRef dialog, int item) { return GetControl32BitValue(GetDlgItem(dialog, item)); }
};

TEST_F(SignatureDlgTest, EachKeyIndexReplacesTheSelectedKeyWithItsByte) {
  for (int index = 0; index <= 14; ++index) {
    SCOPED_TRACE(index);
    const bool sharps = index > 7;
    const int number = sharps ? index - 7 : 7 - index;
    const int row = LoadWithSelected(kClassKeySig);
    ASSERT_GE(row, 0);
    OpenKeysigDlg();
    ASSERT_NE(keysigDlg, nullptr);
    ASSERT_TRUE(host::PressDialogItem(keysigDlg, sharps ? 4 : 3));
    ASSERT_TRUE(host::TypeDialogItem(kNumber, std::u16string(1, char16_t(u'0' + number))));
    ASSERT_TRUE(host::PressDialogItem(keysigDlg, 1));
    EXPECT_EQ(keysigDlg, nullptr);
    const uint8_t byte = number == 0 ? 2 : uint8_t(2 | (sharps ? 8 : 0) | number << 4);
    EXPECT_EQ(RowBytes(row), Bytes({byte}));
    EXPECT_EQ(KeysigIndex(sharps, number), index);
    EXPECT_EQ(KeysigDlgDefaults().number, number);
    EXPECT_EQ(KeysigDlgDefaults().selection, sharps ? 4 : 3);
    EXPECT_EDITOR_CONSISTENT(Channels());
    Show(1);
    EXPECT_EDITOR_CONSISTENT(Channels());
  }
}

// Numbers above 7 (a negative one counts as above) beep and leave the dialog open and the score
// as it was; an empty or wordy field reads as no accidentals.
TEST_F(SignatureDlgTest, TheKeyDialogRefusesNumbersAboveSeven) {
  struct Case {
    std::u16string text;
    bool accepted;
  };
  const Case cases[] = {{u"8", false}, {u"9", false}, {u"-1", false}, {u"", true}, {u"x", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    const int row = LoadWithSelected(kClassKeySig);
    ASSERT_GE(row, 0);
    const Bytes before = AllChannels();
    OpenKeysigDlg();
    ASSERT_NE(keysigDlg, nullptr);
    ASSERT_TRUE(host::PressDialogItem(keysigDlg, 4));
    ASSERT_TRUE(host::TypeDialogItem(kNumber, c.text));
    ASSERT_TRUE(host::PressDialogItem(keysigDlg, 1));
    if (c.accepted) {
      EXPECT_EQ(keysigDlg, nullptr);
      EXPECT_EQ(RowBytes(row), Bytes({2}));
    } else {
      ASSERT_NE(keysigDlg, nullptr);
      EXPECT_EQ(Text(keysigDlg, kNumber), c.text);
      EXPECT_EQ(AllChannels(), before);
      SendDialogWindowEvent(keysigDlg, kEventWindowClose);
    }
    EXPECT_EDITOR_CONSISTENT(Channels());
  }
}

// The dialog opens at the key at the edit position, else at the last choice; the arrows follow
// the field and write it.
TEST_F(SignatureDlgTest, TheKeyDialogStartsFromTheKeyAtTheEditPosition) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.raw({0x4A});  // four sharps
    ch.note(chanfix::Note(chanfix::kQuarter, {{4}}));
    ch.bar();
  });
  Select(RowOf(kClassKeySig));
  OpenKeysigDlg();
  ASSERT_NE(keysigDlg, nullptr);
  EXPECT_TRUE(IsDlgButtonChecked(keysigDlg, 4));
  EXPECT_FALSE(IsDlgButtonChecked(keysigDlg, 3));
  EXPECT_EQ(Text(keysigDlg, kNumber), u"4");
  EXPECT_EQ(Value(keysigDlg, 8), 5);
  ASSERT_TRUE(host::ChooseDialogValue(keysigDlg, 8, 3));
  EXPECT_EQ(Text(keysigDlg, kNumber), u"2");
  ASSERT_TRUE(host::PressDialogItem(keysigDlg, 3));
  ASSERT_TRUE(host::PressDialogItem(keysigDlg, 1));
  EXPECT_EQ(RowBytes(RowOf(kClassKeySig)), Bytes({0x22}));
  // Another object at the edit position: the last choice.
  Select(RowOf(kClassNote));
  OpenKeysigDlg();
  ASSERT_NE(keysigDlg, nullptr);
  EXPECT_TRUE(IsDlgButtonChecked(keysigDlg, 3));
  EXPECT_EQ(Text(keysigDlg, kNumber), u"2");
  EXPECT_EQ(Value(keysigDlg, 8), 3);
}

// Every key first gives the arrows the field's number as it stands: 0 to 7 as that number + 1,
// anything else as 0, which the arrows hold at their minimum of 1; in the field only digits and
// Backspace go through.
TEST_F(SignatureDlgTest, TheKeyDialogsArrowsFollowTheFieldAtEachKey) {
  editrectn = -1;
  OpenKeysigDlg();
  ASSERT_NE(keysigDlg, nullptr);
  auto key = [](char c) {
    EventRef event = nullptr;
    EXPECT_EQ(CreateEvent(nullptr, kEventClassKeyboard, kEventRawKeyDown, 0, 0, &event), noErr);
    SetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, 1, &c);
    const UInt32 modifiers = 0;
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    const OSStatus status = KeysigDlgProc(nullptr, event, nullptr);
    ReleaseEvent(event);
    return status;
  };
  struct Case {
    std::u16string field;
    SInt32 arrows;
  };
  for (const Case& c : {Case{u"9", 1}, Case{u"3", 4}, Case{u"", 1}, Case{u"7", 8}, Case{u"-1", 1}, Case{u"2", 3}}) {
    UniSetDlgItemText(keysigDlg, kNumber, c.field.c_str());
    SetKeyboardFocus(GetDialogWindow(keysigDlg), GetDlgItem(keysigDlg, kNumber), kControlFocusNextPart);
    EXPECT_EQ(key('5'), eventNotHandledErr);  // a digit goes on to the field
    EXPECT_EQ(Value(keysigDlg, 8), c.arrows) << std::string(c.field.begin(), c.field.end());
  }
  EXPECT_EQ(key('a'), noErr);  // a letter is swallowed
}

TEST_F(SignatureDlgTest, EachTimeRadioReplacesTheSelectedTimeWithItsBytes) {
  struct Case {
    int radio;
    bool invisible;
    std::u16string top, bottom;
    Bytes bytes;
  };
  const Case cases[] = {
      {3, false, u"", u"", {0x13, 6}},        {4, false, u"", u"", {0x13, 5}},
      {5, false, u"", u"", {0x1B, 5}},        {6, false, u"", u"", {0x23, 5}},
      {7, false, u"", u"", {51, 4}},          {8, true, u"", u"", {35, 45}},
      {9, false, u"", u"", {0x13, 6 + 32}},   {10, false, u"12", u"16", {99, 3}},
      {10, true, u"31", u"1", {0xFB, 7 + 8}}, {10, false, u"1", u"128", {0x0B, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radio * 1000 + int(c.bytes[0]));
    const int row = LoadWithSelected(kClassTimeSig);
    ASSERT_GE(row, 0);
    OpenTimesigDlg();
    ASSERT_NE(timesigDlg, nullptr);
    ASSERT_TRUE(host::PressDialogItem(timesigDlg, c.radio));
    if (c.radio == 10) {
      ASSERT_TRUE(host::TypeDialogItem(kTop, c.top));
      ASSERT_TRUE(host::TypeDialogItem(kBottom, c.bottom));
    }
    if (IsDlgButtonChecked(timesigDlg, kInvisible) != c.invisible) {
      ASSERT_TRUE(host::PressDialogItem(timesigDlg, kInvisible));
    }
    ASSERT_TRUE(host::PressDialogItem(timesigDlg, 1));
    EXPECT_EQ(timesigDlg, nullptr);
    EXPECT_EQ(RowBytes(row), c.bytes);
    const TimesigDefaults d = TimesigDlgDefaults();
    EXPECT_EQ(d.selection, c.radio);
    EXPECT_EQ(d.invisible, c.invisible);
    if (c.radio == 10) {
      EXPECT_TRUE(d.set);
      EXPECT_EQ(d.top, c.top);
      EXPECT_EQ(d.bottom, c.bottom);
    }
    EXPECT_EDITOR_CONSISTENT(Channels());
    Show(1);
    EXPECT_EDITOR_CONSISTENT(Channels());
  }
}

TEST_F(SignatureDlgTest, TheTimeDialogRefusesNumeratorsAndDenominatorsOutOfRange) {
  struct Case {
    std::u16string top, bottom;
  };
  const Case cases[] = {{u"0", u"4"}, {u"32", u"4"}, {u"3", u"3"}, {u"3", u"256"}, {u"", u"4"}, {u"4", u"0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.top.begin(), c.top.end()) + "/" + std::string(c.bottom.begin(), c.bottom.end()));
    LoadWithSelected(kClassTimeSig);
    const Bytes before = AllChannels();
    OpenTimesigDlg();
    ASSERT_NE(timesigDlg, nullptr);
    ASSERT_TRUE(host::PressDialogItem(timesigDlg, 10));
    ASSERT_TRUE(host::TypeDialogItem(kTop, c.top));
    ASSERT_TRUE(host::TypeDialogItem(kBottom, c.bottom));
    ASSERT_TRUE(host::PressDialogItem(timesigDlg, 1));
    ASSERT_NE(timesigDlg, nullptr);
    EXPECT_EQ(Text(timesigDlg, kTop), c.top);
    EXPECT_EQ(Text(timesigDlg, kBottom), c.bottom);
    EXPECT_EQ(AllChannels(), before);
    SendDialogWindowEvent(timesigDlg, kEventWindowClose);
  }
}

// Before any time signature was chosen in the run, both fields show message 647 with 4/4
// checked and the fields inactive (ctest runs each test in a process of its own).
TEST_F(SignatureDlgTest, BeforeAnyChoiceTheTimeFieldsShowTheUnsetText) {
  if (TimesigDlgDefaults().set) GTEST_SKIP() << "an earlier test of this process chose a time signature";
  char16_t unset[256] = {0};
  UniLoadString(nullptr, kMsgTimesigUnset, unset, 256);
  ASSERT_NE(unset[0], 0);
  editrectn = -1;
  OpenTimesigDlg();
  ASSERT_NE(timesigDlg, nullptr);
  EXPECT_TRUE(IsDlgButtonChecked(timesigDlg, 6));
  EXPECT_EQ(Text(timesigDlg, kTop), std::u16string(unset));
  EXPECT_EQ(Text(timesigDlg, kBottom), std::u16string(unset));
  EXPECT_EQ(Value(timesigDlg, 18), 1);
  EXPECT_EQ(Value(timesigDlg, 19), 1);
  for (int item = 18; item <= 21; ++item) EXPECT_FALSE(IsControlActive(GetDlgItem(timesigDlg, item))) << item;
  // OK takes 4/4 and remembers no field texts.
  ASSERT_TRUE(host::PressDialogItem(timesigDlg, 1));
  EXPECT_EQ(timesigDlg, nullptr);
  EXPECT_FALSE(TimesigDlgDefaults().set);
  EXPECT_EQ(TimesigDlgDefaults().selection, 6);
}

// A signature at the edit position chooses its radio and fills the fields and arrows; the
// arrows write the fields.
TEST_F(SignatureDlgTest, TheTimeDialogStartsFromTheTimeAtTheEditPosition) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.raw({0x23, 5 + 32});  // common time
    ch.raw({0x23, 5});       // 4/4
    ch.raw({0x3B, 3 + 8});   // 7/16, invisible
    ch.note(chanfix::Note(chanfix::kQuarter, {{4}}));
    ch.bar();
  });
  struct Case {
    int nth, radio;
    std::u16string top, bottom;
    bool invisible;
    SInt32 arrowTop, arrowBottom;
  };
  const Case cases[] = {{0, 8, u"4", u"4", false, 4, 3}, {1, 6, u"4", u"4", false, 4, 3},
                        {2, 10, u"7", u"16", true, 7, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nth);
    int row = -1;
    for (int i = 0; i <= c.nth; ++i) row = RowOf(kClassTimeSig, 1, row + 1);
    ASSERT_GE(row, 0);
    Select(row);
    OpenTimesigDlg();
    ASSERT_NE(timesigDlg, nullptr);
    EXPECT_TRUE(IsDlgButtonChecked(timesigDlg, c.radio));
    EXPECT_EQ(Text(timesigDlg, kTop), c.top);
    EXPECT_EQ(Text(timesigDlg, kBottom), c.bottom);
    EXPECT_EQ(IsDlgButtonChecked(timesigDlg, kInvisible), c.invisible);
    EXPECT_EQ(Value(timesigDlg, 18), c.arrowTop);
    EXPECT_EQ(Value(timesigDlg, 19), c.arrowBottom);
    EXPECT_EQ(IsControlActive(GetDlgItem(timesigDlg, kTop)), c.radio == 10);
    SendDialogWindowEvent(timesigDlg, kEventWindowClose);
  }
  Select(RowOf(kClassNote));
  OpenTimesigDlg();
  ASSERT_NE(timesigDlg, nullptr);
  ASSERT_TRUE(host::PressDialogItem(timesigDlg, 10));
  ASSERT_TRUE(host::ChooseDialogValue(timesigDlg, 18, 9));
  ASSERT_TRUE(host::ChooseDialogValue(timesigDlg, 19, 4));
  EXPECT_EQ(Text(timesigDlg, kTop), u"9");
  EXPECT_EQ(Text(timesigDlg, kBottom), u"8");
}

}  // namespace
