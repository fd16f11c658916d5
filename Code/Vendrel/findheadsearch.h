// The notehead search of a page: findhead_find and the pieces it is made of.
//
// Heads are looked for along search lines (one per stave position from just above to just below
// each stave, two per ledger line). Near each line the left and right ends of horizontal black
// runs are edge points; each edge point votes, through a learned edge model of the head's outline,
// for where the head's leftmost (or rightmost) column would be. Paired left and right vote maxima
// a plausible head width apart are candidates, which the notehead classifier checks and the
// typical head widths of the page weigh. The heads kept go to the head store (findhead.h).
//
// The pieces are declared here so that they can be checked one by one.
#pragma once

#include <cstdint>

// The whole search for the page: heads go to the store and their points to the point index.
// Needs the staves, the point index and the ledger lines; a notehead pattern set with no pattern
// for a head type the search asks about breaks an engine check.
void findhead_find();
// The first half of the search: the paired maxima of every search line in the candidate lists
// (findhead_candlist), unclassified (distance 0), in the order they were found.
void findhead_findcandidates();

// Head-edge model tables: 17 row offsets (1/1024 of a spacing) and, per model, the column offset
// of the edge from the head's leftmost point at each (1/1024 of a spacing).
enum nheadmodel { nheadmodel_solidopen = 0, nheadmodel_sbreve = 1, nheadmodel_grace = 2, nofnheadmodels = 3 };
extern const int headedgemodelrposns[17];
const int* findhead_leftedgemodel(int model);   // 17 values
const int* findhead_rightedgemodel(int model);  // right[k] = -left[16 - k]
extern const int stemedgemodel[17];

// A line along which heads are looked for.
struct nheadsearchline {
  int left;
  int right;
  int stave;
  int pitchposn;
  std::uint8_t ledger;  // 1 for the lines of a ledger line
  int fixedrow;         // the row of a ledger search line
};

// A horizontal black run: its row, first black column and first white column after it.
struct nheadhorizseg {
  int row;
  int first;
  int after;
};

// An edge point: its column, the length of its run and its row offset from the search line.
struct nheadedgepoint {
  int column;
  int length;
  int rowoffset;
};

// A head candidate (7 ints): row in 1/1024 pixel; distance 100000 = rejected; typeword holds the
// head type in its low byte in the working list.
struct nheadcand {
  int stave;
  int pitchposn;
  int left;
  int right;
  int row;
  int distance;
  int typeword;
};
constexpr int nheadrejected = 100000;

// One side of a bump set: for every row offset -R .. R (index y + R), the score range and the
// check range (column offsets, first and last) and the 202-entry profile centred on 0 (column
// offset k at index k + 101).
constexpr int nheadprofilelength = 202;
constexpr int nheadprofilecentre = 101;
struct nheadbumprow {
  int scorefirst;
  int scorelast;
  int checkfirst;
  int checklast;
  int profile[nheadprofilelength];
};
struct nheadbumpset {
  int stave;      // the stave it was built for, -1 none
  int halfrange;  // R
  int nofrows;    // room: rows for offsets up to the largest R of the page
  nheadbumprow* rows;
};

// Search lines of the page (staves, then ledger lines), limited to columns 1 .. width - 1.
int findhead_nofsearchlines();
const nheadsearchline& findhead_searchline(int i);
// The row of a search line at a column (pixels).
int findhead_searchlinerow(const nheadsearchline& line, int column);

// Fills the bump set of one model kind and side for a spacing (1/1024 pixel); the second model
// is the stem model for solid/open and grace sets, the head model again for semibreve sets. The
// set's rows must have room for its R: 45% of the spacing, 30% for grace.
void findhead_makenheadbumpset(nheadbumpset* set, int model, bool left, int stave, int spacing);
int findhead_bumphalfrange(int model, int spacing);

// Scores of one side of a line from its edge points (sorted by row offset, then column):
// totals over columns line.left .. line.right (arrays indexed by page column). oneline and
// onecheck are working arrays of the same size. spacing in 1/1024 pixel.
void findhead_onesidescores(const nheadsearchline& line, const nheadbumpset& set, const nheadedgepoint* points,
                            int nofpoints, bool left, int spacing, int* totalscore, int* totalcheck, int* oneline,
                            int* onecheck);
// Maxima of the totals over the line's columns; N = 60% of the stave's spacing in pixels.
void findhead_headedgemaxima(int left, int right, const int* totals, int* maxima, int n);
// Appends the paired maxima of a line as candidates of a head type: right columns from
// l + minwidth to before l + maxwidth (minwidth and maxwidth as minwidthofnhead and
// maxwidthofnhead give them). rowof gives the line's row (pixels) at a column.
struct nheadcandlist {
  nheadcand* cands;
  int count;
  int room;
  int widthcosttotal;
};
void findhead_pairheadedges(const nheadsearchline& line, const int* leftmaxima, const int* rightmaxima,
                            int minwidth, int maxwidth, nheadcandlist* list);
// Appends a candidate, growing the list by 4000 when full.
void findhead_appendcand(nheadcandlist* list, const nheadcand& c);
void findhead_freecandlist(nheadcandlist* list);

// The classifier's image of a candidate: its box (rows row - g .. row + g, columns widened by the
// margin), false when it is over 10000 pixels (or a side reaches 500).
struct nheadimagebox {
  int top;
  int left;
  int height;
  int width;
};
constexpr int nheadimagemaxpixels = 10000;
bool findhead_nheadimagebox(int type, int row1024, int left, int right, int spacing, nheadimagebox* box);
// The classifier's image of a candidate on a stave (1 = ink, box->width x box->height bytes
// into image, which has room for nheadimagemaxpixels): what findhead_classifynhead classifies.
// False, with nothing cut, when findhead_nheadimagebox refuses the box.
bool findhead_nheadimage(int type, int stave, int row1024, int left, int right, nheadimagebox* box,
                         std::uint8_t* image);
// Distance of a candidate of a head type to the nearest allowed notehead pattern, or
// nheadrejected. No allowed pattern breaks an engine check.
int findhead_classifynhead(int type, int stave, int row1024, int left, int right);

// Sorts a list: accepted first, then by stave, position, left and right column; drops the
// rejected tail.
void findhead_sortnheadcandarray(nheadcandlist* list);

// Width statistics of one head type: the histogram of bins 0 .. 96 and what it gives.
struct nheadwidthinfo {
  int typical;  // W, in 1/64 of a spacing
  int weight;
};
nheadwidthinfo findhead_widthinfofromhistogram(const int* bins);
// Adds the width cost to every candidate of a list; relwidth = 320 x width / (10 x spacing).
void findhead_addnheadwidthcosts(nheadcandlist* list, int weight, int low, int typical, int high);
int findhead_relativewidth(int width, int stave);

// The candidate lists of the last search, by list: 0 solid, 1 open, 2 semibreve, 3 grace,
// 4 small solid, 5 small open, 6 small semibreve.
const nheadcandlist& findhead_candlist(int k);
// Runs the width weighing over the candidate lists as they stand (after sorting).
void findhead_weedoutheadsusingwidth();
// The width statistics of the last weighing, by head type 0, 1, 2, 4.
nheadwidthinfo findhead_lastwidthinfo(int type);

// Frees the working arrays and the candidate lists.
void findhead_tidysearch();
