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

#include "platform/Hook.h"
#include "records/ScoreDocument.h"
#include "relayout/Decode.h"
#include "relayout/RelayoutState.h"

constexpr int kRescoreDialog = 188;
// "Stave": an unnamed stave's row is "Stave 3".
constexpr int kStrRescoreStave = 376;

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
