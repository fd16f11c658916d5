// Hairpin finder: crescendo and diminuendo hairpins among the connected components of the page
// as it is (run while origccs holds them). A hairpin is one connected shape of two nearly
// straight lines meeting at one end and opening towards the other.
#pragma once

#include <cstdint>

#include "bitstrea.h"

struct hairpinrec {
  std::uint8_t iscrescendo;  // 1 opens to the right, 0 opens to the left
  int top;
  int bottom;  // exclusive
  int left;
  int right;   // exclusive
};

// Tests every component; returns the number of components.
int findhpin_find();

int findhpin_nofhpins();
int findhpin_gettop(int i);
int findhpin_getbottom(int i);
int findhpin_getleft(int i);
int findhpin_getright(int i);
bool findhpin_getiscres(int i);

// 1 for a crescendo, -1 for a diminuendo, 0 when the shape is not a hairpin.
int shapeishairpin(const bsshape* shape);

// Frees the records and zeroes count and capacity.
void findhpin_tidyup();
