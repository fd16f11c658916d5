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

// ---- Tuning. Percentages are of the dominant stave spacing (findscal_percent), costs and
// scores in 1/1024; S is the dominant spacing in 1/1024 pixel.

// Runs wider than this (plus one pixel) are too wide for a stem.
constexpr int maxrunpercent = 33;
// The section search reaches at least this far to each side, so thin pages still join sections.
constexpr int minsectionsearchpercent = 33;
// Sections join while their score is below this share of the spacing plus a fixed allowance.
constexpr int sectionjoinpercent = 5000;
constexpr int sectionjoinextra = 1600;
// Segment chains join while their score is below three standard deviations.
constexpr int segmentjointhreshold = 3 * 1024;
// Bucket size of the clusterer's index for both joining passes.
constexpr int joinbucket = 8;
// Segments are looked for this far to each side and below a chain.
constexpr int segmentsearchsidepercent = 100;
constexpr int segmentsearchbelowpercent = 400;
// Centre and width spread of a segment: a share of the spacing plus a floor in 1/1024 pixel,
// for one segment (the prior spread V0) and per unit of weight.
constexpr double priorspreadofspacing = 0.02, priorspreadfloor = 500;
constexpr double weightspreadofspacing = 0.01, weightspreadfloor = 250;
// Rows between two segments' middles count this much as a spread of their centres.
constexpr double middlerowspread = 10.0;
// Gap term: a gap costs 3 per gap length, the length measured against a small share of the
// spacing or the chains' weights, whichever is smaller (white rows against a smaller share).
constexpr double gapcostfactor = 3.0;
constexpr double gaplengthofspacing = 0.004, gaplengthofweight = 2.5;
constexpr double whitegapofspacing = 0.0005;
// A candidate of less total height than this is never a stem.
constexpr int minstemweight = 5;
// A candidate is judged over its rows and this far beyond each end.
constexpr int judgerangepercent = 500;
// Scale of the Gaussian that smooths the candidate's centre along its rows.
constexpr int centresmoothpercent = 50;
// Cost of a sample (4 black, 0 white) that differs by 0 ... 4 from its template value, and the
// clear stem's template from the outside in: white beside the stem, black at its middle.
constexpr int samplecosts[5] = {20, 301, 693, 1347, 3912};
constexpr int clearstem[5] = {0, 0, 1, 3, 4};
// Fixed parts of the two templates' costs: the clear stem, the stem inside black.
constexpr int clearstembase = 357 - 1324;
constexpr int blackstembase = 1540;
// Row fit 1 / (fitscale x exp((B - evenoddscost) / 1000) + fitfloor) of the better template's
// cost B: 1 for a perfect clear stem, 0.5 at the cost where stem and no stem are even odds.
constexpr int evenoddscost = 2302;
constexpr double fitscale = 1.167, fitfloor = 0.833;
// Fit cost: weight and slope of the fit per spacing of length, the fit per spacing expected of a
// stem, and the weight of the rows that do not fit.
constexpr double fitcostweight = 739, fitcostslope = -4, expectedfitperspacing = 0.75;
constexpr double misfitweight = 1024;
// Length cost: a stem shorter than 1.5 spacings grows dear.
constexpr double lengthcostweight = 1477, lengthcostslope = -2, expectedlengthperspacing = 1.5;
// A candidate costing this or more is no stem.
constexpr int maxstemcost = 1380;
// A stem is sure of its extent while no white gap inside it reaches this share of the spacing.
constexpr int suregappercent = 16;
// Heads are looked for this far left of the stem and above and below its ends; beams this far
// left and beyond the ends, and both this far right.
constexpr int headsearchleftpercent = 300;
constexpr int headsearchendpercent = 100;
constexpr int beamsearchleftpercent = 2000;
constexpr int beamsearchendpercent = 500;
constexpr int searchrightpercent = 100;
// Joints of this weight or more are no joints.
constexpr int jointweightlimit = 1024;
// Only sure beams cut a stem: longer than this and cheaper than that.
constexpr int minbeamspanpercent = 250;
constexpr int maxbeamcost = 256;
// Direction codes of a head joining the stem near its top and near its bottom.
constexpr int headattop = 9;
constexpr int headatbottom = 10;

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
  // One and a half line thicknesses: a stem crossing a stave line stays one section chain.
  vsectionsearchboxhalfwidth =
      imax(nearestint(1.5 * findstav_stafflinethickness() / 1024.0) + 1, findscal_percent(minsectionsearchpercent));
  mergingthreshold = findscal_percent(sectionjoinpercent) + sectionjoinextra;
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
  int side = findscal_percent(segmentsearchsidepercent);
  return geombox{x - side, f->toprow, x + side + 1, l->bottomrow + findscal_percent(segmentsearchbelowpercent) + 1};
}

int comparesegments(const void* pa, const void* pb) {
  int a = static_cast<const vlinesegment*>(pa)->toprow;
  int b = static_cast<const vlinesegment*>(pb)->toprow;
  return a < b ? -1 : (a > b ? 1 : 0);
}

// The prior spread V0 of a centre or width.
double priorvariance(double S) {
  return (priorspreadofspacing * S + priorspreadfloor) * (priorspreadofspacing * S + priorspreadfloor);
}

double segmentvariance(double n, double m) {
  double S = findscal_getspacing();
  return (weightspreadofspacing * S + weightspreadfloor) * (weightspreadofspacing * S + weightspreadfloor) *
             (1 / n + 1 / m) +
         priorvariance(S);
}

int segmentscore(mergecluster* pc, mergecluster* qc) {
  const vlinesegment* P = segmentof(pc);
  const vlinesegment* Q = segmentof(qc);
  if (Q->toprow < P->toprow) return INT_MAX;
  double S = findscal_getspacing();
  double V0 = priorvariance(S);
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
      double dm = middlerowspread * ((p->toprow + p->bottomrow) - (r->toprow + r->bottomrow)) / 2.0;
      double Vr = segmentvariance(r->weight, p->weight) + dm * dm;
      double centreterm = std::fabs(static_cast<double>(r->centre) - p->centre) / std::sqrt(Vr) + 0.5 * std::log(Vr / V0);
      G = std::max(G, centreterm);
      int g = p->toprow - r->bottomrow;
      int col = floordiv1024(imagecentre(r->centre, r->bottomrow));
      // The rows of the gap where columns col - 1 ... col + 1 are all white.
      int w = g - onebpp_rowswithblack(r->bottomrow, col - 1, p->toprow, col + 2);
      double gapterm = gapcostfactor * g / std::min(gaplengthofspacing * S, gaplengthofweight * std::max(a, b)) +
                       gapcostfactor * w / std::min(whitegapofspacing * S, std::min(a, b));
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

// How well row y matches a stem of half-widths b (outer) and c (inner) around its centre:
// 1 for a perfect clear stem, 0.5 at the even-odds template cost.
double rowfit(int y, int b, int c) {
  long long x = imagecentre(stemcposns[y], y);
  const int o[5] = {(c + 5 * b) / 6, (b + c) / 2, (11 * c + b) / 12 + 256, 7 * c / 8 - 256, c / 4};
  int clear = clearstembase, black = blackstembase;
  for (int side = -1; side <= 1; side += 2)
    for (int k = 0; k < 5; ++k) {
      int v = onebpp_getpixel(y, floordiv1024(x + side * o[k])) ? 4 : 0;
      clear += samplecosts[std::abs(v - clearstem[k])];
      black += samplecosts[std::abs(v - 4)];
    }
  int B = imin(clear, black);
  return 1.0 / (fitscale * std::exp((B - evenoddscost) / 1000.0) + fitfloor);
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
  if (segments[0].totalweight < minstemweight) return false;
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
  int beyond = findscal_percent(judgerangepercent);
  int rangetop = imax(0, top - beyond);
  int rangeend = imin(height, bottom + beyond);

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
  smooth_scaled_zeroed(stemcposns + rangetop, rangeend - rangetop, findscal_asdoublepercent(centresmoothpercent));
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
  int cost1 = static_cast<int>(fitcostweight * std::log(1 + std::exp(fitcostslope * (F / l - expectedfitperspacing))) +
                               misfitweight * r * r);
  if (cost1 >= maxstemcost) return false;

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

  int cost2 = static_cast<int>(
      lengthcostweight * std::log(1 + std::exp(lengthcostslope * ((bottom - top) / l - expectedlengthperspacing))));
  int cost = imax(cost1, cost2);
  if (cost >= maxstemcost) return false;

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
  int right = findscal_percent(searchrightpercent);

  // Heads joining at the top or at the bottom; only one kind may occur.
  int* found = nullptr;
  int ends = findscal_percent(headsearchendpercent);
  int n = lnheadpt_search(4, mincol - findscal_percent(headsearchleftpercent), top - ends, maxcol + right + 1,
                          bottom + ends + 1, &found);
  bool attop = false, atbottom = false;
  for (int k = 0; k < n; ++k) {
    joint j = joints_headstemposn(found[k], top, topcol, bottom, bottomcol);
    if (j.weight >= jointweightlimit) continue;
    if (j.dir2 == headattop) attop = true;
    if (j.dir2 == headatbottom) atbottom = true;
  }
  heapmem_free(&found);
  if (attop == atbottom) return;

  // Sure, long beams meeting the stem.
  ends = findscal_percent(beamsearchendpercent);
  n = lnheadpt_search(0, mincol - findscal_percent(beamsearchleftpercent), top - ends, maxcol + right + 1,
                      bottom + ends + 1, &found);
  int meancol = (topcol + bottomcol) / 2;
  int minspan = findscal_percent(minbeamspanpercent);
  bool any = false;
  int best = 0;
  for (int k = 0; k < n; ++k) {
    int beam = found[k];
    joint j = joints_beamstemposn(beam, top, topcol, bottom, bottomcol);
    if (j.weight >= jointweightlimit) continue;
    const beammodelfm* m = findbeam_get(beam);
    if (m->right - m->left <= minspan || m->cost >= maxbeamcost) continue;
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
  collectruns(findscal_percent(maxrunpercent) + 1);
  makesections();

  merger_init();
  for (int i = 0; i < nofvsections; ++i) merger_addcluster(&vsections[i]);
  merger_merge(sectionscore, sectionmerge, sectionposn, sectionbox, nullptr, joinbucket, joinbucket, mergingthreshold);
  sectionstosegments();

  merger_init();
  for (int i = 0; i < nofvlinesegments; ++i) merger_addcluster(&vlinesegments[i]);
  merger_merge(segmentscore, segmentmerge, segmentposn, segmentbox, comparesegments, joinbucket, joinbucket,
               segmentjointhreshold);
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
bool findstem_getsureextent(int i) { return checkedstem(i).maxgap < suregappercent; }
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
