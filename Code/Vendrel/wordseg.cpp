/*
 * Scores every possible word of a text line and hands the scores to a path search that picks the
 * cheapest groupings. The gap cost tables are set for one en width first, because the joining
 * costs are read from them. One-letter words are then built, longer ones grow from them a letter
 * at a time, and width costs are added last from the finished boxes. The tables and the shape
 * array are shared by the whole unit, so each run replaces those of the run before.
 */
#include "wordseg.h"

#include <cstddef>

#include "environ.h"
#include "fragments.h"
#include "heapmem.h"
#include "intmath.h"
#include "ocralloc.h"
#include "posnscal.h"
#include "readline.h"

namespace {

segshape* wdshapes = nullptr;

constexpr int nofgappoints = 6;
constexpr int tablesize = 64;
// Both cost rows meet at 1200 for a gap of exactly enw: narrower gaps are cheaper to keep inside a
// word, wider ones cheaper to cut at.
const int wordgapcosts[nofgappoints] = {0, 0, 300, 1200, 2800, 5000};
const int wordcutcosts[nofgappoints] = {10000, 5000, 2800, 1200, 300, 0};
int gapwidths[nofgappoints] = {0, 0, 0, 0, 0, 0};
int enw = 0;  // 0 until the tables are set up
int cuttable[tablesize];
int gaptable[tablesize];

// Gaps outside 0 to 63 are computed directly, so the table size limits speed and not the range.
int tablecut(int g) { return g >= 0 && g < tablesize ? cuttable[g] : wordcutcost(g); }
int tablegap(int g) { return g >= 0 && g < tablesize ? gaptable[g] : wordgapcost(g); }

}  // namespace

void setupwordgapcutcosts(int enwidth) {
  enw = imax(6, enwidth);
  gapwidths[0] = 0;
  gapwidths[1] = enw / 3;
  gapwidths[2] = (enw + enw / 3) / 2;
  gapwidths[3] = enw;
  gapwidths[4] = 3 * enw / 2;
  gapwidths[5] = 2 * enw;
  for (int g = 0; g < tablesize; ++g) {
    cuttable[g] = wordcutcost(g);
    gaptable[g] = wordgapcost(g);
  }
}

int wordcutcost(int g) {
  KT_INSIST(enw > 0);
  if (g < 0) return 16000;
  if (g > 2 * enw) return 0;
  return piecewiselinear(gapwidths, wordcutcosts, nofgappoints, g);
}

int wordgapcost(int g) {
  KT_INSIST(enw > 0);
  if (g < 0) return 0;
  if (g > 2 * enw) return 20000;
  return piecewiselinear(gapwidths, wordgapcosts, nofgappoints, g);
}

int wordwidthcost(int width, int height, int scale) {
  static const int widths[7] = {0, 200, 300, 1500, 3000, 6000, 24000};
  static const int costs[7] = {8000, 1600, 400, 0, 800, 4000, 25000};
  int w = width * scale;
  int h = height * scale;
  if (w > 24000) return 30000;
  int cost = piecewiselinear(widths, costs, 7, w);
  // Boxes both narrow and low pay extra: a scaled height of 150 adds 3000 + 200 * 30 = 9000.
  if (w <= 249 && h <= 349) cost += 3000 + (350 - h) * 30;
  return cost;
}

int wordseg_cutcost(int fragment) {
  KT_INSIST(fragment >= 0 && fragment < noffragments);
  return wordcutcost(fragments[fragment].gapsize);
}

int wordseg_gapcost(int fragment) {
  KT_INSIST(fragment >= 0 && fragment < noffragments);
  return wordgapcost(fragments[fragment].gapsize);
}

void wordseg_findbestforenwidth(resegpathset* set, const resegpath* letterpath, int K, int enwidth) {
  KT_INSIST(letterpath != nullptr && letterpath->nsteps >= 1 && letterpath->bounds != nullptr);
  const int n = letterpath->nsteps;
  const std::int16_t* bounds = letterpath->bounds;
  for (int l = 0; l < n; ++l) KT_INSIST(bounds[l] >= 0 && bounds[l] < bounds[l + 1] && bounds[l + 1] <= noffragments);
  setupwordgapcutcosts(enwidth);
  int scale = idiv(1024, 2 * enwidth);
  wordseg_tidyup();
  ocr_zallocarray(&wdshapes, static_cast<long long>(wordseg_maxspan) * n);
  for (int l = 0; l < n; ++l) {
    geombox box = readline_findbox(bounds[l], bounds[l + 1]);
    const fragment& f = fragments[bounds[l]];
    // A word carries the cut cost of the gap before its first letter.
    wdshapes[l] = segshape{box.top, box.bottom, box.left, box.right, bounds[l], bounds[l + 1],
                           tablecut(f.gapsize) + 10 * f.cutcosttoprev, 0, 0};
  }
  // Row k holds words of k + 1 letters, so wdshapes[k * n + l] starts at letter l; each is the
  // word one letter shorter plus letter l + k.
  for (int k = 1; k < wordseg_maxspan; ++k) {
    for (int l = 0; l + k < n; ++l) {
      const segshape& shorter = wdshapes[(k - 1) * n + l];
      const segshape& added = wdshapes[l + k];
      segshape& z = wdshapes[k * n + l];
      z = segshape_union(shorter, added);
      z.first = bounds[l];
      z.end = added.end;
      // The added letter's gap now lies inside the word, so it is charged as a gap and not as a
      // cut.
      z.joincost = shorter.joincost + tablegap(fragments[added.first].gapsize);
    }
  }
  for (int k = 0; k < wordseg_maxspan; ++k) {
    for (int l = 0; l + k < n; ++l) {
      segshape& z = wdshapes[k * n + l];
      z.widthcost = wordwidthcost(z.right - z.left, z.bottom - z.top, scale);
    }
  }
  segpaths_find(set, wdshapes, n, wordseg_maxspan, K, wordseg_maxsteps);
  wordseg_tidyup();
}

void wordseg_findbest(resegpathset* set, const resegpath* letterpath, int K) {
  wordseg_findbestforenwidth(set, letterpath, K, posnscal_enwidth());
}

void wordseg_tidyup() { heapmem_free(&wdshapes); }
