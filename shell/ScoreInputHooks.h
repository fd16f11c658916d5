// What the score window's presses and keys call in the code that drags objects, pages and
// selection rectangles and runs performance mode. Until those are connected a drag does not start
// and performance mode finds no section.
#pragma once
#include <cstdint>

#include "platform/Hook.h"

// The update and end routines of a selection rectangle and of a page drag.
inline Hook<void()> MultSeldragupdate{HookProvider::ScoreEditor, "MultSeldragupdate", [] {}};
inline Hook<void()> MultSeldragend{HookProvider::ScoreEditor, "MultSeldragend", [] {}};
inline Hook<void()> DragOutputUpdate{HookProvider::ScoreEditor, "DragOutputUpdate", [] {}};
inline Hook<void()> DragOutputEnd{HookProvider::ScoreEditor, "DragOutputEnd", [] {}};
// Starts dragging the selected object from the press in `block` (a click record).
inline Hook<void(int32_t* block)> StartObjectDrag{HookProvider::ScoreEditor, "OutputObjectDragHandler",
                                                  [](int32_t*) {}};
// Performance mode: the next (2) or previous (-2) section of the page shown (false: none); a new
// page shown from its first (1) or last (-1) section; leaving performance mode.
inline Hook<bool(int which)> setUpPerformanceParametersForCurrentPage{
    HookProvider::ScoreWindow, "setUpPerformanceParametersForCurrentPage", [](int) { return false; }};
inline Hook<void(int from)> setupNewPageForPerformance{HookProvider::ScoreWindow, "setupNewPageForPerformance",
                                                       [](int) {}};
inline Hook<void()> performanceModeOff{HookProvider::ScoreWindow, "performanceModeOff", [] {}};
