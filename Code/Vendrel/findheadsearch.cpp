// The notehead search of a page: search lines, edge points, edge votes through the head-edge
// models, paired maxima, the notehead classifier, the width weighing and the storing of heads.
#include "findheadsearch.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "config.h"
#include "edgefeat.h"
#include "environ.h"
#include "findhead.h"
#include "findledg.h"
#include "findskew.h"
#include "heapmem.h"
#include "intmath.h"
#include "muslref.h"
#include "onebpp.h"
#include "smooth.h"
#include "sort.h"
#include "stavequery.h"

// Row offsets from the head's centre at which the edge models below are sampled, in 1/1024 of the
// stave spacing: -512 is half a spacing above the centre, 512 half a spacing below. Each model
// needs one value per entry, since findhead_makenheadbumpset interpolates between them.
const int headedgemodelrposns[17] = {-512, -448, -384, -320, -256, -192, -128, -64, 0,
                                     64,   128,  192,  256,  320,  384,  448,  512};
// All zero: a straight vertical edge at the head's side, such as a stem gives. It is the second
// model for the solid/open and grace sets.
const int stemedgemodel[17] = {};

namespace {

// How far right of the head's left column the left edge lies at each of the 17 row offsets, in
// 1/1024 of the spacing. With a spacing of 32 pixels, 170 means an edge about 5 pixels further
// right, so an edge point there votes 5 pixels to its left.
constexpr int leftedgemodels[nofnheadmodels][17] = {
    {570, 440, 320, 230, 170, 80, 50, 20, 10, 0, 15, 30, 40, 50, 90, 170, 360},    // solid and open
    {570, 400, 250, 160, 80, 40, 20, 10, 0, 10, 20, 40, 80, 160, 250, 400, 570},   // semibreve
    {500, 500, 500, 300, 170, 100, 50, 25, 0, 5, 15, 40, 80, 200, 500, 500, 500},  // grace
};
// Filled by findhead_rightedgemodel from the left table, so a change to the left models carries
// over by itself.
int rightedgemodels[nofnheadmodels][17] = {};

// Every edge point adds a Gaussian bump of this amount (area amount x 1024) to its row's profile.
constexpr int bumpamount = 1;

// The profiles are scaled so that an edge that follows the model over all rows scores a few
// hundred at any spacing: the bumps widen (and flatten) as the spacing grows, which the square
// root of the spacing (in units of 20 pixels) makes up for.
double profilefactor(double spacingpixels) { return std::sqrt(spacingpixels / 20.0) / 3.0; }

constexpr int candgrowth = 4000;
constexpr int noflists = 7;
constexpr int histbins = 97;  // bins 0 .. 96 (1 .. 95 used)

// Lists: 0 solid, 1 open, 2 semibreve, 3 grace, 4 small solid, 5 small open, 6 small semibreve.
constexpr int listheadtype[noflists] = {0, 1, 2, 4, 5, 6, 7};
// Indexed by list number, not by head type; listheadtype and listofheadtype convert between the
// two.
nheadcandlist candlists[noflists] = {};
// Working list that gatherline refills for each stave position. Its entries are copies, so
// changing them leaves candlists untouched.
nheadcandlist onelinenheadlocs = {};

nheadsearchline* searchlines = nullptr;
int nofsearchlines = 0;

// Kept in row order, which the binary search in firstsegatrow depends on.
nheadhorizseg* horizsegs = nullptr;
int nofhorizsegs = 0;

nheadedgepoint* leftedgepoints = nullptr;
nheadedgepoint* rightedgepoints = nullptr;
int nofleftedgepoints = 0;
int nofrightedgepoints = 0;
int edgepointroom = 0;

// Bump sets: solid/open, semibreve and grace, left and right.
nheadbumpset bumpsets[nofnheadmodels][2] = {};
// Owns the memory that the rows pointers in bumpsets refer to, so the two are set up and released
// together.
nheadbumprow* bumprows[nofnheadmodels][2] = {};

// Per-column arrays over the page width.
int* onelinescore = nullptr;
// Scratch for one row offset, shared by the left and right sides; findhead_onesidescores clears
// the part it uses before each use.
int* onelinecheck = nullptr;
// In this and the next two arrays index 0 is the left edge and 1 the right edge. They hold the
// results of the latest scoreline call.
int* totalscore[2] = {};
int* totalcheck[2] = {};
int* maxima[2] = {};

// Indexed by head type. Entries 0, 1, 2 and 4 are written by findhead_weedoutheadsusingwidth; the
// others stay empty.
nheadwidthinfo lastwidthinfo[8] = {};

int listofheadtype(int type) {
  for (int k = 0; k < noflists; ++k)
    if (listheadtype[k] == type) return k;
  // Reached for the breve (3), which has no candidate list, and for any number outside the head
  // types.
  KT_INSIST(false);
  return 0;
}

// Row, rounded to a pixel, of a stave position at a column.
int pitchrow(int stave, int pitchposn, int column) {
  return idiv(findstav_rposnofpitch(stave, pitchposn, column), 1024);
}

// Horizontal black runs of the whole page, row by row from the top and left to right; a run that
// reaches the right edge of the page is not kept. Counted first so that the array is made once.
template <class F>
void forallhorizsegs(F&& f) {
  // Calls f(row, first, after) for each run, where after is the first white column past it. The
  // lowest bit of a word is its leftmost pixel.
  const int width = onebpp_getwidth();
  const int height = onebpp_getheight();
  const int words = onebpp_getnofwordsinrow();
  for (int row = 0; row < height; ++row) {
    const std::uint32_t* p = onebpp_getrowptr(row);
    int start = -1;
    for (int w = 0; w < words; ++w) {
      std::uint32_t v = p[w];
      // A white word outside a run, or a fully black word inside one, holds no change of colour
      // and can be passed over whole.
      if (start < 0 && v == 0) continue;
      if (start >= 0 && v == 0xFFFFFFFFu) continue;
      for (int b = 0; b < 32; ++b) {
        const int col = 32 * w + b;
        // The last word may have bits beyond the page width; stopping here keeps them from
        // starting or ending a run.
        if (col >= width) break;
        const bool black = ((v >> b) & 1u) != 0;
        if (black && start < 0) start = col;
        if (!black && start >= 0) {
          f(row, start, col);
          start = -1;
        }
      }
    }
  }
}

void findallhorzsegs() {
  int count = 0;
  forallhorizsegs([&](int, int, int) { ++count; });
  // Room for at least one run, so that a blank page does not ask for a block of size zero.
  heapmem_alloc(&horizsegs, sizeof(nheadhorizseg) * static_cast<std::size_t>(count > 0 ? count : 1));
  nofhorizsegs = 0;
  // The second walk must see the same image as the counting walk, since nothing here checks the
  // index against the room.
  forallhorizsegs([&](int row, int first, int after) { horizsegs[nofhorizsegs++] = nheadhorizseg{row, first, after}; });
}

// The left limit is held at column 1 or more and the right at the last page column. The result may
// have left > right; the steps that use the line return early on that. There is no check for room:
// allocworkingarrays reserves 13 lines per stave and two per ledger line, so adding more lines
// means raising that size too.
void addsearchline(int left, int right, int stave, int pitchposn, bool ledger, int fixedrow) {
  const int lastcol = onebpp_getwidth() - 1;
  nheadsearchline& l = searchlines[nofsearchlines++];
  l.left = imax(1, left);
  l.right = imin(lastcol, right);
  l.stave = stave;
  l.pitchposn = pitchposn;
  l.ledger = ledger ? 1 : 0;
  l.fixedrow = fixedrow;
}

void makesearchlines() {
  nofsearchlines = 0;
  // Stave lines begin this far right of the stave's left end, so no heads are looked for in the
  // first stretch of the stave.
  const int start = findscal_percent(200);
  for (int s = 0; s < findstav_nofstaves(); ++s) {
    const int n = findstav_noflines(s);
    for (int p = findstav_abovestavepp(n); p <= findstav_belowstavepp(n); ++p)
      addsearchline(findstav_leftposn(s) + start, findstav_rightposn(s), s, p, false, 0);
  }
  // Each ledger line gives two search lines: one on the line itself and one half a spacing further
  // out. Positions from 0 up go down the page, negative ones go up. Both use a fixed row instead
  // of following the stave's slope.
  for (int i = 0; i < findledg_nofllines(); ++i) {
    const findledg_vertposn v = findledg_getllinevertposn(i);
    const int left = findledg_getleftposn(i);
    const int right = findledg_getrightposn(i);
    addsearchline(left, right, v.stave, v.position, true, v.row);
    const int half = findscal_forstavepercent(v.stave, 50);
    if (v.position >= 0)
      addsearchline(left, right, v.stave, v.position + 1, true, v.row + half);
    else
      addsearchline(left, right, v.stave, v.position - 1, true, v.row - half);
  }
}

// Orders by row offset and then column. findhead_onesidescores walks the points once from top to
// bottom and relies on the row order.
int compareedgepoints(const void* a, const void* b) {
  const auto* p = static_cast<const nheadedgepoint*>(a);
  const auto* q = static_cast<const nheadedgepoint*>(b);
  if (p->rowoffset != q->rowoffset) return p->rowoffset < q->rowoffset ? -1 : 1;
  if (p->column != q->column) return p->column < q->column ? -1 : 1;
  return 0;
}

// The first run whose row is at least row (the runs are in row order).
int firstsegatrow(int row) {
  // Binary search on the half-open range lo to hi. When no run lies at or below the row it returns
  // nofhorizsegs, which ends the caller's loop at once.
  int lo = 0;
  int hi = nofhorizsegs;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (horizsegs[mid].row < row)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Collects the run ends within 60% of a spacing of the line, as left edge points (first black
// column) and right edge points (first white column after the run). Offsets are relative to the
// line's row at that very column, so a sloping line is followed. Points beyond edgepointroom are
// dropped.
void findedgepointsnearsearchline(const nheadsearchline& line) {
  nofleftedgepoints = 0;
  nofrightedgepoints = 0;
  if (line.left > line.right) return;
  const int n = findscal_percent(60);
  const int r0 = findhead_searchlinerow(line, line.left);
  const int r1 = findhead_searchlinerow(line, line.right);
  // The line may slope either way, so the rows scanned span both of its ends. This is a coarse
  // limit; the test on off below decides for each point.
  const int top = imin(r0, r1) - n;
  const int bottom = imax(r0, r1) + n;
  for (int k = firstsegatrow(top + 1); k < nofhorizsegs && horizsegs[k].row < bottom; ++k) {
    const nheadhorizseg& s = horizsegs[k];
    const int length = s.after - s.first;
    if (s.first >= line.left && s.first <= line.right && nofleftedgepoints < edgepointroom) {
      const int off = s.row - findhead_searchlinerow(line, s.first);
      if (std::abs(off) < n) leftedgepoints[nofleftedgepoints++] = nheadedgepoint{s.first, length, off};
    }
    if (s.after >= line.left && s.after <= line.right && nofrightedgepoints < edgepointroom) {
      const int off = s.row - findhead_searchlinerow(line, s.after);
      if (std::abs(off) < n) rightedgepoints[nofrightedgepoints++] = nheadedgepoint{s.after, length, off};
    }
  }
  qksort(leftedgepoints, nofleftedgepoints, sizeof(nheadedgepoint), compareedgepoints);
  qksort(rightedgepoints, nofrightedgepoints, sizeof(nheadedgepoint), compareedgepoints);
}

// Makes the left and right bump sets of a model for a stave, unless the stored ones are already
// for that stave. Neighbouring search lines mostly share a stave, so the costly profiles are
// seldom rebuilt.
void bumpsetfor(int model, int stave) {
  const int spacing = findstav_spacingforstave(stave);
  for (int side = 0; side < 2; ++side) {
    nheadbumpset& set = bumpsets[model][side];
    if (set.stave == stave) continue;
    findhead_makenheadbumpset(&set, model, side == 0, stave, spacing);
  }
}

// Turns the current edge points into left and right maxima for one model. The result stays in
// maxima until the next call, so pairfortype must run before another model is scored.
void scoreline(const nheadsearchline& line, int model) {
  bumpsetfor(model, line.stave);
  const int spacing = findstav_spacingforstave(line.stave);
  findhead_onesidescores(line, bumpsets[model][0], leftedgepoints, nofleftedgepoints, true, spacing, totalscore[0],
                         totalcheck[0], onelinescore, onelinecheck);
  findhead_onesidescores(line, bumpsets[model][1], rightedgepoints, nofrightedgepoints, false, spacing,
                         totalscore[1], totalcheck[1], onelinescore, onelinecheck);
  const int n = findscal_forstavepercent(line.stave, 60);
  findhead_headedgemaxima(line.left, line.right, totalscore[0], maxima[0], n);
  findhead_headedgemaxima(line.left, line.right, totalscore[1], maxima[1], n);
}

void pairfortype(const nheadsearchline& line, int type, int list) {
  findhead_pairheadedges(line, maxima[0], maxima[1], minwidthofnhead(type, line.stave),
                         maxwidthofnhead(type, line.stave), &candlists[list]);
}

// Each scoreline call serves the pairfortype calls after it, so their order matters. Solid and
// open heads share one model and differ in width limits; the grace model serves the grace heads
// and the three small types alike.
void findnheadcandidates(const nheadsearchline& line) {
  if (line.left > line.right) return;
  scoreline(line, nheadmodel_solidopen);
  pairfortype(line, 0, 0);
  pairfortype(line, 1, 1);
  scoreline(line, nheadmodel_sbreve);
  pairfortype(line, 2, 2);
  if (config_recogcue() || config_recoggrace()) scoreline(line, nheadmodel_grace);
  if (config_recogcue()) {
    pairfortype(line, 5, 4);
    pairfortype(line, 6, 5);
    pairfortype(line, 7, 6);
  }
  if (config_recoggrace()) pairfortype(line, 4, 3);
}

void classifynheadcands(int list) {
  nheadcandlist& l = candlists[list];
  const int type = listheadtype[list];
  for (int i = 0; i < l.count; ++i) {
    nheadcand& c = l.cands[i];
    // Replaces the 0 given at pairing. A rejected candidate stays in the list, carrying
    // nheadrejected, until findhead_sortnheadcandarray cuts it off.
    c.distance = findhead_classifynhead(type, c.stave, c.row, c.left, c.right);
  }
  environ_mtask();
}

// Rejected candidates go last, so the tail can be cut off; the rest are ordered by stave,
// position, left and right. gatherline's cursors need this order. Among accepted candidates the
// distance itself plays no part.
int comparecands(const void* a, const void* b) {
  const auto* p = static_cast<const nheadcand*>(a);
  const auto* q = static_cast<const nheadcand*>(b);
  const bool pr = p->distance >= nheadrejected;
  const bool qr = q->distance >= nheadrejected;
  if (pr != qr) return pr ? 1 : -1;
  if (p->stave != q->stave) return p->stave < q->stave ? -1 : 1;
  if (p->pitchposn != q->pitchposn) return p->pitchposn < q->pitchposn ? -1 : 1;
  if (p->left != q->left) return p->left < q->left ? -1 : 1;
  if (p->right != q->right) return p->right < q->right ? -1 : 1;
  return 0;
}

// Head type a list's candidates count as in the working list of one line.
int workingtypeoflist(int list) { return list <= 2 ? list : 4; }

// The candidates of one stave position from every list, in the working list, sorted. cursors
// keep each list's place (the lists are sorted by stave and position).
void gatherline(int stave, int pitchposn, int* cursors) {
  // Calls sharing one cursors array must come in rising order of stave and position, because a
  // cursor does not move back. It is left on the first candidate of this position, and the next
  // call steps over the group.
  onelinenheadlocs.count = 0;
  for (int k = 0; k < noflists; ++k) {
    const nheadcandlist& l = candlists[k];
    int& i = cursors[k];
    while (i < l.count && (l.cands[i].stave < stave || (l.cands[i].stave == stave && l.cands[i].pitchposn < pitchposn)))
      ++i;
    for (int j = i; j < l.count && l.cands[j].stave == stave && l.cands[j].pitchposn == pitchposn; ++j) {
      nheadcand c = l.cands[j];
      // Replaces the low byte of typeword with the working type and keeps the other bits. Grace
      // and small heads all become type 4 here, so they are measured together.
      c.typeword = (c.typeword & ~0xFF) | workingtypeoflist(k);
      findhead_appendcand(&onelinenheadlocs, c);
    }
  }
  qksort(onelinenheadlocs.cands, onelinenheadlocs.count, sizeof(nheadcand), comparecands);
}

int typeofworking(const nheadcand& c) { return c.typeword & 0xFF; }

// Width statistics of one head type over the whole page.
nheadwidthinfo findwidthinfoforheadtype(int type) {
  // Builds a histogram of head widths in 1/32 of a spacing, weighted by how well each candidate
  // was recognised, and hands it to findhead_widthinfofromhistogram. The candidate lists must be
  // classified and sorted by then.
  int bins[histbins] = {};
  const int evenodds = rejectp5classifierdist(type);
  for (int s = 0; s < findstav_nofstaves(); ++s) {
    // Starting at zero for each stave makes gatherline step over the candidates of the earlier
    // staves.
    int cursors[noflists] = {};
    const int n = findstav_noflines(s);
    for (int p = findstav_minimumpp(n); p <= findstav_maximumpp(n); ++p) {
      gatherline(s, p, cursors);
      // Fetched again after every gatherline call, since filling the list may move its array.
      const nheadcand* w = onelinenheadlocs.cands;
      const int count = onelinenheadlocs.count;
      for (int i = 0; i < count; ++i) {
        const nheadcand& c = w[i];
        if (typeofworking(c) != type || c.distance >= evenodds) continue;
        // Distances of different types are not on one scale, so candidates are compared by how far
        // each exceeds its own type's perfect distance.
        const int own = c.distance - perfectclassifierdist(type);
        bool beaten = false;
        // Looks at up to ten neighbours on each side in the sorted list. A candidate that shares
        // even one column with a better one is left out, so one head does not count several times;
        // on a tie both stay.
        for (int j = imax(0, i - 10); j <= imin(count - 1, i + 10) && !beaten; ++j) {
          if (j == i) continue;
          const nheadcand& o = w[j];
          if (o.right < c.left || o.left > c.right) continue;
          if (o.distance - perfectclassifierdist(typeofworking(o)) < own) beaten = true;
        }
        if (beaten) continue;
        const long long e = evenodds;
        const long long diff = evenodds - c.distance;
        // Falls from 300 at distance 0 to 0 at even odds, with the square of the margin. For a
        // solid head with even odds 3000, a distance of 1500 gives 300 * 1500 * 1500 / 9000000 =
        // 75.
        const int score = static_cast<int>(300 * diff * diff / (e * e));
        const int bin = findhead_relativewidth(c.right - c.left, s);
        KT_INSIST(bin >= 1 && bin <= 95 && score <= 1000);
        bins[bin] += score;
      }
    }
  }
  return findhead_widthinfofromhistogram(bins);
}

// p percent of a spacing given in 1/1024 pixel, in whole pixels (rounded).
int percentofspacing(int spacing, int p) { return nearestint(static_cast<double>(spacing) * p / 102400); }

int clampint(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Moves the surviving candidates into the head store. The width costs must already be in the
// distances and the totals set, since the limit below allows for both.
void storenoteheads() {
  const int width = onebpp_getwidth();
  const int height = onebpp_getheight();
  for (int k = 0; k < noflists; ++k) {
    const int listtype = listheadtype[k];
    if (listtype == 4 && !config_recoggrace()) continue;
    if (listtype >= 5 && !config_recogcue()) continue;
    // Small heads (5, 6, 7) are stored as solid, open and semibreve (0, 1, 2), and the limit is
    // taken from that stored type.
    const int stored = listtype >= 5 ? listtype - 5 : listtype;
    const nheadcandlist& l = candlists[k];
    // The accept distance widened by an eighth of the width-cost total, as every candidate of the
    // type has had such costs added. A solid total of 800 moves the limit from 3400 to 3500; a
    // distance equal to the limit is dropped.
    const int limit = maxclassifierdist(stored) + findhead_getwidthcosttotal(stored) / 8;
    for (int i = 0; i < l.count; ++i) {
      const nheadcand& c = l.cands[i];
      const int row = idiv(c.row, 1024);
      if (row < 0 || row >= height || c.left < 0 || c.right >= width) continue;
      if (c.distance >= limit) continue;
      findhead_storehead(c.left, c.right, row, c.stave, c.pitchposn, stored, c.distance);
    }
  }
}

void freebumpsets() {
  for (int m = 0; m < nofnheadmodels; ++m)
    for (int side = 0; side < 2; ++side) {
      heapmem_free(&bumprows[m][side]);
      // Stave -1 matches no stave, so bumpsetfor rebuilds the set before its next use.
      bumpsets[m][side] = nheadbumpset{-1, 0, 0, nullptr};
    }
}

void allocworkingarrays() {
  const int width = onebpp_getwidth();
  // Bump sets sized for the largest spacing the stave finder accepts (70 pixels) or the page's
  // largest stave, whichever is more.
  int biggest = 70 * 1024;
  // One block per set then fits every stave, and bumpsetfor can refill the rows in place without
  // allocating.
  for (int s = 0; s < findstav_nofstaves(); ++s) biggest = imax(biggest, findstav_spacingforstave(s));
  for (int m = 0; m < nofnheadmodels; ++m)
    for (int side = 0; side < 2; ++side) {
      const int rows = 2 * findhead_bumphalfrange(m, biggest) + 1;
      heapmem_zalloc(&bumprows[m][side], sizeof(nheadbumprow) * static_cast<std::size_t>(rows));
      bumpsets[m][side] = nheadbumpset{-1, 0, rows, bumprows[m][side]};
    }
  // Reads the stave and ledger line counts, so both must be known, and must not change, before
  // makesearchlines fills the array.
  heapmem_alloc(&searchlines, sizeof(nheadsearchline) *
                                  static_cast<std::size_t>(13 * findstav_nofstaves() + 2 * findledg_nofllines() + 1));
  edgepointroom = imax(1, width * imax(1, findscal_percent(60)));
  heapmem_alloc(&leftedgepoints, sizeof(nheadedgepoint) * static_cast<std::size_t>(edgepointroom));
  heapmem_alloc(&rightedgepoints, sizeof(nheadedgepoint) * static_cast<std::size_t>(edgepointroom));
  const std::size_t columns = sizeof(int) * static_cast<std::size_t>(width + 1);
  heapmem_zalloc(&onelinescore, columns);
  heapmem_zalloc(&onelinecheck, columns);
  for (int side = 0; side < 2; ++side) {
    heapmem_zalloc(&totalscore[side], columns);
    heapmem_zalloc(&totalcheck[side], columns);
    heapmem_zalloc(&maxima[side], columns);
  }
}

}  // namespace

const int* findhead_leftedgemodel(int model) {
  KT_INSIST(model >= 0 && model < nofnheadmodels);
  return leftedgemodels[model];
}

// The right side is the left side turned by half a turn: the order of rows is reversed and the
// sign changed. For the solid model the topmost value is -360, the negative of the left model's
// bottom value. The table is recomputed on every call.
const int* findhead_rightedgemodel(int model) {
  KT_INSIST(model >= 0 && model < nofnheadmodels);
  for (int k = 0; k < 17; ++k) rightedgemodels[model][k] = -leftedgemodels[model][16 - k];
  return rightedgemodels[model];
}

int findhead_nofsearchlines() { return nofsearchlines; }

const nheadsearchline& findhead_searchline(int i) {
  KT_INSIST(i >= 0 && i < nofsearchlines);
  return searchlines[i];
}

// A ledger line has the same row at every column; a stave line's row follows the stave at the
// given column.
int findhead_searchlinerow(const nheadsearchline& line, int column) {
  return line.ledger ? line.fixedrow : pitchrow(line.stave, line.pitchposn, column);
}

// Number of rows above and below the search line that vote. At a spacing of 20 pixels it is 9, or
// 6 for the grace model.
int findhead_bumphalfrange(int model, int spacing) {
  KT_INSIST(model >= 0 && model < nofnheadmodels);
  return percentofspacing(spacing, model == nheadmodel_grace ? 30 : 45);
}

// Works out, for every row offset, how an edge point there votes for the head's edge column: a
// profile with bumps where the models put that column relative to the point. set->rows must
// already have room for 2 * r + 1 rows; the set does not allocate.
void findhead_makenheadbumpset(nheadbumpset* set, int model, bool left, int stave, int spacing) {
  KT_INSIST(set != nullptr && spacing > 0);
  const int r = findhead_bumphalfrange(model, spacing);
  KT_INSIST(2 * r + 1 <= set->nofrows);
  const int* headmodel = left ? findhead_leftedgemodel(model) : findhead_rightedgemodel(model);
  // The semibreve has no stem, so its head model is applied twice. Every row thus gets two bumps
  // and the scores of the models stay comparable.
  const int* secondmodel = model == nheadmodel_sbreve ? headmodel : stemedgemodel;
  const double s = spacing / 1024.0;  // pixels
  int raw[nheadprofilelength];
  for (int y = -r; y <= r; ++y) {
    nheadbumprow& row = set->rows[y + r];
    // First and last start crossed over, so the first imin and imax in the passes below set them.
    row.scorefirst = nheadprofilecentre;
    row.scorelast = -nheadprofilecentre;
    row.checkfirst = nheadprofilecentre;
    row.checklast = -nheadprofilecentre;
    std::memset(raw, 0, sizeof raw);
    // The row offset in 1/1024 of a spacing, the unit of headedgemodelrposns.
    const int t = static_cast<int>(static_cast<long long>(y) * 1048576 / spacing);
    for (int pass = 0; pass < 2; ++pass) {
      const int* m = pass == 0 ? headmodel : secondmodel;
      const int d = piecewiselinear(headedgemodelrposns, m, 17, t);
      // The bump widens as the edge leans away from the head's side and as the row moves off
      // centre. With a spacing of 32 pixels and y = -8, t is -256 and the solid left model gives d
      // = 170, so w = (32 * (85 + 8) + 1024) / 1024, rounded to 4.
      const int w = nearestint((s * (std::abs(d) / 2 + std::abs(t) / 32) + 1024) / 1024);
      // The sign is turned because the vote goes from the edge point back to the head's edge
      // column. In the same example c = -5, and the check range runs from -9 to -1.
      const int c = -nearestint(s * d / 1024);
      row.scorefirst = imin(row.scorefirst, c - w);
      row.scorelast = imax(row.scorelast, c + w);
      // The check range follows the head model alone; the stem model widens the score range but
      // does not count as evidence of a row being covered.
      if (pass == 0) {
        row.checkfirst = c - w;
        row.checklast = c + w;
      }
      smooth_addbump(raw, nheadprofilelength, bumpamount, c + nheadprofilecentre, w / 2.0);
    }
    // Ranges stay inside the profile.
    row.scorefirst = imax(row.scorefirst, -nheadprofilecentre);
    row.scorelast = imin(row.scorelast, nheadprofilelength - 1 - nheadprofilecentre);
    row.checkfirst = imax(row.checkfirst, -nheadprofilecentre);
    row.checklast = imin(row.checklast, nheadprofilelength - 1 - nheadprofilecentre);
    for (int k = 0; k < nheadprofilelength; ++k) row.profile[k] = static_cast<int>(raw[k] * profilefactor(s));
  }
  set->stave = stave;
  set->halfrange = r;
}

// Scores every column of the line as a possible head edge: for each row offset the best vote of
// that row, averaged over all rows. The points must be sorted by row offset. oneline and onecheck
// are scratch; total and check are written from line.left to line.right.
void findhead_onesidescores(const nheadsearchline& line, const nheadbumpset& set, const nheadedgepoint* points,
                            int nofpoints, bool left, int spacing, int* total, int* check, int* oneline,
                            int* onecheck) {
  const int a = line.left;
  const int b = line.right;
  if (a > b) return;
  for (int c = a; c <= b; ++c) {
    total[c] = 0;
    check[c] = 0;
  }
  const int r = set.halfrange;
  const int sp = static_cast<int>(spacing / 1024);  // one spacing in whole pixels
  int p = 0;
  while (p < nofpoints && points[p].rowoffset < -r) ++p;
  for (int y = -r; y <= r; ++y) {
    const nheadbumprow& row = set.rows[y + r];
    // Only the columns the points of this row reach are cleared and added.
    int lo = b + 1;
    // An empty range, so a row offset without points clears and adds nothing.
    int hi = a - 1;
    const int first = p;
    // Looks ahead without moving p; the voting loop below goes over the same points again. The
    // range must cover every column that loop can write, or values left from an earlier row would
    // be added.
    for (int q = first; q < nofpoints && points[q].rowoffset == y; ++q) {
      const nheadedgepoint& e = points[q];
      lo = imin(lo, imax(a, imin(e.column + row.scorefirst, e.column + row.checkfirst)));
      hi = imax(hi, imin(b, imax(e.column + row.scorelast, e.column + row.checklast)));
      // Runs longer than a spacing may hide a head's edge inside them, as where a stave line
      // passes through, so the columns along them also get a check mark but no score.
      if (e.length > sp) {
        lo = imin(lo, imax(a, left ? e.column : e.column - e.length + sp));
        hi = imax(hi, imin(b, left ? e.column + e.length - 1 - sp : e.column - 1));
      }
    }
    for (int c = lo; c <= hi; ++c) {
      oneline[c] = 0;
      onecheck[c] = 0;
    }
    for (; p < nofpoints && points[p].rowoffset == y; ++p) {
      const nheadedgepoint& e = points[p];
      for (int k = row.scorefirst; k <= row.scorelast; ++k) {
        const int c = e.column + k;
        if (c < a || c > b) continue;
        const int v = row.profile[k + nheadprofilecentre];
        // Takes the largest vote instead of the sum, so many edge points in one row cannot
        // outweigh agreement over several rows.
        if (v > oneline[c]) oneline[c] = v;
      }
      for (int k = row.checkfirst; k <= row.checklast; ++k) {
        const int c = e.column + k;
        if (c >= a && c <= b) onecheck[c] = 1;
      }
      if (e.length > sp) {
        // A long run: its columns count as checked, except the spacing nearest its far end.
        const int from = left ? e.column : e.column - e.length + sp;
        // For a run of 50 pixels from column 100 to 149 with a spacing of 20, a left edge marks
        // columns 100 to 129 and a right edge 120 to 149.
        const int to = left ? e.column + e.length - 1 - sp : e.column - 1;
        for (int c = imax(a, from); c <= imin(b, to); ++c) onecheck[c] = 1;
      }
    }
    for (int c = lo; c <= hi; ++c) {
      total[c] += oneline[c];
      check[c] += onecheck[c];
    }
  }
  // A column needs check marks in rows worth 30% of a spacing, or its score becomes 0. At 20
  // pixels that is 6 rows, out of 19 for the solid model.
  const int needed = percentofspacing(spacing, 30);
  const int rows = 2 * r + 1;
  for (int c = a; c <= b; ++c) total[c] = check[c] < needed ? 0 : total[c] / rows;
}

// Keeps the columns where the score peaks and zeroes the rest between left and right. Scores under
// 20 are dropped.
void findhead_headedgemaxima(int left, int right, const int* totals, int* out, int n) {
  for (int c = left; c <= right; ++c) {
    const int t = totals[c];
    bool keep = t >= 20;
    // The comparison is strict on one side only, so a flat top of equal scores keeps its leftmost
    // column and yields one maximum.
    if (keep && c - 1 >= left && totals[c - 1] >= t) keep = false;
    if (keep && c + 1 <= right && totals[c + 1] > t) keep = false;
    // A stronger column suppresses weaker ones near it, with a reach that fades to nothing at
    // distance n. For n = 12 and t = 100, a score of 140 three columns away counts as 105 and
    // removes this one; six columns away it counts as 70 and does not.
    for (int j = 2; keep && j < n; ++j) {
      if (c - j >= left && static_cast<long long>(n - j) * totals[c - j] / n > t) keep = false;
      if (c + j <= right && static_cast<long long>(n - j) * totals[c + j] / n > t) keep = false;
    }
    out[c] = keep ? t : 0;
  }
}

// Growing may move the array, so pointers into list->cands do not outlast this call, and c must
// not be an element of the same list.
void findhead_appendcand(nheadcandlist* list, const nheadcand& c) {
  heapmem_grow(&list->cands, list->count, &list->room, candgrowth);
  list->cands[list->count++] = c;
}

void findhead_freecandlist(nheadcandlist* list) {
  heapmem_free(&list->cands);
  list->count = 0;
  list->room = 0;
  list->widthcosttotal = 0;
}

// Joins every left maximum with every right maximum at a fitting width, so one edge can take part
// in several candidates; the classifier and width costs sort them out later. maxwidth itself is
// excluded, which fits maxwidthofnhead giving the maximum plus 1.
void findhead_pairheadedges(const nheadsearchline& line, const int* leftmaxima, const int* rightmaxima,
                            int minwidth, int maxwidth, nheadcandlist* list) {
  for (int l = line.left; l <= line.right; ++l) {
    const int lm = leftmaxima[l];
    if (lm <= 0) continue;
    for (int r = l + minwidth; r < l + maxwidth && r <= line.right; ++r) {
      const int rm = rightmaxima[r];
      if (rm <= 0) continue;
      // One edge must be clearly strong and the pair together strong enough: 120 with 61 passes,
      // 120 with 60 and 100 with 100 do not.
      if (imax(lm, rm) <= 100 || lm + rm <= 180) continue;
      const int row = 1024 * findhead_searchlinerow(line, (l + r) / 2);
      findhead_appendcand(list, nheadcand{line.stave, line.pitchposn, l, r, row, 0, 0});
    }
  }
}

// Box of the picture given to the classifier: the head's columns with a margin on each side, and a
// height set by the spacing. For a solid head at row 100, columns 50 to 76 and a spacing of 20
// pixels, g is 12.4 and m is 3, giving rows 88 to 112 and columns 47 to 79.
bool findhead_nheadimagebox(int type, int row1024, int left, int right, int spacing, nheadimagebox* box) {
  const double s = spacing / 1024.0;
  const double g = (type == 4 ? 0.41 : type == 2 || type == 7 ? 0.66 : 0.62) * s;
  const double row = row1024 / 1024.0;
  const int m = nearestint((type == 4 ? 0.07 : 0.105) * (right - left));
  box->top = nearestint(row - g);
  box->left = left - m;
  box->height = nearestint(row + g) - box->top + 1;
  box->width = right + m - box->left + 1;
  // False when the box exceeds the picture buffer or the side limits. The box is filled in either
  // way.
  return static_cast<long long>(box->width) * box->height <= nheadimagemaxpixels && box->width < 500 && box->height < 500;
}

// image must hold nheadimagemaxpixels bytes. On false nothing is written to it.
bool findhead_nheadimage(int type, int stave, int row1024, int left, int right, nheadimagebox* box,
                         std::uint8_t* image) {
  if (!findhead_nheadimagebox(type, row1024, left, right, findstav_spacingforstave(stave), box)) return false;
  onebpp_getarea8bpp(image, box->top, box->left, box->height, box->width);
  return true;
}

// Nearest-neighbour classifier: the distance of the picture's edge features to the closest
// permitted pattern of the head's shape, or nheadrejected when the box is too large or the
// distance is over the accept limit.
int findhead_classifynhead(int type, int stave, int row1024, int left, int right) {
  nheadimagebox box{};
  std::uint8_t image[nheadimagemaxpixels];
  if (!findhead_nheadimage(type, stave, row1024, left, right, &box, image)) return nheadrejected;
  std::uint8_t features[edgefeat_mainlength];
  edgefeat_borderlessfeatures(features, image, box.width, box.height);
  // Small heads are compared with the patterns of the normal-size heads of the same shape.
  const int patterntype = type >= 5 ? type - 5 : type;
  int best = -1;
  int bestdist = 0;
  for (int i = 0; i < muslref_nofnhrefs(); ++i) {
    // Category 0 patterns take part in every search; the others depend on the recognition
    // settings.
    const int cat = muslref_categoryofnhref(i);
    const bool allowed = cat == 0 || (cat == 1 && config_recogoldesymbols()) ||
                         (cat == 2 && config_recogellipseheads()) ||
                         (cat == 3 && (config_recogcue() || config_recoggrace()));
    if (!allowed || muslref_nhtypeofnhref(i) != patterntype) continue;
    const int d = muslref_nheadrefdist(features, i);
    if (best < 0 || d < bestdist) {
      best = i;
      bestdist = d;
    }
  }
  // The reference set must hold at least one permitted pattern for every type searched, or the
  // engine check breaks here.
  KT_INSIST(best >= 0);
  // The limit is that of the pattern's type, so a small open head (6) is held to the 3200 of type
  // 1. A distance equal to the limit passes.
  return bestdist > maxclassifierdist(muslref_nhtypeofnhref(best)) ? nheadrejected : bestdist;
}

// Sorting puts the rejected candidates at the end, where the loop cuts them off by lowering the
// count. The memory is kept.
void findhead_sortnheadcandarray(nheadcandlist* list) {
  qksort(list->cands, list->count, sizeof(nheadcand), comparecands);
  while (list->count > 0 && list->cands[list->count - 1].distance >= nheadrejected) --list->count;
}

// Finds the peak of a width histogram, the outermost bins reaching half its height, and how much
// the result can be relied on. bins needs entries 0 to 95. If all are zero the weight is 0, and
// callers then ignore the typical width.
nheadwidthinfo findhead_widthinfofromhistogram(const int* bins) {
  int peak = 1;
  for (int b = 2; b <= 95; ++b)
    if (bins[b] > bins[peak]) peak = b;
  int lo = 0;
  while (lo <= 95 && 2 * bins[lo] < bins[peak]) ++lo;
  int hi = 95;
  while (hi > 0 && 2 * bins[hi] < bins[peak]) --hi;
  // Sums the peak and three bins on each side with weights 1, 2, 3, 4, 3, 2, 1, so a peak spread
  // over neighbouring bins still counts.
  long long strength = 0;
  for (int j = -3; j <= 3; ++j) {
    const int b = peak + j;
    if (b < 1 || b > 95) continue;
    strength += static_cast<long long>(4 - std::abs(j)) * bins[b];
  }
  const double a = static_cast<double>(strength / 32);
  // Falls as the histogram gets wider for its peak position. With peak 42, lo 40 and hi 44 it is 1
  // - 12 / 42, about 0.71; a strength of 32000 gives a = 1000 and a weight of 571.
  const double x = 1.0 - 3.0 * (hi - lo) / peak;
  nheadwidthinfo info{};
  // The sum, not the mean, of the two limits, so typical is in 1/64 of a spacing: 40 and 44 give
  // 84, about 1.3 spacings.
  info.typical = lo + hi;
  info.weight = a > 200 && x > 0 ? static_cast<int>(x * (a - 200)) : 0;
  return info;
}

int findhead_relativewidth(int width, int stave) {
  // Width in 1/32 of the stave's spacing, rounded down: 26 pixels at a spacing of 20 give 41.
  // Heads on staves of different size can thus share one histogram.
  return static_cast<int>(320LL * width * 1024 / (10LL * findstav_spacingforstave(stave)));
}

// Adds a cost that grows with the square of the departure from the typical width: 0 at typical,
// weight at low or high, and more beyond them. The limits must differ, since their differences are
// divisors.
void findhead_addnheadwidthcosts(nheadcandlist* list, int weight, int low, int typical, int high) {
  KT_INSIST(low < typical && typical < high);
  // Added once per call whatever the number of candidates; the distance limits are later widened
  // by an eighth of this total.
  list->widthcosttotal += weight;
  for (int i = 0; i < list->count; ++i) {
    nheadcand& c = list->cands[i];
    // The factor 200 matches limits built as a percentage times typical, because typical counts in
    // units half as large. For typical 84 the centre is 8400, a relative width of 42.
    const int f = 200 * findhead_relativewidth(c.right - c.left, c.stave);
    const double q = f > typical ? static_cast<double>(f - typical) / (high - typical)
                                 : static_cast<double>(typical - f) / (typical - low);
    c.distance += static_cast<int>(weight * q * q);
  }
}

const nheadcandlist& findhead_candlist(int k) {
  KT_INSIST(k >= 0 && k < noflists);
  return candlists[k];
}

nheadwidthinfo findhead_lastwidthinfo(int type) {
  KT_INSIST(type == 0 || type == 1 || type == 2 || type == 4);
  return lastwidthinfo[type];
}

// Measures the usual width of each head type on the page and charges candidates for departing from
// it. Runs after sorting and before storing.
void findhead_weedoutheadsusingwidth() {
  for (nheadcandlist& l : candlists) l.widthcosttotal = 0;
  // All four are measured before any distance is changed, because each measurement compares
  // candidates from every list.
  nheadwidthinfo solid = findwidthinfoforheadtype(0);
  nheadwidthinfo grace = findwidthinfoforheadtype(4);
  nheadwidthinfo open = findwidthinfoforheadtype(1);
  nheadwidthinfo sbreve = findwidthinfoforheadtype(2);
  if (config_recoggrace()) {
    const int g = clampint(solid.weight + grace.weight, 0, 2000);
    const long long weights = static_cast<long long>(grace.weight) + solid.weight;
    if (g > 0 && weights > 0) {
      // Dividing width between grace and solid heads: the mean of 1.25 times the grace width and
      // 0.8 times the solid width, weighted by how reliable each is. With equal weights and
      // typical widths 60 and 84, t is 7110, so grace candidates of relative width 36 or more and
      // solid ones of 35 or less are charged g.
      const long long t = (static_cast<long long>(grace.weight) * grace.typical * 125 +
                           static_cast<long long>(solid.weight) * solid.typical * 80) /
                          weights;
      nheadcandlist& gl = candlists[listofheadtype(4)];
      for (int i = 0; i < gl.count; ++i)
        if (200LL * findhead_relativewidth(gl.cands[i].right - gl.cands[i].left, gl.cands[i].stave) > t)
          gl.cands[i].distance += g;
      nheadcandlist& sl = candlists[listofheadtype(0)];
      for (int i = 0; i < sl.count; ++i)
        if (200LL * findhead_relativewidth(sl.cands[i].right - sl.cands[i].left, sl.cands[i].stave) < t)
          sl.cands[i].distance += g;
    }
  }
  // Limited after the split above, which uses the full weights.
  solid.weight = clampint(solid.weight, 0, 1000);
  grace.weight = clampint(grace.weight, 0, 1000);
  open.weight = clampint(open.weight, 0, 1000);
  sbreve.weight = clampint(sbreve.weight, 0, 1000);
  lastwidthinfo[0] = solid;
  lastwidthinfo[1] = open;
  lastwidthinfo[2] = sbreve;
  lastwidthinfo[4] = grace;
  auto costs = [](int list, int weight, int w, int lo, int typ, int hi) {
    // A typical width of 0 would make the three limits equal and break the check in
    // findhead_addnheadwidthcosts.
    if (weight > 0 && w > 0) findhead_addnheadwidthcosts(&candlists[list], weight, lo * w, typ * w, hi * w);
  };
  costs(0, solid.weight, solid.typical, 80, 100, 125);
  if (config_recoggrace()) costs(3, grace.weight, grace.typical, 80, 100, 125);
  costs(1, open.weight, open.typical, 80, 100, 125);
  costs(2, sbreve.weight, sbreve.typical, 80, 100, 125);
  // With no reliable width of their own, open heads and semibreves are judged by the solid heads'
  // width at half weight, centred on 110% and 120% of it and with wider limits.
  if (solid.weight > 0 && open.weight <= 0) costs(1, solid.weight / 2, solid.typical, 80, 110, 170);
  if (solid.weight > 0 && sbreve.weight <= 0) costs(2, solid.weight / 2, solid.typical, 90, 120, 210);
  // Hands the totals to the head store's tables. storenoteheads and the comparable cost read them
  // there, so this must come before heads are stored.
  for (int k = 0; k < noflists; ++k) findhead_setwidthcosttotal(listheadtype[k], candlists[k].widthcosttotal);
}

// Releases all the search's arrays and resets their counts; stored heads and the width-cost totals
// in the head store are not touched. It also runs at the start of each search, so it must work
// when nothing has been allocated.
void findhead_tidysearch() {
  freebumpsets();
  heapmem_free(&searchlines);
  nofsearchlines = 0;
  heapmem_free(&horizsegs);
  nofhorizsegs = 0;
  heapmem_free(&leftedgepoints);
  heapmem_free(&rightedgepoints);
  nofleftedgepoints = 0;
  nofrightedgepoints = 0;
  edgepointroom = 0;
  heapmem_free(&onelinescore);
  heapmem_free(&onelinecheck);
  for (int side = 0; side < 2; ++side) {
    heapmem_free(&totalscore[side]);
    heapmem_free(&totalcheck[side]);
    heapmem_free(&maxima[side]);
  }
  for (nheadcandlist& l : candlists) findhead_freecandlist(&l);
  findhead_freecandlist(&onelinenheadlocs);
  for (nheadwidthinfo& w : lastwidthinfo) w = nheadwidthinfo{};
}

// Fills the candidate lists without classifying them. The order matters: old arrays go first, then
// runs and working arrays are made, and the search lines are written into the room reserved for
// them.
void findhead_findcandidates() {
  findhead_tidysearch();
  for (int m = 0; m < nofnheadmodels; ++m) findhead_rightedgemodel(m);
  findallhorzsegs();
  allocworkingarrays();
  makesearchlines();
  for (int i = 0; i < nofsearchlines; ++i) {
    // Replaces the edge points of the line before, so each line must be scored before the next is
    // collected.
    findedgepointsnearsearchline(searchlines[i]);
    findnheadcandidates(searchlines[i]);
    environ_mtask();
  }
}

// The whole search: candidates, classification, sorting, width costs, storing. It adds to the head
// store without emptying it.
void findhead_find() {
  findhead_findcandidates();
  classifynheadcands(0);
  classifynheadcands(1);
  classifynheadcands(2);
  if (config_recoggrace()) classifynheadcands(3);
  if (config_recogcue()) {
    classifynheadcands(4);
    classifynheadcands(5);
    classifynheadcands(6);
  }
  // Must follow classification, as it discards by distance, and precede the width step, whose
  // gatherline calls need sorted lists.
  for (nheadcandlist& l : candlists) findhead_sortnheadcandarray(&l);
  findhead_weedoutheadsusingwidth();
  storenoteheads();
}
