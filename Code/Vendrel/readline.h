// The text line being read by the letter OCR: its vertical black runs, its per-column
// projection, and the box of a range of its fragments.
#pragma once

#include "geometry.h"
#include "sort.h"

// One black vertical run of the line image: column, first black row, one past the last black
// row, the label of the fragment it belongs to (0 while none) and a flag that is 1 when a letter
// cut starts at this run.
typedef textvseg vseg;

// The line as vertical runs, sorted by column, then by top row.
struct lineimage {
  int width;     // pixels across
  int height;    // rows
  int nofvsegs;  // runs
  vseg* vsegs;
};

// The line now being read; its runs belong to the line reader.
extern lineimage lineim;

// Per column of the line: ink plus vertical extent. Allocated by the line reader (one int per
// column) before the line is cut; filled while the cuts are found.
extern int* lineimhproj;

// The box of fragments first .. end - 1: least top and left, greatest bottom and right (right
// and bottom exclusive). An empty or out-of-range span breaks an engine check.
geombox readline_findbox(int first, int end);
