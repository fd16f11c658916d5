// The stems of noteheads: the four candidate stems of each head measured on the page image, the
// beam and flag line tables that the beam and flag samplers of score assembly walk, and the
// lookup of heads inside a rectangle.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

// The engine's own stems are used: its heads (trust above 99) other than semibreves are not
// measured again.
inline bool g_UseVendrelStems = true;

// Drawing of the reading view while `readDraw` is set: a filled rectangle in page pixels; the
// view scales it by its zoom and shifts it by its origin. None until the scanned-page window is
// connected.
using ReadViewRect = void (*)(int x0, int y0, int x1, int y1, int colour);
inline ReadViewRect g_ReadViewDrawRect = nullptr;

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

// Measures the four candidate stems (up or down, from the left or the right edge) of every head
// from index `from` to the count, on stave `staveIndex` of `staves` (the group starting at
// `first`), into the stem lengths (whole gaps) and position words of each head. `rowWordsMinus1`
// is the image's row length in 32-bit words minus one; the image height is readScan's.
void setTailData(const uint8_t* image, int rowWordsMinus1, note* notes, int32_t& nNotes, int first,
                 const stave* staves, int nStaves, int staveIndex, int from, float halfGap);
// Measures one stem in the band of `width` columns starting at bandX, from startRow upward or
// downward in steps of `step` rows: its length in whole gaps and its position word (low byte:
// the line's offset counted from the band's outer end; high byte: steps before the first break,
// plus one). `neighbour` says that another head stands beside the head on this side.
void getTail(const uint8_t* image, int rowWordsMinus1, int bandX, int startRow, int width,
             int step, int& length, uint16_t& info, const note* notes, int32_t& nNotes,
             const stave* staves, int nStaves, int first, int noteIndex, bool neighbour,
             bool rightSide, bool downward);
// Looks for a stem's line in rows row .. row + stepHeight - 1 of the band starting at x0:
// -1 nothing there, 0 the line ends inside the band, 1 a line bounded on both sides, 2 a line
// bounded on one side only. `offset` gets the line column nearest the head's edge (from x0);
// `previous` is the last step's offset, or 65536.
int verticalLines2(const uint8_t* image, int rowWordsMinus1, int x0, int row, int width,
                   int stepHeight, int& offset, int previous, bool rightSide, bool neighbour,
                   bool firstStep);
// The column of a head's measured stem on the given side, from its position word (with the
// tolerances of the head's stave set).
int StemColumn(const note& n, bool rightSide, uint16_t info);
// Clears the sideways displacement of the notes from index `from` to the count.
void calcDisps(note* notes, int from, int32_t& nNotes);
// Whether columns x0 .. x1 - 1 are filled (more than an eighth black) in all but an eighth of
// rows r0 .. r1 and in the last of them.
bool nogap(const uint8_t* image, int rowWordsMinus1, int x0, int x1, int r0, int r1);
