// Type calculus of the fixed-size symbol codes (fsstype) and the position queries over symbols
// that the joint tests share.
#pragma once

#include "stavequery.h"

bool mocgcalc_typeisarest(int type);         // 40-46, 700-706, 710-716, 720-726
bool mocgcalc_typeisdownflag(int type);      // 61-64
bool mocgcalc_typeisupflag(int type);        // 71-74
bool mocgcalc_typeisflag(int type);          // down or up flag
bool mocgcalc_typeisclef(int type);          // 80-82
bool mocgcalc_typeisaccidental(int type);    // 90-96
bool mocgcalc_typeisexpression(int type);    // 100-110, 120-122
bool mocgcalc_typeisrepeatdot(int type);     // 140
bool mocgcalc_typeistimesig(int type);       // 490, 491, 1001-1999
bool mocgcalc_typeissharpkeysig(int type);   // 500-507
bool mocgcalc_typeisflatkeysig(int type);    // 510-517
bool mocgcalc_typeiskeysig(int type);        // sharp or flat key signature

// Number of tails of a flag type (61/71 -> 1 ... 64/74 -> 4); any other type breaks an engine
// check.
int mocgcalc_nflagsinsymbol(int type);

// True when head i is of a class that carries a stem (solid, open, grace).
bool mocgcalc_headisofstemmedtype(int head);

// (stave, pitch position, remainder) of a stored accidental, or of a key signature through its
// focus row, at the symbol's middle column; (-1, 10, 0) when there is no stave.
findstav_pitchplace mocgcalc_noteposnofkeysigaccid(int symbol);
// (stave, clef position, 0) of a stored clef: G clef 2, F clef -2, a C clef on the line nearest
// its centre. Any other type breaks an engine check.
findstav_pitchplace mocgcalc_noteposnofclef(int symbol);

// ---- Queries over the hypothesis graph (joint edges only, never overlaps) ----

#include "geometry.h"
#include "vendrel_types.h"

// Neighbour tests for mocgraph_closestacceptablenbr (only the type is looked at).
bool nbrisrestorhead(int type, int index, int direction);  // a notehead or a rest 40-47
bool nbrisflag(int type, int index, int direction);

// The lowest-weight stem joined at the head's right side (direction 6 at the head) when rightside
// is set, else at its left side (direction 4); -1 when none.
int mocgcalc_stemofhead(int head, bool rightside);
// Capacities of the neighbour lists below.
constexpr int mocgcalc_maxheadsofstem = 10;
constexpr int mocgcalc_maxbeamsofstem = 10;
constexpr int mocgcalc_maxstemsofbeam = 40;
// Heads (any direction), beams of a stem, stems of a beam; returns how many were written.
int mocgcalc_headsofstem(int stem, int out[mocgcalc_maxheadsofstem]);
int mocgcalc_beamsofstem(int stem, int out[mocgcalc_maxbeamsofstem]);
int mocgcalc_stemsofbeam(int beam, int out[mocgcalc_maxstemsofbeam]);
// Flags on a stem, 0 to 4, counted on the side of its lowest-weight flag.
int mocgcalc_nofflagsonstem(int stem);
// The lowest-weight head or rest joined to a rhythm dot; (-1, -1) when none.
MusicObjectIndex mocgcalc_audgowner(int type, int index);
// (row, column) as (p1, p2) of an object's centre.
geompoint mocgcalc_positionofobject(int type, int index);
