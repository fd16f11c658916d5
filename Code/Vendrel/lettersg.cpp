/*
 * Prices every short run of neighbouring fragments as a candidate letter, so that a path search
 * can cut a text line into letters. The shapes form a table of levels: slot k * n + s holds the
 * run of k + 1 fragments starting at s, and each level is built from the one before it. Boxes come
 * first, then costs, then the search, since each step reads what the previous one wrote. The
 * line's own table lasts from setup until the line is done.
 */
#include "lettersg.h"

#include <cstddef>

#include "environ.h"
#include "fragments.h"
#include "heapmem.h"
#include "intmath.h"
#include "ocralloc.h"

namespace {

segshape* ltshapes = nullptr;
int nofltitems = 0;

constexpr int tablesize = 100;

}  // namespace

void lettersg_setupshapes(segshape* shapes, int first, int n) {
  KT_INSIST(shapes != nullptr && n >= 1 && first >= 0 && first + n <= noffragments);
  for (int s = 0; s < n; ++s) {
    const fragment& f = fragments[first + s];
    segshape& z = shapes[s];
    z = segshape{f.top, f.bottom, f.left, f.right, first + s, first + s + 1, 0, 0, 0};
  }
  for (int k = 1; k < lettersg_maxspan; ++k) {
    for (int s = 0; s + k < n; ++s) {
      segshape& z = shapes[k * n + s];
      z = segshape_union(shapes[(k - 1) * n + s], shapes[s + k]);
      // Ranges are half-open and use absolute fragment numbers, while slots count from 0. With
      // first = 10, slot s = 2 at k = 1 covers fragments 12 and 13, so end is 14.
      z.first = first + s;
      z.end = first + s + k + 1;
    }
  }
}

void lettersg_fillshapes(segshape* shapes, int n, segcostfunction widthcost, segcostfunction cutcost,
                         segcostfunction gapcost) {
  KT_INSIST(shapes != nullptr && n >= 1 && widthcost != nullptr && cutcost != nullptr && gapcost != nullptr);
  int gaptable[tablesize];
  int widthtable[tablesize];
  for (int v = 0; v < tablesize; ++v) {
    gaptable[v] = gapcost(v);
    widthtable[v] = widthcost(v);
  }
  const int widestcost = widthcost(200);
  // Widths from 100 up share the cost of width 200; negative ones bypass the table.
  auto widthof = [&](int w) { return w >= 0 && w < tablesize ? widthtable[w] : (w >= tablesize ? widestcost : widthcost(w)); };
  auto gapof = [&](int g) { return g >= 0 && g < tablesize ? gaptable[g] : gapcost(g); };
  for (int s = 0; s < n; ++s) {
    segshape& z = shapes[s];
    z.joincost = cutcost(fragments[z.first].cutcosttoprev);
    z.widthcost = widthof(z.right - z.left);
    z.extracost = 0;
  }
  for (int k = 1; k < lettersg_maxspan; ++k) {
    for (int s = 0; s + k < n; ++s) {
      segshape& z = shapes[k * n + s];
      const segshape& shorter = shapes[(k - 1) * n + s];
      // The cost accumulates: a run of three pays the cut before its first fragment plus the gaps
      // before its second and third.
      z.joincost = shorter.joincost + gapof(fragments[shapes[s + k].first].gapsize);
      z.widthcost = widthof(z.right - z.left);
      z.extracost = 0;
    }
  }
}

void lettersg_setupshapesarray() {
  lettersg_tidyup();
  KT_INSIST(noffragments >= 1);
  ocr_zallocarray(&ltshapes, static_cast<long long>(lettersg_maxspan) * noffragments);
  nofltitems = noffragments;
  lettersg_setupshapes(ltshapes, 0, noffragments);
}

void lettersg_fillshapesarray(segcostfunction widthcost, segcostfunction cutcost, segcostfunction gapcost) {
  KT_INSIST(ltshapes != nullptr);
  lettersg_fillshapes(ltshapes, nofltitems, widthcost, cutcost, gapcost);
}

void lettersg_findseg(resegpathset* set) {
  segpaths_find(set, ltshapes, nofltitems, lettersg_maxspan, 1, lettersg_maxsteps);
}

const segshape* lettersg_shapes() { return ltshapes; }

void lettersg_linedone() {
  heapmem_free(&ltshapes);
  nofltitems = 0;
}

void lettersg_tidyup() { lettersg_linedone(); }
