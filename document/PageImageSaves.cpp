/*
 * Saves the open scan's image and remembers the path only when the writer returns no error, so a
 * failed save leaves the earlier path in place. BMP and PICT share one route and one pair of
 * remembered paths, while TIFF prefers the grey image and keeps its own. `splitMacPath` stands
 * apart and only cuts strings.
 */
#include "document/PageImageSaves.h"

#include <algorithm>

#include "platform/Msgs.h"
#include "platform/PageImage.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"

namespace pagesave {
namespace {

// Cuts a longer path at kProgramPathUnits units; `out` needs room for one more, the terminator.
void copyPathTo(char16_t* out, const char16_t* path) {
  int n = 0;
  while (path[n] && n < kProgramPathUnits) {
    out[n] = path[n];
    ++n;
  }
  out[n] = 0;
}

// Runs a writer on `area`; false, with the writer's message shown, when it fails (a missing
// area is the writer's message 707).
bool write(sp_error* (*writer)(sprite_areainfo*, const char16_t*), sprite_areainfo* area, const char16_t* path) {
  // A null or empty path fails without a message; only an error from the writer is reported.
  if (!path || !path[0]) return false;
  sp_error* error = writer(area, path);
  if (!error) return true;
  Msgs_Report(0, error->errmess);
  return false;
}

bool saveAsBmpOrPict(sp_error* (*writer)(sprite_areainfo*, const char16_t*), const char16_t* path) {
  if (!write(writer, openScan.imageArea, path)) return false;
  copyPathTo(BmpFileChecked, path);
  copyPathTo(bmpPath, path);
  return true;
}

}  // namespace

bool SaveBMPFile(const char16_t* path) { return saveAsBmpOrPict(Sprite_Save, path); }
bool SavePICTFile(const char16_t* path) { return saveAsBmpOrPict(Sprite_SavePict, path); }

bool SaveTIFFFile(const char16_t* path, char16_t* tiffChecked) {
  sprite_areainfo* area = openScan.greyArea ? openScan.greyArea : openScan.imageArea;
  if (!write(Sprite_SaveTIFF, area, path)) return false;
  if (tiffChecked) copyPathTo(tiffChecked, path);
  copyPathTo(tiffPath, path);
  return true;
}

int splitMacPath(const char16_t* path, char16_t* folder, char16_t* leaf) {
  if (folder) folder[0] = 0;
  if (leaf) leaf[0] = 0;
  if (!path) return 0;
  int length = 0;
  while (path[length]) ++length;
  int colon = -1;
  // Stopping at index 1 leaves a leading ':' in the leaf. For "Disk:a:b.tif" the last ':' is at 6,
  // so the folder is "Disk:a", the leaf "b.tif" and the result 7.
  for (int i = length - 1; i >= 1; --i) {
    if (path[i] == u':') {
      colon = i;
      break;
    }
  }
  const int start = colon + 1;
  if (folder && colon > 0) {
    const int n = std::min(colon, kProgramPathUnits);
    std::copy(path, path + n, folder);
    folder[n] = 0;
  }
  if (leaf) copyPathTo(leaf, path + start);
  return start;
}

}  // namespace pagesave
