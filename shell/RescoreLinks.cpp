#include "shell/RescoreLinks.h"

#include "dialogs/RescoreDlg.h"
#include "document/ScoreWindowHooks.h"
#include "pages/PageData.h"
#include "platform/WindowLayer.h"
#include "records/DrawnRecords.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"
#include "render/PageRenderer.h"
#include "shell/ScannedLinks.h"
#include "shell/ScoreFrame.h"
#include "shell/WindowTable.h"

namespace {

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
