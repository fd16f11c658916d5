#include "segpaths.h"

#include <cstddef>

#include "environ.h"
#include "heapmem.h"
#include "ocralloc.h"

namespace {

// One partial path ending at a node: the entry it extends at the node before its last step,
// its number of steps, the length of its last step and its cost.
struct pathstep {
  std::int16_t previous;
  std::int16_t steps;
  std::uint8_t laststep;
  int cost;
};

// A candidate predecessor node while a node's list is filled.
struct prevpath {
  int entry;  // entry of the predecessor in use
  int node;   // the predecessor node
  long long cost;
};

// The search tables, freed when the search ends (also when it unwinds).
struct searchtables {
  pathstep* segpathsteps = nullptr;
  prevpath* prevpaths = nullptr;
  int* laststepcosts = nullptr;
  ~searchtables() {
    heapmem_free(&segpathsteps);
    heapmem_free(&prevpaths);
    heapmem_free(&laststepcosts);
  }
};

// The cost of a candidate extending a predecessor's entry by one step. The end marker of the
// predecessor's list stays the marker: a negative step cost (overlapping fragments give negative
// gaps) must not bring a path through it.
long long extendcost(int entrycost, int stepcost) {
  if (entrycost >= segpaths_endcost) return segpaths_endcost;
  return static_cast<long long>(entrycost) + stepcost;
}

// Fills the list of node e from its candidates; returns its length.
int makeupnewpaths(pathstep* table, int K, int maxsteps, int e, prevpath* cands, const int* stepcosts, int ncands) {
  const int width = K + 1;
  int count = 0;
  while (count < K) {
    int best = 0;
    for (int c = 1; c < ncands; ++c)
      if (cands[c].cost < cands[best].cost) best = c;
    if (ncands == 0 || cands[best].cost >= segpaths_endcost) break;
    prevpath& cand = cands[best];
    const pathstep& from = table[cand.node * width + cand.entry];
    int steps = from.steps + 1;
    if (steps > maxsteps) break;
    pathstep& entry = table[e * width + count];
    entry.previous = static_cast<std::int16_t>(cand.entry);
    entry.steps = static_cast<std::int16_t>(steps);
    entry.laststep = static_cast<std::uint8_t>(e - cand.node);
    entry.cost = static_cast<int>(cand.cost);
    ++count;
    ++cand.entry;
    cand.cost = extendcost(table[cand.node * width + cand.entry].cost, stepcosts[best]);
  }
  table[e * width + count].cost = segpaths_endcost;
  return count;
}

// Turns the entries of the last node into the set's paths.
void pathstepstoresegpaths(resegpathset* set, const pathstep* table, const segshape* shapes, int n, int K) {
  const int width = K + 1;
  set->nofpaths = 0;
  for (int k = 0; k < K && table[n * width + k].cost < segpaths_endcost; ++k) {
    const pathstep& last = table[n * width + k];
    resegpath& path = set->paths[k];
    path.nsteps = last.steps;
    path.cost = last.cost;
    // Walk back to node 0, writing each step's end item boundary from the right.
    int node = n;
    int entry = k;
    for (int s = last.steps; s >= 1; --s) {
      KT_INSIST(node > 0);
      const pathstep& step = table[node * width + entry];
      path.bounds[s] = static_cast<std::int16_t>(shapes[node - 1].end);
      node -= step.laststep;
      entry = step.previous;
      KT_INSIST(node >= 0 && entry >= 0);
    }
    KT_INSIST(node == 0 && entry == 0);
    path.bounds[0] = static_cast<std::int16_t>(shapes[0].first);
    ++set->nofpaths;
  }
}

}  // namespace

segshape segshape_union(const segshape& a, const segshape& b) {
  segshape z{};
  z.top = a.top < b.top ? a.top : b.top;
  z.bottom = a.bottom > b.bottom ? a.bottom : b.bottom;
  z.left = a.left < b.left ? a.left : b.left;
  z.right = a.right > b.right ? a.right : b.right;
  return z;
}

void segpaths_find(resegpathset* set, const segshape* shapes, int n, int maxspan, int K, int maxsteps) {
  KT_INSIST(set != nullptr && set->paths != nullptr);
  KT_INSIST(shapes != nullptr);
  KT_INSIST(n >= 1 && maxspan >= 2 && K >= 1 && maxsteps >= 1);
  KT_INSIST(set->maxsteps >= maxsteps && set->npaths >= K);
  KT_INSIST(maxspan <= 255 && K <= 32767 && maxsteps <= 32767);
  set->nofpaths = 0;
  const int width = K + 1;
  searchtables t;
  ocr_zallocarray(&t.segpathsteps, static_cast<long long>(n + 1) * width);
  ocr_zallocarray(&t.prevpaths, maxspan);
  ocr_zallocarray(&t.laststepcosts, maxspan);
  pathstep* table = t.segpathsteps;
  table[0] = pathstep{-1, 0, 0, 0};
  table[1].cost = segpaths_endcost;
  for (int e = 1; e <= n; ++e) {
    int ncands = 0;
    int lowest = e - maxspan < 0 ? 0 : e - maxspan;
    for (int p = lowest; p < e; ++p) {
      const segshape& s = shapes[(e - p - 1) * n + p];
      int stepcost = s.joincost + s.widthcost + s.extracost;
      t.laststepcosts[ncands] = stepcost;
      t.prevpaths[ncands] = prevpath{0, p, extendcost(table[p * width].cost, stepcost)};
      ++ncands;
    }
    makeupnewpaths(table, K, maxsteps, e, t.prevpaths, t.laststepcosts, ncands);
    if ((e & 255) == 0) environ_mtask();
  }
  pathstepstoresegpaths(set, table, shapes, n, K);
}

resegpathset* segpaths_makeset(int maxsteps, int npaths) {
  KT_INSIST(maxsteps >= 1 && npaths >= 1);
  resegpathset* set = nullptr;
  ocr_zallocarray(&set, 1);
  set->maxsteps = maxsteps;
  set->npaths = npaths;
  // A set left half made by an exhausted heap is freed before the unwind goes on.
  struct partialset {
    resegpathset** set;
    ~partialset() { segpaths_freeset(set); }
  } guard{&set};
  ocr_zallocarray(&set->paths, npaths);
  for (int k = 0; k < npaths; ++k) ocr_zallocarray(&set->paths[k].bounds, maxsteps + 1);
  resegpathset* made = set;
  set = nullptr;
  return made;
}

void segpaths_freeset(resegpathset** set) {
  if (set == nullptr || *set == nullptr) return;
  resegpathset* s = *set;
  if (s->paths != nullptr)
    for (int k = 0; k < s->npaths; ++k) heapmem_free(&s->paths[k].bounds);
  heapmem_free(&s->paths);
  heapmem_free(set);
}
