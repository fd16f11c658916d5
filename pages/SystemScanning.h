// System scanning through the scanning component beside the program, "ImageCapture.bundle":
// binding its 20 functions by name, the scanner list, the description of the chosen scanner and
// one page scan handed to the scan road as an image file.
//
// Main thread only. The component is initialised and finalised around every use; only the
// loaded component itself is kept, until program exit.
#pragma once
#include <cstdint>

#include "host/core/HostTypes.h"

constexpr int kScannerResolutions = 16;

// The chosen scanner as the scan dialog and the preferences see it.
struct ScannerInfo {
  bool UIcontrollable = false;  // the scanner was opened and described
  bool canGrey = false;         // it scans 8-bit grey
  bool canBW = false;           // it scans 1-bit black and white
  int32_t resolutions[kScannerResolutions] = {};  // the accepted ones (100 to 600 in steps of 50)
  int32_t nReses = 0;
  int32_t previewdpi = 0;       // resolution for previews
  float pageWidth = 0, pageHeight = 0;  // scan area in inches; height 0 with a document feeder
  int16_t Units = 0;            // 0 inches, 1 centimetres
  bool autoDocumentFeeder = false;
  int32_t currRes = 0, currPixType = 0;
};
inline ScannerInfo g_ScannerInfo;

// The component's file, beside the program (a test may name another).
inline const char16_t* g_ImageCaptureBundleName = u"ImageCapture.bundle";

bool InitialiseImageAcquisitionLib();
void DeinitialiseImageAcquisitionLib();
// System scanning exists from system version 10.2 on. In namespace scan: the preferences' hook of
// the same name (dialogs/PreferencesDlg.h) is how the dialogs ask.
namespace scan {
bool systemScanningInterfaceAvailable();
// The scanning controls of the preferences' scanning pane, whose items are numbered from
// `firstItem`: the scanner pop-up (firstItem + 11, menu kScannerMenu) filled with the system
// scanners; while the TWAIN choice (firstItem + 7) is on the source button (firstItem + 10) shows
// instead of the pop-up. In namespace scan: the preferences' hook of the same name is how the
// dialogs call it.
void SetupScannerControls(DialogRef dialog, int firstItem);
}
// The menu of the preferences' scanner pop-up.
constexpr int kScannerMenu = 130;
// True when a scanner is found; fills `menu` (and sets `control`) when given. A chosen scanner
// that is not found gives way to the first one found.
bool useSystemScanning(MenuRef menu, ControlRef control);
void GetSystemScannerInfo(ScannerInfo* info);
// One system scan at `dpi`, 8-bit when `grey` else 1-bit, of `rect` (thousandths of an inch:
// top, left, bottom, right; a bottom of 0 scans the whole area). True when a page was scanned
// and handed on, so that the scan dialog closes.
bool ScanPage_System(bool grey, int dpi, const Rect& rect, int units);
