// Beam finder: vertical runs cut into beam-thick pieces, pieces chained along the columns into
// clumps, clumps joined across gaps, and a straight centre line fitted to each result and scored.
#include "findbeam.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "config.h"
#include "environ.h"
#include "findskew.h"
#include "heapmem.h"
#include "intmath.h"
#include "lnheadpt.h"
#include "merger.h"
#include "onebpp.h"
#include "pixerase.h"
#include "stavequery.h"
#include "vertsegs.h"

namespace {

// One piece of a vertical run. The first piece of a chain also holds the chain's totals.
struct beampiece {
  int column;
  int top;
  int end;           // exclusive
  int nofpieces;     // chain total (first piece)
  int thicknesssum;  // chain total of end - top (first piece), pixels
};

// A chain of pieces in consecutive columns. The first clump of a cluster also holds the
// cluster's totals; the clump's own pieces are clumppieces[firstpiece ...].
struct beamclump {
  int totalpieces;
  int totalthickness;
  int nofpieces;
  int firstpiece;
};

// ---- Tuning. Percentages are of the dominant stave spacing (findscal_percent), in pixels unless
// said; costs and scores are in 1/1024.

// Piece sizes: the thickest a beam can be, the thinnest (above a stave line's thickness unless
// thin beams are asked for), and how much pieces and chains of one beam may vary in thickness.
constexpr int thickestpiecepercent = 80, thickestpieceextra = 2;
constexpr int thinnestextraofspacing = 8;  // 1/8 of the spacing above the line thickness
constexpr int thinnestpiecepercent = 30;
constexpr int piecerangepercent = 5, chainrangepercent = 20;
// Clumps join while their score stays below this.
constexpr int largestjoinpercent = 1500;
// Bucket size of the clusterer's index for both joining passes.
constexpr int joinbucket = 8;
// Pieces chain only with the next column, within this many rows of the chain's middle and with
// middles (summed top and end) this close.
constexpr int piecesearchrows = 4;
constexpr int piecemiddlesumslack = 2;
// Mean thicknesses are compared at 16 times their size, so sixteenths of a pixel count.
constexpr int thicknessscale = 16;
// Clumps are looked for this far right of a cluster and this far above and below it.
constexpr int clumpsearchrightpercent = 400;
constexpr int clumpsearchrowspercent = 200;
// Inner clump ends straying more than this many rows from the line through the outer ends do
// not join.
constexpr double maxstagger = 100;
// A jump steeper than it is long costs dear: 49 per row of rise less 47 per column of jump.
constexpr long long steepriseweight = 49, steepjumpweight = 47;
// Half thickness of a jump's band: the thinnest piece, weighted as a whole spacing of pieces,
// against the clusters' pieces at 3/4 of their thickness (768/1024).
constexpr double bandthicknessweight = 768.0;
// A cluster of no more pieces than this is not worth a beam model; each one worth it may give a
// half and a full beam.
constexpr int worthpiecespercent = 50;
constexpr int beamspercluster = 2;
// The ends of a beam stop where no more than 3 of 5 samples across its centre line are black.
constexpr int endblacksamples = 3;
// Fit cost: slope per pixel of rise, the residual spread against 5% of the spacing, and how
// fast the residual takes over from the prior as pieces grow (exp(-0.05 n)).
constexpr int fitspreadpercent = 5;
constexpr double fitpriorfade = -0.05;
constexpr double slopecostweight = 250, fitcostweight = 75;
// Edge support: rows searched around each end (line thickness, 10% and 1.5 pixel), and the
// support asked of a beam, halfway to 300% once it is that long.
constexpr int edgesearchpercent = 10, edgesearchextra = 1500;
constexpr int edgesupportpercent = 300;
// End steps: rows beyond the half thickness, columns searched around the end, and the distance
// of the column compared against.
constexpr int endrowspercent = 30, endcolumnspercent = 15, endcomparepercent = 8;
// White inside the beam: rows within 3/8 of its thickness, a quadratic cost up to this.
constexpr double whitecostweight = 200000;
// Beams longer than this have their cost cut in proportion.
constexpr int costlengthpercent = 400;
// Half beams up to this span and below this cost; full beams from this span and below that cost.
constexpr int halfbeammaxpercent = 300, maxhalfbeamcost = 1200;
constexpr int fullbeamminpercent = 125, maxfullbeamcost = 1400;

// The beams found.
beammodelfm* beammodelsFM = nullptr;
int nofbeammodels = 0;
int maxnofbeams = 0;

// Work arrays of one run of findbeam_find.
beampiece* beampieces = nullptr;
int nofbeampieces = 0;
beamclump* beamclumps = nullptr;
int nofbeamclumps = 0;
beampiece* clumppieces = nullptr;
int* clusterindices = nullptr;
int* fitcolumns = nullptr;  // one entry per image column
int* fitsums = nullptr;     // top + end, one entry per image column

// Sizes of one run (pixels unless said).
int thickestpiece = 0;
int thinnestpiece = 0;
int thinnestt = 0;  // 1/1024 pixel
int piecerange = 0;
int chainrange = 0;
int largestjoincost = 0;
int spacing100 = 0;  // 100% of the dominant spacing

void needmemory(bool ok) {
  if (!ok) environ_unwindwith("Xheapmem");
}

void freeworkarrays() {
  onebpp_freecolumns();
  heapmem_free(&beampieces);
  heapmem_free(&beamclumps);
  heapmem_free(&clumppieces);
  heapmem_free(&clusterindices);
  heapmem_free(&fitcolumns);
  heapmem_free(&fitsums);
  nofbeampieces = 0;
  nofbeamclumps = 0;
}

const beammodelfm& checkedbeam(int i) {
  KT_INSIST(i >= 0 && i < nofbeammodels);
  return beammodelsFM[i];
}

int middlerow(const beampiece& p) { return (p.top + p.end) / 2; }

// Row of the straight line from (r0, c0) to (r1, c1) at column x.
double rowonline(double r0, int c0, double r1, int c1, int x) {
  if (c1 == c0) return r0;
  return r0 + (r1 - r0) * (x - c0) / static_cast<double>(c1 - c0);
}

void setsizes() {
  int spacing = findscal_getspacing();
  int linethickness = findstav_stafflinethickness();
  thickestpiece = findscal_percent(thickestpiecepercent) + thickestpieceextra;
  if (config_recogthinbeamsflag())
    thinnestt = linethickness;
  else
    thinnestt = imax(linethickness + spacing / thinnestextraofspacing, findscal_fxdpt_percent(thinnestpiecepercent));
  thinnestpiece = fxdpttoint(thinnestt);
  piecerange = findscal_percent(piecerangepercent) + 1;
  chainrange = findscal_percent(chainrangepercent) + 1;
  largestjoincost = findscal_percent(largestjoinpercent);
  spacing100 = findscal_percent(100);
}

// ---- pieces ----

void addpiece(int column, int top, int end) {
  beampiece& p = beampieces[nofbeampieces++];
  p.column = column;
  p.top = top;
  p.end = end;
  p.nofpieces = 1;
  p.thicknesssum = end - top;
}

// Cuts every vertical run of a beam-like length into one, two or three pieces.
void makepieces() {
  int nsegs = vertsegs_numberof();
  needmemory(heapmem_alloc(&beampieces, static_cast<std::size_t>(imax(3 * nsegs, 1)) * sizeof(beampiece)));
  nofbeampieces = 0;
  for (int i = 0; i < nsegs; ++i) {
    const vertseg* s = vertsegs_get(i);
    int top = s->top, end = s->end;
    int L = end - top;
    if (L >= thinnestpiece && L <= thickestpiece) {
      if (!vertsegs_staveflag(i)) addpiece(s->col, top, end);
    } else if (L > thickestpiece && L <= 2 * thickestpiece) {
      if (!(vertsegs_stavetopflag(i) && vertsegs_stavebottomflag(i))) {
        int mid = (top + end) / 2;
        addpiece(s->col, top, mid);
        addpiece(s->col, mid + 1, end);
      }
    } else if (L > 2 * thickestpiece && L <= 3 * thickestpiece) {
      int a = (end + 2 * top) / 3;
      int b = (top + 2 * end) / 3;
      addpiece(s->col, top, a);
      addpiece(s->col, a + 1, b);
      addpiece(s->col, b + 1, end);
    }
  }
}

// ---- chaining pieces ----

beampiece* pieceof(const mergecluster* node) { return static_cast<beampiece*>(node->info); }

grangeposn pieceposn(mergecluster* cluster) {
  const beampiece* p = pieceof(cluster);
  return grangeposn{p->column, imax(0, middlerow(*p))};
}

// Columns c ... c + 1 from the chain's last column c, rows within piecesearchrows of its middle.
geombox piecebox(mergecluster* cluster) {
  const beampiece* l = pieceof(cluster->last);
  int m = middlerow(*l);
  return geombox{l->column, m - piecesearchrows, l->column + 2, m + piecesearchrows + 1};
}

int piecescore(mergecluster* a, mergecluster* b) {
  const beampiece* l = pieceof(a->last);
  const beampiece* f = pieceof(b);
  if (f->column != l->column + 1) return INT_MAX;
  if (std::abs((l->top + l->end) - (f->top + f->end)) > piecemiddlesumslack) return INT_MAX;
  const beampiece* A = pieceof(a);
  int d = std::abs(thicknessscale * A->thicknesssum / A->nofpieces - thicknessscale * f->thicknesssum / f->nofpieces);
  return nearestint(4.0 * d * d / 256.0);
}

void piecemerge(mergecluster* survivor, mergecluster* absorbed) {
  beampiece* a = pieceof(survivor);
  const beampiece* b = pieceof(absorbed);
  a->nofpieces += b->nofpieces;
  a->thicknesssum += b->thicknesssum;
}

// Each chain of pieces becomes a clump; the merger restarts with one cluster per clump.
void chainstoclumps() {
  int n = merger_getnofclusters();
  needmemory(heapmem_alloc(&clusterindices, static_cast<std::size_t>(imax(n, 1)) * sizeof(int)));
  needmemory(heapmem_alloc(&beamclumps, static_cast<std::size_t>(imax(n, 1)) * sizeof(beamclump)));
  needmemory(heapmem_alloc(&clumppieces, static_cast<std::size_t>(imax(nofbeampieces, 1)) * sizeof(beampiece)));
  merger_getclusterindices(clusterindices);
  int k = 0;
  nofbeamclumps = 0;
  for (int j = 0; j < n; ++j) {
    const mergecluster* c = merger_clusterfromindex(clusterindices[j]);
    beamclump& clump = beamclumps[nofbeamclumps++];
    clump.totalpieces = pieceof(c)->nofpieces;
    clump.totalthickness = pieceof(c)->thicknesssum;
    clump.firstpiece = k;
    clump.nofpieces = 0;
    for (const mergecluster* m = c; m != nullptr; m = m->next) {
      KT_INSIST(k < nofbeampieces);
      clumppieces[k++] = *pieceof(m);
      ++clump.nofpieces;
    }
  }
  heapmem_free(&clusterindices);
  merger_tidyup();
}

// ---- joining clumps ----

beamclump* clumpof(const mergecluster* node) { return static_cast<beamclump*>(node->info); }
const beampiece& firstpieceof(const beamclump* c) { return clumppieces[c->firstpiece]; }
const beampiece& lastpieceof(const beamclump* c) { return clumppieces[c->firstpiece + c->nofpieces - 1]; }

grangeposn clumpposn(mergecluster* cluster) {
  const beampiece& f = firstpieceof(clumpof(cluster));
  return grangeposn{f.column, imax(0, f.top)};
}

geombox clumpbox(mergecluster* cluster) {
  const beampiece& f = firstpieceof(clumpof(cluster));
  const beampiece& l = lastpieceof(clumpof(cluster->last));
  int rows = findscal_percent(clumpsearchrowspercent);
  return geombox{f.column, imin(f.top, l.top) - rows, l.column + findscal_percent(clumpsearchrightpercent) + 1,
                 imax(f.end, l.end) + rows + 1};
}

int compareclumps(const void* a, const void* b) {
  int ca = firstpieceof(static_cast<const beamclump*>(a)).column;
  int cb = firstpieceof(static_cast<const beamclump*>(b)).column;
  return ca < cb ? -1 : (ca > cb ? 1 : 0);
}

// The cost of the jump from clump L to the next clump R of a joined chain is its base, by its
// length and rise, plus the white in the band between them (halfthickness in 1/1024 pixel).
long long jumpbase(const beamclump* L, const beamclump* R) {
  const beampiece& a = lastpieceof(L);
  const beampiece& b = firstpieceof(R);
  int g = b.column - a.column;
  if (g <= 0) return largestjoincost + 1LL;
  int dy = std::abs(middlerow(b) - middlerow(a));
  return g >= dy ? static_cast<long long>(g) + dy : steepriseweight * dy - steepjumpweight * g;
}

long long jumpwhite(const beamclump* L, const beamclump* R, int halfthickness) {
  const beampiece& a = lastpieceof(L);
  const beampiece& b = firstpieceof(R);
  int g = b.column - a.column;
  if (g <= 0) return 0;
  int m0 = middlerow(a), m1 = middlerow(b);
  double h = halfthickness / 1024.0;
  long long white = 0, all = 0;
  for (int x = a.column + 1; x < b.column; ++x) {
    double centre = rowonline(m0, a.column, m1, b.column, x);
    int y0 = nearestint(centre - h), y1 = nearestint(centre + h);
    if (y1 <= y0) continue;
    all += y1 - y0;
    white += y1 - y0 - onebpp_blackincolumn(x, y0, y1);  // off the page is white
  }
  return white > 0 ? nearestint(static_cast<double>(white) * g * 100.0 / static_cast<double>(all)) : 0;
}

// Hands take each jump (from, to) between the clumps of the chains of p and q in column order,
// until take answers true; true when it did.
template <class Take>
bool forjumps(const mergecluster* a, const mergecluster* b, Take take) {
  const beamclump* prev = nullptr;
  while (a != nullptr || b != nullptr) {
    const mergecluster* next;
    if (b == nullptr || (a != nullptr && firstpieceof(clumpof(a)).column < firstpieceof(clumpof(b)).column)) {
      next = a;
      a = a->next;
    } else {
      next = b;
      b = b->next;
    }
    const beamclump* cur = clumpof(next);
    if (prev != nullptr && take(prev, cur)) return true;
    prev = cur;
  }
  return false;
}

// How far the inner pieces u (last of P) and w (first of Q) stray from the line through v (first
// of P) and z (last of Q).
long long staggercost(const beampiece& v, const beampiece& u, const beampiece& w, const beampiece& z) {
  if (z.column - v.column <= 0) return largestjoincost + 1LL;
  double a = std::fabs(rowonline(middlerow(v), v.column, middlerow(z), z.column, u.column) - middlerow(u));
  double b = std::fabs(rowonline(middlerow(v), v.column, middlerow(z), z.column, w.column) - middlerow(w));
  if (a > maxstagger || b > maxstagger) return largestjoincost + 1LL;
  return nearestint((a * a + b * b) * 100.0 / spacing100);
}

int clumpscore(mergecluster* p, mergecluster* q) {
  const beamclump* P = clumpof(p);
  const beamclump* Q = clumpof(q);
  if (firstpieceof(Q).column <= firstpieceof(P).column) return INT_MAX;
  int meanP = thicknessscale * P->totalthickness / P->totalpieces;
  int meanQ = thicknessscale * Q->totalthickness / Q->totalpieces;
  int d = std::abs(meanP - meanQ);
  if (d > thicknessscale * chainrange) return INT_MAX;
  long long score = nearestint(static_cast<double>(d) * d / (4.0 * spacing100));
  score += staggercost(firstpieceof(P), lastpieceof(clumpof(p->last)), firstpieceof(Q), lastpieceof(clumpof(q->last)));
  // Every part of the score is at least 0: once it reaches the best neighbour's score so far the
  // candidate cannot be taken, and that partial score is answer enough (the parts may be added
  // in any order: the sum is exact).
  const long long bound = merger_scorebound();
  if (score >= bound) return static_cast<int>(std::min<long long>(score, INT_MAX));
  int halfthickness = nearestint((static_cast<double>(thinnestt) * spacing100 +
                                  bandthicknessweight * (P->totalthickness + Q->totalthickness)) /
                                 (2.0 * (spacing100 + P->totalpieces + Q->totalpieces)));
  // The jumps' bases first, as they cost little, then the white in their bands.
  if (forjumps(p, q, [&](const beamclump* L, const beamclump* R) { return (score += jumpbase(L, R)) >= bound; }) ||
      forjumps(p, q, [&](const beamclump* L, const beamclump* R) {
        return (score += jumpwhite(L, R, halfthickness)) >= bound;
      }))
    return static_cast<int>(std::min<long long>(score, INT_MAX));
  return static_cast<int>(score);
}

void clumpmerge(mergecluster* survivor, mergecluster* absorbed) {
  beamclump* a = clumpof(survivor);
  const beamclump* b = clumpof(absorbed);
  a->totalpieces += b->totalpieces;
  a->totalthickness += b->totalthickness;
}

// ---- beam models ----

// A fitted centre line and what the cost needs of it.
struct beamfit {
  double slope;
  double intercept;
  double variance;  // residual variance of the centre line
  int n;
  int thickness;  // 1/1024 pixel
  double row(int x) const { return slope * x + intercept; }
};

// More than endblacksamples of the 5 pixels across the centre line at column x are black.
bool beamblackat(const beamfit& f, int x, int d1, int d2) {
  int y = nearestint(f.row(x));
  int black = onebpp_getpixel(y, x) + onebpp_getpixel(y - d1, x) + onebpp_getpixel(y + d1, x) +
              onebpp_getpixel(y - d2, x) + onebpp_getpixel(y + d2, x);
  return black > endblacksamples;
}

// Columns of left ... right - 1 where the line from (r0, left) to (r1, right) lies on a top edge
// (white at round(y - P), black at round(y) + 1) or a bottom edge (the colours swapped).
int edgesupport(int r0, int r1, int left, int right, bool topedge, double P) {
  int n = 0;
  for (int x = left; x < right; ++x) {
    double y = rowonline(r0, left, r1, right, x);
    int above = onebpp_getpixel(nearestint(y - P), x);
    int below = onebpp_getpixel(nearestint(y) + 1, x);
    if (topedge ? (above == 0 && below == 1) : (above == 1 && below == 0)) ++n;
  }
  return n;
}

// The most edge support of a line from a row within g of the left end's row (moved by offset)
// to one within g of the right end's.
int bestedgesupport(const beammodelfm& m, int offset, int g, bool topedge, double P) {
  constexpr int widestsearch = 16;
  const int left = m.left, right = m.right;
  const int r0lo = m.leftrow + offset - g, r1lo = m.rightrow + offset - g;
  int best = 0;
  if (g > widestsearch || right <= left) {
    for (int r0 = r0lo; r0 <= m.leftrow + offset + g; ++r0)
      for (int r1 = r1lo; r1 <= m.rightrow + offset + g; ++r1)
        best = imax(best, edgesupport(r0, r1, left, right, topedge, P));
    return best;
  }
  // All the lines column by column. A line's rise at a column depends only on r1 - r0, so it is
  // worked out once for each difference, and the row is r0 plus it, as edgesupport has it.
  // Columns off the page are white: no edge there.
  const int n = 2 * g + 1;
  const int lowestrise = r1lo - (r0lo + 2 * g);
  int counts[(2 * widestsearch + 1) * (2 * widestsearch + 1)] = {};
  double rise[4 * widestsearch + 1];
  const onebpppageview& page = onebpp_pageview;
  const int want = topedge ? 1 : 0;  // the pixel below the line: black on a top edge
  for (int x = imax(left, 0); x < imin(right, page.width); ++x) {
    for (int d = 0; d < 2 * n - 1; ++d)
      rise[d] = static_cast<double>(lowestrise + d) * (x - left) / static_cast<double>(right - left);
    const std::uint32_t* column = page.data + static_cast<std::size_t>(x >> 5);
    const int bit = x & 31;
    auto pixel = [&](int row) {
      if (row < 0 || row >= page.height) return 0;
      return static_cast<int>((column[static_cast<std::size_t>(row) * static_cast<std::size_t>(page.words)] >> bit) & 1u);
    };
    for (int i = 0; i < n; ++i) {
      const double r0 = r0lo + i;
      for (int j = 0; j < n; ++j) {
        double y = r0 + rise[j - i + 2 * g];
        int above = pixel(nearestint(y - P));
        int below = pixel(nearestint(y) + 1);
        if (above != want && below == want) ++counts[i * n + j];
      }
    }
  }
  for (int k = 0; k < n * n; ++k) best = imax(best, counts[k]);
  return best;
}

// The largest, over the columns col - e ... col + e - 1, of the black pixels of a column in the
// rows around row less those of the column k further out (dir -1 left, +1 right).
int endstep(int col, int row, int dir, int c, int d, int e, int k) {
  int best = INT_MIN;
  for (int x = col - e; x < col + e; ++x) {
    int v = onebpp_blackincolumn(x, row - c - d, row + c + d) -
            onebpp_blackincolumn(x + dir * k, row - c - d, row + c + d);
    best = imax(best, v);
  }
  return best == INT_MIN ? 0 : best;
}

int beamcost(const beammodelfm& m, const beamfit& f) {
  double P = findscal_asdoublepercent(fitspreadpercent);
  int T = f.thickness;
  // Fit.
  double q = std::exp(fitpriorfade * f.n);
  long long cost = nearestint(std::fabs(f.slope) * slopecostweight) +
                   nearestint((q + (1 - q) * f.variance / f.n / (P * P)) * fitcostweight);
  // Edges.
  int h = nearestint(T / 2.0 / 1024.0);
  int g = nearestint((findstav_stafflinethickness() + findscal_fxdpt_percent(edgesearchpercent) + edgesearchextra) /
                     1024.0);
  int H1 = bestedgesupport(m, -h, g, true, P);
  int H2 = bestedgesupport(m, h, g, false, P);
  int mm = 2 * (m.right - m.left);
  int p300 = findscal_percent(edgesupportpercent);
  if (mm > p300) mm = (mm + p300) / 2;
  if (H1 + H2 < mm) {
    long long o = 1024LL * (mm - H1 - H2) / mm;
    cost += 2 * (o * o / 1024);
  }
  // Ends.
  int d = findscal_percent(endrowspercent), e = findscal_percent(endcolumnspercent),
      k = findscal_percent(endcomparepercent);
  int R = nearestint(T / 1024.0);
  int ends[2] = {endstep(m.left, m.leftrow, -1, h, d, e, k), endstep(m.right, m.rightrow, 1, h, d, e, k)};
  for (int v : ends) {
    if (R > 0 && v < R) {
      long long o = 1024LL * (R - v) / R;
      cost += o * o / 1024;
    }
  }
  // White inside the beam.
  int a = nearestint(3.0 * T / 8.0 / 1024.0);
  long long white = 0, all = 0;
  for (int x = m.left; x < m.right; ++x) {
    int y = nearestint(rowonline(m.leftrow, m.left, m.rightrow, m.right, x));
    for (int r = y - a + 1; r <= y + a - 1; ++r) {
      ++all;
      if (!onebpp_getpixel(r, x)) ++white;
    }
  }
  if (all > 0) {
    double w = static_cast<double>(white) / static_cast<double>(all);
    cost += static_cast<long long>(w * w * whitecostweight);
  }
  int p400 = findscal_percent(costlengthpercent);
  if (m.right - m.left > p400) cost = cost * p400 / (m.right - m.left);
  return cost > INT_MAX ? INT_MAX : static_cast<int>(cost);
}

void storebeam(const beammodelfm& m) {
  KT_INSIST(nofbeammodels < maxnofbeams);
  beammodelsFM[nofbeammodels++] = m;
}

// Fits, measures and scores the beam of one cluster of clumps; stores it as a half beam, a full
// beam, both or neither.
void makebeammodel(const mergecluster* cluster) {
  int n = 0;
  long long thicknesssum = 0;
  int width = onebpp_getwidth();
  for (const mergecluster* m = cluster; m != nullptr; m = m->next) {
    const beamclump* c = clumpof(m);
    for (int j = 0; j < c->nofpieces; ++j) {
      const beampiece& p = clumppieces[c->firstpiece + j];
      KT_INSIST(n < width);
      fitcolumns[n] = p.column;
      fitsums[n] = p.top + p.end;
      thicknesssum += p.end - p.top;
      ++n;
    }
  }
  KT_INSIST(n > 0);
  int firstcol = fitcolumns[0], lastcol = fitcolumns[n - 1];
  if (n < (lastcol - firstcol) / 2) return;

  linefit lf = squareerrorforlinefit(fitcolumns, fitsums, n);
  beamfit f;
  f.slope = lf.slope / 2;
  f.intercept = lf.intercept / 2;
  f.n = n;
  double v = 0;
  for (int j = 0; j < n; ++j) {
    double r = fitsums[j] / 2.0 - f.row(fitcolumns[j]);
    v += r * r;
  }
  f.variance = v / n;
  f.thickness = nearestint(1024.0 * static_cast<double>(thicknesssum) / n);
  int d1 = nearestint(f.thickness / 6.0 / 1024.0);
  int d2 = nearestint(f.thickness / 3.0 / 1024.0);

  int x = firstcol - 1;
  while (beamblackat(f, x, d1, d2)) --x;
  int left = x + 1;
  int leftrow = nearestint(f.row(x));
  x = lastcol + 1;
  while (beamblackat(f, x, d1, d2)) ++x;
  int right = x;
  int rightrow = nearestint(f.row(x));

  int height = onebpp_getheight();
  if (left < 0 || left >= width || right < 0 || right >= width) return;
  if (leftrow < 0 || leftrow >= height || rightrow < 0 || rightrow >= height) return;

  beammodelfm m{left, right, leftrow, rightrow, f.thickness, 0, 0};
  m.cost = beamcost(m, f);
  int span = right - (left - 1);
  if (span <= findscal_percent(halfbeammaxpercent) && m.cost < maxhalfbeamcost) {
    m.half = 1;
    storebeam(m);
  }
  if (span >= findscal_percent(fullbeamminpercent) && m.cost < maxfullbeamcost) {
    m.half = 0;
    storebeam(m);
  }
}

void makebeammodels() {
  int n = merger_getnofclusters();
  needmemory(heapmem_alloc(&clusterindices, static_cast<std::size_t>(imax(n, 1)) * sizeof(int)));
  merger_getclusterindices(clusterindices);
  int p50 = findscal_percent(worthpiecespercent);
  int worth = 0;
  for (int j = 0; j < n; ++j)
    if (clumpof(merger_clusterfromindex(clusterindices[j]))->totalpieces > p50) ++worth;
  maxnofbeams = imax(1, beamspercluster * worth);
  needmemory(heapmem_alloc(&beammodelsFM, static_cast<std::size_t>(maxnofbeams) * sizeof(beammodelfm)));
  nofbeammodels = 0;
  int width = imax(onebpp_getwidth(), 1);
  needmemory(heapmem_alloc(&fitcolumns, static_cast<std::size_t>(width) * sizeof(int)));
  needmemory(heapmem_alloc(&fitsums, static_cast<std::size_t>(width) * sizeof(int)));
  for (int j = 0; j < n; ++j) {
    const mergecluster* c = merger_clusterfromindex(clusterindices[j]);
    if (clumpof(c)->totalpieces > p50) makebeammodel(c);
  }
}

}  // namespace

void findbeam_find() {
  findbeam_tidyup();
  // Every size is a share of the page's stave spacing: there must be staves.
  KT_INSIST(findscal_getspacing() > 0);
  setsizes();
  makepieces();

  merger_init();
  for (int i = 0; i < nofbeampieces; ++i) merger_addcluster(&beampieces[i]);
  merger_merge(piecescore, piecemerge, pieceposn, piecebox, nullptr, joinbucket, joinbucket,
               4 * piecerange * piecerange);
  chainstoclumps();

  // Joining and the beam models count black pixels down many columns of the page, which stays
  // as it is until the beams are found: they read a copy turned on its side.
  onebpp_makecolumns();
  merger_init();
  for (int i = 0; i < nofbeamclumps; ++i) merger_addcluster(&beamclumps[i]);
  merger_merge(clumpscore, clumpmerge, clumpposn, clumpbox, compareclumps, joinbucket, joinbucket, largestjoincost);
  makebeammodels();
  merger_tidyup();
  freeworkarrays();

  for (int i = 0; i < nofbeammodels; ++i) {
    const beammodelfm& m = beammodelsFM[i];
    lnheadpt_insert(0, i, m.leftrow, m.left);
    lnheadpt_insert(1, i, m.rightrow, m.right);
  }
}

int findbeam_getnofbeams() { return nofbeammodels; }

geompoint findbeam_getleftend(int i) {
  const beammodelfm& m = checkedbeam(i);
  return geompoint{m.leftrow, m.left};
}

geompoint findbeam_getrightend(int i) {
  const beammodelfm& m = checkedbeam(i);
  return geompoint{m.rightrow, m.right};
}

int findbeam_getthickness(int i) { return checkedbeam(i).thickness; }
bool findbeam_ishalf(int i) { return checkedbeam(i).half != 0; }
int findbeam_getcomparablecost(int i) { return checkedbeam(i).cost; }
const beammodelfm* findbeam_get(int i) { return &checkedbeam(i); }

void findbeam_remove(int i) {
  checkedbeam(i);
  lnheadpt_remove(0, i);
  lnheadpt_remove(1, i);
}

void findbeam_erasebeam(int i) {
  const beammodelfm& m = checkedbeam(i);
  int h = nearestint(m.thickness / 2.0 / 1024.0);
  erasetriangle t[2] = {
      {m.leftrow - h - 4, m.left - 2, m.leftrow + h + 4, m.left - 2, m.rightrow - h - 4, m.right + 2},
      {m.rightrow + h + 4, m.right + 2, m.leftrow + h + 4, m.left - 2, m.rightrow - h - 4, m.right + 2},
  };
  pixerase_eraseshape(0, nullptr, 2, t);
}

void findbeam_tidyup() {
  freeworkarrays();
  heapmem_free(&beammodelsFM);
  nofbeammodels = 0;
  maxnofbeams = 0;
  thickestpiece = thinnestpiece = thinnestt = 0;
  piecerange = chainrange = largestjoincost = spacing100 = 0;
}
