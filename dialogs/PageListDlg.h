// The page list dialog: the stored pages as a three-column list (name, reading state, marked for
// reading) where pages are shown, moved, marked or unmarked, selected in groups and deleted.
// Every change is written to the page index at once.
//
// Main thread only.
#pragma once

#include "host/controls/Lists.h"
#include "host/dialogs/Dialogs.h"
#include "host/events/CarbonEvents.h"

// Texts of the state column (by state byte 0 to 4), the mark column, and the question asked before
// pages not yet read into a score are deleted.
constexpr int kListStateTexts[5] = {134, 133, 135, 132, 582};
constexpr int kListMarked = 136, kListUnmarked = 137;
constexpr int kListDeleteQuestion = 514;
// Said when a deletion leaves out the page being read.
constexpr int kListPageBeingRead = 4077;

void OpenListDlg();
// Fills the list from the page list: with `clear` the rows are deleted first; with `selectCurrent`
// (and pages) the row of currScan, row 0 when currScan is outside the list, is selected and shown.
bool MakeListDlg(DialogRef dialog, ListHandle list, bool clear, bool selectCurrent);
// Moves stored page `from` so that it comes before the page now at `to`.
void MoveScan(DialogRef dialog, ListHandle list, int from, int to);
void updateListGrey(DialogRef dialog, ListHandle list);
void ListDlgOK();
void ListDlgCancel();
OSStatus ListDlgProc(EventHandlerCallRef call, EventRef event, void* data);
