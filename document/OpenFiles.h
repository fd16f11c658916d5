// Opening documents: the open queue that every way of opening a file feeds (the open dialog,
// dropped files, the open-documents Apple event, the recent-file menu), the loaders it hands
// each file to, the stave sidecar file of a page image, and the list of recent score files.
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "document/ShellHooks.h"
#include "document/PageReadingHooks.h"
#include "document/ScannedWindowHooks.h"

constexpr int kOpenQueueEntries = 400;
constexpr int kOpenPathUnits = 260;
constexpr int kRecentFileEntries = 5;
// Units of a recent-file menu text, terminator included.
constexpr int kRecentFileMenuUnits = 264;

// File type ids of the load message.
constexpr int32_t kLoadTypeScore = 315;
constexpr int32_t kLoadTypeBMP = 1692;
constexpr int32_t kLoadTypeTIFF = 1695;
constexpr int32_t kLoadTypePDF = 1698;

// Staves a sidecar file can give a page, and lines a stave of it can have (the page record
// keeps the samples of at most 6 lines per stave).
constexpr int kSidecarMaxStaves = 12;
constexpr int kSidecarMaxLines = 6;
// A sidecar file that cannot be used.
constexpr int kMessageBadSidecar = 521;

// The file-load message: a file type id at byte 36 and the file's path (UTF-16, 0-terminated)
// from byte 40.
struct message_block {
  uint8_t header[36];
  int32_t fileType;
  char16_t path[kOpenPathUnits];
};
static_assert(offsetof(message_block, fileType) == 36 && offsetof(message_block, path) == 40,
              "the load message keeps its layout");

// The open queue: paths, and per path an extension hint used when the path has none.
inline char16_t g_FilesToOpen[kOpenQueueEntries][kOpenPathUnits]{};
inline char16_t g_FileExtensionsToOpen[kOpenQueueEntries][kOpenPathUnits]{};
inline int32_t g_NFilesToOpen = 0;
// `g_OpeningFiles`, true while the queue is worked, is shared with the reading task (which posts
// no progress meanwhile) and lives with the reading state.

// The most recent score files, most recent first.
inline char16_t g_RecentFileList[kRecentFileEntries][kOpenPathUnits]{};
inline int32_t g_NRecentFiles = 0;

// State of the page image being opened.
inline bool DoneGreyScale = false;  // the grey image of the page shown is prepared
inline bool doneloading = false;    // the page image has been loaded
inline bool rescan = false;         // the page shown is to be scanned again
inline int32_t darksppos = 0;       // position of the darkest sprite row, found by pre-processing
inline int32_t previewDpi = 0;      // resolution of the scan preview
// The image as loaded from its file (1, 4 or 8 bits per pixel), before pre-processing makes the
// page record's images from it, and its size in pixels.
inline struct sprite_areainfo* scannedgreyArea = nullptr;
inline int32_t imageBufferWidth = 0;
inline int32_t imageBufferHeight = 0;

// Shows message `number` (one taking a name) with `name`, and keeps the message among the files
// and pages the reading road did not take.
void ReportNotTaken(int number, const char16_t* name);
// The same, naming the file at program path `path` by the POSIX path the user knows.
void ReportFileNotTaken(int number, const char16_t* path);
// Queues a path (with an extension hint, or null) at the end of the open queue. False when
// the queue is full or the path does not fit.
bool QueueFileToOpen(const char16_t* path, const char16_t* extensionHint);

// Works the whole queue: sorts it, loads every file by its kind and, when page images were
// opened, asks for the marked pages to be read.
void OpenNextFile();
// Loads the file of a load message by its file type id; other ids do nothing.
void LoadFile(const message_block* message);
// Opens the first queued path as a page image, one page per TIFF directory.
void LoadScan();
// Reads the stave sidecar file `path` into the page shown. False when it was not read.
bool LoadStvFile(const char16_t* path);
// Loads the page image `path` as the image of the page shown and pre-processes it.
bool LoadMainSprite(const char16_t* path);

// Puts `path` at the top of the recent-file list.
void addRecentFile(const char16_t* path);
// The menu text of recent file `index` ("1 name.opt"), empty when there is no such entry.
void makeRecentFileMenuItem(int index, char16_t* text);

// The operations of other parts of the program that opening files calls are hooks: see
// document/ShellHooks.h, document/ScannedWindowHooks.h and document/PageReadingHooks.h.
