// Chords in stave channels: the stem position of a head, the tests that decide which heads form
// one chord and which sound at the same time as separate chords, and the writer of a chord
// object with the heads gathered into it.
#pragma once
#include <cstdint>

#include "assembly/ChannelWriter.h"
#include "document/EditorState.h"  // the chord-note selection `selectedNote`
#include "document/StaveChannel.h"


// x of note i's chosen stem; the head's left x when it has none (or the value has no stem).
int NoteTailX(const note* notes, int i, int shift);
// The stems of two heads of one chord are compatible (h: half the stave gap).
bool CompatibleTails(const note* notes, int i, int j, float h);
// The vertical spans of the stems of two heads with opposite stems meet.
bool TailNoteOverlap(const note* notes, int i, int j, float h);
// Heads i and j sound at the same time: 0 no, 1 side by side, 2 one over the other.
int compatibleSametimeOverlap(const note* notes, int nNotes, const symbol* symbols, int nSymbols,
                              int i, int j, int shift, bool flag);
// The accidental code 1-7 of the head's first accidental mark, 0 when it has none.
int noteAccidental(const note* notes, int i);

// The sorting of a chord's note bytes (`sortNotes`) is the score document's (document/StaveChannel.h).

// Writes the chord that begins with head `noteIndex`, and the chords that sound at the same time
// with it, into the current channel.
bool writeChord(GroupConversion& g, int noteIndex);
