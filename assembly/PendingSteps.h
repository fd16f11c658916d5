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
void calcGuitarNoteDurations(StaveGroup& g);
void insertGuitarRests(StaveGroup& g);


// The writers of group objects, attached texts, floating symbols and the base stave.
#include "assembly/GroupObjects.h"
