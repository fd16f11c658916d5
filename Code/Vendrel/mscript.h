// The engine's one manuscript model, thescore: building it for the page being read, and the
// accessors through which page reading and score assembly read it.
//
// mscript_makeemptyscore and mscript_addpage run once per page, in that order, before any other
// builder; every builder works on the score's last page and converts the image positions it is
// given into the model's units (mscrptio.h) with the stave finder's staves, which must still be
// there. Builders address a system by its number on the page and a stave either by (system,
// stave in system) or by the stave finder's page-wide stave number. The model lives in the
// engine heap until mscript_tidyup.
//
// Page, system, stave, bar and item indices of the accessors are zero-based. An index out of
// range breaks an engine check, except that mscript_nofsystems of a page the model does not
// hold is 0.
#pragma once

#include "mscrptio.h"

// The engine's manuscript model.
extern MScriptScore thescore;

// ---- Building ----

// Fills thescore with the score defaults, copies at most 255 characters of the title (null
// counts as empty), allocates one zeroed page slot and sets nofpages 0 and preedit 1. A page
// array left over breaks an engine check. Returns the allocator's result.
bool mscript_makeemptyscore(const char* title);
// Adds the page being read as page 0 from the engine's page image, skew, scale and staves: its
// systems and staves with their positions and the brace flags settled. The whole image path is
// kept (null counts as empty). A score that already holds a page breaks an engine check.
void mscript_addpage(const char* imagepath);
// Appends a default bar to the stave.
void mscript_addemptybar(int system, int stave);
// Append a clef, key signature or time signature to the stave's last bar. The caller fills the
// shape or values, the image centre and the object index; centre and timeslice are set here.
void mscript_addclef(int system, int stave, const MScriptClef* clef);
void mscript_addkeysig(int system, int stave, const MScriptKeySig* keysig);
void mscript_addtimesig(int system, int stave, const MScriptTimeSig* timesig);
// Appends a barline to the stave's last bar: type, image column (origcentre.c) and invented from
// the caller's record; the row of the stave's middle line at that column; the two image columns
// given; leftlinex and rightlinex from pixels relative to the stave's left end into output
// units; timeslice impossible.
void mscript_addbarlineset(int system, int stave, const MScriptBarline* barline, int leftimagecol,
                           int rightimagecol);
// Appends the chords, in order, to the stave's last bar: the notes sorted, flagposn and headend
// set, accidental distances into output units.
void mscript_addbarchords(int system, int stave, const MScriptChord* chords, int count);
// Finishes the stave's last bar: drops a key signature that follows a single barline in a bar
// of notes without a clef, sorts the bar, renumbers its beams and settles the beam counts at the
// groups' ends. Returns the number of beam groups.
int mscript_barcomplete(int system, int stave);
// Adds a slur between two image points to the system of the page-wide stave; one whose right
// end is not more than half a stave spacing right of its left end is not added. The radius is
// in pixels, negative when the arc bows upward.
void mscript_addslur(int stave, int row0, int col0, int row1, int col1, int radius);
// Appends a lyric line whose baseline runs from (row0, col0) to (row1, col1); height in 1/1024
// pixel. Returns the stave's number of lyric lines.
int mscript_addemptylyricline(int stave, int row0, int col0, int row1, int col1, int height, int style);
// Appends a syllable to lyric line `line` of the stave: at most 31 characters of the text, and a
// "-" when the hyphen flag is set and there is room for it.
void mscript_addlyricelement(int stave, int line, bool extender, int col0, int col1, const char* text,
                             bool hyphen, int midcol, const geombox* box);
// Appends a stave text with its baseline from (row0, col0) to (row1, col1): at most 100
// characters of the text; height in 1/1024 pixel.
void mscript_addstavetext(int stave, int row0, int col0, int row1, int col1, int height, int style,
                          int type, const char* text);
// Append a dynamic, flow control or floating symbol found in the image box.
void mscript_adddynamic(int stave, int type, int left, int top, int right, int bottom);
void mscript_addflowcontrol(int stave, int type, int left, int top, int right, int bottom);
void mscript_addfloatingsymbol(int stave, int type, int left, int top, int right, int bottom);

// Stave position (row, column) of an image point on the page-wide stave.
MScriptPoint mscript_staveposition(int stave, int row, int col);
// Stave column of an image column: its distance from the stave's left end, at least 0, in
// output units.
int mscript_stavecolumn(int stave, int col);

// ---- Reading ----

MScriptScore* mscript_getscore();
int mscript_nofpages();
MScriptPage* mscript_getpage(int page);
int mscript_nofsystems(int page);
MScriptSystem* mscript_getsystem(int page, int system);
int mscript_nofstavesinsystem(int page, int system);
MScriptStave* mscript_getsstave(int page, int system, int stave);
int mscript_nofslursinsystem(int page, int system);
MScriptSlurEtc mscript_getslur(int page, int system, int n);
int mscript_nofbarsinstave(int page, int system, int stave);
MScriptBar* mscript_getbar(int page, int system, int stave, int bar);

inline constexpr int mscript_maxchordsread = 100;
inline constexpr int mscript_maxclefsread = 20;

// The bar's chords, clefs or key signatures in bar order, copied into an array of the engine
// that the next call of the same accessor overwrites; at most 100 chords, 20 clefs or keys.
MScriptChord* mscript_getchordsinbar(int page, int system, int stave, int bar, int* count);
MScriptClef* mscript_getclefsinbar(int page, int system, int stave, int bar, int* count);
MScriptKeySig* mscript_getkeysigsinbar(int page, int system, int stave, int bar, int* count);
// The bar's first time signature, or an all-zero record with found false.
MScriptTimeSig mscript_gettimesiginbar(int page, int system, int stave, int bar, bool* found);
// The barline closing the bar when it was on the page, or an all-zero record with found false.
MScriptBarline mscript_getbarlineatendofbar(int page, int system, int stave, int bar, bool* found);

int mscript_noflyriclines(int page, int system, int stave);
MScriptLyricLine mscript_getlyricline(int page, int system, int stave, int line);
int mscript_noflyricelements(int page, int system, int stave, int line);
MScriptLyricElement mscript_getlyricelement(int page, int system, int stave, int line, int n);
int mscript_nofstavetexts(int page, int system, int stave);
MScriptStaveText mscript_getstavetext(int page, int system, int stave, int n);
int mscript_nofdynamicsinstave(int page, int system, int stave);
MScriptDynamic mscript_getdynamic(int page, int system, int stave, int n);
int mscript_nofflowcontrolsinstave(int page, int system, int stave);
MScriptFlowControl mscript_getflowcontrol(int page, int system, int stave, int n);
int mscript_noffloatingsymbolsinstave(int page, int system, int stave);
MScriptFloatingSymbol mscript_getfloatingsymbol(int page, int system, int stave, int n);

// ---- Engine objects ----

// The comparable recognition cost of an engine object: key signatures, accidentals, flags,
// time signatures, clefs, expressions and rests among the fixed-size symbols, stems (1),
// noteheads (2), beams (3) and slurs (5); 0 for anything else.
int mscript_getcostfrommoi(int type, int index);
// The image box of an engine object: the fixed-size symbols above, and a notehead's columns with
// its pitch row plus and minus half its stave's spacing; 0x80000000 in all four otherwise.
geombox mscript_getbboxfrommoi(int type, int index);
// The box of one accidental or the union of two, when the first object is an accidental;
// 0x80000000 in all four otherwise. A count below 1, or above 2 for accidentals, breaks an
// engine check.
geombox mscript_getbboxfrommultiplemois(const MusicObjectIndex* objects, int count);
// The mean cost of one or two accidentals (truncated), when the first is one; 0 otherwise. The
// same counts break an engine check.
int mscript_getcostfrommultiplemois(const MusicObjectIndex* objects, int count);

// ---- Tidy-up ----

// Frees every array of thescore and empties it.
void mscript_tidyup();
