// The engine's manuscript model: the records of one recognised page (score, page, systems,
// staves, bars and their symbols, slurs, lyrics, stave texts, dynamics, flow controls and
// floating symbols), their enumerations with the words of the native file, the default fillers,
// the unit conversions and the small operations on chords, bars and symbols that several
// readers share.
//
// Positions:
// - image positions are (row, column) pixels of the page as the engine holds it (not deskewed);
//   boxes are (left, top, right, bottom);
// - output units are 16 to the page's stave spacing: a pixel length a becomes
//   2 * round(a * 8192 / s), s the page spacing in 1/1024 pixel, halves away from zero, so they
//   are always even;
// - stave positions are (row, column) relative to one stave: row 0 its top line, row 64 the
//   bottom line of a five-line stave, the column measured from the stave's left end;
// - note positions count half spaces downward from the middle line (-4 top line, +4 bottom
//   line of a five-line stave); note position p is stave row 8p + 32.
//
// Every array is a count and a pointer to a block of the engine heap owned by the record that
// holds it; mscrptio_tidyup frees them all. Booleans are one byte, 0 or 1.
//
// A few fields keep the names the engine gave them first, where the stand-alone output (its
// native file, utilities and writers) speaks of them otherwise: a chord's `duration` is its
// basic duration and `timesliceID` its time slice; a slur's `prevpartner` and `nextpartner` are
// its left and right partners; a dynamic's or flow control's `startbar`, `startsymbol`, `endbar`,
// `endsymbol` are its first and second attachment (bar and symbol); a floating symbol's `bar`
// and `symbol` its attachment.
#pragma once

#include <cstdio>

#include "geometry.h"
#include "vendrel_types.h"

// Output units per stave spacing, as the native file records it ("unitsperstavespacing").
inline constexpr int mscrptio_unitsperstavespacing = 16;

// ---- Enumerations (value = place in the word table) ----

enum mscrptio_shape : unsigned char {
  mshape_Breve = 0,
  mshape_SBreve,
  mshape_Minim,
  mshape_Solid,
  mshape_Grace,
  mshape_BreveRest,
  mshape_SBreveRest,
  mshape_MinimRest,
  mshape_CrotchetRest,
  mshape_QuaverRest,
  mshape_SQuaverRest,
  mshape_DSQuaverRest,
  mshape_HDSQuaverRest,
  mshape_MultiBarRest,
  mshape_InvisibleRest,
};

enum mscrptio_accid : unsigned char {
  maccid_None = 0,
  maccid_Sharp,
  maccid_Flat,
  maccid_Natural,
  maccid_DoubleSharp,
  maccid_DoubleFlat,
  maccid_NaturalSharp,
  maccid_NaturalFlat,
};

enum mscrptio_clef : unsigned char {
  mclef_Treble = 0,
  mclef_Bass,
  mclef_Alto,
  mclef_TrebleUp8,
  mclef_TrebleDown8,
  mclef_BassUp8,
  mclef_BassDown8,
};

enum mscrptio_barlinetype : unsigned char {
  mbarline_Single = 0,
  mbarline_Double,
  mbarline_Leftrepeat,
  mbarline_Rightrepeat,
  mbarline_Backtobackrepeat,
  mbarline_ThinThick,
};

enum mscrptio_dynamictype : int {
  mdyn_Hairpindim = 0,
  mdyn_Hairpincres,
  mdyn_pppp,
  mdyn_ppp,
  mdyn_pp,
  mdyn_p,
  mdyn_mp,
  mdyn_mf,
  mdyn_f,
  mdyn_ff,
  mdyn_fff,
  mdyn_ffff,
  mdyn_fp,
  mdyn_sf,
  mdyn_fz,
  mdyn_sfz,
  mdyn_sffz,
  mdyn_sfp,
  mdyn_sfpp,
};

enum mscrptio_flowcontroltype : int {
  mflow_Coda = 0,
  mflow_Segno,
  mflow_Ending1,
  mflow_Ending2,
  mflow_Ending3,
  mflow_Ending4,
};

enum mscrptio_floatingtype : int {
  mfloat_PedalEngage = 0,
  mfloat_PedalRelease,
  mfloat_PedalVariable,
  mfloat_OrnamentTrill,
  mfloat_OrnamentUpperMordent,
  mfloat_OrnamentLowerMordent,
  mfloat_OrnamentTurn,
  mfloat_OrnamentInvertedTurn,
};

enum mscrptio_charencoding : int {
  mcharenc_ASCII = 0,
  mcharenc_ISO88591,
  mcharenc_UTF8,
};

// Which word table a value belongs to.
enum class mscrptio_enumkind {
  shape,
  accidental,
  clef,
  barline,
  dynamic,
  flowcontrol,
  floatingsymbol,
  charencoding,
};

// The native-file word of a value ("Breve", "Sharp", "Dyn_f" ...); a value outside its table
// breaks an engine check.
const char* mscrptio_enumword(mscrptio_enumkind kind, int value);
// The value of a word; an unknown word breaks an engine check.
int mscrptio_wordtoenum(mscrptio_enumkind kind, const char* word);
// Number of values of the table.
int mscrptio_enumcount(mscrptio_enumkind kind);

// ---- Records ----

// A (row, column) pair: a stave, system or image position.
struct MScriptPoint {
  int r;
  int c;
};

// One head of a chord.
struct MScriptNote {
  int staveoffset;            // stave of the head minus the stave of the bar: 0 or +-1
  int p;                      // note position; 100 in an empty slot
  MusicObjectIndex head;      // (2, notehead index); (-1, -1) in an empty slot
  unsigned char accid;        // mscrptio_accid
  int accid_dc;               // head's left edge to the accidental's centre, output units
  int alter;                  // semitones (-2 .. 2) in force for the note, set before output
  MusicObjectIndex accidmoi;   // first accidental, type -1 when none
  MusicObjectIndex accidmoi2;  // second accidental, type -1 when none
  unsigned char shape;         // mscrptio_shape
  unsigned char normalside;    // the head lies on the normal side of the stem
};

inline constexpr int mscrptio_maxnotesinchord = 10;
inline constexpr int mscrptio_maxexpressions = 6;

struct MScriptBeamInfo {
  int id;        // beam group within the bar (0, 1, 2 ... once the bar is finished)
  int nofnodes;  // chords in the group; 1 for an unbeamed chord
  int nofleft;   // beams on the left of the stem; 0 on the group's first chord
  int nofright;  // beams on the right of the stem; 0 on the group's last chord
};

// A chord of notes, or a rest (symbol tag 0).
struct MScriptChord {
  niffrat time;             // start in the bar; impossible until the time analysis sets it
  niffrat duration;         // `basicduration`: before the tuplet factor; impossible until set
  niffrat tuplettransform;  // 1/1 outside tuplets
  int tupletID;             // tuplet group in the bar, -1 when none
  int nofmmrestbars;        // bars of a multi-bar rest
  unsigned char accent, staccato, marcato, staccatissimo, tenuto, pause, upbow, downbow, trill,
      mordent, invmordent;
  int naugdots;  // rhythm dots
  int nofnotes;  // 1 to 10 used
  MScriptNote notes[mscrptio_maxnotesinchord];  // used ones sorted by p ascending
  int nflags;
  MScriptBeamInfo beam;
  MScriptPoint flagposn;  // stave position of the stem's free end; the centre of a rest
  int headend;            // note position of the head farthest from flagposn
  unsigned char virtualstem;  // no real stem (rests, stemless notes)
  unsigned char stemup;
  unsigned char stemslash;
  int voiceID;      // -1 until the voice analysis sets it
  int timesliceID;  // `timeslice`: the chord's time column in its bar, -1 until set
  int clefcode;     // the writers' clef code in force at the chord, set before output
  int reserved;
  // Image ends of the stem; for a rest or a stemless chord the top and bottom rows of its box
  // (or of its heads) with its centre column.
  MScriptPoint stemtop;
  MScriptPoint stembottom;
  int stemindex;  // stem object, -1 when none
  int nofexpressions;
  MusicObjectIndex expressions[mscrptio_maxexpressions];
};

// Symbol tag 1.
struct MScriptClef {
  unsigned char shape;  // mscrptio_clef
  int imagerow, imagecol;
  MusicObjectIndex moi;
  MScriptPoint centre;  // stave position
  niffrat timeslice;    // impossible until set
  int pitchposn;        // note position the clef sits on
};

// Symbol tag 2.
struct MScriptKeySig {
  int key;  // sharps (positive) or flats (negative)
  int imagerow, imagecol;
  MusicObjectIndex moi;
  MScriptPoint centre;
  niffrat timeslice;
};

// Symbol tag 3.
struct MScriptTimeSig {
  unsigned char showasalpha;  // shown as a symbol (common or cut time)
  int top, bottom;
  int imagerow, imagecol;
  MusicObjectIndex moi;
  MScriptPoint centre;
  niffrat timeslice;
};

// Symbol tag 4.
struct MScriptBarline {
  unsigned char type;        // mscrptio_barlinetype
  MScriptPoint origcentre;   // image row of the stave's middle line there, image column
  int leftimagecol;          // columns on this stave with half the outer lines' width;
  int rightimagecol;         //   -999 for an invented barline
  int leftlinex, rightlinex; // output-unit columns of the first and last line from the stave's left end
  niffrat timeslice;         // actual time of the bar it closes; impossible until set
  unsigned char invented;    // not on the page
};

enum mscrptio_symboltag : unsigned char {
  msym_chord = 0,
  msym_clef = 1,
  msym_keysig = 2,
  msym_timesig = 3,
  msym_barline = 4,
};

// A symbol of a bar: a tag and the payload it selects.
struct MScriptSymbol {
  unsigned char tag;  // mscrptio_symboltag
  union {
    MScriptChord chord;
    MScriptClef clef;
    MScriptKeySig keysig;
    MScriptTimeSig timesig;
    MScriptBarline barline;
  };
};

struct MScriptBar {
  niffrat starttime;    // the bar's start from the start of the score, set before output
  niffrat bartime;      // nominal time; impossible until the time analysis sets it
  unsigned char barok;  // the chords fill the bar consistently
  int nofsymbols;
  int nofsymbolstheresroomfor;
  MScriptSymbol* symbols;  // a finished bar: left to right, the closing barline last
};

// What one end of a slur, or a dynamic, is attached to (filled by the stand-alone output).
struct MScriptAttachment {
  int stave;  // -1 when unattached
  int bar;
  int symbol;
  int note;
};

// A slur or tie of a system.
struct MScriptSlurEtc {
  MScriptPoint leftpt;   // system position of the left end
  MScriptPoint rightpt;  // system position of the right end
  int radius;            // output units, negative when bowing upward
  MScriptPoint leftimagept;
  MScriptPoint rightimagept;
  int imageradius;  // pixels, negative when bowing upward
  MScriptAttachment leftattach;
  MScriptAttachment rightattach;
  int prevpartner;  // `leftpartner`: slur of the previous system this one continues, -1
  int nextpartner;  // `rightpartner`: slur of the next system continuing this one, -1
  unsigned char istie;
};

inline constexpr int mscrptio_lyrictextsize = 32;      // 31 characters and a NUL
inline constexpr int mscrptio_stavetextsize = 104;     // 103 characters and a NUL

// A syllable.
struct MScriptLyricElement {
  unsigned char extender;  // followed by an extender line
  int c0, c1;              // stave columns of its ends
  geombox box;             // image box
  char text[mscrptio_lyrictextsize];  // ends in "-" when a hyphen follows
  int midc;                // stave column of its middle
  int attachbar, attachsymbol;  // the chord it belongs to in its stave; -1 (or 0) when none
};

struct MScriptLyricLine {
  int abot;    // stave row of the baseline at the line's middle
  int height;  // text size, output units
  int style;
  MScriptPoint leftimagept;   // image ends of the baseline
  MScriptPoint rightimagept;
  int nofelements;
  MScriptLyricElement* elements;
};

struct MScriptStaveText {
  int abot;    // stave row of the baseline at the left end
  int c0, c1;  // both the left end's column from the stave's left end, output units
  int height;  // output units
  MScriptPoint leftimagept;   // baseline row with the left column, image
  MScriptPoint rightimagept;  // baseline row with the right column, image
  int style;
  unsigned char type;  // 0 ordinary text, 1 chord symbol
  int attachbar, attachsymbol;  // the chord it is attached to in its stave; -1 (or 0) when none
  char text[mscrptio_stavetextsize];
};

struct MScriptDynamic {
  int type;   // mscrptio_dynamictype
  int r, c;   // stave position of the box centre
  int c0, c1; // stave columns of the left and right edges
  geombox box;  // image box
  // `attachbar`, `attachsymbol` (the chord at c, or at c0 for a hairpin) and `attachbar2`,
  // `attachsymbol2` (the chord at c1): -1 until attached.
  int startbar, startsymbol, endbar, endsymbol;
};

struct MScriptFlowControl {
  int type;  // mscrptio_flowcontroltype
  int r, c;
  int c0, c1;
  geombox box;
  int startbar, startsymbol, endbar, endsymbol;  // named as a dynamic's
};

struct MScriptFloatingSymbol {
  int type;  // mscrptio_floatingtype
  int r, c;
  geombox box;
  int bar, symbol;  // `attachbar`, `attachsymbol`: -1 until attached
};

struct MScriptStave {
  unsigned char voicessplit;
  unsigned char joinedtobelow;  // a brace joins it to the next stave of the system
  int stavelink;                // -1
  int outindex;  // of stave i of a system: the stave of that system output as part slot i
  unsigned char muteup, mutedown;  // MIDI playback: the stave's up- or down-stem voice muted
  unsigned char invented;
  int top;    // output-unit row of the top line at its left end (deskewed page position)
  int left;   // the system's left
  int width;  // the system's width
  int size;   // four of its own spacings, output units
  int nofbars;
  int nofbarstheresroomfor;
  MScriptBar* bars;
  int noflyriclines;
  MScriptLyricLine* lyriclines;
  int noftexts;
  MScriptStaveText* texts;
  int nofdynamics;
  MScriptDynamic* dynamics;
  int nofflowcontrols;
  MScriptFlowControl* flowcontrols;
  int noffloatingsymbols;
  MScriptFloatingSymbol* floatingsymbols;
};

struct MScriptSystem {
  int top;     // output-unit row of the first stave's top line at the left end (deskewed)
  int left;    // output-unit column of the left end
  int width;   // left end to right end of the first stave's top line
  int height;  // top to the last stave's bottom line at the left end
  int nofstaves;
  MScriptStave* staves;
  int nofslurstheresroomfor;
  int nofslurs;
  MScriptSlurEtc* slurs;
};

struct MScriptPage {
  int width, height;          // output units, the image deskewed
  int origwidth, origheight;  // pixels
  int skewangle;
  int rowoffset, coloffset;   // of the deskew transform
  int spacing;                // dominant stave spacing, 1/1024 pixel
  int nofsystems;
  MScriptSystem* systems;
  // NUL-terminated path of the page image, the whole of it, in the engine heap (key
  // "imagefpath$").
  char* imagefpath;
};

inline constexpr int mscrptio_titlesize = 256;  // 255 characters and a NUL

struct MScriptScore {
  int nofpages;  // the engine's model holds at most one, the page being read
  MScriptPage* pages;
  char title[mscrptio_titlesize];
  unsigned char preedit;
  int miditempo;
  int midivelocity;
  unsigned char midirepeats;
  unsigned char midilyrics;
};

// ---- Default fillers ----

void mscrptio_filldefaultscore(MScriptScore* score);
void mscrptio_filldefaultsystem(MScriptSystem* system);
void mscrptio_filldefaultstave(MScriptStave* stave);
void mscrptio_filldefaultbar(MScriptBar* bar);
void mscrptio_filldefaultlyricline(MScriptLyricLine* line);
void mscrptio_filldefaultstavetext(MScriptStaveText* text);
void mscrptio_filldefaultsluretc(MScriptSlurEtc* slur);
void mscrptio_filldefaultdynamic(MScriptDynamic* dynamic);
void mscrptio_filldefaultflowcontrol(MScriptFlowControl* flow);
void mscrptio_filldefaultfloatingsymbol(MScriptFloatingSymbol* symbol);
void mscrptio_filldefaultchord(MScriptChord* chord);
// The chord the bar and chord interpretation starts from: no notes, every note slot empty
// (p 100, head (-1, -1)), no stem.
void mscrptio_fillemptychord(MScriptChord* chord);

// ---- Units ----

// 2 * round(a * 8192 / spacing), halves away from zero: a pixel length in output units for a
// page spacing in 1/1024 pixel. |a| above 131070 or a spacing below 1 breaks an engine check.
int mscrptio_pixelstounits(int a, int spacing);
// n * 16 / spacing rounded, halves away from zero: a length in 1/1024 pixel (a text height) in
// output units.
int mscrptio_fxdpttounits(int n, int spacing);

// Stave row of note position p: 8p + 32.
int mscrptio_noteposntostaver(int p);
// Note position of stave row r: (r - 32) / 8, halves away from zero.
int mscrptio_stavertonoteposn(int r);

// ---- Chords, bars and symbols ----

// The first note's shape is a rest from "BreveRest" to "MultiBarRest".
bool mscrptio_chordisarest(const MScriptChord* chord);
// Every used note is "Grace".
bool mscrptio_chordisgrace(const MScriptChord* chord);
// The largest used note position for a stem up, the smallest for a stem down.
int mscrptio_headendofchord(const MScriptChord* chord);
// Sorts the used notes by p ascending.
void mscrptio_sortnheadsinchord(MScriptChord* chord);
// The duration the chord's shape, flags, beams and dots give, unreduced.
niffrat mscrptio_shapetobasicduration(const MScriptChord* chord);
// duration x tuplettransform.
niffrat mscrptio_chordduration(const MScriptChord* chord);
// The timeslice of the bar's closing barline (the last symbol must be a barline).
niffrat mscrptio_actualbartime(const MScriptBar* bar);
// The bar's closing barline is "Single" and not invented (the last symbol must be a barline).
bool mscrptio_barlinenormal(const MScriptBar* bar);
// The column a chord is ordered by: flagposn's column, moved 10 units to the heads' side
// unless the stem is virtual.
int mscrptio_xposnofchordforcmp(const MScriptChord* chord);
// The column a symbol is ordered by: chords as above, clefs, keys and times their centre,
// barlines leftlinex.
int mscrptio_xposnofsymbol(const MScriptSymbol* symbol);
// Barlines after everything else, the rest by mscrptio_xposnofsymbol (qsort comparison).
int mscrptio_cmp_symbolsleftright(const void* a, const void* b);
void mscrptio_sortbarleftright(MScriptBar* bar);
// Syllables by (c0 + c1) / 2 when followed by an extender, by midc otherwise (qsort comparison).
int mscrptio_cmp_lyricelementsleftright(const void* a, const void* b);
void mscrptio_sortlyriclineleftright(MScriptLyricLine* line);
// Renumbers the beam ids of the chords of a bar sorted left to right 0, 1, 2 ... in order of
// first appearance (at most 100 ids); returns the number of distinct ids listed.
int mscrptio_sortoutbeamidsinbar(MScriptBar* bar);
// Sorts every bar of the score left to right and renumbers its beam ids.
void mscriptiosortbars(MScriptScore* score);

// ---- Tidy-up ----

// When the score has a page array: frees it with every array below it and zeroes the score. A
// score without a page array is left as it is.
void mscrptio_tidyup(MScriptScore* score);
// Frees one stave's arrays (bars and their symbols, lyric lines and their syllables, texts,
// dynamics, flow controls, floating symbols) and zeroes their counts.
void mscrptio_emptystave(MScriptStave* stave);
// Frees a system and closes the gap in its page; a page left without systems is freed and
// removed from the score. The only system of a score of one page is never deleted. Returns
// whether the system was deleted; an address outside the score breaks an engine check.
bool mscrptio_deletesystem(MScriptScore* score, int page, int system);

// ---- The QVX file ----
//
// The model as text: the magic line "MalvoricMusicOCROutputFile", a "fileheader" block
// (version 3100, character encoding "ISO88591") and the "score" block, each block its name,
// "{", its keys and values and "}", each array its name, "{", "nof" and its count and then its
// elements. Readers skip the keys they do not know.

struct filelocation;  // getfpath.h

// The stream of the file being written or read; open only during one call (neither call is
// re-entrant).
extern std::FILE* mscript_iofp;

// Writes the score, exactly as held, to the file at path. Returns null, "Xmsopenw" when the
// file cannot be opened, or "Xmswrite" when a write or the closing fails. A record value with no
// word in its table breaks an engine check.
errortag mscrptio_outputscore(const MScriptScore* score, const filelocation* path);

// Reads the QVX file at the POSIX path into score, which must hold no pages. On success every
// bar is sorted left to right with its beam ids renumbered; a bar's time is unknown. On failure
// the score is emptied (its defaults) and the tag returned:
//   "Xmsopenr"   the file cannot be opened;
//   "Xmsread"    a stream error, or a failed close after reading;
//   "Xmstoken"   the file ends where a token or the rest of a string was due;
//   "Xmsident"   the first line is not the magic word alone;
//   "Xmssyntax"  a missing "fileheader", "score", "{" or "nof"; an array count of 0 or less, or
//                more than the rest of the file can hold (or more than 10 notes); a word in no
//                list, a malformed boolean, rational or point; a key beyond +-7, more than 3
//                dots, flags or beams outside 0 .. 8, a note or clef position beyond +-99, a
//                negative rational denominator or time, a tuplet transform that is not a
//                positive fraction, a duration (basic duration, dots, multi-bar count, tuplet)
//                beyond the rationals' 32767, a page spacing or stave size of 0 or less;
//   "Xmsversion" the file's version is above 3100;
//   "Xmsrdmem"   no memory for an array or a bar's symbols;
//   "Xmsarrsyn"  an array element with the wrong name, or no "}" after the last one;
//   "Xmsimagept" a negative coordinate in an image point;
//   "Xmsstavept" a negative column in a stave point;
//   "Xmsnodq"    a string value that does not start with a double quote.
// Strings longer than their fields are cut (title 255 characters, syllable 31, stave text 103;
// the image path is kept whole).
errortag mscrptio_inputscore(MScriptScore* score, const char* path);
// The version of the file header read last (0 before any read).
int mscrptio_lastfileversion();

// Word tables of the file: word to value (-1 for a word in no list) and value to word (a value
// outside its table breaks an engine check).
int clefshapefromtext(const char* word);
const char* textualclefshape(int value);
int noteshapefromtext(const char* word);
const char* textualnoteshape(int value);
int accidfromtext(const char* word);
const char* textualaccid(int value);
int barlinetypefromtext(const char* word);
const char* textualbarlinetype(int value);
int dynamictypefromtext(const char* word);
const char* textualdynamictype(int value);
int flowcontroltypefromtext(const char* word);
const char* textualflowcontroltype(int value);
int floatingsymboltypefromtext(const char* word);
const char* textualfloatingsymboltype(int value);
int charencodingfromtext(const char* word);
const char* textualcharencoding(int value);
// "True" 1, "False" 0, anything else -1.
int booleanfromtext(const char* word);
const char* textualboolean(bool value);
