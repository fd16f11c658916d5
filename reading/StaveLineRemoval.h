// Stave-line removal: the lines of a stave are cleared from a working copy of the page image so
// that notes, clefs and rests stand free of them, and a few small helpers that measure and follow
// stave lines in a 1-bit page image.
//
// Page images here are 1 bit per pixel, a set bit is ink, bit 0 of a byte is the leftmost of its
// eight pixels, and every row is (wordsMinusOne + 1) x 4 bytes long. The optional grey image has
// one byte of ink intensity per pixel (larger is darker, 0 is paper).
//
// Every decision is taken on the unchanged source image; pixels are cleared only in the working
// copy (and the grey image), so later staves are judged on the page's own ink.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"
#include "platform/Sprite.h"

// RemoveStaveLines' result when the strip around the stave could not be allocated (message 446
// has been shown); the caller abandons the read.
constexpr int kStaveStripNoMemory = 0x10000;

// Removes the lines of stave i (of `count`) of the page being read (`readScan`, whose line table
// gives the lines' positions). Decisions are taken on `src`.
//  - With `strip` null: the lines are cleared in `dst`, a full-page copy of `src` of the same
//    layout, and in `grey` when it is not null; *stripHeight receives the page height and the
//    result is 0.
//  - With `strip` given: a horizontal strip around the stave is copied from `src` into a new
//    block (Mem_Alloc; the caller frees it with Mem_Free) returned through *strip, the lines are
//    cleared in the strip (and in `grey`, a full-page image), *stripHeight receives the strip's
//    height and the result is the page row of the strip's first row, or kStaveStripNoMemory.
int RemoveStaveLines(char* src, char* dst, char* grey, unsigned wordsMinusOne, unsigned greyWordsMinusOne,
                     char** strip, stave* st, int count, unsigned i, unsigned* stripHeight);

// The vertical ink run through (x, y): the ink pixels counted upward from row y and downward from
// row y + 1, each direction stopping at paper, at the image's edge or after resolution / 10
// pixels. `rs` gives the image height and the resolution.
int linethickness(const unsigned char* image, long rowBytes, int x, int y, const readscanattr* rs);

// The walkers' step along a row, in pixels.
constexpr int X_INC = 1;
// The line thickness the walkers add up: linethickness of every pixel they visit.
inline int32_t thickness = 0;

// From x, walk left (right) along row y in steps of X_INC while the pixel is ink and x > 0
// (x < image width - 1), adding linethickness of each visited pixel to `thickness`; the x reached.
int SLsearchLeft2(const unsigned char* image, long rowBytes, int x, int y, const readscanattr* rs);
int SLsearchRight2(const unsigned char* image, long rowBytes, int x, int y, const readscanattr* rs);
// The same walks, stopping at the caller's limit x instead of the image's edge.
int SLsearchLeft4(const unsigned char* image, long rowBytes, int x, int y, int limit, const readscanattr* rs);
int SLsearchRight4(const unsigned char* image, long rowBytes, int x, int y, int limit, const readscanattr* rs);

// Removes entry k from four parallel arrays of *count entries by moving the later entries down;
// *count decreases by one. An index outside 0 .. *count - 1 changes nothing.
void DeleteStaveLine(int a[], int b[], int c[], int d[], int* count, int k);

// Percentage of nonzero bytes among every 8th byte of the page bitmap of `area` (rows of the
// page record's height); 100 for a bitmap of fewer than 8 bytes.
int blackperc(sprite_areainfo* area, const readscanattr* rs);

// Whether a straight stroke leaves (x, y): for each angle from firstAngle to lastAngle (degrees,
// counter-clockwise from the positive x axis, the page's y growing downward) in steps of a fifth
// of their difference (at least 1 degree), and each start x from x - xReach to x + xReach in steps
// of smSlightShift, samples the stroke of `length` pixels every max(1, length / 40) pixels. The
// result is the best fraction of samples inside the image that fall on ink (0 for a stroke with
// fewer than 3 samples), with its start x in *foundX; the search stops once a fraction reaches
// `required`.
double AngledLinePresentAt(const unsigned char* image, long rowBytes, int width, int height, int x, int y,
                           int length, int firstAngle, int lastAngle, int xReach, double required,
                           int* foundX);
