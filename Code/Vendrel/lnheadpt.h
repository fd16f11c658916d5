// Point index of the line-and-head objects: the two end points of every beam, ledger line,
// notehead, stem, barline and slur, in one spatial index over the page.
//
// Point types, two per kind of object: 0, 1 beam left and right end; 2, 3 ledger line left and
// right end; 4, 5 notehead left and right end; 6, 7 stem top and bottom end; 8, 9 barline top
// and bottom end; 10, 11 slur left and right end.
#pragma once

#include <cstdint>

struct lnheadpoint {
  std::uint8_t type;
  int index;  // the object's number in its finder's records
  int row;    // 0x80000000 once removed
  int col;    // 0x80000000 once removed
};

// Room for the points and an index over the page image; once per page, after the skew.
void lnheadpt_init();
// Enters one end point; it must lie on the page.
void lnheadpt_insert(int type, int index, int row, int col);
// Allocates *out (engine heap, the caller frees it) and writes the object indices of the points
// of the given type in columns left .. right - 1 and rows top .. bottom - 1; returns their count.
int lnheadpt_search(int type, int left, int top, int right, int bottom, int** out);
// Takes the point (type, index) out of the index; an unknown or removed point is ignored.
void lnheadpt_remove(int type, int index);
// Number of points entered (removed ones included) and one point (for checks).
int lnheadpt_numberof();
const lnheadpoint* lnheadpt_get(int i);
void lnheadpt_tidyup();
