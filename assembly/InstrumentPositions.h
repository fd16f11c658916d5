// Stave positions of a read page: enough stave channels for the page's fullest system, the
// attributes of new positions, and each stave's position within its system.
#pragma once

#include "records/ReadingRecords.h"

// Message giving the name of position 0 (the page texts).
constexpr int kMsgPageTextsName = 688;

// Settles the page's stave positions and returns every text not yet used to the unclassified
// state. Always true.
bool processInstruments(text16* shortTexts, int* nShort, text256* longTexts, int* nLong,
                        stave* staves, int* count);
// Instrument names are not taken from texts.
bool TT_Instrument();
