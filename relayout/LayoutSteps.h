// Services on the layout state that the system layout and the page planning share: copying a
// state, comparing how far two states have got through the music, choosing the voices whose
// events come next in time, and deciding after a step whether the line is full (rolling the state
// back to the last point that fitted when it is).
#pragma once
#include <cstdint>

#include "relayout/RelayoutState.h"
#include "relayout/SymbolBuilders.h"

// One voice chosen for the next layout step.
struct VoiceToUpdate {
  uint32_t track = 0;
  uint8_t staveInTrack = 0;
  uint8_t voice = 0;
};
// The most voices a step can take.
constexpr int kMaxLayoutVoices = 10;

// The barline type closing bar `bar`; a bar past the table's end closes with a single barline.
int32_t layoutBarType(const LayoutVariables& lv, int32_t bar);

// Copies the state of the note tracks in use; entries of later tracks in dst are kept.
void copyLayoutVariables(LayoutVariables* dst, const LayoutVariables* src);
// 0 when a and b are at the same place in every voice; -1 when a lags behind b in a voice; else 1.
int32_t compareNotes(const LayoutVariables* a, const LayoutVariables* b);
// The voices at the smallest bar position, grace notes before ordinary events; their count. The
// largest cursor and edge among them go to maxX and maxEdge (either may be null).
uint32_t findVoicesWithEarliestNotes(const LayoutVariables* lv, const double edge[][1][2], VoiceToUpdate* list,
                                     double* maxX, double* maxEdge);
// Whether the step just laid out ran to or past rightLimit; when it did, the state goes back to
// the step's start (no bar complete in the system) or the last complete bar's end, whose closing
// barlines are rebuilt at the line's end unless the changes of the next bar fit.
bool checkForEndOfLine(KanteloObjects* objects, LayoutVariables* lv, const LayoutVariables* stepState,
                       const LayoutVariables* barState, int32_t stepNotes, int32_t stepSymbols, int32_t barNotes,
                       int32_t barSymbols, uint8_t highestVoice[], int16_t above[], int16_t below[],
                       const int16_t stepAbove[], const int16_t stepBelow[], const int16_t barAbove[],
                       const int16_t barBelow[], bool* pending, bool stepPending, bool barPending, double x,
                       double rightLimit, uint32_t barsInSystem, bool changesFit, double edge[][1][2], bool output);
