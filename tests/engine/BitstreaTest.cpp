// Bit streams and bit-stream shapes.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "Code/Vendrel/environ.h"
#include "EngineTest.h"

namespace {

// Checks the engine's bit routines at two levels: runs of bits in 32-bit words, and shapes, which
// are a box on the page plus a packed bit stream. Shapes are drawn from text with make, passed
// through trim, join or split, and read back with picture, so the expected results are small
// drawings. The fixture's list owns the bits of the shapes registered in it and frees them after
// the test. A result returned by value has to be registered with keep or freed by the test itself.
class BitstreaTest : public enginetest::EngineTest {
 protected:
  void TearDown() override {
    // The bits are released before the base class ends its own set-up, while the engine's heap is
    // still there for them.
    for (bsshape& s : shapes) bitstrea_freeshape(&s);
    EngineTest::TearDown();
  }

  // A shape at (top, left) from rows of text; registered for freeing.
  bsshape* make(int top, int left, const std::vector<std::string>& rows) {
    // The entry is registered before its bits are allocated, and the shape is then filled in
    // place, so a later trim that changes the bits pointer is seen by TearDown.
    shapes.push_back(bitstrea_emptyshape());
    bsshape* s = &shapes.back();
    s->top = top;
    s->left = left;
    s->height = static_cast<int>(rows.size());
    // Needs at least one row, and no row shorter than the first, because the first sets the width
    // for the whole box.
    s->width = static_cast<int>(rows[0].size());
    // Rounds the bits up to whole words, then converts to bytes: 3 rows of 11 give 33 bits, so 64
    // / 32 = 2 words, 8 bytes. Rows follow each other without padding, with pixel (r, c) at bit r
    // * width + c.
    heapmem_zalloc(&s->bits, (s->height * s->width + 31) / 32 * 4);
    for (int r = 0; r < s->height; ++r)
      for (int c = 0; c < s->width; ++c)
        if (rows[r][c] == '#') bitstrea_set(s->bits, r * s->width + c, 1);
    return s;
  }
  // Copies the struct but not the bits, so the list takes over the stream. The caller's copy still
  // points to it and must not be freed as well.
  bsshape* keep(const bsshape& s) {
    shapes.push_back(s);
    return &shapes.back();
  }

  // Reads through page coordinates rather than the raw stream, so a wrong top, left or width would
  // also spoil the picture.
  static std::vector<std::string> picture(const bsshape* s) {
    std::vector<std::string> rows;
    for (int r = 0; r < s->height; ++r) {
      std::string line;
      for (int c = 0; c < s->width; ++c) line += bitstrea_readpixel(s, s->top + r, s->left + c) ? '#' : '.';
      rows.push_back(line);
    }
    return rows;
  }

  // A deque, because push_back leaves pointers to existing elements valid; the tests hold several
  // shapes from make and keep at once.
  std::deque<bsshape> shapes;
};

TEST_F(BitstreaTest, CountSetClearAcrossWords) {
  std::uint32_t s[4] = {0, 0, 0, 0};
  // The third argument is a length here, but an exclusive end in bitstrea_count. The 40 bits split
  // into 2, 32 and 6 over three words.
  bitstrea_set(s, 30, 40);  // bits 30..69
  EXPECT_EQ(s[0], 0xC0000000u);
  EXPECT_EQ(s[1], 0xFFFFFFFFu);
  EXPECT_EQ(s[2], 0x3Fu);
  EXPECT_EQ(bitstrea_count(s, 0, 128), 40);
  EXPECT_EQ(bitstrea_count(s, 29, 31), 1);
  EXPECT_EQ(bitstrea_count(s, 69, 70), 1);
  EXPECT_EQ(bitstrea_count(s, 70, 128), 0);
  bitstrea_clear(s, 32, 32);
  EXPECT_EQ(s[1], 0u);
  EXPECT_EQ(bitstrea_count(s, 0, 128), 8);
  bitstrea_set(s, 127, 1);
  EXPECT_EQ(s[3], 0x80000000u);
  // Empty and negative ranges break a check instead of counting as nothing to do.
  EXPECT_BREAKS_CHECK(bitstrea_count(s, 5, 5));
  EXPECT_BREAKS_CHECK(bitstrea_set(s, 5, 0));
  EXPECT_BREAKS_CHECK(bitstrea_clear(s, 5, -1));
}

TEST_F(BitstreaTest, OrrAndReverse) {
  std::uint32_t src[2] = {0b1011u, 0};
  std::uint32_t dst[2] = {0, 0};
  bitstrea_orr(src, 0, dst, 30, 4);  // bits 30, 31, 33 of dst
  EXPECT_EQ(dst[0], 0xC0000000u);
  EXPECT_EQ(dst[1], 0x2u);
  std::uint32_t r[2] = {0b0011u, 0};
  bitstrea_reverse(r, 5);  // 11000 read backwards
  EXPECT_EQ(r[0], 0b11000u);
  // Bit 0 of 40 moves to bit 39, which is bit 7 of the second word.
  std::uint32_t big[2] = {1u, 0};
  bitstrea_reverse(big, 40);
  EXPECT_EQ(big[0], 0u);
  EXPECT_EQ(big[1], 1u << 7);
}

TEST_F(BitstreaTest, ReadPixelUsesPageCoordinates) {
  bsshape* s = make(10, 20, {"#..", ".#."});
  EXPECT_EQ(bitstrea_readpixel(s, 10, 20), 1);
  EXPECT_EQ(bitstrea_readpixel(s, 11, 21), 1);
  EXPECT_EQ(bitstrea_readpixel(s, 10, 21), 0);
  EXPECT_EQ(bitstrea_readpixel(s, 9, 20), 0);
  EXPECT_EQ(bitstrea_readpixel(s, 12, 20), 0);
  EXPECT_EQ(bitstrea_readpixel(s, 10, 23), 0);
  bsshape empty = bitstrea_emptyshape();
  // (-1, -1) is also the corner an all-white shape gets from trimming, so only the zero size can
  // rule this pixel out.
  EXPECT_EQ(bitstrea_readpixel(&empty, -1, -1), 0);
}

TEST_F(BitstreaTest, TrimShrinksToTheInk) {
  bsshape* s = make(10, 20, {".....", "..#..", "...#.", "....."});
  // Values other than -1 show that trimming carries both fields over.
  s->mergedinto = 4;
  s->index = 9;
  bitstrea_trimimage(s);
  // The first ink is in row 1 and column 2 of the box, giving 10 + 1 and 20 + 2.
  EXPECT_EQ(s->top, 11);
  EXPECT_EQ(s->left, 22);
  EXPECT_EQ(s->height, 2);
  EXPECT_EQ(s->width, 2);
  EXPECT_EQ(s->mergedinto, 4);
  EXPECT_EQ(s->index, 9);
  EXPECT_EQ(picture(s), (std::vector<std::string>{"#.", ".#"}));

  bsshape* white = make(3, 4, {"...", "..."});
  bitstrea_trimimage(white);
  EXPECT_EQ(white->top, -1);
  EXPECT_EQ(white->left, -1);
  EXPECT_EQ(white->height, 0);
  EXPECT_EQ(white->width, 0);
  EXPECT_EQ(white->bits, nullptr);
}

TEST_F(BitstreaTest, JoinCoversBothBoxes) {
  bsshape* a = make(10, 10, {"##", "#."});
  bsshape* b = make(11, 13, {".#", "##"});
  bsshape* j = keep(bitstrea_joinimages(a, b));
  // The boxes cover rows 10..11 and 11..12, columns 10..11 and 13..14; together rows 10..12 and
  // columns 10..14.
  EXPECT_EQ(j->top, 10);
  EXPECT_EQ(j->left, 10);
  EXPECT_EQ(j->height, 3);
  EXPECT_EQ(j->width, 5);
  EXPECT_EQ(j->mergedinto, -1);
  EXPECT_EQ(j->index, -1);
  EXPECT_EQ(picture(j), (std::vector<std::string>{"##...", "#...#", "...##"}));
  bsshape empty = bitstrea_emptyshape();
  bsshape* k = keep(bitstrea_joinimages(&empty, b));
  EXPECT_EQ(picture(k), picture(b));
  // The empty shape must not pull the joined box towards its own position.
  EXPECT_EQ(k->top, 11);
  bsshape* none = keep(bitstrea_joinimages(&empty, &empty));
  EXPECT_EQ(none->height, 0);
}

TEST_F(BitstreaTest, VerticalSplit) {
  bsshape* s = make(5, 100, {"##.......##", "###..#....#", "##.......#."});
  bsshape left = bitstrea_emptyshape(), right = bitstrea_emptyshape();
  // Width 11: the middle column 5 holds ink; column 6 (5 + 1) is empty.
  ASSERT_TRUE(bitstrea_verticalsplit(s, &left, &right));
  keep(left);
  keep(right);
  EXPECT_EQ(left.left, 100);
  EXPECT_EQ(left.top, 5);
  EXPECT_EQ(picture(&left), (std::vector<std::string>{"##....", "###..#", "##...."}));
  // The right part starts at its first ink, 100 + 9; the white columns 6 to 8 belong to neither
  // part.
  EXPECT_EQ(right.left, 109);
  EXPECT_EQ(picture(&right), (std::vector<std::string>{"##", ".#", "#."}));
  EXPECT_EQ(left.mergedinto, -1);
  EXPECT_EQ(right.index, -1);

  // The empty column found has no black on its right: refused.
  bsshape* onesided = make(0, 0, {"####....", "###....."});
  bsshape l2 = bitstrea_emptyshape(), r2 = bitstrea_emptyshape();
  EXPECT_FALSE(bitstrea_verticalsplit(onesided, &l2, &r2));
  // A refusal leaves the outputs without bits, so the same pair serves the next cases and needs no
  // freeing.
  EXPECT_EQ(l2.bits, nullptr);
  // No empty column near the middle: refused.
  bsshape* solid = make(0, 0, {"########"});
  EXPECT_FALSE(bitstrea_verticalsplit(solid, &l2, &r2));
  EXPECT_EQ(r2.bits, nullptr);
  // Width 8 looks at columns 4, 5, 3, 6, 2 (i < 3): the empty column 1 is too far out.
  bsshape* faroff = make(0, 0, {"#.######"});
  EXPECT_FALSE(bitstrea_verticalsplit(faroff, &l2, &r2));
  EXPECT_EQ(l2.bits, nullptr);
}

// At every point where the heap can give out, an operation unwinds with "Xheapmem" and leaves
// no block behind: the blocks in use are those of the test's own shapes, plus the results when
// the operation finished.
TEST_F(BitstreaTest, ExhaustedHeapLeavesNoBlockBehind) {
  bsshape* s = make(5, 100, {"##.......##", "###..#....#", "##.......#."});
  bsshape* other = make(20, 90, {"#.#", ".#."});
  // Taken after both inputs exist, so their blocks are part of the count.
  int baseline = heapmem_blocksinuse();
  heapmem_registerfailfunction(heapoutofmemory);
  int failures = 0;
  for (std::size_t extra = 0; extra <= 64; extra += 4) {
    // The limit is relative to the current use, so each round allows 4 bytes more and the failure
    // can move to a later allocation.
    heapmem_setlimit(heapmem_bytesinuse() + extra);
    bsshape left = bitstrea_emptyshape(), right = bitstrea_emptyshape();
    errortag tag = environ_guard([&] { bitstrea_verticalsplit(s, &left, &right); });
    if (tag != nullptr) {
      ++failures;
      EXPECT_STREQ(tag, "Xheapmem");
      EXPECT_EQ(left.bits, nullptr);
      EXPECT_EQ(right.bits, nullptr);
    }
    bitstrea_freeshape(&left);
    bitstrea_freeshape(&right);
    EXPECT_EQ(heapmem_blocksinuse(), baseline);
    bsshape joined = bitstrea_emptyshape();
    // If the join unwinds, the assignment never happens and joined stays the empty shape.
    tag = environ_guard([&] { joined = bitstrea_joinimages(s, other); });
    if (tag != nullptr) {
      EXPECT_STREQ(tag, "Xheapmem");
    }
    bitstrea_freeshape(&joined);
    EXPECT_EQ(heapmem_blocksinuse(), baseline);
  }
  heapmem_setlimit(0);
  heapmem_registerfailfunction(nullptr);
  // Without a single failed split, the checks on unwinding above would have passed without being
  // run.
  EXPECT_GT(failures, 0);
}

TEST_F(BitstreaTest, ByteArrays) {
  bsshape* s = make(0, 0, {"#.#", ".##"});
  std::uint8_t bytes[6];
  bitstrea_makebytearray(s, bytes);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 6), (std::vector<std::uint8_t>{1, 0, 1, 0, 1, 1}));
  // Starting from all ones shows that zero bytes clear their bits and that bits from 35 on are
  // left alone.
  std::uint32_t stream[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  std::uint8_t in[35] = {};
  // Any nonzero byte gives one set bit: 7 sets bit 0 only.
  in[0] = 7;
  in[33] = 1;
  bitstrea_fillfrombytearray(in, stream, 35);
  EXPECT_EQ(stream[0], 1u);
  // Byte 33 sets bit 1 of the second word, bits 0 and 2 are cleared, and bits 3 to 31 keep their
  // ones.
  EXPECT_EQ(stream[1], 0xFFFFFFF8u | 2u);
}

}  // namespace
