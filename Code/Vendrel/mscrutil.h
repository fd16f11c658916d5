// Operations over a manuscript score (mscrptio.h) that the engine's own output uses: walking
// from system to system and bar to bar along the stave links, questions about bars, clefs, keys,
// beams, tuplets and slurs, editing that keeps a bar sorted and its beam and tuplet numbering
// consistent, the Bezier form of a slur, tie tests, copying, appending the pages of a QVX file,
// and making a score regular for output (mscrutil_rationalisescore).
//
// Units: rows and columns in output units (16 per stave spacing); a stave row is 8p + 32 for
// note position p. An address outside the score, a bar without its closing barline where one is
// needed and a missing previous linked stave break an engine check. Allocation failures make the
// editing and copying operations return false.
#pragma once

#include "mscrptio.h"

// A system: (page, system); page -1 means none.
struct MScriptSystemIndex {
  int page;
  int system;
};

// A stave: (page, system, stave); page -1 means none.
struct MScriptStaveIndex {
  int page;
  int system;
  int stave;
};

// A bar: (page, system, stave, bar); page -1 means none.
struct MScriptBarIndex {
  int page;
  int system;
  int stave;
  int bar;
};

// A note of a chord: (page, system, stave, bar, symbol, note); page -1 means none.
struct MScriptSymbolIndex {
  int page;
  int system;
  int stave;
  int bar;
  int symbol;
  int note;
};

// A symbol within one system: (stave, bar, symbol).
struct MScriptStaveSymbol {
  int stave;
  int bar;
  int symbol;
};

// A slur: (page, system, slur); page -1 means none.
struct MScriptSlurIndex {
  int page;
  int system;
  int slur;
};

// The writers' clef codes.
enum mscrutil_clefcode : int {
  mclefcode_treble = 0,
  mclefcode_trebleup8 = 1,
  mclefcode_trebledown8 = 2,
  mclefcode_bass = 3,
  mclefcode_bassup8 = 4,
  mclefcode_bassdown8 = 5,
  mclefcode_alto = 6,       // C clef on the middle line
  mclefcode_cminus2 = 7,    // C clef with pitchposn -2
  mclefcode_cplus2 = 8,     // 2
  mclefcode_cplus4 = 9,     // 4
  mclefcode_cminus4 = 10,   // -4
};

// ---- Navigation ----

// The next system in page order (pages without systems passed over); page -1 after the last.
MScriptSystemIndex mscrutil_nextsystem(const MScriptScore* score, MScriptSystemIndex at);
// The previous one; page -1 before the first.
MScriptSystemIndex mscrutil_prevsystem(const MScriptScore* score, MScriptSystemIndex at);
// The last system of the last page.
bool mscrutil_systemislastone(const MScriptScore* score, int page, int system);
// The stave of the next system this stave's stavelink names; page -1 without a next system. A
// link outside the next system's staves breaks an engine check (rationalisation makes them
// good).
MScriptStaveIndex mscrutil_nextstave(const MScriptScore* score, int page, int system, int stave);
// The stave of the previous system whose stavelink is this stave; page -1 without a previous
// system. A previous system without such a stave breaks an engine check.
MScriptStaveIndex mscrutil_prevstave(const MScriptScore* score, int page, int system, int stave);
// The next bar of the stave, else bar 0 of the linked stave of the next system, else page -1.
MScriptBarIndex mscrutil_nextbar(const MScriptScore* score, MScriptBarIndex at);
// The previous bar, else the last bar of the stave of the previous system linked to this one,
// else page -1.
MScriptBarIndex mscrutil_prevbar(const MScriptScore* score, MScriptBarIndex at);
// The symbol at an address, every part of which is checked.
MScriptSymbol* mscrutil_symbolfromindex(const MScriptScore* score, MScriptSymbolIndex at);
// The (stave, bar, symbol) of every symbol with the tag in bar number `bar` on every stave of the
// system, in stave order; at most room are stored. Returns the number found.
int mscrutil_findsymbolsinsamebar(MScriptStaveSymbol* out, int room, const MScriptSystem* system, int bar,
                                  int tag);
// Index of the bar's first clef (key signature), with the record through out when not null; -1
// when none.
int mscrutil_firstclefinbar(const MScriptBar* bar, MScriptClef** out);
int mscrutil_firstksiginbar(const MScriptBar* bar, MScriptKeySig** out);

// ---- Questions about bars ----

// The closing barline of bar number `bar` has an actual time with numerator 0 on every stave.
bool mscrutil_bariszerotime(const MScriptSystem* system, int bar);
bool mscrutil_barhasinventedbarline(const MScriptBar* bar);
// Zero time on every stave and an invented closing barline on the first: writers skip it.
bool mscrutil_barisfictitious(const MScriptSystem* system, int bar);
// The bar count of the last "MultiBarRest" found in bar number `bar` over the staves; 0 when
// none.
int mscrutil_mmrestnofbars(const MScriptSystem* system, int bar);
// The last key signature of the linked stave of the previous system, in bars that are not
// fictitious (0 when it has none), equals key; false without a previous system.
bool mscrutil_keyisrepeat(const MScriptScore* score, int page, int system, int stave, int key);
// The linked stave of the previous system has a clef in a bar that is not fictitious and its
// last such clef has the code.
bool mscrutil_clefisrepeat(const MScriptScore* score, int page, int system, int stave, int code);
int mscrutil_cleftypefromshapeposn(const MScriptClef* clef);
// Sets the clef's shape, pitchposn and centre row from a clef code.
void mscrutil_clefshapeposnfromtype(MScriptClef* clef, int code);
// The centre row of a clef: the row of pitchposn for "Alto", else the middle line's (32).
int mscrutil_clefrposn(int shape, int pitchposn);

// ---- Beams, stems and tuplets ----

bool mscrutil_isabeamedchord(const MScriptSymbol* symbol);
int mscrutil_firstfreebeamid(const MScriptBar* bar);
int mscrutil_firstfreetupletID(const MScriptBar* bar);
// The indexes of the bar's chords with the beam id, in bar order (room enough for the bar's
// symbols); returns their number.
int mscrutil_findbeamedgroup(const MScriptBar* bar, int id, int* out);
// Rebuilds the beam fields of the group with the id after a change.
void mscrutil_sortoutbeamedgroup(MScriptBar* bar, int id);
// Renumbers tuplet ids 0, 1, 2 ... in order of first appearance (ids below 0 untouched, at most
// 100 ids); returns their number.
int mscrutil_sortouttupletIDs(MScriptBar* bar);
// Sets the stem end row of an unbeamed chord with a real stem from its heads.
void mscrutil_makestemofchordok(MScriptChord* chord);
// Beam sides.
inline constexpr int mscrutil_beamabove = 0;
inline constexpr int mscrutil_beambelow = 1;
// The row of a beam for the group: *side above or below, or -1 to have it decided (and set).
// The lowest int when the group has no chord with a real stem.
int mscrutil_newbeamposition(const MScriptBar* bar, int id, int* side);
// 1 whole, 2 half, 4 quarter ... 256; 0 breve; -1 none.
int mscrutil_typeofnoteofchord(const MScriptChord* chord);
// The written note type of the tuplet's chords (8 for a triplet of quavers); -1 when it is none.
int mscrutil_normaltypenoteoftuplet(const MScriptBar* bar, int id);
// The note position for an expression mark above the chord, at most -5.
int mscrutil_pitchposnforexpr(const MScriptChord* chord);

// ---- Editing (each keeps the bar sorted left to right) ----

bool mscrutil_extendbarforinsert(MScriptBar* bar);
bool mscrutil_extendlyriclineforinsert(MScriptLyricLine* line);
bool mscrutil_insertsymbol(MScriptBar* bar, const MScriptSymbol* symbol);
// An unbeamed chord (nofnodes 1, else an engine check breaks) with the first free beam id.
bool mscrutil_insertchord(MScriptBar* bar, const MScriptChord* chord);
bool mscrutil_insertclef(MScriptBar* bar, int shape, int row, int column, niffrat timeslice, int pitchposn);
bool mscrutil_insertkeysig(MScriptBar* bar, int key, int row, int column, niffrat timeslice);
// Removes symbol i, rebuilding its beam group when it was a beamed chord, and renumbers beams
// and tuplets; returns the number of tuplets.
int mscrutil_deletesymbol(MScriptBar* bar, int i);
// Moves a changed element to its ordered place; returns its new index.
int mscrutil_bartracksort(MScriptBar* bar, int i);
int mscrutil_lyriclinetracksort(MScriptLyricLine* line, int i);
bool mscrutil_putclefinstave(MScriptStave* stave, int shape, int pitchposn);
bool mscrutil_putkeyinstave(MScriptStave* stave, int key);
bool mscrutil_copykeysigorclef(MScriptScore* score, MScriptSymbolIndex at, bool allstaves, bool onwards);
bool mscrutil_splittwonotechord(MScriptScore* score, MScriptSymbolIndex at);
bool mscrutil_splitchordsinstave(MScriptScore* score, int page, int system, int stave);

// ---- Slurs and ties ----

// The four control points (row, column) of the cubic Bezier of a slur; the right end must lie
// right of the left.
void mscrutil_makebezierfromslurpoints(MScriptPoint out[4], int r0, int c0, int r1, int c1, int radius);
void mscrutil_makebezierforslur(MScriptPoint out[4], const MScriptSlurEtc* slur);
// The slur continuing this one in the previous system, else in the next, else page -1.
MScriptSlurIndex mscrutil_findslurpartner(const MScriptScore* score, int page, int system, int slur);
// The chord and note at the slur's left (right) end: its own attachment, else its partner's in
// the previous (next) system; page -1 when neither.
MScriptSymbolIndex mscrutil_findleftofslur(const MScriptScore* score, int page, int system, int slur);
MScriptSymbolIndex mscrutil_findrightofslur(const MScriptScore* score, int page, int system, int slur);
bool mscrutil_headsaretieable(const MScriptScore* score, MScriptSymbolIndex a, MScriptSymbolIndex b);
bool mscrutil_chordsaretieable(const MScriptScore* score, MScriptSymbolIndex a, MScriptSymbolIndex b);

// ---- Copying, appending ----

// Frees dst, then copies src whole into it; false (dst freed) when memory runs out.
bool mscrutil_copyscore(MScriptScore* dst, const MScriptScore* src);
// Reads a QVX file into a score of its own and moves its pages to the end of score; its tag
// when the read fails, "Xmsrdmem" when the page array cannot grow. *preedit gets the file's
// flag.
errortag mscrutil_appendtoscore(MScriptScore* score, const char* path, bool* preedit);
// Moves the pages of src (emptied) to the end of dst; "Xmsrdmem" when the page array cannot grow
// (nothing moved then).
errortag mscrutil_movepages(MScriptScore* dst, MScriptScore* src);
// In every system the outindex values of the slots whose stave is not invented never decrease.
bool mscrutil_printingstavesareordered(const MScriptScore* score);
// Notes by pitch position (qsort comparison).
int cmp_noteheadposns(const void* a, const void* b);

// ---- Rationalisation ----

// Makes the score regular for output, in this order: every system gets as many staves as the
// largest (added ones invented), chords spread over several staves are split, each bar number
// of a system carries one time signature on all staves, hyphens of lyric syllables are repaired
// (when preedit is set), stave links are filled in (a link outside the next system's staves
// counts as none), then the output order of staves and the grand-staff and split flags from the
// first system. Returns null or the first tag ("Xmsmakesq", "Xmsmultstv", "Xmsfixtsig",
// "Xbadstvjoin"); *added is set when a stave was added.
errortag mscrutil_rationalisescore(MScriptScore* score, bool* added);
// The output order of the staves of every system (outindex) from the first system without an
// invented stave.
void mscrutil_fillinoutindices(MScriptScore* score);
// The join and split flags of the first system carried along the stave links; "Xbadstvjoin"
// (every join cleared) for a join to no stave or to one not next along the links.
errortag mscrutil_copyjoinsplitinfofromstart(MScriptScore* score);
// The width of a syllable's text in output units.
int lyricstringwidth(const char* text);
