// Creating tuplets from the tuplet dialog and the quick-tuplet command, attaching them to a note
// or rest without nesting or overlapping another tuplet of the same voice, and switching the
// brackets of all tuplets.
//
// Main thread only.
#pragma once
#include <cstdint>

// Messages: a tuplet would start inside an earlier one of its voice; it would run into a later
// one; its numbers are out of range (notes 2-127, units 0-126, a real length of at most 16383
// 128ths).
constexpr int kMsgTupletNested = 487;
constexpr int kMsgTupletOverlaps = 488;
constexpr int kMsgTupletOutOfRange = 489;

// The duration of a note or rest in 128ths of a whole note (2 to the power of its beat code, half
// of that more for a dot, a further quarter for a second dot); -1 for other objects and for
// multirests.
int32_t objectDuration128(const uint8_t* object);
// The voice of a note (byte 4 bits 3-4) or rest (byte 1 bits 6-7); -1 for other objects.
int objectVoice(const uint8_t* object);

// `n` notes in the time of `m` units (0: the usual number), with or without a bracket. With an
// edit position and at most one selected entry the tuplet goes on the selected note at once;
// otherwise it waits to be placed.
void CreateTuplet(int n, int m, bool bracket);
void CreateQuickTuplet(int n, int m, bool bracket);
// Attaches the tuplet `tuplet` (byte 3: notes and bracket, byte 4: m) in front of the note or rest
// at the edit position, whose bytes are `object`. Refused with a message when it would nest in or
// overlap another tuplet of the voice, or when its numbers do not fit its bytes.
void AddTupletToNote(const uint8_t* tuplet, const uint8_t* object);
// The drawn row lies inside an earlier, unfinished tuplet of `voice` in its bar.
bool NestingTuplet(int row, int voice);
// A tuplet of written length `span` starting at the row would run into another tuplet of `voice`.
bool OverlappingTuplet(int row, int voice, int32_t span);
// Sets (or clears) the bracket of every tuplet of the score and redraws.
void applyTupletFormat(bool bracket);
