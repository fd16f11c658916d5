// Stave positions of a read page: enough stave channels for the page's fullest system, the
// attributes of new positions, and each stave's position within its system.
#pragma once

#include "records/ReadingRecords.h"

// Message giving the name of position 0 (the page texts).
constexpr int kMsgPageTextsName = 688;

// The stave channel each stave of the page being read is written to, by page stave index, as
// processInstruments settles it; 0 for a stave written to channel inSystem. The reading passes
// number a system's staves in order (inSystem - 1); a system with fewer staves than the page's
// fullest may have them written to other channels (a piano playing alone before a voice enters
// keeps the piano's channels).
inline int16_t g_StaveChannel[kMaxPageStaves + 1] = {};

// The channel stave i of the page is written to.
inline int staveChannel(const stave* staves, int i) {
  return g_StaveChannel[i] > 0 ? g_StaveChannel[i] : staves[i].inSystem;
}

// The stave of `first`'s system (n staves on the page) written to `channel`, or -1.
inline int staveWrittenTo(const stave* staves, int n, int first, int channel) {
  for (int k = first; k >= 0 && k < n && staves[k].system == staves[first].system; ++k)
    if (staveChannel(staves, k) == channel) return k;
  return -1;
}

// Settles the page's stave positions and returns every text not yet used to the unclassified
// state. Always true.
bool processInstruments(text16* shortTexts, int* nShort, text256* longTexts, int* nLong,
                        stave* staves, int* count);
// Instrument names are not taken from texts.
bool TT_Instrument();
