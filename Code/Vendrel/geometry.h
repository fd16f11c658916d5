// Small plane geometry on integer points, and the two skew conversions of the manuscript model.
#pragma once

// A point: two ints, first and second coordinate.
struct geompoint {
  int p1;
  int p2;
};

// A segment: two points one after the other.
struct geomsegment {
  geompoint a;
  geompoint b;
};

// A box: left, top, right, bottom.
struct geombox {
  int left;
  int top;
  int right;
  int bottom;
};

// ((a1 + b1) / 2, (a2 + b2) / 2), truncating.
geompoint geometry_midpoint(int a1, int a2, int b1, int b2);
// Euclidean distance of the two points, rounded.
int geometry_distance(geompoint p, geompoint q);
// Where the projection of p falls on the segment, in 1/1024 of its length (0 at a, 1024 at b);
// 0x7fffffff for a segment of length 0.
int geometry_ptinrange(geompoint p, const geomsegment& seg);
// Signed distance of p from the line through the segment, rounded; for a segment of length 0
// the distance from p to its first end.
int geometry_disttoline(geompoint p, const geomsegment& seg);
// True when the two segments' directions have a positive dot product.
bool geometry_sameway(const geomsegment& s, const geomsegment& t);
// True when the edge runs the same way as the line, lies along it, and both its ends are
// between lo and hi from it.
bool geometry_edgesegbelongstoline(const geomsegment& edge, const geomsegment& line, int lo, int hi);
// The smallest box holding both.
geombox geometry_bboxoftwoboxes(const geombox& box1, const geombox& box2);

// Shear of a page point (row, col) by a skew (slope in 1/1024) and two offsets (1/1024 pixel):
// (row + round((rowOffset - col * skew) / 1024), col + round((colOffset + row * skew) / 1024)).
// A negative result breaks an engine check.
geompoint mscrptio_deskew(int row, int col, int skew, int rowOffset, int colOffset);
// The reverse shear, each coordinate at least 0.
geompoint mscrptio_reskew(int row, int col, int skew, int rowOffset, int colOffset);
