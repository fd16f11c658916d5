// Performance mode: the score full screen on a window of its own, every other window, the menu bar
// and the pointer hidden, each page shown in sections of whole systems zoomed to fit, turned like
// the pages of a book; leaving rebuilds the normal score window and restores page, scroll and
// zoom. Also the score window's handlers for keys and for the pointer entering and leaving.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "host/core/HostTypes.h"
#include "render/ScoreRenderer.h"

namespace performance {

// The sections of the page shown and the document y each one scrolls to (the top of its first
// stave less 20). The start and end staves and the current section are the renderer's.
inline int32_t g_PerformanceSectionsInPage = 0;
inline int32_t g_PerformanceScrollPosition[kMaxPerformanceSections] = {};

// The view saved on entering.
inline WindowRef origOutputWin = nullptr;
inline int32_t origPage = 0, origHScroll = 0, origVScroll = 0;
inline double origZoomFactor = 1.0;

void performanceModeOn();
void performanceModeOff();
// The command that switches the mode (on when off, off when on).
void togglePerformanceMode();
// Lays out the current page for the mode and shows its first (start 1) or last (start -1)
// section.
void setupNewPageForPerformance(int start);
// Step 1 or -1: the sections made afresh, the first or last shown; 2 or -2: the next or previous
// section shown, false when there is none.
bool setUpPerformanceParametersForCurrentPage(int step);
// The menus need nothing in this mode.
void setPerformanceOnMenu();

// The sections of a page of `drawn` stave rows: row i's drawn top and bottom (document y, downward)
// and its system, with `height` document units of window. Fills the start and end rows (inclusive)
// and the scroll positions; returns the number of sections (1 to 8). A page whose rows all fit is
// one section; else the fewest sections (at most 8) whose nominal share of rows fits, each
// stretched or cut back to whole systems; a system taller than the window is a section of its
// own; when even 8 sections cannot hold the rows, the eighth runs to the last row.
int BuildSections(int drawn, const int* top, const int* bottom, const int* system, int height, int32_t start[],
                  int32_t end[], int32_t scroll[]);

// The window handlers: a key record for the score editor, the pointer entering or leaving the
// scanned-page or score window. They do nothing while a page is read; always true.
bool KeyPress(int32_t* block, void* data);
bool PtrEnter(WindowRef window);
bool PtrLeave(WindowRef window);

}  // namespace performance

// Connects the mode's command and the pointer handlers.
void InstallPerformanceMode();
