// Candidate lists of the letter recogniser: every letter shape a segmentation proposes (a range
// of fragments) is classified at most once per line, and its up to ten candidate characters are
// kept in an open-addressed table keyed by the fragment range. Also the letter image the
// classifier reads and the cost and probability tables over relative distance.
#pragma once

#include <cstdint>

#include "segpaths.h"

inline constexpr int candlist_maxcands = 10;
inline constexpr int candlist_maxlists = 800;
inline constexpr int candlist_hashsize = 1024;
// Largest letter image: width and height in pixels.
inline constexpr int letterim_maxwidth = 100;
inline constexpr int letterim_maxheight = 80;

struct candlist {
  int top, bottom, left, right;  // box in line pixels (bottom, right exclusive)
  int ncands;                    // 0..10, best first
  int dist[candlist_maxcands];     // raw main distance
  int pdist[candlist_maxcands];    // position and scale distance (0 until the model adds it)
  int mindist[candlist_maxcands];  // learned minimum distance of the candidate's best reference
  char ch[candlist_maxcands];      // candidate characters, all different
  int style[candlist_maxcands];    // style bits (union over the accepted references)
  int bold;                        // boldness of the shape
  int key;                         // first fragment * 103 + end fragment
};

// The image of one letter: one byte per pixel (1 ink), rows of width bytes, and its box.
struct letterimage {
  std::uint8_t pixels[8000];
  int width, height;
  int top, bottom, left, right;
};
extern letterimage letterim;

int candlist_init();
void candlist_setrawtorelmap(int m);  // clamped to 6..25
int candlist_rawtorelmul();
int candlist_rawtorel(int d);
int candlist_noflists();

// -1 when 800 lists exist (nothing done), 0 when letter i of path already has a list, 1 when a
// list was made (classified, and scored by the position model when that is ready).
int candlist_insert(const resegpath* path, int i);
// The list of a fragment range, or null.
candlist* candlist_fragsearch(int first, int end);
// The list of letter i of path (i in 0..nsteps, else an engine check breaks); null when none.
candlist* candlist_candlist(const resegpath* path, int i);
candlist* candlist_search(const resegpath* path, int i);

// Relative distance of candidate i: min(3072, dist + pdist - mindist) * multiplier.
int candlist_getrel(const candlist* list, int i);
// Relative distance of character c for letter i (3072 * multiplier for an empty list).
int candlist_relcostfromresegp(const resegpath* path, int i, int c);
// Letter cost of character c for letter i.
int candlist_costletter(const resegpath* path, int i, int c);
// -1 without a list; the cost of the best candidate of the range, or of 72000 without one.
int candlist_costseg(int first, int end);
// The two tables over relative distance (d >= 0).
int candlist_costfromdist(int d);
int candlist_probfromdist(int d);
void candlist_tidyup();

int combinedfragcode(int first, int end);

// The letter image of letter i of path into letterim; false (no image) for shapes wider than
// 100 or higher than 80 pixels.
bool readline_makeletterimage(const resegpath* path, int i);
// The same for fragments first .. end - 1.
bool readline_makeletterimageforfrags(int first, int end);
