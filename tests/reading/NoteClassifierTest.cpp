// The notehead classifier on drawn heads: which kinds a window holds, the slots it fills, and
// its refusals; the percussion kind through a stand-in for the tablature reader; the two
// crotchet scoring helpers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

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

// Draws a five-line stave and noteheads into a 600 by 300 bitmap and runs ReadNote over a window
// of it. SetUp installs the bitmap and sets the reading globals first, so heads are drawn after it
// and read last. The head helpers place their ink by the same window index that Read turns into
// rows through Y. Results land in slots, which last for the whole test, so a test can plant a
// value there and see whether a call touched it. TearDown restores the minimum width and clears
// the reading state.
class NoteClassifierTest : public testing::Test {
 protected:
  static constexpr int kTop = 100, kGap = 20, kLeft = 40, kRight = 560;
  raster::Raster1 img{600, 300};
  readfix::Page page;
  NoteResult slots[kNoteResultSlots] = {};
  uint32_t work[3][kLineDataWords * 2] = {};
  int32_t widthWas = 0;

  void SetUp() override {
    // The learned shapes stay in globals, so a later test in the same process finds blocks present
    // and skips the load.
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
  // Takes the rows directly, so a test can pass a window that Y would not give. The constant 2 is
  // the line thickness SetUp draws with.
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
      // With the default width the hollow's middle row climbs from y + 5 at column x + 5 to y - 5
      // at x + 19. The width must be above 10, as width - 10 is the divisor.
      const int row = bottom - 4 - (c - x - 5) * (bottom - top - 8) / (width - 10);
      for (int r = row - 2; r <= row + 2; ++r) Clear(c, r);
    }
  }
  void Clear(int x, int y) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(img.data());
    // Bit 0 is the leftmost pixel of a byte: x = 205 clears bit 5 of byte 25 in its row. Nothing
    // checks bounds, so the pixel must lie inside the bitmap.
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
  // The rows differ by 2, the thickness of a line. A head is drawn here, so missing ink cannot
  // explain the refusal.
  EXPECT_FALSE(Read(200, 110, 112, 12));
  EXPECT_EQ(slots[0].certainty, 55);
  EXPECT_EQ(slots[1].certainty, 0);
}

}  // namespace
