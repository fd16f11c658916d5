// Text finding on every committed test page whose ground truth holds text (lyrics, chord names,
// tempo and text marks): the page is read as far as the components of the page, the letter OCR is
// started with the committed learned text file and language data, and the page's text lines are
// found and read. The words are matched against the ground truth (text.lyric-words,
// text.lyric-lines, text.chord-words, text.other-words, text.characters) and no figure may drop
// below the committed baseline (tests/data/pages/BASELINE.md).
#include <gtest/gtest.h>

#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/vendrel.h"
#include "host/resources/HostResources.h"
#include "testpages/PageBaseline.h"
#include "training/GroundTruth.h"
#include "training/TextPipeline.h"

namespace fs = std::filesystem;
using namespace groundtruth;
using namespace textpipeline;

namespace {

class TextFindingPageTest : public testing::TestWithParam<fs::path> {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
    ASSERT_EQ(intmath_init(), nullptr);
    vendreltidyup();
  }
  void TearDown() override { vendreltidyup(); }
};

TEST_P(TextFindingPageTest, ReadsTheTextOfItsGroundTruth) { pagebaseline::ExpectAsBaseline(GetParam(), "text"); }

INSTANTIATE_TEST_SUITE_P(Pages, TextFindingPageTest, testing::ValuesIn(PageTruthFiles()),
                         [](const testing::TestParamInfo<fs::path>& info) { return pagebaseline::TestName(info.param); });

// The scoring itself, on made-up words: syllables joined by a lyric hyphen make one word, a found
// word is right when its text (hyphens left out) is the word's, and chord names are compared
// without the accidental after the root.
Box B(double x0, double y0, double x1, double y1) { return objectpipeline::MakeBox(x0, y0, x1, y1); }

Symbol Sym(const char* kind, const Box& box, const char* text) {
  Symbol s;
  s.kind = kind;
  s.box = box;
  s.detail = text;
  return s;
}

TEST(TextScoringTest, LyricSyllablesJoinedByHyphensAreOneWord) {
  PageTruth truth;
  truth.symbols = {Sym("LyricText", B(100, 200, 140, 220), "lan"), Sym("LyricHyphen", B(145, 210, 155, 212), ""),
                   Sym("LyricText", B(160, 200, 200, 220), "tern"), Sym("LyricText", B(240, 200, 280, 220), "burns")};
  TextRun run;
  run.lyrics.push_back(FoundLine{2, {{B(100, 200, 200, 220), "lan-tern"}, {B(240, 200, 280, 220), "bums"}}});
  const TextScore s = ScoreText(truth, run);
  EXPECT_EQ(s.lyricWords.found, 2);
  EXPECT_EQ(s.lyricWords.right, 1);
  EXPECT_EQ(s.lyricWords.expected, 2);
  EXPECT_EQ(s.lyricWords.matched, 1);
  EXPECT_EQ(s.lyricLines.found, 1);
  EXPECT_EQ(s.lyricLines.right, 1);
  EXPECT_EQ(s.lyricLines.expected, 1);
  // "lantern" all right; "bums" against "burns": b, u, s in common.
  EXPECT_EQ(s.characters.found, 11);
  EXPECT_EQ(s.characters.right, 10);
  EXPECT_EQ(s.characters.expected, 12);
  EXPECT_EQ(s.characters.matched, 10);
}

TEST(TextScoringTest, AWordMayBeFoundAsItsSyllablesButNotMergedWithTheNext) {
  PageTruth truth;  // no staves: syllables closer than 3 pixels have no hyphen between them
  truth.symbols = {Sym("LyricText", B(100, 200, 130, 220), "cry"), Sym("LyricHyphen", B(140, 210, 150, 212), ""),
                   Sym("LyricText", B(160, 200, 190, 220), "ing"), Sym("LyricText", B(230, 200, 260, 220), "wea"),
                   Sym("LyricText", B(262, 200, 280, 220), "ry"), Sym("LyricText", B(320, 200, 350, 220), "rest"),
                   Sym("LyricText", B(360, 200, 390, 220), "the")};
  TextRun run;
  run.lyrics.push_back(FoundLine{2,
                                 {{B(100, 200, 130, 220), "cry"},
                                  {B(140, 200, 150, 220), "-"},
                                  {B(160, 200, 190, 220), "ing"},
                                  {B(230, 200, 280, 220), "weary"},
                                  {B(320, 200, 390, 220), "restthe"}}});
  const TextScore s = ScoreText(truth, run);
  EXPECT_EQ(s.lyricWords.found, 4);  // the hyphen is no word
  EXPECT_EQ(s.lyricWords.right, 3);
  EXPECT_EQ(s.lyricWords.expected, 4);  // crying, weary, rest, the
  EXPECT_EQ(s.lyricWords.matched, 2);
}

TEST(TextScoringTest, ChordNamesLeaveTheAccidentalOut) {
  PageTruth truth;
  truth.symbols = {Sym("ChordName", B(100, 100, 130, 120), "B"), Sym("ChordName", B(200, 100, 240, 120), "G m 7"),
                   Sym("ChordName", B(300, 100, 330, 120), "C 7")};
  TextRun run;
  run.stavetext = {FoundLine{1, {{B(100, 100, 130, 120), "Bb"}}}, FoundLine{1, {{B(200, 100, 240, 120), "Gm7"}}},
                   FoundLine{1, {{B(300, 100, 330, 120), "C"}}}, FoundLine{1, {{B(600, 100, 630, 120), "F"}}}};
  const TextScore s = ScoreText(truth, run);
  EXPECT_EQ(s.chordWords.found, 4);
  EXPECT_EQ(s.chordWords.right, 2);
  EXPECT_EQ(s.chordWords.expected, 3);
  EXPECT_EQ(s.chordWords.matched, 2);
}

}  // namespace
