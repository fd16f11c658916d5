// Ambiguity resolution over the hypothesis graph: the probability of each hypothesis, removal of
// hypotheses that lack a partner they need or are unlikely, settling of overlaps and conflicts in
// rounds, splitting of stems shared by two voices, and the erase-copy step that takes the sure
// line-and-head objects out of the page image before the fixed-size symbols are read.
#pragma once

#include "mocgraph.h"
#include "vendrel_types.h"

// ---- Probabilities ----
int ambigres_compcostfrommoi(int type, int index);
double weightfromsize(int width, int height);
double weightfrommoi(int type, int index);
double ptruefromcostweight(int cost, double weight);
double ambigres_ptruefrombbox(int cost, int left, int top, int right, int bottom);
double contextualprob(double p, double q, double x);
double contextualprobusingweight(int w, double p, double q);
double twicecontextualprob(double p, double q1, double x1, double q2, double x2);
double twicecontextualprobusingweights(int w1, int w2, double p, double q1, double q2);
// The prior of a vertex from its object's cost and size.
double priorofvertex(const mocvertex* v);
// The vertex's probability given its joined neighbours, 0.0001 .. 0.9999.
double contextualptrue(const mocvertex* v);

// ---- Needs-deletion and reject removal ----
void ambigres_needsdeletion(bool removeobject);
void ambigres_rejectremoval();
bool stemcouldbetwovoicestem(const mocvertex* stemv, int stem);
bool stemhasisolatedend(const mocvertex* stemv);
bool stemdirectionisupfrom(int headrow, const mocvertex* stemv, int stem);
bool halfbeamhassupport(int beam, const mocvertex* beamv, int stem, const mocvertex* stemv, int beamdir, int stemdir,
                        int depth);

// One head of a stem's head list.
struct stemhead {
  MusicObjectIndex head;
  mocvertex* vertex;
  int dirstem;
  int dirhead;
  int weight;
};
constexpr int ambigres_maxheadsofstem = 30;
// The heads joined to a stem by joints, sorted by row; when more are joined than the list holds,
// the strongest joints are kept. Returns the count.
int makelistofheadsjoinedtostem(const mocvertex* stemv, stemhead out[ambigres_maxheadsofstem]);

// ---- Overlap and conflict removal ----
void ambigres_overlapremoval(bool removeobject);
// One round: records every overlap and conflict, removes the surest losers and reruns the
// needs-deletion pass; returns how many records were made (0: nothing was left to settle).
int ambigres_overlapround(bool removeobject);
void ambigres_tidyup();
extern bool twovoicesplittingdone;

// ---- Two-voice splitting ----
void ambigres_fixtwovoiceclumps();

// ---- Stemless heads read as symbols ----
// Every semibreve or breve head that the fixed-size symbol recogniser read (types 51 and 50) and
// the resolution kept becomes a head of the notehead store (findhead_addstemlesshead, with the
// symbol's cost) and a vertex of the graph, unless a head of the store already has its left end
// inside the symbol's box. The chord builder finds heads only in the store: a kept
// symbol left as it is would be a note read and then lost.
void ambigres_stemlessheadsfromsymbols();

// ---- Erase-copy ----
void ambigres_copyeraseoflnh();
