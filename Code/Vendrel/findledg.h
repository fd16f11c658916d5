// Ledger-line finder: the short extra lines above and below five-line staves. First the nearest
// ledger line on each side of every five-line stave, then, outwards from each line found, the
// next one, up to six on each side. Each line's two ends go into the point index (type 2 the left
// end, 3 the right end).
//
// Runs once per page, right after the point index is made. Records live until findledg_tidyup.
// Every accessor checks its index (a bad one breaks an engine check).
#pragma once

struct ledgerlinefm {
  int row;
  int left;      // first column
  int right;     // the column after the line
  int cost;      // always 500
  int stave;
  int position;  // pitch position on the stave: +6, +8, ... below; -6, -8, ... above
};

extern ledgerlinefm* ledgerlinesFM;
extern int nofledgerlines;

// Search settings (pixels), set by findledg_find from the dominant spacing; 0 after the tidy-up.
extern int llcandsearchrange;
extern int llcandsearchboxhalfwidth;
extern int llcandsearchboxheight;

// Finds the page's ledger lines and enters their ends in the point index.
void findledg_find();

int findledg_nofllines();
int findledg_getrposn(int i);       // row
int findledg_getleftposn(int i);    // first column
int findledg_getrightposn(int i);   // the column after the line
int findledg_getcomparablecost(int i);
struct findledg_vertposn {
  int row;
  int stave;
  int position;
};
findledg_vertposn findledg_getllinevertposn(int i);
// Takes the line's two points out of the point index; the record stays.
void findledg_remove(int i);
// Erases the line's pixels from the page image, keeping the pixels of symbols that go on beyond
// the line.
void findledg_eraselline(int i);
// Frees the records; counts and settings 0. Safe to call any number of times.
void findledg_tidyup();
