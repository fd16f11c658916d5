// The language model of the letter recogniser: the committed English language data and syllable
// n-grams, the spelling costs of each kind of text, chord symbols, and damaged data files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/TextDataTest.h"

namespace {

using enginetest::TextDataTest;
namespace fs = std::filesystem;

class SpellTest : public TextDataTest {
 protected:
  void SetUp() override {
    TextDataTest::SetUp();
    ASSERT_EQ(initspelling(), nullptr);
    costs_ = spell_getcosts();
  }
  // Replaces the first occurrence of from in the language data and loads it again.
  errortag withlangdata(const std::string& from, const std::string& to) {
    std::string text = langdata();
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    setlangdata(text);
    return initspelling();
  }
  int cost(const std::string& word, int kind) { return spell_cost(word.c_str(), kind); }
  // Cost per letter of a lyric syllable, as the word spelling weighs it.
  int lyricperletter(const std::string& s) { return cost(s, spell_kindlyric) / static_cast<int>(s.size()); }
  int nodict(int len) const { return (len * costs_.nodictwordperlencost + costs_.nodictwordcost) * 102; }
  int weird(int len) const { return (len * costs_.wierdperlencost + costs_.wierdcost) * 102; }

  spell_langcosts costs_{};
};

TEST_F(SpellTest, CommittedDataLoad) {
  EXPECT_GT(costs_.inuserdictcost, 0);
  EXPECT_LT(costs_.inuserdictcost, costs_.nodictwordcost + 2 * costs_.nodictwordperlencost);
  EXPECT_GT(userdict_nofwords(), 100);
  // The unsafe lists come sorted in 5-byte slots.
  for (auto get : {spell_getunsafestrings, spell_getunsafeingoodword}) {
    int n = 0;
    const char* slots = get(&n);
    ASSERT_GT(n, 1);
    for (int i = 0; i < n; ++i) {
      EXPECT_LE(std::strlen(slots + 5 * i), 3u);
      if (i > 0) {
        EXPECT_LE(std::strncmp(slots + 5 * (i - 1), slots + 5 * i, 3), 0);
      }
    }
  }
}

TEST_F(SpellTest, CharacterClassesOfTheEnglishData) {
  EXPECT_TRUE(spell_charislower('a'));
  EXPECT_FALSE(spell_charislower('A'));
  EXPECT_TRUE(spell_charisupper('Q'));
  EXPECT_TRUE(spell_charmustbeword('z'));
  EXPECT_TRUE(spell_charmustbeword(spell_filigature));
  EXPECT_TRUE(spell_charmustbenumber('7'));
  EXPECT_FALSE(spell_charmustbeword('\''));
  EXPECT_TRUE(spell_charisokwordmiddle('\''));
  EXPECT_TRUE(spell_charisoknumbermiddle('.'));
  EXPECT_TRUE(spell_charishyphenator('-'));
  EXPECT_TRUE(spell_charcouldbegraphic('.'));
  EXPECT_FALSE(spell_charislower(0));  // code 0 has no class
}

TEST_F(SpellTest, CaseTables) {
  struct Case {
    int upper, lower;
  } pairs[] = {{'A', 'a'},   {'Z', 'z'},   {0xC0, 0xE0}, {0xD6, 0xF6},
               {0xD8, 0xF8}, {0xDE, 0xFE}, {0x81, 0x82}, {0x85, 0x86}};
  for (const Case& c : pairs) {
    EXPECT_EQ(spell_tolower(c.upper), c.lower) << c.upper;
    EXPECT_EQ(spell_toupper(c.lower), c.upper) << c.lower;
    EXPECT_EQ(spell_tolower(c.lower), c.lower);
    EXPECT_EQ(spell_toupper(c.upper), c.upper);
  }
  for (int unchanged : {int{'1'}, 0xD7, 0xF7, 0xDF, 0xFF, 0x87, 0x9E})
    EXPECT_EQ(spell_tolower(unchanged), unchanged) << unchanged;
}

TEST_F(SpellTest, ChordSymbols) {
  struct Case {
    const char* text;
    bool chord;
  } cases[] = {
      {"C#m7", true},
      {"Bb/F", true},
      {"E#", false},
      {"Am7/H", false},
      {"Cmaj7/E", true},
      {"Cmaj7/Eb", false},  // 8 characters
      {"C", true},
      {"G7", true},
      {"Dm", true},
      {"F#m7b5", true},
      {"Ebmaj7", true},
      {"Bbm", true},
      {"A(no3)", true},
      {"Gsus4", true},
      {"D/F#", true},
      {"H", false},
      {"Cb", false},
      {"Fb", false},
      {"B#", false},
      {"Cm(maj7)", false},
      {"", false},
      {"A/", false},
      {"/C", false},
      {"Am/", false},
      {"Cx", false},
      {"c", false},
      {"C\x87m", true},
      {"B\x88", true},
      {"E\x88m7", true},
      {"A7(\x87"
       "5)",
       true},
      {"Csus", true},
      {"C7sus4", true},
      {"Cm7(b5)", true},
      {"C7b9", true},
      {"Cadd", false},
      {"Db6", true},
  };
  for (const Case& c : cases) EXPECT_EQ(spell_isguitarchord(c.text), c.chord) << c.text;
}

TEST_F(SpellTest, StaveTextUsesTheDictionaryByCapitalisation) {
  int indict = costs_.inuserdictcost * 102;
  EXPECT_EQ(cost("allegro", spell_kindstavetext), indict);
  EXPECT_EQ(cost("Allegro", spell_kindstavetext), indict);
  EXPECT_EQ(cost("ALLEGRO", spell_kindstavetext), indict);
  EXPECT_EQ(cost("aLLEGRO", spell_kindstavetext), weird(7));
  EXPECT_EQ(cost("Hello", spell_kindstavetext), nodict(5));
  EXPECT_EQ(cost("HELLO", spell_kindstavetext), nodict(5));
  EXPECT_EQ(cost("McDonald", spell_kindstavetext), weird(8));  // an upper-case letter after the first
  EXPECT_EQ(cost("1234", spell_kindstavetext), nodict(4));
  EXPECT_EQ(cost("12a", spell_kindstavetext), weird(3));
  EXPECT_EQ(cost("cresc.", spell_kindstavetext), indict + costs_.knownpuncper1cost * 102);
  EXPECT_EQ(cost("(dolce)", spell_kindstavetext), indict + 2 * costs_.knownpuncper1cost * 102);
  EXPECT_EQ(cost("D.C.", spell_kindstavetext), indict + costs_.knownpuncper1cost * 102);
  EXPECT_EQ(cost("C#m7", spell_kindstavetext), indict);
  EXPECT_LT(cost("Andante", spell_kindstavetext), cost("Andanle", spell_kindstavetext));
}

TEST_F(SpellTest, PunctuationCosts) {
  const int known = costs_.knownpuncper1cost * 102;
  const int unknown = costs_.unknownpuncper1cost * 102;
  const int bad = costs_.badpuncper1cost * 102;
  const int word = nodict(5);
  EXPECT_EQ(cost("Hello.", spell_kindstavetext), word + known);
  EXPECT_EQ(cost("Hello.;", spell_kindstavetext), word + 2 * unknown);  // each allowed, the pair not listed
  EXPECT_EQ(cost("Hello.(", spell_kindstavetext), word + 2 * bad);      // '(' may not follow a word
  EXPECT_EQ(cost("Hello(.", spell_kindstavetext), word + unknown + bad);
  EXPECT_EQ(cost("@Hello", spell_kindstavetext), word + bad);
  EXPECT_EQ(cost("(\"Hello", spell_kindstavetext), word + 2 * known);
  EXPECT_EQ(cost("[(Hello", spell_kindstavetext), word + 2 * unknown);
  EXPECT_EQ(cost("Hello...", spell_kindstavetext), word + 3 * known);
}

TEST_F(SpellTest, PunctuationListsCompareThreeCharacters) {
  // Only four full stops are listed; a suffix of three matches them.
  ASSERT_EQ(withlangdata(" ... .... ", " .... "), nullptr);
  costs_ = spell_getcosts();
  EXPECT_EQ(cost("Hello...", spell_kindstavetext), nodict(5) + 3 * costs_.knownpuncper1cost * 102);
  EXPECT_EQ(cost("Hello..", spell_kindstavetext), nodict(5) + 2 * costs_.unknownpuncper1cost * 102);
}

TEST_F(SpellTest, WeirdStringsAndLoneCharacters) {
  ASSERT_EQ(withlangdata("& 40", "& 77"), nullptr);
  EXPECT_EQ(cost("&", spell_kindstavetext), 77 * 102);  // a one-character weird word costs its lone cost
  EXPECT_EQ(cost("&", spell_kindchord), 77 * 102);
  EXPECT_EQ(cost("&&", spell_kindstavetext), weird(2));
  EXPECT_EQ(cost("", spell_kindstavetext), weird(0));
  EXPECT_EQ(cost("Hello", spell_kindchord), weird(5));
  EXPECT_EQ(cost("Bb/F", spell_kindchord), costs_.inuserdictcost * 102);
  EXPECT_EQ(cost("Hello", spell_kindplain), nodict(5));
  EXPECT_EQ(cost("Hello", 9), nodict(5));
}

// On a chord line a chord symbol is the cheapest reading of its letters.
TEST_F(SpellTest, ChordLinesPreferChordSymbols) {
  EXPECT_LT(cost("C", spell_kindchord), cost("H", spell_kindchord));
  EXPECT_LT(cost("F", spell_kindchord), cost("P", spell_kindchord));
  EXPECT_LT(cost("Am7", spell_kindchord), cost("Arn7", spell_kindchord));
  EXPECT_LT(cost("Bb/F", spell_kindchord), cost("Bb/P", spell_kindchord));
}

TEST_F(SpellTest, LigaturesAndTheEngineApostropheAreSpelledOut) {
  for (int kind : {0, 1, 2, 3}) {
    EXPECT_EQ(cost("\x9E"
                   "ne",
                   kind),
              cost("fine", kind))
        << kind;
    EXPECT_EQ(cost("\x9F"
                   "ute",
                   kind),
              cost("flute", kind))
        << kind;
    EXPECT_EQ(cost("o\x91"
                   "er",
                   kind),
              cost("o'er", kind))
        << kind;
  }
  EXPECT_EQ(cost("\x9E"
                 "ne",
                 spell_kindplain),
            nodict(4));
  // The expansion stops once 30 characters are written.
  EXPECT_EQ(cost(std::string(40, 'x'), spell_kindplain), nodict(30));
  EXPECT_EQ(cost(std::string(29, 'x') + "\x9E\x9E", spell_kindplain), nodict(31));
}

TEST_F(SpellTest, LyricHyphensAndExtendersCostNothing) {
  for (const char* s : {"glo", "ri", "a", "Praise"}) {
    EXPECT_EQ(cost(std::string(s) + "-", spell_kindlyric), cost(s, spell_kindlyric)) << s;
    EXPECT_EQ(cost(std::string(s) + "_", spell_kindlyric), cost(s, spell_kindlyric)) << s;
    EXPECT_EQ(cost(std::string(s) + "--", spell_kindlyric), cost(s, spell_kindlyric)) << s;
  }
  EXPECT_EQ(cost("glo,-", spell_kindlyric), cost("glo,", spell_kindlyric));
  EXPECT_GT(cost("glo,", spell_kindlyric), cost("glo", spell_kindlyric));
}

// The syllable costs and the cost constants are calibrated together: English syllables cost at
// most about 3000 per letter (where the word spelling starts to doubt a lyric), strings that are
// no English syllable well over it.
TEST_F(SpellTest, LyricSyllablesAreCalibratedAgainstNonsense) {
  for (const char* s : {"the", "ous", "ri", "hal", "grace", "sound", "praise", "ing", "Lord", "THE"})
    EXPECT_LE(lyricperletter(s), 3100) << s;
  for (const char* s : {"xqz", "qjk", "zzq", "vvk", "jjx"}) EXPECT_GE(lyricperletter(s), 4500) << s;
  // Case breaks inside a syllable and characters without an n-gram symbol cost the weird rate.
  EXPECT_GT(cost("gLo", spell_kindlyric), cost("glo", spell_kindlyric));
  EXPECT_GT(cost("g\xE9o", spell_kindlyric), cost("glo", spell_kindlyric));
  int w = costs_.wierdtgramcharcost;
  EXPECT_EQ(cost("gLo", spell_kindlyric), (w * 3 / 3 + 14) * 102);
  EXPECT_EQ(cost("aB", spell_kindlyric), (w + 14) * 102);
  // A syllable of ten letters and more costs 7 per letter less 17 for its length (digits have no
  // n-gram symbol, so each of the eight runs of three costs the weird rate).
  EXPECT_EQ(cost("1234567890", spell_kindlyric), (w * 8 * 10 / (8 * 3) + 7 * 10 - 17) * 102);
}

// The syllable costs come from the committed file's tables (unigrams at byte 516, digrams at 546,
// trigrams at 1276) plus the fixed cost of the syllable's length.
TEST_F(SpellTest, LyricSyllableCostsReadTheTablesAndTheLengthCosts) {
  const std::string bytes = enginetest::readbytes(in("Langs/English/sylngram.bin"));
  ASSERT_EQ(bytes.size(), 20962u);
  auto sym = [](char c) { return c - 'a'; };
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  auto tri = [&](char a, char b, char c) { return byte(1276 + (sym(a) * 27 + sym(b)) * 27 + sym(c)); };
  EXPECT_EQ(cost("o", spell_kindlyric), (byte(516 + sym('o')) + 19) * 102);
  EXPECT_EQ(cost("ri", spell_kindlyric), (byte(546 + sym('r') * 27 + sym('i')) + 14) * 102);
  EXPECT_EQ(cost("glo", spell_kindlyric), (tri('g', 'l', 'o') + 14) * 102);
  EXPECT_EQ(cost("sound", spell_kindlyric),
            ((tri('s', 'o', 'u') + tri('o', 'u', 'n') + tri('u', 'n', 'd')) * 5 / 9 + 23) * 102);

  // Digits have no n-gram symbol: every n-gram costs the weird rate, leaving the length costs.
  const int w = costs_.wierdtgramcharcost;
  const int lengthcost[] = {0, 19, 14, 14, 19, 23, 32, 37, 42, 46, 53, 60};
  for (int n = 1; n <= 11; ++n) {
    int ngrams = n <= 2 ? w : w * n / 3;
    EXPECT_EQ(cost(std::string(static_cast<std::size_t>(n), '1'), spell_kindlyric), (ngrams + lengthcost[n]) * 102)
        << n;
  }
  // Each case break inside a run of three costs the weird rate.
  for (const char* s : {"aBc", "abC", "ABc"}) EXPECT_EQ(cost(s, spell_kindlyric), (w + 14) * 102) << s;
  EXPECT_NE(cost("ABC", spell_kindlyric), (w + 14) * 102);
}

// At most three characters on each side are split off as punctuation.
TEST_F(SpellTest, PunctuationIsAtMostThreeCharactersEachSide) {
  const int unknown = costs_.unknownpuncper1cost * 102;
  EXPECT_EQ(cost("[[[(Hello", spell_kindstavetext), weird(6) + 3 * unknown);
  EXPECT_EQ(cost("Hello;;;;", spell_kindstavetext), weird(6) + 3 * unknown);
  EXPECT_EQ(cost("...", spell_kindstavetext), weird(3));  // no core: the whole word is weird
}

TEST_F(SpellTest, TidyUpKeepsTheLanguageData) {
  int before = cost("Hello", spell_kindstavetext);
  spell_tidyup();
  EXPECT_EQ(cost("Hello", spell_kindstavetext), before);
  EXPECT_TRUE(spell_charislower('a'));
}

TEST_F(SpellTest, DamagedLanguageDataIsRefused) {
  struct Case {
    const char* what;
    std::string from, to;
    const char* tag;
  } cases[] = {
      {"section keyword", "PuncStringsStart", "PuncStringStart", "Xspllinit"},
      {"class keyword out of order", "  wordend", "  wordfinish", "Xspllinit"},
      {"cost name", "wierdcost", "weirdcost", "Xspllinit"},
      {"cost not a number", "inuserdictcost 45", "inuserdictcost many", "Xspllinit"},
      {"cost missing", "  badpuncper1cost 70\n", "", "Xspllinit"},
      // Costs are bounded at 10000 either way, so no word cost overflows.
      {"cost past the bound", "wierdperlencost 40", "wierdperlencost 10001", "Xspllinit"},
      {"negative cost past the bound", "wierdcost 60", "wierdcost -10001", "Xspllinit"},
      {"word-length step of 2^31 - 1", "tgramtowordfreq_per1 9", "tgramtowordfreq_per1 2147483647", "Xspllinit"},
      {"unsafe section", "UnsafeStringSegsEnd", "", "Xspllinit"},
      {"lone cost token of two characters", "& 40", "&& 40", environ_insisttag},
      {"known character without a lone cost", "& 40", "", environ_insisttag},
      {"known character with lone cost 0", "& 40", "& 0", environ_insisttag},
      {"lone cost 256 kept as byte 0", "& 40", "& 256", environ_insisttag},
      {"punctuation string of 5", " .... ", " ..... ", environ_insisttag},
      {"unsafe string of 4", "unsafesegs m", "unsafesegs mmmm", environ_insisttag},
  };
  const std::string good = langdata();
  for (const Case& c : cases) {
    setlangdata(good);
    EXPECT_STREQ(withlangdata(c.from, c.to), c.tag) << c.what;
  }
}

TEST_F(SpellTest, ACostAtTheBoundGivesExactWordCosts) {
  // At the bound (10000) the cost of the longest weird word (a word is cut to 30 characters) is
  // exact: nothing overflows.
  ASSERT_EQ(withlangdata("wierdperlencost 40", "wierdperlencost 10000"), nullptr);
  costs_ = spell_getcosts();
  EXPECT_EQ(cost(std::string(40, '@'), spell_kindchord), (30 * 10000 + costs_.wierdcost) * 102);
  ASSERT_EQ(withlangdata("wierdperlencost 10000", "wierdperlencost -10000"), nullptr);
  costs_ = spell_getcosts();
  EXPECT_EQ(cost(std::string(40, '@'), spell_kindchord), (-30 * 10000 + costs_.wierdcost) * 102);
}

TEST_F(SpellTest, DamagedLanguageDataFilesAreRefused) {
  // Language data files with a cost of 2147483647: the word-length step (1) and the weird
  // string's per-character cost (2).
  for (const char* file : {"langdata-1.bin", "langdata-2.bin"}) {
    SCOPED_TRACE(file);
    setlangdata(enginetest::readbytes(fs::path(KANTELO_TEST_DATA_DIR) / "engine" / file));
    EXPECT_STREQ(initspelling(), "Xspllinit");
  }
}

TEST_F(SpellTest, ListLimits) {
  const std::string good = langdata();
  auto many = [](const char* prefix, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string(" ") + prefix + std::to_string(i);
    return s;
  };
  // Replaces a whole list, from its keyword up to the next keyword.
  auto withlist = [&](const char* keyword, const char* next, const std::string& strings) {
    std::string text = good;
    std::size_t from = text.find(std::string("  ") + keyword + " ") + 2;
    std::size_t to = text.find(next, from);
    text.replace(from, to - from, keyword + strings + "\n");
    return text;
  };
  struct Case {
    const char* what;
    std::string text;
    const char* tag;
  } cases[] = {
      {"250 punctuation strings", withlist("afterword", "  beforenumber", many("!", 250)), nullptr},
      {"251 punctuation strings", withlist("afterword", "  beforenumber", many("!", 251)), environ_insisttag},
      {"64 unsafe strings", withlist("unsafesegs", "  unsafeingoodword", many("q", 64)), nullptr},
      {"65 unsafe strings", withlist("unsafesegs", "  unsafeingoodword", many("q", 65)), environ_insisttag},
      {"32 unsafe-in-good strings", withlist("unsafeingoodword", "UnsafeStringSegsEnd", many("v", 32)),
       nullptr},
      {"33 unsafe-in-good strings", withlist("unsafeingoodword", "UnsafeStringSegsEnd", many("v", 33)),
       environ_insisttag},
  };
  for (const Case& c : cases) {
    setlangdata(c.text);
    EXPECT_STREQ(initspelling(), c.tag) << c.what;
  }
}

TEST_F(SpellTest, SyllableFileMustBeWholeAndExact) {
  const fs::path path = in("Langs/English/sylngram.bin");
  const std::string good = enginetest::readbytes(path);
  ASSERT_EQ(good.size(), 20962u);
  std::string wrongn = good;
  wrongn[0] = 26;
  std::string badsymbol = good;
  badsymbol[260 + 'q'] = 27;
  struct Case {
    const char* what;
    std::string bytes;
    const char* tag;
  } cases[] = {
      {"one byte short", good.substr(0, good.size() - 1), "Xspllinit"},
      {"trigrams cut off", good.substr(0, 5000), "Xspllinit"},
      {"one byte over", good + '\0', "Xspllinit"},
      {"empty", "", "Xspllinit"},
      {"26 symbols", wrongn, environ_insisttag},
      {"symbol past the tables", badsymbol, "Xspllinit"},
  };
  for (const Case& c : cases) {
    enginetest::writebytes(path, c.bytes);
    EXPECT_STREQ(initspelling(), c.tag) << c.what;
  }
  enginetest::writebytes(path, good);
  EXPECT_EQ(initspelling(), nullptr);
}

TEST_F(SpellTest, MissingFilesAreRefused) {
  fs::remove(in("Langs/English/sylngram.bin"));
  EXPECT_STREQ(initspelling(), "Xspllinit");
  fs::remove(in("Langs/English/langdata.txt"));
  EXPECT_STREQ(initspelling(), "Xspllinit");
  EXPECT_STREQ(environ_guard([] { return spell_init("Klingon"); }), "Xspllinit");
}

TEST_F(SpellTest, UserDictionaryTagsPassThrough) {
  fs::remove(in("User/dict.txt"));
  EXPECT_STREQ(initspelling(), "Xudicinit");
}

}  // namespace
