// The page record: one page image with everything known about its staves.
//
// Two records live as long as the program: `openScan`, the page shown in the scanned-page window,
// and `readScan`, the page being read by the reading task. A record owns its two sprite areas;
// whoever loads a new image into it frees the old area first.
//
// The main thread and the reading task work on their own records at the same time, so whatever
// depends on whose page it is (the stave line table or the plain spacing, clamping to the image,
// the progress dialog, messages, the page list's warning flags) is decided from the record itself:
// its `user` and its `scanEntry`, never from the calling thread or the main thread's globals.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/PageImage.h"
#include "platform/Sprite.h"

constexpr int kPageMaxObjectRects = 4096;
constexpr int kPageMaxStaves = 15;
constexpr int kPageMaxStaveLines = 6;
constexpr int kStaveLineSamples = 1024;

// One stored stave (page pixels), packed: the form kept with a page and in its stave file.
#pragma pack(push, 1)
struct StaveData {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
  int16_t slope;
  int16_t system;
  int16_t lines;
  int16_t thickness;
  int16_t centreX;
  int16_t centreTop;
  int16_t rightTop;
  uint16_t kind;
  double gap;
  int16_t innerRight;
  int16_t innerLeft;
};
#pragma pack(pop)
static_assert(sizeof(StaveData) == 36, "StaveData is a packed record");
static_assert(offsetof(StaveData, left) == 0 && offsetof(StaveData, top) == 2 &&
                  offsetof(StaveData, right) == 4 && offsetof(StaveData, bottom) == 6 &&
                  offsetof(StaveData, slope) == 8 && offsetof(StaveData, system) == 10 &&
                  offsetof(StaveData, lines) == 12 && offsetof(StaveData, thickness) == 14 &&
                  offsetof(StaveData, centreX) == 16 && offsetof(StaveData, centreTop) == 18 &&
                  offsetof(StaveData, rightTop) == 20 && offsetof(StaveData, kind) == 22 &&
                  offsetof(StaveData, gap) == 24 && offsetof(StaveData, innerRight) == 32 &&
                  offsetof(StaveData, innerLeft) == 34,
              "StaveData keeps its field order");

// Who works on a page record.
enum class PageRecordUser : uint8_t {
  kOther,    // a record of its own (a tool's or a test's), worked on as the main thread works
  kShown,    // `openScan`: the page shown, worked on by the main thread
  kReading,  // `readScan`: the page being read, worked on by the reading task
};

struct readscanattr {
  // Per score object of the page, its box on the page image: left x, right x, top y, bottom y.
  int16_t objectRects[kPageMaxObjectRects][4];
  float objectValues[kPageMaxObjectRects];  // one value kept with each box
  int16_t nObjectRects;                      // valid entries of objectRects
  sprite_areainfo* imageArea;                // the 1-bit page image (a set bit is ink)
  sprite_areainfo* greyArea;                 // the 8-bit grey image, or null
  sprite_info imageInfo;                     // geometry and mode of the page sprite
  char spriteName[13];                       // name of the page sprite in imageArea
  StaveData staves[kPageMaxStaves];          // the page's staves in page order
  int32_t nStaves;
  // The channel count of the page's score: the page texts' channel 0 and the stave channels
  // 1 to N of its stave positions, N + 1 in all (0 for no score). The score file's loader, the
  // page store, score assembly, export and the renderer all read and write it as this count.
  int32_t scoreStaves;
  int32_t scannedDpi;                        // resolution of the page image
  uint8_t staveLinesBuilt[kPageMaxStaves];   // the line table entry of the stave is valid
  uint8_t staveLinesDoubtful[kPageMaxStaves];
  // Per stave and line, the line's y below the stave's top at 1024 positions across it.
  int16_t staveLineY[kPageMaxStaves][kPageMaxStaveLines][kStaveLineSamples];
  int32_t pageWidth;                         // page size in units of 0.2 mm
  int32_t pageHeight;
  int32_t pageOffsetX;                       // added to stave positions when loaded
  int32_t pageOffsetY;
  // The page-list entry of the page the record holds, -1 when none. `openScan`'s is the page shown
  // (`currScan` names this field); `readScan`'s is the entry the reading task's read began with.
  int32_t scanEntry = -1;
  // Who works on the record; it stays as the record was defined.
  PageRecordUser user = PageRecordUser::kOther;
};

// The placeholder sprite shown while the real page image is loaded (12 bytes, no terminator);
// the page-image window and the score window's image strip know it by this name.
constexpr char kWaitImageSpriteName[] = "waitimage!\xC2\xA3";

// The page shown (main thread) and the page being read (reading task). They are constant
// initialised (records/PageRecord.cpp), so each knows its user (and holds no entry) before any
// code runs; defined once there, their start values are not copied into every file using them.
extern readscanattr openScan;
extern readscanattr readScan;
// The page image files know the page shown through this binding (its image and resolution).
inline const bool openScanBoundToPageImages =
    (g_ShownPageImage = ShownPageImage{&openScan.imageArea, &openScan.scannedDpi}, true);

// The staves of the score page shown, as stored with that page (kept apart from openScan; the
// page data file loads and stores them). At most 12 are in use.
inline StaveData pagestaves[kPageMaxStaves]{};
inline int32_t pagenstaves = 0;

// Copies the staves of one record into another: the count, the stave records, both line-table
// flags and, for each stave with a valid table, the samples of each of its lines. The reading
// task uses it to show the staves it works with when the page being read is the page shown.
inline void CopyPageStaves(const readscanattr& from, readscanattr& to) {
  int count = from.nStaves;
  if (count < 0) count = 0;
  if (count > kPageMaxStaves) count = kPageMaxStaves;
  to.nStaves = count;
  for (int i = 0; i < count; ++i) {
    to.staves[i] = from.staves[i];
    to.staveLinesBuilt[i] = from.staveLinesBuilt[i];
    to.staveLinesDoubtful[i] = from.staveLinesDoubtful[i];
    int lines = from.staves[i].lines;
    if (lines < 0) lines = 0;
    if (lines > kPageMaxStaveLines) lines = kPageMaxStaveLines;
    for (int j = 0; j < lines; ++j)
      for (int k = 0; k < kStaveLineSamples; ++k) to.staveLineY[i][j][k] = from.staveLineY[i][j][k];
  }
}
