/*
 * Asks the user for what a scan needs and starts it. The three dialogs in dlg are modal: each
 * begins its dialog, fills it, loops on NextModalItem and ends it before returning, so the caller
 * waits for the answer. The one in scandlg is modeless and driven by ScanDlgProc: the initialise
 * event runs ScanDlgInit, which describes the scanner and either scans at once, shows the dialog
 * or closes it; clicks and keys then lead to scan, preview or cancel. These steps share scanDlg,
 * g_ScannerInfo, DefaultDpi and the preview region. The scanner must be described before the
 * controls are filled, and the controls read before the dialog is closed.
 */
#include "dialogs/ScanDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/DialogFrame.h"
#include "document/OpenFiles.h"
#include "document/PageStoreHooks.h"
#include "host/controls/Controls.h"
#include "host/core/CoreFoundation.h"
#include "host/menus/Menus.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/windows/Windows.h"
#include "pages/ScanHooks.h"
#include "pages/ScanLog.h"
#include "pages/ScanResolution.h"
#include "pages/ScanSettings.h"
#include "pages/SystemScanning.h"
#include "platform/Choices.h"
#include "platform/DialogHelpers.h"
#include "platform/MenuItems.h"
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

// The part of a colon-separated path after its last colon: "Disk:Scans:One" gives "One". A path
// without a colon comes back whole, and one ending in a colon gives an empty string.
std::u16string LeafOf(const char16_t* path) {
  std::u16string p(path);
  size_t colon = p.find_last_of(u':');
  return colon == std::u16string::npos ? p : p.substr(colon + 1);
}

void SetTitle16(DialogRef dialog, const std::u16string& text) {
  // Made with a Create call, so this function owns the string and releases it below.
  CFStringRef title = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.data()),
                                                   CFIndex(text.size()));
  SetWindowTitleWithCFString(GetDialogWindow(dialog), title);
  CFRelease(title);
}

// The radio button of a resolution: 200, 300 and 400 within 4 dpi, otherwise "other".
DialogItemIndex ButtonFor(int dpi) {
  for (DialogItemIndex item = k200; item <= k400; ++item) {
    // Items 3, 4 and 5 stand for 200, 300 and 400, so the item numbers must stay consecutive. 296
    // to 304 choose item 4; 305 fits none and falls through to "other".
    int nominal = 200 + 100 * (item - k200);
    if (dpi >= nominal - 4 && dpi <= nominal + 4) return item;
  }
  return kOther;
}

// Keeps the radio group and the number field in step: the field can be used just while "other" is
// chosen. Changing the button without this function would leave the field in the wrong state.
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
  // Five units hold at most 99999, so n cannot overflow. Reading stops at the first character that
  // is not a digit: "250x" gives 250, and an empty field gives 0.
  for (; *p >= u'0' && *p <= u'9'; ++p) n = n * 10 + (*p - u'0');
  return negative ? -n : n;
}

// The resolution chosen, or false (after message 567) when it is refused.
bool ChosenResolution(DialogRef dialog, int* dpi) {
  // The three fixed buttons come first, so whatever the field still holds is ignored while one of
  // them is chosen.
  for (DialogItemIndex item = k200; item <= k400; ++item)
    if (IsDlgButtonChecked(dialog, item)) {
      *dpi = 200 + 100 * (item - k200);
      return true;
    }
  int n = FieldNumber(dialog);
  // A resolution divides the page's sizes downstream: even a preview needs one of at least 1.
  bool refused = n > kHighestChosenDpi || (n < kLowestChosenDpi && !PreviewMode) || n < 1;
  // In preview mode the lowest resolution is waived but 1 is still required, so an empty field (0)
  // or a negative number is refused in both modes. On refusal *dpi is left untouched.
  if (refused) {
    Msgs_Report(0, kMessageResolutionRefused);
    return false;
  }
  *dpi = n;
  return true;
}

}  // namespace

// Closes the dialog at its window's initialise event. Both paths answer "not handled", so the
// event goes on to whatever handles it next.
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
  // The replacement is stored in openScan itself, not just shown: a page whose resolution is too
  // low keeps 300 even when the number typed here is refused.
  if (openScan.scannedDpi <= kLowestChosenDpi - 1) openScan.scannedDpi = 300;
  int dpi = openScan.scannedDpi;
  // The button can be coarser than the stored number: 302 chooses the 300 button while the field
  // shows 302, and OK then stores 300.
  DialogItemIndex button = ButtonFor(dpi);
  Choose(dialog, button);
  char number[16];
  std::snprintf(number, sizeof number, "%d", dpi);
  std::u16string field(number, number + std::char_traits<char>::length(number));
  UniSetDlgItemText(dialog, kField, field.c_str());
  for (DialogItemIndex item : {DialogItemIndex(3), DialogItemIndex(4), DialogItemIndex(5), kField})
    SetControlFont(dialog, item, kSmallFont, 0);
  SetTitle16(dialog, Message(605) + LeafOf(scannedFile) + Message(606));
  // A prompt of 0 leaves the dialog's own text in place.
  if (prompt) UniSetDlgItemText(dialog, kPrompt, Message(prompt).c_str());
  ShowModalDialog(dialog, 0);
  SelectEditText(dialog, kField, 0, 32767);
  bool apply = false;
  // dpiDlg is compared with the local reference because the dialog may be closed while
  // NextModalItem runs; the loop then ends with apply still false.
  while (dpiDlg == dialog) {
    DialogItemIndex item = NextModalItem(dialog);
    if (dpiDlg != dialog) break;
    if (item >= k200 && item <= kOther) Choose(dialog, item);
    // A hit in the field counts as choosing "other", so that the number typed is the one OK reads.
    if (item == kField && !IsDlgButtonChecked(dialog, kOther)) Choose(dialog, kOther);
    if (item == kOK) {
      // OK ends the loop whether the number is accepted or refused; after a refusal the function
      // returns without storing dpi.
      apply = ChosenResolution(dialog, &dpi);
      break;
    }
  }
  if (root) DisposeControl(root);
  EndModalDialog(&dpiDlg);
  if (!apply) return;
  openScan.scannedDpi = dpi;
  // ScanDlgScan divides the region dragged over the preview by previewDpi, so it has to follow the
  // resolution given to the preview page.
  if (PreviewMode) previewDpi = dpi;
  // Takes no argument, so the new resolution must already be stored in openScan.
  pagestore::setDpi();
}

// Moves on to the next page of a run or ends the run: item 2 sets g_ScanningPage to -1. When the
// dialog cannot be opened, the page count stays as it was.
void ShowScanNextModalDlg() {
  DialogRef dialog = BeginModalDialog(&warningDlg, kScanNextDialog, 1, 2);
  if (!dialog) return;
  char16_t format[kTextUnits];
  UniLoadString(nullptr, kScanNextTitle, format, kTextUnits);
  std::u16string title;
  std::u16string number;
  // g_ScanningPage counts from 0 and is raised further down: at 0 the button names page 2, and the
  // count then becomes 1.
  for (char c : std::to_string(g_ScanningPage + 2)) number.push_back(char16_t(c));
  std::u16string f(format);
  // The number is put in by hand in place of the first %d; a string without %d is used as it
  // stands.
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
    // If the dialog is closed some other way and item is not 2, the raised page count stands.
    if (warningDlg != dialog) break;
  }
  if (item == 2) g_ScanningPage = -1;
  EndModalDialog(&warningDlg);
}

// `name` brings in the proposed name and takes back the edited one, at most `units` units. Item 1
// is the dialog's one way out through its items.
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
  // Read before the dialog is ended, and just while it is still open; otherwise the proposal in
  // `name` is kept.
  if (scannameDlg == dialog) UniGetDlgItemText(dialog, kNameField, name, units);
  if (root) DisposeControl(root);
  EndModalDialog(&scannameDlg);
}

}  // namespace dlg

namespace scandlg {

namespace {

constexpr int kLowestListedDpi = 200, kHighestListedDpi = 600, kListedDpiStep = 50;
constexpr int kAutomaticDpi = 400, kFasterAutomaticDpi = 300;
constexpr int kPopupUnits = 16;
constexpr int kDialogFont = 2;

// The whole scan area in thousandths of an inch: top, left, bottom, right. A rectangle's
// coordinates are 16-bit: an area beyond 32.767 inches (a file scanner's) is cut there instead
// of wrapping round to a negative, unscannable region.
Rect WholeArea() {
  // The clamp works on an int before the narrowing to short: 8.5 inches gives 8500, while 40
  // inches gives 40000 and is cut to 32767.
  auto thousandths = [](float inches) { return short(std::clamp(int(inches * 1000), 0, 32767)); };
  Rect r{};
  r.bottom = thousandths(g_ScannerInfo.pageHeight);
  r.right = thousandths(g_ScannerInfo.pageWidth);
  return r;
}

bool Listed(int dpi) {
  for (int i = 0; i < g_ScannerInfo.nReses; ++i)
    if (g_ScannerInfo.resolutions[i] == dpi) return true;
  return false;
}

// Created at first use and then found again by its number, so it outlives the dialog. The
// hierarchical part of the menu list holds menus that are not shown in the menu bar.
MenuRef DpiMenu() {
  MenuRef menu = GetMenuHandle(kScanDpiMenu);
  if (!menu) {
    menu = NewMenu(kScanDpiMenu, reinterpret_cast<const unsigned char*>("\0"));
    InsertMenu(menu, kInsertHierarchicalMenu);
  }
  return menu;
}

// The pop-up is usable just while "other" is chosen, as the number field is in the other
// resolution dialog.
void ChooseRadio(DialogItemIndex item) {
  CheckRadioButton(scanDlg, kDpi200, kDpiOther, item);
  EnableControlYesNo(GetDlgItem(scanDlg, kDpiPopup), item == kDpiOther);
}

// Fills the pop-up with the listed resolutions from 200 to 600 dpi and selects DefaultDpi (the
// first item when it is not there). Returns the number of items.
int FillDpiPopup() {
  MenuRef menu = DpiMenu();
  // The menu may still hold the items of an earlier opening, perhaps for another scanner.
  DeleteMenuItems(menu, 1, CountMenuItems(menu));
  int count = 0, selected = 1;
  for (int dpi = kLowestListedDpi; dpi <= kHighestListedDpi; dpi += kListedDpiStep) {
    if (!Listed(dpi)) continue;
    char text[16];
    std::snprintf(text, sizeof text, "%d", dpi);
    CFStringRef item = CFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(text),
                                               CFIndex(std::strlen(text)), kCFStringEncodingUTF8, false);
    AppendMenuItemTextWithCFString(menu, item, 0, 0, nullptr);
    CFRelease(item);
    ++count;
    // Menu items count from 1, so the count after the append is the item's index. With 200, 300
    // and 600 listed and DefaultDpi 300, three items are made and the second is selected.
    if (dpi == DefaultDpi) selected = count;
  }
  ControlRef popup = GetDlgItem(scanDlg, kDpiPopup);
  if (popup) {
    // The maximum goes first because a control's value is held within its range; a value set
    // earlier could be cut to the old maximum.
    SetControl32BitMaximum(popup, count);
    SetControl32BitValue(popup, selected);
  }
  return count;
}

// The decimal value of the pop-up's selected item; 0 when there is none.
int PopupDpi() {
  ControlRef popup = GetDlgItem(scanDlg, kDpiPopup);
  MenuRef menu = GetMenuHandle(kScanDpiMenu);
  if (!popup || !menu) return 0;
  const SInt32 index = GetControl32BitValue(popup);
  // Guards against an empty menu, or a value that no longer matches an item.
  if (index < 1 || index > CountMenuItems(menu)) return 0;
  CFStringRef text = nullptr;
  if (CopyMenuItemTextAsCFString(menu, MenuItemIndex(index), &text) != noErr || !text) return 0;
  // Zeroed, and filled with at most 15 bytes, so the text stays terminated for atoi.
  uint8_t bytes[kPopupUnits] = {};
  CFIndex used = 0;
  CFStringGetBytes(text, CFRangeMake(0, std::min<CFIndex>(CFStringGetLength(text), kPopupUnits - 1)),
                   kCFStringEncodingUTF8, '?', false, bytes, kPopupUnits - 1, &used);
  CFRelease(text);
  return std::atoi(reinterpret_cast<const char*>(bytes));
}

void LogScannerInfo() {
  const ScannerInfo& i = g_ScannerInfo;
  // The casts make each argument match its %d or %f in the format.
  UpdateScanLog(1, nullptr,
                "System Scanner info -  canGrey:%d, canBW:%d, nReses:%d, previewdpi:%d, pageWidth:%f, pageHeight:%f, "
                "Units:%d, autoDocumentFeeder:%d, currRes:%d, currPixType:%d",
                int(i.canGrey), int(i.canBW), int(i.nReses), int(i.previewdpi), double(i.pageWidth),
                double(i.pageHeight), int(i.Units), int(i.autoDocumentFeeder), int(i.currRes), int(i.currPixType));
  UpdateScanLog(1, nullptr, "UI status - UIcontrollable:%d, g_ScanningInterface:%d", int(i.UIcontrollable),
                int(g_ScanningInterface));
}

void ShowForFirstPage() {
  CentreDialog(scanDlg);
  for (DialogItemIndex item = kDpi200; item <= kDpiOther; ++item) SetControlFont(scanDlg, item, kSmallFont, 0);
  SetTitle16(scanDlg, g_SystemScannerName);
  ShowWindow(GetDialogWindow(scanDlg));
  SelectWindow(GetDialogWindow(scanDlg));
}

// The frame of item 18: round the resolution items, 8 pixels off them.
void DrawResolutionFrame() {
  constexpr int kMargin = 8;
  Rect all{};
  // The union starts from a real item; starting from the empty rectangle would stretch the frame
  // to the dialog's top-left corner.
  GetDialogItemRect(scanDlg, kDpi200, &all);
  for (DialogItemIndex item = kDpi200; item <= kDpiPopup; ++item) {
    Rect r{};
    GetDialogItemRect(scanDlg, item, &r);
    all.top = std::min(all.top, r.top);
    all.left = std::min(all.left, r.left);
    all.bottom = std::max(all.bottom, r.bottom);
    all.right = std::max(all.right, r.right);
  }
  DrawFrame(all.left - kMargin, all.top - kMargin, all.right + kMargin, all.bottom + kMargin);
}

void Draw() {
  SetPortDialogPort(scanDlg);
  DrawDefaultBorder(scanDlg, kScanButton);
  DrawResolutionFrame();
  TextFont(kDialogFont);
  DrawDialog(scanDlg);
  DrawDialogBorder(scanDlg);
}

// The pop-up needs no case: its value is read by PopupDpi when the scan starts.
void Item(DialogItemIndex item) {
  switch (item) {
    case kScanButton: ScanDlgScan(); break;
    case kCancelButton: ScanDlgCancel(); break;
    case kPreviewButton: ScanDlgPreview(); break;
    case kDpi200: case kDpi300: case kDpi400: case kDpiOther: ChooseRadio(item); break;
    default: break;
  }
}

}  // namespace

// The root control is disposed of before its dialog, and the pointer is cleared so that a second
// call does not dispose of it again.
void EndScanDialog() {
  if (g_ScanDlgRootControl) {
    DisposeControl(g_ScanDlgRootControl);
    g_ScanDlgRootControl = nullptr;
  }
  CloseModelessDialog(&scanDlg);
}

// Runs inside the window's initialise event and decides whether the dialog is needed at all. The
// roads that do without it close it before returning. The result is 0 on every road, so it does
// not tell them apart.
int ScanDlgInit() {
  const char* name = "ScanDlgInit";
  // 1. The road: the helper program's TWAIN, or system scanning when a scanner is found.
  if (g_ScanningInterface == 2) {
    g_UsingTWAIN = true;
  } else if (useSystemScanning(nullptr, nullptr)) {
    g_UsingTWAIN = false;
  } else {
    UpdateScanLog(1, name, "Cannot use own UI (TWAIN)");
    if (ShowTWAINWarning) ShowTWAINWarningModalDlg();
    EndScanDialog();
    UpdateScanLog(1, name, "Exiting");
    return 0;
  }
  // 2. The chosen scanner described.
  if (!g_UsingTWAIN) {
    UpdateScanLog(1, name, "Get system scanner info");
    // Fills the description that the later steps, the scan and the preview all read.
    GetSystemScannerInfo(&g_ScannerInfo);
    LogScannerInfo();
    if (!g_ScannerInfo.UIcontrollable) {
      EndScanDialog();
      UpdateScanLog(1, name, "Cannot find suitable scanner for own UI (System)");
      Msgs_Report(0, kMessageScannerNotDescribed);
      UpdateScanLog(1, name, "Exiting");
      return 0;
    }
  } else {
    // 3. TWAIN scans go through the helper program, which shows the source's own interface:
    // the dialog has nothing to do.
    EndScanDialog();
    UpdateScanLog(1, name, "Exiting");
    return 0;
  }
  // 4. The dialog's controls.
  UpdateScanLog(1, name, "Use own interface");
  EnableControlYesNo(GetDlgItem(scanDlg, kPreviewButton), !g_ScannerInfo.autoDocumentFeeder);
  UpdateScanLog(1, name, "Set up dpi");
  // The match is exact, without the 4 dpi tolerance of ButtonFor. A DefaultDpi of 250 chooses
  // "other"; if the scanner does not list 250, the pop-up stands on its first item, and that is
  // what Scan would take.
  const DialogItemIndex radio = DefaultDpi == 300 ? kDpi300 : DefaultDpi == 400 ? kDpi400 : DefaultDpi == 200 ? kDpi200 : kDpiOther;
  ChooseRadio(radio);
  const int items = FillDpiPopup();
  // 5. Whether the dialog can serve this scanner.
  UpdateScanLog(1, name, "Check whether can really use own interface");
  // This comes before the automatic scan, so interface 0 also needs at least one resolution in the
  // pop-up. A scanner that lists just 150 and 1200 gives no items and is refused here.
  if (!g_ScannerInfo.UIcontrollable || items == 0 || (!g_ScannerInfo.canGrey && !g_ScannerInfo.canBW) ||
      g_ScannerInfo.Units > 1) {
    EndScanDialog();
    UpdateScanLog(1, name, "Cannot use own UI - unsuitable resolution and pixel type support");
    Msgs_Report(0, kMessageOwnDialogUnusable);
    UpdateScanLog(1, name, "Exiting");
    return 0;
  }
  // 6. Interface 0: an automatic scan of the whole area, without the dialog.
  if (g_ScanningInterface == 0) {
    EndScanDialog();
    UpdateScanLog(1, name, "Perform automatic scan");
    // 300 or 400 is the wish; validateDpi fits it to the scanner's list, and 0 is treated as no
    // usable resolution.
    const int dpi = validateDpi(g_AutomaticScanFaster ? kFasterAutomaticDpi : kAutomaticDpi, g_ScannerInfo.resolutions,
                                g_ScannerInfo.nReses);
    if (dpi == 0 || (!g_ScannerInfo.canGrey && !g_ScannerInfo.canBW)) {
      UpdateScanLog(1, name, "Cannot perform automatic scan - unsuitable resolution and pixel type support");
      Msgs_Report(0, kMessageNoAutomaticScan);
      UpdateScanLog(1, name, "Exiting");
      return 0;
    }
    scan::PreviewOff(true);
    ScanPage(g_ScannerInfo.canGrey, dpi, WholeArea(), g_ScannerInfo.Units);
    UpdateScanLog(1, name, "Finished initialisation");
    return 0;
  }
  // 7. Interface 1: the dialog for the run's first page; later pages with the last settings.
  if (ScanningFirstPage)
    ShowForFirstPage();
  else
    ScanDlgScan();
  // For a later page ScanDlgScan has already closed the dialog, so nothing from here on may touch
  // its controls.
  UpdateScanLog(1, name, "Finished initialisation");
  updateScanIcons();
  return 0;
}

// Reached from the Scan button, from the keyboard, and from ScanDlgInit for later pages. It reads
// the controls, settles resolution and area, closes the dialog and then scans. It returns 1
// whatever ScanPage answers.
int ScanDlgScan() {
  UpdateScanLog(1, "ScanDlgProc", "Scan pressed in own dialog");
  DefaultGrey = g_ScannerInfo.canGrey;
  // Stands when the dialog is gone or no button is chosen, so the last resolution is used again.
  int wanted = DefaultDpi;
  if (scanDlg) {
    if (IsDlgButtonChecked(scanDlg, kDpi200)) wanted = 200;
    else if (IsDlgButtonChecked(scanDlg, kDpi300)) wanted = 300;
    else if (IsDlgButtonChecked(scanDlg, kDpi400)) wanted = 400;
    else if (IsDlgButtonChecked(scanDlg, kDpiOther)) wanted = PopupDpi();
  }
  // The fitted value is written back, so the next page and the next opening start from it.
  DefaultDpi = validateDpi(wanted, g_ScannerInfo.resolutions, g_ScannerInfo.nReses);
  scan::PreviewOff(true);
  // The region dragged over the preview, in preview pixels, becomes thousandths of an inch. Without
  // a preview resolution there is nothing to convert by: the whole area is scanned.
  Rect rect = WholeArea();
  // A -1 in any edge means that no region has been dragged.
  const bool region = Preview.top != -1 && Preview.left != -1 && Preview.bottom != -1 && Preview.right != -1;
  if (g_ScannerInfo.pageHeight != 0 && region && previewDpi >= 1) {
    // With a preview at 75 dpi, pixel 150 becomes 150 * 1000 / 75 = 2000, two inches. Multiplying
    // first keeps the fraction that whole-number division would lose.
    auto inch = [](int pixels) { return short(std::clamp(pixels * 1000 / previewDpi, 0, 32767)); };
    rect = Rect{inch(Preview.top), inch(Preview.left), inch(Preview.bottom), inch(Preview.right)};
  }
  // The buttons and the pop-up have been read by now; after this they no longer exist.
  EndScanDialog();
  ScanPage(g_ScannerInfo.canGrey, DefaultDpi, rect, g_ScannerInfo.Units);
  UpdateScanLog(1, "ScanDlgProc", "Exiting");
  return 1;
}

int ScanDlgPreview() {
  UpdateScanLog(1, "ScanDlgProc", "Preview pressed in own dialog");
  scan::PreviewOn(true);
  // The dialog closes just when ScanPage answers non-zero; otherwise it stays open for another
  // try. The preview takes the whole area at the scanner's own preview resolution.
  if (ScanPage(g_ScannerInfo.canGrey, g_ScannerInfo.previewdpi, WholeArea(), g_ScannerInfo.Units)) EndScanDialog();
  UpdateScanLog(1, "ScanDlgProc", "Exiting");
  return 1;
}

// DefaultDpi keeps its value, because the buttons are read in ScanDlgScan alone.
int ScanDlgCancel() {
  UpdateScanLog(1, "ScanDlgProc", "Cancel pressed in own dialog");
  updateScanIcons();
  EndScanDialog();
  UpdateScanLog(1, "ScanDlgProc", "Exiting");
  return 1;
}

OSStatus ScanDlgProc(EventHandlerCallRef, EventRef event, void*) {
  // Events that arrive once the dialog is closed are passed on untouched.
  if (!scanDlg) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    switch (kind) {
      case kEventWindowInitialise:
        // Must precede ScanDlgInit, which may close the dialog at once: EndScanDialog can dispose
        // of the root control just when it is already stored.
        g_ScanDlgRootControl = SetEditTextControls(scanDlg, short(kScanDialog));
        // Covers the query to the scanner and also a scan that ScanDlgInit starts itself.
        Hourglass_On();
        ScanDlgInit();
        Hourglass_Off();
        return noErr;
      case kEventWindowUpdate:
        Draw();
        // Answers "not handled" although the dialog has been drawn, so the update still reaches
        // the next handler.
        return eventNotHandledErr;
      case kEventWindowActivated:
      case kEventWindowDeactivated:
        return noErr;
      case kEventWindowBoundsChanging:
      case kEventWindowBoundsChanged:
        return CommonDialogEvent(scanDlg, event, nullptr, nullptr);  // kept on the screen
      case kEventWindowClose:
        // The close box does the same as Cancel, including the refresh of the scan icons.
        ScanDlgCancel();
        return noErr;
      default:
        return eventNotHandledErr;
    }
  }
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    const DialogItemIndex item = DialogItemHit(scanDlg, event);
    if (item == 0) return eventNotHandledErr;
    // A consumed click needs no action here but still counts as handled; 0 means that no item was
    // hit, and the event is passed on.
    if (item != kDialogClickConsumed) Item(item);
    return noErr;
  }
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat))
    return CommonDialogEvent(scanDlg, event, [] { ScanDlgScan(); }, [] { ScanDlgCancel(); });
  return eventNotHandledErr;
}

}  // namespace scandlg
