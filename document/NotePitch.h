// Pitches, note lines and accidentals under clef and key, re-spelling notes when a clef, key or
// transposition changes, and transposing staves by an interval.
//
// Pitches are semitones with middle C 60. A note byte holds a line (bits 0-4; 12 the bottom line
// of a five-line stave, one line per diatonic step) and an accidental code (bits 5-7). Pitch
// classes and octaves are taken by floor division, so pitches outside 0-127 (low clefs with octave
// shifts, wide transpositions) still spell; lines are kept in 1-31.
#pragma once
#include <cstdint>

#include "document/EditorView.h"  // staveTransposition

// Entries 1-31: the alteration the key (`count` sharps or flats) gives each line under the clef
// (clef code).
void UpdateAccidentals(int32_t table[32], bool sharps, int count, int clef);

// The line of a pitch spelled in a key under a clef type (clef code + 1) and octave shift,
// unnormalised and normalised into 1-31.
int calcRawLine(int pitch, int key, int clefType, int octaveShift);
int calcLine(int pitch, int key, int clefType, int octaveShift);
// The alteration (-2..2) of the pitch spelled in the key.
int calcAcc(int pitch, int key);
// Whether a pitch with the line's alteration belongs to the key.
bool accBelongsToKeysig(int pitch, int alteration, int key);
// A note that is not of the key, transposed by `shift` semitones: its alteration and line.
int calcTransposedAcc(int pitch, int alteration, int shift);
int calcTransposedLine(int pitch, int alteration, int shift, int clefType, int octaveShift);
// The natural pitch of a line under a clef code (0-7) and octave shift.
int naturalPitchOfLine(int line, int clefCode, int octaveShift);
// The alteration of an accidental code (code 0 has none: 0).
int accidentalAlteration(int code);

// The key (flats negative), clef code and octave shift in force at `offset` of a channel: those
// of the last clef and real key signature before it; treble, no shift and key 0 without one.
void getClefAndKeysigAt(int channel, int32_t offset, int* key, int* clefCode, int* octaveShift);

// The running accidental state of a bar: per line 1-31 the alteration in force.
struct LineStates {
  int32_t line[32];
};
// Re-spells the notes of the chord at `offset` of channel `channel` (bytes `data`) from the old
// settings to the new ones, updating both running states.
void convertNoteForTranspositionClefKeysig(uint8_t* data, int32_t offset, int channel, bool keepStems,
                                           int oldTransposition, int oldClef, int oldOctave, LineStates& oldState,
                                           int oldKey, int newTransposition, int newClef, int newOctave,
                                           LineStates& newState, int newKey);
// Value of an argument of convertStaveForTranspositionClefKeysig that keeps what is in force; the
// key value that also transposes the key signatures met.
constexpr int kKeepSetting = 100;
constexpr int kTransposeKeys = 101;
// Re-spells the rest of a channel from `offset` for a new transposition, clef, octave shift or
// key (kKeepSetting keeps one as it is).
void convertStaveForTranspositionClefKeysig(int channel, int32_t offset, bool keepStems, int transposition,
                                            int clef, int octaveShift, int key);

// ---- transposition ----
extern const int32_t g_TQMajorPerfectTable[7];
extern const int32_t g_TQAugmentedTable[7];
extern const int32_t g_TQMinorDiminishedTable[7];
// Semitones of an interval (step 0 unison .. 6 seventh, plus octaves) of a quality (0 augmented,
// 2 minor or diminished, else major or perfect), negated going down.
int calcSemitoneShiftForTransposition(bool down, int interval, int quality);
// Transposes stave `stave` (channel stave + 1) by the interval, moving its key signatures along
// with `transposeKeys`.
void DoKTTranspose(bool down, bool transposeKeys, int stave, int interval, int quality);
// The key reached from a key by a shift of semitones (negated with `negate`).
signed char calcTransposedFromRawKeySig(signed char key, signed char shift, bool negate);
