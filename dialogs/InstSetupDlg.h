// The instrument set-up dialog: the staves of the score with their instrument names. It opens the
// instruments dialog for a stave or for a new one, deletes an empty stave and re-orders the
// names; removing a stave moves every later stave channel of every page down by one.
//
// Main thread only.
#pragma once

#include "host/controls/Lists.h"
#include "host/dialogs/Dialogs.h"
#include "host/events/CarbonEvents.h"
#include "platform/Hook.h"

// The 'DLOG' of the set-up dialog and its items.
constexpr int kInstSetupDialog = 175;
constexpr DialogItemIndex kInstSetupChange = 1, kInstSetupClose = 2, kInstSetupAdd = 3, kInstSetupDelete = 4,
                          kInstSetupTop = 5, kInstSetupUpFour = 6, kInstSetupUpOne = 7, kInstSetupDownOne = 8,
                          kInstSetupDownFour = 9, kInstSetupBottom = 10, kInstSetupList = 11;
// The word a stave without a name is shown with ("%s %d": the word and the stave's number).
constexpr int kInstStaveWord = 376;
// Said when a stave is to be added or deleted while a page is read into the score: the page's
// reading hands its result over with the stave count it copied when it began.
constexpr int kInstStavesWhileReading = 4093;

// The stave the instruments dialog works on (list row; stave channel currInst + 1). The stave
// count less one stands for a new stave.
inline int currInst = 0;

// Closes every open object dialog but the set-up dialog, as a closing score window does; true
// when they are closed. Deleting a stave calls it first: an open object dialog's edit block names
// an object by its stave channel, which the deletion gives to another stave. Until the shell
// installs it nothing can be closed, and the deletion is refused.
inline Hook<bool()> CloseOtherObjectDialogs{HookProvider::Shell, "CloseOtherObjectDialogs", [] { return false; }};

void OpenInstSetupDlg();
// Opens the set-up dialog on the stave in `channel` (the stave of an instrument button): that
// stave's row is selected, also when the dialog is open already.
void OpenInstSetupDlgOnStave(int channel);
OSStatus InstSetupDlgProc(EventHandlerCallRef call, EventRef event, void* data);
void InstSetupDlgOK();
void InstSetupDlgCancel();

// Fills the list with the staves' rows: with `clear` the rows are deleted first; with
// `selectCurrent` (and staves) the row of currInst, row 0 when currInst is outside the rows, is
// selected and shown.
void MakeInstSetupDlg(DialogRef dialog, ListHandle list, bool clear, bool selectCurrent);
void updateInstSetupGrey(DialogRef dialog, ListHandle list);
// Moves the name of stave row `from` so that it comes before row `to`; the music stays.
void MoveInst(DialogRef dialog, ListHandle list, int from, int to);
// Removes the empty stave channel `channel` from the score; false (nothing changed) when the
// channel is not an empty stave or a page is being read (said with its message).
bool deleteStave(int channel);

// The text row r of the list shows: the name of stave channel r + 1, or "Stave r + 1".
std::u16string instSetupRowText(int row);
