// Text-line finding: the baseline maxima of the row histogram and the long-line candidates, the
// conversion of a read line into the text tables, the chord-line split, the tests on a read line
// against the staves, the short lines of the page's components, and the driver's guards. The
// page's stave spacing is 20 pixels and the page is not skewed.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "Code/Vendrel/concmpts.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findstav.h"
#include "Code/Vendrel/findtext.h"
#include "Code/Vendrel/findtextfind.h"
#include "Code/Vendrel/ocrtext.h"
#include "Code/Vendrel/stavequery.h"
#include "Code/Vendrel/textshort.h"
#include "engine/EngineTest.h"
#include "engine/TextDataTest.h"

namespace {

using enginetest::addflatmodel;

class TextFindTest : public enginetest::TextDataTest {
 protected:
  void SetUp() override {
    TextDataTest::SetUp();
    findscal_setdominant(20 * 1024);
    findskew_updateskew(0);
    ASSERT_EQ(initspelling(), nullptr);
  }
  void TearDown() override {
    findtext_tidyup();
    findstav_tidyup();
    concmpts_tidyup();
    onebpp_tidyup();
    TextDataTest::TearDown();
  }
  // A blank page of 400 x 600 with two five-line staves, top lines at rows 100 and 300.
  void pagewithstaves() {
    enginetest::bitmap b(400, 600);
    b.fill(10, 10, 12, 12);  // a page needs some ink
    ASSERT_EQ(enginetest::setuppage(b), nullptr);
    addflatmodel(100 * 1024, 20 * 1024, 5, 20, 380);
    addflatmodel(300 * 1024, 20 * 1024, 5, 20, 380);
  }
};

readword word(const char* text, int left, int right, int baseline, int cost = 500) {
  readword w{};
  std::strncpy(w.text, text, sizeof w.text - 1);
  w.left = left;
  w.right = right;
  w.top = baseline - 14;
  w.bottom = baseline + 1;
  w.baseline = baseline;
  w.cost = cost;
  return w;
}

TEST_F(TextFindTest, MaximaStandAboveTheirNeighboursWithin125Percent) {
  // 125% of 20 is 25 rows either side.
  std::vector<int> profile(100, 0);
  profile[30] = 50;
  profile[50] = 49;  // within 25 rows after 30 and smaller: not a maximum
  profile[80] = 5;  // a plateau: the later of two equal values stays
  profile[81] = 5;
  std::vector<int> maxima = findtext_profilemaxima(profile);
  std::vector<int> expect(100, 0);
  expect[30] = 50;
  expect[81] = 5;
  // Zero rows with nothing larger within reach stay too, as zeros.
  EXPECT_EQ(maxima, expect);
}

TEST_F(TextFindTest, MaximaNeedBaselineEvidenceAndAHeightToBeCandidates) {
  std::vector<int> maxima(100, 0);
  maxima[20] = 14;  // 25% + 8 = 13: the least candidate
  maxima[40] = 13;
  maxima[60] = 50;
  maxima[80] = 50;
  maxima[0] = 50;   // first and last rows are never candidates
  maxima[99] = 50;
  std::vector<int> evidence(100, 0);
  evidence[20 + 15] = 666;  // within 75% (15 rows)
  evidence[40] = 700;
  evidence[60 - 16] = 700;  // too far
  evidence[80] = 665;       // not more than 665
  evidence[0] = 700;
  evidence[99] = 700;
  findtext_dropunsupportedmaxima(maxima, evidence);
  EXPECT_EQ(maxima[60], 0);
  EXPECT_EQ(maxima[80], 0);
  EXPECT_EQ(findtext_longlinecandidates(maxima), (std::vector<int>{20}));
}

TEST_F(TextFindTest, AReadLineBecomesATextLineInTableForm) {
  readword w[3] = {word("F\x87m", 0, 30, 20, 1000), word("--", 40, 50, 21, 1000), word("ab", 60, 90, 22, 1000)};
  w[1].stylecosts[2] = -300;  // italic is cheapest: 100 - 300 against 0 for the upright style
  const findtext_readview r{200, 50, 15, 3, w};
  textline line{};
  ASSERT_EQ(environ_guard([&] { line = readlinetotextline(r, 2); }), nullptr);
  EXPECT_EQ(line.botlft[0], 220);
  EXPECT_EQ(line.botlft[1], 50);
  EXPECT_EQ(line.botrgt[0], 222);
  EXPECT_EQ(line.botrgt[1], 140);
  EXPECT_EQ(line.height, 15);
  EXPECT_EQ(line.style, 2);
  EXPECT_EQ(line.type, 2u);
  ASSERT_EQ(line.nofwords, 3);
  EXPECT_STREQ(line.words[0].text, "F#m");
  EXPECT_EQ(line.words[0].cost, 812);   // 1000 x 2^-0.3: F and m, not the sign
  EXPECT_EQ(line.words[1].cost, 2000);  // no letters or digits: doubled
  EXPECT_EQ(line.words[2].box[0], 110);
  EXPECT_EQ(line.words[2].box[1], 208);
  EXPECT_EQ(line.words[2].box[2], 140);
  EXPECT_EQ(line.words[2].box[3], 223);
  findtext_freeline(&line);
}

TEST_F(TextFindTest, AChordLineSplitsIntoOneLinePerChordOnItsBaseline) {
  readword w[5] = {word("C", 0, 20, 10), word("Am", 40, 60, 10), word("F", 80, 100, 10), word("G7", 120, 140, 10),
                   word("C", 180, 200, 10)};
  const findtext_readview r{0, 0, 15, 5, w};
  textline chord{};
  ASSERT_EQ(environ_guard([&] { chord = readlinetotextline(r, 1); }), nullptr);
  // A sloping baseline: row 100 at column 0, 120 at column 200.
  chord.botlft[0] = 100;
  chord.botrgt[0] = 120;
  findtext_reservestavetextlines(3);
  ASSERT_EQ(environ_guard([&] { findtext_splitchordline(chord); }), nullptr);
  findtext_freeline(&chord);
  ASSERT_EQ(findtext_nofstavetextlines(), 3);  // the table's room
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(findtext_stavetextlinetype(i), 1);
    EXPECT_EQ(findtext_stavetextlinenwords(i), 1);
  }
  EXPECT_STREQ(findtext_stavetextwordtext(findtext_wordindex(1, 0)), "Am");
  EXPECT_EQ(findtext_stavetextlinebotlft(1).p1, 104);  // 100 + 20 x 40 / 200
  EXPECT_EQ(findtext_stavetextlinebotlft(1).p2, 40);
  EXPECT_EQ(findtext_stavetextlinebotrgt(1).p1, 106);
  EXPECT_EQ(findtext_stavetextlinebotrgt(1).p2, 60);
}

TEST_F(TextFindTest, AllLyricLinesEndWithTheSameHeight) {
  readword w[3] = {word("a", 0, 10, 10), word("b", 20, 30, 10), word("c", 40, 50, 10)};
  for (auto [height, n] : {std::pair{20, 3}, std::pair{27, 1}}) {
    textline line{};
    ASSERT_EQ(environ_guard([&] { line = readlinetotextline(findtext_readview{0, 0, height, n, w}, 2); }), nullptr);
    findtext_addlyricline(line);
  }
  findtext_evenlyricheights();
  // (3 x 20 + 27) / 4 = 21.75
  EXPECT_EQ(findtext_lyriclinepointsize(0), 22 * 1741);
  EXPECT_EQ(findtext_lyriclinepointsize(1), 22 * 1741);
}

TEST_F(TextFindTest, LinesAreTestedAgainstTheStaves) {
  ASSERT_NO_FATAL_FAILURE(pagewithstaves());
  // The first stave's lines lie at rows 100 to 180, the second's at 300 to 380.
  readword lyric[3] = {word("Glo-", 30, 70, 0), word("ry", 80, 110, 0), word("King", 120, 170, 0)};
  auto read = [&](int baseline, int aBht) { return findtext_readview{baseline, 0, aBht, 3, lyric}; };
  auto test = [&](const findtext_readview& r, bool (*looks)(const findtext_readview&, const textline&)) {
    textline line{};
    bool result = false;
    EXPECT_EQ(environ_guard([&] {
                line = readlinetotextline(r, 2);
                result = looks(r, line);
              }),
              nullptr);
    findtext_freeline(&line);
    return result;
  };
  EXPECT_TRUE(test(read(220, 20), findtext_lookslikelyricline));
  EXPECT_FALSE(test(read(195, 20), findtext_lookslikelyricline));  // letters reach above row 180
  EXPECT_FALSE(test(read(305, 20), findtext_lookslikelyricline));  // the baseline lies below row 300
  // Below the last stave: refused while the page has no lyric line yet.
  EXPECT_FALSE(test(read(420, 20), findtext_lookslikelyricline));
  readword one = word("x", 0, 10, 0);
  textline first{};
  ASSERT_EQ(environ_guard([&] { first = readlinetotextline(findtext_readview{220, 0, 20, 1, &one}, 2); }), nullptr);
  findtext_addlyricline(first);
  EXPECT_TRUE(test(read(420, 20), findtext_lookslikelyricline));
  // Three words but only two chord symbols.
  readword chords[3] = {word("C", 30, 50, 0), word("Am7", 80, 110, 0), word("xy", 120, 170, 0)};
  EXPECT_FALSE(test(findtext_readview{220, 0, 20, 3, chords}, findtext_lookslikechordline));
  std::strcpy(chords[2].text, "G\x87");
  EXPECT_TRUE(test(findtext_readview{220, 0, 20, 3, chords}, findtext_lookslikechordline));
  EXPECT_FALSE(test(findtext_readview{195, 0, 20, 3, chords}, findtext_lookslikechordline));
}

TEST_F(TextFindTest, ThePageComponentsClusterIntoShortLines) {
  enginetest::bitmap b(200, 80);
  for (int c : {20, 30, 40, 120}) b.fill(30, c, 44, c + 3);
  ASSERT_EQ(enginetest::setuppage(b), nullptr);
  ASSERT_EQ(environ_guard([] {
              concmpts_init();
              concmpts_findall(1000, 1000, 2000);
            }),
            nullptr);
  ASSERT_EQ(concmpts_nofshapes(), 4);
  EXPECT_BREAKS_CHECK(mergeshapesintoshortlines(3));  // not the page's count
  concmptshapeused.assign(4, 0);
  ASSERT_EQ(environ_guard([] { mergeshapesintoshortlines(4); }), nullptr);
  ASSERT_EQ(shortlinecclists.size(), 2u);
  EXPECT_EQ(shortlinecclists[0].size(), 3u);
  EXPECT_EQ(shortlinecclists[1].size(), 1u);
  // A component a long line took is no one's.
  concmptshapeused[1] = 1;
  ASSERT_EQ(environ_guard([] { mergeshapesintoshortlines(4); }), nullptr);
  std::size_t members = 0;
  for (const auto& l : shortlinecclists) members += l.size();
  EXPECT_EQ(members, 3u);
}

TEST_F(TextFindTest, TheDriverReadsNothingWhenAskedForNothingAndRunsOncePerPage) {
  ASSERT_EQ(environ_guard([] { findtext_find(false, false); }), nullptr);
  EXPECT_EQ(findtext_noflyriclines(), 0);
  EXPECT_EQ(findtext_nofstavetextlines(), 0);
  readword one = word("x", 0, 10, 0);
  textline left{};
  ASSERT_EQ(environ_guard([&] { left = readlinetotextline(findtext_readview{0, 0, 20, 1, &one}, 0); }), nullptr);
  findtext_addstavetextline(left);
  EXPECT_BREAKS_CHECK(findtext_find(true, true));
}

}  // namespace
