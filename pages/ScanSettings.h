// The scanning preferences ("General settings" and "Global settings"), kept here because the scan
// road, the scan dialog and the preferences all read or write them; the shell loads and saves
// them with the other preferences.
#pragma once
#include <cstdint>

// How pages are scanned: 0 system scanning without a dialog, 1 through the scan dialog, 2 TWAIN
// through the scanning helper. A stored 0 is read back as 1.
inline int32_t g_ScanningInterface = 2;
// The chosen system scanner and its remembered resolution and pixel type.
inline char16_t g_SystemScannerName[256] = {};
inline int32_t g_SystemScannerResolution = 300, g_SystemScannerPixelType = 1;
// Automatic scans at 300 instead of 400 dpi; ask before each further page of a TWAIN run.
inline uint8_t g_AutomaticScanFaster = 0, WaitForUserBeforeScanning = 1;
// The resolution and the grey choice of the last scan.
inline int32_t DefaultDpi = 300;
inline uint8_t DefaultGrey = 1;
