// The text dialog: the table of text kinds, what playback does with each kind of text, sign
// names spelled out and turned back, texts typed on a read score and committed through the
// editor, the sign buttons, and a text too long for the field refused.
#include <gtest/gtest.h>

#include "Code/FileExporting/MIDITables.h"
#include "dialogs/DialogFrame.h"
#include "dialogs/TextEditDlg.h"
#include "document/ObjectCreation.h"
#include "document/PlayableText.h"
#include "document/TextEditing.h"
#include "platform/DialogHelpers.h"
#include "platform/Msgs.h"
#include "support/AlertRecorder.h"
#include "tests/dialogs/EditorDialogFixture.h"

namespace {

constexpr const char* kScore = "14-piano-etude";
constexpr int kField = 4, kEffect = 6;

std::u16string M(int number) {
  char16_t text[256] = {0};
  UniLoadString(nullptr, number, text, 256);
  return text;
}
std::u16string D(long n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 128 ? char(c) : '?';
  return out;
}
std::u16string Effect(bool attached, int kind, const std::u16string& text) {
  char16_t out[256] = {0};
  EXPECT_TRUE(getMIDIEffect(attached, kind, text.c_str(), out));
  return out;
}

class TextEditDlgTest : public dialogtest::EditorDialogTest {
 protected:
  void SetUp() override {
    EditorDialogTest::SetUp();
    hooks_.set(OpenTextEditDlg, [] { dlg::OpenTextEditDlg(); });
  }
  void TearDown() override {
    if (texteditDlg) SendDialogWindowEvent(texteditDlg, kEventWindowClose);
    EditorDialogTest::TearDown();
  }
  static std::u16string Field() { return host::DialogItemText16(texteditDlg, kField); }
  // The text of the object at the edit position.
  static std::u16string Stored() {
    std::u16string text;
    EXPECT_TRUE(getTextEditBlockText(ObjectOf(editrectn), text));
    return text;
  }
};

TEST(TextKinds, ComboAndStyleItemsForEveryIndex) {
  const int attached[9] = {21, 22, 23, 1, 4, 0, 9, 10, 12};
  const int free[6] = {5, 25, 6, 7, 8, 17};
  for (int i = -2; i < 20; ++i) {
    EXPECT_EQ(TextComboItem(true, i), i >= 0 && i < 9 ? attached[i] : 0) << i;
    EXPECT_EQ(TextComboItem(false, i), i >= 0 && i < 6 ? free[i] : 0) << i;
    const int one = i >= 0 && i <= 8 ? attached[i] : i >= 10 && i <= 15 ? free[i - 10] : 0;
    EXPECT_EQ(TextComboItem(i), one) << i;
  }
  for (int i = 0; i < 9; ++i) EXPECT_EQ(TextStyleItem(attached[i]), i) << attached[i];
  for (int i = 0; i < 6; ++i) EXPECT_EQ(TextStyleItem(free[i]), i) << free[i];
  for (int kind : {2, 3, 11, 13, 24, 31}) EXPECT_EQ(TextStyleItem(kind), 0) << kind;
}

TEST_F(TextEditDlgTest, WhatPlaybackDoesWithEachKindOfText) {
  struct Case {
    bool attached;
    int kind;
    std::u16string text, effect;
  };
  const std::u16string crotchet = M(1297), dot = M(1300), minim = M(1298), quaver = M(1296);
  const Case cases[] = {
      {false, 5, u"x", M(599)},
      {false, 6, u"", M(598)},
      {false, 7, u"", M(598)},
      {false, 17, u"", M(598)},
      {false, 25, u"", M(598)},
      {false, 8, u"", M(591)},
      {false, 24, u"", M(588)},
      {true, 0, u"", M(589)},
      {true, 4, u"", M(589)},
      {true, 22, u"", M(589)},
      {true, 1, u"la", M(590)},
      {true, 9, u"to Coda", M(1218)},
      {true, 9, u"Coda", M(1220)},
      {true, 10, u"", M(1221)},
      {true, 10, u"D.S. al Coda e Fine", M(1222)},
      {true, 10, u"FINE", M(1251)},
      {true, 10, u"D.C. al fine", M(1223)},
      {true, 10, u"D.C.", M(1224)},
      {true, 12, u"1. 2.", M(1219) + u"1" + M(624) + u"2"},
      {true, 12, u"1 2 3 4 5 6 7 8 9", M(1219) + u"1" + M(624) + u"2" + M(624) + u"3" + M(624) + u"4" + M(624) +
                                         u"5" + M(624) + u"6" + M(624) + u"7" + M(624) + u"8"},
      {true, 23, crotchet + u" = 120", M(586) + u"120" + M(587)},
      {true, 23, minim + u" = 60", M(586) + u"60" + M(1306)},
      {true, 23, quaver + u" = 200", M(586) + u"200" + M(1305)},
      {true, 23, crotchet + dot + u" = 72", M(586) + u"72" + M(1308)},
      {true, 23, minim + dot + u" = 40", M(586) + u"40" + M(1307)},
      {true, 23, M(1299) + dot + u" = 30", M(586) + u"30" + M(1309)},
      {true, 23, u"", M(588)},
      {true, 21, u"", M(589)},
      {true, 2, u"", M(588)},
  };
  for (const Case& c : cases) EXPECT_EQ(Effect(c.attached, c.kind, c.text), c.effect) << c.kind << " " << Narrow(c.text);
}

// Every playable word of the built-in table: a dynamic, a change, an accent, a length or an
// instrument as the expression's effect, a tempo word or change as the tempo's.
TEST_F(TextEditDlgTest, EveryPlayableWordShowsItsEffect) {
  int rows = 0;
  for (const PlayableTextRow& row : playableText) {
    if (!row.text[0]) continue;
    int code = 0, value = 0;
    if (!interpretMusicText(row.text, &code, &value)) continue;
    // A row hidden by an earlier one shows the earlier one's effect.
    SCOPED_TRACE(Narrow(row.text));
    ++rows;
    std::u16string expression = M(589), tempo = M(588);
    switch (code) {
      case kPlayVelocity: expression = M(595) + D(value) + M(596); break;
      case kPlayVelocityChange: expression = M(value >= 0 ? 593 : 594) + D(std::labs(value)) + M(596); break;
      case kPlayAccent: expression = M(584); break;
      case kPlayNoteLength: expression = M(592) + D(value) + M(596); break;
      case kPlayProgram: expression = value == -1 ? M(600) : M(585) + getMIDIString(value + 1); break;
      case kPlayTempo: tempo = M(586) + D(value) + M(587); break;
      case kPlayTempoChange: tempo = M(597) + D(value) + M(596); break;
      default: break;
    }
    int number = 0;
    TempoUnit unit{};
    if (retrieveTempo(row.text, &number, &unit)) continue;  // digits in the word: a metronome mark
    EXPECT_EQ(Effect(true, 21, row.text), expression);
    EXPECT_EQ(Effect(true, 23, row.text), tempo);
  }
  EXPECT_GT(rows, 40);
}

// Each sign name turns into its sign and back; a '<' that starts no name stays; style units lead
// the stored text, and only leading ones survive an edit.
TEST_F(TextEditDlgTest, SignNamesRoundTripAndStylesLead) {
  for (int sign = 1; sign <= 7; ++sign) {
    SCOPED_TRACE(sign);
    const std::u16string name = M(kMsgNoteSignBase + sign);
    ASSERT_EQ(name.substr(0, 1), u"<");
    std::u16string stored;
    ASSERT_TRUE(TextForStoring(u"a" + name + u"<b", false, false, false, false, &stored));
    EXPECT_EQ(stored, std::u16string(u"a") + char16_t(sign) + u"<b");
    bool b, i, u, h;
    EXPECT_EQ(TextForEditing(stored, &b, &i, &u, &h), u"a" + name + u"<b");
    // Names are found whatever their case.
    std::u16string upper = name;
    for (char16_t& c : upper)
      if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
    ASSERT_TRUE(TextForStoring(upper, false, false, false, false, &stored));
    EXPECT_EQ(stored, std::u16string(1, char16_t(sign)));
  }
  std::u16string stored;
  ASSERT_TRUE(TextForStoring(u"Allegro", true, false, true, true, &stored));
  EXPECT_EQ(stored, std::u16string(u"\x7E\x0D\x11") + u"Allegro");
  bool b = false, i = true, u = false, h = false;
  EXPECT_EQ(TextForEditing(std::u16string(u"\x08\x0D\x0F") + u"ab\x11" + u"c~", &b, &i, &u, &h), u"abc");
  EXPECT_TRUE(b);
  EXPECT_TRUE(i);
  EXPECT_FALSE(u);
  EXPECT_FALSE(h);
  // A text of many signs spelled out whole, however long it grows.
  const std::u16string many(400, char16_t(4));
  const std::u16string spelled = TextForEditing(many, &b, &i, &u, &h);
  EXPECT_EQ(spelled.size(), 400 * M(1297).size());
  // The field holds 511 units with the style prefix; more is refused.
  EXPECT_TRUE(TextForStoring(std::u16string(510, u'a'), true, false, false, false, &stored));
  EXPECT_FALSE(TextForStoring(std::u16string(511, u'a'), true, false, false, false, &stored));
  // Inserting: at the end appended, over a selection replacing it, cut at 511 units.
  EXPECT_EQ(InsertedText(u"abc", 3, 3, u"<x>"), u"abc<x>");
  EXPECT_EQ(InsertedText(u"abcdef", 1, 3, u"<x>"), u"a<x>def");
  EXPECT_EQ(InsertedText(std::u16string(509, u'a'), 509, 509, u"<x>").size(), 511u);
}

TEST_F(TextEditDlgTest, ATempoTypedOnAReadScoreIsStoredWithItsSign) {
  LoadRead(kScore);
  Select(RowOf(kClassNote, 1));
  CreateStaffText(2);
  ASSERT_NE(texteditDlg, nullptr);
  const int text = editrectn;
  ASSERT_GE(text, 0);
  EXPECT_EQ(Field(), Stored());
  ASSERT_TRUE(host::TypeDialogItem(kField, u"Allegro"));
  ASSERT_TRUE(host::PressDialogItem(texteditDlg, 1));
  EXPECT_EQ(texteditDlg, nullptr);
  EXPECT_EQ(RowBytes(text)[0] >> 3, 23);
  EXPECT_EQ(Stored(), u"Allegro");
  EXPECT_EDITOR_CONSISTENT(Channels());

  // Reopened: the crotchet button appends its name at the caret; OK stores the sign.
  Select(text);
  dlg::OpenTextEditDlg();
  ASSERT_NE(texteditDlg, nullptr);
  EXPECT_EQ(Field(), u"Allegro");
  ASSERT_TRUE(host::TypeDialogItem(kField, u"Andante "));
  SelectEditText(texteditDlg, kField, 8, 8);
  ASSERT_TRUE(host::PressDialogItem(texteditDlg, 10));
  EXPECT_EQ(Field(), u"Andante " + M(1297));
  ASSERT_TRUE(host::TypeDialogItem(kField, Field() + u" = 96"));
  ASSERT_TRUE(host::PressDialogItem(texteditDlg, 1));
  EXPECT_EQ(texteditDlg, nullptr);
  EXPECT_EQ(Stored(), std::u16string(u"Andante ") + char16_t(4) + u" = 96");
  EXPECT_EDITOR_CONSISTENT(Channels());
  Show(1);
  EXPECT_EDITOR_CONSISTENT(Channels());

  // And shown again by its name, with what playback does with it.
  Select(text);
  dlg::OpenTextEditDlg();
  ASSERT_NE(texteditDlg, nullptr);
  EXPECT_EQ(Field(), u"Andante " + M(1297) + u" = 96");
  EXPECT_EQ(host::DialogItemText16(texteditDlg, kEffect), M(586) + u"96" + M(587));
}

// A text longer than the field may hold is refused with its message; the dialog stays open and
// the score is unchanged.
TEST_F(TextEditDlgTest, ATextTooLongIsRefused) {
  LoadRead(kScore);
  Select(RowOf(kClassNote, 1));
  CreateStaffText(2);
  ASSERT_NE(texteditDlg, nullptr);
  const Bytes before = AllChannels();
  testenv::AlertRecorder alerts;
  ASSERT_TRUE(host::TypeDialogItem(kField, std::u16string(600, u'x')));
  ASSERT_EQ(Field().size(), 600u);
  ASSERT_TRUE(host::PressDialogItem(texteditDlg, 1));
  ASSERT_NE(texteditDlg, nullptr);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].text, M(kMsgTextTooLong));
  EXPECT_NE(alerts.Shown()[0].text.find(u"too long"), std::u16string::npos);
  EXPECT_EQ(AllChannels(), before);
  EXPECT_EQ(Field().size(), 600u);
}

}  // namespace
