#include "shell/TransposeLinks.h"

#include "dialogs/DialogFrame.h"
#include "dialogs/TransposeDlg.h"
#include "shell/DispatcherHooks.h"

namespace {
constexpr int kTransposeCommand = 6;
}  // namespace

bool OpenX7ObjectDialog(int which) {
  if (which != kTransposeCommand) return false;
  OpenTransposeDlg();
  return true;
}

bool X7DialogOpen(int dialog) { return dialog == kTransposeDlg && transposeDlg != nullptr; }

OSStatus X7DialogProc(int dialog, EventRef event) {
  if (dialog != kTransposeDlg) return eventNotHandledErr;
  return TransposeDlgProc(nullptr, event, nullptr);
}
