/*
 * Answers a scanning program through C-linkage entry points that read and write one shared table,
 * g. FakeCaptureTable hands out the table's address, so a test can set the answers before the
 * calls and read the counters and last arguments from the same memory afterwards. Nothing here
 * resets the table, so counts and recorded values carry over between calls.
 */
#include "scan/bundle/FakeCapture.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "host/core/FileSpec.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
FakeCaptureAnswers g;
}

EXPORT FakeCaptureAnswers* FakeCaptureTable() { return &g; }

EXPORT int Initialise() {
  ++g.initialised;
  return g.initialise;
}
EXPORT void Finalise() { ++g.finalised; }
EXPORT int GetScannerList() { return g.nScanners; }
EXPORT int GetScannerList1(char (*names)[256], int max) {
  if (g.throwIn == 3) throw std::runtime_error("scanner list");
  int n = 0;
  // Copies at most 4 rows, the height of the names table: nScanners = 9 with max = 8 returns 4.
  for (; n < g.nScanners && n < max && n < 4; ++n) std::memcpy(names[n], g.names[n], 256);
  return n;
}
EXPORT int GetScannerList2(char (*names)[256], int max) { return GetScannerList1(names, max); }
EXPORT int OpenScanner(const char* name) {
  // Throws before anything is recorded, so a throwing open leaves opened and openedName as they
  // were.
  if (g.throwIn == 1) throw std::runtime_error("open");
  ++g.opened;
  std::snprintf(g.openedName, sizeof g.openedName, "%s", name);
  return g.open;
}
EXPORT int GetColourDepthsSupported() { return 0; }
EXPORT int GetColourDepthsSupported1(int* depths, int max) {
  int n = 0;
  for (; n < g.nDepths && n < max; ++n) depths[n] = g.depths[n];
  return n;
}
EXPORT int GetResolutionsSupported() { return 0; }
EXPORT int GetResolutionsSupported1(int* res, int max) {
  int n = 0;
  for (; n < g.nResolutions && n < max; ++n) res[n] = g.resolutions[n];
  return n;
}
EXPORT uint32_t GetPageWidth() { return g.width; }
EXPORT uint32_t GetPageHeight() { return g.height; }
EXPORT int HasAutoDocumentFeeder() { return g.feeder; }
EXPORT int GetImageBitDepth() { return 0; }
EXPORT int GetImageResolution() { return 0; }
EXPORT int PrepareForScan(int dpi, int bits, int) {
  g.preparedDpi = dpi, g.preparedBits = bits, g.preparedWhole = 1;
  return g.prepare;
}
EXPORT int PrepareForScanOfRegion(int dpi, int bits, int l, int r, int t, int b, int) {
  // A whole-page call leaves region untouched, so its numbers belong to the last request only
  // while preparedWhole is 0.
  g.preparedDpi = dpi, g.preparedBits = bits, g.preparedWhole = 0;
  g.region[0] = l, g.region[1] = r, g.region[2] = t, g.region[3] = b;
  return g.prepare;
}
EXPORT int PerformScan() {
  if (g.throwIn == 2) throw std::runtime_error("scan");
  return g.perform;
}
EXPORT void GetImageLocation(FSRef* folder) { host::FSRefFromPath(g.folder, folder); }
#ifndef FAKE_CAPTURE_WITHOUT_IMAGE_NAME
EXPORT const char* GetImageName() { return g.imageName; }
#endif
EXPORT const char* GetScanErrorText() { return g.errorText; }
