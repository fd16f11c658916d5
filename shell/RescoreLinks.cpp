#include "shell/RescoreLinks.h"

#include "dialogs/DialogFrame.h"
#include "dialogs/RescoreDlg.h"
#include "document/ScoreWindowHooks.h"
#include "pages/PageData.h"
#include "platform/WindowLayer.h"
#include "records/DrawnRecords.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"
#include "render/PageRenderer.h"
#include "shell/DispatcherHooks.h"
#include "shell/ScannedLinks.h"
#include "shell/ScoreFrame.h"
#include "shell/WindowTable.h"

namespace {

constexpr int kRescoreCommand = 7;

// The new score from its first page, in the score window the re-layout's deletion of the old
// score closed.
void ShowRescoredScore() {
  imageexists = false;
  FirstRedraw = true;
  CurrentPage = 1;
  setPTimeSig();
  fillPageNum();
  updatePageIcons();
  dispWinSizeYRef() = -1;
  // Deleting the old score closed its window: a new one shows the new score.
  CreateOutput();
  scoreframe::setOutputSize(true);
  scoreframe::openOutput();
  if (outputWin) Window_ForceWholeRedraw(outputWin);
  ReCalculateOutimageHeight(false);
}

}  // namespace

void InstallRescoreLinks() {
  displayResults.set(ShowRescoredScore);
  RegisterRescoreScripting();
}

bool OpenRescoreObjectDialog(int which) {
  if (which != kRescoreCommand) return false;
  OpenRescoreDlg();
  return true;
}

bool RescoreDialogOpen(int dialog) { return dialog == kRescoreDlg && rescoreDlg != nullptr; }

OSStatus RescoreDialogProc(int dialog, EventRef event) {
  if (dialog != kRescoreDlg) return eventNotHandledErr;
  return RescoreDlgProc(nullptr, event, nullptr);
}
