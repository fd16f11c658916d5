#include "vertsegs.h"

#include <bit>

#include "environ.h"
#include "heapmem.h"
#include "onebpp.h"

namespace {

vertseg* vertsegs = nullptr;
int nofvertsegs = 0;

vertseg& checkedrun(int i) {
  KT_INSIST(i >= 0 && i < nofvertsegs);
  return vertsegs[i];
}

// Walks one group of 32 columns down the page a word at a time. A run starts where a bit turns
// black and ends at the first white row below; a run still open at the last row reaches the
// bottom edge and is not kept. For each run, emit(column bit, top, end) is called, row by row.
template <class F>
void walkgroup(int word, int ncols, F&& emit) {
  int height = onebpp_getheight();
  std::uint32_t used = ncols >= 32 ? 0xFFFFFFFFu : ((1u << ncols) - 1u);
  std::uint32_t prev = onebpp_getrowptr(0)[word] & used;
  KT_INSIST(prev == 0);  // the search starts from white pixels in row 0
  int top[32] = {};
  for (int r = 1; r < height; ++r) {
    std::uint32_t cur = onebpp_getrowptr(r)[word] & used;
    if (cur == prev) continue;
    for (std::uint32_t ends = prev & ~cur; ends != 0; ends &= ends - 1) {
      int bit = std::countr_zero(ends);
      emit(bit, top[bit], r);
    }
    for (std::uint32_t starts = cur & ~prev; starts != 0; starts &= starts - 1) top[std::countr_zero(starts)] = r;
    prev = cur;
  }
}

// One pass over the page, column by column (the callback is asked once per column): counts the
// runs, and stores them in column and top-row order when out is not null. False when the
// callback stopped it.
bool scancolumns(vertsegs_cancelfunction cancel, const std::uint32_t* anyblack, vertseg* out, int* count) {
  int width = onebpp_getwidth();
  int words = onebpp_getnofwordsinrow();
  int n = 0;
  for (int word = 0; word < words; ++word) {
    int first = word * 32;
    int ncols = width - first < 32 ? width - first : 32;
    for (int k = 0; k < ncols; ++k)
      if (cancel != nullptr && cancel(1) == 0) return false;
    // A group of 32 columns without a single black pixel is passed over at once.
    if (anyblack != nullptr && anyblack[word] == 0) continue;
    int percol[32] = {};
    walkgroup(word, ncols, [&](int bit, int, int) { ++percol[bit]; });
    if (out != nullptr) {
      // Runs come row by row: give each column its own stretch of the array.
      int cursor[32];
      int at = n;
      for (int bit = 0; bit < 32; ++bit) {
        cursor[bit] = at;
        at += percol[bit];
      }
      KT_INSIST(at <= *count);
      walkgroup(word, ncols, [&](int bit, int top, int end) {
        out[cursor[bit]++] = vertseg{static_cast<std::uint16_t>(first + bit), static_cast<std::uint16_t>(top),
                                     static_cast<std::uint16_t>(end), 0, 0, 0};
      });
    }
    for (int bit = 0; bit < 32; ++bit) n += percol[bit];
  }
  if (out == nullptr) *count = n;
  return true;
}

}  // namespace

errortag vertsegs_find(vertsegs_cancelfunction cancel) {
  if (vertsegs != nullptr) return nullptr;
  nofvertsegs = 0;
  int words = onebpp_getnofwordsinrow();
  int height = onebpp_getheight();
  // A kept run lies in a column below the width and ends above the last row.
  KT_INSIST(onebpp_getwidth() <= vertsegs_maxpageside && height <= vertsegs_maxpageside);
  // Which 32-column groups hold any black at all (the OR of each word down the page).
  std::uint32_t* anyblack = nullptr;
  struct guard {
    std::uint32_t** slot;
    ~guard() { heapmem_free(slot); }
  } freeanyblack{&anyblack};
  if (words > 0 && heapmem_zalloc(&anyblack, static_cast<std::size_t>(words) * 4)) {
    for (int r = 0; r < height; ++r) {
      const std::uint32_t* row = onebpp_getrowptr(r);
      for (int w = 0; w < words; ++w) anyblack[w] |= row[w];
    }
  }

  int count = 0;
  if (!scancolumns(cancel, anyblack, nullptr, &count)) return vertsegs_stoppedtag;
  if (count == 0) return "Xnovsegs";
  if (!heapmem_zalloc(&vertsegs, static_cast<std::size_t>(count) * sizeof(vertseg))) return "Xheapmem";
  if (!scancolumns(cancel, anyblack, vertsegs, &count)) {
    // A stopped search keeps nothing, so a later search starts afresh.
    heapmem_free(&vertsegs);
    return vertsegs_stoppedtag;
  }
  nofvertsegs = count;
  return nullptr;
}

int vertsegs_numberof() { return nofvertsegs; }

const vertseg* vertsegs_get(int i) { return &checkedrun(i); }

void vertsegs_setstaveflag(int i) { checkedrun(i).online = 1; }
void vertsegs_setstavetopflag(int i) { checkedrun(i).topon = 1; }
void vertsegs_setstavebottomflag(int i) { checkedrun(i).bottomon = 1; }
bool vertsegs_staveflag(int i) { return checkedrun(i).online != 0; }
bool vertsegs_stavetopflag(int i) { return checkedrun(i).topon != 0; }
bool vertsegs_stavebottomflag(int i) { return checkedrun(i).bottomon != 0; }

void vertsegs_removeallstaveflags() {
  for (int i = 0; i < nofvertsegs; ++i) {
    vertsegs[i].online = 0;
    vertsegs[i].topon = 0;
    vertsegs[i].bottomon = 0;
  }
}

int vertsegs_containing(int row, int col) {
  // The last run that starts at or before (col, row) in (column, top) order.
  int lo = 0;
  int hi = nofvertsegs;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    const vertseg& v = vertsegs[mid];
    if (v.col < col || (v.col == col && v.top <= row))
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == 0) return -1;
  const vertseg& v = vertsegs[lo - 1];
  return (v.col == col && v.top <= row && row < v.end) ? lo - 1 : -1;
}

void vertsegs_tidyup() {
  heapmem_free(&vertsegs);
  nofvertsegs = 0;
}
