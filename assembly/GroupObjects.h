// Objects that hang on the chords and rests of a stave channel: slur and tie groups, tuplet
// groups (from tuplet marks and from beamed groups carrying a tuplet number), fingering objects,
// attached texts and guitar chord objects, floating-symbol groups, and the page's titles in the
// base stave.
#pragma once
#include <cstdint>

#include "assembly/ChannelWriter.h"
#include "document/StaveChannel.h"
#include "records/ReadingSession.h"

// Offsets of relative objects: page pixels to signed-magnitude bytes of 0.5 mm (25.4 / dpi).
inline double impixtomm0_5() { return readSession.impixtomm0_2 * 0.2; }
// A signed value stored as sign bit 0x80 plus a magnitude of at most 127.
uint8_t signedMagnitude(int v);

// --- Group objects ------------------------------------------------------------------------
// The next mark of a head of the given pass (0: 165-168; 1: 144-164, 176, 192, 208-215) from
// `position` on, with its link; -1 when none is left. Slur marks of dropped slurs and hairpin
// marks of hairpins not joined to a note are skipped.
int sthAttached(const note* notes, int i, int& link, int pass, int& position, const slurtie* slurs,
                const hairpin* hairpins);
// The same over a symbol's marks, pass 1 taking 144-163.
int sthAttachedSymbol(const symbol* symbols, int i, int& link, int pass, int& position,
                      const slurtie* slurs, const hairpin* hairpins);
// Writes the group objects and floating symbols of one head's marks of one pass; `firstHead` is
// false for heads added to a chord. False when channel memory ran out.
bool sthAttached(GroupConversion& c, int noteIndex, int pass, bool firstHead);
// At the end of a system of a score laid out again: a tie still open ends on the next chord of
// its voice, the first one in the next system; its span becomes the chords after its own in this
// system, all of them before that end. A slur still open is carried on: the chords of its channel
// go on counting, and a slur end of its voice that closes nothing in a later system of the page
// closes the latest such slur.
void endTiesAtSystemEnd(GroupConversion& c);
// A page begins or is finished: the slurs carried from the systems before, never closed, stay
// open.
void dropCarriedSlurs();
// The tuplets and floating symbols of a rest's marks.
bool sthAttachedSymbol(GroupConversion& c, int symbolIndex);
// Closes the pending beam group of a voice, inserting its tuplet object when the group carries a
// matching tuplet number. False when channel memory ran out.
bool sealTuplet(GroupConversion& c, int voice);
// A chord begins: the beam-group tuplet recognition of its voice and the chord counts of the
// channel's open slurs and ties.
void countChordInGroups(GroupConversion& c, int noteIndex);
// The short text `text` becomes the tuplet number of `voice`.
void setTupletNumberText(GroupConversion& c, int voice, int text);
// The fingering object of a chord's listed heads.
bool writeChordFingering(GroupConversion& c, const int* heads, int nHeads);
// Units of 128ths: CalcshdsqUnits (in EasyMusic.h) for a value and its dots; CalcUnits scales a
// crotchet's `base` to the value and adds the dots.
int32_t CalcUnits(int value, int dots, int32_t base);

// --- Texts, guitar chords, floating symbols, base stave ------------------------------------
// The code of a head's next attached text from `position` on, its link in `link`; -1 when none.
int textAttached(const note* notes, int i, int& link, int& position, const text16* shortTexts,
                 int nShort, const text256* longTexts, int nLong);
// The same for a symbol: the mark's own type (16 to 31).
int textAttachedSymbol(const symbol* symbols, int i, int& link, int& position,
                       const text16* shortTexts, int nShort, const text256* longTexts, int nLong);
// Writes a head's guitar chords and attached texts; a rest's guitar chords and attached texts.
bool textAttached(GroupConversion& c, int noteIndex);
bool textAttachedSymbol(GroupConversion& c, int symbolIndex);
// The floating-symbol group of mark types 208-215 with the mark's box; a linked text is marked
// used and not written.
bool MakeFloatingSymbol(GroupConversion& c, const appenditure& mark);
// The page's titles and headings in the base stave; false only when channel 0 cannot grow.
bool MakeInternalBaseStave(GroupConversion& c);
// Rewrites a default metronome mark for the time signature (numerator, beat code 4-6).
void adjustDefaultTempoMark(char16_t* text, int units, int numerator, int beatCode);
