// Text lines and word spaces: the records a text reader fills when it has cut a page's text into
// character boxes and grouped them into lines, and the measures over them (base and top lines,
// italics, word gaps, dotted lines, lyric lines, font and style). The boxes of all lines lie in
// one array, line after line; line i owns the boxes from the previous line's endBlock (0 for
// line 0) up to its own endBlock.
//
// The text reader that would make these records is not part of the program: nothing calls these
// measures yet.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

#pragma pack(push, 1)
// A small character box.
struct TRECT {
  int32_t left;
  int16_t right;
  int16_t top;
  int16_t bottom;
  uint8_t blockCode;   // 30 or more: the box may be a dot of a dotted line
  uint8_t breakFlags;  // bit 0: no word break before the box; bit 1: none after it
};

// A fuller block record.
struct FULLTEXTBLOCK {
  int16_t left;
  int16_t right;
  int16_t top;
  int16_t bottom;
  int16_t weight;
  uint8_t fontNumber;  // 0 to 24
  uint8_t spare;
  uint16_t blockFlags;
};

// One line of text; -1 in a y field means not found.
struct TLINEDATA {
  int16_t baseY;          // base line
  int16_t descY;          // descender line
  int16_t topY;           // top line
  int16_t midY;           // second top line
  int16_t ascent;         // (baseY - topY) x 46 / 34
  int16_t descent;        // (baseY - topY) x 10 / 34
  int16_t lineTolerance;  // tolerance for following the base line
  int16_t originX;        // x at which the line's y values hold
  int16_t originBaseY;    // base y at originX (the largest bottom when no base line was found)
  int16_t originTopY;     // top y at originX (the least top when no top line was found)
  int16_t endBlock;       // one past the line's last box
  int16_t lineHeight;     // set by the text reader
  int16_t wordGap;        // least gap between words; kNoWordSplit: do not split the line
  uint16_t lineFlags;     // see kLine... below
  double slant;           // rows per column of the line's italic strokes: 3.0, 3.5 or 4.0
  double slope;           // base-line slope dy/dx
};
#pragma pack(pop)

// blockFlags of FULLTEXTBLOCK.
constexpr uint16_t kBlockSolid = 1u << 0;      // a run of strokes spanning the line
constexpr uint16_t kBlockWordEnd = 1u << 3;    // a word ends with this block
constexpr uint16_t kBlockWordStart = 1u << 4;  // a word starts with this block
constexpr uint16_t kBlockWideSpace = 1u << 5;  // the space before the block is wide
constexpr uint16_t kBlockStyle1 = 1u << 7;     // the three style attributes
constexpr uint16_t kBlockStyle2 = 1u << 8;
constexpr uint16_t kBlockStyle3 = 1u << 9;
constexpr uint16_t kBlockValid = 1u << 10;
// lineFlags of TLINEDATA.
constexpr uint16_t kLineItalic = 1u << 0;
constexpr uint16_t kLineUpright = 1u << 1;
constexpr uint16_t kLineLyric = 1u << 6;
// breakFlags of TRECT.
constexpr uint8_t kNoBreakBefore = 1u << 0;
constexpr uint8_t kNoBreakAfter = 1u << 1;
// wordGap of a line that is not split into words.
constexpr int16_t kNoWordSplit = 4096;
// Fonts counted by GetFontNew.
constexpr int kTextFonts = 25;

// Fills the line fields of each line from its boxes: base, descender, top and second top lines,
// ascent, descent, the tolerance for following the base line, and the base line's origin and
// slope when the line spans more than an inch.
void GetLineData(const TRECT* boxes, TLINEDATA* lines, int nLines);
void GetLineData_DRS(const FULLTEXTBLOCK* blocks, TLINEDATA* lines, int nLines);
// Up to maxClusters clusters of values within `tolerance` of one value, each of at least
// minMembers; their means (rounded half up) go to out, the values used become -1. Returns how
// many clusters were written.
int CommonAveragePro(int* values, int count, int tolerance, int* out, int maxClusters, int minMembers);
// Italics and word spaces: measures the strokes and gaps of the TRECT boxes on the page, and marks
// the lines (slant, italic or upright, wordGap) and the FULLTEXTBLOCK records of the same indices
// (solid blocks, word ends and starts, wide spaces).
void FindWordSpaces(const uint8_t* bitmap, int rowWordsMinus1, const TRECT* boxes, FULLTEXTBLOCK* blocks,
                    TLINEDATA* lines, int nLines, bool findSlant, bool findGaps);
// Deletes the boxes of dotted lines (more than three dots in a row beside a starting dot, which
// stays) and lowers the count.
void RemoveDottedLines(TRECT* boxes, int* count);
// Sets the lyric bit of the lines that lie under a stave among at least three lines of like height
// side by side (with the lyrics text option on); clears it on every other line.
void SetLyricBlocks(const TRECT* boxes, TLINEDATA* lines, int nLines, const stave* staves, int nStaves);
void SetLyricBlocks_DRS(const FULLTEXTBLOCK* blocks, TLINEDATA* lines, int nLines, const stave* staves,
                        int nStaves);
// The most frequent fontNumber of the valid, not solid blocks first to first + count - 1 (the
// lowest on ties); 0 when first is negative or no block counts.
int GetFontNew(const FULLTEXTBLOCK* blocks, int first, int count);
// Moves each style attribute that more than half of a line's weight carries onto the line's first
// block, and clears it on the others.
void equaliseFontStyle(FULLTEXTBLOCK* blocks, const TLINEDATA* lines, int nLines);
// The typeface for two style attributes: 16 neither, 17 the first, 18 the second, 19 both.
int getTypefaceId(bool style1, bool style2, bool style3);
// Would group boxes into lines and drop empty boxes: nothing is done (no text reader makes boxes).
void FindTextLines(TRECT* boxes, int nBoxes, FULLTEXTBLOCK* blocks, TLINEDATA* lines, int nLines, stave* staves,
                   int nStaves);
void RemoveEmptyBlocks(const uint8_t* bitmap, int rowWordsMinus1, TRECT* boxes, int* count);
