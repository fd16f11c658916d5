/*
 * Runs the scanning of pages, from the command to the finished page image. ScanCommandRun sets the
 * state of the run, and ScanThread then either repeats the system scan dialog or messages the
 * helper, whose page comes in through scan::ScanReceived. SetupSprite makes the image area that
 * receives the pixels. The filled image then passes through setScannedName, which settles its
 * name, to SetupMainSprite, which makes it the page shown, and on to SetupNextScan, which asks for
 * another page or starts automatic reading. A preview skips the naming and the reading. These
 * steps communicate through globals, so their order matters.
 */
#include "pages/ScanAcquire.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "document/OpenFiles.h"
#include "document/PageReadingHooks.h"
#include "document/PageStoreHooks.h"
#include "document/ScannedWindowHooks.h"
#include "host/core/Toolbox.h"
#include "host/menus/Menus.h"
#include "pages/PageList.h"
#include "pages/ScanHooks.h"
#include "pages/ScanLog.h"
#include "pages/ScanNames.h"
#include "pages/ScanResolution.h"
#include "pages/ScanSettings.h"
#include "pages/StoreNewPage.h"
#include "pages/SystemScanning.h"
#include "platform/Choices.h"
#include "platform/MenuItems.h"
#include "platform/File.h"
#include "platform/Mem.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"
#include "records/PageStoreState.h"

namespace {

constexpr long kSystemVersionTooOld = 0x1012;   // Mac OS X 10.1.2
// The version is compared as hexadecimal digits, so the first one above this limit is 0x1040, Mac
// OS X 10.4.
constexpr long kSystemScanWarningAbove = 0x103F;
// Added to the pixel bytes in SetupSprite and in ScanReceived's size check alike, so that both
// refuse the same sizes.
constexpr int kScanAreaSpare = 2048;
constexpr int kNameUnits = 212;
constexpr char kScanSprite[] = "scan";

// A failed query gives 0, which the callers treat as a system too old to scan with.
long SystemVersion() {
  long version = 0;
  if (Gestalt(FOUR_CHAR_CODE("sysv"), &version) != noErr) return 0;
  return version;
}

// Closes the scanned-page window without its closing warning.
void CloseScannedWindowQuietly() {
  // The setting is put back afterwards, so the user's choice about the warning outlasts this
  // close.
  const uint8_t warning = ShowScannedPageWarning;
  ShowScannedPageWarning = 0;
  CloseScannedWindow();
  ShowScannedPageWarning = warning;
}

void FreeShownImages() {
  Mem_Free(reinterpret_cast<void**>(&openScan.imageArea));
  Mem_Free(reinterpret_cast<void**>(&openScan.greyArea));
  Mem_Free(reinterpret_cast<void**>(&scannedgreyArea));
}

size_t Length(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

// Here units is the full size of out, terminator included, and must be at least 1, since 0 would
// wrap around in the subtraction. With 212, at most 211 units are copied.
void CopyUnits(char16_t* out, const char16_t* from, size_t units) {
  size_t n = std::min(Length(from), units - 1);
  std::memcpy(out, from, n * sizeof(char16_t));
  out[n] = 0;
}

// Acquisition by system scanning: steps 3.1 to 3.7 of a run, repeated while pages follow.
void AcquireBySystemScanning() {
  do {
    UpdateScanLog(-1, nullptr, nullptr);
    // Checked on every round, because each page of the run may have filled the last free entry.
    if (nScans > kScanListCapacity - 1) {
      g_ScanningAnotherPage = false;
      UpdateScanLog(0, "twainacquire", "Maximum scanned images stored (%d)", int(nScans));
      Msgs_Report(0, kMessageListFull, kScanListCapacity);
      return;
    }
    UpdateScanLog(0, "twainacquire", "Open dialog box");
    // Cleared before the dialog opens, so that a dialog closed without a page ends the loop.
    // SetupNextScan sets it again when another page is wanted.
    g_ScanningAnotherPage = false;
    if (SystemVersion() > kSystemScanWarningAbove && ShowTigerScanWarning) ShowTigerScanWarningModalDlg();
    OpenScanDialog();
    UpdateScanLog(0, nullptr, "Function successful");
    if (scannedWindowExists()) immediatelyRedrawScannedAndMainWin();
  } while (g_ScanningAnotherPage);
}

}  // namespace

// With how at 0 the run can take several pages, 1 takes one page, and 2 takes one page that
// replaces the page shown. The index to replace is noted now, apart from currScan, for
// RescanReplacesPage to give out later; -1 means that nothing is replaced.
void ScanCommandRun(int how) {
  rescan = how == 2;
  g_RescanPage = rescan ? currScan : -1;
  ScanningOnePageOnly = how != 0;
  ScanningFirstPage = true;
  g_ScanningPage = 0;
  twainacquire();
}

int twainacquire() {
  ScanThread();
  return 0;
}

// Despite its name this runs directly in its caller. With interface 2 it just sends the request
// and returns without a page; otherwise it stays in the system scanning loop until the run ends.
void ScanThread() {
  const long version = SystemVersion();
  if (version <= kSystemVersionTooOld) {
    Msgs_Report(0, kMessageSystemTooOld);
    return;
  }
  if (g_ScanningInterface == 2) {
    g_UsingTWAIN = true;
    messageLumvane(FOUR_CHAR_CODE("ACQU"));
    return;
  }
  AcquireBySystemScanning();
}

bool ScanPage(bool grey, int dpi, const Rect& rect, int units) {
  // Refused before the hourglass goes on, so that On and Off stay paired.
  if (dpi == 0) return false;
  Hourglass_On();
  const bool close = g_UsingTWAIN ? false : ScanPage_System(grey, dpi, rect, units);
  Hourglass_Off();
  return close;
}

// Returns the address of the first pixel row in a new sprite and sets rowBytes to the distance
// between rows; on null, rowBytes is left alone. A size that cannot work is refused with the page
// shown intact, but after an unknown depth or a failed allocation that page has already been
// closed and freed.
unsigned char* SetupSprite(int width, int height, int dpi, bool isGrey, int bits, int* rowBytes) {
  (void)isGrey;
  const int bytes = calcRowBytes(width, bits);
  // The area's size is a 32-bit field: an image it cannot hold is refused before anything of the
  // page shown is touched.
  const int64_t areaBytes = int64_t(bytes) * int64_t(std::max(height, 0)) + kScanAreaSpare;
  // An unknown depth passes the size test on purpose and gets its own message further down. At 8
  // bits, 50000 x 50000 pixels need at least 2,500,000,000 bytes, more than the 2,147,483,647
  // allowed, and are refused.
  const bool depthKnown = bits == 1 || bits == 4 || bits == 8;
  if (depthKnown && (width <= 0 || height <= 0 || areaBytes > std::numeric_limits<int32_t>::max())) {
    UpdateScanLog(8, "SetupSprite", "width = %d, depth = %d, bits = %d, bytes = %d, size = %lld", width, height, bits,
                  bytes, static_cast<long long>(int64_t(bytes) * height));
    Msgs_Report(0, kMessageNoScanMemory);
    UpdateScanLog(8, nullptr, "Exiting");
    return nullptr;
  }
  openScan.scannedDpi = dpi;
  if (PreviewMode) previewDpi = dpi;
  UpdateScanLog(8, "SetupSprite", "openScan.scannedDpi = %d", dpi);
  UpdateScanLog(8, nullptr, "width = %d, depth = %d, bits = %d, bytes = %d, size = %lld", width, height, bits, bytes,
                static_cast<long long>(int64_t(bytes) * height));
  // The window goes before the images, so that nothing on screen still draws from memory about to
  // be freed.
  CloseScannedWindowQuietly();
  FreeShownImages();
  if (!depthKnown) {
    Msgs_Report(0, kMessageBadDepth);
    UpdateScanLog(8, nullptr, "Exiting");
    return nullptr;
  }
  void* block = nullptr;
  if (!Mem_Alloc(&block, long(areaBytes))) {
    Msgs_Report(0, kMessageNoScanMemory);
    UpdateScanLog(8, nullptr, "Exiting");
    return nullptr;
  }
  scannedgreyArea = static_cast<sprite_areainfo*>(block);
  UpdateScanLog(8, nullptr, "Initialise sprite area");
  // Describes an empty area: no sprites, and the first sprite and the free space both begin right
  // after the header. Sprite_Create needs these fields to place the sprite.
  scannedgreyArea->size = int32_t(areaBytes);
  scannedgreyArea->number = 0;
  scannedgreyArea->sproff = kSpriteHeaderOffset;
  scannedgreyArea->freeoff = kSpriteHeaderOffset;
  if (Sprite_Create(scannedgreyArea, kScanSprite, width, height, Sprite_ModeForBits(bits)) != nullptr) {
    Mem_Free(reinterpret_cast<void**>(&scannedgreyArea));
    Msgs_Report(0, kMessageNoScanMemory);
    UpdateScanLog(8, nullptr, "Exiting");
    return nullptr;
  }
  // The header stores the row width in words less one: a stored width of 637 means 637 * 4 + 4 =
  // 2552 bytes per row.
  sprite_header* header = Sprite_Header(scannedgreyArea);
  *rowBytes = header->width * 4 + 4;
  UpdateScanLog(8, nullptr, "Exiting");
  return reinterpret_cast<unsigned char*>(header) + header->image;
}

void setScannedName() {
  // A rescan keeps the name of the page it replaces and asks nothing. If currScan is no longer a
  // list entry, the page is named like a new one.
  if (rescan && currScan >= 0 && currScan < nScans) {
    CopyUnits(scannedFile, ScanList[currScan].name, kNameUnits);
    SetupMainSprite();
    return;
  }
  Hourglass_Off();
  ShowScannameModalDlg();
}

void ShowScannameModalDlg() {
  char16_t proposal[kLastScanNameUnits];
  getNextScanName(proposal);
  // The dialog is shown for the first page of a run, and not at all with interface 0; in the other
  // cases the proposal is taken as it stands.
  if (!ScanningFirstPage || g_ScanningInterface == 0) {
    CopyUnits(scannedFile, proposal, kNameUnits);
    CopyUnits(lastScName, LoseEndNumbers(proposal), kLastScanNameUnits);
    ScanningFirstPage = ScanningOnePageOnly;
    SetupMainSprite();
    return;
  }
  // In a run of several pages this becomes false, so later pages are named without a question. In
  // a single-page run it stays true.
  ScanningFirstPage = ScanningOnePageOnly;
  char16_t name[kNameUnits];
  CopyUnits(name, proposal, kNameUnits);
  AskScanNameModalDlg(name, kNameUnits);
  // The dialog writes into this buffer, so the terminator is put in place before the text is
  // walked.
  name[kNameUnits - 1] = 0;
  if (name[0]) {
    for (char16_t* c = name; *c; ++c)
      if (*c == u':' || *c == u'/' || *c == u'"' || *c == u'\'' || *c == u'\\') *c = u'_';
  } else {
    UniLoadString(nullptr, kMessageEmptyPageName, name, kNameUnits);
  }
  CopyUnits(scannedFile, name, kNameUnits);
  // Kept without its number: "Sonata 12" leaves "Sonata".
  CopyUnits(lastScName, LoseEndNumbers(name), kLastScanNameUnits);
  SetupMainSprite();
}

void SetupMainSprite() {
  justscanned = true;
  sprite_header* header = nullptr;
  if (!scannedgreyArea || Sprite_Select(scannedgreyArea, kScanSprite, &header) != nullptr) return;
  int levels = 0;
  // Both modes of a pair have the same number of grey levels. Modes 19 and 26 are refused with a
  // message and any other mode ends quietly; either way SetupNextScan is not reached, so no
  // further page is asked for.
  switch (header->mode) {
    case 18: case 25: levels = 2; break;
    case 20: case 27: levels = 16; break;
    case 21: case 28: levels = 256; break;
    case 19: case 26:
      Msgs_Report(0, kMessageBadDepth);
      CloseScannedWindow();
      return;
    default: return;
  }
  Sprite_GetName(scannedgreyArea, openScan.spriteName, 1);
  sprite_info info{};
  Sprite_ReadInfo(scannedgreyArea, openScan.spriteName, &info);
  // The description, size and rotation of the previous page are replaced before PreProcessImage
  // and setDpi run on the new one.
  openScan.imageInfo = info;
  imageBufferWidth = info.width;
  imageBufferHeight = info.height;
  darksppos = 0;
  currRotation = 0;
  DoneGreyScale = true;
  PreProcessImage(levels, g_ScanningInterface == 0);
  ::setDpi();
  SetupNextScan();
}

// Decides what follows a finished page. Single scans, rescans and previews end the run here.
// Otherwise the user is asked first, unless transfers are pending or the helper may go on without
// waiting, and a g_ScanningPage of -1 after the question means stop.
void SetupNextScan() {
  g_ScanningAnotherPage = false;
  if (!(ScanningOnePageOnly || rescan || PreviewMode)) {
    g_ScanningAnotherPage = true;
    if ((WaitForUserBeforeScanning || g_ScanningInterface != 2) && twPendingXfers == 0) {
      ShowScanNextModalDlg();
      if (g_ScanningPage == -1) {
        g_ScanningAnotherPage = false;
        if (g_ScanningInterface == 2) messageLumvane(FOUR_CHAR_CODE("QUIT"));
      }
    }
    if (g_ScanningAnotherPage) {
      rescan = false;
      // The next page is acquired by the run that is going on: system scanning repeats its
      // steps while g_ScanningAnotherPage is set; the helper is asked for the page.
      if (g_ScanningInterface == 2) twainacquire();
      // Leaving here holds back automatic reading until the run has no further page.
      return;
    }
  }
  if (!PreviewMode) autoReadPages(false);
}

namespace scan {

void PreviewOn(bool closeWindow) {
  if (PreviewMode) return;
  // The window is closed while the old mode is still set, so its closing code sees the mode it was
  // opened in; PreviewOff keeps the same order.
  if (closeWindow) CloseScannedWindow();
  PreviewMode = true;
  imageexists = false;
  SetPreview(true);
}

void PreviewOff(bool closeWindow) {
  if (!PreviewMode) return;
  if (closeWindow) CloseScannedWindow();
  PreviewMode = false;
  SetPreview(false);
}

void SetPreview(bool on) {
  for (MenuCommand command : {MenuCommand(21511), MenuCommand(21513), MenuCommand(217)}) {
    if (on)
      DisableMenuCommand(nullptr, command);
    else
      EnableMenuCommand(nullptr, command);
  }
}

// The index was noted when the run began and the list may have become shorter since, so it is
// checked again. When the answer is false, page is left unchanged.
bool RescanReplacesPage(int* page) {
  if (!rescan || g_RescanPage < 0 || g_RescanPage >= nScans) return false;
  *page = g_RescanPage;
  return true;
}

namespace {

constexpr int kTransferHeaderBytes = 20;
constexpr int kLowestTransferDpi = 50, kHighestTransferDpi = 1200;
// A page side beyond the range of the program's rectangles cannot be shown or stored.
constexpr int kLargestPageSide = 32767;

// Each byte is widened to unsigned before shifting, so a high top byte cannot overflow int. The
// bytes 2C 01 00 00 give 300.
int32_t LittleEndian32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Mirrors the bits of a byte: 0xB0 becomes 0x0D.
uint8_t ReversedBits(uint8_t v) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = uint8_t(r | ((v >> i) & 1) << (7 - i));
  return r;
}

// A hand-over that brings no page: preview mode ends; the page shown otherwise stays.
void TransferRefused(const char* why) {
  UpdateScanLog(8, "ScanReceived", "%s", why);
  if (PreviewMode) PreviewOff(true);
  UpdateScanLog(8, nullptr, "Exiting");
}

// Widens plain ASCII unit by unit and cuts it at 63 characters, so the reasons passed in should
// stay shorter.
void ReportDamaged(const char* what) {
  char16_t text[64];
  size_t n = 0;
  for (; what[n] && n < 63; ++n) text[n] = char16_t(what[n]);
  text[n] = 0;
  Msgs_Report(0, kMessageTransferDamaged, text);
}

}  // namespace

void ScanReceived() {
  const char* name = "ScanReceived";
  UpdateScanLog(8, name, "Entered");
  Hourglass_Off();
  char16_t path[kProgramPathBuffer];
  MakeDadodOdavaFileName(path, u"Transfers:Scan.okts");
  File_Handle file = File_Open(path, kFileAccessRead, false, 0);
  if (!file) {
    Msgs_Report(0, kMessageTransferUnreadable);
    TransferRefused("Could not open Scan.okts");
    return;
  }
  uint8_t head[kTransferHeaderBytes] = {};
  const bool headerRead = File_ReadBytes(file, head, kTransferHeaderBytes) == 0;  // the bytes not read
  const long length = File_ReadExtent(file);
  // The header holds depth, width, height and resolution as little-endian 32-bit values at offsets
  // 0, 4, 8 and 12; its last four bytes are not used here.
  const int32_t bits = LittleEndian32(head), width = LittleEndian32(head + 4), height = LittleEndian32(head + 8);
  const int32_t dpi = LittleEndian32(head + 12);
  const int rowBytes = calcRowBytes(width, bits);
  // Everything is checked before the page shown is touched.
  const char* damaged = nullptr;
  bool badDepth = false;
  // The first failing test gives the reason. The depth comes before the size and length tests
  // because the row length they use is worked out from it.
  if (!headerRead) {
    damaged = "the file is shorter than its header";
  } else if (bits != 1 && bits != 4 && bits != 8) {
    badDepth = true;
  } else if (width <= 0 || height <= 0 || width > kLargestPageSide || height > kLargestPageSide ||
             int64_t(rowBytes) * height + kScanAreaSpare > std::numeric_limits<int32_t>::max()) {
    damaged = "its width or height cannot make a page";
  } else if (dpi < kLowestTransferDpi || dpi > kHighestTransferDpi) {
    damaged = "its resolution is outside 50 to 1200 dots per inch";
  } else if (int64_t(length) != kTransferHeaderBytes + int64_t(height) * rowBytes) {
    // The length must match exactly: 50 rows of 100 bytes need 20 + 5000 = 5020 bytes.
    damaged = "its length does not match its width and height";
  }
  UpdateScanLog(8, name, "width = %d, depth = %d, bits = %d, bytes = %d, size = %lld", int(width), int(height),
                int(bits), rowBytes, static_cast<long long>(int64_t(rowBytes) * height));
  if (badDepth || damaged) {
    File_Close(file);
    if (badDepth)
      Msgs_Report(0, kMessageBadDepth);
    else
      ReportDamaged(damaged);
    TransferRefused(badDepth ? "Unusable depth" : "Damaged transfer file");
    return;
  }
  imageexists = false;
  // A new page has no list entry yet. A rescan keeps the index because setScannedName takes the
  // old name from it, and a preview leaves the choice of page alone.
  if (!PreviewMode && !rescan) currScan = -1;
  int spriteRow = 0;
  unsigned char* rows = SetupSprite(width, height, dpi, bits == 8, bits, &spriteRow);
  if (!rows) {
    File_Close(file);
    TransferRefused("No sprite");
    return;
  }
  UpdateScanLog(8, name, "Copy pixels");
  bool whole = true;
  for (int32_t y = 0; y < height && whole; ++y) {
    // The rows of the file and of the sprite may differ in length, so each row starts at its own
    // multiple of spriteRow.
    unsigned char* row = rows + size_t(y) * size_t(spriteRow);
    whole = File_ReadBytes(file, row, rowBytes) == 0;
    // 8-bit values are inverted, so 0 becomes 255 and 200 becomes 55; 1-bit rows have the bits of
    // each byte mirrored; 4-bit rows stay as read.
    for (int i = 0; i < rowBytes; ++i) {
      if (bits == 8) row[i] = uint8_t(255 - row[i]);
      if (bits == 1) row[i] = ReversedBits(row[i]);
    }
  }
  File_Close(file);
  if (!whole) {  // the file shrank while it was read
    Mem_Free(reinterpret_cast<void**>(&scannedgreyArea));
    ReportDamaged("its length does not match its width and height");
    TransferRefused("Short read");
    return;
  }
  UpdateScanLog(8, name, nullptr);
  // Must be zero before the page is processed, since SetupNextScan skips its question while
  // transfers are pending.
  twPendingXfers = 0;
  if (scannedgreyArea && scannedgreyArea->size > 1024) {
    if (PreviewMode) {
      UpdateScanLog(8, name, "SetupMainSprite");
      SetupMainSprite();
    } else {
      UpdateScanLog(8, name, "setScannedName");
      setScannedName();
    }
  }
  UpdateScanLog(8, name, nullptr);
  UpdateScanLog(8, name, "Exiting");
}

// Sends its request to the helper whichever scanning interface is set, after the same version test
// as ScanThread.
void twainselect() {
  if (SystemVersion() <= kSystemVersionTooOld) {
    Msgs_Report(0, kMessageSystemTooOld);
    return;
  }
  UpdateScanLog(-1, nullptr, nullptr);
  UpdateScanLog(0, "twainselect", "Open DSM");
  messageLumvane(FOUR_CHAR_CODE("SELE"));
  UpdateScanLog(0, nullptr, "Function successful");
}

int twaininit() { return 0; }

void twainfinit() { DeinitialiseImageAcquisitionLib(); }

}  // namespace scan
