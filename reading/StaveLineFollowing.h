// Following one stave line across a 1-bit page image from a point on it, bridging the small
// breaks of a scanned or drawn line, and noting where the line ends and how far it strayed up
// and down on the way. The walkers it builds on (SLsearchLeft2, SLsearchRight2, SLsearchLeft4,
// SLsearchRight4 and linethickness) are in reading/StaveLineRemoval.h; like them these add the
// line thickness of every pixel they keep to `thickness`.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

// The end points of the last line followed to the left (min) and to the right (max), and the
// highest row it reached (midmin: the smallest y) and the lowest (midmax) with the first and last
// column of the line on that row. Each search sets all of them for its own stretch of line.
inline int32_t minstavex = 0, minstavey = 0;
inline int32_t maxstavex = 0, maxstavey = 0;
inline int32_t midminstavey = 0, midminstavestx = 0, midminstaveenx = 0;
inline int32_t midmaxstavey = 0, midmaxstavestx = 0, midmaxstaveenx = 0;

// Follows the stave line through (x, y) to the left (right) and returns the column of its end.
// Along a row the walkers step while the pixel is ink. Where the row breaks, the rows one and two
// above and below (in that order) are walked from the break and the one that gets furthest is
// kept; when none gets further, the follower jumps resolution / 100 columns over the gap to ink in
// one of those five rows, but never twice without a walked column between. The follower stops
// when the line has drifted more than two rows from where it last progressed without progressing
// resolution / 6 columns, at the last point reached before that drift. A start point off the ink
// takes the nearest inked row of the five; with none, the line ends where it starts. The end goes
// to minstavex and minstavey (maxstavex and maxstavey). `rs` gives the image's size and
// resolution.
int SLsearchLeft(const unsigned char* image, long rowBytes, int x, int y, const readscanattr* rs);
int SLsearchRight(const unsigned char* image, long rowBytes, int x, int y, const readscanattr* rs);
// The same, going no further than column `limit`.
int SLsearchLeft3(const unsigned char* image, long rowBytes, int x, int y, int limit, const readscanattr* rs);
int SLsearchRight3(const unsigned char* image, long rowBytes, int x, int y, int limit, const readscanattr* rs);
