// Hooks the scanned-page window provides: showing a page image, scan preview, rescanning, the
// resolution dialog and importing PDF documents. See platform/Hook.h.
#pragma once
#include "platform/Hook.h"

// The scanned-page window exists.
inline Hook<bool()> scannedWindowExists{HookProvider::ScannedWindow, "scannedWindowExists", [] { return false; }};
// Redraws the main window, the scanned-page window and its bar at once.
inline Hook<void()> immediatelyRedrawScannedAndMainWin{HookProvider::ScannedWindow,
                                                       "immediatelyRedrawScannedAndMainWin", [] {}};
// Closes the scanned-page window (the page shown has gone).
inline Hook<void()> CloseScannedWindow{HookProvider::ScannedWindow, "CloseScannedWindow", [] {}};
// Claims the scanned-page window's delayed-load handler for null events of any window.
inline Hook<void()> ClaimLoadScannedHandler{HookProvider::ScannedWindow, "ClaimLoadScannedHandler", [] {}};
// Opens the page shown in the scanned-page window (preview mode).
inline Hook<void(bool preview)> openImage{HookProvider::ScannedWindow, "openImage", [](bool) {}};
// The window rescale after a new page image.
inline Hook<void()> ScaleScanned{HookProvider::ScannedWindow, "ScaleScanned", [] {}};
// Leaves scan-preview mode (`close`: also closes the scanned-page window).
inline Hook<void(bool close)> PreviewOff{HookProvider::ScannedWindow, "PreviewOff", [](bool) {}};
// Asks for the resolution of the page shown, preset from the page record's resolution, with
// message `prompt` as its question, and applies the answer (the dialogs provide it). The
// placeholder asks nothing, so the page is not stored.
inline Hook<void(int prompt)> ShowDpiModalDlg{HookProvider::Dialogs, "ShowDpiModalDlg", [](int) {}};
// A rescan replaces the page shown: true, with the index of the page shown before the scan. The
// placeholder says no, so a new page never overwrites one that is stored.
inline Hook<bool(int* page)> RescanReplacesPage{HookProvider::ScannedWindow, "RescanReplacesPage",
                                                [](int*) { return false; }};
// The page just made is on dotted stave-line paper.
inline Hook<bool()> PageOnDottedPaper{HookProvider::ScannedWindow, "PageOnDottedPaper", [] { return false; }};
// Imports a PDF document: its pages are rendered to image files and queued right after the
// first entry of the open queue. False when nothing was imported.
inline Hook<bool(const char16_t* path)> LoadPDF{HookProvider::ScannedWindow, "LoadPDF",
                                                [](const char16_t*) { return false; }};

// The scanned-page window's hooks, installed together when it starts; a null entry keeps the
// default.
struct ScannedWindowHooks {
  bool (*scannedWindowExists)() = nullptr;
  void (*immediatelyRedrawScannedAndMainWin)() = nullptr;
  void (*CloseScannedWindow)() = nullptr;
  void (*ClaimLoadScannedHandler)() = nullptr;
  void (*openImage)(bool) = nullptr;
  void (*ScaleScanned)() = nullptr;
  void (*PreviewOff)(bool) = nullptr;
  bool (*RescanReplacesPage)(int*) = nullptr;
  bool (*PageOnDottedPaper)() = nullptr;
  bool (*LoadPDF)(const char16_t*) = nullptr;
};
void installScannedWindowHooks(const ScannedWindowHooks& provided);
