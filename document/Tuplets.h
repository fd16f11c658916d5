// The real length of a tuplet from its number of notes and their written span.
#pragma once
#include <cstdint>

// n notes (n >= 2) written over `span`: a power of two from 2 to 256 lasts span * 3 / 2; any
// other n is played in the time of the next lower power of two, span * 2^(k-1) / n with 2^k the
// smallest power at least n (a triplet takes 2/3 of its span, a quintuplet 4/5). Divisions
// truncate toward zero. n below 2 gives the span unchanged.
int32_t TupletDuration(int n, int32_t span);
