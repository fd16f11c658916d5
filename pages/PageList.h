// The page list: every page that entered the program (scanned, opened from an image file,
// rendered from a PDF document), kept between sessions in the index file "!Index" of the
// music-pages folder.
//
// Main thread only: the list and the index file are written only there.
#pragma once
#include <cstdint>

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
inline int32_t currScan = -1; // page shown in the scanned-page window, -1 none
inline int32_t topId = 0;     // kept in the index file

// Loads the list from "!Index" (start-up); writes an empty index first when there is none.
void setupScanned();
// Writes the whole list to "!Index" (through a scratch file renamed over the old index), marks
// its file type and updates the page toolbar's selection icons.
void updateScanned();
// A new id, different from every id of the score's pages and of the list.
int32_t createUniqueGlobalScanId();
// With automatic reading after scanning on, unmarks every entry and rewrites the index; always
// forgets the pages with stave warnings.
void clearReadnextFlags();
// Removes entry `index` with its files; with `ask`, only after message 514 is answered with
// its first button. Returns 1 when the entry was removed. The caller rewrites "!Index".
int removeScanned(int index, bool ask);
// The name without trailing blanks and digits, path characters replaced by '_'.
char16_t* LoseEndNumbers(const char16_t* name);
// The name without its extension, trailing numbers and a trailing page word.
char16_t* LoseEndPageAndNumbers(const char16_t* name);

// The music-pages path of "!Index".
void MakeIndexFileName(char16_t* out);
