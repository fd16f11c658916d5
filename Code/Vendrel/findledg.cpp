#include "findledg.h"

#include <climits>
#include <cstdlib>

#include "environ.h"
#include "findskew.h"
#include "findstav.h"
#include "heapmem.h"
#include "intmath.h"
#include "lnheadpt.h"
#include "merger.h"
#include "onebpp.h"

ledgerlinefm* ledgerlinesFM = nullptr;
int nofledgerlines = 0;
int llcandsearchrange = 0;
int llcandsearchboxhalfwidth = 0;
int llcandsearchboxheight = 0;

namespace {

constexpr int roomstep = 1000;

// ---- Tuning. Percentages are of the dominant stave spacing (findscal_percent), or of the
// stave's own where said (findscal_forstavepercent).

// Every ledger line found gets this cost.
constexpr int ledgercost = 500;
constexpr int outermostposition = 14;  // lines beyond this one get no further search outwards
// Runs chain only with the next row offset down: each row of offset scores 10, and chains join
// below 15.
constexpr int nojoin = 1000000;
constexpr int offsetstepscore = 10;
constexpr int jointhreshold = 15;
// Bucket size of the clusterer's index.
constexpr int joinbucket = 8;
// Rows searched above and below the ideal row, and the search box of a chain (to each side,
// and below it).
constexpr int searchrangepercent = 30;
constexpr int searchboxsidepercent = 400, searchboxheightpercent = 60;
// A run shorter than a spacing is no part of a ledger line.
constexpr int minrunpercent = 100;
// The next line outwards is looked for over the columns of the last, widened by this much.
constexpr int widenpercent = 13;
// Members whose end lies further than this from the chain's end do not weigh in its row
// (stave's spacing).
constexpr int endweightpercent = 10;
// Support of a row: edges are looked for within 16% of the stave's spacing and 2 rows (at most
// 12 rows); a line needs black enclosed by white in 20% and sharp edges worth 70% of that
// spacing in columns.
constexpr int edgerowspercent = 16, edgerowsextra = 2, maxedgerows = 12;
constexpr int enclosedpercent = 20, edgespercent = 70;
// Erasing: rows within 13.5% of the spacing and 3 rows of the line's row.
constexpr double erasehalfheightofspacing = 0.135;
constexpr int eraseextrarows = 3;

int roomforledgerlines = 0;

// One run of black found along the ideal row of a ledger line at one row offset; the merged
// range grows as runs at neighbouring offsets are chained to it.
struct ledgercand {
  int offset;  // from the ideal row
  int ownleft;
  int ownright;
  int mergedleft;
  int mergedright;
  int stave;
  int side;  // +1 below the stave, -1 above
  int k;     // the k-th ledger line on that side
};

const ledgerlinefm& rec(int i) {
  KT_INSIST(i >= 0 && i < nofledgerlines && ledgerlinesFM != nullptr);
  return ledgerlinesFM[i];
}

// Row where the k-th ledger line on the side of the stave would lie at column x.
int idealrow(int stave, int side, int k, int x) {
  if (side < 0) return findstav_toplineposn(stave, x) - findscal_forstavepercent(stave, 100 * k);
  return findstav_botlineposn(stave, x) + findscal_forstavepercent(stave, 100 * k);
}

bool anyblackof3(int row, int x) {
  return onebpp_getpixel(row - 1, x) || onebpp_getpixel(row, x) || onebpp_getpixel(row + 1, x);
}

void storeledgerline(int row, int left, int right, int stave, int position) {
  heapmem_grow(&ledgerlinesFM, nofledgerlines, &roomforledgerlines, roomstep);
  ledgerlinesFM[nofledgerlines++] = ledgerlinefm{row, left, right, ledgercost, stave, position};
}

// ---- support of a row ----

// How well a thin horizontal line at row y over columns l .. r - 1 is borne out by the page:
// sharp top and bottom edges near the row and columns where a short black run is enclosed by
// white. Negative when unsupported.
int rowsupport(int stave, int y, int l, int r) {
  int c = imin(findscal_forstavepercent(stave, edgerowspercent) + edgerowsextra, maxedgerows);
  KT_INSIST(c >= 0);
  int tophist[maxedgerows + 3] = {};
  int bothist[maxedgerows + 3] = {};
  int enclosed = 0;
  for (int x = l; x < r; ++x) {
    for (int i = 0; i <= c; ++i) {
      if (!onebpp_getpixel(y - i - 1, x) && onebpp_getpixel(y - i, x)) {
        tophist[i] += 1;
        tophist[i + 1] += 2;
        tophist[i + 2] += 1;
      }
      if (!onebpp_getpixel(y + i + 1, x) && onebpp_getpixel(y + i, x)) {
        bothist[i] += 1;
        bothist[i + 1] += 2;
        bothist[i + 2] += 1;
      }
    }
    // White, then a black run, then white again, walking down from y - c to y + c.
    int state = 0;
    for (int row = y - c; row <= y + c && state < 3; ++row) {
      bool black = onebpp_getpixel(row, x) != 0;
      if (state == 0 && !black) state = 1;
      else if (state == 1 && black) state = 2;
      else if (state == 2 && !black) state = 3;
    }
    if (state == 3) ++enclosed;
  }
  int besttop = 0;
  int bestbot = 0;
  for (int i = 0; i < c + 3; ++i) {
    besttop = imax(besttop, tophist[i]);
    bestbot = imax(bestbot, bothist[i]);
  }
  int a = 2 * (enclosed - findscal_forstavepercent(stave, enclosedpercent));
  int b = besttop + bestbot - findscal_forstavepercent(stave, edgespercent);
  return imin(a, b);
}

// ---- chaining the runs of one search ----

ledgercand* candof(const mergecluster* c) { return static_cast<ledgercand*>(c->info); }

int placementcol(const ledgercand* k) { return (k->ownleft + k->ownright) / 2; }

grangeposn candposn(mergecluster* c) {
  const ledgercand* k = candof(c);
  return grangeposn{placementcol(k), k->offset + llcandsearchrange};
}

geombox candsearchbox(mergecluster* c) {
  const ledgercand* last = candof(c->last);
  int m = placementcol(last);
  int y = last->offset + llcandsearchrange;
  return geombox{m - llcandsearchboxhalfwidth, y, m + llcandsearchboxhalfwidth + 1, y + llcandsearchboxheight + 1};
}

// A chain takes the chain that starts one offset further down when their ranges overlap.
int candevalnbr(mergecluster* cluster, mergecluster* candidate) {
  const ledgercand* last = candof(cluster->last);
  const ledgercand* head = candof(cluster);
  const ledgercand* other = candof(candidate);
  if (other->offset <= last->offset) return nojoin;
  if (imax(head->mergedleft, other->mergedleft) >= imin(head->mergedright, other->mergedright)) return nojoin;
  return offsetstepscore * (other->offset - last->offset);
}

void candmergeinfo(mergecluster* survivor, mergecluster* absorbed) {
  ledgercand* s = candof(survivor);
  const ledgercand* a = candof(absorbed);
  s->mergedleft = imin(s->mergedleft, a->mergedleft);
  s->mergedright = imax(s->mergedright, a->mergedright);
}

// Row offset of one end of a chain: the members' offsets weighted by how close their own end
// lies to the chain's end.
int endoffset(const mergecluster* chain, int f, bool leftend) {
  const ledgercand* head = candof(chain);
  long long sumw = 0;
  long long sumwo = 0;
  for (const mergecluster* m = chain; m != nullptr; m = m->next) {
    const ledgercand* k = candof(m);
    int w = leftend ? f - std::abs(k->ownleft - head->mergedleft) : f - std::abs(k->ownright - head->mergedright);
    if (w <= 0) continue;
    sumw += w;
    sumwo += static_cast<long long>(w) * k->offset;
  }
  KT_INSIST(sumw > 0);
  return static_cast<int>(idiv64(sumwo, sumw));
}

void makeledgerline(mergecluster* chain) {
  const ledgercand* head = candof(chain);
  int l = head->mergedleft;
  int r = head->mergedright;
  int m = (l + r) / 2;
  int stave = head->stave;
  int f = findscal_forstavepercent(stave, endweightpercent);
  int ideal = idealrow(stave, head->side, head->k, m);
  int row1 = ideal + endoffset(chain, f, true);
  int row2 = ideal + endoffset(chain, f, false);
  int s1 = rowsupport(stave, row1, l, r);
  int s2 = rowsupport(stave, row2, l, r);
  if (s1 < 0 && s2 < 0) return;
  int row = s1 >= s2 ? row1 : row2;
  int position = head->side < 0 ? -(2 * head->k + 4) : 2 * head->k + 4;
  storeledgerline(row, l, r, stave, position);
}

// Looks for the k-th ledger line on the side of the stave over columns a .. b - 1.
void searchalongstave(int stave, int side, int k, int a, int b) {
  int minrun = findscal_percent(minrunpercent);
  merger_init();
  try {
    int ncands = 0;
    for (int i = -llcandsearchrange; i <= llcandsearchrange; ++i) {
      int x = a;
      while (x < b) {
        if (!anyblackof3(idealrow(stave, side, k, x) + i, x)) {
          ++x;
          continue;
        }
        int start = x;
        while (x < b && anyblackof3(idealrow(stave, side, k, x) + i, x)) ++x;
        if (x - start >= minrun) {
          ledgercand* c = static_cast<ledgercand*>(merger_addblankcluster(sizeof(ledgercand)));
          if (c == nullptr) continue;
          *c = ledgercand{i, start, x, start, x, stave, side, k};
          ++ncands;
        }
      }
    }
    if (ncands > 0) {
      merger_merge(candevalnbr, candmergeinfo, candposn, candsearchbox, nullptr, joinbucket, joinbucket,
                   jointhreshold);
      int n = merger_getnofclusters();
      for (int j = 0, seen = 0; seen < n; ++j) {
        mergecluster* c = merger_clusterfromindex(j);
        if (c->last == nullptr) continue;
        ++seen;
        makeledgerline(c);
      }
    }
  } catch (...) {
    merger_tidyup();
    throw;
  }
  merger_tidyup();
}

void enterpoints(int i) {
  const ledgerlinefm& L = ledgerlinesFM[i];
  int width = onebpp_getwidth();
  int height = onebpp_getheight();
  int row = imax(0, imin(L.row, height - 1));
  lnheadpt_insert(2, i, row, imax(0, imin(L.left, width - 1)));
  lnheadpt_insert(3, i, row, imax(0, imin(L.right, width - 1)));
}

}  // namespace

void findledg_find() {
  findledg_tidyup();
  llcandsearchrange = findscal_percent(searchrangepercent);
  llcandsearchboxhalfwidth = findscal_percent(searchboxsidepercent);
  llcandsearchboxheight = findscal_percent(searchboxheightpercent);
  int width = onebpp_getwidth();
  for (int s = 0; s < findstav_nofstaves(); ++s) {
    if (findstav_noflines(s) != 5) continue;
    int a = imax(0, findstav_leftposn(s));
    int b = imin(width, findstav_rightposn(s));
    searchalongstave(s, +1, 1, a, b);
    searchalongstave(s, -1, 1, a, b);
  }
  int widen = findscal_percent(widenpercent);
  // The table grows while it is walked: every new line gets its own outward search.
  for (int i = 0; i < nofledgerlines; ++i) {
    ledgerlinefm L = ledgerlinesFM[i];
    if (std::abs(L.position) > outermostposition) continue;
    int side = L.position < 0 ? -1 : 1;
    int k = (std::abs(L.position) - 4) / 2 + 1;
    searchalongstave(L.stave, side, k, imax(0, L.left - widen), imin(width, L.right + widen));
  }
  for (int i = 0; i < nofledgerlines; ++i) enterpoints(i);
}

int findledg_nofllines() { return nofledgerlines; }
int findledg_getrposn(int i) { return rec(i).row; }
int findledg_getleftposn(int i) { return rec(i).left; }
int findledg_getrightposn(int i) { return rec(i).right; }
int findledg_getcomparablecost(int i) { return rec(i).cost; }

findledg_vertposn findledg_getllinevertposn(int i) {
  const ledgerlinefm& L = rec(i);
  return findledg_vertposn{L.row, L.stave, L.position};
}

void findledg_remove(int i) {
  rec(i);
  lnheadpt_remove(2, i);
  lnheadpt_remove(3, i);
}

void findledg_eraselline(int i) {
  const ledgerlinefm& L = rec(i);
  int b = nearestint(erasehalfheightofspacing * findscal_getspacing() / 1024.0);
  int y = L.row;
  int lo = y - b - eraseextrarows;
  int hi = y + b + eraseextrarows;
  for (int x = L.left; x < L.right; ++x) {
    // The black run through the row, or the black runs just above and below the white run
    // through it; each is cut back to the limits.
    int upper;  // first row of the run reaching the row from above
    int lower;  // last row of the run reaching the row from below
    if (onebpp_getpixel(y, x)) {
      upper = y;
      while (upper - 1 >= lo && onebpp_getpixel(upper - 1, x)) --upper;
      lower = y;
      while (lower + 1 <= hi && onebpp_getpixel(lower + 1, x)) ++lower;
    } else {
      int wt = y;
      while (wt - 1 >= lo && !onebpp_getpixel(wt - 1, x)) --wt;
      upper = wt - 1;  // the black run ending just above the white
      if (upper >= lo)
        while (upper - 1 >= lo && onebpp_getpixel(upper - 1, x)) --upper;
      else
        upper = lo;
      int wb = y;
      while (wb + 1 <= hi && !onebpp_getpixel(wb + 1, x)) ++wb;
      lower = wb + 1;
      if (lower <= hi)
        while (lower + 1 <= hi && onebpp_getpixel(lower + 1, x)) ++lower;
      else
        lower = hi;
    }
    // A run that goes on to the limit belongs to a symbol beyond the line and is kept.
    if (lower < hi && lower - y <= b + 2)
      for (int r = y; r <= lower; ++r) onebpp_setpixel(r, x, false);
    if (upper > lo && y - upper <= b + 2)
      for (int r = upper; r <= y; ++r) onebpp_setpixel(r, x, false);
  }
}

void findledg_tidyup() {
  heapmem_free(&ledgerlinesFM);
  nofledgerlines = 0;
  roomforledgerlines = 0;
  llcandsearchrange = 0;
  llcandsearchboxhalfwidth = 0;
  llcandsearchboxheight = 0;
}
