// The letter OCR's entry: start-up and its error tags, line images to runs, the line average
// distance, the cost tuning and reading whole lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Code/Vendrel/edgefeat.h"
#include "Code/Vendrel/ocrtext.h"
#include "Code/Vendrel/readline.h"
#include "Code/Vendrel/spell.h"
#include "Code/Vendrel/textlref.h"
#include "engine/TextDataTest.h"
#include "engine/TextFileTest.h"

namespace {

using enginetest::textfile;
namespace fs = std::filesystem;

// A 1-bit engine image drawn from a picture ('#' black).
struct lineimagefixture {
  std::vector<std::uint8_t> block;
  explicit lineimagefixture(const std::vector<std::string>& rows) {
    int h = static_cast<int>(rows.size());
    int w = static_cast<int>(rows.at(0).size());
    block.assign(static_cast<std::size_t>(onebpp_memoryforimage(w, h)), 0);
    onebpp_makeblankimage(image(), w, h, "textline");
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        if (rows[r][c] == '#') onebpp_gen_getrowptr(image(), r)[c / 32] |= 1u << (c % 32);
  }
  onebppimage* image() { return reinterpret_cast<onebppimage*>(block.data()); }
};

// A picture of n letter-like blocks (5 wide, 12 high, 3 apart) with a word gap after each third.
std::vector<std::string> blocks(int n) {
  int width = 4 + n * 8 + (n / 3) * 12 + 4;
  std::vector<std::string> rows(20, std::string(static_cast<std::size_t>(width), '.'));
  int x = 4;
  for (int k = 0; k < n; ++k) {
    for (int r = 4; r < 16; ++r)
      for (int c = x; c < x + 5; ++c) rows[r][c] = '#';
    x += 8 + ((k + 1) % 3 == 0 ? 12 : 0);
  }
  return rows;
}

textfile smallfile() {
  textfile t;
  t.classes = {textfile::plainclass('l')};
  return t;
}

class OcrTextTest : public enginetest::TextDataTest {
 protected:
  void SetUp() override {
    TextDataTest::SetUp();
    ASSERT_EQ(edgefeat_init(), nullptr);
  }
  void TearDown() override {
    ocrtext_tidyup();
    TextDataTest::TearDown();
  }
  errortag init() {
    return environ_guard([] { return ocrtext_init("English"); });
  }
};

TEST_F(OcrTextTest, StartUpGivesTheTagOfTheFirstMissingOrDamagedFile) {
  EXPECT_STREQ(init(), "Xreaddat");  // no "Text" yet
  EXPECT_FALSE(ocrtext_ready());
  enginetest::writebytes(in("Learned/Text"), smallfile().build());
  std::string good = langdata();
  setlangdata("not language data\n");
  EXPECT_STREQ(init(), "Xspllinit");
  setlangdata(good);
  enginetest::writebytes(in("Langs/English/sylngram.bin"), "short");
  EXPECT_STREQ(init(), "Xspllinit");
  fs::copy_file(enginetest::committedengine() / "Langs/English/sylngram.bin", in("Langs/English/sylngram.bin"),
                fs::copy_options::overwrite_existing);
  std::string text = smallfile().build();
  enginetest::writebytes(in("Learned/Text"), text.substr(0, text.size() - 3));
  EXPECT_STREQ(init(), "Xrdocrdat");
  EXPECT_FALSE(ocrtext_ready());
  enginetest::writebytes(in("Learned/Text"), text);
  EXPECT_EQ(init(), nullptr);
  EXPECT_TRUE(ocrtext_ready());
  EXPECT_STREQ(init(), "Xnewldocr");  // the references are still loaded
  ocrtext_tidyup();
  EXPECT_FALSE(textlref_loaded());
  EXPECT_EQ(init(), nullptr);
}

TEST_F(OcrTextTest, ALineImageBecomesItsRunsByColumnThenTop) {
  lineimagefixture im({
      "#...................................#",
      "#..#................................#",
      "...#................................#",
      "#..#................................#",
  });
  ASSERT_EQ(environ_guard([&] { onebpptolineim(im.image()); }), nullptr);
  EXPECT_EQ(lineim.width, 37);
  EXPECT_EQ(lineim.height, 4);
  ASSERT_EQ(lineim.nofvsegs, 4);
  const int expect[4][3] = {{0, 0, 2}, {0, 3, 4}, {3, 1, 4}, {36, 0, 4}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(lineim.vsegs[k].column, expect[k][0]) << k;
    EXPECT_EQ(lineim.vsegs[k].top, expect[k][1]) << k;
    EXPECT_EQ(lineim.vsegs[k].bottom, expect[k][2]) << k;
  }
}

TEST_F(OcrTextTest, TheLineAverageIsAHarmonicMeanAndAnExactMatchDoesNotDivideByZero) {
  struct Case {
    std::vector<int> rel;
    int average;
  };
  const Case cases[] = {
      {{}, 300},                          // the prior letter alone: 100000 / 333
      {{300}, 300},                       // (333 + 333) / 2
      {{100, 100}, 100000 / ((333 + 2000) / 3)},
      {{0}, 100000 / ((333 + 100000) / 2)},    // an exact match counts at distance 1
      {{-40}, 100000 / ((333 + 100000) / 2)},  // better than the reference's minimum: the same
  };
  for (const Case& c : cases)
    EXPECT_EQ(ocrtext_averawdist(c.rel.data(), static_cast<int>(c.rel.size())), c.average) << c.rel.size();
}

TEST_F(OcrTextTest, LetterCostFunctionsFollowTheirTables) {
  // Reading a line leaves that line's cost multipliers behind; the tidy-up puts back the
  // starting ones this table is written for.
  ocrtext_tidyup();
  ocrtext_settextscale(20);
  EXPECT_EQ(letterwidthcost(12), 19);     // 614 of 1024: 14 / 360 of the way from 0 to 500
  EXPECT_EQ(letterwidthcost(0), 4000);
  EXPECT_EQ(letterwidthcost(100), 40000);  // beyond the table
  EXPECT_EQ(slightwidthcost(0), 400);
  EXPECT_EQ(lettergapcost(0), 0);
  EXPECT_EQ(lettergapcost(-3), 0);
  EXPECT_EQ(lettergapcost(4), 4 * 2560 / 20 + 256);
  EXPECT_EQ(lettercutcost(-5), 0);
  EXPECT_EQ(lettercutcost(300), 300);
}

TEST_F(OcrTextTest, ReadingALineGivesItsWordsAndASecondReadFreesTheFirst) {
  enginetest::writebytes(in("Learned/Text"), smallfile().build());
  ASSERT_EQ(init(), nullptr);
  lineimagefixture im(blocks(6));
  readline result{};
  ASSERT_EQ(environ_guard([&] { result = ocrtext_readimage(im.image(), ocrtext_kindplain); }), nullptr);
  ASSERT_GE(result.nofwords, 1);
  ASSERT_NE(result.words, nullptr);
  EXPECT_GT(result.aBht, 0);
  // Nothing is recognised with no references: every letter reads as a reject.
  for (int i = 0; i < result.nofwords; ++i) {
    std::string t = result.words[i].text;
    EXPECT_FALSE(t.empty());
    EXPECT_EQ(t.find_first_not_of('~'), std::string::npos) << t;
    EXPECT_LE(result.words[i].left, result.words[i].right);
    EXPECT_GE(result.words[i].top, 3);
    EXPECT_LE(result.words[i].bottom, 17);
  }
  EXPECT_EQ(result.words[0].left, 4);
  EXPECT_EQ(result.words[result.nofwords - 1].right, 4 + 5 * 8 + 12 + 5);
  readline again{};
  ASSERT_EQ(environ_guard([&] { again = ocrtext_readimage(im.image(), ocrtext_kindplain); }), nullptr);
  EXPECT_EQ(again.nofwords, result.nofwords);
  EXPECT_EQ(lineim.vsegs, nullptr);  // the runs are freed after each read
}

TEST_F(OcrTextTest, ALineWithoutInkBreaksACheckAndReadingNeedsAStart) {
  lineimagefixture im({"......", "......"});
  EXPECT_BREAKS_CHECK(ocrtext_readimage(im.image(), 0));
  enginetest::writebytes(in("Learned/Text"), smallfile().build());
  ASSERT_EQ(init(), nullptr);
  EXPECT_BREAKS_CHECK(ocrtext_readimage(im.image(), 0));
}

}  // namespace
