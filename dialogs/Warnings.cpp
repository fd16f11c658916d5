/*
 * Shows modal warnings that each carry a check box tied to a flag, and reports which button closed
 * them. The public functions describe a warning by its resource, flag and item numbers; RunWarning
 * runs the loop, and OneButton and TwoButtons cover the common layouts. Help pages and further
 * dialogs open only after RunWarning has ended the warning.
 */
#include "dialogs/Warnings.h"

#include <cstdint>

#include "dialogs/DialogFrame.h"
#include "platform/Choices.h"
#include "platform/DialogHelpers.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"

namespace {

constexpr int kPathUnits = 1024;
constexpr int kBadBarsItem = 8;

enum class Help { None, ScanTips, DottedStavesDocument };

struct Warning {
  int resource;
  uint8_t* flag;
  // The number also tells RunWarning which items are buttons: with 2, item 2 is the check box and
  // item 1 the sole button.
  int checkBox;             // 2: one closing button; 3: two
  DialogItemIndex defaultItem;
  DialogItemIndex cancelItem;
};

void OpenScanTips() {
  char16_t path[kPathUnits];
  MakeResourcesFileName(path, kScanTipsPage);
  OpenHTMLHook(path);
}

void OpenDottedStavesDocument() {
  char16_t leaf[256];
  // Without a file name from the message table, no document is opened.
  if (!Msgs_Lookup(kDottedStavesDocumentMessage, leaf, 256)) return;
  char16_t path[kPathUnits];
  MakeResourcesFileName(path, leaf);
  OpenDocumentHook(path);
}

// Runs a warning until one of its buttons closes it; returns the button. The check box starts
// checked and writes the flag at each click.
DialogItemIndex RunWarning(const Warning& w, void (*fill)(DialogRef) = nullptr) {
  DialogRef dialog = BeginModalDialog(&warningDlg, w.resource, w.defaultItem, w.cancelItem, true);
  // A warning that cannot be opened counts as its cancel item: TwoButtons then returns false, but
  // the handwritten warning, whose cancel item is 1, returns true.
  if (!dialog) return w.cancelItem;
  CheckButton(dialog, w.checkBox, true);
  // Filled before it is shown, so the text is in place when the window appears.
  if (fill) fill(dialog);
  ShowModalDialog(dialog, w.checkBox);
  DialogItemIndex button = 0;
  while (button == 0) {
    DialogItemIndex item = NextModalItem(dialog);
    // Tested before the item is used, because the dialog may have gone while NextModalItem was
    // waiting.
    if (!IsValidDialog(dialog) || warningDlg != dialog) {
      button = w.cancelItem;  // closed under the loop
      break;
    }
    if (item == w.checkBox) {
      ToggleCheck(dialog, w.checkBox);
      *w.flag = IsDlgButtonChecked(dialog, w.checkBox) ? 1 : 0;
    } else if (item == 1 || (w.checkBox == 3 && item == 2)) {
      button = item;
    }
  }
  EndModalDialog(&warningDlg);
  return button;
}

// Item 1 is both default and cancel, so there is no answer to return.
void OneButton(int resource, uint8_t* flag) { RunWarning({resource, flag, 2, 1, 1}); }

bool TwoButtons(int resource, uint8_t* flag, Help help, void (*fill)(DialogRef) = nullptr) {
  bool first = RunWarning({resource, flag, 3, 1, 2}, fill) == 1;
  if (first && help == Help::ScanTips) OpenScanTips();
  if (first && help == Help::DottedStavesDocument) OpenDottedStavesDocument();
  return first;
}

}  // namespace

namespace dlg {

void ShowBWWarningModalDlg() { OneButton(kBWWarningDialog, &ShowBWWarning); }
void ShowTWAINWarningModalDlg() { OneButton(kTWAINWarningDialog, &ShowTWAINWarning); }
void ShowScannedPageWarningModalDlg() { OneButton(kScannedPageWarningDialog, &ShowScannedPageWarning); }
void ShowProStavesWarningModalDlg() { OneButton(kProStavesWarningDialog, &ShowProStavesWarning); }
void ShowPercussionStavesWarningModalDlg() {
  OneButton(kPercussionStavesWarningDialog, &ShowPercussionStavesWarning);
}
void ShowTigerScanWarningModalDlg() { OneButton(kTigerScanWarningDialog, &ShowTigerScanWarning); }

bool ShowBTWarningModalDlg() {
  return TwoButtons(kBTWarningDialog, &ShowBTWarning, Help::None,
                    [](DialogRef dialog) { UniSetDlgItemText(dialog, kBadBarsItem, btwarning_str); });
}

bool ShowAccuracyWarningModalDlg() { return TwoButtons(kAccuracyWarningDialog, &ShowAccuracyWarning, Help::ScanTips); }
bool ShowBadStavesWarningModalDlg() { return TwoButtons(kBadStavesWarningDialog, &ShowBadStavesWarning, Help::ScanTips); }
bool ShowDottedStavesWarningModalDlg() {
  return TwoButtons(kDottedStavesWarningDialog, &ShowDottedStavesWarning, Help::DottedStavesDocument);
}

bool ShowHandwrittenWarningModalDlg() {
  // Default and cancel are the reverse of TwoButtons: item 2 is the default and leads to the style
  // dialog, while item 1 returns true.
  DialogItemIndex button = RunWarning({kHandwrittenWarningDialog, &ShowHandwrittenWarning, 3, 2, 1});
  if (button == 2) OpenHNPStyleDlg();
  return button == 1;
}

}  // namespace dlg
