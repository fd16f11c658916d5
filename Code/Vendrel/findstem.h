// Stem finder: the thin vertical strokes of note stems.
//
// Narrow horizontal black runs are stacked into vertical sections, sections are joined into
// vertical line segments and segments into stem candidates; a candidate is accepted when a
// per-row template fit, its length and its gaps make it stem-like. Accepted stems are extended
// while black, cut back to a beam when a notehead sits at one end, and enter the point index
// (type 6 top, type 7 bottom, at (row, column)). Later steps may split a stem or move its ends.
// Rows and columns in pixels, width in 1/1024 pixel. Accessors taking an index break an engine
// check on a bad index.
#pragma once

#include "geometry.h"

// The ends as found: the top is the stem's first black row; the bottom is the end row of its
// segments, or the last black row below it when the stem was extended downwards.
struct stemfm {
  int toprow;
  int topcol;
  int bottomrow;
  int bottomcol;
  int width;   // 1/1024 pixel
  int cost;    // accepted below 1380; lower is surer
  int maxgap;  // largest white gap inside the stem, percent of the spacing
};

// Finds the page's stems and enters their ends in the point index. Needs the page image, the
// staves (page scale, skew, line thickness), the point index and the beams (run after the beam
// finder).
void findstem_find();

int findstem_getnofstems();
// (row, column) of the two ends: p1 the row, p2 the column.
geompoint findstem_gettop(int i);
geompoint findstem_getbottom(int i);
int findstem_getwidth(int i);  // 1/1024 pixel
int findstem_getcomparablecost(int i);
// True when the largest white gap inside the stem is below 16% of the spacing.
bool findstem_getsureextent(int i);
// The whole record (for checks and tests).
const stemfm* findstem_get(int i);

// Takes the stem's two points (types 6 and 7) out of the point index.
void findstem_remove(int i);
// Makes two new stems, top .. r and r + 1 .. bottom, with columns interpolated along the stem
// and the same width, cost and gap; enters both in the point index and returns their indices.
// Stem i stays.
void findstem_splitstem(int i, int r, int* first, int* second);
// When top < r < bottom the bottom (top) row becomes r; columns and the point index stay.
void findstem_movebottomup(int i, int r);
void findstem_movetopdown(int i, int r);

// Appends a stem record as it stands (largest gap 0), enters its points 6 and 7 and returns its
// index; for setting stems up by hand.
int findstem_storestem(int toprow, int topcol, int bottomrow, int bottomcol, int width, int cost);

// Allocates *shape (an empty engine-heap slot; the caller frees it with heapmem_free) and
// writes the stem's erasure shape: 0 strips, then two triangles covering the stem.
void findstem_makeerasureshape(int i, int** shape);

// Frees everything; counts and settings 0. May run any number of times.
void findstem_tidyup();

// Judges one candidate stem made of vertical line segments and stores it when it is stem-like.
// Segments are in order of top row; centres are deskewed columns x 1024, widths in 1/1024 pixel.
struct vlinesegment {
  int centre;
  int width;
  int toprow;
  int bottomrow;    // exclusive
  int weight;       // height
  int totalweight;  // in a chain's first segment: the chain's total weight
};
// Returns true when the stem was stored (and its ends entered in the point index). Its row-centre
// buffer (one entry per image row) is kept until findstem_tidyup.
bool storestemifok(const vlinesegment* segments, int n);
// Cuts a stem (top and bottom rows, their columns) back to a beam when noteheads join it at one
// end only and sure, long beams meet it: with heads at the top the bottom becomes the lowest
// beam edge, with heads at the bottom the top the highest; rows are limited to the image.
void shortenstemtobeam(int* toprow, int topcol, int* bottomrow, int bottomcol);
