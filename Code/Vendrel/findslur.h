// Slur finder: slurs and ties, thin curved strokes that the page image holds as chains of short
// vertical runs, one per column, in neighbouring columns.
//
// Chains of runs are formed with the merger; each long enough chain is grown at both ends along
// its own extrapolated curve, and the grown stroke is kept as a slur model when its shape cost
// is acceptable. Of two overlapping slurs the longer survives. Each kept slur has two points in
// the point index: type 10 at its left end and type 11 at its right end.
//
// Rows and columns are pixels. A bad slur index or a column outside the slur breaks an engine
// check. The models live from findslur_find to findslur_tidyup.
#pragma once

#include <cstdint>

#include "geometry.h"

// One column of a stroke: rows top .. end - 1; filled is 1 when the column was interpolated
// across a gap (a stave line or a break in the ink) rather than read from a run of the page.
struct slurvseg {
  int top;
  int end;
  std::uint8_t filled;
};

struct slurmodel {
  int nofsamples;         // columns from the left end to the right end
  slurvseg* samples;      // one per column, left to right (engine heap)
  int radius;             // of the circle through the two ends and the middle, pixels
  int leftrow, leftcol;   // left end: column of the first sample, mean of its top and end rows
  int rightrow, rightcol; // right end, likewise for the last sample
  int minrow;             // smallest top row of all samples
  int maxrow;             // largest end row of all samples
  std::uint8_t abovecentre;  // 1 when the middle of the stroke lies above the midpoint of its ends
  std::uint8_t deleted;      // set while overlaps are resolved
  int cost;               // comparable cost, 0 to 1023
};

// The models (valid from findslur_find until findslur_tidyup); room grows by 100 records.
extern slurmodel* slurmodels;
extern int nofslurmodels;
extern int nofslurmodelstheresroomfor;

// The whole search (after the staves, the point index and the page scale exist).
void findslur_find();
// Frees the working samples, every model's samples and the models; zeroes the counts.
void findslur_tidyup();
// Takes slur i's two points (types 10 and 11) out of the point index.
void findslur_remove(int i);

// The erasure shape of slur i, allocated into the empty slot *shape on the engine heap (the
// caller frees it with heapmem_free): the number of strips, the strips (column, top, end), the
// number of triangles (always 0). One strip per column of the stroke; an interpolated column
// only where a line of its nearest stave crosses it, so the stroke is erased across the stave
// lines but not across real gaps in its ink.
void findslur_makeerasureshape(int i, int** shape);

// Resolves overlapping models: of two slurs whose strokes share a pixel row in some column, the
// one of shorter column span goes (the earlier one at equal spans); the rest keep their order.
// The last step of the search before the points are entered.
void findslur_removeoverlaps();

// Queries.
int findslur_nofslurs();
const slurmodel* findslur_get(int i);
// Mean of top and end rows of the sample at that column.
int findslur_getrposn(int i, int column);
int findslur_getradius(int i);
// (row, column) of the left and right ends.
geompoint findslur_getleft(int i);
geompoint findslur_getright(int i);
bool findslur_getabovecentre(int i);
int findslur_getcomparablecost(int i);
