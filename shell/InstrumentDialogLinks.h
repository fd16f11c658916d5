// The shell's side of the instrument set-up and instruments dialogs: whether each is open and
// its procedure, for the closing score window, and the closing of the other object dialogs
// before a stave is deleted.
#pragma once
#include "host/events/CarbonEvents.h"

// For the object dialogs kInstDlg and kInstSetupDlg (shell/DispatcherHooks.h); false and
// eventNotHandledErr for the others.
bool InstrumentDialogOpen(int dialog);
OSStatus InstrumentDialogProc(int dialog, EventRef event);
// Installs the set-up dialog's way to close the other object dialogs.
void InstallInstrumentDialogLinks();
