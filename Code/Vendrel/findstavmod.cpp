// Stave-line models: the page's table of found staves, made from the candidate staves of a pass
// and refined against the page's vertical runs.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "environ.h"
#include "findstav.h"
#include "heapmem.h"
#include "intmath.h"
#include "merger.h"
#include "onebpp.h"
#include "smooth.h"
#include "vertsegs.h"

stavelinemodel stavelinemodels[findstav_modelroom] = {};
int nofstavelinemodels = 0;

namespace {

// ---- Tuning. In 1/1024 pixel unless said.

// A new model's edge deviation: the page's line-thickness spread and half a pixel.
constexpr int edgedeviationextra = 512;
// One-line models get the mean spacing of the others, counted with one of 20 pixels.
constexpr long long onelinespacingprior = 20 * 1024;
// A line is tested in the 3 rows from 1.5 rows above its row.
constexpr double testrowoffset = 1.5;
// New ends: a column costing more than 70 (a five-line stave missing two lines costs 50) is no
// stave; each inward scan starts from a cost above that.
constexpr int staveendcost = 70;
constexpr int staveendstart = 100;
// A line with matched runs in no more than 9 columns has few segments.
constexpr int fewsegmentcolumns = 9;
// The edge deviation is at least 1/32 of the spacing, 1/8 of the thickness and half a pixel.
constexpr int deviationofspacing = 32, deviationofthickness = 8, mindeviation = 512;
// A run matches a line within two edge deviations and the tolerance beyond the line's edge.
constexpr long long matchdeviations = 2;
// New models are smoothed at scale 2.0; refinement runs three times with a tolerance (percent
// of the spacing), whether the ends stay, and the smoothing scale.
constexpr double newmodelsmoothing = 2.0;

// First vertical run of each column (width + 1 entries), for the segment assignment.
int* refinefirstseg = nullptr;

// The vertical run matched to a line in one column; (-1, -1) for none.
struct segcell {
  int top;
  int end;  // exclusive
};

// While models are refined, the runs matched to the lines of the model in hand: line i's cell of
// column c at [i * width + c], set over the model's columns by assignsegments and read before
// the next model is matched.
segcell* refinecells = nullptr;

segcell& cellof(int line, int column) {
  return refinecells[static_cast<std::size_t>(line) * static_cast<std::size_t>(onebpp_getwidth()) + column];
}

const svclump* clumpof(const mergecluster* node) { return static_cast<const svclump*>(node->info); }

int rowof(const svelement& e, int line) { return (e.lines[line][0] + e.lines[line][1]) * 512; }

// The model made from one candidate stave (a column-ordered list of clumps).
void makemodel(stavelinemodel* m, const mergecluster* candidate, int n) {
  *m = stavelinemodel{};
  m->noflines = n;
  m->left = clumpof(candidate)->first.column;
  m->right = clumpof(candidate)->last.column + 1;
  for (const mergecluster* c = candidate; c != nullptr; c = c->next) {
    m->left = imin(m->left, clumpof(c)->first.column);
    m->right = imax(m->right, clumpof(c)->last.column + 1);
  }
  makestavelinemodelarrays(m);
  for (const mergecluster* c = candidate; c != nullptr; c = c->next) {
    const svclump* k = clumpof(c);
    KT_INSIST(k->first.noflines == n && k->last.noflines == n);
    for (int i = 0; i < n; ++i) {
      m->rposns[i][k->first.column] = rowof(k->first, i);
      m->rposns[i][k->last.column] = rowof(k->last, i);
    }
  }
  fillingapsinrposns(m);
  m->linethickness = stafflinethickness;
  m->lineedgestddev = stafflinethicknessstddev + edgedeviationextra;
  m->bracetonext = 0;
}

// Spacing of one model of two or more lines.
int spacingofmodel(const stavelinemodel* m) {
  int n = m->noflines;
  long long sum = 0;
  for (int c = m->left; c < m->right; ++c) sum += (m->rposns[n - 1][c] - m->rposns[0][c]) / (n - 1);
  return static_cast<int>(idiv64(sum, m->right - m->left));
}

// Spacing every one-line model gets: from the models with more lines, 20 pixels without any.
int onelinespacing() {
  long long sum = onelinespacingprior;
  int count = 1;
  for (int i = 0; i < nofstavelinemodels; ++i)
    if (stavelinemodels[i].noflines > 1) {
      sum += stavelinemodels[i].spacing;
      ++count;
    }
  return static_cast<int>(idiv64(sum, count));
}

// Stave-gap cost of a column of the model, each line tested in the 3 rows around its row.
int modelgapcost(const stavelinemodel* m, int column) {
  int rows[findstav_maxlines];
  for (int i = 0; i < m->noflines; ++i) rows[i] = nearestint(m->rposns[i][column] / 1024.0 - testrowoffset);
  return staveggapcostinonecolumn(rows, m->noflines, column);
}

// Moves the model's ends to where the stave-gap cost says the stave ends, within [lo, hi).
void findnewstaveends(stavelinemodel* m, int lo, int hi) {
  int oldleft = m->left, oldright = m->right;
  int c = m->left, sum = 0;
  while (c > lo && sum < m->spacing / 2) {
    sum += modelgapcost(m, c);
    --c;
  }
  int i = c + 1, last = staveendstart;
  while (i < oldleft && last > staveendcost) {
    last = modelgapcost(m, i);
    ++i;
  }
  int j = oldright;
  sum = 0;
  while (j < hi && sum < m->spacing / 2) {
    sum += modelgapcost(m, j);
    ++j;
  }
  int k = j - 1;
  last = staveendstart;
  while (k >= oldright && last > staveendcost) {
    last = modelgapcost(m, k);
    --k;
  }
  // A stave never shrinks to nothing: its old ends stay when the new ones would cross.
  if (k > i) {
    m->left = i;
    m->right = k;
  }
}

// Matches the page's vertical runs to the model's lines (tolerance tol, 1/1024 pixel).
void assignsegments(stavelinemodel* m, int tol) {
  int width = onebpp_getwidth();
  int n = m->noflines;
  for (int i = 0; i < n; ++i)
    for (int c = m->left; c < m->right; ++c) cellof(i, c) = segcell{-1, -1};
  std::memset(m->matchedlines, 0, static_cast<std::size_t>(width));
  int t = m->linethickness, s = m->lineedgestddev;
  int matched[findstav_maxlines] = {};
  for (int c = m->left; c < m->right; ++c) {
    long long toprow = m->rposns[0][c], botrow = m->rposns[n - 1][c];
    bool seen[findstav_maxlines] = {};
    // A column's runs lie top to bottom: those ending above the stave come first, and the
    // first run that does not is found by halving.
    int lo = refinefirstseg[c], hi = refinefirstseg[c + 1];
    while (lo < hi) {
      int mid = lo + (hi - lo) / 2;
      if (1024LL * vertsegs_get(mid)->end + m->spacing / 2 < toprow)
        lo = mid + 1;
      else
        hi = mid;
    }
    for (int k = lo; k < refinefirstseg[c + 1]; ++k) {
      const vertseg* v = vertsegs_get(k);
      if (1024LL * v->top - m->spacing / 2 > botrow) break;
      for (int i = 0; i < n; ++i) {
        if (findstav_topmatchesline(v->top, m->rposns[i][c], t, s, tol) &&
            findstav_endmatchesline(v->end, m->rposns[i][c], t, s, tol)) {
          cellof(i, c) = segcell{v->top, v->end};
          seen[i] = true;
        }
      }
    }
    for (int i = 0; i < n; ++i) {
      matched[i] += seen[i];
      if (seen[i]) m->matchedlines[c] = static_cast<std::uint8_t>(m->matchedlines[c] | 1u << i);
    }
  }
  m->fewsegments = 0;
  for (int i = 0; i < n; ++i)
    if (matched[i] <= fewsegmentcolumns) m->fewsegments = 1;
}

// The edge deviation of the matched runs about the model's lines.
void measureedgedeviation(stavelinemodel* m) {
  int t = m->linethickness;
  double sumsq = 0;
  long long count = 0;
  for (int i = 0; i < m->noflines; ++i)
    for (int c = m->left; c < m->right; ++c) {
      segcell cell = cellof(i, c);
      if (cell.top < 0) continue;
      double R = m->rposns[i][c];
      double d1 = R - t / 2 - 1024.0 * cell.top;
      double d2 = R + t / 2 - 1024.0 * cell.end;
      sumsq += d1 * d1 + d2 * d2;
      count += 2;
    }
  if (count == 0) return;
  int dev = nearestint(std::sqrt(sumsq / static_cast<double>(count)));
  makeatleast(m->spacing / deviationofspacing, &dev);
  makeatleast(t / deviationofthickness, &dev);
  makeatleast(mindeviation, &dev);
  m->lineedgestddev = dev;
}

// Rebuilds the model's rows from the matched runs.
void rowsfromsegments(stavelinemodel* m) {
  int width = onebpp_getwidth();
  for (int i = 0; i < m->noflines; ++i)
    for (int c = 0; c < width; ++c) m->rposns[i][c] = -1;
  for (int i = 0; i < m->noflines; ++i)
    for (int c = m->left; c < m->right; ++c)
      if (cellof(i, c).top >= 0) m->rposns[i][c] = (cellof(i, c).top + cellof(i, c).end) * 512;
  fillingapsinrposns(m);
  extendrposnstoends(m);
}

void setspacing(stavelinemodel* m) {
  m->spacing = m->noflines == 1 ? onelinespacing() : spacingofmodel(m);
}

}  // namespace

void makestavelinemodelarrays(stavelinemodel* model) {
  int width = onebpp_getwidth();
  int n = model->noflines;
  KT_INSIST(width > 0 && n >= 1 && n <= findstav_maxlines);
  std::size_t columns = static_cast<std::size_t>(width);
  std::size_t rows = static_cast<std::size_t>(n) * columns;
  heapmem_alloc(&model->rposns[0], rows * sizeof(int) + columns);
  for (int i = 1; i < n; ++i) model->rposns[i] = model->rposns[0] + static_cast<std::size_t>(i) * columns;
  std::fill(model->rposns[0], model->rposns[0] + rows, -1);
  model->matchedlines = reinterpret_cast<std::uint8_t*>(model->rposns[0] + rows);
  std::memset(model->matchedlines, 0, columns);
}

void killstavelinemodel(stavelinemodel* model) {
  heapmem_free(&model->rposns[0]);
  for (int i = 1; i < findstav_maxlines; ++i) model->rposns[i] = nullptr;
  model->matchedlines = nullptr;
}

void removestavemodel(int i) {
  KT_INSIST(i >= 0 && i < nofstavelinemodels);
  killstavelinemodel(&stavelinemodels[i]);
  for (int k = i; k + 1 < nofstavelinemodels; ++k) stavelinemodels[k] = stavelinemodels[k + 1];
  --nofstavelinemodels;
  stavelinemodels[nofstavelinemodels] = stavelinemodel{};
}

void findstav_tidyupmodels() {
  for (int i = 0; i < findstav_modelroom; ++i) {
    killstavelinemodel(&stavelinemodels[i]);
    stavelinemodels[i] = stavelinemodel{};
  }
  nofstavelinemodels = 0;
  heapmem_free(&refinefirstseg);
  heapmem_free(&refinecells);
}

void fillingapsinrposns(stavelinemodel* model) {
  int width = onebpp_getwidth();
  for (int i = 0; i < model->noflines; ++i) {
    int* rows = model->rposns[i];
    int prev = -1;
    for (int c = 0; c < width; ++c) {
      if (rows[c] == -1) continue;
      if (prev >= 0 && c - prev > 1) {
        long long a = rows[prev], d = static_cast<long long>(rows[c]) - rows[prev];
        int gap = c - prev;
        for (int k = prev + 1; k < c; ++k) rows[k] = static_cast<int>(a + d * (k - prev) / gap);
      }
      prev = c;
    }
  }
}

void extendrposnstoends(stavelinemodel* model) {
  int maxrow = (onebpp_getheight() - 1) * 1024;
  int left = model->left, right = model->right;
  for (int i = 0; i < model->noflines; ++i) {
    int* rows = model->rposns[i];
    int first = left;
    while (first < right && rows[first] == -1) ++first;
    if (first >= right) continue;
    int last = right - 1;
    while (rows[last] == -1) --last;
    for (int c = left; c < first; ++c) {
      long long r = rows[first] + static_cast<long long>(c - first) * model->skew;
      rows[c] = static_cast<int>(r < 0 ? 0 : (r > maxrow ? maxrow : r));
    }
    for (int c = last + 1; c < right; ++c) {
      long long r = rows[last] + static_cast<long long>(c - last) * model->skew;
      rows[c] = static_cast<int>(r < 0 ? 0 : (r > maxrow ? maxrow : r));
    }
  }
}

void fillinscaleofslms(int n) {
  KT_INSIST(n >= 1 && n <= findstav_maxlines);
  if (n == 1) {
    int s = onelinespacing();
    for (int i = 0; i < nofstavelinemodels; ++i)
      if (stavelinemodels[i].noflines == 1) stavelinemodels[i].spacing = s;
    return;
  }
  for (int i = 0; i < nofstavelinemodels; ++i)
    if (stavelinemodels[i].noflines == n) stavelinemodels[i].spacing = spacingofmodel(&stavelinemodels[i]);
}

void findskewsmoothslmodel(stavelinemodel* model, bool keepends, double scale) {
  int n = model->noflines;
  int left = model->left, right = model->right;
  int len = right - left;
  KT_INSIST(n >= 1 && n <= findstav_maxlines && len >= 1);
  int width = onebpp_getwidth();
  int mc = (left + right) / 2;
  int mid = static_cast<int>((static_cast<long long>(model->rposns[0][mc]) + model->rposns[n - 1][mc]) / 2);

  int* xs = nullptr;
  int* ys = nullptr;
  heapmem_alloc(&xs, static_cast<std::size_t>(len) * sizeof(int));
  heapmem_alloc(&ys, static_cast<std::size_t>(len) * sizeof(int));
  long long offsetsum[findstav_maxlines] = {};
  for (int c = left; c < right; ++c) {
    long long sum = 0;
    for (int i = 0; i < n; ++i) sum += model->rposns[i][c];
    int avg = static_cast<int>(idiv64(sum, n));
    xs[c - left] = c - left;
    ys[c - left] = avg - mid;
    for (int i = 0; i < n; ++i) offsetsum[i] += model->rposns[i][c] - avg;
  }
  int offset[findstav_maxlines] = {};
  for (int i = 0; i < n; ++i) offset[i] = static_cast<int>(idiv64(offsetsum[i], len));

  linefit fit = squareerrorforlinefit(xs, ys, len);
  double a = fit.intercept, b = fit.slope;
  // Residuals about the line, smoothed.
  for (int x = 0; x < len; ++x) ys[x] -= nearestint(a + b * x);
  int spacingpx = nearestint(model->spacing / 1024.0);
  smooth_scaled_mirrored(ys, len, spacingpx * scale);

  int lo = left, hi = right;
  if (!keepends) {
    lo = imax(0, left - 2 * spacingpx);
    hi = imin(width, right + 2 * spacingpx);
  }
  for (int k = lo; k < hi; ++k) {
    int x = k - left;
    int residual = x >= 0 && x < len ? ys[x] : 0;
    int base = residual + nearestint(a + b * x) + mid;
    for (int i = 0; i < n; ++i) model->rposns[i][k] = base + offset[i];
  }
  heapmem_free(&xs);
  heapmem_free(&ys);

  findnewstaveends(model, lo, hi);
  model->skew = nearestint(b);
  findnewstaveends(model, lo, hi);
}

bool findstav_topmatchesline(int top, int R, int t, int s, int tol) {
  long long v = 1024LL * top;
  return R - t / 2 - matchdeviations * s - tol <= v && v <= R + 1024LL;
}

bool findstav_endmatchesline(int end, int R, int t, int s, int tol) {
  long long v = 1024LL * end;
  return R - 1024LL <= v && v <= R + t / 2 + matchdeviations * s + tol;
}

void findstav_makemodels(int n) {
  KT_INSIST(n >= 1 && n <= findstav_maxlines);
  int count = merger_getnofclusters();
  int* indices = nullptr;
  heapmem_alloc(&indices, static_cast<std::size_t>(imax(count, 1)) * sizeof(int));
  merger_getclusterindices(indices);
  for (int k = 0; k < count && nofstavelinemodels < findstav_maxmodels; ++k) {
    environ_mtask();
    makemodel(&stavelinemodels[nofstavelinemodels], merger_clusterfromindex(indices[k]), n);
    ++nofstavelinemodels;
  }
  heapmem_free(&indices);
  merger_tidyup();
  findstav_freeclumps();
  fillinscaleofslms(n);
  for (int i = 0; i < nofstavelinemodels; ++i)
    if (stavelinemodels[i].noflines == n) findskewsmoothslmodel(&stavelinemodels[i], false, newmodelsmoothing);
}

void findstav_refinemodels(int n) {
  KT_INSIST(n >= 1 && n <= findstav_maxlines);
  struct iteration {
    int tolerance;  // % of the spacing
    bool keepends;
    double scale;
  };
  static const iteration iterations[3] = {{8, false, 2.0}, {5, false, 1.0}, {5, true, 0.5}};
  findstav_makesegcolumnindex(&refinefirstseg);
  heapmem_alloc(&refinecells,
                static_cast<std::size_t>(findstav_maxlines) * static_cast<std::size_t>(onebpp_getwidth()) * sizeof(segcell));
  for (const iteration& it : iterations) {
    for (int i = 0; i < nofstavelinemodels; ++i) {
      stavelinemodel* m = &stavelinemodels[i];
      if (m->noflines != n) continue;
      environ_mtask();
      assignsegments(m, nearestint(it.tolerance * m->spacing / 100.0));
      measureedgedeviation(m);
      if (!m->fewsegments) rowsfromsegments(m);
      setspacing(m);
      findskewsmoothslmodel(m, it.keepends, it.scale);
    }
  }
  heapmem_free(&refinefirstseg);
  heapmem_free(&refinecells);
}
