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
