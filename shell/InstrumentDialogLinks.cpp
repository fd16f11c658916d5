/*
 * Reports whether the instrument and set-up dialogs are open, routes events to their procedures,
 * and supplies the hook that closes the other object dialogs.
 */
#include "shell/InstrumentDialogLinks.h"

#include "dialogs/DialogFrame.h"
#include "dialogs/InstDlg.h"
#include "dialogs/InstSetupDlg.h"
#include "shell/DispatcherHooks.h"

bool InstrumentDialogOpen(int dialog) {
  return (dialog == kInstDlg && instDlg != nullptr) || (dialog == kInstSetupDlg && instsetupDlg != nullptr);
}

OSStatus InstrumentDialogProc(int dialog, EventRef event) {
  if (dialog == kInstDlg) return InstDlgProc(nullptr, event, nullptr);
  if (dialog == kInstSetupDlg) return InstSetupDlgProc(nullptr, event, nullptr);
  return eventNotHandledErr;
}

void InstallInstrumentDialogLinks() {
  // Every open object dialog but the set-up dialog gets the window-close event a closing score
  // window sends.
  CloseOtherObjectDialogs.set([] {
    EventRef close = nullptr;
    // False means that no event could be made and no dialog was told to close.
    if (CreateEvent(nullptr, kEventClassWindow, kEventWindowClose, GetCurrentEventTime(), 0, &close) != noErr)
      return false;
    // The dialogs share one event, released once after the loop.
    for (int d = 0; d < kObjectDialogCount; d++)
      if (d != kInstSetupDlg && objectDialogOpen(d)) ObjectDialogProc(d, close);
    ReleaseEvent(close);
    return true;
  });
}
