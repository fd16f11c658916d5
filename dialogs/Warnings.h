// The modal warnings. Each has a show-again check box, checked when the warning opens, whose
// state is written into the warning's flag (platform/Choices.h) at each click; the callers test
// the flag before they show the warning. All of them use `warningDlg`.
#pragma once
#include "platform/Hook.h"

// 'DLOG' numbers of the warnings.
constexpr int kBWWarningDialog = 148;
constexpr int kScannedPageWarningDialog = 161;
constexpr int kBTWarningDialog = 164;
constexpr int kTWAINWarningDialog = 168;
constexpr int kAccuracyWarningDialog = 169;
constexpr int kProStavesWarningDialog = 173;
constexpr int kBadStavesWarningDialog = 178;
constexpr int kPercussionStavesWarningDialog = 180;
constexpr int kTigerScanWarningDialog = 181;
constexpr int kHandwrittenWarningDialog = 184;
constexpr int kDottedStavesWarningDialog = 185;

// The help page of the accuracy and bad-staves warnings, in the resources folder.
inline constexpr char16_t kScanTipsPage[] = u"ScanTipsL.htm";
// The message naming the document the dotted-staves warning opens from the resources folder.
constexpr int kDottedStavesDocumentMessage = 1253;

// The warning routines live in namespace dlg: the hooks of the same names through which the lower
// layers call them are installed from these.
namespace dlg {

// One-button warnings: the check box is item 2, item 1 closes.
void ShowBWWarningModalDlg();
void ShowTWAINWarningModalDlg();
void ShowScannedPageWarningModalDlg();
void ShowProStavesWarningModalDlg();
void ShowPercussionStavesWarningModalDlg();
void ShowTigerScanWarningModalDlg();

// Two-button warnings: the check box is item 3; true when the warning was left by item 1.
// Bad timing shows btwarning_str in item 8.
bool ShowBTWarningModalDlg();
// Item 1 opens the help page kScanTipsPage.
bool ShowAccuracyWarningModalDlg();
bool ShowBadStavesWarningModalDlg();
// Item 1 opens the document named by message kDottedStavesDocumentMessage.
bool ShowDottedStavesWarningModalDlg();
// Item 2 (the default item) opens the handwriting-style dialog; item 1 (the cancel item) only
// closes.
bool ShowHandwrittenWarningModalDlg();

}  // namespace dlg

// The handwriting-style dialog, made with the handwriting styles.
inline Hook<void()> OpenHNPStyleDlg{HookProvider::Dialogs, "OpenHNPStyleDlg", [] {}};
