// The hypothesis graph of the page: one vertex per object hypothesis (stems, noteheads, beams,
// slurs, barlines, ledger lines, text words, fixed-size symbols) and edges that are either joints
// (two objects that fit together, with a weight 10..1024, lower is stronger, and the direction
// code where each meets the other) or overlaps (two hypotheses that exclude each other, weight -1,
// direction -1 at both ends).
//
// Every edge is held twice, once by each end. Vertices keep their numbers for the page: deleting
// one only marks it. Lookups by object go through an index sorted lazily by (type, index).
// A vertex pointer stays valid until the next vertex is added.
#pragma once

#include <cstdint>

#include "vendrel_types.h"

struct mocedge {
  int nbr;                // the vertex number at the other end
  std::int16_t jointdir;  // direction code at this end; -1 for an overlap
  int weight;             // 10..1024 for a joint, -1 for an overlap
};

struct mocvertex {
  int type;
  int index;
  mocedge* edges;  // engine heap, null while the vertex has none
  int nofedges;
  std::uint8_t unsafe;
  std::uint8_t frozen;
  std::uint8_t deleted;
};

// Direction codes (see the joint tests).
constexpr int mocgraph_anydirection = 999;

extern mocvertex* mocvertices;
extern int nofmocvertices;
extern int nofmocverticestheresroomfor;

void mocgraph_addvertex(int type, int index);
void mocgraph_addedge(int type1, int index1, int dir1, int type2, int index2, int dir2, int weight);
// Marks the vertex deleted and takes it out of its neighbours' edge lists; with removeobject set
// the object also leaves its finder's table. A second deletion does nothing.
void mocgraph_deletevertex(int type, int index, bool removeobject);
void mocgraph_deleteedgebetweenmois(int type1, int index1, int type2, int index2);
void mocgraph_deleteedgebetweenvtcs(mocvertex* a, mocvertex* b);
// The vertex of an object (deleted ones too); a missing one breaks an engine check.
mocvertex* mocgraph_vertexfrommoi(int type, int index);
// True when the object has a vertex.
bool mocgraph_hasvertex(int type, int index);

typedef void (*mocgraph_visitor)(mocvertex* v, void* data);
// Calls the visitor for every undeleted vertex in (type, index) order; the visitor may delete and
// add vertices and edges.
void mocgraph_visitvertices(mocgraph_visitor visitor, void* data);
int mocgraph_nofvertices();

MusicObjectIndex mocgraph_vertexmoi(const mocvertex* v);
int mocgraph_vertexnofedges(const mocvertex* v);
mocvertex* mocgraph_getnbr(const mocvertex* v, int i);
int mocgraph_getedgeweight(const mocvertex* v, int i);
int mocgraph_getedgejointdirection(const mocvertex* v, int i);
int mocgraph_getreverseedgejointdirection(const mocvertex* v, int i);
// Weight of the edge to the other vertex; -1 when there is none.
int mocgraph_getedgeweightbetween(const mocvertex* v, const mocvertex* other);

typedef bool (*mocgraph_nbrpredicate)(int type, int index, int direction);
// The accepted joint neighbour of smallest weight (the first on a tie); (-1, -1) when none.
MusicObjectIndex mocgraph_closestacceptablenbr(int type, int index, mocgraph_nbrpredicate accept);
// Indices of the joint neighbours of the given type (and direction at this vertex, or
// mocgraph_anydirection), in edge order, at most max of them; returns how many were written.
int mocgraph_allmatchingnbrs(int type, int index, int nbrtype, int direction, int* out, int max);
// Index of the lowest-weight such neighbour, -1 when none.
int mocgraph_closestmatchingnbr(int type, int index, int nbrtype, int direction);

void mocgraph_markunsafelnh(mocvertex* v);
void mocgraph_marksafelnh(mocvertex* v);
bool mocgraph_vertexisunsafelnh(const mocvertex* v);
void mocgraph_markfrozen(mocvertex* v);
void mocgraph_markunfrozen(mocvertex* v);
bool mocgraph_vertexisfrozen(const mocvertex* v);
void mocgraph_unfreezeallvertices();

// One deep copy of the graph; saving while a copy exists breaks an engine check. The restore
// replaces the graph by the copy and discards it.
void mocgraph_savecopy();
void mocgraph_restorecopy();

void mocgraph_tidyup();
