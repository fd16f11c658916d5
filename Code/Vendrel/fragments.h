// Line fragments, joins and gaps. After the cuts of a text line are known (findcuts.h), the
// line's runs are flooded into fragments that no cut crosses; every cut becomes a weighted join
// between the fragments on its two sides; lone specks are merged away; the fragments are put
// into reading order; each fragment gets the cost of cutting between it and everything before
// it, and each group boundary a gap size measured between slanted edge profiles. The fragments
// are the atoms of the letter and word lattices and of the letter images.
#pragma once

inline constexpr int maxnfragments = 1600;
inline constexpr int joinsperfragment = 20;
inline constexpr int vsegfilllistsize = 2000;

struct fragment {
  int label;                // label of its runs, 1, 2, 3 ... in order of discovery
  int firstvseg, endvseg;   // index range of its runs (end exclusive)
  int top, bottom, left, right;  // box, bottom and right exclusive
  int nofjoins;             // joins in use; -1 once merged into another fragment
  int joinbase;             // its first slot in fragjoins
  int cutcosttoprev;        // weight of the joins a cut just before it would break
  int gapsize;              // white gap to the group before it; 0 inside a group
};

struct fragjoin {
  int other;  // index of the joined fragment
  int weight;
};

// The fragments of the line now being read (valid until the next line is cut).
extern fragment fragments[maxnfragments];
extern int noffragments;

// Per-line arrays (freed by fragments_tidyup).
extern fragjoin* fragjoins;  // joinsperfragment slots per fragment
extern int* fragorder;       // reading order of fragment indices
extern int* invfragorder;    // its inverse
extern int nofundelfrags;    // fragments not merged away

// The steps, in the order findcuts_findfrags runs them once the cut flags are set.
void findfragments(int maxfragments);
void allocfragjoins();
void findfragmentjoins();
void graphmerge1nbrfragments();
void sortfragments();
void findcutcoststoprev();
void directsortfragments();
void mergetoomanyfragments(int limit);
void addgapsizes();

// All the steps above in order.
void fragments_findall(int maxfragments);

// Floods the runs reachable from run seed (whose label must be 0) with label.
void fillfromseg(int seed, int label);
// Adds weight to the join of a with b, or takes a free slot of a for it.
void addfragjoin(int a, int b, int weight);
// Merges fragment f (with its single join) into fragment other.
void graphmergefragments(int f, int other);
// Distance of the fragment at reading position j from the one at position i.
long long geomtopoldist(int i, int j);
// Merges the fragment at index i with its neighbour at i + 1 (forward) or i - 1.
void mergefragments(int i, bool forward);
// Gap between fragments first .. i - 1 and i .. last - 1.
int gapsizebetweengroups(int first, int i, int last);

// Re-weighs each cutcosttoprev by the weakest column of the line projection between the
// fragment and the one before it (for lines of evenly spaced letters).
void findcuts_redocutcostsformono();

// Zeroes the fragment array; allocates the order arrays for at most maxfragments.
void fragments_clear();
void fragments_allocorder(int maxfragments);
// Frees the joins, order arrays and edge profiles and clears the fill list.
void fragments_tidyup();
