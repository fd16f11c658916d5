#include "reading/StaveLineFollowing.h"

#include <algorithm>
#include <cstdlib>

#include "reading/StaveLineRemoval.h"

namespace {

// Rows tried at a break, nearest first.
constexpr int kTrialRows[] = {-1, 1, -2, 2};
// The rows a line may drift from where it last progressed.
constexpr int kDriftRows = 2;

struct Follower {
  const unsigned char* image;
  long rowBytes;
  const readscanattr* rs;
  int step;   // -X_INC to the left, X_INC to the right
  int limit;  // the column the walk may not pass
  int width, height;

  bool ink(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return (image[long(y) * rowBytes + x / 8] >> (x % 8)) & 1;
  }
  bool beyond(int x) const { return step < 0 ? x < limit : x > limit; }
  // The walker from (x, y); the last inked column it reached.
  int walk(int x, int y) const {
    const int reached = step < 0 ? SLsearchLeft4(image, rowBytes, x, y, limit, rs)
                                 : SLsearchRight4(image, rowBytes, x, y, limit, rs);
    // The walkers stop on the first paper column, or on the limit without testing it.
    if (reached == limit && ink(reached, y)) return reached;
    return reached == x ? x : reached - step;
  }
  bool further(int a, int b) const { return step < 0 ? a < b : a > b; }
};

void NoteRow(int y, int x0, int x1) {
  const int lo = std::min(x0, x1), hi = std::max(x0, x1);
  if (y < midminstavey) {
    midminstavey = y;
    midminstavestx = lo;
    midminstaveenx = hi;
  } else if (y == midminstavey) {
    midminstavestx = std::min(midminstavestx, lo);
    midminstaveenx = std::max(midminstaveenx, hi);
  }
  if (y > midmaxstavey) {
    midmaxstavey = y;
    midmaxstavestx = lo;
    midmaxstaveenx = hi;
  } else if (y == midmaxstavey) {
    midmaxstavestx = std::min(midmaxstavestx, lo);
    midmaxstaveenx = std::max(midmaxstaveenx, hi);
  }
}

int Follow(const Follower& f, int x, int y, int32_t* endX, int32_t* endY) {
  const int dpi = f.rs->scannedDpi > 0 ? f.rs->scannedDpi : 300;
  const int jump = std::max(1, dpi / 100);
  const int progress = std::max(1, dpi / 6);
  midminstavey = midmaxstavey = y;
  midminstavestx = midminstaveenx = midmaxstavestx = midmaxstaveenx = x;
  *endX = x;
  *endY = y;
  if (f.beyond(x)) return x;
  if (!f.ink(x, y)) {
    int row = -1;
    for (int d : kTrialRows)
      if (f.ink(x, y + d)) {
        row = y + d;
        break;
      }
    if (row < 0) return x;
    y = row;
    midminstavey = midmaxstavey = y;
  }
  // Where the line last progressed: the drift is measured from its row.
  int anchorX = x, anchorY = y;
  int lastX = x, lastY = y;  // the last point reached within the drift allowed
  bool jumped = false;
  for (;;) {
    // Along the row.
    const int end = f.walk(x, y);
    if (end != x) jumped = false;
    NoteRow(y, x, end);
    x = end;
    if (std::abs(x - anchorX) >= progress) {
      anchorX = x;
      anchorY = y;
    }
    lastX = x;
    lastY = y;
    const int next = x + f.step;
    if (f.beyond(next) || next < 0 || next >= f.width) break;
    // A break: the neighbouring rows, the one that gets furthest kept.
    const int32_t before = thickness;
    int bestEnd = x, row = -1;
    for (int d : kTrialRows) {
      if (!f.ink(next, y + d)) continue;
      const int reached = f.walk(next, y + d);
      thickness = before;
      if (f.further(reached, bestEnd)) {
        bestEnd = reached;
        row = y + d;
      }
    }
    // The kept row is walked again below, which adds its thickness once.
    int from = next;
    if (row < 0) {
      // No row goes on: jump the gap to the nearest ink within reach, once.
      if (jumped) break;
      for (int k = 2; k <= jump && row < 0; ++k) {
        const int landing = x + f.step * k;
        if (f.beyond(landing)) break;
        for (int d : {0, -1, 1, -2, 2})
          if (f.ink(landing, y + d)) {
            row = y + d;
            from = landing;
            break;
          }
      }
      if (row < 0) break;
      jumped = true;
    }
    if (std::abs(row - anchorY) > kDriftRows) break;
    x = from;
    y = row;
  }
  *endX = lastX;
  *endY = lastY;
  return lastX;
}

Follower Make(const unsigned char* image, long rowBytes, const readscanattr* rs, int step, int limit) {
  const int width = int(std::min<long>(std::max(0, rs->imageInfo.width), rowBytes * 8));
  return Follower{image, rowBytes, rs, step, limit, width, std::max(0, rs->imageInfo.height)};
}

}  // namespace

int SLsearchLeft(const unsigned char* image, long rowBytes, int x, int y, const readscanattr* rs) {
  return Follow(Make(image, rowBytes, rs, -X_INC, 0), x, y, &minstavex, &minstavey);
}

int SLsearchRight(const unsigned char* image, long rowBytes, int x, int y, const readscanattr* rs) {
  const Follower f = Make(image, rowBytes, rs, X_INC, 0);
  return Follow(Make(image, rowBytes, rs, X_INC, std::max(0, f.width - 1)), x, y, &maxstavex, &maxstavey);
}

int SLsearchLeft3(const unsigned char* image, long rowBytes, int x, int y, int limit, const readscanattr* rs) {
  return Follow(Make(image, rowBytes, rs, -X_INC, std::max(0, limit)), x, y, &minstavex, &minstavey);
}

int SLsearchRight3(const unsigned char* image, long rowBytes, int x, int y, int limit, const readscanattr* rs) {
  const Follower f = Make(image, rowBytes, rs, X_INC, 0);
  return Follow(Make(image, rowBytes, rs, X_INC, std::min(limit, std::max(0, f.width - 1))), x, y, &maxstavex,
                &maxstavey);
}
