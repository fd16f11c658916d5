// Helpers the engine's own writers share: the last step of preparing the manuscript model (the
// pitch of every note and the start time of every bar), the map of staves to output parts,
// questions about ties, slurs, hairpins and endings at a note, and the page layout in
// millimetres.
#pragma once

#include "mscrptio.h"

// Output slots of the first system the part map holds.
inline constexpr int exptutil_maxslots = 68;

// The semitones an accidental (maccid_) adds to its note: 1, -1, 2, -2, or 0.
int exptutil_accidentalchange(int accid);

// Pitch information for the whole score, then bar start times.
void exptutil_augmentscore(MScriptScore* score);
// Preparation without rationalisation: times and voices (triplets looked for when the score is
// pre-edited), attachment, pitch information and bar start times.
void exptutil_preparescore(MScriptScore* score);

// Every note's `alter` and every chord's `clefcode`, slot by slot through the systems: the clef
// carries over, keys and accidentals are forgotten at each system and (accidentals) barline; a
// tied note without an accidental keeps the alteration of the note its tie comes from.
void fillinpitchinfoforscore(MScriptScore* score);
// Every bar's `starttime` from the actual times of the bars before it.
void fillinbarstarttimes(MScriptScore* score);

struct exptutil_notepitch {
  int octave;  // 0 .. 9, octave 5 holds middle C
  int step;    // 0 .. 6 from C
  int alter;   // the note's `alter`
};
exptutil_notepitch exptutil_getnotepitch(const MScriptChord* chord, int note);

// A half-open range of part numbers.
struct exptutil_partrange {
  int first;
  int end;
};
// Over the staves of the first system: one part per stave not joined to the one below, one more
// for a stave whose voices are split.
int exptutil_nofpartsinscore(const MScriptScore* score);
// The part range of every output slot of the first system (at most 68; more breaks an engine
// check). The ranges must account for exactly the parts exptutil_nofpartsinscore counts.
void exptutil_makestavetopartmap(const MScriptScore* score);
// The first slot whose range holds the part; *shared when more than one does (a grand staff).
// A part no slot holds breaks an engine check.
int exptutil_firststaveofpart(const MScriptScore* score, int part, bool* shared);
exptutil_partrange exptutil_partsofstave(int slot);

// The attached tie whose right end (*ending) and whose left end (*starting) is the note; -1
// when none.
void exptutil_gettiesatnote(const MScriptScore* score, int page, int system, int stave, int bar, int symbol,
                            int note, int* ending, int* starting);
// The attached slurs (not ties) of the system whose left (right) end, followed across system
// breaks, is the chord; at most 10 indexes stored in out; returns their number.
int exptutil_getslurstartsatnote(const MScriptScore* score, int page, int system, int stave, int bar, int symbol,
                                 int out[10]);
int exptutil_getslurendsatnote(const MScriptScore* score, int page, int system, int stave, int bar, int symbol,
                               int out[10]);

bool exptutil_dynamicishpin(const MScriptDynamic* dynamic);
bool exptutil_hairpinisattached(const MScriptDynamic* dynamic);
bool exptutil_flowcontrolisending(const MScriptFlowControl* flowcontrol);
bool exptutil_endingisattached(const MScriptFlowControl* flowcontrol);
// Renumbers the bar's tuplet ids and tells whether some tuplet has chords with the stem up and
// chords with the stem down.
bool exputil_barcontainssplituplets(MScriptBar* bar);

// Millimetres per output unit of a page at the configured scan resolution.
double exptutil_mrounitinmm(const MScriptScore* score, int page);

struct exptutil_layoutinfo {
  double mainstavesize;
  double secondstavesize;  // 0 when the staves have one size
  double pagewidth;
  double pageheight;
  double leftmargin;
  double rightmargin;
  double topmargin;
  double bottommargin;
  double topclearance;
};
exptutil_layoutinfo exptutil_findlayoutinfo(const MScriptScore* score);

// The scan resolution, dots per inch.
int prefers_getexptscandpi();
