// Letter shapes of a text line: every run of 1 to 14 consecutive fragments is a possible letter
// with its box and costs, and the cheapest way to cut the line into letters.
#pragma once

#include "segpaths.h"

inline constexpr int lettersg_maxspan = 14;   // fragments per letter
inline constexpr int lettersg_maxsteps = 300; // letters per line

// A cost of a width, of a cut (a fragment's cutcosttoprev) or of a gap (a fragment's gapsize).
typedef int (*segcostfunction)(int value);

// Allocates ltshapes (14 levels over the line's fragments) and fills boxes and ranges.
void lettersg_setupshapesarray();
// Fills the costs of the letter shapes with the given cost functions.
void lettersg_fillshapesarray(segcostfunction widthcost, segcostfunction cutcost, segcostfunction gapcost);
// The cheapest letter path of the line into set.
void lettersg_findseg(resegpathset* set);
// Frees ltshapes.
void lettersg_linedone();
void lettersg_tidyup();
// The letter shapes (null when none are set up).
const segshape* lettersg_shapes();

// The same work on any shape array of 14 levels over the n fragments first .. first + n - 1
// (shape items count from 0): boxes and ranges, then the costs.
void lettersg_setupshapes(segshape* shapes, int first, int n);
void lettersg_fillshapes(segshape* shapes, int n, segcostfunction widthcost, segcostfunction cutcost,
                         segcostfunction gapcost);
