// Steps and writers that belong to other parts of page reading and score assembly and are not
// connected yet. Each passes through: it changes nothing, writes nothing and, where it returns a
// result, answers that the work may go on. When its part lands, its pass-through here is removed
// and the real one takes its name.
#pragma once
#include <cstdint>

#include "assembly/ChannelWriter.h"
#include "assembly/StaveGroup.h"
#include "assembly/VoiceSearch.h"

// --- Stave-group steps of page reading ---
void activateCrossStaffInvisibleRests(StaveGroup& g);
void removeNotesOverlappingMultirests(StaveGroup& g);
void sortoutBarlines(StaveGroup& g);
void removeNoteSymbolOverlaps(StaveGroup& g);
void setLowHighNotes(StaveGroup& g, int firstNote);
void convertLongRests(StaveGroup& g);

// --- Clean-up of a group's objects ---
void removeDoubleNotes(StaveGroup& g, bool last);
void removeBarlineNoteOverlaps(StaveGroup& g);
void removeBadCrotchets(StaveGroup& g);
void removeSmallNotesOverlappingSymbols(StaveGroup& g);
void removeObjectOverlaps(StaveGroup& g);
void SetMultirestValues(StaveGroup& g);
void deleteStrangeSlurs(StaveGroup& g);
void setSymbolSameTimeFlags(StaveGroup& g);
void addDefaultMetronomeMark(StaveGroup& g);

// --- Texts and tablature ---
void findTextTypes(StaveGroup& g);
void calcGuitarNoteDurations(StaveGroup& g);
void insertGuitarRests(StaveGroup& g);


// --- Writers of group objects, attached texts, floating symbols and the base stave ---
// Group objects (slurs, ties, tuplets) and floating symbols from one head's marks, pass 0 or 1;
// `firstHead` is false for heads added to a chord.
bool sthAttached(GroupConversion& c, int noteIndex, int pass, bool firstHead);
// Tuplets and floating symbols from a rest's marks.
bool sthAttachedSymbol(GroupConversion& c, int symbolIndex);
// Closes the pending beam group of a voice.
bool sealTuplet(GroupConversion& c, int voice);
// A chord begins: the beam-group tuplet recognition of its voice and the chord counts of the
// channel's open slurs and ties.
void countChordInGroups(GroupConversion& c, int noteIndex);
// The fingering object of a chord's listed heads.
bool writeChordFingering(GroupConversion& c, const int* heads, int nHeads);
// A head's guitar chords and attached texts; a rest's guitar chord and attached texts.
bool textAttached(GroupConversion& c, int noteIndex);
bool textAttachedSymbol(GroupConversion& c, int symbolIndex);
// The page's titles and headings in the base stave.
bool MakeInternalBaseStave(GroupConversion& c);
