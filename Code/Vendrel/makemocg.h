// Building the hypothesis graph: vertices for the page's text words and line-and-head objects with
// their joints and overlaps, then the joints of the fixed-size symbols and the key signatures made
// from runs of sharps or flats.
#pragma once

#include "joints.h"

// Graphs with more undeleted vertices than this get no line-and-head joints or overlaps at all.
constexpr int makemocg_maxvertices = 6000;

// One vertex per lyric word (type 30), then per stave-text word (29); returns the number of
// stave-text lines.
int makemocg_addtextinterps();
// The line-and-head vertices and, unless the graph is too large, their joints and overlaps.
void makemocg_addlnhinterps();
// Adds the joint as an edge (dir1 at the first object, dir2 at the second) when it is one.
void makemocg_addedgeifjointexists(int type1, int index1, int type2, int index2, const joint& j);
// Joints of rhythm dots, expressions, accidentals, repeat dots and flags; overlaps of long rests
// with uprights and of text-like symbols with text words.
void makemocg_addfssedges();
// Runs of sharps or flats become key signatures, joined to the clefs they follow.
void makemocg_dokeysignatures();
void makemocg_tidyup();

// The key-signature clustering's parts, for tests.
// Makes a key signature of k symbols (first .. in chain order), stores it and gives it a vertex;
// returns its symbol index.
int makekeysig(const int* members, int k);
// Turns one chain of sharps or flats into key signatures.
void clustertokeysigs(const int* members, int n);
