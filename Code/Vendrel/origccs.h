// Connected components of the page image as it is, stave lines included (for the text and
// hairpin finders). They live in the concmpts records between the two calls.
#pragma once

#include "bitstrea.h"

// Finds the components on a copy of the page (the page itself is left as it was) and merges
// shapes whose height or width is at most 10% of the dominant spacing into shapes around them.
void origccs_findccs();
// Frees the components (concmpts_tidyup).
void origccs_loseccs();

// True when the shape's height or width is at most 10% of the dominant spacing.
bool shapeisttoosmallfortextetc(const bsshape* shape);
