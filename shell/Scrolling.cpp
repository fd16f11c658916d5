// Scrolling, key codes, sub-menus and the tests of which windows are the program's.
#include "shell/Scrolling.h"

#include <algorithm>

#include "document/Neighbours.h"
#include "document/ScoreWindowHooks.h"
#include "host/quickdraw/QuickDraw.h"
#include "pages/PageData.h"
#include "shell/PageStoreCalls.h"
#include "platform/DialogHelpers.h"
#include "platform/Keyboard.h"
#include "platform/Time.h"
#include "platform/WindowLayer.h"
#include "records/ScoreDocument.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "shell/Shell.h"

WindowRef loaderWin = nullptr, loadingscreen = nullptr;

namespace {

// References below 10 are pseudo identities, never one of the program's windows or dialogs.
bool Real(const void* p) { return reinterpret_cast<uintptr_t>(p) >= 10; }

// One scrolling bar: where its offset lives, how far it may go, the page margin and direction.
struct ScrollRow {
  WindowRef window = nullptr;
  // Points at the window's own global offset, so writing through it is what moves the view.
  int32_t* offset = nullptr;
  int32_t largest = 0;
  // Height left out of a vertical page step; horizontal steps do not read it.
  int32_t margin = 0;
  bool horizontal = false;
};

// Slot 1 of a window's control data is the horizontal bar and slot 0 the vertical one. When it
// returns false, the row has not been written.
bool FindRow(WindowRef window, ControlRef control, ScrollRow* row) {
  if (Real(outputWin) && window == outputWin) {
    // The strip covers the top of the score window, so its height counts in the margin and
    // lengthens the vertical range. A strip of 100 gives a margin of 127, and an outputVMax of 800
    // then allows offsets up to 927.
    int32_t m = CScoreRenderer::GetScanWinHeight() + 27;
    if (control == outputWinData[1]) *row = {window, &outputHScroll, outputHMax, m, true};
    else if (control == outputWinData[0]) *row = {window, &outputVScroll, outputVMax + m, m, false};
    else return false;
    return true;
  }
  if (Real(scannedWin) && window == scannedWin) {
    if (control == scannedWinData[1]) *row = {window, &scannedHScroll, scannedHMax, 26, true};
    else if (control == scannedWinData[0]) *row = {window, &scannedVScroll, scannedVMax + 26, 26, false};
    else return false;
    return true;
  }
  if (viewpagesPane && window == viewpagesPane) {
    if (control == viewpages1WinData) *row = {window, &viewpages1VScroll, viewpages1VMax, 0, false};
    else if (control == viewpages2WinData) *row = {window, &viewpages2VScroll, viewpages2VMax, 0, false};
    else return false;
    return true;
  }
  return false;
}

void RedrawScrolled(const ScrollRow& row, int32_t d) {
  if (row.window == outputWin) {
    Window_ForceWholeRedraw(outputWin);
    // The strip has to follow a sideways scroll of the score; a vertical one leaves it alone.
    if (row.horizontal && outimageWin) Window_ForceWholeRedraw(outimageWin);
  } else if (row.window == scannedWin) {
    Rect r;
    GetWindowPortBounds(scannedWin, &r);
    // The bars are cut out of the scrolled rectangle so that their pixels do not move with the
    // page.
    r.right = short(r.right - kScrollBarWidth);
    r.bottom = short(r.bottom - kScrollBarWidth);
    GrafPtr old;
    GetPort(&old);
    SetPort(GetWindowPort(scannedWin));
    RgnHandle uncovered = NewRgn();
    // The picture moves against the offset: for a vertical d of 16 the pixels go up by 16 and the
    // region receives the strip bared at the bottom. That region is then invalidated so
    // UpdateWindow paints it, and it must be disposed of here.
    ScrollRect(&r, short(row.horizontal ? -d : 0), short(row.horizontal ? 0 : -d), uncovered);
    InvalWindowRgn(scannedWin, uncovered);
    DisposeRgn(uncovered);
    SetPort(old);
    UpdateWindow(scannedWin);
    Draw1Control(scannedWinData[0]);
    Draw1Control(scannedWinData[1]);
    Window_ForceWholeRedraw(scannedWin);
  } else {
    if (viewpages1WinData) Draw1Control(viewpages1WinData);
    if (viewpages2WinData) Draw1Control(viewpages2WinData);
    Window_ForceWholeRedraw(viewpagesPane);
  }
}

// Shows the next (forward) or previous score page: from its top going forward, from its bottom
// going back.
void TurnScorePage(bool forward) {
  // There is no range check here; HandleScroll tests CurrentPage against 1 and NumPages before
  // calling.
  CurrentPage += forward ? 1 : -1;
  redobarlinex = true;
  Wimp_CloseWindow(scannedWin);
  fillPageNum();
  setPTimeSig();
  ReCalculateOutimageHeight(true);
  ForgetDisplayHeight();
  // The old index belongs to a stave of the page just left.
  currStave = -1;
  Viewpages_ShowMessagesForPage(CurrentPage);
  ControlRef vertical = outputWinData[0];
  ScrollRow row;
  // Looked up only after the page has changed and the height is recalculated, so that largest
  // belongs to the new page.
  FindRow(outputWin, vertical, &row);
  // The bar is set first because the thumb part takes its target from the control's value. A thumb
  // move never turns a page, so the nested HandleScroll call cannot come back here.
  SetControl32BitValue(vertical, forward ? 0 : row.largest);
  HandleScroll(outputWin, vertical, kPartThumb);
}

}  // namespace

// Works out a wanted step, limits it to the range, then moves the offset and redraws. It returns
// true for any known bar, even if nothing moved or the part is not one it handles.
bool HandleScroll(WindowRef window, ControlRef control, int part) {
  if (!window || !control || part == 0) return false;
  ScrollRow row;
  if (!FindRow(window, control, &row)) return false;

  const int32_t value = int16_t(GetControlValue(control));
  Rect client{};
  GetClientRect(window, &client);
  int32_t step;
  switch (part) {
    case kPartArrowUp: step = -16; break;
    case kPartArrowDown: step = 16; break;
    case kPartPageUp:
      // A page step is the visible length without the margin, and the limit of -1 keeps its
      // direction in a very small window. With a client height of 600 and a margin of 127 it is
      // -473; at a height of 100 it is -1.
      step = row.horizontal ? std::min(-1, 16 - client.right) : std::min(-1, row.margin - client.bottom);
      break;
    case kPartPageDown:
      step = row.horizontal ? std::max(1, client.right - 16) : std::max(1, client.bottom - row.margin);
      break;
    // The bar already shows the new position, so the step is the distance from the stored offset
    // to it.
    case kPartThumb: step = value - *row.offset; break;
    default: return true;
  }

  // Starts the repeat on the first press only. ScrollButton stays set while the part is held, so
  // the calls made by ScrollingHandler do not claim the events again.
  if (part != kPartThumb && !ScrollButton) {
    HiliteControl(control, ControlPartCode(part));
    ScrollButton = 1;
    ScrollWin = window;
    ScrollControl = control;
    ScrollPart = int16_t(part);
    ScrollTime = Time_Monotonic();
    FirstScroll = 1;
    Event_Claim(0, event_ANY, event_ANYI, ScrollingHandler);
  }

  // Limits the step so that the offset stays between 0 and largest: at 795 of 800 a step of 16
  // becomes 5. The lower limit is applied last, so a negative largest gives offset 0.
  const int32_t d = std::max(-*row.offset, std::min(step, row.largest - *row.offset));
  if (d != 0) {
    *row.offset += d;
    // After a thumb move the bar is already in place; the other parts have to move it.
    if (part != kPartThumb) SetControl32BitValue(control, *row.offset);
    RedrawScrolled(row, d);
  } else if (window == outputWin) {
    // A page part that can move no further turns the page, while an arrow just stops at the end.
    if (part == kPartPageUp && CurrentPage > 1) TurnScorePage(false);
    else if (part == kPartPageDown && CurrentPage < NumPages) TurnScorePage(true);
  }
  if (window == outputWin) RepositionTQWVTooltips();
  return true;
}

// Repeats the stored part while the button is down and the events are for the same window. If
// either fails, it releases the claim and clears the highlight; waiting for the next repeat keeps
// the claim.
bool ScrollingHandler(int32_t* pollblock, void*) {
  const bool down = StillDown();
  if (!down) ScrollButton = 0;
  const int32_t recordWindow = pollblock ? pollblock[1] : 0;
  if (ScrollWin && recordWindow == int32_t(reinterpret_cast<intptr_t>(ScrollWin)) && down && ScrollButton &&
      ScrollControl && ScrollPart) {
    // The unsigned difference stays right when the clock wraps. A part held for one second steps
    // at once, again after 32 centiseconds, then every 4 at the fastest.
    const uint32_t now = Time_Monotonic();
    if (FirstScroll) {
      if (now - ScrollTime < kFirstRepeatDelay) return false;
      FirstScroll = 0;
    } else if (now - ScrollTime < kRepeatInterval) {
      return false;
    }
    ScrollTime = now;
    HandleScroll(ScrollWin, ScrollControl, ScrollPart);
    return true;
  }
  Event_Release(0, event_ANY, event_ANYI, ScrollingHandler);
  if (ScrollControl) HiliteControl(ScrollControl, 0);
  ScrollButton = 0;
  return false;
}

namespace {

// key is the virtual key code and code is the program's number for it, before modifiers are added.
struct KeyEntry {
  int key;
  int code;
};
// Editing, digit and function keys by virtual key code.
constexpr KeyEntry kKeyTable[] = {
    {18, 49},   {19, 50},   {20, 51},   {21, 52},   {23, 53},   {22, 54},   {26, 55},   {28, 56},
    {25, 57},   {29, 48},   {24, 141},  {36, 13},   {76, 13},   {48, 394},  {49, 32},   {51, 8},
    {53, 27},   {117, 127}, {115, 30},  {119, 395}, {116, 415}, {121, 414}, {123, 396}, {124, 397},
    {125, 398}, {126, 399}, {122, 385}, {120, 386}, {99, 387},  {118, 388}, {96, 389},  {97, 390},
    {98, 391},  {100, 392}, {101, 393}, {109, 458}, {103, 459}, {111, 460}, {114, 461},
};

constexpr int kKeyCommand = 55, kKeyShift = 56, kKeyControl = 59;

}  // namespace

int TranslateKeycode(int code) {
  const int virtualKey = (code >> 8) & 0xFF;
  int k = code & 0xFF;
  // A key in the table ignores the character byte, so key 18 gives 49 even when Shift turned its
  // character into another. Keys not listed keep their character.
  for (const KeyEntry& e : kKeyTable)
    if (e.key == virtualKey) {
      k = e.code;
      break;
    }
  const bool command = Kbd_KeyDown(kKeyCommand);
  const bool shift = Kbd_KeyDown(kKeyShift);
  const bool control = Kbd_KeyDown(kKeyControl);
  // The range is tested once, so both additions can apply: 49 becomes 129 with Command, 181 with
  // Shift and 261 with both.
  if (k >= 48 && k <= 57) {
    if (command) k += 80;
    if (shift) k += 132;
  }
  // Letters are made upper case first, so the next line needs only one range. With Control, A to Z
  // become 1 to 26, which makes Control+M 13, the same as Return.
  if (k >= 97 && k <= 122) k -= 32;
  if (k >= 65 && k <= 90 && control) k -= 64;
  // Space, forward Delete, Return and the = key: Command gives a code of its own, Shift adds on.
  struct Fold {
    int key, withCommand, shiftAdds;
  };
  // Command replaces the code and Shift then adds to the result: Return gives 29 with Command, 45
  // with Shift and 61 with both.
  for (Fold f : {Fold{32, 48, 32}, Fold{127, 143, 32}, Fold{13, 29, 32}, Fold{141, 140, 3}}) {
    if (k != f.key) continue;
    if (command) k = f.withCommand;
    if (shift) k += f.shiftAdds;
    break;
  }
  // Code 385 becomes 401 with Shift, 417 with Control and 433 with both. Some results meet other
  // keys: Shift with key 126 gives 399 + 16 = 415, the code key 116 has alone.
  if (k >= 385 && k <= 461) {
    if (shift) k += 16;
    if (control) k += 32;
  }
  // Code 30 lies outside the range above, so Control is handled for it here; Shift leaves it
  // unchanged.
  if (k == 30 && control) k = 62;
  return k;
}

namespace {

// Pairs a menu's id, used both to load it and to take it out of the bar, with the global that
// holds its handle.
struct SubMenu {
  int16_t id;
  MenuRef* global;
};
// Bar 167's sub-menus in the order they are inserted; the zoom and cross-staff menus come last.
const SubMenu kScoreSubMenus[] = {
    {210, &createKeysigMenu},  {211, &createKeysigMajMenu},      {212, &createKeysigMinMenu},
    {213, &createBarrestMenu}, {218, &createBarlineMenu},        {228, &createTextMenu},
    {227, &createLineMenu},    {231, &outputPlayEspressivoMenu}, {232, &outputPlaySwingMenu},
    {243, &fileSendToMenu},
};

void InsertSubMenu(int16_t id, MenuRef* global) {
  *global = GetMenu(id);
  // If the menu cannot be loaded, the global stays null and nothing is inserted.
  if (*global) InsertMenu(*global, hierMenu);
}

void RemoveSubMenu(int16_t id, MenuRef* global) {
  // The menu leaves the menu list before its memory is released, and the null left behind stops a
  // second call from disposing of it again.
  DeleteMenu(id);
  if (*global) DisposeMenu(*global);
  *global = nullptr;
}

}  // namespace

// The two bars use different zoom menus, 247 and 248, but keep the handle in the same global, so
// one bar's menus should be deleted before the other's are loaded.
void GetSubMenus(int menuBar) {
  if (menuBar == 167) {
    for (const SubMenu& s : kScoreSubMenus) InsertSubMenu(s.id, s.global);
    InsertSubMenu(247, &zoomMenu);
    InsertSubMenu(203, &crossstaffMenu);
  } else if (menuBar == 168) {
    InsertSubMenu(248, &zoomMenu);
  }
}

void DeleteSubMenus(int menuBar) {
  if (menuBar != 167 && menuBar != 168) return;
  if (menuBar == 167)
    for (const SubMenu& s : kScoreSubMenus) RemoveSubMenu(s.id, s.global);
  // Either bar may own the zoom menu, so it is released through the shared global and not by id.
  if (zoomMenu) DisposeMenu(zoomMenu);
  zoomMenu = nullptr;
  if (menuBar == 167) RemoveSubMenu(203, &crossstaffMenu);
}

// A failure in any of the three process calls counts as not being in front.
bool isFrontProcess2() {
  ProcessSerialNumber front, current;
  if (GetFrontProcess(&front) != noErr || GetCurrentProcess(&current) != noErr) return false;
  Boolean same = false;
  if (SameProcess(&front, &current, &same) != noErr) return false;
  return same;
}

namespace {

// Holds the addresses of the dialog globals, not their values, so each search sees which dialogs
// are open at that moment.
DialogRef* const kModelessDialogs[] = {
    &prefsDlg,   &listDlg,      &scanDlg,     &zoomDlg,         &keysigDlg,       &tupletDlg,
    &mrestDlg,   &texteditDlg,  &timesigDlg,  &clefDlg,         &texttypesDlg,    &reverbDlg,
    &instDlg,    &transposeDlg, &instsetupDlg, &chorddiagramDlg, &fingeringDlg,   &addbarsDlg,
    &symbolDlg,  &rescoreDlg,   &hnpstyleDlg, &findandreplaceDlg,
};
// The dialogs beside the modeless ones; the style-editing dialog is handled apart.
DialogRef* const kOtherDialogs[] = {
    &saveDlg,    &openDlg,    &aboutDlg,   &dpiDlg,        &scannameDlg,       &progressDlg,
    &readingDlg, &warningDlg, &macos9Dlg,  &pdfpasswordDlg, &pdfpagerangeDlg,
};

template <size_t N>
bool InList(DialogRef* const (&list)[N], DialogRef dialog) {
  // Closed dialogs are null here and cannot match, because the caller has already refused
  // references below 10.
  for (DialogRef* d : list)
    if (*d == dialog) return true;
  return false;
}

}  // namespace

bool oneOfMyDialogs(DialogRef dialog) {
  if (!Real(dialog)) return false;
  return InList(kModelessDialogs, dialog) || InList(kOtherDialogs, dialog) || dialog == hnpstyleeditDlg;
}

bool oneOfMyWindows(WindowRef window) {
  if (!Real(window)) return false;
  // A window that belongs to a dialog is judged by that dialog alone and never reaches the list
  // below. The style-editing dialog passes oneOfMyDialogs but is refused here.
  if (DialogRef dialog = GetDialogFromWindow(window))
    return dialog != hnpstyleeditDlg && oneOfMyDialogs(dialog);
  for (WindowRef w : {scannedWin, outputWin, loaderWin, loadingscreen, mainWin, outputBar, scannedBar, outimageWin,
                      viewpagesPane, paletteWin, detailWin, rhythmerrorWin})
    if (w == window) return true;
  return false;
}

bool oneOfMyModelessDialogs(WindowRef window) {
  if (!Real(window)) return false;
  // Closed dialogs are skipped before GetDialogWindow is asked for their window.
  for (DialogRef* d : kModelessDialogs)
    if (Real(*d) && GetDialogWindow(*d) == window) return true;
  return false;
}

void RemoveAmpersands(char16_t* text) {
  if (!text) return;
  // The write position never passes the read position, so the text can be shortened in its own
  // buffer. Doubled signs go too: "A&&B" becomes "AB".
  char16_t* out = text;
  for (const char16_t* in = text; *in; in++)
    if (*in != u'&') *out++ = *in;
  *out = 0;
}
