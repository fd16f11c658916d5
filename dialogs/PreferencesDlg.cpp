/*
 * Runs the preferences dialog as a fixed frame of items followed by the items of one pane, which
 * are cut off and replaced when another row of the list is chosen. Clicks on pane items go through
 * MouseDown to PrefTabDlgProc, which changes the control and copies its state to prefChecked, so
 * edits outlive the switch to another pane. origNPrefItems, the item count of the bare frame, is
 * what turns pane item numbers into dialog item numbers. OK, Cancel and closing the window end in
 * Close; in a modal run they set prefDlgModalStatus first, which ends the loop in
 * OpenPreferencesDlg.
 */
#include "dialogs/PreferencesDlg.h"

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/DialogFrame.h"
#include "dialogs/TextTypesDlg.h"
#include "host/controls/Lists.h"
#include "host/core/CoreFoundation.h"
#include "host/resources/HostResources.h"
#include "host/windows/Windows.h"
#include "platform/Choices.h"
#include "platform/DialogHelpers.h"
#include "platform/Msgs.h"
#include "platform/WindowLayer.h"
#include "reading/ReadingTask.h"
#include "records/PageStoreState.h"

int NumTabs = 4;
int QuickPrefsStage = 0;
bool QuickPrefsThreaded = false;
bool g_bIsPrefsDlgShowModal = false;
int prefDlgModalStatus = 0;
uint8_t ReadTextTypeT[16] = {};

namespace {

constexpr DialogItemIndex kOK = 1;
constexpr DialogItemIndex kCancel = 2;
constexpr DialogItemIndex kPaneList = 3;
constexpr int kFirstPaneList = 130;
constexpr int kTextUnits = 256;
constexpr int kListFont = 3;
constexpr int kSmallFont = 3;
constexpr int kEmphasisFont = 1;
constexpr int kCentred = 1;
// Virtual key codes, which name the key itself and not a character.
constexpr UInt32 kUpArrowKey = 126, kDownArrowKey = 125;
constexpr int kPeriodPane = 3, kPeriodItem = 5;

ControlRef g_root = nullptr;

// The check boxes and radio groups of each pane, by pane item.
bool IsCheckBox(int pane, int item) {
  switch (pane) {
    case 0: return item == 2 || item == 4 || item == 8;
    case 1: return (item >= 2 && item <= 5) || (item >= 7 && item <= 9) || item == 12;
    case 2: return item == 2 || item == 6;
    case 3: return item == 2 || item == 6 || item == 7;
    default: return false;
  }
}

// The first and last item of the radio group holding `item`, or false.
bool RadioGroup(int pane, int item, int* first, int* last) {
  // On a match the group's bounds are stored and true returned; without one `first` and `last`
  // keep their old values, so callers preset them or ignore them.
  if (pane == 0 && item >= 5 && item <= 7) return *first = 5, *last = 7, true;
  if (pane == 2 && (item == 4 || item == 5)) return *first = 4, *last = 5, true;
  if (pane == 2 && (item == 7 || item == 8)) return *first = 7, *last = 8, true;
  return false;
}

// The slot of a pane item in the flat array. It depends on currPrefsPane: item 5 of pane 2 is at 2
// * kPrefsChecksPerPane + 5.
int16_t& Working(int item) { return prefChecked[currPrefsPane * kPrefsChecksPerPane + item]; }
// Pane items count from 1, so item 1 is the dialog item right after the frame.
DialogItemIndex Shown(int item) { return DialogItemIndex(origNPrefItems + item); }
bool ItemOn(int item) { return IsDlgButtonChecked(prefsDlg, Shown(item)); }
void Enable(int item, bool on) { EnableControlYesNo(GetDlgItem(prefsDlg, Shown(item)), on); }

std::u16string Message(int number) {
  char16_t text[kTextUnits];
  UniLoadString(nullptr, number, text, kTextUnits);
  return text;
}

void SetRow(int row, const std::u16string& text) {
  std::string bytes;
  // The cell takes bytes, one for each UTF-16 unit; a unit outside ASCII becomes '?'.
  for (char16_t c : text) bytes += c < 128 ? char(c) : '?';
  LSetCell(bytes.data(), int16_t(bytes.size()), Cell{int16_t(row), 0}, prefsList);
}

int SelectedRow() {
  Cell cell{0, 0};
  // LGetSelect with true searches onward from the given cell and stores the selected cell it
  // finds; -1 means that no row is selected.
  return LGetSelect(true, &cell, prefsList) ? cell.v : -1;
}

void SelectRow(int row) {
  int old = SelectedRow();
  // LSetSelect does not deselect other cells, as lOnlyOne governs clicks, so the old row has to be
  // cleared here.
  if (old >= 0 && old != row) LSetSelect(false, Cell{int16_t(old), 0}, prefsList);
  LSetSelect(true, Cell{int16_t(row), 0}, prefsList);
}

// The pane shown for the stage, or with no stage for the frontmost window.
int FirstPane() {
  // The stage decides before the window does: stages 1 to 9 show pane 1 even when the output
  // window is in front.
  if (QuickPrefsStage >= 1 && QuickPrefsStage <= 9) return 1;
  if (QuickPrefsStage == 10 || QuickPrefsStage == 20) return 0;
  WindowRef front = FrontNonFloatingWindow();
  if (front && front == scannedWin) return 1;
  if (front && front == outputWin) return 2;
  return 0;
}

// Appends the current pane's item list and shows the working copy in it.
void AppendPane() {
  std::vector<uint8_t> bytes;
  // Item lists are numbered from 130 by pane, so pane 2 takes DITL 132. If it can't be read, the
  // frame stays without pane items, and code that reaches for a pane item by number checks the
  // item count first.
  if (!host::GetResourceBytes(FOUR_CHAR_CODE("DITL"), kFirstPaneList + currPrefsPane, bytes)) {
    Msgs_Report(0, kMessageDialogUnreadable, kFirstPaneList + currPrefsPane);
    return;
  }
  Handle items = NewHandle(Size(bytes.size()));
  std::memcpy(*items, bytes.data(), bytes.size());
  // overlayDITL places the new items by the dialog's own coordinates, without enlarging the
  // window.
  AppendDITL(prefsDlg, items, overlayDITL);
  DisposeHandle(items);
  if (g_root) EmbedEditTextControls(prefsDlg, g_root);
  // This sets fonts only; the values appear when the caller runs ShowPrefsChecks.
  SetPrefsText(prefsDlg);
}

// The typed auto-save period goes into the working copy, so that OK reads what was typed.
void KeepPeriodText() {
  // Other panes have a different item at this number, and a pane that failed to load has none; in
  // both cases the stored text is left as it was.
  if (currPrefsPane != kPeriodPane || CountDITL(prefsDlg) < Shown(kPeriodItem)) return;
  UniGetDlgItemText(prefsDlg, Shown(kPeriodItem), prefString[kPeriodPane * kPrefsChecksPerPane + kPeriodItem],
                    kPrefsStringUnits);
}

// After the list took a click or an arrow key: shows the pane of the selected row.
void ChoosePane() {
  int row = SelectedRow();
  // A click below the last row leaves nothing selected, so the row of the pane on show is selected
  // again.
  if (row < 0) {
    SelectRow(QuickPrefsStage > 0 ? 0 : currPrefsPane);
    DrawDialog(prefsDlg);
    return;
  }
  if (row == currPrefsPane || QuickPrefsStage > 0) return;
  // The text must be fetched before currPrefsPane changes and the items are removed:
  // KeepPeriodText tests the one and reads the other.
  KeepPeriodText();
  currPrefsPane = row;
  // Removes what follows the frame: with 8 frame items and 20 in all, the last 12 go.
  ShortenDITL(prefsDlg, DialogItemIndex(CountDITL(prefsDlg) - origNPrefItems));
  SelectRow(row);
  AppendPane();
  ShowPrefsChecks(prefsDlg);
  // Comes after ShowPrefsChecks because the enabling rules read the check marks on the screen.
  setupPrefsPane();
  SetPortDialogPort(prefsDlg);
  DrawDialog(prefsDlg);
}

void Close() {
  if (g_root) {
    DisposeControl(g_root);
    g_root = nullptr;
  }
  if (prefsList) {
    LDispose(prefsList);
    prefsList = nullptr;
  }
  if (prefsDlg) {
    DialogRef dialog = prefsDlg;
    // Cleared before the dialog is disposed of, so that an event sent during disposal finds no
    // dialog in PreferencesDlgProc and is passed on.
    prefsDlg = nullptr;
    ForgetReplacementControls(dialog);
    DisposeDialog(dialog);
  }
  // The text-types dialog edits the copy that belongs to this dialog, so it does not stay open
  // without it.
  if (texttypesDlg) CloseModelessDialog(&texttypesDlg);
}

// Wrappers in the form CommonDialogEvent takes for its OK and Cancel actions.
void OK() { PreferencesDlgOK(g_root); }
void Cancel() { PreferencesDlgCancel(g_root); }

void Initialise() {
  g_root = SetEditTextControls(prefsDlg, SInt16(kPreferencesDialog));
  CentreDialog(prefsDlg);
  // Edits go to this copy; PreferencesDlgOK copies it back, and the other ways out leave
  // ReadTextType alone.
  std::memcpy(ReadTextTypeT, ReadTextType, sizeof ReadTextTypeT);
  NumTabs = QuickPrefsStage <= 0 ? 4 : 1;
  if (QuickPrefsStage > 0) {
    std::u16string text = Message(QuickPrefsStage <= 2 ? kPrefsReadTitle : kPrefsStageTitle);
    CFStringRef title = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.data()),
                                                     CFIndex(text.size()));
    SetControlTitleWithCFString(GetDlgItem(prefsDlg, kOK), title);
    CFRelease(title);
  }
  prefsList = CreateList(prefsDlg, kPaneList, 1, 0, false);
  if (prefsList) {
    SetListSelectionFlags(prefsList, lOnlyOne);
    LAddRow(int16_t(NumTabs), 0, prefsList);
    if (QuickPrefsStage <= 0)
      for (int row = 0; row < NumTabs; row++) SetRow(row, Message(kPrefsPaneTitles + row));
    else
      SetRow(0, Message(QuickPrefsStage <= 9 ? kPrefsPaneTitles + 1 : kPrefsPaneTitles));
  }
  currPrefsPane = FirstPane();
  ResetPrefsChecks();
  // Must be counted before AppendPane adds the pane's items, or the offsets used everywhere else
  // would be wrong.
  origNPrefItems = CountDITL(prefsDlg);
  if (prefsList) SelectRow(QuickPrefsStage > 0 ? 0 : currPrefsPane);
  AppendPane();
  // The working copy was cleared above and is filled here, before ShowPrefsChecks reads it. The
  // window is shown last, with its contents complete.
  FillPrefsWorkingCopy();
  ShowPrefsChecks(prefsDlg);
  setupPrefsPane();
  ShowWindow(GetDialogWindow(prefsDlg));
}

// The dialog-local point of a mouse event.
Point LocalWhere(EventRef event) {
  Point where{};
  GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  // GlobalToLocal converts by the current port, so the dialog's port is set for the call and the
  // caller's port put back.
  SetPortDialogPort(prefsDlg);
  GlobalToLocal(&where);
  SetPort(saved);
  return where;
}

OSStatus MouseDown(EventRef event) {
  Point where = LocalWhere(event);
  UInt32 modifiers = 0;
  GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
  DialogItemIndex item = DialogItemHit(prefsDlg, event);
  if (item == 0) return eventNotHandledErr;
  if (item == kDialogClickConsumed) return noErr;
  if (item == kPaneList) {
    if (prefsList) {
      LClick(where, EventModifiers(modifiers), prefsList);
      ChoosePane();
    }
  } else if (item == kOK) {
    OK();
  } else if (item == kCancel) {
    Cancel();
  } else if (item > origNPrefItems) {
    // Past the frame the number is turned into a pane item; clicks on other frame items count as
    // handled and do nothing.
    PrefTabDlgProc(short(item - origNPrefItems));
  }
  return noErr;
}

OSStatus KeyDown(EventRef event) {
  UInt32 code = 0;
  GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
  // An arrow key the list does not take falls through to the common dialog handling.
  if ((code == kUpArrowKey || code == kDownArrowKey) && HandleListKey(prefsDlg, prefsList, int(code), kListFont)) {
    ChoosePane();
    return noErr;
  }
  return CommonDialogEvent(prefsDlg, event, OK, Cancel);
}

}  // namespace

void ResetPrefsChecks() {
  std::memset(prefChecked, 0, sizeof prefChecked);
  std::memset(prefString, 0, sizeof prefString);
}

void ShowPrefsChecks(DialogRef dialog) {
  if (!dialog) return;
  int count = CountDITL(dialog);
  // Stops at the end of the working copy or of the dialog's items, whichever comes first. Controls
  // are switched on but never off, so this expects a freshly appended pane, and empty strings
  // leave the item's text alone.
  for (int k = 1; k < kPrefsChecksPerPane && origNPrefItems + k <= count; k++) {
    int index = currPrefsPane * kPrefsChecksPerPane + k;
    if (prefChecked[index]) CheckButton(dialog, origNPrefItems + k, true);
    if (prefString[index][0] != 0) UniSetDlgItemText(dialog, origNPrefItems + k, prefString[index]);
  }
}

void SetPrefsText(DialogRef dialog) {
  if (!dialog) return;
  int count = CountDITL(dialog) - origNPrefItems;
  auto font = [&](int item, int kind, int just) {
    // Items beyond the loaded pane are skipped, so a pane that failed to load is no problem here.
    if (item <= count) SetControlFont(dialog, origNPrefItems + item, kind, just);
  };
  if (currPrefsPane == 0) font(10, kEmphasisFont, kCentred);
  if (currPrefsPane == 1) font(6, kEmphasisFont, kCentred);
  for (int item = 1; item <= count; item++) {
    int first = 0, last = 0;
    if (IsCheckBox(currPrefsPane, item) || RadioGroup(currPrefsPane, item, &first, &last))
      font(item, kSmallFont, 0);
  }
  if (currPrefsPane == kPeriodPane) font(kPeriodItem, kSmallFont, kCentred);
}

void setupPrefsPane() {
  if (!prefsDlg) return;
  switch (currPrefsPane) {
    case 0:
      Enable(6, systemScanningInterfaceAvailable());
      // The items form a chain: 8 needs 5, and 12 needs both. With 5 off and 8 still checked, 12
      // is grey too.
      Enable(8, ItemOn(5));
      Enable(12, ItemOn(5) && ItemOn(8));
      if (QuickPrefsStage <= 0 || QuickPrefsStage == 20) SetupScannerControls(prefsDlg, origNPrefItems);
      break;
    case 1: Enable(6, ItemOn(5)); break;
    case 3: Enable(6, false); break;
    default: break;
  }
}

void PrefTabDlgProc(short item) {
  if (!prefsDlg) return;
  int first = 0, last = 0;
  if (IsCheckBox(currPrefsPane, item)) {
    ToggleCheck(prefsDlg, Shown(item));
    // Read back from the control after the toggle, so the working copy matches what is shown.
    Working(item) = ItemOn(item) ? 1 : 0;
  } else if (RadioGroup(currPrefsPane, item, &first, &last)) {
    CheckRadioButton(prefsDlg, Shown(first), Shown(last), Shown(item));
    // Choosing one button switches the others off, so the whole group is stored: item 6 of pane 0
    // gives 0, 1, 0 for items 5 to 7.
    for (int k = first; k <= last; k++) Working(k) = ItemOn(k) ? 1 : 0;
  }
  if (currPrefsPane == 1) {
    // The text options need text reading: the button follows the text check box, and opens the
    // text-types dialog.
    if (item == 5) Enable(6, ItemOn(5));
    if (item == 6) dlg::OpenTextTypesDlg();
    return;
  }
  if (currPrefsPane != 0) return;
  if (RadioGroup(0, item, &first, &last)) {
    Enable(8, ItemOn(5));
    Enable(12, ItemOn(5) && ItemOn(8));
    if (QuickPrefsStage <= 0 || QuickPrefsStage == 20) SetupScannerControls(prefsDlg, origNPrefItems);
  } else if (item == 8) {
    Enable(12, ItemOn(5) && ItemOn(8));
  } else if (item == 10 && ItemOn(7)) {
    twainselect();
  }
}

void PreferencesDlgOK(ControlRef) {
  if (!prefsDlg) return;
  // Catches text changed without a key release since, such as a paste; the item is gone after
  // Close.
  KeepPeriodText();
  std::memcpy(ReadTextType, ReadTextTypeT, sizeof ReadTextType);
  ApplyPrefsWorkingCopy();
  int stage = QuickPrefsStage;
  if (g_bIsPrefsDlgShowModal) prefDlgModalStatus = 1;
  Close();
  if (stage == 1) readingtask::ReadManuscript(currScan, true);
  // Stages from 10 up are over with OK, while 1 to 9 keep their number. OpenQuickPrefs reads the
  // difference.
  if (QuickPrefsStage >= 10) QuickPrefsStage = 0;
}

void PreferencesDlgCancel(ControlRef) {
  if (!prefsDlg) return;
  RestorePrefsLanguage();
  if (g_bIsPrefsDlgShowModal) prefDlgModalStatus = -1;
  Close();
  if (QuickPrefsStage > 0) QuickPrefsStage = 0;
}

OSStatus PreferencesDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (!prefsDlg) return eventNotHandledErr;
  UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    switch (kind) {
      case kEventWindowInitialise: Initialise(); return noErr;
      case kEventWindowClose:
        if (g_bIsPrefsDlgShowModal) prefDlgModalStatus = -1;
        Close();
        if (QuickPrefsStage > 0) QuickPrefsStage = 0;
        return noErr;
      case kEventWindowActivated:
        // The enabling rules are applied again each time the window becomes active.
        setupPrefsPane();
        if (prefsList) LActivate(true, prefsList);
        return CommonDialogEvent(prefsDlg, event, OK, Cancel);
      case kEventWindowDeactivated:
        if (prefsList) LActivate(false, prefsList);
        return CommonDialogEvent(prefsDlg, event, OK, Cancel);
      default: return CommonDialogEvent(prefsDlg, event, OK, Cancel);
    }
  }
  if (cls == kEventClassMouse && kind == kEventMouseDown) return MouseDown(event);
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat)) return KeyDown(event);
  if (cls == kEventClassKeyboard && kind == kEventRawKeyUp) {
    // By the key's release the typed character is in the item. The event is still reported as
    // unhandled, so it goes on to others.
    KeepPeriodText();
    return eventNotHandledErr;
  }
  return eventNotHandledErr;
}

void OpenQuickPrefsThread(void*) {}

namespace dlg {

void OpenPreferencesDlg() {
  if (!g_bIsPrefsDlgShowModal) {
    OpenModelessDialog(&prefsDlg, kPreferencesDialog, PreferencesDlgProc, DialogEvents::Keys, nullptr, kCancel);
    return;
  }
  // A dialog already open was set up for another purpose; it is closed so that Initialise runs
  // again for the present stage.
  if (prefsDlg) Close();
  // Must be reset before the loop, or the 1 or -1 of an earlier run would end it at once.
  prefDlgModalStatus = 0;
  if (OpenModelessDialog(&prefsDlg, kPreferencesDialog, PreferencesDlgProc, DialogEvents::Keys, nullptr, kCancel) &&
      prefsDlg) {
    WindowRef window = GetDialogWindow(prefsDlg);
    SelectWindow(window);
    host::RunModalLoop([] { return prefDlgModalStatus != 0 || !prefsDlg; });
  }
  if (prefsDlg) Close();
  // Covers endings that went through neither OK nor Cancel, such as a dialog that could not be
  // opened, where the status is still 0.
  if (prefDlgModalStatus != 1 && QuickPrefsStage > 0) QuickPrefsStage = 0;
  if (prefDlgModalStatus == 1 && QuickPrefsStage >= 10) QuickPrefsStage = 0;
  g_bIsPrefsDlgShowModal = false;
}

bool OpenQuickPrefs(int stage, bool threaded) {
  if (QuickPrefsStage > 0) return false;
  if (stage <= 9 && !QuickPrefs) return false;
  QuickPrefsStage = stage;
  QuickPrefsThreaded = threaded;
  // Stage 20 and threaded calls open the dialog modeless, so OpenPreferencesDlg returns without
  // waiting for an answer.
  if (stage != 20 && !threaded) g_bIsPrefsDlgShowModal = true;
  OpenPreferencesDlg();
  // After a modal run, OK in stage 1 leaves 1 here and gives false, while Cancel in stage 1 or OK
  // in stage 10 leaves 0 and gives true.
  bool over = QuickPrefsStage == 0;
  QuickPrefsStage = 0;
  return over;
}

}  // namespace dlg
