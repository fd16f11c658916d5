#include "findhpin.h"

#include "concmpts.h"
#include "environ.h"
#include "findskew.h"
#include "heapmem.h"

namespace {

constexpr int hairpingrowth = 100;
constexpr int keptruns = 4;

// ---- Tuning. Percentages are of the dominant stave spacing (findscal_percent), in pixels.

// A hairpin is 1 to 3 spacings high and at least 5 spacings long.
constexpr int minheightpercent = 100, maxheightpercent = 300, minwidthpercent = 500;
// A shape with more than 3 runs per column on average is too busy for two lines.
constexpr long long maxrunspercolumn = 3;
// The apex is the mean centre of the first eighth of the columns; the open end is measured over
// the last eighth.
constexpr int endshare = 8;
// The open end's line rows are extrapolated from the last eighth to the full length (16/15).
constexpr long long openendscale = 16, openenddivisor = 15;
// The two lines must open to at least 3/4 of the shape's height.
constexpr long long openingquarters = 3;
// A run within this many rows of a line follows it; the runs must follow the lines in 9/5 of
// the columns (both lines counted).
constexpr int followslack = 1;
constexpr long long followfifths = 9;

hairpinrec* hairpins = nullptr;
int nofhairpins = 0;
int nofhairpinstheresroomfor = 0;

// The vertical runs of one column of the tested shape: the first four kept, rows relative to the
// shape's top, ends exclusive.
struct hpcolumn {
  int nofruns;
  int starts[keptruns];
  int ends[keptruns];
};

// Work records, one per column of the shape being tested.
hpcolumn* columns = nullptr;
int nofcolumnsroom = 0;

void checkindex(int i) { KT_INSIST(hairpins != nullptr && i >= 0 && i < nofhairpins); }

void addhairpin(bool crescendo, int top, int bottom, int left, int right) {
  heapmem_grow(&hairpins, nofhairpins, &nofhairpinstheresroomfor, hairpingrowth);
  hairpinrec& h = hairpins[nofhairpins++];
  h.iscrescendo = crescendo ? 1 : 0;
  h.top = top;
  h.bottom = bottom;
  h.left = left;
  h.right = right;
}

// Fills the column records of the shape and returns the number of runs in all columns (also
// those beyond the fourth of a column, which are not kept).
long long collectvsegs(const bsshape* shape, hpcolumn* cols) {
  long long total = 0;
  for (int x = 0; x < shape->width; ++x) {
    hpcolumn& col = cols[x];
    col.nofruns = 0;
    int r = 0;
    while (r < shape->height) {
      while (r < shape->height && bitstrea_readpixel(shape, shape->top + r, shape->left + x) == 0) ++r;
      if (r >= shape->height) break;
      int start = r;
      while (r < shape->height && bitstrea_readpixel(shape, shape->top + r, shape->left + x) != 0) ++r;
      if (col.nofruns < keptruns) {
        col.starts[col.nofruns] = start;
        col.ends[col.nofruns] = r;
        ++col.nofruns;
      }
      ++total;
    }
  }
  return total;
}

// Decides which way the shape opens from the vertical extent of its columns; a shape that opens
// to the left has its columns mirrored so that it opens to the right. True for a crescendo.
bool makevsegsbecrescendo(hpcolumn* cols, int width) {
  double weighted = 0, weights = 0;
  for (int x = 0; x < width; ++x) {
    const hpcolumn& col = cols[x];
    int extent = col.nofruns > 0 ? col.ends[col.nofruns - 1] - col.starts[0] : 0;
    weighted += static_cast<double>(x) * extent;
    weights += extent;
  }
  if (weights > 0 && weighted / weights >= width / 2.0) return true;
  for (int i = 0, j = width - 1; i < j; ++i, --j) {
    hpcolumn t = cols[i];
    cols[i] = cols[j];
    cols[j] = t;
  }
  return false;
}

// Counts how well the runs follow the two lines from the apex row at column 0 to rows upper and
// lower at column width; true when they do.
bool testvsegsagainstmodel(const hpcolumn* cols, int width, int apex, int upper, int lower) {
  long long hits = 0;
  const long long e = upper - apex, f = lower - apex;
  for (int i = 0; i < width; ++i) {
    int up = apex + static_cast<int>(e * i / width);
    int low = apex + static_cast<int>(f * i / width);
    const hpcolumn& col = cols[i];
    for (int k = 0; k < col.nofruns; ++k) {
      if (col.starts[k] - followslack <= up && up <= col.ends[k] + followslack) ++hits;
      if (col.starts[k] - followslack <= low && low <= col.ends[k] + followslack) ++hits;
    }
  }
  return hits > followfifths * width / 5;
}

// The columns of a shape opening to the right: two lines from an apex at the left.
bool vsegsloolikecreshpin(const hpcolumn* cols, int width, int height) {
  long long sum = 0, count = 0;
  for (int x = 0; x < width / endshare + 1 && x < width; ++x)
    for (int k = 0; k < cols[x].nofruns; ++k) {
      sum += cols[x].starts[k] + cols[x].ends[k];
      count += 2;
    }
  if (count == 0) return false;
  const long long apex = sum / count;
  long long C = 1, D = 1, F = height - 1, G = 1;
  for (int x = (endshare - 1) * width / endshare; x < width; ++x) {
    const hpcolumn& col = cols[x];
    if (col.nofruns != 2) continue;
    C += col.starts[0] + col.ends[0] - 2 * apex;
    D += 2;
    F += col.starts[1] + col.ends[1] - 2 * apex;
    G += 2;
  }
  const long long e = openendscale * C / (openenddivisor * D);
  const long long f = openendscale * F / (openenddivisor * G);
  if (f - e < openingquarters * height / 4) return false;
  return testvsegsagainstmodel(cols, width, static_cast<int>(apex), static_cast<int>(apex + e),
                               static_cast<int>(apex + f));
}

}  // namespace

int shapeishairpin(const bsshape* shape) {
  KT_INSIST(shape != nullptr);
  if (shape->bits == nullptr) return 0;
  const int height = shape->height, width = shape->width;
  if (height < findscal_percent(minheightpercent) || height > findscal_percent(maxheightpercent) ||
      width < findscal_percent(minwidthpercent))
    return 0;
  if (width <= 0) return 0;
  if (width > nofcolumnsroom) {
    heapmem_growarray(&columns, nofcolumnsroom, width);
    nofcolumnsroom = width;
  }
  long long runs = collectvsegs(shape, columns);
  if (runs > maxrunspercolumn * width) return 0;
  bool crescendo = makevsegsbecrescendo(columns, width);
  if (!vsegsloolikecreshpin(columns, width, height)) return 0;
  return crescendo ? 1 : -1;
}

int findhpin_find() {
  nofhairpins = 0;
  const int n = concmpts_nofshapes();
  for (int k = 0; k < n; ++k) {
    environ_mtask();
    bsshape shape = concmpts_getshape(k);
    int r = shapeishairpin(&shape);
    if (r != 0) addhairpin(r == 1, shape.top, shape.top + shape.height, shape.left, shape.left + shape.width);
  }
  heapmem_free(&columns);
  nofcolumnsroom = 0;
  return n;
}

int findhpin_nofhpins() { return nofhairpins; }

int findhpin_gettop(int i) {
  checkindex(i);
  return hairpins[i].top;
}

int findhpin_getbottom(int i) {
  checkindex(i);
  return hairpins[i].bottom;
}

int findhpin_getleft(int i) {
  checkindex(i);
  return hairpins[i].left;
}

int findhpin_getright(int i) {
  checkindex(i);
  return hairpins[i].right;
}

bool findhpin_getiscres(int i) {
  checkindex(i);
  return hairpins[i].iscrescendo != 0;
}

void findhpin_tidyup() {
  heapmem_free(&hairpins);
  nofhairpins = 0;
  nofhairpinstheresroomfor = 0;
  heapmem_free(&columns);
  nofcolumnsroom = 0;
}
