// The notehead classifier on drawn heads: which kinds a window holds, the slots it fills, and
// its refusals; the percussion kind through a stand-in for the tablature reader; the two
// crotchet scoring helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <type_traits>

#include "assembly/Tablature.h"
#include "reading/EngineView.h"
#include "reading/NTupleClassifier.h"
#include "reading/NoteClassifier.h"
#include "reading/Noteheads.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "records/PageRecord.h"
#include "support/Raster1.h"
#include "support/ReadingFixture.h"

namespace {

class NoteClassifierTest : public testing::Test {
 protected:
  static constexpr int kTop = 100, kGap = 20, kLeft = 40, kRight = 560;
  raster::Raster1 img{600, 300};
  readfix::Page page;
  NoteResult slots[kNoteResultSlots] = {};
  uint32_t work[3][kLineDataWords * 2] = {};
  int32_t widthWas = 0;

  void SetUp() override {
    if (nCharBlocks == 0) {
      std::ifstream in(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources" / "Notation", std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ASSERT_EQ(LoadNotationBytes(bytes.data(), bytes.size()), NotationLoad::Loaded);
    }
    ReadingThread = 1;
    readScan.scannedDpi = 300;
    for (auto& b : readScan.staveLinesBuilt) b = 0;
    img.install();
    g_EngineView.clear();
    page.addStave(0, kLeft, kTop, kRight);
    img.staveLines(kLeft, kTop, kRight, kGap, 5, 2);
    setSlightShift(page.staves.data(), 0);
    widthWas = minNoteWidth;
    minNoteWidth = 22;
  }
  void TearDown() override {
    ReadingThread = 0;
    minNoteWidth = widthWas;
    SetPercussionHeadReader(nullptr);
    for (auto& b : readScan.staveLinesBuilt) b = 0;
  }
  int Y(int index) { return GetNHStaveYL(page.staves.data(), page.nStaves, 0, 200, index, &readScan); }
  bool Read(int x, int index, bool percussion = false) {
    return Read(x, Y(index), Y(index + 2), index, percussion);
  }
  bool Read(int x, int yt, int yb, int index, bool percussion = false) {
    return ReadNote(reinterpret_cast<const uint8_t*>(img.data()), x, yt, yb, kGap, img.rowBytes(), 2, index,
                    smSlightShift, slots, reinterpret_cast<uint8_t*>(work[0]), reinterpret_cast<uint8_t*>(work[1]),
                    reinterpret_cast<uint8_t*>(work[2]), page.staves.data(), page.nStaves, 0, percussion);
  }
  // A filled head in the window of index k (centre at index k + 1), from column x.
  void Filled(int x, int index, int width = 24) {
    const int y = Y(index + 1);
    img.head(x, y - kGap / 2 + 1, x + width, y + kGap / 2 - 1);
  }
  // An open head: an outline with a hollow slanting up to the right.
  void Open(int x, int index, int width = 24) {
    const int y = Y(index + 1);
    const int top = y - kGap / 2 + 1, bottom = y + kGap / 2 - 1;
    img.head(x, top, x + width, bottom);
    for (int c = x + 5; c <= x + width - 5; ++c) {
      const int row = bottom - 4 - (c - x - 5) * (bottom - top - 8) / (width - 10);
      img.fill(c, row - 2, c, row + 2);
    }
    // clear the hollow
    for (int c = x + 5; c <= x + width - 5; ++c) {
      const int row = bottom - 4 - (c - x - 5) * (bottom - top - 8) / (width - 10);
      for (int r = row - 2; r <= row + 2; ++r) Clear(c, r);
    }
  }
  // A printed-looking filled head: an ellipse tilted up to the right, centred on row cy.
  void Tilted(int x, int cy, int width = 26, double height = 14.4) {
    const double a = 0.35, ca = std::cos(a), sa = std::sin(a);
    const double rx = width / 2.0, ry = height / 2, cx = x + rx;
    for (int py = cy - 14; py <= cy + 14; ++py)
      for (int px = x - 2; px <= x + width + 2; ++px) {
        const double dx = px - cx, dy = py - cy;
        const double u = dx * ca - dy * sa, v = dx * sa + dy * ca;
        if ((u * u) / (rx * rx) + (v * v) / (ry * ry) <= 1.0) img.set(px, py);
      }
  }
  void Clear(int x, int y) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(img.data());
    bytes[size_t(y) * size_t(img.rowBytes()) + size_t(x / 8)] &= uint8_t(~(1u << (x % 8)));
  }
  void Print(const char* what) {
    std::printf("%s:", what);
    for (int k = 0; k < 5; ++k)
      std::printf(" [%d %d-%d %d-%d]", slots[k].certainty, slots[k].left, slots[k].right, slots[k].top, slots[k].bottom);
    std::printf("\n");
  }
};

TEST_F(NoteClassifierTest, AWindowNoTallerThanTheLineLeavesTheSlots) {
  Filled(200, 12);
  slots[0].certainty = 55;
  EXPECT_FALSE(Read(200, 110, 112, 12));
  EXPECT_EQ(slots[0].certainty, 55);
  EXPECT_EQ(slots[1].certainty, 0);
}

TEST_F(NoteClassifierTest, AnEqualReadingDoesNotReplaceASlot) {
  Tilted(300, Y(12));  // a filled head in the top space, window 11
  ASSERT_TRUE(Read(304, 11));
  const NoteResult first = slots[0];
  EXPECT_GT(first.certainty, 89);
  EXPECT_EQ(first.left, 304);
  EXPECT_EQ(slots[1].certainty, 0);
  // The same reading again is no better: nothing survives and the slot keeps the first.
  EXPECT_FALSE(Read(304, 11));
  EXPECT_EQ(slots[0].left, first.left);
  EXPECT_EQ(slots[0].certainty, first.certainty);
  // A slot holding a weaker reading takes this one.
  slots[0].certainty = first.certainty - 1;
  slots[0].left = 0;
  EXPECT_TRUE(Read(304, 11));
  EXPECT_EQ(slots[0].left, 304);
}

TEST_F(NoteClassifierTest, NoFilledHeadWithoutALearnedShapeAboveEightyNine) {
  Tilted(300, Y(12));
  const int32_t blocks = nCharBlocks;
  nCharBlocks = 0;  // no learned shape to compare with
  const bool read = Read(304, 11);
  nCharBlocks = blocks;
  EXPECT_FALSE(read);
  EXPECT_EQ(slots[0].certainty, 0);
}

// A stand-in for score assembly's tablature reader, recording what it was asked.
struct ReaderCall {
  int calls = 0, x = 0, line = 0, step = 0;
  float halfGap = 0;
  bool notehead = false;
  int answer = 256;
};
ReaderCall g_reader;
int FakeReader(const uint8_t*, int x, int, int, float halfGap, int, const stave*, int, int, int line, int yStep,
               int& top, int& bottom, int& left, int& right, int& certainty, int, bool notehead) {
  ++g_reader.calls;
  g_reader.x = x;
  g_reader.line = line;
  g_reader.step = yStep;
  g_reader.halfGap = halfGap;
  g_reader.notehead = notehead;
  top += 1;
  bottom -= 1;
  left = x + 1;
  right = x + 21;
  certainty = 95;
  return g_reader.answer;
}

// Score assembly's tablature reader is what the hook takes.
static_assert(std::is_same_v<decltype(&ReadTabNumber), PercussionHeadReader>);

TEST_F(NoteClassifierTest, ThePercussionKindIsTheTablatureReadersCross) {
  // The percussion kind's scan has no end of its own: it lives only where the page ends within
  // three gaps of the column.
  const int x = img.width() - 2 * kGap - 2;
  img.line(x, Y(11) + 2, x + 18, Y(13) - 2, 3);
  img.line(x, Y(13) - 2, x + 18, Y(11) + 2, 3);
  for (const int answer : {256, 7}) {
    SCOPED_TRACE(answer);
    for (auto& s : slots) s = NoteResult{};
    g_reader = ReaderCall{};
    g_reader.answer = answer;
    SetPercussionHeadReader(FakeReader);
    Read(x, 11, true);
    EXPECT_EQ(g_reader.calls, 1);
    EXPECT_TRUE(g_reader.notehead);
    EXPECT_EQ(g_reader.line, 11);
    EXPECT_EQ(g_reader.halfGap, kGap / 2.0f);
    EXPECT_EQ(slots[4].certainty, answer == 256 ? 95 : 0);
    if (answer == 256) {
      EXPECT_EQ(slots[4].left, x + 1);
      EXPECT_EQ(slots[4].right, x + 21);
    }
  }
  // Without a reader the kind is never accepted; away from the page's end it is not even asked.
  for (auto& s : slots) s = NoteResult{};
  SetPercussionHeadReader(nullptr);
  Read(x, 11, true);
  EXPECT_EQ(slots[4].certainty, 0);
  g_reader = ReaderCall{};
  SetPercussionHeadReader(FakeReader);
  img.line(200, Y(11) + 2, 218, Y(13) - 2, 3);
  img.line(200, Y(13) - 2, 218, Y(11) + 2, 3);
  Read(200, 11, true);
  EXPECT_EQ(g_reader.calls, 0);
}

TEST(CrotchetScores, LevelsRiseByBandAndValue) {
  struct Row {
    bool done;
    int band, value, from, want;
  };
  const Row one[] = {{true, 20, 55, 0, 0},   {false, 20, 55, 0, 1},  {false, 20, 61, 0, 0}, {false, 70, 45, 0, 1},
                     {false, 35, 60, 0, 3},  {false, 35, 85, 0, 2},  {false, 35, 95, 0, 0}, {false, 50, 25, 0, 2},
                     {false, 62, 12, 0, 2},  {false, 62, 30, 0, 3},  {false, 90, 50, 0, 0}, {false, 50, 50, 3, 3},
                     {false, 20, 55, 2, 2}};
  for (const Row& r : one) {
    int level = r.from;
    UpdateCrotchetProb1(r.done, r.band, r.value, level);
    EXPECT_EQ(level, r.want) << r.band << " " << r.value;
  }
  struct Row2 {
    int band, a, b;
    bool alternative;
    int want;
  };
  const Row2 two[] = {{10, 0, 0, false, 0},   {20, 20, 30, false, 1}, {20, 10, 20, false, 2}, {20, 40, 40, false, 0},
                      {50, 65, 65, false, 2}, {50, 75, 75, false, 0}, {50, 55, 75, false, 3}, {50, 55, 75, true, 2},
                      {84, 0, 0, false, 0}};
  for (const Row2& r : two) {
    int level = 0;
    UpdateCrotchetProb2(r.band, r.a, r.b, r.alternative, level);
    EXPECT_EQ(level, r.want) << r.band << " " << r.a << " " << r.b;
  }
}

}  // namespace
