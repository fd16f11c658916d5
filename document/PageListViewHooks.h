// Hooks the page-list view provides: the view-pages pane, the page-list dialog and what they
// keep of each page's score file. See platform/Hook.h.
#pragma once
#include "platform/Hook.h"

// The path (null: the current page-list entry's score file) is a temporary score. The
// placeholder says no, so no temporary score file is deleted on its word.
inline Hook<bool(const char16_t* path)> IsTempManscrpt{HookProvider::PageListView, "IsTempManscrpt",
                                                       [](const char16_t*) { return false; }};
// Records path as the score file of every page-list entry of the current score.
inline Hook<void(const char16_t* path, bool flag)> UpdateViewPagesCurrentFilename{
    HookProvider::PageListView, "UpdateViewPagesCurrentFilename", [](const char16_t*, bool) {}};
// Marks every page of the score saved in the page list.
inline Hook<void()> setScanStatusOutputSaved{HookProvider::PageListView, "setScanStatusOutputSaved", [] {}};
// The score file named by the first page-list entry of the current score; false (and empty) when none.
inline Hook<bool(char16_t* out)> GetCurrentFilenameFromScans{HookProvider::PageListView, "GetCurrentFilenameFromScans",
                                                             [](char16_t* out) {
                                                               out[0] = 0;
                                                               return false;
                                                             }};
// Tidies the page list after a load: bad and broken file associations, page numbering, sorting
// and the rewritten index.
inline Hook<void()> tidyPageListAfterLoad{HookProvider::PageListView, "tidyPageListAfterLoad", [] {}};
// Updates the page toolbar's selection icons after the list was written.
inline Hook<void()> updateSelPageIcons{HookProvider::PageListView, "updateSelPageIcons", [] {}};
// Deletes entries removed from their scores long ago (start-up, after the list is loaded). The
// placeholder deletes nothing.
inline Hook<void()> Viewpages_DeleteOldRemovedScans{HookProvider::PageListView, "Viewpages_DeleteOldRemovedScans",
                                                    [] {}};
// Sizes the view-pages pane to the list.
inline Hook<void()> SetViewPagesExtent{HookProvider::PageListView, "SetViewPagesExtent", [] {}};
// Sorts the list for the pane; returns the new index of entry `keep`.
inline Hook<int(bool all, int keep)> SortViewPages{HookProvider::PageListView, "SortViewPages",
                                                   [](bool, int keep) { return keep; }};
// Scrolls the view-pages pane so that entry `index` is visible.
inline Hook<void(int index)> Viewpages_ScrollToScan{HookProvider::PageListView, "Viewpages_ScrollToScan", [](int) {}};
// Shows stored page n (its page-list entry) in the scanned-page window.
inline Hook<void(int page)> displayScanned{HookProvider::ScannedWindow, "displayScanned", [](int) {}};
// Rebuilds the page-list dialog's list when that dialog is open.
inline Hook<void()> RefreshPageListDialog{HookProvider::PageListView, "RefreshPageListDialog", [] {}};
// Shows the pending warnings of score page `page`.
inline Hook<void(int page)> Viewpages_ShowMessagesForPage{HookProvider::PageListView,
                                                          "Viewpages_ShowMessagesForPage", [](int) {}};
// Deletes the temporary page data of a score that was never saved.
inline Hook<void()> deleteTempData{HookProvider::PageListView, "deleteTempData", [] {}};
// Saves the temporary score under its automatic name and closes it; false when it could not be
// saved (the score then stays as it was). The placeholder saves nothing and says so.
inline Hook<bool(bool close, bool remove)> AutoSaveAndClose{HookProvider::PageListView, "AutoSaveAndClose",
                                                            [](bool, bool) { return false; }};

// The page-list view's hooks, installed together when it starts; a null entry keeps the default.
struct PageListViewHooks {
  bool (*IsTempManscrpt)(const char16_t*) = nullptr;
  void (*UpdateViewPagesCurrentFilename)(const char16_t*, bool) = nullptr;
  void (*setScanStatusOutputSaved)() = nullptr;
  bool (*GetCurrentFilenameFromScans)(char16_t*) = nullptr;
  void (*tidyPageListAfterLoad)() = nullptr;
  void (*updateSelPageIcons)() = nullptr;
  void (*Viewpages_DeleteOldRemovedScans)() = nullptr;
  void (*SetViewPagesExtent)() = nullptr;
  int (*SortViewPages)(bool, int) = nullptr;
  void (*Viewpages_ScrollToScan)(int) = nullptr;
  void (*RefreshPageListDialog)() = nullptr;
  void (*Viewpages_ShowMessagesForPage)(int) = nullptr;
  bool (*AutoSaveAndClose)(bool, bool) = nullptr;
};
void installPageListViewHooks(const PageListViewHooks& provided);
