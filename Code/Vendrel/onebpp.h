// The engine's 1-bit page image and other 1-bit images of the engine.
//
// An engine image is one block laid out like a sprite area holding one sprite: an area header,
// a sprite header, a two-entry palette and then the rows, each a whole number of 32-bit words.
// Pixel (row, col) is bit col % 32 of word col / 32 of its row; 1 is black. Within each byte the
// leftmost pixel is the least significant bit. All header values are 32-bit little-endian.
//
// The page itself is expected to have a white border: the run searches start from white pixels
// in row 0 and never look past the first and last rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vendrel_types.h"

struct filelocation;  // getfpath.h

// Header of an engine image; the rows follow at byte 16 + imageoffset of the block.
struct onebppimage {
  // area header
  std::int32_t areasize;         // total size of the block
  std::int32_t nofsprites;       // 1
  std::int32_t firstsprite;      // 16
  std::int32_t freeoffset;       // total size
  // sprite header
  std::int32_t nextsprite;       // 60 + image bytes
  char name[12];                 // NUL-padded, at most 11 characters
  std::int32_t widthwords1;      // width in words - 1
  std::int32_t height1;          // height - 1
  std::int32_t firstbit;         // 0
  std::int32_t lastbit;          // (width + 31) % 32
  std::int32_t imageoffset;      // 60, from the sprite header
  std::int32_t maskoffset;       // 60: no mask
  std::int32_t mode;             // 18: one bit per pixel
  // palette: entry 0 white, entry 1 black
  std::uint32_t palette[4];
};
static_assert(sizeof(onebppimage) == 76, "engine image header is 76 bytes");

// 8-bit window of the page: one byte (0 or 1) per pixel, row-major.
struct subimage8 {
  int top;
  int left;
  int height;
  int width;
  std::uint8_t** rows;  // height pointers into data
  std::uint8_t* data;   // height * width bytes
};

// Bytes needed for an image: height * ceil(width / 32) * 4 + 76.
int onebpp_memoryforimage(int width, int height);
// Zero-fills the block (onebpp_memoryforimage bytes) and writes the headers.
void onebpp_makeblankimage(onebppimage* area, int width, int height, const char* name);

// Page image life.
// bits: height rows of ceil(width / 32) * 4 bytes in the pixel order above. With thicken > 0
// every black pixel is stretched thicken - 1 pixels to the right. Then finds the vertical runs.
errortag onebpp_kantelobmpsetup(const void* bits, int width, int height, int thicken);
// Reads a 1-bit Windows BMP as the page (the engine's stand-alone use).
errortag onebpp_loadsetup(const filelocation* file);
// Frees the page image (and a saved copy left behind).
void onebpp_tidyup();
void onebpp_makecopyofimage();
void onebpp_restorecopyofimage();

// The page image itself (null when there is none).
const onebppimage* onebpp_getimage();

// Size and rows of the page.
int onebpp_getwidth();
int onebpp_getheight();
int onebpp_getnofwordsinrow();
std::uint32_t* onebpp_getrowptr(int row);
// The same on any engine image, read from its sprite header.
int onebpp_gen_getwidth(const onebppimage* image);
int onebpp_gen_getheight(const onebppimage* image);
int onebpp_gen_getnofwordsinrow(const onebppimage* image);
std::uint32_t* onebpp_gen_getrowptr(const onebppimage* image, int row);

// The page's size and rows as onebpp_getpixel reads them (all zero while there is no page);
// kept by the page's set-up and tidy-up, read-only elsewhere.
struct onebpppageview {
  int width;
  int height;
  int words;
  const std::uint32_t* data;
};
extern onebpppageview onebpp_pageview;

// Pixels: 1 black, 0 white or outside. The page's form is inline: the finders read it pixel by
// pixel in their inner loops.
inline int onebpp_getpixel(int row, int col) {
  const onebpppageview& p = onebpp_pageview;
  if (row < 0 || row >= p.height || col < 0 || col >= p.width) return 0;
  return static_cast<int>(
      (p.data[static_cast<std::size_t>(row) * static_cast<std::size_t>(p.words) + static_cast<std::size_t>(col >> 5)] >>
       (col & 31)) & 1u);
}
int onebpp_gen_getpixel(const onebppimage* image, int row, int col);
// Outside the page nothing happens; the gen_ form requires the pixel to be inside.
void onebpp_setpixel(int row, int col, bool black);
void onebpp_gen_setpixel(onebppimage* image, int row, int col, bool black);
// Clears columns c0 .. c1 - 1 of a row, clamped to the page.
void onebpp_erasehorizline(int row, int c0, int c1);

// Runs, from a pixel of the stated colour.
int onebpp_findrightofblack(int row, int col, int limit);
int onebpp_findleftofblack(int row, int col, int limit);
int onebpp_findtopofblack(int row, int col, int limit);
int onebpp_findbottomofblack(int row, int col, int limit);
int onebpp_findrightofwhite(int row, int col, int limit);
int onebpp_findleftofwhite(int row, int col, int limit);
int onebpp_findtopofwhite(int row, int col, int limit);
int onebpp_findbottomofwhite(int row, int col, int limit);

// Counts of black pixels (columns c0 .. c1 - 1, rows r0 .. r1 - 1), clamped to the image.
int onebpp_blackinrow(int row, int c0, int c1);
int onebpp_blackincol(int col, int r0, int r1);
int onebpp_blackinrect(int r0, int c0, int r1, int c1);
// The rows of r0 .. r1 - 1 with a black pixel in columns c0 .. c1 - 1, clamped to the image.
int onebpp_rowswithblack(int r0, int c0, int r1, int c1);
// The page turned on its side, for counting black pixels down many columns: each column's
// pixels lie in words of their own. Made from the page as it stands (later changes are not
// seen); false when there is no room, and the counts then read the page itself. Freed by
// onebpp_freecolumns or the page's tidy-up.
bool onebpp_makecolumns();
void onebpp_freecolumns();
// onebpp_blackincol from the turned copy (or from the page while there is none).
int onebpp_blackincolumn(int col, int r0, int r1);
int onebpp_gen_blackinrow(const onebppimage* image, int row, int c0, int c1);
int onebpp_gen_blackinrect(const onebppimage* image, int r0, int c0, int r1, int c1);

// White-gap cost (0 to 1024) along the straight line between two points.
int onebpp_threewidegapcount(int r0, int c0, int r1, int c1);

// 8-bit windows of the page; pixels outside the page read 0.
void onebpp_getarea8bpp(std::uint8_t* dst, int top, int left, int height, int width);
void onebpp_create8bppsubimage(subimage8* sub);
void onebpp_kill8bppsubimage(subimage8* sub);
