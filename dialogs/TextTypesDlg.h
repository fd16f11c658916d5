// The text-types dialog (DLOG 172), a companion of the preferences dialog: which kinds of text
// reading recognises (check boxes on the preferences' working copy ReadTextTypeT) and the
// recognition language (a pop-up of the languages whose data is installed, sorted by the
// locale's collation). The preferences' OK commits the working copy; their OK and Cancel also
// close this dialog.
//
// Main thread only.
#pragma once
#include <vector>

#include "host/events/CarbonEvents.h"
#include "platform/Hook.h"

constexpr int kTextTypesDialog = 172;
// The web page about recognition languages that item 22 opens.
constexpr int kMsgLanguagesWebPage = 1000;
// The menu of the language pop-up.
constexpr int kLanguageMenu = 172;

// Opens a web address in the user's browser. Installed by the shell.
inline Hook<void(const char16_t* url)> OpenWebPageHook{HookProvider::Shell, "OpenWebPage", [](const char16_t*) {}};

// The check box item of each text type (0: the type has none).
int TextTypeItem(int type);
// The languages the pop-up offers, by menu position: their indices.
const std::vector<int>& TextTypesLanguageOrder();

namespace dlg {
void OpenTextTypesDlg();
}  // namespace dlg
OSStatus TextTypesDlgProc(EventHandlerCallRef call, EventRef event, void* data);
void TexttypesDlgOK(ControlRef root);
