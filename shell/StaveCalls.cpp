/*
 * Connects stave finding to the shell's warning preferences and starts it for a newly shown page.
 */
#include "shell/StaveCalls.h"

#include "pages/PageFolders.h"
#include "pages/PageList.h"
#include "reading/ReadingState.h"
#include "reading/StaveFinding.h"
#include "records/PageRecord.h"
#include "shell/Preferences.h"
#include "shell/Shell.h"

void InstallStaveFindingLinks() {
  installStaveFindingHooks();
  // Both preferences are read at each call, so later changes count without installing again.
  ShowBadStavesWarningOn.set([] { return ShowBadStavesWarning != 0; });
  ShowPercussionStavesWarningOn.set([] { return ShowPercussionStavesWarning != 0; });
}

void FindStavesOfNewPage() {
  if (PreviewMode || !imageexists || currScan < 0 || currScan >= nScans || openScan.nStaves != 0) return;
  // A nonzero ReadingThread means a page is being read.
  if (ReadingThread.load(std::memory_order_relaxed) != 0) return;
  makeStaveData(false);
}
