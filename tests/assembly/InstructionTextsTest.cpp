// Tempo texts: the capitalisation of found words, the word scan, metronome marks and the tie of
// a tempo text to the nearest head or rest of the stave below it.
#include "assembly/InstructionTexts.h"

#include <string>

#include "AssemblyHarness.h"
#include "shell/Preferences.h"

namespace {

TEST(SameCapitals, FollowsTheModelAndRomanNumerals) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"Allegro Molto", u"Allegro molto"}, {u"ALLEGRO", u"ALLEGRO"}, {u"allegro", u"allegro"},
      {u"Sonata ii", u"Sonata II"},         {u"aLLEGRO", u"ALLEGRO"}, {u"ix", u"IX"},
      {u"Pianissimo x", u"Pianissimo X"},  {u"", u""}};
  for (const auto& [in, expected] : cases)
    EXPECT_EQ(std::u16string(SameCapitals(in.c_str(), in.c_str())), expected) << std::string(in.begin(), in.end());
}

TEST(TempoWords, ScanKeepsWordsAndSpacesAndFindsListWords) {
  static const char kList[] = "tranquillo\0mosso\0";
  struct Case {
    std::u16string text;
    const char* list;
    bool found;
    std::u16string out;
  };
  const Case cases[] = {
      {u"TRANQUILLO, 3 poco", kList, true, u"TRANQUILLO  poco"},
      {u"Mosso.- e piu", kList, true, u"Mosso.- e piu"},   // found without its trailing marks
      {u"piu\x0dmosso", kList, true, u"piumosso"},          // a control code is no space
      {u"TRANQUILLO, 3 poco", nullptr, false, u"TRANQUILLO  poco"},
      {u"12 34", kList, false, u" "}};
  for (const Case& c : cases) {
    char16_t out[kInstructionTextUnits];
    EXPECT_EQ(scanInstructionWords(c.text.c_str(), c.list, out), c.found) << int(c.text.size());
    EXPECT_EQ(std::u16string(out), c.out) << int(c.text.size());
  }
}

TEST(TempoWords, MetronomeMarksPlayableWordsAndTheList) {
  asmtest::ResetReading();  // 300 dpi: boxes need 15 pixels each way
  static const char kList[] = "tranquillo\0";
  struct Case {
    std::u16string text;
    int height;
    bool tempo;
    std::u16string out;
  };
  const Case cases[] = {
      {u"Moderato j= 120", 30, true, u"Moderato \x04= 120"},
      {u"j = 96", 30, true, u"\x04 = 96"},
      {u"~\x08\x04 = 100", 30, true, u"~\x08\x04 = 100"},
      {u"\x05 = 6", 30, false, u""},                     // one digit is no metronome mark
      {u"Allegro", 30, true, u"Allegro"},                // a playable tempo word
      {u"tranquillo", 30, true, u"tranquillo"},          // a word of the list
      {u"Moderato j= 120", 14, false, u""},              // too low a box
      {u"dolce", 30, false, u""}};
  tempotext = kList;
  for (const Case& c : cases) {
    char16_t out[kInstructionTextUnits];
    EXPECT_EQ(couldBeTempoText(c.text.c_str(), 100, 100, 300, 100 + c.height, out), c.tempo)
        << int(c.text.size());
    if (c.tempo) {
      EXPECT_EQ(std::u16string(out), c.out);
    }
  }
  tempotext = nullptr;
}

class TempoTextTest : public asmtest::AssemblyTest {
 protected:
  readfix::Page page;
  int upper = page.addStave(0, 100, 200, 1900);
  int lower = page.addStave(0, 100, 400, 1900);

  text16& text(const std::u16string& t, int left, int top) {
    EXPECT_LE(t.size(), size_t(kText16Units));
    text16& x = page.texts16[page.nTexts16++];
    x = {};
    std::copy(t.begin(), t.end(), x.text);
    x.left = int16_t(left);
    x.right = int16_t(left + 200);
    x.top = int16_t(top);
    x.bottom = int16_t(top + 40);
    return x;
  }
  bool tempo(text16& t, int first = 0, bool tempoTexts = true) {
    return TT_Tempo(&t, false, page.staves.data(), page.nStaves, page.notes.data(), page.nNotes,
                    page.symbols.data(), page.nSymbols, first, int(&t - page.texts16.data()), tempoTexts);
  }
};

TEST_F(TempoTextTest, TiedToTheNearestHeadOrRestOfTheStaveBelow) {
  page.head(readfix::Head(upper, 400, 14));
  note& near = page.head(readfix::Head(lower, 330, 14));
  page.head(readfix::Head(lower, 270, 14));  // as near, but later
  symbol& rest = page.rest(lower, 310, kValueCrotchet);
  text16& t = text(u"Lento j= 60 molt", 300, 340);  // fills its record: no terminator
  ASSERT_TRUE(tempo(t));
  EXPECT_EQ(int(t.kind), 8);
  EXPECT_EQ(std::u16string(t.text), u"Lento \x04= 60 mol");  // cut to 15 characters
  ASSERT_EQ(int(rest.nAppend), 1);
  EXPECT_EQ(int(rest.appenditures[0].type), 22);
  EXPECT_EQ(int(rest.appenditures[0].link), 0);
  EXPECT_EQ(int(near.nAppend), 0);

  // Without the rest the first of two equally near heads takes it; with the option off the
  // text is used up.
  page.nSymbols = 0;
  text16& u = text(u"\x04 = 72", 300, 340);
  ASSERT_TRUE(tempo(u, 0, false));
  EXPECT_EQ(int(u.kind), 255);
  ASSERT_EQ(int(near.nAppend), 1);
  EXPECT_EQ(int(near.appenditures[0].link), 1);
}

TEST_F(TempoTextTest, RefusedOutsideTheGroupFarOrFromTheEngine) {
  page.head(readfix::Head(upper, 330, 14));
  page.head(readfix::Head(lower, 330, 14));
  const int other = page.addStave(1, 100, 900, 1900);
  text16& t = text(u"\x04 = 72", 300, 140);
  EXPECT_FALSE(tempo(t, other));             // its stave is of another system
  EXPECT_FALSE(tempo(text(u"\x04 = 72", 300, 800), 0));  // nothing of the group below it
  text16& engine = text(u"\x04 = 72", 300, 140);
  engine.flags = kTextSkipTitle;
  EXPECT_FALSE(tempo(engine));
  EXPECT_FALSE(tempo(text(u"\x04 = 72", -150, 140)));  // the stave starts right of the text
  EXPECT_FALSE(tempo(text(u"\x04 = 72", 300, -250)));  // more than an inch above
  ASSERT_TRUE(tempo(t));
  EXPECT_EQ(int(page.notes[0].nAppend), 1);
}

}  // namespace
