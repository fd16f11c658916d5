/*
 * Lists, describes and drives system scanners through a bundle loaded at run time.
 * useSystemScanning, GetSystemScannerInfo and ScanPage_System each start with BeginUse, which
 * loads and binds the bundle on demand, and call Finalise when done; the bindings stay in g_Bundle
 * between uses. The chosen scanner is held by name in g_SystemScannerName, so it is opened anew
 * for each description or scan. A scanned page arrives as an image file, which LoadScannedFile
 * turns into the sprite in scannedgreyArea before the scan road takes over.
 */
#include "pages/SystemScanning.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "document/OpenFiles.h"
#include "document/ScannedWindowHooks.h"
#include "host/controls/Controls.h"
#include "host/core/CFBundle.h"
#include "host/core/FileSpec.h"
#include "host/core/Toolbox.h"
#include "host/menus/Menus.h"
#include "pages/ScanAcquire.h"
#include "pages/ScanLog.h"
#include "pages/ScanResolution.h"
#include "pages/ScanSettings.h"
#include "platform/DialogHelpers.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/PageImage.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"
#include "records/PageStoreState.h"

namespace {

// Compared with a strict greater-than, so the first version accepted is 0x1020, system 10.2.
constexpr long kSystemScanningFrom = 0x101F;
// These sizes are handed to the component as limits, yet the counts it returns are still clamped
// to them before the arrays are read.
constexpr int kScannerListSize = 32, kScannerNameBytes = 256;
constexpr int kDepthListSize = 32, kResolutionListSize = 600;
constexpr int kMessageNoScanner = 1166;
constexpr int kNameUnits = 256;

// The component and its functions.
struct Binding {
  CFBundleRef bundle = nullptr;
  // True only when the 20 required functions were all found; until then slots may be null and must
  // not be called.
  bool bound = false;
  int (*Initialise)() = nullptr;
  void (*Finalise)() = nullptr;
  // The slots typed void* are looked up but not called here; a bundle lacking one of them still
  // counts as unusable.
  void* GetScannerList = nullptr;
  int (*GetScannerList1)(char (*)[kScannerNameBytes], int) = nullptr;
  void* GetScannerList2 = nullptr;
  int (*OpenScanner)(const char*) = nullptr;
  void* GetColourDepthsSupported = nullptr;
  int (*GetColourDepthsSupported1)(int*, int) = nullptr;
  void* GetResolutionsSupported = nullptr;
  int (*GetResolutionsSupported1)(int*, int) = nullptr;
  uint32_t (*GetPageWidth)() = nullptr;
  uint32_t (*GetPageHeight)() = nullptr;
  int (*HasAutoDocumentFeeder)() = nullptr;
  void* GetImageBitDepth = nullptr;
  void* GetImageResolution = nullptr;
  int (*PrepareForScan)(int, int, int) = nullptr;
  int (*PrepareForScanOfRegion)(int, int, int, int, int, int, int) = nullptr;
  int (*PerformScan)() = nullptr;
  void (*GetImageLocation)(FSRef*) = nullptr;
  const char* (*GetImageName)() = nullptr;
  const char* (*GetScanErrorText)() = nullptr;  // optional
};
Binding g_Bundle;

// Needs g_Bundle.bundle to be set. The pointer returned is valid only while the bundle's code
// stays loaded.
void* Lookup(const char* name) {
  CFStringRef text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(name),
                                             CFIndex(std::strlen(name)), kCFStringEncodingUTF8, false);
  void* function = CFBundleGetFunctionPointerForName(g_Bundle.bundle, text);
  CFRelease(text);
  return function;
}

// The slot's type decides the cast, so the signature declared in Binding must match the
// component's function; nothing checks it at run time.
template <typename F>
bool Bind(F* slot, const char* name) {
  *slot = reinterpret_cast<F>(Lookup(name));
  return *slot != nullptr;
}

// Initialises the component for one use; false when it is not bound or not ready.
bool BeginUse() {
  // The result can be ignored because bound says the same. bound is tested before Initialise is
  // called, as that slot may be null. After a true result the caller owes a Finalise.
  InitialiseImageAcquisitionLib();
  return g_Bundle.bound && g_Bundle.Initialise() != 0;
}

// Converts text from the component, reading at most max bytes, so a full name slot needs no
// closing zero. Bytes that are not valid UTF-8 are read again as Mac Roman. The result is cut to
// 255 units and is empty when neither conversion works.
std::u16string FromBytes(const char* text, size_t max) {
  size_t n = strnlen(text, max);
  CFStringRef s = CFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(text), CFIndex(n),
                                          kCFStringEncodingUTF8, false);
  if (!s) s = CFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(text), CFIndex(n),
                                      kCFStringEncodingMacRoman, false);
  std::u16string out;
  if (!s) return out;
  CFIndex length = std::min<CFIndex>(CFStringGetLength(s), kNameUnits - 1);
  out.resize(size_t(length));
  CFStringGetCharacters(s, CFRangeMake(0, length), reinterpret_cast<UniChar*>(out.data()));
  CFRelease(s);
  return out;
}

// The stored name as UTF-8 for OpenScanner, at most 255 bytes; a character that cannot be
// converted becomes a question mark.
std::string ScannerName8() {
  std::u16string name(g_SystemScannerName);
  CFStringRef s = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(name.data()), CFIndex(name.size()));
  uint8_t bytes[kScannerNameBytes] = {};
  CFIndex used = 0;
  CFStringGetBytes(s, CFRangeMake(0, CFStringGetLength(s)), kCFStringEncodingUTF8, '?', false, bytes,
                   kScannerNameBytes - 1, &used);
  CFRelease(s);
  return std::string(reinterpret_cast<char*>(bytes), size_t(used));
}

// Folds only A to Z, by adding 32: "SCAN" equals "scan", but accented capitals differ from their
// small letters.
bool EqualIgnoringCase(const std::u16string& a, const char16_t* b) {
  std::u16string other(b);
  if (a.size() != other.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = other[i];
    if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
    if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The run goes on as after a scan not made: no pages pending, this page not counted.
void ScanNotMade() {
  // ScanPage_System comes here only once PerformScan has been tried; its earlier failures leave
  // these counters alone.
  twPendingXfers = 0;
  --g_ScanningPage;
  SetupNextScan();
}

// Reports the component's reason for a failed scan; an empty feeder has none.
void ReportScanFailure() {
  // This slot may be null even in a bound component. Then, and for a null or empty reason, no
  // message appears.
  if (!g_Bundle.GetScanErrorText) return;
  const char* reason = g_Bundle.GetScanErrorText();
  if (!reason || !*reason) return;
  std::u16string text = FromBytes(reason, kScannerNameBytes);
  Msgs_Report(0, kMessageScannerFailed, text.c_str());
}

enum class Loaded { kYes, kNo };

// Steps 5 to 7 of a page scan: the image file made into the scan sprite, and deleted.
Loaded LoadScannedFile() {
  FSRef folderRef;
  g_Bundle.GetImageLocation(&folderRef);
  const char* leaf = g_Bundle.GetImageName();
  std::string folder;
  // The name must be a plain leaf: a slash could lead out of the reported folder, and the path
  // built from it is also the one deleted at the end.
  if (host::PathFromFSRef(folderRef, &folder) != noErr || !leaf || !*leaf || std::strchr(leaf, '/')) {
    Msgs_Report(0, kMessageTransferUnreadable);
    return Loaded::kNo;
  }
  const std::string posix = folder + "/" + leaf;
  char16_t path[kProgramPathBuffer];
  if (Filename_PosixToSemiPosix(posix.c_str(), path, kProgramPathBuffer) != noErr) {
    Msgs_Report(0, kMessageTransferUnreadable);
    return Loaded::kNo;
  }
  Loaded result = Loaded::kNo;
  int width = 0, height = 0, bits = 0, dpi = 0;
  g_ImageNumberInFile = 0;
  // Size, depth and resolution are read ahead of the pixels because SetupSprite needs them to
  // prepare scannedgreyArea for Sprite_Load. For both loader calls a null return means success.
  if (Sprite_PreLoad(path, nullptr, &width, &height, &bits, &dpi, true) != nullptr || width <= 0 || height == 0) {
    Msgs_Report(0, kMessageTransferUnreadable);
  } else if (bits != 1 && bits != 8) {
    Msgs_Report(0, kMessageBadDepth);
  } else {
    int rowBytes = 0;
    // A refusal by SetupSprite gets no message here; the result simply stays kNo.
    if (SetupSprite(width, height, dpi, bits == 8, bits, &rowBytes)) {
      // The loader names its sprite; the scan road knows it as "scan".
      if (Sprite_Load(scannedgreyArea, path) == nullptr) {
        // The whole field is cleared first, so that nothing of a longer name remains behind the
        // four letters.
        std::memset(Sprite_Header(scannedgreyArea)->name, 0, kSpriteNameBytes);
        std::memcpy(Sprite_Header(scannedgreyArea)->name, "scan", 4);
        result = Loaded::kYes;
      } else {
        Msgs_Report(0, kMessageTransferUnreadable);
      }
    }
  }
  // Reached by every outcome once the path is converted, so an unreadable file or one of the wrong
  // depth is deleted too.
  File_Delete(path);
  return result;
}

}  // namespace

// May be called repeatedly: a finished binding returns at once, and after a failure the next call
// tries again, reusing the bundle reference if one was made.
bool InitialiseImageAcquisitionLib() {
  if (g_Bundle.bound) return true;
  if (!g_Bundle.bundle) {
    char16_t path[kProgramPathBuffer];
    MakeFullFileName(path, g_ImageCaptureBundleName);
    char posix[kPosixPathBytes];
    Filename_SemiPosixToPosix(path, posix);
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const uint8_t*>(posix),
                                                           CFIndex(std::strlen(posix)), false);
    if (!url) return false;
    g_Bundle.bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    if (!g_Bundle.bundle) return false;
  }
  if (!CFBundleLoadExecutable(g_Bundle.bundle)) return false;
  Binding& b = g_Bundle;
  // The chain stops at the first missing function and leaves the later slots unfilled; bound is
  // then false, which keeps BeginUse from calling through them.
  b.bound = Bind(&b.Initialise, "Initialise") && Bind(&b.Finalise, "Finalise") &&
            Bind(&b.GetScannerList, "GetScannerList") && Bind(&b.GetScannerList1, "GetScannerList1") &&
            Bind(&b.GetScannerList2, "GetScannerList2") && Bind(&b.OpenScanner, "OpenScanner") &&
            Bind(&b.GetColourDepthsSupported, "GetColourDepthsSupported") &&
            Bind(&b.GetColourDepthsSupported1, "GetColourDepthsSupported1") &&
            Bind(&b.GetResolutionsSupported, "GetResolutionsSupported") &&
            Bind(&b.GetResolutionsSupported1, "GetResolutionsSupported1") && Bind(&b.GetPageWidth, "GetPageWidth") &&
            Bind(&b.GetPageHeight, "GetPageHeight") && Bind(&b.HasAutoDocumentFeeder, "HasAutoDocumentFeeder") &&
            Bind(&b.GetImageBitDepth, "GetImageBitDepth") && Bind(&b.GetImageResolution, "GetImageResolution") &&
            Bind(&b.PrepareForScan, "PrepareForScan") && Bind(&b.PrepareForScanOfRegion, "PrepareForScanOfRegion") &&
            Bind(&b.PerformScan, "PerformScan") && Bind(&b.GetImageLocation, "GetImageLocation") &&
            Bind(&b.GetImageName, "GetImageName");
  // Looked up outside the chain, so that its absence does not make the component unusable.
  if (b.bound) Bind(&b.GetScanErrorText, "GetScanErrorText");
  return b.bound;
}

void DeinitialiseImageAcquisitionLib() {
  if (g_Bundle.bundle) {
    // Unloading invalidates the function pointers, so the whole Binding is reset below; a later
    // InitialiseImageAcquisitionLib starts again from the path.
    CFBundleUnloadExecutable(g_Bundle.bundle);
    CFRelease(g_Bundle.bundle);
  }
  g_Bundle = Binding{};
}

namespace scan {
bool systemScanningInterfaceAvailable() {
  long version = 0;
  return Gestalt(FOUR_CHAR_CODE("sysv"), &version) == noErr && version > kSystemScanningFrom;
}

void SetupScannerControls(DialogRef dialog, int firstItem) {
  if (!dialog) return;
  ControlRef twain = GetDlgItem(dialog, firstItem + 7);
  ControlRef button = GetDlgItem(dialog, firstItem + 10);
  ControlRef popup = GetDlgItem(dialog, firstItem + 11);
  MenuRef menu = GetMenuHandle(kScannerMenu);
  // The menu is made and inserted once; later calls find it by its id and refill it.
  if (!menu) {
    menu = NewMenu(kScannerMenu, reinterpret_cast<const unsigned char*>("\0"));
    InsertMenu(menu, kInsertHierarchicalMenu);
  }
  // Runs before the TWAIN test, so the menu is filled even while its pop-up is hidden.
  useSystemScanning(menu, popup);
  const bool twainOn = twain && GetControl32BitValue(twain) != 0;
  if (twainOn) {
    if (popup) HideControl(popup);
    if (button) ShowControl(button);
  } else {
    if (button) HideControl(button);
    if (popup) ShowControl(popup);
  }
}

}  // namespace scan

// With a null menu this only tests for a scanner, but it can still replace g_SystemScannerName. On
// a system too old for the interface it returns before touching menu or control.
bool useSystemScanning(MenuRef menu, ControlRef control) {
  if (!scan::systemScanningInterfaceAvailable()) return false;
  if (menu) DeleteMenuItems(menu, 1, CountMenuItems(menu));
  bool found = false;
  try {
    if (BeginUse()) {
      char names[kScannerListSize][kScannerNameBytes] = {};
      int count = g_Bundle.GetScannerList1(names, kScannerListSize);
      count = std::clamp(count, 0, kScannerListSize);
      found = count > 0;
      int chosen = -1;
      for (int i = 0; i < count; ++i) {
        std::u16string name = FromBytes(names[i], kScannerNameBytes);
        // The loop does not stop at a match, so of two scanners with the same name the later one
        // is chosen.
        if (EqualIgnoringCase(name, g_SystemScannerName)) chosen = i;
        if (menu) {
          CFStringRef text = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(name.data()),
                                                          CFIndex(name.size()));
          AppendMenuItemTextWithCFString(menu, text, 0, 0, nullptr);
          CFRelease(text);
        }
      }
      if (menu && control) SetControl32BitMaximum(control, count);
      // The stored name is overwritten, so that GetSystemScannerInfo and ScanPage_System open the
      // same scanner the pop-up shows.
      if (chosen < 0 && found) {
        std::u16string first = FromBytes(names[0], kScannerNameBytes);
        // u16string::copy writes no terminator; the cleared array supplies it.
        std::memset(g_SystemScannerName, 0, sizeof g_SystemScannerName);
        first.copy(g_SystemScannerName, std::min<size_t>(first.size(), 255));
        chosen = 0;
      }
      // Menu items count from 1 and the list from 0: the third scanner, index 2, gives the value
      // 3.
      if (menu && control && chosen >= 0) SetControl32BitValue(control, chosen + 1);
      g_Bundle.Finalise();
    }
  } catch (...) {
  }
  // The message becomes the menu's single item, and the control is disabled so that it cannot be
  // picked as a scanner.
  if (menu && !found) {
    char16_t text[kNameUnits];
    UniLoadString(nullptr, kMessageNoScanner, text, kNameUnits);
    CFStringRef item = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text),
                                                    CFIndex(std::char_traits<char16_t>::length(text)));
    AppendMenuItemTextWithCFString(menu, item, 0, 0, nullptr);
    CFRelease(item);
    if (control) {
      SetControl32BitMaximum(control, 1);
      SetControl32BitValue(control, 1);
      DisableControl(control);
    }
  } else if (control) {
    EnableControl(control);
  }
  return found;
}

// UIcontrollable must be checked before the rest is used: when no scanner opens, the page size,
// preview resolution and current settings keep whatever the caller's structure held.
void GetSystemScannerInfo(ScannerInfo* info) {
  UpdateScanLog(2, "GetSystemScannerInfo", "Entered");
  info->Units = 0;
  info->canBW = info->canGrey = false;
  info->nReses = 0;
  info->UIcontrollable = false;
  info->autoDocumentFeeder = false;
  try {
    if (!BeginUse()) {
      UpdateScanLog(2, nullptr, "Exiting");
      return;
    }
    const std::string name = ScannerName8();
    if (g_Bundle.OpenScanner(name.c_str())) {
      info->Units = 0;
      UpdateScanLog(2, nullptr, "Get scanner width");
      // The component measures in thousandths of an inch: 8500 becomes 8.5, which the log line
      // below shows as 8.
      info->pageWidth = float(g_Bundle.GetPageWidth()) / 1000;
      UpdateScanLog(2, nullptr, "Width: %d", int(info->pageWidth));
      info->autoDocumentFeeder = g_Bundle.HasAutoDocumentFeeder() != 0;
      UpdateScanLog(2, nullptr, "Get scanner height");
      info->pageHeight = info->autoDocumentFeeder ? 0.0f : float(g_Bundle.GetPageHeight()) / 1000;
      UpdateScanLog(2, nullptr, "Height: %d", int(info->pageHeight));
      UpdateScanLog(2, nullptr, "Get colour depths capability");
      int depths[kDepthListSize] = {};
      int nDepths = std::clamp(g_Bundle.GetColourDepthsSupported1(depths, kDepthListSize), 0, kDepthListSize);
      UpdateScanLog(2, nullptr, "Get resolution capability");
      // Static keeps the 600 entries off the stack; each call overwrites them, which main-thread
      // use allows.
      static int resolutions[kResolutionListSize];
      int nRes = std::clamp(g_Bundle.GetResolutionsSupported1(resolutions, kResolutionListSize), 0, kResolutionListSize);
      // Other depths are passed over: a scanner offering 1, 8 and 24 sets both flags and nothing
      // more.
      for (int i = 0; i < nDepths; ++i) {
        if (depths[i] == 1) info->canBW = true;
        if (depths[i] == 8) info->canGrey = true;
      }
      UpdateScanLog(2, nullptr, "Can grey:%s, Can BW:%s", info->canGrey ? "Yes" : "No", info->canBW ? "Yes" : "No");
      info->nReses = 0;
      info->previewdpi = 300;
      // ValidRes stands first in the test, so it still sees each resolution, and the preview
      // resolution passed to it, after the list has reached its 16 entries.
      for (int i = 0; i < nRes; ++i)
        if (ValidRes(resolutions[i], &info->previewdpi) && info->nReses < kScannerResolutions)
          info->resolutions[info->nReses++] = resolutions[i];
      info->currRes = g_SystemScannerResolution;
      info->UIcontrollable = true;
      info->currPixType = g_SystemScannerPixelType;
    }
    g_Bundle.Finalise();
  } catch (...) {
  }
  UpdateScanLog(2, nullptr, "Exiting");
}

bool ScanPage_System(bool grey, int dpi, const Rect& rect, int) {
  try {
    if (!BeginUse()) return false;
    const std::string name = ScannerName8();
    if (!g_Bundle.OpenScanner(name.c_str())) {
      // Every return inside this block after a successful BeginUse calls Finalise first, to keep
      // the two paired.
      g_Bundle.Finalise();
      return false;
    }
    const int bits = grey ? 8 : 1;
    // The region call takes left, right, top, bottom, which is not the order of the fields in
    // Rect.
    const int prepared = rect.bottom == 0
                             ? g_Bundle.PrepareForScan(dpi, bits, 0)
                             : g_Bundle.PrepareForScanOfRegion(dpi, bits, rect.left, rect.right, rect.top, rect.bottom, 0);
    if (!prepared) {
      g_Bundle.Finalise();
      return false;
    }
    const int pending = g_Bundle.PerformScan();
    if (pending < 0) {
      // Asked before Finalise, while the component is still initialised.
      ReportScanFailure();
      g_Bundle.Finalise();
      ScanNotMade();
      return false;
    }
    // The counter has 16 bits, so a larger answer is capped: 40000 is stored as 32767 instead of
    // turning negative.
    twPendingXfers = int16_t(std::min(pending, 0x7FFF));
    // Must come before Finalise, because it asks the component for the image's folder and name.
    const Loaded loaded = LoadScannedFile();
    g_Bundle.Finalise();
    if (loaded == Loaded::kNo) {
      // Nothing is shown: preview mode ends and the run goes on as after a scan not made.
      scan::PreviewOff(true);
      ScanNotMade();
      return false;
    }
    UpdateScanLog(8, "ScanPage_System", nullptr);
    if (scannedgreyArea && scannedgreyArea->size > 1024) {
      // A preview goes to the main sprite and a real scan gets its name. A sprite of 1024 bytes or
      // less skips both, and the scan still counts as made.
      if (PreviewMode) {
        UpdateScanLog(8, nullptr, "SetupMainSprite");
        SetupMainSprite();
      } else {
        UpdateScanLog(8, nullptr, "setScannedName");
        setScannedName();
      }
    }
    return true;
  } catch (...) {
    return false;
  }
}
