// The pieces the engine's MusicXML writers (1.0 and 1.1) share: the text layer that writes one
// element per line with tab indentation, the conversion of the engine's 8-bit text into escaped
// UTF-8, note type and step names, the chord-symbol parser and the beam counts of a bar.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "exptutil.h"
#include "mscrptio.h"
#include "mscrutil.h"

// ---- The text layer ----

// Where a document is written: the stream, the number of tab characters at the start of a line,
// and whether every write so far succeeded. Once a write fails nothing more is written and every
// call returns false.
struct mxmltext {
  std::FILE* file = nullptr;
  int indentationlevel = 0;
  bool ok = true;
};

// A line: the indentation, the text, a newline.
bool mxml_writeline(mxmltext* t, const char* text);
// A line, then one level deeper (an opening tag).
bool mxml_writelinedeeper(mxmltext* t, const char* text);
// One level higher, then a line (a closing tag).
bool mxml_higherwriteline(mxmltext* t, const char* text);
// "<name>value</name>" on one line.
bool mxml_writetextelement(mxmltext* t, const char* name, const char* value);
// "<name>value</name>" with an integer value.
bool mxml_writeintelement(mxmltext* t, const char* name, int value);
// A newline only.
bool mxml_writeemptyline(mxmltext* t);
// The separator comment of 51 equals signs, without indentation.
bool mxml_writeseparator(mxmltext* t);

// ---- Texts and names ----

// The engine's 8-bit text (ISO 8859-1 with the engine's own codes) as UTF-8 with the five XML
// escapes: bytes 32-126 copied (double quote, ampersand, apostrophe, less-than and greater-than
// escaped), 160-254 as two UTF-8 bytes, the sharp and flat signs (0x87, 0x88) as U+266F and
// U+266D, the apostrophe 0x91 as "&apos;", the ligatures 0x9E and 0x9F as "fi" and "fl"; every
// other byte dropped. Stops once 169 bytes or more are written.
std::string textISOtoUTF8(const char* text);

// The MusicXML name of a note type (0 breve, 1 whole, 2 half, 4 quarter ... 256); "quarter" for
// any other value.
const char* notetypetoxmlstring(int type);

// The letter of a step 0-6 ("CDEFGAB"); a step outside breaks an engine check.
char xmlnotefromnumberinscale(int step);

// ---- Chord symbols ----

// A chord symbol's text taken apart: root, the MusicXML kind, an optional bass and an optional
// degree. The engine's sharp and flat signs (0x87, 0x88) are read as "#" and "b".
struct mxmlharmony {
  char rootstep = 'C';
  int rootalter = 0;
  const char* kind = "major";
  bool hasbass = false;
  char bassstep = 'C';
  int bassalter = 0;
  const char* degreevalue = nullptr;  // null when the kind has no degree
  const char* degreealter = nullptr;
  const char* degreetype = nullptr;
};
mxmlharmony mxml_parseharmony(const char* text);

// ---- Beams ----

// The beams a chord writes: continuing, beginning and ending beams, forward and backward hooks.
struct mxmlbeamcounts {
  int continuing = 0, beginning = 0, ending = 0, forwardhooks = 0, backwardhooks = 0;
};

// The beam counts of every symbol of the bar, one record per symbol (zero for rests, unbeamed
// chords and symbols that are no chords).
void setupxmlbeaminfoforbar(const MScriptBar* bar, std::vector<mxmlbeamcounts>* counts);

// ---- The writer's state and the notes of a chord ----

inline constexpr int mxml_maxslurs = 6;      // slurs running at once, numbered 1-6
inline constexpr int mxml_maxhairpins = 6;   // hairpins running at once, wedge numbers 1-6
inline constexpr int mxml_maxverses = 100;   // lyric line numbers with a hyphen flag

struct mxmlslur {
  MScriptSymbolIndex left, right;  // the chords at its ends
  int number;
};

struct mxmlhairpin {
  int stave, record;  // the stave and the index of its dynamic record
  bool inuse;
};

// The state of one writer, reset at the start of every export (the hairpin slots also at the
// start of every part). The 1.0 and the 1.1 writer each keep their own.
struct mxmlstate {
  mxmltext text;
  int divisionforscore = 1;            // divisions per quarter note of the document
  std::vector<mxmlbeamcounts> beams;   // of the bar being written, one record per symbol
  std::vector<mxmlslur> slurs;         // running slurs
  mxmlhairpin hairpins[mxml_maxhairpins] = {};
  bool versehyphens[mxml_maxverses] = {};
  int lastmxmlvoiceoutput = -1;        // the last "voice" written; -1 before the first
  bool version11 = false;              // the MusicXML 1.1 writer's state
  exptutil_layoutinfo layout{};        // 1.1: the score's layout in millimetres
};

// Resets the state for a new export to the stream (keeping which writer it belongs to).
void mxml_resetstate(mxmlstate* state, std::FILE* file);
// Frees the hairpin slots (at the start of every part).
void mxml_resethairpins(mxmlstate* state);

// Where a symbol is written: its address, the staff index within its part (0 or 1), the part's
// number of staves (1 or 2) and whether the part is the first and the last part of its stave
// (a part that is not both is a split part).
struct mxmlat {
  MScriptScore* score;
  int page, system, stave, bar, symbol;
  int staffindex;
  int nofstaves;
  bool firstpart, lastpart;
};

// A rational time in divisions: numerator x divisions x 4 / denominator, truncated.
long mxml_divisions(const mxmlstate* state, niffrat t);

// The "<note>" elements of the chord at `at`, one per note: grace, pitch or rest, duration and
// ties, voice, type, dots, accidental, time modification, stem, staff, beams (first note; the
// bar's counts set up by setupxmlbeaminfoforbar into state->beams), notations and lyrics (first
// note of a chord that is no grace chord). The cursor of the stave walk grows by the chord's
// duration in divisions first. False when a write failed.
bool writechorddata(mxmlstate* state, const mxmlat& at, long* cursor);

// ---- Directions and chord symbols ----

// The placements of directions: above (rows above the middle line) and below.
enum mxmlplacement { mxml_above = 0, mxml_below = 1 };

// Whether the stave at `at` has directions to write before its symbol in the placement: codas
// and segnos, hairpins attached at both ends that start there, dynamic marks and words attached
// there. The stave walk makes its time correction before writing them.
bool therearexmldirectionsbefore(const mxmlat& at, int placement);
// "<direction placement=...>" with the codas and segnos, the hairpin starts and dynamic marks
// (in stave order) and the words, then the staff of a two-staff part.
bool writexmldirectionsbefore(mxmlstate* state, const mxmlat& at, int placement);
// Whether attached hairpins of the stave end at the symbol in the placement.
bool therearexmldirectionsafter(const mxmlat& at, int placement);
// "<direction placement=...>" with the wedge stops (no time correction comes before them).
bool writexmldirectionsafter(mxmlstate* state, const mxmlat& at, int placement);

// Whether chord symbols (stave texts of type 1) are attached at the symbol.
bool therearexmlharmonysat(const mxmlat& at);
// "<harmony>" with one group per chord symbol attached at the symbol.
bool writexmlharmonysat(mxmlstate* state, const mxmlat& at);

// ---- The MusicXML 1.0 document ----

struct filelocation;  // getfpath.h

// Writes the prepared score as a partwise MusicXML 1.0 document: the header, identification,
// part list and, per part, its measures with attributes, barlines, repeats, endings, multi-bar
// rests and each stave's walk kept in step with "<forward>" and "<backup>". Returns null,
// "Xopenxml" when the file cannot be opened or "Xwritexml" when a write failed (the file is
// closed in every case once opened).
errortag exptMXML_mscripttofile(MScriptScore* score, const filelocation* path);

// The divisions per quarter note of a score: from the least common multiple of the denominators
// of its chords' durations (16384 when it grows beyond that), halved twice while even.
int mxml_divisionsforscore(const MScriptScore* score);

// The same document as MusicXML 1.1, with the scan's layout: scaling and page layout defaults,
// measure widths, system and staff distances at the start of every system, and staff details
// for hidden and cue-size staves. The writer keeps a state of its own.
errortag exptMXML11_mscripttofile(MScriptScore* score, const filelocation* path);

// Millimetres as tenths of the normal stave height (a stave is 40 tenths); 0 when the layout
// has no stave height.
int xmltenthsfrommm(const exptutil_layoutinfo& layout, double mm);

bool prefers_getmxmlsystembreaks();
bool prefers_getmxmlpagebreaks();
