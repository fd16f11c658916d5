// Bit streams and bit-stream shapes.
//
// A bit stream is an array of 32-bit words holding a sequence of bits, bit i being bit i % 32 of
// word i / 32. A shape holds the pixels of one object: its box on the page and a bit stream of
// height * width pixels, row-major (pixel (r, c) of the box is bit r * width + c).
#pragma once

#include <cstdint>

struct bsshape {
  int top;
  int left;
  int height;
  int width;
  std::uint32_t* bits;  // engine heap, owned by the record; null for the empty shape
  int mergedinto;       // -1 none; -2 marks a record to be deleted
  int index;            // own index
};

// The empty shape: top = left = -1, height = width = 0, no bit stream, marks -1.
bsshape bitstrea_emptyshape();
// Frees the shape's bit stream and makes it the empty shape (marks kept).
void bitstrea_freeshape(bsshape* shape);

// Set bits in from .. to - 1 (from < to).
int bitstrea_count(const std::uint32_t* stream, int from, int to);
// Set or clear count bits from start (count > 0).
void bitstrea_set(std::uint32_t* stream, int start, int count);
void bitstrea_clear(std::uint32_t* stream, int start, int count);
// ORs count bits of src from srcStart into dst from dstStart.
void bitstrea_orr(const std::uint32_t* src, int srcStart, std::uint32_t* dst, int dstStart, int count);
// Reverses the order of the first nbits bits.
void bitstrea_reverse(std::uint32_t* stream, int nbits);

// The shape's pixel at (row, col) of the page; 0 outside its box.
int bitstrea_readpixel(const bsshape* shape, int row, int col);
// Shrinks the shape to the box of its black pixels; without black it becomes the empty shape.
void bitstrea_trimimage(bsshape* shape);
// A new shape over the union of both boxes with the pixels of both (marks -1, -1).
bsshape bitstrea_joinimages(const bsshape* a, const bsshape* b);
// Splits the shape at an empty column near its middle into two trimmed shapes (marks -1);
// false, with left and right untouched, when there is no such column with black on both sides.
bool bitstrea_verticalsplit(const bsshape* shape, bsshape* left, bsshape* right);

// One byte (0 or 1) per pixel, row-major.
void bitstrea_makebytearray(const bsshape* shape, std::uint8_t* bytes);
// Clears n bits of the stream and sets those whose byte is non-zero.
void bitstrea_fillfrombytearray(const std::uint8_t* bytes, std::uint32_t* stream, int n);
