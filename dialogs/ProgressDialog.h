// The progress dialog (DLOG 138): one modeless dialog for every long operation on the main
// thread. The caller opens it with a line of text, moves its bar from 0 to 100 and closes it.
// Every entry does nothing off the main thread.
//
// Items: 1 the operation line, 2 the progress bar (0..100), 3 the detail line.
#pragma once
#include "host/controls/Controls.h"
#include "host/events/CarbonEvents.h"

extern ControlRef progressControl;

// Messages and strings of the dialog.
constexpr int kProgressFileMessage = 605;       // before the page image's name
constexpr int kProgressFileEndMessage = 606;    // after it
constexpr int kProgressLineEnd = 616;           // after the operation line
constexpr int kProgressWaitMessage = 741;       // the detail line until a caller sets it
constexpr int kProgressNote = 1183;             // the note ^0 shown when the caller asks for it

namespace dlg {

void OpenProgressDialog(const char16_t* text, bool showFile, bool addNote, bool);
void UpdateProgressDialog(int percent);
void CloseProgressDialog();

}  // namespace dlg

void OpenProgressDlg();
OSStatus ProgressDlgProc(EventHandlerCallRef call, EventRef event, void* data);
