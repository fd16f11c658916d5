#include "platform/BeatAlign.h"

#include <algorithm>
#include <iterator>

namespace {
// Which voices played in the previous slice, per thread.
thread_local bool playedlasttime[4] = {false, false, false, false};
}  // namespace

void resetEqualiseBeatc() { std::fill(std::begin(playedlasttime), std::end(playedlasttime), false); }

void equaliseBeatc(int32_t beat[4], const int32_t aligned[4], const int32_t other[4], int32_t extra[4]) {
  // One look-up of this thread's flags (the rhythm search calls this very often).
  bool* const last = playedlasttime;
  // A fresh bar (no voice has counted anything) forgets the last slice.
  bool any = false;
  for (int v = 0; v < 4; ++v) any = any || beat[v] > 0;
  if (!any) std::fill(last, last + 4, false);
  // The count the aligned voices meet at.
  int32_t m = 0;
  for (int v = 0; v < 4; ++v)
    if (aligned[v] > 0 && last[v]) m = std::max(m, beat[v]);
  if (m == 0)
    for (int v = 0; v < 4; ++v) m = std::max(m, beat[v]);
  for (int v = 0; v < 4; ++v) {
    if (aligned[v] > 0) {
      beat[v] = m;
      extra[v] = std::max(extra[v], 0);
    }
  }
  bool played[4];
  for (int v = 0; v < 4; ++v) played[v] = aligned[v] > 0 || other[v] > 0;
  bool result[4];
  for (int v = 0; v < 4; ++v) {
    result[v] = played[v];
    for (int w = 0; w < 4 && !result[v]; ++w)
      if (played[w] && beat[v] > beat[w]) result[v] = true;
  }
  std::copy(std::begin(result), std::end(result), last);
}
