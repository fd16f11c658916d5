/*
 * Takes one ground-truth page through stave finding, line removal, the engine's pipeline and the
 * per-stave finders, gathering the results in a Road. RunRoad fills the Road from openScan, then
 * points the global readScan at the same image, with ReadingScope putting those globals back on
 * every return. RunEngine gives the engine its own copies of page and staves and leaves it running
 * on success, so RunRoad must shut it down after the stave loop. The order matters: line tables
 * come before line removal and the engine, and numbers within systems before the finders.
 */
#include "training/ReadingRoad.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Code/Vendrel/findstavfin.h"
#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/vendrel.h"
#include "platform/Sprite.h"
#include "reading/EngineView.h"
#include "reading/Noteheads.h"
#include "reading/ReadingState.h"
#include "reading/StaveFinding.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveLineRemoval.h"
#include "records/PageRecord.h"
#include "training/ObjectPipeline.h"

namespace readingroad {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Leaves the reading globals of the road as a read leaves them.
struct ReadingScope {
  int32_t wasReading = ReadingThread;
  ReadingScope() {
    ReadingThread = 1;
    StopReading = false;
  }
  // The image was only borrowed from openScan, so the pointer is dropped, not freed. Clearing the
  // built flags keeps this page's line tables from counting as built for another page. StopReading
  // is not put back.
  ~ReadingScope() {
    ReadingThread = wasReading;
    readScan.imageArea = nullptr;
    for (int i = 0; i < kPageMaxStaves; ++i) readScan.staveLinesBuilt[i] = 0;
  }
};

// The engine started on the page with its lines and the program's staves, read to its model.
bool RunEngine(Road& road, std::string& error) {
  getfpath_setappfolder(objectpipeline::LearnedAppFolder().c_str());
  if (InitialiseVendrel() != 0) {
    error = "the engine could not start";
    DeinitialiseVendrel();
    return false;
  }
  const auto start = Clock::now();
  objectpipeline::EnginePage page;
  page.Reset(road.width, road.height);
  const size_t rowBytes = size_t(road.rowWordsMinus1 + 1) * 4;
  // The two images may have different row lengths, so each row is copied up to the shorter one.
  // With rowWordsMinus1 at 77 a source row is 78 words, 312 bytes.
  const size_t copy = std::min(rowBytes, size_t(page.RowBytes()));
  for (int y = 0; y < road.height; ++y)
    std::copy_n(road.page.data() + size_t(y) * rowBytes, copy, page.bits.begin() + long(y) * page.RowBytes());
  if (objectpipeline::HandOverPage(page) != nullptr) {
    error = "the engine refused the page";
    return false;
  }
  const int n = int(road.staves.size());
  std::vector<vendrel_kantelostave> staves(static_cast<size_t>(n));
  // One flat table: sample q of line j of stave i lies at i * vendrel_offsetsperstave + j *
  // vendrel_offsetsamples + q. Entries not filled below stay 0.
  std::vector<int16_t> offsets(size_t(n) * vendrel_offsetsperstave, 0);
  // The memcpy below needs both structs to share one layout; this catches a change of size, but
  // not fields that swap places.
  static_assert(sizeof(vendrel_kantelostave) == sizeof(stave));
  for (int i = 0; i < n; ++i) {
    std::memcpy(&staves[size_t(i)], &road.staves[size_t(i)], sizeof(stave));
    for (int j = 0; j < kPageMaxStaveLines; ++j)
      for (int q = 0; q < vendrel_offsetsamples; ++q)
        offsets[size_t(i) * vendrel_offsetsperstave + size_t(j) * vendrel_offsetsamples + size_t(q)] =
            readScan.staveLineY[i][j][q];
  }
  // If the staves are refused, engineResult keeps its initial -1, so the one test below covers
  // both failures.
  if (VendrelUseKanteloStaves(staves.data(), offsets.data(), n, nullptr, nullptr) == 0)
    road.engineResult = VendrelReadAfterStaves(0.8f, nullptr, nullptr);
  road.engineSeconds = Since(start);
  if (road.engineResult != 0) {
    error = "the engine's reading stopped";
    return false;
  }
  // Done on the road's staves after the engine took its copies, so the engine worked with the gaps
  // as they were found.
  SetStaveGapForOneLineStaves(road.staves.data(), n);
  engineview_fillfrommodel();
  return true;
}

}  // namespace

// True also when a finder or the caller's step ended the loop early; a failed notehead search
// shows in headsDone, a stop by the step does not.
bool RunRoad(const fs::path& truthPath, Road& road, std::string& error, const StaveStep& perStave,
             bool findHeads) {
  // The page shown and its staves.
  if (!stavefigures::ReadPageStaves(truthPath, road.found, error)) return false;
  if (openScan.imageArea == nullptr || openScan.nStaves <= 0) {
    error = "no staves were found";
    return false;
  }
  const sprite_header* header = Sprite_Header(openScan.imageArea);
  road.width = openScan.imageInfo.width;
  // The sprite header holds the last row's index, hence the + 1: a header height of 3299 means
  // 3300 rows. The smaller count keeps the copy below inside the sprite.
  road.height = std::min<int>(openScan.imageInfo.height, header->height + 1);
  road.dpi = openScan.scannedDpi;
  road.rowWordsMinus1 = header->width;
  const size_t rowBytes = size_t(road.rowWordsMinus1 + 1) * 4;
  const uint8_t* pixels = Sprite_Pixels(openScan.imageArea);
  road.page.assign(pixels, pixels + rowBytes * size_t(road.height));
  road.work = road.page;

  // The page being read: the page shown with its staves and line tables.
  ReadingScope scope;
  CopyPageStaves(openScan, readScan);
  readScan.imageArea = openScan.imageArea;
  readScan.imageInfo = openScan.imageInfo;
  readScan.scannedDpi = openScan.scannedDpi;
  const int n = std::min<int>(openScan.nStaves, kMaxPageStaves);
  road.staves.assign(size_t(n), stave{});
  for (int i = 0; i < n; ++i) {
    StaveDataToStave(openScan.staves[i], road.staves[size_t(i)]);
    // RunEngine copies staveLineY for all n staves, so a table that did not come with the copied
    // staves is built here.
    if (!readScan.staveLinesBuilt[i]) CreateStaveYData(&road.staves[size_t(i)], i, &readScan);
  }

  // The work copy without stave lines.
  for (int i = 0; i < n; ++i) {
    unsigned height = 0;
    RemoveStaveLines(reinterpret_cast<char*>(road.page.data()), reinterpret_cast<char*>(road.work.data()), nullptr,
                     unsigned(road.rowWordsMinus1), 0, nullptr, road.staves.data(), n, unsigned(i), &height);
  }

  if (!RunEngine(road, error)) {
    DeinitialiseVendrel();
    return false;
  }

  // Numbers within systems, as the instrument pass gives them.
  for (int i = 0; i < n; ++i) {
    stave& s = road.staves[size_t(i)];
    // Counts on the staves of a system being consecutive: systems 0, 0, 1 give the numbers 1, 2,
    // 1.
    s.inSystem = int16_t(i > 0 && road.staves[size_t(i - 1)].system == s.system ? road.staves[size_t(i - 1)].inSystem + 1 : 1);
  }

  if (!AllocateReadingArrays(road.arrays)) {
    error = "out of memory";
    DeinitialiseVendrel();
    return false;
  }
  // Staves never reached after an early stop also keep true.
  road.headsDone.assign(size_t(n), true);
  int32_t nStaves = n;
  int first = 0;
  bool going = true;
  for (int k = 0; k < n && going; ++k) {
    if (k > 0 && road.staves[size_t(k)].system != road.staves[size_t(k - 1)].system) first = k;
    const int staveInGroup = road.staves[size_t(k)].inSystem - 1;
    const uint16_t kind = road.staves[size_t(k)].kind;
    if (findHeads && (kind == kStaveNormal || kind == kStaveFewLines)) {
      const auto start = Clock::now();
      const bool done = FindNoteheads(road.page.data(), road.rowWordsMinus1, road.height - 1, road.staves.data(),
                                      nStaves, k, road.arrays.notes, road.arrays.nNotes, staveInGroup, first);
      road.headSeconds += Since(start);
      road.headsDone[size_t(k)] = done;
      // Also skips the caller's step for this stave.
      if (!done) going = false;
    }
    if (going && perStave) going = perStave(road, k, staveInGroup, first);
  }
  DeinitialiseVendrel();
  return true;
}

}  // namespace readingroad
