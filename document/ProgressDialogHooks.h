// The dialogs that the page preparation and the PDF import show: the progress dialog and the
// warning about 1-bit pages. The dialogs provide them (dialogs/DialogHooks.h); see platform/Hook.h.
#pragma once
#include "platform/Hook.h"

// Until the dialogs are installed no progress is shown and no warning appears.
inline Hook<void(const char16_t* text, bool showFile, bool addNote, bool)> OpenProgressDialog{
    HookProvider::Dialogs, "OpenProgressDialog", [](const char16_t*, bool, bool, bool) {}};
inline Hook<void(int percent)> UpdateProgressDialog{HookProvider::Dialogs, "UpdateProgressDialog",
                                                    [](int) {}};
inline Hook<void()> CloseProgressDialog{HookProvider::Dialogs, "CloseProgressDialog", [] {}};
inline Hook<void()> ShowBWWarningModalDlg{HookProvider::Dialogs, "ShowBWWarningModalDlg", [] {}};
