// The frame every dialog of the program uses: the dialog globals (null while a dialog is closed)
// and the list globals beside them, placing a dialog, hit-testing its list box, moving the
// keyboard focus, opening a modeless dialog with its event procedure and running a modal one.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "host/controls/Lists.h"
#include "host/dialogs/Dialogs.h"
#include "host/events/CarbonEvents.h"
#include "platform/Hook.h"

// The program's dialogs. The zoom and preferences dialogs live in platform/DialogHelpers.h.
extern DialogRef saveDlg, openDlg, listDlg, scanDlg, keysigDlg, tupletDlg, mrestDlg, texteditDlg, timesigDlg,
    clefDlg, texttypesDlg, reverbDlg, instDlg, transposeDlg, instsetupDlg, chorddiagramDlg, fingeringDlg, addbarsDlg,
    symbolDlg, hnpstyleDlg, hnpstyleeditDlg, rescoreDlg, findandreplaceDlg, aboutDlg, dpiDlg, scannameDlg,
    progressDlg, readingDlg, warningDlg, macos9Dlg, pdfpasswordDlg, pdfpagerangeDlg;

// The list of each list dialog, reset to null before its dialog is made.
extern ListHandle listList, prefsList, instList, groupList, instsetupList, rescoreList, clefList, symbolList;

// 'DLOG' numbers of the dialogs built so far.
constexpr int kPreferencesDialog = 129;
constexpr int kPageListDialog = 136;
constexpr int kScanDialog = 137;
constexpr int kProgressDialog = 138;
constexpr int kPDFPageRangeDialog = 141;
constexpr int kDpiDialog = 150;
constexpr int kScanNameDialog = 151;
constexpr int kPDFPasswordDialog = 182;
constexpr int kScanNextDialog = 191;

// Reported when a dialog's 'DLOG' or its item list cannot be read.
constexpr int kMessageDialogUnreadable = 1771;

// Ticks a button stays highlighted when Return, Enter or Escape chooses it.
constexpr UInt32 kKeyFlashTicks = 8;

// What the shell gives the dialogs: the modal event filter of every modal dialog, the activate
// handler of the warnings, opening a local HTML page and a document with its owning application.
inline Hook<Boolean(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit)> ModalEventFilterP{
    HookProvider::Shell, "ModalEventFilter", StdFilterProc, HookDefault::Working};
// The activate handler the warning dialogs are made with: told each time a warning's window is
// activated (1) or deactivated (0).
inline Hook<void(WindowRef window, unsigned char active)> ActivateHandlerProcP{
    HookProvider::Shell, "ActivateHandlerProc", [](WindowRef, unsigned char) {}};
inline Hook<void(const char16_t* path)> OpenHTMLHook{HookProvider::Shell, "OpenHTML", [](const char16_t*) {}};
inline Hook<bool(const char16_t* path)> OpenDocumentHook{HookProvider::Shell, "OpenDocument",
                                                          [](const char16_t*) { return false; }};

// ---- placing ------------------------------------------------------------------------------------
// Where a dialog window of width x height goes on a screen: centred across and a third of the
// free height down, with 6 pixels of frame allowed for.
Point CentredDialogPosition(const Rect& screen, int width, int height);
// Where a dialog window of width x height goes when it is placed at the mouse: centred on the
// pointer, then each coordinate raised to the lower bound and lowered to the upper bound of
// `bounds` narrowed by 2 pixels each side, its left side further by `leftInset`.
Point MouseDialogPosition(const Rect& bounds, Point mouse, int width, int height, int leftInset);
// Whether MouseDialog centres the dialog rather than placing it at the pointer: on systems of
// version 10.7 and later (major above 9 and minor above 6).
bool MouseDialogCentres(int major, int minor);

void CentreDialog(DialogRef dialog);
void MouseDialog(DialogRef dialog);

// ---- items ----------------------------------------------------------------------------------------
// When `where` (dialog-local) falls on the list box of the dialog (widened 15 pixels to the right
// for a list with a vertical scroll bar), stores its item number in *item and returns true.
bool ListBoxClick(short* item, DialogRef dialog, Point where);
// Moves the keyboard focus to the next control of the dialog, the previous one when `reverse`.
void DialogTab(DialogRef dialog, bool reverse);

// ---- modeless dialogs -------------------------------------------------------------------------------
// Event kinds of each group of modeless dialogs.
enum class DialogEvents {
  Standard,     // 'wind' 1004, 5, 6, 72, 1, 26, 27; 'mous' 1; 'keyb' 1, 2
  List,         // the standard kinds and 'mous' 10
  Keys,         // the standard kinds and 'keyb' 3
  Progress,     // 'wind' 1004, 5, 6, 1
};

// The window event of kind 1004 with which the opener asks a procedure to fill its dialog.
constexpr EventKind kEventWindowInitialise = 1004;

// Opens the modeless dialog of 'DLOG' `resource` into *global: when it is open already it is only
// shown and selected; otherwise `lists` (null-terminated, may be null) are reset, the dialog is
// made, `proc` installed for `events`, items 1 and 2 set as default and cancel items
// (`cancelItem`), the procedure called with 'wind' 1004, and the dialog drawn and selected.
// False when the dialog cannot be made (message 1771).
bool OpenModelessDialog(DialogRef* global, int resource, EventHandlerUPP proc, DialogEvents events,
                        ListHandle* const* lists = nullptr, DialogItemIndex cancelItem = 2);

// Disposes of a modeless dialog and clears its global (nothing when it is closed).
void CloseModelessDialog(DialogRef* global);

// Sends the dialog's procedure a 'wind' event of kind `kind` (72 closes it as its Cancel would).
void SendDialogWindowEvent(DialogRef dialog, EventKind kind);

// The parts of a modeless procedure that every dialog shares:
// - 'wind' 1 draws the dialog, 5 and 6 redraw its focus frames, 26 and 27 keep it on the screen;
// - 'keyb' 1 and 2: Return and Enter flash the default item and run `ok`; Escape and
//   Command-period flash the cancel item and run `cancel`; Tab moves the focus.
// Returns noErr when it handled the event. `ok` and `cancel` may be null.
OSStatus CommonDialogEvent(DialogRef dialog, EventRef event, void (*ok)(), void (*cancel)());

// The item a 'mous' 1 event of a modeless dialog lands on: the list box's item when the press is
// on a list, otherwise the item under the pointer, after the Control Manager has tracked a press
// on an active control. 0 when no item is there (the event is not handled);
// kDialogClickConsumed when the press was released off its control (it does nothing).
constexpr DialogItemIndex kDialogClickConsumed = -1;
DialogItemIndex DialogItemHit(DialogRef dialog, EventRef event, bool* doubleClick = nullptr);

// ---- modal dialogs ------------------------------------------------------------------------------------
// Makes the modal dialog of 'DLOG' `resource` into *global: default and cancel items, centred.
// With `activateHandler` its window's activations and deactivations go to ActivateHandlerProcP.
// Null when it cannot be made (message 1771); the caller then acts as if it was cancelled.
DialogRef BeginModalDialog(DialogRef* global, int resource, DialogItemIndex defaultItem, DialogItemIndex cancelItem,
                           bool activateHandler = false);
// Replaces the static texts by static-text controls, sets the check box item (0: none) to the
// control font of kind 3, shows and selects the dialog.
void ShowModalDialog(DialogRef dialog, int checkBox);
// The next item hit, through ModalDialog with the program's modal event filter.
DialogItemIndex NextModalItem(DialogRef dialog);
// Disposes of the dialog, clears its global and enables the application menu's Preferences and
// Quit commands again.
void EndModalDialog(DialogRef* global);
