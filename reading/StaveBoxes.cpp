/*
 * Fits one upright box round each sloping or bent stave by taking its three top-line heights and
 * the same heights moved down.
 */
#include "reading/StaveBoxes.h"

#include <algorithm>

void FillStaveBoxes(const stave* staves, int n) {
  n = std::clamp(n, 0, kMaxPageStaves + 1);
  for (int i = 0; i < n; ++i) {
    const stave& s = staves[i];
    const int h = s.bottom - s.top;
    StaveBox& b = sthstaves[i];
    b.left = s.left;
    b.right = s.right;
    b.top = std::min({s.top, s.rightTop, s.centreTop});
    b.bottom = int16_t(std::max({int(s.bottom), s.rightTop + h, s.centreTop + h}));
  }
  nsthstaves = n;
}
