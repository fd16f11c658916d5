// The rescore dialog of the score window (DLOG 188): which staves of the score to keep and which
// of their voices, in which order, on which page size, and whether the pages stand upright. OK
// lays the chosen staves out again on new pages (a whole score or extracted parts).
//
// The rows are rebuilt at every opening; the page size and the layout choice of the last OK are
// offered again for the whole run. A scripted run fills the rows with its `rescore` step and
// starts the same re-layout.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/controls/Lists.h"
#include "host/dialogs/Dialogs.h"
#include "host/events/CarbonEvents.h"
#include "platform/Hook.h"
#include "records/ScoreDocument.h"
#include "relayout/Decode.h"
#include "relayout/RelayoutState.h"

constexpr int kRescoreDialog = 188;
// The dialog's items.
constexpr DialogItemIndex kRescoreOK = 1, kRescoreCancel = 2, kRescoreTop = 3, kRescoreUpFour = 4,
                          kRescoreUpOne = 5, kRescoreDownOne = 6, kRescoreDownFour = 7, kRescoreBottom = 8,
                          kRescorePageSize = 9, kRescorePortrait = 10, kRescoreLandscape = 11,
                          kRescoreList = 12;
// The menu of the page-size pop-up, filled with strings 1271 and on, one per row of g_PageSizes.
constexpr int kRescorePageSizeMenu = 1880;
constexpr int kStrRescorePageSizes = 1271;
// "Stave": an unnamed stave's row is "Stave 3".
constexpr int kStrRescoreStave = 376;
// The suffix that tells rows of the same name apart (" (%s)" with the letter a, b, ...); it is
// cut to five units.
constexpr int kStrRescoreSuffix = 1265;
constexpr int kRescoreSuffixUnits = 5;
// Shown in a row instead of the voices when the stave has bars of bad timing; the message said
// when such a row is pressed.
constexpr int kStrRescoreBadTiming = 1317;
constexpr int kMsgRescoreBadTiming = 1314;
// The height of a list row (pixels).
constexpr int kRescoreRowHeight = 16;

// The voices the dialog offers (bits 0-3 for voices 1-4).
constexpr int kRescoreVoices = 4;

// One row per stave channel 1 .. n - 1 of the score, in the order the new staves take.
extern RescoreStaves g_RescoreStaves[kScoreChannels];
// The row count the last build made (n - 1).
extern int g_RescoreRowCount;
// The current row (-1 none).
extern int g_curSel;
// The x offset in a row of the first voice cell, and the width of each voice cell (pixels).
extern int g_RescoreVoiceX, g_RescoreVoiceWidth;
// The layout choice (10 upright pages, 11 pages on their side) and the page-size index of the
// last OK.
extern int defaultPLSelection, defaultPSSelection;

// The voices of a stave the dialog offers: the voices its notes use, made contiguous from voice 1
// (voice 1 always).
uint8_t RescoreVoicesAvailable(int channel);
// Builds one row per stave channel of the score shown, each with all its voices chosen (none for
// a stave with bars of bad timing), named by its instrument. Returns the row count.
int BuildRescoreRows();
// Shows the finished new score from its first page in the score window.
inline Hook<void()> displayResults{HookProvider::ScoreWindow, "displayResults", [] {}};

// The page-size pop-up (item 9) of the open dialog.
extern ControlRef pagesizebox;

// The current row (g_curSel).
int getSelectedRescoreItem();

void OpenRescoreDlg();
OSStatus RescoreDlgProc(EventHandlerCallRef call, EventRef event, void* data);
// OK, also Return and Enter: keeps the layout choice (10 or 11) and the page-size index in
// `layout` and `pageSize`, closes the dialog and lays the rows out again (RunRescore). False when
// the dialog is not open, or (with the re-layout's message, the dialog left open) when more than
// five rows are chosen or a row chooses voice 3 or 4 of a stave that has notes in them.
bool RescoreDlgOK(int& layout, int& pageSize);
// Cancel, Escape and the close box: closes the dialog; the score stays as it is.
void RescoreDlgCancel();

// Builds the rows (BuildRescoreRows) and puts one list row per stave in `list`: with `clear` the
// rows are deleted first; with `selectCurrent` and at least one row, the row of currInst (row 0
// when currInst is outside the rows) becomes current, selected and shown. True.
bool MakeRescoreDlg(DialogRef dialog, ListHandle list, bool clear, bool selectCurrent);
// Exchanges rows a and b, makes b current, updates the buttons and redraws the list.
void MoveRescoreStave(DialogRef dialog, ListHandle list, int a, int b);
// The move buttons: up (3-5) when a row above the current one exists, down (6-8) when one below.
void updateRescoreGrey(DialogRef dialog, ListHandle list);
// A press in the list at (x, y) from the top-left of item 12 (after the list has taken it): the
// row's stave is taken in or left out, or one voice of it is chosen or not; then the row becomes
// current (-1 below the rows). A double press changes nothing.
void RescoreListClicked(DialogRef dialog, ListHandle list, int x, int y, bool doubleClick);

// The list definition: its draw message draws a row (DrawRescoreItem), its highlight message
// inverts the cell (rescoreListHighlight).
void rescoreListProc(int16_t message, Boolean selected, Rect* cellRect, Cell cell, int16_t dataOffset,
                     int16_t dataLen, ListHandle list);
// One row: the name, then the chosen voices' numbers in their cells (or "Bad timing"), the whole
// row inverted when a voice is chosen, a dotted frame round the current row.
void DrawRescoreItem(bool selected, Rect* cellRect, Cell cell, short row, ListHandle list);
void rescoreListHighlight(Rect* cellRect);

// Runs the re-layout of the rows on page size `pageIndex` (a row of g_PageSizes), upright or on
// its side, as the dialog's OK does: extractParts's answer. A new score in place is shown.
bool RunRescore(int pageIndex, bool portrait);

// The scripted form of the dialog: "ROW ... [page P] [landscape]", each ROW a stave and the
// voices it keeps ("1:12" stave 1, voices 1 and 2). The rows given come first, in their order;
// every other stave is left out. False with *error for words that choose nothing a person could
// choose in the dialog.
bool RescoreScriptStep(const std::vector<std::string>& words, std::string* error);
// Registers `rescore` with the scripted runs.
void RegisterRescoreScripting();
