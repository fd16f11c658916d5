/*
 * Integer geometry on points, segments and boxes, with a shear and its approximate reverse.
 * Products are formed in 64 bits, and quotients are checked to fit an int before they are
 * narrowed. The test of whether an edge belongs to a line combines the direction test, the
 * position along the line in 1/1024 of its length, and the signed distance from it.
 */
#include "geometry.h"

#include <climits>

#include "environ.h"
#include "intmath.h"

namespace {

// a / b rounded (idiv64); the result must fit an int.
int roundeddiv(long long a, long long b) {
  long long q = idiv64(a, b);
  KT_INSIST(q >= INT_MIN && q <= INT_MAX);
  return static_cast<int>(q);
}

// Widened before subtracting, since the difference of two ints may not fit an int.
long long dx(const geomsegment& s) { return static_cast<long long>(s.b.p1) - s.a.p1; }
long long dy(const geomsegment& s) { return static_cast<long long>(s.b.p2) - s.a.p2; }

// Product of an int and a 1/1024 slope, kept in range for the fixed-point rounding.
int fxdround(long long v) {
  KT_INSIST(v >= INT_MIN + 512 && v <= INT_MAX - 512);
  return fxdpttoint(static_cast<int>(v));
}

}  // namespace

geompoint geometry_midpoint(int a1, int a2, int b1, int b2) {
  return geompoint{static_cast<int>((static_cast<long long>(a1) + b1) / 2),
                   static_cast<int>((static_cast<long long>(a2) + b2) / 2)};
}

int geometry_distance(geompoint p, geompoint q) {
  return euclideandistance(q.p1 - p.p1, q.p2 - p.p2);
}

int geometry_ptinrange(geompoint p, const geomsegment& seg) {
  long long len2 = dx(seg) * dx(seg) + dy(seg) * dy(seg);
  if (len2 == 0) return 0x7fffffff;
  long long dot = (static_cast<long long>(p.p1) - seg.a.p1) * dx(seg) +
                  (static_cast<long long>(p.p2) - seg.a.p2) * dy(seg);
  // For a segment from (0,0) to (10,0) and p at (5,3), dot is 50 and len2 is 100, giving 512, the
  // middle. Points beyond the ends give values below 0 or above 1024.
  return roundeddiv(dot * 1024, len2);
}

int geometry_disttoline(geompoint p, const geomsegment& seg) {
  const long long a1 = seg.a.p1, a2 = seg.a.p2, b1 = seg.b.p1, b2 = seg.b.p2;
  // Handled first, as the length is the divisor below.
  if (b1 == a1 && b2 == a2) return geometry_distance(p, seg.a);
  int len = euclideandistance(static_cast<int>(b1 - a1), static_cast<int>(b2 - a2));
  // With a (0,0), b (10,0) and p (5,3) this is 30, and the distance is 3. Swapping the segment's
  // ends flips the sign.
  long long cross = (a2 - p.p2) * (a1 - b1) - (a1 - p.p1) * (a2 - b2);
  return roundeddiv(cross, len);
}

bool geometry_sameway(const geomsegment& s, const geomsegment& t) {
  return dx(s) * dx(t) + dy(s) * dy(t) > 0;
}

bool geometry_edgesegbelongstoline(const geomsegment& edge, const geomsegment& line, int lo, int hi) {
  // A segment of length 0 has a zero dot product and fails here, so the line has a length in all
  // that follows.
  if (!geometry_sameway(edge, line)) return false;
  geompoint mid = geometry_midpoint(edge.a.p1, edge.a.p2, edge.b.p1, edge.b.p2);
  int m = geometry_ptinrange(mid, line);
  // The second case admits an edge that spans the line's middle although its own middle lies
  // outside. Ends at 400 and 2000 have their middle at 1200, but they straddle 512.
  bool along = (m >= 0 && m <= 1024) ||
               (geometry_ptinrange(edge.a, line) <= 512 && geometry_ptinrange(edge.b, line) >= 512);
  if (!along) return false;
  int da = geometry_disttoline(edge.a, line);
  int db = geometry_disttoline(edge.b, line);
  // The distances are signed, so lo and hi depend on the line's direction.
  return da >= lo && da <= hi && db >= lo && db <= hi;
}

geombox geometry_bboxoftwoboxes(const geombox& box1, const geombox& box2) {
  return geombox{box1.left < box2.left ? box1.left : box2.left,
                 box1.top < box2.top ? box1.top : box2.top,
                 box1.right > box2.right ? box1.right : box2.right,
                 box1.bottom > box2.bottom ? box1.bottom : box2.bottom};
}

geompoint mscrptio_deskew(int row, int col, int skew, int rowOffset, int colOffset) {
  int r = row + fxdround(static_cast<long long>(rowOffset) - static_cast<long long>(col) * skew);
  int c = col + fxdround(static_cast<long long>(colOffset) + static_cast<long long>(row) * skew);
  KT_INSIST(r >= 0 && c >= 0);
  return geompoint{r, c};
}

geompoint mscrptio_reskew(int row, int col, int skew, int rowOffset, int colOffset) {
  // The shift is computed from the deskewed coordinates, not the original ones, so the round trip
  // is close for a small skew but not exact.
  int r = row - fxdround(static_cast<long long>(rowOffset) - static_cast<long long>(col) * skew);
  int c = col - fxdround(static_cast<long long>(colOffset) + static_cast<long long>(row) * skew);
  return geompoint{r < 0 ? 0 : r, c < 0 ? 0 : c};
}
