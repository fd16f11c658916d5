// The engine's Standard MIDI file (format 1, 96 ticks to the quarter note) of a prepared
// manuscript score: a tempo track with the time and key signatures, then one track per output
// stave with its notes, key signatures and the syllables of its first lyric line. Playback
// settings come from the engine's configuration. Module state is global: one export at a time.
#pragma once

#include "mscrptio.h"
#include "mscrutil.h"

struct filelocation;  // getfpath.h

// Writes the file. mode 0 is the ordinary export; any other value is playback mode (no repeat
// expansion, the first system's `muteup` and `mutedown` silence notes). start is null, or the
// bar playback starts from (the file then begins at that bar's start). Returns null or
// "Xopenmidi", "Xwritmidi", "Xputcmidi", "Xmidimem". A score without pages breaks an engine
// check.
errortag exptMIDI_mscripttofile(MScriptScore* score, const filelocation* path, int mode, const MScriptBarIndex* start);
// Frees the working lists and resets the module.
void exptMIDI_tidyup();
// The bar's actual time at the configured tempo, in milliseconds (a negative page: the first bar
// of the score).
long exptMIDI_millisecsinbar(const MScriptScore* score, int page, int system, int stave, int bar);
// From the start of the file to the start of the bar, in milliseconds (a negative page: 0).
long exptMIDI_millisecsuntil(const MScriptScore* score, int page, int system, int stave, int bar);

int prefers_getmiditempo();
int prefers_getmidivelocity();
bool prefers_getmidirepeats();
bool prefers_getmidilyrics();
bool prefers_getmidiupstemislowchannel();
