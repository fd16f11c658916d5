// Barline finder: vertical strokes that fill the gaps between the lines of a stave of two or more
// lines, scored, linked to the barline that continues them in the stave below, and weeded of
// strokes that look like stems or noise. Each barline's two ends go into the point index (type 8
// the top, 9 the bottom, both at the barline's middle column).
//
// Runs once per page, after the page skew is known and the point index is made. Records live
// until findbarl_tidyup. Every accessor checks its index (a bad one breaks an engine check).
#pragma once

#include <cstdint>

#include "geometry.h"

struct barlinerec {
  int stave;
  int left;                  // first column of the stroke
  int right;                 // the column after the stroke
  std::uint8_t joinedabove;  // a barline of the stave above continues into this one
  std::uint8_t joinedbelow;  // this one continues into a barline of the stave below
  int below;                 // index of the barline below it, -1 for none
  int cost;                  // lower is surer; accepted below 2048
  std::uint8_t dead;         // marked for removal
};

// The records (valid from findbarl_find until findbarl_tidyup).
extern barlinerec* barlines;
extern int nofbarlines;
extern int nofbarlinestheresroomfor;

// Finds every barline of the page and enters its ends in the point index.
void findbarl_find();

int findbarl_nofbarlines();
// (row, column) of the stave's top (bottom) line at the barline's middle column.
geompoint findbarl_gettop(int i);
geompoint findbarl_getbottom(int i);
// Width in 1/1024 pixel.
int findbarl_getwidth(int i);
// The barline is joined to one in the stave above or below.
bool findbarl_ismultistave(int i);
// Narrower than a third of the dominant spacing.
bool findbarl_getcouldbethinbar(int i);
int findbarl_getcomparablecost(int i);
int findbarl_getstave(int i);
int findbarl_getleft(int i);
int findbarl_getright(int i);
// Index of the barline below it in the next stave of the system, -1 for none.
int findbarl_getbelow(int i);
// Takes the barline's two points out of the point index; the record stays.
void findbarl_remove(int i);
// Allocates into the empty slot *shape (engine heap; the caller frees it with heapmem_free) the
// erasure shape of barline i: the stroke's box widened by a small margin, plus the gap to the
// barline below when it is joined below.
void findbarl_makeerasureshape(int i, int** shape);
// Frees the records; counts 0. Safe to call any number of times.
void findbarl_tidyup();
