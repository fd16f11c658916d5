// Batch reading: the pages marked for reading are read one after another into the current score,
// each at its chosen or remembered position; a page of another piece first has the current score
// saved and closed. Also the ties between page-list entries and the score files holding their
// pages, and the warnings shown for a read page.
//
// Main thread only. The read itself is page reading's (ReadManuscript, reached through a hook
// since page reading lies above the page store).
#pragma once
#include "pages/PageList.h"
#include "platform/Hook.h"

// Starts the read of page-list entry `entry`; false when it is refused.
inline Hook<bool(int entry)> StartPageRead{HookProvider::PageReading, "ReadManuscript", [](int) { return false; }};
// The wording of the resolution advice of the page shown; false when the resolution suits it.
inline Hook<bool(char16_t* text)> ResolutionAdvice{HookProvider::PageReading, "checkResolution",
                                                   [](char16_t*) { return false; }};
// The warning dialogs of a read page.
inline Hook<void()> ShowBadStavesWarningModalDlg{HookProvider::Dialogs, "ShowBadStavesWarningModalDlg", [] {}};
inline Hook<void()> ShowPercussionStavesWarningModalDlg{HookProvider::Dialogs, "ShowPercussionStavesWarningModalDlg",
                                                        [] {}};
inline Hook<void()> ShowAccuracyWarningModalDlg{HookProvider::Dialogs, "ShowAccuracyWarningModalDlg", [] {}};

// Messages of batch reading.
constexpr int kMsgNoStavesFound = 461;
constexpr int kMsgNoStavesHandwritten = 1227;
constexpr int kMsgProblemCode4 = 1177;
constexpr int kMsgRereadQuestion = 516;
constexpr int kMsgRereadSeparator = 615;
constexpr int kMsgRereadMiddle = 517;
constexpr int kMsgRereadEnd = 518;

namespace viewpages {

// Starts the next marked page, lets the running read go on, or stops it.
void ViewpagesTestReadNextsForReading();
// While held (the score is being printed) the batch starts no read; a start asked for meanwhile
// is made when the hold ends.
void HoldBatchReading(bool hold);
// Some listed entry is marked for reading.
bool AnyPagesLeftToRead();
// The last run of ViewpagesTestReadNextsForReading stopped the batch at a refused read (a full
// score, a declined warning): the pages still marked wait for the next run. False again once a
// read starts.
bool BatchStoppedAtRefusal();
// Tells the user that the score holds as many pages as it can (message 610), once until a page
// is next read.
void ReportScoreFull();
// Prepares entry to be read into the current score at position and starts the batch.
void Viewpages_SetupScanToRead(int entry, int position);
// Saves the current score (into "Working Documents" when it has no file), collapses or removes
// its entries, and closes it when asked. False when the score has pages and could not be saved
// (the writer has shown why): the score, its entries and its file name then stay as they were.
bool AutoSaveAndClose(bool close, bool remove);
// Association repairs after a score file was loaded.
void Viewpages_RemoveBadFileAssociations();
void Viewpages_MendBrokenFileAssociations();
// Score page `page` (from 1) was edited: its entry is no longer new.
void Viewpages_UpdateEditedFlag(int page);
// Shows the pending problem of an entry, or of the entry of score page `page` with its
// accuracy warning.
void Viewpages_ShowMessagesForScan(int entry);
void Viewpages_ShowMessagesForPage(int page);
// The list's part of loading a score file: associations, page numbers, order, the index.
void tidyPageListAfterLoad();
// The file name of the automatic save of a score named `leaf`: "Working Documents:" + leaf, with
// the path characters of leaf replaced by '_', + ".opt".
void WorkingDocumentName(const char16_t* leaf, char16_t* out, int units);

// Installs the page-list view's hooks of the list model and batch reading.
void InstallViewPagesHooks();

}  // namespace viewpages
