/*
 * Chooses clefs for a stave by turning pitches into line numbers and measuring how far a note lies
 * from the centre of the lines a clef accepts. setupClefs fixes the starting clef and its
 * alternative in a ClefInfo; calcNextClef takes that ClefInfo for one event and returns the clef
 * to use there, looking ahead over later events of the stave. Notes are read from the global
 * tonquillTracks, and the recursion depth is a file-wide counter, so two calcNextClef chains must
 * not run at once.
 */
#include "relayout/Clefs.h"

#include <cmath>

#include "document/NotePitch.h"
#include "relayout/RelayoutState.h"

namespace {

// Depth of the running calcNextClef chain.
int32_t recursionLimit = 0;

const Clef kTreble{2, 0};
const Clef kBass{8, 0};

int eventPitch(uint32_t track, uint32_t event, int8_t transpose) {
  return int(TQAverageNotePitch(track, event)) + transpose;
}

int lineOn(int pitch, int32_t key, Clef clef) { return calcRawLine(pitch, key, clef.type, clef.octave); }

double middle(int32_t upper, int32_t lower) { return (double(upper) + double(lower)) / 2.0; }

// A present event of the stave.
bool ofStave(const NotesFound& e, uint32_t staveInTrack) {
  return TQNotePresent(&e, -1, -1.0f) && e.staveInTrack == staveInTrack;
}

}  // namespace

int32_t compareClefPitch(Clef a, Clef b) { return lineOn(1, 0, b) - lineOn(1, 0, a); }

void setClefBoundaries(Clef clef, Clef other, int32_t* upper, int32_t* lower) {
  const int32_t d = compareClefPitch(clef, other);
  if (d == 0) {
    *upper = 31;
    *lower = 1;
  } else if (d < 0) {
    *upper = 25;
    *lower = 1;
  } else {
    *upper = 31;
    *lower = 7;
  }
  // The clefs two octaves up or down are the last ones calcNewBestClef can turn to, so their outer
  // end stays open.
  if (clef.type == 2 && clef.octave == 4) *upper = 31;
  if (clef.type == 8 && clef.octave == 3) *lower = 1;
}

bool fitNoteOnClef(uint32_t track, Clef clef, Clef other, int32_t key, int8_t transpose, uint32_t event,
                   bool useBoundaries) {
  // Type 0 is a missing clef and accepts no note.
  if (clef.type == 0) return false;
  int32_t upper = 31, lower = 1;
  if (useBoundaries) setClefBoundaries(clef, other, &upper, &lower);
  const int line = lineOn(eventPitch(track, event, transpose), key, clef);
  return lower <= line && line <= upper;
}

bool compareClefs(Clef a, Clef b, Clef reference, int32_t key, int8_t transpose, uint32_t track, uint32_t event) {
  int32_t upperA, lowerA, upperB, lowerB;
  setClefBoundaries(a, reference, &upperA, &lowerA);
  setClefBoundaries(b, reference, &upperB, &lowerB);
  const int pitch = eventPitch(track, event, transpose);
  const double onA = lineOn(pitch, key, a), onB = lineOn(pitch, key, b);
  // Each clef is measured from the centre of its own range: 1 to 25 gives 13, 7 to 31 gives 19. A
  // tie goes to a, so argument order matters.
  return std::fabs(middle(upperB, lowerB) - onB) >= std::fabs(middle(upperA, lowerA) - onA);
}

bool compareClefs(Clef a, Clef b, int32_t key, int8_t transpose, uint32_t, uint8_t pitch) {
  const int p = int(pitch) + transpose;
  return std::abs(16 - lineOn(p, key, b)) >= std::abs(16 - lineOn(p, key, a));
}

bool defaultClefBetter(ClefInfo& info, int32_t key, uint32_t track, uint32_t staveInTrack, int8_t transpose) {
  const NoteTrack& t = tonquillTracks.tracks[track];
  if (t.numNotes == 0) return true;
  int32_t upper, lower;
  setClefBoundaries(info.secondary, info.primary, &upper, &lower);
  const double mid = middle(upper, lower);
  int32_t sumPrimary = 0, sumSecondary = 0, count = 0;
  for (uint32_t i = 0; i < t.numNotes; ++i) {
    const NotesFound& e = t.notes[i];
    if (!ofStave(e, staveInTrack) || e.numNoteDurations == -1 || e.voice >= 2) continue;
    const int pitch = uint8_t(transpose + TQAverageNotePitch(track, i));
    sumPrimary += lineOn(pitch, key, info.primary);
    sumSecondary += lineOn(pitch, key, info.secondary);
    ++count;
  }
  if (count == 0) return true;
  // The averages are truncated to whole lines. With sums 61 and 25 over 3 notes, the primary
  // averages 20, which is 4 from 16; the secondary averages 8, which is 5 from a centre of 13, so
  // the primary wins.
  return std::fabs(mid - double(sumSecondary / count)) >= double(std::abs(16 - sumPrimary / count));
}

ClefInfo setupClefs(uint32_t track, uint32_t staveInTrack, int32_t key, int8_t transpose, ClefsForInstrument* clefs) {
  ClefInfo info;
  if (clefs && clefs->count > 0 && clefs->types[0] != 12) {
    info.primary = Clef{clefs->types[0], clefs->octaves[0]};
    info.secondary = clefs->count >= 2 ? Clef{clefs->types[1], clefs->octaves[1]} : Clef{0, 0};
  } else {
    // Both clefs must be set before defaultClefBetter, which reads them from info.
    info.primary = kTreble;
    info.secondary = kBass;
    if (!defaultClefBetter(info, key, track, staveInTrack, transpose)) {
      info.primary = kBass;
      info.secondary = kTreble;
    }
  }
  bool allPrimary = true, allSecondary = true;
  const NoteTrack& t = tonquillTracks.tracks[track];
  for (uint32_t i = 0; i < t.numNotes && (allPrimary || allSecondary); ++i) {
    if (!ofStave(t.notes[i], staveInTrack)) continue;
    // A clef passed as its own alternative has offset 0 and gets the full range 1 to 31.
    if (allPrimary && !fitNoteOnClef(track, info.primary, info.primary, key, transpose, i, true)) allPrimary = false;
    if (allSecondary && !fitNoteOnClef(track, info.secondary, info.secondary, key, transpose, i, true))
      allSecondary = false;
  }
  // A clef that holds every event wins, the primary first; if neither does, the averages decide. A
  // stave without events keeps the primary.
  if (allPrimary || (!allSecondary && defaultClefBetter(info, key, track, staveInTrack, transpose))) {
    info.current = info.primary;
  } else {
    info.current = info.secondary;
    const Clef p = info.primary;
    info.primary = info.secondary;
    info.secondary = p;
  }
  return info;
}

Clef calcNewBestClef(uint32_t track, ClefInfo& info, int32_t key, int8_t transpose, int32_t event) {
  const uint32_t e = uint32_t(event);
  if (fitNoteOnClef(track, info.primary, info.primary, key, transpose, e, true)) return info.primary;
  if (fitNoteOnClef(track, info.secondary, info.primary, key, transpose, e, true)) return info.secondary;
  // The last clef is returned untested, so there is a result even when nothing fits.
  auto family = [&](Clef plain, Clef once, Clef twice) {
    if (fitNoteOnClef(track, plain, info.primary, key, transpose, e, true)) return plain;
    if (fitNoteOnClef(track, once, info.primary, key, transpose, e, true)) return once;
    return twice;
  };
  if (TQAverageNotePitch(track, e) > 59) return family(kTreble, Clef{2, 2}, Clef{2, 4});
  return family(kBass, Clef{8, 1}, Clef{8, 3});
}

// info is left unchanged, so the caller has to record the returned clef as current before asking
// about a later event.
Clef calcNextClef(ClefInfo& info, int32_t key, uint32_t track, uint32_t staveInTrack, int8_t transpose,
                  uint32_t event) {
  const NoteTrack& t = tonquillTracks.tracks[track];
  if (event >= t.numNotes) return info.primary;
  ++recursionLimit;
  Clef best = calcNewBestClef(track, info, key, transpose, int32_t(event));
  if (!fitNoteOnClef(track, info.current, info.current, key, transpose, event, false)) {
    --recursionLimit;
    return best;
  }
  const int line = lineOn(eventPitch(track, event, transpose), key, info.current);
  // Within 7 lines of the centre 16 the current clef is kept, whatever the best clef is.
  if (line >= 9 && line <= 23) {
    best = info.current;
  } else if (compareClefs(best, info.current, info.primary, key, transpose, track, event)) {
    // Keep the change only when the current clef does not serve one of the next notes as well.
    int32_t count = 0;
    for (uint32_t j = event + 1; j < t.numNotes; ++j) {
      // The look-ahead shrinks with depth: 7 notes at depth 1, one at depth 7, none from depth 8.
      if (count > 7 - recursionLimit) break;
      if (!ofStave(t.notes[j], staveInTrack)) continue;
      if (compareClefs(info.current, best, info.primary, key, transpose, track, j)) {
        best = info.current;
        break;
      }
      ++count;
    }
  } else {
    best = info.current;
  }
  // Ends the chain at ten nested calls; setting 9 is this call's own decrement.
  if (recursionLimit == 10) {
    recursionLimit = 9;
    return best;
  }
  for (uint32_t j = event + 1; j < t.numNotes; ++j) {
    if (!ofStave(t.notes[j], staveInTrack)) continue;
    const Clef next = calcNextClef(info, key, track, staveInTrack, transpose, j);
    // The next event's clef is taken already here if it suits this event at least as well, which
    // moves a coming change forward.
    if (compareClefs(next, best, info.primary, key, transpose, track, event)) best = next;
    break;
  }
  --recursionLimit;
  return best;
}
