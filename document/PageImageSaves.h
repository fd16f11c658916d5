// Saves of the open page's image as BMP, PICT or TIFF, the paths last saved, and the small path
// helpers of the savers. Paths are program paths (platform/Paths.h).
#pragma once
#include "platform/Paths.h"

// The last path saved as BMP or PICT, offered again by the save dialogs (its proposed name is
// `bmpPath`, records/PageStoreState.h); the TIFF saves keep theirs in `TIFFileChecked`
// (shell/FileDialogs.h) and `tiffPath`.
inline char16_t BmpFileChecked[kProgramPathBuffer] = {};

namespace pagesave {

// Write the image of the page shown as BMP or PICT; on success the path goes to
// `BmpFileChecked` and `bmpPath`. False (nothing remembered) when there is no image or the
// writer fails; the writer's message is shown.
bool SaveBMPFile(const char16_t* path);
bool SavePICTFile(const char16_t* path);
// Writes the page shown's grey image, or its 1-bit image when it has none, as TIFF; on success
// the path goes to `tiffChecked` (the TIFF save's remembered path) and `tiffPath`.
bool SaveTIFFFile(const char16_t* path, char16_t* tiffChecked);

// Splits a program path at its last ':' after the first unit: `folder` gets what precedes it,
// `leaf` what follows; the result is the leaf's start index. Without such a ':' the folder is
// empty, the leaf the whole path and the result 0. Either output may be null; each holds
// kProgramPathBuffer units.
int splitMacPath(const char16_t* path, char16_t* folder, char16_t* leaf);

}  // namespace pagesave
