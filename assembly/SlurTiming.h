// Slur and tie timing of a stave channel after a page is finished: each slur gets its length in
// time and its voice, slurs between equal chords of one voice become ties, and the other slurs
// are marked deleted.
#pragma once
#include <cstdint>

// Slur group bytes: one that may become a tie, one that never does, a tie, a deleted group.
constexpr uint8_t kSlurMayTie = 0x8E;
constexpr uint8_t kSlurNeverTie = 0xF6;
constexpr uint8_t kTieGroupByte = 0x96;
constexpr uint8_t kDeletedGroupByte = 0xFE;

// Times every slur from `from` on: its length in 128ths and its voice in bytes 1 and 2; 0, 0 when
// its span runs past the end; a deleted group when its end was never found. `end` is not changed.
void setSTTiming(uint8_t* bytes, int32_t from, int32_t& end);
// Turns timed slurs that join two equal chords of their voice into ties.
void setSlurs(uint8_t* bytes, int32_t from, int32_t to, int channel);
// Marks every remaining slur deleted.
void invalidateSlurs(uint8_t* bytes, int32_t from, int32_t to);
