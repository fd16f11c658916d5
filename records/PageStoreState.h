// The page store's state that the score document reads and writes as well as the page store
// (pages/): the page list (pages/PageList.h keeps it in the index file), the page shown in the
// scanned-page window and the globals of the score page shown.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/HostTypes.h"
#include "platform/Paths.h"
#include "records/PageRecord.h"

// --- The page list ----------------------------------------------------------------------------

constexpr int kScanListCapacity = 4096;
constexpr int kScanNameUnits = 256;
constexpr int kScanScorePathUnits = 260;
// Units of the score path kept in the index file (260 bytes of it).
constexpr int kIndexScorePathUnits = 130;

// Flag bits of an entry.
constexpr uint32_t kScanMarkedForReading = 0x1;
constexpr uint32_t kScanHandwritten = 0x2;
constexpr uint32_t kScanSelected = 0x4;
constexpr uint32_t kScanCollapsed = 0x8;
constexpr uint32_t kScanAccuracyWarning = 0x10;
constexpr uint32_t kScanReadingProblem = 0x20;
constexpr uint32_t kScanReadNotEdited = 0x40;
constexpr uint32_t kScanTargetPosition = 0x80;
constexpr uint32_t kScanProblemCodeMask = 0xF00;
constexpr uint32_t kScanDottedStaves = 0x1000;
constexpr uint32_t kScanNewScoreOnName = 0x2000;
constexpr uint32_t kScanBeganAutoScore = 0x4000;
constexpr int kScanTargetPositionShift = 16;

// Reading states of an entry.
constexpr int8_t kScanNotRead = 0;
constexpr int8_t kScanBeingRead = 1;
constexpr int8_t kScanAssociatedAgain = 2;
constexpr int8_t kScanReadIntoScore = 3;

struct ScanListEntry {
  int16_t folder;                        // number of the page's folder and files, unique in the list
  char16_t name[kScanNameUnits];         // page name; the last unit is always 0
  int16_t resolution;                    // dots per inch of the page image
  int8_t state;                          // reading state (kScanNotRead ...)
  uint32_t flags;                        // kScan... bits, target position in bits 16 to 31
  int32_t uniqueId;                      // ties the entry to the score page read from it
  unsigned char reserved[2][8];          // kept as they are
  int64_t removalTime;                   // seconds since 1970 of the removal from its score
  char16_t scorePath[kScanScorePathUnits];  // score the entry was read into; empty when none
  int16_t pageNumber;                    // 1-based page in that score; 0 none; negative removed
};

inline ScanListEntry ScanList[kScanListCapacity]{};
inline int32_t nScans = 0;    // valid entries, at indices 0 .. nScans - 1
// Page shown in the scanned-page window, -1 none: the entry held by the record of the page shown,
// so the record and this name can never disagree.
inline int32_t& currScan = openScan.scanEntry;
inline int32_t topId = 0;     // kept in the index file
// Files and pages the reading road did not take since the start (the open queue refused the file,
// or no staves were found on the page), each with its reason in UTF-8; main thread only.
inline std::vector<std::string> PagesNotTaken;

// The files of a stored page in its folder.
enum PageFileKind { kPageImageFile, kPageDataFile };

// --- The page shown ---------------------------------------------------------------------------

// Globals of the page shown.
inline char16_t scannedFile[kProgramPathBuffer]{};  // full name of the page shown
inline bool justscanned = false;                    // the page shown came from a scanner
inline bool PreviewMode = false;                    // the scanned-page window shows a preview
inline Rect Preview{-1, -1, -1, -1};                // the preview's content in image pixels
inline int currRotation = 0;                        // rotation applied to the page shown
inline bool imageexists = false;                    // openScan has a page image
inline char16_t bmpPath[kProgramPathBuffer]{};      // default export names of the page image
inline char16_t tiffPath[kProgramPathBuffer]{};

// --- The score page shown ---------------------------------------------------------------------

// Globals of the score page shown.
inline double outimageZoom = 100.0;  // zoom of the page-image pane
inline bool uneditable = true;       // the page image may not be used to select score objects
inline int32_t Pnbeats = -1;         // time signature in force at the start of the page shown
inline int32_t Pbeattype = -1;
