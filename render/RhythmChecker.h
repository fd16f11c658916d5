// The rhythm checker: walks the stave channels bar by bar, adds up each voice's time and compares
// it with the bar length of the time signature in force. It marks faulty bars on the page shown,
// lists them for the rhythm-errors window, counts them after a read and warns before a save.
#pragma once
#include <cstdint>

#include "platform/Hook.h"

// One faulty bar: its page (from 1), its bar number, its stave channel and the offset of the
// barline that closes it in that channel.
struct BadTimingPos {
  int32_t page;
  int32_t bar;
  int32_t channel;
  int32_t offset;
};
constexpr int kMaxBadBars = 256;
// The faulty bars listed in the rhythm-errors window, and the one selected there (-1 none).
inline BadTimingPos g_BadBarList[kMaxBadBars] = {};
inline int32_t g_NBadBars = 0;
inline int32_t g_CurrentBadBar = -1;
// The rows the rhythm-errors window showed at its last redraw (the others lie below its edge).
inline int32_t g_NBadBarsDrawn = 0;

// The checking walk stops at the page that brings the pages with faults to this many.
constexpr int kMaxFaultyPages = 20;
// The save warning lists at most this many pages.
constexpr int kListedFaultyPages = 6;

// The bad-timing warning shown before a save (the page list in `btwarning_str`): true to go on.
// Until the dialogs provide it the save goes on: refusing would lose the user's work.
inline Hook<bool()> ShowBTWarningModalDlg{HookProvider::Dialogs, "ShowBTWarningModalDlg", [] { return true; }};

namespace rhythm {

// Drawing mode (`draw`): marks the faulty bars of the page shown (only with `DrawBeatCount` on).
// Checking mode: the whole score (page -1) or one page (from 1); walks only with
// `ShowBTWarning` on or a positions array given. nBars counts the bars checked, nPositions the
// faulty ones, positions[] receives the first 256 sorted by page, bar and channel; timeSigFound
// tells whether a time signature was met or in force. Any output may be null. Without
// nPositions a faulty score asks the warning dialog, and its answer is the result; else true.
bool reportBadTiming(bool draw, int* nBars, int* nPositions, bool* timeSigFound, int page, BadTimingPos* positions);

// The marks of one bar whose voices' times (counters, cleared afterwards with the tuplet flags)
// do not make the bar length of num over the denominator code den: the difference of each faulty
// voice in its colour, and a red frame from barStartX to x over a row `height` high whose top is
// at y (y upward); `current` draws the frame solid (the bar selected in the rhythm-errors window).
void drawbeatcount(int32_t counters[4], int num, int den, int x, int y, bool tupletFlags[4], bool keepEmpty,
                   int barStartX, int height, bool current);
// Two dotted red lines at x where a barline seems to be missing, over a stave of `height` whose
// top is at y (y upward).
void drawMissingBarlineWarning(int x, int y, int height);

// Whether the bar of stave channel `stave` whose closing barline lies at `offset` is the row
// selected in the rhythm-errors window (a row it shows).
bool currentBadBar(int stave, int32_t offset);

// The time of a note or rest of value code `code` (whole note 7 = 1024) with its dots.
int32_t ValueUnits(int code, int dots);

}  // namespace rhythm

// Connects the checker to the save warning, the reading task's accuracy check and the dialogs'
// answer.
void InstallRhythmCheckerHooks();
