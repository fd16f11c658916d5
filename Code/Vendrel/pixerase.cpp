/*
 * Turns an erasure shape into row pieces and hands each piece to an action. A triangle is sorted
 * by row and cut at the row centres between its long edge and one of its two short edges; a strip
 * gives pieces one column wide. Erasing is this same walk with an action that clears the columns
 * it is given, so another action sees the very pixels that erasing would clear.
 */
#include "pixerase.h"

#include <utility>

#include "environ.h"
#include "onebpp.h"

namespace {

// C++ division rounds towards zero, which would misplace edges left of column 0: -7 / 2 is -3 with
// remainder -1, and the correction makes it -4.
long long floordiv(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

long long ceildiv(long long a, long long b) { return -floordiv(-a, b); }

long long clampcol(long long c, int width) {
  if (c < 0) return 0;
  if (c > width - 1) return width - 1;
  return c;
}

struct corner {
  long long r;
  long long c;
};

// The edge from a to b at row i is at column x = ((2 ca - 1) dr + dc (2 i - 2 ra + 1)) / (2 dr):
// the edge's column at the row's centre, less half a pixel. Returned as a fraction num / den.
void edgeat(corner a, corner b, long long i, long long* num, long long* den) {
  long long dr = b.r - a.r;
  long long dc = b.c - a.c;
  *num = (2 * a.c - 1) * dr + dc * (2 * i - 2 * a.r + 1);
  *den = 2 * dr;
}

void rasterisetriangle(const erasetriangle& t, int width, int height, pixerase_rowpiecefunction action,
                       void* context) {
  corner k[3] = {{t.r0, t.c0}, {t.r1, t.c1}, {t.r2, t.c2}};
  // Sort the corners by row, keeping the given order of equal rows.
  if (k[1].r < k[0].r) std::swap(k[0], k[1]);
  if (k[2].r < k[1].r) std::swap(k[1], k[2]);
  if (k[1].r < k[0].r) std::swap(k[0], k[1]);
  // Which side the two short edges bound.
  bool shortleft = (k[1].c - k[0].c) * (k[2].r - k[0].r) < (k[1].r - k[0].r) * (k[2].c - k[0].c);
  long long rfirst = k[0].r < 0 ? 0 : k[0].r;
  long long rend = k[2].r > height ? height : k[2].r;
  for (long long i = rfirst; i < rend; ++i) {
    long long lnum, lden, snum, sden;
    edgeat(k[0], k[2], i, &lnum, &lden);
    // Within these rows the chosen edge ends on a later row than it starts, so the divisor from
    // edgeat is positive and a horizontal edge is never used.
    if (i < k[1].r)
      edgeat(k[0], k[1], i, &snum, &sden);
    else
      edgeat(k[1], k[2], i, &snum, &sden);
    long long leftnum = shortleft ? snum : lnum, leftden = shortleft ? sden : lden;
    long long rightnum = shortleft ? lnum : snum, rightden = shortleft ? lden : sden;
    // With corners (0,0), (0,4) and (4,0) on a wide page, row 0 has edges at -4/8 and 24/8, giving
    // columns 0 to 3; in row 3 the right edge is at 0/8, giving column 0 alone.
    long long left = clampcol(ceildiv(leftnum, leftden), width);
    long long right = clampcol(floordiv(rightnum, rightden) + 1, width);
    if (left >= right) continue;
    action(context, static_cast<int>(i), static_cast<int>(left), static_cast<int>(right));
  }
}

void clearpiece(void*, int row, int c0, int c1) { onebpp_erasehorizline(row, c0, c1); }

}  // namespace

void pixerase_rasterise(int nofStrips, const erasestrip* strips, int nofTriangles, const erasetriangle* triangles,
                        pixerase_rowpiecefunction action, void* context) {
  KT_INSIST(nofStrips >= 0 && nofTriangles >= 0 && action != nullptr);
  KT_INSIST(nofStrips == 0 || strips != nullptr);
  KT_INSIST(nofTriangles == 0 || triangles != nullptr);
  int width = onebpp_getwidth();
  int height = onebpp_getheight();
  if (width <= 0 || height <= 0) return;
  // Overlaps are not removed, so an action can get the same pixel more than once.
  for (int t = 0; t < nofTriangles; ++t) rasterisetriangle(triangles[t], width, height, action, context);
  for (int s = 0; s < nofStrips; ++s) {
    const erasestrip& st = strips[s];
    if (st.col < 0 || st.col >= width) continue;
    int top = st.top < 0 ? 0 : st.top;
    int end = st.end > height ? height : st.end;
    for (int r = top; r < end; ++r) action(context, r, st.col, st.col + 1);
  }
}

void pixerase_eraseshape(int nofStrips, const erasestrip* strips, int nofTriangles, const erasetriangle* triangles) {
  pixerase_rasterise(nofStrips, strips, nofTriangles, triangles, clearpiece, nullptr);
}

void pixerase_erasepoint(int row, int col) { onebpp_setpixel(row, col, false); }

void pixerase_tidyup() {}
