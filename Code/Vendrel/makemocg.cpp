// Graph building for lines, heads, text and fixed-size symbols.
#include "makemocg.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "environ.h"
#include "findbarl.h"
#include "findbeam.h"
#include "findhead.h"
#include "findledg.h"
#include "findskew.h"
#include "findslur.h"
#include "findstem.h"
#include "findtext.h"
#include "fxdszsym.h"
#include "heapmem.h"
#include "lnheadpt.h"
#include "merger.h"
#include "mocgcalc.h"
#include "mocgraph.h"
#include "onebpp.h"
#include "stavequery.h"

namespace {

// Stands for both directions of an overlap edge; takeoverlaps recognises overlaps by this value.
constexpr int overlapdir = -1;

// Calls f(index) for every object whose point of the given type lies in the box.
template <typename F>
void forpoints(int pointtype, int left, int top, int right, int bottom, F f) {
  // Each search gets its own buffer, so a callback may start further searches, as the joint passes
  // in makemocg_addlnhinterps do.
  int* found = nullptr;
  const int n = lnheadpt_search(pointtype, left, top, right, bottom, &found);
  for (int i = 0; i < n; ++i) f(found[i]);
  heapmem_free(&found);
}

int graphtypeofpoint(int pointtype) {
  // Indexed by point type, two entries per kind of object: point types 4 and 5, the ends of a
  // head, both give vertex type 2.
  static const int types[12] = {3, 3, 7, 7, 2, 2, 1, 1, 6, 6, 5, 5};
  KT_INSIST(pointtype >= 0 && pointtype < 12);
  return types[pointtype];
}

void addoverlap(int type1, int index1, int type2, int index2) {
  mocgraph_addedge(type1, index1, overlapdir, type2, index2, overlapdir, -1);
}

int pct(int p) { return findscal_percent(p); }
int headstave(int head) {
  int row, stave, posn;
  findhead_getvertposn(head, &row, &stave, &posn);
  return stave;
}
int headpct(int head, int p) { return findscal_forstavepercent(headstave(head), p); }
// Widths come in 1/1024 pixel; adding 512 rounds to the nearest pixel, so 2560 (2.5 pixels) gives
// 3.
int roundwidth(int w1024) { return (w1024 + 512) >> 10; }

// ---- Uprights (stems and barlines) ----

struct upright {
  int toprow, topcol, botrow, botcol;
  int width;  // whole pixels
};

upright stemupright(int i) {
  const geompoint t = findstem_gettop(i);
  const geompoint b = findstem_getbottom(i);
  return upright{t.p1, t.p2, b.p1, b.p2, roundwidth(findstem_getwidth(i))};
}

upright barlupright(int i) {
  const geompoint t = findbarl_gettop(i);
  const geompoint b = findbarl_getbottom(i);
  return upright{t.p1, t.p2, b.p1, b.p2, roundwidth(findbarl_getwidth(i))};
}

// Made for searches by top end. Rows start at 0 because an upright that overlaps this one may
// begin far above it, and they stop at the bottom because one starting further down cannot reach
// it.
geombox uprightbox(const upright& u) {
  return geombox{std::min(u.topcol, u.botcol) - u.width - 1, 0, std::max(u.topcol, u.botcol) + u.width + 1, u.botrow};
}

// Absolute perpendicular distance of (row, col) from the line through the upright's ends.
double distancefromline(const upright& a, int row, int col) {
  const double dr = a.botrow - a.toprow;
  const double dc = a.botcol - a.topcol;
  const double len = std::sqrt(dr * dr + dc * dc);
  // Both ends coincide, so there is no line direction to divide by; the distance to the point is
  // used.
  if (len == 0) return std::hypot(row - a.toprow, col - a.topcol);
  return std::fabs((col - a.topcol) * dr - (row - a.toprow) * dc) / len;
}

bool uprightsoverlap(const upright& a, const upright& b) {
  const double w = (a.width + b.width) / 2.0;
  // The distances below are to an endless line, so uprights that share no rows must be ruled out
  // first, or two stems one above the other would match.
  if (a.botrow < b.toprow || b.botrow < a.toprow) return false;
  // One end of b close to the line is enough, which lets slightly tilted uprights match. Widths 3
  // and 4 allow 3.5 pixels.
  return distancefromline(a, b.toprow, b.topcol) <= w || distancefromline(a, b.botrow, b.botcol) <= w;
}

// ---- Pair tests ----

bool headsoverlap(int a, int b) {
  if (a == b) return false;
  // Number of columns the two heads share, negative when they are apart: heads at 10 to 30 and 20
  // to 40 give min(10, 30) = 10.
  const int overlap = std::min(findhead_getrightposn(a) - findhead_getleftposn(b),
                               findhead_getrightposn(b) - findhead_getleftposn(a));
  return overlap > headpct(a, 50) && std::abs(findhead_getrposn(a) - findhead_getrposn(b)) < headpct(a, 75);
}

// Row of the segment (l, r) at a column, interpolated.
double rowat(geompoint l, geompoint r, int col) {
  // Both ends in one column would divide by zero; the left end's row stands in.
  if (r.p2 == l.p2) return l.p1;
  return l.p1 + static_cast<double>(r.p1 - l.p1) * (col - l.p2) / (r.p2 - l.p2);
}

double distancefromsegmentline(geompoint l, geompoint r, int row, int col) {
  const double dr = r.p1 - l.p1;
  const double dc = r.p2 - l.p2;
  const double len = std::sqrt(dr * dr + dc * dc);
  if (len == 0) return std::hypot(row - l.p1, col - l.p2);
  return std::fabs((col - l.p2) * dr - (row - l.p1) * dc) / len;
}

bool headbeamoverlap(int head, int beam, int t) {
  const geompoint l = findbeam_getleftend(beam);
  const geompoint r = findbeam_getrightend(beam);
  const int hl = findhead_getleftposn(head);
  const int hr = findhead_getrightposn(head);
  // The distance below is to the beam's endless line, so this column test keeps out heads lying
  // beyond its ends. Each must reach more than 40% of a spacing into the other's columns.
  if (!(r.p2 > hl + pct(40) && hr > l.p2 + pct(40))) return false;
  // t is half the beam's thickness, so the head's centre may lie up to 40% of a spacing outside
  // the beam's edge.
  return distancefromsegmentline(l, r, findhead_getrposn(head), (hl + hr) / 2) < t + pct(40);
}

bool headsluroverlap(int head, int slur) {
  const geompoint l = findslur_getleft(slur);
  const geompoint r = findslur_getright(slur);
  const int hl = findhead_getleftposn(head);
  const int hr = findhead_getrightposn(head);
  const int row = findhead_getrposn(head);
  // First case: a short slur lying wholly within the head's columns, with both ends near its row,
  // such as an arc found on the head's own outline.
  if (l.p2 >= hl - headpct(head, 20) && r.p2 <= hr + headpct(head, 20) && std::abs(l.p1 - row) <= headpct(head, 70) &&
      std::abs(r.p1 - row) <= headpct(head, 70))
    return true;
  // A slur longer than four spacings is never taken for part of a head, even where it runs through
  // one.
  if (r.p2 - l.p2 > headpct(head, 400)) return false;
  int count = 0;
  // Second case: counts the columns in which the slur passes within half a spacing of the head's
  // row. More than half the head's width must be covered; a head from 20 to 40 needs at least 11
  // columns.
  for (int c = l.p2; c < r.p2; ++c)
    if (c >= hl && c <= hr && std::abs(findslur_getrposn(slur, c) - row) <= headpct(head, 50)) ++count;
  return count > (hr - hl) / 2;
}

bool beamsoverlap(int a, int b) {
  if (a == b) return false;
  const geompoint al = findbeam_getleftend(a), ar = findbeam_getrightend(a);
  const geompoint bl = findbeam_getleftend(b), br = findbeam_getrightend(b);
  const int left = std::max(al.p2, bl.p2);
  const int right = std::min(ar.p2, br.p2);
  if (left > right) return false;
  // The mean of the four ends is where the local stave scale is looked up.
  const int mrow = (al.p1 + ar.p1 + bl.p1 + br.p1) / 4;
  const int mcol = (al.p2 + ar.p2 + bl.p2 + br.p2) / 4;
  // Half the summed thickness is the distance at which the two beams just touch. The cap of half a
  // spacing keeps thick beams apart when their centre rows differ by that much or more.
  const double v = std::min((roundwidth(findbeam_getthickness(a)) + roundwidth(findbeam_getthickness(b))) / 2.0,
                            static_cast<double>(findscal_forposnpercent(mrow, mcol, 50)));
  // Rows are compared at both ends of the shared columns, and closeness at one end suffices, so
  // beams that cross or converge there count as overlapping.
  return std::fabs(rowat(al, ar, left) - rowat(bl, br, left)) < v ||
         std::fabs(rowat(al, ar, right) - rowat(bl, br, right)) < v;
}

// ---- Overlaps by vertex type ----

void stemoverlaps(int stem) {
  const upright s = stemupright(stem);
  const geombox box = uprightbox(s);
  // Testing a pair from the lower index alone skips the stem itself and adds the edge once. The
  // head, beam and barline passes do the same for pairs of their own kind.
  forpoints(6, box.left, box.top, box.right, box.bottom, [&](int other) {
    if (other > stem && uprightsoverlap(s, stemupright(other))) addoverlap(1, stem, 1, other);
  });
  // Stem and barline pairs are handled here alone; barloverlaps looks at barlines only, so there
  // is no double edge.
  forpoints(8, box.left, box.top, box.right, box.bottom, [&](int barl) {
    if (uprightsoverlap(s, barlupright(barl))) addoverlap(1, stem, 6, barl);
  });
}

void headoverlaps(int head) {
  const int l = findhead_getleftposn(head);
  const int r = findhead_getrightposn(head);
  const int row = findhead_getrposn(head);
  forpoints(4, l - pct(180) - 1, row - pct(80) - 1, l + pct(180) + 1, row + pct(80) + 1, [&](int other) {
    if (other > head && headsoverlap(head, other)) addoverlap(2, head, 2, other);
  });
  // Reaches from ten spacings above the head down to its row, to catch tops of uprights that may
  // cross the row.
  const geombox box{l - pct(100), row - pct(1000), r + pct(100), row};
  // A head of a stemmed type is expected to touch its stem, which is a joint and not a conflict.
  // Barlines are tested for every head.
  if (!mocgcalc_headisofstemmedtype(head))
    forpoints(6, box.left, box.top, box.right, box.bottom, [&](int stem) {
      if (joint_isjoint(joints_hlinestemolap(row, l, r, stem))) addoverlap(2, head, 1, stem);
    });
  forpoints(8, box.left, box.top, box.right, box.bottom, [&](int barl) {
    if (joint_isjoint(joints_hlinebarlolap(row, l, r, barl))) addoverlap(2, head, 6, barl);
  });
}

void beamoverlaps(int beam) {
  const geompoint l = findbeam_getleftend(beam);
  const geompoint r = findbeam_getrightend(beam);
  const int top = std::min(l.p1, r.p1);
  const int bottom = std::max(l.p1, r.p1);
  // Beams are found by their left ends, so the box starts ten spacings to the left to include
  // beams that begin earlier and run into this one.
  forpoints(0, l.p2 - pct(1000), top - pct(400), r.p2, bottom + pct(400), [&](int other) {
    if (other > beam && beamsoverlap(beam, other)) addoverlap(3, beam, 3, other);
  });
  const int t = roundwidth(findbeam_getthickness(beam)) / 2;
  // Heads too are found by their left ends, hence the wide margin on the left and the narrow one
  // on the right. Rows allow for half the beam's thickness on either side.
  forpoints(4, l.p2 - pct(250) - 1, top - pct(80) - t - 1, r.p2 + pct(50) + 1, bottom + pct(80) + t + 1,
            [&](int head) {
              if (headbeamoverlap(head, beam, t)) addoverlap(3, beam, 2, head);
            });
}

void sluroverlaps(int slur) {
  const geompoint l = findslur_getleft(slur);
  const geompoint r = findslur_getright(slur);
  forpoints(4, l.p2 - pct(250) - 1, std::min(l.p1, r.p1) - pct(200), r.p2 + pct(50) + 1,
            std::max(l.p1, r.p1) + pct(200), [&](int head) {
              if (headsluroverlap(head, slur)) addoverlap(5, slur, 2, head);
            });
}

void barloverlaps(int barl) {
  const upright b = barlupright(barl);
  const geombox box = uprightbox(b);
  forpoints(8, box.left, box.top, box.right, box.bottom, [&](int other) {
    if (other > barl && uprightsoverlap(b, barlupright(other))) addoverlap(6, barl, 6, other);
  });
}

void lnhoverlapvisitor(mocvertex* v, void*) {
  switch (v->type) {
    case 1: stemoverlaps(v->index); break;
    case 2: headoverlaps(v->index); break;
    case 3: beamoverlaps(v->index); break;
    case 5: sluroverlaps(v->index); break;
    case 6: barloverlaps(v->index); break;
    // Ledger lines (7) have no overlap pass, and words (29 and 30) get theirs from wordoverlaps.
    default: break;
  }
}

void wordoverlaps(int wordtype, int word, const geombox& w) {
  forpoints(4, w.left - pct(250), w.top - pct(100), w.right, w.bottom + pct(100), [&](int head) {
    const int overlap = std::min(findhead_getrightposn(head) - w.left, w.right - findhead_getleftposn(head));
    const int row = findhead_getrposn(head);
    // Heads that merely touch the word's edge are let through: more than one spacing of columns
    // must be shared and the head's row must lie inside the box, whose bottom row is exclusive.
    if (overlap > pct(100) && row >= w.top && row <= w.bottom - 1) addoverlap(wordtype, word, 2, head);
  });
  forpoints(10, w.left - pct(300), w.top - pct(200), w.right, w.bottom + pct(200), [&](int slur) {
    const geompoint l = findslur_getleft(slur);
    const geompoint r = findslur_getright(slur);
    auto inside = [&](geompoint p) { return p.p2 >= w.left && p.p2 <= w.right && p.p1 >= w.top && p.p1 <= w.bottom; };
    // Both ends must be inside, so a long slur that only passes through or ends in a word does not
    // conflict with it.
    if (inside(l) && inside(r)) addoverlap(wordtype, word, 5, slur);
  });
}

// Calls f(type, word index, box) for every lyric word, then every stave-text word.
template <typename F>
void forwords(F f) {
  for (int line = 0; line < findtext_noflyriclines(); ++line)
    for (int w = 0; w < findtext_lyriclinenwords(line); ++w) {
      const int index = findtext_wordindex(line, w);
      f(30, index, findtext_lyricwordbbox(index));
    }
  for (int line = 0; line < findtext_nofstavetextlines(); ++line)
    for (int w = 0; w < findtext_stavetextlinenwords(line); ++w) {
      const int index = findtext_wordindex(line, w);
      f(29, index, findtext_stavetextwordbbox(index));
    }
}

template <typename F>
void forallpoints(int pointtype, F f) {
  // The search treats right and bottom as exclusive, so the page's width and height take in its
  // last column and row.
  forpoints(pointtype, 0, 0, onebpp_getwidth(), onebpp_getheight(), f);
}

}  // namespace

// Adds vertices for lyric and stave-text words, but the result counts the stave-text lines alone.
int makemocg_addtextinterps() {
  for (int line = 0; line < findtext_noflyriclines(); ++line) {
    for (int w = 0; w < findtext_lyriclinenwords(line); ++w) mocgraph_addvertex(30, findtext_wordindex(line, w));
    environ_mtask();
  }
  for (int line = 0; line < findtext_nofstavetextlines(); ++line) {
    for (int w = 0; w < findtext_stavetextlinenwords(line); ++w) mocgraph_addvertex(29, findtext_wordindex(line, w));
    environ_mtask();
  }
  return findtext_nofstavetextlines();
}

// Null joints are dropped here, so callers can pass on any test result. An overlap also has a
// direction other than 0 and gets through.
void makemocg_addedgeifjointexists(int type1, int index1, int type2, int index2, const joint& j) {
  if (joint_isjoint(j)) mocgraph_addedge(type1, index1, j.dir1, type2, index2, j.dir2, j.weight);
}

void makemocg_addlnhinterps() {
  // One point type per kind of object, the left or top end, so each object gets one vertex. All
  // vertices are entered before the first edge, since edges join objects of different kinds.
  for (int pointtype : {4, 0, 2, 6, 8, 10}) {
    const int type = graphtypeofpoint(pointtype);
    forallpoints(pointtype, [&](int i) { mocgraph_addvertex(type, i); });
  }
  environ_mtask();
  // A page with too many objects keeps its vertices but gets no joints or overlaps from this
  // method; the vertices already present, words included, count towards the limit.
  if (mocgraph_nofvertices() > makemocg_maxvertices) return;

  forallpoints(4, [](int head) {
    const int l = findhead_getleftposn(head);
    const int r = findhead_getrightposn(head);
    const int row = findhead_getrposn(head);
    // Stems are looked up by top and by bottom, because a long stem may have just one end within
    // the box around the head.
    for (int end : {6, 7})
      forpoints(end, l - pct(50) - 1, row - pct(1000) - 1, r + pct(50) + 1, row + pct(1000) + 1,
                [&](int stem) { makemocg_addedgeifjointexists(2, head, 1, stem, joints_headstem(head, stem)); });
  });
  environ_mtask();
  forallpoints(0, [](int beam) {
    const geompoint l = findbeam_getleftend(beam);
    const geompoint r = findbeam_getrightend(beam);
    for (int end : {6, 7})
      forpoints(end, l.p2 - pct(50) - 1, std::min(l.p1, r.p1) - pct(500) - 1, r.p2 + pct(50) + 1,
                std::max(l.p1, r.p1) + pct(500) + 1,
                [&](int stem) { makemocg_addedgeifjointexists(3, beam, 1, stem, joints_beamstem(beam, stem)); });
  });
  environ_mtask();
  forallpoints(2, [](int lline) {
    const int stave = findledg_getllinevertposn(lline).stave;
    auto sp = [&](int p) { return findscal_forstavepercent(stave, p); };
    const int row = findledg_getrposn(lline);
    // A head usually sticks out to the left of its ledger line, so the box starts a quarter
    // spacing early to include the head's left end.
    const int l = findledg_getleftposn(lline) - sp(25);
    const int r = findledg_getrightposn(lline);
    forpoints(2, l, row - sp(125), r, row + sp(125), [&](int other) {
      makemocg_addedgeifjointexists(7, lline, 7, other, joints_llinelline(lline, other));
    });
    forpoints(4, l, row - sp(125), r, row + sp(125),
              [&](int head) { makemocg_addedgeifjointexists(7, lline, 2, head, joints_llinehead(lline, head)); });
  });
  environ_mtask();
  // Visits every vertex now in the graph and dispatches on its type.
  mocgraph_visitvertices(lnhoverlapvisitor, nullptr);
  environ_mtask();
  forwords([](int type, int word, const geombox& box) { wordoverlaps(type, word, box); });
  environ_mtask();
}

void makemocg_tidyup() {}

// ---- Fixed-size symbols ----

namespace {

// Owns the array that fxdszsym_makelist allocates and frees it at the end of the scope. It is a
// snapshot: symbols stored later do not appear in it.
struct symbollist {
  int* items = nullptr;
  int n = 0;
  explicit symbollist(fxdszsym_predicate p) { n = fxdszsym_makelist(p, &items); }
  ~symbollist() { heapmem_free(&items); }
  // A copy would free the same array twice.
  symbollist(const symbollist&) = delete;
  symbollist& operator=(const symbollist&) = delete;
  const int* begin() const { return items; }
  const int* end() const { return items + n; }
};

struct symbolbox {
  int type;
  int left, top, right, bottom;
  int row() const { return (top + bottom) / 2; }
  int col() const { return (left + right) / 2; }
};

symbolbox boxof(int symbol) {
  int b[4];
  fxdszsym_getboxofsymbol(symbol, b);
  return symbolbox{fxdszsym_gettypeofsymbol(symbol), b[0], b[1], b[2], b[3]};
}

void dotjoints() {
  symbollist dots(fxdszsym_isaugdot);
  symbollist rests(fxdszsym_isarest);
  for (int dot : dots) {
    const symbolbox d = boxof(dot);
    auto at = [&](int p) { return findscal_forposnpercent(d.row(), d.col(), p); };
    // Point type 5 is a head's right end, the side that faces a dot; the box covers the four
    // spacings to the left of the dot's centre.
    forpoints(5, d.col() - at(400), d.row() - at(100), d.col(), d.row() + at(100),
              [&](int head) { makemocg_addedgeifjointexists(d.type, dot, 2, head, joints_augdothead(dot, head)); });
    // Rests are not in the point index, so each dot is tried against every rest and the joint test
    // does all the selecting.
    for (int rest : rests)
      makemocg_addedgeifjointexists(d.type, dot, fxdszsym_gettypeofsymbol(rest), rest, joints_augdotrest(dot, rest));
  }
}

void expressionjoints() {
  symbollist exprs(fxdszsym_isexpression);
  for (int e : exprs) {
    const symbolbox x = boxof(e);
    auto at = [&](int p) { return findscal_forposnpercent(x.row(), x.col(), p); };
    const int l = x.col() - at(200), t = x.row() - at(600), r = x.col() + at(200), b = x.row() + at(600);
    forpoints(4, l, t, r, b,
              [&](int head) { makemocg_addedgeifjointexists(x.type, e, 2, head, joints_exprhead(e, head)); });
    for (int end : {6, 7})
      forpoints(end, l, t, r, b,
                [&](int stem) { makemocg_addedgeifjointexists(x.type, e, 1, stem, joints_exprstem(e, stem)); });
  }
}

void accidentaljoints() {
  symbollist accids(fxdszsym_isaccidental);
  for (int a : accids) {
    const symbolbox x = boxof(a);
    auto at = [&](int p) { return findscal_forposnpercent(x.row(), x.col(), p); };
    // Mirrors the dot search: the left ends of heads, up to four spacings to the right of the
    // accidental's centre and within about one spacing of its row.
    forpoints(4, x.col(), x.row() - at(100), x.col() + at(400), x.row() + at(100),
              [&](int head) { makemocg_addedgeifjointexists(x.type, a, 2, head, joints_accidhead(a, head)); });
  }
}

void repeatdotjoints() {
  symbollist dots(fxdszsym_isrepeatdot);
  for (int k = 0; k < dots.n; ++k) {
    const int dot = dots.items[k];
    const symbolbox x = boxof(dot);
    // Looking back at earlier dots only gives each pair one test.
    for (int j = 0; j < k; ++j)
      makemocg_addedgeifjointexists(x.type, dot, x.type, dots.items[j], joints_repdotrepdot(dot, dots.items[j]));
    auto at = [&](int p) { return findscal_forposnpercent(x.row(), x.col(), p); };
    // Barlines are found by their tops, which must lie above the dot's row, so the box ends at
    // that row.
    forpoints(8, x.col() - at(200), x.row() - at(400), x.col() + at(200), x.row(),
              [&](int barl) { makemocg_addedgeifjointexists(x.type, dot, 6, barl, joints_repdotbarl(dot, barl)); });
  }
}

void flagjoints() {
  symbollist flags(fxdszsym_isanoteflag);
  for (int f : flags) {
    const symbolbox x = boxof(f);
    const bool down = mocgcalc_typeisdownflag(x.type);
    // A down flag is matched at its box's top edge with stem tops, any other flag at its bottom
    // edge with stem bottoms. Columns are measured from the flag's left edge, where the stem is
    // expected.
    const int row = down ? x.top : x.bottom;
    forpoints(down ? 6 : 7, x.left - pct(100), row - pct(200), x.left + pct(100), row + pct(200),
              [&](int stem) { makemocg_addedgeifjointexists(x.type, f, 1, stem, joints_flagstem(f, stem)); });
  }
}

void longrestoverlaps() {
  symbollist rests(fxdszsym_isalongrest);
  for (int rest : rests) {
    const symbolbox x = boxof(rest);
    // Widened by 60% of a spacing on each side, so that an upright standing just beside the rest
    // is caught as well.
    const int l = x.left - pct(60);
    const int r = x.right + pct(60);
    const int row = x.row();
    forpoints(6, l - pct(100), row - pct(1000), r + pct(100), row, [&](int stem) {
      if (joint_isjoint(joints_hlinestemolap(row, l, r, stem))) addoverlap(x.type, rest, 1, stem);
    });
    forpoints(8, l - pct(100), row - pct(1000), r + pct(100), row, [&](int barl) {
      if (joint_isjoint(joints_hlinebarlolap(row, l, r, barl))) addoverlap(x.type, rest, 6, barl);
    });
  }
}

void textlikeoverlaps() {
  symbollist symbols(fxdszsym_isconfusablewithtext);
  forwords([&](int wordtype, int word, const geombox& w) {
    for (int s : symbols) {
      const symbolbox x = boxof(s);
      // Only boxes that really intersect go on, which makes both extents below positive.
      if (!(x.left < w.right && w.left < x.right && x.top < w.bottom && w.top < x.bottom)) continue;
      // Extents of the shared area. When one box lies wholly inside the other they are at least
      // its width and height, so such a pair passes the test below.
      const long long t = std::min(w.right - x.left, x.right - w.left);
      const long long u = std::min(w.bottom - x.top, x.bottom - w.top);
      const long long a1 = static_cast<long long>(w.right - w.left) * (w.bottom - w.top);
      const long long a2 = static_cast<long long>(x.right - x.left) * (x.bottom - x.top);
      // Overlap when the shared area exceeds three quarters of the smaller box or a quarter of the
      // larger. A 100 x 20 word and a 20 x 20 symbol that share 16 full columns give 320, above
      // 400 * 3 / 4 = 300.
      if (t * u > std::min(a1, a2) * 3 / 4 || t * u > std::max(a1, a2) / 4) addoverlap(wordtype, word, x.type, s);
    }
  });
}

}  // namespace

// Adds edges only. It has to run before makemocg_dokeysignatures, which asks whether an accidental
// is joined to a head and copies the overlaps found here.
void makemocg_addfssedges() {
  dotjoints();
  environ_mtask();
  expressionjoints();
  environ_mtask();
  accidentaljoints();
  environ_mtask();
  repeatdotjoints();
  environ_mtask();
  flagjoints();
  environ_mtask();
  longrestoverlaps();
  environ_mtask();
  textlikeoverlaps();
  environ_mtask();
}

// ---- Key signatures ----

namespace {

constexpr int maxkeysigmembers = 7;

// The merger's record of one candidate accidental.
struct ksigcandidate {
  int symbol;
  findstav_pitchplace place;
};

ksigcandidate* candidateof(const mergecluster* c) { return static_cast<ksigcandidate*>(c->info); }

grangeposn ksigposn(mergecluster* c) {
  const symbolbox b = boxof(candidateof(c)->symbol);
  return grangeposn{b.col(), b.row()};
}

geombox ksigsearchbox(mergecluster* c) {
  const symbolbox b = boxof(candidateof(c->last)->symbol);
  // Measured from the last member, so a chain grows rightward from its end; rows allow five
  // spacings either way because successive accidentals jump up and down.
  return geombox{b.left + pct(20), b.top - pct(500), b.right + pct(200), b.bottom + pct(500)};
}

// Gives 0 when nbr can follow the cluster's last member and 2 when it cannot; there are no grades
// between.
int ksigmergescore(mergecluster* cluster, mergecluster* nbr) {
  const ksigcandidate* l = candidateof(cluster->last);
  const ksigcandidate* n = candidateof(nbr);
  const symbolbox lb = boxof(l->symbol);
  const symbolbox nb = boxof(n->symbol);
  if (nb.col() < lb.col()) return 2;
  // Negative when the boxes overlap in columns, which is allowed up to 35% of a spacing plus two
  // pixels.
  const int gap = nb.left - lb.right;
  if (gap < -(pct(35) + 2) || gap > pct(100)) return 2;
  if (l->place.stave != n->place.stave || lb.type != nb.type) return 2;
  // Key signature accidentals follow a fixed zigzag. For type 90 the pitch changes by +3 or -4, so
  // 0, 3, -1, 2 is a valid run; for the other type the signs are reversed.
  const int step = n->place.pitch - l->place.pitch;
  if (lb.type == 90) return step == 3 || step == -4 ? 0 : 2;
  return step == -3 || step == 4 ? 0 : 2;
}

// Nothing to combine: the score and the search box read the last member's own record.
void ksigmergeinfo(mergecluster*, mergecluster*) {}

// Gives the key signature every overlap edge of the member.
void takeoverlaps(int keysig, int member) {
  const int ktype = fxdszsym_gettypeofsymbol(keysig);
  const mocvertex* v = mocgraph_vertexfrommoi(fxdszsym_gettypeofsymbol(member), member);
  for (int i = 0; i < v->nofedges; ++i) {
    // Joints are left behind, since they describe the single accidental. What conflicted with a
    // member must also conflict with the signature that contains it.
    if (v->edges[i].jointdir != -1) continue;
    const mocvertex* n = &mocvertices[v->edges[i].nbr];
    addoverlap(ktype, keysig, n->type, n->index);
  }
}

void deletemember(int member) { mocgraph_deletevertex(fxdszsym_gettypeofsymbol(member), member, true); }

bool joinedtoahead(int symbol) {
  return mocgraph_closestmatchingnbr(fxdszsym_gettypeofsymbol(symbol), symbol, 2, mocgraph_anydirection) >= 0;
}

}  // namespace

// Stores one key signature symbol covering the k members, enters its vertex and returns its index.
// The members stay untouched; removing them is up to clustertokeysigs.
int makekeysig(const int* members, int k) {
  KT_INSIST(k >= 1);
  symbolbox u = boxof(members[0]);
  double costsum = 0;
  for (int i = 0; i < k; ++i) {
    const symbolbox b = boxof(members[i]);
    u.left = std::min(u.left, b.left);
    u.top = std::min(u.top, b.top);
    u.right = std::max(u.right, b.right);
    u.bottom = std::max(u.bottom, b.bottom);
    costsum += fxdszsym_getcomparablecost(members[i]);
  }
  const bool sharps = u.type == 90;
  double factor = 1;
  // Two members: the factor is 0.7 at the expected distance and grows with the deviation. With a
  // spacing of 20, sharps expect 24 pixels; a distance of 30 gives 0.7 + 0.3 * 6 / 24 = 0.775.
  if (k == 2) {
    const double g = boxof(members[1]).col() - boxof(members[0]).col();
    // Holds because ksigmergescore refuses a neighbour whose centre lies to the left of the last
    // member's.
    KT_INSIST(g >= 0);
    const double e = pct(sharps ? 120 : 100);
    factor = 0.7 + 0.3 * std::fabs(g - e) / e;
  } else if (k > 2) {
    const double meangap = static_cast<double>(boxof(members[k - 1]).col() - boxof(members[0]).col()) / (k - 1);
    double spread = 0;
    for (int i = 1; i < k; ++i) spread += std::fabs((boxof(members[i]).col() - boxof(members[i - 1]).col()) - meangap);
    // More members lower the cost and uneven distances raise it. Centres at 0, 18 and 42 with a
    // spacing of 20 have a mean gap of 21 and a spread of 6, so the factor is 0.577 + 6 / 40 =
    // 0.727.
    factor = 1 / std::sqrt(static_cast<double>(k)) + spread / ((k - 1) * static_cast<double>(pct(100)));
  }
  const int cost = static_cast<int>(costsum / k * factor);
  // The type carries the number of accidentals: three sharps give 503, two flats 512.
  const int type = (sharps ? 500 : 510) + k;
  const int ks = fxdszsym_storeclassification(u.left, u.top, u.right, u.bottom, type, cost,
                                              fxdszsym_getfocusposnofaccidental(members[0]));
  mocgraph_addvertex(type, ks);
  return ks;
}

// Turns one chain of accidentals into key signatures. When the last member is joined to a head it
// may belong to that note instead, so both readings are entered as rival vertices for a later
// choice.
void clustertokeysigs(const int* members, int count) {
  KT_INSIST(count >= 1);
  // Members past the seventh keep their own vertices as plain accidentals.
  const int n = std::min(count, maxkeysigmembers);
  const int m = members[n - 1];
  if (!joinedtoahead(m)) {
    const int ks = makekeysig(members, n);
    for (int i = 0; i < n; ++i) {
      // Overlaps must be copied before the member's vertex is deleted, because they are read from
      // that vertex.
      takeoverlaps(ks, members[i]);
      deletemember(members[i]);
    }
    return;
  }
  const int a = makekeysig(members, n);
  const int atype = fxdszsym_gettypeofsymbol(a);
  if (n > 1) {
    // The rival signature without the last member. For three sharps, 503 stands against 502 plus a
    // single sharp; a chain of one has no shorter signature, leaving the accidental itself as the
    // only rival.
    const int b = makekeysig(members, n - 1);
    addoverlap(atype, a, fxdszsym_gettypeofsymbol(b), b);
    for (int i = 0; i < n - 1; ++i) {
      takeoverlaps(a, members[i]);
      takeoverlaps(b, members[i]);
      deletemember(members[i]);
    }
  }
  // The last accidental keeps its vertex and its joint to the head, but cannot be chosen together
  // with the signature that includes it.
  addoverlap(atype, a, fxdszsym_gettypeofsymbol(m), m);
}

void makemocg_dokeysignatures() {
  symbollist accids(fxdszsym_isaccidental);
  std::vector<ksigcandidate> candidates;
  for (int a : accids) {
    const int type = fxdszsym_gettypeofsymbol(a);
    if (type != 90 && type != 91) continue;
    const findstav_pitchplace p = mocgcalc_noteposnofkeysigaccid(a);
    // Accidentals further than five pitch steps from position 0 are not considered as members.
    if (p.pitch >= -5 && p.pitch <= 5) candidates.push_back(ksigcandidate{a, p});
  }
  std::vector<std::vector<int>> found;
  if (!candidates.empty()) {
    merger_init();
    // The clusters keep addresses of vector elements, so the vector must be complete by now; a
    // later push_back could move them.
    for (ksigcandidate& c : candidates) merger_addcluster(&c);
    merger_merge(ksigmergescore, ksigmergeinfo, ksigposn, ksigsearchbox, nullptr, 32, 32, 1);
    // The visitor is a plain function without captures, so it reaches the result list through this
    // static pointer.
    static std::vector<std::vector<int>>* sink;
    sink = &found;
    merger_visitclusters([](mergecluster* c) {
      std::vector<int> members;
      // The chain is followed from its head along next; makekeysig relies on its members running
      // from left to right.
      for (mergecluster* m = c; m != nullptr; m = m->next) members.push_back(candidateof(m)->symbol);
      sink->push_back(members);
    });
    merger_tidyup();
  }
  // Works on copied symbol indices, so no cluster record is needed once the merger has been tidied
  // up.
  for (const std::vector<int>& members : found) clustertokeysigs(members.data(), static_cast<int>(members.size()));
  environ_mtask();

  // Listed only now, so that the key signatures just stored are included.
  symbollist keysigs(fxdszsym_iskeysig);
  symbollist clefs(fxdszsym_isclef);
  for (int k : keysigs)
    for (int c : clefs)
      makemocg_addedgeifjointexists(fxdszsym_gettypeofsymbol(k), k, fxdszsym_gettypeofsymbol(c), c,
                                    joints_ksigclef(k, c));
}
