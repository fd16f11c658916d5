// Stored noteheads: the head records, their queries and updates, the per-type tables, stemless
// heads made from symbols, and the erasure shape of a head.
#include "findhead.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "environ.h"
#include "findheadsearch.h"
#include "findskew.h"
#include "heapmem.h"
#include "intmath.h"
#include "lnheadpt.h"
#include "onebpp.h"
#include "pixerase.h"
#include "stavequery.h"

namespace {

constexpr int headgrowth = 1000;
constexpr int maxexpressions = 6;
constexpr int nofheadtypes = 8;
constexpr int nofcontourpoints = 15;

// ---- Tuning.

// A stemless head's box centre lies within this share of the spacing of its stave position.
constexpr long long stemlessslackpercent = 15;
// The width costs of a list widen the classifier's even-odds distance by an eighth of their total.
constexpr int widthcostshare = 8;
// Contours: rows are stretched by 1.25 spacings (grace heads by 1), columns by 1088/1024 of the
// head's width over the contour's own width of 1.38.
constexpr double contourrowscale = 1.25, gracecontourrowscale = 1.0;
constexpr double contourcolumnscale = 1088, contourwidth = 1.38;

noteheadfm* noteheadsFM = nullptr;
int nofnoteheads = 0;
int nofnheadstheresroomfor = 0;

// Width-cost totals of the candidates of each head type.
int widthcosttotals[nofheadtypes] = {};

// Widths in percent of the stave's spacing and classifier distances, by head type. The breve (3)
// is made only from a symbol and has no row of its own (its slot is never read).
struct headtypeinfo {
  int minwidth;
  int maxwidth;
  int perfect;
  int evenodds;
  int accept;
};
constexpr headtypeinfo headtypes[nofheadtypes] = {
    {90, 200, 1400, 3000, 3400},   // 0 solid
    {100, 220, 1800, 2900, 3200},  // 1 open
    {130, 250, 1800, 3000, 3000},  // 2 semibreve
    {0, 0, 0, 0, 0},               // 3 breve: none
    {60, 110, 1200, 2700, 3000},   // 4 grace
    {61, 137, 1200, 2700, 3000},   // 5 small solid
    {68, 151, 1600, 2700, 3000},   // 6 small open
    {89, 171, 1600, 3000, 3000},   // 7 small semibreve
};

const headtypeinfo& typeinfo(int type) {
  KT_INSIST(type >= 0 && type < nofheadtypes && type != 3);
  return headtypes[type];
}

// Contours as (row in spacings, column in head widths), once round the head.
struct contourpoint {
  double r;
  double c;
};
constexpr contourpoint outercontour[nofcontourpoints] = {
    {0, -0.69},    {-0.25, -0.52}, {-0.42, -0.23}, {-0.49, -0.12}, {-0.48, 0.45},
    {-0.40, 0.61}, {-0.25, 0.68},  {0, 0.69},      {0.25, 0.52},   {0.42, 0.23},
    {0.49, -0.12}, {0.48, -0.45},  {0.40, -0.61},  {0.25, -0.68},  {0, -0.69},
};
constexpr contourpoint sbreveoutercontour[nofcontourpoints] = {
    {0, -0.69},    {-0.25, -0.63}, {-0.41, -0.48}, {-0.50, -0.30}, {-0.50, 0.30},
    {-0.41, 0.48}, {-0.25, 0.63},  {0, 0.69},      {0.25, 0.63},   {0.41, 0.48},
    {0.50, 0.30},  {0.50, -0.30},  {0.41, -0.48},  {0.25, -0.63},  {0, -0.69},
};

// The contour of a stored head type: solid, open and grace heads share one, the semibreve has
// its own; any other type has none.
const contourpoint* contourfortype(int type) {
  if (type == 0 || type == 1 || type == 4) return outercontour;
  KT_INSIST(type == 2);
  return sbreveoutercontour;
}

const contourpoint& contourpointof(int k, int type) {
  KT_INSIST(k >= 0 && k < nofcontourpoints);
  return contourfortype(type)[k];
}

noteheadfm& head(int i) {
  KT_INSIST(i >= 0 && i < nofnoteheads);
  return noteheadsFM[i];
}

const MusicObjectIndex noobject{-1, -1};

// Appends a head record; the index of the new record, or -1 when there is no room.
int appendhead(int left, int right, int row, int stave, int pitchposn, int type, int distance) {
  KT_INSIST(type >= 0 && type <= 4);
  heapmem_grow(&noteheadsFM, nofnoteheads, &nofnheadstheresroomfor, headgrowth);
  noteheadfm& h = noteheadsFM[nofnoteheads];
  h = noteheadfm{};
  h.left = left;
  h.right = right;
  h.row = row;
  h.stave = stave;
  h.pitchposn = pitchposn;
  h.type = static_cast<std::int8_t>(type);
  h.distance = distance;
  h.accid1 = noobject;
  h.accid2 = noobject;
  for (MusicObjectIndex& e : h.expressions) e = noobject;
  return nofnoteheads++;
}

// Finds the stave position within 15% of a spacing of the centre of a stemless head's box, among
// the positions from just above to just below the stave nearest to it. False when there is none.
bool sbreveboxmatchesstave(const int box[4], int* stave, int* pitchposn) {
  if (findstav_nofstaves() == 0) return false;
  const int row = (box[1] + box[3]) / 2;
  const int column = (box[0] + box[2]) / 2;
  const int s = findstav_neareststave(row, column);
  const int n = findstav_noflines(s);
  const long long tolerance = static_cast<long long>(findstav_spacingforstave(s)) * stemlessslackpercent / 100;
  for (int p = findstav_abovestavepp(n); p <= findstav_belowstavepp(n); ++p) {
    const long long off = 1024LL * row - findstav_rposnofpitch(s, p, column);
    if (std::llabs(off) <= tolerance) {
      *stave = s;
      *pitchposn = p;
      return true;
    }
  }
  return false;
}

}  // namespace

int findhead_storehead(int left, int right, int row, int stave, int pitchposn, int type, int distance) {
  const int i = appendhead(left, right, row, stave, pitchposn, type, distance);
  if (i < 0) return i;
  // The points are kept on the page: a head made from a symbol box may end on the column just
  // past the page's right edge.
  const int prow = imax(0, imin(row, onebpp_getheight() - 1));
  const int lastcol = onebpp_getwidth() - 1;
  lnheadpt_insert(4, i, prow, imax(0, imin(left, lastcol)));
  lnheadpt_insert(5, i, prow, imax(0, imin(right, lastcol)));
  return i;
}

int findhead_stemlessheadtype(int fsstype) {
  KT_INSIST(fsstype == 50 || fsstype == 51);
  return fsstype == 50 ? 3 : 2;
}

void findhead_addstemlesshead(int fsstype, const int box[4], int distance) {
  const int type = findhead_stemlessheadtype(fsstype);
  int stave = 0;
  int pitchposn = 0;
  if (!sbreveboxmatchesstave(box, &stave, &pitchposn)) return;
  findhead_storehead(box[0], box[2], (box[1] + box[3]) / 2, stave, pitchposn, type, distance);
}

int findhead_nofnoteheads() { return nofnoteheads; }

void findhead_tidyup() {
  findhead_tidysearch();
  heapmem_free(&noteheadsFM);
  nofnoteheads = 0;
  nofnheadstheresroomfor = 0;
  for (int& t : widthcosttotals) t = 0;
}

void findhead_remove(int i) {
  head(i);
  lnheadpt_remove(4, i);
  lnheadpt_remove(5, i);
}

void findhead_makeerasureshape(int i, int** shape) {
  const noteheadfm& h = head(i);
  contourfortype(h.type);  // a breve has no contour
  const int spacing = findstav_spacingforstave(h.stave);
  const int width = h.right - h.left;
  const int centrecol = (h.left + h.right) / 2;
  geompoint points[nofcontourpoints];
  for (int k = 0; k < nofcontourpoints; ++k) {
    points[k].p1 = idiv(1024 * h.row + findhead_outercontour_r(k, spacing, h.type) + 1024, 1024);
    points[k].p2 = idiv(512 * (h.left + h.right) + findhead_outercontour_c(k, width, h.type), 1024);
  }
  constexpr int noftriangles = nofcontourpoints - 1;
  erasestrip* strips = nullptr;
  erasetriangle* triangles = nullptr;
  pixerase_allocshape(shape, 0, noftriangles, &strips, &triangles);
  if (triangles == nullptr) return;
  for (int k = 0; k < noftriangles; ++k)
    triangles[k] = erasetriangle{points[k].p1, points[k].p2, points[k + 1].p1, points[k + 1].p2, h.row, centrecol};
}

int minwidthofnhead(int type, int stave) { return findscal_forstavepercent(stave, typeinfo(type).minwidth) - 1; }
int maxwidthofnhead(int type, int stave) { return findscal_forstavepercent(stave, typeinfo(type).maxwidth) + 1; }
int perfectclassifierdist(int type) { return typeinfo(type).perfect; }
int rejectp5classifierdist(int type) { return typeinfo(type).evenodds; }
int maxclassifierdist(int type) { return typeinfo(type).accept; }

void findhead_setwidthcosttotal(int type, int total) {
  typeinfo(type);
  widthcosttotals[type] = total;
}

int findhead_getwidthcosttotal(int type) {
  typeinfo(type);
  return widthcosttotals[type];
}

int findhead_getrposn(int i) { return head(i).row; }
int findhead_getleftposn(int i) { return head(i).left; }
int findhead_getrightposn(int i) { return head(i).right; }

void findhead_getvertposn(int i, int* row, int* stave, int* pitchposn) {
  const noteheadfm& h = head(i);
  *row = h.row;
  *stave = h.stave;
  *pitchposn = h.pitchposn;
}

int findhead_getnotetype(int i) { return head(i).type; }
int findhead_getdistance(int i) { return head(i).distance; }

namespace {

// The figures a head's comparable cost is measured with: its type's row, where a breve is counted
// with the semibreve candidates (they share one list; the tables have no breve row), and the
// distance over which the cost goes from 0 (the perfect distance) to 1024 (even odds).
struct costscale {
  int perfect, range;
};

costscale costscaleoftype(int type) {
  const int listtype = type == 3 ? 2 : type;
  const headtypeinfo& t = typeinfo(listtype);
  const int range = t.evenodds + widthcosttotals[listtype] / widthcostshare - t.perfect;
  KT_INSIST(range > 0);
  return {t.perfect, range};
}

}  // namespace

int findhead_getcomparablecost(int i) {
  const noteheadfm& h = head(i);
  const costscale c = costscaleoftype(h.type);
  const int excess = imax(0, h.distance - c.perfect);
  return static_cast<int>(static_cast<long long>(excess) * 1024 / c.range);
}

int findhead_distanceforcost(int type, int cost) {
  const costscale c = costscaleoftype(type);
  return c.perfect + static_cast<int>(static_cast<long long>(imax(0, cost)) * c.range / 1024);
}

int findhead_getaccidtype(int i, int* focus) {
  const noteheadfm& h = head(i);
  *focus = h.accidfocus;
  return h.accidcode;
}

MusicObjectIndex findhead_getaccidmoi(int i) { return head(i).accid1; }
MusicObjectIndex findhead_getaccidmoi2(int i) { return head(i).accid2; }
int findhead_getnofrhythmdots(int i) { return head(i).nofdots; }

int findhead_getexprmois(int i, MusicObjectIndex out[6]) {
  const noteheadfm& h = head(i);
  for (int k = 0; k < maxexpressions; ++k) out[k] = h.expressions[k];
  return h.nofexpressions;
}

bool findhead_isassignedtobar(int i) { return head(i).assignedtobar != 0; }

int findhead_nofoutercontourpoints() { return nofcontourpoints; }

int findhead_outercontour_r(int k, int spacing, int type) {
  const contourpoint& p = contourpointof(k, type);
  const double scale = type == 4 ? gracecontourrowscale : contourrowscale;
  return nearestint(scale * spacing * p.r);
}

int findhead_outercontour_c(int k, int width, int type) {
  const contourpoint& p = contourpointof(k, type);
  return nearestint(contourcolumnscale * p.c * width / contourwidth);
}

void findhead_setaccidtype(int i, int type, int index, int code, int focus) {
  noteheadfm& h = head(i);
  if (h.accidcode == 0) {
    h.accidcode = static_cast<std::uint8_t>(code);
    h.accid1 = MusicObjectIndex{type, index};
    h.accidfocus = focus;
    return;
  }
  // Accidental codes: 1 sharp, 2 flat, 3 natural; combined 5 double flat, 6 natural-sharp,
  // 7 natural-flat.
  const int first = h.accidcode;
  int combined = 0;
  if (first == 2 && code == 2)
    combined = 5;
  else if ((first == 2 && code == 3) || (first == 3 && code == 2))
    combined = 7;
  else if ((first == 3 && code == 1) || (first == 1 && code == 3))
    combined = 6;
  if (combined != 0) {
    h.accidcode = static_cast<std::uint8_t>(combined);
    h.accid2 = MusicObjectIndex{type, index};
  }
  h.accidfocus = focus;
}

int findhead_addarhythmdot(int i, int dotrow) {
  noteheadfm& h = head(i);
  std::uint8_t& count = h.row < dotrow ? h.dotsbelow : h.dotsabove;
  if (count < 255) ++count;
  h.nofdots = h.dotsabove > h.dotsbelow ? h.dotsabove : h.dotsbelow;
  return h.nofdots;
}

void findhead_addexpression(int i, int type, int index) {
  noteheadfm& h = head(i);
  if (h.nofexpressions >= maxexpressions) return;
  h.expressions[h.nofexpressions++] = MusicObjectIndex{type, index};
}

void findhead_markassignedtobar(int i) { head(i).assignedtobar = 1; }
