// Scrolling of the scanned-page window, the score window and the view-pages pane (with the
// held-part repeat and page turning at the ends of a score page), the program's key codes, the
// sub-menus of the two document menu bars, and the tests of which windows and dialogs are ours.
#pragma once
#include <cstdint>

#include "host/controls/Controls.h"
#include "host/dialogs/Dialogs.h"
#include "host/menus/Menus.h"
#include "host/windows/Windows.h"
#include "dialogs/DialogFrame.h"
#include "document/PageListViewHooks.h"
#include "platform/Hook.h"

// Scroll-bar parts handled by HandleScroll.
constexpr int kPartArrowUp = 20, kPartArrowDown = 21, kPartPageUp = 22, kPartPageDown = 23, kPartThumb = 129;

// The view-pages pane's two list bars and their offsets (the pane fills them in as it lays out).
inline ControlRef viewpages1WinData = nullptr, viewpages2WinData = nullptr;
inline int32_t viewpages1VScroll = 0, viewpages1VMax = 0, viewpages2VScroll = 0, viewpages2VMax = 0;

// The held-part repeat.
inline uint8_t ScrollButton = 0;
inline WindowRef ScrollWin = nullptr;
inline ControlRef ScrollControl = nullptr;
inline int16_t ScrollPart = 0;
inline uint32_t ScrollTime = 0;
inline uint8_t FirstScroll = 0;

// Centiseconds before the first repeat of a held part, and between later repeats.
constexpr uint32_t kFirstRepeatDelay = 32;
constexpr uint32_t kRepeatInterval = 4;

// Applies one scroll-bar part to the window; false when the window and control are not one of
// the scrolling bars.
bool HandleScroll(WindowRef window, ControlRef control, int part);
// Null-event claim that repeats a held arrow or page part.
bool ScrollingHandler(int32_t* pollblock, void* data);

// The program's key code of a raw key event (virtual key code * 256 + character code), with the
// held Command, Shift and Control keys folded in.
int TranslateKeycode(int code);

// The sub-menus of menu bar 167 (score window in front) and 168 (scanned-page window in front).
inline MenuRef createKeysigMenu = nullptr, createKeysigMajMenu = nullptr, createKeysigMinMenu = nullptr,
               createBarrestMenu = nullptr, createBarlineMenu = nullptr, createLineMenu = nullptr,
               createTextMenu = nullptr, outputPlayEspressivoMenu = nullptr, outputPlaySwingMenu = nullptr,
               fileSendToMenu = nullptr, crossstaffMenu = nullptr, zoomMenu = nullptr;
void GetSubMenus(int menuBar);
void DeleteSubMenus(int menuBar);

// The program's dialogs (null while closed) are in dialogs/DialogFrame.h.
// The loader window and the loading screen (null when they do not exist).
extern WindowRef loaderWin, loadingscreen;

bool isFrontProcess2();
bool oneOfMyDialogs(DialogRef dialog);
bool oneOfMyWindows(WindowRef window);
bool oneOfMyModelessDialogs(WindowRef window);
// Removes every '&' from the text in place.
void RemoveAmpersands(char16_t* text);

// What a page turn and a scroll of the score window ask of the page list and the score window's
// button strip.
inline Hook<void()> RepositionTQWVTooltips{HookProvider::ScoreWindow, "RepositionTQWVTooltips", [] {}};
