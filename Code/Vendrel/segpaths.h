// K-best segmentation of a row of items (fragments, or letters) into consecutive groups of 1 to
// maxspan items. Every possible group is a shape with a box and three costs; the K cheapest
// partitions come out of a dynamic programme over the group boundaries, cheapest first.
#pragma once

#include <cstdint>

// One possible group. Shape arrays hold maxspan levels of n items: level k at item s (index
// k * n + s) covers items s .. s + k.
struct segshape {
  int top, bottom, left, right;  // box in line pixels (bottom, right exclusive)
  int first, end;                // fragments covered (end exclusive)
  int joincost;                  // starting a group here plus the gaps inside it
  int widthcost;                 // its width (and height, for words)
  int extracost;                 // recognition and reject costs where a caller adds them
};

// A shape with the box holding both boxes and nothing else set (range and costs 0).
segshape segshape_union(const segshape& a, const segshape& b);

struct resegpath {
  int nsteps;            // number of groups
  std::int16_t* bounds;  // nsteps + 1 fragment indices: each group's start, then the last end
  int cost;
};

struct resegpathset {
  int maxsteps;  // the most groups a path may have
  int npaths;    // path slots
  int nofpaths;  // paths found by the last search
  resegpath* paths;
};

// The cost that ends every node's list (2^30 - 1).
inline constexpr int segpaths_endcost = 1073741823;

// Finds up to K partitions of items 0 .. n - 1 into groups of at most maxspan items and at most
// maxsteps groups, cheapest first, into set (nofpaths = how many). Equal costs put the path
// whose last group is longest first. Wrong arguments break an engine check: no path array, no
// shapes, n < 1, maxspan < 2, K < 1, maxsteps < 1, a set with fewer than maxsteps steps or K
// paths (and maxspan above 255 or K or maxsteps above 32767, beyond the search table's fields).
void segpaths_find(resegpathset* set, const segshape* shapes, int n, int maxspan, int K, int maxsteps);

// A set of npaths paths of up to maxsteps steps each, allocated in the engine heap, and its
// release (the slot is emptied; an empty slot is left alone).
resegpathset* segpaths_makeset(int maxsteps, int npaths);
void segpaths_freeset(resegpathset** set);
