// Tablature staves of a stave group: tab numbers take their rhythm from the normal stave nearest
// above or below, and the tab stave gets rests where the stave above it has them.
#pragma once
#include <cstdint>

#include "assembly/StaveGroup.h"
#include "reading/TextBlockOcr.h"

// A page holds at most this many symbols; no rest is added beyond it.
constexpr int kTabMaxSymbols = 1024;

void calcGuitarNoteDurations(stave* staves, int nStaves, note* notes, int nNotes, int first);
void insertGuitarRests(stave* staves, int nStaves, note* notes, int nNotes, symbol* symbols,
                       int32_t* nSymbols, int first);

// --- Fret numbers on a tab stave -----------------------------------------------------------

// Fret digits are read with the page reader's character recogniser, ocrBlockNew
// (reading/TextBlockOcr.h); a result above 89 is accepted.

// The value of an x read on a tab line.
constexpr int kTabCross = 256;

// Reads the number (one or two digits, or an x) whose ink leaves the line near column x: returns
// 0 to 31, kTabCross for an x, or 0 with certainty 0 when nothing was read. On success certainty
// is 100 and the box is set; `right` is always the right edge reached. In tab mode `line` is the
// tab line (0 the top one); in notehead mode it is the head's position code, and only an x is
// looked for. The page's size is readScan's image size.
int ReadTabNumber(const uint8_t* page, int x, int yTop, int yBottom, float halfGap, int rowBytes,
                  const stave* staves, int nStaves, int k, int line, int yStep, int& top,
                  int& bottom, int& left, int& right, int& certainty, int secondStep,
                  bool notehead);

// Scans every line of tab stave k for fret numbers and stores each as a tab-number note (value
// 15, voice 2, the fret in the note's fret field); an x is skipped. Numbers beyond the note
// store's 4096 are not stored. False when reading was cancelled.
bool FindTabNumbers(const uint8_t* page, int rowWordsMinus1, int lastRow, stave* staves,
                    int& nStaves, int k, note* notes, int32_t& nNotes, int staveInGroup, int first);
