/*
 * Runs the modeless find and replace dialog. Opening it sends the initialise event, which builds
 * the two kind menus and fills the controls from the remembered defaults. The find and replace
 * buttons, and Return, go through Search, which stores the controls' state as the new defaults and
 * then calls FindAndReplace. Closing resets the shared search position, redraws the score and
 * clears the control references, which are valid only while the dialog is open.
 */
#include "dialogs/FindReplaceDlg.h"

#include "dialogs/DialogFrame.h"
#include "document/ScoreWindowHooks.h"
#include "host/menus/Menus.h"
#include "host/windows/Windows.h"
#include "platform/DialogHelpers.h"
#include "platform/Msgs.h"
#include "render/FindAndReplace.h"
#include "render/ScoreText.h"

namespace {

constexpr DialogItemIndex kFindNext = 1, kClose = 2, kFindKind = 4, kFindText = 5, kReplaceKind = 7,
                          kReplaceText = 8, kReplace = 9, kReplaceAll = 10, kMatchCase = 13, kWholeWords = 14,
                          kFrameA = 15, kFrameB = 16;
// One general entry, a blank, six page kinds, a blank and nine note kinds: 1 + 1 + 6 + 1 + 9 = 18.
// It must match what FillMenu appends.
constexpr int kEntries = 18;
constexpr int kSmallFont = 3, kCentred = 1;
constexpr int kStringUnits = 512;
constexpr int kMsgAnyKind = 1267, kMsgKeepKind = 1268, kMsgPageKinds = 1229, kMsgNoteKinds = 396;

std::u16string defaultFindStr, defaultReplaceStr;
bool defaultStringsSet = false, defaultMatchCase = false, defaultWholeWordsOnly = false;
// Zero-based, one less than the menu entry: 0 stands for entry 1.
int defaultFindStyle = 0, defaultReplaceStyle = 0;
ControlRef findstylebox = nullptr, replacestylebox = nullptr, findRoot = nullptr;

std::u16string Message(int number) {
  char16_t text[256] = {0};
  UniLoadString(nullptr, number, text, 256);
  return text;
}

// The menu stays in the menu list after the dialog closes, so a later opening finds it by its ID
// and only refills it.
void FillMenu(MenuID id, int first) {
  MenuRef menu = GetMenuHandle(id);
  if (!menu) {
    menu = NewMenu(id, reinterpret_cast<const unsigned char*>("\0"));
    InsertMenu(menu, kInsertHierarchicalMenu);
  }
  DeleteMenuItems(menu, 1, CountMenuItems(menu));
  auto append = [menu](const std::u16string& text) {
    // A blank entry becomes a single space so that it still takes up a position. FindKindIndex
    // counts on the blanks being entries 2 and 9.
    const std::u16string shown = text.empty() ? u" " : text;
    CFStringRef cf =
        CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(shown.data()), CFIndex(shown.size()));
    AppendMenuItemTextWithCFString(menu, cf, 0, 0, nullptr);
    CFRelease(cf);
  };
  append(Message(first));
  append(u"");
  for (int i = 0; i < 6; ++i) append(Message(kMsgPageKinds + i));
  append(u"");
  for (int i = 0; i < 9; ++i) append(Message(kMsgNoteKinds + i));
}

std::u16string ItemText(DialogItemIndex item) {
  char16_t text[kStringUnits] = {0};
  UniGetDlgItemText(findandreplaceDlg, item, text, kStringUnits);
  return text;
}

// The position is shared with the search code through globals, so it is cleared both on opening
// and on closing, and no old match carries over.
void ResetSearch() {
  g_FindAndReplace_EditRectN = -1;
  g_FindAndReplace_SelStart = g_FindAndReplace_SelEnd = -1;
}

void Initialise() {
  findRoot = SetEditTextControls(findandreplaceDlg, SInt16(kFindReplaceItems));
  CentreDialog(findandreplaceDlg);
  SetControlFont(findandreplaceDlg, kFindKind, kSmallFont, 0);
  SetControlFont(findandreplaceDlg, kReplaceKind, kSmallFont, 0);
  SetControlFont(findandreplaceDlg, kFindText, kSmallFont, kCentred);
  SetControlFont(findandreplaceDlg, kReplaceText, kSmallFont, kCentred);
  SetControlFont(findandreplaceDlg, kMatchCase, kSmallFont, 0);
  SetControlFont(findandreplaceDlg, kWholeWords, kSmallFont, 0);
  FillMenu(kFindKindMenu, kMsgAnyKind);
  FillMenu(kReplaceKindMenu, kMsgKeepKind);
  findstylebox = GetDlgItem(findandreplaceDlg, kFindKind);
  replacestylebox = GetDlgItem(findandreplaceDlg, kReplaceKind);
  // The range is set before the values further down, because a control limits its value to its
  // current minimum and maximum.
  for (ControlRef box : {findstylebox, replacestylebox}) {
    SetControl32BitMinimum(box, 1);
    SetControl32BitMaximum(box, kEntries);
  }
  ShowWindow(GetDialogWindow(findandreplaceDlg));
  if (!defaultStringsSet) {
    defaultFindStr.clear();
    defaultReplaceStr.clear();
    defaultStringsSet = true;
  }
  UniSetDlgItemText(findandreplaceDlg, kFindText, defaultFindStr.c_str());
  UniSetDlgItemText(findandreplaceDlg, kReplaceText, defaultReplaceStr.c_str());
  CheckButton(findandreplaceDlg, kMatchCase, defaultMatchCase);
  CheckButton(findandreplaceDlg, kWholeWords, defaultWholeWordsOnly);
  ResetSearch();
  EnableControlYesNo(GetDlgItem(findandreplaceDlg, kReplace), false);
  SetControl32BitValue(findstylebox, defaultFindStyle + 1);
  SetControl32BitValue(replacestylebox, defaultReplaceStyle + 1);
  // The end lies past any text the field is read back with, so the whole find text is selected and
  // typing replaces it.
  SelectEditText(findandreplaceDlg, kFindText, 0, 32767);
}

// The defaults change only here and in ForgetFindReplaceDlgDefaults, so edits made without a
// search are lost on closing. FindKindIndex takes menu entries counted from 1, hence the + 1 on
// the stored styles.
void Search(DialogItemIndex item) {
  defaultFindStyle = int(GetControl32BitValue(findstylebox)) - 1;
  defaultReplaceStyle = int(GetControl32BitValue(replacestylebox)) - 1;
  defaultFindStr = ItemText(kFindText);
  defaultReplaceStr = ItemText(kReplaceText);
  defaultMatchCase = IsDlgButtonChecked(findandreplaceDlg, kMatchCase);
  defaultWholeWordsOnly = IsDlgButtonChecked(findandreplaceDlg, kWholeWords);
  FindAndReplace(findandreplaceDlg, item, FindKindIndex(defaultFindStyle + 1), defaultFindStr,
                 FindKindIndex(defaultReplaceStyle + 1), defaultReplaceStr, defaultMatchCase, defaultWholeWordsOnly);
}

void FindNext() { Search(kFindNext); }
void Close() { FindandreplaceDlgCancel(&findRoot); }

void DrawFrames() {
  SetPortDialogPort(findandreplaceDlg);
  for (DialogItemIndex item : {kFindText, kReplaceText})
    DrawTextBorder(findandreplaceDlg, GetDlgItem(findandreplaceDlg, item), 2);
}

}  // namespace

// Turns a menu entry into the kind number the search takes. Entries 3 to 8 give 12 to 17 and
// entries 10 to 18 give 2 to 10, so the two ranges never overlap. Entry 1 and the blanks 2 and 9
// give 0.
int FindKindIndex(int entry) {
  if (entry >= 3 && entry <= 8) return entry + 9;
  if (entry >= 10 && entry <= 18) return entry - 8;
  return 0;
}

// Only the remembered values are cleared. A dialog that is open keeps what its controls show, and
// its next search stores that again.
void ForgetFindReplaceDlgDefaults() {
  defaultFindStr.clear();
  defaultReplaceStr.clear();
  defaultStringsSet = defaultMatchCase = defaultWholeWordsOnly = false;
  defaultFindStyle = defaultReplaceStyle = 0;
}

FindReplaceDefaults FindReplaceDlgDefaults() {
  return {defaultFindStr, defaultReplaceStr, defaultMatchCase, defaultWholeWordsOnly, defaultFindStyle,
          defaultReplaceStyle};
}

void OpenFindAndReplaceDlg() {
  // No cancel item: Escape and Command-period do nothing.
  OpenModelessDialog(&findandreplaceDlg, kFindReplaceDialog, FindAndReplaceDlgProc, DialogEvents::Standard, nullptr,
                     0);
}

// The position is reset before the redraw, so the score is drawn without the old one. The root
// control is disposed of while its window still exists, and the dialog goes last because that
// clears findandreplaceDlg.
void FindandreplaceDlgCancel(ControlRef* rootControl) {
  ResetSearch();
  ScoreWindowRedraw();
  if (rootControl && *rootControl) {
    DisposeControl(*rootControl);
    *rootControl = nullptr;
  }
  findRoot = findstylebox = replacestylebox = nullptr;
  CloseModelessDialog(&findandreplaceDlg);
}

OSStatus FindAndReplaceDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (!findandreplaceDlg) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    switch (kind) {
      case kEventWindowInitialise: Initialise(); return noErr;
      case kEventWindowClose: Close(); return noErr;
      case kEventWindowUpdate: {
        // The shared handler draws the dialog first, so the frames and text borders must follow or
        // they would be painted over.
        const OSStatus status = CommonDialogEvent(findandreplaceDlg, event, FindNext, nullptr);
        DrawFrame(findandreplaceDlg, kFrameA);
        DrawFrame(findandreplaceDlg, kFrameB);
        DrawFrames();
        return status;
      }
      case kEventWindowActivated:
      case kEventWindowDeactivated: {
        const OSStatus status = CommonDialogEvent(findandreplaceDlg, event, FindNext, nullptr);
        DrawFrames();
        return status;
      }
      default: return CommonDialogEvent(findandreplaceDlg, event, FindNext, nullptr);
    }
  }
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    const DialogItemIndex item = DialogItemHit(findandreplaceDlg, event);
    // Zero means no item was hit and the event is passed on. A press released off its control
    // counts as handled but does nothing.
    if (item == 0) return eventNotHandledErr;
    if (item == kDialogClickConsumed) return noErr;
    switch (item) {
      case kFindNext:
      case kReplace:
      case kReplaceAll: Search(item); break;
      // The dialog no longer exists after this call, so nothing but the return may follow.
      case kClose: Close(); break;
      case kMatchCase:
      case kWholeWords: ToggleCheck(findandreplaceDlg, item); break;
      case kFindText:
      // A press in a text field is reported as unhandled so that it carries on to the next
      // handler.
      case kReplaceText: return eventNotHandledErr;
      default: break;
    }
    return noErr;
  }
  // Repeats are passed on as well as first presses, so holding Return down keeps searching for the
  // next match.
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat))
    return CommonDialogEvent(findandreplaceDlg, event, FindNext, nullptr);
  return eventNotHandledErr;
}
