// Three small dialogs of the score editor: the tuplet dialog (DLOG 160, items 145: n or n:m and
// the bracket, with a button that sets the bracket of every tuplet), the multi-bar rest dialog
// (DLOG 155, items 142: 1 to 1023 bars) and the fingering dialog (DLOG 176, items 176: the
// finger of each of up to five notes of a chord, edited in the fingering object being edited).
//
// Main thread only.
#pragma once
#include <cstdint>

#include "host/events/CarbonEvents.h"

constexpr int kTupletDialog = 160;
constexpr int kTupletItems = 145;
constexpr int kMultirestDialog = 155;
constexpr int kMultirestItems = 142;
constexpr int kFingeringDialog = 176;
constexpr int kFingeringItems = 176;
// The menus behind the finger pop-ups: note 0's ("1" to "10") and the others' (" ", then "1" to
// "10"), filled when the dialog opens.
constexpr int kFingerMenu = 176;
constexpr int kFingerOrNoneMenu = 177;
constexpr int kFingeringNotes = 5;
constexpr int kMostBars = 1023;

// The finger (0 none, 1-10) of note `note` of a fingering object, and writing it (the other
// half of its byte kept).
int getFingerForNote(const uint8_t* object, int note);
void setFingerForNote(uint8_t* object, int note, int finger);

// The tuplet dialog's field read as n, or n:m (m 0 without a colon).
void TupletNumbers(const char16_t* text, int* n, int* m);

// The remembered choices.
int MultirestDefaultBars();
bool TupletBracketChoice();
// Forgets the tuplet and multi-bar rest dialogs' last choices, as at the start of a run.
void ForgetNoteGroupDlgChoices();

void OpenTupletDlg();
void OpenMultirestDlg();
namespace dlg {
// Opened by the editor right after it adds a fingering (a hook of the same name calls it).
void OpenFingeringDlg();
}  // namespace dlg
OSStatus TupletDlgProc(EventHandlerCallRef call, EventRef event, void* data);
OSStatus MultirestDlgProc(EventHandlerCallRef call, EventRef event, void* data);
OSStatus FingeringDlgProc(EventHandlerCallRef call, EventRef event, void* data);
bool TupletDlgOK(int& number);
bool MultirestDlgOK(int& bars);
void FingeringDlgOK(ControlRef rootControl, ControlRef* controls, int count);
void TupletDlgCancel(ControlRef rootControl);
void MultirestDlgCancel(ControlRef rootControl);
void FingeringDlgCancel(ControlRef rootControl);
