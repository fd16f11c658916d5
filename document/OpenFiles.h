// Opening documents: the open queue that every way of opening a file feeds (the open dialog,
// dropped files, the open-documents Apple event, the recent-file menu), the loaders it hands
// each file to, the stave sidecar file of a page image, and the list of recent score files.
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pages/StoreNewPage.h"
#include "reading/ReadingState.h"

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

// ---- operations of other parts of the program that opening files calls ----
// Each is a replaceable hook with a harmless default, set by the part that provides it.

// Writes the crash-recovery backup of the score (`forced`: whatever the time since the last).
inline void (*makeBackup)(bool forced, bool keepPageData) = [](bool, bool) {};
// The scanned-page window exists.
inline bool (*scannedWindowExists)() = [] { return false; };
// Redraws the main window, the scanned-page window and its bar at once.
inline void (*immediatelyRedrawScannedAndMainWin)() = [] {};
// Starts reading the pages marked for reading (true), or posts the read-pages event (false).
inline void (*autoReadPages)(bool now) = [](bool) {};
// Imports a PDF document: its pages are rendered to image files and queued right after the
// first entry of the open queue. False when nothing was imported.
inline bool (*LoadPDF)(const char16_t* path) = [](const char16_t*) { return false; };
// Opens the page-resolution dialog, preset from the page record's resolution, and returns with
// it open; `setDpiDialogText` then sets its first text item.
inline void (*ShowDpiModalDlg)() = [] {};
inline void (*setDpiDialogText)(const char16_t* text) = [](const char16_t*) {};
// Leaves scan-preview mode (`close`: also closes the scanned-page window).
inline void (*PreviewOff)(bool close) = [](bool) {};
// The first byte of the page's 1-bit image and the bytes of one row; false when there is none.
inline bool (*GetImagePtr)(const uint8_t** data, int* rowBytes, int* width, int* height) =
    [](const uint8_t**, int*, int*, int*) { return false; };
// Prepares the page image for reading; colours 2 .. 256.
inline bool (*PreProcessImage)(int colours, bool flag) = [](int, bool) { return false; };
