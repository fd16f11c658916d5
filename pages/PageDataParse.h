// The contents of a page data file (pages/PageData.h describes its layout), parsed from its
// bytes: for the page store's loader and for tools that show a stored page's data.
#pragma once
#include <cstdint>
#include <vector>

#include "records/PageRecord.h"
#include "records/ReadingRecords.h"

// Everything a data file holds, parsed before any of it reaches a record.
struct PageDataContents {
  int version = 0;
  int staveCount = 0;  // staves kept (at most 12)
  StaveData staves[kMaxPageStaves] = {};
  uint8_t built[kMaxPageStaves] = {};
  uint8_t doubtful[kMaxPageStaves] = {};
  int samples[kMaxPageStaves] = {};  // samples read per line: 0, 256 or 1024
  int16_t lineY[kMaxPageStaves][kPageMaxStaveLines][kStaveLineSamples] = {};
  int boxCount = 0;  // boxes kept (at most 4096)
  int16_t boxes[kPageMaxObjectRects][4] = {};
  float values[kPageMaxObjectRects] = {};
  int32_t scoreId = 0;
  bool hasTail = false;  // values, page size and offset (version 2 and later)
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
};

// Parses a data file. False for a file that is not one: an unknown version, a stave whose line
// count lies outside 1 to 6, a negative box count, or fewer bytes than its counts promise.
bool ParsePageData(const std::vector<unsigned char>& bytes, PageDataContents& d);
