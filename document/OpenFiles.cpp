#include "document/OpenFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "Code/MacOS_Specific/FloatingLib/UniPrintf.h"
#include "document/ManuscriptFile.h"
#include "host/alerts/HostAlerts.h"
#include "host/core/Utf8.h"
#include "document/PageStoreHooks.h"
#include "records/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "platform/File.h"
#include "platform/FileKinds.h"
#include "platform/Keyboard.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "platform/PageImage.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"
#include "records/PageStoreState.h"
#include "records/ReadingFlags.h"

namespace {

constexpr int kMessageNoMemoryForImage = 470;
constexpr int kMessageUnusableColours = 445;
constexpr int kMessageSixteenBitSamples = 4075;
constexpr int kMessageChooseResolution = 520;
constexpr int kMessageTiffUnreadable = 725;
// Files the open queue does not take.
constexpr int kMessageNotReadable = 4070;
constexpr int kMessageFileMissing = 4071;
constexpr int kMessageIsFolder = 4072;
constexpr int kMessageNoAccess = 4073;

// Page resolutions taken as they are; others are asked for, proposed within 150 .. 600.
constexpr int kLowestDpi = 140;
constexpr int kHighestDpi = 610;
constexpr int kLowestProposedDpi = 150;
constexpr int kHighestProposedDpi = 600;

// Bytes of one stave in the sidecar file, and where its fields begin.
constexpr long kSidecarStaveBytes = 24;

// Copies a 0-terminated text into a buffer of `units`, cut to fit.
void CopyText(char16_t* to, const char16_t* from, size_t units) {
  size_t n = 0;
  if (from != nullptr)
    for (; n + 1 < units && from[n] != 0; n++) to[n] = from[n];
  to[n] = 0;
}

bool SameExtension(const char16_t* a, const char16_t* b) { return _Uni_stricmp(a, b) == 0; }

// The extension of a path: the part after the last point of its leaf name (the point kept),
// or empty.
void PathExtension(const char16_t* path, char16_t* extension, size_t units) {
  const char16_t* leaf = Str_LeafName(path);
  const char16_t* dot = nullptr;
  for (const char16_t* p = leaf; *p != 0; p++)
    if (*p == u'.') dot = p;
  CopyText(extension, dot, units);
}

// The extension a queued or loaded file is treated by: its own, else the hint, else the one its
// contents call for.
void EffectiveExtension(const char16_t* path, const char16_t* hint, char16_t* extension, size_t units) {
  PathExtension(path, extension, units);
  if (extension[0] == 0 && hint != nullptr) CopyText(extension, hint, units);
  if (extension[0] == 0) {
    char16_t fromContents[kFileExtensionUnits] = {};
    GetFileExtensionFromContents(path, fromContents);
    CopyText(extension, fromContents, units);
  }
}

int32_t LoadTypeOfExtension(const char16_t* extension) {
  if (SameExtension(extension, u".bmp")) return kLoadTypeBMP;
  if (SameExtension(extension, u".tif") || SameExtension(extension, u".tiff")) return kLoadTypeTIFF;
  if (SameExtension(extension, u".pdf")) return kLoadTypePDF;
  if (SameExtension(extension, u".opt")) return kLoadTypeScore;
  return 0;
}

void RemoveFirstQueued() {
  for (int i = 1; i < g_NFilesToOpen; i++) {
    std::memcpy(g_FilesToOpen[i - 1], g_FilesToOpen[i], sizeof g_FilesToOpen[i]);
    std::memcpy(g_FileExtensionsToOpen[i - 1], g_FileExtensionsToOpen[i], sizeof g_FileExtensionsToOpen[i]);
  }
  if (g_NFilesToOpen > 0) g_NFilesToOpen--;
}

// Sorts the queue by the locale's collation order, ignoring case, with passes of adjacent swaps
// until a pass swaps nothing; each hint moves with its path.
void SortQueue() {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = 0; i + 1 < g_NFilesToOpen; i++) {
      if (_Uni_stricoll(g_FilesToOpen[i], g_FilesToOpen[i + 1]) > 0) {
        std::swap(g_FilesToOpen[i], g_FilesToOpen[i + 1]);
        std::swap(g_FileExtensionsToOpen[i], g_FileExtensionsToOpen[i + 1]);
        swapped = true;
      }
    }
  }
}

void ReportSpriteError(const sp_error* error) { Msgs_Report(0, error->errmess); }

// Reads one little-endian 32-bit value; false at the end of the file.
bool Read32(File_Handle file, int32_t* value) {
  unsigned char bytes[4];
  if (File_ReadBytes(file, bytes, 4) != 0) return false;  // the bytes not read
  *value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                   uint32_t(bytes[3]) << 24);
  return true;
}

// One stave of a sidecar file.
struct SidecarStave {
  int32_t lines, joined, left, top, width, height;
};

// True when fewer than 90 % of the image rows between two staves have ink beside the lower
// stave's left end: the staves are then not joined by a barline and belong to two systems.
// The window reaches one eighth of the resolution to each side of x, starting at a multiple of
// 8 pixels, within the image.
bool StartsNewSystem(int previousBottom, int top, int left, int dpi) {
  const uint8_t* image = nullptr;
  int rowBytes = 0, width = 0, height = 0;
  int rows = top - previousBottom;
  if (rows <= 0) return false;
  if (!GetImagePtr(&image, &rowBytes, &width, &height) || image == nullptr) return true;
  int reach = dpi / 8;
  int first = std::max(0, (left - reach) / 8 * 8);
  int last = std::min(width, left + reach);
  int firstByte = first / 8;
  int endByte = std::min(rowBytes, (last + 7) / 8);
  int inked = 0;
  for (int y = top; y > previousBottom; y--) {
    if (y < 0 || y >= height) continue;
    const uint8_t* row = image + size_t(y) * size_t(rowBytes);
    for (int b = firstByte; b < endByte; b++) {
      if (row[b] != 0) {
        inked++;
        break;
      }
    }
  }
  return inked * 10 < rows * 9;
}

// Why the open queue cannot take the file at `path` of load type `fileType`: the message number,
// or 0 when it can try.
int QueuedFileProblem(const char16_t* path, int32_t fileType) {
  char posix[kPosixPathBytes];
  Filename_SemiPosixToPosix(path, posix);
  struct stat st {};
  if (stat(posix, &st) != 0) return errno == EACCES ? kMessageNoAccess : kMessageFileMissing;
  if (S_ISDIR(st.st_mode)) return kMessageIsFolder;
  if (fileType == 0) return kMessageNotReadable;
  if (access(posix, R_OK) != 0) return kMessageNoAccess;
  return 0;
}

}  // namespace

void ReportNotTaken(int number, const char16_t* name) {
  const std::u16string text = Msgs_Format(number, name);
  Msgs_Report(0, text.c_str());
  PagesNotTaken.push_back(host::Utf16ToUtf8(text));
}

void ReportFileNotTaken(int number, const char16_t* path) {
  ReportNotTaken(number, Filename_SemiPosixToPosix(path).c_str());
}

bool QueueFileToOpen(const char16_t* path, const char16_t* extensionHint) {
  if (g_NFilesToOpen >= kOpenQueueEntries || path == nullptr || Uni_strlen(path) >= size_t(kOpenPathUnits))
    return false;
  CopyText(g_FilesToOpen[g_NFilesToOpen], path, kOpenPathUnits);
  CopyText(g_FileExtensionsToOpen[g_NFilesToOpen], extensionHint, kOpenPathUnits);
  g_NFilesToOpen++;
  return true;
}

void OpenNextFile() {
  if (g_NFilesToOpen <= 0) return;
  g_OpeningFiles = true;
  SortQueue();
  bool imagesOpened = false;
  bool aborted = false;
  while (g_NFilesToOpen > 0) {
    char16_t extension[kOpenPathUnits];
    EffectiveExtension(g_FilesToOpen[0], g_FileExtensionsToOpen[0], extension, kOpenPathUnits);
    message_block message{};
    message.fileType = LoadTypeOfExtension(extension);
    CopyText(message.path, g_FilesToOpen[0], kOpenPathUnits);
    const int32_t pagesBefore = nScans;
    const int alertsBefore = host::StopAlertsShown();
    if (const int problem = QueuedFileProblem(g_FilesToOpen[0], message.fileType)) {
      ReportFileNotTaken(problem, g_FilesToOpen[0]);
    } else if (message.fileType == kLoadTypeScore) {
      LoadFile(&message);
      NotEverSaved = false;
      makeBackup(true, false);
    } else {
      LoadFile(&message);
      imagesOpened = true;
      if (scannedWindowExists()) immediatelyRedrawScannedAndMainWin();
      // The loader has said why (its own message); the file is kept among those not taken.
      const bool pageImage = message.fileType == kLoadTypeBMP || message.fileType == kLoadTypeTIFF;
      if (pageImage && nScans == pagesBefore) {
        std::string why = "no page of “" + host::Utf16ToUtf8(Filename_SemiPosixToPosix(message.path)) +
                          "” could be taken";
        if (host::StopAlertsShown() > alertsBefore) why += ": " + host::Utf16ToUtf8(host::LastStopAlertText());
        PagesNotTaken.push_back(why);
      }
    }
    RemoveFirstQueued();
    if (Kbd_EscapePressed()) {
      g_NFilesToOpen = 0;
      aborted = true;
    }
  }
  if (!aborted && imagesOpened) {
    justscanned = false;
    autoReadPages(true);
  }
  g_NFilesToOpen = 0;
  g_OpeningFiles = false;
  if (!aborted && imagesOpened) autoReadPages(true);
}

void LoadFile(const message_block* message) {
  switch (message->fileType) {
    case kLoadTypeScore:
      LoadManscrpt(message);
      break;
    case kLoadTypeBMP:
    case kLoadTypeTIFF:
      LoadScan();
      break;
    case kLoadTypePDF:
      LoadPDF(message->path);
      break;
    default:
      break;
  }
}

void LoadScan() {
  if (g_NFilesToOpen <= 0) return;
  const char16_t* path = g_FilesToOpen[0];
  char16_t extension[kOpenPathUnits];
  EffectiveExtension(path, nullptr, extension, kOpenPathUnits);

  int pages = 0;
  if (SameExtension(extension, u".bmp")) {
    pages = 1;
  } else if (SameExtension(extension, u".tif") || SameExtension(extension, u".tiff")) {
    pages = TiffPageCount(path);
    if (pages < 0) {
      Msgs_Report(0, kMessageTiffUnreadable);
      pages = 0;
    }
  }

  for (int k = 0; k < pages; k++) {
    g_ImageNumberInFile = uint16_t(k);
    justscanned = false;
    DoneGreyScale = false;
    doneloading = false;
    int size = 0, width = 0, height = 0, mode = 0, dpi = 0;
    if (sp_error* error = Sprite_PreLoad(path, &size, &width, &height, &mode, &dpi, false)) {
      ReportSpriteError(error);
      break;
    }
    openScan.scannedDpi = dpi;
    if (dpi >= kLowestDpi && dpi <= kHighestDpi) {
      if (PreviewMode) previewDpi = dpi;
      pagestore::setDpi();
      if (!PreviewMode) {
        char16_t sidecar[kOpenPathUnits + 4];
        CopyText(sidecar, path, kOpenPathUnits);
        std::u16string_view stv = u".stv";
        size_t n = Uni_strlen(sidecar);
        for (size_t i = 0; i <= stv.size(); i++) sidecar[n + i] = i < stv.size() ? stv[i] : 0;
        if (File_Exists(sidecar)) LoadStvFile(sidecar);
      }
    } else {
      openScan.scannedDpi = std::clamp(dpi, kLowestProposedDpi, kHighestProposedDpi);
      CopyText(scannedFile, path, kProgramPathBuffer);
      ShowDpiModalDlg(kMessageChooseResolution);
    }
  }
  g_ImageNumberInFile = 0;
}

bool LoadStvFile(const char16_t* path) {
  File_Handle file = File_Open(path, kFileAccessRead, false, 0);
  if (file == nullptr) return false;

  // The whole file is read and checked before the page's staves change: a short or damaged
  // file leaves them as they were.
  int32_t count = 0;
  bool good = Read32(file, &count) && count >= 1;
  count = std::min(count, int32_t(kSidecarMaxStaves));
  SidecarStave staves[kSidecarMaxStaves] = {};
  for (int i = 0; good && i < count; i++) {
    SidecarStave& s = staves[i];
    good = Read32(file, &s.lines) && Read32(file, &s.joined) && Read32(file, &s.left) &&
           Read32(file, &s.top) && Read32(file, &s.width) && Read32(file, &s.height);
    good = good && s.lines >= 1 && s.lines <= kSidecarMaxLines && s.width > 0 && s.height >= 0;
  }
  File_Close(file);
  if (!good) {
    Msgs_Report(0, kMessageBadSidecar, path);
    return false;
  }

  const uint8_t* image = nullptr;
  int rowBytes = 0, imageWidth = 0, imageHeight = 0;
  bool haveImage = GetImagePtr(&image, &rowBytes, &imageWidth, &imageHeight) && image != nullptr;
  // Coordinates are clamped to the image (to the page record's 16-bit range without one);
  // sums are formed in 64 bits so that huge values from the file cannot overflow.
  auto clampTo = [](int64_t v, int extent) { return int(std::clamp<int64_t>(v, 0, std::max(0, extent - 1))); };
  auto clampX = [&](int64_t x) { return clampTo(x, haveImage ? imageWidth : INT16_MAX + 1); };
  auto clampY = [&](int64_t y) { return clampTo(y, haveImage ? imageHeight : INT16_MAX + 1); };

  openScan.nStaves = count;
  int system = 0;
  for (int i = 0; i < count; i++) {
    const SidecarStave& s = staves[i];
    StaveData& d = openScan.staves[i];
    int left = clampX(s.left);
    int top = clampY(s.top);
    int right = clampX(int64_t(s.left) + s.width);
    int bottom = clampY(int64_t(s.top) + s.height);
    d.lines = int16_t(s.lines);
    d.left = int16_t(left);
    d.top = int16_t(top);
    d.right = int16_t(right);
    d.bottom = int16_t(bottom);
    d.centreX = int16_t((left + right) / 2);
    d.centreTop = int16_t(top);
    d.rightTop = int16_t(top);
    d.thickness = 1;
    d.slope = 0;
    d.innerRight = -1;
    d.innerLeft = -1;
    d.gap = 0.0;
    d.kind = (s.lines == 4 || s.lines == 6) ? 1 : s.lines <= 3 ? 2 : 0;

    if (s.joined != 0) {
      // joins the system of the stave before it
    } else if (i == 0 || top == openScan.staves[i - 1].bottom) {
      system++;
    } else if (StartsNewSystem(openScan.staves[i - 1].bottom, top, left, openScan.scannedDpi)) {
      system++;
    }
    d.system = int16_t(system);

    // Straight lines, evenly spaced from the top line to the bottom line.
    for (int j = 0; j < s.lines; j++) {
      int16_t below = s.lines == 1 ? 0 : int16_t(int((bottom - top) * j / double(s.lines - 1) + 0.5));
      for (int k = 0; k < kStaveLineSamples; k++) openScan.staveLineY[i][j][k] = below;
    }
    openScan.staveLinesBuilt[i] = 1;
    openScan.staveLinesDoubtful[i] = 0;
  }

  pagestore::storeStaveData(false, nullptr);
  if (currScan >= 0 && currScan < nScans) ScanList[currScan].flags |= kScanHandwritten;
  pagestore::updateScanned();
  return true;
}

bool LoadMainSprite(const char16_t* path) {
  rescan = false;
  CopyText(scannedFile, path, kProgramPathBuffer);

  int size = 0, width = 0, height = 0, mode = 0, dpi = 0;
  if (sp_error* error = Sprite_PreLoad(path, &size, &width, &height, &mode, &dpi, false)) {
    ReportSpriteError(error);
    return false;
  }
  int colours = 0;
  switch (mode) {
    case 18: case 25: colours = 2; break;
    case 20: case 27: colours = 16; break;
    case 21: case 28: colours = 256; break;
    default: break;
  }
  PreviewOff(true);
  if (colours == 0) {
    // Samples of 16 bits (scanners' "16-bit grey" and "48-bit colour") get words of their own.
    int rawMode = 0;
    const bool sixteen = Sprite_PreLoad(path, nullptr, nullptr, nullptr, &rawMode, nullptr, true) == nullptr &&
                         rawMode == 16;
    Msgs_Report(0, sixteen ? kMessageSixteenBitSamples : kMessageUnusableColours);
    CloseScannedWindow();
    return false;
  }

  Mem_Free(reinterpret_cast<void**>(&openScan.imageArea));
  Mem_Free(reinterpret_cast<void**>(&openScan.greyArea));
  Mem_Free(reinterpret_cast<void**>(&scannedgreyArea));
  long bytes = long(size) + 8;
  if (!Mem_Alloc(reinterpret_cast<void**>(&scannedgreyArea), bytes)) {
    Msgs_Report(0, kMessageNoMemoryForImage);
    return false;
  }
  scannedgreyArea->size = int32_t(bytes);
  if (sp_error* error = Sprite_Load(scannedgreyArea, path)) {
    ReportSpriteError(error);
    return false;
  }

  sprite_header* header = Sprite_Header(scannedgreyArea);
  std::memcpy(openScan.spriteName, header->name, kSpriteNameBytes);
  openScan.spriteName[kSpriteNameBytes] = 0;
  sprite_info info{};
  Sprite_ReadInfo(scannedgreyArea, openScan.spriteName, &info);
  openScan.imageInfo = info;
  currRotation = 0;
  imageBufferWidth = info.width;
  imageBufferHeight = info.height;
  darksppos = 0;

  if (DoneGreyScale) return false;
  DoneGreyScale = true;
  return PreProcessImage(colours, false);
}

void addRecentFile(const char16_t* path) {
  for (int i = 0; i < g_NRecentFiles; i++) {
    if (_Uni_stricmp(g_RecentFileList[i], path) == 0) {
      for (int j = i + 1; j < g_NRecentFiles; j++)
        std::memcpy(g_RecentFileList[j - 1], g_RecentFileList[j], sizeof g_RecentFileList[j]);
      g_NRecentFiles--;
      break;
    }
  }
  if (g_NRecentFiles < kRecentFileEntries) g_NRecentFiles++;
  for (int j = g_NRecentFiles - 1; j > 0; j--)
    std::memcpy(g_RecentFileList[j], g_RecentFileList[j - 1], sizeof g_RecentFileList[j]);
  CopyText(g_RecentFileList[0], path, kOpenPathUnits);
}

void makeRecentFileMenuItem(int index, char16_t* text) {
  text[0] = 0;
  if (index < 0 || index >= g_NRecentFiles) return;
  const char16_t* leaf = Str_LeafName(g_RecentFileList[index]);
  char16_t name[kOpenPathUnits];
  char16_t extension[kOpenPathUnits];
  PathExtension(leaf, extension, kOpenPathUnits);
  CopyText(name, leaf, kOpenPathUnits);
  name[Uni_strlen(leaf) - Uni_strlen(extension)] = 0;
  _Uni_sprintf(text, kRecentFileMenuUnits, u"%d %s%s", index + 1, name, extension);
}
