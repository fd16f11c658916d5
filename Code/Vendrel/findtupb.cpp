#include "findtupb.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "concmpts.h"
#include "environ.h"
#include "findskew.h"
#include "heapmem.h"
#include "intmath.h"

namespace {

// ---- Tuning. Percentages are of the dominant stave spacing (findscal_percent), in pixels.

// A bracket is 1 to 20 spacings long and 70% to 600% high with its hooks.
constexpr int minwidthpercent = 100, maxwidthpercent = 2000;
constexpr int minheightpercent = 70, maxheightpercent = 600;
// The line's columns leave out 10% at each end (where the hooks are), its middle 40% at each
// end; a thin column's ink spans at most 30%.
constexpr int endmarginpercent = 10, middlemarginpercent = 40, thinspanpercent = 30;
// At least 80% of columns are thin, and at most one middle column in 20 is not.
constexpr int minthinpercent = 80;
constexpr long long thickmiddleshare = 20;
// The straighter profile fits its line within 10% (root mean square) and slopes by at most 1
// in 2.
constexpr int fitspreadpercent = 10;
constexpr double maxslope = 0.5;
// A hook reaches 60% beyond the line; a bracket hooked at both ends is at least 300% long.
constexpr int hookdepthpercent = 60, twohookwidthpercent = 300;

tupletbracketrec tupletbrackets[findtupb_maxbrackets];
int noftupletbrackets = 0;

// Work areas for the component being tested: its pixels one byte each, and per column the first
// and last ink rows (-1 and 0 for an empty column). Grown as needed, freed after the search.
std::uint8_t* tbbytes = nullptr;
int tbbytesroom = 0;
int* tbfirst = nullptr;
int* tblast = nullptr;
int* tbxs = nullptr;
int tbcolumnsroom = 0;

void freeworkareas() {
  heapmem_free(&tbbytes);
  tbbytesroom = 0;
  heapmem_free(&tbfirst);
  heapmem_free(&tblast);
  heapmem_free(&tbxs);
  tbcolumnsroom = 0;
}

void makeroom(int pixels, int columns) {
  if (pixels > tbbytesroom) {
    heapmem_growarray(&tbbytes, tbbytesroom, pixels);
    tbbytesroom = pixels;
  }
  if (columns > tbcolumnsroom) {
    heapmem_growarray(&tbfirst, tbcolumnsroom, columns);
    heapmem_growarray(&tblast, tbcolumnsroom, columns);
    heapmem_growarray(&tbxs, tbcolumnsroom, columns);
    tbcolumnsroom = columns;
  }
}

}  // namespace

bool checkfortupletbracket(const bsshape* shape) {
  KT_INSIST(shape != nullptr);
  const int width = shape->width, height = shape->height;
  if (shape->bits == nullptr) return false;
  if (width < findscal_percent(minwidthpercent) || width > findscal_percent(maxwidthpercent)) return false;
  if (height < findscal_percent(minheightpercent) || height > findscal_percent(maxheightpercent)) return false;
  if (width <= 0 || height <= 0) return false;

  makeroom(width * height, width);
  bitstrea_makebytearray(shape, tbbytes);
  for (int x = 0; x < width; ++x) {
    tbfirst[x] = -1;
    tblast[x] = 0;
    for (int r = 0; r < height; ++r)
      if (tbbytes[r * width + x] != 0) {
        if (tbfirst[x] < 0) tbfirst[x] = r;
        tblast[x] = r;
      }
  }

  // Thin columns: the ink of a column spans little more than the line's thickness.
  const int m = findscal_percent(endmarginpercent) + 1;
  const int q = findscal_percent(middlemarginpercent) + 1;
  const int thinspan = findscal_percent(thinspanpercent);
  int thin = 0, thinmiddle = 0;
  for (int x = m; x <= width - m - 1; ++x)
    if (tblast[x] - tbfirst[x] <= thinspan) {
      ++thin;
      if (x >= q && x <= width - q - 1) ++thinmiddle;
    }
  const long long middle = width - 2LL * q;
  if (thin < findscal_percent(minthinpercent) || middle < thickmiddleshare * (middle - thinmiddle)) return false;

  // Straight lines along the top and the bottom of the columns between the ends; x counts from
  // column m.
  const int n = width - 2 * m;
  if (n < 1) return false;
  for (int i = 0; i < n; ++i) tbxs[i] = i;
  linefit topfit = squareerrorforlinefit(tbxs, tbfirst + m, n);
  linefit botfit = squareerrorforlinefit(tbxs, tblast + m, n);
  const double tenth = findscal_asdoublepercent(fitspreadpercent);
  const double maxerror = tenth * tenth;
  if (topfit.sqerror / n > maxerror && botfit.sqerror / n > maxerror) return false;
  if (std::fabs(topfit.slope) > maxslope && std::fabs(botfit.slope) > maxslope) return false;

  // The straighter profile is the bracket line; the hooks bend away from it.
  const bool hooksup = topfit.sqerror > botfit.sqerror;
  const linefit& line = hooksup ? botfit : topfit;
  auto rowat = [&](int x) { return line.intercept + line.slope * x; };
  const int hookdepth = findscal_percent(hookdepthpercent);
  auto ishook = [&](int j) {
    if (tbfirst[j] < 0) return false;
    double lr = rowat(j - m);
    return hooksup ? tbfirst[j] < lr - hookdepth : tblast[j] > lr + hookdepth;
  };
  bool lefthook = false, righthook = false;
  for (int j = 0; j < q && j < width; ++j) lefthook = lefthook || ishook(j);
  for (int j = imax(width - q, 0); j < width; ++j) righthook = righthook || ishook(j);

  if (!lefthook && !righthook) return false;
  if (lefthook && righthook && width < findscal_percent(twohookwidthpercent)) return false;
  KT_INSIST(noftupletbrackets < findtupb_maxbrackets);
  tupletbracketrec& rec = tupletbrackets[noftupletbrackets++];
  rec.leftrow = shape->top + static_cast<int>(rowat(-m));
  rec.leftcol = shape->left;
  rec.rightrow = shape->top + static_cast<int>(rowat(width - m));
  rec.rightcol = shape->left + width;
  rec.hooksup = hooksup ? 1 : 0;
  rec.lefthook = lefthook ? 1 : 0;
  rec.righthook = righthook ? 1 : 0;
  return true;
}

int findtupb_find() {
  noftupletbrackets = 0;
  const int n = concmpts_nofshapes();
  for (int k = 0; k < n && noftupletbrackets < findtupb_maxbrackets; ++k) {
    bsshape shape = concmpts_getshape(k);
    checkfortupletbracket(&shape);
  }
  freeworkareas();
  return n;
}

int findtupb_noftupletbrackets() { return noftupletbrackets; }

tupletbracketrec findtupb_gettupletbracket(int i) {
  KT_INSIST(i >= 0 && i < noftupletbrackets);
  return tupletbrackets[i];
}

void findtupb_tidyup() {
  std::memset(tupletbrackets, 0, sizeof tupletbrackets);
  noftupletbrackets = 0;
  freeworkareas();
}
