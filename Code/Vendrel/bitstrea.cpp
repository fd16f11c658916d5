/*
 * Keeps pixel shapes as packed bits and counts, sets, copies, trims, joins and splits them in
 * place or into new streams. Rows follow each other without padding, so a row usually starts in
 * the middle of a word. Counting, setting and clearing therefore go word by word through masks,
 * while copying goes bit by bit. New streams start zeroed and receive ink only by OR, which lets
 * pieces be laid over each other in any order. Join and split hand their new streams to the
 * caller, who must free them; trimming replaces the stream inside the shape it is given.
 */
#include "bitstrea.h"

#include <bit>
#include <cstring>

#include "environ.h"
#include "heapmem.h"

namespace {

// Bit 37, for example, is bit 5 of word 1 (37 >> 5 = 1, 37 & 31 = 5).
int getbit(const std::uint32_t* s, long long i) { return static_cast<int>((s[i >> 5] >> (i & 31)) & 1u); }

// Can only turn a bit on, so the target has to be cleared beforehand wherever old ink must not
// survive.
void putbit(std::uint32_t* s, long long i) { s[i >> 5] |= 1u << (i & 31); }

// Calls visit(word, mask) for each word holding bits from .. to - 1, with the mask of those bits.
template <class F>
void forwordranges(long long from, long long to, F&& visit) {
  // Bits 30 .. 69 give three visits: word 0 with mask 0xC0000000, word 1 with the full mask and
  // word 2 with mask 0x3F. An empty range visits nothing.
  while (from < to) {
    long long w = from >> 5;
    int a = static_cast<int>(from & 31);
    int b = to - (w << 5) < 32 ? static_cast<int>(to - (w << 5)) : 32;
    // Shifting a 32-bit value by 32 is undefined in C++, so a range reaching the end of the word
    // takes the full mask instead.
    std::uint32_t upper = b >= 32 ? 0xFFFFFFFFu : ((1u << b) - 1u);
    visit(w, upper & ~((1u << a) - 1u));
    from = (w << 5) + b;
  }
}

// Height is widened before the multiplication so that the size check in newstream sees the true
// product, not an overflowed int.
long long pixelcount(const bsshape* s) { return static_cast<long long>(s->height) * s->width; }

// Rounds up to whole words: 33 bits need 2 words, 8 bytes.
std::size_t streambytes(long long nbits) { return static_cast<std::size_t>((nbits + 31) / 32) * 4; }

// Allocates a zeroed stream for a box of height * width pixels into the shape.
void newstream(bsshape* s) {
  KT_INSIST(s->height > 0 && s->width > 0);
  long long n = pixelcount(s);
  // Bit positions are passed around as int; this limit keeps products such as r * width within
  // that range for every stream made here.
  KT_INSIST(n <= 0x7FFFFFFFLL);
  heapmem_zalloc(&s->bits, streambytes(n));
}

bool isempty(const bsshape* s) { return s->height <= 0 || s->width <= 0 || s->bits == nullptr; }

// Copies the pixels of src (page coordinates) into dst, whose box holds src's box.
void orinto(const bsshape* src, bsshape* dst) {
  if (isempty(src)) return;
  for (int r = 0; r < src->height; ++r) {
    long long from = static_cast<long long>(r) * src->width;
    // Shifts the row from src's box to dst's: with src at top 12, left 25 and dst at top 10, left
    // 20, width 30, row 0 lands at bit 2 * 30 + 5 = 65.
    long long to = static_cast<long long>(src->top + r - dst->top) * dst->width + (src->left - dst->left);
    bitstrea_orr(src->bits, static_cast<int>(from), dst->bits, static_cast<int>(to), src->width);
  }
}

// A shape made of columns c0 .. c1 - 1 of s, same top and height, trimmed.
bsshape columnsof(const bsshape* s, int c0, int c1) {
  bsshape part = bitstrea_emptyshape();
  part.top = s->top;
  part.left = s->left + c0;
  part.height = s->height;
  part.width = c1 - c0;
  newstream(&part);
  try {
    for (int r = 0; r < s->height; ++r)
      bitstrea_orr(s->bits, r * s->width + c0, part.bits, r * part.width, part.width);
    // Trimming can move top and left inwards, and turns the part into the empty shape if these
    // columns hold no ink.
    bitstrea_trimimage(&part);
  } catch (...) {
    heapmem_free(&part.bits);  // a local block: freed before the unwinding goes on
    throw;
  }
  return part;
}

bool columnempty(const bsshape* s, int c) {
  for (int r = 0; r < s->height; ++r)
    if (getbit(s->bits, static_cast<long long>(r) * s->width + c)) return false;
  return true;
}

bool anyblackincolumns(const bsshape* s, int c0, int c1) {
  // bitstrea_count breaks on an empty range, which occurs here when the split column is the first
  // or last one.
  if (c0 >= c1) return false;
  for (int r = 0; r < s->height; ++r)
    if (bitstrea_count(s->bits, r * s->width + c0, r * s->width + c1) > 0) return true;
  return false;
}

}  // namespace

bsshape bitstrea_emptyshape() { return bsshape{-1, -1, 0, 0, nullptr, -1, -1}; }

void bitstrea_freeshape(bsshape* shape) {
  KT_INSIST(shape != nullptr);
  heapmem_free(&shape->bits);
  shape->top = shape->left = -1;
  shape->height = shape->width = 0;
}

int bitstrea_count(const std::uint32_t* stream, int from, int to) {
  // An empty range is an error here, not a count of 0; callers that can meet one must test for it
  // first.
  KT_INSIST(stream != nullptr && from >= 0 && from < to);
  int n = 0;
  forwordranges(from, to, [&](long long w, std::uint32_t mask) { n += std::popcount(stream[w] & mask); });
  return n;
}

void bitstrea_set(std::uint32_t* stream, int start, int count) {
  KT_INSIST(stream != nullptr && start >= 0 && count > 0);
  // The sum is made in 64 bits so that a start near the int limit cannot overflow.
  forwordranges(start, static_cast<long long>(start) + count,
                [&](long long w, std::uint32_t mask) { stream[w] |= mask; });
}

void bitstrea_clear(std::uint32_t* stream, int start, int count) {
  KT_INSIST(stream != nullptr && start >= 0 && count > 0);
  forwordranges(start, static_cast<long long>(start) + count,
                [&](long long w, std::uint32_t mask) { stream[w] &= ~mask; });
}

void bitstrea_orr(const std::uint32_t* src, int srcStart, std::uint32_t* dst, int dstStart, int count) {
  KT_INSIST(srcStart >= 0 && dstStart >= 0 && count >= 0);
  // A zero count returns before the null checks, so null streams are accepted when there is
  // nothing to copy.
  if (count == 0) return;
  KT_INSIST(src != nullptr && dst != nullptr);
  // Source and target bits may sit at different offsets within their words, hence no whole-word
  // copy. Clear source bits leave the target as it is.
  for (int i = 0; i < count; ++i)
    if (getbit(src, static_cast<long long>(srcStart) + i)) putbit(dst, static_cast<long long>(dstStart) + i);
}

void bitstrea_reverse(std::uint32_t* stream, int nbits) {
  KT_INSIST(nbits >= 0);
  if (nbits == 0) return;
  KT_INSIST(stream != nullptr);
  for (int i = 0, j = nbits - 1; i < j; ++i, --j) {
    int a = getbit(stream, i);
    int b = getbit(stream, j);
    // Two differing bits are swapped by flipping both; equal bits need no change, and the middle
    // bit of an odd length stays put.
    if (a != b) {
      stream[i >> 5] ^= 1u << (i & 31);
      stream[j >> 5] ^= 1u << (j & 31);
    }
  }
}

int bitstrea_readpixel(const bsshape* shape, int row, int col) {
  KT_INSIST(shape != nullptr);
  if (isempty(shape)) return 0;
  long long r = static_cast<long long>(row) - shape->top;
  long long c = static_cast<long long>(col) - shape->left;
  if (r < 0 || c < 0 || r >= shape->height || c >= shape->width) return 0;
  return getbit(shape->bits, r * shape->width + c);
}

void bitstrea_trimimage(bsshape* shape) {
  KT_INSIST(shape != nullptr);
  if (isempty(shape)) {
    bitstrea_freeshape(shape);
    return;
  }
  // The minima start too high and the maxima at -1, so the first ink pixel sets all four; rmax
  // still at -1 afterwards means no ink.
  int rmin = shape->height, rmax = -1, cmin = shape->width, cmax = -1;
  for (int r = 0; r < shape->height; ++r) {
    int base = r * shape->width;
    if (bitstrea_count(shape->bits, base, base + shape->width) == 0) continue;
    if (r < rmin) rmin = r;
    rmax = r;
    for (int c = 0; c < shape->width; ++c) {
      if (getbit(shape->bits, base + c)) {
        if (c < cmin) cmin = c;
        if (c > cmax) cmax = c;
      }
    }
  }
  if (rmax < 0) {
    bitstrea_freeshape(shape);
    return;
  }
  // Copying the whole record carries the marks over. The pointer is then cleared, because the
  // original still owns its stream.
  bsshape trimmed = *shape;
  trimmed.bits = nullptr;
  trimmed.top = shape->top + rmin;
  trimmed.left = shape->left + cmin;
  trimmed.height = rmax - rmin + 1;
  trimmed.width = cmax - cmin + 1;
  newstream(&trimmed);
  for (int r = 0; r < trimmed.height; ++r)
    bitstrea_orr(shape->bits, (rmin + r) * shape->width + cmin, trimmed.bits, r * trimmed.width, trimmed.width);
  // The old stream is released only after its pixels are copied; if the allocation above unwinds,
  // the shape is still whole.
  heapmem_free(&shape->bits);
  *shape = trimmed;
}

bsshape bitstrea_joinimages(const bsshape* a, const bsshape* b) {
  KT_INSIST(a != nullptr && b != nullptr);
  bsshape joined = bitstrea_emptyshape();
  bool ea = isempty(a), eb = isempty(b);
  if (ea && eb) return joined;
  // An empty shape's -1 coordinates must not stretch the union, so the box starts from a shape
  // that has pixels.
  const bsshape* first = ea ? b : a;
  int top = first->top, left = first->left;
  int bottom = first->top + first->height, right = first->left + first->width;
  if (!ea && !eb) {
    if (b->top < top) top = b->top;
    if (b->left < left) left = b->left;
    if (b->top + b->height > bottom) bottom = b->top + b->height;
    if (b->left + b->width > right) right = b->left + b->width;
  }
  joined.top = top;
  joined.left = left;
  joined.height = bottom - top;
  joined.width = right - left;
  newstream(&joined);
  orinto(a, &joined);
  orinto(b, &joined);
  return joined;
}

bool bitstrea_verticalsplit(const bsshape* shape, bsshape* left, bsshape* right) {
  KT_INSIST(shape != nullptr && left != nullptr && right != nullptr);
  if (isempty(shape)) return false;
  int w = shape->width;
  int n = -1;
  // Searches outwards from the middle, right side first, leaving the outer eighths or so alone.
  // For width 16 it tries columns 8, 9, 7, 10, 6 and so on to 13 and 3. Widths below 3 give no
  // tries at all.
  for (int i = 0; i < 3 * w / 8 && n < 0; ++i) {
    if (w / 2 + i < w && columnempty(shape, w / 2 + i))
      n = w / 2 + i;
    else if (w / 2 - i >= 0 && columnempty(shape, w / 2 - i))
      n = w / 2 - i;
  }
  if (n < 0) return false;
  // Only the first empty column found is considered: if one side of it is blank, the split fails
  // without trying another. Column n itself goes to neither part.
  if (!anyblackincolumns(shape, 0, n) || !anyblackincolumns(shape, n + 1, w)) return false;
  // The left part waits in a local until the right one exists, so a failure while building the
  // right part leaves both outputs untouched.
  bsshape l = columnsof(shape, 0, n);
  try {
    *right = columnsof(shape, n + 1, w);
  } catch (...) {
    heapmem_free(&l.bits);
    throw;
  }
  *left = l;
  return true;
}

void bitstrea_makebytearray(const bsshape* shape, std::uint8_t* bytes) {
  KT_INSIST(shape != nullptr);
  if (isempty(shape)) return;
  KT_INSIST(bytes != nullptr);
  // The caller's buffer needs height * width bytes; for an empty shape it isn't touched and may be
  // null.
  long long n = pixelcount(shape);
  for (long long i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(getbit(shape->bits, i));
}

void bitstrea_fillfrombytearray(const std::uint8_t* bytes, std::uint32_t* stream, int n) {
  KT_INSIST(n >= 0);
  if (n == 0) return;
  KT_INSIST(bytes != nullptr && stream != nullptr);
  // Needed because putbit cannot clear. Bits from n onwards keep their values.
  bitstrea_clear(stream, 0, n);
  for (int i = 0; i < n; ++i)
    if (bytes[i] != 0) putbit(stream, i);
}
