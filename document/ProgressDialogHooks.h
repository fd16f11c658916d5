// The scanned-page window's dialogs that the page preparation and the PDF import show: the
// progress dialog and the warning about 1-bit pages. Hooks of the scanned-page window's provider
// (document/ScannedWindowHooks.h); see platform/Hook.h.
#pragma once
#include "platform/Hook.h"

// They stay at these defaults until the dialogs are built: no progress is shown and no warning
// appears.
inline Hook<void(const char16_t* text, bool showFile, bool addNote, bool)> OpenProgressDialog{
    HookProvider::ScannedWindow, "OpenProgressDialog", [](const char16_t*, bool, bool, bool) {}};
inline Hook<void(int percent)> UpdateProgressDialog{HookProvider::ScannedWindow, "UpdateProgressDialog",
                                                    [](int) {}};
inline Hook<void()> CloseProgressDialog{HookProvider::ScannedWindow, "CloseProgressDialog", [] {}};
inline Hook<void()> ShowBWWarningModalDlg{HookProvider::ScannedWindow, "ShowBWWarningModalDlg", [] {}};
