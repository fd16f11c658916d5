// The chords of one bar: note chords made of the heads, stems and beams that the hypothesis
// graph joins together, stemless chords of whole notes and breves, and rests. Before any bar is
// built, an attachment pass hangs accidentals, expressions and rhythm dots on the heads and
// rests they belong to.
//
// While a bar is built its chords hold image positions: stem top and stem bottom are image
// (row, column) pairs, naugdots first counts the rhythm dots of all its heads and each note's
// accid_dc is a pixel distance. The manuscript builders convert them when the chords are stored.
// Distances are image pixels; percentages are of the page's dominant stave spacing.
#pragma once

#include "heapmem.h"
#include "mscript.h"

// Object indices in an engine-heap array (from the point index or the symbol store) held for one
// scope: freed when the scope ends, also when an engine check or an exhausted heap unwinds
// through it.
struct barindexlist {
  int* items = nullptr;
  int n = 0;
  barindexlist() = default;
  ~barindexlist() { heapmem_free(&items); }
  barindexlist(const barindexlist&) = delete;
  barindexlist& operator=(const barindexlist&) = delete;
  const int* begin() const { return items; }
  const int* end() const { return items + n; }
};

// Limits of the bar's working arrays (and of mscrptio_maxnotesinchord notes and
// mscrptio_maxexpressions expressions per chord); what comes beyond them is ignored.
inline constexpr int barchords_maxheads = 1000;
inline constexpr int barchords_maxstems = 200;
inline constexpr int barchords_maxbeams = 500;
inline constexpr int barchords_maxchords = 100;

// One stem of the bar: its index, its beam group (-1 until grouped) and the group's size.
struct stemofbar {
  int stem;
  int group;
  int groupsize;
};

// The working arrays of the bar being built.
extern int headindicesinbar[barchords_maxheads];
extern int nofheadindicesinbar;
extern stemofbar stemsinbar[barchords_maxstems];
extern int nofstemsinbar;
extern int beamindicesinbar[barchords_maxbeams];
extern int nofbeamindicesinbar;
extern MScriptChord chordsinbar[barchords_maxchords];
extern int nofchordsinbar;
// The next free beam-group number of the bar (0 at the start of every bar).
extern int beamIDinbar;

// ---- Attachment pass, once per page before the bars ----
// Each undeleted accidental goes to the head it is most strongly joined to.
void addaccidentalstonheads();
// Each expression goes to its most strongly joined head, or else to the most strongly joined
// head of its most strongly joined stem.
void addexpressions();
// Each rhythm dot goes to its most strongly joined head (counted above or below the head's row)
// or rest (whose type moves to the next dotted series).
void addrhythmdots();

// ---- Chord building of one bar, in this order; the area is (x0, top, x1, bottom) and s the
// ---- page-wide stave of the bar ----
void findnoteheadsinbar(int x0, int top, int x1, int bottom, int s);
void findstemsjoiningheads();
void findbeamsjoiningstems();
void findstemsjoiningbeams(int x0, int x1);
void findheadsjoiningstems();
void makestemgroups();
void addnoteheadstogroups(int s);
void straightenbeamscountbeamparts(int x0, int top, int x1, int bottom);
void addflagstostems();
void addstemlesschords(int s);
void addrestsinbar(int x0, int top, int x1, int bottom, int s);
void sortoutchordsinbar();
// Empties the working arrays, then all of the above in that order: the bar's chords end in
// chordsinbar.
void buildchordsinbar(int x0, int top, int x1, int bottom, int s);

// The row of a beam's centre line at a column, linear between its ends (row, column); false for
// a beam of no length.
bool beamrowatcolumn(geompoint leftend, geompoint rightend, int col, int* row);
// True when the chord's stem points up, judged from the rows of its heads against its stem ends.
bool barchords_stemupfromheads(const MScriptChord& chord);

// Empties the working arrays and the beam-group counter.
void barchords_clear();
