// The rhythm-error window: the bars whose note values do not add up to their time signature,
// refreshed from the rhythm check on every redraw; a click on a row shows that bar in the score
// and marks it there.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "render/RhythmChecker.h"

// Row i of the list has its text baseline at g_RhythmErrorRowStartY + g_RhythmErrorRowHeight * i.
constexpr int g_RhythmErrorRowHeight = 16;
constexpr int g_RhythmErrorRowStartY = 14;

namespace rhythmwindow {

// Paints the window (its origin is not used): the refreshed list, the selected row on a dark red
// bar, and a last line telling how many rows did not fit.
void RedrawRhythmError(int originX, int originY);
// Empties the list and the selection (pages deleted, the score replaced).
void ResetBadBars();
// A copy of the list, its drawn rows and its selection; the call returned puts the copy back.
std::function<void()> HoldBadBars();
// A click (record of shell/WindowTable.h) in the window: on a shown row it shows and selects that
// bar, elsewhere it clears the selection.
void rhythmErrorClicked(int32_t* block);

// The check the window lists: fills `list` (at most kMaxBadBars rows) and `count` with every
// faulty bar of the score; false when nothing could be checked. The rhythm checker's own check
// unless another is given (null puts it back).
using BadBarCheck = bool (*)(BadTimingPos* list, int32_t* count);
void SetBadBarCheck(BadBarCheck check);

}  // namespace rhythmwindow

// Connects the window's painter, its click and the score editor's redraw and reset requests.
void InstallRhythmErrorWindow();
