/*
 * Keeps object end points in one growing array and reaches them two ways: by place through a
 * spatial index, and by type and object number through a sorted pointer list. Both refer back to
 * the array, so a point keeps its array position for the whole page and removal marks it instead
 * of closing the gap. Initialisation must come before any insertion, because the page size it
 * reads bounds the accepted coordinates.
 */
#include "lnheadpt.h"

#include "environ.h"
#include "grange.h"
#include "heapmem.h"
#include "onebpp.h"
#include "sort.h"

namespace {

constexpr int pointgrowth = 2000;
// The smallest int cannot clash with a real coordinate, because insertion refuses negative rows
// and columns.
constexpr int removedmark = static_cast<int>(0x80000000u);
constexpr int noftypes = 12;

lnheadpoint* linnheadpoints = nullptr;
int nofpoints = 0;
int roomforpoints = 0;
int pagewidth = 0;
int pageheight = 0;
grange* pointindex = nullptr;
// Pointers to the points ordered by (type, object index); built on demand, dropped by every
// insertion.
lnheadpoint** sortedpoints = nullptr;

grangeposn pointposition(int key) { return grangeposn{linnheadpoints[key].col, linnheadpoints[key].row}; }

int comparepoints(const void* a, const void* b) {
  const lnheadpoint* p = *static_cast<lnheadpoint* const*>(a);
  const lnheadpoint* q = *static_cast<lnheadpoint* const*>(b);
  if (p->type != q->type) return p->type < q->type ? -1 : 1;
  if (p->index != q->index) return p->index < q->index ? -1 : 1;
  return 0;
}

void buildsortedindex() {
  if (!heapmem_alloc(&sortedpoints, static_cast<std::size_t>(nofpoints) * sizeof(lnheadpoint*))) return;
  for (int i = 0; i < nofpoints; ++i) sortedpoints[i] = &linnheadpoints[i];
  qksort(sortedpoints, nofpoints, sizeof(lnheadpoint*), comparepoints);
}

}  // namespace

void lnheadpt_init() {
  KT_INSIST(sortedpoints == nullptr);
  pagewidth = onebpp_getwidth();
  pageheight = onebpp_getheight();
  if (!heapmem_alloc(&linnheadpoints, pointgrowth * sizeof(lnheadpoint))) return;
  roomforpoints = pointgrowth;
  nofpoints = 0;
  grange_init(&pointindex, pointposition, 32, 32, pagewidth, pageheight);
}

void lnheadpt_insert(int type, int index, int row, int col) {
  KT_INSIST(type >= 0 && type < noftypes);
  KT_INSIST(linnheadpoints != nullptr && pointindex != nullptr);
  KT_INSIST(row >= 0 && row < pageheight && col >= 0 && col < pagewidth);
  // Growing the array may move it, which would leave the sorted pointers dangling; the list would
  // also lack the new point.
  heapmem_free(&sortedpoints);
  heapmem_grow(&linnheadpoints, nofpoints, &roomforpoints, pointgrowth);
  linnheadpoints[nofpoints] = lnheadpoint{static_cast<std::uint8_t>(type), index, row, col};
  grange_insert(&pointindex, nofpoints);
  ++nofpoints;
}

int lnheadpt_search(int type, int left, int top, int right, int bottom, int** out) {
  KT_INSIST(type >= 0 && type < noftypes);
  KT_INSIST(out != nullptr);
  // Room for every point entered, so the spatial search cannot overrun the buffer whatever the
  // box.
  if (!heapmem_alloc(out, static_cast<std::size_t>(nofpoints) * sizeof(int))) return 0;
  if (nofpoints == 0) return 0;
  int n = grange_search(&pointindex, left, top, right, bottom, *out, nofpoints);
  KT_INSIST(n <= nofpoints);
  int found = 0;
  for (int k = 0; k < n; ++k) {
    const lnheadpoint& p = linnheadpoints[(*out)[k]];
    if (p.row == removedmark) {
      // The caller's slot is usually a local: free it before unwinding.
      heapmem_free(out);
      environ_kt_insist(__FILE__, __LINE__);
    }
    // Filters in place, replacing array positions by object numbers. found never exceeds k, so no
    // unread entry is overwritten.
    if (p.type == type) (*out)[found++] = p.index;
  }
  return found;
}

void lnheadpt_remove(int type, int index) {
  if (nofpoints == 0) return;
  if (sortedpoints == nullptr) buildsortedindex();
  if (sortedpoints == nullptr) return;
  // The comparison ignores row and column, so zeros do.
  lnheadpoint key{static_cast<std::uint8_t>(type), index, 0, 0};
  const lnheadpoint* keyptr = &key;
  int lo = 0, hi = nofpoints;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    int c = comparepoints(&sortedpoints[mid], &keyptr);
    if (c < 0)
      lo = mid + 1;
    else if (c > 0)
      hi = mid;
    else {
      lnheadpoint* p = sortedpoints[mid];
      // Removed points stay in the sorted list, so a second removal ends here.
      if (p->row == removedmark) return;
      // The spatial index gets coordinates through pointposition, so the key is taken out before
      // the marks overwrite them.
      grange_remove(&pointindex, static_cast<int>(p - linnheadpoints));
      p->row = removedmark;
      p->col = removedmark;
      return;
    }
  }
}

int lnheadpt_numberof() { return nofpoints; }

const lnheadpoint* lnheadpt_get(int i) {
  KT_INSIST(i >= 0 && i < nofpoints);
  return &linnheadpoints[i];
}

void lnheadpt_tidyup() {
  heapmem_free(&linnheadpoints);
  heapmem_free(&sortedpoints);
  grange_destroy(&pointindex);
  nofpoints = 0;
  roomforpoints = 0;
  pagewidth = 0;
  pageheight = 0;
}
