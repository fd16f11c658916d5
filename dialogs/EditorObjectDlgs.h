// The score editor's object dialogs as the shell reaches them: opening one by the number of the
// application command that asks for it, and telling whether one is open and handing it an event
// by the number the shell closes them by.
//
// Main thread only.
#pragma once
#include "host/events/CarbonEvents.h"

// Opens the dialog of object command `which` (0 clef, 1 symbol, 2 time signature, 3 tuplet, 4 key
// signature, 5 multi-bar rest); false for a number that is not one of these dialogs.
bool OpenEditorObjectDialog(int which);

// The shell's numbers of the object dialogs a closing score window closes (the order it closes
// them in).
enum EditorObjectDialog {
  kEditorKeysigDlg = 1,
  kEditorTupletDlg = 3,
  kEditorMultirestDlg = 4,
  kEditorFingeringDlg = 5,
  kEditorTextEditDlg = 6,
  kEditorChordDiagramDlg = 7,
  kEditorTimesigDlg = 8,
  kEditorClefDlg = 9,
  kEditorSymbolDlg = 10,
  kEditorFindAndReplaceDlg = 14,
};
// Whether dialog `dialog` (numbered as above) is one of these and open.
bool EditorObjectDialogOpen(int dialog);
// Hands the event to dialog `dialog`'s procedure; eventNotHandledErr when it is not one of these
// or is closed.
OSStatus EditorObjectDialogProc(int dialog, EventRef event);
