// The shell's side of the transpose dialog: the object-dialog command that opens it (Tools >
// Transpose…, its key and the button strip's button) and the close and event routes of the
// object dialogs.
#pragma once
#include "host/events/CarbonEvents.h"

// Opens the dialog for object-dialog command 6; false for the commands of other dialogs.
bool OpenTransposeObjectDialog(int which);
// Whether `dialog` (an ObjectDialog) is the transpose dialog and open.
bool TransposeDialogOpen(int dialog);
// The transpose dialog's procedure for `dialog`; eventNotHandledErr for other dialogs.
OSStatus TransposeDialogProc(int dialog, EventRef event);
