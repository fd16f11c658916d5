// Spelling the words of a text line: the word-shape state machine, the beam over the letters'
// candidates, the bad-segmentation cost and the re-segmentation of bad words.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Vendrel/candlist.h"
#include "Code/Vendrel/edgefeat.h"
#include "Code/Vendrel/fragments.h"
#include "Code/Vendrel/posnscal.h"
#include "Code/Vendrel/readline.h"
#include "Code/Vendrel/segspell.h"
#include "Code/Vendrel/spell.h"
#include "Code/Vendrel/textlref.h"
#include "engine/TextDataTest.h"
#include "engine/TextFileTest.h"

namespace {

class OcrSpellWordTest : public enginetest::TextDataTest {
 protected:
  void SetUp() override {
    TextDataTest::SetUp();
    ASSERT_EQ(initspelling(), nullptr);
    ASSERT_EQ(edgefeat_init(), nullptr);
    ocrmisc_init();
    candlist_init();
    candlist_setrawtorelmap(9);
  }
  void TearDown() override {
    badwords_tidyup();
    candlist_tidyup();
    posnscal_tidyup();
    fragments_clear();
    TextDataTest::TearDown();
  }
  // n fragments, each a 5 x 12 block, 8 columns apart, and a path of one letter per fragment
  // whose lists are made (empty: no references are loaded).
  void makeletters(int n) {
    fragments_clear();
    runs.clear();
    for (int k = 0; k < n; ++k) {
      int firstrun = static_cast<int>(runs.size());
      for (int c = 0; c < 5; ++c) runs.push_back(vseg{8 * k + c, 4, 16, k + 1, 0});
      fragments[k] = fragment{k + 1, firstrun, static_cast<int>(runs.size()), 4, 16, 8 * k, 8 * k + 5, 0, 0, 100, 3};
    }
    noffragments = n;
    lineim = lineimage{8 * n, 20, static_cast<int>(runs.size()), runs.data()};
    bounds.clear();
    for (int k = 0; k <= n; ++k) bounds.push_back(static_cast<std::int16_t>(k));
    path = resegpath{n, bounds.data(), 77};
    for (int k = 0; k < n; ++k) ASSERT_EQ(candlist_insert(&path, k), 1);
  }
  // Gives letter i the candidates chars with the distances dists (mindist 1000 each).
  void setcands(int i, const std::string& chars, const std::vector<int>& dists) {
    candlist* l = candlist_candlist(&path, i);
    l->ncands = static_cast<int>(chars.size());
    for (std::size_t j = 0; j < chars.size(); ++j) {
      l->ch[j] = chars[j];
      l->dist[j] = dists[j];
      l->pdist[j] = 0;
      l->mindist[j] = 1000;
    }
  }
  std::vector<vseg> runs;
  std::vector<std::int16_t> bounds;
  resegpath path{};
};

TEST_F(OcrSpellWordTest, TheStateMachineAcceptsWordsAndNumbersAndRefusesMixtures) {
  struct Case {
    const char* text;
    bool likely;
  };
  // A later step of a state overrides an earlier one: after "1", 'a' may not stand inside a
  // number (state 4, not 7), and a string whose last character leads into state 7 is accepted.
  const Case cases[] = {
      {"hello", true}, {"Hello", true},  {"hEllo", false}, {"hE", true},     {"12", true},
      {"1a2", true},   {"1abc", false}, {"a1bc", false},  {"12)", true},    {"12)3", true},   {"12)ab", false}, {"ab!c", true},
      {"ab!cd", false}, {"~", true},     {"~a", false},    {"(ab", true},    {"a1b", true},
      {"HELLO", true}, {"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(wordlookslikely(c.text), c.likely) << c.text;
}

TEST_F(OcrSpellWordTest, ALetterWithoutCandidatesMakesTheWordBad) {
  makeletters(3);
  setcands(0, "a", {1000});
  setcands(2, "t", {1000});
  spelledword w{};
  segspell_probbadseg(&path, 0, 3, 100, &w, spell_kindlyric);
  EXPECT_STREQ(w.text, "a~t");
  EXPECT_EQ(w.badsegcost, 14336);
  EXPECT_EQ(w.spellcost, 3 * 5120 + 61440);
  EXPECT_EQ(w.nletters, 3);
  EXPECT_EQ(w.segcost, 77);
  EXPECT_EQ(w.bounds[3], 3);
  // Recognition cost: the width-weighted relative distance, times the letters.
  EXPECT_EQ(w.recogcost, (0 + 3072 * 9 + 0) / 3 * 3);
}

TEST_F(OcrSpellWordTest, TheBeamLetsTheLanguageChooseAmongCloseCandidates) {
  makeletters(3);
  setcands(0, "t", {1000});
  setcands(1, "bh", {1000, 1040});
  setcands(2, "e", {1000});
  spelledword w{};
  segspell_probbadseg(&path, 0, 3, 100, &w, spell_kindlyric);
  EXPECT_STREQ(w.text, "the");
  EXPECT_EQ(w.spellcost, spell_cost("the", spell_kindlyric));
  EXPECT_GT(w.badsegcost, 0);
  EXPECT_LT(w.badsegcost, 300);
  // A beam of one keeps only the cheapest string.
  segspell_probbadseg(&path, 0, 3, 1, &w, spell_kindlyric);
  EXPECT_STREQ(w.text, "tbe");
}

TEST_F(OcrSpellWordTest, AOneLetterWordIsSpelledFromItsCandidates) {
  makeletters(1);
  setcands(0, "Ia", {1000, 1010});
  spelledword w{};
  segspell_probbadseg(&path, 0, 1, 100, &w, spell_kindplain);
  EXPECT_EQ(w.nletters, 1);
  EXPECT_TRUE(std::strcmp(w.text, "I") == 0 || std::strcmp(w.text, "a") == 0);
  EXPECT_EQ(w.spellcost, spell_cost(w.text, spell_kindplain));
}

TEST_F(OcrSpellWordTest, LyricSyllablesPayForHardSpellingsOnly) {
  // Only lyrics (kind 0) pay in p_seg for a spelling cost over 3000 per letter; the stave-text
  // kind never does, and the recognition part is the same for both.
  makeletters(3);
  setcands(0, "t", {1000});
  setcands(1, "h", {1000});
  setcands(2, "e", {1000});
  spelledword lyric{}, other{};
  segspell_probbadseg(&path, 0, 3, 100, &lyric, spell_kindlyric);
  segspell_probbadseg(&path, 0, 3, 100, &other, spell_kindstavetext);
  ASSERT_LE(lyric.spellcost / 3, 3000);
  EXPECT_EQ(lyric.badsegcost, other.badsegcost);
  setcands(0, "x", {1000});
  setcands(1, "q", {1000});
  setcands(2, "z", {1000});
  segspell_probbadseg(&path, 0, 3, 100, &lyric, spell_kindlyric);
  segspell_probbadseg(&path, 0, 3, 100, &other, spell_kindstavetext);
  ASSERT_GT(lyric.spellcost / 3, 3000);
  EXPECT_GT(lyric.badsegcost, other.badsegcost);
}

TEST_F(OcrSpellWordTest, TheRetryReplacesTheWordByItsBestPath) {
  makeletters(3);
  posnscal_weedout(&path, 30);
  // The word as one letter over all three fragments.
  std::int16_t wb[] = {0, 3};
  resegpath one{1, wb, 0};
  ASSERT_EQ(candlist_insert(&one, 0), 1);
  spelledword w{};
  segspell_probbadseg(&one, 0, 1, 100, &w, spell_kindplain);
  ASSERT_EQ(w.badsegcost, 14336);
  resegpathset* set = segpaths_makeset(31, 80);
  auto flat = [](int) { return 10; };
  badwords_retry(set, &w, flat, flat, flat, 9, spell_kindplain);
  // Every path has rejects (nothing is recognised): the first path read is the best.
  EXPECT_GE(badwords_pathstried(), 1);
  EXPECT_EQ(w.bounds[0], 0);
  EXPECT_EQ(w.bounds[w.nletters], 3);
  EXPECT_EQ(std::string(w.text), std::string(static_cast<std::size_t>(w.nletters), '~'));
  segpaths_freeset(&set);
  resegpathset* small = segpaths_makeset(31, 79);
  EXPECT_BREAKS_CHECK(badwords_retry(small, &w, flat, flat, flat, 9, spell_kindplain));
  segpaths_freeset(&small);
}

}  // namespace

namespace {

TEST_F(OcrSpellWordTest, AWordLongerThanASpelledWordHoldsKeepsItsFirstLetters) {
  makeletters(40);
  for (int k = 0; k < 40; ++k) setcands(k, "a", {1000});
  spelledword w{};
  segspell_probbadseg(&path, 0, 40, 100, &w, spell_kindplain);
  EXPECT_EQ(w.nletters, spelledword_maxtext);
  EXPECT_EQ(std::string(w.text), std::string(31, 'a'));
  EXPECT_EQ(w.bounds[31], 31);
}

}  // namespace
