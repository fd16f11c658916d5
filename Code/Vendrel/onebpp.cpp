/*
 * Keeps one black-and-white page in memory and answers questions about its pixels: where a run of
 * one colour ends, how much ink a row, column or box holds, how broken a line is. Column c of a
 * row is bit c & 31 of word c >> 5, and 1 is black. A page comes in through onebpp_kantelobmpsetup
 * or onebpp_loadsetup; both fill the cached size and row pointer that the page functions read,
 * while the onebpp_gen_ functions work from the header of the image they are given. Ranges are
 * half open and what lies outside the page reads as white. onebpp_makecolumns adds a turned copy
 * for fast column counts, which does not follow later changes to the page.
 */
#include "onebpp.h"

#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "environ.h"
#include "getfpath.h"
#include "bitstrea.h"
#include "heapmem.h"
#include "intmath.h"
#include "vertsegs.h"

// The cached page values in one public record. cachepage and clearcache set it together with the
// private copies, so a change to one set needs the same change to the other.
onebpppageview onebpp_pageview = {0, 0, 0, nullptr};

// With this byte order column c is also bit c & 7 of byte c >> 3, which the byte-by-byte bit
// reversal in onebpp_loadsetup relies on.
static_assert(std::endian::native == std::endian::little,
              "engine images are addressed as little-endian 32-bit words");

namespace {

// The page image and its cache.
onebppimage* theonebppimage = nullptr;
// Copies of what the page's header says, so that pixel reads need not work it out each time. They
// hold only for the block cachepage last saw.
int thewidth = 0;
int theheight = 0;
int thenofwordsinrow = 0;
std::uint32_t* theimagedata = nullptr;
// A byte copy of the whole page block, kept while objects are erased from the page.
onebppimage* copyoftheonebppimage = nullptr;
// The page turned on its side (onebpp_makecolumns): column c's rows r are bits r & 31 of
// words columnwords * c + (r >> 5).
std::vector<std::uint32_t> pagecolumns;
// Words per column of pagecolumns, the page height divided by 32 and rounded up; 0 while there is
// no turned copy.
int columnwords = 0;

// Turns a 32 x 32 block of bits: bit c of word r becomes bit r of word c. Quarters are swapped
// across the diagonal, then their quarters, down to single bits.
void turnblock(std::uint32_t* a) {
  // The mask picks the lower half of each group of 2 * j bits. The step halves j before it shifts,
  // so after 0x0000FFFF comes 0x0000FFFF ^ 0x00FFFF00 = 0x00FF00FF for j = 8.
  std::uint32_t m = 0x0000FFFFu;
  for (int j = 16; j != 0; j >>= 1, m ^= m << j)
    for (int k = 0; k < 32; k = (k + j + 1) & ~j) {
      // k runs over the words whose number has bit j clear, so k and k + j form a pair. The
      // exclusive-or exchanges the upper part of word k with the lower part of word k + j without
      // a spare copy.
      const std::uint32_t t = ((a[k] >> j) ^ a[k + j]) & m;
      a[k] ^= t << j;
      a[k + j] ^= t;
    }
}

// The part of a block that is not pixels. onebpp_makeblankimage sizes the block with it, while
// rowsof finds the pixels at 16 + 60 = 76 bytes, so the two must agree.
constexpr int headerbytes = static_cast<int>(sizeof(onebppimage));

// Rounds up to whole words: 32 pixels take 1 word, 33 take 2. The sum is done in 64 bits because
// width + 31 could overflow an int.
int wordsforwidth(int width) { return static_cast<int>((static_cast<long long>(width) + 31) / 32); }

// imageoffset is counted from byte 16 of the block, where firstsprite points, hence the 16 added
// here. The result is writable even for a const image.
std::uint32_t* rowsof(const onebppimage* image) {
  const char* base = reinterpret_cast<const char*>(image);
  return reinterpret_cast<std::uint32_t*>(const_cast<char*>(base) + 16 + image->imageoffset);
}

// Makes no range check; the caller must have the row and column inside the image.
int pixelof(const std::uint32_t* data, int words, int row, int col) {
  return static_cast<int>(
      (data[static_cast<std::size_t>(row) * words + static_cast<std::size_t>(col >> 5)] >>
       (col & 31)) & 1u);
}

bool insidepage(int row, int col) {
  return theonebppimage != nullptr && row >= 0 && row < theheight && col >= 0 && col < thewidth;
}

// Outside the page, or with no page, the answer is 0, so the white searches may start beyond an
// edge while the black ones fail their check there.
int pagepixel(int row, int col) {
  return insidepage(row, col) ? pixelof(theimagedata, thenofwordsinrow, row, col) : 0;
}

// Needs a finished header, so it comes after onebpp_makeblankimage in both setups.
void cachepage() {
  thewidth = onebpp_gen_getwidth(theonebppimage);
  theheight = onebpp_gen_getheight(theonebppimage);
  thenofwordsinrow = onebpp_gen_getnofwordsinrow(theonebppimage);
  theimagedata = rowsof(theonebppimage);
  onebpp_pageview = onebpppageview{thewidth, theheight, thenofwordsinrow, theimagedata};
}

void clearcache() {
  thewidth = 0;
  theheight = 0;
  thenofwordsinrow = 0;
  theimagedata = nullptr;
  onebpp_pageview = onebpppageview{0, 0, 0, nullptr};
}

// Clears the bits beyond the width in the last word of every row.
void clearpadding(std::uint32_t* data, int width, int height, int words) {
  // For width 70 a row has 3 words, so 96 - 70 = 26 bits are cleared from bit 70 on.
  int padding = words * 32 - width;
  if (padding <= 0) return;
  for (int r = 0; r < height; ++r) bitstrea_clear(data + static_cast<std::size_t>(r) * words, width, padding);
}

// The first column in c .. end - 1 of a row whose pixel is not of the given colour (end when
// there is none), passing over whole words of that colour at once.
int scanright(const std::uint32_t* row, int c, int end, int colour) {
  // After the exclusive-or with flip a 1 bit marks a pixel of the other colour, so one loop serves
  // both colours.
  const std::uint32_t flip = colour != 0 ? 0xFFFFFFFFu : 0u;
  while (c < end) {
    std::uint32_t other = (row[c >> 5] ^ flip) >> (c & 31);
    // With black in columns 5 to 9 and c = 5, the shifted word has five zero bits at the bottom,
    // giving 5 + 5 = 10. The pixel found may lie past end in the same word, hence the imin.
    if (other != 0) return imin(c + std::countr_zero(other), end);
    // Goes to the first column of the next word: from 37, (37 | 31) + 1 = 64.
    c = (c | 31) + 1;
  }
  return end;
}

// The first column of the run of the given colour that ends at column c - 1, at least lo.
int scanleft(const std::uint32_t* row, int c, int lo, int colour) {
  const std::uint32_t flip = colour != 0 ? 0xFFFFFFFFu : 0u;
  while (c > lo) {
    int p = c - 1;
    // Moves pixel p to the top bit, so the leading zeros count the pixels of the wanted colour
    // going left. With black in 5 to 9 and p = 9 there are five, and 9 - 5 + 1 = 5 is the run's
    // first column.
    std::uint32_t other = (row[p >> 5] ^ flip) << (31 - (p & 31));
    if (other != 0) return imax(p - std::countl_zero(other) + 1, lo);
    c = p & ~31;
  }
  return lo;
}

// The top row of the run of the given colour in a column that ends at row r - 1, at least lo.
int scanup(int col, int r, int lo, int colour) {
  while (r > lo && pixelof(theimagedata, thenofwordsinrow, r - 1, col) == colour) --r;
  // The imax matters when r starts above lo on the page; the loop then does not run and lo is
  // returned.
  return imax(r, lo);
}

// Frees an engine-heap block when the scope ends, also when an engine check unwinds.
struct heapblockguard {
  void* block = nullptr;
  ~heapblockguard() { heapmem_free(&block); }
};

struct fileguard {
  std::FILE* f;
  // onebpp_loadsetup closes the file early and sets f to null, so this does not close it a second
  // time.
  ~fileguard() {
    if (f != nullptr) std::fclose(f);
  }
};

bool read16(std::FILE* f, unsigned* v) {
  unsigned char b[2];
  if (std::fread(b, 1, 2, f) != 2) return false;
  *v = b[0] | (static_cast<unsigned>(b[1]) << 8);
  return true;
}

bool read32(std::FILE* f, std::uint32_t* v) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  *v = b[0] | (static_cast<std::uint32_t>(b[1]) << 8) | (static_cast<std::uint32_t>(b[2]) << 16) |
       (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

std::uint8_t reversebits(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1u << i)) r |= static_cast<std::uint8_t>(0x80u >> i);
  return r;
}

// One-pixel white border: column 0, the last column and the padding of every row, and the
// first and last rows.
void putwhiteborder(onebppimage* image) {
  int width = onebpp_gen_getwidth(image);
  int height = onebpp_gen_getheight(image);
  int words = onebpp_gen_getnofwordsinrow(image);
  // The padding must fit in the last word of a row, otherwise the stride and the width in the
  // header do not belong together.
  KT_INSIST(words * 32 - width < 32);
  std::uint32_t* data = rowsof(image);
  clearpadding(data, width, height, words);
  for (int r = 0; r < height; ++r) {
    std::uint32_t* row = data + static_cast<std::size_t>(r) * words;
    row[0] &= ~1u;
    row[(width - 1) >> 5] &= ~(1u << ((width - 1) & 31));
  }
  std::memset(data, 0, static_cast<std::size_t>(words) * 4);
  std::memset(data + static_cast<std::size_t>(height - 1) * words, 0, static_cast<std::size_t>(words) * 4);
}

}  // namespace

// Bytes for the header plus whole-word rows: 100 x 50 pixels need 4 words a row, 4 * 4 * 50 = 800
// bytes, and the header. The total must fit an int because the size fields are set from it.
int onebpp_memoryforimage(int width, int height) {
  KT_INSIST(width >= 0 && height >= 0);
  long long bytes = static_cast<long long>(height) * wordsforwidth(width) * 4 + headerbytes;
  KT_INSIST(bytes <= INT_MAX);
  return static_cast<int>(bytes);
}

// The area must have room for onebpp_memoryforimage(width, height) bytes. Clearing it all first
// makes every pixel white and leaves unset fields zero.
void onebpp_makeblankimage(onebppimage* area, int width, int height, const char* name) {
  KT_INSIST(area != nullptr && width > 0 && height > 0);
  int size = onebpp_memoryforimage(width, height);
  std::memset(area, 0, static_cast<std::size_t>(size));
  int imagebytes = size - headerbytes;
  area->areasize = size;
  area->nofsprites = 1;
  area->firstsprite = 16;
  area->freeoffset = size;
  area->nextsprite = 60 + imagebytes;
  if (name != nullptr) {
    std::size_t n = std::strlen(name);
    std::memcpy(area->name, name, n < 11 ? n : 11);
  }
  // Sizes are stored less one and onebpp_gen_getwidth adds it back. Width 70 gives widthwords1 = 2
  // and lastbit = 101 % 32 = 5, and 2 * 32 + 5 + 1 = 70 again.
  area->widthwords1 = wordsforwidth(width) - 1;
  area->height1 = height - 1;
  area->firstbit = 0;
  area->lastbit = (width + 31) % 32;
  area->imageoffset = 60;
  area->maskoffset = 60;
  area->mode = 18;
  area->palette[0] = 0xFFFFFF00u;
  area->palette[1] = 0xFFFFFF00u;
  area->palette[2] = 0;
  area->palette[3] = 0;
}

// The bits must already be in the page's own layout: top row first, whole 32-bit words per row,
// lowest bit leftmost, 1 for black. Unlike onebpp_loadsetup it puts no white border round the
// page, and it also runs vertsegs_find.
errortag onebpp_kantelobmpsetup(const void* bits, int width, int height, int thicken) {
  KT_INSIST(bits != nullptr && width > 0 && height > 0 && thicken >= 0);
  int size = onebpp_memoryforimage(width, height);
  if (!heapmem_zalloc(&theonebppimage, static_cast<std::size_t>(size))) return "Xmem1bpp";
  onebpp_makeblankimage(theonebppimage, width, height, "onebpp");
  cachepage();
  std::memcpy(theimagedata, bits, static_cast<std::size_t>(size - headerbytes));
  // Bits beyond the width stay white, so no search or count sees ink outside the page.
  clearpadding(theimagedata, thewidth, theheight, thenofwordsinrow);

  if (thicken > 0) {
    // Each black pixel is stretched over the next thicken - 1 pixels; the scan skips the pixels
    // it has just set, so it is not a plain dilation.
    for (int r = 0; r < theheight; ++r) {
      std::uint32_t* row = theimagedata + static_cast<std::size_t>(r) * thenofwordsinrow;
      int e = 0;
      // Stopping at width - thicken keeps the stretched pixels inside the row; ink starting
      // further right is left as it is.
      while (e < width - thicken) {
        // A white word is passed over in one step, but only when e stands at its first bit.
        if ((e & 31) == 0 && row[e >> 5] == 0) {
          e += 32;
          continue;
        }
        // With thicken = 3 and black at 10 and 12, pixels 11 and 12 are set and the scan goes on
        // at 13, so the pixel at 12 is not stretched to 14.
        if ((row[e >> 5] >> (e & 31)) & 1u) {
          for (int k = e + 1; k < e + thicken; ++k) row[k >> 5] |= 1u << (k & 31);
          e += thicken;
        } else {
          ++e;
        }
      }
    }
  }

  // The page is already cached here, so an error must clear the cache as well as free the block;
  // otherwise theimagedata would point into freed memory.
  errortag tag = vertsegs_find(nullptr);
  if (tag != nullptr) {
    heapmem_free(&theonebppimage);
    clearcache();
    return tag;
  }
  return nullptr;
}

// Takes only an uncompressed, bottom-up BMP with one bit per pixel and a two-colour palette. The
// header fields are read strictly in file order, and the whole picture is read before the page
// block is allocated.
errortag onebpp_loadsetup(const filelocation* file) {
  fileguard f{file != nullptr ? getfpath_fopen(file, "rb") : nullptr};
  if (f.f == nullptr) return "Xopen1bpp";

  unsigned signature, reserved1, reserved2, planes, bpp;
  std::uint32_t filesize, dataoffset, headersize, width, height, compression, skip;
  if (!read16(f.f, &signature) || signature != 0x4D42) return "Xread1bpp";
  if (!read32(f.f, &filesize)) return "Xread1bpp";
  if (!read16(f.f, &reserved1) || !read16(f.f, &reserved2) || reserved1 != 0 || reserved2 != 0)
    return "Xread1bpp";
  // 62 is the 14-byte file header, the 40-byte info header and two palette entries of 4 bytes, so
  // the pixels follow the palette directly.
  if (!read32(f.f, &dataoffset) || dataoffset != 62) return "Xread1bpp";
  if (!read32(f.f, &headersize) || headersize != 40) return "Xread1bpp";
  if (!read32(f.f, &width) || !read32(f.f, &height)) return "Xread1bpp";
  if (!read16(f.f, &planes) || planes != 1) return "Xread1bpp";
  if (!read16(f.f, &bpp) || bpp != 1) return "Xread1bpp";
  if (!read32(f.f, &compression) || compression != 0) return "Xread1bpp";
  for (int i = 0; i < 5; ++i)  // image size, two resolutions, two colour counts
    if (!read32(f.f, &skip)) return "Xread1bpp";
  unsigned char palette[8];
  if (std::fread(palette, 1, 8, f.f) != 8) return "Xread1bpp";

  // Sizes are signed in the file; a top-down (negative) or empty picture is not of this kind,
  // nor is one too large to address.
  if (width == 0 || height == 0 || width > INT_MAX - 31 || height > INT_MAX) return "Xread1bpp";
  int w = static_cast<int>(width);
  int h = static_cast<int>(height);
  int words = wordsforwidth(w);
  long long databytes = static_cast<long long>(h) * words * 4;
  if (databytes + headerbytes > INT_MAX) return "Xread1bpp";

  heapblockguard buffer;
  if (!heapmem_alloc(&buffer.block, static_cast<std::size_t>(databytes))) return "Xmembmp";
  if (std::fread(buffer.block, 1, static_cast<std::size_t>(databytes), f.f) !=
      static_cast<std::size_t>(databytes))
    return "Xread1bpp";
  std::fclose(f.f);
  f.f = nullptr;

  std::uint8_t* bytes = static_cast<std::uint8_t*>(buffer.block);
  // Entries are stored blue, green, red and a spare byte, so bytes 1 and 5 are the two greens.
  // Black first and white second gives 0 < 255 and the bits are inverted, the padding too;
  // putwhiteborder clears that later.
  if (palette[1] < palette[5]) {  // colour 0 is the darker: make black 1
    for (long long i = 0; i < databytes; ++i) bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
  }

  if (!heapmem_zalloc(&theonebppimage, static_cast<std::size_t>(databytes + headerbytes)))
    return "Xmem1bpp";
  onebpp_makeblankimage(theonebppimage, w, h, "onebpp");
  cachepage();
  std::uint8_t reversed[256];
  for (int i = 0; i < 256; ++i) reversed[i] = reversebits(static_cast<std::uint8_t>(i));
  std::size_t rowbytes = static_cast<std::size_t>(words) * 4;
  for (int r = 0; r < h; ++r) {
    // The file has its bottom row first, so page row 0 comes from file row h - 1. BMP rows are
    // padded to 4 bytes, the same stride as the page's words.
    const std::uint8_t* src = bytes + static_cast<std::size_t>(h - 1 - r) * rowbytes;
    std::uint8_t* dst = reinterpret_cast<std::uint8_t*>(theimagedata) + static_cast<std::size_t>(r) * rowbytes;
    // The file keeps the leftmost pixel in a byte's top bit and the page in its lowest: 0x80
    // becomes 0x01.
    for (std::size_t i = 0; i < rowbytes; ++i) dst[i] = reversed[src[i]];
  }
  // Has to follow the copying, since the rows just written may carry ink in the padding and at the
  // edges.
  putwhiteborder(theonebppimage);
  return nullptr;
}

void onebpp_tidyup() {
  onebpp_freecolumns();
  heapmem_free(&theonebppimage);
  heapmem_free(&copyoftheonebppimage);
  clearcache();
}

// Only one copy can be held: a second call before onebpp_restorecopyofimage fails the check.
void onebpp_makecopyofimage() {
  KT_INSIST(theonebppimage != nullptr && copyoftheonebppimage == nullptr);
  std::size_t size = static_cast<std::size_t>(theonebppimage->areasize);
  if (!heapmem_alloc(&copyoftheonebppimage, size)) return;
  std::memcpy(copyoftheonebppimage, theonebppimage, size);
}

void onebpp_restorecopyofimage() {
  KT_INSIST(theonebppimage != nullptr && copyoftheonebppimage != nullptr);
  // Header and pixels go back into the same block, so the cached pointer and sizes stay right
  // without cachepage. A turned copy made in between is not remade.
  std::memcpy(theonebppimage, copyoftheonebppimage, static_cast<std::size_t>(copyoftheonebppimage->areasize));
  heapmem_free(&copyoftheonebppimage);
}

const onebppimage* onebpp_getimage() { return theonebppimage; }

int onebpp_getwidth() { return thewidth; }
int onebpp_getheight() { return theheight; }
int onebpp_getnofwordsinrow() { return thenofwordsinrow; }

std::uint32_t* onebpp_getrowptr(int row) {
  KT_INSIST(theonebppimage != nullptr && row >= 0 && row < theheight);
  return theimagedata + static_cast<std::size_t>(row) * thenofwordsinrow;
}

int onebpp_gen_getwidth(const onebppimage* image) {
  KT_INSIST(image != nullptr);
  return image->widthwords1 * 32 + image->lastbit + 1;
}

int onebpp_gen_getheight(const onebppimage* image) {
  KT_INSIST(image != nullptr);
  return image->height1 + 1;
}

int onebpp_gen_getnofwordsinrow(const onebppimage* image) {
  KT_INSIST(image != nullptr);
  return image->widthwords1 + 1;
}

std::uint32_t* onebpp_gen_getrowptr(const onebppimage* image, int row) {
  KT_INSIST(row >= 0 && row < onebpp_gen_getheight(image));
  return rowsof(image) + static_cast<std::size_t>(row) * onebpp_gen_getnofwordsinrow(image);
}


int onebpp_gen_getpixel(const onebppimage* image, int row, int col) {
  KT_INSIST(image != nullptr);
  if (row < 0 || col < 0 || row >= onebpp_gen_getheight(image) || col >= onebpp_gen_getwidth(image))
    return 0;
  return pixelof(rowsof(image), onebpp_gen_getnofwordsinrow(image), row, col);
}

void onebpp_setpixel(int row, int col, bool black) {
  if (!insidepage(row, col)) return;
  std::uint32_t& word = theimagedata[static_cast<std::size_t>(row) * thenofwordsinrow + (col >> 5)];
  if (black)
    word |= 1u << (col & 31);
  else
    word &= ~(1u << (col & 31));
}

// A position outside the image fails the check here, whereas onebpp_setpixel ignores one outside
// the page.
void onebpp_gen_setpixel(onebppimage* image, int row, int col, bool black) {
  KT_INSIST(image != nullptr);
  KT_INSIST(row >= 0 && col >= 0 && row < onebpp_gen_getheight(image) && col < onebpp_gen_getwidth(image));
  std::uint32_t& word = onebpp_gen_getrowptr(image, row)[col >> 5];
  if (black)
    word |= 1u << (col & 31);
  else
    word &= ~(1u << (col & 31));
}

// Whitens columns c0 to c1 - 1 after cutting the range to the page; an empty range changes
// nothing.
void onebpp_erasehorizline(int row, int c0, int c1) {
  if (theonebppimage == nullptr || row < 0 || row >= theheight) return;
  c0 = imax(c0, 0);
  c1 = imin(c1, thewidth);
  if (c0 < c1) bitstrea_clear(onebpp_getrowptr(row), c0, c1 - c0);
}

// ---- runs ----

int onebpp_findrightofblack(int row, int col, int limit) {
  KT_INSIST(pagepixel(row, col) == 1);
  return scanright(onebpp_getrowptr(row), col, imin(limit, thewidth), 1);
}

// Returns the run's own first column, not the one before it: when the pixel to the left is white
// the answer is col itself.
int onebpp_findleftofblack(int row, int col, int limit) {
  KT_INSIST(pagepixel(row, col) == 1);
  return scanleft(onebpp_getrowptr(row), col, imax(limit, 0), 1);
}

int onebpp_findtopofblack(int row, int col, int limit) {
  KT_INSIST(pagepixel(row, col) == 1);
  return scanup(col, row, imax(limit, 0), 1);
}

int onebpp_findbottomofblack(int row, int col, int limit) {
  KT_INSIST(pagepixel(row, col) == 1);
  int hi = imin(limit, theheight);
  int r = row + 1;
  while (r < hi && pixelof(theimagedata, thenofwordsinrow, r, col)) ++r;
  return imin(r, hi);
}

int onebpp_findrightofwhite(int row, int col, int limit) {
  KT_INSIST(pagepixel(row, col) == 0);
  int end = imin(limit, thewidth);
  // A row off the page is white throughout, so the run goes on to the end of the range.
  if (theonebppimage == nullptr || row < 0 || row >= theheight || col >= end) return end;
  return scanright(onebpp_getrowptr(row), imax(col, 0), end, 0);
}

int onebpp_findleftofwhite(int row, int col, int limit) {
  KT_INSIST(pagepixel(row, col) == 0);
  int lo = imax(limit, 0);
  int c = lo;
  if (theonebppimage != nullptr && row >= 0 && row < theheight)
    c = scanleft(onebpp_getrowptr(row), imin(col, thewidth), lo, 0);
  // A white run that reaches column 0 gives -1, as if it went on past the edge. With a limit above
  // 0 the answer is at least that limit, so -1 cannot come up.
  return c == 0 ? -1 : c;
}

// A run that reaches the top gives 0 here, not the -1 that onebpp_findleftofwhite gives at the
// left edge.
int onebpp_findtopofwhite(int row, int col, int limit) {
  KT_INSIST(pagepixel(row, col) == 0);
  int lo = imax(limit, 0);
  if (theonebppimage == nullptr || col < 0 || col >= thewidth) return lo;
  return scanup(col, imin(row, theheight), lo, 0);
}

int onebpp_findbottomofwhite(int row, int col, int limit) {
  KT_INSIST(pagepixel(row, col) == 0);
  int lim = imin(limit, theheight - 1);
  int result = lim;
  if (theonebppimage != nullptr && col >= 0 && col < thewidth) {
    // Row lim is not looked at itself. On a page 100 rows high, limit 50 gives at most 50, while
    // limit 100 makes lim 99 and, with no ink before it, the answer 100.
    for (int r = imax(row + 1, 0); r < lim; ++r) {
      if (pixelof(theimagedata, thenofwordsinrow, r, col)) {
        result = r;
        break;
      }
    }
  }
  // Reaching the last row counts as running off the page.
  return result == theheight - 1 ? theheight : result;
}

// ---- counts ----

int onebpp_blackinrow(int row, int c0, int c1) {
  if (theonebppimage == nullptr || row < 0 || row >= theheight) return 0;
  c0 = imax(c0, 0);
  c1 = imin(c1, thewidth);
  if (c0 >= c1) return 0;
  // bitstrea_count takes the end column, while bitstrea_clear takes a number of bits.
  return bitstrea_count(onebpp_getrowptr(row), c0, c1);
}

int onebpp_blackincol(int col, int r0, int r1) {
  if (theonebppimage == nullptr || col < 0 || col >= thewidth) return 0;
  r0 = imax(r0, 0);
  r1 = imin(r1, theheight);
  if (r0 >= r1) return 0;
  // The column has the same bit in every row, so it is enough to step the pointer by one row of
  // words.
  const std::uint32_t* word = theimagedata + static_cast<std::size_t>(r0) * thenofwordsinrow + (col >> 5);
  const int bit = col & 31;
  int n = 0;
  for (int r = r0; r < r1; ++r, word += thenofwordsinrow) n += static_cast<int>((*word >> bit) & 1u);
  return n;
}

// The columns are cut to the page by onebpp_blackinrow; with no page theheight is 0 and the loop
// does not run.
int onebpp_blackinrect(int r0, int c0, int r1, int c1) {
  int n = 0;
  for (int r = imax(r0, 0); r < imin(r1, theheight); ++r) n += onebpp_blackinrow(r, c0, c1);
  return n;
}

int onebpp_rowswithblack(int r0, int c0, int r1, int c1) {
  if (theonebppimage == nullptr) return 0;
  r0 = imax(r0, 0);
  r1 = imin(r1, theheight);
  c0 = imax(c0, 0);
  c1 = imin(c1, thewidth);
  if (r0 >= r1 || c0 >= c1) return 0;
  // The columns as masks of the words they fall in: the first and last words' masks, whole
  // words between.
  const int w0 = c0 >> 5, w1 = (c1 - 1) >> 5;
  // For columns 5 to 39, w0 = 0 and w1 = 1: the first mask keeps bits 5 to 31, the last bits 0 to
  // 7. The empty range was turned away above, so c1 - 1 is a real column.
  const std::uint32_t firstmask = ~0u << (c0 & 31);
  const std::uint32_t lastmask = ~0u >> (31 - ((c1 - 1) & 31));
  int n = 0;
  for (int r = r0; r < r1; ++r) {
    const std::uint32_t* row = theimagedata + static_cast<std::size_t>(r) * thenofwordsinrow;
    bool black;
    if (w0 == w1) {
      // Both masks apply when the range lies in a single word; testing them apart would let in ink
      // on either side of it.
      black = (row[w0] & firstmask & lastmask) != 0;
    } else {
      black = (row[w0] & firstmask) != 0 || (row[w1] & lastmask) != 0;
      for (int w = w0 + 1; !black && w < w1; ++w) black = row[w] != 0;
    }
    n += black;
  }
  return n;
}

// Returns false with no page or not enough memory; onebpp_blackincolumn then counts on the page
// itself and gives the same answer, only slower. Call it again after changing pixels, or the
// counts show the old page.
bool onebpp_makecolumns() {
  onebpp_freecolumns();
  if (theonebppimage == nullptr) return false;
  const int words = wordsforwidth(theheight);
  try {
    // Room for all 32 columns of every word, padding included, so whole blocks can be stored
    // without a check at the right edge.
    pagecolumns.assign(static_cast<std::size_t>(thenofwordsinrow) * 32 * static_cast<std::size_t>(words), 0);
  } catch (const std::bad_alloc&) {
    onebpp_freecolumns();
    return false;
  }
  columnwords = words;
  std::uint32_t block[32];
  for (int rw = 0; rw < words; ++rw)
    for (int cw = 0; cw < thenofwordsinrow; ++cw) {
      for (int k = 0; k < 32; ++k) {
        const int r = 32 * rw + k;
        // Rows below the page's last one are filled with white to complete the block.
        block[k] = r < theheight ? theimagedata[static_cast<std::size_t>(r) * thenofwordsinrow + cw] : 0;
      }
      // Afterwards block[k] holds column 32 * cw + k for the 32 rows from 32 * rw, one word of
      // that column.
      turnblock(block);
      for (int k = 0; k < 32; ++k)
        pagecolumns[(static_cast<std::size_t>(cw) * 32 + k) * static_cast<std::size_t>(words) + rw] = block[k];
    }
  return true;
}

void onebpp_freecolumns() {
  // Swapping with an empty vector gives the memory back, which clear() need not do. The empty
  // vector is also the sign that there is no turned copy.
  std::vector<std::uint32_t>().swap(pagecolumns);
  columnwords = 0;
}

int onebpp_blackincolumn(int col, int r0, int r1) {
  if (pagecolumns.empty()) return onebpp_blackincol(col, r0, r1);
  if (col < 0 || col >= thewidth) return 0;
  r0 = imax(r0, 0);
  r1 = imin(r1, theheight);
  if (r0 >= r1) return 0;
  const std::uint32_t* column = pagecolumns.data() + static_cast<std::size_t>(col) * columnwords;
  const int w0 = r0 >> 5, w1 = (r1 - 1) >> 5;
  const std::uint32_t firstmask = ~0u << (r0 & 31);
  const std::uint32_t lastmask = ~0u >> (31 - ((r1 - 1) & 31));
  if (w0 == w1) return bitsin(column[w0] & firstmask & lastmask);
  // Rows 10 to 69 take bits 10 to 31 of word 0 and bits 0 to 5 of word 2, 22 + 6 rows; the loop
  // adds the 32 of word 1, 60 in all.
  int n = bitsin(column[w0] & firstmask) + bitsin(column[w1] & lastmask);
  for (int w = w0 + 1; w < w1; ++w) n += bitsin(column[w]);
  return n;
}

int onebpp_gen_blackinrow(const onebppimage* image, int row, int c0, int c1) {
  // Clamped like the page's own count, so no call reads outside the image.
  int height = onebpp_gen_getheight(image);
  if (row < 0 || row >= height) return 0;
  c0 = imax(c0, 0);
  c1 = imin(c1, onebpp_gen_getwidth(image));
  if (c0 >= c1) return 0;
  return bitstrea_count(onebpp_gen_getrowptr(image, row), c0, c1);
}

int onebpp_gen_blackinrect(const onebppimage* image, int r0, int c0, int r1, int c1) {
  int n = 0;
  for (int r = imax(r0, 0); r < imin(r1, onebpp_gen_getheight(image)); ++r)
    n += onebpp_gen_blackinrow(image, r, c0, c1);
  return n;
}

// ---- gaps ----

namespace {

// Sum over the steps a0 .. a1 - 1 along the first coordinate of the cost of a three-pixel band
// across the line; rowsteps says whether the first coordinate is the row.
int bandcost(int a0, int b0, int a1, int b1, bool rowsteps) {
  // Indexed by the number of white pixels in the band, so a step costs 1 only when all three are
  // white; one black pixel is enough to close the gap.
  static const int costofwhite[4] = {0, 0, 0, 1};
  long long da = static_cast<long long>(a1) - a0;
  long long db = static_cast<long long>(b1) - b0;
  int total = 0;
  for (int i = a0; i < a1; ++i) {
    // Takes the line at the middle of the step, less 1.5, as the band's first pixel. From (0, 10)
    // to (10, 20), step 5 gives (10 * 11 - 30) / 20 = 4, so the band is 14 to 16. When a0 equals
    // a1 the loop does not run and there is no division by zero.
    int first = b0 + static_cast<int>(idiv64(db * (2LL * (i - a0) + 1) - 3 * da, 2 * da));
    int black = 0;
    for (int k = 0; k < 3; ++k)
      black += rowsteps ? pagepixel(i, first + k) : pagepixel(first + k, i);
    total += costofwhite[3 - black];
  }
  return total;
}

}  // namespace

// Counts the steps along the line where a band three pixels wide has no ink, so 0 means unbroken.
// The ends are swapped where needed because bandcost only steps upwards, and parts of the line off
// the page count as gaps.
int onebpp_threewidegapcount(int r0, int c0, int r1, int c1) {
  long long dr = std::llabs(static_cast<long long>(r1) - r0);
  long long dc = std::llabs(static_cast<long long>(c1) - c0);
  int best = INT_MAX;
  bool steep = 4 * dr >= 3 * dc;
  if (steep) {
    // Steep line: step down the rows, the band runs across the columns.
    if (r0 <= r1)
      best = bandcost(r0, c0, r1, c1, true);
    else
      best = bandcost(r1, c1, r0, c0, true);
  }
  // Lines near the diagonal are measured both ways and the lower count is kept: 10 rows by 12
  // columns passes both tests, 10 by 20 is stepped along the columns only.
  if (!steep || 4 * dc >= 3 * dr) {
    int cost = c0 <= c1 ? bandcost(c0, r0, c1, r1, false) : bandcost(c1, r1, c0, r0, false);
    best = imin(best, cost);
  }
  return imin(best, 1024);
}

// ---- 8-bit windows ----

void onebpp_getarea8bpp(std::uint8_t* dst, int top, int left, int height, int width) {
  KT_INSIST(height >= 0 && width >= 0);
  if (height == 0 || width == 0) return;
  KT_INSIST(dst != nullptr);
  std::memset(dst, 0, static_cast<std::size_t>(height) * static_cast<std::size_t>(width));
  if (theonebppimage == nullptr) return;
  // 64-bit sums keep top + height and left + width from overflowing.
  long long rlo = top > 0 ? top : 0;
  long long rhi = static_cast<long long>(top) + height;
  if (rhi > theheight) rhi = theheight;
  long long clo = left > 0 ? left : 0;
  long long chi = static_cast<long long>(left) + width;
  if (chi > thewidth) chi = thewidth;
  for (long long r = rlo; r < rhi; ++r) {
    // Offsets count from the window's own corner: with top = -2, page row 0 goes to the window's
    // row 2.
    std::uint8_t* out = dst + static_cast<std::size_t>(r - top) * static_cast<std::size_t>(width);
    for (long long c = clo; c < chi; ++c)
      out[c - left] = static_cast<std::uint8_t>(pixelof(theimagedata, thenofwordsinrow, static_cast<int>(r), static_cast<int>(c)));
  }
}

// Both pointers must be null on entry, so a record in use has to go through
// onebpp_kill8bppsubimage first. Either both blocks are made or neither is kept.
void onebpp_create8bppsubimage(subimage8* sub) {
  KT_INSIST(sub != nullptr && sub->data == nullptr && sub->rows == nullptr);
  KT_INSIST(sub->height > 0 && sub->width > 0);
  std::size_t bytes = static_cast<std::size_t>(sub->height) * static_cast<std::size_t>(sub->width);
  if (!heapmem_alloc(&sub->data, bytes)) return;
  bool rows = false;
  try {
    rows = heapmem_alloc(&sub->rows, static_cast<std::size_t>(sub->height) * sizeof(std::uint8_t*));
  } catch (...) {
    heapmem_free(&sub->data);  // the caller's record holds nothing half made
    throw;
  }
  if (!rows) {
    heapmem_free(&sub->data);
    return;
  }
  // The row pointers point into data, so they are of no use once that block is freed.
  for (int r = 0; r < sub->height; ++r)
    sub->rows[r] = sub->data + static_cast<std::size_t>(r) * static_cast<std::size_t>(sub->width);
  onebpp_getarea8bpp(sub->data, sub->top, sub->left, sub->height, sub->width);
}

void onebpp_kill8bppsubimage(subimage8* sub) {
  if (sub == nullptr) return;
  heapmem_free(&sub->data);
  heapmem_free(&sub->rows);
}
