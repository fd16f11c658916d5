// Hooks the score window provides: the page shown and its drawing, the instrument buttons at the
// left of each system, the drawn-object table, zoom, and the window's title and bar.
// See platform/Hook.h.
#pragma once
#include <cstdint>

#include "platform/Hook.h"

// Marks the score as changed (false) or saved (true) and retitles the score window.
inline Hook<void(bool saved)> setSaved{HookProvider::ScoreWindow, "setSaved", [](bool) {}};
// Rebuilds the instrument-button entries of the current page's systems.
inline Hook<void()> SetupInstrumentButtons{HookProvider::ScoreWindow, "SetupInstrumentButtons", [] {}};
// Sends the score window's own handler a window-update event, so it redraws at once.
inline Hook<void()> ScoreWindowUpdateNow{HookProvider::ScoreWindow, "ScoreWindowUpdateNow", [] {}};
// Marks the whole score window for redrawing.
inline Hook<void()> ScoreWindowRedraw{HookProvider::ScoreWindow, "ScoreWindowRedraw", [] {}};

// Button entry n's stave is a start stave: the stave channel it shows is one of the page's,
// holds nothing but structure marks before the current page and no earlier entry shows it.
// The working default decides from the score's channels; the score view may replace it.
extern Hook<bool(int entry)> isstartstave;
// Every stave of button entry n's bracket group is a start stave.
inline Hook<bool(int entry)> isstartgroup{HookProvider::ScoreWindow, "isstartgroup", [](int) { return false; }};
// Stave n of the page is joined by a bracket to the stave before or after it.
inline Hook<bool(int stave)> IsMemberOfGroup{HookProvider::ScoreWindow, "IsMemberOfGroup", [](int) { return false; }};
// The stave channel of stave n of the page shown, -1 when unknown. The working default reads the
// instrument buttons (entry n shows stave n).
extern Hook<int(int stave)> staveChannelOfStave;

// Draws the current page without output (the measuring pass), so that the page's content boxes
// and the drawn-object table describe it.
inline Hook<void()> measureCurrentPage{HookProvider::ScoreWindow, "measureCurrentPage", [] {}};
// The drawn-object table of the page shown: the row of the object at `offset` in `channel`, or
// -1; and the stave a row names (-1 none).
inline Hook<int(int channel, int32_t offset)> findDrawnObject{HookProvider::ScoreWindow, "findDrawnObject",
                                                              [](int, int32_t) { return -1; }};
inline Hook<int(int row)> drawnObjectStave{HookProvider::ScoreWindow, "drawnObjectStave", [](int) { return -1; }};
// Empties the drawn-object table of the score window.
inline Hook<void()> clearDrawnObjects{HookProvider::ScoreWindow, "clearDrawnObjects", [] {}};
// Moves the screen positions of the drawn staves up by `top` page-image pixels (the score view
// scales them by its zoom).
inline Hook<void(int32_t top)> moveDrawnStaves{HookProvider::ScoreWindow, "moveDrawnStaves", [](int32_t) {}};
// Moves the page image's display offset by (dx, dy) page-image pixels.
inline Hook<void(int32_t dx, int32_t dy)> movePageImageOffset{HookProvider::ScoreWindow, "movePageImageOffset",
                                                              [](int32_t, int32_t) {}};

// Zoom state and operations (the window's size follows the page through `setOutputSize`).
inline Hook<bool()> zoomToFitOn{HookProvider::ScoreWindow, "zoomToFitOn", [] { return false; }};
inline Hook<bool()> performanceModeOn{HookProvider::ScoreWindow, "performanceModeOn", [] { return false; }};
inline Hook<double()> GetFitToWindowZoomFactor{HookProvider::ScoreWindow, "GetFitToWindowZoomFactor",
                                               [] { return 1.0; }};
inline Hook<void(double factor, bool redraw)> SetAbsoluteZoomFactor{HookProvider::ScoreWindow, "SetAbsoluteZoomFactor",
                                                                   [](double, bool) {}};
// Recomputes the output window's size after the page data of the page shown changed.
inline Hook<void(bool)> setOutputSize{HookProvider::ScoreWindow, "setOutputSize", [](bool) {}};
// The pointer is no longer inside the score window.
inline Hook<void()> ClearInOutput{HookProvider::ScoreWindow, "ClearInOutput", [] {}};

// Playback is running (`any`: of any kind); stops playback.
inline Hook<bool(bool any)> PlayingMIDI{HookProvider::ScoreWindow, "PlayingMIDI", [](bool) { return false; }};
inline Hook<void()> StopMIDI{HookProvider::ScoreWindow, "StopMIDI", [] {}};
// What playback shows as heard: the system of the page shown and the bar within that system
// (-1 before the first is known), and per stave channel whether it takes part (non-zero). The
// score window's background shades that bar on the stave rows of the channels taking part.
inline int32_t playbackStave = -1;
inline int32_t playbackBar = -1;
inline uint8_t playStave[16] = {};

// Shows the page number and page count in the score window's bar.
inline Hook<void()> fillPageNum{HookProvider::ScoreWindow, "fillPageNum", [] {}};
// Titles the score window.
inline Hook<void(const char16_t* title)> setOutputWindowTitle{HookProvider::ScoreWindow, "setOutputWindowTitle",
                                                              [](const char16_t*) {}};
// Brings the score windows to the front and sets the caret.
inline Hook<void()> showScoreWindowsAfterLoad{HookProvider::ScoreWindow, "showScoreWindowsAfterLoad", [] {}};
// Shades the page and export buttons of the score window when the score has no pages.
inline Hook<void()> updatePageIcons{HookProvider::ScoreWindow, "updatePageIcons", [] {}};
// Shows score page `page` (clamped to the score's pages); true when the page changed. The
// working default only changes the current page.
bool DisplayPageInScoreDefault(int page, bool flag, bool open);
inline Hook<bool(int page, bool flag, bool open)> DisplayPageInScore{
    HookProvider::ScoreWindow, "DisplayPageInScore", DisplayPageInScoreDefault, HookDefault::Working};
// After page-list entry `index` left the list while the score window is open: `wasShown` when it
// was the page shown (the page-image pane is re-measured and redrawn), `before` when it lay
// before the page shown (the scanned-page window's title shows the new page number and count).
inline Hook<void(int index, bool wasShown, bool before)> ScoreWindowScanRemoved{
    HookProvider::ScoreWindow, "ScoreWindowScanRemoved", [](int, bool, bool) {}};

// The score window's hooks, installed together when it starts; a null entry keeps the default.
struct ScoreWindowHooks {
  void (*setSaved)(bool) = nullptr;
  void (*SetupInstrumentButtons)() = nullptr;
  void (*ScoreWindowUpdateNow)() = nullptr;
  void (*ScoreWindowRedraw)() = nullptr;
  bool (*isstartstave)(int) = nullptr;
  bool (*isstartgroup)(int) = nullptr;
  bool (*IsMemberOfGroup)(int) = nullptr;
  int (*staveChannelOfStave)(int) = nullptr;
  void (*measureCurrentPage)() = nullptr;
  int (*findDrawnObject)(int, int32_t) = nullptr;
  int (*drawnObjectStave)(int) = nullptr;
  void (*clearDrawnObjects)() = nullptr;
  void (*moveDrawnStaves)(int32_t) = nullptr;
  void (*movePageImageOffset)(int32_t, int32_t) = nullptr;
  bool (*zoomToFitOn)() = nullptr;
  bool (*performanceModeOn)() = nullptr;
  double (*GetFitToWindowZoomFactor)() = nullptr;
  void (*SetAbsoluteZoomFactor)(double, bool) = nullptr;
  void (*setOutputSize)(bool) = nullptr;
  void (*ClearInOutput)() = nullptr;
  void (*fillPageNum)() = nullptr;
  void (*setOutputWindowTitle)(const char16_t*) = nullptr;
  void (*showScoreWindowsAfterLoad)() = nullptr;
  void (*updatePageIcons)() = nullptr;
  bool (*DisplayPageInScore)(int, bool, bool) = nullptr;
  void (*ScoreWindowScanRemoved)(int, bool, bool) = nullptr;
};
void installScoreWindowHooks(const ScoreWindowHooks& provided);
