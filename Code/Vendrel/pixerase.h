// Pixel erasing: clearing the pixels of a found object from the page image, given as an
// erasure shape of column strips and triangles.
#pragma once

// A column strip: one pixel wide, rows top .. end - 1.
struct erasestrip {
  int col;
  int top;
  int end;
};

// A triangle: three corners as (row, column).
struct erasetriangle {
  int r0, c0;
  int r1, c1;
  int r2, c2;
};

// An erasure shape as the finders make it is one block of ints: the number of strips, the
// strips, the number of triangles, the triangles; these two records read it in place.
static_assert(sizeof(erasestrip) == 3 * sizeof(int), "a strip is three ints");
static_assert(sizeof(erasetriangle) == 6 * sizeof(int), "a triangle is six ints");

// Action for one row piece: columns c0 .. c1 - 1 of a row on the page.
typedef void (*pixerase_rowpiecefunction)(void* context, int row, int c0, int c1);

// Rasterises a shape: every triangle row by row, then every strip row by row; rows outside the
// page are skipped and the pieces are clamped to the page. Each row piece goes to the action.
void pixerase_rasterise(int nofStrips, const erasestrip* strips, int nofTriangles, const erasetriangle* triangles,
                        pixerase_rowpiecefunction action, void* context);

// Clears the pixels of the shape from the page.
void pixerase_eraseshape(int nofStrips, const erasestrip* strips, int nofTriangles, const erasetriangle* triangles);
// Clears one pixel (nothing outside the page).
void pixerase_erasepoint(int row, int col);
// Nothing to free.
void pixerase_tidyup();

// ---- begin erasing recognised objects (pixeraseobj.cpp) ----
// Recognised line-and-head objects named by their MusicObjectIndex (type, index): type 1 stem,
// 2 notehead, 5 slur, 6 barline; any other type or a bad index breaks an engine check. The
// object's finder makes its erasure shape, which is freed after use.

#include <cstdint>

#include "bitstrea.h"

// An erasure shape block as the finders make it (the int block described above), read in place.
struct pixerase_shapeview {
  int nofstrips;
  const erasestrip* strips;
  int noftriangles;
  const erasetriangle* triangles;
};
// Reads a shape block (a null block reads as the empty shape; negative counts break a check).
pixerase_shapeview pixerase_readshape(const int* shape);
// Allocates into the empty slot (engine heap) a shape block with room for the given numbers of
// strips and triangles, writes the two counts and hands back where the strips and triangles go.
void pixerase_allocshape(int** slot, int nofStrips, int nofTriangles, erasestrip** strips,
                         erasetriangle** triangles);

// Clears the object's pixels from the page.
void pixerase_erase(int type, int index);
// Clears the object's pixels and keeps a copy of them trimmed to their black pixels. The record
// has the layout of a bit-stream shape: top, left, height, width, the copied pixels (null when
// there are none, or when the copy is narrower or lower than the type's minimum), and then the
// object type (in the mergedinto word) and the object index (in the index word). Free the
// pixels with bitstrea_freeshape.
bsshape pixerase_copyerase(int type, int index);
// Without changing the page: total = the number of pixels of the object's erasure shape, overlap
// = how many of them lie inside columns left .. right - 1 and rows top .. bottom - 1 on a
// non-zero byte of mask (one byte per pixel of that window, row-major, width right - left).
struct pixerase_olap {
  int total;
  int overlap;
};
pixerase_olap pixerase_olapwith(int type, int index, const std::uint8_t* mask, int left, int top, int right,
                                int bottom);
// ---- end erasing recognised objects ----
