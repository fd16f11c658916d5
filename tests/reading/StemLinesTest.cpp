// The stems of heads measured on a small drawn page: lengths in gaps, the break step, stems cut
// off by the page's top, stems that are no stems, and the line test of one step.
#include <gtest/gtest.h>

#include <vector>

#include "reading/ReadingState.h"
#include "reading/StemLines.h"
#include "records/PageRecord.h"
#include "support/ReadingFixture.h"

namespace {

constexpr int kWords = 16;  // 512 pixels a row
constexpr int kHeight = 400;

class StemTest : public ::testing::Test {
 protected:
  readfix::Page page;
  std::vector<uint8_t> image = std::vector<uint8_t>(kWords * 4 * kHeight);
  int s = 0;
  int32_t savedHeight = 0, savedTailstart = 0;
  bool savedEngineStems = true;

  void SetUp() override {
    ReadingThread = 1;
    readScan.scannedDpi = 300;
    for (auto& b : readScan.staveLinesBuilt) b = 0;
    savedHeight = readScan.imageInfo.height;
    savedTailstart = Tailstart;
    savedEngineStems = g_UseVendrelStems;
    readScan.imageInfo.height = kHeight;
    s = page.addStave(0, 20, 200, 480);  // gap 20; tolerances 3 and 1
    setSlightShift(page.staves.data(), s);
  }
  void TearDown() override {
    readScan.imageInfo.height = savedHeight;
    Tailstart = savedTailstart;
    g_UseVendrelStems = savedEngineStems;
    ReadingThread = 0;
  }
  void Ink(int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) image[y * kWords * 4 + (x >> 3)] |= uint8_t(1u << (x & 7));
  }
  void Clear(int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) image[y * kWords * 4 + (x >> 3)] &= uint8_t(~(1u << (x & 7)));
  }
  // An own head drawn filled: at x 200..222 on line 16 it covers rows 230..250.
  note& DrawnHead(int x = 200, int line = 16, int value = kValueCrotchet, int trust = 6) {
    note& n = page.head(readfix::Head(s, x, line).value(value).origin(trust));
    Ink(n.left, n.right, n.top, n.bottom);
    return n;
  }
  void Measure() {
    setTailData(image.data(), kWords - 1, page.notes.data(), page.nNotes, 0, page.staves.data(),
                page.nStaves, s, 0, 10.0f);
  }
};

TEST_F(StemTest, StemLengthsAndBreaks) {
  const struct {
    const char* what;
    int x0, x1, y0, y1;      // the stem drawn beside the head (rows 230..250, columns 200..222)
    int upLeft, upRight, downLeft, downRight;
    int upRightBreak;        // high byte of the up-right position word
  } cases[] = {
      {"no stem", 0, 0, 0, 0, 0, 0, 0, 0, 1},
      {"three gaps up at the right edge", 220, 222, 170, 230, 0, 3, 0, 0, 4},
      {"three gaps down at the left edge", 200, 202, 250, 310, 0, 0, 3, 0, 1},
      {"one and a half gaps up, rounded up", 220, 222, 200, 230, 0, 2, 0, 0, 3},
      {"short and apart from the head", 220, 222, 200, 220, 0, 0, 0, 0, 1},
      {"long and apart from the head", 220, 222, 150, 220, 0, 4, 0, 0, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::fill(image.begin(), image.end(), 0);
    page.nNotes = 0;
    DrawnHead();
    Ink(k.x0, k.x1, k.y0, k.y1);
    Measure();
    const note& n = page.notes[0];
    EXPECT_EQ(int(n.stemUpLeft), k.upLeft);
    EXPECT_EQ(int(n.stemUpRight), k.upRight);
    EXPECT_EQ(int(n.stemDownLeft), k.downLeft);
    EXPECT_EQ(int(n.stemDownRight), k.downRight);
    EXPECT_EQ(int(n.stemUpRightInfo >> 8), k.upRightBreak);
    if (k.upRight > 0) {  // the line found at the head's right edge
      EXPECT_EQ(StemColumn(n, true, n.stemUpRightInfo), 222);
    }
  }
}

// The search stops at the page's top: a stem running out of the page is too short to count.
TEST_F(StemTest, NoUpwardStemAtThePageTop) {
  note& n = DrawnHead();
  Clear(0, 512, 0, kHeight);
  n.top = 12;
  n.bottom = 32;
  Ink(200, 222, 12, 32);
  Ink(220, 222, 0, 12);
  Measure();
  EXPECT_EQ(int(page.notes[0].stemUpRight), 0);
}

// With the band reaching only one tolerance past the head's edge, a line at the edge lies at
// the band's outer end and is no stem.
TEST_F(StemTest, LineAtTheBandsOuterEndIsNoStem) {
  for (int tail : {4, 1}) {
    SCOPED_TRACE(tail);
    Tailstart = tail;
    std::fill(image.begin(), image.end(), 0);
    page.nNotes = 0;
    DrawnHead();
    Ink(200, 202, 170, 230);
    Measure();
    const int offset = page.notes[0].stemUpLeftInfo & 0xFF;
    EXPECT_EQ(offset, tail * SlightShift);  // the line stands at the head's edge
    EXPECT_EQ(int(page.notes[0].stemUpLeft), offset < 2 * SlightShift ? 0 : 3);
  }
}

// Engine heads keep the engine's stems (semibreves excepted); rejected heads and breves are not
// measured.
TEST_F(StemTest, WhichHeadsAreMeasured) {
  const struct { const char* what; int value, trust, dodgy; bool engineStems, measured; } cases[] = {
      {"own crotchet", kValueCrotchet, 6, 0, true, true},
      {"engine crotchet", kValueCrotchet, 100, 0, true, false},
      {"engine crotchet, engine stems off", kValueCrotchet, 100, 0, false, true},
      {"engine semibreve", kValueSemibreve, 100, 0, true, true},
      {"rejected head", kValueCrotchet, 6, 6, true, false},
      {"breve", kValueBreve, 6, 0, true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::fill(image.begin(), image.end(), 0);
    page.nNotes = 0;
    g_UseVendrelStems = k.engineStems;
    note& n = DrawnHead(200, 16, k.value, k.trust);
    n.dodgy = int16_t(k.dodgy);
    n.stemDownRight = 7;
    Measure();
    EXPECT_EQ(int(page.notes[0].stemDownRight), k.measured ? 0 : 7);
  }
}

TEST_F(StemTest, LineInOneStep) {
  // A left band from column 100, 24 wide: the head's edge at 112; rows 50..69.
  const struct { const char* what; int x0, x1, y1; int result, offset; } cases[] = {
      {"nothing", 0, 0, 0, -1, -1},
      {"a clean line at the edge", 112, 114, 70, 1, 12},
      {"a line running into a blob", 112, 130, 70, 2, 12},
      {"a line broken off", 112, 114, 58, 0, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::fill(image.begin(), image.end(), 0);
    Ink(k.x0, k.x1, 50, k.y1);
    int offset = -1;
    EXPECT_EQ(verticalLines2(image.data(), kWords - 1, 100, 50, 24, 20, offset, 65536, false,
                             false, false),
              k.result);
    EXPECT_EQ(offset, k.offset);
  }
}

TEST_F(StemTest, FilledColumns) {
  const struct { const char* what; int clear0, clear1, r1; bool result; } cases[] = {
      {"filled throughout", 0, 0, 90, true},
      {"a few empty rows", 60, 63, 90, true},
      {"many empty rows", 60, 71, 90, false},
      {"the last row empty", 0, 0, 95, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::fill(image.begin(), image.end(), 0);
    Ink(100, 116, 50, 91);
    Clear(100, 116, k.clear0, k.clear1);
    EXPECT_EQ(nogap(image.data(), kWords - 1, 100, 116, 50, k.r1), k.result);
  }
}

TEST_F(StemTest, DisplacementsCleared) {
  for (int x : {100, 200, 300}) DrawnHead(x).displacement = 5;
  calcDisps(page.notes.data(), 1, page.nNotes);
  EXPECT_EQ(int(page.notes[0].displacement), 5);
  EXPECT_EQ(int(page.notes[1].displacement), 0);
  EXPECT_EQ(int(page.notes[2].displacement), 0);
}

}  // namespace
