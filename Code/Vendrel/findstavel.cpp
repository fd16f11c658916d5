// Stave finding, front half: the bare line pieces (line thickness, its spread, first skew), the
// line elements of one pass (sets of n evenly spaced thin runs in one column), their chaining
// into clumps and the joining of clumps into candidate staves.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "environ.h"
#include "findstav.h"
#include "heapmem.h"
#include "intmath.h"
#include "merger.h"
#include "onebpp.h"
#include "vertsegs.h"

// ---- page-wide values ----

int stafflinethickness = 0;
int stafflinethicknessstddev = 0;
int staveskew = 0;
int thicknesshist[16] = {};
int likelyspacinghisto[70] = {};
int dominant56spacing = 0;
double svespacing = 0;

namespace {

// The page skew, handed to everyone through findskew_getskew.
int skewangle = 0;

// Tag of a page without stave lines.
constexpr const char* nostavestag = "Xnostaves";

// ---- Tuning. Rows and columns in pixels unless said.

// Bare pieces: chains of vertical runs reach the next column within 8 rows of their last top and
// join while tops and ends move by less than 4 rows in all (index buckets 4 columns by 32 rows).
constexpr int barerows = 8;
constexpr int barejoinbelow = 4;
constexpr int barebucketwidth = 4, barebucketheight = 32;
// A bare chain counts with more than 4 runs, rising or falling at most a row per 20 columns
// (with 20 columns of slack).
constexpr int bareminruns = 4;
constexpr int barecolumnsperrow = 20;
// Run heights are counted up to 15 rows (the histogram's last entry); the thickness is the mean
// up to half again the most frequent height and 2 rows.
constexpr int maxcountedheight = 15;
// The spread is at least 1/8 of the thickness and half a pixel (1/1024 pixel).
constexpr int spreadofthickness = 8, minspread = 512;
// Stave-line runs lie within 3 spreads of the thickness; a chain goes when 1 run in 100 is
// taller.
constexpr double runbandspreads = 3.0;
constexpr int tallrunshare = 100;
// A chain goes unless its doubled rise strays from the skew's by less than (2 x its columns +
// 200) / 50 rows.
constexpr int skewslackdivisor = 50, skewslackextra = 200;
// Line elements: spacings from 10 rows up to 50 for five lines and 70 otherwise (the spacing
// survey's size); the survey reads every tenth column, and a spacing is tried in every column
// when the survey saw it at least 0.4 s times.
constexpr int minspacing = 10, maxspacingfive = 50, maxspacing = 70;
constexpr int surveystep = 10;
constexpr int surveytenthsperspacing = 4;
// A set's next line is looked for until 10 beyond its target and joins within (2s + 12) / 8
// (doubled rows).
constexpr int setlookbeyond = 10;
constexpr int setslackextra = 12, setslackdivisor = 8;
// A set of 2 to 4 lines is at most twice the five- and six-line staves' dominant spacing.
constexpr double fewerlinemaxspacing = 2.0;
// A set is straight when its root-mean-square residual is below 0.0707 x 2s.
constexpr double straightresidual = 0.0707;
// Ambiguous elements are looked for back to 70 rows above.
constexpr int ambiguityrows = 70;
// Elements chain into the next column within 8 rows, with spacings within 10% (index buckets
// 4 columns by 32 rows), while the worst line moves less than 0.1 spacing (32768 / (sa + sb)
// per row, below 3276).
constexpr int elementrows = 8;
constexpr double spacingratio = 1.1;
constexpr int elementweight = 32768;
constexpr int elementjoinbelow = 3276;
constexpr int elementbucketwidth = 4, elementbucketheight = 32;
// A one-line element has no spacing of its own: it counts as 20 pixels. The mean element
// spacing starts from one such spacing.
constexpr double onelinespacing = 20;
constexpr long long spacingprior = 20, spacingpriorsteps = 1;
// Clumps: line cost per row is 16384 / mean spacing; overlapping clumps cost 163840; a line
// cost above 16384 is the gap's cost.
constexpr int clumplineweight = 16384;
constexpr int overlapcost = 163840;
constexpr int linecostcap = 16384;
// Clumps join within 8 spacings to the right (then 48) and 2 spacings up and down, while the
// score is below 2730 (then 16384); index buckets 32 columns by 8 rows.
constexpr int nearspacings = 8, farspacings = 48;
constexpr double clumprowspacings = 2;
constexpr int nearjoinbelow = 2730, farjoinbelow = 16384;
constexpr int clumpbucketwidth = 32, clumpbucketheight = 8;
// A candidate stave is at least 32 spacings long and holds 8 elements per pixel of spacing.
constexpr int minstavespacings = 32, minelementsperspacing = 8;

// Cost of one column of an n-line stave by the number of its lines without black.
constexpr int stavegapcosts[6][7] = {
    {15, 200, 0, 0, 0, 0, 0},        {15, 58, 225, 0, 0, 0, 0},     {15, 38, 99, 250, 0, 0, 0},
    {15, 31, 64, 133, 275, 0, 0},    {15, 27, 50, 91, 165, 300, 0}, {15, 25, 42, 70, 117, 195, 325},
};

// ---- working arrays (engine heap; freed at the end of their step or by the tidy-up) ----

// A chain of the bare-piece analysis.
struct barechain {
  mergecluster* head;
  int nofsegs;
  int c0, t0, e0;  // first segment
  int c1, t1, e1;  // last segment
  bool kept;
};
barechain* barechains = nullptr;
int nofbarechains = 0;

// The runs of the column being scanned: (top, end) pairs, and whether each lies on an earlier stave.
int* columnruns = nullptr;
// Per run of the column, top + end (twice its middle row). The runs are the column's maximal
// black stretches in top-row order, so these rise strictly down the column.
int* columnsums = nullptr;
std::uint8_t* runonstave = nullptr;
int nofcolumnruns = 0;

// First vertical run of each column (width + 1 entries).
int* columnfirstseg = nullptr;

svelement* svelements = nullptr;
int nofsvelements = 0;
int roomforsvelements = 0;
constexpr int svelementgrowth = 1000;

svclump* svclumps = nullptr;
int nofsvclumps = 0;

double absd(double v) { return v < 0 ? -v : v; }

// The page's rows of words, read in place: pixels outside the page are white.
struct pagebits {
  const std::uint32_t* data;
  std::size_t words;
  int width;
  int height;

  static pagebits current() {
    return pagebits{onebpp_getrowptr(0), static_cast<std::size_t>(onebpp_getnofwordsinrow()), onebpp_getwidth(),
                    onebpp_getheight()};
  }
  // Whether any of rows r, r + 1 and r + 2 is ink at the column.
  bool inkinthreerows(int r, int column) const {
    if (column < 0 || column >= width) return false;
    const std::uint32_t* word = data + (column >> 5);
    const std::uint32_t bit = 1u << (column & 31);
    for (int row = imax(r, 0); row < imin(r + 3, height); ++row)
      if (word[static_cast<std::size_t>(row) * words] & bit) return true;
    return false;
  }
};

// Cost of one column of an n-line stave whose lines are tested in the three rows from rows[i].
int gapcostincolumn(const pagebits& page, const int* rows, int n, int column) {
  int missing = 0;
  for (int i = 0; i < n; ++i)
    if (!page.inkinthreerows(rows[i], column)) ++missing;
  return stavegapcosts[n - 1][missing];
}

// While clumps are joined, the page's rows three at a time: row r + 2 of the map is the OR of
// page rows r, r + 1 and r + 2 (rows outside the page white), for r from -2 to the last row, so
// a line's test of three rows is one bit and 32 columns are tested at once.
std::uint32_t* threerowmap = nullptr;

void makethreerowmap() {
  const pagebits page = pagebits::current();
  std::size_t words = page.words;
  heapmem_alloc(&threerowmap, static_cast<std::size_t>(page.height + 2) * words * sizeof(std::uint32_t));
  for (int r = -2; r < page.height; ++r) {
    std::uint32_t* out = threerowmap + static_cast<std::size_t>(r + 2) * words;
    // Rows r .. r + 2 inside the page, written in one pass (a missing row reads as the first).
    const int lo = imax(r, 0), hi = imin(r + 3, page.height);
    if (hi <= lo) {
      for (std::size_t w = 0; w < words; ++w) out[w] = 0;
      continue;
    }
    const std::uint32_t* a = page.data + static_cast<std::size_t>(lo) * words;
    const std::uint32_t* b = hi - lo > 1 ? a + words : a;
    const std::uint32_t* c = hi - lo > 2 ? b + words : a;
    for (std::size_t w = 0; w < words; ++w) out[w] = a[w] | b[w] | c[w];
  }
}

void freethreerowmap() { heapmem_free(&threerowmap); }

// Sum of the column costs of an n-line stave over columns c0 .. c1 - 1 (inside the page), every
// line tested in the three rows from rows[i] in each of them.
long long gapcostsoverstretch(const int* rows, int n, int c0, int c1) {
  const pagebits page = pagebits::current();
  long long sum = 0;
  if (threerowmap == nullptr) {
    for (int c = c0; c < c1; ++c) sum += gapcostincolumn(page, rows, n, c);
    return sum;
  }
  const int* costs = stavegapcosts[n - 1];
  for (int w = c0 >> 5; w <= (c1 - 1) >> 5; ++w) {
    int lo = imax(c0, w * 32) - w * 32, hi = imin(c1, w * 32 + 32) - w * 32;
    std::uint32_t span = (hi == 32 ? ~0u : (1u << hi) - 1u) & ~((1u << lo) - 1u);
    // Per column, the number of lines without ink, as three bit planes.
    std::uint32_t b0 = 0, b1 = 0, b2 = 0;
    for (int i = 0; i < n; ++i) {
      int at = rows[i] + 2;
      std::uint32_t ink = at >= 0 && at < page.height + 2
                              ? threerowmap[static_cast<std::size_t>(at) * page.words + static_cast<std::size_t>(w)]
                              : 0u;
      std::uint32_t missing = ~ink & span;
      std::uint32_t c1bit = b0 & missing;
      b0 ^= missing;
      std::uint32_t c2bit = b1 & c1bit;
      b1 ^= c1bit;
      b2 |= c2bit;
    }
    for (int k = 0; k <= n; ++k) {
      std::uint32_t has = span & ((k & 1) ? b0 : ~b0) & ((k & 2) ? b1 : ~b1) & ((k & 4) ? b2 : ~b2);
      sum += static_cast<long long>(bitsin(has)) * costs[k];
    }
  }
  return sum;
}

// ---- bare line pieces ----

const vertseg* segof(const mergecluster* node) { return static_cast<const vertseg*>(node->info); }

grangeposn bareposn(mergecluster* cluster) {
  const vertseg* s = segof(cluster);
  return grangeposn{s->col, s->top};
}

// Neighbours of a chain: the next column after its last segment, tops within 8 rows.
geombox barebox(mergecluster* cluster) {
  const vertseg* s = segof(cluster->last);
  return geombox{s->col + 1, s->top - barerows, s->col + 2, s->top + barerows + 1};
}

int barescore(mergecluster* a, mergecluster* b) {
  const vertseg* l = segof(a->last);
  const vertseg* f = segof(b);
  if (f->col != l->col + 1) return INT_MAX;
  return std::abs(f->top - l->top) + std::abs(f->end - l->end);
}

void nomerge(mergecluster*, mergecluster*) {}

// Counts the heights of the kept chains' runs and sets the line thickness and its spread. A page
// whose chains are all gone has no stave lines.
void measurethickness() {
  for (int& h : thicknesshist) h = 0;
  for (int i = 0; i < nofbarechains; ++i) {
    if (!barechains[i].kept) continue;
    for (const mergecluster* m = barechains[i].head; m != nullptr; m = m->next) {
      int h = segof(m)->end - segof(m)->top;
      if (h >= 0 && h <= maxcountedheight) ++thicknesshist[h];
    }
  }
  int m = intargmaxfirst(thicknesshist, 1, maxcountedheight);
  int L = imin(maxcountedheight, (3 * m + 4) / 2);
  long long count = 0;
  double sum = 0;
  for (int h = 1; h <= L; ++h) {
    count += thicknesshist[h];
    sum += static_cast<double>(h) * thicknesshist[h];
  }
  if (count == 0) environ_unwindwith(nostavestag);
  double mean = sum / static_cast<double>(count);
  double var = 0;
  for (int h = 1; h <= L; ++h) var += thicknesshist[h] * (h - mean) * (h - mean);
  double dev = std::sqrt(var / static_cast<double>(count));
  stafflinethickness = nearestint(1024 * mean);
  stafflinethicknessstddev = nearestint(1024 * dev);
  makeatleast(stafflinethickness / spreadofthickness, &stafflinethicknessstddev);
  makeatleast(minspread, &stafflinethicknessstddev);
}

void measureskew() {
  long long rise = 0, run = 0;
  for (int i = 0; i < nofbarechains; ++i) {
    const barechain& c = barechains[i];
    if (!c.kept) continue;
    rise += c.t1 + c.e1 - c.t0 - c.e0;
    run += c.c1 - c.c0;
  }
  if (run == 0) environ_unwindwith(nostavestag);
  staveskew = nearestint(1024.0 * static_cast<double>(rise) / (2.0 * static_cast<double>(run)));
  findskew_updateskew(staveskew);
}

void closebarechains() {
  heapmem_free(&barechains);
  nofbarechains = 0;
  merger_tidyup();
}

// ---- column runs ----

// The runs of a column whose height lies in the band, top to bottom. The page's vertical runs
// are exactly the column's black stretches (a run reaching the bottom edge is not among them).
void collectcolumnruns(int col, int shortest, int longest, bool markonstaves) {
  nofcolumnruns = 0;
  for (int k = columnfirstseg[col]; k < columnfirstseg[col + 1]; ++k) {
    const vertseg* s = vertsegs_get(k);
    int len = s->end - s->top;
    if (len < shortest || len > longest) continue;
    columnruns[2 * nofcolumnruns] = s->top;
    columnruns[2 * nofcolumnruns + 1] = s->end;
    columnsums[nofcolumnruns] = s->top + s->end;
    int line = 0;
    runonstave[nofcolumnruns] = 0;
    if (markonstaves) {
      double r = (s->top + s->end) / 2.0;
      int st = findstav_staveandlineforrow(r, col, &line);
      if (st >= 0) {
        const stavelinemodel& m = stavelinemodels[st];
        int row = m.rposns[line][imax(m.left, imin(col, m.right - 1))];
        runonstave[nofcolumnruns] = absd(nearestint(row / 1024.0) - r) < nearestint(m.spacing / 1024.0);
      }
    }
    ++nofcolumnruns;
  }
}

int runsum(int i) { return columnsums[i]; }

// A set of n runs of spacing s starting at run first; writes the run indices and returns true
// when every line was found. Each next line is the run below the last whose sum lies nearest
// to the last's sum + 2s, the upper one of two as near (a scan down the column that stops
// setlookbeyond past the target finds the same run, as the sums rise strictly); it must lie
// within (2s + 12) / 8 of the target.
bool findset(int first, int n, int s, int* picked) {
  // The scan reaches the first run at or below the target whatever it stops at past it.
  static_assert(setlookbeyond >= 0);
  const int* sums = columnsums;
  const int count = nofcolumnruns;
  const int slack = (2 * s + setslackextra) / setslackdivisor;
  picked[0] = first;
  int prev = first;
  for (int line = 1; line < n; ++line) {
    int target = sums[prev] + 2 * s;
    int i = prev + 1;
    if (i >= count) return false;
    while (i < count && sums[i] < target) ++i;
    // Run i is the first at or below the target; run i - 1, if below prev, the last above it.
    int best = i;
    if (i == count || (i > prev + 1 && target - sums[i - 1] <= sums[i] - target)) best = i - 1;
    if (std::abs(sums[best] - target) >= slack) return false;
    picked[line] = best;
    prev = best;
  }
  return true;
}

bool goodset(const int* picked, int n, int s) {
  if (n <= 4)
    for (int i = 0; i < n; ++i)
      if (runonstave[picked[i]]) return false;
  if (n >= 2 && n <= 4 && nearestint(2 * fewerlinemaxspacing * dominant56spacing / 1024.0) < 2 * s) return false;
  if (n == 1) return true;
  // Least-squares line through top + end against the line index.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < n; ++i) {
    double y = runsum(picked[i]);
    sx += i;
    sy += y;
    sxx += static_cast<double>(i) * i;
    sxy += i * y;
  }
  double b = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  double a = (sy - b * sx) / n;
  double sse = 0;
  for (int i = 0; i < n; ++i) {
    double r = runsum(picked[i]) - (a + b * i);
    sse += r * r;
  }
  return std::sqrt(sse / n) < straightresidual * 2 * s;
}

void addelement(int col, const int* picked, int n) {
  heapmem_grow(&svelements, nofsvelements, &roomforsvelements, svelementgrowth);
  svelement& e = svelements[nofsvelements++];
  e = svelement{};
  e.noflines = n;
  e.column = col;
  for (int i = 0; i < n; ++i) {
    e.lines[i][0] = columnruns[2 * picked[i]];
    e.lines[i][1] = columnruns[2 * picked[i] + 1];
  }
}

// Elements in order of column, then first line's top and end, then last line's top and end.
bool elementbefore(const svelement& a, const svelement& b) {
  if (a.column != b.column) return a.column < b.column;
  int la = a.noflines - 1, lb = b.noflines - 1;
  if (a.lines[0][0] != b.lines[0][0]) return a.lines[0][0] < b.lines[0][0];
  if (a.lines[0][1] != b.lines[0][1]) return a.lines[0][1] < b.lines[0][1];
  if (a.lines[la][0] != b.lines[lb][0]) return a.lines[la][0] < b.lines[lb][0];
  return a.lines[la][1] < b.lines[lb][1];
}

bool ambiguous(const svelement& a, const svelement& b) {
  int d = nearestint(2 * std::max(scalefromsle(&a), scalefromsle(&b)));
  int la = a.noflines - 1, lb = b.noflines - 1;
  int first = std::abs(a.lines[0][0] - b.lines[0][0]) + std::abs(a.lines[0][1] - b.lines[0][1]);
  int last = std::abs(a.lines[la][0] - b.lines[lb][0]) + std::abs(a.lines[la][1] - b.lines[lb][1]);
  return first <= d && last <= d;
}

// Sorts the elements from index from on (one column's) and removes the ambiguous ones.
void removeambiguous(int from) {
  svelement* e = svelements + from;
  int n = nofsvelements - from;
  // A stable sort: elements of equal keys keep the order they were found in.
  std::stable_sort(e, e + n, elementbefore);
  bool changed = true;
  while (changed) {
    changed = false;
    for (int j = 0; j < n; ++j) {
      if (e[j].deleted) continue;
      for (int k = j - 1; k >= 0; --k) {
        if (e[k].deleted) continue;
        if (ambiguous(e[k], e[j])) {
          e[k].deleted = 1;
          changed = true;
          break;
        }
        if (e[j].lines[0][0] - e[k].lines[0][0] > ambiguityrows) break;
      }
    }
  }
  int kept = 0;
  for (int j = 0; j < n; ++j)
    if (!e[j].deleted) e[kept++] = e[j];
  nofsvelements = from + kept;
}

// The line elements of the pass for n lines.
void findstaveelements(int n) {
  int width = onebpp_getwidth();
  int height = onebpp_getheight();
  int shortest =
      static_cast<int>(std::floor((stafflinethickness - runbandspreads * stafflinethicknessstddev) / 1024.0));
  int longest =
      static_cast<int>(std::floor((stafflinethickness + runbandspreads * stafflinethicknessstddev) / 1024.0)) + 1;
  int S = n == 5 ? maxspacingfive : maxspacing;
  bool markonstaves = n <= 4 && nofstavelinemodels > 0;
  heapmem_alloc(&columnruns, static_cast<std::size_t>(2 * height + 2) * sizeof(int));
  heapmem_alloc(&columnsums, static_cast<std::size_t>(height + 1) * sizeof(int));
  heapmem_alloc(&runonstave, static_cast<std::size_t>(height + 1));
  findstav_makesegcolumnindex(&columnfirstseg);
  int picked[findstav_maxlines];

  // Survey of the spacings in every tenth column.
  if (n > 1) {
    for (int col = 0; col < width; col += surveystep) {
      environ_mtask();
      collectcolumnruns(col, shortest, longest, markonstaves);
      for (int s = minspacing; s < S; ++s)
        for (int first = 0; first < nofcolumnruns; ++first)
          if (findset(first, n, s, picked) && goodset(picked, n, s)) ++likelyspacinghisto[s];
    }
  }

  // Every column.
  roomforsvelements = svelementgrowth;
  nofsvelements = 0;
  heapmem_alloc(&svelements, static_cast<std::size_t>(roomforsvelements) * sizeof(svelement));
  for (int col = 0; col < width; ++col) {
    environ_mtask();
    collectcolumnruns(col, shortest, longest, markonstaves);
    int from = nofsvelements;
    if (n == 1) {
      for (int first = 0; first < nofcolumnruns; ++first)
        if (findset(first, 1, minspacing, picked) && goodset(picked, 1, minspacing)) addelement(col, picked, 1);
    } else {
      for (int s = minspacing; s < S; ++s) {
        if (likelyspacinghisto[s] * surveystep < surveytenthsperspacing * s) continue;
        for (int first = 0; first < nofcolumnruns; ++first)
          if (findset(first, n, s, picked) && goodset(picked, n, s)) addelement(col, picked, n);
      }
    }
    removeambiguous(from);
  }
  heapmem_free(&columnruns);
  heapmem_free(&columnsums);
  heapmem_free(&runonstave);
  heapmem_free(&columnfirstseg);
  nofcolumnruns = 0;
}

// ---- chaining elements ----

const svelement* elementof(const mergecluster* node) { return static_cast<const svelement*>(node->info); }

grangeposn elementposn(mergecluster* cluster) {
  const svelement* e = elementof(cluster);
  return grangeposn{e->column, e->lines[0][0]};
}

geombox elementbox(mergecluster* cluster) {
  const svelement* e = elementof(cluster->last);
  return geombox{e->column + 1, e->lines[0][0] - elementrows, e->column + 2, e->lines[0][0] + elementrows + 1};
}

int elementscore(mergecluster* a, mergecluster* b) {
  const svelement* l = elementof(a->last);
  const svelement* f = elementof(b);
  if (f->column != l->column + 1 || f->noflines != l->noflines) return INT_MAX;
  double sa = scalefromsle(l), sb = scalefromsle(f);
  if (sa > spacingratio * sb || sb > spacingratio * sa) return INT_MAX;
  int w = nearestint(elementweight / (sa + sb));
  int worst = 0;
  for (int i = 0; i < l->noflines; ++i) {
    int d = std::abs(l->lines[i][0] - f->lines[i][0]) + std::abs(l->lines[i][1] - f->lines[i][1]);
    worst = imax(worst, w * d);
  }
  return worst;
}

void mergeofsvelements() {
  merger_init();
  if (nofsvelements > 0) merger_addrecordarray(svelements, sizeof(svelement), nofsvelements);
  merger_merge(elementscore, nomerge, elementposn, elementbox, nullptr, elementbucketwidth, elementbucketheight,
               elementjoinbelow);
}

// Each chain of elements becomes a clump; the merger restarts with one cluster per clump.
void svelementstoclumps() {
  long long rise = spacingprior, steps = spacingpriorsteps;
  for (int i = 0; i < nofsvelements; ++i) {
    const svelement& e = svelements[i];
    int l = e.noflines - 1;
    rise += e.lines[l][0] + e.lines[l][1] - e.lines[0][0] - e.lines[0][1];
    steps += 2 * l;
  }
  svespacing = static_cast<double>(rise) / static_cast<double>(steps);

  // Each chain's first and last element and its size are noted and the merger is tidied up
  // before the clumps are made, so the merger and the clumps are never in memory together.
  int n = merger_getnofclusters();
  int* chains = nullptr;  // per chain: first element, last element, number of elements
  heapmem_alloc(&chains, 3 * static_cast<std::size_t>(imax(n, 1)) * sizeof(int));
  merger_getclusterindices(chains);
  for (int k = n - 1; k >= 0; --k) {
    const mergecluster* c = merger_clusterfromindex(chains[k]);
    chains[3 * k] = static_cast<int>(elementof(c) - svelements);
    chains[3 * k + 1] = static_cast<int>(elementof(c->last) - svelements);
    chains[3 * k + 2] = merger_getclustersize(c);
  }
  merger_tidyup();
  heapmem_alloc(&svclumps, static_cast<std::size_t>(imax(n, 1)) * sizeof(svclump));
  nofsvclumps = 0;
  for (int k = 0; k < n; ++k) {
    svclump& clump = svclumps[nofsvclumps++];
    clump.first = svelements[chains[3 * k]];
    clump.last = svelements[chains[3 * k + 1]];
    clump.nofelements = chains[3 * k + 2];
  }
  heapmem_free(&chains);
  heapmem_free(&svelements);
  nofsvelements = 0;
  roomforsvelements = 0;
}

// ---- joining clumps into candidate staves ----

const svclump* clumpof(const mergecluster* node) { return static_cast<const svclump*>(node->info); }

// Row of line i of an element, as the first of the three rows tested around it.
int elementtestrow(const svelement& e, int i) { return nearestint((e.lines[i][0] + e.lines[i][1]) / 2.0 - 1.5); }

// While clumps are joined, what a chain's spacing is worked out from, per clump side by side:
// the spacings of its first and last elements.
struct clumpfacts {
  double firstspacing;
  double lastspacing;
};
static_assert(sizeof(clumpfacts) == 16);
clumpfacts* clumpfactsof = nullptr;

// Per chain, by the index of its head clump: the head's first column (which is also, for every
// clump, its own first column) and the chain's spacing once worked out (not a number until then,
// and again once the chain takes in another). The merger scores a chain against every chain
// near it, most of which are turned away on these two figures, so they sit together in a small
// array instead of being read from the chain's first and last clumps each time. Whether a chain
// is its head alone is read from the head's node (its last member is itself).
struct chainfacts {
  double spacing;
  int column;
  int self;  // the head's index
};
static_assert(sizeof(chainfacts) == 16);
chainfacts* chainfactsof = nullptr;
constexpr double unknownspacing = std::numeric_limits<double>::quiet_NaN();

// The clumps are the merger's records, one array in order, so a node's clump is its number.
int clumpindex(const mergecluster* node) { return merger_indexof(node); }

double chainspacing(const mergecluster* cluster) {
  if (clumpfactsof != nullptr) {
    int head = clumpindex(cluster);
    chainfacts& f = chainfactsof[head];
    if (std::isnan(f.spacing)) {
      f.spacing = (clumpfactsof[head].firstspacing + clumpfactsof[clumpindex(cluster->last)].lastspacing) / 2;
    }
    return f.spacing;
  }
  return (scalefromsle(&clumpof(cluster)->first) + scalefromsle(&clumpof(cluster->last)->last)) / 2;
}

// The cost of a gap from sums of its column costs and its line cost.
int gapcostfrom(long long G, int k, long long linecost) {
  double gk = static_cast<double>(G) * k / 1024.0;
  double cost = std::sqrt(gk * gk + static_cast<double>(linecost) * static_cast<double>(linecost));
  return cost >= INT_MAX ? INT_MAX : nearestint(cost);
}

// The cost of the gap between clump L and the next clump R; when it is sure to reach bound,
// any cost at or above bound.
int gapcostofclumps(const svclump& L, const svclump& R, int k, int bound = INT_MAX) {
  const svelement& a = L.last;
  const svelement& b = R.first;
  int g = b.column - a.column;
  if (g <= 0) return overlapcost;
  int n = a.noflines;
  int drift = nearestint(static_cast<double>(g) * staveskew / 1024.0);
  int worst = 0;
  for (int i = 0; i < n; ++i) {
    int d = std::abs(drift + a.lines[i][0] - b.lines[i][0]) + std::abs(drift + a.lines[i][1] - b.lines[i][1]);
    worst = imax(worst, d);
  }
  long long linecost = static_cast<long long>(k) * worst;
  if (linecost > linecostcap) return static_cast<int>(std::min<long long>(linecost, INT_MAX));
  // Every column costs at least the cost of a column missing no line.
  const long long leastcolumn = stavegapcosts[n - 1][0];
  if (bound < INT_MAX && gapcostfrom(leastcolumn * g, k, linecost) >= bound) return bound;
  long long G = 0;
  int rows[findstav_maxlines];
  int ra[findstav_maxlines], rb[findstav_maxlines];
  for (int i = 0; i < n; ++i) {
    ra[i] = elementtestrow(a, i);
    rb[i] = elementtestrow(b, i);
  }
  // Each line's row runs straight from ra to rb: ra + (rb - ra) * t / g at t columns in, the
  // quotient cut towards zero. Over each stretch where no line changes row the columns are
  // costed together.
  int steps[findstav_maxlines], quotients[findstav_maxlines];
  for (int i = 0; i < n; ++i) {
    steps[i] = std::abs(rb[i] - ra[i]);
    quotients[i] = 0;
  }
  for (int t = 0; t < g;) {
    int next = g;
    for (int i = 0; i < n; ++i) {
      if (steps[i] == 0) {
        rows[i] = ra[i];
        continue;
      }
      // |(rb - ra) * t / g| = floor(steps * t / g); it next grows at ceil((q + 1) * g / steps).
      long long q = static_cast<long long>(steps[i]) * t / g;
      quotients[i] = static_cast<int>(q);
      rows[i] = ra[i] + (rb[i] < ra[i] ? -quotients[i] : quotients[i]);
      long long grows = ((q + 1) * g + steps[i] - 1) / steps[i];
      if (grows < next) next = static_cast<int>(grows);
    }
    G += gapcostsoverstretch(rows, n, a.column + t, a.column + next);
    t = next;
    if (bound < INT_MAX && gapcostfrom(G + leastcolumn * (g - t), k, linecost) >= bound) return bound;
  }
  return gapcostfrom(G, k, linecost);
}

int clumpgapk = 0;
int clumpboxspacings = nearspacings;

grangeposn clumpposn(mergecluster* cluster) {
  const int i = clumpindex(cluster);
  return grangeposn{chainfactsof[i].column, imax(0, svclumps[i].first.lines[0][0])};
}

geombox clumpbox(mergecluster* cluster) {
  const svclump* f = clumpof(cluster);
  const svclump* l = clumpof(cluster->last);
  double sp = chainspacing(cluster);
  int right = imin(l->last.column + nearestint(clumpboxspacings * sp), onebpp_getwidth());
  int lo = imin(f->first.lines[0][0], l->last.lines[0][0]) - nearestint(clumprowspacings * sp);
  int hi = imax(f->first.lines[0][0], l->last.lines[0][0]) + nearestint(clumprowspacings * sp);
  return geombox{f->first.column, lo, right + 1, hi + 1};
}

// ---- scoring a join of two chains ----
//
// A join scores the worst gap cost between neighbouring clumps of the two chains taken together
// in column order (at equal columns the second chain's clump goes first, as the merger splices
// it in). Most of those neighbours are neighbours within one chain already, and every chain is
// scored against every clump near it, again after each join: so each chain keeps its own gap
// costs with their running maxima from either end, and scoring a join costs only the gaps where
// the two chains meet.

// A chain's clumps in column order: members[i] (indices into svclumps), columns[i] (first
// column of each), gaps[i] (cost of the gap between member i and i + 1), fromleft[i] and
// fromright[i] (the worst of gaps 0 .. i and of gaps i .. length - 2). One engine-heap block per
// chain of two or more clumps, made when the chain is first scored after a join.
struct chainview {
  int length = 0;
  const int* members = nullptr;
  const int* columns = nullptr;
  const int* gaps = nullptr;
  const int* fromleft = nullptr;
  const int* fromright = nullptr;
};

// The merger scores one chain against each of its neighbours in turn: what the scoring reads of
// that chain is kept until another chain is scored or a join changes it.
struct scoredchain {
  const mergecluster* cluster = nullptr;
  int column = 0;
  double spacing = 0;
  chainview view;
};
scoredchain lastscored;

// What clumplowerbound keeps of the columns it was last asked about (see there).
constexpr int maxboundedclumps = 3;
struct followedclump {
  int kept;
  int from, to;  // the columns of the heads that follow it
  int column;    // its last element's column
  int top;       // the top of that element's first line
};
struct columnbounds {
  const mergecluster* p = nullptr;
  int x0 = 0, x1 = 0;
  int floor = 0;  // the bound when the columns reach past too many clumps (n < 0)
  int n = 0;
  followedclump clumps[maxboundedclumps + 1];
};
columnbounds boundedcolumns;

// Per clump: the block of the chain it heads (or null), and the clump that followed it in its
// chain when the chain's gaps were last costed, with that gap's cost (the cost of a gap depends
// on its two clumps alone, so a gap kept by a join is not costed again).
int** chainblocks = nullptr;
int* costednext = nullptr;
int* costednextgap = nullptr;

void freechaincaches() {
  lastscored = scoredchain{};
  boundedcolumns.p = nullptr;
  if (chainblocks != nullptr)
    for (int i = 0; i < nofsvclumps; ++i) heapmem_free(&chainblocks[i]);
  heapmem_free(&chainblocks);
  heapmem_free(&costednext);
  heapmem_free(&costednextgap);
  heapmem_free(&clumpfactsof);
  heapmem_free(&chainfactsof);
}

void startchaincaches() {
  freechaincaches();
  std::size_t n = static_cast<std::size_t>(imax(nofsvclumps, 1));
  heapmem_zalloc(&chainblocks, n * sizeof(int*));
  heapmem_alloc(&costednext, n * sizeof(int));
  heapmem_alloc(&costednextgap, n * sizeof(int));
  heapmem_alloc(&clumpfactsof, n * sizeof(clumpfacts));
  heapmem_alloc(&chainfactsof, n * sizeof(chainfacts));
  for (int i = 0; i < nofsvclumps; ++i) {
    costednext[i] = -1;
    const svclump& c = svclumps[i];
    clumpfactsof[i] = clumpfacts{scalefromsle(&c.first), scalefromsle(&c.last)};
    chainfactsof[i] = chainfacts{unknownspacing, c.first.column, i};
  }
}

// The merger is about to join absorbed into survivor: both chains' blocks are out of date.
void clumpchainsjoin(mergecluster* survivor, mergecluster* absorbed) {
  lastscored = scoredchain{};
  boundedcolumns.p = nullptr;
  chainfactsof[clumpindex(survivor)].spacing = unknownspacing;
  heapmem_free(&chainblocks[clumpindex(survivor)]);
  heapmem_free(&chainblocks[clumpindex(absorbed)]);
}

chainview viewofchain(const mergecluster* cluster) {
  chainview v;
  int head = clumpindex(cluster);
  if (cluster->last == cluster) {
    v.length = 1;
    v.members = &chainfactsof[head].self;
    v.columns = &chainfactsof[head].column;
    return v;
  }
  int*& block = chainblocks[head];
  int L = 0;
  if (block == nullptr) {
    L = merger_getclustersize(cluster);
    heapmem_alloc(&block, static_cast<std::size_t>(1 + 5 * L) * sizeof(int));
    block[0] = L;
    int* members = block + 1;
    int* columns = members + L;
    int* gaps = columns + L;
    int* fromleft = gaps + L;
    int* fromright = fromleft + L;
    int i = 0;
    for (const mergecluster* m = cluster; m != nullptr; m = m->next, ++i) {
      members[i] = clumpindex(m);
      columns[i] = chainfactsof[members[i]].column;
    }
    for (i = 0; i + 1 < L; ++i) {
      int a = members[i], b = members[i + 1];
      if (costednext[a] != b) {
        costednext[a] = b;
        costednextgap[a] = gapcostofclumps(svclumps[a], svclumps[b], clumpgapk);
      }
      gaps[i] = costednextgap[a];
      fromleft[i] = i == 0 ? gaps[i] : imax(fromleft[i - 1], gaps[i]);
    }
    for (i = L - 2; i >= 0; --i) fromright[i] = i == L - 2 ? gaps[i] : imax(fromright[i + 1], gaps[i]);
  }
  L = block[0];
  v.length = L;
  v.members = block + 1;
  v.columns = v.members + L;
  v.gaps = v.columns + L;
  v.fromleft = v.gaps + L;
  v.fromright = v.fromleft + L;
  return v;
}

int clumpgap(int a, int b, int bound) { return gapcostofclumps(svclumps[a], svclumps[b], clumpgapk, bound); }

// The chain whose neighbours are being scored, kept in lastscored.
const scoredchain& scoring(mergecluster* p) {
  if (lastscored.cluster != p) {
    lastscored.cluster = p;
    lastscored.column = chainfactsof[clumpindex(p)].column;
    lastscored.spacing = chainspacing(p);
    lastscored.view = viewofchain(p);
  }
  return lastscored;
}

int clumpscore(mergecluster* p, mergecluster* q) {
  scoring(p);
  if (chainfactsof[clumpindex(q)].column <= lastscored.column) return INT_MAX;
  double sp = lastscored.spacing, sq = chainspacing(q);
  if (sp > spacingratio * sq || sq > spacingratio * sp) return INT_MAX;
  const chainview& P = lastscored.view;
  chainview Q = viewofchain(q);
  const int L = P.length, M = Q.length;
  // In the joined chain q's clump j follows the pos(j) clumps of p with a smaller first column
  // (pos(j) >= 1, as q starts right of p's start). From J on every clump of q follows all of p.
  const int J = static_cast<int>(std::upper_bound(Q.columns, Q.columns + M, P.columns[L - 1]) - Q.columns);
  // Scoring stops once the join is sure to score no better than the best neighbour so far.
  const int bound = merger_scorebound();
  int worst = 0;
  auto take = [&](int cost) {
    worst = imax(worst, cost);
    return worst >= bound;
  };
  // Runs of q's clumps between the same two clumps of p: the gap of p they fall into is gone,
  // replaced by the gaps from p's clump before the run to its first and from its last to p's
  // clump after it; between two runs p's own gaps stay, as do q's own gaps within a run.
  int lastsplit = -1;  // p's gap the last run fell into
  int pos = 1;
  for (int j = 0; j < J; ++j) {
    int at = static_cast<int>(std::lower_bound(P.columns + pos, P.columns + L, Q.columns[j]) - P.columns);
    if (j == 0 || at != pos) {
      // A new run at gap at - 1 of p: p's gaps since the last run, then p's clump before it.
      int from = lastsplit + 1, to = at - 2;
      if (from <= to) {
        int most = 0;
        if (from == 0)
          most = P.fromleft[to];
        else
          for (int g = from; g <= to; ++g) most = imax(most, P.gaps[g]);
        if (take(most)) return worst;
      }
      if (take(clumpgap(P.members[at - 1], Q.members[j], bound))) return worst;
      lastsplit = at - 1;
    } else if (take(Q.gaps[j - 1])) {
      return worst;
    }
    pos = at;
    // The run ends here when the next clump of q falls elsewhere: p's clump after it follows.
    bool runends = j + 1 == J ||
                   Q.columns[j + 1] > P.columns[pos];  // the next lies beyond p's clump pos
    if (runends && take(clumpgap(Q.members[j], P.members[pos], bound))) return worst;
  }
  // p's gaps after the last run, then the clumps of q right of all of p.
  if (lastsplit + 1 <= L - 2 && take(P.fromright[lastsplit + 1])) return worst;
  if (J < M) {
    if (take(clumpgap(P.members[L - 1], Q.members[J], bound))) return worst;
    if (J <= M - 2 && take(Q.fromright[J])) return worst;
  }
  return worst;
}

// A bound below the score of p's join with any chain whose head clump starts in columns
// x0 .. x1 - 1 with the top of its first line in rows y0 .. y1 - 1 (positions are kept at row 0
// and below, so y0 = 0 stands for every row above too). Every join keeps p's gaps left of the
// clump of p that the head follows (the last of p starting left of it) and scores at least the
// gap cost from that clump to the head, which is at least what its column count and the drift
// of its first line's top give: each column costs at least the cost of a column missing no
// line, and a line cost above the cap is the cost itself.
//
// The neighbour search asks about each bucket of a column of its index in turn, so what the
// bound needs of the columns is kept between calls: per clump of p that a head in the columns
// may follow, the gaps kept, whether the head may overlap it, the fewest columns between them
// and the rows its first line's top drifts to.

void boundcolumns(mergecluster* p, int x0, int x1) {
  columnbounds& b = boundedcolumns;
  b.p = p;
  b.x0 = x0;
  b.x1 = x1;
  b.n = 0;
  const chainview& P = scoring(p).view;
  const int L = P.length;
  // The clumps of p the heads follow: from the one x0 follows to the one x1 - 1 follows (a box
  // reaching past more than a few of them is bounded by the gaps it keeps at least).
  int i = static_cast<int>(std::lower_bound(P.columns + 1, P.columns + L, x0) - P.columns) - 1;
  if (i + maxboundedclumps < L && P.columns[i + maxboundedclumps] < x1 - 1) {
    b.n = -1;
    b.floor = i > 0 ? P.fromleft[i - 1] : 0;
    return;
  }
  for (; i < L; ++i) {
    // The heads that follow clump i start in columns P.columns[i] + 1 .. P.columns[i + 1].
    const int from = imax(x0, P.columns[i] + 1);
    const int to = i + 1 < L ? imin(x1 - 1, P.columns[i + 1]) : x1 - 1;
    if (from > x1 - 1) break;
    if (from > to) continue;
    const svelement& a = svclumps[P.members[i]].last;
    b.clumps[b.n++] = followedclump{i > 0 ? P.fromleft[i - 1] : 0, from, to, a.column, a.lines[0][0]};
  }
}

// What a head in columns from .. to following clump f (to > f.column) cannot score below: gmin
// gets the fewest columns between them and lo .. hi the rows its first line's top drifts to.
void driftofheads(const followedclump& f, int from, int to, int& gmin, int& lo, int& hi) {
  const int gmax = to - f.column;
  gmin = imax(1, from - f.column);
  const int d0 = nearestint(static_cast<double>(gmin) * staveskew / 1024.0);
  const int d1 = nearestint(static_cast<double>(gmax) * staveskew / 1024.0);
  lo = f.top + imin(d0, d1);
  hi = f.top + imax(d0, d1);
}

// The least gap cost over gmin columns or more with a line cost of rows rows.
int leastgapcost(long long leastcolumn, int gmin, int rows) {
  const long long linecost = static_cast<long long>(clumpgapk) * rows;
  if (linecost > linecostcap) return static_cast<int>(std::min<long long>(linecost, INT_MAX));
  return imin(linecostcap + 1, gapcostfrom(leastcolumn * gmin, clumpgapk, linecost));
}

long long leastcolumncost(mergecluster* p) { return stavegapcosts[svclumps[clumpindex(p)].first.noflines - 1][0]; }

int clumplowerbound(mergecluster* p, int x0, int y0, int x1, int y1) {
  const columnbounds& b = boundedcolumns;
  // Columns inside those last worked out need nothing new (a candidate's own column, asked
  // about right after its bucket's, lies inside the bucket's columns).
  if (b.p != p || b.n < 0 || x0 < b.x0 || x1 > b.x1) boundcolumns(p, x0, x1);
  if (b.n < 0) return b.floor;
  const long long leastcolumn = leastcolumncost(p);
  int least = INT_MAX;
  for (int i = 0; i < b.n; ++i) {
    const followedclump& f = b.clumps[i];
    // The gaps kept only grow from clump to clump.
    if (f.kept >= least) break;
    const int from = imax(x0, f.from), to = imin(x1 - 1, f.to);
    if (from > to) continue;
    if (from - f.column <= 0) least = imin(least, imax(f.kept, overlapcost));
    if (to - f.column <= 0) continue;
    int gmin = 0, lo = 0, hi = 0;
    driftofheads(f, from, to, gmin, lo, hi);
    int rows = 0;
    if (y0 > 0 && y0 > hi) rows = y0 - hi;
    if (lo > y1 - 1) rows = lo - (y1 - 1);
    least = imin(least, imax(f.kept, leastgapcost(leastcolumn, gmin, rows)));
  }
  return least;
}

// The rows of columns x0 .. x1 - 1 outside which clumplowerbound is at least score: per clump of
// p that a head there may follow, the rows whose line cost still leaves its bound below score
// around the rows its first line's top drifts to (the bound grows with the rows away from them).
void clumpboundrows(mergecluster* p, int x0, int x1, int score, int* y0, int* y1) {
  const columnbounds& b = boundedcolumns;
  if (b.p != p || b.n < 0 || x0 < b.x0 || x1 > b.x1) boundcolumns(p, x0, x1);
  if (b.n < 0) {
    if (b.floor >= score) *y1 = *y0;
    return;
  }
  const long long leastcolumn = leastcolumncost(p);
  int top = INT_MAX, bottom = INT_MIN;  // rows top .. bottom, both in
  for (int i = 0; i < b.n; ++i) {
    const followedclump& f = b.clumps[i];
    if (f.kept >= score) break;  // the gaps kept only grow from clump to clump
    const int from = imax(x0, f.from), to = imin(x1 - 1, f.to);
    if (from > to) continue;
    if (from - f.column <= 0 && imax(f.kept, overlapcost) < score) return;
    if (to - f.column <= 0) continue;
    int gmin = 0, lo = 0, hi = 0;
    driftofheads(f, from, to, gmin, lo, hi);
    if (leastgapcost(leastcolumn, gmin, 0) >= score) continue;
    if (clumpgapk <= 0) return;
    // The most rows whose bound stays below score: the bound of far rows is their line cost.
    int below = 0, atleast = static_cast<int>(imax(linecostcap, score) / clumpgapk + 1);
    while (atleast - below > 1) {
      const int mid = below + (atleast - below) / 2;
      if (leastgapcost(leastcolumn, gmin, mid) < score)
        below = mid;
      else
        atleast = mid;
    }
    // Rows above the top stand for row 0 (positions are kept at row 0 and below).
    top = imin(top, lo - below);
    bottom = imax(bottom, imax(hi + below, 0));
  }
  if (top > bottom) {
    *y1 = *y0;
    return;
  }
  *y0 = imax(*y0, top);
  *y1 = imin(*y1, bottom + 1);
  if (*y1 < *y0) *y1 = *y0;
}

// The merger's quick test: a candidate chain starting at column x with spacing tag scores the
// largest int unless it starts right of the chain's start and the spacings are near enough
// (the tests clumpscore starts with).
double clumptag(mergecluster* cluster) { return chainspacing(cluster); }

bool clumpmayjoin(mergecluster* cluster, int x, int, double tag) {
  if (x <= chainfactsof[clumpindex(cluster)].column) return false;
  double sp = chainspacing(cluster);
  return !(sp > spacingratio * tag || tag > spacingratio * sp);
}

// A tag the test lets through is at most spacingratio times sp, and spacingratio times it is at
// least sp (the lower end is widened a little against rounding).
mergertagrange clumptagrange(mergecluster* cluster) {
  double sp = chainspacing(cluster);
  return mergertagrange{sp / spacingratio * (1 - 1e-9), spacingratio * sp};
}

// A candidate's records that its scoring reads first: its chain's figures and its head clump's
// first element (which may straddle two cache lines), its node (whether it is alone) and where
// its chain's block is kept.
void prefetchclump(mergecluster* cluster) {
  const int i = clumpindex(cluster);
  __builtin_prefetch(cluster);
  __builtin_prefetch(&chainfactsof[i]);
  __builtin_prefetch(&chainblocks[i]);
  __builtin_prefetch(&svclumps[i].first);
  __builtin_prefetch(&svclumps[i].first.lines[findstav_maxlines - 1][1]);
}

int compareclumps(const void* pa, const void* pb) {
  int a = static_cast<const svclump*>(pa)->first.column;
  int b = static_cast<const svclump*>(pb)->first.column;
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool keepcandidate(mergecluster* cluster) {
  double sp = chainspacing(cluster);
  int firstcol = clumpof(cluster)->first.column;
  int lastcol = clumpof(cluster->last)->last.column;
  int elements = 0;
  for (const mergecluster* m = cluster; m != nullptr; m = m->next) elements += clumpof(m)->nofelements;
  return lastcol - firstcol >= nearestint(minstavespacings * sp) && elements >= nearestint(minelementsperspacing * sp);
}

void mergeofsvclumps() {
  merger_init();
  if (nofsvclumps > 0) merger_addrecordarray(svclumps, sizeof(svclump), nofsvclumps);
  clumpgapk = nearestint(clumplineweight / svespacing);
  startchaincaches();
  makethreerowmap();
  merger_setprefilter(clumptag, clumpmayjoin, clumptagrange);
  merger_setprefetch(prefetchclump);
  merger_setlowerbound(clumplowerbound, clumpboundrows);
  clumpboxspacings = nearspacings;
  merger_merge(clumpscore, clumpchainsjoin, clumpposn, clumpbox, compareclumps, clumpbucketwidth,
               clumpbucketheight, nearjoinbelow);
  clumpboxspacings = farspacings;
  merger_rejig(clumpscore, clumpbox);
  merger_iterate(clumpscore, clumpchainsjoin, clumpbox, compareclumps, farjoinbelow);
  merger_weedclusters(keepcandidate);
  // The models are made from the candidates alone.
  merger_endmerging();
  freechaincaches();
  freethreerowmap();
}

int lookatbareparts(vertsegs_cancelfunction cancel);

}  // namespace

// ---- interface ----

void findstav_makesegcolumnindex(int** slot) {
  int width = onebpp_getwidth();
  heapmem_alloc(slot, static_cast<std::size_t>(width + 1) * sizeof(int));
  int n = vertsegs_numberof();
  int k = 0;
  for (int c = 0; c <= width; ++c) {
    while (k < n && vertsegs_get(k)->col < c) ++k;
    (*slot)[c] = k;
  }
}

void findskew_updateskew(int a) { skewangle = a; }
int findskew_getskew() { return skewangle; }

double scalefromsle(const svelement* element) {
  int n = element->noflines;
  KT_INSIST(n >= 1 && n <= findstav_maxlines);
  if (n == 1) return onelinespacing;
  int l = n - 1;
  return (element->lines[l][0] + element->lines[l][1] - element->lines[0][0] - element->lines[0][1]) /
         static_cast<double>(2 * n - 2);
}

int staveggapcostinonecolumn(const int* rows, int n, int column) {
  KT_INSIST(n >= 1 && n <= findstav_maxlines);
  return gapcostincolumn(pagebits::current(), rows, n, column);
}

int findstav_clumpgapcost(const svclump* L, const svclump* R, int k) { return gapcostofclumps(*L, *R, k); }

int findstav_staveandlineforrow(double row, int column, int* line) {
  if (nofstavelinemodels <= 0) return -1;
  double r = row * 1024;
  int stave = 0;
  for (int i = 0; i < nofstavelinemodels; ++i) {
    const stavelinemodel& m = stavelinemodels[i];
    if (column < m.left || column >= m.right) continue;
    if (m.rposns[0][column] - m.spacing / 2.0 < r && m.rposns[m.noflines - 1][column] + m.spacing / 2.0 > r) {
      stave = i;
      break;
    }
  }
  const stavelinemodel& m = stavelinemodels[stave];
  int c = imax(m.left, imin(column, m.right - 1));
  int l = m.noflines - 1;
  for (int i = 0; i < m.noflines; ++i)
    if (m.rposns[i][c] + m.spacing / 2.0 >= r) {
      l = i;
      break;
    }
  *line = l;
  return stave;
}

int findstav_lookatbareparts(vertsegs_cancelfunction cancel) {
  try {
    return lookatbareparts(cancel);
  } catch (...) {
    // Leaves nothing open behind an unwinding step (such as a page without stave lines).
    closebarechains();
    throw;
  }
}

namespace {

int lookatbareparts(vertsegs_cancelfunction cancel) {
  auto stopped = [&] {
    if (cancel == nullptr || cancel(1) != 0) return false;
    closebarechains();
    return true;
  };
  // 1. Chain the vertical runs along the columns.
  if (stopped()) return 1;
  merger_init();
  // The runs are one array: the merger is handed it whole and keeps no pointer per run.
  int nsegs = vertsegs_numberof();
  if (nsegs > 0) merger_addrecordarray(const_cast<vertseg*>(vertsegs_get(0)), sizeof(vertseg), nsegs);
  merger_merge(barescore, nomerge, bareposn, barebox, nullptr, barebucketwidth, barebucketheight, barejoinbelow);
  // Only the chains are read from here on: the search structures go before the next arrays.
  merger_endmerging();

  // 2. Keep the long, nearly horizontal chains.
  if (stopped()) return 1;
  // The chains kept are few beside the chains (most are single runs of noise on a poor page):
  // they are picked out first and only they get a record.
  int n = merger_getnofclusters();
  int* indices = nullptr;
  heapmem_alloc(&indices, static_cast<std::size_t>(imax(n, 1)) * sizeof(int));
  merger_getclusterindices(indices);
  auto chainof = [](int index) {
    mergecluster* head = merger_clusterfromindex(index);
    const vertseg* f = segof(head);
    const vertseg* l = segof(head->last);
    barechain c{head, merger_getclustersize(head), f->col, f->top, f->end, l->col, l->top, l->end, false};
    int slack = c.c1 - c.c0 + barecolumnsperrow;
    c.kept = c.nofsegs > bareminruns && slack >= barecolumnsperrow * std::abs(c.t1 - c.t0) &&
             slack >= barecolumnsperrow * std::abs(c.e1 - c.e0);
    return c;
  };
  int kept = 0;
  for (int k = 0; k < n; ++k)
    if (chainof(indices[k]).kept) indices[kept++] = indices[k];
  heapmem_alloc(&barechains, static_cast<std::size_t>(imax(kept, 1)) * sizeof(barechain));
  nofbarechains = 0;
  for (int k = 0; k < kept; ++k) barechains[nofbarechains++] = chainof(indices[k]);
  heapmem_free(&indices);

  // 3. Line thickness and its spread.
  if (stopped()) return 1;
  measurethickness();

  // 4. Drop chains with too many tall runs.
  if (stopped()) return 1;
  int tall = (stafflinethickness + static_cast<int>(runbandspreads) * stafflinethicknessstddev) / 1024 + 1;
  for (int i = 0; i < nofbarechains; ++i) {
    int ntall = 0;
    for (const mergecluster* m = barechains[i].head; m != nullptr; m = m->next)
      if (segof(m)->end - segof(m)->top > tall) ++ntall;
    barechains[i].kept = tallrunshare * ntall < barechains[i].nofsegs;
  }

  // 5. Skew.
  if (stopped()) return 1;
  measureskew();

  // 6. Drop chains that do not follow the skew.
  if (stopped()) return 1;
  for (int i = 0; i < nofbarechains; ++i) {
    barechain& c = barechains[i];
    if (!c.kept) continue;
    int run = c.c1 - c.c0;
    int expected = nearestint(2.0 * run * staveskew / 1024.0);
    c.kept = std::abs((c.t1 + c.e1 - c.t0 - c.e0) - expected) * skewslackdivisor < 2 * run + skewslackextra;
  }

  // 7. Thickness and skew again from the chains left.
  if (stopped()) return 1;
  measurethickness();
  measureskew();
  closebarechains();
  findstav_tidyupmodels();
  return 0;
}

}  // namespace

void findstav_findmergelineelements(int n) {
  KT_INSIST(n >= 1 && n <= findstav_maxlines);
  heapmem_free(&svclumps);
  nofsvclumps = 0;
  findstaveelements(n);
  mergeofsvelements();
  svelementstoclumps();
  mergeofsvclumps();
}

void findstav_freeclumps() {
  freechaincaches();
  freethreerowmap();
  heapmem_free(&svclumps);
  nofsvclumps = 0;
}

void findstav_tidyupelements() {
  heapmem_free(&barechains);
  nofbarechains = 0;
  heapmem_free(&columnruns);
  heapmem_free(&columnsums);
  heapmem_free(&runonstave);
  heapmem_free(&columnfirstseg);
  nofcolumnruns = 0;
  heapmem_free(&svelements);
  nofsvelements = 0;
  roomforsvelements = 0;
  findstav_freeclumps();
  stafflinethickness = 0;
  stafflinethicknessstddev = 0;
  staveskew = 0;
  for (int& h : thicknesshist) h = 0;
  for (int& h : likelyspacinghisto) h = 0;
  dominant56spacing = 0;
  svespacing = 0;
}
