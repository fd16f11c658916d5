// Text lines and word spaces on text blocks made here: clustering, line measures, italics and word
// gaps on drawn strokes, dotted lines, lyric lines, fonts and styles.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "reading/TextLines.h"
#include "records/PageRecord.h"
#include "records/ReadingSession.h"
#include "support/Raster1.h"

namespace {

using raster::Raster1;

TRECT Box(int left, int right, int top, int bottom, uint8_t code = 0, uint8_t breaks = 0) {
  return TRECT{left, int16_t(right), int16_t(top), int16_t(bottom), code, breaks};
}

TLINEDATA Line(int endBlock, int lineHeight) {
  TLINEDATA L{};
  L.endBlock = int16_t(endBlock);
  L.lineHeight = int16_t(lineHeight);
  return L;
}

class TextLinesTest : public testing::Test {
 protected:
  void SetUp() override { readScan.scannedDpi = 300; }
  void TearDown() override {
    readScan.scannedDpi = 0;
    readScan.imageInfo = sprite_info{};
    readSession = StartingReadingSession();
  }
};

TEST(CommonAveragePro, ClustersInTurnWithTheirMeansRoundedHalfUp) {
  struct Case {
    std::vector<int> values;
    int tolerance, maxClusters, minMembers;
    std::vector<int> want;
    std::vector<int> left;  // the values afterwards
  };
  const std::vector<Case> cases = {
      {{10, 11, 12, 30, 31, 50}, 2, 3, 2, {11, 31}, {-1, -1, -1, -1, -1, 50}},
      {{10, 11, 12, 30, 31, 50}, 2, 1, 2, {11}, {-1, -1, -1, 30, 31, 50}},
      {{1, 2}, 1, 2, 1, {2}, {-1, -1}},              // 1.5 rounds up
      {{5, 20, 6, 21, 22}, 1, 2, 3, {21}, {5, -1, 6, -1, -1}},
      {{4, 8}, 1, 2, 3, {}, {4, 8}},                 // no cluster of three
      {{7, 9, 20, 22}, 2, 1, 1, {8}, {-1, -1, 20, 22}},  // the first of equal counts wins
  };
  for (const Case& c : cases) {
    std::vector<int> v = c.values;
    int out[4] = {};
    const int n = CommonAveragePro(v.data(), int(v.size()), c.tolerance, out, c.maxClusters, c.minMembers);
    EXPECT_EQ(std::vector<int>(out, out + n), c.want);
    EXPECT_EQ(v, c.left);
  }
}

// Six boxes of a line of height 30 at 300 dpi (tol 4): three with their tops at `highTop`, three
// at `lowTop`, their bottoms at `bottoms[k]`.
TEST_F(TextLinesTest, LineMeasuresFromTopsAndBottoms) {
  struct Case {
    const char* name;
    int lowTop;
    std::vector<int> bottoms;
    int topY, midY, baseY, descY;
  };
  const std::vector<Case> cases = {
      {"TopsTwentyApart", 120, {135, 135, 135, 135, 135, 135}, 100, -1, 135, -1},
      {"TopsTenApart", 110, {135, 135, 135, 135, 135, 135}, 100, 110, 135, -1},
      {"TopsThreeApart", 103, {135, 135, 135, 135, 135, 135}, 102, 102, 135, -1},  // one cluster
      {"DescenderLine", 110, {130, 138, 130, 138, 130, 138}, 100, 110, 130, 138},
      {"BottomsTooCloseForADescender", 110, {140, 145, 140, 145, 140, 145}, 100, 110, 140, -1},
      {"BottomsFarApart", 110, {130, 150, 130, 150, 130, 150}, 100, 110, 150, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TRECT> boxes;
    for (int k = 0; k < 6; ++k) boxes.push_back(Box(10 * k, 10 * k + 8, k % 2 == 0 ? 100 : c.lowTop, c.bottoms[k]));
    TLINEDATA L = Line(6, 30);
    GetLineData(boxes.data(), &L, 1);
    EXPECT_EQ(L.topY, c.topY);
    EXPECT_EQ(L.midY, c.midY);
    EXPECT_EQ(L.baseY, c.baseY);
    EXPECT_EQ(L.descY, c.descY);
    const int xh = c.baseY - c.topY;
    EXPECT_EQ(L.ascent, xh * 46 / 34);
    EXPECT_EQ(L.descent, xh * 10 / 34);
    EXPECT_EQ(L.lineTolerance, xh / 6);
    // Shorter than an inch: no slope, the origin at x 0.
    EXPECT_EQ(L.originX, 0);
    const double slope = L.slope;  // packed record: copied, a reference would be misaligned
    EXPECT_EQ(slope, 0.0);
    EXPECT_EQ(L.originBaseY, c.baseY);
    EXPECT_EQ(L.originTopY, c.topY);
  }
}

TEST_F(TextLinesTest, ALineOfFewTallBoxesTakesItsOriginFromItsBoxes) {
  // Only one box is taller than a third of the line: no base line, no top line.
  const std::vector<TRECT> boxes = {Box(0, 8, 100, 130), Box(10, 18, 120, 128), Box(20, 28, 121, 129)};
  TLINEDATA L = Line(3, 30);
  GetLineData(boxes.data(), &L, 1);
  EXPECT_EQ(L.baseY, -1);
  EXPECT_EQ(L.topY, -1);
  EXPECT_EQ(L.ascent, -1);
  EXPECT_EQ(L.lineTolerance, 30 / 8);
  EXPECT_EQ(L.originBaseY, 130);
  EXPECT_EQ(L.originTopY, 100);
}

TEST_F(TextLinesTest, ALineWiderThanAnInchFollowsItsBaseLineAndSlopes) {
  // Eleven boxes 40 pixels apart whose bottoms fall one row every 100 pixels; a second line
  // after it keeps its own boxes.
  std::vector<TRECT> boxes;
  for (int k = 0; k < 11; ++k) boxes.push_back(Box(40 * k, 40 * k + 20, 100 + 4 * k / 10, 130 + 40 * k / 100));
  boxes.push_back(Box(0, 10, 300, 330));
  TLINEDATA lines[2] = {Line(11, 30), Line(12, 30)};
  GetLineData(boxes.data(), lines, 2);
  const TLINEDATA& L = lines[0];
  EXPECT_EQ(L.originX, 0);
  EXPECT_EQ(L.originBaseY, 130);
  EXPECT_EQ(L.baseY, 130);
  const double slope = L.slope, secondSlope = lines[1].slope;  // packed record: copied
  EXPECT_DOUBLE_EQ(slope, 4.0 / 420.0);
  EXPECT_EQ(lines[1].originX, 0);
  EXPECT_EQ(secondSlope, 0.0);
}

TEST_F(TextLinesTest, TheDrsFormMeasuresBlocksAlike) {
  std::vector<FULLTEXTBLOCK> blocks;
  for (int k = 0; k < 6; ++k)
    blocks.push_back(FULLTEXTBLOCK{int16_t(10 * k), int16_t(10 * k + 8), int16_t(k % 2 ? 110 : 100), 135, 0, 0, 0, 0});
  TLINEDATA L = Line(6, 30);
  GetLineData_DRS(blocks.data(), &L, 1);
  EXPECT_EQ(L.topY, 100);
  EXPECT_EQ(L.midY, 110);
  EXPECT_EQ(L.baseY, 135);
}

// Word gaps on a line of boxes 10 wide at 300 dpi (x-height 30, line height 30), slant not asked.
TEST_F(TextLinesTest, WordGapsAndWordMarks) {
  struct Case {
    const char* name;
    std::vector<int> gaps;       // between consecutive boxes
    std::vector<uint8_t> breaks; // breakFlags per box (missing: 0)
    int wordGap;
    std::vector<int> splitAfter;  // boxes that end a word
    std::vector<int> wide;        // boxes after a wide space
  };
  const std::vector<Case> cases = {
      {"OneWideGap", {3, 3, 3, 20, 3, 3, 3}, {}, 10, {3}, {4}},
      {"ANarrowerWordGap", {3, 3, 3, 15, 3, 3, 3}, {}, 7, {3}, {}},
      {"NoWordGap", {3, 3, 3, 3, 3, 3, 3}, {}, kNoWordSplit, {}, {}},
      {"TheWideGapMayNotBreak", {3, 3, 3, 20, 3, 3, 3}, {0, 0, 0, kNoBreakAfter}, kNoWordSplit, {}, {}},
      {"OneGap", {10}, {}, 5, {0}, {}},
      {"TwoGaps", {2, 12}, {}, 6, {1}, {}},
      {"ThirtyBoxes", std::vector<int>(29, 3), {}, kNoWordSplit, {21}, {}},
      {"OneBox", {}, {}, kNoWordSplit, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TRECT> boxes;
    int x = 0;
    for (size_t k = 0; k <= c.gaps.size(); ++k) {
      boxes.push_back(Box(x, x + 10, 100, 130, 0, k < c.breaks.size() ? c.breaks[k] : 0));
      if (k < c.gaps.size()) x += 10 + c.gaps[k];
    }
    std::vector<FULLTEXTBLOCK> blocks(boxes.size());
    TLINEDATA L = Line(int(boxes.size()), 30);
    L.topY = 100;
    L.baseY = 130;
    L.descY = -1;
    L.originBaseY = 130;
    L.originTopY = 100;
    L.lineFlags = 0x3f;
    Raster1 page(1200, 200);
    page.install();
    FindWordSpaces(reinterpret_cast<const uint8_t*>(page.data()), page.widthWordsMinus1(), boxes.data(),
                   blocks.data(), &L, 1, false, true);
    EXPECT_EQ(L.wordGap, c.wordGap);
    const double slant = L.slant;  // packed record: copied
    EXPECT_EQ(slant, 3.5);
    EXPECT_EQ(L.lineFlags, 0);
    std::vector<int> ends, starts, wide;
    for (int k = 0; k < int(blocks.size()); ++k) {
      if (blocks[k].blockFlags & kBlockWordEnd) ends.push_back(k);
      if (blocks[k].blockFlags & kBlockWordStart) starts.push_back(k - 1);
      if (blocks[k].blockFlags & kBlockWideSpace) wide.push_back(k);
    }
    EXPECT_EQ(ends, c.splitAfter);
    EXPECT_EQ(starts, c.splitAfter);
    EXPECT_EQ(wide, c.wide);
  }
}

// Strokes drawn on a page at 200 dpi (steps of 2 rows and 1 column): upright letters, letters
// leaning right at one column in 3.5 rows, and a solid bar.
TEST_F(TextLinesTest, SlantedStrokesMakeAnItalicLineAndUprightOnesAnUprightLine) {
  readScan.scannedDpi = 200;
  struct Case {
    const char* name;
    bool lean;
    int boxes;
    uint16_t flags;
  };
  for (const Case& c : {Case{"Upright", false, 6, kLineUpright}, Case{"Italic", true, 6, kLineItalic},
                        Case{"ShortItalic", true, 5, 0}}) {
    SCOPED_TRACE(c.name);
    Raster1 page(400, 200);
    page.install();
    std::vector<TRECT> boxes;
    for (int k = 0; k < c.boxes; ++k) {
      const int x0 = 20 + 30 * k;
      for (int y = 100; y <= 130; ++y) {
        const int x = x0 + (c.lean ? int((130 - y) / 3.5) : 0);
        page.fill(x, y, x + 1, y);
      }
      boxes.push_back(Box(x0, x0 + 10, 100, 130));
    }
    std::vector<FULLTEXTBLOCK> blocks(boxes.size());
    TLINEDATA L = Line(int(boxes.size()), 30);
    L.topY = 100;
    L.baseY = 130;
    L.descY = -1;
    L.originBaseY = 130;
    L.originTopY = 100;
    FindWordSpaces(reinterpret_cast<const uint8_t*>(page.data()), page.widthWordsMinus1(), boxes.data(),
                   blocks.data(), &L, 1, true, false);
    EXPECT_EQ(L.lineFlags & (kLineItalic | kLineUpright), c.flags);
    const double slant = L.slant;  // packed record: copied
    EXPECT_EQ(slant, 3.5);
    for (const FULLTEXTBLOCK& b : blocks) EXPECT_EQ(b.blockFlags & kBlockSolid, 0);
  }

  // A bar of ink: towards its right end the slanted directions leave it while the upright one
  // stays, and those upright strokes side by side reach half the x-height (10): a solid block.
  // A single stroke after a clean column is not.
  Raster1 page(400, 200);
  page.install();
  page.fill(20, 100, 60, 130);
  page.fill(80, 100, 81, 130);
  std::vector<TRECT> boxes = {Box(20, 60, 100, 130), Box(76, 90, 100, 130)};
  std::vector<FULLTEXTBLOCK> blocks(2);
  TLINEDATA L = Line(2, 30);
  L.topY = 100;
  L.baseY = 110;
  L.descY = -1;
  L.originBaseY = 130;
  L.originTopY = 100;
  FindWordSpaces(reinterpret_cast<const uint8_t*>(page.data()), page.widthWordsMinus1(), boxes.data(), blocks.data(),
                 &L, 1, true, false);
  EXPECT_NE(blocks[0].blockFlags & kBlockSolid, 0);
  EXPECT_EQ(blocks[1].blockFlags & kBlockSolid, 0);
}

TEST_F(TextLinesTest, DottedLinesAreRemovedBesideTheirStartingDot) {
  struct Case {
    const char* name;
    std::vector<int> dotLefts;  // dots 6 x 6 at y 100, in array order, then one letter
    int left;                   // boxes left
    std::vector<int> kept;      // lefts of the kept boxes
  };
  const std::vector<Case> cases = {
      {"FiveInARow", {10, 30, 50, 70, 90}, 3, {10, 500}},
      {"StartingInTheMiddle", {50, 10, 30, 70, 90}, 3, {50, 500}},
      {"FourInARow", {10, 30, 50, 70}, 6, {10, 30, 50, 70, 500}},
      {"AGapOfAFifthInch", {10, 30, 50, 70, 136}, 7, {10, 30, 50, 70, 136, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TRECT> boxes = {Box(200, 240, 80, 120)};  // a letter first: not a dot
    for (int x : c.dotLefts) boxes.push_back(Box(x, x + 6, 100, 106, 30));
    boxes.push_back(Box(500, 506, 100, 106, 29));  // dot-sized, but not a possible dot
    int count = int(boxes.size());
    RemoveDottedLines(boxes.data(), &count);
    EXPECT_EQ(count, c.left);
    std::vector<int> kept;
    for (int k = 1; k < count; ++k) kept.push_back(boxes[k].left);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(boxes[0].left, 200);
  }
}

TEST_F(TextLinesTest, LyricLinesLieUnderAStaveInThreesOfLikeHeight) {
  stave staves[1]{};
  staves[0].left = 0;
  staves[0].right = 1000;
  staves[0].top = 100;
  staves[0].bottom = 200;
  struct Case {
    const char* name;
    bool lyricsOn;
    std::vector<std::array<int, 4>> lines;  // left, right, originTopY, originBaseY
    std::vector<int> lyric;
  };
  const std::vector<Case> cases = {
      {"Three", true, {{10, 100, 220, 240}, {200, 300, 222, 242}, {400, 500, 219, 241}}, {0, 1, 2}},
      {"Two", true, {{10, 100, 220, 240}, {200, 300, 222, 242}}, {}},
      {"SwitchedOff", false, {{10, 100, 220, 240}, {200, 300, 222, 242}, {400, 500, 219, 241}}, {}},
      {"OneTooTall", true, {{10, 100, 220, 240}, {200, 300, 222, 242}, {400, 500, 200, 241}, {600, 700, 221, 240}},
       {0, 1, 3}},
      {"TooFarBelow", true, {{10, 100, 360, 380}, {200, 300, 362, 382}, {400, 500, 359, 381}}, {}},
      {"OutsideTheStave", true, {{10, 100, 220, 240}, {200, 300, 222, 242}, {900, 1100, 219, 241}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    readSession.ReadTextType[12] = c.lyricsOn ? 1 : 0;
    std::vector<TRECT> boxes;
    std::vector<FULLTEXTBLOCK> blocks;
    std::vector<TLINEDATA> lines;
    for (const auto& l : c.lines) {
      boxes.push_back(Box(l[0], l[0] + 10, l[2], l[3]));
      boxes.push_back(Box(l[1] - 10, l[1], l[2], l[3]));
      blocks.push_back(FULLTEXTBLOCK{int16_t(l[0]), int16_t(l[0] + 10), int16_t(l[2]), int16_t(l[3]), 0, 0, 0, 0});
      blocks.push_back(FULLTEXTBLOCK{int16_t(l[1] - 10), int16_t(l[1]), int16_t(l[2]), int16_t(l[3]), 0, 0, 0, 0});
      TLINEDATA L = Line(int(boxes.size()), 20);
      L.originTopY = int16_t(l[2]);
      L.originBaseY = int16_t(l[3]);
      L.lineFlags = kLineLyric | kLineItalic;
      lines.push_back(L);
    }
    for (int form = 0; form < 2; ++form) {
      if (form == 0)
        SetLyricBlocks(boxes.data(), lines.data(), int(lines.size()), staves, 1);
      else
        SetLyricBlocks_DRS(blocks.data(), lines.data(), int(lines.size()), staves, 1);
      std::vector<int> lyric;
      for (int i = 0; i < int(lines.size()); ++i) {
        if (lines[i].lineFlags & kLineLyric) lyric.push_back(i);
        EXPECT_NE(lines[i].lineFlags & kLineItalic, 0);
      }
      EXPECT_EQ(lyric, c.lyric) << form;
    }
  }
}

FULLTEXTBLOCK Block(int font, uint16_t flags, int weight = 1) {
  FULLTEXTBLOCK b{};
  b.fontNumber = uint8_t(font);
  b.blockFlags = flags;
  b.weight = int16_t(weight);
  return b;
}

TEST(TextFonts, GetFontNewCountsTheValidBlocksThatAreNotSolid) {
  struct Case {
    const char* name;
    std::vector<FULLTEXTBLOCK> blocks;
    int first, count, want;
  };
  const uint16_t V = kBlockValid;
  const std::vector<Case> cases = {
      {"MostFrequent", {Block(3, V), Block(5, V), Block(5, V), Block(3, V), Block(5, V)}, 0, 5, 5},
      {"LowestOnTies", {Block(9, V), Block(4, V), Block(9, V), Block(4, V)}, 0, 4, 4},
      {"SolidAndInvalidLeftOut",
       {Block(7, V | kBlockSolid), Block(7, V | kBlockSolid), Block(7, 0), Block(2, V)}, 0, 4, 2},
      {"NoneValid", {Block(6, 0), Block(6, kBlockSolid)}, 0, 2, 0},
      {"OnlyTheGivenRange", {Block(1, V), Block(1, V), Block(8, V)}, 2, 1, 8},
      {"FirstNegative", {Block(8, V)}, -1, 1, 0},
      {"Font24", {Block(24, V), Block(1, 0)}, 0, 2, 24},
      {"PastTheTable", {Block(25, V), Block(200, V), Block(255, V), Block(6, V)}, 0, 4, 6},
  };
  for (const Case& c : cases) EXPECT_EQ(GetFontNew(c.blocks.data(), c.first, c.count), c.want) << c.name;
}

TEST(TextFonts, EqualiseFontStyleMovesTheMajorityStyleToTheFirstBlock) {
  std::vector<FULLTEXTBLOCK> blocks = {
      Block(0, kBlockStyle1 | kBlockValid, 10), Block(0, kBlockStyle1, 10), Block(0, kBlockStyle2 | kBlockStyle3, 30),
      // A second line: the style carried by exactly half the weight is not kept.
      Block(0, kBlockStyle1, 10), Block(0, kBlockStyle3, 10)};
  const TLINEDATA lines[2] = {Line(3, 20), Line(5, 20)};
  equaliseFontStyle(blocks.data(), lines, 2);
  EXPECT_EQ(blocks[0].blockFlags, kBlockValid | kBlockStyle2 | kBlockStyle3);
  EXPECT_EQ(blocks[1].blockFlags, 0);
  EXPECT_EQ(blocks[2].blockFlags, 0);
  EXPECT_EQ(blocks[3].blockFlags, 0);
  EXPECT_EQ(blocks[4].blockFlags, 0);
}

TEST(TextFonts, TypefaceIds) {
  EXPECT_EQ(getTypefaceId(false, false, false), 16);
  EXPECT_EQ(getTypefaceId(true, false, true), 17);
  EXPECT_EQ(getTypefaceId(false, true, false), 18);
  EXPECT_EQ(getTypefaceId(true, true, true), 19);
}

}  // namespace
