// Connected components: the 8-connected black shapes of the page image, as bit-stream shapes.
//
// The components are found twice per page: on the page as it is (origccs.h, for the text finder
// and the hairpin finder) and after the stave lines and the recognised line-and-head objects
// have been erased (the fixed-size symbol candidates). Tools merge tiny shapes into the shapes
// around them and split key signatures whose sharps touch.
//
// Until a rationalisation the shapes lie in the order found (bottom first, see
// concmpts_findall); after one, ordered by top row, then left column.
#pragma once

#include "bitstrea.h"
#include "geometry.h"

// Test on one shape (the tiny-shape merge and the weeding).
typedef bool (*concmpts_shapetest)(const bsshape* shape);

// Allocates the record array (room for 1000 records) and resets the count and the overall
// extent. Any records left from before are freed first.
void concmpts_init();

// Finds and records the components of the page image, erasing the image as it goes (the caller
// keeps a copy). Rows 1 to height - 2 are scanned from the bottom up; every black pixel met there,
// and all black connected to it, is cleared. A component made of more than maxPieces row pieces
// (horizontal runs), or whose box is higher than maxHeight or wider than maxWidth, is erased but
// not recorded. maxPieces above 2000 breaks an engine check. The shapes come out ordered by their
// lowest row (bottom first), then by the column of their leftmost pixel in that row.
void concmpts_findall(int maxWidth, int maxHeight, int maxPieces);

int concmpts_nofshapes();
// A copy of record k (the bit stream still belongs to the record).
bsshape concmpts_getshape(int k);
// (left, top, left + width, top + height).
geombox concmpts_getbbox(int k);
// Overall extent of all recorded shapes: (left, top, right, bottom), right and bottom
// exclusive; (max int, max int, 0, 0) while nothing is recorded.
geombox concmpts_getextent();

// Removes the shapes for which isTiny is true, first ORing each one's pixels into the first
// shape found above and to the left of it whose box holds its box entirely.
void concmpts_mergetinyinside(concmpts_shapetest isTiny);
// Replaces every shape that reads as a key signature of two to four touching sharps by its
// separate sharps. Needs the staves.
void concmpts_separatesharpksigs();
// Removes the shapes for which keep is false.
void concmpts_weedshapes(concmpts_shapetest keep);

// Frees the record array only: the bit streams then belong to whoever copied the records.
void concmpts_killarrayleavingimages();
// Frees every bit stream, the record array and the work areas; zeroes counts and limits.
void concmpts_tidyup();
