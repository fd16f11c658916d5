// Beam finder: the thick, straight, possibly sloping bars that join note stems.
//
// The page's vertical black runs are cut into beam-thick pieces, pieces in neighbouring columns
// are chained, chains are joined across gaps, and each result gets a least-squares centre line
// and a cost. Every accepted beam enters its two ends in the point index (type 0 left end,
// type 1 right end, at (row, column)). Rows and columns in pixels, thickness in 1/1024 pixel.
// Accessors taking an index break an engine check on a bad index.
#pragma once

#include <cstdint>

#include "geometry.h"

// One beam. right is the column after the beam; the rows are the centre line at the two ends.
struct beammodelfm {
  int left;
  int right;
  int leftrow;
  int rightrow;
  int thickness;  // 1/1024 pixel
  int cost;       // lower is surer
  std::uint8_t half;  // a short (partial) beam candidate
};

// Finds the page's beams and enters their ends in the point index. Needs the page image, its
// vertical runs, the staves (page scale and line thickness) and the point index.
void findbeam_find();

int findbeam_getnofbeams();
// (row, column) of the two ends: p1 the row, p2 the column.
geompoint findbeam_getleftend(int i);
geompoint findbeam_getrightend(int i);
int findbeam_getthickness(int i);  // 1/1024 pixel
bool findbeam_ishalf(int i);
int findbeam_getcomparablecost(int i);
// The whole record (for checks and tests).
const beammodelfm* findbeam_get(int i);

// Takes the beam's two points (types 0 and 1) out of the point index.
void findbeam_remove(int i);
// Clears the beam's pixels from the page image at once.
void findbeam_erasebeam(int i);

// Frees everything; the count becomes 0. May run any number of times.
void findbeam_tidyup();
