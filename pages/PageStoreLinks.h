// Operations and values of other parts of the program that the page store calls or reads but
// does not own: the windows and panes that show pages, the reading task's page indices, the
// page-image clean-up and a preference.
//
// Each is a replaceable hook (a function pointer with a harmless default) or a plain value,
// set by the code that provides the real thing when it starts. With the defaults the page store
// works on its own, as in the tests: nothing is shown, nothing is being read.
#pragma once
#include <cstdint>

struct readscanattr;

// ---- page list and view-pages pane ----

// Updates the page toolbar's selection icons after the list was written.
inline void (*updateSelPageIcons)() = [] {};
// Deletes entries removed from their scores long ago (start-up, after the list is loaded).
inline void (*Viewpages_DeleteOldRemovedScans)() = [] {};
// Sizes the view-pages pane to the list.
inline void (*SetViewPagesExtent)() = [] {};
// Sorts the list for the pane; returns the new index of entry `keep`.
inline int (*SortViewPages)(bool all, int keep) = [](bool, int keep) { return keep; };
// Scrolls the view-pages pane so that entry `index` is visible.
inline void (*Viewpages_ScrollToScan)(int index) = [](int) {};
// Rebuilds the page-list dialog's list when that dialog is open.
inline void (*RefreshPageListDialog)() = [] {};

// ---- windows showing the page ----

// After entry `index` left the list while the score window is open: `wasShown` when it was the
// page shown (the page-image pane is re-measured and redrawn), `before` when it lay before the
// page shown (the scanned-page window's title shows the new page number and count).
inline void (*ScoreWindowScanRemoved)(int index, bool wasShown, bool before) = [](int, bool, bool) {};
// Closes the scanned-page window (the page shown has gone).
inline void (*CloseScannedWindow)() = [] {};
// Recomputes the output window's size after the page data of the page shown changed.
inline void (*setOutputSize)(bool) = [](bool) {};
// The output window's remembered page-image height; -1 asks for a new measurement.
inline int32_t dispWinSizeY = -1;
// The wait cursor around long image work.
inline void (*Hourglass_On)() = [] {};
inline void (*Hourglass_Off)() = [] {};

// Claims the scanned-page window's delayed-load handler for null events of any window.
inline void (*ClaimLoadScannedHandler)() = [] {};
// Opens the page shown in the scanned-page window (preview mode).
inline void (*openImage)(bool preview) = [](bool) {};
// The pointer is no longer inside the score window.
inline void (*ClearInOutput)() = [] {};

// ---- scanning and opening ----

// A rescan replaces the page shown: true, with the index of the page shown before the scan.
inline bool (*RescanReplacesPage)(int* page) = [](int*) { return false; };
// The page just made is on dotted stave-line paper.
inline bool (*PageOnDottedPaper)() = [] { return false; };

// ---- page reading ----

// The 1-based score position the page being read is inserted at.
inline int (*CurrentReadPage)() = [] { return 1; };
// Entry `index` left the list: the list of pages with stave warnings drops it and renumbers
// the later ones.
inline void (*DodgyPagesScanRemoved)(int index) = [](int) {};
// Forgets every page with a stave warning.
inline void (*ClearDodgyPages)() = [] {};
// Clears the 2-pixel frame around the record's 1-bit page image.
inline void (*makewhiteborder)(readscanattr* attr) = [](readscanattr*) {};

// ---- preferences ----

// "Auto Read Always": pages added to the list are marked for reading.
inline bool g_AutoReadAfterScan = false;
