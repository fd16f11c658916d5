/*
 * Gives the page store and the scan commands access to the scanned-page window and the scanning
 * code, by storing functions in their hooks. The two install functions must run before those hooks
 * are used.
 */
#include "shell/ScannedLinks.h"

#include <cstdint>

#include "host/events/CarbonEvents.h"
#include "document/PageStoreLinks.h"
#include "document/ScannedWindowHooks.h"
#include "pages/ScanAcquire.h"
#include "shell/Dispatchers.h"
#include "shell/LumvaneLink.h"
#include "shell/StepHooks.h"
#include "shell/ViewLinks.h"

extern WindowRef scannedWin;

namespace {
// Reference values up to 10 count as no window, so a plain null test would not be the same.
bool ScannedOpen() { return reinterpret_cast<uintptr_t>(scannedWin) > 10; }
}  // namespace

void CloseScannedPageWindow() {
  if (ScannedOpen()) SendWindowEvent(Event_Dispatcher_Scanned, kEventWindowClose);
}

void InstallScannedWindowLinks() {
  scannedWindowExists.set(ScannedOpen);
  CloseScannedWindow.set(CloseScannedPageWindow);
  // Scanning: the scan commands, preview mode, the rescanned page and the component's unloading.
  ScanCommand.set(ScanCommandRun);
  ScanReceived.set(scan::ScanReceived);
  messageLumvane.set(MessageLumvane);
  twainfinit.set(scan::twainfinit);
  ::PreviewOff.set(scan::PreviewOff);
  ::RescanReplacesPage.set(scan::RescanReplacesPage);
}

void InstallScannedRedraw() { immediatelyRedrawScannedAndMainWin.set(RedrawScannedAndMainWindowsNow); }

// Returns a reference because callers also write through it: the rescore link sets -1.
int32_t& dispWinSizeYRef() { return dispWinSizeY; }
