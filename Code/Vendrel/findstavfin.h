// Stave finishing: which stave-line models are real staves, the page's dominant spacing, the
// exact ends of each stave, systems, braces and the labels of the vertical runs on stave lines;
// and staves handed in by the application turned into models.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vendrel_types.h"
#include "vertsegs.h"

// The application's stave record as the engine reads it: packed, little-endian.
#pragma pack(push, 1)
struct vendrel_kantelostave {
  std::int16_t left;        // left x
  std::int16_t right;       // right x
  std::int16_t top;         // top line y
  std::int16_t bottom;
  std::int16_t lines;       // number of lines
  std::int16_t thickness;
  std::int16_t slope;
  std::int16_t system;      // system number
  std::int16_t inSystem;
  std::int16_t centreX;
  std::int16_t centreTop;
  std::int16_t rightTop;
  std::uint16_t kind;
  double gap;
  std::int16_t innerRight;
  std::int16_t innerLeft;
};
#pragma pack(pop)
static_assert(sizeof(vendrel_kantelostave) == 38, "the application's stave record is 38 bytes");
static_assert(offsetof(vendrel_kantelostave, left) == 0);
static_assert(offsetof(vendrel_kantelostave, right) == 2);
static_assert(offsetof(vendrel_kantelostave, top) == 4);
static_assert(offsetof(vendrel_kantelostave, lines) == 8);
static_assert(offsetof(vendrel_kantelostave, system) == 14);
static_assert(offsetof(vendrel_kantelostave, kind) == 24);
static_assert(offsetof(vendrel_kantelostave, gap) == 26);
static_assert(offsetof(vendrel_kantelostave, innerLeft) == 36);

// Line offsets handed in with the application's staves: per stave 6 x 1024 values, the offset
// of line j below the top line at 1024 evenly spaced samples across the stave.
inline constexpr int vendrel_offsetsamples = 1024;
inline constexpr int vendrel_offsetsperstave = 6 * vendrel_offsetsamples;

// After the five- and six-line passes: dominant56spacing is the dominant spacing of the models
// so far; then weak and overlapping models are weeded out.
void findstav_finishfor56();
// Last step of stave finding: null, "Xnostaves" or "Xbigstaves".
errortag findstav_finishjob();
// Whether a dominant spacing (1/1024 pixel) is too big for the engine: above 70 pixels.
bool findstav_toobigspacing(int spacing);
// Kept for callers of the older stave search; does nothing.
void findstav_removenon5linestaves();

// Steps of the finishing, also used for the application's staves.
int finddominantspacing();   // 1/1024 pixel
int findmaximumspacing();    // 1/1024 pixel
void findstavebraces();
// Where a brace joining stave upper to the next stave of its system would stand: the rows from
// the first inked row at or below the upper stave's top line to the last at or above the lower
// stave's bottom line, next to the staves' left ends, and the run of inked columns around the
// blackest column there. False when there is no such region (the stave finder then sees no brace).
bool findstav_braceregion(int upper, int* top, int* left, int* height, int* width);
void labelvertsegs();

// Support fields of one model (cells, smallest and summed line support, support score).
void fillinstavelinemodelsupport(int model);
void weedoutbadstavesandoverlaps();
void findstaveends();
void finalweedoutofbadstaves();
void findstavesystemnums();
bool staveconnectedtoprevious(int stave);
void unifystaveendsinsystem();

// The application's staves as models (refinement not included). count must be at most the
// table's room; a stave narrower than one column breaks an engine check.
void findstav_convertkantelostaves(const vendrel_kantelostave* staves, const std::int16_t* offsets, int count,
                                   vertsegs_cancelfunction cancel);
// Finishing of the application's staves: their own systems, no weeding. Null, or "Xnostaves"
// when no stave was handed in.
errortag findstav_finishjobktsystems(const vendrel_kantelostave* staves, int count);

// Frees the finishing's working images.
void findstav_tidyupfinishing();
