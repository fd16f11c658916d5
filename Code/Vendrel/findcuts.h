// Letter cut candidates of a text line. From the line's vertical runs (lineim) it measures the
// text scale, builds column projections and finds the places where the ink can be cut between
// two neighbouring columns, each with a cost: cheap where little ink crosses, where the
// projection has a valley and where the ink on both sides curves away. Redundant and surplus
// cuts are weeded out; the survivors flag the runs where they start. findcuts_findfrags then
// floods the runs into fragments (fragments.h).
#pragma once

// What cutting a line gives the line reader.
struct fraglineinfo {
  int noffragments;
  int totalblack;       // black pixels of the line
  int nofnonwhitecols;  // two per column holding ink
  int textscale;        // typical letter height in pixels
};

// One cut: it separates column x - 1 from column x at the run vseg of column x.
struct cut {
  int x;
  int top;
  int bottom;
  int cost;
  int flags;  // cutflag_visited, cutflag_dead, cutflag_manyleft
  int vseg;   // index of the run in lineim
};

inline constexpr int cutflag_visited = 1;   // seen by the chain search
inline constexpr int cutflag_dead = 2;      // weeded out
inline constexpr int cutflag_manyleft = 4;  // the run touches more than one run on its left

// Cuts lineim into at most maxfragments fragments and returns the line's measures. lineim and
// lineimhproj must be set up; a line without ink breaks an engine check. Everything but the
// fragments (and the runs' labels and cut flags) is freed again before it returns.
void findcuts_findfrags(fraglineinfo* result, int maxfragments);

// Frees the projections, cuts, joins, order arrays and edge profiles, clears the fill list and
// zeroes the line measures.
void findcuts_tidyup();

// dst[i] = src smoothed about i with a 19-tap filter whose taps lie step / 4096 samples apart
// (weights 26 at the centre, then 25, 23, 20, 16, 12, 8, 6, 3, 2 on each side; taps outside the
// array are left out), (sum + 128) >> 8.
void smooth1dim19point(const int* src, int* dst, int count, int step);

// The steps of findcuts_findfrags, in the order it runs them (each reads what the one before
// made).
void formhproj_findscale();
void smoothhproj();
int maxcutdepth();
void findposscuts(int depth);
void addcolumncosts();
void weedoutinsequences();
void weedouttoomanycuts();
void normalisecosts();

// How far the ink in the columns beside cut c stays away from the ends of its run.
int concavityatcut(const cut& c);

// The line measures while a line is being cut.
int findcuts_workw();
int findcuts_workh();
int findcuts_textscale();
int findcuts_totalblack();
int findcuts_nofnonwhitecols();
int findcuts_maxcutsperline();
// The projections (workw entries each).
const int* findcuts_horizproj();
const int* findcuts_smoothedhorizproj();
const int* findcuts_vertextentproj();
// The cuts.
int findcuts_nofcuts();
cut* findcuts_cuts();
// The runs of column x are lineim.vsegs[first .. end - 1]; an empty range outside the line.
void findcuts_columnruns(int x, int* first, int* end);

// The two halves of findcuts_findfrags before the fragments are made: sets up the line
// measures and arrays for lineim and zeroes the fragments; then finds, weeds and normalises the
// cuts and flags the run of every surviving cut.
void findcuts_setupline(int maxfragments);
void findcuts_markcuts();
