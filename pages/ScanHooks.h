// What the scan road calls in the layers above it: the dialogs it shows and the shading of the
// scan commands. The dialogs and the shell install them at start-up; until then nothing is
// shown, no scan dialog opens (so no scan is made) and a page keeps the proposed name.
#pragma once
#include "platform/Hook.h"

// Opens the scan dialog (DLOG 137), whose initialisation may scan at once.
inline Hook<void()> OpenScanDialog{HookProvider::Dialogs, "OpenScanDlg", [] {}};
// The one-time warnings: system scanning in use, and the own dialog not usable.
inline Hook<void()> ShowTigerScanWarningModalDlg{HookProvider::Dialogs, "ShowTigerScanWarningModalDlg", [] {}};
inline Hook<void()> ShowTWAINWarningModalDlg{HookProvider::Dialogs, "ShowTWAINWarningModalDlg", [] {}};
// Asks whether to scan the next page; the answer "stop" sets g_ScanningPage to -1.
inline Hook<void()> ShowScanNextModalDlg{HookProvider::Dialogs, "ShowScanNextModalDlg", [] {}};
// Shows the page-name dialog (DLOG 151) preset with `name` (at most `units` units with the
// terminator) and leaves the name typed in it.
inline Hook<void(char16_t* name, int units)> AskScanNameModalDlg{HookProvider::Dialogs, "ShowScannameModalDlg",
                                                                 [](char16_t*, int) {}};
// Unshades the scan commands of the toolbars and menus.
inline Hook<void()> updateScanIcons{HookProvider::PageListView, "updateScanIcons", [] {}};
