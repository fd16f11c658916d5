/*
 * Lays out, draws and runs the buttons of the main, scanned and output bars, and tracks the
 * pointer over the palette's buttons too. The fill functions append OWNTB entries from left to
 * right, taking icon, label and menu command from g_ToolbarCommands. CheckButtonsAt turns pointer
 * moves and presses into button states, and PressButtonAt then sends the button's menu command or
 * has it carried out here. One button at a time is tracked, in TBover, TBwin and OverButton, and a
 * press counts when it falls on that button. Drawing goes to GlobalDC, which a ToolbarPort sets
 * under a mutex for as long as it lives.
 */
#include "shell/OwnToolbars.h"

#include <cmath>
#include <cstring>
#include <string>

#include "document/ManuscriptFile.h"
#include "host/events/CarbonEvents.h"
#include "host/menus/Menus.h"
#include "host/windows/Windows.h"
#include "pages/PageFolders.h"
#include "document/PageReadingHooks.h"
#include "document/PageListViewHooks.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "platform/NTThread.h"
#include "platform/Keyboard.h"
#include "platform/ToolbarPictures.h"
#include "platform/WindowLayer.h"
#include "platform/WindowLinks.h"
#include "records/ScoreDocument.h"
#include "render/PageRenderer.h"
#include "shell/DispatcherHooks.h"
#include "shell/Keypad.h"
#include "shell/ScoreFrame.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"
#include "shell/WindowTable.h"

// The icon is held as a pointer to its variable because the icons are loaded at run time. A menu
// command of 0 sends the press to ExcecuteGeneralButtonCommands; a label or status of 0 means no
// message. The numbers have gaps (no 4 or 33), so a row is found by its command, not by its index.
const ToolbarCommand g_ToolbarCommands[] = {
    {0, &tb_open, 0, 23701, 0},          {1, &tb_scan, 357, 23710, 0},
    {2, &tb_menu, 0, 0, 0},              {3, &tb_list, 358, 20503, 0},
    {5, &tb_prefs, 0, 53006, 0},         {6, &tb_help, 0, -1648999, 0},
    {7, &tb_web, 0, -1648992, 0},        {8, &tb_read, 153, 21701, 0},
    {9, &tb_menu, 0, 0, 0},              {10, &tb_left, 0, 0, 0},
    {11, &tb_right, 0, 0, 0},            {12, &tb_zoom, 154, 0, 0},
    {13, &tb_zoom, 0, 24801, 0},         {14, &tb_zoom50, 0, 24802, 0},
    {15, &tb_zoom100, 0, 24803, 0},      {16, &tb_upsidedown, 0, 21511, 0},
    {17, &tb_onside, 0, 21513, 0},       {18, &tb_scan, 156, 21516, 0},
    {19, &tb_left, 0, 0, 0},             {20, &tb_right, 0, 0, 0},
    {21, &tb_save, 0, 23805, 0},         {22, &tb_saveqnz, 4028, 24301, 0},
    {23, &tb_savebrisko, 4029, 24302, 0}, {24, &tb_print, 0, 23813, 0},
    {25, &tb_zoom, 154, 0, 0},           {26, &tb_zoom, 0, 24701, 0},
    {27, &tb_zoom100, 0, 24703, 0},      {28, &tb_zoom200, 0, 24704, 0},
    {29, &tb_transpose, 754, 24901, 0},  {30, &tb_play, 424, 23601, 0},
    {31, &tb_delpage, 354, 20711, 0},    {32, &tb_delscore, 355, 20716, 0},
    {34, &tb_scan, 1174, 21516, 0},      {35, &tb_perform, 0, 20815, 0},
    {36, &tb_openpdf, 1217, 23702, 0},   {37, &tb_onsidecw, 0, 21512, 1249},
    {38, &tb_findstaves, 1248, 21514, 1250}, {39, &tb_extractparts, 1257, 24902, 0},
    {40, &tb_stop, 425, 23602, 1266},
};
const int g_ToolbarCommandCount = int(sizeof g_ToolbarCommands / sizeof g_ToolbarCommands[0]);

namespace {


// These three change together: -1, null and false mean that no button is tracked.
void ClearTracking() {
  TBover = -1;
  TBwin = nullptr;
  OverButton = false;
}

void StopAutoRepeat() {
  AutoRepeat = 0;
  BeforeAutoRepeat = false;
}

// Message 0 and the text "Unused" both give an empty string. The limit counts UTF-16 units;
// callers filling a button label pass 39, which leaves room for the closing zero.
std::u16string MessageText(int number, int limit) {
  char16_t text[256] = {};
  if (number) Msgs_Lookup(number, text, 256);
  std::u16string s(text);
  if (s == u"Unused") s.clear();
  if (int(s.size()) > limit) s.resize(size_t(limit));
  return s;
}

// The width depends on the current port and font, so the scanned bar's port is used when that
// window exists, with the font DrawTBButton draws labels in. The caller's port is put back
// afterwards.
int TextWidthInSmallFont(const std::u16string& text) {
  GrafPtr old = nullptr;
  GetPort(&old);
  if (RealWindowRef(scannedBar)) SetPort(GetWindowPort(scannedBar));
  UseThemeFont(kThemeSmallSystemFont, 0);
  int width = host::UnicodeTextWidth(reinterpret_cast<const UniChar*>(text.data()), long(text.size()));
  SetPort(old);
  return width;
}

// Adds one entry to the right of the last. Two unlabelled buttons of width 22 become 27 wide; with
// the first at x 100 and a gap of 0, the second starts at 100 + 27 + 0 + 1 = 128. The array must
// have a free slot, as no capacity is checked here.
void Append(OWNTB* array, int* count, int gap, int width, int height, CIconHandle icon, const std::u16string& label,
            bool labelBeside, int groupPosition, int groupSize, bool addLabelWidth) {
  OWNTB& b = array[*count];
  // The arrays are filled again from the start, so whatever state an earlier button left in this
  // slot has to go.
  b = OWNTB{};
  b.gap = gap;
  b.icon = icon;
  size_t n = std::min(label.size(), size_t(39));
  std::memcpy(b.label, label.data(), n * sizeof(char16_t));
  b.label[n] = 0;
  // The label's width goes in before the margin of 5. An entry with width 0 and no label stays at
  // 0, which is what makes it a separator below.
  if (addLabelWidth && !label.empty()) width += TextWidthInSmallFont(b.label);
  if (width > 0) width += 5;
  b.width = width;
  if (*count == 0) {
    b.x = gap;
  } else {
    const OWNTB& p = array[*count - 1];
    // The edges are inclusive, so a button covers width + 1 pixels and the extra 1 keeps
    // neighbours apart. A separator has width 0 and takes one more: after one at x 130, a gap of 2
    // gives 134.
    b.x = p.x + p.width + gap + 1 + (p.state == kTBSeparator ? 1 : 0);
  }
  b.y = 2;
  // With a height of 22 the button runs from y 2 to y 23 inclusive, which is 22 rows.
  b.height = height - 1;
  // -1 means no keypad picture, so DrawTBButton draws the icon and label itself.
  b.image = -1;
  b.labelBeside = labelBeside ? 1 : 0;
  // An entry without group numbers is plain text that HitButton passes over. A single button that
  // can be pressed therefore needs position 1 of 1.
  b.state = width == 0 ? kTBSeparator : ((groupPosition || groupSize) ? kTBNormal : kTBLabel);
  b.kind = kTBOrdinary;
  b.frameStyle = 16;
  b.groupPosition = uint8_t(groupPosition);
  b.groupSize = uint8_t(groupSize);
  ++*count;
}

// The first and last index of a button's group (the button alone when it is not grouped).
void GroupRange(const OWNTB* array, int index, int* first, int* last) {
  // Positions count from 1, so 0 marks a button outside a group. For index 1 at position 2 of 2
  // the first is 1 - 2 + 1 = 0 and the last 1 - 2 + 2 = 1.
  const OWNTB& b = array[index];
  if (b.groupPosition == 0 || b.groupSize == 0) {
    *first = *last = index;
    return;
  }
  *first = index - b.groupPosition + 1;
  *last = index - b.groupPosition + b.groupSize;
}

// Gives the whole group one state, so that both halves of a split button light up and sink
// together. The range is cut to the array. Drawing needs GlobalDC, so callers hold a ToolbarPort
// around this.
void SetGroupState(WindowRef window, OWNTB* array, int count, int index, int16_t state) {
  int first, last;
  GroupRange(array, index, &first, &last);
  for (int i = std::max(0, first); i <= last && i < count; ++i) {
    array[i].state = state;
    if (window) DrawTBButton(array, i);
  }
}

bool IsFrontDocument(WindowRef window) { return RealWindowRef(window) && IsWindowActive(window); }

// Draws a three-part frame over the button at (x, y).
void DrawFrame(const OWNTB& b, int x, int y, bool inset) {
  const bool grouped = b.groupPosition && b.groupSize;
  const bool firstOfGroup = !grouped || b.groupPosition == 1;
  const bool lastOfGroup = !grouped || b.groupPosition == b.groupSize;
  // Inside a group the 2-pixel end pieces give way to 1-pixel joins, so that neighbouring buttons
  // look like one.
  GuiImageList* left = firstOfGroup ? (inset ? Button_Left_In : Button_Left)
                                    : (inset ? Button_MidLeft_In : Button_MidLeft);
  const int leftWidth = firstOfGroup ? 2 : 1;
  const bool midRight = !lastOfGroup || b.width <= 10;
  GuiImageList* right = midRight ? (inset ? Button_MidRight_In : Button_MidRight)
                                 : (inset ? Button_Right_In : Button_Right);
  // The pieces add up to width + 1. For a single button of width 27 the left takes 2 pixels, the
  // middle 24 and the right 2 from x 26, together 28.
  const int rightX = midRight ? b.width : b.width - 1;
  GuiImageList* middle = inset ? Button_Middle_In : Button_Middle;
  const int h = b.height + 1;
  if (left) left->Draw(0, x, y, leftWidth, h);
  if (middle && rightX > leftWidth) middle->Draw(0, x + leftWidth, y, rightX - leftWidth, h);
  if (right) right->Draw(0, x + rightX, y, midRight ? 1 : 2, h);
}

}  // namespace

void LoadToolbarIcons() {
  const struct {
    CIconHandle* icon;
    short id;
  } icons[] = {{&tb_left, 153},        {&tb_right, 154},      {&tb_save, 353},         {&tb_zoom, 147},
               {&tb_saveqnz, 156},     {&tb_savebrisko, 160}, {&tb_delpage, 157},      {&tb_delscore, 158},
               {&tb_read, 356},        {&tb_zoomscr, 148},    {&tb_zoom50, 149},       {&tb_zoom100, 150},
               {&tb_zoom200, 161},     {&tb_upsidedown, 155}, {&tb_onside, 413},       {&tb_onsidecw, 1247},
               {&tb_findstaves, 1248}, {&tb_scan, 357},       {&tb_list, 358},         {&tb_output, 359},
               {&tb_menu, 146},        {&tb_about, 159},      {&tb_play, 424},         {&tb_stop, 425},
               {&tb_pause, 2100},      {&tb_playpause, 3003}, {&tb_open, 752},         {&tb_openpdf, 1217},
               {&tb_print, 753},       {&tb_transpose, 754},  {&tb_extractparts, 1257}, {&tb_perform, 1196},
               {&tb_prefs, 165},       {&tb_help, 166},       {&tb_web, 167}};
  // Each icon is loaded once; one that could not be read is tried again next time.
  for (const auto& i : icons)
    if (!*i.icon) *i.icon = GetCIcon(i.id);
}

// Null and the values 1 to 10 do not count as windows and are kept from the window calls.
bool RealWindowRef(WindowRef window) { return window && reinterpret_cast<uintptr_t>(window) > 10; }

// The mutex is taken before GlobalDC is read or changed and is held until the destructor. For a
// value that is no real window GlobalDC becomes null, and DrawTBButton then draws nothing.
ToolbarPort::ToolbarPort(WindowRef window) {
  WaitForSingleObject(&GlobalDCMutex, INFINITE_WAIT);
  GetPort(&oldPort_);
  oldDC_ = GlobalDC;
  GlobalDC = RealWindowRef(window) ? GetDC(window) : nullptr;
  if (GlobalDC) SetPort(GlobalDC);
}

// The old drawing context and port go back before the mutex is released, so the next holder does
// not find this window's context in GlobalDC.
ToolbarPort::~ToolbarPort() {
  GlobalDC = oldDC_;
  SetPort(oldPort_);
  ReleaseMutex(&GlobalDCMutex);
}

const ToolbarCommand* FindToolbarCommand(int command) {
  for (int i = 0; i < g_ToolbarCommandCount; ++i)
    if (g_ToolbarCommands[i].command == command) return &g_ToolbarCommands[i];
  return nullptr;
}

// The icons are loaded first because the button copies the handle: one copied while still null
// would stay null until the bar is filled again. An unknown command gives a button without icon,
// label or menu command.
void AddToOwnToolBarNew(OWNTB* array, int* count, int gap, int width, int height, int command, bool labelBeside,
                        int groupPosition, int groupSize) {
  LoadToolbarIcons();
  const ToolbarCommand* entry = FindToolbarCommand(command);
  CIconHandle icon = entry && entry->icon ? *entry->icon : nullptr;
  std::u16string label = entry ? MessageText(entry->label, 39) : std::u16string();
  Append(array, count, gap, width, height, icon, label, labelBeside, groupPosition, groupSize, true);
  // These fields are set after Append, which resets the whole slot.
  OWNTB& b = array[*count - 1];
  b.command = command;
  b.menuCommand = entry ? entry->menuCommand : 0;
  b.statusMessage = entry ? entry->status : 0;
}

// Unlike AddToOwnToolBarNew, this does not add the text's width, so the caller includes it. Width
// 0 without text makes a separator.
void AddToOwnToolBar(OWNTB* array, int* count, int gap, int width, int height, CIconHandle icon,
                     const char16_t* text, bool labelBeside, int groupPosition, int groupSize) {
  Append(array, count, gap, width, height, icon, text ? std::u16string(text) : std::u16string(), labelBeside,
         groupPosition, groupSize, false);
}

// The first two entries must stay the two halves of the split button: CheckButtonsAt treats index
// 1 of this bar as the menu half, and the menu pops up below index 0.
void fillMainBar() {
  mainTBn = 0;
  AddToOwnToolBarNew(mainTB, &mainTBn, 4, 26, 22, 1, true, 1, 2);
  AddToOwnToolBarNew(mainTB, &mainTBn, 0, 8, 22, 2, true, 2, 2);
  AddToOwnToolBarNew(mainTB, &mainTBn, 0, 27, 22, 36, true, 1, 1);
  AddToOwnToolBarNew(mainTB, &mainTBn, 0, 22, 22, 0, true, 1, 1);
  AddToOwnToolBar(mainTB, &mainTBn, 2, 0, 22, nullptr, nullptr, true, 0, 0);
  AddToOwnToolBarNew(mainTB, &mainTBn, 2, 22, 22, 5, true, 1, 1);
  AddToOwnToolBarNew(mainTB, &mainTBn, 0, 22, 22, 6, true, 1, 1);
  AddToOwnToolBar(mainTB, &mainTBn, 0, 0, 22, nullptr, nullptr, true, 0, 0);
  AddToOwnToolBarNew(mainTB, &mainTBn, 2, 22, 22, 7, true, 1, 1);
}

void fillScannedBarButtons() {
  scannedTBn = 0;
  OWNTB* a = scannedTB;
  int* n = &scannedTBn;
  // The preview has a single button, so there is no index 1 to be taken for a menu half.
  if (PreviewMode) {
    AddToOwnToolBarNew(a, n, 4, 27, 22, 34, true, 1, 1);
    return;
  }
  auto sep = [&] { AddToOwnToolBar(a, n, 0, 0, 22, nullptr, nullptr, true, 0, 0); };
  // As on the main bar, the split button has to come first, with its menu half at index 1.
  AddToOwnToolBarNew(a, n, 4, 26, 22, 8, true, 1, 2);
  AddToOwnToolBarNew(a, n, 0, 8, 22, 9, true, 2, 2);
  sep();
  AddToOwnToolBarNew(a, n, 2, 22, 22, 10, true, 1, 1);
  AddToOwnToolBarNew(a, n, 0, 22, 22, 11, true, 1, 1);
  sep();
  AddToOwnToolBarNew(a, n, 2, 22, 22, 13, true, 1, 1);
  AddToOwnToolBarNew(a, n, 0, 22, 22, 14, true, 1, 1);
  AddToOwnToolBarNew(a, n, 0, 22, 22, 15, true, 1, 1);
  sep();
  AddToOwnToolBarNew(a, n, 2, 22, 22, 16, true, 1, 1);
  AddToOwnToolBarNew(a, n, 0, 22, 22, 37, true, 1, 1);
  AddToOwnToolBarNew(a, n, 0, 22, 22, 17, true, 1, 1);
  sep();
  AddToOwnToolBarNew(a, n, 2, 27, 22, 38, true, 1, 1);
  sep();
  AddToOwnToolBarNew(a, n, 2, 27, 22, 18, true, 1, 1);
}

void fillOutputBarButtons() {
  outputTBn = 0;
  OWNTB* a = outputTB;
  int* n = &outputTBn;
  auto sep = [&] { AddToOwnToolBar(a, n, 0, 0, 22, nullptr, nullptr, true, 0, 0); };
  const std::u16string page = MessageText(158, 39), of = MessageText(159, 39);
  AddToOwnToolBar(a, n, 6, TextWidthInSmallFont(page) + 2, 22, nullptr, page.c_str(), true, 0, 0);
  // Reserves the width of message 159 but has an empty label, so DrawTBButton skips it. The gaps
  // of 37 and 25 leave free space on either side.
  AddToOwnToolBar(a, n, 37, TextWidthInSmallFont(of) + 2, 22, nullptr, u"", true, 0, 0);
  AddToOwnToolBarNew(a, n, 25, 22, 22, 19, true, 1, 1);
  // Append makes each button an ordinary one, so the kind is changed afterwards on the entry just
  // added.
  a[*n - 1].kind = kTBAutoRepeat;
  AddToOwnToolBarNew(a, n, 0, 22, 22, 20, true, 1, 1);
  a[*n - 1].kind = kTBAutoRepeat;
  sep();
  AddToOwnToolBarNew(a, n, 2, 22, 22, 26, true, 1, 1);
  AddToOwnToolBarNew(a, n, 0, 22, 22, 27, true, 1, 1);
  AddToOwnToolBarNew(a, n, 0, 22, 22, 28, true, 1, 1);
  sep();
  AddToOwnToolBarNew(a, n, 2, 22, 22, 21, true, 1, 1);
  // These two buttons depend on what is installed, so the indices after them vary. Look a button
  // up by its command with FindTBButton instead of keeping an index.
  if (g_QuenzelVersionInstalled > 0) AddToOwnToolBarNew(a, n, 0, 27, 22, 22, true, 1, 1);
  if (g_BriskoVersionInstalled > 0) AddToOwnToolBarNew(a, n, 0, 27, 22, 23, true, 1, 1);
  AddToOwnToolBarNew(a, n, 0, 22, 22, 24, true, 1, 1);
  sep();
  AddToOwnToolBarNew(a, n, 2, 27, 22, 29, true, 1, 1);
  AddToOwnToolBarNew(a, n, 0, 27, 22, 39, true, 1, 1);
  sep();
  AddToOwnToolBarNew(a, n, 2, 22, 22, 35, true, 1, 1);
}

// Puts the bar across the screen just below the menu bar. It is filled even when ViewToolbar is
// off, so it has its buttons if it is shown later.
void SetUpMainToolbar() {
  if (!RealWindowRef(mainWin)) return;
  Rect screen{};
  GetClientRect(nullptr, &screen);
  SetWindowPos(mainWin, 0, 0, GetMBarHeight(), screen.right - screen.left, 26, SWP_NOZORDER | SWP_NOACTIVATE);
  fillMainBar();
  SetPalette(mainWin, kntlPalHandle, false);
  if (ViewToolbar) ShowWindow(mainWin);
}

// For a window without buttons this returns 0 and leaves `*array` as it was, so callers start with
// null and test for it.
int GetButtons(WindowRef window, OWNTB** array) {
  if (!RealWindowRef(window)) return 0;
  if (window == mainWin) {
    *array = mainTB;
    return mainTBn;
  }
  if (window == outputBar) {
    *array = outputTB;
    return outputTBn;
  }
  if (window == scannedBar) {
    *array = scannedTB;
    return scannedTBn;
  }
  if (window == paletteWin) {
    // The palette has two button arrays, and g_CurrQnzGrid decides which one is in use.
    if (g_CurrQnzGrid == 5) {
      *array = paletteexTB;
      return paletteexTBn;
    }
    *array = paletteTB;
    return paletteTBn;
  }
  return 0;
}

// Compares addresses, so the argument must be the start of one of the global arrays and not a
// pointer to a later button.
WindowRef ButtonsWindow(const OWNTB* array) {
  if (array == mainTB) return mainWin;
  if (array == outputTB) return outputBar;
  if (array == scannedTB) return scannedBar;
  if (array == paletteTB || array == paletteexTB) return paletteWin;
  return nullptr;
}

// Separators, plain labels and disabled buttons cannot be hit. Both edges count: a button at x 100
// with width 27 takes 100 to 127, and the next begins at 128.
int HitButton(const OWNTB* array, int count, int x, int y) {
  for (int i = 0; i < count; ++i) {
    const OWNTB& b = array[i];
    if (b.state != kTBNormal && b.state != kTBOver && b.state != kTBPressed && b.state != kTBLatched) continue;
    if (x >= b.x && x <= b.x + b.width && y >= b.y && y <= b.y + b.height) return i;
  }
  return -1;
}

// Draws into the window behind GlobalDC and returns at once when there is none, so a ToolbarPort
// or the caller must have set it.
void DrawTBButton(OWNTB* array, int index) {
  OWNTB& b = array[index];
  WindowRef window = GlobalDC ? GetWindowFromPort(GlobalDC) : nullptr;
  if (!window) return;
  if (b.state != kTBSeparator && b.width < 1) return;
  if (b.state == kTBLabel && b.label[0] == 0) return;
  WindowRef bar = ButtonsWindow(array);
  // The main bar looks active whenever the program is in front; the other bars also need their
  // document window to be the active one.
  bool active = bar == mainWin || ((bar == outputBar || bar == paletteWin) && IsFrontDocument(outputWin)) ||
                (bar == scannedBar && IsFrontDocument(scannedWin));
  active = active && ShellEvents().isFrontProcess2();
  if (b.state == kTBSeparator) {
    Rect r;
    SetRect(&r, short(b.x), short(b.y + 2), short(b.x + 1), short(b.y + b.height - 1));
    DrawThemeSeparator(&r, active ? kThemeStateActive : kThemeStateInactive);
    return;
  }
  // The button is drawn clipped to its own rectangle, as an off-screen copy of its size would be.
  RgnHandle oldClip = NewRgn();
  GetClip(oldClip);
  Rect bounds;
  SetRect(&bounds, short(b.x), short(b.y), short(b.x + b.width + 1), short(b.y + b.height + 1));
  ClipRect(&bounds);
  const bool keypad = b.kind == kTBMomentary || b.kind == kTBToggle;
  // The resting states repaint the bar's background first, which wipes out an earlier frame and
  // the shifted icon of a press. The header is drawn 3 pixels larger on each side so that its own
  // edges fall outside the clip.
  if (b.state == kTBNormal || b.state == kTBDisabled || b.state == kTBLabel || b.state == kTBOver) {
    Rect header = bounds;
    InsetRect(&header, -3, -3);
    DrawThemeWindowHeader(&header, active ? kThemeStateActive : kThemeStateInactive);
    if (b.state == kTBOver && !keypad) DrawFrame(b, b.x, b.y, b.frameStyle != 19);
  }
  // The menu halves of the split buttons do not shift when pressed; other buttons move icon and
  // label by one pixel right and down.
  const bool split = b.command == 2 || b.command == 9;
  int shift = 0;
  if (b.state == kTBPressed || b.state == kTBLatched) {
    if (!keypad) DrawFrame(b, b.x, b.y, true);
    if (!split) shift = 1;
  }
  if (b.image >= 0) {
    DrawKeypadButton(array, index);
  } else {
    const bool menuArrow = b.icon && b.icon == tb_menu;
    const int labelWidth =
        b.label[0] ? host::UnicodeTextWidth(reinterpret_cast<const UniChar*>(b.label), long(std::u16string(b.label).size()))
                   : 0;
    int iconX, iconY = 3, labelX;
    if (b.labelBeside) {
      iconX = menuArrow ? 4 : 6;
      labelX = !b.icon ? 8 : (menuArrow ? 26 : 27);
    } else {
      // Centres icon and label as one block. With a 16-pixel icon, a gap of 4 and a label 30 wide
      // the total is 50; in a button of width 69 the icon starts at (70 - 50) / 2 = 10 and the
      // label at 30.
      const int total = (b.icon ? 16 : 0) + (b.icon && labelWidth ? 4 : 0) + labelWidth;
      iconX = (b.width + 1 - total) / 2;
      labelX = iconX + (b.icon ? 20 : 0);
    }
    if (b.state == kTBLabel) labelX = 0;
    if (b.icon) {
      Rect r;
      SetRect(&r, short(b.x + iconX + shift), short(b.y + iconY + shift), short(b.x + iconX + shift + 16),
              short(b.y + iconY + shift + 16));
      PlotCIcon(&r, b.icon);
    }
    if (b.label[0]) {
      UseThemeFont(kThemeSmallSystemFont, 0);
      RGBColor colour = (active && b.state != kTBDisabled) ? AcornColour[20] : AcornColour[21];
      RGBForeColor(&colour);
      MoveTo(short(b.x + labelX + shift), short(b.y + (b.height + 1) / 2 + 4 + shift));
      host::DrawUnicodeText(reinterpret_cast<const UniChar*>(b.label), long(std::u16string(b.label).size()));
      // The pen colour is set back so that the label's colour does not carry over to whatever is
      // drawn next in this port.
      RGBColor black = AcornColour[7];
      RGBForeColor(&black);
    }
  }
  SetClip(oldClip);
  DisposeRgn(oldClip);
}

// Sets no port of its own, unlike DrawButton, so GlobalDC must already belong to this window.
void DrawToolBarButtons(WindowRef window) {
  OWNTB* array = nullptr;
  int n = GetButtons(window, &array);
  for (int i = 0; i < n; ++i) DrawTBButton(array, i);
}

void DrawButton(WindowRef window, OWNTB* array, int index) {
  if (!RealWindowRef(window)) return;
  ToolbarPort port(window);
  DrawTBButton(array, index);
}

void ClearButton(WindowRef window, OWNTB* array, int index) {
  array[index].state = kTBNormal;
  DrawButton(window, array, index);
  ClearTracking();
}

// Moves a button into or out of the disabled state and nothing else. Enabling one that is pressed
// or highlighted changes nothing, and repeated calls cause no redraw.
void SetTBStatus(OWNTB* array, int index, bool disabled) {
  OWNTB& b = array[index];
  if (disabled) {
    if (b.state == kTBDisabled) return;
    b.state = kTBDisabled;
  } else {
    if (b.state != kTBDisabled) return;
    b.state = kTBNormal;
  }
  WindowRef window = ButtonsWindow(array);
  if (window == mainWin || window == outputBar || window == scannedBar) DrawButton(window, array, index);
}

int FindTBButton(WindowRef bar, int command) {
  OWNTB* array = nullptr;
  if (bar != mainWin && bar != outputBar && bar != scannedBar) return -1;
  int n = GetButtons(bar, &array);
  for (int i = 0; i < n; ++i)
    if (array[i].command == command) return i;
  return -1;
}

// `mode` is itself the state to give the button under the pointer, and 2 stands for a press. A
// press gets to the later steps while ButtonDown is still 0; once it is set, the call can just
// move the tracked button between pressed and highlighted.
void CheckButtonsAt(WindowRef window, int x, int y, int mode) {
  OWNTB* array = nullptr;
  const int count = GetButtons(window, &array);
  if (!array) return;
  const int h = HitButton(array, count, x, y);
  // The count is checked because the bar may have been filled again with fewer buttons since
  // TBover was set.
  const bool tracked = TBover >= 0 && TBwin == window && TBover < count;
  // 2. A held mouse button moves on or off the tracked button.
  if (tracked && ButtonDown) {
    OWNTB& t = array[TBover];
    if (h == TBover && t.state != kTBPressed && t.kind != kTBToggle) {
      ToolbarPort port(window);
      t.state = kTBPressed;
      DrawTBButton(array, TBover);
      // Coming back onto the button starts the repeat afresh, with a new starting time.
      if (t.kind == kTBAutoRepeat) {
        AutoRepeat = 1;
        repeatStart = TickCount();
      }
      return;
    }
    // The button stays tracked when the pointer slides off, so sliding back presses it again, but
    // its repeat stops.
    if (h != TBover && t.state == kTBPressed && t.kind != kTBToggle) {
      ToolbarPort port(window);
      t.state = kTBOver;
      DrawTBButton(array, TBover);
      StopAutoRepeat();
      return;
    }
  }
  if (tracked) {
    const int16_t s = array[TBover].state;
    // A tracked button that is still pressed keeps its look and its tracking here, so that
    // PressButtonAt can still find it.
    if (s == kTBPressed || s == kTBSeparator || s == kTBLabel) return;
  }
  if (ButtonDown) return;
  // 3. The new state, with the toggles' latching.
  int16_t state = int16_t(mode);
  // A press on a latched toggle releases it, except for palette indices 0 to 10, which stay
  // latched: pressing index 12 again gives kTBNormal, index 3 kTBLatched. Moving over a latched
  // toggle leaves it latched.
  if (h >= 0 && array[h].kind == kTBToggle) {
    const int16_t s = array[h].state;
    if (s == kTBPressed || s == kTBLatched) {
      if (mode == 2)
        state = (window == paletteWin && h <= 10) ? kTBLatched : kTBNormal;
      else
        state = kTBLatched;
    } else if (s == kTBOver && mode == 2) {
      state = kTBLatched;
    }
  }
  // 4. A press on an auto-repeat button arms the repetition.
  if (mode == 2 && h >= 0 && array[h].kind == kTBAutoRepeat && AutoRepeat == 0) {
    BeforeAutoRepeat = true;
    AutoRepeat = 1;
  }
  // 5. Redraw what changed.
  if (TBover != h || TBwin != window || (h >= 0 && array[h].state != state)) {
    // The old button may lie on another bar, so it is looked up through TBwin and drawn in that
    // window's port. Disabled buttons and latched toggles keep their state.
    if (TBover >= 0 && RealWindowRef(TBwin)) {
      OWNTB* oldArray = nullptr;
      int oldCount = GetButtons(TBwin, &oldArray);
      if (oldArray && TBover < oldCount) {
        const OWNTB& o = oldArray[TBover];
        if (o.state != kTBDisabled && !(o.kind == kTBToggle && o.state == kTBLatched)) {
          ToolbarPort port(TBwin);
          SetGroupState(TBwin, oldArray, oldCount, TBover, kTBNormal);
        }
      }
    }
    if (h >= 0 && array[h].state != kTBDisabled) {
      ToolbarPort port(window);
      SetGroupState(window, array, count, h, state);
    }
  }
  // 6. The tracked button.
  TBover = h;
  TBwin = h >= 0 ? window : nullptr;
  OverButton = h >= 0;
  // 7. Toggles and the menu half of the split buttons act on the press.
  if (mode == 2 && h >= 0 &&
      (array[h].kind == kTBToggle || (h == 1 && (window == scannedBar || window == mainWin)))) {
    // BlankButtonOf drops the tracking, and PressButtonAt refuses a button that is not tracked, so
    // the call with mode 1 has to come between them. Mode 1 does not reach this step again, which
    // ends the recursion.
    BlankButtonOf(window);
    CheckButtonsAt(window, x, y, 1);
    PressButtonAt(window, x, y);
    ClearTracking();
  }
}

// Wraps the number in a Carbon command event and hands it straight to Event_Dispatcher. The
// command ID is unsigned, so a negative number wraps: -1648999 travels as 4293318297. If the event
// cannot be made, nothing is sent.
void SendButtonCommand(int command) {
  EventRef event = nullptr;
  if (CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, GetCurrentEventTime(), 0, &event) != noErr)
    return;
  HICommand hi{};
  hi.commandID = UInt32(command);
  SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof hi, &hi);
  Event_Dispatcher(nullptr, event, nullptr);
  ReleaseEvent(event);
}

// The point (-1, -1) means the tracked button, wherever the pointer is. If the point is on a
// button that is not tracked, or on none, the press is dropped and the highlight cleared.
void PressButtonAt(WindowRef window, int x, int y) {
  OWNTB* array = nullptr;
  const int count = GetButtons(window, &array);
  if (!array) return;
  int h = (x == -1 && y == -1) ? (TBwin == window ? TBover : -1) : HitButton(array, count, x, y);
  if (h < 0 || h >= count || h != TBover || TBwin != window) {
    BlankButtonOf(window);
    return;
  }
  // A copy, so that nothing done to the array below can change which command is run.
  OWNTB button = array[h];
  if (window == paletteWin) {
    QnzPalClicked(h);
    return;
  }
  // An ordinary button returns to normal before its command runs, so it is not left sunk under a
  // menu or dialog. During auto-repeat this is skipped, as the button is still held down.
  if (AutoRepeat == 0) {
    BlankButtonOf(window);
    int first, last;
    GroupRange(array, h, &first, &last);
    for (int i = std::max(0, first); i <= last && i < count; ++i) ClearButton(window, array, i);
  }
  if (button.menuCommand != 0) {
    SendButtonCommand(button.menuCommand);
  } else {
    ExcecuteGeneralButtonCommands(button.command, x, y);
  }
}

// Works on the tracked button, whichever window is passed.
void BlankButtonOf(WindowRef) {
  if (TBover < 0 || !RealWindowRef(TBwin)) return;
  OWNTB* array = nullptr;
  const int count = GetButtons(TBwin, &array);
  // A disabled button keeps its look and its tracking; the tracking is dropped when the index no
  // longer fits the array.
  if (!array || TBover >= count || array[TBover].state == kTBDisabled) {
    if (!array || TBover >= count) ClearTracking();
    return;
  }
  {
    ToolbarPort port(TBwin);
    // A toggle keeps its latch (a pressed one latches); other buttons return to normal with
    // their group.
    OWNTB& b = array[TBover];
    if (b.kind == kTBToggle) {
      if (b.state == kTBPressed) SetGroupState(TBwin, array, count, TBover, kTBLatched);
    } else {
      SetGroupState(TBwin, array, count, TBover, kTBNormal);
    }
  }
  ClearTracking();
}

// Ends the repeat and the held mouse button, then takes the highlight off the tracked button. A
// pressed button is left as it is and stays tracked, and a latched toggle keeps its latch.
void LeaveToolbarsOf(WindowRef) {
  StopAutoRepeat();
  ButtonDown = 0;
  if (TBover < 0 || !RealWindowRef(TBwin)) return;
  OWNTB* array = nullptr;
  const int count = GetButtons(TBwin, &array);
  if (!array || TBover >= count) {
    ClearTracking();
    return;
  }
  OWNTB& b = array[TBover];
  if (b.state == kTBPressed || b.state == kTBDisabled) return;
  {
    ToolbarPort port(TBwin);
    if (b.kind != kTBToggle || b.state == kTBOver) SetGroupState(TBwin, array, count, TBover, kTBNormal);
  }
  ClearTracking();
}

namespace {

// Pops up a menu below button 0 of a bar; the chosen item, 0 for none.
int PopUpBelowFirstButton(WindowRef bar, const OWNTB* array, int menuId, bool disableScoreItems) {
  MenuRef menu = GetMenu(int16_t(menuId));
  if (!menu) return 0;
  if (disableScoreItems)
    for (int item : {2, 3, 5}) DisableMenuItem(menu, MenuItemIndex(item));
  // Position -1 enters the menu in the list for pop-ups without showing it in the menu bar, which
  // PopUpMenuSelect requires. It is taken out again afterwards.
  InsertMenu(menu, -1);
  Rect frame{};
  if (RealWindowRef(bar)) GetWindowBounds(bar, kWindowContentRgn, &frame);
  menuopen = true;
  // The top comes before the left here. With y 2 and height 21 the menu opens 2 + 21 + 3 = 26
  // pixels below the top of the bar.
  SInt32 chosen = PopUpMenuSelect(menu, int16_t(frame.top + array[0].y + array[0].height + 3),
                                  int16_t(frame.left + array[0].x), 0);
  menuopen = false;
  DeleteMenu(MenuID(menuId));
  // The result carries the menu ID in its high word and the item in its low word: item 3 of menu
  // 217 comes back as 14221315, and the mask leaves 3.
  return chosen ? int(chosen & 0xFFFF) : 0;
}

// Without key 55 this moves one page and does nothing at either end. With it held, the walk stops
// at the first flagged page on the wanted side, which is the nearest if the list ascends: with 2,
// 5 and 9 flagged and page 6 shown, it goes to 5 or 9.
void StepScannedPage(int direction) {
  const int current = currentScannedPage(), pages = numberOfScannedPages();
  int target = -1;
  if (Kbd_KeyDown(55)) {
    // The nearest page flagged for attention before (after) the current one.
    const int n = DodgyPageCount();
    if (direction < 0) {
      for (int i = n - 1; i >= 0 && target < 0; --i) {
        int p = DodgyPageAt(i);
        if (p >= 1 && p <= pages && p < current) target = p;
      }
    } else {
      for (int i = 0; i < n && target < 0; ++i) {
        int p = DodgyPageAt(i);
        if (p >= 1 && p <= pages && p > current) target = p;
      }
    }
  } else {
    int p = current + direction;
    if (p >= 1 && p <= pages) target = p;
  }
  if (target >= 1) displayScanned(target);
}

}  // namespace

// Carries out buttons whose menu command is 0. Returns 1 for a command it knows, even when there
// was nothing to do, and 0 for others.
int ExcecuteGeneralButtonCommands(int command, int, int) {
  switch (command) {
    case 2: {
      ClearTracking();
      nextButtonDown = 0;
      int item = PopUpBelowFirstButton(mainWin, mainTB, 230, false);
      if (item == 1) OpenObjectDialog(8);
      else if (item == 2 || item == 3) {
        ClearRescanFlag();
        ScanCommand(item == 3 ? 1 : 0);
      }
      return 1;
    }
    case 9: {
      if (PreviewMode) return 1;
      ClearTracking();
      nextButtonDown = 0;
      int item = PopUpBelowFirstButton(scannedBar, scannedTB, 217, CurrentPage <= 0);
      // The order of items in menu 217 fixes the commands: item 1 sends 21701, the same as the
      // button beside it, so moving an item changes what it does.
      if (item > 0) SendButtonCommand(21700 + item);
      return 1;
    }
    case 10:
    case 11:
      StepScannedPage(command == 10 ? -1 : 1);
      return 1;
    case 19:
    case 20: {
      if (NumPages <= 0) return 1;
      int page = CurrentPage + (command == 19 ? -1 : 1);
      // The page is held between 1 and NumPages, so a repeating button stops at the ends.
      if (page < 1) page = 1;
      if (page > NumPages) page = NumPages;
      CurrentPage = page;
      scoreframe::fillPageNum2();
      redobarlinex = true;
      // PageHandler is claimed once however fast the button repeats, while PageTime is renewed on
      // each step.
      if (!PageHOn) {
        PageHOn = true;
        Event_Claim(0, event_ANY, event_ANYI, scoreframe::PageHandler);
      }
      PageTime = TickCount();
      return 1;
    }
    default:
      return 0;
  }
}

// `text` must have room for 81 units: at most 80 from the message and the closing zero.
void getToolTipW(WindowRef, char16_t* text, int message) {
  std::u16string s = MessageText(message, 80);
  std::memcpy(text, s.c_str(), (s.size() + 1) * sizeof(char16_t));
}

void getToolTipA(WindowRef window, char* text, int message) {
  char16_t wide[81] = {};
  getToolTipW(window, wide, message);
  int i = 0;
  // Characters from 0x100 up do not fit in one byte and become '?'.
  for (; wide[i] && i < 80; ++i) text[i] = wide[i] < 0x100 ? char(wide[i]) : '?';
  text[i] = 0;
}

void getToolHelp(WindowRef, char16_t* text, int message) {
  std::u16string s = message ? MessageText(message, 256) : std::u16string();
  std::memcpy(text, s.c_str(), (s.size() + 1) * sizeof(char16_t));
}

// The first character is handled before the length is tested, so `text` must hold at least one.
void MakeDictLower(char* text, int length) {
  int i = 0;
  do {
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = char(text[i] - 'A' + 'a');
  } while (++i < length);
}

// Indexes a word list by first character: table[c][0] is the offset of the first word starting
// with c, and table[c][1] counts its words and the separators after them. "ab\nac\nb" gives {0, 4}
// for 'a' and {6, 1} for 'b'; characters without words keep -1. Returns 1 when words with the same
// first character do not stand together.
int MakeDictTables(int32_t table[128][2], const char* text, int length) {
  for (int c = 0; c < 128; ++c) table[c][0] = table[c][1] = -1;
  auto separator = [](char c) { return c == '\r' || c == '\n' || c == 0; };
  bool seen[128] = {};
  int ungrouped = 0, current = -1, i = 0;
  bool lineStart = true;
  while (i < length) {
    if (lineStart && !separator(text[i])) {
      // The mask keeps the index below 128, so a byte above 0x7F shares the entry of its lower
      // seven bits.
      const int c = static_cast<unsigned char>(text[i]) & 0x7F;
      if (c != current) {
        // A character met before that is not the current one has come back after another, as 'a'
        // does in "ab\nba\nac". Its first offset stays and its count goes on.
        if (seen[c]) ungrouped = 1;
        seen[c] = true;
        current = c;
        if (table[c][0] < 0) {
          table[c][0] = i;
          table[c][1] = 0;
        }
      }
      ++table[c][1];
      lineStart = false;
    } else if (separator(text[i])) {
      // A separator counts for the current first character until that character changes.
      if (current >= 0) ++table[current][1];
      lineStart = true;
    }
    ++i;
  }
  return ungrouped;
}

int stringFromIDWidth(int message) { return TextWidthInSmallFont(MessageText(message, 255)); }

// Compares `level` with the length of each colour's RGB vector, its parts brought to 0 to 255. A
// grey of 100, 100, 100 measures about 173 and full white about 442. On a tie the lower index
// wins, and a count of 0 gives 0.
int ClosestColour(int level, int count) {
  int best = 0;
  double bestDistance = 1e300;
  for (int i = 0; i < count && i < 256; ++i) {
    const double r = MyColours[i].red >> 8, g = MyColours[i].green >> 8, b = MyColours[i].blue >> 8;
    const double d = std::fabs(std::sqrt(r * r + g * g + b * b) - level);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

void InstallOwnToolbars() {
  LoadToolbarIcons();
  CheckButtons.set(CheckButtonsAt);
  BlankButton.set(BlankButtonOf);
  DrawToolBar.set(DrawToolBarButtons);
  PressButton.set(PressButtonAt);
  LeaveToolbars.set(LeaveToolbarsOf);
  fillScannedBar.set(fillScannedBarButtons);
  fillOutputBar.set(fillOutputBarButtons);
  // The current links are copied, two are replaced and the whole set is put back, so the other
  // links stay as they were.
  ShellEventLinks links = ShellEvents();
  links.FindTBButton = FindTBButton;
  links.SetTBStatus = [](WindowRef bar, int index, bool disabled) {
    OWNTB* array = nullptr;
    int n = GetButtons(bar, &array);
    // FindTBButton gives -1 for a button that is not on the bar; the range check lets callers pass
    // that straight on without effect.
    if (index >= 0 && index < n) SetTBStatus(array, index, disabled);
  };
  InstallShellEventLinks(links);
}
