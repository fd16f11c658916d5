// Recognition of the page's fixed-size symbols (rests, flags, clefs, accidentals, articulations,
// dots, dynamics, time signatures ...) from the ink left after the stave lines and the sure
// line-and-head objects are erased: nearby atoms are grouped into clusters of at most eight, every
// cut of a cluster into connected groups is classified, and the cheapest cut is kept. Its symbols
// are stored with graph vertices; line-and-head objects whose ink a symbol explains better are
// deleted.
#pragma once

#include <cstdint>

#include "bitstrea.h"
#include "mclassif.h"

// The whole pass over the page.
void fssrecog_find();
// Frees the classifying image.
void fssrecog_tidyup();

// True for a component too small to be a symbol on its own: under 8 % of the dominant spacing
// wide or high, or, unless over 100 % wide or high, with a box area or a black-pixel count under
// S x S / 100, S being 173 % of the dominant spacing.
bool shapeistoosmallforfss(const bsshape* shape);

// The merge cost of two groups of atoms over the box (left, top, right, bottom): 150 for a single
// close approach of one cell (a fifth of a spacing) in one axis direction, rising with the gap,
// 102400 for no approach within six cells.
int findeightwaydistance(const int* atomsa, int na, const int* atomsb, int nb, int left, int top, int right,
                         int bottom);

// Removes the candidates whose reading cannot stand where the box lies on its stave (long rests
// off the lines, repeat dots off the middle spaces, lone time-signature digits).
void staveposnweedingofclist(clist* list, int left, int top, int right, int bottom);
// The long-rest position test: a breve rest (40) spans from a line to a line, a semibreve rest
// (41) hangs from a line, a minim rest (42) sits on one.
bool longrestmatchesstaves(int top, int bottom, int column, int type);
