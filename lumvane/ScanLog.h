// Lumvane's scan log: the same file and line form as Kantelo's ("ScanLog.txt" in the
// music-pages folder), so that one file shows both programs' steps of a scan in order. Lumvane
// only appends: the file holds Kantelo's lines from before Lumvane started.
#pragma once

namespace lumvane {

constexpr int kScanLogDepths = 32;
constexpr int kScanLogNameBytes = 64;

// depth -1 starts a new session (an empty line and "*** START OF NEW LOG SESSION ***"); depth 0
// to 31 writes a line: two spaces per depth, the name last given at that depth, "() -> " and the
// message formatted printf-style ("Last operation successful" for a null format). A line that
// cannot be written is dropped.
void UpdateScanLog(int depth, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace lumvane
