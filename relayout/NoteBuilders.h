// The builders of rests and notes for a new system, and of the objects a note or rest value
// carries (slurs, pedal marks, ornaments, texts, chord diagrams, fingering numbers, hairpins).
// Like the symbol builders they place horizontally in layout units and, with `output` set, write
// the records page reading produces; the objects a value carries become appenditures linked to
// further records. Measuring gathers how far a note and its objects reach above and below the
// stave (pixels), so that the layout can space the staves.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"
#include "relayout/NoteTracks.h"
#include "relayout/SymbolBuilders.h"

// Head widths and the room after flags and ties, in layout units.
constexpr double N_APPOGGIATURAWIDTH = 2.0;
constexpr double N_DOUBLENOTEWIDTH = 5.55;
constexpr double N_DOUBLEAPPOGIATURAWIDTH = 3.0;
constexpr double N_NOTEFLAGWIDTH = 2.0;
constexpr double N_TIEWIDTH = 5.0;

// The five slurs a voice can have open while it is laid out: views of the voice's entries in the
// layout state.
constexpr int kSlurSlots = 5;
struct SlurSlots {
  uint8_t* open;
  int32_t* remaining;  // beat units until the slur's last value
  int32_t* startNote;  // note record of the slur's first note (kSlurFromEarlierSystem: none)
  int32_t* startApp;   // its slur appenditure
};
// The start note of a slur still open when the previous system ended: its first note lies in an
// earlier system, and its last note gets a slur end of its own.
constexpr int32_t kSlurFromEarlierSystem = -2;

// Appenditure codes written for notes and rests.
enum : int16_t {
  kAppHairpinCresc = 160,  // links a crescendo (text subtype 18) to the value it leads to
  kAppHairpinDim = 161,    // links a diminuendo (text subtype 19)
  kAppTieBack = 162,
  kAppSlurStart = 163,
  kAppTieStart = 164,
  kAppSlurEnd = 167,
  kAppChordDiagram = 176,
  kAppTupletStart = 192,
  kAppPedalDown = 208,
  kAppPedalUp = 209,
  kAppOrnament = 211,
  kAppFingering = 31,
};
// A long text's appenditure link is its index plus this.
constexpr int32_t kLongTextLink = 4096;

// The stave gap in whole pixels: the span of the lines over their gaps, or the one-line gap.
int16_t kanteloStaveGap(const stave& staveRecord);

// Writing mode when `appenditures` is given (then `objects` and `staveRecord` are required),
// measuring mode when it is not (then `above` and `below` are required); else nothing. The slur
// slots may be null (rests carry no slurs here). noteTop, noteBottom and noteX are page pixels in
// writing mode; in measuring mode noteTop and noteBottom are how far the note reaches above and
// below the stave.
void addKanteloAttachedObjects(KanteloObjects* objects, const stave* staveRecord, const TQNotationNoteDuration* value,
                               appenditure* appenditures, int16_t* appendituresCount, SlurSlots* slots,
                               int32_t noteTop, int32_t noteBottom, int32_t noteX, double systemEnd, int16_t* above,
                               int16_t* below);

// A rest of `value` (barCount not 0: a whole-bar rest or multirest). False only when the
// collector is full (nothing written).
bool addKanteloRest(KanteloObjects& objects, const stave& staveRecord, int staveIndex, int voice, double& x,
                    double& xEnd, double minX, double& maxEnd, int16_t& aboveExtent, int16_t& belowExtent,
                    const TQNotationNoteDuration* value, uint8_t restFlag, int32_t barCount, bool endGap,
                    double spacing, double systemEnd, bool output);

// The note or chord of value `valueIndex` of event `event` of `track`: one note record per chord
// member. tieOpen and tieStartNote are the voice's pending tie (the note record it starts
// from). accidentalState (lines 1-31), clef, keyCount and transpose serve only events that carry
// pitches. False only when more than 4096 notes are counted already.
bool addKanteloNote(KanteloObjects& objects, const stave& staveRecord, int staveIndex, uint32_t track, double& x,
                    double& xEnd, double minX, double& maxEnd, int16_t& aboveExtent, int16_t& belowExtent,
                    SlurSlots& slots, int32_t& tieOpen, int32_t& tieStartNote, int32_t accidentalState[32],
                    Clef clef, int32_t keyCount, int8_t transpose, uint32_t event, int32_t valueIndex,
                    double spacing, bool tabStave, double systemEnd, bool output);
