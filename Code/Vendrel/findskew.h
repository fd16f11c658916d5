// Page scale and page skew.
//
// The page scale is the dominant stave spacing of the page (1/1024 pixel); every distance
// threshold of the engine is a percentage of it, converted by the findscal_ functions. The page
// skew (rows per column in 1/1024, positive when the lines fall to the right) is first estimated
// from the bare pieces of stave lines and replaced by the skew of the final staves; deskewed
// coordinates shear the page by it, shifted so that points of the image never go negative.
//
// Percentages are integers. A percentage whose magnitude is above 20479 is read in 1/1024
// percent (27648 is 27%) and the result is then in 1/1024 pixel instead of pixels.
#pragma once

#include "geometry.h"

// Dominant and largest stave spacing, 1/1024 pixel.
void findscal_setdominant(int spacing);
void findscal_setmaximum(int spacing);
int findscal_getspacing();
int findscal_getmaximum();

// p percent of the dominant spacing in pixels, rounded half away from zero, sign kept.
int findscal_percent(int p);
// The same with the spacing of one stave, of the stave nearest to (row, column), of the widest.
int findscal_forstavepercent(int stave, int p);
int findscal_forposnpercent(int row, int column, int p);
int findscal_forbiggeststavepercent(int p);
// p percent of the dominant spacing in 1/1024 pixel; p must not be negative.
int findscal_fxdpt_percent(int p);
// p percent of the dominant spacing in pixels, unrounded.
double findscal_asdoublepercent(int p);

// The page skew itself is set and read with findskew_updateskew and findskew_getskew
// (findstav.h), which the bare-line analysis of stave finding keeps.
// Sets the page skew to the length-weighted mean skew of the final staves and returns it.
// Without staves the skew is left as it is.
int findskew_calcfromstaves();
// Shifts of the shear (1/1024 pixel): width x skew for a positive skew, else 0; height x -skew
// for a skew of 0 or below, else 0.
int findskew_rowoffset();
int findskew_coloffset();
// Image (row, column) to deskewed (row, column) and back.
geompoint findskew_deskew(int row, int column);
geompoint findskew_reskew(int row, int column);
