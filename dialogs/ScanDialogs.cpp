#include "dialogs/ScanDialogs.h"

#include <cstdio>
#include <string>

#include "dialogs/DialogFrame.h"
#include "document/OpenFiles.h"
#include "document/PageStoreHooks.h"
#include "host/core/CoreFoundation.h"
#include "host/windows/Windows.h"
#include "platform/DialogHelpers.h"
#include "platform/Msgs.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"

namespace {

constexpr DialogItemIndex kOK = 1;
constexpr DialogItemIndex kPrompt = 2;
constexpr DialogItemIndex k200 = 3;
constexpr DialogItemIndex k400 = 5;
constexpr DialogItemIndex kOther = 6;
constexpr DialogItemIndex kField = 7;
constexpr int kFieldUnits = 6;  // five units and the terminator
constexpr int kTextUnits = 256;
constexpr int kSmallFont = 3;

std::u16string Message(int number) {
  char16_t text[kTextUnits];
  UniLoadString(nullptr, number, text, kTextUnits);
  return text;
}

std::u16string LeafOf(const char16_t* path) {
  std::u16string p(path);
  size_t colon = p.find_last_of(u':');
  return colon == std::u16string::npos ? p : p.substr(colon + 1);
}

void SetTitle16(DialogRef dialog, const std::u16string& text) {
  CFStringRef title = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.data()),
                                                   CFIndex(text.size()));
  SetWindowTitleWithCFString(GetDialogWindow(dialog), title);
  CFRelease(title);
}

// The radio button of a resolution: 200, 300 and 400 within 4 dpi, otherwise "other".
DialogItemIndex ButtonFor(int dpi) {
  for (DialogItemIndex item = k200; item <= k400; ++item) {
    int nominal = 200 + 100 * (item - k200);
    if (dpi >= nominal - 4 && dpi <= nominal + 4) return item;
  }
  return kOther;
}

void Choose(DialogRef dialog, DialogItemIndex item) {
  CheckRadioButton(dialog, k200, kOther, item);
  EnableControlYesNo(GetDlgItem(dialog, kField), item == kOther);
}

// The number in the field as the C library reads a decimal: white space, a sign, digits; 0
// when there are none. At most five units are read.
int FieldNumber(DialogRef dialog) {
  char16_t text[kFieldUnits];
  UniGetDlgItemText(dialog, kField, text, kFieldUnits);
  const char16_t* p = text;
  while (*p == u' ' || *p == u'\t') ++p;
  bool negative = *p == u'-';
  if (*p == u'-' || *p == u'+') ++p;
  int n = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) n = n * 10 + (*p - u'0');
  return negative ? -n : n;
}

// The resolution chosen, or false (after message 567) when it is refused.
bool ChosenResolution(DialogRef dialog, int* dpi) {
  for (DialogItemIndex item = k200; item <= k400; ++item)
    if (IsDlgButtonChecked(dialog, item)) {
      *dpi = 200 + 100 * (item - k200);
      return true;
    }
  int n = FieldNumber(dialog);
  // A resolution divides the page's sizes downstream: even a preview needs one of at least 1.
  bool refused = n > kHighestChosenDpi || (n < kLowestChosenDpi && !PreviewMode) || n < 1;
  if (refused) {
    Msgs_Report(0, kMessageResolutionRefused);
    return false;
  }
  *dpi = n;
  return true;
}

}  // namespace

OSStatus RefuseScanDialog(EventHandlerCallRef, EventRef event, void*) {
  if (GetEventClass(event) == kEventClassWindow && GetEventKind(event) == kEventWindowInitialise) {
    CloseModelessDialog(&scanDlg);
    return eventNotHandledErr;
  }
  return eventNotHandledErr;
}

namespace {
OSStatus ScanDlgProcThroughHook(EventHandlerCallRef call, EventRef event, void* data) {
  return ScanDlgProc(call, event, data);
}
}  // namespace

void OpenScanDlg() { OpenModelessDialog(&scanDlg, kScanDialog, ScanDlgProcThroughHook, DialogEvents::Standard); }

namespace dlg {

void ShowDpiModalDlg(int prompt) {
  DialogRef dialog = BeginModalDialog(&dpiDlg, kDpiDialog, kOK, 0);
  if (!dialog) return;
  ControlRef root = SetEditTextControls(dialog, short(kDpiDialog));
  EnableControlYesNo(GetDlgItem(dialog, kField), false);
  if (openScan.scannedDpi <= kLowestChosenDpi - 1) openScan.scannedDpi = 300;
  int dpi = openScan.scannedDpi;
  DialogItemIndex button = ButtonFor(dpi);
  Choose(dialog, button);
  char number[16];
  std::snprintf(number, sizeof number, "%d", dpi);
  std::u16string field(number, number + std::char_traits<char>::length(number));
  UniSetDlgItemText(dialog, kField, field.c_str());
  for (DialogItemIndex item : {DialogItemIndex(3), DialogItemIndex(4), DialogItemIndex(5), kField})
    SetControlFont(dialog, item, kSmallFont, 0);
  SetTitle16(dialog, Message(605) + LeafOf(scannedFile) + Message(606));
  if (prompt) UniSetDlgItemText(dialog, kPrompt, Message(prompt).c_str());
  ShowModalDialog(dialog, 0);
  SelectEditText(dialog, kField, 0, 32767);
  bool apply = false;
  while (dpiDlg == dialog) {
    DialogItemIndex item = NextModalItem(dialog);
    if (dpiDlg != dialog) break;
    if (item >= k200 && item <= kOther) Choose(dialog, item);
    if (item == kField && !IsDlgButtonChecked(dialog, kOther)) Choose(dialog, kOther);
    if (item == kOK) {
      apply = ChosenResolution(dialog, &dpi);
      break;
    }
  }
  if (root) DisposeControl(root);
  EndModalDialog(&dpiDlg);
  if (!apply) return;
  openScan.scannedDpi = dpi;
  if (PreviewMode) previewDpi = dpi;
  pagestore::setDpi();
}

void ShowScanNextModalDlg() {
  DialogRef dialog = BeginModalDialog(&warningDlg, kScanNextDialog, 1, 2);
  if (!dialog) return;
  char16_t format[kTextUnits];
  UniLoadString(nullptr, kScanNextTitle, format, kTextUnits);
  std::u16string title;
  std::u16string number;
  for (char c : std::to_string(g_ScanningPage + 2)) number.push_back(char16_t(c));
  std::u16string f(format);
  size_t at = f.find(u"%d");
  title = at == std::u16string::npos ? f : f.substr(0, at) + number + f.substr(at + 2);
  CFStringRef cfTitle = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(title.data()),
                                                     CFIndex(title.size()));
  SetControlTitleWithCFString(GetDlgItem(dialog, 1), cfTitle);
  CFRelease(cfTitle);
  ++g_ScanningPage;
  ShowModalDialog(dialog, 0);
  DialogItemIndex item = 0;
  while (item != 1 && item != 2) {
    item = NextModalItem(dialog);
    if (warningDlg != dialog) break;
  }
  if (item == 2) g_ScanningPage = -1;
  EndModalDialog(&warningDlg);
}

void AskScanNameModalDlg(char16_t* name, int units) {
  constexpr DialogItemIndex kNameField = 3;
  DialogRef dialog = BeginModalDialog(&scannameDlg, kScanNameDialog, kOK, kOK);
  if (!dialog) return;  // the proposal stands
  ControlRef root = SetEditTextControls(dialog, short(kScanNameDialog));
  UniSetDlgItemText(dialog, kNameField, name);
  ShowModalDialog(dialog, 0);
  SelectEditText(dialog, kNameField, 0, 32767);
  DialogItemIndex item = 0;
  while (item != kOK) {
    item = NextModalItem(dialog);
    if (scannameDlg != dialog) break;
  }
  if (scannameDlg == dialog) UniGetDlgItemText(dialog, kNameField, name, units);
  if (root) DisposeControl(root);
  EndModalDialog(&scannameDlg);
}

}  // namespace dlg
