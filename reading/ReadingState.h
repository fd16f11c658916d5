// What the reading task and the main thread share while a page is read: the reading flags and
// progress counters (records/ReadingFlags.h), the program's own 'ORdr' events from the task to
// the main thread, the cancellation poll every long reading step calls, and two small helpers of
// the reading passes.
#pragma once
#include <atomic>
#include <cstdint>

#include "host/core/HostTypes.h"
#include "host/core/MacTypes.h"
#include "records/ReadingFlags.h"

// --- Events from the reading task to the main thread -----------------------------------------

// Event class of the program's own reading events.
constexpr EventClass kEventClassReading = FOUR_CHAR_CODE("ORdr");
enum : EventKind {
  kReadingEventTaskEnded = 1,    // the reading task ended
  kReadingEventPageReady = 2,    // the page is read and no stop was requested
  kReadingEventProgress = 3,     // progress changed
  kReadingEventReadNext = 4,     // look for the next page marked for reading
  kReadingEventEngineAssert = 5, // the recognition engine stopped on an internal check
};

// Posts an 'ORdr' event of `kind`, without parameters, at standard priority to the main event
// queue. Safe from any thread. False when the event could not be made or posted.
bool PostReadingEvent(EventKind kind);

// --- Progress and cancellation ----------------------------------------------------------------

// With -1 one more block is done; otherwise greyblockn = percent x ngreyblocks / 100. Then posts a
// progress event unless files are being opened.
void updateGreyBlocks(int percent);
// Maps a percentage of the work after the stave-line removal of a handwritten page onto the rest
// of the progress bar.
void updateGreyBlocks_HNP(int percent);
// The cancellation poll. True means go on.
bool MTcheck(unsigned poll);

// --- Helpers of the reading passes ------------------------------------------------------------

// The average of the largest cluster of values: for each value, the values within `tolerance`
// of it; the first largest such group wins; its sum / count (integer division). 0 when n is 0.
int CommonAverage(const int* v, int n, int tolerance);
// True when the time signature in Gtsigtop / Gtsigbot has a bottom code of 5 or 6 and a top of
// 2, 3 or 4.
bool allowedTsig();
