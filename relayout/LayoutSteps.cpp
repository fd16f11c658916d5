/*
 * Steps the layout uses while it fills a line: picking the voices whose turn it is, noticing that
 * the line is full, and going back to an earlier state. A state is a LayoutVariables, saved and
 * restored with copyLayoutVariables and compared with compareNotes. Time within the bar decides
 * which voice comes next, while x decides when the line ends. The events come from tonquillTracks
 * and the voice counts from g_numVoices, so both must be set beforehand.
 */
#include "relayout/LayoutSteps.h"

#include <algorithm>
#include <cstring>

namespace {

// The voice slots of a per-voice field as one flat array: slot (track + staveInTrack) * 2 + voice.
template <typename T>
T* flat(T (&field)[kMaxNoteTracks][1][2]) {
  // Nested arrays lie in memory without gaps, so [t][0][v] is element t * 2 + v: track 2, voice 1
  // is slot 5.
  return &field[0][0][0];
}
template <typename T>
const T* flat(const T (&field)[kMaxNoteTracks][1][2]) {
  return &field[0][0][0];
}

uint32_t trackCount() { return std::min<uint32_t>(tonquillTracks.numTracks, kMaxNoteTracks); }
bool trackInUse(uint32_t t) { return (tonquillTracks.tracks[t].trackFlags & kTrackLeftOut) == 0; }

// Whether the voice's current event exists and takes no time.
bool atArrhythmic(const LayoutVariables* lv, uint32_t track, int slot) {
  // A voice that has run past its last event counts as not arrhythmic, so the event array is not
  // read beyond its end.
  const NoteTrack& nt = tonquillTracks.tracks[track];
  const uint32_t event = flat(lv->notePos)[slot];
  return event < nt.numNotes && nt.notes[event].arrhythmic != 0;
}

}  // namespace

// Bars outside the table count as '0', which also lets a caller ask for the bar before bar 0.
int32_t layoutBarType(const LayoutVariables& lv, int32_t bar) {
  if (bar < 0 || bar >= kMaxBarTypes) return '0';
  return lv.barTypes[bar];
}

// Copies the slots of the tracks that exist and leaves the rest of dst as it was. A field added to
// LayoutVariables must be added here too, or it will not come back when checkForEndOfLine returns
// to a saved state.
void copyLayoutVariables(LayoutVariables* dst, const LayoutVariables* src) {
  const uint32_t n = trackCount();
  const size_t slots = size_t(n) * 2;
  auto copySlots = [&](auto& d, const auto& s) {
    std::copy(flat(s), flat(s) + slots, flat(d));
  };
  copySlots(dst->notePos, src->notePos);
  copySlots(dst->durationPos, src->durationPos);
  copySlots(dst->restPos, src->restPos);
  copySlots(dst->barsIntoRest, src->barsIntoRest);
  copySlots(dst->xPos, src->xPos);
  copySlots(dst->barPos, src->barPos);
  copySlots(dst->tieOpen, src->tieOpen);
  copySlots(dst->tieStartNote, src->tieStartNote);
  // Each voice slot has five tuplet entries.
  const size_t tupletBytes = slots * 5;
  std::memcpy(&dst->tupletActive[0][0][0][0], &src->tupletActive[0][0][0][0], tupletBytes * sizeof(uint8_t));
  std::memcpy(&dst->tupletRemaining[0][0][0][0], &src->tupletRemaining[0][0][0][0], tupletBytes * sizeof(int32_t));
  std::memcpy(&dst->tupletFirstNote[0][0][0][0], &src->tupletFirstNote[0][0][0][0], tupletBytes * sizeof(int32_t));
  std::memcpy(&dst->tupletMark[0][0][0][0], &src->tupletMark[0][0][0][0], tupletBytes * sizeof(int32_t));
  for (uint32_t t = 0; t < n; ++t) {
    dst->numLines[t] = src->numLines[t];
    dst->tabStave[t] = src->tabStave[t];
    dst->smallStave[t] = src->smallStave[t];
    std::memcpy(dst->staveName[t], src->staveName[t], sizeof dst->staveName[t]);
    dst->clef[t] = src->clef[t];
    dst->keySig[t] = src->keySig[t];
  }
  std::memcpy(dst->barTypes, src->barTypes, sizeof dst->barTypes);
  std::memcpy(dst->barLengths, src->barLengths, sizeof dst->barLengths);
  dst->barNumber = src->barNumber;
  dst->timeSigNum = src->timeSigNum;
  dst->timeSigDen = src->timeSigDen;
  dst->measuredHeights = src->measuredHeights;
}

// Returns 0 when both states stand at the same place in the music, -1 when some voice of a is
// behind b, otherwise 1. Only reading positions count: a changed x or bar position alone still
// gives 0, which is how makeKantelo notices a page that took in nothing.
int32_t compareNotes(const LayoutVariables* a, const LayoutVariables* b) {
  const uint32_t n = trackCount();
  const size_t slots = size_t(n) * 2;
  auto same = [&](const auto& x, const auto& y) { return std::equal(flat(x), flat(x) + slots, flat(y)); };
  if (same(a->notePos, b->notePos) && same(a->durationPos, b->durationPos) && same(a->restPos, b->restPos) &&
      same(a->barsIntoRest, b->barsIntoRest))
    return 0;
  for (uint32_t t = 0; t < n; ++t) {
    for (uint32_t s = 0; s < tonquillTracks.tracks[t].numStaves; ++s) {
      const uint32_t stave = t + s;
      if (stave >= kMaxNoteTracks) break;
      for (int v = 0; v < g_numVoices[stave] && v < 2; ++v) {
        const int i = int(stave) * 2 + v;
        const uint32_t an = flat(a->notePos)[i], bn = flat(b->notePos)[i];
        if (an < bn) return -1;
        // At the same event the finer positions decide, and one smaller value is enough for -1,
        // even if another voice is ahead.
        if (an == bn && (flat(a->durationPos)[i] < flat(b->durationPos)[i] ||
                         flat(a->restPos)[i] < flat(b->restPos)[i] ||
                         flat(a->barsIntoRest)[i] < flat(b->barsIntoRest)[i]))
          return -1;
      }
    }
  }
  return 1;
}

// Lists the voices that stand earliest in the bar, with the largest x and edge among them. At
// equal time, events that take no time go first: if three voices stand at 256 and only the second
// is at such an event, the list holds that one alone and the others wait for a later call. list
// needs room for kMaxLayoutVoices entries.
uint32_t findVoicesWithEarliestNotes(const LayoutVariables* lv, const double edge[][1][2], VoiceToUpdate* list,
                                     double* maxX, double* maxEdge) {
  const uint32_t n = trackCount();
  const double* edges = &edge[0][0][0];
  uint32_t count = 0;
  uint32_t best = 0;
  bool grace = false;
  double bestX = 0, bestEdge = 0;
  int firstSlot = -1;
  auto restart = [&](uint32_t t, uint32_t s, int v, int slot) {
    list[0] = {t, uint8_t(s), uint8_t(v)};
    count = 1;
    best = flat(lv->barPos)[slot];
    bestX = flat(lv->xPos)[slot];
    bestEdge = edges[slot];
  };
  auto join = [&](uint32_t t, uint32_t s, int v, int slot) {
    if (count < kMaxLayoutVoices) list[count++] = {t, uint8_t(s), uint8_t(v)};
    bestX = std::max(bestX, flat(lv->xPos)[slot]);
    bestEdge = std::max(bestEdge, edges[slot]);
  };
  for (uint32_t t = 0; t < n; ++t) {
    if (!trackInUse(t)) continue;
    if (firstSlot < 0) {
      // The first voice of the first track in use gives the comparison its starting values; the
      // loop below skips its slot so that it is not listed twice.
      firstSlot = voiceSlotNumber(int(t), 0, 0);
      restart(t, 0, 0, firstSlot);
      grace = atArrhythmic(lv, t, firstSlot);
    }
    for (uint32_t s = 0; s < tonquillTracks.tracks[t].numStaves && t + s < kMaxNoteTracks; ++s) {
      for (int v = 0; v < g_numVoices[t + s] && v < 2; ++v) {
        const int slot = voiceSlotNumber(int(t), int(s), v);
        if (slot == firstSlot) continue;
        const uint32_t pos = flat(lv->barPos)[slot];
        if (pos < best) {
          restart(t, s, v, slot);
          grace = atArrhythmic(lv, t, slot);
        } else if (pos == best) {
          const bool arrhythmic = atArrhythmic(lv, t, slot);
          if (arrhythmic && !grace) {
            restart(t, s, v, slot);
            grace = true;
          } else if (arrhythmic == grace) {
            join(t, s, v, slot);
          }
        }
      }
    }
  }
  if (maxX) *maxX = bestX;
  if (maxEdge) *maxEdge = bestEdge;
  return count;
}

// Returns false while x is left of the limit; reaching it exactly already ends the line. Then
// everything goes back to the last state that fitted: the end of the last whole bar, or, when the
// system has no whole bar yet, the last step within the bar.
bool checkForEndOfLine(KanteloObjects* objects, LayoutVariables* lv, const LayoutVariables* stepState,
                       const LayoutVariables* barState, int32_t stepNotes, int32_t stepSymbols, int32_t barNotes,
                       int32_t barSymbols, uint8_t highestVoice[], int16_t above[], int16_t below[],
                       const int16_t stepAbove[], const int16_t stepBelow[], const int16_t barAbove[],
                       const int16_t barBelow[], bool* pending, bool stepPending, bool barPending, double x,
                       double rightLimit, uint32_t barsInSystem, bool changesFit, double edge[][1][2], bool output) {
  if (x < rightLimit) return false;
  const uint32_t n = trackCount();
  const bool inBar = barsInSystem == 0;
  copyLayoutVariables(lv, inBar ? stepState : barState);
  for (uint32_t t = 0; t < n; ++t) highestVoice[t] = 0;
  for (int s = 0; s < kMaxNoteTracks; ++s) {
    above[s] = inBar ? stepAbove[s] : barAbove[s];
    below[s] = inBar ? stepBelow[s] : barBelow[s];
  }
  *pending = inBar ? stepPending : barPending;
  // Lowering the counts drops the notes and symbols collected since the saved state, so they are
  // not written twice when the next line lays them out again.
  if (output && objects) {
    objects->counts[kCountNotes] = inBar ? stepNotes : barNotes;
    objects->counts[kCountSymbols] = inBar ? stepSymbols : barSymbols;
  }
  if (inBar || changesFit) return true;

  // The last complete bar closes at the line's end; a repeat that would open the next bar moves
  // to the next line with it.
  if (output && objects) objects->counts[kCountSymbols] = std::max(0, objects->counts[kCountSymbols] - g_numStavesPerSystem);
  // The restored state already stands in the next bar, so the bar being closed is one lower.
  int32_t type = layoutBarType(*lv, lv->barNumber - 1);
  // A barline that only opens a repeat ('2') becomes a plain one, and one that closes and opens
  // ('4') keeps its closing half ('3').
  if (type == '2') type = '0';
  if (type == '4') type = '3';
  double* edges = &edge[0][0][0];
  for (uint32_t t = 0; t < n; ++t) {
    if (!trackInUse(t)) continue;
    double x0 = rightLimit - 1;
    double xEnd = 0;
    for (uint32_t s = 0; s < tonquillTracks.tracks[t].numStaves && t + s < kMaxNoteTracks; ++s) {
      xEnd = flat(lv->xPos)[voiceSlotNumber(int(t), 0, 0)];
      // Measuring needs no collector.
      KanteloObjects none;
      // The reference needs an object even without a collector, hence the empty one; the last
      // argument is then false.
      addKanteloBarline(objects ? *objects : none, g_staveNumForTrack[t] + int(s), x0, xEnd, type, output && objects);
    }
    // Both voice slots of the stave get the barline's end as their edge, whether or not the second
    // voice is used.
    for (uint32_t s = 0; s < tonquillTracks.tracks[t].numStaves && t + s < kMaxNoteTracks; ++s)
      for (int v = 0; v < 2; ++v) edges[voiceSlotNumber(int(t), int(s), v)] = xEnd;
  }
  return true;
}
