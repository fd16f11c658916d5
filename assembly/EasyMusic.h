// The easy-music table: a stretch of one stave channel (usually one bar) decoded into rows of
// simultaneous notes and rests, with each cell's voice, duration, beams and tuplet unpacked.
// The voice assignment and the rhythm correction work on it; the page finishing measures bars
// with it. Durations are in ticks (1/1024 of a semibreve) unless said otherwise.
#pragma once
#include <cstdint>
#include <cstring>

#include "records/ReadingRecords.h"

using EasyRow = noterestid[kRhythmCellsPerRow];

// Flag bits of a cell.
enum EasyFlag : uint16_t {
  kCellIsNote = 1 << 0,
  kCellStemmed = 1 << 1,
  kCellSmallNote = 1 << 2,
  kCellArrhythmic = 1 << 3,
  kCellBeamJoined = 1 << 4,
  kCellBeamed = 1 << 5,
  kCellStemDown = 1 << 6,
  kCellAttachedText = 1 << 7,
  kCellDetachable = 1 << 8,
  kCellLinkedRest = 1 << 9,
  kCellCorrectionMark = 1 << 10,
};
// A tuplet end read from a channel: later than any row.
constexpr uint32_t kTupletEndUnknown = 0x7FFFFFFF;
// A dropped cell: the write-back deletes its object.
constexpr int kDroppedVoice = 4;

// Field access under the names the rhythm code uses (see the mapping in ReadingRecords.h).
inline bool cellHas(const noterestid& c, uint16_t f) { return (c.flags & f) != 0; }
inline int cellValue(const noterestid& c) { return c.duration; }
inline int32_t cellTicks(const noterestid& c) { return c.ticks; }
inline int cellTupletCount(const noterestid& c) { return c.groupByteA; }
inline bool cellTupletBracket(const noterestid& c) { return (c.groupFlag & 0x10000u) != 0; }
inline bool cellFingeringPending(const noterestid& c) { return (c.working4[0] & 1) != 0; }
inline bool cellFingeringKeep(const noterestid& c) { return (c.working4[0] & 2) != 0; }
inline void setCellFingeringKeep(noterestid& c, bool on) {
  c.working4[0] = uint8_t(on ? (c.working4[0] | 2) : (c.working4[0] & ~2));
}
void cellTupletBox(const noterestid& c, int16_t box[4]);
void setCellTupletBox(noterestid& c, const int16_t box[4]);

// A table with its counts, on the heap. `rows` is the number of rows in use.
struct EasyTable {
  EasyTable() = default;
  EasyTable(const EasyTable&) = delete;
  EasyTable& operator=(const EasyTable&) = delete;
  ~EasyTable() { release(); }
  EasyRow* cells = nullptr;
  int* counts = nullptr;
  int rows = 0;
  // Allocates the 256 rows and counts; false when memory is short (nothing kept).
  bool allocate();
  void release();
  bool ok() const { return cells && counts; }
};
// Copies the rows in use and their counts.
void copyEasyRows(EasyRow* to, int* toCounts, const EasyRow* from, const int* fromCounts, int rows);

// ---- counting helpers (timing arrays are int[4], one per voice) ----
int32_t calcDuration(int value, int dots);
// Duration in 128ths of a semibreve: 1 for value 15.
int32_t CalcshdsqUnits(int value, int dots);
int equalVoiceTiming(const int32_t timing[4], int32_t len);
int32_t differenceInVoiceTiming(const int32_t timing[4], int32_t len);
int32_t maxVoiceTimingDifference(const int32_t timing[4], int32_t len);
int32_t sumOfVoiceTiming(const int32_t timing[4]);
void equaliseMissingRests(int32_t timing[4], int32_t len);
int calcMaxVoices(const EasyRow* table, const int* counts, int rows, bool withDetachable);
bool compatibleStems(const noterestid& a, const noterestid& b, int maxVoices);
int concurrentVoices(const noterestid* row, int n);
bool sameVoiceAsConcurrentNote(int voice, const noterestid* row, int n);

// ---- the table and the channel ----
// Builds the table from the objects of [from, to). firstObject is the box index of the object at
// `from`, or -1 without boxes. Rows beyond 256 are not taken.
void makeEasyMusic(const uint8_t* bytes, int32_t from, int32_t to, int firstObject, EasyRow* table,
                   int* counts, int& rows);
// Writes the table back into [from, to), which must end the data of `bytes`; `room` bytes beyond
// `to` may be used by objects put back. Returns the stretch's new end. When the result would not
// fit, nothing is changed (bytes and boxes) and `to` is returned. `spanners` (int[4]) or null.
int32_t setEasyMusic(uint8_t* bytes, int32_t from, int32_t to, int32_t room, EasyRow* table,
                     const int* counts, int rows, int firstObject, int* spanners, bool clearMarks);
// Times each voice of the table; true when some event lasts a semibreve or more.
bool barTiming(const EasyRow* table, const int* counts, int rows, int32_t timing[4], int& busiest);

// The time signature in force after `limit` system-end marks, over stave channels 1 to
// channelCount - 1: the page being read when `current`, else the score's channels. Outputs are
// kept when nothing is found.
bool calcStaveTimeSig(int limit, int& top, int& code, int32_t& ticks, const readscanattr& rs,
                      bool current);
