// The reading flags and progress counters that the reading task and the main thread share while
// a page is read; the page store, the score file and the shell read them too.
//
// Each is written by one thread and read by the other, so each is atomic: a plain variable
// shared between threads is a data race. Every access is relaxed where only the value itself
// matters; a stale read only delays a reaction by one poll.
#pragma once
#include <atomic>
#include <cstdint>

// Index in the page list of the page being read.
inline std::atomic<int32_t> ReadingPage{0};
// 1 while a reading task exists (from the start request until the task-ended event is posted).
inline std::atomic<int32_t> ReadingThread{0};
// 1 while the reading task is still getting the page's staves.
inline std::atomic<int32_t> FindingStaves{0};
// Cleared when a read starts; read by the scanned-page window's drawing.
inline std::atomic<int32_t> ReadingGrey{0};
// A stop has been requested or the read failed; polled by every long step.
inline std::atomic<bool> StopReading{false};
// Progress: greyblockn of ngreyblocks blocks done.
inline std::atomic<int32_t> ngreyblocks{1};
inline std::atomic<int32_t> greyblockn{0};
// Earliest time (centiseconds of the monotonic clock) of the next Escape poll.
inline std::atomic<int32_t> NextTime{0};
// Cleared by MTcheck(0).
inline std::atomic<bool> reading{false};
// Set false by the task at the start of every read and false throughout it.
inline std::atomic<bool> g_ReadingUsingHNP{false};
// The page being read is on dotted stave paper.
inline std::atomic<bool> g_ReadingDottedStavelinePaper{false};
// Share of the progress bar given to stave-line removal of handwritten pages (20 or 50).
inline std::atomic<int32_t> g_HNPSLRemovalTimePerc{50};
// Per number of lines (0 to 6), the stave height in pixels below which a stave counts as small;
// 0 when the page has no stave with that many lines. Filled per page by the reading task.
inline std::atomic<int32_t> smallstavethreshold[7]{};
// Draw search boxes while reading; cleared when a read starts.
inline std::atomic<bool> readDraw{false};

// Files are being opened: no progress events are posted meanwhile. Set by the file opening of
// the application shell.
inline std::atomic<bool> g_OpeningFiles{false};

// The time signature found for the page being read (numerator, denominator code); written by
// score assembly, tested by allowedTsig.
inline std::atomic<int32_t> Gtsigtop{0};
inline std::atomic<int32_t> Gtsigbot{0};
