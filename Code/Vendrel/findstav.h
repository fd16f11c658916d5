// Stave finding: the stave-line models and the page-wide values every later finder measures in.
//
// Stave finding runs one pass per line count (5, optionally 6, then 4, 3, 2, 1):
//   findstav_findmergelineelements(n)  sets of n evenly spaced thin runs per column (line
//                                      elements), chained along the columns into clumps and the
//                                      clumps joined into candidate staves (left in the merger);
//   findstav_makemodels(n)             one stave-line model per candidate stave;
//   findstav_refinemodels(n)           the models fitted to the page's vertical runs.
// findstav_lookatbareparts runs once before the passes and measures the stave-line thickness,
// its spread and a first page skew.
//
// Units: rows and columns in pixels; model rows, spacings, thicknesses in 1/1024 pixel; skews in
// 1/1024 row per column. All state is global, one page at a time, on the engine's task.
#pragma once

#include <cstdint>

#include "vendrel_types.h"
#include "vertsegs.h"

// ---------------------------------------------------------------------------------------------
// Line elements and clumps.

inline constexpr int findstav_maxlines = 6;

// One candidate set of n line pieces in one column. A noisy page has hundreds of thousands of
// them, so columns and rows are 16-bit: the page is at most vertsegs_maxpageside pixels each way,
// and a line piece is a vertical run, which ends above the last row.
struct svelement {
  std::uint8_t noflines;  // 1 to 6
  std::uint8_t deleted;   // marked for removal
  std::uint16_t column;
  std::uint16_t lines[findstav_maxlines][2];  // per line, top to bottom: top row, end row (exclusive)
};
static_assert(sizeof(svelement) == 28);

// A run of elements in consecutive columns.
struct svclump {
  svelement first;
  svelement last;
  int nofelements;
};
static_assert(sizeof(svclump) == 60);

// ---------------------------------------------------------------------------------------------
// Stave-line models.

// A page keeps every model of every pass until the finishing, so a model holds per column only
// the rows of its own lines and one byte of which lines had a matched run (the runs themselves
// are needed only while a model is refined).
struct stavelinemodel {
  int noflines;                                // 1 to 6
  int* rposns[findstav_maxlines];              // per image column: row of line i, 1/1024 pixel; -1 unknown
                                               // (lines noflines and beyond: null)
  std::uint8_t* matchedlines;                  // per image column: bit i set when the last matching of
                                               // the page's vertical runs found a run on line i
  int skew;                                    // 1/1024 row per column
  int linethickness;                           // 1/1024 pixel
  int lineedgestddev;                          // 1/1024 pixel
  int spacing;                                 // distance of neighbouring lines, 1/1024 pixel
  int left;                                    // first column
  int right;                                   // column after the last
  int systemnum;
  std::uint8_t bracetonext;                    // a brace joins this stave to the next of its system
  std::uint8_t fewsegments;                    // some line had at most 9 matched columns
  int nofmatchedcells;                         // (line, column) cells with a matched run
  int smallestlinesupport;                     // over lines, columns where the line is black
  int sumlinesupport;                          // the same summed over lines
  int supportscore;                            // higher is better
  int nofagreeingstaves;                       // other staves whose ends agree with this one
};

// Room in the table; at most findstav_maxmodels are ever in use.
inline constexpr int findstav_modelroom = 390;
inline constexpr int findstav_maxmodels = findstav_modelroom - 1;

extern stavelinemodel stavelinemodels[findstav_modelroom];
extern int nofstavelinemodels;

// ---------------------------------------------------------------------------------------------
// Page-wide values (kept until the tidy-up).

extern int stafflinethickness;        // typical stave-line thickness, 1/1024 pixel
extern int stafflinethicknessstddev;  // its spread, 1/1024 pixel (at least thickness/8 and 512)
extern int staveskew;                 // slope of the bare line pieces, 1/1024 row per column
extern int thicknesshist[16];         // heights 0..15 of the runs of bare line chains
extern int likelyspacinghisto[70];    // survey of line spacings in whole pixels (10..69 used)
extern int dominant56spacing;         // dominant spacing of the five- and six-line staves; 0 until set
extern double svespacing;             // mean line spacing of the current pass's elements, pixels

// ---------------------------------------------------------------------------------------------
// Bare line pieces, elements and clustering.

// Measures the stave-line thickness, its spread and the skew from the bare line pieces of the
// page's vertical runs (which must have been found). cancel may be null; otherwise it is called
// with 1 between steps and a result of 0 stops the work: then 1 is returned, else 0. Leaves no
// stave models. A page without a single bare line chain (a page of text only) unwinds with
// "Xnostaves".
int findstav_lookatbareparts(vertsegs_cancelfunction cancel);

// Finds the n-line elements of the page and joins them into candidate staves, which it leaves
// in the merger (one cluster per candidate, a column-ordered list of clumps) with svclumps
// allocated, for findstav_makemodels(n). n from 1 to 6.
void findstav_findmergelineelements(int n);

// Spacing of an element in pixels; a one-line element has spacing 20.
double scalefromsle(const svelement* element);

// Cost of one column of an n-line stave (n 1 to 6) by the number of its lines without black in
// the three rows starting at rows[i] (row of line i) in that column.
int staveggapcostinonecolumn(const int* rows, int n, int column);

// Cost of the gap between two clumps of one candidate stave (k = round(16384 / svespacing)):
// 163840 when they overlap in columns, else from the drift of their lines across the gap and
// the stave-gap cost of the columns between them.
int findstav_clumpgapcost(const svclump* L, const svclump* R, int k);

// The earlier stave a row (pixels, may be a half) at a column belongs to and its nearest line:
// returns the stave index (0 when no stave brackets the row) and writes the line to *line;
// -1 when there are no models at all.
int findstav_staveandlineforrow(double row, int column, int* line);

// Allocates into the empty slot, for each image column c, the index of the first vertical run of
// column c (width + 1 entries: the runs of column c are [slot[c], slot[c + 1])).
void findstav_makesegcolumnindex(int** slot);

// The page skew (1/1024 row per column).
void findskew_updateskew(int a);
int findskew_getskew();

// Frees the clumps of the candidate staves (once the models are made).
void findstav_freeclumps();

// Frees the element and clump arrays and the column buffers, and sets the page-wide values
// above (thickness, spread, skew, histograms, spacing sums, dominant56spacing) to 0.
void findstav_tidyupelements();

// ---------------------------------------------------------------------------------------------
// Models and refinement.

// One model per candidate stave left by findstav_findmergelineelements(n), appended to the table
// (a candidate beyond findstav_maxmodels is not made); closes the merger and frees the clumps;
// then spacing and skew-smoothing of all models with n lines.
void findstav_makemodels(int n);

// Three refinement iterations of all models with n lines against the page's vertical runs.
void findstav_refinemodels(int n);

// Allocates the arrays of the model's noflines lines (which must be set, 1 to 6) and its matched
// lines, one entry per image column, in one block held by rposns[0]: every row unknown (-1),
// no line matched.
void makestavelinemodelarrays(stavelinemodel* model);
// Frees a model's arrays (whatever its noflines now is).
void killstavelinemodel(stavelinemodel* model);
// Frees model i, moves the later models up one place and clears the freed last slot.
void removestavemodel(int i);
// Frees every model and clears the table.
void findstav_tidyupmodels();

// Straight-line interpolation of unknown rows between known columns of each line.
void fillingapsinrposns(stavelinemodel* model);
// Each line's rows from left to its first known column and from its last known column to
// right - 1 continued along the model's skew.
void extendrposnstoends(stavelinemodel* model);
// Straightens the model along a least-squares line with smoothed residuals; see the source.
void findskewsmoothslmodel(stavelinemodel* model, bool keepends, double scale);
// Spacing of every model with n lines.
void fillinscaleofslms(int n);

// Whether a run's top / end row (pixels) matches a line at row R (1/1024 pixel) of a model with
// line thickness t and edge deviation s, with tolerance tol (1/1024 pixel).
bool findstav_topmatchesline(int top, int R, int t, int s, int tol);
bool findstav_endmatchesline(int end, int R, int t, int s, int tol);

// ---------------------------------------------------------------------------------------------
// Queries, stave-line erasing and finishing.
// ---- begin queries and finishing ----
// Queries and stave-line erasing (findstav_lineposn, findstav_nofstaves, findstav_tidyup, ...),
// stave finishing and the application's staves (findstav_finishfor56, findstav_finishjob, ...).
#include "findstavfin.h"
#include "stavequery.h"
// ---- end queries and finishing ----
