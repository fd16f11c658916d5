// The score's stave channels in memory: one growable block per channel, its used length, and
// the page table saying where each page begins in each channel. A second, temporary set of
// blocks holds the page being read until it is added to the score.
//
// Each operation has a form that takes the document and one that works on the open score.
#pragma once
#include <cstdint>

#include "records/ScoreDocument.h"

// Temporary set: the page being read (and scratch room for the file reader and stave moves).
inline uint8_t* manuscriptAreaT[kChannelEntries] = {};
inline Handle manuscriptAreaT_H[kChannelEntries] = {};
inline int32_t manuscriptPtrT[kChannelEntries] = {};

// Message shown when a channel block cannot be made or grown.
constexpr int kMsgNoChannelMemory = 494;
// Message shown when the marks describe more pages than the page table holds.
constexpr int kMsgTooManyPages = 610;
// Message shown when a system cannot be moved between channels.
constexpr int kMsgCannotMoveSystem = 437;

// Makes room in channel `channel`. Without a block: allocates exactly n bytes. With n < 0:
// shrinks the block by -n bytes (never below the used length). Otherwise grows the block to
// used length + n + 4 bytes when it is smaller. The channel's pointer is refreshed from its
// handle. On failure shows message 494, keeps the old block and returns false.
bool MoreManMem(ScoreDocument& doc, int channel, int32_t n);
bool MoreManMem(int channel, int32_t n);
// The same for the temporary set; a failure also compacts memory.
bool MoreManMemT(int channel, int32_t n);

// Frees the channel's block when it has one; the used length is kept.
void DisposeManHandle(ScoreDocument& doc, int channel);
void DisposeManHandle(int channel);
void DisposeManHandleT(int channel);

// The byte range [start, end) of system `system` (from 0) of page `page` (from 1) in `channel`;
// the end-of-system mark is not part of it, and an empty system gives an empty range at its
// mark. When the page or system lies beyond the channel's data, start is length - 1 and end the
// length.
void getstaveptrs(const ScoreDocument& doc, int page, int system, int channel, int32_t& start,
                  int32_t& end);
void getstaveptrs(int page, int system, int channel, int32_t& start, int32_t& end);

// Rebuilds the page starts of one channel from its end-of-page marks. Page 1 starts at 0 and
// page k + 1 right after the k-th 0x88 that ends no data (one followed by 0x90, or the last
// byte of the channel, ends the data). The row after the last page receives the end of the
// last page. Returns the pages found.
int setPageStat(ScoreDocument& doc, int channel);
int setPageStat(int channel);
// Rebuilds NumPages and every page start from the marks of channels 0..12. More page starts
// than the table holds stop the rebuild with message 610.
void setPageStats(ScoreDocument& doc);
void setPageStats();

// Moves the bytes of system `system` of the current page from channel `from` to channel `to`,
// in front of that system's objects in `to`; later page starts of both channels follow. When
// there is no room, or either channel lacks that system on the page, reports message 437 and
// returns false with nothing changed.
bool transferChannels(ScoreDocument& doc, int from, int to, int system);
bool transferChannels(int from, int to, int system);

// Clears n bytes of the buffer.
void ClearMem(void* buffer, int32_t n);
