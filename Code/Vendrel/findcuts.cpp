/*
 * Picks the places where a text line can be split: left edges of vertical runs that share few rows
 * with the column before them. The steps pass their data through the variables below, so
 * findcuts_setupline must run before the others. findcuts_markcuts then measures scale and
 * projections, collects candidate cuts, adjusts their costs and thins them out, and flags the runs
 * of those that survive. findcuts_findfrags wraps this for one line, hands over to the fragment
 * step and frees everything at the end.
 */
#include "findcuts.h"

#include <cstddef>

#include "environ.h"
#include "fragments.h"
#include "heapmem.h"
#include "intmath.h"
#include "ocralloc.h"
#include "readline.h"
#include "sort.h"

namespace {

// Line measures.
int workw = 0;
int workh = 0;
int nofvsegs = 0;
// Twice the mean ink extent of the taller columns, at least 4; the margin, depth, smoothing and
// cost limits scale with it.
int textscale = 0;
int totalblack = 0;
// Goes up by 2 for each column with ink, so averages taken over it are half the per-column value.
int nofnonwhitecols = 0;
int maxcutsperline = 0;

// Projections, one entry per column.
int* horizproj = nullptr;
int* smoothedhorizproj = nullptr;
int* vertextentproj = nullptr;
// colfirst[x] .. colfirst[x + 1] - 1 are the runs of column x.
int* colfirst = nullptr;

cut* thecuts = nullptr;
int nofcuts = 0;

// Rows shared by two runs: min(bottoms) - max(tops) (positive when they overlap).
int rowoverlap(int top1, int bottom1, int top2, int bottom2) {
  return (bottom1 < bottom2 ? bottom1 : bottom2) - (top1 > top2 ? top1 : top2);
}

bool cutisdead(const void* element) { return (static_cast<const cut*>(element)->flags & cutflag_dead) != 0; }

int comparecutcosts(const void* a, const void* b) {
  int ca = static_cast<const cut*>(a)->cost;
  int cb = static_cast<const cut*>(b)->cost;
  return ca < cb ? -1 : (ca > cb ? 1 : 0);
}

// down: from the cut run's top, the rows to the first ink in column k that lies below that top;
// up: from the cut run's bottom, the rows to the last ink in column k above that bottom. An
// empty column gives the run's full height for both.
void columnextentscore(const cut& c, int k, int* down, int* up) {
  int first = 0;
  int end = 0;
  findcuts_columnruns(k, &first, &end);
  int leasttop = c.bottom;
  int greatestbottom = c.top;
  for (int r = first; r < end; ++r) {
    const vseg& v = lineim.vsegs[r];
    if (v.bottom > c.top && v.top < leasttop) leasttop = v.top;
    if (v.top < c.bottom && v.bottom > greatestbottom) greatestbottom = v.bottom;
  }
  *down = leasttop - c.top;
  *up = c.bottom - greatestbottom;
}

}  // namespace

int findcuts_workw() { return workw; }
int findcuts_workh() { return workh; }
int findcuts_textscale() { return textscale; }
int findcuts_totalblack() { return totalblack; }
int findcuts_nofnonwhitecols() { return nofnonwhitecols; }
int findcuts_maxcutsperline() { return maxcutsperline; }
const int* findcuts_horizproj() { return horizproj; }
const int* findcuts_smoothedhorizproj() { return smoothedhorizproj; }
const int* findcuts_vertextentproj() { return vertextentproj; }
int findcuts_nofcuts() { return nofcuts; }
cut* findcuts_cuts() { return thecuts; }

// A column outside the line gives an empty range, so callers may ask for x - 1 at the left edge
// without a check.
void findcuts_columnruns(int x, int* first, int* end) {
  if (colfirst == nullptr || x < 0 || x >= workw) {
    *first = 0;
    *end = 0;
    return;
  }
  *first = colfirst[x];
  *end = colfirst[x + 1];
}

// Positions are in 1/4096 column, starting from the middle of column i, so step sets the width:
// 1024 takes a sample every quarter column and reaches 2 columns to each side. The centre weight
// plus twice the others is 256, which the final shift divides out with rounding. Samples beyond
// the ends count as 0, so values sink near the edges. src and dst must be different arrays, as src
// is still read after dst is written.
void smooth1dim19point(const int* src, int* dst, int count, int step) {
  static const int weights[10] = {26, 25, 23, 20, 16, 12, 8, 6, 3, 2};
  for (int i = 0; i < count; ++i) {
    long long centre = static_cast<long long>(i) * 4096 + 2048;
    long long sum = static_cast<long long>(src[i]) * weights[0];
    for (int k = 1; k <= 9; ++k) {
      long long after = (centre + static_cast<long long>(k) * step) >> 12;
      long long before = (centre - static_cast<long long>(k) * step) >> 12;
      if (after >= 0 && after < count) sum += static_cast<long long>(src[after]) * weights[k];
      if (before >= 0 && before < count) sum += static_cast<long long>(src[before]) * weights[k];
    }
    dst[i] = static_cast<int>((sum + 128) >> 8);
  }
}

void findcuts_setupline(int maxfragments) {
  KT_INSIST(maxfragments >= 1 && maxfragments <= maxnfragments);
  KT_INSIST(lineim.width >= 1 && lineim.height >= 1 && lineim.nofvsegs >= 0);
  KT_INSIST(lineim.nofvsegs == 0 || lineim.vsegs != nullptr);
  KT_INSIST(lineimhproj != nullptr);
  // Must come before the measures are set, because it zeroes them as well as freeing the previous
  // line's arrays.
  findcuts_tidyup();
  workw = lineim.width;
  workh = lineim.height;
  nofvsegs = lineim.nofvsegs;
  maxcutsperline = 2 * workw;
  fragments_clear();
  ocr_zallocarray(&horizproj, workw);
  ocr_zallocarray(&smoothedhorizproj, workw);
  ocr_zallocarray(&vertextentproj, workw);
  ocr_zallocarray(&colfirst, workw + 1);
  ocr_zallocarray(&thecuts, maxcutsperline);
  fragments_allocorder(maxfragments);
  nofcuts = 0;
  // Every run inside the line and the runs sorted by column: the column index below and the
  // per-row edge profiles of the gap step rely on both.
  for (int i = 0; i < nofvsegs; ++i) {
    const vseg& v = lineim.vsegs[i];
    KT_INSIST(v.column >= 0 && v.column < workw && v.top >= 0 && v.top < v.bottom && v.bottom <= workh);
    KT_INSIST(i == 0 || lineim.vsegs[i - 1].column <= v.column);
  }
  // Column index of the runs.
  int r = 0;
  // Runs up to and including workw, so the last column has an end too. Runs in columns 0, 0 and 2
  // of a 3-column line give 0, 2, 2, 3; column 1 is empty because its start equals its end.
  for (int x = 0; x <= workw; ++x) {
    while (r < nofvsegs && lineim.vsegs[r].column < x) ++r;
    colfirst[x] = r;
  }
}

void formhproj_findscale() {
  for (int x = 0; x < workw; ++x) {
    vertextentproj[x] = 0;
    lineimhproj[x] = 0;
    horizproj[x] = 0;
  }
  totalblack = 0;
  nofnonwhitecols = 0;
  int maxextent = 0;
  for (int x = 0; x < workw; ++x) {
    int first = colfirst[x];
    int end = colfirst[x + 1];
    if (first == end) continue;
    int black = 0;
    for (int r = first; r < end; ++r) black += lineim.vsegs[r].bottom - lineim.vsegs[r].top;
    // Takes the first run's top and the last run's bottom, so the runs of a column must be in
    // order from top to bottom.
    int extent = lineim.vsegs[end - 1].bottom - lineim.vsegs[first].top;
    totalblack += black;
    vertextentproj[x] = extent;
    // Half of the ink goes to this entry and half to the next, so entry x is the mean ink of
    // columns x - 1 and x in 1/1024 pixel, which is the ink around a cut at the left edge of x.
    horizproj[x] += black * 512;
    if (x + 1 < workw) horizproj[x + 1] += black * 512;
    lineimhproj[x] = black + extent;
    nofnonwhitecols += 2;
    if (extent > maxextent) maxextent = extent;
  }
  KT_INSIST(nofnonwhitecols > 0);
  long long sum = 0;
  int count = 0;
  for (int x = 0; x < workw; ++x) {
    if (colfirst[x] == colfirst[x + 1]) continue;
    // Leaves low columns such as dots and dashes out of the scale. Extents 20, 16 and 3 give a
    // threshold of 5, a mean of 18 and a textscale of 36. The tallest column passes, so count is
    // not 0.
    if (vertextentproj[x] >= maxextent / 4) {
      sum += vertextentproj[x];
      ++count;
    }
  }
  textscale = static_cast<int>(2 * sum / count);
  if (textscale < 4) textscale = 4;
}

void smoothhproj() { smooth1dim19point(horizproj, smoothedhorizproj, workw, textscale * 32); }

// The most rows a cut may go through: about 0.29 of the mean ink per inked column or 0.2 of
// textscale, whichever is larger, and at least 1. With 1024 black pixels in 50 inked columns
// (nofnonwhitecols 100) and textscale 30, the values are 6144 and 6000, so the depth is 6.
int maxcutdepth() {
  KT_INSIST(nofnonwhitecols > 0);
  int v = imax(static_cast<int>(static_cast<long long>(totalblack) * 600 / nofnonwhitecols), textscale * 200);
  int depth = v >= 1024 ? idiv(v, 1024) : 1;
  return depth < 1 ? 1 : depth;
}

// A cut lies between column x - 1 and run v of column x, and costs the rows they share in 1/1024
// pixel. A run with nothing to its left gets a cut of cost 0. Cuts come out in run order, so by
// rising x, which weedoutinsequences needs.
void findposscuts(int depth) {
  int margin = imax(textscale / 16, 1);
  nofcuts = 0;
  for (int i = 0; i < nofvsegs; ++i) {
    const vseg& v = lineim.vsegs[i];
    int x = v.column;
    int first = 0;
    int end = 0;
    findcuts_columnruns(x - 1, &first, &end);
    int overlap = 0;
    int touching = 0;
    for (int r = first; r < end; ++r) {
      int o = rowoverlap(v.top, v.bottom, lineim.vsegs[r].top, lineim.vsegs[r].bottom);
      if (o > 0) {
        overlap += o;
        ++touching;
      }
    }
    if (x >= margin && x < workw - margin && overlap <= depth && nofcuts < maxcutsperline) {
      cut& c = thecuts[nofcuts++];
      c.x = x;
      c.top = v.top;
      c.bottom = v.bottom;
      c.cost = overlap * 1024;
      c.flags = touching > 1 ? cutflag_manyleft : 0;
      c.vseg = i;
    }
  }
}

int concavityatcut(const cut& c) {
  int downleft = 0;
  int upleft = 0;
  int downright = 0;
  int upright = 0;
  if (c.x - 2 >= 0) columnextentscore(c, c.x - 2, &downleft, &upleft);
  if (c.x + 1 < workw) columnextentscore(c, c.x + 1, &downright, &upright);
  int concavity = 0;
  // Counts only when both sides are positive, and then by the smaller: 3 and 5 add 3, while 3 and
  // -2 add nothing.
  if (downleft > 0 && downright > 0) concavity += imin(downleft, downright);
  if (upleft > 0 && upright > 0) concavity += imin(upleft, upright);
  return concavity;
}

void addcolumncosts() {
  for (int i = 0; i < nofcuts; ++i) {
    cut& c = thecuts[i];
    int x = c.x;
    c.cost += smoothedhorizproj[x] / 16;
    if (x - 1 >= 0 && x + 1 < workw && horizproj[x] <= horizproj[x - 1] && horizproj[x] <= horizproj[x + 1])
      c.cost -= imin(c.cost * 3 / 4, (horizproj[x - 1] + horizproj[x + 1] - 2 * horizproj[x]) / 16);
    // Each discount takes at most three quarters of the cost left at that point, so costs never go
    // negative: 1600 can fall to 400 here and above, then to 100.
    c.cost -= imin(c.cost * 3 / 4, concavityatcut(c) * 400);
  }
}

// Follows touching runs through neighbouring columns and keeps the cheapest cuts of each such
// chain. A cut whose run meets several runs on its left may start a chain but not continue one. A
// chain stops at 200 cuts; the next cut then starts a new one, and costs are not compared across
// that break.
void weedoutinsequences() {
  constexpr int maxchain = 200;
  int chain[maxchain];
  for (int i = 0; i < nofcuts; ++i) thecuts[i].flags &= ~(cutflag_visited | cutflag_dead);
  for (int start = 0; start < nofcuts; ++start) {
    if (thecuts[start].flags & cutflag_visited) continue;
    int length = 0;
    chain[length++] = start;
    thecuts[start].flags |= cutflag_visited;
    bool joined = true;
    while (joined && length < maxchain) {
      joined = false;
      const cut& last = thecuts[chain[length - 1]];
      for (int j = chain[length - 1] + 1; j < nofcuts; ++j) {
        cut& c = thecuts[j];
        // Valid only while the cuts are sorted by x, so this must run before weedouttoomanycuts
        // can reorder them.
        if (c.x > last.x + 1) break;
        if (c.x == last.x + 1 && c.top <= last.bottom && last.top <= c.bottom && !(c.flags & cutflag_manyleft)) {
          c.flags |= cutflag_visited;
          chain[length++] = j;
          joined = true;
          break;
        }
      }
    }
    for (int k = 0; k < length; ++k) {
      int cost = thecuts[chain[k]].cost;
      bool haspred = k > 0;
      bool hassucc = k + 1 < length;
      int pred = haspred ? thecuts[chain[k - 1]].cost : 0;
      int succ = hassucc ? thecuts[chain[k + 1]].cost : 0;
      // A cut goes if a neighbour is cheaper, or if both cost the same as it does. Costs 5, 3, 3,
      // 3, 6 keep the first and last 3, the two ends of the flat stretch.
      bool dead = (haspred && pred < cost) || (hassucc && succ < cost) ||
                  (haspred && hassucc && pred == cost && succ == cost);
      if (dead) thecuts[chain[k]].flags |= cutflag_dead;
    }
  }
  nofcuts = weedout(thecuts, nofcuts, sizeof(cut), cutisdead);
}

void weedouttoomanycuts() {
  int limit = idiv(nofnonwhitecols * 10, textscale);
  if (nofcuts > limit) {
    // Sorting puts the cheapest first, so shortening the count drops the dearest. It happens only
    // when there are too many cuts, and afterwards they are no longer in column order.
    qksort(thecuts, nofcuts, sizeof(cut), comparecutcosts);
    nofcuts = limit;
  }
}

void normalisecosts() {
  // Makes costs comparable between text sizes: unchanged at textscale 24, halved at 48.
  for (int i = 0; i < nofcuts; ++i) thecuts[i].cost = thecuts[i].cost * 24 / textscale;
}

void findcuts_markcuts() {
  formhproj_findscale();
  environ_mtask();
  smoothhproj();
  environ_mtask();
  int depth = maxcutdepth();
  findposscuts(depth);
  environ_mtask();
  addcolumncosts();
  environ_mtask();
  weedoutinsequences();
  environ_mtask();
  weedouttoomanycuts();
  normalisecosts();
  environ_mtask();
  // Goes through the stored run index, so it works whatever order the cuts are in by now.
  for (int i = 0; i < nofcuts; ++i) lineim.vsegs[thecuts[i].vseg].flag = 1;
}

void findcuts_findfrags(fraglineinfo* result, int maxfragments) {
  KT_INSIST(result != nullptr);
  findcuts_setupline(maxfragments);
  findcuts_markcuts();
  fragments_findall(maxfragments);
  // The results must be copied before findcuts_tidyup, which sets these measures back to 0.
  result->noffragments = noffragments;
  result->totalblack = totalblack;
  result->nofnonwhitecols = nofnonwhitecols;
  result->textscale = textscale;
  findcuts_tidyup();
}

// Also called at the start of each line. With workw at 0, findcuts_columnruns gives an empty range
// for any column.
void findcuts_tidyup() {
  heapmem_free(&horizproj);
  heapmem_free(&smoothedhorizproj);
  heapmem_free(&vertextentproj);
  heapmem_free(&colfirst);
  heapmem_free(&thecuts);
  fragments_tidyup();
  nofcuts = 0;
  workw = 0;
  workh = 0;
  nofvsegs = 0;
  textscale = 0;
  totalblack = 0;
  nofnonwhitecols = 0;
  maxcutsperline = 0;
}
