// The text step of a page read: before the notes are read, the page reader's character finder is
// prepared (a fresh shape store and its size limits) and offered the regions of the page that may
// hold text: above the first stave, between staves, below the last stave and left of each
// system. The hand-over of a region (findcharsb) takes nothing, so no text is found here and no
// text reaches the score through this step; what lasts is the fresh store, the finder's
// parameters and two progress steps. The engine's own text bridge (Vendrel_FindText and its add
// operations) and processText are here as well, without effect; nothing calls them.
//
// Everything here runs on the reading task and reads the read's session, never live preferences.
#pragma once
#include <cstdint>

#include "reading/TextLines.h"
#include "records/ReadingRecords.h"

// --- The character finder's store and parameters ----------------------------------------------

// Bytes of the shape store, which the character finder fills with boxes (coords points at it).
constexpr long kShapeStoreBytes = 48000;
// Message kept for the main thread when the shape store cannot be had.
constexpr int kMsgNoTextMemory = 474;

// The shape store (replaced on every text step; lives from one page to the next) and the number
// of shapes in it.
inline uint16_t* shapeCoord = nullptr;
inline int numShapes = 0;
// Size ratio of the finder: 6553600 / (page rows - 1), and its addend.
inline int pratio = 0;
inline int pratioadd = 0;
// The finder leaves stave lines alone when this is set.
inline int ignorelines = 0;
// The outline follower's state table (next state for each move code).
inline int table2[16] = {};

// The progress steps the text step has made since the program started (for scripted runs).
int TextStepProgressCount();

// Time (centiseconds) at which the last text step started.
inline uint32_t textStepStart = 0;

// Allocates the shape store; replaceable so that a failing allocation can be tried. The default
// is Mem_Alloc.
using ShapeStoreAllocator = bool (*)(void** anchor, long size);
bool AllocateShapeStore(void** anchor, long size);
inline ShapeStoreAllocator allocateShapeStore = AllocateShapeStore;

// --- The regions ------------------------------------------------------------------------------

// The hand-over of one text region (x0, y0) to (x1, y1) of the page: takes nothing and succeeds.
bool TakeTextRegion(const uint8_t* bitmap, int rowWordsMinus1, int x0, int y0, int x1, int y1);
// The hand-over the text step calls; replaceable so that the regions can be seen.
using TextRegionHandOver = bool (*)(const uint8_t* bitmap, int rowWordsMinus1, int x0, int y0, int x1, int y1);
inline TextRegionHandOver findcharsb = TakeTextRegion;

// Highest y the top line of stave i reaches (left end, middle, right end).
int stavetop(const stave* staves, int i);
// Lowest y the bottom line of stave i reaches: its bottom moved by the top line's slope.
int stavebottom(const stave* staves, int i);
// Clears ignorelines and fills table2.
void setupGlobalPtrs();

// The text step. False only when a region's hand-over fails; true otherwise, also when text
// reading is off (then nothing is touched). When the shape store cannot be had, message 474 is
// kept for the main thread, text reading is switched off for the rest of this read (the session's
// copy) and, through the main thread, in the preferences; the read goes on.
bool FindTextOutlines(const uint8_t* bitmap, int rowWordsMinus1, int rowsMinus1, stave* staves, int& nStaves);
// Reads the text regions into the text arrays: does nothing and returns true.
bool ReadTextOutlines(const uint8_t* bitmap, const uint8_t* second, int rowWordsMinus1, int secondRowWordsMinus1,
                      stave* staves, int nStaves, text16* shortTexts, int32_t* nShort, text256* longTexts,
                      int32_t* nLong);
// The reading task's text step (its FindTextOutlinesStep): FindTextOutlines, then
// ReadTextOutlines. The text arrays are left as they are.
bool FindPageTexts(const uint8_t* work, int rowWordsMinus1, int lastRow, stave* staves, int nStaves,
                   text16* shortTexts, int32_t* nShort, text256* longTexts, int32_t* nLong);

// --- The engine's texts -----------------------------------------------------------------------

// Asks the engine's model for the systems of page 0 and the staves of each, and does nothing with
// them; true. Runs only while the model is valid.
bool Vendrel_FindText(text16* shortTexts, int nShort, text256* longTexts, int nLong);
// The add operations of the engine's texts: true, nothing added.
bool Vendrel_AddGeneralText(int system, int item, text16* shortTexts, int32_t* nShort, text256* longTexts,
                            int32_t* nLong, int kind);
bool Vendrel_AddLyricText(int system, int item, text16* shortTexts, int32_t* nShort, text256* longTexts,
                          int32_t* nLong, int kind);
bool Vendrel_AddDynamicText(int system, int item, text16* shortTexts, int32_t* nShort, text256* longTexts,
                            int32_t* nLong, int kind);
bool Vendrel_AddFlowControlText(int system, int item, text16* shortTexts, int32_t* nShort, text256* longTexts,
                                int32_t* nLong, int kind);
bool Vendrel_AddFloatingSymbolText(int system, int item, text16* shortTexts, int32_t* nShort, text256* longTexts,
                                   int32_t* nLong, int kind);
// Would turn text blocks and lines into texts: true, nothing added.
bool processText(FULLTEXTBLOCK* blocks, TLINEDATA* lines, int nLines, stave* staves, int nStaves, text16* shortTexts,
                 int nShort, text256* longTexts, int nLong);
