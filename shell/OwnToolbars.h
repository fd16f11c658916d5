// The program's own toolbars: the main toolbar window, the button bars of the scanned-page and
// score windows and the keypad palette are plain arrays of button records that the program lays
// out, draws and tracks itself (hover, press, button groups that highlight together, toggles,
// auto-repeat). A button either sends a menu command to the application dispatcher or runs one of
// the general commands below.
//
// Main thread only; every drawing outside an update event holds GlobalDCMutex.
#pragma once
#include <cstdint>

#include "host/core/HostTypes.h"
#include "host/quickdraw/QuickDraw.h"
#include "platform/Hook.h"

// One button. States: 0 normal, 1 pointer over it, 2 pressed, 3 disabled, 4 separator, 5 plain
// label, 6 latched. Kinds: 0 ordinary, 1 momentary keypad button, 2 toggle, 3 auto-repeat.
struct OWNTB {
  int32_t x = 0, y = 0;
  int32_t width = 0;   // covers x .. x + width; 0 for a separator
  int32_t height = 0;  // covers y .. y + height (the asked-for height minus 1)
  int32_t gap = 0;
  CIconHandle icon = nullptr;
  int32_t image = -1;  // keypad image code; -1 on the toolbars
  char16_t label[40] = {};
  uint8_t labelBeside = 0;
  int16_t state = 0;
  uint16_t kind = 0;
  int32_t frameStyle = 16;  // 16 toolbar buttons, 19 keypad cells
  uint8_t groupPosition = 0, groupSize = 0;
  int32_t command = 0;
  int32_t menuCommand = 0;
  int32_t statusMessage = 0;
};
constexpr int16_t kTBNormal = 0, kTBOver = 1, kTBPressed = 2, kTBDisabled = 3, kTBSeparator = 4, kTBLabel = 5,
                  kTBLatched = 6;
constexpr uint16_t kTBOrdinary = 0, kTBMomentary = 1, kTBToggle = 2, kTBAutoRepeat = 3;

// A window other than the pseudo handles (10 or less) that stand for closed windows.
bool RealWindowRef(WindowRef window);
// Holds GlobalDCMutex with the window's port as GlobalDC (and current port) for its lifetime.
class ToolbarPort {
 public:
  explicit ToolbarPort(WindowRef window);
  ~ToolbarPort();
  ToolbarPort(const ToolbarPort&) = delete;
  ToolbarPort& operator=(const ToolbarPort&) = delete;

 private:
  GrafPtr oldPort_ = nullptr;
  GrafPtr oldDC_ = nullptr;
};

// The bars' buttons and counts.
constexpr int kMaxBarButtons = 48;
constexpr int kMaxKeypadButtons = 64;
inline OWNTB mainTB[kMaxBarButtons], scannedTB[kMaxBarButtons], outputTB[kMaxBarButtons];
inline OWNTB paletteTB[kMaxKeypadButtons], paletteexTB[kMaxKeypadButtons];
inline int mainTBn = 0, scannedTBn = 0, outputTBn = 0, paletteTBn = 0, paletteexTBn = 0;

// Tracking: the button under the pointer (TBover, in shell/DispatcherHooks.h) and its window.
inline WindowRef TBwin = nullptr;
inline bool OverButton = false;

// The toolbar icons (colour icons loaded once).
inline CIconHandle tb_left, tb_right, tb_save, tb_zoom, tb_saveqnz, tb_savebrisko, tb_delpage, tb_delscore,
    tb_read, tb_zoomscr, tb_zoom50, tb_zoom100, tb_zoom200, tb_upsidedown, tb_onside, tb_onsidecw,
    tb_findstaves, tb_scan, tb_list, tb_output, tb_menu, tb_about, tb_play, tb_stop, tb_pause, tb_playpause,
    tb_open, tb_openpdf, tb_print, tb_transpose, tb_extractparts, tb_perform, tb_prefs, tb_help, tb_web;
// Loads the icons above (each once it could be read).
void LoadToolbarIcons();

// One command a button can carry: its icon, label message, menu command (0: a general command)
// and status message.
struct ToolbarCommand {
  int32_t command;
  CIconHandle* icon;
  int32_t label;
  int32_t menuCommand;
  int32_t status;
};
extern const ToolbarCommand g_ToolbarCommands[];
extern const int g_ToolbarCommandCount;
// The entry of a command index (linear search), or null.
const ToolbarCommand* FindToolbarCommand(int command);

// Builders: append one button at index count and increment count.
void AddToOwnToolBarNew(OWNTB* array, int* count, int gap, int width, int height, int command, bool labelBeside,
                        int groupPosition, int groupSize);
void AddToOwnToolBar(OWNTB* array, int* count, int gap, int width, int height, CIconHandle icon,
                     const char16_t* text, bool labelBeside, int groupPosition, int groupSize);

// The bars' contents.
void fillMainBar();
// Places the main toolbar window below the menu bar across the screen, 26 pixels high, fills
// its buttons, gives it the program's palette and shows it when the toolbar is to be seen.
void SetUpMainToolbar();
void fillScannedBarButtons();
void fillOutputBarButtons();

// The buttons of a window (main toolbar, score bar, scanned bar, keypad palette); 0 for others.
int GetButtons(WindowRef window, OWNTB** array);
// The window whose buttons `array` is (null when none).
WindowRef ButtonsWindow(const OWNTB* array);
// The button hit at (x, y) in window coordinates (only states 0, 1, 2 and 6 can be hit), or -1.
int HitButton(const OWNTB* array, int count, int x, int y);

// Drawing: one button into GlobalDC (caller holds the mutex and set the port); all buttons of a
// window; one button under the mutex; one button set back to state 0 and the tracking cleared.
void DrawTBButton(OWNTB* array, int index);
void DrawToolBarButtons(WindowRef window);
void DrawButton(WindowRef window, OWNTB* array, int index);
void ClearButton(WindowRef window, OWNTB* array, int index);
void SetTBStatus(OWNTB* array, int index, bool disabled);
int FindTBButton(WindowRef bar, int command);

// Hover (mode 1) and press (mode 2) tracking, the release, the pointer leaving the tracked
// button and leaving the window.
void CheckButtonsAt(WindowRef window, int x, int y, int mode);
void PressButtonAt(WindowRef window, int x, int y);
void BlankButtonOf(WindowRef window);
void LeaveToolbarsOf(WindowRef window);
// Hands a command-process event with this command number straight to the application's
// dispatcher (a button's menu command).
void SendButtonCommand(int command);
// Runs a command without a menu command; 1 when it was one of these, else 0.
int ExcecuteGeneralButtonCommands(int command, int x, int y);

// Tool-tip texts of a message ("Unused" gives an empty text; at most 80 units, 256 for help).
void getToolTipW(WindowRef window, char16_t* text, int message);
void getToolTipA(WindowRef window, char* text, int message);
void getToolHelp(WindowRef window, char16_t* text, int message);

// Word-list helpers.
void MakeDictLower(char* text, int length);
int MakeDictTables(int32_t table[128][2], const char* text, int length);
int stringFromIDWidth(int message);
int ClosestColour(int level, int count);

// What the general commands call in the page store and the scanned-page window.
inline Hook<int()> currentScannedPage{HookProvider::ScannedWindow, "currentScannedPage", [] { return 0; }};
inline Hook<int()> numberOfScannedPages{HookProvider::ScannedWindow, "numberOfScannedPages", [] { return 0; }};

// Clears the page store's request to scan the shown page again (shell/FileDialogs.cpp).
void ClearRescanFlag();

// Connects the toolbar operations to the window handlers and the dialog helpers.
void InstallOwnToolbars();

// Connects the toolbars, the keypad, the score window's button strip and the file dialogs
// (shell/ToolbarsInstall.cpp).
void InstallToolbarsAndDialogs();
