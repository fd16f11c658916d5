// Feature vectors of music symbols: the 90 edge-direction features followed by four size
// features (aspect, width and height relative to the stave spacing, and a zero).
#pragma once

#include <cstdint>

constexpr int musfeat_length = 94;

// out: 94 bytes. spacing: the stave spacing in 1/1024 pixel.
void musfeat_features(std::uint8_t* out, const std::uint8_t* image, int width, int height, int spacing);

// The size features on their own (out: 4 bytes), for width and height in pixels.
void addsizefeatures(std::uint8_t* out, int width, int height, int spacing);
int calc_aspectratio(int width, int height);
int relativesizefeature(int length, int spacing);
