// Resolution and row-size checks shared by the scan road, the system scanner description and the
// scan dialog.
#pragma once

// Accepts a resolution reported by a scanner: true exactly for 100, 150, ..., 600 dpi. Any
// resolution of at least 50 dpi below `lowest` lowers `lowest` to it (the preview resolution).
bool ValidRes(int dpi, int* lowest);

// The largest of the `count` resolutions of `list` that does not exceed `wanted`; 0 when none.
int validateDpi(int wanted, const int* list, int count);

// Bytes of one row of a scanned image of `width` pixels at `bits` per pixel (1, 4, 8 or 24;
// 0 for any other depth), rounded up to a multiple of 4.
int calcRowBytes(int width, int bits);
