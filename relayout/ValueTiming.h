// Services on the values of note tracks: a value's length in beat units and seconds, the room a
// value gets in a system, the next event of a voice, the attributes of the objects a value
// carries, an incomplete first bar as a time signature, and a key detector over the pitches of
// tracks that carry them.
#pragma once
#include <cstdint>

#include "document/StaveChannel.h"
#include "relayout/NoteTracks.h"
#include "relayout/RelayoutState.h"

// Calls `visit` with each whole object within the value's objects (read in the version they were
// decoded in); stops at the first that does not fit.
template <typename Visit>
void walkValueObjects(const TQNotationNoteDuration* value, Visit visit) {
  if (!value || !value->objects) return;
  const uint32_t end = value->objectsLength;
  for (uint32_t at = 0; at < end;) {
    const int32_t len = objectLengthWithin(value->objects + at, int32_t(end - at), g_RescoreObjectsVersion);
    if (len <= 0) return;
    visit(value->objects + at, len);
    at += uint32_t(len);
  }
}

// Beats per minute used to turn units into seconds.
inline int32_t g_TQTempo = 120;

// The least room after a value and the longest value (in quarters) that gets more room.
constexpr double N_MINPADDING = 0.5;
constexpr double N_MAXNOTELENGTH = 4.0;

uint32_t calcBeatUnitsFromDuration(const TQNotationNoteDuration* value, bool wholeTuplet);
float convertBeatUnitsToSecs(int32_t units, uint32_t denominator);
float convertTimingToSecs(TQNotationNoteDuration* value, uint32_t numerator, uint32_t denominator, bool useBarCount,
                          bool wholeTuplet);
double calcNoteSpacing(const TQNotationNoteDuration* value, double coefficient);
uint32_t nextNoteInVoice(uint32_t event, uint32_t track, uint8_t staveInTrack, uint8_t voice);

bool getKanteloTieData(const TQNotationNoteDuration* value, int32_t* shape, int32_t* direction);
void getKanteloRestData(const TQNotationNoteDuration* value, int32_t* mark);
void getKanteloNoteData(const TQNotationNoteDuration* value, int32_t* line, int32_t* accidental, int8_t* crossStave,
                        int32_t* mark, int32_t* articulations, int8_t* small, int32_t* notehead, int8_t* arrhythmic,
                        int8_t* stemDown, int8_t* beamed, int8_t* beamStart);

void calculateAnacrusis(int32_t unused, int32_t units, int32_t denominator, int32_t* outNumerator,
                        int32_t* outDenominator);

uint8_t calcTonic(uint32_t pattern);
int8_t calcKeySignature(const int8_t* transpositions, int8_t* keys, bool currentTrackOnly, float startLimit,
                        float endLimit, uint32_t* counts);
