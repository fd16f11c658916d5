// The shared records of page reading: everything recognised on a page while it is read, and the
// found staves. Page reading fills these records, score assembly edits them and turns them into
// stave channels, and the page store keeps the staves with each page. This is the only definition
// of these records; one include gives them all together with the page record (`readscanattr`,
// `StaveData`, `openScan`, `readScan`).
//
// Score assembly's names for fields
// ---------------------------------
// Score assembly calls several fields of these records by other names. The names below are the
// ones used in the code; where the assembly code is written from its own description, it must use
// the field named here. Each record's comment lists the correspondences in plain words.
//
// The page record (`readscanattr`, records/PageRecord.h) as score assembly names it:
//   - assembly's object boxes `objectBoxes` are `objectRects` (same order: left x, right x, top y,
//     bottom y), its `nObjectBoxes` is `nObjectRects`;
//   - assembly's per-box tags `objectTags` (described there as 32-bit integers) are the per-box
//     values `objectValues`, which are single-precision floats; a tag is stored there as a float
//     (exact for whole numbers up to 2^24) and read back by converting the float to an integer;
//   - assembly's `greyImageArea` is `greyArea`; its `imageWidth` and `imageHeight` are the width
//     and height of `imageInfo`; its `imageName` is `spriteName` (13 bytes with the terminator,
//     not 16); its `resolution` is `scannedDpi`;
//   - assembly's `channelCount` (1 + the number of stave positions) is kept as `scoreStaves`,
//     which holds that count itself: channelCount = scoreStaves;
//   - assembly's `pageOriginX` and `pageOriginY` are `pageOffsetX` and `pageOffsetY`.
#pragma once
#include <cstddef>
#include <cstdint>

#include "records/PageRecord.h"

// ---------------------------------------------------------------------------------------------
// The found stave.
//
// Packed and little-endian, 38 bytes, fields in exactly this order. The recognition engine reads
// the first fields of this record through its own copy of the layout, so the layout is pinned by
// the static_asserts below and must never change silently.
//
// Three orders of the same fields exist and must not be mixed up:
//   - this record: left, right, top, bottom, lines, thickness, slope, system, inSystem, centreX,
//     centreTop, rightTop, kind, gap, innerRight, innerLeft;
//   - `StaveData`, the form kept with a page (records/PageRecord.h): left, top, right, bottom,
//     slope, system, lines, thickness, centreX, centreTop, rightTop, kind, gap, innerRight,
//     innerLeft (no inSystem);
//   - the page data file: left, right, top, bottom, slope, system, lines, thickness, centreX,
//     centreTop, rightTop, kind, then gap, the line table and innerRight, innerLeft.
// Copying always goes field by field by name (StaveToStaveData, StaveDataToStave below).
//
// Score assembly's names: its `indexInSystem` is `inSystem`; its `topLeftY` is `centreTop` and its
// `topRightY` is `rightTop` (assembly uses the pair, together with `top`, only to take the highest
// and lowest y the top line reaches, so the three top-line heights of this record are meant:
// left end `top`, middle `centreTop`, right end `rightTop`).
// ---------------------------------------------------------------------------------------------
#pragma pack(push, 1)
struct stave {
  int16_t left;       // x of the left end of the stave lines
  int16_t right;      // x of the right end of the stave lines
  int16_t top;        // y of the top line at the left end
  int16_t bottom;     // y of the bottom line at the left end
  int16_t lines;      // number of lines, 1 to 6
  int16_t thickness;  // line thickness in pixels
  // Slope of the top line in 1/4096 pixel per pixel, written by stave fitting; 0 as found.
  int16_t slope;
  int16_t system;     // system number, 0, 1, 2 ... down the page
  // Number of the stave within its system. The stave finder counts from 0; the instrument pass
  // writes it anew (from 1) and from then on the reading passes use inSystem - 1.
  int16_t inSystem;
  int16_t centreX;    // x of the middle point of the top-line curve
  int16_t centreTop;  // y of the top line at centreX
  int16_t rightTop;   // y of the top line at the right end
  uint16_t kind;      // 0 normal (5 lines), 1 tablature (4 or 6 lines), 2 one to three lines
  double gap;         // line spacing given to a one-line stave; 0 when none
  int16_t innerRight; // stave joined from two halves side by side: right end of the left half, else -1
  int16_t innerLeft;  // for such a stave: left end of the right half, else -1
};
#pragma pack(pop)

static_assert(sizeof(stave) == 38, "the stave record is 38 packed bytes");
static_assert(offsetof(stave, left) == 0);
static_assert(offsetof(stave, right) == 2);
static_assert(offsetof(stave, top) == 4);
static_assert(offsetof(stave, bottom) == 6);
static_assert(offsetof(stave, lines) == 8);
static_assert(offsetof(stave, thickness) == 10);
static_assert(offsetof(stave, slope) == 12);
static_assert(offsetof(stave, system) == 14);
static_assert(offsetof(stave, inSystem) == 16);
static_assert(offsetof(stave, centreX) == 18);
static_assert(offsetof(stave, centreTop) == 20);
static_assert(offsetof(stave, rightTop) == 22);
static_assert(offsetof(stave, kind) == 24);
static_assert(offsetof(stave, gap) == 26);
static_assert(offsetof(stave, innerRight) == 34);
static_assert(offsetof(stave, innerLeft) == 36);

// Stave kinds.
enum : uint16_t { kStaveNormal = 0, kStaveTablature = 1, kStaveFewLines = 2 };

// At most 12 staves are kept on a page (the score has 12 stave channels); arrays handed to the
// stave finder have room for one more.
constexpr int kMaxPageStaves = 12;

// Copies a found stave into the stored form. inSystem has no place there and is dropped.
inline void StaveToStaveData(const stave& s, StaveData& d) {
  d.left = s.left;
  d.top = s.top;
  d.right = s.right;
  d.bottom = s.bottom;
  d.slope = s.slope;
  d.system = s.system;
  d.lines = s.lines;
  d.thickness = s.thickness;
  d.centreX = s.centreX;
  d.centreTop = s.centreTop;
  d.rightTop = s.rightTop;
  d.kind = s.kind;
  d.gap = s.gap;
  d.innerRight = s.innerRight;
  d.innerLeft = s.innerLeft;
}

// Copies a stored stave into a found stave; the target keeps its own inSystem.
inline void StaveDataToStave(const StaveData& d, stave& s) {
  s.left = d.left;
  s.right = d.right;
  s.top = d.top;
  s.bottom = d.bottom;
  s.lines = d.lines;
  s.thickness = d.thickness;
  s.slope = d.slope;
  s.system = d.system;
  s.centreX = d.centreX;
  s.centreTop = d.centreTop;
  s.rightTop = d.rightTop;
  s.kind = d.kind;
  s.gap = d.gap;
  s.innerRight = d.innerRight;
  s.innerLeft = d.innerLeft;
}

// ---------------------------------------------------------------------------------------------
// A mark attached to a note or a symbol (accidental, dot, link to a slur, tie, hairpin or text).
// Packed, 20 bytes.
//
// Score assembly's names: its `doubt` is `dodgy`; its `shapeBonus` is `source` (for marks of the
// mark finder the matched template's flag byte masked with 0x0E; 100 for engine marks).
// ---------------------------------------------------------------------------------------------
#pragma pack(push, 1)
struct appenditure {
  int16_t left;          // box of the mark, page pixels
  int16_t right;
  int16_t top;
  int16_t bottom;
  int16_t type;          // mark type code (128 natural, 129 sharp, 130 flat, ...)
  int16_t dodgy;         // doubt level of the mark
  int16_t staveInGroup;  // copied from the note
  int32_t link;          // index of the linked slur or tie, hairpin or text for link types; else 0
  int16_t source;        // 100 for engine marks; template flag byte & 0x0E for the mark finder's
};
#pragma pack(pop)
static_assert(sizeof(appenditure) == 20);
static_assert(offsetof(appenditure, type) == 8 && offsetof(appenditure, dodgy) == 10 &&
              offsetof(appenditure, staveInGroup) == 12 && offsetof(appenditure, link) == 14 &&
              offsetof(appenditure, source) == 18);

constexpr int kMaxAppenditures = 10;

// Mark type codes written by page reading (the engine's accidentals), in the order of a note's
// accidental codes 1 to 7.
enum : int16_t {
  kMarkNatural = 128,
  kMarkSharp = 129,
  kMarkFlat = 130,
  kMarkDoubleSharp = 131,
  kMarkDoubleFlat = 132,
  kMarkNaturalSharp = 133,
  kMarkNaturalFlat = 134
};

// Mark type codes of a note's marks and articulations: the marks in the order of a chord's mark
// codes 1, 5 and 6 (fermata, staccato, staccatissimo), the articulations in the order of its
// articulation bits 0 to 4 (accent, strong accent, tenuto, up-bow, down-bow).
enum : int16_t {
  kMarkFermata = 144,
  kMarkStaccato = 149,
  kMarkStaccatissimo = 150,
  kMarkAccent = 152,
  kMarkStrongAccent = 153,
  kMarkTenuto = 155,
  kMarkUpBow = 156,
  kMarkDownBow = 157
};

// ---------------------------------------------------------------------------------------------
// One notehead, or one tablature number. Packed, 271 bytes. A new record is always cleared to zero
// before it is filled.
//
// Score assembly's names (assembly name -> field here):
//   `headLeft`, `headRight` -> `left`, `right`; `headTop`, `headBottom` -> `top`, `bottom`;
//   `voice` -> `displacement` (the finders leave 0 there; assembly keeps the voice in it);
//   `line` -> `linePos`; `appends`, `nAppends` -> `appenditures`, `nAppend`;
//   `kind` (5 or less a live head, 10 once written, 256 added as a temporary mark) -> `dodgy`;
//   `headScore` -> `ledgerStep`; `headOrigin` -> `trust`;
//   `stemUpLeftPos` ... `stemDownRightPos` -> `stemUpLeftInfo` ... `stemDownRightInfo`
//     (assembly reads the high byte as signed);
//   `beamStart` -> `flagOrRightBeam`; `headY` (-1000 excludes a head) -> `staveTop`;
//   `staveOffset` (assembly reads it as a signed byte) -> `staveOffset`, kept as an unsigned byte:
//     a negative offset is stored in two's complement;
//   `fretNumber` -> `tabExtra`; `smallHead` -> `small`; `arrhythmic` -> `smallOut`;
//   `crossStaff` (4 for the copy of a cross-staff head) -> `special`; `stemGroup` -> `tabGroup`.
// Assembly's `tag` (a 32-bit value copied into the page's object tags) has no field in this record;
// the note's tag is not kept here.
// ---------------------------------------------------------------------------------------------
#pragma pack(push, 1)
struct note {
  int16_t left;           // left edge of the head, page pixels
  int16_t right;          // right edge of the head
  int16_t displacement;   // sideways displacement from the chord's column; 0 from the finders
  int16_t top;            // top edge of the head
  int16_t bottom;         // bottom edge of the head
  int16_t extentTop;      // top of the note with stem and flags or beams (score assembly)
  int16_t extentBottom;   // bottom of that extent
  int16_t linePos;        // line-position scale: one step per line or space, growing upward
  int32_t value;          // value code
  int16_t dots;           // rhythm dots
  appenditure appenditures[kMaxAppenditures];
  int16_t nAppend;        // appenditures in use, 0 to 10
  int16_t dodgy;          // doubt level: -5 sure .. 5 doubtful; above 5 no longer a head
  int16_t staveInGroup;   // stave within the stave group, from 0
  int16_t ledgerStep;     // 1 for heads the own finder found by its ledger-line search
  int16_t certainty;      // percent
  uint8_t reserved[4];    // always 0
  int16_t trust;          // 100 engine heads; 6 own classifier and tablature numbers
  uint8_t highestInChord;
  uint8_t lowestInChord;
  uint8_t stemDown;
  uint8_t stemRight;
  uint8_t beamed;
  uint8_t flagOrRightBeam;
  int16_t stemUpLeft;     // stem lengths in whole stave gaps, 0 none
  int16_t stemUpRight;
  int16_t stemDownLeft;
  int16_t stemDownRight;
  uint16_t stemUpLeftInfo;  // low byte: stem offset in its band; high byte: steps before a break + 1
  uint16_t stemUpRightInfo;
  uint16_t stemDownLeftInfo;
  uint16_t stemDownRightInfo;
  int16_t staveTop;       // y of the stave's top line at the head's left edge
  int16_t gap;            // stave gap in whole pixels
  uint8_t staveOffset;    // cross-staff offset from the engine
  uint8_t tabExtra;       // tablature numbers: combined with the line position by assembly
  uint8_t small;          // 1 for a cue or grace head
  uint8_t smallOut;       // copy of small written into the note object
  uint8_t special;        // 1 own percussion head; 4 invisible copy of a cross-staff note
  int16_t tabGroup;       // grouping number of tablature numbers; 0 for heads
};
#pragma pack(pop)
static_assert(sizeof(note) == 271);
static_assert(offsetof(note, displacement) == 4 && offsetof(note, top) == 6 &&
              offsetof(note, extentTop) == 10 && offsetof(note, linePos) == 14 &&
              offsetof(note, value) == 16 && offsetof(note, dots) == 20 &&
              offsetof(note, appenditures) == 22 && offsetof(note, nAppend) == 222 &&
              offsetof(note, dodgy) == 224 && offsetof(note, staveInGroup) == 226 &&
              offsetof(note, ledgerStep) == 228 && offsetof(note, certainty) == 230 &&
              offsetof(note, reserved) == 232 && offsetof(note, trust) == 236 &&
              offsetof(note, highestInChord) == 238 && offsetof(note, flagOrRightBeam) == 243 &&
              offsetof(note, stemUpLeft) == 244 && offsetof(note, stemUpLeftInfo) == 252 &&
              offsetof(note, staveTop) == 260 && offsetof(note, gap) == 262 &&
              offsetof(note, staveOffset) == 264 && offsetof(note, special) == 268 &&
              offsetof(note, tabGroup) == 269,
              "the note record keeps its field order");

// Value codes shared by notes and rests.
enum : int32_t {
  kValueBreve = 8,
  kValueSemibreve = 7,
  kValueMinim = 6,
  kValueCrotchet = 5,
  kValueQuaver = 4,
  kValueSemiquaver = 3,
  kValueStemAccepted = 15,
};

// ---------------------------------------------------------------------------------------------
// One recognised non-note symbol (clef, key or time signature, rest, multirest, barline).
// Packed, 245 bytes. Always cleared to zero before it is filled.
//
// Score assembly's names (assembly name -> field here):
//   `data` -> `value`; `symClass` (5 or less live, 10 once written, 128 and up while marked)
//     -> `dodgy`; `lineFlag` -> `marked`;
//   `sameTime` (the rest sounds with the object before it; bit 7 of the rest's first channel byte)
//     -> `restFlag`;
//   `flag` (a hidden rest; bit 5 of the rest's second channel byte) -> `sameTime`;
//   `symOrigin` -> `baseBonus`; `lineGap` -> `gap`; `appends`, `nAppends` -> `appenditures`,
//   `nAppend`; `tag` -> `link`.
// ---------------------------------------------------------------------------------------------
#pragma pack(push, 1)
struct symbol {
  int16_t type;            // symbol type code
  int32_t value;           // clef byte, accidental count, rest dots, bar count ...
  int16_t top;             // stave position of the top (big-symbol scale)
  int16_t bottom;          // stave position of the bottom
  int16_t left;            // page pixels
  int16_t right;
  int16_t dodgy;           // doubt level: negative sure, 0..5 doubtful, above 5 rejected
  uint8_t marked;          // template flag, or given by the barline and multirest stores
  int16_t component;       // part of a multi-part template, 0 for one-part symbols
  int16_t voice;           // 0 when stored; set by score assembly
  uint8_t restFlag;        // 0 when stored; bit 7 of a rest's first channel byte
  int16_t staveInGroup;    // stave within its stave group, from 0
  int16_t certainty;       // percent
  int16_t weight;          // weight in the combined certainty of a multi-part symbol
  int16_t baseBonus;       // 100 and above: an engine record; 7 scanned barlines and multirests
  int16_t leftNeighbours;  // row of the left-neighbour tables, from 1; 0 none
  int16_t rightNeighbours; // row of the right-neighbour tables, from 1; 0 none
  int16_t staveTop;        // y of the stave's top line at the symbol
  int16_t gap;             // stave gap in whole pixels
  appenditure appenditures[kMaxAppenditures];
  int16_t nAppend;         // 0 to 10
  int32_t link;            // 0 when stored; carried into the drawn-object bookkeeping
  uint8_t sameTime;        // bit 5 of a rest's second channel byte
};
#pragma pack(pop)
static_assert(sizeof(symbol) == 245);
static_assert(offsetof(symbol, value) == 2 && offsetof(symbol, top) == 6 &&
              offsetof(symbol, left) == 10 && offsetof(symbol, dodgy) == 14 &&
              offsetof(symbol, marked) == 16 && offsetof(symbol, component) == 17 &&
              offsetof(symbol, voice) == 19 && offsetof(symbol, restFlag) == 21 &&
              offsetof(symbol, staveInGroup) == 22 && offsetof(symbol, certainty) == 24 &&
              offsetof(symbol, weight) == 26 && offsetof(symbol, baseBonus) == 28 &&
              offsetof(symbol, leftNeighbours) == 30 && offsetof(symbol, rightNeighbours) == 32 &&
              offsetof(symbol, staveTop) == 34 && offsetof(symbol, gap) == 36 &&
              offsetof(symbol, appenditures) == 38 && offsetof(symbol, nAppend) == 238 &&
              offsetof(symbol, link) == 240 && offsetof(symbol, sameTime) == 244,
              "the symbol record keeps its field order");

// Symbol type codes.
enum : int16_t {
  kSymNothing = 0,
  kSymClefFirst = 1,
  kSymTrebleClef = 2,
  kSymAltoClef = 5,
  kSymBassClef = 8,
  kSymClefLast = 11,
  kSymClefRepeat = 15,
  kSymKeyFlats = 16,
  kSymKeySharps = 17,
  kSymTimeDigit0 = 32,
  kSymTimeDigit9 = 41,
  kSymCommonTime = 42,
  kSymCutTime = 43,
  kSymBarlineFirst = 48,
  kSymSingleBarline = 48,
  kSymStartRepeat = 50,
  kSymEndRepeat = 51,
  kSymBackToBackRepeat = 52,
  kSymDoubleBarline = 54,
  kSymFinalBarline = 55,
  kSymHalvesJoin = 57,
  kSymBarlineLast = 57,
  kSymRestFirst = 64,  // rest of value code type - 64
  kSymRestBreve = 72,
  kSymFourBarRest = 73,
  kSymMultirest = 74,
  kSymSmallClefFirst = 80,
  kSymSmallClefLast = 87,
};

// The symbol type families the reading passes, score assembly and the figure tools ask about;
// the one definition of each.
inline bool isKeySigType(int t) { return t == kSymKeyFlats || t == kSymKeySharps; }
inline bool isDigit(int t) { return t >= kSymTimeDigit0 && t <= kSymTimeDigit9; }
inline bool isTimeSigType(int t) { return t >= kSymTimeDigit0 && t <= kSymCutTime; }
inline bool isBarline(int t) { return t >= kSymBarlineFirst && t <= kSymBarlineLast; }
// A start, end or end-and-start repeat.
inline bool isRepeatBarline(int t) { return t >= kSymStartRepeat && t <= kSymBackToBackRepeat; }

// ---------------------------------------------------------------------------------------------
// One slur or tie. Packed, 10 bytes.
// Score assembly's names: its `apexX` is `apex`.
// ---------------------------------------------------------------------------------------------
#pragma pack(push, 1)
struct slurtie {
  int16_t x0, y0;  // start point, page pixels
  int16_t x1, y1;  // end point
  uint8_t apex;    // (apex x - x0) * 127 / (x1 - x0); 255 marks a dropped slur or tie
  uint8_t bulge;   // low 7 bits: height in 127ths of (x1 - x0); bit 7: bends upward
};
#pragma pack(pop)
static_assert(sizeof(slurtie) == 10 && offsetof(slurtie, apex) == 8 && offsetof(slurtie, bulge) == 9);

constexpr uint8_t kSlurDropped = 255;

// ---------------------------------------------------------------------------------------------
// One line of a hairpin wedge (a hairpin is two consecutive records). Packed, 16 bytes.
// Score assembly's names: its `staveY` is `reserved` (0 when made; assembly keeps the y of the
// attached note's stave there); its `opening` is the low byte of `flags`; its `joined` is bit 8 of
// `flags` (bit 0 of the byte after the low byte).
// ---------------------------------------------------------------------------------------------
#pragma pack(push, 1)
struct hairpin {
  int16_t x0, y0;   // start point
  int16_t x1, y1;   // end point
  int32_t reserved; // 0 when made
  uint32_t flags;   // bit 8: linked to a note; low byte 0 when made
};
#pragma pack(pop)
static_assert(sizeof(hairpin) == 16 && offsetof(hairpin, reserved) == 8 &&
              offsetof(hairpin, flags) == 12);

constexpr uint32_t kHairpinLinked = 1u << 8;

// ---------------------------------------------------------------------------------------------
// Short and long texts. 48 and 336 bytes.
// Score assembly's names: its `baseline` is `anchorY`; its `info` is `classification`. Bit 1 of
// `flags`, which assembly calls `fromEngine`, is the bit that keeps a text out of the title
// classification.
// ---------------------------------------------------------------------------------------------
constexpr int kText16Units = 16;
constexpr int kText256Units = 160;

struct text16 {
  char16_t text[kText16Units];  // zero-terminated when shorter
  uint16_t kind;                // text class; 255 once written into the base channel
  int16_t left;                 // box, page pixels; left is also the x placed in the channel
  int16_t top;
  int16_t right;
  int16_t bottom;
  int16_t anchorY;              // y at which the text is placed in the channel
  int16_t classification;       // used by text classification
  uint16_t flags;               // bit 1: skipped by the title classification
};
static_assert(sizeof(text16) == 48 && offsetof(text16, kind) == 32 && offsetof(text16, flags) == 46);

struct text256 {
  char16_t text[kText256Units];
  uint16_t kind;
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
  int16_t anchorY;
  int16_t classification;
  uint16_t flags;
};
static_assert(sizeof(text256) == 336 && offsetof(text256, kind) == 320 &&
              offsetof(text256, flags) == 334);

constexpr uint16_t kTextWrittenToBase = 255;
constexpr uint16_t kTextSkipTitle = 1u << 1;

// ---------------------------------------------------------------------------------------------
// One guitar chord diagram. Packed, 48 bytes.
// Score assembly's names: its `boxLeft`, `boxTop`, `boxRight`, `boxBottom` are `box[0]` ..
// `box[3]`; its chord `name` (16-bit text) lives in the `spare` bytes, which the reading passes do
// not use (up to 16 UTF-16 units, zero-terminated when shorter, copied with memcpy since the bytes
// are unaligned).
// ---------------------------------------------------------------------------------------------
#pragma pack(push, 1)
struct guitarframe {
  uint8_t baseFret;    // 0 to 15
  uint8_t strings[6];  // per string 0 to 7
  uint8_t spare[33];
  int16_t box[4];      // left, top, right, bottom
};
#pragma pack(pop)
static_assert(sizeof(guitarframe) == 48 && offsetof(guitarframe, strings) == 1 &&
              offsetof(guitarframe, spare) == 7 && offsetof(guitarframe, box) == 40);

// ---------------------------------------------------------------------------------------------
// One cell of the rhythm-correction table: one note, chord or rest of a bar. Packed, 60 bytes.
// The working fields belong to the rhythm correction of score assembly.
//
// Score assembly's names (assembly name -> field here, byte offset):
//   `voice` -> `voice` (0); `duration` in ticks -> `ticks` (4, inside the working bytes);
//   `top`, `bottom` -> `position[0]`, `position[1]` (8, 10); `value` (the value code) ->
//   `duration` (12); `dots` -> `dots` (14); `flags` -> `flags` (16; its bits 0 to 10 fit the
//   16 bits here); `lowLine`, `highLine` -> `lowest`, `highest` (18, 19); `crossStaff` -> `stem`
//   (20); the tuplet part: `tupletTotal` -> `groupValue` (24), `tupletEnd` -> `groupEnd` (28),
//   `tupletCount`, `tupletUnit` -> `groupByteA`, `groupByteB` (32, 33), `tupletBox` -> the six
//   bytes `groupWorking` and the low 16 bits of `groupFlag` (34 to 41), `tupletBracket` -> bit 16
//   of `groupFlag`; `fingering` -> `textMarks` (44); `fingeringBox` -> `rectangle` (50);
//   `fingeringPending`, `fingeringKeep` -> bits 0 and 1 of `working4[0]` (58).
// ---------------------------------------------------------------------------------------------
#pragma pack(push, 1)
struct noterestid {
  int16_t voice;          // voice 0 to 3, from the object's voice bits
  uint8_t working1[2];
  int32_t ticks;          // rhythm-correction state: the cell's length in ticks
  int16_t position[2];    // two coordinates of the object's rectangle; 0 when it has none
  int16_t duration;       // duration code as stored; a whole-bar rest gets 8
  int16_t dots;
  uint16_t flags;         // bit 0: a note
  uint8_t lowest;         // lowest pitch position among the chord's notes (starts at 32)
  uint8_t highest;        // highest (starts at 0)
  int8_t stem;            // -1, 0 or +1
  uint8_t working2[3];
  int32_t groupValue;     // 14-bit value of the last group object met
  uint32_t groupEnd;
  uint8_t groupByteA;     // two bytes of the last group object met
  uint8_t groupByteB;
  uint8_t groupWorking[6];
  uint32_t groupFlag;     // bit 16 copies a flag bit of the last group object
  uint8_t textMarks[5];   // bytes of the last text object met
  uint8_t working3;
  int16_t rectangle[4];   // the object's rectangle on the page
  uint8_t working4[2];
};
#pragma pack(pop)
static_assert(sizeof(noterestid) == 60);
static_assert(offsetof(noterestid, ticks) == 4);
static_assert(offsetof(noterestid, duration) == 12);
static_assert(offsetof(noterestid, lowest) == 18);
static_assert(offsetof(noterestid, groupValue) == 24);
static_assert(offsetof(noterestid, groupFlag) == 40);
static_assert(offsetof(noterestid, textMarks) == 44);
static_assert(offsetof(noterestid, rectangle) == 50);

constexpr int kRhythmRows = 256;
constexpr int kRhythmCellsPerRow = 4;
