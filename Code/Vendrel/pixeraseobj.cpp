// Erasing recognised line-and-head objects named by (type, index): the object's finder makes its
// erasure shape, the rasteriser hands over its row pieces, and one action clears, copies or
// counts them.
#include <climits>
#include <cstddef>

#include "bitstrea.h"
#include "environ.h"
#include "findbarl.h"
#include "findhead.h"
#include "findskew.h"
#include "findslur.h"
#include "findstem.h"
#include "heapmem.h"
#include "intmath.h"
#include "onebpp.h"
#include "pixerase.h"

namespace {

// Object types that can be erased.
constexpr int stemtype = 1;
constexpr int headtype = 2;
constexpr int slurtype = 5;
constexpr int barlinetype = 6;

// Asks the object's finder for its erasure shape, into the empty slot.
void makeshape(int type, int index, int** shape) {
  switch (type) {
    case stemtype:
      findstem_makeerasureshape(index, shape);
      break;
    case headtype:
      findhead_makeerasureshape(index, shape);
      break;
    case slurtype:
      findslur_makeerasureshape(index, shape);
      break;
    case barlinetype:
      findbarl_makeerasureshape(index, shape);
      break;
    default:
      environ_kt_insist(__FILE__, __LINE__);
  }
  KT_INSIST(*shape != nullptr);
}

// Makes the object's shape, rasterises it with the action and frees the shape again (also when
// the work unwinds).
void rasteriseobject(int type, int index, pixerase_rowpiecefunction action, void* context) {
  int* shape = nullptr;
  try {
    makeshape(type, index, &shape);
    pixerase_shapeview v = pixerase_readshape(shape);
    pixerase_rasterise(v.nofstrips, v.strips, v.noftriangles, v.triangles, action, context);
  } catch (...) {
    heapmem_free(&shape);
    throw;
  }
  heapmem_free(&shape);
}

void clearpiece(void*, int row, int c0, int c1) { onebpp_erasehorizline(row, c0, c1); }

struct boxcontext {
  int top = INT_MAX;
  int left = INT_MAX;
  int bottom = INT_MIN;  // the row after the last
  int right = INT_MIN;   // the column after the last
};

void widenbox(void* context, int row, int c0, int c1) {
  boxcontext* b = static_cast<boxcontext*>(context);
  b->top = imin(b->top, row);
  b->bottom = imax(b->bottom, row + 1);
  b->left = imin(b->left, c0);
  b->right = imax(b->right, c1);
}

// Copies the black pixels of a piece into the kept shape (ORed in: pieces of neighbouring
// triangles may cover a pixel twice, and the second time it is already white), then clears it.
void copyandclear(void* context, int row, int c0, int c1) {
  bsshape* s = static_cast<bsshape*>(context);
  for (int c = c0; c < c1; ++c)
    if (onebpp_getpixel(row, c)) {
      long long bit = static_cast<long long>(row - s->top) * s->width + (c - s->left);
      s->bits[bit / 32] |= 1u << (bit % 32);
    }
  onebpp_erasehorizline(row, c0, c1);
}

struct olapcontext {
  const std::uint8_t* mask;
  int left, top, right, bottom;
  long long total;
  long long overlap;
};

void countpiece(void* context, int row, int c0, int c1) {
  olapcontext* o = static_cast<olapcontext*>(context);
  o->total += c1 - c0;
  if (row < o->top || row >= o->bottom) return;
  int from = imax(c0, o->left);
  int to = imin(c1, o->right);
  const std::uint8_t* line = o->mask + static_cast<std::ptrdiff_t>(row - o->top) * (o->right - o->left);
  for (int c = from; c < to; ++c)
    if (line[c - o->left] != 0) ++o->overlap;
}

// The smallest copy worth keeping for each type (pixels).
void minimumcopy(int type, int* width, int* height) {
  switch (type) {
    case stemtype:
      *width = 1;
      *height = findscal_percent(100);
      break;
    case headtype:
    case slurtype:
      *width = findscal_percent(40);
      *height = findscal_percent(25);
      break;
    default:
      *width = 1;
      *height = findscal_percent(200);
      break;
  }
}

}  // namespace

pixerase_shapeview pixerase_readshape(const int* shape) {
  if (shape == nullptr) return pixerase_shapeview{0, nullptr, 0, nullptr};
  int nofstrips = shape[0];
  KT_INSIST(nofstrips >= 0);
  const erasestrip* strips = reinterpret_cast<const erasestrip*>(shape + 1);
  int noftriangles = shape[1 + 3 * nofstrips];
  KT_INSIST(noftriangles >= 0);
  const erasetriangle* triangles = reinterpret_cast<const erasetriangle*>(shape + 2 + 3 * nofstrips);
  return pixerase_shapeview{nofstrips, nofstrips > 0 ? strips : nullptr, noftriangles,
                            noftriangles > 0 ? triangles : nullptr};
}

void pixerase_allocshape(int** slot, int nofStrips, int nofTriangles, erasestrip** strips,
                         erasetriangle** triangles) {
  KT_INSIST(slot != nullptr && *slot == nullptr && nofStrips >= 0 && nofTriangles >= 0);
  KT_INSIST(strips != nullptr && triangles != nullptr);
  std::size_t ints = 2 + 3 * static_cast<std::size_t>(nofStrips) + 6 * static_cast<std::size_t>(nofTriangles);
  *strips = nullptr;
  *triangles = nullptr;
  if (!heapmem_zalloc(slot, ints * sizeof(int))) return;
  int* s = *slot;
  s[0] = nofStrips;
  s[1 + 3 * nofStrips] = nofTriangles;
  *strips = reinterpret_cast<erasestrip*>(s + 1);
  *triangles = reinterpret_cast<erasetriangle*>(s + 2 + 3 * nofStrips);
}

void pixerase_erase(int type, int index) { rasteriseobject(type, index, clearpiece, nullptr); }

bsshape pixerase_copyerase(int type, int index) {
  KT_INSIST(type == stemtype || type == headtype || type == slurtype || type == barlinetype);
  bsshape kept = bitstrea_emptyshape();
  int* shape = nullptr;
  try {
    makeshape(type, index, &shape);
    pixerase_shapeview v = pixerase_readshape(shape);
    boxcontext box;
    pixerase_rasterise(v.nofstrips, v.strips, v.noftriangles, v.triangles, widenbox, &box);
    if (box.top < box.bottom && box.left < box.right) {
      kept.top = box.top;
      kept.left = box.left;
      kept.height = box.bottom - box.top;
      kept.width = box.right - box.left;
      long long bits = static_cast<long long>(kept.height) * kept.width;
      KT_INSIST(bits < INT_MAX);
      if (!heapmem_zalloc(&kept.bits, static_cast<std::size_t>((bits + 31) / 32) * 4)) {
        kept = bitstrea_emptyshape();
      } else {
        pixerase_rasterise(v.nofstrips, v.strips, v.noftriangles, v.triangles, copyandclear, &kept);
        bitstrea_trimimage(&kept);
      }
    }
  } catch (...) {
    heapmem_free(&shape);
    heapmem_free(&kept.bits);
    throw;
  }
  heapmem_free(&shape);
  int minwidth, minheight;
  minimumcopy(type, &minwidth, &minheight);
  if (kept.bits != nullptr && (kept.width < minwidth || kept.height < minheight)) bitstrea_freeshape(&kept);
  // The last two words name the object the pixels came from.
  kept.mergedinto = type;
  kept.index = index;
  return kept;
}

pixerase_olap pixerase_olapwith(int type, int index, const std::uint8_t* mask, int left, int top, int right,
                                int bottom) {
  KT_INSIST(right >= left && bottom >= top);
  KT_INSIST(mask != nullptr || right == left || bottom == top);
  olapcontext o{mask, left, top, right, bottom, 0, 0};
  if (right == left || bottom == top) o.bottom = o.top;  // an empty window: nothing overlaps
  rasteriseobject(type, index, countpiece, &o);
  KT_INSIST(o.total <= INT_MAX);
  return pixerase_olap{static_cast<int>(o.total), static_cast<int>(o.overlap)};
}
