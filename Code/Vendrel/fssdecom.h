// Decompositions of a small graph of symbol atoms: every connected subgraph (as a bit mask of its
// atoms) and every way of cutting the whole graph into disjoint connected subgraphs.
#pragma once

constexpr int fssdecom_maxatoms = 8;
constexpr int fssdecom_maxsubgraphs = 512;
constexpr int fssdecom_maxdecomps = 2000;

// One decomposition: the number of subgraphs k, then k subgraph indices in ascending order.
struct fssdecomposition {
  int nofsubgraphs;
  int subgraphs[fssdecom_maxatoms];
};

struct decompresult {
  int nofsubgraphs;
  const int* subgraphs;  // masks: bit i set = atom i is in the subgraph
  int nofdecomps;
  const fssdecomposition* decomps;
  int best;  // index of the chosen decomposition, -1 until one is chosen
};

// adjacency: n x n bytes with row stride 8, non-zero = edge. 1 <= n <= 8 and
// 1 <= maxdecomps <= 2000, otherwise an engine check breaks. Subgraphs are listed by size, each
// size in ascending mask order; decompositions beyond maxdecomps are dropped. The result points
// into the decomposer's arrays, which the next call overwrites.
decompresult fssdecom_dograph(const unsigned char* adjacency, int n, int maxdecomps);
// Frees the decomposition array.
void fssdecom_tidyup();
