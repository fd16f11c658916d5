// The program's windows: creating them, the floating tool windows docked to the screen's edges,
// and the router that hands each click of the event layer to the code that acts on it.
#pragma once
#include <cstdint>

#include "host/core/HostTypes.h"
#include "platform/Hook.h"
#include "platform/WindowLayer.h"

// The floating tool windows' records (offsets, sizes and docks are preferences).
inline FloatingToolWindow detailToolWin{}, rhythmerrorToolWin{}, paletteToolWin{};
// Drag updates still to be ignored (the moves a resize itself causes).
inline int g_IgnoreNextToolbarMovements = 0;

// Click record words (32-bit): 1 x, 2 y negated, 3 button code, 4 window, 5 icon.
constexpr int kClickX = 1, kClickY = 2, kClickButtons = 3, kClickWindow = 4, kClickIcon = 5;
// Key record words: 1 the window, 7 the program key code.
constexpr int kKeyWindow = 1, kKeyCode = 7;
// Button codes of a click record.
constexpr int kClickDouble = 4, kClickSingle = 1024, kClickAdjust = 256;

// The click and key record of the event layer, as its claims and the window code read it: 32-bit
// words, word 0 the reason (left 0 here), the window as its handle word. A click has x
// (window-local), y negated (the event layer counts y upwards), the button code, the window and
// the icon number; a key the window and the program key code. The words beyond these are 0.
struct event_pollblock {
  int32_t words[16]{};
  static event_pollblock Click(int x, int y, int buttons, WindowRef window, int icon) {
    event_pollblock click;
    click.words[kClickX] = x;
    click.words[kClickY] = -y;
    click.words[kClickButtons] = buttons;
    click.words[kClickWindow] = int32_t(reinterpret_cast<intptr_t>(window));
    click.words[kClickIcon] = icon;
    return click;
  }
  static event_pollblock Key(WindowRef window, int key) {
    event_pollblock press;
    press.words[kKeyWindow] = int32_t(reinterpret_cast<intptr_t>(window));
    press.words[kKeyCode] = key;
    return press;
  }
};

// The scanned-page window with its scroll bars and button bar.
void CreateScanned();
// The floating tool windows, then the score window with its scroll bars, button bar, page
// display, page-image strip, keypad and button strip.
void CreateOutput();

// The sunken area the score bar's handler draws around the page display.
inline Rect outputBarDentRect{};
// Reference constant of the page display's texts (the score window's handler leaves them alone).
constexpr SInt32 kPageDisplayRef = 288;

// The window creators: each creates its window when it does not exist, else shows and selects it.
void CreateScannedWin();
void CreateScannedBar();
void CreateOutputWin();
void CreateOutputBar();
void CreateOutimageWin();
void CreateMainWin();
void CreatePaletteWin();
// Shown and selected again only while their View setting is on.
void CreateDetailWin();
void CreateRhythmErrorWin();

// Loads the title message and hands the record to the window layer, which creates, sizes and
// places the window.
WindowRef CreateFloatingToolWindow(FloatingToolWindow* record, const char* kind, int titleMessage);
// Re-derives a tool window's dock and offsets from where it now stands.
void DragFloatingToolWindowUpdate(FloatingToolWindow* record);
void DragDetailUpdate(EventRef event);
void DragRhythmErrorsUpdate(EventRef event);
void DragPaletteUpdate(EventRef event);
void DragDetailEnd();
void DragRhythmErrorsEnd();
void DragPaletteEnd();
void ResizeFloatingToolWindow(FloatingToolWindow* record, int width, int height);
// The tool records from the preferences, and back.
void LoadToolWindowRecords();
void StoreToolWindowRecord(const FloatingToolWindow* record);

// The zoom that fits a page image of width x height pixels (pixel size dx x dy) to the screen
// area, 1 to 999; 0 when there is no image (the zoom dialog's field then stays as it is).
int FittingZoom(const Rect& area, int width, int height, int dx, int dy);
// Routes a click record to the window it happened in; true when the click was consumed.
bool WindowClicked(int32_t* record, void* data);
// A click on the zoom dialog with `icon`, through WindowClicked (the zoom dialog's buttons).
void ZoomDialogRoute(int icon);

// The button bars, the keypad and the score window's button strip.
// Empties the scanned-page bar's buttons and fills them for the current mode (preview or normal).
inline Hook<void()> fillScannedBar{HookProvider::Shell, "fillScannedBar", [] {}};
// Empties the score bar's buttons and fills them (called with the bar's port current and the
// small system font selected for measuring).
inline Hook<void()> fillOutputBar{HookProvider::Shell, "fillOutputBar", [] {}};
// The keypad: made with or without its extended pages; the voice, the page and the pressed
// buttons cleared; a page shown; and the page now shown (-1 none).
inline Hook<void(bool extended)> createKeypad{HookProvider::Shell, "createKeypad", [](bool) {}};
inline Hook<void()> resetKeypadChoice{HookProvider::Shell, "resetKeypadChoice", [] {}};
inline Hook<int()> CurrQnzGrid{HookProvider::Shell, "CurrQnzGrid", [] { return -1; }};
// The score window's button strip: emptied, then a button added (bar, x, command).
inline Hook<void()> clearOutputStrip{HookProvider::Shell, "clearOutputStrip", [] {}};
inline Hook<void(int bar, int x, int command)> AddToTQWVToolbar{HookProvider::Shell, "AddToTQWVToolbar",
                                                                [](int, int, int) {}};

// Clicks that other parts of the program act on.
inline Hook<void(int32_t* record)> editStaves{HookProvider::ScannedWindow, "editStaves", [](int32_t*) {}};
inline Hook<bool(int32_t* record)> outputClicked{HookProvider::ScoreEditor, "outputClicked",
                                                 [](int32_t*) { return false; }};
inline Hook<void(int32_t* record)> viewpagesClicked{HookProvider::PageListView, "viewpagesClicked",
                                                    [](int32_t*) {}};
inline Hook<void(int32_t* record)> rhythmErrorClicked{HookProvider::ScoreEditor, "rhythmErrorClicked",
                                                      [](int32_t*) {}};

// The windows' own event handlers, given by the code that provides them; a window made before
// they are given gets only the standard handler.
struct WindowHandlers {
  EventHandlerUPP output = nullptr;        // the score window and the performance window
  EventHandlerUPP scanned = nullptr;       // the scanned-page window
  EventHandlerUPP outImage = nullptr;      // the page-image strip
  EventHandlerUPP toolbar = nullptr;       // the button bars, the main toolbar and the palette
  EventHandlerUPP detail = nullptr;        // the detail window
  EventHandlerUPP rhythmErrors = nullptr;  // the rhythm-error window
};
void InstallWindowHandlers(const WindowHandlers& handlers);
const WindowHandlers& InstalledWindowHandlers();

// The performance view of the score (made with the score window, never shown here).
extern WindowRef performanceWin;
// Hands the window creators and the window tests to the window layer.
void InstallShellWindows();
