#include "findbarl.h"

#include <climits>
#include <cstdlib>

#include "environ.h"
#include "findskew.h"
#include "findstav.h"
#include "heapmem.h"
#include "intmath.h"
#include "lnheadpt.h"
#include "onebpp.h"
#include "pixerase.h"
#include "sort.h"

barlinerec* barlines = nullptr;
int nofbarlines = 0;
int nofbarlinestheresroomfor = 0;

namespace {

constexpr int roomstep = 1000;
constexpr int maxgaps = 5;

// ---- Tuning. Percentages are of the stave's spacing (findscal_forstavepercent) unless said;
// costs in 1/1024.

// A candidate costing this or more is not stored.
constexpr int acceptedcost = 2048;
constexpr int peakscore = 74;    // a column must score above this to start a candidate
constexpr int deadcost = 1024;   // an unjoined barline costing more is dropped
// Measurements keep clear of a stave line by half its thickness and 1/16 of the spacing.
constexpr double linemarginofspacing = 16.0;
// The projection reaches this far beyond the stave's ends, so barlines at its ends count.
constexpr int beyondstavepercent = 100;
// Every gap of a scoring column holds at least a quarter of the mean gap height in black.
constexpr double gapblackshare = 0.25;
// Stroke edges are looked for this far from the ends of the run of scoring columns.
constexpr int edgesearchpercent = 20;
// Width over which an edge is summed: a sixth of the stroke widened by 24% of the dominant
// spacing and 6 pixels, at most 8% of the stave's spacing and one pixel.
constexpr int edgewidthpercent = 24, edgewidthextra = 6, edgewidthdivisor = 6;
constexpr int maxedgewidthpercent = 8;
// An edge missing entirely costs 2048; both edges missing cost 3072.
constexpr double oneedgecost = 2048.0, bothedgescost = 3072.0;
// A white run between the outer lines costs per spacing of its length and per square spacing.
constexpr double whiterunlinearcost = 1000.0, whiterunsquarecost = 10000.0;
// Barlines of neighbouring staves may be this far apart sideways (in hundredths of a pixel,
// against their distance, 1000% of the dominant spacing and a pixel) and still join ...
constexpr int joinoffsetpercent = 1000, joinoffsetextra = 100;
// ... when 3 in 4 rows between them are black within this many columns of the line joining them.
constexpr int joinlinecolumns = 2;
constexpr int joinblackrows = 3, joinrows = 4;
// Weeding: the rows looked at above and below the stave, the shift along the skew, and the
// distance of the flanks a barline is compared against; a barline darker than its flanks in
// half of the rows beyond a stave other than its system's first runs on past it: no barline.
constexpr int weedrowspercent = 150, weedskewpercent = 275, flankdistancepercent = 10;

// The projection of one column while a stave is searched: black pixels in each line gap, the
// column's score (percent of the mean gap height) and its edge value.
struct barlineprojrec {
  int count[maxgaps];
  int score;
  int edge;
};

barlineprojrec* barlineproj = nullptr;  // one record per image column
int barlineprojmeansize = 1;            // mean total gap height per column, at least 1
int* sortorder = nullptr;               // work array of the sort

const barlinerec& rec(int i) {
  KT_INSIST(i >= 0 && i < nofbarlines && barlines != nullptr);
  return barlines[i];
}

int middlecolumn(const barlinerec& b) { return (b.left + b.right) / 2; }

// The margin kept clear of a stave line when a gap or the rows beyond the stave are measured.
int linemargin(int stave) {
  return nearestint((findstav_spacingforstave(stave) / linemarginofspacing + findstav_linethickness(stave) / 2.0) /
                    1024.0);
}

bool storebarline(int stave, int left, int right, int cost) {
  if (nofbarlines > 0) {
    const barlinerec& prev = barlines[nofbarlines - 1];
    if (prev.stave == stave && prev.left == left && prev.right == right) return false;
  }
  heapmem_grow(&barlines, nofbarlines, &nofbarlinestheresroomfor, roomstep);
  barlines[nofbarlines++] = barlinerec{stave, left, right, 0, 0, -1, cost, 0};
  return true;
}

// ---- candidates ----

struct projrange {
  int first;  // first column searched
  int end;    // the column after the last
};

int edgeat(const projrange& pr, int x) { return (x >= pr.first && x < pr.end) ? barlineproj[x].edge : 0; }
int scoreat(const projrange& pr, int x) { return (x >= pr.first && x < pr.end) ? barlineproj[x].score : 0; }

// A column whose edge value is a local minimum (not above its left neighbour, below its right).
bool islocalmin(const projrange& pr, int x) {
  if (x - 1 < pr.first || x + 1 >= pr.end) return false;
  return barlineproj[x].edge <= barlineproj[x - 1].edge && barlineproj[x].edge < barlineproj[x + 1].edge;
}
bool islocalmax(const projrange& pr, int x) {
  if (x - 1 < pr.first || x + 1 >= pr.end) return false;
  return barlineproj[x].edge >= barlineproj[x - 1].edge && barlineproj[x].edge > barlineproj[x + 1].edge;
}

// The edges of the candidate whose peak is at column x: the first black and the first white
// column of the stroke, looked for near the ends of the run of scoring columns.
void candidateedges(const projrange& pr, int stave, int x, int* left, int* right) {
  int w = findscal_forstavepercent(stave, edgesearchpercent);
  int a = x;
  while (a - 1 >= pr.first && barlineproj[a - 1].score > 0) --a;
  int b = x;
  while (b < pr.end && barlineproj[b].score > 0) ++b;

  int l = a;
  int bestl = INT_MIN;
  int r = b;
  int bestr = INT_MIN;
  for (int i = 0; i < w; ++i) {
    for (int side = 0; side < (i == 0 ? 1 : 2); ++side) {
      int cl = side == 0 ? a - i : a + i;
      if (islocalmin(pr, cl)) {
        int v = w - i - barlineproj[cl].edge;
        if (v > bestl) {
          bestl = v;
          l = cl;
        }
      }
      int cr = side == 0 ? b - i : b + i;
      if (islocalmax(pr, cr)) {
        int v = w + barlineproj[cr].edge - i;
        if (v > bestr) {
          bestr = v;
          r = cr;
        }
      }
    }
  }
  if (l >= r) {
    l = a;
    r = b + 1;
  }
  *left = l;
  *right = r;
}

// How sharply the projection rises at l and falls at r, against the mean gap height.
int edgecost(const projrange& pr, int stave, int l, int r) {
  int d = imin((r - l + findscal_percent(edgewidthpercent) + edgewidthextra) / edgewidthdivisor,
               findscal_forstavepercent(stave, maxedgewidthpercent) + 1);
  long long L = 0;
  long long R = 0;
  for (int c = l - d; c <= l + d; ++c) L += imax(0, -edgeat(pr, c));
  for (int c = r - d; c <= r + d; ++c) R += imax(0, edgeat(pr, c));
  double M = barlineprojmeansize;
  int c1 = nearestint((M - L) * oneedgecost / M);
  int c2 = nearestint((M - R) * oneedgecost / M);
  int c3 = nearestint((2.0 * M - L - R) * bothedgescost / (2.0 * M));
  return imax(imax(0, c1), imax(c2, c3));
}

// Runs of rows between the top and bottom line that the stroke leaves (nearly) white.
int whitegapcost(int stave, int l, int r) {
  int m = (l + r) / 2;
  int y0 = findstav_toplineposn(stave, m);
  int y1 = findstav_botlineposn(stave, m);
  int need = imax(0, (r - l) / 2 - 1);
  double S = findstav_spacingforstave(stave) / 1024.0;
  KT_INSIST(S > 0);
  int cost = 0;
  int run = 0;
  for (int y = y0; y <= y1 + 1; ++y) {
    bool black = y <= y1 && onebpp_blackinrow(y, l, r) >= need;
    if (!black && y <= y1) {
      ++run;
      continue;
    }
    if (run > 0)
      cost += nearestint(whiterunlinearcost * run / S) + nearestint(whiterunsquarecost * run * run / (S * S));
    run = 0;
  }
  return cost;
}

void findinstave(int stave) {
  int n = findstav_noflines(stave);
  if (n < 2) return;
  int ngaps = n - 1;
  KT_INSIST(ngaps <= maxgaps);
  int width = onebpp_getwidth();
  int ext = findscal_forstavepercent(stave, beyondstavepercent);
  projrange pr{imax(0, findstav_leftposn(stave) - ext), imin(width, findstav_rightposn(stave) + ext)};
  if (pr.end - pr.first < 1) return;

  int e = linemargin(stave);
  int skew = findskew_getskew();
  int halfspacing = findscal_forstavepercent(stave, 50);
  int shift[maxgaps];
  for (int g = 0; g < ngaps; ++g) shift[g] = nearestint(static_cast<double>(skew) * halfspacing * (2 * g + 1) / 1024.0);

  // Counts of black in every gap, measured along a line that leans with the page.
  long long heights = 0;
  for (int x = pr.first; x < pr.end; ++x) {
    barlineprojrec& p = barlineproj[x];
    p = barlineprojrec{};
    for (int g = 0; g < ngaps; ++g) {
      int xs = x - shift[g];
      int top = findstav_lineposn(stave, g, xs) + e;
      int bottom = findstav_lineposn(stave, g + 1, xs) - e;
      if (bottom < top) continue;
      heights += bottom - top + 1;
      p.count[g] = onebpp_blackincol(xs, top, bottom + 1);
    }
  }
  barlineprojmeansize = imax(1, nearestint(static_cast<double>(heights) / (pr.end - pr.first)));
  int M = barlineprojmeansize;
  int need = nearestint(gapblackshare * M / ngaps);
  for (int x = pr.first; x < pr.end; ++x) {
    barlineprojrec& p = barlineproj[x];
    int sum = 0;
    bool every = true;
    for (int g = 0; g < ngaps; ++g) {
      sum += p.count[g];
      if (p.count[g] < need) every = false;
    }
    p.score = every ? nearestint(100.0 * sum / M) : 0;
    p.edge = 0;
    if (x > pr.first && x >= 1)
      for (int g = 0; g < ngaps; ++g) p.edge += barlineproj[x - 1].count[g] - p.count[g];
  }

  for (int x = pr.first; x < pr.end; ++x) {
    int s = barlineproj[x].score;
    if (s <= peakscore) continue;
    if (x > pr.first && s <= scoreat(pr, x - 1)) continue;
    if (x + 1 < pr.end && s < scoreat(pr, x + 1)) continue;
    int l, r;
    candidateedges(pr, stave, x, &l, &r);
    int cost = edgecost(pr, stave, l, r) + whitegapcost(stave, l, r);
    if (cost < acceptedcost) storebarline(stave, l, r, cost);
  }
}

// ---- joins ----

// Whether barline k of the next stave continues barline j; *offset says how far apart they are.
bool barlinesmatch(int j, int k, int* offset) {
  const barlinerec& bj = barlines[j];
  const barlinerec& bk = barlines[k];
  if (bj.dead || bk.dead) return false;
  if (bk.stave != bj.stave + 1 || bk.stave >= findstav_nofstaves()) return false;
  if (findstav_systemnum(bj.stave) != findstav_systemnum(bk.stave)) return false;
  int mj = middlecolumn(bj);
  int mk = middlecolumn(bk);
  int y0 = findstav_botlineposn(bj.stave, mj);
  int y1 = findstav_toplineposn(bk.stave, mk);
  int D = y1 - y0;
  if (D <= 0) return false;
  int f = nearestint(static_cast<double>(findskew_getskew()) * D / 1024.0);
  int h = imin(bj.right - f - bk.left, bk.right + f - bj.left);
  if (h < 0 && -100LL * h > static_cast<long long>(D) + findscal_percent(joinoffsetpercent) + joinoffsetextra)
    return false;
  // Black along the straight line between the two, within joinlinecolumns on each side.
  int hits = 0;
  for (int y = y0; y < y1; ++y) {
    int c = mj + nearestint(static_cast<double>(mk - mj) * (y - y0) / D);
    if (onebpp_blackinrow(y, c - joinlinecolumns, c + joinlinecolumns) > 0) ++hits;
  }
  if (joinrows * hits < joinblackrows * D) return false;
  *offset = std::abs(bj.left + bj.right - 2 * f - bk.right - bk.left) / 2;
  return true;
}

void linkjoins() {
  for (int i = 0; i < nofbarlines; ++i) {
    barlines[i].joinedabove = 0;
    barlines[i].joinedbelow = 0;
    barlines[i].below = -1;
  }
  for (int j = 0; j < nofbarlines; ++j) {
    int best = -1;
    int bestoffset = INT_MAX;
    for (int k = j + 1; k < nofbarlines; ++k) {
      int offset;
      if (barlinesmatch(j, k, &offset) && offset < bestoffset) {
        best = k;
        bestoffset = offset;
      }
    }
    if (best >= 0) {
      barlines[j].below = best;
      barlines[j].joinedbelow = 1;
      barlines[best].joinedabove = 1;
    }
  }
}

// ---- weeding ----

// Rows (first .. first + f - 1) where the barline's columns, shifted by e, hold more black than
// each of the strips of its width at distance g on either side.
int rowsdarkerthanflanks(const barlinerec& b, int first, int f, int e, int g) {
  int w = b.right - b.left;
  int rows = 0;
  for (int y = first; y < first + f; ++y) {
    int own = onebpp_blackinrow(y, b.left + e, b.right + e);
    int lft = onebpp_blackinrow(y, b.left + e - g - w, b.left + e - g);
    int rgt = onebpp_blackinrow(y, b.right + e + g, b.right + e + g + w);
    if (own > lft && own > rgt) ++rows;
  }
  return rows;
}

bool markbadbarlines() {
  bool marked = false;
  int skew = findskew_getskew();
  for (int i = 0; i < nofbarlines; ++i) {
    barlinerec& b = barlines[i];
    if (b.dead || b.joinedabove || b.joinedbelow) continue;
    int s = b.stave;
    int c = linemargin(s);
    int e = nearestint(static_cast<double>(skew) * findscal_forstavepercent(s, weedskewpercent) / 1024.0);
    int f = findscal_forstavepercent(s, weedrowspercent);
    int g = findscal_forstavepercent(s, flankdistancepercent);
    int m = middlecolumn(b);
    bool firstofsystem = findstav_staveinsystemnum(s) == 0;
    int top = findstav_toplineposn(s, m + e);
    int above = rowsdarkerthanflanks(b, top - c - f + 1, f, e, g);
    int bottom = findstav_botlineposn(s, m - e);
    int below = rowsdarkerthanflanks(b, bottom + c, f, -e, g);
    bool dead = false;
    if (2 * above >= f && !firstofsystem) dead = true;
    if (2 * below >= f && !firstofsystem) dead = true;
    if (b.cost > deadcost) dead = true;
    if (dead) {
      b.dead = 1;
      marked = true;
    }
  }
  return marked;
}

int comparebarlines(const void* pa, const void* pb) {
  const barlinerec& a = barlines[*static_cast<const int*>(pa)];
  const barlinerec& b = barlines[*static_cast<const int*>(pb)];
  if (a.stave != b.stave) return a.stave < b.stave ? -1 : 1;
  if (a.left != b.left) return a.left < b.left ? -1 : 1;
  if (a.right != b.right) return a.right < b.right ? -1 : 1;
  return 0;
}

// Drops the dead barlines and sorts the rest by stave, left and right; the links to the
// barline below follow their records.
void removedeadandsort() {
  if (nofbarlines == 0) return;
  if (!heapmem_alloc(&sortorder, static_cast<std::size_t>(nofbarlines) * 2 * sizeof(int))) return;
  int* order = sortorder;
  int* newindex = sortorder + nofbarlines;
  int n = 0;
  for (int i = 0; i < nofbarlines; ++i) {
    newindex[i] = -1;
    if (!barlines[i].dead) order[n++] = i;
  }
  qksort(order, n, sizeof(int), comparebarlines);
  for (int k = 0; k < n; ++k) newindex[order[k]] = k;
  barlinerec* sorted = nullptr;
  if (!heapmem_alloc(&sorted, static_cast<std::size_t>(nofbarlinestheresroomfor) * sizeof(barlinerec))) {
    heapmem_free(&sortorder);
    return;
  }
  for (int k = 0; k < n; ++k) {
    sorted[k] = barlines[order[k]];
    int below = sorted[k].below;
    sorted[k].below = below >= 0 ? newindex[below] : -1;
    if (sorted[k].below < 0) sorted[k].joinedbelow = 0;
  }
  heapmem_free(&barlines);
  barlines = sorted;
  nofbarlines = n;
  heapmem_free(&sortorder);
}

}  // namespace

void findbarl_find() {
  findbarl_tidyup();
  int width = onebpp_getwidth();
  KT_INSIST(width > 0);
  if (!heapmem_zalloc(&barlineproj, static_cast<std::size_t>(width) * sizeof(barlineprojrec))) return;
  for (int s = 0; s < findstav_nofstaves(); ++s) findinstave(s);
  heapmem_free(&barlineproj);

  bool marked;
  do {
    linkjoins();
    marked = markbadbarlines();
    removedeadandsort();
  } while (marked);

  for (int i = 0; i < nofbarlines; ++i)
    if (barlines[i].joinedabove || barlines[i].joinedbelow) barlines[i].cost /= 2;

  for (int i = 0; i < nofbarlines; ++i) {
    geompoint top = findbarl_gettop(i);
    geompoint bottom = findbarl_getbottom(i);
    lnheadpt_insert(8, i, top.p1, top.p2);
    lnheadpt_insert(9, i, bottom.p1, bottom.p2);
  }
}

int findbarl_nofbarlines() { return nofbarlines; }

geompoint findbarl_gettop(int i) {
  const barlinerec& b = rec(i);
  int m = middlecolumn(b);
  return geompoint{findstav_toplineposn(b.stave, m), m};
}

geompoint findbarl_getbottom(int i) {
  const barlinerec& b = rec(i);
  int m = middlecolumn(b);
  return geompoint{findstav_botlineposn(b.stave, m), m};
}

int findbarl_getwidth(int i) {
  const barlinerec& b = rec(i);
  return (b.right - b.left) * 1024;
}

bool findbarl_ismultistave(int i) {
  const barlinerec& b = rec(i);
  return b.joinedabove || b.joinedbelow;
}

bool findbarl_getcouldbethinbar(int i) {
  const barlinerec& b = rec(i);
  return b.right - b.left < findscal_percent(33);
}

int findbarl_getcomparablecost(int i) { return rec(i).cost; }
int findbarl_getstave(int i) { return rec(i).stave; }
int findbarl_getleft(int i) { return rec(i).left; }
int findbarl_getright(int i) { return rec(i).right; }
int findbarl_getbelow(int i) { return rec(i).below; }

void findbarl_remove(int i) {
  rec(i);
  lnheadpt_remove(8, i);
  lnheadpt_remove(9, i);
}

void findbarl_makeerasureshape(int i, int** shape) {
  KT_INSIST(shape != nullptr && *shape == nullptr);
  const barlinerec& b = rec(i);
  int margin = imax(1, nearestint((findscal_getspacing() / 40.0 + findstav_stafflinethickness() / 8.0) / 1024.0));
  int top = findbarl_gettop(i).p1;
  int bottom = findbarl_getbottom(i).p1;
  bool gap = b.joinedbelow && b.below >= 0;
  erasestrip* strips = nullptr;
  erasetriangle* tri = nullptr;
  pixerase_allocshape(shape, 0, gap ? 4 : 2, &strips, &tri);
  if (*shape == nullptr) return;
  int t = top - margin, bt = bottom + margin, l = b.left - margin, r = b.right + margin;
  tri[0] = erasetriangle{t, l, t, r, bt, l};
  tri[1] = erasetriangle{bt, r, t, r, bt, l};
  if (gap) {
    const barlinerec& lower = rec(b.below);
    int lt = findbarl_gettop(b.below).p1 + margin;
    int ll = lower.left - margin, lr = lower.right + margin;
    int gb = bottom - margin;
    tri[2] = erasetriangle{gb, l, gb, r, lt, ll};
    tri[3] = erasetriangle{lt, lr, gb, r, lt, ll};
  }
}

void findbarl_tidyup() {
  heapmem_free(&barlines);
  heapmem_free(&barlineproj);
  heapmem_free(&sortorder);
  nofbarlines = 0;
  nofbarlinestheresroomfor = 0;
  barlineprojmeansize = 1;
}
