// Attachment of the free objects of a manuscript score to chords before output: slur ends to a
// note of a chord (and slurs broken by a system break to their continuation), ties recognised
// among the slurs, lyric syllables, hairpins and dynamic marks (possibly moved to the
// neighbouring stave), codas, segnos, endings, floating symbols and stave texts to the nearest
// suitable chord. Runs after the time and voice analysis, whose times and voices decide which
// chords count; when the engine's output format is exactly "NIFF", every chord counts as timed.
//
// An attachment is a (bar, symbol) pair within the object's own stave (a slur end also names
// its stave and note); -1 means none.
#pragma once

#include "mscrptio.h"

// What a chord must be to take an object.
enum attach_kind : int {
  attach_kindlyric = 0,      // timed, not a rest, not grace
  attach_kindstavetext = 1,  // timed, not grace
  attach_kinddynamic = 2,    // timed, not a rest, not grace
  attach_kindflow = 3,       // timed
  attach_kindfloating = 4,   // timed
  attach_kindslurend = 5,    // timed, not a rest
  attach_kindhyphen = 7,     // not a rest, not grace (time not needed)
};

// Told of a slur whose attachment, partner or tie flag changed.
typedef void (*attach_changefunction)(int page, int system, int slur);

// Slurs, lyrics, dynamics, flow controls, floating symbols and stave texts, in this order.
void attach_all(MScriptScore* score);
// Attaches every slur of every system, then partners slurs across system breaks and sets the tie
// flags. A slur whose right end is not right of its left end is left unattached. changed may be
// null.
void attach_slurs(MScriptScore* score, attach_changefunction changed);
// The same for one system, partnered with the previous and the next system.
void attach_slursinonesys(MScriptScore* score, int page, int system, attach_changefunction changed);
void attach_lyrics(MScriptScore* score);
void attach_lyricsinstave(MScriptStave* stave);
void attach_dynamics(MScriptScore* score);
void attach_flowcontrols(MScriptScore* score);
void attach_floatingsymbols(MScriptScore* score);
void attach_stavetexts(MScriptScore* score);

// The chord of the stave that can take an object of the kind nearest column x (the first in
// stave order on ties); false and -1, -1 when none.
bool attach_findnearestchordtoxposn(const MScriptStave* stave, int x, int* bar, int* symbol, int kind);
// The same among the chords at or right of x.
bool attach_findnearestchordafterxposn(const MScriptStave* stave, int x, int* bar, int* symbol, int kind);
// The chord a syllable with its middle at x belongs to; false and -1, -1 when none is near
// enough for the length of its text.
bool attach_findnearestchordtosyllable(const MScriptStave* stave, int x, const char* text, int* bar, int* symbol);
// Both ends resolve to chords (through partners where needed), not the same symbol, and on a
// stave whose voices are split both end chords have the same stem direction.
bool attach_slurisattached(const MScriptScore* score, int page, int system, int slur);
