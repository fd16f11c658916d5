// The scan log: every step of scanning is traced in "ScanLog.txt" in the music-pages folder, one
// line per step, indented by the depth of the step and headed by the name of the routine that
// logs it, so that a failed scan on a user's machine can be followed afterwards. The file is
// opened for appending for each line and never truncated, so it grows across runs.
//
// Main thread only.
#pragma once
#include "platform/File.h"

constexpr int kScanLogDepths = 32;
constexpr int kScanLogNameBytes = 64;

// Depth -1 starts a new session (a blank line, then "*** START OF NEW LOG SESSION ***"); depth 0
// to 31 writes one step: two blanks per depth level, "NAME() -> " and the formatted text, or
// "Last operation successful" when `format` is null. A null `name` uses the name last given at
// that depth. A log that cannot be opened is skipped silently.
void UpdateScanLog(int depth, const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Reads one line of 8-bit text: bytes are stored up to and including the first line feed,
// carriage return or zero byte, or until `length` - 1 bytes are stored; the buffer is then
// zero-terminated. Returns the number of bytes stored.
int readLine(File_Handle file, char* buffer, int length);
