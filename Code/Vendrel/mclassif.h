// The music-symbol classifier: a small binary image with its page position becomes a ranked list
// of fixed-size symbol readings, nearest learned pattern first, with three special paths: whole
// time signatures (upper and lower digit read apart), flags (the tails are counted in the image)
// and the brace joining two staves.
#pragma once

#include <cstdint>

// The classifier's answer for one image: up to five readings, best first. type is an fsstype
// (or -1 for a line-and-head reading, set by the caller); cost is a comparable cost (1024 = even
// odds, lower is better).
struct clist {
  int count;
  struct {
    int type;
    int cost;
  } candidates[5];
};

// image: (right - left) x (bottom - top) bytes, row-major, non-zero = ink; the box is in page
// pixels, right and bottom exclusive. focus receives the row at which an accidental applies.
// Needs the staves and the learned patterns.
clist mclassif_image(const std::uint8_t* image, int left, int top, int right, int bottom, int* focus);

// image: width x height bytes. True when the region is a brace.
bool mclassif_isstavebrace(const std::uint8_t* image, int width, int height);

// Frees the working images.
void mclassif_tidyup();

// Pieces of the classifier that the learned-file builder uses to cut its samples the way the
// classifier sees them.
clist classifyobject(const std::uint8_t* image, int width, int height, int stave);
// Number of flag tails seen in the image (0 to 4).
int countflagtails(const std::uint8_t* image, int width, int height, int stave, bool downward);
// True when the box could hold a whole time signature of stave S (5 lines, spanning it).
bool bboxcouldbetimesig(int left, int top, int right, int bottom, int stave);
// The upper (which 0) or lower (which 1) band of a time-signature box, trimmed of empty columns
// at both ends: out receives width x height bytes (room for the box's size). False when the band
// holds no ink or is empty.
bool mclassif_timesigband(const std::uint8_t* image, int left, int top, int right, int bottom, int stave, int which,
                          std::uint8_t* out, int* width, int* height);

// Distance of even odds and reject threshold of a symbol type, and the comparable cost of a
// classifier distance for a type (0 at 1500 or below, 1024 at the even-odds distance).
int point5thresh(int type);
int absoluterejectthresh(int type);
int compcostfromclassifierdist(int dist, int type);
// The row at which the first accidental reading of the list applies (the centroid for sharps,
// naturals and double sharps, the bowl of a flat); the box's centre row when there is none.
int findaccidhotspot(const clist& list, const std::uint8_t* image, int left, int top, int right, int bottom);
// Strength of the steepest rise and fall and the highest bin of a flag-tail projection of n bins.
int bestflagpeakscore(const int* bins, int n);
// Number of tails (0 to 4) from the positions of the tail peaks in ascending order, on stave S.
int counttailsinpeaks(const int* positions, int n, int stave);
