// Text-character definitions: each character is described by up to ten stroke features saying
// where in the character's box a stroke (or a light gap) must start, how far it runs, which way
// its edges lean and where they lie. Positions are sixteenths of the box. The table is loaded at
// start-up from "TextChrs" (940 bytes a definition) and read by the character recogniser.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/File.h"

constexpr int kMaxTextChars = 220;
constexpr int kTextFeatures = 10;
constexpr int kTextCharFileBytes = 940;
constexpr int kTextFeatureFileBytes = 92;
constexpr int kMessageTooManyTextChars = 628;

// One edge's limits: missing lowest, highest, preferred low, preferred high (percent), then
// position lowest, highest, preferred low, preferred high (sixteenths).
struct TextEdge {
  uint8_t limits[8];
  int32_t directionClass;  // 0 to 4
  int32_t gapBridging;     // non-zero: a one-step gap in a run is passed over
};

// Edges A and B: upper and lower ends of the column trace's runs; C and D: left and right ends
// of the row trace's runs.
enum { kEdgeA, kEdgeB, kEdgeC, kEdgeD };

struct TextFeature {
  uint8_t startBox[4];   // x from, x to, y from, y to
  uint8_t rowBox[4];     // limits of the trace along rows
  uint8_t columnBox[4];  // limits of the trace along columns
  uint8_t minWidth;
  uint8_t minHeight;
  int32_t xExtentMode;  // 2: the column trace does not widen the horizontal extent
  int32_t yExtentMode;  // 2: the row trace does not widen the vertical extent
  uint8_t centreBox[4];
  TextEdge edges[4];
  bool colour;   // true: a stroke of ink; false: a light region
  int32_t kind;  // 1 essential, 2 minor, 0 or 3 normal
};

struct TextCharDef {
  uint8_t code;
  uint8_t secondCode;
  uint8_t spare;
  TextFeature features[kTextFeatures];
  int32_t priority;      // tie-break between equal scores
  int32_t featureCount;  // 0 to 10
  uint8_t minNum, minDen, maxNum, maxDen;  // the box's width / height lies between these ratios
  bool firstPass;
};

inline TextCharDef NewChars[kMaxTextChars] = {};
inline int32_t nNewChars = 0;

// Loads "TextChrs" (message 661 and no definitions when it cannot be opened; a damaged file is
// reported and gives no definitions).
void loadNewTextDataFile();
enum class TextCharLoad { Loaded, Damaged };
// Takes a definitions file's bytes apart into NewChars: the count, every definition whole and
// every featureCount at most 10, or nothing.
TextCharLoad LoadTextCharBytes(const uint8_t* data, size_t size);

// The next entry of a development text: a quoted character's code, or a decimal number modulo
// 256; /comments/ and other characters are skipped. 0 at the end of the file.
int ReadDataEntry(File_Handle file);
// Development: builds NewChars from the development text at `path`. False when it cannot be
// opened.
bool createNewTextData(const char16_t* path);
// The table in the loader's layout.
std::vector<uint8_t> TextCharFileBytes();
// Development writer: "TextChrs" in the resources folder, file type 0xFFD. False on failure.
bool saveNewTextDataFile();
