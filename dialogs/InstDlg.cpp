/*
 * Runs the dialog that names one stave, from the instrument catalogue or from typed text, and
 * applies the name to the score. Choosing a language or a group refills the lists, and choosing an
 * instrument copies its name into the field, so the field is the one place InstDlgOK reads the
 * name from. currInst must be set before the dialog opens: below the channel count less one it
 * means a rename, equal to it a new stave. g_focus decides whether a list gets the arrow keys and
 * the wheel. The lists and the root control live from Initialise to InstDlgCancel.
 */
#include "dialogs/InstDlg.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Code/FileExporting/MIDITables.h"
#include "dialogs/DialogFrame.h"
#include "dialogs/InstSetupDlg.h"
#include "dialogs/InstrumentCatalogue.h"
#include "document/EditorState.h"
#include "document/NotePitch.h"
#include "document/ScoreEditorHooks.h"
#include "document/ScoreMemory.h"
#include "document/ScoreWindowHooks.h"
#include "document/StaveChannel.h"
#include "document/StavePositions.h"
#include "document/UndoRing.h"
#include "host/windows/Windows.h"
#include "platform/Choices.h"
#include "platform/DialogHelpers.h"
#include "platform/Msgs.h"
#include "records/PageRecord.h"
#include "records/ReadingFlags.h"

namespace {

constexpr int kTextUnits = 256;
constexpr int kListFont = 3;
constexpr UInt32 kUpArrowKey = 126, kDownArrowKey = 125;

// Made in Initialise and disposed of in InstDlgCancel; null while the dialog is closed.
ControlRef g_root = nullptr;
// Which part of the dialog is current: the group list, the instrument list or the name field.
enum Focus { kGroups, kInstruments, kField };
Focus g_focus = kGroups;

// Channel 0 is counted but holds no stave: a result of 4 means staves 1 to 3, and the next new
// stave would be channel 4.
int channelCount() { return std::clamp(OpenPageChannelCount(), 1, kScoreChannels); }

std::u16string Message(int number) {
  char16_t text[kTextUnits];
  UniLoadString(nullptr, number, text, kTextUnits);
  return text;
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) {
    uint32_t c = unit;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      // Two bytes carry 5 and 6 bits: é (0xE9) gives 0xC3 and 0xA9.
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Asks for the first selected cell from row 0 on, which is the whole selection because MakeList
// allows one row at a time. No list or no selection gives -1.
int SelectedRow(ListHandle list) {
  if (!list) return -1;
  Cell cell{0, 0};
  return LGetSelect(true, &cell, list) ? cell.v : -1;
}

void FillList(ListHandle list, const std::vector<std::u16string>& rows) {
  LSetDrawingMode(false, list);
  // A count of 0 takes out every row, and any selection goes with them; callers that need a
  // selected row set it after this.
  LDelRow(0, 0, list);
  if (!rows.empty()) LAddRow(int16_t(rows.size()), 0, list);
  for (size_t row = 0; row < rows.size(); ++row) {
    std::string text = Utf8(rows[row]);
    LSetCell(text.data(), int16_t(text.size()), Cell{int16_t(row), 0}, list);
  }
  LSetDrawingMode(true, list);
}

// Null while the name field is current, so callers must test it before they scroll or move a
// selection.
ListHandle CurrentList() { return g_focus == kGroups ? groupList : g_focus == kInstruments ? instList : nullptr; }

// The dialog with the focus frame round the current list or field and the frame round the
// languages.
void Redraw() {
  if (!instDlg) return;
  SetPortDialogPort(instDlg);
  DrawDialog(instDlg);
  // Item 13 takes no room: its frame goes round the three language choices.
  Rect first{}, last{};
  GetDialogItemRect(instDlg, kInstLangDefaultItem, &first);
  GetDialogItemRect(instDlg, kInstLangItalianItem, &last);
  DrawFrame(first.left - 8, first.top - 4, last.right + 8, last.bottom + 4);
  drawFocusOutline(groupList, false, g_focus == kGroups);
  drawFocusOutline(instList, false, g_focus == kInstruments);
  drawTextFocusOutline(GetDlgItem(instDlg, kInstNameField), g_focus == kField);
}

// Only the field is a control with keyboard focus of its own. For a list the window's focus is
// cleared, so that typing no longer reaches the field, and g_focus alone records which list is
// current.
void SetFocus(Focus focus) {
  g_focus = focus;
  WindowRef window = GetDialogWindow(instDlg);
  if (focus == kField)
    SetKeyboardFocus(window, GetDlgItem(instDlg, kInstNameField), kControlFocusNextPart);
  else
    ClearKeyboardFocus(window);
  Redraw();
}

// The chosen instrument's name goes into the name field.
void CopyInstrumentName() {
  const int row = SelectedRow(instList);
  if (row < 0) return;
  // The group is fetched with the same instLang and instGroup that filled the list, so the row
  // number is also the index of the instrument. Changing either variable without refilling the
  // list would copy a wrong name.
  const std::vector<CatalogueInstrument> group = catalogueGroupInstruments(instrumentTableOf(instLang), instGroup);
  if (size_t(row) >= group.size()) return;
  UniSetDlgItemText(instDlg, kInstNameField, group[size_t(row)].name.c_str());
  Redraw();
}

void GroupChosen() {
  const int row = SelectedRow(groupList);
  if (row < 0) return;
  // Must come before the refill, because MakeInstDialog2 reads instGroup. The refilled list has no
  // selected row, so the name field keeps its text until an instrument is chosen.
  instGroup = row;
  MakeInstDialog2(instDlg, instList);
  Redraw();
}

void Language(DialogItemIndex item) {
  CheckRadioButton(instDlg, kInstLangDefaultItem, kInstLangItalianItem, item);
  // Set before MakeInstDialog, which looks the catalogue up by instLang and goes back to the first
  // group. The name field is left as it is.
  instLang = item == kInstLangDefaultItem ? kInstLangDefault : item == kInstLangGermanItem ? kInstLangGerman : kInstLangItalian;
  MakeInstDialog(instDlg, groupList, instList, true);
  Redraw();
}

// The inverse of the choice made in Language; a value that is neither German nor Italian shows as
// the default item.
DialogItemIndex LanguageItem() {
  return instLang == kInstLangGerman ? kInstLangGermanItem : instLang == kInstLangItalian ? kInstLangItalianItem
                                                                                        : kInstLangDefaultItem;
}

// Titles item 1 with string `number`.
void SetButtonTitle(int number) {
  const std::u16string title = Message(number);
  CFStringRef text = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(title.data()),
                                                  CFIndex(title.size()));
  if (!text) return;
  SetControlTitleWithCFString(GetDlgItem(instDlg, kInstOK), text);
  // The string came from a Create call, so this function owns it and must release it once the
  // title is set.
  CFRelease(text);
}

ListHandle MakeList(DialogItemIndex item) {
  ListHandle list = CreateList(instDlg, item, 1, 0, true);
  if (!list) return nullptr;
  SetListSelectionFlags(list, lOnlyOne);
  Rect view;
  GetListViewBounds(list, &view);
  Point size{};
  // One cell is as wide as the list's view, so a row fills the list from side to side.
  size.v = 16;
  size.h = int16_t(view.right - view.left);
  LCellSize(size, list);
  return list;
}

void Initialise() {
  // The procedure also hears the pointer move over the dialog, with or without a button held.
  const EventTypeSpec pointer[] = {{kEventClassMouse, kEventMouseMoved}, {kEventClassMouse, kEventMouseDragged}};
  InstallWindowEventHandler(GetDialogWindow(instDlg), InstDlgProc, 2, pointer, nullptr, nullptr);
  g_root = SetEditTextControls(instDlg, SInt16(kInstDialog));
  CentreDialog(instDlg);
  groupList = MakeList(kInstGroupList);
  instList = MakeList(kInstInstrumentList);
  MakeInstDialog(instDlg, groupList, instList, false);
  CheckRadioButton(instDlg, kInstLangDefaultItem, kInstLangItalianItem, LanguageItem());
  const int n = channelCount();
  std::u16string name;
  // With n = 4, currInst 0 to 2 are the existing channels 1 to 3, whose name is offered for
  // change. currInst 3 is the new channel 4, offered as the stave word, the separator and "4"; n
  // itself is the right number because channel 0 is not a stave.
  if (currInst < n - 1) {
    const char16_t* stave = StaveInstrument[currInst + 1];
    // The search ends at the last unit but one at the latest, so the copy stays inside the entry
    // even if no terminator is found.
    name.assign(stave, std::find(stave, stave + kStaveNameUnits - 1, u'\0'));
    SetButtonTitle(kInstChangeTitle);
  } else {
    name = Message(kInstStaveWord) + Message(kInstNameSpace);
    for (char digit : std::to_string(n)) name += char16_t(digit);
    SetButtonTitle(kInstAddTitle);
  }
  UniSetDlgItemText(instDlg, kInstNameField, name.c_str());
  MakeStaticTextControls(instDlg);
  // Set directly and not through SetFocus, which would also draw the dialog; the window is shown
  // only at the end of this function.
  g_focus = kField;
  SetKeyboardFocus(GetDialogWindow(instDlg), GetDlgItem(instDlg, kInstNameField), kControlFocusNextPart);
  // The whole text is selected, so that the first key typed replaces the offered name.
  SelectEditText(instDlg, kInstNameField, 0, 32767);
  ShowWindow(GetDialogWindow(instDlg));
}

// Gives InstDlgCancel the form without arguments that CommonDialogEvent is handed.
void Cancel() { InstDlgCancel(g_root); }

// The pointer over the dialog (local point): the text pointer over the name field, where a press
// places the caret, the arrow everywhere else (also when it arrives with another window's shape).
void SetPointerShape(Point where) {
  Rect field{};
  GetDialogItemRect(instDlg, kInstNameField, &field);
  SetThemeCursor(PtInRect(where, &field) ? kThemeIBeamCursor : kThemeArrowCursor);
}

void Item(DialogItemIndex item, bool twice, Point where, EventModifiers modifiers) {
  switch (item) {
    case kInstOK: InstDlgOK(); break;
    case kInstCancel: Cancel(); break;
    case kInstGroupList:
      // The click comes first because it changes the selection that GroupChosen then reads.
      LClick(where, modifiers, groupList);
      SetFocus(kGroups);
      GroupChosen();
      break;
    case kInstInstrumentList:
      LClick(where, modifiers, instList);
      SetFocus(kInstruments);
      // The name must be in the field before a double click accepts the dialog, since InstDlgOK
      // reads the field and not the list. InstDlgOK also closes the dialog, so nothing here may
      // use the lists after it.
      CopyInstrumentName();
      if (twice) InstDlgOK();
      break;
    case kInstLangDefaultItem:
    case kInstLangGermanItem:
    case kInstLangItalianItem: Language(item); break;
    case kInstNameField: SetFocus(kField); break;
    default: break;
  }
}

}  // namespace

// Null gives an empty name. Reading stops at the terminator or after kStaveNameUnits units, and
// the result is cut so that a terminator still fits in an entry of that size. For example "Vio", a
// tab and "lin" give "Violin".
std::u16string cleanInstrumentName(const char16_t* text) {
  std::u16string name;
  for (int i = 0; text && i < kStaveNameUnits && text[i]; ++i)
    if (text[i] > 31) name += text[i];
  if (name.size() > size_t(kStaveNameUnits - 1)) name.resize(kStaveNameUnits - 1);
  return name;
}

void MakeInstDialog(DialogRef dialog, ListHandle groups, ListHandle instruments, bool clear) {
  if (!dialog || !groups || !instruments) return;
  (void)clear;  // the lists are always refilled from their first row
  // The instrument list shows the group that is selected: the first.
  instGroup = 0;
  FillList(groups, catalogueGroups(groupTableOf(instLang)));
  MakeInstDialog2(dialog, instruments);
  // Selected only after the fill, which would have removed the selection along with the old rows.
  LSetSelect(true, Cell{0, 0}, groups);
  LAutoScroll(groups);
}

void MakeInstDialog2(DialogRef dialog, ListHandle instruments) {
  if (!dialog || !instruments) return;
  // The names keep the catalogue's order, on which CopyInstrumentName relies when it turns a row
  // back into an instrument.
  std::vector<std::u16string> names;
  for (const CatalogueInstrument& instrument : catalogueGroupInstruments(instrumentTableOf(instLang), instGroup))
    names.push_back(instrument.name);
  FillList(instruments, names);
}

// The channel is currInst + 1. With n = 4, channels 1 to 3 are renamed and channel 4 is added; a
// negative currInst or a channel above n changes nothing. The undo copy is taken before the first
// change in both branches, and the name is stored at the end for both.
void processInstDlgAction(const char16_t* name) {
  const int n = channelCount();
  const int channel = currInst + 1;
  if (currInst < 0 || channel > n) return;
  const bool added = channel == n;
  // A new stave is refused when the channel table is full, silently, or while a page is being
  // read, with a message. A rename is allowed during reading.
  if (added && (channel > kScoreChannels - 1 || ReadingThread != 0)) {
    if (ReadingThread != 0) Msgs_Report(0, kInstStavesWhileReading);
    return;
  }
  const std::u16string text = cleanInstrumentName(name);
  if (added) {
    // The new stave's channel holds every page's structure marks, as every other channel does.
    const int model = n > 1 ? 1 : 0;
    // One byte is kept for each structure mark, in the order of the model channel. If the model
    // has no area the list stays empty.
    std::vector<uint8_t> marks;
    if (const uint8_t* area = manuscriptArea[model]) {
      ChannelWalker walk(area, manuscriptPtr[model], CurrentScoreVersion);
      while (!walk.atEnd()) {
        if (isStructureMark(*walk.object())) marks.push_back(*walk.object());
        if (!walk.next()) break;
      }
    }
    updateUndoBuffer();
    // The slot may still hold the length of a deleted stave, because deleteStave moves the deleted
    // channel to just this position past the end. The length is cleared before room is asked for.
    // If no room is given the function returns with the stave count not yet raised, so the channel
    // stays outside the score.
    manuscriptPtr[channel] = 0;
    if (!MoreManMem(channel, int32_t(marks.size()))) return;
    // The area is looked up again here, after MoreManMem has made room in it.
    std::copy(marks.begin(), marks.end(), manuscriptArea[channel]);
    manuscriptPtr[channel] = int32_t(marks.size());
    setPageStat(channel);
    // The count includes channel 0, so adding channel 4 makes it 5.
    openScan.scoreStaves = channel + 1;
    // These are reset for the same reason as the length: the slot can carry the line count, flags
    // and brackets of a stave deleted earlier.
    StaveNumLines[channel] = 5;
    TabStave[channel] = SmallStave[channel] = InvisibleStave[channel] = false;
    CurlyBracketId[channel] = ThinSqBracketId[channel] = ThickSqBracketId[channel] = 0;
  } else {
    updateUndoBuffer();
    // When pitches are to be kept, the transposition that goes with the new name is found and the
    // stave is converted to it, with clef and key settings left alone. This runs while
    // StaveInstrument still holds the old name.
    if (g_MaintainNotePitches) {
      int transposition = 0;
      getMIDIProgram(text.c_str(), &transposition, channel, nullptr, nullptr, nullptr);
      convertStaveForTranspositionClefKeysig(channel, 0, true, transposition, kKeepSetting, kKeepSetting, kKeepSetting);
    }
  }
  // The entry is zeroed first, so that a shorter name leaves no tail of the old one and the text
  // is always terminated.
  std::fill(std::begin(StaveInstrument[channel]), std::end(StaveInstrument[channel]), u'\0');
  std::copy(text.begin(), text.end(), StaveInstrument[channel]);
  doStaveButts();
  setupPageBorders();
  currUndoStored = false;
  setSaved(false);
  if (instsetupDlg && instsetupList) {
    for (int row = 0; row < kScoreChannels; ++row) LSetSelect(false, Cell{int16_t(row), 0}, instsetupList);
    // The rows are rebuilt and row currInst selected. After an addition to n = 4 there are four
    // rows, and currInst 3 is the new last one.
    MakeInstSetupDlg(instsetupDlg, instsetupList, true, true);
    updateInstSetupGrey(instsetupDlg, instsetupList);
  }
  ScoreWindowRedraw();
  redrawRhythmErrorWindow();
}

void InstDlgOK() {
  if (!instDlg) return;
  char16_t text[kStaveNameUnits + 1] = {};
  UniGetDlgItemText(instDlg, kInstNameField, text, kStaveNameUnits + 1);
  const std::u16string name = cleanInstrumentName(text);
  std::fill(std::begin(newinstBuf), std::end(newinstBuf), u'\0');
  std::copy(name.begin(), name.end(), newinstBuf);
  // Must come before InstDlgCancel, which sets instDlgCaller back to 0. For another caller the
  // name is only left in newinstBuf.
  if (instDlgCaller == 0) processInstDlgAction(newinstBuf);
  InstDlgCancel(g_root);
}

// Ends the dialog on every path: OK, Cancel, the window's close event, and the set-up dialog when
// it deletes or picks another stave. Each handle is set to null once disposed of, so a second call
// does not dispose of it again.
void InstDlgCancel(ControlRef root) {
  // `root` is the root control the dialog was made with (g_root); it goes with the dialog.
  (void)root;
  if (g_root) {
    DisposeControl(g_root);
    g_root = nullptr;
  }
  for (ListHandle* list : {&groupList, &instList})
    if (*list) {
      LDispose(*list);
      *list = nullptr;
    }
  // The text pointer the name field may have set goes with the dialog.
  if (instDlg) SetThemeCursor(kThemeArrowCursor);
  CloseModelessDialog(&instDlg);
  instDlgCaller = 0;
}

OSStatus InstDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (!instDlg) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    if (kind == kEventWindowInitialise) {
      Initialise();
      return noErr;
    }
    if (kind == kEventWindowClose) {
      Cancel();
      return noErr;
    }
    if (kind == kEventWindowUpdate) {
      Redraw();
      return noErr;
    }
    return CommonDialogEvent(instDlg, event, InstDlgOK, Cancel);
  }
  if (cls == kEventClassMouse && kind == kEventMouseWheelMoved) {
    SInt32 delta = 0;
    // The axis starts at 1, the value of the vertical axis, so an event without that parameter
    // counts as vertical.
    UInt32 modifiers = 0, axis = 1;
    GetEventParameter(event, kEventParamMouseWheelAxis, typeUInt32, nullptr, sizeof axis, nullptr, &axis);
    ListHandle list = CurrentList();
    if (axis != kEventMouseWheelAxisY || !list) return eventNotHandledErr;
    GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof delta, nullptr, &delta);
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    // The list scrolls against the sign of the wheel: a delta of -2 moves 2 rows towards the end,
    // or 20 with the option key.
    LScroll(int16_t(-delta * ((modifiers & optionKey) ? 10 : 1)), 0, list);
    return noErr;
  }
  if (cls == kEventClassMouse && (kind == kEventMouseMoved || kind == kEventMouseDragged)) {
    Point where{};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
    // GlobalToLocal converts to the current port, so the dialog's port must be set first.
    SetPortDialogPort(instDlg);
    GlobalToLocal(&where);
    SetPointerShape(where);
    // The movement is only observed; other handlers still get the event.
    return eventNotHandledErr;
  }
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    bool twice = false;
    const DialogItemIndex item = DialogItemHit(instDlg, event, &twice);
    if (item == 0) return eventNotHandledErr;
    if (item == kDialogClickConsumed) return noErr;
    Point where{};
    UInt32 modifiers = 0;
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    SetPortDialogPort(instDlg);
    GlobalToLocal(&where);
    // The dialog may be closed when this returns, so only local values are used afterwards.
    Item(item, twice, where, EventModifiers(modifiers));
    // A click in the field leaves the event to the field itself.
    return item == kInstNameField ? OSStatus(eventNotHandledErr) : noErr;
  }
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat)) {
    UInt32 code = 0;
    GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
    // Arrow keys belong to the current list and are consumed even when HandleListKey reports
    // false. In the field they go on to the common handler and move the caret as usual.
    if (g_focus != kField && (code == kUpArrowKey || code == kDownArrowKey)) {
      if (HandleListKey(instDlg, CurrentList(), int(code), kListFont)) {
        if (g_focus == kGroups)
          GroupChosen();
        else
          CopyInstrumentName();
      }
      return noErr;
    }
    char character = 0;
    GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, sizeof character, nullptr, &character);
    // Tab goes round from groups to instruments to the name field and back to groups.
    if (character == 9) {
      SetFocus(g_focus == kGroups ? kInstruments : g_focus == kInstruments ? kField : kGroups);
      return noErr;
    }
    return CommonDialogEvent(instDlg, event, InstDlgOK, Cancel);
  }
  return eventNotHandledErr;
}

void OpenInstDlg() {
  // Addresses are passed, not handles, because the lists are made only in Initialise. The null
  // marks the end.
  ListHandle* lists[] = {&groupList, &instList, nullptr};
  OpenModelessDialog(&instDlg, kInstDialog, InstDlgProc, DialogEvents::List, lists);
}
