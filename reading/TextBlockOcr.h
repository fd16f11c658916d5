// The text-block character recogniser: a box cut around a character-sized blob of a 1-bit page
// (ink = 1, least significant bit first, rows of whole 32-bit words) is compared with every
// text-character definition by tracing each definition's stroke features in it. Also the blob
// finder that follows ink outlines in a page region and collects their boxes.
#pragma once
#include <cstdint>

// The page reader's character recogniser: the single character in [x0, x1) x [y0, y1) of a 1-bit
// block (row words minus one, rows), written with a terminator to out (empty when nothing
// matched); returns its certainty, at most 100. `firstPass` lets the definitions made for a
// stave line through the character be tried first (a score above 99 there ends the search);
// `onlyX` compares only those of the character x. Replaceable, so that callers can be tested
// with glyphs of their own.
using TextCharReader = int (*)(const uint8_t* block, int rowWordsMinus1, int rows, int x0, int y0,
                               int x1, int y1, char16_t* out, bool firstPass, bool onlyX);
int ReadTextCharacter(const uint8_t* block, int rowWordsMinus1, int rows, int x0, int y0, int x1,
                      int y1, char16_t* out, bool firstPass, bool onlyX);
inline TextCharReader ocrBlockNew = ReadTextCharacter;

// Certainty of definition `index` for the box: 100 less its penalties (it may go below 0), 0 when
// the box's proportions rule the definition out. Stops once the penalty passes 100 - minimum.
// `resetCache` empties the feature cache, which keeps traced features between the comparisons of
// one box.
int comparetextNew(const uint8_t* bitmap, int rowWords, int bitmapHeight, int x0, int y0, int x1,
                   int y1, int index, int minimum, bool resetCache, int spare);

struct EdgePoint {
  int32_t x, y;
  bool open;  // the edge was met here (for a light feature also where it reached its box)
};
// Mean direction in degrees (y growing downward) of the steps of a polyline; false and 0 for
// fewer than two points.
bool BestAngle(const EdgePoint* points, int n, double* angle);
// Whether an edge's angle lies in its direction class; `rowTrace` for edges C and D.
bool AngleInClass(double angle, int directionClass, bool rowTrace);

// --- Blob finder ------------------------------------------------------------------------------
// Set by the caller before each call.
inline int fcstartx = 0, fcstarty = 0, fcendx = 0, fcendy = 0;
inline int minpixx = 0, minpixy = 0, maxpixx = 0, maxpixy = 0;
inline int maxgoes = 0;
// Found boxes: left x, right x, top y, bottom y (inclusive), four 16-bit values each.
inline uint16_t* coords = nullptr;
inline int numletters = 0;
inline int maxtext = 0;
// Boxes to skip, in the same layout.
inline const uint16_t* fcdelframes = nullptr;
inline int fcndelframes = 0;
// The outline table (8 states x 256 neighbour patterns of move codes, "otable"), 2,048 bytes loaded
// at start-up, and the finder's pointer to it.
inline uint8_t* outlTable = nullptr;
inline const uint8_t* Greg = nullptr;
// Set when the reading task was cancelled during a search.
inline bool escape = false;

// Collects the boxes of the ink blobs in the region into coords (see above), following each
// blob's outline with the outline table and `stateTable` (the next state for each move code).
// The row stride is 4 x rowWordsPlusOne bytes; the page's size and resolution are readScan's.
// Returns 0.
int findchars(int spare, const int* stateTable, int rowWordsPlusOne, const uint8_t* bitmap);
