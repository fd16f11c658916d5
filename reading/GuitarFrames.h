// The reader of a guitar chord diagram in a box of the page: its five fret lines, the six strings
// with the fret each is stopped at (or a cross above it), and the base-fret number beside it.
//
// Nothing in the program finds diagram boxes on a page, so nothing calls the reader yet (score
// assembly's FindGuitarFrames step finds none); it reads a box its caller sets in the record.
#pragma once
#include <cstdint>

#include "reading/SymbolCleanup.h"
#include "records/ReadingRecords.h"

// The value of a string crossed out above the diagram (not played).
constexpr uint8_t kStringCrossed = 7;

// Reads the diagram in frame's box (page pixels of readScan's page) into its base fret and string
// values (0 open or not marked, 1 to 4 the fret space stopped, 7 crossed). False when the box holds
// no diagram: five fret lines cannot be found (base fret and strings then 0), or a string has
// more than one other densely filled fret space (the strings before it keep their values).
bool readGuitarFrame(const uint8_t* bitmap, int rowWordsMinus1, guitarframe* frame);
// Whether the outline box (right and bottom exclusive) looks like a cross: ink in at least two of
// its corners and little ink in at least two of the middles of its sides.
bool areaContainsCross(const uint8_t* bitmap, int rowBytes, const cord& box);
// Fraction of black pixels in the rectangle (the part of it on the page); 0 when it has none.
float areaBlackness(const uint8_t* bitmap, int rowBytes, int x, int y, int width, int height);
