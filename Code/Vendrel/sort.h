// Sorting helpers of the engine.
#pragma once

#include <cstddef>

typedef int (*qksortcompare)(const void* a, const void* b);

// The C library's quicksort.
void qksort(void* items, int n, std::size_t size, qksortcompare cmp);

// Sorts, then keeps the first of each run of equal items at the front; returns their count.
int makedistinct(void* items, int n, std::size_t size, qksortcompare cmp);

// Reference-pattern matches: 32-bit entries whose low 16 bits are a signed cost and whose high 16
// bits are the reference index. Sorted by cost, cheapest first.
void sortrefpattsbestfirst(unsigned int* items, int n);

// Possible text shapes: records of six 16-bit values (top, left, height, width and two more),
// sorted by horizontal centre left + width / 2, then by top.
struct posstextshape {
  short top;
  short left;
  short height;
  short width;
  short extra1;
  short extra2;
};
void sortposstextshapesleftright(posstextshape* items, int n);

// Vertical runs of the text module: sorted by column, then top, keeping the order of equal keys.
struct textvseg {
  int column;
  int top;
  int bottom;
  int label;
  unsigned char flag;
};
void insertionsortforvsegs(textvseg* items, int n);
