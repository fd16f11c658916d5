#include "findslur.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "environ.h"
#include "findskew.h"
#include "heapmem.h"
#include "intmath.h"
#include "lnheadpt.h"
#include "merger.h"
#include "onebpp.h"
#include "stavequery.h"
#include "vertsegs.h"

slurmodel* slurmodels = nullptr;
int nofslurmodels = 0;
int nofslurmodelstheresroomfor = 0;

namespace {

constexpr int pointleft = 10;
constexpr int pointright = 11;
constexpr int modelgrowth = 100;

// ---- Tuning. Percentages are of the dominant stave spacing (findscal_percent), in pixels;
// costs in 1/1024.

// The cost of a stroke that is no slur at all; slurs cost less than acceptcost.
constexpr int rejectcost = 3000;
constexpr int acceptcost = 1024;
// Runs of this length (10% to 120%) may be part of a slur; chains of them join across columns
// while their ends move less than 10% and 2 pixels, looked for within 16 rows.
constexpr int shortestrunpercent = 10, longestrunpercent = 120;
constexpr int chainjoinpercent = 10, chainjoinextra = 2;
constexpr int chainsearchrows = 16;
// Bucket size of the clusterer's index: narrow columns, tall rows.
constexpr int chainbucketwidth = 4, chainbucketheight = 32;
// A chain of no more runs than a spacing is not grown into a slur.
constexpr int minchainpercent = 100;
// Continuing a stroke: the curvature over 300%, the slope over 133%, the row anchored on the
// last 50%.
constexpr int curvaturewindowpercent = 300, slopewindowpercent = 133, anchorwindowpercent = 50;
// A run continues the stroke when it is 2/3 to 5/4 of its mean thickness and its doubled centre
// lies within 40% of the path.
constexpr int thinnestrunthirds = 2, thickestrunquarters = 5;
constexpr int centreslackpercent = 40;
// Gaps up to a spacing are bridged while ink lies near the path within 12% further on.
constexpr int maxgappercent = 100;
constexpr int inklookaheadpercent = 12;
// Ends and middle are compared over a quarter of the stroke, at most 200%; a slur arches at
// least 1.5% of its length and 2%, or 25%.
constexpr int archwindowpercent = 200;
constexpr double archperlength = 0.015;
constexpr int archextrapercent = 2, archcappercent = 25;
// Thickness cost: 2500 per pixel of mean thickness per column of length, less 250.
constexpr long long thicknesscostweight = 2500;
constexpr int thicknesscostfree = 250;
// Straying to both sides of the chord costs 2000 per doubled row per column (the smaller side).
constexpr long long straycostweight = 2000;
// Strokes up to 150% are never sure; up to 400% their cost is drawn towards 1023.
constexpr int shortslurpercent = 150, longslurpercent = 400;
constexpr int unsurecost = 1023;
// The radius of a slur's arc lies between 9/8 and 8 times its half chord.
constexpr long long leastradiuseighths = 9, mostradiushalfchords = 8;

// Working samples of the stroke being grown, one per page column.
slurvseg* slurvsegs = nullptr;
int nofslurvsegs = 0;
// Columns written since the samples were last cleared (lo > hi: none).
int touchedlo = INT_MAX;
int touchedhi = INT_MIN;
// Sum of the lengths and number of the real (not filled) samples of the stroke being grown.
int totalthicknesscurrslur = 0;
int nofvsegsincurrslur = 0;

// The runs handed to the merger: each cluster record points at one element of this array,
// which holds a run's index.
int* chainruns = nullptr;

const slurmodel& model(int i) {
  KT_INSIST(i >= 0 && i < nofslurmodels);
  return slurmodels[i];
}

// ---------------------------------------------------------------------------------------------
// Chains of runs

const vertseg& runof(const mergecluster* node) { return *vertsegs_get(*static_cast<const int*>(node->info)); }

// A chain continues into B when B's first run lies in the column right after A's last run; the
// join costs how far the two runs' ends move.
int vseg_evalnbrcluster(mergecluster* a, mergecluster* b) {
  const vertseg& last = runof(a->last);
  const vertseg& first = runof(b);
  if (first.col != last.col + 1) return INT_MAX;
  return std::abs(last.top - first.top) + std::abs(last.end - first.end);
}

grangeposn vseg_clusterposn(mergecluster* c) {
  const vertseg& first = runof(c);
  return grangeposn{first.col, first.top};
}

geombox vseg_clustersearchbox(mergecluster* c) {
  const vertseg& last = runof(c->last);
  return geombox{last.col + 1, last.top - chainsearchrows, last.col + 2, last.top + chainsearchrows + 1};
}

void vseg_mergeclusterinfo(mergecluster*, mergecluster*) {}

void mergeofvsegs() {
  int n = vertsegs_numberof();
  int shortest = findscal_percent(shortestrunpercent);
  int longest = findscal_percent(longestrunpercent);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    const vertseg* v = vertsegs_get(i);
    int len = v->end - v->top;
    if (!vertsegs_staveflag(i) && len >= shortest && len <= longest) ++kept;
  }
  if (!heapmem_alloc(&chainruns, static_cast<std::size_t>(kept > 0 ? kept : 1) * sizeof(int))) return;
  merger_init();
  int k = 0;
  for (int i = 0; i < n && k < kept; ++i) {
    const vertseg* v = vertsegs_get(i);
    int len = v->end - v->top;
    if (vertsegs_staveflag(i) || len < shortest || len > longest) continue;
    chainruns[k] = i;
    merger_addcluster(&chainruns[k]);
    ++k;
    environ_mtask256();
  }
  merger_merge(vseg_evalnbrcluster, vseg_mergeclusterinfo, vseg_clusterposn, vseg_clustersearchbox, nullptr,
               chainbucketwidth, chainbucketheight, findscal_percent(chainjoinpercent) + chainjoinextra);
}

// ---------------------------------------------------------------------------------------------
// Growing a stroke

void touch(int c) {
  if (c < touchedlo) touchedlo = c;
  if (c > touchedhi) touchedhi = c;
}

void clearsamples() {
  for (int c = touchedlo; c <= touchedhi; ++c) slurvsegs[c] = slurvseg{0, 0, 0};
  touchedlo = INT_MAX;
  touchedhi = INT_MIN;
  totalthicknesscurrslur = 0;
  nofvsegsincurrslur = 0;
}

void putsample(int c, int top, int end) {
  KT_INSIST(c >= 0 && c < nofslurvsegs);
  slurvsegs[c] = slurvseg{top, end, 0};
  touch(c);
  totalthicknesscurrslur += end - top;
  ++nofvsegsincurrslur;
}

// Doubled centre row of a sample: top + end.
int twicecentre(int c) { return slurvsegs[c].top + slurvsegs[c].end; }

// Mean of (top + end) / 2 over the sample columns x .. y - 1; a window without columns reads
// the sample at x.
double meancentre(int x, int y) {
  if (y <= x) return twicecentre(x) / 2.0;
  long long sum = 0;
  for (int c = x; c < y; ++c) sum += twicecentre(c);
  return static_cast<double>(sum) / (2.0 * (y - x));
}

double secondderivative(int x, int y) {
  if (y <= x) return 0;
  int q1 = (3 * x + y) / 4;
  int q3 = (x + 3 * y) / 4;
  double d = y - x;
  return 4.0 * (meancentre(x, q1) - 2.0 * meancentre(q1, q3) + meancentre(q3, y)) / (d * d);
}

double firstderivative(int x, int y) {
  if (y <= x) return 0;
  int m = (x + y) / 2;
  return 2.0 * (meancentre(m, y) - meancentre(x, m)) / (y - x);
}

struct lineequation {
  double slope;
  double intercept;
};

// The line row = slope x column + intercept that continues the stroke beyond its end column E,
// its other end being A: the slope near the end, corrected by the curvature over a longer
// window, anchored on the mean row of the last half spacing.
lineequation findequation(int A, int E) {
  int p300 = findscal_percent(curvaturewindowpercent);
  int p133 = findscal_percent(slopewindowpercent);
  int p50 = findscal_percent(anchorwindowpercent);
  int k0, k1, s0, s1, a0, a1;
  double half;
  if (A < E) {
    k0 = imax(E - p300, A), k1 = E;
    s0 = imax(E - p133, A), s1 = E;
    a0 = imax(E - p50, A), a1 = E;
    half = (E - s0) / 2.0;
  } else {
    k0 = E, k1 = imin(E + p300, A);
    s0 = E, s1 = imin(E + p133, A);
    a0 = E, a1 = imin(E + p50, A);
    half = (E - s1) / 2.0;
  }
  double curvature = secondderivative(k0, k1) * (k1 - k0) / (p300 > 0 ? p300 : 1);
  double slope = (firstderivative(s0, s1) + curvature * half) * (s1 - s0) / (p133 > 0 ? p133 : 1);
  double intercept = meancentre(a0, a1) - slope * (a0 + a1) / 2.0;
  return lineequation{slope, intercept};
}

// The run of column c through row r when it can continue the stroke: off the stave lines, of
// about the stroke's mean thickness, and centred near r.
int findvsegat(int r, int c) {
  int v = vertsegs_containing(r, c);
  if (v < 0 || vertsegs_staveflag(v)) return -1;
  const vertseg* s = vertsegs_get(v);
  int len = s->end - s->top;
  int total = totalthicknesscurrslur, count = nofvsegsincurrslur;
  if (count <= 0) return -1;
  if (len < thinnestrunthirds * total / (3 * count) || len > thickestrunquarters * total / (4 * count)) return -1;
  if (std::abs(2 * r - s->top - s->end) >= findscal_percent(centreslackpercent)) return -1;
  return v;
}

// Interpolates the columns strictly between a and b (either order) and marks them filled.
void fillingap(int a, int b) {
  if (a > b) std::swap(a, b);
  const slurvseg sa = slurvsegs[a];
  const slurvseg sb = slurvsegs[b];
  for (int k = a + 1; k < b; ++k) {
    slurvsegs[k].top = sa.top + (k - a) * (sb.top - sa.top) / (b - a);
    slurvsegs[k].end = sa.end + (k - a) * (sb.end - sa.end) / (b - a);
    slurvsegs[k].filled = 1;
    touch(k);
  }
}

// Grows the stroke from its end column E away from its other end A; returns the new end.
int growslurfrom(int A, int E) {
  int dir = E > A ? 1 : -1;
  int spacing = findscal_percent(maxgappercent);
  int p12 = findscal_percent(inklookaheadpercent);
  int width = nofslurvsegs;
  lineequation eq = findequation(A, E);
  for (int i = 1; i < spacing; ++i) {
    int c = E + dir * i;
    if (c < 0 || c >= width) break;
    int r = nearestint(eq.slope * c + eq.intercept);
    int v = findvsegat(r, c);
    if (v >= 0) {
      const vertseg* s = vertsegs_get(v);
      putsample(c, s->top, s->end);
      fillingap(E, c);
      E = c;
      eq = findequation(A, E);
      i = 0;
      continue;
    }
    // No run to continue with: go on only while there is ink near the path further on.
    bool ink = false;
    for (int j = 0; j < p12 && !ink; ++j) {
      int col = c + dir * j * i;
      if (col < 0 || col >= width) break;
      ink = onebpp_blackincol(col, r - 1, r + 2) > 0;
    }
    if (!ink) break;
  }
  return E;
}

// ---------------------------------------------------------------------------------------------
// Cost and storing

int centreofsample(const slurvseg& s) { return (s.top + s.end) / 2; }

int costforcurrentslur(int first, int end) {
  int L = end - first;
  if (L <= 0) return rejectcost;
  int b = imin(L / 4 + 1, findscal_percent(archwindowpercent));
  int mid = (first + end) / 2;
  long long endsum = 0, midsum = 0;
  int endcount = 0, midcount = 0;
  for (int c = first; c < end; ++c) {
    if (c < first + b || c > end - b) {
      endsum += twicecentre(c);
      ++endcount;
    }
    if (std::abs(c - mid) < b) {
      midsum += twicecentre(c);
      ++midcount;
    }
  }
  if (endcount == 0 || midcount == 0) return rejectcost;
  double arch = std::fabs(endsum / (2.0 * endcount) - midsum / (2.0 * midcount));
  double least = std::fmin(archperlength * L + findscal_asdoublepercent(archextrapercent),
                           findscal_asdoublepercent(archcappercent));
  if (arch < least) return rejectcost;

  int cost = 0;
  if (nofvsegsincurrslur > 0)
    cost = imax(0, static_cast<int>(thicknesscostweight * totalthicknesscurrslur /
                                    (static_cast<long long>(L) * nofvsegsincurrslur)) -
                       thicknesscostfree);

  // How far the stroke strays to both sides of the chord between its end columns.
  int last = end - 1;
  long long above = 0, below = 0;
  int from = twicecentre(first), to = twicecentre(last);
  for (int c = first; c <= last; ++c) {
    int chord = last > first ? from + (c - first) * (to - from) / (last - first) : from;
    int d = twicecentre(c) - chord;
    if (d > 0)
      below += d;
    else
      above -= d;
  }
  cost += static_cast<int>((above < below ? above : below) * straycostweight / L);

  int p400 = findscal_percent(longslurpercent);
  int p150 = findscal_percent(shortslurpercent);
  if (L <= p150) {
    cost = imax(cost, unsurecost);
  } else if (L < p400 && cost < acceptcost) {
    cost = static_cast<int>(
        (static_cast<long long>(cost) * (L - p150) + static_cast<long long>(p400 + p150 - L) * unsurecost) / p400);
  }
  return cost;
}

void storeslurifok(int first, int end) {
  int cost = costforcurrentslur(first, end);
  if (cost >= acceptcost) return;
  heapmem_grow(&slurmodels, nofslurmodels, &nofslurmodelstheresroomfor, modelgrowth);
  slurmodel& m = slurmodels[nofslurmodels];
  m = slurmodel{};
  int n = end - first;
  if (!heapmem_alloc(&m.samples, static_cast<std::size_t>(n) * sizeof(slurvseg))) return;
  std::memcpy(m.samples, &slurvsegs[first], static_cast<std::size_t>(n) * sizeof(slurvseg));
  m.nofsamples = n;
  m.minrow = INT_MAX;
  m.maxrow = INT_MIN;
  for (int k = 0; k < n; ++k) {
    m.minrow = imin(m.minrow, m.samples[k].top);
    m.maxrow = imax(m.maxrow, m.samples[k].end);
  }
  m.leftcol = first;
  m.leftrow = centreofsample(m.samples[0]);
  m.rightcol = end - 1;
  m.rightrow = centreofsample(m.samples[n - 1]);
  m.cost = cost;
  m.deleted = 0;

  int chord = geometry_distance(geompoint{m.leftrow, m.leftcol}, geompoint{m.rightrow, m.rightcol});
  int d = chord / 2;
  geompoint chordmid = geometry_midpoint(m.leftrow, m.leftcol, m.rightrow, m.rightcol);
  int midcol = (first + end) / 2;
  int midrow = centreofsample(slurvsegs[midcol]);
  int s = geometry_distance(chordmid, geompoint{midrow, midcol});
  long long radius = (static_cast<long long>(d) * d + static_cast<long long>(s) * s) / (2LL * s + 1);
  long long lowest = leastradiuseighths * d / 8, highest = mostradiushalfchords * d;
  if (radius < lowest) radius = lowest;
  if (radius > highest) radius = highest;
  m.radius = static_cast<int>(radius);
  m.abovecentre = midrow < chordmid.p1 ? 1 : 0;
  ++nofslurmodels;
}

void growslur(mergecluster* chain) {
  int runs = merger_getclustersize(chain);
  if (runs <= findscal_percent(minchainpercent)) return;
  clearsamples();
  for (const mergecluster* node = chain; node != nullptr; node = node->next) {
    const vertseg& v = runof(node);
    putsample(v.col, v.top, v.end);
  }
  int firstcol = runof(chain).col;
  int lastcol = runof(chain->last).col;
  int right = growslurfrom(firstcol, lastcol);
  int left = growslurfrom(right, firstcol);
  storeslurifok(left, right + 1);
  environ_mtask();
}

// ---------------------------------------------------------------------------------------------
// Overlaps

const slurvseg& sampleat(const slurmodel& m, int column) { return m.samples[column - m.leftcol]; }

bool slursoverlap(const slurmodel& a, const slurmodel& b) {
  if (a.rightcol < b.leftcol || b.rightcol < a.leftcol) return false;
  if (a.maxrow < b.minrow || b.maxrow < a.minrow) return false;
  int from = imax(a.leftcol, b.leftcol);
  int to = imin(a.rightcol, b.rightcol);
  for (int c = from; c < to; ++c) {
    const slurvseg& sa = sampleat(a, c);
    const slurvseg& sb = sampleat(b, c);
    if (sa.top < sb.end && sb.top < sa.end) return true;
  }
  return false;
}

}  // namespace

void findslur_removeoverlaps() {
  for (int i = 0; i < nofslurmodels; ++i) {
    slurmodel& a = slurmodels[i];
    for (int k = 0; k < i; ++k) {
      slurmodel& b = slurmodels[k];
      if (b.deleted || !slursoverlap(a, b)) continue;
      if (a.rightcol - a.leftcol < b.rightcol - b.leftcol)
        a.deleted = 1;
      else
        b.deleted = 1;
    }
  }
  int kept = 0;
  for (int i = 0; i < nofslurmodels; ++i) {
    if (slurmodels[i].deleted) {
      heapmem_free(&slurmodels[i].samples);
      continue;
    }
    if (kept != i) {
      slurmodels[kept] = slurmodels[i];
      slurmodels[i].samples = nullptr;
    }
    ++kept;
  }
  nofslurmodels = kept;
}

// ---------------------------------------------------------------------------------------------

void findslur_find() {
  mergeofvsegs();
  nofslurvsegs = onebpp_getwidth();
  heapmem_free(&slurvsegs);
  if (nofslurvsegs > 0 && chainruns != nullptr &&
      heapmem_zalloc(&slurvsegs, static_cast<std::size_t>(nofslurvsegs) * sizeof(slurvseg))) {
    touchedlo = INT_MAX;
    touchedhi = INT_MIN;
    merger_visitclusters(growslur);
  }
  merger_tidyup();
  heapmem_free(&chainruns);
  findslur_removeoverlaps();
  for (int i = 0; i < nofslurmodels; ++i) {
    const slurmodel& m = slurmodels[i];
    lnheadpt_insert(pointleft, i, m.leftrow, m.leftcol);
    lnheadpt_insert(pointright, i, m.rightrow, m.rightcol);
  }
}

void findslur_tidyup() {
  heapmem_free(&slurvsegs);
  heapmem_free(&chainruns);
  nofslurvsegs = 0;
  touchedlo = INT_MAX;
  touchedhi = INT_MIN;
  totalthicknesscurrslur = 0;
  nofvsegsincurrslur = 0;
  for (int i = 0; i < nofslurmodels; ++i) heapmem_free(&slurmodels[i].samples);
  heapmem_free(&slurmodels);
  nofslurmodels = 0;
  nofslurmodelstheresroomfor = 0;
}

void findslur_remove(int i) {
  model(i);
  lnheadpt_remove(pointleft, i);
  lnheadpt_remove(pointright, i);
}

void findslur_makeerasureshape(int i, int** shape) {
  const slurmodel& m = model(i);
  KT_INSIST(shape != nullptr && *shape == nullptr);
  bool staves = findstav_nofstaves() > 0;
  // A filled sample is erased only where a line of its nearest stave runs through it.
  auto keep = [&](const slurvseg& s, int column) {
    if (!s.filled) return true;
    if (!staves) return false;
    int stave = findstav_neareststave(centreofsample(s), column);
    for (int line = 0; line < findstav_noflines(stave); ++line) {
      int row = findstav_lineposn(stave, line, column);
      if (row >= s.top && row <= s.end) return true;
    }
    return false;
  };
  int strips = 0;
  for (int k = 0; k < m.nofsamples; ++k)
    if (keep(m.samples[k], m.leftcol + k)) ++strips;
  if (!heapmem_alloc(shape, static_cast<std::size_t>(2 + 3 * strips) * sizeof(int))) return;
  int* out = *shape;
  *out++ = strips;
  for (int k = 0; k < m.nofsamples; ++k) {
    const slurvseg& s = m.samples[k];
    if (!keep(s, m.leftcol + k)) continue;
    *out++ = m.leftcol + k;
    *out++ = s.top;
    *out++ = s.end;
  }
  *out = 0;
}

int findslur_nofslurs() { return nofslurmodels; }

const slurmodel* findslur_get(int i) { return &model(i); }

int findslur_getrposn(int i, int column) {
  const slurmodel& m = model(i);
  KT_INSIST(column >= m.leftcol && column <= m.rightcol);
  return centreofsample(sampleat(m, column));
}

int findslur_getradius(int i) { return model(i).radius; }

geompoint findslur_getleft(int i) { return geompoint{model(i).leftrow, model(i).leftcol}; }

geompoint findslur_getright(int i) { return geompoint{model(i).rightrow, model(i).rightcol}; }

bool findslur_getabovecentre(int i) { return model(i).abovecentre != 0; }

int findslur_getcomparablecost(int i) { return model(i).cost; }
