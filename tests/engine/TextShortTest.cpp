// Short text lines: which component boxes look like text or like lyric extenders, and how text
// components are clustered into lines. The page's stave spacing is 20 pixels throughout.
#include <gtest/gtest.h>

#include <vector>

#include <cstring>
#include <filesystem>

#include "Code/Vendrel/concmpts.h"
#include "Code/Vendrel/edgefeat.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/ocrtext.h"
#include "Code/Vendrel/textshort.h"
#include "engine/EngineTest.h"
#include "engine/TextDataTest.h"

namespace {

class TextShortTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    findscal_setdominant(20 * 1024);
  }
};

geombox box(int left, int top, int width, int height) { return geombox{left, top, left + width, top + height}; }

TEST_F(TextShortTest, TextLikeBoxesHaveLetterSizes) {
  struct Case {
    int w, h;
    bool text;
  };
  const Case cases[] = {
      {10, 14, true},  {3, 14, true},   {2, 14, false},  // 15% of 20 is 3
      {119, 60, true}, {120, 60, false},                  // width under 600%
      {10, 79, true},  {10, 80, false},                   // height under 400%
      {40, 10, true},  {41, 10, false},                   // w <= 3h + 50%
  };
  for (const Case& c : cases) EXPECT_EQ(bboxlooksliketext(box(0, 0, c.w, c.h)), c.text) << c.w << "x" << c.h;
}

TEST_F(TextShortTest, ExtendersAreLongAndFlat) {
  EXPECT_TRUE(componentisextender(box(0, 0, 40, 2)));
  EXPECT_TRUE(componentisextender(box(0, 0, 40, 7)));    // 20 x (7 - 5) = 40
  EXPECT_FALSE(componentisextender(box(0, 0, 40, 8)));   // 60 > 40
  EXPECT_FALSE(componentisextender(box(0, 0, 39, 2)));   // under 2 spacings
}

TEST_F(TextShortTest, NeighbourScoresCountMisalignmentAndGap) {
  // Two words of equal height on one baseline: 1.5 spacings apart score 768, 2 spacings 1024.
  EXPECT_EQ(shortlineclusterscore(box(0, 100, 50, 20), box(80, 100, 40, 20)), 768);
  EXPECT_EQ(shortlineclusterscore(box(0, 100, 50, 20), box(90, 100, 40, 20)), 1024);
  // Half overlapping heights, touching: 1024 x (20 + 20 - 20) / 40.
  EXPECT_EQ(shortlineclusterscore(box(0, 100, 50, 20), box(50, 110, 40, 20)), 512);
  EXPECT_EQ(shortlineclusterscore(box(80, 100, 50, 20), box(0, 100, 40, 20)), 1025);   // left of it
  EXPECT_EQ(shortlineclusterscore(box(0, 100, 50, 20), box(60, 120, 40, 20)), 1025);   // no overlap
  EXPECT_EQ(shortlineclusterscore(box(0, 100, 50, 70), box(60, 161, 40, 20)), 1025);   // union 81 high
}

readword word(const char* text, int baseline) {
  readword w{};
  std::strncpy(w.text, text, sizeof w.text - 1);
  w.baseline = baseline;
  return w;
}

TEST_F(TextShortTest, ComponentsClusterIntoLinesWhileTheyScoreUnder1024) {
  const std::vector<geombox> boxes = {
      box(0, 100, 10, 14),   box(12, 100, 10, 14), box(50, 100, 10, 14),  // "abc" word, then a gap of 28
      box(100, 100, 10, 14),                                               // 40 after: a line of its own
      box(0, 300, 10, 14),   box(14, 300, 2, 2),                           // a speck: not text-like
      box(200, 100, 10, 90),                                               // taller than 4 spacings
  };
  std::vector<std::vector<int>> lines = textshort_clusterboxes(boxes, {});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(lines[1], (std::vector<int>{3}));
  EXPECT_EQ(lines[2], (std::vector<int>{4}));
  // Components taken by long lines are left out.
  std::vector<unsigned char> used(boxes.size(), 0);
  used[1] = 1;  // without it, 0 and 2 lie 2 spacings apart: no longer one line
  lines = textshort_clusterboxes(boxes, used);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], (std::vector<int>{0}));
  EXPECT_EQ(lines[1], (std::vector<int>{2}));
}

// Reading a list of page components: the letter OCR with the committed references.
class ShapeListReadTest : public enginetest::TextDataTest {
 protected:
  void SetUp() override {
    TextDataTest::SetUp();
    findscal_setdominant(20 * 1024);
    ASSERT_EQ(edgefeat_init(), nullptr);
    std::filesystem::copy_file(enginetest::committedengine() / "Learned/Text", in("Learned/Text"));
    ASSERT_EQ(environ_guard([] { return ocrtext_init("English"); }), nullptr);
  }
  void TearDown() override {
    ocrtext_tidyup();
    concmpts_tidyup();
    onebpp_tidyup();
    TextDataTest::TearDown();
  }
  // The page's components, found on a 200 x 80 page with the given boxes filled.
  void page(const std::vector<geombox>& boxes) {
    enginetest::bitmap b(200, 80);
    for (const geombox& x : boxes) b.fill(x.top, x.left, x.bottom, x.right);
    ASSERT_EQ(enginetest::setuppage(b), nullptr);
    ASSERT_EQ(environ_guard([] {
                concmpts_init();
                concmpts_findall(1000, 1000, 2000);
              }),
              nullptr);
  }
};

TEST_F(ShapeListReadTest, ComponentsAreDrawnAndReadWithTheUnionBoxAsOffset) {
  page({box(20, 30, 3, 14), box(30, 30, 3, 14), box(40, 30, 3, 14)});
  ASSERT_EQ(concmpts_nofshapes(), 3);
  const int all[] = {0, 1, 2};
  readline r{};
  ASSERT_EQ(environ_guard([&] { r = makeandreadshapelist(all, 3, 3); }), nullptr);
  EXPECT_EQ(r.rowoffset, 30);
  EXPECT_EQ(r.coloffset, 20);
  ASSERT_GE(r.nofwords, 1);
  EXPECT_EQ(r.words[0].left, 0);
  EXPECT_EQ(r.words[0].top, 0);
}

TEST_F(ShapeListReadTest, ShortLinesThatAreNotTextLinesAreNotRead) {
  // 10 rows high: under 70% of the spacing.
  page({box(20, 30, 3, 10), box(30, 30, 3, 10)});
  std::vector<std::vector<int>> lines = {{0, 1}};
  std::vector<shortreadline> read;
  ASSERT_EQ(environ_guard([&] { read = readshortlines(&lines, 1); }), nullptr);
  EXPECT_TRUE(read.empty());
}

TEST_F(ShapeListReadTest, ALineOfMostlyExtendersIsNotRead) {
  // One letter and two extenders (45 wide, 2 high): one drawn of three is under half.
  page({box(20, 30, 3, 14), box(30, 42, 45, 2), box(80, 42, 45, 2)});
  ASSERT_EQ(concmpts_nofshapes(), 3);
  const int all[] = {0, 1, 2};
  readline r{};
  ASSERT_EQ(environ_guard([&] { r = makeandreadshapelist(all, 3, 0); }), nullptr);
  EXPECT_EQ(r.nofwords, 0);
  EXPECT_EQ(r.words, nullptr);
  // Two of them: one drawn is half, and the line is read.
  const int two[] = {0, 1};
  ASSERT_EQ(environ_guard([&] { r = makeandreadshapelist(two, 2, 0); }), nullptr);
  EXPECT_GE(r.nofwords, 1);
}

TEST_F(ShapeListReadTest, BaselineEvidenceFavoursWordsOfLettersAtTheUsualHeight) {
  // The language data (loaded with the OCR) tells letters from other characters.
  std::vector<int> scores(100, 0);
  std::vector<shortreadline> lines = {
      {40, 0, 25, {word("the", 10), word("cat", 12)}},  // 125%: weight 100; a = 2 x 6 - 6 + 2 = 8
      {0, 0, 50, {word("dog", 5)}},                      // twice the usual height: weight below 0
      {0, 0, 25, {word("12", 7)}},                       // no letters: a = 0
      {95, 0, 25, {word("far", 10)}},                    // past the end of the rows
  };
  makeverttextabotscores(lines, scores.data(), 100);
  std::vector<int> expect(100, 0);
  expect[50] = 400;  // 8 x 100 x 3 / 6
  expect[52] = 400;
  EXPECT_EQ(scores, expect);
}

}  // namespace
