// Ambiguity resolution over the hypothesis graph.
#include "ambigres.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "bitstrea.h"
#include "environ.h"
#include "findbarl.h"
#include "findbeam.h"
#include "findhead.h"
#include "findledg.h"
#include "findskew.h"
#include "findslur.h"
#include "findstem.h"
#include "findtext.h"
#include "fssatoms.h"
#include "fxdszsym.h"
#include "heapmem.h"
#include "joints.h"
#include "lnheadpt.h"
#include "makemocg.h"
#include "mocgcalc.h"
#include "pixerase.h"
#include "stavequery.h"

// False until ambigres_fixtwovoiceclumps has split the stems shared by two voices. While it is
// false, the conflict search spares heads and stems that such a stem would explain; afterwards the
// same finds count as conflicts.
bool twovoicesplittingdone = false;

namespace {

bool needsdeletionaltered = false;

// A loser of an overlap or a conflict: a vertex (kind 0) or the joint between a head and a stem
// (kind 1).
struct losingvtxedge {
  std::uint8_t kind;
  mocvertex* first;
  mocvertex* second;
  // Distance in log-odds between loser and winner. 0 is a tie; larger values are settled first.
  double certainty;
};
constexpr int losinggrowth = 1000;
losingvtxedge* losingvtxedges = nullptr;
int noflosingvtxedges = 0;
int noflosingvtxedgestheresroomfor = 0;

// Head-stem pairs of the erase-copy step.
struct headstempair {
  mocvertex* stem;
  mocvertex* head;
};
// Allocated with one slot per stem counted by countstems. The entries point into the vertex array,
// so no vertex may be added while they are in use.
headstempair* headstempairs = nullptr;
int nofheadstempairs = 0;
int nofstemsforcopyeraseoflnh = 0;

bool isfsstype(int type) { return fxdszsym_typeisfss(type); }
int pct(int p) { return findscal_percent(p); }

int headrow(int head) { return findhead_getrposn(head); }
int headposn(int head) {
  int row, stave, posn;
  findhead_getvertposn(head, &row, &stave, &posn);
  return posn;
}
int headstave(int head) {
  int row, stave, posn;
  findhead_getvertposn(head, &row, &stave, &posn);
  return stave;
}
int headcentrecol(int head) { return (findhead_getleftposn(head) + findhead_getrightposn(head)) / 2; }
// In a geompoint p1 is the row, growing downwards, and p2 the column.
int stemmiddlecol(int stem) { return (findstem_gettop(stem).p2 + findstem_getbottom(stem).p2) / 2; }

// Row of a beam at a column, interpolated along it with rounded division.
int beamrowat(int beam, int col) {
  const geompoint l = findbeam_getleftend(beam);
  const geompoint r = findbeam_getrightend(beam);
  if (r.p2 == l.p2) return l.p1;
  const long long num = static_cast<long long>(r.p1 - l.p1) * (col - l.p2);
  const long long den = r.p2 - l.p2;
  // Half the divisor is added with the quotient's sign, so halves round away from the left end's
  // row: ends (10, 0) and (13, 4) at column 2 give (6 + 2) / 4 = 2, row 12. A column beyond the
  // ends extrapolates the line.
  const long long q = (num >= 0) == (den >= 0) ? (num + den / 2) / den : (num - den / 2) / den;
  return l.p1 + static_cast<int>(q);
}

mocvertex* nbr(const mocvertex* v, int i) { return &mocvertices[v->edges[i].nbr]; }

// Appends e to a list of fixed capacity filled from the page; a full list keeps the strongest
// joints: e replaces the entry of the largest weight when its own weight is smaller.
template <typename T>
void keepstrongest(T* list, int* n, int capacity, const T& e) {
  if (*n < capacity) {
    list[(*n)++] = e;
    return;
  }
  T* weakest = std::max_element(list, list + *n, [](const T& a, const T& b) { return a.weight < b.weight; });
  if (e.weight < weakest->weight) *weakest = e;
}
int reversedir(const mocvertex* v, int i) { return mocgraph_getreverseedgejointdirection(v, i); }

}  // namespace

// ---- Probabilities ----

int ambigres_compcostfrommoi(int type, int index) {
  switch (type) {
    case 1: return findstem_getcomparablecost(index);
    case 2: return findhead_getcomparablecost(index);
    case 3: return findbeam_getcomparablecost(index);
    case 5: return findslur_getcomparablecost(index);
    case 6: return findbarl_getcomparablecost(index);
    case 7: return findledg_getcomparablecost(index);
    case 29: return findtext_stavetextwordcost(index);
    case 30: return findtext_lyricwordcost(index);
    default: KT_INSIST(isfsstype(type)); return fxdszsym_getcomparablecost(index);
  }
}

double weightfromsize(int width, int height) {
  const double s = pct(100);
  // The result is an exponent that callers pass to exp. A box of pct(100) by pct(100) gives 4, and
  // sixteen times that area gives 8.
  return 4 * std::pow((width / s) * (height / s), 0.25);
}

double weightfrommoi(int type, int index) {
  const double s = pct(100);
  switch (type) {
    case 1: return std::exp(2.5);
    case 2: return std::exp(4.5);
    case 3: return std::exp(3 * std::pow((findbeam_getrightend(index).p2 - findbeam_getleftend(index).p2) / s, 0.25));
    case 5:
      return std::exp(3 * std::pow(std::abs(findslur_getright(index).p2 - findslur_getleft(index).p2) / s, 0.25));
    case 6: return std::exp(findbarl_ismultistave(index) ? 5 : 2.5);
    case 7: return std::exp(2.5);
    case 29: {
      const geombox b = findtext_stavetextwordbbox(index);
      return std::exp(weightfromsize(b.right - b.left, b.bottom - b.top));
    }
    case 30: {
      const geombox b = findtext_lyricwordbbox(index);
      return std::exp(weightfromsize(b.right - b.left, b.bottom - b.top));
    }
    default: {
      KT_INSIST(isfsstype(type));
      int box[4];
      fxdszsym_getboxofsymbol(index, box);
      return std::exp(weightfromsize(box[2] - box[0], box[3] - box[1]));
    }
  }
}

// Cost 1024 is the even point: weight / (weight + weight) = 0.5 whatever the weight. With weight
// exp(2.5), about 12.2, cost 0 gives 12.2 / 13.2 = 0.92 and cost 2048 gives 12.2 / (148.4 + 12.2)
// = 0.08.
double ptruefromcostweight(int cost, double weight) { return weight / (std::pow(weight, cost / 1024.0) + weight); }

double ambigres_ptruefrombbox(int cost, int left, int top, int right, int bottom) {
  return ptruefromcostweight(cost, std::exp(weightfromsize(right - left, bottom - top)));
}

// p is the object's own probability, q the neighbour's and x the joint's weight over 1024. At x =
// 1 the neighbour changes nothing; as x nears 0 the result nears q + p * (1 - q). With p = 0.5, q
// = 0.8 and x = 0.25 it is 0.5 * (0.8 / 0.625 + 0.2) = 0.74.
double contextualprob(double p, double q, double x) { return p * (q / (p + x - x * p) + 1 - q); }

double contextualprobusingweight(int w, double p, double q) { return contextualprob(p, q, w / 1024.0); }

double twicecontextualprob(double p, double q1, double x1, double q2, double x2) {
  return p * (q1 * q2 / (p + x1 * x2 * (1 - p)) + q1 * (1 - q2) / (p + x1 * (1 - p)) +
              (1 - q1) * q2 / (p + x2 * (1 - p)) + (1 - q1) * (1 - q2));
}

double twicecontextualprobusingweights(int w1, int w2, double p, double q1, double q2) {
  return twicecontextualprob(p, q1, w1 / 1024.0, q2, w2 / 1024.0);
}

// Rests on the object's own cost and size. The contextual rules use it for the neighbours as well,
// which keeps them from recursing through the graph.
double priorofvertex(const mocvertex* v) {
  return ptruefromcostweight(ambigres_compcostfrommoi(v->type, v->index), weightfrommoi(v->type, v->index));
}

namespace {

typedef bool (*kindtest)(int type, int index);

bool kindishead(int type, int) { return type == 2; }
bool kindisstem(int type, int) { return type == 1; }
bool kindisbarline(int type, int) { return type == 6; }
bool kindisrepeatdot(int type, int) { return type == 140; }
bool kindisclef(int type, int) { return mocgcalc_typeisclef(type); }
bool kindisbeamorflag(int type, int) { return type == 3 || mocgcalc_typeisflag(type); }
bool stemhasendfreeofheads(const mocvertex* stemv);
bool kindisfreestem(int type, int index) {
  return type == 1 && stemhasendfreeofheads(mocgraph_vertexfrommoi(type, index));
}

// The best single neighbour of the kind counts, not the sum. Starting from p means that the result
// never falls below it.
double onenbrtest(const mocvertex* v, double p, kindtest kind) {
  double best = p;
  for (int i = 0; i < v->nofedges; ++i) {
    if (v->edges[i].weight <= 0) continue;
    const mocvertex* n = nbr(v, i);
    if (!kind(n->type, n->index)) continue;
    best = std::max(best, contextualprobusingweight(v->edges[i].weight, p, priorofvertex(n)));
  }
  return best;
}

double twonbrtest(const mocvertex* v, double p, kindtest kinda, kindtest kindb) {
  // The best neighbour of either kind is chosen by its single gain. A kind that is absent keeps q
  // = 0, which drops its term out of the combined formula.
  double qa = 0, qb = 0, besta = -1, bestb = -1;
  int wa = 1024, wb = 1024;
  for (int i = 0; i < v->nofedges; ++i) {
    const int w = v->edges[i].weight;
    if (w <= 0) continue;
    const mocvertex* n = nbr(v, i);
    const double q = priorofvertex(n);
    const double c = contextualprobusingweight(w, p, q);
    if (kinda(n->type, n->index) && c > besta) besta = c, qa = q, wa = w;
    if (kindb(n->type, n->index) && c > bestb) bestb = c, qb = q, wb = w;
  }
  return twicecontextualprobusingweights(wa, wb, p, qa, qb);
}

// Asks whether the stem runs on past its topmost or lowest head by at least
// findscal_forstavepercent(stave, 100). With that at 20, a stem top at row 100 and a topmost head
// at row 150, 50 >= 20 makes it free. A stem without heads is not free.
bool stemhasendfreeofheads(const mocvertex* stemv) {
  int minrow = 0, maxrow = 0, stave = -1;
  bool any = false;
  for (int i = 0; i < stemv->nofedges; ++i) {
    const mocvertex* n = nbr(stemv, i);
    if (n->type != 2) continue;
    const int row = headrow(n->index);
    minrow = any ? std::min(minrow, row) : row;
    maxrow = any ? std::max(maxrow, row) : row;
    stave = headstave(n->index);
    any = true;
  }
  if (!any) return false;
  const int s = findscal_forstavepercent(stave, 100);
  return minrow - findstem_gettop(stemv->index).p1 >= s || findstem_getbottom(stemv->index).p1 - maxrow >= s;
}

// Joint direction 4 is the beam's left end and 6 its right. A full beam gains when both ends have
// an open stem and the joints have the same direction on their stems (both 1 or both 3) or the
// beam is longer than pct(240). A half beam gains from an open stem at one end, provided that no
// stem is joined at the other.
double beamrule(const mocvertex* v, double p) {
  int wr = 0, wl = 0, dr = 0, dl = 0;
  double qr = 0, ql = 0;
  bool remr = false, reml = false, anyr = false, anyl = false;
  for (int i = 0; i < v->nofedges; ++i) {
    const mocvertex* n = nbr(v, i);
    if (n->type != 1) continue;
    const int dir = v->edges[i].jointdir;
    if (dir == 6) anyr = true;
    if (dir == 4) anyl = true;
    if (v->edges[i].weight <= 0 || !stemhasendfreeofheads(n)) continue;
    if (dir == 6) wr = v->edges[i].weight, qr = priorofvertex(n), dr = reversedir(v, i), remr = true;
    if (dir == 4) wl = v->edges[i].weight, ql = priorofvertex(n), dl = reversedir(v, i), reml = true;
  }
  if (!findbeam_ishalf(v->index)) {
    if (remr && reml) {
      const int length = findbeam_getrightend(v->index).p2 - findbeam_getleftend(v->index).p2;
      if (((dr == 1 && dl == 1) || (dr == 3 && dl == 3)) || length > pct(240))
        return twicecontextualprobusingweights(wr, wl, p, qr, ql);
    }
    return p;
  }
  if (remr && !anyl) return contextualprobusingweight(wr, p, qr);
  if (reml && !anyr) return contextualprobusingweight(wl, p, ql);
  return p;
}

double clefrule(int clef, double p) {
  int box[4];
  fxdszsym_getboxofsymbol(clef, box);
  const int stave = findstav_neareststave((box[1] + box[3]) / 2, (box[0] + box[2]) / 2);
  // Measures how far the clef's left edge lies from its expected place near the stave's left end.
  // At that place d = 0.2 and f = 0.04, which lifts p = 0.5 to 0.5 / (0.02 + 0.5) = 0.96. From a
  // distance of 400 percent on, f reaches 1 and p stays as it is.
  const double d = std::abs(box[0] - (findstav_leftposn(stave) + findscal_forstavepercent(stave, 100))) /
                       static_cast<double>(findscal_forstavepercent(stave, 500)) +
                   0.2;
  const double f = d * d;
  return f < 1 ? p / (f * (1 - p) + p) : p;
}

double keysigrule(const mocvertex* v, double p) {
  double x = onenbrtest(v, p, kindisclef);
  int box[4];
  fxdszsym_getboxofsymbol(v->index, box);
  const int stave = findstav_neareststave((box[1] + box[3]) / 2, (box[0] + box[2]) / 2);
  int* heads = nullptr;
  const int n = lnheadpt_search(5, box[0] - pct(1000), box[1] - pct(1000), box[0], box[3] + pct(1000), &heads);
  int r = -1;
  for (int i = 0; i < n; ++i)
    if (headstave(heads[i]) == stave) r = std::max(r, findhead_getrightposn(heads[i]));
  heapmem_free(&heads);
  if (r >= 0) {
    int* barls = nullptr;
    const int nb = lnheadpt_search(8, r, box[1] - pct(1000), box[0], box[3] + pct(1000), &barls);
    heapmem_free(&barls);
    // Heads to the left on the same stave, with nothing found by search 8 in between, make a key
    // signature unlikely: x = 0.5 becomes (0.9 / 5.5 + 0.1) * 0.5 = 0.13, while x = 1 stays 1.
    if (nb == 0) x = (0.9 / (10 - 9 * x) + 0.1) * x;
  }
  return x;
}

int wordsinline(int type, int index) {
  const int line = findtext_linefromwordindex(index);
  return type == 30 ? findtext_lyriclinenwords(line) : findtext_stavetextlinenwords(line);
}

}  // namespace

// Turns the prior into a probability that heeds the surroundings, by a rule chosen from the type.
// The value decides what ambigres_rejectremoval drops and which side of an overlap loses.
double contextualptrue(const mocvertex* v) {
  const double p = priorofvertex(v);
  double x = p;
  const int type = v->type;
  if (type == 1) {
    if (stemhasendfreeofheads(v)) x = twonbrtest(v, p, kindishead, kindisbeamorflag);
  } else if (type == 2) {
    x = onenbrtest(v, p, kindisfreestem);
  } else if (type == 3) {
    x = beamrule(v, p);
  } else if (type == 5 || type == 6 || type == 7) {
    x = p;
  } else if (type == 29 || type == 30) {
    // A word is helped by the others on its line: p = 0.5 gives 0.84 among four words and stays
    // 0.5 alone.
    x = std::pow(p, 1.0 / wordsinline(type, v->index));
  } else {
    KT_INSIST(isfsstype(type));
    if (mocgcalc_typeisclef(type)) {
      x = clefrule(v->index, p);
    } else if (type == 140) {
      x = twonbrtest(v, p, kindisbarline, kindisrepeatdot);
    } else if (type == 150) {
      x = onenbrtest(v, p, kindishead);
    } else {
      if (mocgcalc_typeisexpression(type)) x = std::max(onenbrtest(v, x, kindishead), onenbrtest(v, x, kindisstem));
      if (mocgcalc_typeisaccidental(type)) x = onenbrtest(v, x, kindishead);
      if (mocgcalc_typeiskeysig(type)) x = keysigrule(v, x);
    }
  }
  // Keeps 0 and 1 out, where logodds would be infinite.
  return std::clamp(x, 0.0001, 0.9999);
}

// ---- Needs-deletion checks ----

int makelistofheadsjoinedtostem(const mocvertex* stemv, stemhead out[ambigres_maxheadsofstem]) {
  // The list ends up in order down the page: splittwostemheads takes entry 0 as the topmost head
  // and the last as the lowest. Heads whose joint has no positive weight are left out.
  int n = 0;
  for (int i = 0; i < stemv->nofedges; ++i) {
    mocvertex* h = nbr(stemv, i);
    const int w = stemv->edges[i].weight;
    if (h->type != 2 || w <= 0) continue;
    keepstrongest(out, &n, ambigres_maxheadsofstem,
                  stemhead{mocgraph_vertexmoi(h), h, stemv->edges[i].jointdir, reversedir(stemv, i), w});
  }
  std::stable_sort(out, out + n,
                   [](const stemhead& a, const stemhead& b) { return headrow(a.head.index) < headrow(b.head.index); });
  return n;
}

namespace {

bool headatstemend(const stemhead* list, int n) {
  for (int i = 0; i < n; ++i)
    if (list[i].dirstem == 9 || list[i].dirstem == 10) return true;
  return false;
}

// Some pair of listed heads straddles the stem's middle column, the right-hand one on the same
// position as the left-hand one or one lower.
bool nheadscouldbetwovoices(const stemhead* list, int n, int stem) {
  const int mid = stemmiddlecol(stem);
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      if (a == b) continue;
      const int ha = list[a].head.index, hb = list[b].head.index;
      if (headcentrecol(ha) < mid && headcentrecol(hb) > mid) {
        const int d = headposn(hb) - headposn(ha);
        if (d == 0 || d == 1) return true;
      }
    }
  return false;
}

}  // namespace

// A stem shared by two voices runs through its heads, so a head joined at a stem end (direction 9
// for the top, 10 for the bottom) rules it out.
bool stemcouldbetwovoicestem(const mocvertex* stemv, int stem) {
  stemhead list[ambigres_maxheadsofstem];
  const int n = makelistofheadsjoinedtostem(stemv, list);
  if (headatstemend(list, n)) return false;
  return nheadscouldbetwovoices(list, n, stem);
}

// Looks at joints of whatever type and weight: directions 1 and 9 occupy the top, 3 and 10 the
// bottom. A stem with no edges counts as having an isolated end.
bool stemhasisolatedend(const mocvertex* stemv) {
  bool top = false, bottom = false;
  for (int i = 0; i < stemv->nofedges; ++i) {
    const int d = stemv->edges[i].jointdir;
    if (d == 1 || d == 9) top = true;
    if (d == 3 || d == 10) bottom = true;
  }
  return !top || !bottom;
}

// A head at the bottom end means an upward stem, one at the top a downward stem. With heads at
// both ends the cheaper wins, and a tie gives down. With neither, the stem's middle is compared
// with row: a stem from 100 to 180 has its middle at 140, so it is up from a head at row 175.
bool stemdirectionisupfrom(int row, const mocvertex* stemv, int stem) {
  int bottomhead = -1, tophead = -1, bottomcost = 0, topcost = 0;
  for (int i = 0; i < stemv->nofedges; ++i) {
    const mocvertex* h = nbr(stemv, i);
    if (h->type != 2 || stemv->edges[i].weight <= 0) continue;
    const int cost = findhead_getcomparablecost(h->index);
    const int d = stemv->edges[i].jointdir;
    if (d == 10 && (bottomhead < 0 || cost < bottomcost)) bottomhead = h->index, bottomcost = cost;
    if (d == 9 && (tophead < 0 || cost < topcost)) tophead = h->index, topcost = cost;
  }
  if (bottomhead >= 0 && tophead < 0) return true;
  if (tophead >= 0 && bottomhead < 0) return false;
  if (tophead < 0) return (findstem_gettop(stem).p1 + findstem_getbottom(stem).p1) / 2 < row;
  return topcost > bottomcost;
}

namespace {

constexpr int maxsupportingbeams = 10;

}  // namespace

// Searches the same stem for another beam lying from this one towards the stem's end: above for
// stemdir 1, below for 3, between pct(50) and pct(150) away. A full beam settles it; a half beam
// must itself find support the same way. The recursion lowers depth by one, so a call with 4
// follows at most four half beams, this one included.
bool halfbeamhassupport(int beam, const mocvertex* beamv, int stem, const mocvertex* stemv, int beamdir, int stemdir,
                        int depth) {
  (void)beamv;
  if (depth <= 0) return false;
  KT_INSIST(findbeam_ishalf(beam));
  KT_INSIST(beamdir == 4 || beamdir == 6);
  KT_INSIST(stemv != nullptr);
  const geompoint p = beamdir == 4 ? findbeam_getleftend(beam) : findbeam_getrightend(beam);
  const int mid = stemmiddlecol(stem);
  struct kept {
    int beam;
    int weight;
  };
  kept beams[maxsupportingbeams];
  int n = 0;
  for (int i = 0; i < stemv->nofedges; ++i) {
    const mocvertex* b = nbr(stemv, i);
    const int w = stemv->edges[i].weight;
    if (b->type != 3 || b->index == beam || w <= 0) continue;
    const int brow = beamrowat(b->index, mid);
    if (stemdir == 1 && p.p1 < brow) continue;
    if (stemdir == 3 && p.p1 > brow) continue;
    if (std::abs(p.p2 - mid) >= pct(80)) continue;
    const int dist = std::abs(p.p1 - brow);
    if (dist < pct(50) || dist > pct(150)) continue;
    keepstrongest(beams, &n, maxsupportingbeams, kept{b->index, w});
  }
  for (int i = 0; i < n; ++i)
    if (!findbeam_ishalf(beams[i].beam)) return true;
  for (int i = 0; i < n; ++i)
    if (halfbeamhassupport(beams[i].beam, mocgraph_vertexfrommoi(3, beams[i].beam), stem, stemv, beamdir, stemdir,
                           depth - 1))
      return true;
  return false;
}

namespace {

// A stem survives with a head at one of its ends or as a possible two-voice stem. With no heads
// both tests fail and it goes.
bool stemneedsdeletion(const mocvertex* v) {
  stemhead list[ambigres_maxheadsofstem];
  const int n = makelistofheadsjoinedtostem(v, list);
  return !headatstemend(list, n) && !nheadscouldbetwovoices(list, n, v->index);
}

// Whether a head on the wrong side of stem s is excused by a head a second away (or on the same
// position, when the stem may carry two voices) on the stem's proper side.
bool wrongsideexcused(int head, int s, int properdir) {
  if (findhead_getnotetype(head) == 4) return false;
  const mocvertex* sv = mocgraph_vertexfrommoi(1, s);
  stemhead list[ambigres_maxheadsofstem];
  const int n = makelistofheadsjoinedtostem(sv, list);
  const bool twovoice = !headatstemend(list, n) && nheadscouldbetwovoices(list, n, s);
  for (int i = 0; i < n; ++i) {
    if (list[i].dirhead != properdir) continue;
    const int d = std::abs(headposn(list[i].head.index) - headposn(head));
    if (d == 1 || (twovoice && d == 0)) return true;
  }
  return false;
}

// A stem at the right of a head should rise and one at the left should descend. A head of a
// stemmed type goes when it has no stem, or when a stem runs the wrong way and wrongsideexcused
// finds no nearby head to explain it. Direction 6 asks for such a head with its stem on the right,
// 4 on the left.
bool headneedsdeletion(const mocvertex* v) {
  const int head = v->index;
  if (!mocgcalc_headisofstemmedtype(head)) return false;
  const int l = mocgcalc_stemofhead(head, false);
  const int r = mocgcalc_stemofhead(head, true);
  if (l < 0 && r < 0) return true;
  if (l >= 0 && stemdirectionisupfrom(headrow(head), mocgraph_vertexfrommoi(1, l), l) && !wrongsideexcused(head, l, 6))
    return true;
  if (r < 0 || stemdirectionisupfrom(headrow(head), mocgraph_vertexfrommoi(1, r), r)) return false;
  return !wrongsideexcused(head, r, 4);
}

bool stemisfirmandopen(const mocvertex* s) {
  return !stemcouldbetwovoicestem(s, s->index) && findstem_getsureextent(s->index) && stemhasisolatedend(s);
}

// A joined stem that is firm yet has an open end condemns the beam at once, and so does having no
// stem at either end. A half beam then stands or falls by halfbeamhassupport. A full beam with
// stems at both ends stays; with one it must be long, cheap, tightly joined and thick.
bool beamneedsdeletion(const mocvertex* v) {
  const int beam = v->index;
  const bool half = findbeam_ishalf(beam);
  bool right = false, left = false, strongedge = false, supported = false;
  for (int i = 0; i < v->nofedges; ++i) {
    const mocvertex* s = nbr(v, i);
    if (s->type != 1 || v->edges[i].weight <= 0) continue;
    if (stemisfirmandopen(s)) return true;
    const int d = v->edges[i].jointdir;
    if (d == 6) right = true;
    if (d == 4) left = true;
    if (d == 4 || d == 6) strongedge = v->edges[i].weight <= 255;
    if (half && !supported && (d == 4 || d == 6))
      supported = halfbeamhassupport(beam, v, s->index, s, d, reversedir(v, i), 4);
  }
  if (!right && !left) return true;
  if (half) return !supported;
  if (right && left) return false;
  const bool strong = findbeam_getrightend(beam).p2 - findbeam_getleftend(beam).p2 > pct(250) &&
                      findbeam_getcomparablecost(beam) <= 255 && strongedge &&
                      findbeam_getthickness(beam) > findstav_stafflinethickness() + findscal_getspacing() / 5;
  return !strong;
}

bool ledgerneedsdeletion(const mocvertex* v) {
  for (int i = 0; i < v->nofedges; ++i) {
    if (v->edges[i].weight <= 0) continue;
    const mocvertex* n = nbr(v, i);
    if (n->type == 2) return false;
    if (n->type == 7 && v->edges[i].jointdir == 7) return false;
  }
  return true;
}

bool flagneedsdeletion(const mocvertex* v) {
  for (int i = 0; i < v->nofedges; ++i) {
    const mocvertex* s = nbr(v, i);
    if (s->type == 1 && v->edges[i].weight > 0 && stemisfirmandopen(s)) return true;
  }
  return false;
}

bool vertexneedsdeletion(const mocvertex* v) {
  const int t = v->type;
  switch (t) {
    case 1: return stemneedsdeletion(v);
    case 2: return headneedsdeletion(v);
    case 3: return beamneedsdeletion(v);
    case 7: return ledgerneedsdeletion(v);
    default: break;
  }
  if (t == 140)
    return mocgraph_closestmatchingnbr(t, v->index, 6, mocgraph_anydirection) < 0 ||
           mocgraph_closestmatchingnbr(t, v->index, 140, mocgraph_anydirection) < 0;
  if (t == 150) return mocgcalc_audgowner(t, v->index).type < 0;
  if (mocgcalc_typeisexpression(t))
    return mocgraph_closestmatchingnbr(t, v->index, 2, mocgraph_anydirection) < 0 &&
           mocgraph_closestmatchingnbr(t, v->index, 1, mocgraph_anydirection) < 0;
  if (mocgcalc_typeisflag(t)) return flagneedsdeletion(v);
  return false;
}

void needsdeletionvisitor(mocvertex* v, void* data) {
  if (!vertexneedsdeletion(v)) return;
  mocgraph_deletevertex(v->type, v->index, *static_cast<bool*>(data));
  needsdeletionaltered = true;
}

void rejectvisitor(mocvertex* v, void*) {
  if (contextualptrue(v) < 0.5) mocgraph_deletevertex(v->type, v->index, true);
}

}  // namespace

// Repeats whole passes until one deletes nothing, since a deletion can take away what another
// object depended on: a stem that goes may leave its heads without a stem and its beam without an
// end.
void ambigres_needsdeletion(bool removeobject) {
  do {
    environ_mtask();
    needsdeletionaltered = false;
    mocgraph_visitvertices(needsdeletionvisitor, &removeobject);
  } while (needsdeletionaltered);
}

void ambigres_rejectremoval() {
  mocgraph_visitvertices(rejectvisitor, nullptr);
  ambigres_needsdeletion(true);
  environ_mtask();
}

// ---- Overlap and conflict removal ----

namespace {

void appendrecord(const losingvtxedge& r) {
  heapmem_grow(&losingvtxedges, noflosingvtxedges, &noflosingvtxedgestheresroomfor, losinggrowth);
  losingvtxedges[noflosingvtxedges++] = r;
}

// Falls as p rises: 0.5 gives 0 and 0.9 gives -2.2.
double logodds(double p) { return std::log(1 / p - 1); }

// The less probable vertex loses, and on a tie the first. Probabilities of 0.9 and 0.5 give a
// certainty of 2.2, so clear cases sort ahead of close ones.
void recordworstvertexofpair(mocvertex* a, mocvertex* b) {
  const double pa = contextualptrue(a);
  const double pb = contextualptrue(b);
  appendrecord(losingvtxedge{0, pa > pb ? b : a, nullptr, std::fabs(logodds(pa) - logodds(pb))});
}

// Weighs cutting one head-stem joint against deleting a whole stem. The joint weights become
// probabilities, 1024 giving 0.5 and 256 giving 0.8. With w1 = 1024, w2 = 256 and both stems at
// 0.9, the joint to s1 is the weakest of the four and is recorded with certainty |0 - (-1.39)| =
// 1.39. When neither joint is strictly the weakest, the stems compete instead.
void recordworstjoinornbr(mocvertex* h, mocvertex* s1, mocvertex* s2) {
  const double p1 = contextualptrue(s1);
  const double p2 = contextualptrue(s2);
  const int w1 = mocgraph_getedgeweightbetween(h, s1);
  const int w2 = mocgraph_getedgeweightbetween(h, s2);
  KT_INSIST(w1 > 1 && w2 > 1);
  const double j1 = 1024.0 / (w1 + 1024);
  const double j2 = 1024.0 / (w2 + 1024);
  if (p1 > j1 && j2 > j1 && p2 > j1)
    appendrecord(losingvtxedge{1, h, s1, std::fabs(logodds(j1) - logodds(std::min(j2, p2)))});
  else if (p2 > j2 && j1 > j2 && p1 > j2)
    appendrecord(losingvtxedge{1, h, s2, std::fabs(logodds(j2) - logodds(std::min(j1, p1)))});
  else
    recordworstvertexofpair(s1, s2);
}

bool moiless(const mocvertex* a, const mocvertex* b) {
  return a->type != b->type ? a->type < b->type : a->index < b->index;
}

void findoverlaps(mocvertex* v, void*) {
  for (int i = 0; i < v->nofedges; ++i) {
    if (v->edges[i].jointdir != -1) continue;
    mocvertex* n = nbr(v, i);
    // An overlap is met from both of its vertices; the ordering records the pair once.
    if (moiless(n, v)) recordworstvertexofpair(v, n);
  }
}

// Among the head's stem neighbours one rises from it and one descends from it.
bool headhastwovoicestems(const mocvertex* h) {
  bool up = false, down = false;
  for (int i = 0; i < h->nofedges; ++i) {
    const mocvertex* s = nbr(h, i);
    if (s->type != 1) continue;
    if (stemdirectionisupfrom(headrow(h->index), s, s->index))
      up = true;
    else
      down = true;
  }
  return up && down;
}

void findconflictsnearstem(mocvertex* v) {
  stemhead list[ambigres_maxheadsofstem];
  const int n = makelistofheadsjoinedtostem(v, list);
  const bool twovoice = !twovoicesplittingdone && stemcouldbetwovoicestem(v, v->index);
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      const int ca = findhead_getnotetype(list[a].head.index);
      const int cb = findhead_getnotetype(list[b].head.index);
      // Types 0 and 4 are let through together; another mix on one stem is a conflict unless two
      // voices explain it.
      const bool solidgrace = (ca == 0 && cb == 4) || (ca == 4 && cb == 0);
      if (ca != cb && !solidgrace && !twovoice && !headhastwovoicestems(list[a].vertex) &&
          !headhastwovoicestems(list[b].vertex))
        recordworstvertexofpair(list[a].vertex, list[b].vertex);
    }
  // A stem has its ending head at the top or at the bottom, so a head at one end competes with a
  // head at the other.
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b)
      if (list[a].dirstem == 9 && list[b].dirstem == 10) recordworstvertexofpair(list[a].vertex, list[b].vertex);
  int beams[mocgcalc_maxbeamsofstem];
  const int nb = mocgcalc_beamsofstem(v->index, beams);
  const int mid = stemmiddlecol(v->index);
  for (int a = 0; a < n; ++a)
    for (int k = 0; k < nb; ++k) {
      const int brow = beamrowat(beams[k], mid);
      const int stave = findstav_neareststave(brow, mid);
      // A beam crossing the stem within 125 percent of a head's row is too close for both to be
      // real.
      if (std::abs(brow - headrow(list[a].head.index)) < findscal_forstavepercent(stave, 125))
        recordworstvertexofpair(list[a].vertex, mocgraph_vertexfrommoi(3, beams[k]));
    }
}

constexpr int maxstemsofhead = 30;

void findconflictsnearhead(mocvertex* h) {
  struct stemofhead {
    mocvertex* stem;
    int dir;
    int weight;
  };
  stemofhead stems[maxstemsofhead];
  int n = 0;
  for (int i = 0; i < h->nofedges; ++i) {
    mocvertex* s = nbr(h, i);
    const int w = h->edges[i].weight;
    if (s->type != 1 || w <= 0) continue;
    keepstrongest(stems, &n, maxstemsofhead, stemofhead{s, h->edges[i].jointdir, w});
  }
  // Two stems on the same side of a head conflict when their row ranges meet: 100 to 180 and 170
  // to 240 do, since 180 >= 170 and 240 >= 100.
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      if (stems[i].dir != stems[j].dir) continue;
      mocvertex* a = stems[i].stem;
      mocvertex* b = stems[j].stem;
      if (!twovoicesplittingdone && (stemcouldbetwovoicestem(a, a->index) || stemcouldbetwovoicestem(b, b->index)))
        continue;
      const int at = findstem_gettop(a->index).p1, ab = findstem_getbottom(a->index).p1;
      const int bt = findstem_gettop(b->index).p1, bb = findstem_getbottom(b->index).p1;
      if (ab >= bt && bb >= at) recordworstvertexofpair(a, b);
    }
  // After the split a head may still hold two stems. If no stem of it carries another head, it
  // keeps both, as one note shared by two voices; otherwise a joint or a stem has to go.
  if (!twovoicesplittingdone || n < 2) return;
  bool carriesother = false;
  for (int i = 0; i < n && !carriesother; ++i) {
    const mocvertex* s = stems[i].stem;
    for (int k = 0; k < s->nofedges; ++k)
      if (nbr(s, k)->type == 2 && nbr(s, k) != h && s->edges[k].weight > 0) carriesother = true;
  }
  if (!carriesother) return;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) recordworstjoinornbr(h, stems[i].stem, stems[j].stem);
}

void findconflicts(mocvertex* v, void*) {
  if (v->type == 1) findconflictsnearstem(v);
  if (v->type == 2) findconflictsnearhead(v);
}

void freezenbrs(const mocvertex* v) {
  for (int i = 0; i < v->nofedges; ++i) mocgraph_markfrozen(nbr(v, i));
}

}  // namespace

// One round records the losers, sorts them by certainty and settles just the clearest, because a
// deletion changes the probabilities of what is left. The return value is the number of records,
// not of deletions, and 0 tells ambigres_overlapremoval to stop.
int ambigres_overlapround(bool removeobject) {
  noflosingvtxedges = 0;
  // Both searches record without deleting, so the certainties compare probabilities from the same
  // state of the graph.
  mocgraph_visitvertices(findoverlaps, nullptr);
  mocgraph_visitvertices(findconflicts, nullptr);
  const int recorded = noflosingvtxedges;
  if (recorded == 0) return 0;
  std::stable_sort(losingvtxedges, losingvtxedges + noflosingvtxedges,
                   [](const losingvtxedge& a, const losingvtxedge& b) { return a.certainty > b.certainty; });
  // A best certainty of 3.0 sets the threshold at 2.6, one of 0.5 at 0.35; the strongest record
  // always reaches it.
  const double threshold = 0.9 * losingvtxedges[0].certainty - 0.1;
  mocgraph_unfreezeallvertices();
  for (int i = 0; i < noflosingvtxedges && losingvtxedges[i].certainty >= threshold; ++i) {
    const losingvtxedge& r = losingvtxedges[i];
    if (r.kind == 0) {
      // A frozen vertex lies next to something this round has already changed, so its recorded
      // certainty is out of date and it waits for the next round. The same vertex may also be
      // recorded several times, hence the check for deleted.
      if (mocgraph_vertexisfrozen(r.first) || r.first->deleted) continue;
      freezenbrs(r.first);
      mocgraph_deletevertex(r.first->type, r.first->index, removeobject);
    } else {
      if (mocgraph_vertexisfrozen(r.first) || mocgraph_vertexisfrozen(r.second)) continue;
      freezenbrs(r.first);
      freezenbrs(r.second);
      mocgraph_deleteedgebetweenvtcs(r.first, r.second);
    }
  }
  ambigres_needsdeletion(removeobject);
  environ_mtask();
  return recorded;
}

void ambigres_overlapremoval(bool removeobject) {
  ambigres_needsdeletion(removeobject);
  while (ambigres_overlapround(removeobject) > 0) {
  }
}

// Returns the working state to its starting values, the two-voice flag included, so that the next
// run judges shared stems afresh.
void ambigres_tidyup() {
  heapmem_free(&losingvtxedges);
  noflosingvtxedges = 0;
  noflosingvtxedgestheresroomfor = 0;
  heapmem_free(&headstempairs);
  nofheadstempairs = 0;
  nofstemsforcopyeraseoflnh = 0;
  needsdeletionaltered = false;
  twovoicesplittingdone = false;
}

// ---- Two-voice splitting ----

namespace {

// Splits a stem shared by two voices into u for the upper heads and w for the lower ones, then
// tests the joints of its heads, beams and flags anew. From the first mocgraph_addvertex on, v and
// the vertex pointers in list may be stale, so the code works from copied indices.
void dotwovoicestems(mocvertex* v, void*) {
  if (v->type != 1 || !stemcouldbetwovoicestem(v, v->index)) return;
  const int stem = v->index;
  stemhead list[ambigres_maxheadsofstem];
  const int n = makelistofheadsjoinedtostem(v, list);
  const int mid = stemmiddlecol(stem);
  int d = 0;
  bool found = false;
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      if (a == b) continue;
      const int ha = list[a].head.index, hb = list[b].head.index;
      const int step = headposn(hb) - headposn(ha);
      if (headcentrecol(ha) < mid && headcentrecol(hb) > mid && (step == 0 || step == 1)) {
        // The dividing row lies halfway between the straddling pair; with several pairs the last
        // one found counts.
        d = (headrow(ha) + headrow(hb)) / 2;
        found = true;
      }
    }
  KT_INSIST(found);
  const int topcol = findstem_gettop(stem).p2;
  const int t = findscal_forposnpercent(d, topcol, 25);
  // The old vertex's edges are needed after vertices are added (which may move the array).
  struct oldedge {
    MusicObjectIndex nbr;
  };
  oldedge* old = nullptr;
  const int nold = v->nofedges;
  heapmem_zalloc(&old, static_cast<std::size_t>(nold > 0 ? nold : 1) * sizeof(oldedge));
  for (int i = 0; i < nold; ++i) old[i].nbr = mocgraph_vertexmoi(nbr(v, i));
  MusicObjectIndex heads[ambigres_maxheadsofstem];
  int dirs[ambigres_maxheadsofstem];
  for (int i = 0; i < n; ++i) heads[i] = list[i].head, dirs[i] = list[i].dirhead;

  int u = -1, w = -1;
  findstem_splitstem(stem, d, &u, &w);
  mocgraph_deletevertex(1, stem, false);
  mocgraph_addvertex(1, u);
  mocgraph_addvertex(1, w);
  for (int i = 0; i < n; ++i) {
    const int row = headrow(heads[i].index);
    // Heads clearly above d go to u, those clearly below to w, and near d the stem's side decides.
    // With d = 100 and t = 5, row 90 goes to u and row 110 to w, while row 102 goes to u when its
    // direction is 6 and to w otherwise.
    const int target = (row <= d - t || (row < d + t && dirs[i] == 6)) ? u : w;
    makemocg_addedgeifjointexists(2, heads[i].index, 1, target, joints_headstem(heads[i].index, target));
  }
  for (int i = 0; i < nold; ++i) {
    const MusicObjectIndex o = old[i].nbr;
    if (o.type == 3) {
      makemocg_addedgeifjointexists(3, o.index, 1, w, joints_beamstem(o.index, w));
      makemocg_addedgeifjointexists(3, o.index, 1, u, joints_beamstem(o.index, u));
    } else if (mocgcalc_typeisflag(o.type)) {
      makemocg_addedgeifjointexists(o.type, o.index, 1, w, joints_flagstem(o.index, w));
      makemocg_addedgeifjointexists(o.type, o.index, 1, u, joints_flagstem(o.index, u));
    }
  }
  heapmem_free(&old);
}

bool inlist(const stemhead* list, int n, int head, int* at) {
  for (int i = 0; i < n; ++i)
    if (list[i].head.index == head) {
      *at = i;
      return true;
    }
  return false;
}

// A head of the list has a stem at the given side other than the expected one.
bool hasotherstem(const stemhead* list, int n, int side, int expected) {
  for (int i = 0; i < n; ++i) {
    const mocvertex* h = list[i].vertex;
    for (int k = 0; k < h->nofedges; ++k) {
      const mocvertex* s = nbr(h, k);
      if (s->type == 1 && h->edges[k].weight > 0 && h->edges[k].jointdir == side && s->index != expected) return true;
    }
  }
  return false;
}

// Replaces the head's edge to the stem by one with the given directions and the same weight.
void redirect(int head, int stem, int dirhead, int dirstem) {
  // Read before the edge is deleted, as the new edge takes it over.
  const int w = mocgraph_getedgeweightbetween(mocgraph_vertexfrommoi(2, head), mocgraph_vertexfrommoi(1, stem));
  mocgraph_deleteedgebetweenmois(2, head, 1, stem);
  mocgraph_addedge(2, head, dirhead, 1, stem, dirstem, w);
}

// Handles heads with a stem on both sides, where an upward stem at the right and a downward one at
// the left run through the same chord. The shared heads are divided between the two stems, which
// may then be shortened to end at their own heads. One head alone on both stems is left as it is.
void splittwostemheads(mocvertex* v, void*) {
  if (v->type != 2) return;
  const int r = mocgcalc_stemofhead(v->index, true);
  const int l = mocgcalc_stemofhead(v->index, false);
  if (r < 0 || l < 0) return;
  mocvertex* rv = mocgraph_vertexfrommoi(1, r);
  mocvertex* lv = mocgraph_vertexfrommoi(1, l);
  stemhead rl[ambigres_maxheadsofstem], ll[ambigres_maxheadsofstem];
  const int nr = makelistofheadsjoinedtostem(rv, rl);
  const int nl = makelistofheadsjoinedtostem(lv, ll);
  if (nr <= 1 && nl <= 1) return;
  if (nr == 0 || nl == 0) return;
  const int top = std::min(headrow(rl[0].head.index), headrow(ll[0].head.index));
  const int bottom = std::max(headrow(rl[nr - 1].head.index), headrow(ll[nl - 1].head.index));
  // The right stem must rise at least pct(150) above the topmost head and the left one descend as
  // far below the lowest, or the heads are left alone.
  if (!(findstem_gettop(r).p1 <= top - pct(150) && findstem_getbottom(l).p1 >= bottom + pct(150))) return;
  // Without a third stem on these heads the stem ends can be moved; otherwise shared heads are
  // divided by joint weight and the stems keep their extent.
  const bool clean = !hasotherstem(rl, nr, 6, r) && !hasotherstem(ll, nl, 6, r) && !hasotherstem(rl, nr, 4, l) &&
                     !hasotherstem(ll, nl, 4, l);
  for (int i = 0; i < nr; ++i) {
    int j;
    if (!inlist(ll, nl, rl[i].head.index, &j)) continue;
    mocvertex* h = rl[i].vertex;
    const int wl = mocgraph_getedgeweightbetween(h, lv);
    const int wr = mocgraph_getedgeweightbetween(h, rv);
    // In the clean case the right stem's topmost head stays with it and the left stem's lowest
    // with the left; others lose the joint of larger weight, the left on a tie. Two heads at rows
    // 100 and 120 shared by both stems end up one on each.
    const bool dropl = clean ? (i == 0 || (j != nl - 1 && wl >= wr)) : wl >= wr;
    mocgraph_deleteedgebetweenvtcs(h, dropl ? lv : rv);
  }
  if (!clean) return;
  stemhead left[ambigres_maxheadsofstem];
  const int nrr = makelistofheadsjoinedtostem(rv, rl);
  if (nrr > 0) {
    const int low = rl[nrr - 1].head.index;
    // The lowest head becomes the end of the upward stem (direction 10), where headatstemend will
    // find it; the stem's bottom then moves up to that head.
    redirect(low, r, 6, 10);
    findstem_movebottomup(r, headrow(low));
  }
  const int nll = makelistofheadsjoinedtostem(lv, left);
  if (nll > 0) {
    const int high = left[0].head.index;
    redirect(high, l, 4, 9);
    findstem_movetopdown(l, headrow(high));
  }
}

}  // namespace

void ambigres_fixtwovoiceclumps() {
  mocgraph_visitvertices(dotwovoicestems, nullptr);
  mocgraph_visitvertices(splittwostemheads, nullptr);
  // Set between the split and the removal, so that the overlap rounds stop excusing shared stems
  // and weigh heads that still hold two.
  twovoicesplittingdone = true;
  ambigres_overlapremoval(true);
  environ_mtask();
}

// ---- Erase-copy ----

namespace {

// The atom takes over the record's pixels.
int atomfromrecord(bsshape& r, int cost, int kind) {
  const int a = fssatoms_makefromlnhbss(r.top, r.left, r.height, r.width, r.bits, r.mergedinto, r.index, cost, kind);
  // Cleared so that a later bitstrea_freeshape on this record leaves the atom's pixels alone.
  r.bits = nullptr;
  return a;
}

// Picks out what is too weak to erase outright: heads without a stem, slurs no wider than pct(300)
// and bar lines that are not multi-stave. A type outside the list fails the assertion, so the
// graph must hold no symbols at this point.
void markdoubtful(mocvertex* v, void*) {
  switch (v->type) {
    case 2: {
      bool hasstem = false;
      for (int i = 0; i < v->nofedges; ++i)
        if (nbr(v, i)->type == 1 && v->edges[i].weight > 0) hasstem = true;
      if (!hasstem) mocgraph_markunsafelnh(v);
      break;
    }
    case 5:
      if (std::abs(findslur_getright(v->index).p2 - findslur_getleft(v->index).p2) <= pct(300))
        mocgraph_markunsafelnh(v);
      break;
    case 6:
      if (!findbarl_ismultistave(v->index)) mocgraph_markunsafelnh(v);
      break;
    case 1: case 3: case 4: case 7: case 29: case 30: break;
    default: KT_INSIST(false);
  }
}

int mostlikelyheadtypeforstem(const mocvertex* stemv) {
  stemhead list[ambigres_maxheadsofstem];
  const int n = makelistofheadsjoinedtostem(stemv, list);
  int best = -1, bestend = -1;
  for (int i = 0; i < n; ++i) {
    const int h = list[i].head.index;
    const int c = findhead_getcomparablecost(h);
    if (best < 0 || c < findhead_getcomparablecost(best)) best = h;
    if ((list[i].dirstem == 9 || list[i].dirstem == 10) && (bestend < 0 || c < findhead_getcomparablecost(bestend)))
      bestend = h;
  }
  if (bestend >= 0) return findhead_getnotetype(bestend);
  return best >= 0 ? findhead_getnotetype(best) : 255;
}

bool stemhasfullbeam(const mocvertex* stemv) {
  for (int i = 0; i < stemv->nofedges; ++i) {
    const mocvertex* b = nbr(stemv, i);
    if (b->type == 3 && stemv->edges[i].weight > 0 && !findbeam_ishalf(b->index)) return true;
  }
  return false;
}

// Safe means that the stem and its heads of note type c can be erased outright. A possible
// two-voice stem, two heads of the type that do not overlap, or a full beam is enough. Otherwise
// the stem and its head must support each other: priors 0.8 and 0.9 with weight 256 give 0.93 and
// 0.96, both above 0.9.
bool stemissafeofclass(const mocvertex* stemv, int c) {
  if (stemcouldbetwovoicestem(stemv, stemv->index)) return true;
  const mocvertex* first = nullptr;
  int firstedge = -1;
  int count = 0;
  for (int i = 0; i < stemv->nofedges; ++i) {
    const mocvertex* h = nbr(stemv, i);
    if (h->type != 2 || findhead_getnotetype(h->index) != c) continue;
    if (first == nullptr) {
      first = h;
      firstedge = i;
      count = 1;
    } else {
      // Heads overlapping the first one found do not count.
      bool overlaps = false;
      for (int k = 0; k < first->nofedges; ++k)
        if (nbr(first, k) == h && first->edges[k].jointdir == -1) overlaps = true;
      if (!overlaps) ++count;
    }
  }
  KT_INSIST(first != nullptr);
  if (count > 1 || stemhasfullbeam(stemv)) return true;
  const double ps = priorofvertex(stemv);
  const double ph = priorofvertex(first);
  const int w = stemv->edges[firstedge].weight;
  return contextualprobusingweight(w, ps, ph) > 0.9 && contextualprobusingweight(w, ph, ps) > 0.9;
}

bool headonunsafestemissafe(const mocvertex* h, int stem) {
  double x = 0;
  const double ph = priorofvertex(h);
  for (int i = 0; i < h->nofedges; ++i) {
    const mocvertex* s = nbr(h, i);
    if (s->type != 1 || s->index == stem) continue;
    x = contextualprobusingweight(h->edges[i].weight, ph, priorofvertex(s));
  }
  return x > 0.9;
}

// Settles the stem together with its heads of the likeliest note type. When the stem is not safe
// and no other stem supports the head, the two are queued as a pair for ambigres_copyeraseoflnh,
// which makes atoms of them.
void markambiguousstemheads(mocvertex* stemv, void*) {
  if (stemv->type != 1) return;
  const int c = mostlikelyheadtypeforstem(stemv);
  const bool safe = stemissafeofclass(stemv, c);
  for (int i = 0; i < stemv->nofedges; ++i) {
    mocvertex* h = nbr(stemv, i);
    if (h->type != 2 || findhead_getnotetype(h->index) != c) continue;
    if (safe) {
      mocgraph_marksafelnh(h);
    } else if (headonunsafestemissafe(h, stemv->index)) {
      mocgraph_markunsafelnh(stemv);
    } else {
      mocgraph_markunsafelnh(stemv);
      mocgraph_markunsafelnh(h);
      KT_INSIST(nofheadstempairs < nofstemsforcopyeraseoflnh);
      headstempairs[nofheadstempairs++] = headstempair{stemv, h};
    }
  }
}

void countstems(mocvertex* v, void*) {
  if (v->type == 1) ++nofstemsforcopyeraseoflnh;
}

// Clears the pixels of objects not marked unsafe, so that the later copies of doubtful ones leave
// out ink already claimed.
void erasesure(mocvertex* v, void*) {
  if (mocgraph_vertexisunsafelnh(v)) return;
  switch (v->type) {
    case 1: case 2: case 5: case 6: pixerase_erase(v->type, v->index); break;
    case 3: findbeam_erasebeam(v->index); break;
    case 7: findledg_eraselline(v->index); break;
    case 4: case 29: case 30: break;
    default: KT_INSIST(false);
  }
}

// Turns the remaining ink of doubtful heads, slurs and bar lines into atoms; doubtful stems are
// left to the pairs. A head that splits in two gives a pair of atoms that carries the head's cost;
// otherwise one atom carries it.
void copyeraseunsafe(mocvertex* v, void*) {
  if (!mocgraph_vertexisunsafelnh(v)) return;
  const int type = v->type;
  KT_INSIST(type <= 7);
  if (type != 2 && type != 5 && type != 6) return;
  bsshape r = pixerase_copyerase(type, v->index);
  const int cost = ambigres_compcostfrommoi(type, v->index);
  if (r.bits != nullptr) {
    bsshape left = bitstrea_emptyshape(), right = bitstrea_emptyshape();
    if (type == 2 && bitstrea_verticalsplit(&r, &left, &right)) {
      left.mergedinto = right.mergedinto = r.mergedinto;
      left.index = right.index = r.index;
      const int a = atomfromrecord(left, 50000, 2);
      const int b = atomfromrecord(right, 50000, 2);
      fssatoms_addlnhpair(a, b, cost);
    } else {
      atomfromrecord(r, cost, 1);
    }
  }
  bitstrea_freeshape(&r);
}

}  // namespace

// Uses the graph for a trial: it is saved first and restored at the end, and overlaps are resolved
// with removeobject false. What lasts is the erased ink and the new atoms. Sure objects must be
// erased before the doubtful ones are copied, or shared ink would end up in the atoms as well.
void ambigres_copyeraseoflnh() {
  mocgraph_savecopy();
  environ_mtask();
  ambigres_overlapremoval(false);
  environ_mtask();
  mocgraph_visitvertices(markdoubtful, nullptr);
  environ_mtask();
  nofstemsforcopyeraseoflnh = 0;
  mocgraph_visitvertices(countstems, nullptr);
  heapmem_free(&headstempairs);
  heapmem_zalloc(&headstempairs, static_cast<std::size_t>(std::max(nofstemsforcopyeraseoflnh, 1)) * sizeof(headstempair));
  nofheadstempairs = 0;
  mocgraph_visitvertices(markambiguousstemheads, nullptr);
  environ_mtask();
  mocgraph_visitvertices(erasesure, nullptr);
  environ_mtask();
  for (int i = 0; i < nofheadstempairs; ++i) {
    const mocvertex* s = headstempairs[i].stem;
    const mocvertex* h = headstempairs[i].head;
    bsshape sr = pixerase_copyerase(1, s->index);
    bsshape hr = pixerase_copyerase(2, h->index);
    const int scost = ambigres_compcostfrommoi(1, s->index);
    const int hcost = ambigres_compcostfrommoi(2, h->index);
    // The pair carries the mean of the two costs, 300 and 500 giving 400; where one shape has no
    // pixels, the other becomes a single atom with its own cost.
    if (sr.bits != nullptr && hr.bits != nullptr) {
      const int a = atomfromrecord(sr, 50000, 2);
      const int b = atomfromrecord(hr, 50000, 2);
      fssatoms_addlnhpair(a, b, (hcost + scost) / 2);
    } else if (sr.bits != nullptr) {
      atomfromrecord(sr, scost, 1);
    } else if (hr.bits != nullptr) {
      atomfromrecord(hr, hcost, 1);
    }
    bitstrea_freeshape(&sr);
    bitstrea_freeshape(&hr);
  }
  environ_mtask();
  mocgraph_visitvertices(copyeraseunsafe, nullptr);
  environ_mtask();
  mocgraph_restorecopy();
}

// ---- Stemless heads read as symbols ----

namespace {

// Called by fxdszsym_makelist for symbols that are not deleted.
bool isstemlessheadsymbol(int i) {
  const int type = fxdszsym_gettypeofsymbol(i);
  return type == 50 || type == 51;
}

// Whether a head of the store has its left end inside the box (a column either side allowed).
bool headalreadythere(const int box[4]) {
  int* found = nullptr;
  const int n = lnheadpt_search(4, std::max(0, box[0] - 1), std::max(0, box[1]), box[2] + 1, box[3], &found);
  heapmem_free(&found);
  return n > 0;
}

}  // namespace

void ambigres_stemlessheadsfromsymbols() {
  int* symbols = nullptr;
  const int n = fxdszsym_makelist(isstemlessheadsymbol, &symbols);
  for (int k = 0; k < n; ++k) {
    const int symbol = symbols[k];
    int box[4];
    fxdszsym_getboxofsymbol(symbol, box);
    if (headalreadythere(box)) continue;
    const int fsstype = fxdszsym_gettypeofsymbol(symbol);
    // The count before adding is the index the new head will have. findhead_addstemlesshead may
    // add nothing, so the vertex is made when the count has grown.
    const int before = findhead_nofnoteheads();
    // Converts the symbol's cost to a distance for that head type, so that the new head can be
    // weighed against other heads.
    const int distance = findhead_distanceforcost(findhead_stemlessheadtype(fsstype),
                                                  fxdszsym_getcomparablecost(symbol));
    findhead_addstemlesshead(fsstype, box, distance);
    if (findhead_nofnoteheads() > before) mocgraph_addvertex(2, before);
  }
  heapmem_free(&symbols);
}
