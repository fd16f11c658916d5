// The drawn-object table of the page shown: for every object the user can point at, its box
// (document units, y downward) and where it lives in the stave channels; the drawn-stave table
// (where each stave row of the page was drawn); and the helpers that keep drawn x positions in
// step with the scanned page and barlines aligned across a system.
#pragma once
#include <cstdint>

constexpr int kDrawnRows = 4112;
constexpr int kDrawnCountLimit = 4096;
constexpr int kDrawnStaves = 16;
constexpr int kBarlineSystems = 128;
constexpr int kBarlinesPerSystem = 40;

struct DrawnRow {
  int16_t x0, x1, y0, y1;
  int32_t channel;
  int32_t offset;
  int32_t stave;
};

struct DrawnData {
  DrawnRow rows[kDrawnRows];
  int16_t count;
};
inline DrawnData drawndata{};

// The drawn-stave table: one entry per stave row drawn on the page.
inline int32_t ndstaves = 0;
inline int32_t dstavey[kDrawnStaves] = {};
inline int32_t dstavey1[kDrawnStaves] = {};
inline int32_t dstavey2[kDrawnStaves] = {};
inline int32_t dstaven[kDrawnStaves] = {};
inline int32_t dstavexst[kDrawnStaves] = {};
inline int32_t dstavexen[kDrawnStaves] = {};

// The x of each system's barlines, to align them across the system's staves.
inline int32_t barlinex[kBarlineSystems * kBarlinesPerSystem] = {};
inline bool corrected = false;

// Empties the table (count 0).
void ClearDrawnData();
// Appends a row; the count stops at 4096.
void updatedrawndata(int x0, int x1, int y0, int y1, int stave, int32_t channel, int32_t offset);
// Completes row `row` from a box given y upward, relative to the row's stored box.
void updatedrawndata2(int x0, int x1, int y0, int y1, int stave, int row);
// Overwrites row `row`'s box.
void updatedrawndata3(int x0, int x1, int y0, int y1, int stave, int row);
// The box of scanned object `index` scaled for the image strip; 0 when there is none.
int getdrawncoords(int index, int stave, int refY, int* x0, int* y0, int* x1, int* y1);
// Places the next object of the page at its scanned x.
void updatexpos(int* index, int* x, const uint8_t* object, int stave);
// Aligns barline n of the system with the same barline of the staves drawn before.
void updateBarlinepos(int* x, int system, int* n);
// The row of the object at `offset` of `channel` among the rows recorded, or -1.
int FindDrawnObject(int channel, int32_t offset);
int DrawnObjectStave(int row);
