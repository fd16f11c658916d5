// Stem finder: narrow horizontal runs stacked into vertical sections, sections joined into
// vertical line segments, segments joined into candidates, and each candidate judged by a
// per-row template fit, its length and its gaps.
#include "findstem.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "environ.h"
#include "findbeam.h"
#include "findskew.h"
#include "findstav.h"
#include "heapmem.h"
#include "intmath.h"
#include "joints.h"
#include "lnheadpt.h"
#include "merger.h"
#include "onebpp.h"
#include "pixerase.h"
#include "smooth.h"
#include "sort.h"
#include "stavequery.h"

namespace {

// A black run [first, end) of one row.
struct hrun {
  int first;
  int end;
  int row;
};

// Runs of equal extent in consecutive rows. The first section of a chain holds the chain's
// height-weighted mean centre and width and its total height.
struct vsection {
  int centre;  // deskewed column x 1024
  int width;   // x 1024
  int toprow;
  int bottomrow;  // exclusive
  int height;
};

stemfm* stemsFM = nullptr;
int nofstems = 0;
int roomforstems = 0;
constexpr int stemgrowth = 1000;

// Work arrays of one run of findstem_find.
hrun* hruns = nullptr;
int nofhruns = 0;
int roomforhruns = 0;
constexpr int hrungrowth = 65536;
vsection* vsections = nullptr;
int nofvsections = 0;
vlinesegment* vlinesegments = nullptr;
int nofvlinesegments = 0;
vlinesegment* candidatesegs = nullptr;
int* clusterindices = nullptr;
int* stemcposns = nullptr;  // one entry per image row
int nofstemcposns = 0;

// Settings of one run.
int vsectionsearchboxhalfwidth = 0;
int mergingthreshold = 0;
int pageskew = 0;
int columnoffset = 0;  // keeps deskewed columns of the index non-negative, 1/1024 pixel

void needmemory(bool ok) {
  if (!ok) environ_unwindwith("Xheapmem");
}

stemfm& checkedstem(int i) {
  KT_INSIST(i >= 0 && i < nofstems);
  return stemsFM[i];
}

int floordiv1024(long long v) { return static_cast<int>(v >= 0 ? v / 1024 : -((-v + 1023) / 1024)); }

// Index column of a deskewed centre (x 1024).
int indexcolumn(long long centre) { return imax(0, static_cast<int>((centre + columnoffset + 512) >> 10)); }

// Image column (x 1024) of a deskewed centre at a row.
long long imagecentre(long long centre, int row) { return centre - static_cast<long long>(row) * pageskew; }

// One of the three pixels around the column is black.
bool blackaround(int row, int col) {
  return onebpp_getpixel(row, col - 1) || onebpp_getpixel(row, col) || onebpp_getpixel(row, col + 1);
}

void setsettings() {
  vsectionsearchboxhalfwidth = imax(nearestint(1.5 * findstav_stafflinethickness() / 1024.0) + 1, findscal_percent(33));
  mergingthreshold = findscal_percent(5000) + 1600;
  pageskew = findskew_getskew();
  columnoffset = findskew_coloffset();
}

void freeworkarrays() {
  heapmem_free(&hruns);
  heapmem_free(&vsections);
  heapmem_free(&vlinesegments);
  heapmem_free(&candidatesegs);
  heapmem_free(&clusterindices);
  heapmem_free(&stemcposns);
  nofhruns = roomforhruns = nofvsections = nofvlinesegments = nofstemcposns = 0;
}

// ---- horizontal runs ----

void addrun(int first, int end, int row) {
  heapmem_grow(&hruns, nofhruns, &roomforhruns, hrungrowth);
  hruns[nofhruns++] = hrun{first, end, row};
}

// Every black run [f, e) of every row that ends before the right edge and is 1 to longest wide.
void collectruns(int longest) {
  int width = onebpp_getwidth(), height = onebpp_getheight();
  int words = onebpp_getnofwordsinrow();
  needmemory(heapmem_alloc(&hruns, hrungrowth * sizeof(hrun)));
  roomforhruns = hrungrowth;
  nofhruns = 0;
  for (int row = 0; row < height; ++row) {
    const std::uint32_t* p = onebpp_getrowptr(row);
    int c = 0;
    while (c < width) {
      if ((c & 31) == 0 && c / 32 < words && p[c / 32] == 0) {
        c += 32;
        continue;
      }
      if (!onebpp_getpixel(row, c)) {
        ++c;
        continue;
      }
      int f = c;
      while (c < width && onebpp_getpixel(row, c)) ++c;
      if (c < width && c - f >= 1 && c - f <= longest) addrun(f, c, row);
    }
  }
}

int comparehruns(const void* pa, const void* pb) {
  const hrun* a = static_cast<const hrun*>(pa);
  const hrun* b = static_cast<const hrun*>(pb);
  if (a->first != b->first) return a->first < b->first ? -1 : 1;
  if (a->end != b->end) return a->end < b->end ? -1 : 1;
  if (a->row != b->row) return a->row < b->row ? -1 : 1;
  return 0;
}

// Runs of equal start and end in consecutive rows make one section.
void makesections() {
  qksort(hruns, nofhruns, sizeof(hrun), comparehruns);
  needmemory(heapmem_alloc(&vsections, static_cast<std::size_t>(imax(nofhruns, 1)) * sizeof(vsection)));
  nofvsections = 0;
  int i = 0;
  while (i < nofhruns) {
    int j = i + 1;
    while (j < nofhruns && hruns[j].first == hruns[i].first && hruns[j].end == hruns[i].end &&
           hruns[j].row == hruns[j - 1].row + 1)
      ++j;
    int f = hruns[i].first, e = hruns[i].end;
    int top = hruns[i].row, bottom = hruns[j - 1].row + 1;
    vsection& s = vsections[nofvsections++];
    s.centre = (f + e) * 512 + (top + bottom) * pageskew / 2;
    s.width = (e - f) * 1024;
    s.toprow = top;
    s.bottomrow = bottom;
    s.height = bottom - top;
    i = j;
  }
  heapmem_free(&hruns);
  nofhruns = roomforhruns = 0;
}

// ---- joining sections ----

vsection* sectionof(const mergecluster* node) { return static_cast<vsection*>(node->info); }

grangeposn sectionposn(mergecluster* cluster) {
  const vsection* s = sectionof(cluster);
  return grangeposn{indexcolumn(s->centre), s->toprow};
}

// The next row below the chain, within the half-width of its centre.
geombox sectionbox(mergecluster* cluster) {
  int x = indexcolumn(sectionof(cluster)->centre);
  int y = sectionof(cluster->last)->bottomrow;
  return geombox{x - vsectionsearchboxhalfwidth, y, x + vsectionsearchboxhalfwidth + 1, y + 1};
}

int sectionscore(mergecluster* a, mergecluster* b) {
  const vsection* chain = sectionof(a);
  const vsection* other = sectionof(b);
  if (other->toprow != sectionof(a->last)->bottomrow) return INT_MAX;
  long long s = std::llabs(static_cast<long long>(chain->width) - other->width) +
                2 * std::llabs(static_cast<long long>(chain->centre) - other->centre);
  return s >= INT_MAX ? INT_MAX - 1 : static_cast<int>(s);
}

int weightedmean(int a, int wa, int b, int wb) {
  return static_cast<int>(idiv64(static_cast<long long>(a) * wa + static_cast<long long>(b) * wb, static_cast<long long>(wa) + wb));
}

void sectionmerge(mergecluster* survivor, mergecluster* absorbed) {
  vsection* a = sectionof(survivor);
  const vsection* b = sectionof(absorbed);
  a->centre = weightedmean(a->centre, a->height, b->centre, b->height);
  a->width = weightedmean(a->width, a->height, b->width, b->height);
  a->height += b->height;
}

// Each chain of sections becomes a vertical line segment.
void sectionstosegments() {
  int n = merger_getnofclusters();
  needmemory(heapmem_alloc(&clusterindices, static_cast<std::size_t>(imax(n, 1)) * sizeof(int)));
  needmemory(heapmem_alloc(&vlinesegments, static_cast<std::size_t>(imax(n, 1)) * sizeof(vlinesegment)));
  merger_getclusterindices(clusterindices);
  nofvlinesegments = 0;
  for (int k = 0; k < n; ++k) {
    const mergecluster* c = merger_clusterfromindex(clusterindices[k]);
    const vsection* f = sectionof(c);
    vlinesegment& s = vlinesegments[nofvlinesegments++];
    s.centre = f->centre;
    s.width = f->width;
    s.toprow = f->toprow;
    s.bottomrow = sectionof(c->last)->bottomrow;
    s.weight = f->height;
    s.totalweight = f->height;
  }
  heapmem_free(&clusterindices);
  merger_tidyup();
  heapmem_free(&vsections);
  nofvsections = 0;
}

// ---- joining segments ----

vlinesegment* segmentof(const mergecluster* node) { return static_cast<vlinesegment*>(node->info); }

grangeposn segmentposn(mergecluster* cluster) {
  const vlinesegment* s = segmentof(cluster);
  return grangeposn{indexcolumn(s->centre), imax(0, s->toprow)};
}

geombox segmentbox(mergecluster* cluster) {
  const vlinesegment* f = segmentof(cluster);
  const vlinesegment* l = segmentof(cluster->last);
  int x = indexcolumn((static_cast<long long>(f->centre) + l->centre) / 2);
  int p100 = findscal_percent(100);
  return geombox{x - p100, f->toprow, x + p100 + 1, l->bottomrow + findscal_percent(400) + 1};
}

int comparesegments(const void* pa, const void* pb) {
  int a = static_cast<const vlinesegment*>(pa)->toprow;
  int b = static_cast<const vlinesegment*>(pb)->toprow;
  return a < b ? -1 : (a > b ? 1 : 0);
}

double segmentvariance(double n, double m) {
  double S = findscal_getspacing();
  double V0 = (0.02 * S + 500) * (0.02 * S + 500);
  return (0.01 * S + 250) * (0.01 * S + 250) * (1 / n + 1 / m) + V0;
}

int segmentscore(mergecluster* pc, mergecluster* qc) {
  const vlinesegment* P = segmentof(pc);
  const vlinesegment* Q = segmentof(qc);
  if (Q->toprow < P->toprow) return INT_MAX;
  double S = findscal_getspacing();
  double V0 = (0.02 * S + 500) * (0.02 * S + 500);
  double a = P->totalweight, b = Q->totalweight;
  double V = segmentvariance(a, b);
  double widthterm = std::abs(P->width - Q->width) / 2 / std::sqrt(V) + 0.5 * std::log(V / V0);
  double G = 0, H = 0;
  const mergecluster* x = pc;
  const mergecluster* y = qc;
  const vlinesegment* prev = nullptr;
  bool prevfromp = false;
  while (x != nullptr || y != nullptr) {
    bool fromp = y == nullptr || (x != nullptr && segmentof(x)->toprow <= segmentof(y)->toprow);
    const vlinesegment* cur;
    if (fromp) {
      cur = segmentof(x);
      x = x->next;
    } else {
      cur = segmentof(y);
      y = y->next;
    }
    if (prev != nullptr && fromp != prevfromp) {
      const vlinesegment* r = prev;
      const vlinesegment* p = cur;
      if (r->bottomrow > p->toprow) return INT_MAX;
      double dm = 10.0 * ((p->toprow + p->bottomrow) - (r->toprow + r->bottomrow)) / 2.0;
      double Vr = segmentvariance(r->weight, p->weight) + dm * dm;
      double centreterm = std::fabs(static_cast<double>(r->centre) - p->centre) / std::sqrt(Vr) + 0.5 * std::log(Vr / V0);
      G = std::max(G, centreterm);
      int g = p->toprow - r->bottomrow;
      int col = floordiv1024(imagecentre(r->centre, r->bottomrow));
      int w = 0;
      for (int row = r->bottomrow; row < p->toprow; ++row)
        if (!blackaround(row, col)) ++w;
      double gapterm = 3.0 * g / std::min(0.004 * S, 2.5 * std::max(a, b)) + 3.0 * w / std::min(0.0005 * S, std::min(a, b));
      H = std::max(H, gapterm);
    }
    prev = cur;
    prevfromp = fromp;
  }
  double score = 1024.0 * std::max(H, widthterm + G);
  return score >= INT_MAX - 1.0 ? INT_MAX - 1 : static_cast<int>(score);
}

void segmentmerge(mergecluster* survivor, mergecluster* absorbed) {
  vlinesegment* a = segmentof(survivor);
  const vlinesegment* b = segmentof(absorbed);
  a->width = weightedmean(a->width, a->totalweight, b->width, b->totalweight);
  a->totalweight += b->totalweight;
}

// Judges every final chain of segments.
void judgechains() {
  int n = merger_getnofclusters();
  needmemory(heapmem_alloc(&clusterindices, static_cast<std::size_t>(imax(n, 1)) * sizeof(int)));
  needmemory(heapmem_alloc(&candidatesegs, static_cast<std::size_t>(imax(nofvlinesegments, 1)) * sizeof(vlinesegment)));
  merger_getclusterindices(clusterindices);
  for (int k = 0; k < n; ++k) {
    int m = 0;
    for (const mergecluster* c = merger_clusterfromindex(clusterindices[k]); c != nullptr; c = c->next) {
      KT_INSIST(m < nofvlinesegments);
      candidatesegs[m++] = *segmentof(c);
    }
    storestemifok(candidatesegs, m);
  }
}

// ---- judging one candidate ----

constexpr int samplecosts[5] = {20, 301, 693, 1347, 3912};
constexpr int clearstem[5] = {0, 0, 1, 3, 4};

// How well row y matches a stem of half-widths b (outer) and c (inner) around its centre:
// 1 for a perfect clear stem, 0.5 at the even-odds template cost.
double rowfit(int y, int b, int c) {
  long long x = imagecentre(stemcposns[y], y);
  const int o[5] = {(c + 5 * b) / 6, (b + c) / 2, (11 * c + b) / 12 + 256, 7 * c / 8 - 256, c / 4};
  int clear = 357 - 1324, black = 1540;
  for (int side = -1; side <= 1; side += 2)
    for (int k = 0; k < 5; ++k) {
      int v = onebpp_getpixel(y, floordiv1024(x + side * o[k])) ? 4 : 0;
      clear += samplecosts[std::abs(v - clearstem[k])];
      black += samplecosts[std::abs(v - 4)];
    }
  int B = imin(clear, black);
  return 1.0 / (1.167 * std::exp((B - 2302) / 1000.0) + 0.833);
}

// Image column of the stem centre at a row of the judged range.
int centrecolumn(int row, int rangetop, int rangeend) {
  int r = row;
  makeinrange(rangetop, &r, rangeend - 1);
  return floordiv1024(imagecentre(stemcposns[r], r));
}

void storestem(const stemfm& s) {
  heapmem_grow(&stemsFM, nofstems, &roomforstems, stemgrowth);
  stemsFM[nofstems++] = s;
  lnheadpt_insert(6, nofstems - 1, s.toprow, s.topcol);
  lnheadpt_insert(7, nofstems - 1, s.bottomrow, s.bottomcol);
}

}  // namespace

bool storestemifok(const vlinesegment* segments, int n) {
  KT_INSIST(segments != nullptr && n >= 1);
  if (segments[0].totalweight < 5) return false;
  pageskew = findskew_getskew();
  int height = onebpp_getheight();
  if (stemcposns == nullptr || nofstemcposns != height) {
    heapmem_free(&stemcposns);
    needmemory(heapmem_alloc(&stemcposns, static_cast<std::size_t>(imax(height, 1)) * sizeof(int)));
    nofstemcposns = height;
  }
  int top = segments[0].toprow;
  int bottom = segments[n - 1].bottomrow;
  KT_INSIST(top >= 0 && top < bottom && bottom <= height);
  int p500 = findscal_percent(500);
  int rangetop = imax(0, top - p500);
  int rangeend = imin(height, bottom + p500);

  // Centre per row: each segment's offset from the weighted mean centre, smoothed.
  long long wsum = 0, csum = 0;
  for (int k = 0; k < n; ++k) {
    wsum += segments[k].weight;
    csum += static_cast<long long>(segments[k].weight) * segments[k].centre;
  }
  KT_INSIST(wsum > 0);
  int a = static_cast<int>(idiv64(csum, wsum));
  for (int y = rangetop; y < rangeend; ++y) stemcposns[y] = 0;
  for (int k = 0; k < n; ++k)
    for (int y = imax(segments[k].toprow, rangetop); y < imin(segments[k].bottomrow, rangeend); ++y)
      stemcposns[y] = segments[k].centre - a;
  smooth_scaled_zeroed(stemcposns + rangetop, rangeend - rangetop, findscal_asdoublepercent(50));
  for (int y = rangetop; y < rangeend; ++y) stemcposns[y] += a;

  int midrow = (top + bottom) / 2;
  double l = findstav_nofstaves() > 0
                 ? findscal_forposnpercent(midrow, centrecolumn(midrow, rangetop, rangeend), 100)
                 : findscal_percent(100);
  if (l <= 0) return false;

  // Template fit over the segments' rows.
  int meanwidth = segments[0].width;
  int b = (meanwidth + findscal_getspacing() / 3) / 2;
  int c = meanwidth / 2;
  double F = 0;
  for (int y = top; y < bottom; ++y) F += rowfit(y, b, c);
  double r = 1 - F / (bottom - top);
  int cost1 = static_cast<int>(739 * std::log(1 + std::exp(-4 * (F / l - 0.75))) + 1024 * r * r);
  if (cost1 >= 1380) return false;

  // Extend both ends while black.
  int y = top - 1;
  while (y >= rangetop && blackaround(y, centrecolumn(y, rangetop, rangeend))) --y;
  top = y + 1;
  y = bottom + 1;
  while (y < rangeend && blackaround(y, centrecolumn(y, rangetop, rangeend))) ++y;
  bottom = y - 1;
  makeinrange(0, &top, height - 1);
  makeinrange(0, &bottom, height - 1);
  // The ends go into the point index, so their columns must lie on the page too.
  int lastcol = onebpp_getwidth() - 1;
  auto endcolumn = [&](int row) {
    int col = centrecolumn(row, rangetop, rangeend);
    makeinrange(0, &col, lastcol);
    return col;
  };
  int topcol = endcolumn(top);
  int bottomcol = endcolumn(bottom);

  int newtop = top, newbottom = bottom;
  shortenstemtobeam(&newtop, topcol, &newbottom, bottomcol);
  if (newtop != top) topcol = endcolumn(newtop);
  if (newbottom != bottom) bottomcol = endcolumn(newbottom);
  top = newtop;
  bottom = newbottom;

  int cost2 = static_cast<int>(1477 * std::log(1 + std::exp(-2 * ((bottom - top) / l - 1.5))));
  int cost = imax(cost1, cost2);
  if (cost >= 1380) return false;

  // The longest white run inside the stem.
  int longest = 0, run = 0;
  for (int row = top; row < bottom; ++row) {
    if (blackaround(row, centrecolumn(row, rangetop, rangeend))) {
      run = 0;
    } else {
      ++run;
      longest = imax(longest, run);
    }
  }
  stemfm s{top, topcol, bottom, bottomcol, meanwidth, cost, nearestint(100.0 * longest / l)};
  storestem(s);
  return true;
}

void shortenstemtobeam(int* toprow, int topcol, int* bottomrow, int bottomcol) {
  KT_INSIST(toprow != nullptr && bottomrow != nullptr);
  int top = *toprow, bottom = *bottomrow;
  int mincol = imin(topcol, bottomcol), maxcol = imax(topcol, bottomcol);
  int p100 = findscal_percent(100);

  // Heads joining at the top or at the bottom; only one kind may occur.
  int* found = nullptr;
  int n = lnheadpt_search(4, mincol - findscal_percent(300), top - p100, maxcol + p100 + 1, bottom + p100 + 1, &found);
  bool attop = false, atbottom = false;
  for (int k = 0; k < n; ++k) {
    joint j = joints_headstemposn(found[k], top, topcol, bottom, bottomcol);
    if (j.weight >= 1024) continue;
    if (j.dir2 == 9) attop = true;
    if (j.dir2 == 10) atbottom = true;
  }
  heapmem_free(&found);
  if (attop == atbottom) return;

  // Sure, long beams meeting the stem.
  int p500 = findscal_percent(500);
  n = lnheadpt_search(0, mincol - findscal_percent(2000), top - p500, maxcol + p100 + 1, bottom + p500 + 1, &found);
  int meancol = (topcol + bottomcol) / 2;
  int p250 = findscal_percent(250);
  bool any = false;
  int best = 0;
  for (int k = 0; k < n; ++k) {
    int beam = found[k];
    joint j = joints_beamstemposn(beam, top, topcol, bottom, bottomcol);
    if (j.weight >= 1024) continue;
    const beammodelfm* m = findbeam_get(beam);
    if (m->right - m->left <= p250 || m->cost >= 256) continue;
    double G = m->leftrow + (m->rightrow - m->leftrow) * static_cast<double>(meancol - m->left) / (m->right - m->left);
    int h = nearestint(m->thickness / 2.0 / 1024.0);
    int v = attop ? nearestint(G) + h : nearestint(G) - h;
    if (!any)
      best = v;
    else
      best = attop ? imax(best, v) : imin(best, v);
    any = true;
  }
  heapmem_free(&found);
  if (!any) return;
  int height = onebpp_getheight();
  if (attop)
    *bottomrow = best;
  else
    *toprow = best;
  makeinrange(0, toprow, height - 1);
  makeinrange(0, bottomrow, height - 1);
}

void findstem_find() {
  findstem_tidyup();
  // Every size is a share of the page's stave spacing: there must be staves.
  KT_INSIST(findscal_getspacing() > 0);
  setsettings();
  collectruns(findscal_percent(33) + 1);
  makesections();

  merger_init();
  for (int i = 0; i < nofvsections; ++i) merger_addcluster(&vsections[i]);
  merger_merge(sectionscore, sectionmerge, sectionposn, sectionbox, nullptr, 8, 8, mergingthreshold);
  sectionstosegments();

  merger_init();
  for (int i = 0; i < nofvlinesegments; ++i) merger_addcluster(&vlinesegments[i]);
  merger_merge(segmentscore, segmentmerge, segmentposn, segmentbox, comparesegments, 8, 8, 3072);
  judgechains();
  merger_tidyup();
  freeworkarrays();
}

int findstem_getnofstems() { return nofstems; }

geompoint findstem_gettop(int i) {
  const stemfm& s = checkedstem(i);
  return geompoint{s.toprow, s.topcol};
}

geompoint findstem_getbottom(int i) {
  const stemfm& s = checkedstem(i);
  return geompoint{s.bottomrow, s.bottomcol};
}

int findstem_getwidth(int i) { return checkedstem(i).width; }
int findstem_getcomparablecost(int i) { return checkedstem(i).cost; }
bool findstem_getsureextent(int i) { return checkedstem(i).maxgap < 16; }
const stemfm* findstem_get(int i) { return &checkedstem(i); }

void findstem_remove(int i) {
  checkedstem(i);
  lnheadpt_remove(6, i);
  lnheadpt_remove(7, i);
}

void findstem_splitstem(int i, int r, int* first, int* second) {
  KT_INSIST(first != nullptr && second != nullptr);
  stemfm s = checkedstem(i);
  KT_INSIST(s.toprow <= r && r < s.bottomrow);
  int span = s.bottomrow - s.toprow;
  int dc = s.bottomcol - s.topcol;
  int colr = s.topcol + nearestint(static_cast<double>(r - s.toprow) * dc / span);
  int colr1 = s.topcol + nearestint(static_cast<double>(r + 1 - s.toprow) * dc / span);
  stemfm a = s, b = s;
  a.bottomrow = r;
  a.bottomcol = colr;
  b.toprow = r + 1;
  b.topcol = colr1;
  storestem(a);
  *first = nofstems - 1;
  storestem(b);
  *second = nofstems - 1;
}

int findstem_storestem(int toprow, int topcol, int bottomrow, int bottomcol, int width, int cost) {
  KT_INSIST(toprow <= bottomrow);
  storestem(stemfm{toprow, topcol, bottomrow, bottomcol, width, cost, 0});
  return nofstems - 1;
}

void findstem_movebottomup(int i, int r) {
  stemfm& s = checkedstem(i);
  if (s.toprow < r && r < s.bottomrow) s.bottomrow = r;
}

void findstem_movetopdown(int i, int r) {
  stemfm& s = checkedstem(i);
  if (s.toprow < r && r < s.bottomrow) s.toprow = r;
}

void findstem_makeerasureshape(int i, int** shape) {
  KT_INSIST(shape != nullptr && *shape == nullptr);
  const stemfm& s = checkedstem(i);
  int h = nearestint(s.width / 2.0 / 1024.0);
  erasestrip* strips = nullptr;
  erasetriangle* triangles = nullptr;
  pixerase_allocshape(shape, 0, 2, &strips, &triangles);
  triangles[0] = erasetriangle{s.toprow - 1, s.topcol - h - 1, s.toprow - 1, s.topcol + h + 1, s.bottomrow + 1, s.bottomcol - h - 1};
  triangles[1] = erasetriangle{s.bottomrow + 1, s.bottomcol + h + 1, s.toprow - 1, s.topcol + h + 1, s.bottomrow + 1, s.bottomcol - h - 1};
}

void findstem_tidyup() {
  freeworkarrays();
  heapmem_free(&stemsFM);
  nofstems = 0;
  roomforstems = 0;
  vsectionsearchboxhalfwidth = 0;
  mergingthreshold = 0;
  pageskew = 0;
  columnoffset = 0;
}
