// Letter classifier: edge-direction features of a letter image and a three-level cascade over
// the learned text references (very fast, fast, main) into a list of up to ten candidates.
#pragma once

#include <cstdint>

#include "candlist.h"
#include "segspell.h"

inline constexpr int tclassif_nofstyles = 12;

// Main (96: 90 edge values, then the aspect angle six times), fast (40) and very fast (12)
// feature vectors of a width x height image.
void textfeat_features(std::uint8_t* main, std::uint8_t* fast, std::uint8_t* veryfast, const std::uint8_t* image,
                       int width, int height);
// The aspect byte: atan2(width, height) in 1/1024 radian * 160 / 1024, rounded.
int textfeat_aspect(int width, int height);
// Boldness: integer square root of (ink pixels * 16384 / height).
int textfeat_boldf(const std::uint8_t* image, int width, int height);

// Classifies the image into list (no candidates when image is null, height > 80 or width > 100).
void tclassif_shape(candlist* list, const std::uint8_t* image, int width, int height);
// Removes candidate i, moving the later ones up.
void tclassif_removecand(candlist* list, int i);
// The twelve style costs of a spelled word from its style-indicating letters.
void tclassif_wordstylecosts(const spelledword* word, std::int16_t* stylecosts);
