// The music-symbol classifier: for now only the question whether a region is a brace joining
// two staves.
#pragma once

// image: width x height bytes, row-major, non-zero = ink. True when the region is a brace.
bool mclassif_isstavebrace(const unsigned char* image, int width, int height);
