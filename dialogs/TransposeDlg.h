// The transpose dialog of the score window (DLOG 170): one stave or all staves moved by an
// interval (a direction, a number of letter steps and a quality), optionally with their key
// signatures, as one undo step. Each chosen stave that is not tablature gets the editor's stave
// transposition; then its chord symbols are spelled anew and its chord diagrams re-fingered by
// the staff transposer. Tablature staves stay as they are.
//
// The dialog is modeless and stays open until OK succeeds or it is cancelled; the choice lives on
// in the statics below for the whole run.
//
// Main thread only.
#pragma once
#include "host/controls/Controls.h"
#include "host/events/CarbonEvents.h"

constexpr int kTransposeDialog = 170;
// Pop-up menus: the staves (filled when the dialog opens), the qualities, the interval numbers.
constexpr int kTransposeStaveMenu = 1700;
constexpr int kTransposeQualityMenu = 1701;
constexpr int kTransposeNumberMenu = 1702;
// "All staves"; "Stave" (an unnamed stave's entry is "Stave 3").
constexpr int kMsgAllStaves = 1252;
constexpr int kMsgStave = 376;
// A stave's data broke while it was being transposed; the score was put back.
constexpr int kMsgTransposeDamaged = 4094;

// The choice, kept across openings: the radio item of the direction (6 up, 7 down), the interval
// number (0 a unison, 7 an octave), the quality (0 augmented, 1 major or perfect, 2 minor or
// diminished) and whether key signatures move.
extern int defaultDirection, defaultDiatonic, defaultChromatic;
extern bool defaultTransposeKeySigs;

void OpenTransposeDlg();
OSStatus TransposeDlgProc(EventHandlerCallRef call, EventRef event, void* data);
// Stores the dialog's choice in the four references and, unless `checkOnly`, transposes. False
// (after a beep or a message) leaves the dialog open and the score as it was.
bool TransposeDlgOK(int& direction, int& number, int& quality, bool& keySigs, bool checkOnly);
void TransposeDlgCancel(ControlRef root);
