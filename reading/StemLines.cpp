#include "reading/StemLines.h"

#include <algorithm>
#include <cmath>

#include "reading/StaveGeometry.h"

void createLineData() {
  constexpr double kRadians = 3.141592654 / 180;
  for (int a = 0; a < kBeamAngles; ++a) beamang[a] = (-44 + 4 * a) * kRadians;
  for (int a = 0; a < kBeamAngles; ++a) {
    const double c = std::cos(beamang[a]), s = std::sin(beamang[a]);
    for (int i = 0; i < kBeamLinePoints; ++i) {
      beamLinex[a][i] = i * c;
      beamLiney[a][i] = i * s;
    }
    beamGradient[a] = int32_t(s * 4096 / c);
  }
  static const int kFlagDegrees[kFlagAngles] = {38, 46, 54, 62};
  for (int f = 0; f < kFlagAngles; ++f) {
    const double r = kFlagDegrees[f] * kRadians;
    const double c = std::cos(r), s = std::sin(r);
    for (int j = 0; j < kFlagLinePoints; ++j) {
      flagupLinex[f][j] = j * c;
      flagupLiney[f][j] = j * s;
      flagdownLinex[f][j] = j * c;
      flagdownLiney[f][j] = -j * s;
    }
  }
}

namespace {

bool LiveNormal(const note& n) { return n.dodgy <= 5 && !n.small; }

int GapOf(const stave* staves, int nStaves, int first, const note& n) {
  const int s = getStavefromGroup(staves, nStaves, first, n.staveInGroup);
  return s < 0 ? 0 : calcStaveGapInt(staves, nStaves, s, &readScan);
}

}  // namespace

int noteinXY(const note* notes, const int32_t* count, const stave* staves, int nStaves, int first,
             int x0, int x1, int y0, int y1, int except, int* longestStem, int* chordSize) {
  if (longestStem) *longestStem = 0;
  if (chordSize) *chordSize = 1;
  int result = -1;
  for (int i = 0; i < *count; ++i) {
    const note& n = notes[i];
    if (i == except || !LiveNormal(n)) continue;
    const int G = GapOf(staves, nStaves, first, n);
    if (!(x0 < n.right && n.left < x1 && n.top < y1 && y0 < n.top + G)) continue;
    if (longestStem)
      *longestStem = std::max({*longestStem, int(n.stemUpLeft), int(n.stemUpRight),
                               int(n.stemDownLeft), int(n.stemDownRight)});
    if (result < 0 || n.value < result) result = n.value;
    if (chordSize) {
      int size = 0;
      for (int j = 0; j < *count; ++j) {
        const note& m = notes[j];
        if (LiveNormal(m) && m.value == n.value && m.staveInGroup == n.staveInGroup &&
            m.left < n.right && n.left < m.right)
          ++size;
      }
      *chordSize = std::max(*chordSize, size);
    }
  }
  return result;
}
