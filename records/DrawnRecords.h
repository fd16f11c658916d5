// What the renderer keeps of the page it drew, for the code that points at, edits or redraws it:
// the drawn-object table (for every object the user can point at, its box in document units, y
// downward, and where it lives in the stave channels), the drawn-stave table (where each stave
// row of the page was drawn), the barline positions aligned across a system, the score window's
// work area and the state of the first redraw of a page. The renderer (render/) fills them.
#pragma once
#include <cstdint>

// The score window's work area in pixels.
inline int32_t WinSizeX = 0;
inline int32_t WinSizeY = 0;
// The first redraw of a page; barline alignment to redo.
inline bool FirstRedraw = true;
inline bool redobarlinex = false;

// Rows of the drawn-object table: one per object drawn on the page shown (notes, rests, clefs,
// texts, ...), not the note array of a read, though the two capacities happen to be equal.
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
