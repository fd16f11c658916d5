// Joint tests: whether two recognised objects fit together (head and stem, beam and stem, flag
// and stem, dots, accidentals and expressions with heads, ledger lines, repeat dots, key
// signature and clef), where they meet on each object and how well.
//
// Positions are pixels of the page image (rows downward, columns rightward). Tolerances are
// percentages of a stave spacing converted by the scale queries.
#pragma once

#include <cstdint>

#include "geometry.h"

// Result of a joint test. dir1 is the direction code at the first object, dir2 at the second;
// dir1 = 0 means no joint. weight 10..1024 for a joint (lower is better), -1 for an overlap.
struct joint {
  std::int16_t dir1;
  std::int16_t dir2;
  int weight;
};

// Directions 0 and 0, weight 1024.
joint makenulljoint();
// True when the result is a joint (or an overlap): its first direction is not 0.
inline bool joint_isjoint(const joint& j) { return j.dir1 != 0; }

// The 64-bit joint word: bits 0-15 the direction at the first object, bits 16-31 the direction
// at the second, bits 32-63 the weight.
std::uint64_t joint_toword(const joint& j);
joint joint_fromword(std::uint64_t word);

// Weight from two offsets a and c with tolerances b and d (pixels; b and d must be positive, an
// engine check): 1025 when an offset exceeds its tolerance or the fit is under 0.01, else
// 125 x sqrt(b x d) / spacing / fit, rounded and limited to 10..1024.
int jointweightfrompixeldist(int a, int b, int c, int d);
// Gap cost between a point and a point on a stem, 0.0 (touching) to 2.0; k weighs the column
// difference.
double pointtostemgap(int prow, int pcol, int srow, int scol, int k);
// round(924 x gap) + 100.
int jointweightfromgap(double gap);

// A stem given by its two ends.
struct stemline {
  int toprow, topcol;
  int botrow, botcol;
};
// The point of the stem nearest to a row: its top end above it, its bottom end below it, else
// the point of the stem line at that row. Result (row, column) as (p1, p2).
geompoint nearestpointonstem(const stemline& stem, int row);
// The point of the stem where a head at headrow would meet it; past an end whose pixel is white
// the stem's column is followed through the white to the first black pixel.
geompoint bestpointonstemforhead(const stemline& stem, int headrow);
// Stem end code of a beam or flag meeting the stem at meetrow: 1 near the top (within one
// spacing of the stave), 11 far from both ends, else 3.
int stemjointdirtobeamflag(int toprow, int botrow, int meetrow, int stave);

// Head first: 4 or 6 at the head; 9, 10 or 11 at the stem.
joint joints_headstemposn(int head, int toprow, int topcol, int botrow, int botcol);
joint joints_headstem(int head, int stem);
// Beam first: 4, 6 or 11 at the beam; 1, 3 or 11 at the stem.
joint joints_beamstemposn(int beam, int toprow, int topcol, int botrow, int botcol);
joint joints_beamstem(int beam, int stem);
// The same test for a beam given by its two ends (row, column) as (p1, p2).
joint joints_beamendsstem(geompoint leftend, geompoint rightend, const stemline& stem);
// Symbol arguments are indices in the fixed-size symbol store.
joint joints_flagstem(int flag, int stem);
// The same test for a stem given by its ends.
joint joints_flagstemline(int flag, const stemline& stem);
joint joints_llinelline(int a, int b);
joint joints_llinehead(int lline, int head);
joint joints_augdothead(int dot, int head);
joint joints_augdotrest(int dot, int rest);
joint joints_accidhead(int accid, int head);
joint joints_exprhead(int expr, int head);
joint joints_exprstem(int expr, int stem);
joint joints_exprstemline(int expr, const stemline& stem);
joint joints_repdotrepdot(int a, int b);
joint joints_repdotbarl(int dot, int barline);
// The same test for a barline given by its middle column and its width in 1/1024 pixel.
joint joints_repdotupright(int dot, int middlecol, int width);
joint joints_ksigclef(int ksig, int clef);
// Overlap (-1, -1, -1) when the horizontal segment crosses the upright, else the null joint.
joint joints_hlinestemolap(int row, int left, int right, int stem);
joint joints_hlinebarlolap(int row, int left, int right, int barline);
// The same test for an upright (stem or barline) given by its two ends.
joint joints_hlineuprightolap(int row, int left, int right, const stemline& upright);
