// The notehead classifier: whether a head of one of the kinds filled, open or percussion starts
// at column x inside one head window of a stave, with its box and certainty per kind. Filled
// heads that pass every pixel test are confirmed against the learned note shapes ("Notation").
// Whole notes and breves are left to the engine: their slots are never filled here.
//
// Columns outside the page image count as paper.
#pragma once
#include <cstdint>

#include "reading/NoteStore.h"
#include "records/ReadingRecords.h"

// The page image as the head search reads it. A pixel outside the page counts as paper, and so
// does a column past the page's width that the row padding would otherwise show.
struct HeadImage {
  const uint8_t* bits = nullptr;
  int rowBytes = 0;
  int width = 0;
  int height = 0;
  bool ink(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           ((bits[long(y) * rowBytes + (x >> 3)] >> (x & 7)) & 1);
  }
};
// The image of the page being read (its size from readScan, at most lastRow + 1 rows when
// lastRow is given).
HeadImage HeadImageOf(const uint8_t* bits, int rowBytes, int lastRow = -1);

// Reads the window yt..yb (head window index k) at column x: g the stave gap, rowBytes the
// image's row length in bytes, t the line thickness, q the row sampling step, `slots` the 8
// result slots, `work1..3` the line-data work areas. True when at least one kind survived; the
// slots of the surviving kinds hold this reading's box and certainty, the others keep theirs.
// The page's size is readScan's image size.
bool ReadNote(const uint8_t* image, int x, int yt, int yb, int g, int rowBytes, int t, int k,
              int q, NoteResult* slots, uint8_t* work1, uint8_t* work2, uint8_t* work3,
              const stave* staves, int nStaves, int staveIndex, bool percussion);

// Scoring helpers of the crotchet tests: raise `level` from a band and its measured values.
void UpdateCrotchetProb1(bool done, int band, int value, int& level);
void UpdateCrotchetProb2(int band, int a, int b, bool alternative, int& level);

// The percussion kind reads its head with the tablature reader of score assembly (same
// arguments as ReadTabNumber in assembly/Tablature.h). Score assembly installs it; until then
// the percussion kind is rejected.
using PercussionHeadReader = int (*)(const uint8_t* page, int x, int yTop, int yBottom,
                                     float halfGap, int rowBytes, const stave* staves, int nStaves,
                                     int k, int line, int yStep, int& top, int& bottom, int& left,
                                     int& right, int& certainty, int secondStep, bool notehead);
void SetPercussionHeadReader(PercussionHeadReader reader);
