// The engine's fixed configuration and its recognised-character table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Code/Vendrel/config.h"
#include "Code/Vendrel/environ.h"
#include "EngineTest.h"

namespace {

// Pins the engine's configuration: the values its getters return, which character codes the
// recognition table accepts, and how that table and the lyric language can be changed. Table and
// language are global state that outlives a test, so the fixture copies the table before each test
// and afterwards puts it back and sets the language to English. Calls that break a check run under
// a guard, so the state they leave behind can be inspected.
class ConfigTest : public testing::Test {
 protected:
  void SetUp() override { std::memcpy(saved_, charrecogmap, sizeof saved_); }
  void TearDown() override {
    std::memcpy(charrecogmap, saved_, sizeof saved_);
    config_setlyriclanguage("English", "");
  }
  // One byte per character code; its size also sets how much both copies move, so it must match
  // the table.
  char saved_[256];
};

TEST_F(ConfigTest, FixedValues) {
  EXPECT_EQ(config_readconfigfile(), 0);
  EXPECT_TRUE(config_readstext());
  EXPECT_TRUE(config_readlyrics());
  EXPECT_TRUE(config_recoggrace());
  EXPECT_FALSE(config_recogcue());
  EXPECT_FALSE(config_recogellipseheads());
  EXPECT_FALSE(config_recogthinbeamsflag());
  EXPECT_TRUE(config_recogoldesymbols());
  // Holds in any test order only because TearDown resets the language.
  EXPECT_STREQ(config_lyriclanguage(), "English");
  EXPECT_EQ(config_lookforlyricsposn(), 0);
  EXPECT_EQ(config_lookforchordsposn(), 0);
  EXPECT_FALSE(config_lyricsassignedhigh());
  EXPECT_STREQ(config_imagefilepath(), "unknown");
  EXPECT_STREQ(config_errorlogfilepath(), "");
  EXPECT_FALSE(config_reporterrorsflag());
  EXPECT_FALSE(config_senderrorsflag());
  EXPECT_STREQ(config_outputformat(), "QVX");
  EXPECT_FALSE(config_qvxrawoutput());
  EXPECT_EQ(config_scandotsperinch(), 300);
  EXPECT_TRUE(config_lookfortriplets());
  EXPECT_TRUE(config_partialvoices());
  EXPECT_TRUE(config_optimistic());
  EXPECT_TRUE(config_allowoverspill());
  EXPECT_EQ(config_maxvoices(), 4);
  EXPECT_TRUE(config_getnifflyricfontserif());
  EXPECT_TRUE(config_getniffstextfontserif());
  EXPECT_FALSE(config_getniffgchordsastext());
  EXPECT_TRUE(config_getmxmlsystembreaks());
  EXPECT_FALSE(config_getmxmlpagebreaks());
  EXPECT_EQ(config_miditempo(), 120);
  EXPECT_EQ(config_midivelocity(), 64);
  EXPECT_FALSE(config_midirepeats());
  EXPECT_TRUE(config_midilyrics());
  EXPECT_FALSE(config_midiupstemislowchannel());
}

TEST_F(ConfigTest, IncludeCharCases) {
  // The code is an int so that -1 and 256, just outside the table, can be asked for; both must
  // come back as not included.
  struct Case {
    int code;
    bool included;
  } cases[] = {{'A', true},  {'!', true},  {150, true},  {'}', true}, {'%', false}, {'<', false},
               {'>', false}, {'^', false}, {'~', false}, {32, false}, {0, false},   {143, false},
               {160, false}, {255, false}, {-1, false},  {256, false}};
  for (const Case& c : cases) EXPECT_EQ(config_includechar(c.code), c.included) << c.code;
}

TEST_F(ConfigTest, DefaultTableAcceptsExactly98Codes) {
  int accepted = 0;
  for (int c = 0; c < 256; ++c) {
    // Stops at any other mark, since the count below only means something if each entry is either
    // '#' or '-'.
    ASSERT_TRUE(charrecogmap[c] == '#' || charrecogmap[c] == '-') << c;
    accepted += charrecogmap[c] == '#';
  }
  EXPECT_EQ(accepted, 98);
  for (int c : {135, 136, 144, 145, 148, 149, 150, 158, 159}) EXPECT_TRUE(config_includechar(c));
}

TEST_F(ConfigTest, SetRecogCharAcceptsOrBreaksACheck) {
  // 143 can be added although 128, 150 and 157 around it are refused below.
  for (int code : {143, 200, int('%'), 161}) {
    EXPECT_EQ(environ_guard([&] { setrecogchar(code); }), nullptr) << code;
    EXPECT_TRUE(config_includechar(code)) << code;
  }
  // Being in the table already does not help: 150 is accepted by default, yet setting it breaks
  // the check.
  for (int code : {0, 32, 126, 127, 160, 128, 150, 157, 256})
    EXPECT_STREQ(environ_guard([&] { setrecogchar(code); }), "Xinsist") << code;
  // '~' is code 126 from the loop above, so a refused code is not marked on the way out.
  EXPECT_FALSE(config_includechar('~'));
}

TEST_F(ConfigTest, SetLyricLanguageMarksLettersThenChecksTheLanguage) {
  // Both letters are excluded by default, so finding them included afterwards is the work of this
  // call.
  EXPECT_EQ(environ_guard([] { config_setlyriclanguage("French", "%<"); }), nullptr);
  EXPECT_STREQ(config_lyriclanguage(), "French");
  EXPECT_TRUE(config_includechar('%'));
  EXPECT_TRUE(config_includechar('<'));

  // The letters are marked before the language is checked.
  EXPECT_BREAKS_CHECK(config_setlyriclanguage("Klingon", ">"));
  EXPECT_TRUE(config_includechar('>'));
  // The failed call keeps its letter but not its language; a caller that catches the error is left
  // with a changed table.
  EXPECT_STREQ(config_lyriclanguage(), "French");

  for (const char* l : {"Danish", "Dutch", "English", "German", "Italian", "Latin", "Spanish"}) {
    // A null letter list is accepted, unlike a null language, which breaks the check below.
    EXPECT_EQ(environ_guard([&] { config_setlyriclanguage(l, nullptr); }), nullptr) << l;
    EXPECT_STREQ(config_lyriclanguage(), l);
  }
  // Names are matched with their case: "English" passes in the loop above, "english" does not.
  EXPECT_BREAKS_CHECK(config_setlyriclanguage("english", ""));
  EXPECT_BREAKS_CHECK(config_setlyriclanguage(nullptr, ""));
}

}  // namespace
