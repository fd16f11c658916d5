// Clefs as the re-layout keeps them, and the clef choice for note tracks that carry pitches but
// no clef objects: one clef to start each stave with and, event by event, whether a change of
// clef serves better. The re-layout of a score takes its clefs from the score itself.
#pragma once
#include <cstdint>

// type: clef code + 1 (2 treble, 8 bass; 0 no clef); octave: 0 none, 1 an octave lower,
// 2 an octave higher, 3 two octaves lower, 4 two octaves higher.
struct Clef {
  int32_t type = 0;
  int32_t octave = 0;
};

struct ClefInfo {
  Clef current;    // the clef in force
  Clef primary;    // the clef the stave started with
  Clef secondary;  // the other clef the stave may change to; type 0 when none
};

// Clefs an instrument lists: up to four, a first type of 12 counting as no list.
struct ClefsForInstrument {
  uint8_t types[4] = {};
  int8_t octaves[4] = {};
  uint8_t count = 0;
};

// Offset in lines between two clefs: calcRawLine of one pitch on b less its line on a.
int32_t compareClefPitch(Clef a, Clef b);
// The lines accepted on `clef` when `other` is the alternative.
void setClefBoundaries(Clef clef, Clef other, int32_t* upper, int32_t* lower);
bool fitNoteOnClef(uint32_t track, Clef clef, Clef other, int32_t key, int8_t transpose, uint32_t event,
                   bool useBoundaries);
// Whether a is at least as good as b for the event, judged against the reference clef.
bool compareClefs(Clef a, Clef b, Clef reference, int32_t key, int8_t transpose, uint32_t track, uint32_t event);
// Whether a is at least as good as b for a pitch (the track is not read).
bool compareClefs(Clef a, Clef b, int32_t key, int8_t transpose, uint32_t track, uint8_t pitch);
bool defaultClefBetter(ClefInfo& info, int32_t key, uint32_t track, uint32_t staveInTrack, int8_t transpose);
ClefInfo setupClefs(uint32_t track, uint32_t staveInTrack, int32_t key, int8_t transpose, ClefsForInstrument* clefs);
Clef calcNewBestClef(uint32_t track, ClefInfo& info, int32_t key, int8_t transpose, int32_t event);
Clef calcNextClef(ClefInfo& info, int32_t key, uint32_t track, uint32_t staveInTrack, int8_t transpose,
                  uint32_t event);
