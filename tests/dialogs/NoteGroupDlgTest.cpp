// The tuplet, multi-bar rest and fingering dialogs: what OK commits on a read score through the
// editor, numbers refused, the arrows and arrow keys of the bar count, the bracket of every
// tuplet, and the fingers of a chord round-tripped through the pop-ups.
#include <gtest/gtest.h>

#include "dialogs/DialogFrame.h"
#include "dialogs/NoteGroupDlgs.h"
#include "document/TupletCommands.h"
#include "platform/Choices.h"
#include "platform/DialogHelpers.h"
#include "platform/Msgs.h"
#include "support/AlertRecorder.h"
#include "tests/dialogs/EditorDialogFixture.h"

namespace {

// The expected values in the tests using this score come from its contents, so another score needs
// its first note in channel 1 to accept a triplet and a fingering.
constexpr const char* kScore = "14-piano-etude";
// A read score whose first page has rests.
constexpr const char* kScoreWithRests = "05-piano-minuet";
// Item number of the bar-count text field in the multirest dialog.
constexpr int kBars = 4;

// Each test starts with forgotten dialog choices and voice 0, and ends with the dialogs closed, so
// a bar count or bracket choice made in one test cannot become the default of the next.
class NoteGroupDlgTest : public dialogtest::EditorDialogTest {
 protected:
  void SetUp() override {
    EditorDialogTest::SetUp();
    ForgetNoteGroupDlgChoices();
    QnzVoice = 0;
    // Routes the editor's call to the real dialog, so CreateFingering in the last test brings up
    // fingeringDlg by itself.
    hooks_.set(OpenFingeringDlg, [] { dlg::OpenFingeringDlg(); });
  }
  void TearDown() override {
    // Some tests end with a dialog still open, and a failed ASSERT can leave one too, so whichever
    // remain are closed here.
    for (DialogRef dialog : {tupletDlg, mrestDlg, fingeringDlg})
      if (dialog) SendDialogWindowEvent(dialog, kEventWindowClose);
    // The Apply to All test leaves this global at 0.
    BracketTuplets = 1;
    EditorDialogTest::TearDown();
  }
  static std::u16string Text(DialogRef dialog, int item) {
    char16_t text[64] = {0};
    UniGetDlgItemText(dialog, item, text, 64);
    return text;
  }
  // The first timed rest of the page, on any stave.
  int FirstRest() const {
    // Channels count from 1. RowOf gives a negative row when nothing is left, and passing row + 1
    // resumes the search after the last hit, so multirests are stepped over. With no timed rest
    // the result is -1, which callers check before selecting.
    for (int c = 1; c < Channels(); ++c)
      for (int row = RowOf(kClassRest, c); row >= 0; row = RowOf(kClassRest, c, row + 1))
        if (!restIsMultirest(ObjectOf(row))) return row;
    return -1;
  }
  // A key with character `c` sent to the multirest dialog's procedure.
  static void Key(char c) {
    // The procedure is called directly, so no keyboard focus is involved. Character codes 30 and
    // 31 are the up and down arrows. A failed ASSERT here leaves only this helper, not the calling
    // test.
    EventRef event = nullptr;
    ASSERT_EQ(CreateEvent(nullptr, kEventClassKeyboard, kEventRawKeyDown, 0, 0, &event), noErr);
    SetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, 1, &c);
    const UInt32 modifiers = 0;
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    MultirestDlgProc(nullptr, event, nullptr);
    ReleaseEvent(event);
  }
};

TEST_F(NoteGroupDlgTest, MultirestsOfOneSixteenAndTheMostBarsReplaceTheSelectedRest) {
  struct Case {
    std::u16string text;
    Bytes bytes;
  };
  // The count is split over two bytes: its low four bits sit in the high nibble of the first byte,
  // above a constant 0xD, and the rest is the second byte. So 16 is 0x0D, 1 (0 + 1 * 16), and 1023
  // is 0xFD, 63 (15 + 63 * 16).
  const Case cases[] = {{u"1", {0x1D, 0}}, {u"16", {13, 1}}, {u"1023", {253, 63}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    // A fresh load per case, because the previous one turned the rest into a multirest that
    // FirstRest would skip.
    LoadRead(kScoreWithRests);
    const int rest = FirstRest();
    ASSERT_GE(rest, 0);
    Select(rest);
    OpenMultirestDlg();
    ASSERT_NE(mrestDlg, nullptr);
    ASSERT_TRUE(host::TypeDialogItem(kBars, c.text));
    ASSERT_TRUE(host::PressDialogItem(mrestDlg, 1));
    EXPECT_EQ(mrestDlg, nullptr);
    // The multirest takes the row of the rest it replaces, so the old index still finds it.
    EXPECT_EQ(RowBytes(rest), c.bytes);
    // An accepted count is also remembered as the default for later.
    EXPECT_EQ(MultirestDefaultBars(), std::stoi(std::string(c.text.begin(), c.text.end())));
    EXPECT_EDITOR_CONSISTENT(Channels());
    Show(1);
    EXPECT_EDITOR_CONSISTENT(Channels());
  }
}

TEST_F(NoteGroupDlgTest, BarCountsOutsideOneTo1023AreRefused) {
  // Covers an empty field, both neighbours of the valid range and a negative number. Refusal means
  // three things: the dialog stays open, the typed text stays in the field, and no channel
  // changes.
  for (const std::u16string text : {u"", u"0", u"1024", u"-5"}) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    LoadRead(kScoreWithRests);
    ASSERT_GE(FirstRest(), 0);
    Select(FirstRest());
    const Bytes before = AllChannels();
    OpenMultirestDlg();
    ASSERT_NE(mrestDlg, nullptr);
    ASSERT_TRUE(host::TypeDialogItem(kBars, text));
    ASSERT_TRUE(host::PressDialogItem(mrestDlg, 1));
    ASSERT_NE(mrestDlg, nullptr);
    EXPECT_EQ(Text(mrestDlg, kBars), text);
    EXPECT_EQ(AllChannels(), before);
    // The refused dialog is still open, so it is closed before the next case opens its own.
    SendDialogWindowEvent(mrestDlg, kEventWindowClose);
  }
}

// A 40-bar rest at the edit position shows 40; the upper arrow makes 41; the arrow keys stop at
// 1023 and at 1.
TEST_F(NoteGroupDlgTest, TheBarCountFollowsTheRestArrowsAndArrowKeys) {
  InstallPage([](chanfix::Channel& ch, int) {
    // High nibble 8 plus 2 * 16 gives 40.
    ch.raw({0x8D, 2});  // 40 bars
    ch.bar();
  });
  Select(RowOf(kClassRest));
  OpenMultirestDlg();
  ASSERT_NE(mrestDlg, nullptr);
  EXPECT_EQ(Text(mrestDlg, kBars), u"40");
  // Item 5 is the arrows control; its value matches the number in the field.
  EXPECT_EQ(GetControl32BitValue(GetDlgItem(mrestDlg, 5)), 40);
  Rect arrows{};
  GetDialogItemRect(mrestDlg, 5, &arrows);
  // Click points are relative to the item: 3 from the top edge hits the upper arrow, and 3 from
  // the bottom edge, below, hits the lower one.
  ASSERT_TRUE(host::ClickDialogItemAt(mrestDlg, 5, (arrows.right - arrows.left) / 2, 3, false));
  EXPECT_EQ(Text(mrestDlg, kBars), u"41");
  ASSERT_TRUE(host::ClickDialogItemAt(mrestDlg, 5, (arrows.right - arrows.left) / 2,
                                      arrows.bottom - arrows.top - 3, false));
  EXPECT_EQ(Text(mrestDlg, kBars), u"40");
  // The count was 40 before this, so a key that stepped from the old value would show 41. The
  // expected 1023 needs the step to start from the field's text and stop at the limit.
  UniSetDlgItemText(mrestDlg, kBars, u"1023");
  Key(30);
  EXPECT_EQ(Text(mrestDlg, kBars), u"1023");
  UniSetDlgItemText(mrestDlg, kBars, u"1");
  Key(31);
  EXPECT_EQ(Text(mrestDlg, kBars), u"1");
  Key(30);
  EXPECT_EQ(Text(mrestDlg, kBars), u"2");
}

TEST_F(NoteGroupDlgTest, TheTupletFieldsNumbersAndWhatOKMakes) {
  struct Parse {
    std::u16string text;
    int n, m;
  };
  // A missing second number comes back as 0, with or without the colon, and empty text gives 0 for
  // both. 200:3 parses unchanged because range is not judged here; it is refused when OK is
  // pressed, as the next test shows.
  const Parse parses[] = {{u"3", 3, 0}, {u"5:4", 5, 4}, {u"200:3", 200, 3}, {u"", 0, 0}, {u"7:", 7, 0}};
  for (const Parse& p : parses) {
    // Starting at -1 shows that both outputs are written even when the text has no number for
    // them.
    int n = -1, m = -1;
    TupletNumbers(p.text.c_str(), &n, &m);
    EXPECT_EQ(n, p.n) << std::string(p.text.begin(), p.text.end());
    EXPECT_EQ(m, p.m) << std::string(p.text.begin(), p.text.end());
  }
  // The dialog's triplet is the editor's, on the selected note.
  LoadRead(kScore);
  // The row is found once and reused after the second load, which reads the same score.
  const int note = RowOf(kClassNote, 1);
  Select(note);
  CreateTuplet(3, 0, true);
  const Bytes direct = AllChannels();
  LoadRead(kScore);
  const Bytes before = AllChannels();
  // Without this check, a CreateTuplet that did nothing would make the later comparison pass for a
  // dialog that also did nothing.
  ASSERT_NE(direct, before);
  Select(note);
  OpenTupletDlg();
  ASSERT_NE(tupletDlg, nullptr);
  EXPECT_EQ(Text(tupletDlg, 3), u"3");
  EXPECT_FALSE(IsControlActive(GetDlgItem(tupletDlg, 3)));
  EXPECT_TRUE(IsDlgButtonChecked(tupletDlg, 6));
  ASSERT_TRUE(host::PressDialogItem(tupletDlg, 1));
  EXPECT_EQ(tupletDlg, nullptr);
  EXPECT_EQ(AllChannels(), direct);
  EXPECT_EDITOR_CONSISTENT(Channels());
}

// Numbers the editor cannot take are reported with message 489; the dialog closes and the score
// stays as it was.
TEST_F(NoteGroupDlgTest, TupletNumbersOutOfRangeAreReported) {
  for (const std::u16string text : {u"1", u"200:3", u"5:200"}) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    // Built anew for each text, so the count of one alert below belongs to that text alone.
    testenv::AlertRecorder alerts;
    LoadRead(kScore);
    // Row -1 means no object is selected.
    editrectn = -1;
    const Bytes before = AllChannels();
    OpenTupletDlg();
    ASSERT_NE(tupletDlg, nullptr);
    UniSetDlgItemText(tupletDlg, 3, text.c_str());
    ASSERT_TRUE(host::PressDialogItem(tupletDlg, 1));
    EXPECT_EQ(tupletDlg, nullptr);
    ASSERT_EQ(alerts.Shown().size(), 1u);
    // The expected wording is loaded from the message resource, so rewording the message does not
    // break the test.
    char16_t range[256] = {0};
    UniLoadString(nullptr, kMsgTupletOutOfRange, range, 256);
    EXPECT_EQ(alerts.Shown()[0].text, std::u16string(range));
    EXPECT_EQ(AllChannels(), before);
  }
}

// Apply to All with the bracket unchecked clears the bracket of every tuplet at once.
TEST_F(NoteGroupDlgTest, ApplyToAllSetsTheBracketOfEveryTuplet) {
  InstallPage([](chanfix::Channel& ch, int) {
    // The fourth byte holds the bracket flag in its top bit and the note count below it: 0x83 is a
    // bracketed group of 3, and 0x85 in the second group is a bracketed 5.
    ch.raw({0x86, 0, 0, 0x83, 0});
    for (int i = 0; i < 3; ++i) ch.note(chanfix::Note(chanfix::kEighth, {{4}}));
    ch.raw({0x86, 0, 0, 0x85, 4});
    for (int i = 0; i < 5; ++i) ch.note(chanfix::Note(chanfix::kEighth, {{6}}));
    ch.bar();
  });
  editrectn = -1;
  OpenTupletDlg();
  ASSERT_NE(tupletDlg, nullptr);
  // The box starts checked, so one press unchecks it.
  ASSERT_TRUE(host::PressDialogItem(tupletDlg, 6));
  EXPECT_FALSE(IsDlgButtonChecked(tupletDlg, 6));
  ASSERT_TRUE(host::PressDialogItem(tupletDlg, 7));
  EXPECT_EQ(BracketTuplets, 0);
  EXPECT_FALSE(TupletBracketChoice());
  int tuplets = 0;
  for (int row = RowOf(kClassGroup); row >= 0; row = RowOf(kClassGroup, 1, row + 1)) {
    const Bytes b = RowBytes(row);
    // The group class may return rows of other kinds; only those starting with 0x86 are tuplets
    // here.
    if (b[0] != 0x86) continue;
    ++tuplets;
    // Clearing the flag must leave the count alone: 0x83 has to become 0x03, not 0.
    EXPECT_EQ(b[3] & 0x80, 0);
    EXPECT_NE(b[3] & 0x7F, 0);
  }
  // Guards against a loop that found no tuplets and so checked nothing.
  EXPECT_EQ(tuplets, 2);
  EXPECT_EDITOR_CONSISTENT(Channels());
}

TEST_F(NoteGroupDlgTest, FingersRoundTripThroughThePopUps) {
  // The object's own bytes: a version-5 header of 3 bytes, then the fingers two to a byte.
  const uint8_t version = CurrentScoreVersion;
  // The finger functions choose the layout from this global, so it is switched for the hand-made
  // objects and put back before a score is loaded.
  CurrentScoreVersion = 5;
  // The even note of each pair uses the low nibble: 0x01 is finger 1 for note 0 and none for note
  // 1, and 0x03 is finger 3 for note 2 and none for note 3. Note 4 has the next byte.
  uint8_t object[8] = {0x7F, 5, 0, 0x01, 0x03, 0, 0, 0};
  const int fingers[5] = {1, 0, 3, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(getFingerForNote(object, i), fingers[i]) << i;
  setFingerForNote(object, 4, 10);
  // Note 1 is the high nibble of the first finger byte, so 0x01 becomes 0x71 and note 0 keeps its
  // finger.
  setFingerForNote(object, 1, 7);
  EXPECT_EQ(object[3], 0x71);
  EXPECT_EQ(object[5], 0x0A);
  CurrentScoreVersion = 2;
  // At version 2 the fingers start one byte earlier, at index 2: 0x21 holds 1 and 2, 0x43 holds 3
  // and 4, and 0x05 holds 5.
  uint8_t old[7] = {0x7F, 5, 0x21, 0x43, 0x05, 0, 0};
  EXPECT_EQ(getFingerForNote(old, 0), 1);
  EXPECT_EQ(getFingerForNote(old, 3), 4);
  EXPECT_EQ(getFingerForNote(old, 4), 5);
  CurrentScoreVersion = version;

  // A fingering made on a note opens the dialog at finger 1 of note 0, none for the others.
  LoadRead(kScore);
  Select(RowOf(kClassNote, 1));
  CreateFingering();
  ASSERT_NE(fingeringDlg, nullptr);
  // CreateFingering leaves the new object's row here; it is saved to find the object after the
  // dialog closes.
  const int fingering = editrectn;
  ASSERT_GE(fingering, 0);
  // Value 1 has two meanings. The first pop-up has no entry for none, so its value is the finger
  // itself; the others put none first, so their value is the finger plus 1. That is why the maxima
  // below are 10 and 11.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GetControl32BitValue(GetDlgItem(fingeringDlg, 3 + i)), 1) << i;
  EXPECT_EQ(GetControl32BitMaximum(GetDlgItem(fingeringDlg, 3)), 10);
  EXPECT_EQ(GetControl32BitMaximum(GetDlgItem(fingeringDlg, 7)), 11);
  ASSERT_TRUE(host::ChooseDialogValue(fingeringDlg, 3, 2));   // "2"
  ASSERT_TRUE(host::ChooseDialogValue(fingeringDlg, 5, 4));   // "3"
  ASSERT_TRUE(host::ChooseDialogValue(fingeringDlg, 7, 11));  // "10"
  ASSERT_TRUE(host::PressDialogItem(fingeringDlg, 1));
  EXPECT_EQ(fingeringDlg, nullptr);
  const Bytes bytes = RowBytes(fingering);
  // The header length depends on the score version, so the finger bytes are located from it rather
  // than at a fixed index.
  const int start = textHeaderSize(CurrentScoreVersion);
  ASSERT_GE(int(bytes.size()), start + 3);
  EXPECT_EQ(bytes[0], 0x7F);
  EXPECT_EQ(bytes[size_t(start)], 0x02);
  EXPECT_EQ(bytes[size_t(start + 1)], 0x03);
  EXPECT_EQ(bytes[size_t(start + 2)], 0x0A);
  EXPECT_EDITOR_CONSISTENT(Channels());
  // Opening it again shows what was stored.
  Select(fingering);
  dlg::OpenFingeringDlg();
  ASSERT_NE(fingeringDlg, nullptr);
  // Stored fingers 2, 0, 3, 0, 10 shown as pop-up values: the first as it is, the others plus 1.
  const int shown[5] = {2, 1, 4, 1, 11};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GetControl32BitValue(GetDlgItem(fingeringDlg, 3 + i)), shown[i]) << i;
}

}  // namespace
