// Edge-direction feature vectors of small symbol images and their distance to learned reference
// statistics. Every image classifier of the engine (music symbols, noteheads, letters) describes
// an image by the same vector: the image is resampled onto a 32 x 32 grid, smoothed, and the
// gradient at every cell is split into an axis part and a diagonal part in four direction bins,
// summed over coarse regions of the grid.
//
// Reference statistics: one 32-bit word per two features, from the lowest byte up: mean of
// feature 2k, spread index of feature 2k, mean of feature 2k + 1, spread index of feature 2k + 1.
#pragma once

#include <cstdint>

#include "vendrel_types.h"

constexpr int edgefeat_mainlength = 90;
constexpr int edgefeat_fastlength = 40;
constexpr int edgefeat_veryfastlength = 12;

// Builds the gradient split table, the spread-distance table and the feature mapping. Never fails.
errortag edgefeat_init();
// Nothing to free: the tables are fixed-size.
void edgefeat_tidyup();

// image: width x height bytes, row-major, non-zero = ink; width and height must both be under 500
// (an engine check breaks otherwise). The symbol is mapped with a border of 3 cells. fast and
// veryfast may be null; veryfast is filled only when fast is given.
void edgefeat_features(std::uint8_t* main, std::uint8_t* fast, std::uint8_t* veryfast, const std::uint8_t* image,
                       int width, int height);
// The same with no border and only the main vector (noteheads).
void edgefeat_borderlessfeatures(std::uint8_t* main, const std::uint8_t* image, int width, int height);

// Distance of n features (n even, an engine check otherwise) to n / 2 statistics words.
int edgefeat_refdist(const std::uint8_t* features, const std::int32_t* words, int n);
// The smallest distance any vector can have to count statistics words.
int edgefeat_minrefdist(const std::int32_t* words, int count);

// The spread-distance table entry for spread index i and absolute difference j (both 0..255).
int edgefeat_vardist(int i, int j);

// Entries of the other two tables and the working images of the last call, for checks:
// the gradient split of magnitudes a and b (0..225) into its axis and diagonal parts;
void edgefeat_magangs(int a, int b, int* axis, int* diagonal);
// the feature byte of a block sum v (0..4095);
int edgefeat_mainfmapping(int v);
// the 32 x 32 grid the image was resampled onto (row-major, 0..9 per cell);
const std::uint8_t* edgefeat_scaledimage();
// the 64 block words of a direction bin (0..3): axis sum low 16 bits, diagonal sum high 16 bits.
const std::uint32_t* edgefeat_blocks(int bin);
