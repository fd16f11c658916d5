// The layout of one system: every stave opens with its clef and key, then the events of all
// voices are taken in time order, each group of simultaneous events gets a common position spaced
// by its durations, completed bars get their barlines (whole-bar rests merged into multi-bar rests
// across single barlines) and the line ends at the last bar that fits. Trial mode (no objects, no
// staves) only advances the state and measures; final mode writes the system's records. Both make
// the same decisions.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"
#include "relayout/RelayoutState.h"
#include "relayout/SymbolBuilders.h"

// Lays out one system from the state in lv and leaves lv at the first event that did not fit.
// width is the line width in layout units, coefficient the stretch. On return *remaining is the
// room left at the line's right end, rowHeights and rowTops (pixels) the system's stave rows.
// True when the music ended in this system.
bool layoutSystem(LayoutVariables* lv, uint32_t startPos[kMaxNoteTracks][1][2], bool* timeSigPending,
                  signed char* transpose, KanteloObjects* objects, stave* staves, double width, double coefficient,
                  int16_t* rowHeights, int16_t* rowTops, double* remaining, bool final);
