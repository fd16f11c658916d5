/*
 * Routes object-dialog commands and events to the transpose dialog by number; any other number is
 * turned down at once, leaving the caller free to try another dialog.
 */
#include "shell/TransposeLinks.h"

#include "dialogs/DialogFrame.h"
#include "dialogs/TransposeDlg.h"
#include "shell/DispatcherHooks.h"

namespace {
constexpr int kTransposeCommand = 6;
}  // namespace

bool OpenTransposeObjectDialog(int which) {
  if (which != kTransposeCommand) return false;
  OpenTransposeDlg();
  return true;
}

bool TransposeDialogOpen(int dialog) { return dialog == kTransposeDlg && transposeDlg != nullptr; }

OSStatus TransposeDialogProc(int dialog, EventRef event) {
  if (dialog != kTransposeDlg) return eventNotHandledErr;
  return TransposeDlgProc(nullptr, event, nullptr);
}
