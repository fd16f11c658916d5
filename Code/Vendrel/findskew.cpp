// Page scale and page skew.
#include "findskew.h"

#include <cstdlib>

#include "environ.h"
#include "findstav.h"
#include "intmath.h"
#include "onebpp.h"
#include "stavequery.h"

namespace {

// Stays 0 until findscal_setdominant runs, and percentages of it come out as 0 until then, so
// thresholds must be asked for only afterwards.
int staffspacing = 0;     // dominant stave spacing, 1/1024 pixel
int maxstaffspacing = 0;  // largest stave spacing, 1/1024 pixel

// p percent of a spacing: pixels for |p| up to 20479, else p is in 1/1024 percent and the result
// in 1/1024 pixel. Rounded half away from zero, the sign of p kept.
int percentof(int spacing, int p) {
  // The divisor is 100 percent times 1024: a spacing of 20480 (20 pixels) at p = 30 gives 6
  // pixels. The product is formed in 64 bits because it can exceed an int.
  if (std::abs(p) <= 20479) return static_cast<int>(idiv64(static_cast<long long>(spacing) * p, 102400));
  // For p = 27648 this gives 276, and a spacing of 20480 then yields 5520, about 5.39 pixels in
  // 1/1024 pixel.
  int whole = idiv(std::abs(p), 100);
  int v = static_cast<int>(idiv64(static_cast<long long>(spacing) * whole, 1024));
  return p < 0 ? -v : v;
}

}  // namespace

void findscal_setdominant(int spacing) { staffspacing = spacing; }
void findscal_setmaximum(int spacing) { maxstaffspacing = spacing; }
int findscal_getspacing() { return staffspacing; }
int findscal_getmaximum() { return maxstaffspacing; }

int findscal_percent(int p) { return percentof(staffspacing, p); }

int findscal_forstavepercent(int stave, int p) { return percentof(findstav_spacingforstave(stave), p); }

int findscal_forposnpercent(int row, int column, int p) {
  return percentof(findstav_spacingforstave(findstav_neareststave(row, column)), p);
}

int findscal_forbiggeststavepercent(int p) { return percentof(maxstaffspacing, p); }

int findscal_fxdpt_percent(int p) {
  KT_INSIST(p >= 0);
  // Adding 50 rounds to nearest only for a non-negative product, hence the check on p.
  return static_cast<int>((static_cast<long long>(p) * staffspacing + 50) / 100);
}

double findscal_asdoublepercent(int p) { return static_cast<double>(staffspacing) * p / 102400.0; }

int findskew_calcfromstaves() {
  long long weighted = 0;
  long long length = 0;
  for (int i = 0; i < findstav_nofstaves(); ++i) {
    long long len = findstav_rightposn(i) - findstav_leftposn(i);
    // Longer staves count for more: lengths 1000 and 3000 with skews 4 and 8 give 7.
    weighted += len * findstav_skewforstave(i);
    length += len;
  }
  if (length > 0) findskew_updateskew(static_cast<int>(idiv64(weighted, length)));
  return findskew_getskew();
}

int findskew_rowoffset() {
  int skew = findskew_getskew();
  // At most one of the two shifts is nonzero, chosen by the sign of the skew.
  return skew > 0 ? onebpp_getwidth() * skew : 0;
}

int findskew_coloffset() {
  int skew = findskew_getskew();
  return skew <= 0 ? onebpp_getheight() * -skew : 0;
}

geompoint findskew_deskew(int row, int column) {
  // Skew and shifts are read afresh on each call, so a point must be reskewed under the same page
  // skew it was deskewed with.
  return mscrptio_deskew(row, column, findskew_getskew(), findskew_rowoffset(), findskew_coloffset());
}

geompoint findskew_reskew(int row, int column) {
  return mscrptio_reskew(row, column, findskew_getskew(), findskew_rowoffset(), findskew_coloffset());
}
