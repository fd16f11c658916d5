// The page's noteheads: their store, the queries the rest of the engine asks of a head, the
// updates made when accidentals, dots and expressions are attached, and the erasure shape.
//
// The search of the page image for heads (findhead_find) is in findheadsearch.h.
//
// Head types: 0 solid, 1 open, 2 semibreve, 3 breve, 4 grace, 5 small solid, 6 small open,
// 7 small semibreve. Types 0, 1 and 4 carry stems. Small heads are stored as 0, 1 and 2; a breve
// (3) is only made from a fixed-size symbol by findhead_addstemlesshead.
#pragma once

#include <cstdint>

#include "vendrel_types.h"

// One stored head.
struct noteheadfm {
  int left;          // left edge column
  int right;         // right edge column
  int row;           // centre row
  int stave;         // stave index
  int pitchposn;     // stave position of the head
  std::int8_t type;  // head type
  int distance;      // classifier distance plus width costs
  std::uint8_t accidcode;  // 0 none, 1 sharp, 2 flat, 3 natural, 4 double sharp, 5 double flat,
                           // 6 natural-sharp, 7 natural-flat
  int accidfocus;          // offset of the accidental's centre column from the head's left column
  MusicObjectIndex accid1;  // (-1, -1) when none
  MusicObjectIndex accid2;  // (-1, -1) when none
  std::uint8_t dotsabove;   // rhythm dots whose row is not below the head row
  std::uint8_t dotsbelow;   // rhythm dots below the head row
  std::uint8_t nofdots;     // the larger of the two counts
  int nofexpressions;       // 0 to 6
  MusicObjectIndex expressions[6];
  std::uint8_t assignedtobar;
};

// Stores a head (its accidental, dot, expression and bar fields empty) and enters its two points
// in the point index (type 4 at (row, left), type 5 at (row, right), limited to the page);
// returns its index. The store grows by 1000 heads when full.
int findhead_storehead(int left, int right, int row, int stave, int pitchposn, int type, int distance);
// Adds a stemless head from a fixed-size symbol of type 50 (breve, head type 3) or 51
// (semibreve, head type 2); any other type breaks an engine check. Nothing is added unless the
// box's centre lies within 15% of a spacing of a stave position from just above to just below
// its nearest stave. box: left, top, right, bottom.
void findhead_addstemlesshead(int fsstype, const int box[4], int distance);
// The head type a stemless-head symbol makes: 3 (breve) for symbol type 50, 2 (semibreve) for 51.
int findhead_stemlessheadtype(int fsstype);
// The distance that gives a head of the given type the comparable cost `cost` (0 to 1024 and
// beyond): the inverse of findhead_getcomparablecost, for a head made from a symbol's reading.
int findhead_distanceforcost(int type, int cost);

// Number of stored heads.
int findhead_nofnoteheads();
// Frees the heads and every working array.
void findhead_tidyup();
// Takes head i's two points (types 4 and 5) out of the point index; the record stays.
void findhead_remove(int i);
// The erasure shape of head i: *shape must be an empty engine-heap slot; it receives the int
// block (number of strips 0, number of triangles 14, the triangles). The caller frees it with
// heapmem_free. A breve has no shape (engine check).
void findhead_makeerasureshape(int i, int** shape);

// Per-type tables (head types 0 to 7 except the breve, 3; any other breaks an engine check).
// Widths in pixels for the given stave; distances as the classifier gives them.
int minwidthofnhead(int type, int stave);  // minimum width minus 1
int maxwidthofnhead(int type, int stave);  // maximum width plus 1
int perfectclassifierdist(int type);
int rejectp5classifierdist(int type);      // even odds
int maxclassifierdist(int type);           // accept distance
// Width-cost total of the candidates of one head type (the finder sets it; it enters the
// comparable cost; a breve's is the semibreve's). Types as for the tables.
void findhead_setwidthcosttotal(int type, int total);
int findhead_getwidthcosttotal(int type);

// Queries; an index out of range breaks an engine check.
int findhead_getrposn(int i);  // centre row
int findhead_getleftposn(int i);
int findhead_getrightposn(int i);
void findhead_getvertposn(int i, int* row, int* stave, int* pitchposn);
int findhead_getnotetype(int i);
int findhead_getdistance(int i);
int findhead_getcomparablecost(int i);
int findhead_getaccidtype(int i, int* focus);  // the accidental code
MusicObjectIndex findhead_getaccidmoi(int i);
MusicObjectIndex findhead_getaccidmoi2(int i);
int findhead_getnofrhythmdots(int i);
int findhead_getexprmois(int i, MusicObjectIndex out[6]);  // copies the six slots, returns the count
bool findhead_isassignedtobar(int i);

// Outer contour used for erasure: 15 points; row offsets in 1/1024 pixel for a stave spacing in
// 1/1024 pixel, column offsets in 1/1024 pixel for a head width in pixels.
int findhead_nofoutercontourpoints();
int findhead_outercontour_r(int k, int spacing, int type);
int findhead_outercontour_c(int k, int width, int type);

// Updates made when symbols are attached to heads.
void findhead_setaccidtype(int i, int type, int index, int code, int focus);
int findhead_addarhythmdot(int i, int dotrow);  // returns the number of dots
void findhead_addexpression(int i, int type, int index);
void findhead_markassignedtobar(int i);
