#include "concmpts.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "environ.h"
#include "findskew.h"
#include "grange.h"
#include "heapmem.h"
#include "intmath.h"
#include "onebpp.h"
#include "sort.h"
#include "stavequery.h"

namespace {

// ---- records ----

constexpr int recordgrowth = 1000;

bsshape* bsshapes = nullptr;
int nofshapes = 0;
int nofshapesroom = 0;

// Overall extent of the recorded shapes; bottom and right exclusive.
int extenttop = INT_MAX;
int extentleft = INT_MAX;
int extentbottom = 0;
int extentright = 0;

// ---- component search ----

// One horizontal black run of a growing shape: row, first column, end column (exclusive).
struct rowpiece {
  int row;
  int c0;
  int c1;
};

constexpr int pieceroom = 2000;
constexpr int piecedrop = 100;  // pieces dropped when the list is full and none has been grown from

rowpiece* pieces = nullptr;
int nextpiece = 0;  // the next piece to grow from
int nofpieces = 0;
bool toobig = false;
int limitwidth = 0;
int limitheight = 0;
int limitpieces = 0;

// ---- tiny-shape merge ----

constexpr int maxneighbours = 100;
// A tiny shape goes into a shape whose box holds it; such a shape's top left lies at most 5
// spacings to its left and 9 above it (the index has buckets of 32 pixels).
constexpr int tinyreachleftpercent = 500, tinyreachuppercent = 900;
constexpr int tinybucket = 32;
int* neighbours = nullptr;
grange* tinyindex = nullptr;

// ---- key-signature sharps ----

constexpr int ksigmaxpixels = 40000;
constexpr int ksigmaxwidth = 300;
// Where touching sharps are looked for (percentages of the stave's spacing): tops from 250%
// above the top line to 150% below the bottom line, shapes at least 200% wide and 350% high.
constexpr int ksigabovepercent = 250, ksigbelowpercent = 150;
constexpr int ksigminwidthpercent = 200, ksigminheightpercent = 350;
// Each sharp takes 0.9 to 1.4 spacings of width; its core is the middle 60% of its slot.
constexpr double sharpminslot = 0.9, sharpmaxslot = 1.4;
constexpr double sharpcorefrom = 0.2, sharpcoreto = 0.8;
// A sharp's ink centre lies within 0.2 spacings of a stave position, and its columns' centres
// fall by a quarter row per column (the sharp's slope) within 0.15 spacings on average.
constexpr double sharppitchslack = 0.2;
constexpr double sharpslope = 0.25;
constexpr double sharpdeviation = 0.15;
// Neighbouring sharps of a key signature are a fourth or a fifth apart: 3 stave positions one
// way or 4 the other.
constexpr int sharpstepup = 3, sharpstepdown = -4;
std::uint8_t ksigimage[ksigmaxpixels];
std::uint8_t ksigsharp[ksigmaxpixels];
int ksigcolcounts[ksigmaxwidth];
double ksigcolmeans[ksigmaxwidth];

void widenextent(const bsshape& s) {
  extenttop = imin(extenttop, s.top);
  extentleft = imin(extentleft, s.left);
  extentbottom = imax(extentbottom, s.top + s.height);
  extentright = imax(extentright, s.left + s.width);
}

void resetextent() {
  extenttop = INT_MAX;
  extentleft = INT_MAX;
  extentbottom = 0;
  extentright = 0;
}

// Appends a record (room grown by 1000 records when full) and returns its index; the own-index
// word is set to that index and the merged-into word to -1.
int appendrecord(const bsshape& s) {
  heapmem_grow(&bsshapes, nofshapes, &nofshapesroom, recordgrowth);
  int k = nofshapes++;
  bsshapes[k] = s;
  bsshapes[k].mergedinto = -1;
  bsshapes[k].index = k;
  return k;
}

void checkindex(int k) { KT_INSIST(bsshapes != nullptr && k >= 0 && k < nofshapes); }

// ---- component search ----

// Stores a run as a row piece of the growing shape.
void storepiece(int row, int c0, int c1) {
  if (nofpieces == limitpieces) toobig = true;
  if (nofpieces == pieceroom) {
    // Make room: drop the pieces already grown from, or the first few when none is.
    int drop = nextpiece > 0 ? nextpiece : piecedrop;
    std::memmove(pieces, pieces + drop, sizeof(rowpiece) * static_cast<std::size_t>(nofpieces - drop));
    nofpieces -= drop;
    nextpiece = nextpiece > 0 ? 0 : nextpiece;
  }
  pieces[nofpieces++] = rowpiece{row, c0, c1};
}

// Clears every black run of the row that reaches into columns lo .. hi and stores it.
void takerunsinrange(int row, int lo, int hi) {
  int width = onebpp_getwidth();
  if (row < 0 || row >= onebpp_getheight()) return;
  lo = imax(lo, 0);
  hi = imin(hi, width - 1);
  int x = lo;
  while (x <= hi) {
    if (onebpp_getpixel(row, x) == 0) {
      x = onebpp_findrightofwhite(row, x, hi + 1);
      if (x > hi) break;
    }
    int c0 = onebpp_findleftofblack(row, x, 0);
    int c1 = onebpp_findrightofblack(row, x, width);
    onebpp_erasehorizline(row, c0, c1);
    storepiece(row, c0, c1);
    x = c1 + 1;
  }
}

// Grows one shape from the black pixel at (row, col), clearing it from the page, and records it
// when it is within the limits.
void growshape(int row, int col) {
  int c1 = onebpp_findrightofblack(row, col, onebpp_getwidth());
  onebpp_erasehorizline(row, col, c1);
  nofpieces = 0;
  nextpiece = 0;
  toobig = false;
  storepiece(row, col, c1);
  while (nextpiece < nofpieces) {
    rowpiece p = pieces[nextpiece++];
    takerunsinrange(p.row + 1, p.c0 - 1, p.c1);
    takerunsinrange(p.row - 1, p.c0 - 1, p.c1);
  }
  if (toobig) return;
  int top = INT_MAX, left = INT_MAX, bottom = 0, right = 0;
  for (int i = 0; i < nofpieces; ++i) {
    top = imin(top, pieces[i].row);
    bottom = imax(bottom, pieces[i].row + 1);
    left = imin(left, pieces[i].c0);
    right = imax(right, pieces[i].c1);
  }
  if (bottom - top > limitheight || right - left > limitwidth) return;
  bsshape s = bitstrea_emptyshape();
  s.top = top;
  s.left = left;
  s.height = bottom - top;
  s.width = right - left;
  heapmem_zalloc(&s.bits, static_cast<std::size_t>((static_cast<long long>(s.height) * s.width + 31) / 32) * 4);
  for (int i = 0; i < nofpieces; ++i)
    bitstrea_set(s.bits, (pieces[i].row - top) * s.width + (pieces[i].c0 - left), pieces[i].c1 - pieces[i].c0);
  try {
    appendrecord(s);
  } catch (...) {
    heapmem_free(&s.bits);
    throw;
  }
  widenextent(s);
}

// ---- rationalisation ----

int compareforrationalise(const void* a, const void* b) {
  const bsshape* p = static_cast<const bsshape*>(a);
  const bsshape* q = static_cast<const bsshape*>(b);
  bool pd = p->mergedinto == -2, qd = q->mergedinto == -2;
  if (pd != qd) return pd ? 1 : -1;
  if (p->top != q->top) return p->top < q->top ? -1 : 1;
  if (p->left != q->left) return p->left < q->left ? -1 : 1;
  if (p->index != q->index) return p->index < q->index ? -1 : 1;
  return 0;
}

// Sorts the records (those marked for removal last, then by top row, then left column) and
// drops the marked ones with their bit streams.
void rationalise() {
  if (bsshapes == nullptr) return;
  qksort(bsshapes, nofshapes, sizeof(bsshape), compareforrationalise);
  while (nofshapes > 0 && bsshapes[nofshapes - 1].mergedinto == -2) {
    heapmem_free(&bsshapes[nofshapes - 1].bits);
    bsshapes[--nofshapes] = bsshape{};
  }
}

// ---- tiny-shape merge ----

grangeposn topleftofshape(int key) { return grangeposn{bsshapes[key].left, bsshapes[key].top}; }

bool boxholds(const bsshape& outer, const bsshape& inner) {
  return inner.left >= outer.left && inner.left + inner.width <= outer.left + outer.width &&
         inner.top >= outer.top && inner.top + inner.height <= outer.top + outer.height;
}

// ORs the pixels of src into dst, whose box holds src's box.
void orshapeinto(const bsshape& src, bsshape& dst) {
  if (src.bits == nullptr || dst.bits == nullptr) return;
  for (int r = 0; r < src.height; ++r)
    bitstrea_orr(src.bits, r * src.width, dst.bits,
                 (src.top + r - dst.top) * dst.width + (src.left - dst.left), src.width);
}

// ---- key-signature sharps ----

// Column of a dog-leg border at row j: x up to row p, y from row q on, straight in between.
int doglegborder(int j, int p, int q, int x, int y) {
  if (j <= p) return x;
  if (j >= q) return y;
  return x + idiv((j - p) * (y - x), q - p);
}

struct sharpfit {
  int n;
  int pitch[4];
};

// Tries n sharps of slot width f across the shape in the work image; true with their pitch
// positions when every test passes.
bool trysharps(int n, int top, int left, int width, int stave, double s, sharpfit* fit) {
  double f = static_cast<double>(width) / n;
  if (f < sharpminslot * s || f > sharpmaxslot * s) return false;
  double means[4];
  int core0[4], core1[4];
  for (int i = 0; i < n; ++i) {
    core0[i] = nearestint((i + sharpcorefrom) * f);
    core1[i] = nearestint((i + sharpcoreto) * f) - 1;
    if (core1[i] < core0[i]) return false;
    double sum = 0;
    for (int k = core0[i]; k <= core1[i]; ++k) sum += ksigcolmeans[k];
    means[i] = sum / (core1[i] - core0[i] + 1);
    findstav_pitchplace place = findstav_nearestpitchposn(nearestint(means[i]) + top, left, stave);
    if (std::abs(static_cast<double>(place.remainder)) > sharppitchslack * s) return false;
    fit->pitch[i] = place.pitch;
    if (i > 0) {
      int step = fit->pitch[i] - fit->pitch[i - 1];
      if (step != sharpstepup && step != sharpstepdown) return false;
    }
  }
  double deviation = 0;
  int columns = 0;
  for (int i = 0; i < n; ++i)
    for (int k = core0[i]; k <= core1[i]; ++k) {
      deviation += std::abs(ksigcolmeans[k] - (means[i] + sharpslope * ((i + 0.5) * f - k)));
      ++columns;
    }
  if (deviation / columns > sharpdeviation * s) return false;
  fit->n = n;
  return true;
}

// Cuts the shape (record k) into its sharps and appends them; marks the shape for removal.
void splitsharps(int k, const sharpfit& fit, int stave, double s) {
  const bsshape orig = bsshapes[k];
  const int w = orig.width, h = orig.height, n = fit.n;
  const double f = static_cast<double>(w) / n;
  const int half = nearestint(s / 2);
  const int reach = nearestint(2 * s);
  int rows[4];
  for (int i = 0; i < n; ++i) rows[i] = fxdpttoint(findstav_rposnofpitch(stave, fit.pitch[i], orig.left)) - orig.top;
  for (int i = 0; i < n; ++i) {
    int a = nearestint((i - 0.12) * f), b = nearestint((i + 0.12) * f);
    int c = nearestint((i + 0.78) * f), d = nearestint((i + 1.12) * f);
    makeinrange(0, &a, w);
    makeinrange(0, &b, w);
    makeinrange(0, &c, w);
    makeinrange(0, &d, w);
    if (d <= a) continue;
    int r0 = imax(rows[i] - reach, 0), r1 = imin(rows[i] + reach, h - 1);
    const int sw = d - a;
    std::memset(ksigsharp, 0, static_cast<std::size_t>(h) * sw);
    for (int j = r0; j <= r1; ++j) {
      int L = 0, R = w;
      if (i > 0) {
        if (fit.pitch[i] < fit.pitch[i - 1])
          L = doglegborder(j, rows[i] + half, rows[i - 1] - half, a, b);
        else
          L = doglegborder(j, rows[i - 1], rows[i], b, a);
      }
      if (i < n - 1) {
        if (fit.pitch[i] < fit.pitch[i + 1])
          R = doglegborder(j, rows[i], rows[i + 1], d, c);
        else
          R = doglegborder(j, rows[i + 1] + half, rows[i] - half, c, d);
      }
      L = imax(L, a);
      R = imin(R, d);
      for (int x = L; x < R; ++x) ksigsharp[j * sw + (x - a)] = ksigimage[j * w + x];
    }
    bsshape part = bitstrea_emptyshape();
    part.top = orig.top;
    part.left = orig.left + a;
    part.height = h;
    part.width = sw;
    heapmem_zalloc(&part.bits, static_cast<std::size_t>((h * sw + 31) / 32) * 4);
    bitstrea_fillfrombytearray(ksigsharp, part.bits, h * sw);
    int m;
    try {
      m = appendrecord(part);
    } catch (...) {
      heapmem_free(&part.bits);
      throw;
    }
    bitstrea_trimimage(&bsshapes[m]);
    // A slot left without ink is no shape: it goes with the next rationalisation.
    if (bsshapes[m].bits == nullptr) bsshapes[m].mergedinto = -2;
  }
  bsshapes[k].mergedinto = -2;
}

// Looks at record k as a key signature of touching sharps and splits it when it is one.
void trykeysignature(int k) {
  const bsshape shape = bsshapes[k];
  const int h = shape.height, w = shape.width, top = shape.top, left = shape.left;
  if (shape.bits == nullptr || h <= 0 || w <= 0) return;
  int stave = findstav_neareststave(top + h / 2, left);
  if (static_cast<long long>(h) * w > ksigmaxpixels - 1 || w >= ksigmaxwidth) return;
  if (top < findstav_toplineposn(stave, left) - findscal_forstavepercent(stave, ksigabovepercent)) return;
  if (top > findstav_botlineposn(stave, left) + findscal_forstavepercent(stave, ksigbelowpercent)) return;
  if (w < findscal_forstavepercent(stave, ksigminwidthpercent) ||
      h < findscal_forstavepercent(stave, ksigminheightpercent))
    return;

  bitstrea_makebytearray(&shape, ksigimage);
  for (int x = 0; x < w; ++x) {
    int count = 0;
    long long rowsum = 0;
    for (int r = 0; r < h; ++r)
      if (ksigimage[r * w + x] != 0) {
        ++count;
        rowsum += r;
      }
    ksigcolcounts[x] = count;
    ksigcolmeans[x] = count > 0 ? static_cast<double>(rowsum) / count : 0;
  }

  double s = findstav_spacingforstave(stave) / 1024.0;
  sharpfit fit{};
  for (int n = 2; n <= 4; ++n)
    if (trysharps(n, top, left, w, stave, s, &fit)) {
      splitsharps(k, fit, stave, s);
      return;
    }
}

}  // namespace

// ---- interface ----

void concmpts_init() {
  concmpts_tidyup();
  heapmem_zalloc(&bsshapes, sizeof(bsshape) * recordgrowth);
  nofshapesroom = recordgrowth;
  nofshapes = 0;
  resetextent();
}

void concmpts_findall(int maxWidth, int maxHeight, int maxPieces) {
  KT_INSIST(maxPieces >= 1 && maxPieces <= pieceroom);
  KT_INSIST(onebpp_getimage() != nullptr);
  limitwidth = maxWidth;
  limitheight = maxHeight;
  limitpieces = maxPieces;
  if (pieces == nullptr) heapmem_alloc(&pieces, sizeof(rowpiece) * pieceroom);
  const int height = onebpp_getheight();
  const int nwords = onebpp_getnofwordsinrow();
  for (int row = height - 2; row >= 1; --row) {
    const std::uint32_t* words = onebpp_getrowptr(row);
    for (int w = 0; w < nwords; ++w) {
      std::uint32_t word = words[w];
      while (word != 0) {
        growshape(row, w * 32 + std::countr_zero(word));
        word = words[w];  // the growth has cleared the bits it took
      }
    }
  }
  heapmem_free(&pieces);
  nofpieces = nextpiece = 0;
}

int concmpts_nofshapes() { return nofshapes; }

bsshape concmpts_getshape(int k) {
  checkindex(k);
  return bsshapes[k];
}

geombox concmpts_getbbox(int k) {
  checkindex(k);
  const bsshape& s = bsshapes[k];
  return geombox{s.left, s.top, s.left + s.width, s.top + s.height};
}

geombox concmpts_getextent() { return geombox{extentleft, extenttop, extentright, extentbottom}; }

void concmpts_mergetinyinside(concmpts_shapetest isTiny) {
  KT_INSIST(isTiny != nullptr);
  if (nofshapes == 0) return;
  grange_init(&tinyindex, topleftofshape, tinybucket, tinybucket, extentright, extentbottom);
  grange_build(&tinyindex, nofshapes);
  if (neighbours == nullptr) heapmem_alloc(&neighbours, sizeof(int) * maxneighbours);
  const int dx = findscal_percent(tinyreachleftpercent), dy = findscal_percent(tinyreachuppercent);
  for (int t = 0; t < nofshapes; ++t) {
    if (!isTiny(&bsshapes[t])) continue;
    const bsshape& tiny = bsshapes[t];
    int found = grange_search(&tinyindex, tiny.left - dx, tiny.top - dy, tiny.left, tiny.top, neighbours,
                              maxneighbours);
    found = imin(found, maxneighbours);
    for (int i = 0; i < found; ++i) {
      bsshape& home = bsshapes[neighbours[i]];
      if (boxholds(home, tiny)) {
        orshapeinto(tiny, home);
        break;
      }
    }
    bsshapes[t].mergedinto = -2;
  }
  grange_destroy(&tinyindex);
  heapmem_free(&neighbours);
  rationalise();
}

void concmpts_separatesharpksigs() {
  if (nofshapes == 0 || findstav_nofstaves() == 0) return;
  const int n0 = nofshapes;
  for (int k = 0; k < n0; ++k) trykeysignature(k);
  rationalise();
}

void concmpts_weedshapes(concmpts_shapetest keep) {
  KT_INSIST(keep != nullptr);
  for (int k = 0; k < nofshapes; ++k)
    if (!keep(&bsshapes[k])) bsshapes[k].mergedinto = -2;
  rationalise();
}

void concmpts_killarrayleavingimages() {
  heapmem_free(&bsshapes);
  nofshapes = 0;
  nofshapesroom = 0;
}

void concmpts_tidyup() {
  if (bsshapes != nullptr)
    for (int k = 0; k < nofshapes; ++k) heapmem_free(&bsshapes[k].bits);
  heapmem_free(&bsshapes);
  nofshapes = 0;
  nofshapesroom = 0;
  resetextent();
  heapmem_free(&pieces);
  nofpieces = nextpiece = 0;
  toobig = false;
  limitwidth = limitheight = limitpieces = 0;
  heapmem_free(&neighbours);
  grange_destroy(&tinyindex);
  std::memset(ksigimage, 0, sizeof ksigimage);
  std::memset(ksigsharp, 0, sizeof ksigsharp);
  std::memset(ksigcolcounts, 0, sizeof ksigcolcounts);
  std::memset(ksigcolmeans, 0, sizeof ksigcolmeans);
}
