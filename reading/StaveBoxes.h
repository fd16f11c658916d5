// The bounding box of every stave of the page being read, allowing for a sloping stave: left,
// highest top, right, lowest bottom. Filled by the reading task before slurs are traced.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

struct StaveBox {
  int16_t left, top, right, bottom;
};

inline StaveBox sthstaves[kMaxPageStaves + 1];
inline int32_t nsthstaves = 0;

// Fills sthstaves and nsthstaves from the page's staves.
void FillStaveBoxes(const stave* staves, int n);
