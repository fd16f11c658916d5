// Bringing the beat counters of the voices of one time slice to a common value. Shared by the
// rhythm code of score assembly (on the reading task) and the MIDI writer (on the main thread).
#pragma once
#include <cstdint>

// Gives every voice whose `aligned` entry is above 0 the same beat count: the largest count among
// those voices that also played in the previous slice, or, when that is 0, the largest count of
// all voices. `extra` entries of aligned voices are raised to at least 0 (the MIDI writer's grace
// offsets; other callers pass a scratch array). Afterwards a voice counts as having played when it
// has an aligned or an `other` event in the slice, or when a voice that played is behind it.
// When every count is 0 or less, the previous slice is forgotten first.
// The "played in the previous slice" flags are kept per thread, so the reading task and the main
// thread each see the sequence of their own calls.
void equaliseBeatc(int32_t beat[4], const int32_t aligned[4], const int32_t other[4], int32_t extra[4]);
// Clears this thread's flags.
void resetEqualiseBeatc();
