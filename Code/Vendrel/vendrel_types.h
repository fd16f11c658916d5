// Types shared by several modules of the recognition engine.
#pragma once

// Error tag: a short constant text beginning with "X" (at most 11 characters, such as
// "Xnostaves"); null means success. An operation hands back the first tag it meets.
typedef const char* errortag;

// Rational time value: numerator in the low 16 bits (signed), denominator in the high 16 bits.
// A value below 0x10000 (denominator 0) is the impossible rational, meaning "unknown".
typedef int niffrat;

// The engine's reference to one recognised object: object type (1 stem, 2 notehead, 3 beam,
// 5 slur, 6 barline, 7 ledger line, 29 stave-text word, 30 lyric word, 32 to 1999 a fixed-size
// symbol code) and its index in its finder's records; (-1, -1) means none.
struct MusicObjectIndex {
  int type;
  int index;
};
