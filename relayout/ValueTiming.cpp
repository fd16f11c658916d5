/*
 * Turns the packed durations and object bytes of note values into lengths, seconds, layout room
 * and attributes, and estimates a key from the pitches that tracks hold. Lengths are counted in
 * units, 256 to a quarter and 1024 to a whole note; seconds and spacing both derive from that
 * count, the seconds through the shared g_TQTempo. The attribute readers walk a value's objects
 * and write just the outputs whose pointers are given. The key detector reduces a histogram of
 * pitch classes to a five-bit pattern and settles doubtful patterns by going back to the
 * histogram.
 */
#include "relayout/ValueTiming.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/NotePitch.h"
#include "document/StaveChannel.h"
#include "records/ScoreDocument.h"
#include "relayout/RelayoutState.h"

namespace {

// Beat code of a power-of-two denominator: 7 - log2(d).
uint32_t denominatorCode(uint32_t denominator) {
  // Counts the halvings down to 1: 4 takes two, giving code 5. A denominator of 0 or 1 gives 7,
  // and 6 is treated like 4.
  uint32_t log = 0;
  while (denominator > 1) {
    denominator >>= 1;
    ++log;
  }
  return uint32_t(7 - int32_t(log));
}

}  // namespace

// With wholeTuplet a tuplet is counted once: the value at position 2 gives the length of the group
// and its other values give 0. Equal tuplet numbers count as no tuplet.
uint32_t calcBeatUnitsFromDuration(const TQNotationNoteDuration* value, bool wholeTuplet) {
  const bool tuplet = value->tupletDen != 0 && value->tupletDen != value->tupletNum;
  if (!tuplet) {
    // Code 5 gives 256 units; each dot adds half of the step before, so one dot makes 384.
    const uint32_t l = 8u << value->beatCode;
    uint32_t units = l;
    for (int k = 1; k <= value->dots; ++k) units += l >> k;
    return units;
  }
  // The product is formed before the truncating division: code 5 with tupletNum 2 and tupletDen 3
  // gives 512 / 3 = 170.
  if (!wholeTuplet) return (8u << value->beatCode) * value->tupletNum / value->tupletDen;
  return value->tupletPosition == 2 ? (8u << value->tupletUnitCode) * value->tupletNum : 0;
}

float convertBeatUnitsToSecs(int32_t units, uint32_t denominator) {
  const uint32_t code = denominatorCode(denominator);
  // The tempo counts beats of the given denominator: at 120, 384 units last 0.75 s over 4 but 1.5
  // s over 8.
  return float(units) / float(8u << code) * 60.0f / float(g_TQTempo);
}

float convertTimingToSecs(TQNotationNoteDuration* value, uint32_t numerator, uint32_t denominator, bool useBarCount,
                          bool wholeTuplet) {
  int32_t units;
  // A value that spans bars takes its length from the time signature: two bars of 3/4 give 6 * 256
  // = 1536 units. A bar count of 0 falls back to the written duration.
  if (useBarCount && value->barCount != 0) {
    const uint32_t code = denominatorCode(denominator);
    units = int32_t(((numerator * uint32_t(value->barCount)) << code) << 3);
  } else {
    units = int32_t(calcBeatUnitsFromDuration(value, wholeTuplet));
  }
  return convertBeatUnitsToSecs(units, denominator);
}

double calcNoteSpacing(const TQNotationNoteDuration* value, double coefficient) {
  const double q = double(calcBeatUnitsFromDuration(value, false)) / 256.0;
  // With coefficient 1 a quarter gets 2.0. Anything longer than four quarters stays at 8.0, and a
  // value of an eighth of a quarter is raised from 0.25 to 0.5.
  return std::max(N_MINPADDING, 2.0 * coefficient * std::min(N_MAXNOTELENGTH, q));
}

// Returns numNotes when the voice has no further event, so the result must be checked before it is
// used as an index.
uint32_t nextNoteInVoice(uint32_t event, uint32_t track, uint8_t staveInTrack, uint8_t voice) {
  const NoteTrack& t = tonquillTracks.tracks[track];
  for (uint32_t i = event + 1; i < t.numNotes; ++i) {
    const NotesFound& e = t.notes[i];
    if (!TQNotePresent(&e, -1, -1.0f)) continue;
    if (e.numRestDurations == -1) continue;
    if (e.staveInTrack == staveInTrack && e.voice == voice) return i;
  }
  return t.numNotes;
}

// The walk does not stop at the first tie, so the last one wins; without a tie the outputs keep
// their old values.
bool getKanteloTieData(const TQNotationNoteDuration* value, int32_t* shape, int32_t* direction) {
  bool found = false;
  walkValueObjects(value, [&](const uint8_t* o, int32_t) {
    if (objectClass(o[0]) != kClassGroup || groupKind(o) != kGroupTie) return;
    found = true;
    if (shape) *shape = o[3];
    // Bit 7 is a sign over a seven-bit magnitude, not two's complement: 0x85 gives -5.
    if (direction) *direction = (o[4] & 0x80) ? -int32_t(o[4] & 0x7F) : int32_t(o[4] & 0x7F);
  });
  return found;
}

void getKanteloRestData(const TQNotationNoteDuration* value, int32_t* mark) {
  walkValueObjects(value, [&](const uint8_t* o, int32_t) {
    if (objectClass(o[0]) == kClassRest && mark) *mark = (o[1] >> 2) & 3;
  });
}

void getKanteloNoteData(const TQNotationNoteDuration* value, int32_t* line, int32_t* accidental, int8_t* crossStave,
                        int32_t* mark, int32_t* articulations, int8_t* small, int32_t* notehead, int8_t* arrhythmic,
                        int8_t* stemDown, int8_t* beamed, int8_t* beamStart) {
  walkValueObjects(value, [&](const uint8_t* o, int32_t len) {
    // Byte 5 is read below, so a shorter object is skipped. It is the first head's byte; further
    // heads are not looked at.
    if (objectClass(o[0]) != kClassNote || len < 6) return;
    if (line) *line = o[5] & 0x1F;
    if (accidental) *accidental = o[5] >> 5;
    if (crossStave) *crossStave = int8_t((o[2] >> 3) & 3);
    if (mark) *mark = o[2] >> 5;
    if (articulations) *articulations = o[3] & 0x7F;
    if (small) *small = int8_t(o[3] >> 7);
    if (notehead) *notehead = o[4] & 3;
    if (arrhythmic) *arrhythmic = int8_t((o[4] >> 2) & 1);
    if (stemDown) *stemDown = int8_t((o[4] >> 5) & 1);
    if (beamed) *beamed = int8_t((o[4] >> 6) & 1);
    if (beamStart) *beamStart = int8_t(o[4] >> 7);
  });
}

void calculateAnacrusis(int32_t, int32_t units, int32_t denominator, int32_t* outNumerator, int32_t* outDenominator) {
  // The fraction starts as units / 1024, widened by the denominator, and is halved until the
  // numerator is odd or the denominator is reached. For denominator 4, 256 units end as 1/4 and
  // 128 as 1/8; 0 units end as 0/4.
  int32_t n = units * denominator;
  int32_t d = denominator * 1024;
  while (n % 2 == 0 && d != denominator) {
    n /= 2;
    d /= 2;
  }
  *outNumerator = n;
  *outDenominator = d;
}

// A pattern that is not listed gives 3, the same answer as 0x18.
uint8_t calcTonic(uint32_t pattern) {
  switch (pattern) {
    case 0x04: return 8;
    case 0x0C: return 1;
    case 0x10: return 0;
    case 0x18: return 3;
    case 0x1C: return 6;
    case 0x24: return 5;
    case 0x34: return 8;
    case 0x3C: return 11;
    case 0x40: return 10;
    case 0x48: return 7;
    case 0x4C: return 10;
    case 0x5E: return 6;
    case 0x60: return 5;
    case 0x64: return 2;
    case 0x6C: return 1;
    case 0x70: return 0;
    case 0x72: return 9;
    case 0x78: return 7;
    case 0x79: return 4;
    case 0x7C: return 4;
    case 0x7E: return 9;
    default: return 3;
  }
}

namespace {

// The key a pattern of prominent black keys stands for.
int keyFromPattern(uint32_t pattern, const double* h) {
  // Two choices that several patterns share, settled by which of two neighbouring pitch classes
  // weighs more.
  auto a = [&] { return h[0] > h[11] ? -4 : 5; };
  auto b = [&] { return h[4] >= h[5] ? 5 : h[0] > h[11] ? -5 : -6; };
  switch (pattern) {
    case 0x00: return 0;
    case 0x04: return -1;
    case 0x08: return h[6] >= h[5] ? 1 : h[11] > h[10] ? -3 : -2;
    case 0x0C: return -2;
    case 0x10: return h[4] > h[3] ? 0 : -3;
    case 0x14: return h[1] < h[2] ? -3 : -4;
    case 0x18: return -3;
    case 0x1C: return h[1] < h[2] ? (h[6] < h[7] ? -3 : -6) : a();
    case 0x20: return h[6] < h[5] ? -1 : 2;
    case 0x24: return h[6] < h[5] ? (h[8] < h[9] ? -1 : -4) : 2;
    case 0x28: return 0;
    case 0x2C: return h[8] < h[9] ? -5 : a();
    case 0x30: return h[11] > h[10] ? 3 : -4;
    case 0x34: return a();
    case 0x38: return h[10] < h[9] ? 4 : a();
    case 0x3C: return h[6] < h[7] ? ((h[0] >= h[11] && h[5] >= h[4]) ? -4 : 5) : b();
    case 0x40: return 1;
    case 0x44: return h[4] > h[3] ? 2 : -2;
    case 0x48: return h[11] > h[10] ? 1 : -2;
    case 0x4C: return h[0] < h[11] ? -6 : h[1] < h[2] ? -2 : -5;
    case 0x50: return 3;
    case 0x54: return -6;
    case 0x58: return h[10] < h[9] ? 4 : -6;
    case 0x5C: return h[1] < h[2] ? -6 : b();
    case 0x60: return h[4] < h[5] ? 3 : 2;
    case 0x64: return h[3] < h[2] ? 2 : -5;
    case 0x68: return (h[0] > h[11] && h[4] < h[5]) ? -5 : 4;
    case 0x6C: return h[8] < h[9] ? -5 : b();
    case 0x70: return h[0] > h[11] ? 4 : 3;
    case 0x74: return b();
    case 0x78: return h[10] < h[9] ? 4 : b();
    case 0x7C: return h[0] > h[11] ? -5 : h[5] < h[4] ? 5 : -6;
    default: return 0;
  }
}

}  // namespace

// The keys array needs an entry for each track, or just one with currentTrackOnly. In that mode
// the transposed key is returned, otherwise the untransposed one. A valid g_TQCurrentTrack is then
// required, as it indexes the transpositions.
int8_t calcKeySignature(const int8_t* transpositions, int8_t* keys, bool currentTrackOnly, float startLimit,
                        float endLimit, uint32_t* counts) {
  if (counts) std::memset(counts, 0, 12 * sizeof(uint32_t));
  double h[12] = {};
  for (uint32_t t = 0; t < tonquillTracks.numTracks; ++t) {
    const NoteTrack& track = tonquillTracks.tracks[t];
    if (track.trackFlags & kTrackLeftOut) continue;
    if (currentTrackOnly && int32_t(t) != g_TQCurrentTrack) continue;
    for (uint32_t i = 0; i < track.numNotes; ++i) {
      // A negative endLimit means no time limit; the first 50 events of each track are then
      // enough, skipped ones included.
      if (endLimit < 0 && i >= 50) break;
      const NotesFound& e = track.notes[i];
      // Leaving the loop here relies on the events being ordered by start time.
      if (endLimit >= 0 && e.startTime > endLimit) break;
      if (!TQNotePresent(&e, -1, -1.0f)) continue;
      if (!(startLimit < 0 || e.endTime >= startLimit)) continue;
      double weight = 1.0;
      // Measured events count by strength times length, the length capped at 0.5: strength 80 over
      // 0.25 weighs 20. Others count 1.
      if (!(track.trackFlags & 0x10) && e.analysis && (e.analysis->flags & kAnalysisMeasured))
        weight = double(std::max<uint32_t>(1, e.strength)) * std::min(0.5, double(e.endTime - e.startTime));
      const int n = std::min<int>(e.numPitches, kMaxPitchEntries);
      for (int p = 0; p < n; ++p) {
        const int pc = e.pitches[p].pitch % 12;
        h[pc] += weight;
        if (counts) counts[pc] += 1;
      }
    }
  }
  // Exceeding one neighbour by a third is enough: 4 against 3 passes, as 3.99 is the limit. A
  // pitch class with no weight is never prominent.
  auto prominent = [&](int black, int below, int above) {
    return h[black] > 1.33 * h[below] || h[black] > 1.33 * h[above];
  };
  // Only multiples of 4 up to 0x7C can arise, and keyFromPattern has a case for each of the 32.
  uint32_t pattern = 0;
  if (prominent(10, 9, 11)) pattern |= 4;
  if (prominent(3, 2, 4)) pattern |= 8;
  if (prominent(8, 7, 9)) pattern |= 16;
  if (prominent(1, 0, 2)) pattern |= 32;
  if (prominent(6, 5, 7)) pattern |= 64;
  const int key = keyFromPattern(pattern, h);
  if (currentTrackOnly) {
    keys[0] = calcTransposedFromRawKeySig(int8_t(key), transpositions[g_TQCurrentTrack], false);
    return keys[0];
  }
  for (uint32_t t = 0; t < tonquillTracks.numTracks; ++t) {
    if (tonquillTracks.tracks[t].trackFlags & kTrackLeftOut) continue;
    keys[t] = calcTransposedFromRawKeySig(int8_t(key), transpositions[t], false);
  }
  return int8_t(key);
}
