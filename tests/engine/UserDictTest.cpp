// The user dictionary "User/dict.txt": loading, case rules of the lookup, punctuation stripping,
// repeats, growth, saving and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Code/Vendrel/sheapmem.h"
#include "engine/TextDataTest.h"

namespace {

using enginetest::TextDataTest;
namespace fs = std::filesystem;

class UserDictTest : public TextDataTest {
 protected:
  // Loads the language data and the given dictionary text.
  errortag load(const std::string& dict) {
    setdict(dict);
    return initspelling();
  }
  std::vector<std::string> words() {
    std::vector<std::string> all;
    char buf[40];
    for (int i = 0; i < userdict_nofwords(); ++i) {
      userdict_getword(buf, sizeof buf, i);
      all.push_back(buf);
    }
    return all;
  }
  bool match(const char* word, int type) { return userdict_match(word, type); }
};

TEST_F(UserDictTest, CommittedDictionaryHoldsTempoAndExpressionWords) {
  ASSERT_EQ(initspelling(), nullptr);
  for (const char* w : {"allegro", "Andante", "ADAGIO", "cresc", "dim", "rit", "dolce", "Fine"})
    EXPECT_TRUE(match(w, w[0] >= 'a' ? 0 : (w[1] >= 'a' ? 1 : 2))) << w;
  EXPECT_FALSE(match("allegra", 0));
}

TEST_F(UserDictTest, EmptyFileGivesAnEmptyListAndMissingFileFails) {
  ASSERT_EQ(load(""), nullptr);
  EXPECT_EQ(userdict_nofwords(), 0);
  EXPECT_FALSE(match("allegro", 0));
  EXPECT_EQ(userdict_nearest("allegro"), -1);
  fs::remove(in("User/dict.txt"));
  EXPECT_STREQ(initspelling(), "Xudicinit");
  EXPECT_STREQ(userdict_init(), "Xudicinit");
}

TEST_F(UserDictTest, WordsDifferingOnlyInCaseAreBothKept) {
  ASSERT_EQ(load("may May may\nMAY\n"), nullptr);
  EXPECT_EQ(userdict_nofwords(), 3);  // the exact repeat goes
  // The case-free search finds one of them; the type's rule then applies to that one.
  EXPECT_TRUE(match("MAY", spell_typecapitals));
  int found = userdict_nearest("may");
  char w[8];
  userdict_getword(w, sizeof w, found);
  EXPECT_EQ(match("may", spell_typelower), std::string(w) == "may");
}

TEST_F(UserDictTest, CapitalisationRules) {
  ASSERT_EQ(load("allegro Bach\n"), nullptr);
  EXPECT_TRUE(match("allegro", spell_typelower));
  EXPECT_TRUE(match("Allegro", spell_typecapitalised));  // differs only in its first letter's case
  EXPECT_TRUE(match("ALLEGRO", spell_typecapitals));
  EXPECT_FALSE(match("AlLegro", spell_typecapitalised));
  EXPECT_FALSE(match("bach", spell_typelower));  // a lower-case word does not match a capitalised entry
  EXPECT_TRUE(match("Bach", spell_typecapitalised));
  EXPECT_TRUE(match("BACH", spell_typecapitals));
  EXPECT_TRUE(match("Bach", spell_typeweird));  // weird words need the exact entry
  EXPECT_FALSE(match("bACH", spell_typeweird));
  EXPECT_BREAKS_CHECK(match("Bach", 5));
  EXPECT_BREAKS_CHECK(match("Bach", -1));
}

// The engine's tidy-up frees the list; spelling after it finds no word and reads nothing freed.
TEST_F(UserDictTest, AfterTidyUpNothingMatches) {
  ASSERT_EQ(initspelling(), nullptr);
  const int indict = spell_getcosts().inuserdictcost * 102;
  EXPECT_EQ(spell_cost("Allegro", spell_kindstavetext), indict);
  userdict_tidyup();
  EXPECT_EQ(userdict_nofwords(), 0);
  EXPECT_FALSE(match("allegro", spell_typelower));
  EXPECT_GT(spell_cost("Allegro", spell_kindstavetext), indict);
  EXPECT_EQ(userdict_nearest("allegro"), -1);
}

TEST_F(UserDictTest, LongRunsAreReadAsSeveralWords) {
  std::string forty = std::string(31, 'a') + std::string(9, 'b');
  ASSERT_EQ(load(forty + "\n"), nullptr);
  EXPECT_EQ(words(), (std::vector<std::string>{std::string(31, 'a'), std::string(9, 'b')}));
}

TEST_F(UserDictTest, PunctuationAroundWordsIsStripped) {
  ASSERT_EQ(load("(dolce), \"rit.\" ... -- 3/4 [12] 'tis o'er e.g.\n"), nullptr);
  EXPECT_EQ(words(), (std::vector<std::string>{"12", "3/4", "dolce", "e.g", "o'er", "rit", "tis"}));
}

TEST_F(UserDictTest, ListIsSortedWithoutRegardToCase) {
  ASSERT_EQ(load("pesante Allegro dolce Largo adagio\n"), nullptr);
  EXPECT_EQ(words(), (std::vector<std::string>{"adagio", "Allegro", "dolce", "Largo", "pesante"}));
}

TEST_F(UserDictTest, NearestWord) {
  ASSERT_EQ(load("adagio allegro andante largo lento\n"), nullptr);
  auto nearest = [&](const char* w) {
    char buf[32];
    userdict_getword(buf, sizeof buf, userdict_nearest(w));
    return std::string(buf);
  };
  EXPECT_EQ(nearest("andante"), "andante");
  EXPECT_EQ(nearest("ANDANTINO"), "andante");
  EXPECT_EQ(nearest("alle"), "allegro");
  EXPECT_EQ(nearest("lent"), "lento");

  // The last probe, unless a neighbour shares a strictly longer prefix.
  ASSERT_EQ(load("a abcd b c\n"), nullptr);
  EXPECT_EQ(nearest("abc"), "abcd");  // probe "a", the one after it shares more
  EXPECT_EQ(nearest("x"), "c");       // probe "c"; "b" before it shares no more
}

TEST_F(UserDictTest, AddDeleteSaveAndReload) {
  ASSERT_EQ(load("largo\n"), nullptr);
  bool added = false;
  ASSERT_EQ(userdict_addword("Presto!", &added), nullptr);
  EXPECT_TRUE(added);
  ASSERT_EQ(userdict_addword("PRESTO", &added), nullptr);
  EXPECT_FALSE(added);  // known without regard to case
  ASSERT_EQ(userdict_addword("--", &added), nullptr);
  EXPECT_FALSE(added);
  EXPECT_TRUE(match("Presto", spell_typecapitalised));
  userdict_delword("largo");
  userdict_delword("absent");
  EXPECT_EQ(words(), (std::vector<std::string>{"Presto"}));
  ASSERT_EQ(userdict_save(), nullptr);
  EXPECT_EQ(enginetest::readbytes(in("User/dict.txt")), "Presto\n");

  enginetest::writebytes(in("more.txt"), "vivace presto\n");
  filelocation more{};
  std::snprintf(more.path, sizeof more.path, "%s", in("more.txt").c_str());
  ASSERT_EQ(userdict_addfile(&more), nullptr);
  EXPECT_EQ(words(), (std::vector<std::string>{"Presto", "vivace"}));
  filelocation none{};
  std::snprintf(none.path, sizeof none.path, "%s", in("none.txt").c_str());
  EXPECT_STREQ(userdict_addfile(&none), "Xudicfile");

  ASSERT_EQ(userdict_init(), nullptr);  // reload what was saved
  EXPECT_EQ(words(), (std::vector<std::string>{"Presto"}));
}

TEST_F(UserDictTest, SavingToAnUnwritablePlaceFails) {
  ASSERT_EQ(load("largo\n"), nullptr);
  fs::remove(in("User/dict.txt"));
  fs::create_directory(in("User/dict.txt"));  // a folder where the file should be
  EXPECT_STREQ(userdict_save(), "Xsavudict");
}

TEST_F(UserDictTest, ListGrowsPastItsFirstRoom) {
  // 7000 words of 5 letters: more offsets than the first 6000 and more text than 12000 bytes.
  std::string text;
  std::vector<std::string> all;
  for (int i = 0; i < 7000; ++i) {
    std::string w;
    for (int k = 0, v = i; k < 5; ++k, v /= 26) w += static_cast<char>('a' + v % 26);
    all.push_back(w);
    text += w + (i % 10 == 9 ? "\n" : " ");
  }
  ASSERT_EQ(load(text), nullptr);
  EXPECT_EQ(userdict_nofwords(), 7000);
  for (int i : {0, 1, 5999, 6000, 6999}) EXPECT_TRUE(match(all[i].c_str(), spell_typelower)) << all[i];
  char last[8];
  userdict_getword(last, sizeof last, 6999);
  EXPECT_EQ(std::string(last), *std::max_element(all.begin(), all.end()));
  userdict_getword(last, sizeof last, 7000);
  EXPECT_STREQ(last, "");
  userdict_getword(last, 3, 0);
  EXPECT_STREQ(last, "aa");  // cut to the buffer
}

TEST_F(UserDictTest, NoMemoryForTheListGivesXudicinit) {
  ASSERT_EQ(load("largo\n"), nullptr);
  userdict_tidyup();
  sheapmem_setlimit(sheapmem_bytesinuse() + 1000);
  EXPECT_STREQ(userdict_init(), "Xudicinit");
  sheapmem_setlimit(sheapmem_bytesinuse() + 20000);  // the text block, not the offsets
  EXPECT_STREQ(userdict_init(), "Xudicinit");
  EXPECT_EQ(userdict_nofwords(), 0);
}

TEST_F(UserDictTest, NoMemoryToGrowGivesXmemudic) {
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    std::string w;
    for (int k = 0, v = i; k < 5; ++k, v /= 26) w += static_cast<char>('a' + v % 26);
    text += w + " ";
  }
  setdict("");
  ASSERT_EQ(initspelling(), nullptr);
  enginetest::writebytes(in("many.txt"), text);
  filelocation many{};
  std::snprintf(many.path, sizeof many.path, "%s", in("many.txt").c_str());
  sheapmem_setlimit(sheapmem_bytesinuse() + 100);
  EXPECT_STREQ(userdict_addfile(&many), "Xmemudic");
  sheapmem_setlimit(0);
}

}  // namespace
