// What the rest of the engine and the application learn about the staves of the page: line rows
// at a column, pitch positions, the nearest stave, systems and their corners; and the erasing
// of the stave lines from the page image.
//
// Staves are numbered 0 to findstav_nofstaves() - 1 from the top; systems from 0, each a run of
// neighbouring staves. Rows and columns are pixels unless said otherwise; spacings, thicknesses
// and rows in 1/1024 pixel are marked so. A bad stave, line or system index breaks an engine
// check. Valid from the end of stave finding until findstav_tidyup.
//
// Pitch positions count half spacings downwards. On a five-line stave the middle line is 0, the
// top line -4 and the bottom line +4 (positions -15 ... 15); on any other stave of n lines the
// top line is 0 and the bottom line 2n - 2 (positions -1 ... 2n - 1).
#pragma once

#include "geometry.h"

// Pitch positions of a stave of n lines.
int findstav_topstavelinepp(int nlines);
int findstav_botstavelinepp(int nlines);
int findstav_abovestavepp(int nlines);
int findstav_belowstavepp(int nlines);
int findstav_minimumpp(int nlines);
int findstav_maximumpp(int nlines);

// Fields of one stave.
int findstav_noflines(int stave);
int findstav_spacingforstave(int stave);    // 1/1024 pixel
int findstav_skewforstave(int stave);       // 1/1024 row per column
int findstav_leftposn(int stave);
int findstav_rightposn(int stave);          // the column after the last
int findstav_linethickness(int stave);      // 1/1024 pixel
int findstav_lineedgestddev(int stave);     // 1/1024 pixel
int findstav_bracetonext(int stave);        // 0 or 1
int findstav_systemnum(int stave);

// Page-wide.
int findstav_nofstaves();
int findstav_stafflinethickness();          // 1/1024 pixel

// Rows of lines at a column; the column is first limited to the stave's columns.
int findstav_lineposn(int stave, int line, int column);
int findstav_toplineposn(int stave, int column);
int findstav_botlineposn(int stave, int column);
// The middle line, or the midpoint of the two middle lines.
int findstav_middleposn(int stave, int column);
// The row of a pitch position in 1/1024 pixel.
int findstav_rposnofpitch(int stave, int pitch, int column);

// Where a row lies on a stave: the pitch position nearest to it and the rest in pixels (between
// minus and plus half of half a spacing).
struct findstav_pitchplace {
  int stave;
  int pitch;
  int remainder;
};
findstav_pitchplace findstav_nearestpitchposn(int row, int column, int stave);
int findstav_nearestnoteposn(int row, int column, int stave);
// The last stave whose middle lies above the row at that column, or -1.
int findstav_staveabove(int row, int column);
// The stave whose middle is nearest to the row (the lower one on a tie); 0 above all staves.
int findstav_neareststave(int row, int column);

// Systems.
int findstav_nofsystems();
int findstav_systemsize(int system);
int findstav_staveinsystemnum(int stave);
int findstav_stavefromsys(int system, int k);
// Corners as (row, column): top-left, bottom-left, top-right, bottom-right.
struct findstav_corners {
  geompoint topleft;
  geompoint bottomleft;
  geompoint topright;
  geompoint bottomright;
};
findstav_corners findstav_systemposition(int system);
findstav_corners findstav_staveposition(int system, int k);

// Erases the stave lines from the page image, keeping the pixels of symbols that cross them.
void findstav_erasestaves();
// Frees everything stave finding holds and clears its page-wide values (not the page scale and
// skew).
void findstav_tidyup();
