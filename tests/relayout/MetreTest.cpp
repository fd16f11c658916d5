// The metre of time signatures: beats, their divisions by depth, and the supported figures.
#include <gtest/gtest.h>

#include "relayout/Metre.h"

namespace {

// Each row checks one signature against worked figures. The atDepth entries before the beat depth
// multiply to the beats, and the entry at that depth is the subdivision: 12/8 has 2 * 2 = 4 beats
// of 3 each. Where the beats do not split, as in 5/4, depth and divisions are 0.
TEST(MetreTest, BeatsAndDivisionsOfTimeSignatures) {
  struct Case {
    int32_t n, d;
    bool compound;
    uint32_t beats, depth, divisions, subdivisions;
    uint32_t atDepth[4];
    bool supported;
  };
  const Case cases[] = {
      {6, 8, true, 2, 1, 2, 3, {2, 3, 2, 2}, true},
      {12, 8, true, 4, 2, 2, 3, {2, 2, 3, 2}, true},
      {5, 4, false, 5, 0, 0, 0, {0, 0, 2, 2}, false},
      {4, 4, false, 4, 2, 2, 2, {2, 2, 2, 2}, true},
      {3, 2, false, 3, 1, 3, 2, {3, 2, 2, 2}, true},
      {3, 16, false, 3, 1, 3, 2, {3, 2, 2, 2}, false},
      {9, 8, true, 3, 1, 3, 3, {3, 3, 2, 2}, true},
      {24, 8, false, 24, 0, 0, 0, {0, 0, 2, 2}, false},
  };
  for (const Case& c : cases) {
    const Essence::CTimeSig t(c.n, c.d);
    const std::string what = std::to_string(c.n) + "/" + std::to_string(c.d);
    EXPECT_EQ(t.isCompound(), c.compound) << what;
    EXPECT_EQ(t.numBeats(), c.beats) << what;
    EXPECT_EQ(t.beatDepth(), c.depth) << what;
    EXPECT_EQ(t.divisions(), c.divisions) << what;
    EXPECT_EQ(t.subdivisions(), c.subdivisions) << what;
    for (uint32_t depth = 0; depth < 4; ++depth) EXPECT_EQ(t.subdivisionsAtDepth(depth), c.atDepth[depth]) << what << " " << depth;
    EXPECT_EQ(t.isSupported(), c.supported) << what;
  }
  // The setters must leave an object that answers for its new figures, here 12/16, not for the 3/4
  // it was built with.
  Essence::CTimeSig t(3, 4);
  t.setNumerator(12);
  t.setDenominator(16);
  EXPECT_EQ(t.numerator(), 12u);
  EXPECT_EQ(t.upperDivisions(), 2u);
  EXPECT_FALSE(t.denominatorSupported());
  // Growing the type breaks the build here.
  static_assert(sizeof(Essence::CTimeSig) == 8);
}

}  // namespace
