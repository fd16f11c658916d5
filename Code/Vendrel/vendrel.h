// Entry points of the recognition engine: stave finding.
//
// Results: 0 finished; 1 stopped by the cancellation callback or failed early; 9999 the stave
// finisher produced an error tag (no staves, or staves too big). Progress is reported as a
// percentage; the cancellation callback is called with 1 and a result of 0 stops the work.
// Either callback may be null.
//
// Every entry point registers the heaps' failure functions (heapoutofmemory, sheapoutofmemory)
// when it starts and keeps the tag (and for a broken check or an array that could not grow, the
// source file and line) of what ended it as the engine's last error, environ_lasterror(): none
// when it finished or its cancellation callback stopped it, so a result of 1 from a stop and
// from a failure are told apart.
#pragma once

#include <cstdint>

#include "environ.h"
#include "findstavfin.h"

typedef void (*vendrel_progressfunction)(int percent);
typedef int (*vendrel_cancelfunction)(int flag);

// The engine finds the five-line staves of the page (and the six-line ones when asked).
int VendrelFindFiveLineStaves(bool alsoSixLine, vendrel_progressfunction progress, vendrel_cancelfunction cancel);
// The staves the application found, refined on the page and finished in their own systems;
// offsets: per stave 6 x 1024 line offsets below the top line. The cancellation callback is not
// polled. 0, or 9999 when the finishing gives an error tag or a stave cannot be taken.
int VendrelUseKanteloStaves(const vendrel_kantelostave* staves, const std::int16_t* offsets, int count,
                            vendrel_progressfunction progress, vendrel_cancelfunction cancel);
// The full search over every line count 5, 6, 4, 3, 2, 1.
int VendrelFindStaves(vendrel_progressfunction progress, vendrel_cancelfunction cancel);

// Frees everything every engine module holds (the page image, the runs, the staves and every
// finder's records); may run any number of times.
void vendreltidyup();
