// Connected subgraphs and partitions of a graph of at most eight symbol atoms.
#include "fssdecom.h"

#include <climits>

#include "environ.h"
#include "heapmem.h"
#include "sort.h"

namespace {

int subgraphs[fssdecom_maxsubgraphs] = {};
int nofsubgraphs = 0;
int firstofsize[fssdecom_maxatoms + 2] = {};
int allvertices = 0;
int current[fssdecom_maxatoms] = {};

fssdecomposition* decomps = nullptr;
int nofdecomps = 0;
int maxdecompsasked = 0;

decompresult result = {};

int compareints(const void* a, const void* b) {
  const int p = *static_cast<const int*>(a);
  const int q = *static_cast<const int*>(b);
  return p < q ? -1 : p > q ? 1 : 0;
}

// Appends every subgraph one atom larger than subgraph s that stays connected. A mask already
// made for this size is not appended again: the complete graph of eight atoms makes each
// subgraph of five atoms up to five times, and with the copies the room for 512 masks would run
// out before every subgraph had been listed once.
void makesubgraphsfrom(int s, int sizestart, const unsigned char* adjacency, int n) {
  const int mask = subgraphs[s];
  for (int j = 0; j < n; ++j) {
    if ((mask & (1 << j)) == 0) continue;
    for (int k = 0; k < n; ++k) {
      if ((mask & (1 << k)) != 0 || adjacency[8 * j + k] == 0) continue;
      const int grown = mask | (1 << k);
      bool held = false;
      for (int i = sizestart; i < nofsubgraphs && !held; ++i) held = subgraphs[i] == grown;
      if (!held && nofsubgraphs < fssdecom_maxsubgraphs) subgraphs[nofsubgraphs++] = grown;
    }
  }
}

void findconnectedsubgraphs(const unsigned char* adjacency, int n) {
  for (int i = 0; i < n; ++i) subgraphs[nofsubgraphs++] = 1 << i;
  firstofsize[1] = 0;
  for (int size = 2; size <= n; ++size) {
    const int start = nofsubgraphs;
    firstofsize[size] = start;
    for (int s = firstofsize[size - 1]; s < start; ++s) makesubgraphsfrom(s, start, adjacency, n);
    // Each subgraph of this size once, in ascending mask order.
    int* added = subgraphs + start;
    const int count = nofsubgraphs - start;
    qksort(added, count, sizeof(int), compareints);
    for (int i = count - 1; i >= 1; --i)
      if (added[i] == added[i - 1]) added[i] = INT_MAX;
    qksort(added, count, sizeof(int), compareints);
    int kept = 0;
    while (kept < count && added[kept] != INT_MAX) ++kept;
    nofsubgraphs = start + kept;
  }
  firstofsize[n + 1] = nofsubgraphs;
}

void addsubgraphtodecomp(int start, int depth) {
  int covered = 0;
  for (int d = 0; d < depth; ++d) covered |= subgraphs[current[d]];
  for (int i = start; i < nofsubgraphs; ++i) {
    if ((subgraphs[i] & covered) != 0) continue;
    current[depth] = i;
    if ((covered | subgraphs[i]) == allvertices) {
      if (nofdecomps < maxdecompsasked) {
        fssdecomposition& d = decomps[nofdecomps++];
        d.nofsubgraphs = depth + 1;
        for (int k = 0; k <= depth; ++k) d.subgraphs[k] = current[k];
      }
    } else {
      addsubgraphtodecomp(i + 1, depth + 1);
    }
  }
}

}  // namespace

decompresult fssdecom_dograph(const unsigned char* adjacency, int n, int maxdecomps) {
  KT_INSIST(adjacency != nullptr && n >= 1 && n <= fssdecom_maxatoms);
  KT_INSIST(maxdecomps >= 1 && maxdecomps <= fssdecom_maxdecomps);
  for (int& s : subgraphs) s = 0;
  for (int& f : firstofsize) f = 0;
  for (int& c : current) c = 0;
  nofsubgraphs = 0;
  nofdecomps = 0;
  maxdecompsasked = maxdecomps;
  if (decomps == nullptr) heapmem_zalloc(&decomps, sizeof(fssdecomposition) * fssdecom_maxdecomps);
  allvertices = (1 << n) - 1;
  findconnectedsubgraphs(adjacency, n);
  addsubgraphtodecomp(0, 0);
  result = decompresult{nofsubgraphs, subgraphs, nofdecomps, decomps, -1};
  return result;
}

void fssdecom_tidyup() {
  heapmem_free(&decomps);
  nofdecomps = 0;
  nofsubgraphs = 0;
}
