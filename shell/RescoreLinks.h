// The rescore dialog's links to the score window: Tools > Rescore… (object-dialog command 7, also
// the button strip's button) opens it, the closing score window closes it with the other object
// dialogs, and scripted runs get their `rescore` step.
#pragma once
#include "host/events/CarbonEvents.h"

void InstallRescoreLinks();
// Opens the dialog for object-dialog command 7; false for the commands of other dialogs.
bool OpenRescoreObjectDialog(int which);
// Whether `dialog` (an ObjectDialog) is the rescore dialog and open.
bool RescoreDialogOpen(int dialog);
// The rescore dialog's procedure for `dialog`; eventNotHandledErr for other dialogs.
OSStatus RescoreDialogProc(int dialog, EventRef event);
