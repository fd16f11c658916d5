/*
 * Runs a modeless dialog whose controls write straight into shared settings: a press on a check
 * box flips its entry of ReadTextTypeT, and a choice in the pop-up sets Language and instLang.
 * TextTypesDlgProc takes the events and passes them to Initialise, Draw, Item or TexttypesDlgOK.
 * FillLanguages has to run before ChooseLanguage, because a pop-up position means a language only
 * through langListOrder, which is rebuilt at each opening.
 */
#include "dialogs/TextTypesDlg.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "assembly/TextTypes.h"
#include "dialogs/DialogFrame.h"
#include "dialogs/PreferencesDlg.h"
#include "host/core/CoreFoundation.h"
#include "host/menus/Menus.h"
#include "host/windows/Windows.h"
#include "platform/Choices.h"
#include "platform/DialogHelpers.h"
#include "platform/Msgs.h"

namespace {

constexpr int kOK = 1;
constexpr int kLanguagePopup = 20, kLanguageBox = 23, kWebPage = 22;
constexpr int kSeparators[] = {15, 16};
// The frames 14 (round the check boxes), 21 (round the language) and 23 (round its pop-up) take no
// room of their own, so that no press lands on them instead of the items they surround: each is
// drawn round its items, by this many pixels.
constexpr int kCheckBoxItems[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 18, 19};
constexpr int kLanguageItems[] = {17, 20, 22};
constexpr int kFrameMargin = 6, kPopupMargin = 3;
constexpr int kNameUnits = 64;
constexpr int kAddressUnits = 256;

// Check box item of each of the 16 text types.
constexpr int kTypeItems[16] = {3, 4, 5, 6, 0, 7, 9, 8, 12, 18, 0, 0, 10, 11, 0, 19};

ControlRef g_root = nullptr;
// The language index at each position of the pop-up, and the count offered.
std::vector<int> langListOrder;
int nLangs = 0;

void ShowChecks() {
  for (int type = 0; type < 16; ++type)
    if (kTypeItems[type]) CheckButton(texttypesDlg, kTypeItems[type], ReadTextTypeT[type] != 0);
}

// Step "languages": the available ones by name in the locale's collation order, into the pop-up.
void FillLanguages() {
  // Refreshes g_DRSLanguageAvailable first, as the loop below offers a language by that flag
  // alone.
  checkAvailableDRSLanguages();
  std::vector<std::pair<std::u16string, int>> names;
  for (int index = 0; index < kDRSLanguages; ++index) {
    if (!g_DRSLanguageAvailable[index]) continue;
    char16_t name[kNameUnits];
    UniLoadString(nullptr, kMsgLanguageNames + index, name, kNameUnits);
    names.emplace_back(name, index);
  }
  // Exchanges neighbours until a pass makes no exchange. Only a strictly greater name moves, so
  // names that collate as equal keep their index order and the loop ends. Each index travels with
  // its name.
  for (bool exchanged = true; exchanged;) {
    exchanged = false;
    for (size_t i = 0; i + 1 < names.size(); ++i)
      if (_Uni_strcoll(names[i].first.c_str(), names[i + 1].first.c_str()) > 0) {
        std::swap(names[i], names[i + 1]);
        exchanged = true;
      }
  }
  langListOrder.clear();
  MenuRef menu = GetMenuHandle(kLanguageMenu);
  if (!menu) {
    menu = NewMenu(kLanguageMenu, reinterpret_cast<const unsigned char*>("\0"));
    // Inserted as a hierarchical menu, it joins the menu list without a title in the menu bar, and
    // GetMenuHandle finds it at the next opening.
    InsertMenu(menu, kInsertHierarchicalMenu);
  }
  // The menu outlives the dialog, so the entries of an earlier opening go first; otherwise the
  // languages would be listed twice.
  DeleteMenuItems(menu, 1, CountMenuItems(menu));
  for (const auto& [name, index] : names) {
    CFStringRef text = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(name.data()),
                                                    CFIndex(name.size()));
    AppendMenuItemTextWithCFString(menu, text, 0, 0, nullptr);
    // The Create call gave this function a reference of its own, so it is released here.
    CFRelease(text);
    langListOrder.push_back(index);
  }
  nLangs = int(langListOrder.size());
  ControlRef popup = GetDlgItem(texttypesDlg, kLanguagePopup);
  // Menu positions count from 1. A current language that is not on offer shows as the first entry,
  // but Language itself stays unchanged until the user chooses.
  int position = 1;
  for (int i = 0; i < nLangs; ++i)
    if (langListOrder[size_t(i)] == Language) position = i + 1;
  SetControl32BitMaximum(popup, nLangs);
  SetControl32BitValue(popup, position);
}

void Initialise() {
  g_root = SetEditTextControls(texttypesDlg, SInt16(kTextTypesDialog));
  MouseDialog(texttypesDlg);
  FillLanguages();
  ShowChecks();
  // Shown last, once the pop-up and the check boxes have their values.
  ShowWindow(GetDialogWindow(texttypesDlg));
}

void ChooseLanguage() {
  const int position = int(GetControl32BitValue(GetDlgItem(texttypesDlg, kLanguagePopup)));
  // Guards the index below: position 3 reads langListOrder[2], while 0 or a position past nLangs
  // leaves the language alone.
  if (position < 1 || position > nLangs) return;
  Language = instLang = langListOrder[size_t(position - 1)];
}

// The rectangle round the items, `margin` pixels out.
template <size_t N>
Rect Round(const int (&items)[N], int margin) {
  Rect all{};
  // Starts from a real item: with the zero rectangle as the start, the minima would pull the top
  // and left edges to 0. Items spanning 40 to 90 from top to bottom give 34 to 96 with a margin of
  // 6.
  GetDialogItemRect(texttypesDlg, items[0], &all);
  for (int item : items) {
    Rect r{};
    GetDialogItemRect(texttypesDlg, item, &r);
    all.top = std::min(all.top, r.top);
    all.left = std::min(all.left, r.left);
    all.bottom = std::max(all.bottom, r.bottom);
    all.right = std::max(all.right, r.right);
  }
  return Rect{short(all.top - margin), short(all.left - margin), short(all.bottom + margin), short(all.right + margin)};
}

// The leading :: is needed, since this overload hides the global one. The global one takes left
// before top, whereas Rect stores top before left.
void DrawFrame(const Rect& r) { ::DrawFrame(r.left, r.top, r.right, r.bottom); }

void Draw() {
  SetPortDialogPort(texttypesDlg);
  DrawDialog(texttypesDlg);
  DrawDefaultBorder(texttypesDlg, kOK);
  DrawFrame(Round(kCheckBoxItems, kFrameMargin));
  DrawFrame(Round(kLanguageItems, kFrameMargin));
  const int popup[] = {kLanguagePopup};
  DrawFrame(Round(popup, kPopupMargin));
  for (int item : kSeparators) DrawSepLine(texttypesDlg, item);
  DrawDialogBorder(texttypesDlg);
}

void Item(int item) {
  if (item == kOK) {
    TexttypesDlgOK(g_root);
    return;
  }
  if (item == kLanguagePopup || item == kLanguageBox) {
    ChooseLanguage();
    return;
  }
  if (item == kWebPage) {
    char16_t address[kAddressUnits];
    UniLoadString(nullptr, kMsgLanguagesWebPage, address, kAddressUnits);
    OpenWebPageHook(address);
    return;
  }
  for (int type = 0; type < 16; ++type)
    if (kTypeItems[type] == item) {
      // The setting changes at once and the check box is then drawn from it, so the two cannot
      // drift apart. Closing the dialog does not undo it.
      ReadTextTypeT[type] = ReadTextTypeT[type] ? 0 : 1;
      CheckButton(texttypesDlg, item, ReadTextTypeT[type] != 0);
    }
}

}  // namespace

// An index outside 0-15 gives 0, the same answer as a type without a check box.
int TextTypeItem(int type) { return type >= 0 && type < 16 ? kTypeItems[type] : 0; }

const std::vector<int>& TextTypesLanguageOrder() { return langListOrder; }

void dlg::OpenTextTypesDlg() {
  OpenModelessDialog(&texttypesDlg, kTextTypesDialog, TextTypesDlgProc, DialogEvents::Standard);
}

void TexttypesDlgOK(ControlRef) {
  g_root = nullptr;
  CloseModelessDialog(&texttypesDlg);
}

OSStatus TextTypesDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (!texttypesDlg) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    switch (kind) {
      case kEventWindowInitialise: Initialise(); return noErr;
      case kEventWindowClose: TexttypesDlgOK(g_root); return noErr;
      case kEventWindowUpdate: Draw(); return noErr;
      // This dialog has no cancel action, hence the null last argument; closing the window takes
      // the same path as OK.
      default: return CommonDialogEvent(texttypesDlg, event, [] { TexttypesDlgOK(g_root); }, nullptr);
    }
  }
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    const DialogItemIndex item = DialogItemHit(texttypesDlg, event);
    if (item == 0) return eventNotHandledErr;
    // A consumed press stands for no item, yet it is reported as handled below.
    if (item != kDialogClickConsumed) Item(item);
    return noErr;
  }
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat))
    return CommonDialogEvent(texttypesDlg, event, [] { TexttypesDlgOK(g_root); }, nullptr);
  return eventNotHandledErr;
}
