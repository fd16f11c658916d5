// The second family of stave-line removal, for handwritten pages and pages of dotted stave lines.
// The reading task removes lines with RemoveStaveLines (reading/StaveLineRemoval.h); these take
// the same arguments without the grey image, judge the same runs with the same rules (a run of
// up to thickness + max(1, (thickness + 1) / 4) rows is line, one of max(3, w) rows or more is an
// object, w = min(gap x 3/5 rounded, 2 x thickness), runs measured up and down at most 3 x
// thickness rows from the line's row or the row above or below it) and clear pixels only in the
// working image, deciding on the unchanged source.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

// Removes the lines of stave i of the page being read (`readScan`), in the strip or whole-page
// form of RemoveStaveLines (same strip, same result, kStaveStripNoMemory when the strip cannot be
// allocated). With g_ReadingDottedStavelinePaper set the lines are dotted and
// HNP_RemoveDottedStaveLines clears them; otherwise HNP_RemoveStaveLines2 clears them and each
// line is then followed from its left end to the right and from its right end to the left: a
// piece of line left (columns with ink in the line's rows whose run there is below an object's)
// at least max(2, thickness / 3) columns long that ends beside ink above or
// below the line (3/4 x thickness to thickness rows from the line's middle row) loses a tapering
// wedge at that end: over its last min(length, thickness) columns the rows of the line around
// its middle row are cleared, all of the line's thickness at the end column and fewer towards
// the inside, so that what stays joins the stroke beside it and does not stand out as line.
int HNP_RemoveStaveLines(char* src, char* dst, unsigned wordsMinusOne, char** strip, stave* st, int count,
                         unsigned i, unsigned* stripHeight);

// The rows first .. first + height - 1 of `src` are the working image `work` (rows counted from
// `first`). Copies the working image into a byte map (1 ink); marks as stems the vertical runs
// within the stave of at least 3/4 of the line spacing; then along every line measures the run at
// each column: a line run is cleared; an object run (max(3, w) rows or more) and a run through a
// stem stay; a run thicker than the line but below an object's is cleared unless a stroke
// crosses the line there at an angle from 2 to 70 degrees on either side (up or down, leaning
// left or right: AngledLinePresentAt over one line spacing, 4/5 of its samples on ink). The
// pixels to clear are marked in the map and the map is written back. Returns 0.
int HNP_RemoveStaveLines2(const char* src, char* work, unsigned wordsMinusOne, int first, int height, stave* st,
                          int count, unsigned i);

// Dotted stave lines, in the working image as above. Each line is followed from the stave's
// middle column to the right and from there to the left, the row of the next dot found up to two
// rows above or below the row of the last one. Each column's run (at most 3 x thickness rows each
// way) of line thickness is collected (top row, bottom row, column, row) into four arrays of as
// many entries as the page's resolution in dots per inch; a gap of more than resolution / 100
// columns, a run thicker than the line, the arrays filling or the stave's end closes the stretch.
// A closed stretch spanning more than resolution / 100 + resolution / 200 columns has its top and
// bottom rows smoothed (each the rounded mean of itself and its neighbours in the stretch) and its
// columns cleared from the higher to the lower of the measured and smoothed rows; a shorter one
// stays. Returns 0.
int HNP_RemoveDottedStaveLines(const char* src, char* work, unsigned wordsMinusOne, int first, int height, stave* st,
                               int count, unsigned i);
