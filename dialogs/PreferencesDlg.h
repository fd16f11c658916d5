// The preferences dialog: a list of panes on the left and the chosen pane's items beside it. The
// dialog edits the working copy of the settings (prefChecked, prefString); OK hands it to the
// shell, which applies and saves it, Cancel drops it. Quick preferences open the same dialog for
// one stage of the work with a single pane and a retitled OK button.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "host/dialogs/Dialogs.h"
#include "host/events/CarbonEvents.h"
#include "platform/Hook.h"

// Panes listed: 4, or 1 in a quick-preferences stage.
extern int NumTabs;
// The stage the dialog was opened for (0: ordinary preferences) and the opener's thread flag.
extern int QuickPrefsStage;
extern bool QuickPrefsThreaded;
// Open the dialog modally; the result of a modal run (1 OK, -1 Cancel, 0 while running).
extern bool g_bIsPrefsDlgShowModal;
extern int prefDlgModalStatus;
// The text types to read as the dialog edits them (the text-types dialog changes this copy).
extern uint8_t ReadTextTypeT[16];

// Texts of the pane titles, the OK button in stages 1 and 2, and in the other stages.
constexpr int kPrefsPaneTitles = 390;
constexpr int kPrefsReadTitle = 708;
constexpr int kPrefsStageTitle = 1180;

// What the shell does with the working copy: fill it from the preference globals, apply it to
// them (and save them), and put back the instrument language on Cancel.
inline Hook<void()> FillPrefsWorkingCopy{HookProvider::Shell, "setupChoices", [] {}};
inline Hook<void()> ApplyPrefsWorkingCopy{HookProvider::Shell, "updateChoices", [] {}};
inline Hook<void()> RestorePrefsLanguage{HookProvider::Shell, "cancelChoices", [] {}};
// The scanning subsystem's part of the scanning pane.
inline Hook<bool()> systemScanningInterfaceAvailable{HookProvider::ScannedWindow, "systemScanningInterfaceAvailable",
                                                    [] { return false; }};
inline Hook<void(DialogRef dialog, int firstItem)> SetupScannerControls{HookProvider::ScannedWindow,
                                                                        "SetupScannerControls", [](DialogRef, int) {}};
inline Hook<void()> twainselect{HookProvider::ScannedWindow, "twainselect", [] {}};

namespace dlg {
// Opens the dialog (modeless), shows it again when it is open, or with g_bIsPrefsDlgShowModal
// runs it modally until it is closed.
void OpenPreferencesDlg();
// Opens the dialog for one stage; false at once when a stage is open or when a stage of 9 or
// less is asked for while QuickPrefs is off. True when the stage was over (0) once the dialog
// returned.
bool OpenQuickPrefs(int stage, bool threaded);
}  // namespace dlg

void OpenQuickPrefsThread(void*);
OSStatus PreferencesDlgProc(EventHandlerCallRef call, EventRef event, void* data);
void PreferencesDlgOK(ControlRef root);
void PreferencesDlgCancel(ControlRef root);
// A click on pane item `item` of the current pane.
void PrefTabDlgProc(short item);
void ShowPrefsChecks(DialogRef dialog);
void ResetPrefsChecks();
void SetPrefsText(DialogRef dialog);
void setupPrefsPane();
