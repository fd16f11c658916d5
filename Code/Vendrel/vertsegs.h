// Vertical runs: every maximal vertical stretch of black pixels of the page image, found once
// per page and kept until the engine's tidy-up (also when the page image is set up again).
#pragma once

#include <cstdint>

#include "vendrel_types.h"

// A page has a run for about every pixel of noise, so a run is kept in 8 bytes: columns and
// rows are 16-bit, the page may be at most 65536 pixels each way, and the flags are bits.
struct vertseg {
  std::uint16_t col;
  std::uint16_t top;
  std::uint16_t end;         // first white row below the run (exclusive)
  std::uint8_t topon : 1;     // top end lies on a stave line
  std::uint8_t bottomon : 1;  // bottom end lies on a stave line
  std::uint8_t online : 1;    // the run is part of a stave line
};
static_assert(sizeof(vertseg) == 8);

// The widest and highest page the runs can be found on.
inline constexpr int vertsegs_maxpageside = 65536;

// Cancellation callback: called with 1; a result of 0 asks the work to stop.
typedef int (*vertsegs_cancelfunction)(int flag);

// The result of vertsegs_find when the cancellation callback stopped it.
inline constexpr const char* vertsegs_stoppedtag = "Xstopped";

// Finds the runs, sorted by column and then top row. Null when done (or when the runs exist
// already), vertsegs_stoppedtag when the callback (may be null) stopped it, "Xnovsegs" when the
// page has no vertical black run at all. A run that reaches the bottom edge is not kept. A page
// wider or higher than vertsegs_maxpageside breaks an engine check.
errortag vertsegs_find(vertsegs_cancelfunction cancel);

int vertsegs_numberof();
const vertseg* vertsegs_get(int i);

void vertsegs_setstaveflag(int i);
void vertsegs_setstavetopflag(int i);
void vertsegs_setstavebottomflag(int i);
bool vertsegs_staveflag(int i);
bool vertsegs_stavetopflag(int i);
bool vertsegs_stavebottomflag(int i);
void vertsegs_removeallstaveflags();

// The run of that column that holds the row (top <= row < end), or -1.
int vertsegs_containing(int row, int col);

void vertsegs_tidyup();
