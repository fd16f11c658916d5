// What the text-line finder makes of a read line: table text and costs, the line's style and the
// lyric, chord-line and stave-text tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Code/Vendrel/findtextread.h"
#include "engine/TextDataTest.h"

namespace {

// Feeds literal strings and cost arrays straight to the functions that turn a read line into table
// form, so no page or staves are set up. The inherited set-up has to run first, because the
// English spelling data is loaded from the folder it creates and registers; a case body runs only
// if that load reports no error.
class TextLineReadTest : public enginetest::TextDataTest {
 protected:
  void SetUp() override {
    TextDataTest::SetUp();
    ASSERT_EQ(initspelling(), nullptr);
  }
};

TEST_F(TextLineReadTest, OcrCodesBecomeTableText) {
  EXPECT_EQ(findtext_tabletext("F\x87m"), "F#m");
  // The literal is split so that the 7 is not taken as a further digit of the hex escape.
  EXPECT_EQ(findtext_tabletext("B\x88" "7"), "Bb7");
  EXPECT_EQ(findtext_tabletext("don\x91t"), "don't");
  EXPECT_EQ(findtext_tabletext("\x94hi\x95"), "\"hi\"");
  EXPECT_EQ(findtext_tabletext("\x9E" "ne \x9F" "ow"), "fine flow");
  EXPECT_EQ(findtext_tabletext("a\x8F" "b"), "ab");
  std::string fis;
  // Sixteen pairs make 32 characters, one above the limit. The 20 codes would expand to 40, so the
  // kept text ends in a lone f.
  for (int i = 0; i < 16; ++i) fis += "fi";
  EXPECT_EQ(findtext_tabletext(std::string(20, '\x9E').c_str()), fis.substr(0, 31));  // kept to 31
}

TEST_F(TextLineReadTest, CostsShrinkWithLengthAndDoubleWithoutLettersOrDigits) {
  EXPECT_EQ(findtext_tablecost(1000, "a"), 1000);
  // The result is cut, not rounded: 659.8 gives 659.
  EXPECT_EQ(findtext_tablecost(1000, "word"), 659);   // 4^-0.3 = 0.6598
  EXPECT_EQ(findtext_tablecost(1000, "-"), 2000);
  EXPECT_EQ(findtext_tablecost(1000, "a-b"), 812);    // 2^-0.3 = 0.8123
}

TEST_F(TextLineReadTest, TheStyleIsTheLeastSumWithItsStartingCosts) {
  std::int16_t even[12] = {};
  EXPECT_EQ(findtext_linestyle({even}), 0);
  std::int16_t italic[12] = {500, 500, 0, 500, 500, 500, 0, 500, 0, 0, 0, 0};
  EXPECT_EQ(findtext_linestyle({italic}), 2);  // 100 against 500; slot 6 ties later
  EXPECT_EQ(findtext_linestyle({}), 0);
}

TEST_F(TextLineReadTest, LyricChordAndStaveTextTests) {
  using words = std::vector<std::string>;
  EXPECT_TRUE(findtext_textislyriclike(words{"Glo", "-", "ry", "to", "the", "King"}));
  EXPECT_FALSE(findtext_textislyriclike(words{"Glo"}));
  EXPECT_FALSE(findtext_textislyriclike(words{"12", "34", "ab"}));
  EXPECT_TRUE(findtext_textischordline(words{"Am", "Dm7", "G7", "Cmaj7"}));
  // Both words also stand in the accepted line above; here there are just two of them.
  EXPECT_FALSE(findtext_textischordline(words{"Am", "Dm7"}));
  EXPECT_TRUE(findtext_textisstavetext(words{"Cm7"}));
  EXPECT_TRUE(findtext_textisstavetext(words{"rit."}));
  EXPECT_TRUE(findtext_textisstavetext(words{"J", "=", "120"}));
  EXPECT_FALSE(findtext_textisstavetext(words{"a", "b", "1"}));
  EXPECT_FALSE(findtext_textisstavetext(words{}));
}

}  // namespace
