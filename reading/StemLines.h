// The beam and flag line tables that the beam and flag samplers of score assembly walk, and the
// lookup of heads inside a rectangle.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

constexpr int kBeamAngles = 23;     // -44 to +44 degrees in steps of 4
constexpr int kBeamLinePoints = 14;
constexpr int kFlagAngles = 4;      // 38, 46, 54 and 62 degrees
constexpr int kFlagLinePoints = 7;
constexpr int kHorizontalBeam = 11;  // the beam angle of 0 degrees

// Beam angles in radians; the points i x cos a and i x sin a along each; the slope of each in
// 1/4096 (a positive angle runs downward away from the stem).
inline double beamang[kBeamAngles];
inline double beamLinex[kBeamAngles][kBeamLinePoints];
inline double beamLiney[kBeamAngles][kBeamLinePoints];
inline int32_t beamGradient[kBeamAngles];
// Points along the four flag angles; the down-stem flags rise, so their y is negated.
inline double flagupLinex[kFlagAngles][kFlagLinePoints];
inline double flagupLiney[kFlagAngles][kFlagLinePoints];
inline double flagdownLinex[kFlagAngles][kFlagLinePoints];
inline double flagdownLiney[kFlagAngles][kFlagLinePoints];

// Fills the tables above. Start-up calls it once.
void createLineData();

// The smallest value code of the live, normal-size heads (other than `except`) meeting the
// rectangle x0..x1, y0..y1, or -1 when none does. When given, `longestStem` gets the longest stem
// of a matching head (0 when none) and `chordSize` the largest number of live, normal-size heads
// of one value and stave standing in a matching head's columns (1 when none).
int noteinXY(const note* notes, const int32_t* count, const stave* staves, int nStaves, int first,
             int x0, int x1, int y0, int y1, int except, int* longestStem = nullptr,
             int* chordSize = nullptr);
