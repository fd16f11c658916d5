/*
 * Lets the user choose the staves and voices of the open score, and their order, for a new layout,
 * then runs it. BuildRescoreRows fills g_RescoreStaves from the score; the dialog and the script
 * step both edit those rows and hand them to extractParts through RunRescore. Clicks, keys and
 * drawing share the rows, g_RescoreRowCount and g_curSel. The list's cells hold just the names,
 * while DrawRescoreItem reads the rows themselves, so a changed voice choice shows after
 * RedrawList, and a changed g_curSel also needs updateRescoreGrey.
 */
#include "dialogs/RescoreDlg.h"

#include <algorithm>
#include <cstring>

#include "Code/FileExporting/MIDIFile.h"
#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "dialogs/DialogFrame.h"
#include "dialogs/InstSetupDlg.h"
#include "dialogs/ListCellDrawing.h"
#include "host/core/CoreFoundation.h"
#include "host/menus/Menus.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/script/ScriptAnswers.h"
#include "host/windows/Windows.h"
#include "platform/DialogHelpers.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "relayout/Driver.h"
#include "render/RhythmChecker.h"

// The rows in their present order, which moves change; staveNumber keeps the stave a row stands
// for.
RescoreStaves g_RescoreStaves[kScoreChannels];
int g_RescoreRowCount = 0;
// The current row, or -1 for none. It is kept beside the list's own selection, and SelectCurrent
// brings the list into line.
int g_curSel = -1;
// The left edge of the first voice column, measured from the list's left side, and the width of
// one column: voice 3 starts at 148 + 2 * 16 = 180.
int g_RescoreVoiceX = 148, g_RescoreVoiceWidth = 16;
// The first is the item number of the chosen layout button, the second a page size index from 0.
// An accepted OK writes both, so the next opening starts from them.
int defaultPLSelection = 10, defaultPSSelection = 0;
ControlRef pagesizebox = nullptr;

namespace {

constexpr UInt32 kUpArrowKey = 126, kDownArrowKey = 125;
// The platform layer's small dialog font.
constexpr int kSmallFont = 3;
// The colours of the row texts (black) and of the dotted frame round the current row.
constexpr int kFrameColour = 8, kTextColour = 7;

bool HasBadTiming(int channel) {
  // The count is held to the array's size, so a larger count cannot lead past the end of the list.
  const int listed = std::clamp(int(g_NBadBars), 0, kMaxBadBars);
  for (int i = 0; i < listed; ++i)
    if (g_BadBarList[i].channel == channel) return true;
  return false;
}

void SetLabel(RescoreStaves& row, const std::u16string& text) {
  // The zero fill and the limit of one unit less than the array keep the label terminated; longer
  // text is cut.
  std::fill(std::begin(row.label), std::end(row.label), u'\0');
  const size_t units = std::min(text.size(), std::size(row.label) - 1);
  std::copy_n(text.begin(), units, row.label);
}

// The stave channel count of the score shown (the titles channel included).
int ChannelCount() { return std::clamp(OpenPageChannelCount(), 1, kScoreChannels); }

}  // namespace

uint8_t RescoreVoicesAvailable(int channel) {
  const int used = voicesUsedInStave(channel);
  // Voices below the highest one used are offered as well: a stave using just voice 3 (0x04) gets
  // 0x07. Voice 1 is offered even when nothing is used, while voice 2 alone needs to be in use.
  if (used & 0x8) return 0x0F;
  if (used & 0x4) return 0x07;
  return uint8_t(0x01 | (used & 0x02));
}

// Starts over from the score, so an order or a voice choice made earlier is lost.
int BuildRescoreRows() {
  const int n = ChannelCount();
  // Channel 0 holds the titles and gets no row; channel c goes to row c - 1.
  g_RescoreRowCount = n - 1;
  for (int c = 1; c < n; ++c) {
    RescoreStaves& row = g_RescoreStaves[c - 1];
    row = RescoreStaves{};
    row.staveNumber = c;
    row.flag = HasBadTiming(c) ? 1 : 0;
    // A stave with bad timing offers no voice and so starts left out; the others start with what
    // they offer chosen.
    row.voicesPresent = row.flag ? 0 : RescoreVoicesAvailable(c);
    row.voiceMask = row.voicesPresent;
    const char16_t* name = StaveInstrument[c];
    // The search stops at kStaveNameUnits, so a name that fills its array without a terminator is
    // read correctly.
    std::u16string text(name, std::find(name, name + kStaveNameUnits, u'\0'));
    if (text.empty()) {
      const std::string number = std::to_string(c);
      text = Msgs_Format(kStrRescoreStave) + u" " + std::u16string(number.begin(), number.end());
    }
    SetLabel(row, text);
  }
  // Rows of the same instrument name (in any case) are told apart by a letter: with k earlier
  // rows of its name a row gets the letter 'a' + k; the first gets 'a' only when a later row
  // shares its name.
  for (int c = 1; c < n; ++c) {
    const char16_t* name = StaveInstrument[c];
    // Staves without a name already have their number in the label.
    if (!name[0]) continue;
    int earlier = 0;
    bool later = false;
    for (int o = 1; o < n; ++o) {
      if (o == c || _Uni_stricmp(StaveInstrument[o], name) != 0) continue;
      // Three staves named Violin count 0, 1 and 2 earlier ones and get a, b and c. A name that
      // occurs once is left as it is.
      if (o < c) ++earlier;
      else later = true;
    }
    if (earlier == 0 && !later) continue;
    const char16_t letter[2] = {char16_t(u'a' + earlier), 0};
    std::u16string suffix = Msgs_Format(kStrRescoreSuffix, letter);
    suffix.resize(std::min<size_t>(suffix.size(), kRescoreSuffixUnits));
    RescoreStaves& row = g_RescoreStaves[c - 1];
    SetLabel(row, std::u16string(row.label) + suffix);
  }
  return g_RescoreRowCount;
}

bool RunRescore(int pageIndex, bool portrait) {
  const int index = std::clamp(pageIndex, 0, kPageSizeCount - 1);
  // Cleared first, so the test after the run can't see the flags of an earlier one.
  g_LastRescore = RescoreOutcome{};
  const bool ran =
      extractParts(g_RescoreStaves, uint32_t(std::max(g_RescoreRowCount, 0)), &g_PageSizes[index], portrait);
  // The new score, or the old one put back after every attempt failed, is shown from its first
  // page (the deletion closed the window).
  if (g_LastRescore.written || g_LastRescore.restored) displayResults();
  return ran;
}

// Takes words such as "2:1 1:12 landscape page 3": stave 2 with voice 1, then stave 1 with voices
// 1 and 2, in landscape on page size 3. Without these words the page size is 0 and the layout
// portrait. A false return comes with a text in `error`, and nothing has been laid out.
bool RescoreScriptStep(const std::vector<std::string>& words, std::string* error) {
  const int rows = BuildRescoreRows();
  std::vector<RescoreStaves> chosen;
  // Indexed by stave number, which starts at 1, hence the extra element.
  std::vector<bool> taken(size_t(rows) + 1, false);
  int page = 0;
  bool portrait = true;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "landscape") {
      portrait = false;
      continue;
    }
    if (word == "page") {
      char* end = nullptr;
      const long p = i + 1 < words.size() ? std::strtol(words[i + 1].c_str(), &end, 10) : -1;
      if (i + 1 >= words.size() || !end || *end || p < 0 || p >= kPageSizeCount) {
        *error = "page needs a page size from 0 to " + std::to_string(kPageSizeCount - 1);
        return false;
      }
      page = int(p);
      // Steps over the number, which would otherwise be taken for a stave.
      ++i;
      continue;
    }
    const size_t colon = word.find(':');
    char* end = nullptr;
    const long stave = colon == std::string::npos ? -1 : std::strtol(word.substr(0, colon).c_str(), &end, 10);
    if (colon == 0 || stave < 0 || *end) {
      *error = "'" + word + "' is not a stave and its voices (1:12)";
      return false;
    }
    if (stave < 1 || stave > rows) {
      *error = "the score has no stave " + std::to_string(stave) + " (it has " + std::to_string(rows) + ")";
      return false;
    }
    if (taken[size_t(stave)]) {
      *error = "stave " + std::to_string(stave) + " is chosen twice";
      return false;
    }
    // A copy: the shared rows are rearranged only after the last word has passed its checks.
    RescoreStaves row = g_RescoreStaves[stave - 1];
    const std::string voices = word.substr(colon + 1);
    uint8_t mask = 0;
    for (char v : voices) {
      // The digit gives the bit: '3' is bit 2, so "13" makes 0x01 | 0x04 = 0x05. A bit already set
      // means a repeated digit and is refused.
      const int bit = v - '1';
      if (bit < 0 || bit >= kRescoreVoices || (mask & (1 << bit))) {
        *error = "'" + word + "': voices are 1 to 4, each once";
        return false;
      }
      mask = uint8_t(mask | (1 << bit));
    }
    if (row.flag) {
      *error = "stave " + std::to_string(stave) + " has bars of bad timing";
      return false;
    }
    // As in the dialog, only the voices the stave offers can be chosen: a voice it does not use
    // holds nothing to keep.
    mask = uint8_t(mask & row.voicesPresent);
    if (mask == 0) {
      *error = "'" + word + "' chooses no voice stave " + std::to_string(stave) + " offers";
      return false;
    }
    row.voiceMask = mask;
    taken[size_t(stave)] = true;
    chosen.push_back(row);
  }
  if (chosen.empty()) {
    *error = "needs at least one stave and its voices (1:12)";
    return false;
  }
  // The chosen rows first in the order given, then every other stave left out.
  int at = 0;
  std::vector<RescoreStaves> rest;
  // With four staves and "3:1 1:1" the rows end up as 3, 1, 2, 4; the last two have no voices,
  // which leaves them out.
  for (int r = 0; r < rows; ++r)
    if (!taken[size_t(r + 1)]) {
      rest.push_back(g_RescoreStaves[r]);
      rest.back().voiceMask = 0;
    }
  for (const RescoreStaves& row : chosen) g_RescoreStaves[at++] = row;
  for (const RescoreStaves& row : rest) g_RescoreStaves[at++] = row;
  RunRescore(page, portrait);
  return true;
}

void RegisterRescoreScripting() { host::script::RegisterStepAction("rescore", RescoreScriptStep); }

// ---- the dialog ---------------------------------------------------------------------------------

namespace {

ControlRef g_root = nullptr;

// The row count with a negative value taken as 0, for use as a loop bound.
int RowCount() { return std::max(g_RescoreRowCount, 0); }

// The row's name as the list holds it: 8-bit text (Mac Roman, '?' for what it lacks).
std::string NameBytes(const RescoreStaves& row) {
  const std::u16string name(row.label);
  CFStringRef text = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(name.data()),
                                                  CFIndex(name.size()));
  // Mac Roman needs one byte for each character, so up to 255 characters fit; the string is cut to
  // the used length below.
  std::string bytes(255, '\0');
  CFIndex used = 0;
  CFStringGetBytes(text, CFRangeMake(0, CFStringGetLength(text)), kCFStringEncodingMacRoman, '?', false,
                   reinterpret_cast<uint8_t*>(bytes.data()), CFIndex(bytes.size()), &used);
  CFRelease(text);
  bytes.resize(size_t(used));
  return bytes;
}

void SetRowCell(ListHandle list, int row) {
  const std::string name = NameBytes(g_RescoreStaves[row]);
  LSetCell(name.data(), int16_t(name.size()), Cell{int16_t(row), 0}, list);
}

// Makes the list selection follow the current row.
void SelectCurrent(ListHandle list) {
  ListBounds data{};
  GetListDataBounds(list, &data);
  // Sets each row, selected or not, so with g_curSel at -1 the list ends up with no selection.
  for (int row = 0; row < data.bottom; ++row) LSetSelect(row == g_curSel, Cell{int16_t(row), 0}, list);
}

void RedrawList(DialogRef dialog, ListHandle list) {
  if (!dialog || !list) return;
  listcells::DrawListItem(dialog, list);
}

ListHandle MakeList(DialogRef dialog) {
  Rect view{};
  GetDialogItemRect(dialog, kRescoreList, &view);
  // Top, left, bottom and right: no rows yet and one column. MakeRescoreDlg adds the rows.
  ListBounds data{0, 0, 0, 1};
  ListDefSpec spec;
  spec.defType = kListDefUserProcType;
  spec.u.userProc = NewListDefUPP(rescoreListProc);
  ListHandle list = nullptr;
  if (CreateCustomList(&view, &data, Point{}, &spec, GetDialogWindow(dialog), true, false, false, true, &list) != noErr)
    return nullptr;
  SetListSelectionFlags(list, lOnlyOne);
  Point size{};
  size.v = int16_t(kRescoreRowHeight);
  // One cell spans the full list width, since the name and the voice columns are drawn inside it.
  size.h = int16_t(view.right - view.left);
  LCellSize(size, list);
  return list;
}

void FillPageSizes() {
  MenuRef menu = GetMenuHandle(kRescorePageSizeMenu);
  if (!menu) {
    menu = NewMenu(kRescorePageSizeMenu, reinterpret_cast<const unsigned char*>("\0"));
    InsertMenu(menu, kInsertHierarchicalMenu);
  }
  // The menu can remain from an earlier opening; emptying it keeps the page sizes from being
  // listed twice.
  DeleteMenuItems(menu, 1, CountMenuItems(menu));
  for (int i = 0; i < kPageSizeCount; ++i) {
    const std::u16string name = Msgs_Format(kStrRescorePageSizes + i);
    CFStringRef text =
        CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(name.data()), CFIndex(name.size()));
    AppendMenuItemTextWithCFString(menu, text, 0, 0, nullptr);
    CFRelease(text);
  }
  // Setting the maximum makes the pop-up take the menu's entries again.
  SetControl32BitMaximum(pagesizebox, kPageSizeCount);
  // Pop-up values count from 1 and page sizes from 0, so index 2 is value 3. RescoreDlgOK takes
  // the 1 off again.
  SetControl32BitValue(pagesizebox, std::clamp(defaultPSSelection, 0, kPageSizeCount - 1) + 1);
}

void CheckLayout(DialogItemIndex item) {
  CheckButton(rescoreDlg, kRescorePortrait, item == kRescorePortrait);
  CheckButton(rescoreDlg, kRescoreLandscape, item == kRescoreLandscape);
}

void Initialise() {
  g_root = SetEditTextControls(rescoreDlg, SInt16(kRescoreDialog));
  CentreDialog(rescoreDlg);
  rescoreList = MakeList(rescoreDlg);
  MakeRescoreDlg(rescoreDlg, rescoreList, false, true);
  // A list has the keyboard focus when no control has it.
  ClearKeyboardFocus(GetDialogWindow(rescoreDlg));
  updateRescoreGrey(rescoreDlg, rescoreList);
  // Any stored value other than the landscape item selects portrait.
  CheckLayout(defaultPLSelection == kRescoreLandscape ? kRescoreLandscape : kRescorePortrait);
  pagesizebox = GetDlgItem(rescoreDlg, kRescorePageSize);
  FillPageSizes();
  MakeStaticTextControls(rescoreDlg);
  for (DialogItemIndex item : {kRescorePortrait, kRescoreLandscape}) SetControlFont(rescoreDlg, item, kSmallFont, 0);
  ShowWindow(GetDialogWindow(rescoreDlg));
}

void Close() {
  // The control goes with the dialog, so the pointer is dropped first.
  pagesizebox = nullptr;
  listcells::DisposeDialogOf(&rescoreDlg, &g_root, &rescoreList);
}

// Both defaults are passed by reference, which is how an accepted choice is remembered.
void OK() { RescoreDlgOK(defaultPLSelection, defaultPSSelection); }

// The row a move button exchanges the current row r with.
int MoveTarget(DialogItemIndex item, int r) {
  // The result can lie outside the list: up one from row 0 gives -1, which MoveRescoreStave
  // ignores. The four-row moves stop at the ends, so up four from row 2 gives 0.
  const int last = RowCount() - 1;
  switch (item) {
    case kRescoreTop: return 0;
    case kRescoreUpFour: return std::max(r - 4, 0);
    case kRescoreUpOne: return r - 1;
    case kRescoreDownOne: return r + 1;
    case kRescoreDownFour: return std::min(r + 4, last);
    default: return last;
  }
}

void Item(DialogItemIndex item, bool twice, Point where, EventModifiers modifiers) {
  switch (item) {
    case kRescoreOK: OK(); break;
    case kRescoreCancel: RescoreDlgCancel(); break;
    case kRescoreTop:
    case kRescoreUpFour:
    case kRescoreUpOne:
    case kRescoreDownOne:
    case kRescoreDownFour:
    case kRescoreBottom:
      if (g_curSel >= 0 && g_curSel < RowCount())
        MoveRescoreStave(rescoreDlg, rescoreList, g_curSel, MoveTarget(item, g_curSel));
      break;
    case kRescorePortrait:
    case kRescoreLandscape: CheckLayout(item); break;
    case kRescoreList: {
      if (!rescoreList) break;
      // LClick stands first so that it runs in either case: it tracks the mouse and scrolls. A
      // double click reported by either source counts.
      const bool doubleClick = LClick(where, modifiers, rescoreList) || twice;
      Rect box{};
      GetDialogItemRect(rescoreDlg, kRescoreList, &box);
      RescoreListClicked(rescoreDlg, rescoreList, where.h - box.left, where.v - box.top, doubleClick);
      break;
    }
    default: break;
  }
}

OSStatus Key(EventRef event) {
  UInt32 code = 0;
  GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
  if ((code == kUpArrowKey || code == kDownArrowKey) && HandleListKey(rescoreDlg, rescoreList, int(code), kSmallFont)) {
    // Follows the step the list has just made, within the rows. With no current row (-1) both keys
    // lead to row 0.
    g_curSel = std::clamp(g_curSel + (code == kUpArrowKey ? -1 : 1), 0, std::max(RowCount() - 1, 0));
    RedrawList(rescoreDlg, rescoreList);
    updateRescoreGrey(rescoreDlg, rescoreList);
    return noErr;
  }
  const OSStatus handled = CommonDialogEvent(rescoreDlg, event, OK, RescoreDlgCancel);
  // The key may have closed the dialog through OK or Cancel, so it is tested again before use.
  if (rescoreDlg) updateRescoreGrey(rescoreDlg, rescoreList);
  return handled;
}

}  // namespace

int getSelectedRescoreItem() { return g_curSel; }

bool MakeRescoreDlg(DialogRef dialog, ListHandle list, bool clear, bool selectCurrent) {
  const int rows = BuildRescoreRows();
  g_curSel = -1;
  // Without a list the rows are still rebuilt and the current row is cleared.
  if (!list) return true;
  LSetDrawingMode(false, list);
  // A count of 0 makes LDelRow delete the list's rows altogether.
  if (clear) LDelRow(0, 0, list);
  ListBounds data{};
  GetListDataBounds(list, &data);
  // Brings the list to the right length: 3 rows for 5 staves adds 2 at row 3, and 5 rows for 3
  // staves deletes 2 from row 3.
  if (data.bottom < rows) LAddRow(int16_t(rows - data.bottom), int16_t(data.bottom), list);
  if (data.bottom > rows) LDelRow(int16_t(data.bottom - rows), int16_t(rows), list);
  for (int row = 0; row < rows; ++row) SetRowCell(list, row);
  if (selectCurrent && rows >= 1) {
    // currInst is used as a row index when it fits, otherwise row 0 becomes current.
    g_curSel = currInst >= 0 && currInst < rows ? currInst : 0;
    SelectCurrent(list);
    LAutoScroll(list);
  }
  LSetDrawingMode(true, list);
  RedrawList(dialog, list);
  return true;
}

void updateRescoreGrey(DialogRef dialog, ListHandle) {
  if (!dialog) return;
  for (DialogItemIndex item : {kRescoreTop, kRescoreUpFour, kRescoreUpOne})
    EnableControlYesNo(GetDlgItem(dialog, item), g_curSel > 0);
  for (DialogItemIndex item : {kRescoreDownOne, kRescoreDownFour, kRescoreBottom})
    EnableControlYesNo(GetDlgItem(dialog, item), g_curSel >= 0 && g_curSel < RowCount() - 1);
}

void MoveRescoreStave(DialogRef dialog, ListHandle list, int a, int b) {
  const int rows = RowCount();
  if (a < 0 || a >= rows || b < 0 || b >= rows) return;
  // The two rows change places and those between them stay: moving row 3 to the top sends the old
  // row 0 to row 3.
  std::swap(g_RescoreStaves[a], g_RescoreStaves[b]);
  // The moved row stays current, so pressing the button again moves the same stave on.
  g_curSel = b;
  if (list) {
    SetRowCell(list, a);
    SetRowCell(list, b);
    SelectCurrent(list);
    LAutoScroll(list);
  }
  updateRescoreGrey(dialog, list);
  RedrawList(dialog, list);
}

void RescoreListClicked(DialogRef dialog, ListHandle list, int x, int y, bool doubleClick) {
  // The first click of the pair has already made its change; acting on the second would undo or
  // alter it.
  if (doubleClick) return;
  ListBounds visible{0, 0, 0, 0};
  if (list) GetListVisibleCells(list, &visible);
  int row = -1;
  // Counts from the first visible row: with row 2 at the top, a click in the second band gives row
  // 3. A click exactly on a border belongs to no row.
  for (int r = 0; r < RowCount() - visible.top; ++r)
    if (kRescoreRowHeight * r < y && y < kRescoreRowHeight * r + kRescoreRowHeight) row = r + visible.top;
  if (row >= 0) {
    RescoreStaves& stave = g_RescoreStaves[row];
    if (stave.flag & 1) {
      Msgs_Report(0, kMsgRescoreBadTiming);
    } else if (stave.voiceMask == 0) {
      stave.voiceMask = stave.voicesPresent;
    } else if (x < g_RescoreVoiceX - 4) {
      stave.voiceMask = 0;
    } else {
      // x = 185 gives (185 - 148) / 16 = 2, so voice 3. The clamp gives clicks beyond the last
      // column to voice 4.
      const int v = std::clamp((x - g_RescoreVoiceX) / g_RescoreVoiceWidth, 0, kRescoreVoices - 1);
      // Flips the one voice, and the mask with voicesPresent keeps out a voice the stave does not
      // offer. Switching off the last voice leaves the stave out.
      stave.voiceMask = uint8_t((stave.voiceMask ^ (1 << v)) & stave.voicesPresent);
    }
  }
  // A click that hit no row gives -1, which clears the selection and greys the move buttons.
  g_curSel = row;
  if (list) SelectCurrent(list);
  RedrawList(dialog, list);
  updateRescoreGrey(dialog, list);
}

void rescoreListProc(int16_t message, Boolean selected, Rect* cellRect, Cell cell, int16_t, int16_t,
                     ListHandle list) {
  switch (message) {
    // The cell's row number is also the index into g_RescoreStaves, so list and array must stay in
    // the same order.
    case lDrawMsg: DrawRescoreItem(selected, cellRect, cell, cell.v, list); break;
    case lHiliteMsg: rescoreListHighlight(cellRect); break;
    default: break;
  }
}

void DrawRescoreItem(bool, Rect* cellRect, Cell, short row, ListHandle list) {
  // The list can hold more rows than there are staves for a moment; those are not drawn.
  if (row < 0 || row >= RowCount()) return;
  const Rect r = listcells::VisibleCell(cellRect, list);
  listcells::CellDrawing drawing(list, r);
  const RescoreStaves& stave = g_RescoreStaves[row];
  const short savedFont = GetPortTextFont(nullptr), savedSize = GetPortTextSize(nullptr);
  TextFont(kFontIDHelvetica);
  // The text size follows the list's width: a cell 300 wide gets size 15.
  TextSize(short((cellRect->right - cellRect->left) / 20));
  Wimp_SetColour(kTextColour);
  const std::string name = NameBytes(stave);
  MoveTo(short(r.left + 2), short(r.bottom - 4));
  DrawText(name.data(), 0, short(name.size()));
  if (stave.flag & 1) {
    const std::u16string bad = Msgs_Format(kStrRescoreBadTiming);
    // A row borrowed for its label, so that NameBytes can convert the message.
    RescoreStaves label;
    std::copy_n(bad.begin(), std::min(bad.size(), std::size(label.label) - 1), label.label);
    const std::string text = NameBytes(label);
    MoveTo(short(r.left + g_RescoreVoiceX), short(r.bottom - 4));
    DrawText(text.data(), 0, short(text.size()));
  } else {
    for (int i = 0; i < kRescoreVoices; ++i) {
      if (!(stave.voiceMask & (1 << i))) continue;
      const char digit = char('1' + i);
      const short width = TextWidth(&digit, 0, 1);
      // Centres the digit in its column: voice 2 with a digit 8 wide starts at 148 + 8 + 16 - 4 =
      // 168 from the cell's left.
      MoveTo(short(r.left + g_RescoreVoiceX + g_RescoreVoiceWidth / 2 + g_RescoreVoiceWidth * i - width / 2),
             short(r.bottom - 4));
      DrawText(&digit, 0, 1);
    }
  }
  // A stave that takes part is shown inverted. The frame is drawn afterwards, so it is not
  // inverted itself.
  if (stave.voiceMask) InvertRect(&r);
  if (row == g_curSel) {
    Wimp_SetColour(kFrameColour);
    Pattern grey;
    PenPat(GetQDGlobalsGray(&grey));
    FrameRect(&r);
  }
  TextFont(savedFont);
  TextSize(savedSize);
}

void rescoreListHighlight(Rect* cellRect) { listcells::Highlight(cellRect); }

void OpenRescoreDlg() {
  // The array of lists ends with a null pointer.
  ListHandle* lists[] = {&rescoreList, nullptr};
  OpenModelessDialog(&rescoreDlg, kRescoreDialog, RescoreDlgProc, DialogEvents::List, lists);
}

bool RescoreDlgOK(int& layout, int& pageSize) {
  if (!rescoreDlg) return false;
  // What the re-layout would refuse is refused here first, with the same messages, and the
  // dialog stays open to change the choice.
  int chosen = 0;
  for (int r = 0; r < RowCount(); ++r) {
    const RescoreStaves& row = g_RescoreStaves[r];
    if (!row.voiceMask) continue;
    ++chosen;
    // Refuses voices 3 and 4 only where they are both chosen and in use. A stave using voice 3
    // offers 0x07: choosing 0x01 passes, 0x05 does not.
    if (row.voiceMask & voicesUsedInStave(row.staveNumber) & 0x0C) {
      Msgs_Report(0, kMsgRescoreUpperVoices, int(row.staveNumber));
      return false;
    }
  }
  if (chosen > kMaxRescoreRows) {
    Msgs_Report(0, kMsgRescoreTooManyRows);
    return false;
  }
  layout = IsDlgButtonChecked(rescoreDlg, kRescorePortrait) ? kRescorePortrait : kRescoreLandscape;
  // Both choices are read from the controls before Close removes them.
  pageSize = std::clamp(int(GetControl32BitValue(pagesizebox)) - 1, 0, kPageSizeCount - 1);
  Close();
  RunRescore(pageSize, layout == kRescorePortrait);
  return true;
}

void RescoreDlgCancel() { Close(); }

OSStatus RescoreDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (!rescoreDlg) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    switch (kind) {
      case kEventWindowInitialise: Initialise(); return noErr;
      case kEventWindowClose: RescoreDlgCancel(); return noErr;
      case kEventWindowUpdate: {
        const OSStatus status = CommonDialogEvent(rescoreDlg, event, OK, RescoreDlgCancel);
        // The list is drawn after the dialog's own items, so that they do not cover it.
        RedrawList(rescoreDlg, rescoreList);
        return status;
      }
      default: return CommonDialogEvent(rescoreDlg, event, OK, RescoreDlgCancel);
    }
  }
  if (cls == kEventClassMouse && kind == kEventMouseWheelMoved) return listcells::Wheel(rescoreList, event);
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    bool twice = false;
    const DialogItemIndex item = DialogItemHit(rescoreDlg, event, &twice);
    if (item == 0) return eventNotHandledErr;
    if (item == kDialogClickConsumed) return noErr;
    UInt32 modifiers = 0;
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    Item(item, twice, listcells::LocalWhere(rescoreDlg, event), EventModifiers(modifiers));
    return noErr;
  }
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat)) return Key(event);
  return eventNotHandledErr;
}
