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
