// Values of other parts of the program that the page store reads: the output window's page
// height and a preference. The operations of other parts that the page store calls are hooks:
// document/PageListViewHooks.h, document/ScannedWindowHooks.h, document/PageReadingHooks.h,
// document/ScoreWindowHooks.h and document/ShellHooks.h.
#pragma once
#include <cstdint>

#include "document/ScoreWindowHooks.h"
#include "document/ShellHooks.h"
#include "document/PageListViewHooks.h"
#include "document/PageReadingHooks.h"
#include "document/ScannedWindowHooks.h"

// The output window's remembered page-image height; -1 asks for a new measurement.
inline int32_t dispWinSizeY = -1;

// Preference "Auto Read Always": pages added to the list are marked for reading.
inline bool g_AutoReadAfterScan = false;
