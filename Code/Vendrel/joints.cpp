// Joint tests between recognised objects: from geometry alone, whether two objects fit
// together, where they meet on each, and how well (weight 10..1024, lower is better).
#include "joints.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "environ.h"
#include "findbarl.h"
#include "findbeam.h"
#include "findhead.h"
#include "findledg.h"
#include "findskew.h"
#include "findstem.h"
#include "fxdszsym.h"
#include "intmath.h"
#include "mocgcalc.h"
#include "onebpp.h"
#include "stavequery.h"

namespace {

// The worst weight of an ordinary joint, and also the weight of the null joint. Some tests return
// it with a real joint, so it is the directions 0, 0 that mark a null one.
constexpr int noweight = 1024;

joint makejoint(int dir1, int dir2, int weight) {
  return joint{static_cast<std::int16_t>(dir1), static_cast<std::int16_t>(dir2), weight};
}

// Marks two objects that cross; -1 lies outside the normal weights, so it cannot be mistaken for a
// fit.
joint overlapjoint() { return makejoint(-1, -1, -1); }

// Percentages of the dominant spacing, of one stave's, of the stave nearest a point.
int dom(int p) { return findscal_percent(p); }
int stv(int stave, int p) { return findscal_forstavepercent(stave, p); }

// The column of the line through two points (row, column) at a row; the first point's column
// for a line of no height.
int columnatrow(int r0, int c0, int r1, int c1, int row) {
  // Guards the division; a horizontal line has no single column for a row.
  if (r1 == r0) return c0;
  // The product is formed in 64 bits and rounded. From (0, 5) to (10, 8), row 5 gives 1.5, rounded
  // to 2, so column 7. Rows beyond the two points are extrapolated.
  return c0 + static_cast<int>(idiv64(static_cast<long long>(row - r0) * (c1 - c0), r1 - r0));
}

// In these points p1 is the row and p2 the column.
stemline stemofindex(int stem) {
  const geompoint top = findstem_gettop(stem);
  const geompoint bottom = findstem_getbottom(stem);
  return stemline{top.p1, top.p2, bottom.p1, bottom.p2};
}

// Extends the line past the stem's ends, so callers that need a point on the stem clamp the row
// first, as nearestpointonstem does.
int stemcolumnat(const stemline& s, int row) { return columnatrow(s.toprow, s.topcol, s.botrow, s.botcol, row); }

// The stave nearest to the stem's middle.
int stavenearstem(const stemline& s) {
  return findstav_neareststave((s.toprow + s.botrow) / 2, (s.topcol + s.botcol) / 2);
}

// In pixels, rows growing downwards; the field order matches the four numbers copied in
// boxofsymbol.
struct symbolbox {
  int left, top, right, bottom;
  int centrerow() const { return (top + bottom) / 2; }
  int centrecol() const { return (left + right) / 2; }
};

symbolbox boxofsymbol(int i) {
  int b[4];
  fxdszsym_getboxofsymbol(i, b);
  return symbolbox{b[0], b[1], b[2], b[3]};
}

struct headplace {
  int row, left, right, stave;
};

headplace placeofhead(int head) {
  // The pitch is fetched along with the row and stave but is not used by the joint tests.
  int row = 0, stave = 0, pitch = 0;
  findhead_getvertposn(head, &row, &stave, &pitch);
  return headplace{row, findhead_getleftposn(head), findhead_getrightposn(head), stave};
}

// Weight of a head meeting a stem at the head's left (left = true) or right end.
int stemheadjoinweight(const stemline& stem, int headrow, int headcol, bool left) {
  const geompoint sp = bestpointonstemforhead(stem, headrow);
  int col = headcol;
  // A head end reaching past the stem is moved onto it, so overlap costs nothing sideways and only
  // a head standing clear of the stem pays. A left end at column 100 with the stem at 103 is
  // measured from 103.
  if (left ? headcol < sp.p2 : headcol > sp.p2) col = sp.p2;
  // The factor 8 makes sideways distance count far more than distance along the stem.
  return jointweightfromgap(pointtostemgap(headrow, col, sp.p1, sp.p2, 8));
}

// True when the row lies strictly between the bottom line of a stave and the top line of the
// next stave of the same system, at the column.
bool betweenstavesofsystem(int row, int column) {
  const int n = findstav_nofstaves();
  for (int s = 0; s + 1 < n; ++s) {
    // Neighbouring staves of different systems are skipped, so the space between systems does not
    // count.
    if (findstav_systemnum(s) != findstav_systemnum(s + 1)) continue;
    if (row > findstav_botlineposn(s, column) && row < findstav_toplineposn(s + 1, column)) return true;
  }
  return false;
}

// Weight of a beam point meeting a stem. end: 0 the beam's left end, 1 its right end, 2 a point
// between its ends.
int stembeamjoinweight(const stemline& stem, int prow, int pcol, int end) {
  const geompoint sp = nearestpointonstem(stem, prow);
  int col = pcol;
  // Overlap is forgiven at the beam's ends only; for end = 2 the column is used as given.
  if ((end == 0 && pcol < sp.p2) || (end == 1 && pcol > sp.p2)) col = sp.p2;
  double x = pointtostemgap(prow, col, sp.p1, sp.p2, 4);
  // Between the staves of a system only a close contact counts. Anything beyond 0.1 is raised to
  // 2.0, which becomes weight 1948 and is refused by joints_beamendsstem.
  if (x > 0.1 && betweenstavesofsystem(prow, pcol)) x = 2.0;
  return jointweightfromgap(x);
}

}  // namespace

// The row must lie within the upright's height and the upright's column within the line's ends,
// limits included. The row test comes first so that the column is never extrapolated.
joint joints_hlineuprightolap(int row, int left, int right, const stemline& upright) {
  if (row < upright.toprow || row > upright.botrow) return makenulljoint();
  const int col = stemcolumnat(upright, row);
  if (col < left || col > right) return makenulljoint();
  return overlapjoint();
}

joint makenulljoint() { return makejoint(0, 0, noweight); }

std::uint64_t joint_toword(const joint& j) {
  // dir1 takes bits 0-15, dir2 bits 16-31 and weight the upper 32. Each goes through its unsigned
  // type first, because the sign bits of a value such as -1 would otherwise spill into the fields
  // above. joint_fromword reverses this exactly.
  const std::uint64_t low = static_cast<std::uint16_t>(j.dir1) | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(j.dir2)) << 16);
  return low | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(j.weight)) << 32);
}

joint joint_fromword(std::uint64_t word) {
  return joint{static_cast<std::int16_t>(word & 0xffff), static_cast<std::int16_t>((word >> 16) & 0xffff),
               static_cast<int>(static_cast<std::uint32_t>(word >> 32))};
}

// Weighs offset a against its limit b, and offset c against its limit d. A misfit returns noweight
// + 1, so callers test for weight > noweight; a poor fit that is still within the limits is held
// at noweight.
int jointweightfrompixeldist(int a, int b, int c, int d) {
  KT_INSIST(b > 0 && d > 0);
  const int absa = std::abs(a);
  const int absc = std::abs(c);
  if (absa > b || absc > d) return noweight + 1;
  // Each factor falls from 1 at no offset to 0 at the limit, so both offsets have to be small for
  // a good fit.
  const double q = (1.0 - static_cast<double>(absa) / b) * (1.0 - static_cast<double>(absc) / d);
  if (q < 0.01) return noweight + 1;
  const double s = findscal_getspacing() / 1024.0;
  KT_INSIST(s > 0);
  // Wider limits make a less telling match and so a higher weight. With b and d both equal to a
  // spacing of 20 pixels, exact alignment gives 125, and a at half its limit doubles that to 250.
  const double w = 125.0 * std::sqrt(static_cast<double>(b) * d) / s / q;
  if (w >= noweight) return noweight;
  return std::clamp(nearestint(w), 10, noweight);
}

// Gap measure between a point and a point on a stem: 0 is contact, 1.0 corresponds to noweight and
// 2.0 means too far. k scales the column distance against the row distance.
double pointtostemgap(int prow, int pcol, int srow, int scol, int k) {
  const double dr = std::abs(static_cast<double>(prow) - srow);
  const double dc = std::abs(static_cast<double>(pcol) - scol);
  const double len = std::sqrt(dr * dr + static_cast<double>(k) * k * dc * dc);
  const int s = dom(100);
  KT_INSIST(s > 0);
  // Distant pairs are settled here, before the image is looked at.
  if (len / 2 > s) return 2.0;
  // Also keeps the division by max(dr, dc) from being 0 / 0.
  if (len == 0) return 0.0;
  const double g = onebpp_threewidegapcount(prow, pcol, srow, scol);
  // Combines the gap count from the image with the plain distance, in units of the spacing. With
  // spacing 20, dr = 10 and dc = 0, a count of 0 gives 0.25 and a count of 10 gives 0.9; after the
  // power these become weights 216 and 889.
  const double x = (g * 1.3 * len / std::max(dr, dc) + len / 2) / s;
  return std::pow(x, 1.5);
}

// Contact gives 100, the lowest weight this scale yields, and a gap of 1.0 gives 1024.
int jointweightfromgap(double gap) { return nearestint(924 * gap) + 100; }

geompoint nearestpointonstem(const stemline& stem, int row) {
  // Rows beyond an end give that end itself, so the distance to it counts as part of the gap.
  if (row < stem.toprow) return geompoint{stem.toprow, stem.topcol};
  if (row > stem.botrow) return geompoint{stem.botrow, stem.botcol};
  return geompoint{row, stemcolumnat(stem, row)};
}

geompoint bestpointonstemforhead(const stemline& stem, int headrow) {
  if (headrow < stem.toprow) {
    // The stem's end is used as it stands if its pixel is set. Otherwise the row comes from a
    // search in the same column, limited to 40% of a spacing past the head's row.
    if (onebpp_getpixel(stem.toprow, stem.topcol)) return geompoint{stem.toprow, stem.topcol};
    return geompoint{onebpp_findbottomofwhite(stem.toprow, stem.topcol, headrow + dom(40)), stem.topcol};
  }
  if (headrow > stem.botrow) {
    // The same for a head below the stem, with the search and its limit mirrored.
    if (onebpp_getpixel(stem.botrow, stem.botcol)) return geompoint{stem.botrow, stem.botcol};
    return geompoint{onebpp_findtopofwhite(stem.botrow, stem.botcol, headrow - dom(40)), stem.botcol};
  }
  return geompoint{headrow, stemcolumnat(stem, headrow)};
}

int stemjointdirtobeamflag(int toprow, int botrow, int meetrow, int stave) {
  const int s = stv(stave, 100);
  // Gives 1 within one spacing of the top, 3 within one spacing of the bottom and 11 elsewhere.
  // The top is tested first, so it wins on a very short stem. For spacing 20 and a stem from row
  // 100 to 180, rows 115, 140 and 170 give 1, 11 and 3.
  if (std::abs(meetrow - toprow) <= s) return 1;
  if (std::abs(meetrow - botrow) > s) return 11;
  return 3;
}

joint joints_headstemposn(int head, int toprow, int topcol, int botrow, int botcol) {
  const headplace h = placeofhead(head);
  if (!mocgcalc_headisofstemmedtype(head)) return makenulljoint();
  const int st = h.stave;
  // A stem with both ends less than 1.5 spacings from the head is too short to belong to it.
  if (std::abs(h.row - toprow) < stv(st, 150) && std::abs(h.row - botrow) < stv(st, 150)) return makenulljoint();
  const stemline stem{toprow, topcol, botrow, botcol};
  // How far the stem may stand inside the head: 35% of a spacing, but no more than a third of the
  // head's width, so narrow heads get a tighter limit.
  const int w = std::min(stv(st, 35), (h.right - h.left) / 3);
  const int extend = stv(st, 100);

  // Left side: the stem stands at the head's left end, looked for along the stem raised by one
  // spacing above its top.
  const geomsegment upper{geompoint{botrow, botcol}, geompoint{toprow - extend, topcol}};
  const geompoint leftend{h.row, h.left};
  const int tl = geometry_ptinrange(leftend, upper);
  const int dl = geometry_disttoline(leftend, upper);  // stem column minus the head's left column
  // The stem may stand up to 18% of a spacing outside the head's left end, or up to w inside it.
  if (tl >= 0 && tl <= 1024 && dl >= -stv(st, 18) && dl <= w) {
    const int weight = stemheadjoinweight(stem, h.row, h.left, true);
    // Once the stem fits the left end by position, a bad weight ends the test; the right end is
    // not tried.
    if (weight > noweight) return makenulljoint();
    // 4 stands for the head's left end, 6 below for its right. The second direction is 9 when the
    // head is near the stem's top and 11 when it is more than 90% of a spacing below it.
    return makejoint(4, h.row - toprow > stv(st, 90) ? 11 : 9, weight);
  }

  // Right side: the stem stands at the head's right end, the stem lowered by one spacing below
  // its bottom.
  const geomsegment lower{geompoint{botrow + extend, botcol}, geompoint{toprow, topcol}};
  const geompoint rightend{h.row, h.right};
  const int tr = geometry_ptinrange(rightend, lower);
  const int dr = geometry_disttoline(rightend, lower);  // stem column minus the head's right column
  // The same limits mirrored: w towards the inside of the head, 18% towards the outside.
  if (tr >= 0 && tr <= 1024 && dr >= -w && dr <= stv(st, 18)) {
    const int weight = stemheadjoinweight(stem, h.row, h.right, false);
    // Here 10 means the head is near the stem's bottom, and 11 that it is more than 90% of a
    // spacing above it.
    if (weight <= noweight) return makejoint(6, botrow - h.row > stv(st, 90) ? 11 : 10, weight);
  }
  return makenulljoint();
}

joint joints_headstem(int head, int stem) {
  const stemline s = stemofindex(stem);
  return joints_headstemposn(head, s.toprow, s.topcol, s.botrow, s.botcol);
}

// Tries the left end, then the right end, then the stretch between them, and returns the first
// that fits. An end whose weight is too high does not stop the later tries. The first direction
// tells which one matched: 4, 6 or 11.
joint joints_beamendsstem(geompoint le, geompoint re, const stemline& stem) {
  const int toprow = stem.toprow, topcol = stem.topcol, botrow = stem.botrow, botcol = stem.botcol;
  const int stave = findstav_neareststave((toprow + botrow) / 2, topcol);

  // Left end: the stem between 30% left and 50% right of it.
  const int leftoffset = stemcolumnat(stem, le.p1) - le.p2;
  if (leftoffset >= -dom(30) && leftoffset <= dom(50)) {
    const int weight = stembeamjoinweight(stem, le.p1, le.p2, 0);
    if (weight < noweight) return makejoint(4, stemjointdirtobeamflag(toprow, botrow, le.p1, stave), weight);
  }
  // Right end: between 30% left and 50% right of the stem.
  const int rightoffset = re.p2 - stemcolumnat(stem, re.p1);
  if (rightoffset >= -dom(30) && rightoffset <= dom(50)) {
    const int weight = stembeamjoinweight(stem, re.p1, re.p2, 1);
    if (weight < noweight) return makejoint(6, stemjointdirtobeamflag(toprow, botrow, re.p1, stave), weight);
  }
  // Between the ends: the stem must stand at least 75% inside both of them.
  const int stemcol = (topcol + botcol) / 2;
  // A stem 60% of a spacing inside an end is too far in for the end test and too near for this
  // one, so it gets no joint there.
  if (stemcol - le.p2 < dom(75) || re.p2 - stemcol < dom(75)) return makenulljoint();
  // Rows and columns change places in this call, which turns the helper into a row for a given
  // column.
  const int row = columnatrow(le.p2, le.p1, re.p2, re.p1, stemcol);  // beam row at the stem's column
  const int weight = stembeamjoinweight(stem, row, stemcol, 2);
  if (weight < noweight) return makejoint(11, stemjointdirtobeamflag(toprow, botrow, row, stave), weight);
  return makenulljoint();
}

joint joints_beamstemposn(int beam, int toprow, int topcol, int botrow, int botcol) {
  return joints_beamendsstem(findbeam_getleftend(beam), findbeam_getrightend(beam),
                             stemline{toprow, topcol, botrow, botcol});
}

joint joints_beamstem(int beam, int stem) {
  const stemline s = stemofindex(stem);
  return joints_beamstemposn(beam, s.toprow, s.topcol, s.botrow, s.botcol);
}

joint joints_flagstem(int flag, int stem) { return joints_flagstemline(flag, stemofindex(stem)); }

joint joints_flagstemline(int flag, const stemline& s) {
  const int type = fxdszsym_gettypeofsymbol(flag);
  // Checked before anything is measured, so other symbols get a null joint.
  if (!mocgcalc_typeisflag(type)) return makenulljoint();
  const symbolbox f = boxofsymbol(flag);
  // A down flag hangs from the stem's top by its top edge, an up flag by its bottom edge.
  const int row = mocgcalc_typeisdownflag(type) ? f.top : f.bottom;
  const geompoint sp = nearestpointonstem(s, row);
  // A flag whose left edge lies left of the stem already reaches it, so only a flag standing to
  // the right pays for the sideways gap, which counts double here.
  const int col = f.left < sp.p2 ? sp.p2 : f.left;
  const int weight = jointweightfromgap(pointtostemgap(row, col, sp.p1, sp.p2, 2));
  if (weight >= noweight) return makenulljoint();
  return makejoint(11, stemjointdirtobeamflag(s.toprow, s.botrow, row, stavenearstem(s)), weight);
}

// Joins two ledger lines of one stack: same stave, not on opposite sides of position 0,
// overlapping by at least one spacing, and exactly 2 positions apart.
joint joints_llinelline(int a, int b) {
  const findledg_vertposn pa = findledg_getllinevertposn(a);
  const findledg_vertposn pb = findledg_getllinevertposn(b);
  if (pa.stave != pb.stave) return makenulljoint();
  if ((pa.position > 0 && pb.position < 0) || (pa.position < 0 && pb.position > 0)) return makenulljoint();
  const int overlap = stv(pa.stave, 100);
  if (findledg_getrightposn(a) < findledg_getleftposn(b) + overlap ||
      findledg_getrightposn(b) < findledg_getleftposn(a) + overlap)
    return makenulljoint();
  if (std::abs(pa.position - pb.position) != 2) return makenulljoint();
  // The line nearer position 0 gets direction 7 and the outer one 8, so positions 6 and 8 give 7,
  // 8. The weight is noweight, yet the joint is real.
  if (std::abs(pa.position) < std::abs(pb.position)) return makejoint(7, 8, noweight);
  return makejoint(8, 7, noweight);
}

joint joints_llinehead(int lline, int head) {
  const headplace h = placeofhead(head);
  // Three pixels of slack at each end allow for a head slightly wider than the line.
  if (h.left < findledg_getleftposn(lline) - 3 || h.right > findledg_getrightposn(lline) + 3) return makenulljoint();
  const findledg_vertposn p = findledg_getllinevertposn(lline);
  const int y = p.row;
  // The allowed rows are lopsided and depend on the sign of the position. With spacing 20 and a
  // line at row 100, a positive position accepts heads at rows 96 to 114, a negative one rows 86
  // to 104. Position 0 has no row test.
  if (p.position > 0) {
    if (h.row <= y - stv(p.stave, 25) || h.row >= y + stv(p.stave, 75)) return makenulljoint();
  } else if (p.position < 0) {
    if (h.row <= y - stv(p.stave, 75) || h.row >= y + stv(p.stave, 25)) return makenulljoint();
  }
  return makejoint(11, 11, noweight);
}

joint joints_augdothead(int dot, int head) {
  const symbolbox d = boxofsymbol(dot);
  const headplace h = placeofhead(head);
  // Needed because the range below reaches 130% of a spacing to the left of the head's right edge,
  // which would let in dots that stand on the head.
  if (d.centrecol() < h.right) return makenulljoint();
  // The best place for the dot's centre is 70% of a spacing right of the head, level with it.
  const int weight = jointweightfrompixeldist(h.row - d.centrerow(), dom(80), h.right + dom(70) - d.centrecol(), dom(200));
  if (weight > noweight) return makenulljoint();
  return makejoint(11, 11, weight);
}

joint joints_augdotrest(int dot, int rest) {
  const symbolbox d = boxofsymbol(dot);
  const symbolbox r = boxofsymbol(rest);
  if (d.right < r.right) return makenulljoint();
  // Measured from the rest's right edge to the dot's left edge, so touching is the best fit, and a
  // small overlap costs as much as an equal gap.
  const int weight = jointweightfrompixeldist(d.centrerow() - r.centrerow(), dom(75), d.left - r.right, dom(100));
  if (weight > noweight) return makenulljoint();
  return makejoint(11, 11, weight);
}

joint joints_accidhead(int accid, int head) {
  const symbolbox a = boxofsymbol(accid);
  // The row is taken from the accidental's focus, not from the centre of its box as for the other
  // symbols.
  const int focus = fxdszsym_getfocusposnofaccidental(accid);
  const headplace h = placeofhead(head);
  const int gap = h.left - a.right;
  if (gap < -dom(25) || gap > dom(400)) return makenulljoint();
  const int dv = std::abs(h.row - focus);
  if (dv > dom(30)) return makenulljoint();
  const int weight = jointweightfrompixeldist(dv, dom(40), h.left - dom(50) - a.right, dom(150));
  // The distance measure is best at a gap of 50% of a spacing and gives up at 200%, while gaps up
  // to 400% are let through above. Capping at 1023 keeps those distant accidentals as valid
  // joints, with nearly the worst weight.
  return makejoint(11, 11, std::min(weight, noweight - 1));
}

joint joints_exprhead(int expr, int head) {
  const int type = fxdszsym_gettypeofsymbol(expr);
  KT_INSIST(mocgcalc_typeisexpression(type));
  const symbolbox e = boxofsymbol(expr);
  const headplace h = placeofhead(head);
  const int st = h.stave;
  const int erow = e.centrerow();
  const int ecol = e.centrecol();
  // Rows grow downwards, so a larger row is a lower place. Types not listed may stand on either
  // side.
  switch (type) {
    case 102: case 104: case 107: case 109: case 110: case 120: case 121: case 122:
      if (erow > h.row) return makenulljoint();  // these stand above the note
      break;
    case 103: case 105: case 108:
      if (erow < h.row) return makenulljoint();  // these stand below it
      break;
    default:
      break;
  }
  const int m = std::abs((h.left + h.right) / 2 - ecol);
  const int sp = stv(st, 100);
  // The expected place is one spacing above or below the head, whichever is nearer.
  const int v = std::min(std::abs(erow - (h.row - sp)), std::abs(erow - (h.row + sp)));
  int weight;
  // These two types are matched against the head alone; the others may also line up with the
  // stave's edge.
  if (type == 101 || type == 106) {
    weight = jointweightfrompixeldist(v, sp, m, stv(st, 40));
  } else {
    const int a = (type == 107 || type == 108) ? stv(st, 200) : sp;
    weight = jointweightfrompixeldist(v, a, m, stv(st, 40));
    // Such a mark may also sit just above the top line or, in the next step, just below the bottom
    // line. The lowest weight wins, and since a misfit is noweight + 1, one fitting place is
    // enough.
    weight = std::min(weight, jointweightfrompixeldist(std::abs(findstav_toplineposn(st, ecol) - e.bottom), stv(st, 150), m, stv(st, 40)));
    weight = std::min(weight, jointweightfrompixeldist(std::abs(findstav_botlineposn(st, ecol) - e.top), stv(st, 150), m, stv(st, 40)));
  }
  if (weight > noweight) return makenulljoint();
  return makejoint(11, 11, weight);
}

joint joints_exprstem(int expr, int stem) { return joints_exprstemline(expr, stemofindex(stem)); }

joint joints_exprstemline(int expr, const stemline& s) {
  const int type = fxdszsym_gettypeofsymbol(expr);
  const symbolbox e = boxofsymbol(expr);
  const int st = stavenearstem(s);
  const int ecol = e.centrecol();
  int top, bottom;
  // These types are expected straight over or under the stem's end, so the columns are compared
  // without a shift.
  if (type == 101 || type == 104 || type == 105) {
    const int t = stv(st, 30);
    top = jointweightfrompixeldist(std::abs(s.toprow - e.bottom), stv(st, 150), s.topcol - ecol, t);
    bottom = jointweightfrompixeldist(std::abs(s.botrow - e.top), stv(st, 150), s.botcol - ecol, t);
  } else {
    // Other expressions sit over the head rather than over the stem: expected 75% left of the
    // stem at its top and 75% right of it at its bottom.
    const int t = stv(st, 40);
    const int off = stv(st, 75);
    top = jointweightfrompixeldist(std::abs(s.toprow - e.bottom), stv(st, 150), s.topcol - off - ecol, t);
    bottom = jointweightfrompixeldist(std::abs(s.botrow - e.top), stv(st, 150), s.botcol + off - ecol, t);
  }
  // The bottom is preferred whenever it fits, even if the top has a lower weight. The limit of
  // 1023 also turns down a weight of exactly noweight.
  if (bottom <= noweight - 1) return makejoint(3, 1, bottom);
  if (top <= noweight - 1) return makejoint(3, 1, top);
  return makenulljoint();
}

joint joints_repdotrepdot(int a, int b) {
  const symbolbox da = boxofsymbol(a);
  const symbolbox db = boxofsymbol(b);
  const int midrow = (da.centrerow() + db.centrerow()) / 2;
  const int midcol = (da.centrecol() + db.centrecol()) / 2;
  const int vd = std::abs(da.centrerow() - db.centrerow());
  const int hd = std::abs(da.centrecol() - db.centrecol());
  // The spacing is taken at the midpoint of the two dots. If it is 20 there, the centres must be
  // 15 to 25 rows and at most 4 columns apart.
  if (vd >= findscal_forposnpercent(midrow, midcol, 75) && vd <= findscal_forposnpercent(midrow, midcol, 125) &&
      hd <= findscal_forposnpercent(midrow, midcol, 20))
    return makejoint(11, 11, noweight);
  return makenulljoint();
}

joint joints_repdotbarl(int dot, int barline) {
  // The barline's column is taken at its top, so its slant is not considered.
  return joints_repdotupright(dot, findbarl_gettop(barline).p2, findbarl_getwidth(barline));
}

joint joints_repdotupright(int dot, int middlecol, int width) {
  const symbolbox d = boxofsymbol(dot);
  // In 1/1024 pixel: the barline's edges are its middle column -/+ half its width.
  const long long middle = 1024LL * middlecol;
  const long long halfwidth = width / 2;
  const long long col = 1024LL * d.centrecol();
  const long long reach = 1024LL * dom(120);
  // Near either edge is enough, so dots on both sides of the barline pass. The weight is fixed and
  // does not grow with distance.
  if (std::llabs(col - (middle - halfwidth)) <= reach || std::llabs(col - (middle + halfwidth)) <= reach)
    return makejoint(11, 11, 200);
  return makenulljoint();
}

joint joints_ksigclef(int ksig, int clef) {
  const int ktype = fxdszsym_gettypeofsymbol(ksig);
  const int ctype = fxdszsym_gettypeofsymbol(clef);
  if (!mocgcalc_typeiskeysig(ktype) || !mocgcalc_typeisclef(ctype)) return makenulljoint();
  const findstav_pitchplace k = mocgcalc_noteposnofkeysigaccid(ksig);
  const findstav_pitchplace c = mocgcalc_noteposnofclef(clef);
  // A negative stave means that no place was found for the signature; the clef must then be on the
  // same stave.
  if (k.stave < 0 || k.stave != c.stave) return makenulljoint();
  // From the clef's right edge to the signature's left: up to one spacing of overlap or six
  // spacings of gap.
  const int gap = boxofsymbol(ksig).left - boxofsymbol(clef).right;
  if (gap < -dom(100) || gap > dom(600)) return makenulljoint();
  // Where the first sharp and the first flat stand for each clef.
  int sharpat, flatat;
  if (ctype == 80) {
    sharpat = -4, flatat = 0;
  } else if (ctype == 81) {
    sharpat = -2, flatat = 2;
  } else {
    // For movable clefs the places follow the clef's own pitch: the sharp 3 below that number, the
    // flat 1 above it, shifted by 7 when the result would leave -4..4. Pitch 0 gives -3 and 1;
    // pitch 4 gives 1 and 5 - 7 = -2.
    switch (c.pitch) {
      case 4: sharpat = 1, flatat = -2; break;
      case 2: sharpat = -1, flatat = 3; break;
      case 0: sharpat = -3, flatat = 1; break;
      case -2: sharpat = 2, flatat = -1; break;
      case -4: sharpat = 0, flatat = -3; break;
      default: return makenulljoint();
    }
  }
  const int wanted = mocgcalc_typeissharpkeysig(ktype) ? sharpat : flatat;
  // The pitch has to match exactly; the neighbouring line or space is not accepted.
  if (k.pitch != wanted) return makenulljoint();
  return makejoint(11, 11, 400);
}

joint joints_hlinestemolap(int row, int left, int right, int stem) {
  return joints_hlineuprightolap(row, left, right, stemofindex(stem));
}

joint joints_hlinebarlolap(int row, int left, int right, int barline) {
  const geompoint top = findbarl_gettop(barline);
  const geompoint bottom = findbarl_getbottom(barline);
  return joints_hlineuprightolap(row, left, right, stemline{top.p1, top.p2, bottom.p1, bottom.p2});
}
