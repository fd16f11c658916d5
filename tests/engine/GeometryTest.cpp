// Plane geometry on integer points and the skew conversions.
#include <gtest/gtest.h>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/geometry.h"
#include "EngineTest.h"

namespace {

// Pins down the integer arithmetic of the geometry functions with worked numbers: where results
// are truncated or rounded, which side of a line is positive, and what zero-length segments give.
// The tests share no state and call the functions directly. The last one takes points through the
// skew conversion and back.
TEST(GeometryTest, MidpointTruncatesAndDistanceRounds) {
  // The second coordinate is (1 - 4) / 2 = -1.5, which becomes -1: truncation goes towards zero,
  // not down.
  geompoint m = geometry_midpoint(1, 1, 2, -4);
  EXPECT_EQ(m.p1, 1);
  EXPECT_EQ(m.p2, -1);
  EXPECT_EQ(geometry_distance({0, 0}, {3, 4}), 5);
  EXPECT_EQ(geometry_distance({10, 10}, {10, 10}), 0);
  EXPECT_EQ(geometry_distance({0, 0}, {1, 1}), 1);
  EXPECT_EQ(geometry_distance({0, 0}, {2, 2}), 3);  // 2.83 rounded
}

TEST(GeometryTest, ProjectionAlongASegment) {
  geomsegment s{{10, 20}, {110, 20}};
  // The result is the position along the segment in 1/1024 of its length. It ignores the distance
  // from the line and is not clamped, so points before a or beyond b give values below 0 or above
  // 1024.
  EXPECT_EQ(geometry_ptinrange(s.a, s), 0);
  EXPECT_EQ(geometry_ptinrange(s.b, s), 1024);
  EXPECT_EQ(geometry_ptinrange({60, 99}, s), 512);
  EXPECT_EQ(geometry_ptinrange({210, 20}, s), 2048);
  EXPECT_EQ(geometry_ptinrange({0, 20}, s), -102);  // -102.4
  EXPECT_EQ(geometry_ptinrange({25, 0}, s), 154);   // 153.6
  geomsegment zero{{5, 5}, {5, 5}};
  // A segment without length has no direction to project on, and the largest int marks that.
  EXPECT_EQ(geometry_ptinrange({1, 1}, zero), 0x7fffffff);
  // Coordinates in 1/1024 pixel do not overflow.
  geomsegment big{{0, 0}, {4000000, 3000000}};
  // The squared length here is 2.5e13, far beyond 32 bits.
  EXPECT_EQ(geometry_ptinrange(big.b, big), 1024);
  EXPECT_EQ(geometry_ptinrange({2000000, 1500000}, big), 512);
}

TEST(GeometryTest, SignedDistanceFromTheLine) {
  geomsegment s{{0, 0}, {100, 0}};
  EXPECT_EQ(geometry_disttoline({5, 3}, s), 3);
  EXPECT_EQ(geometry_disttoline({5, -3}, s), -3);
  EXPECT_EQ(geometry_disttoline({500, 7}, s), 7);  // the line, not the segment
  geomsegment reversed{{100, 0}, {0, 0}};
  EXPECT_EQ(geometry_disttoline({5, 3}, reversed), -3);
  geomsegment slanted{{0, 0}, {3, 4}};
  // The cross product is 3 * -3 - 4 * 4 = -25, divided by the length 5.
  EXPECT_EQ(geometry_disttoline({4, -3}, slanted), -5);
  EXPECT_EQ(geometry_disttoline({1, 0}, slanted), -1);  // -0.8 rounded
  geomsegment zero{{2, 2}, {2, 2}};
  // With no line to measure from, the plain distance to the point is given: offsets 3 and 4 make
  // 5.
  EXPECT_EQ(geometry_disttoline({5, 6}, zero), 5);
}

TEST(GeometryTest, DirectionsAndEdgesAlongALine) {
  geomsegment line{{0, 0}, {100, 0}};
  EXPECT_TRUE(geometry_sameway(line, {{5, 5}, {6, 9}}));
  // A right angle does not count as the same way.
  EXPECT_FALSE(geometry_sameway(line, {{5, 5}, {5, 9}}));
  EXPECT_FALSE(geometry_sameway(line, {{5, 5}, {4, 9}}));

  EXPECT_TRUE(geometry_edgesegbelongstoline({{10, 2}, {20, 2}}, line, 0, 3));
  EXPECT_FALSE(geometry_edgesegbelongstoline({{20, 2}, {10, 2}}, line, 0, 3));   // other way
  EXPECT_FALSE(geometry_edgesegbelongstoline({{10, 5}, {20, 5}}, line, 0, 3));   // too far
  EXPECT_FALSE(geometry_edgesegbelongstoline({{10, -2}, {20, -2}}, line, 0, 3)); // wrong side
  EXPECT_FALSE(geometry_edgesegbelongstoline({{150, 2}, {160, 2}}, line, 0, 3)); // beyond the end
  // Midpoint beyond the end, but the edge spans the line's middle.
  EXPECT_TRUE(geometry_edgesegbelongstoline({{0, 1}, {300, 1}}, line, 0, 3));
}

TEST(GeometryTest, BoundingBoxOfTwoBoxes) {
  geombox b = geometry_bboxoftwoboxes({10, 20, 30, 40}, {5, 25, 35, 38});
  EXPECT_EQ(b.left, 5);
  EXPECT_EQ(b.top, 20);
  EXPECT_EQ(b.right, 35);
  EXPECT_EQ(b.bottom, 40);
}

TEST(GeometryTest, DeskewAndReskew) {
  geompoint p = mscrptio_deskew(123, 456, 0, 0, 0);
  EXPECT_EQ(p.p1, 123);
  EXPECT_EQ(p.p2, 456);
  // Skew 10/1024: the row moves up by round(col * 10 / 1024), the column right by the row's.
  p = mscrptio_deskew(100, 2000, 10, 0, 0);
  EXPECT_EQ(p.p1, 80);
  EXPECT_EQ(p.p2, 2001);
  geompoint back = mscrptio_reskew(80, 2001, 10, 0, 0);
  EXPECT_EQ(back.p1, 100);
  EXPECT_EQ(back.p2, 2000);
  // Offsets in 1/1024 pixel, rounded with halves upwards.
  p = mscrptio_deskew(10, 10, 0, 1536, -512);
  EXPECT_EQ(p.p1, 12);
  EXPECT_EQ(p.p2, 10);
  // Row 0 would move up to -20, and a negative result breaks a check.
  EXPECT_BREAKS_CHECK(mscrptio_deskew(0, 2000, 10, 0, 0));
  // Reskewing clamps instead: 2 - 4.9 and 3 - 4.9 both become 0.
  back = mscrptio_reskew(2, 3, 0, 5000, 5000);
  EXPECT_EQ(back.p1, 0);
  EXPECT_EQ(back.p2, 0);
}

}  // namespace
