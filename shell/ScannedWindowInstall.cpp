// Connects the scanned-page window at start-up: its painter, and the hooks through which the
// page store, the reading task, the dispatcher and the toolbars reach it.
#include <cstdint>

#include "document/PageListViewHooks.h"
#include "host/script/ScriptAnswers.h"
#include "document/ScannedWindowHooks.h"
#include "render/WindowRedraw.h"
#include "shell/DispatcherHooks.h"
#include "shell/DragZoom.h"
#include "shell/OwnToolbars.h"
#include "shell/ScannedWindow.h"
#include "shell/StepHooks.h"

namespace scanned {

void InstallScannedWindow() {
  SetRedrawScannedPainter(RedrawScanned);
  ::openImage.set([](bool zoomToFit) { scanned::openImage(zoomToFit); });
  ::ScaleScanned.set([] { scanned::ScaleScanned(); });
  ClaimLoadScannedHandler.set(claimLoadScannedHandler);
  immediatelyRedrawScannedAndMainWin.set(redrawScannedAndMainNow);
  ::scannedKey.set([](int key) { scanned::scannedKey(key); });
  ::TurnPage.set([](int how) { scanned::TurnPage(how); });
  ::FindStaves.set([](int) { scanned::FindStaves(); });
  ::ZoomScanned.set([](int zoom) { scanned::ZoomScanned(zoom); });
  selectedStave.set([] { return selStave; });
  ::canScannedUndo.set([] { return scanned::canScannedUndo(); });
  ::canScannedRedo.set([] { return scanned::canScannedRedo(); });
  ::scannedZoomToFit.set([] { return scanned::scannedZoomToFit(); });
  installClickHandler();
  ::currentScannedPage.set([] { return scanned::currentScannedPage(); });
  ::numberOfScannedPages.set([] { return scanned::numberOfScannedPages(); });
  ::displayScanned.set([](int n) { scanned::displayScanned(n); });
  ::updateSelPageIcons.set([] { scanned::updateSelPageIcons(); });
  // The pointer entering and leaving a window and the keys: the scanned-page window's branch.
  PtrEnter.set(pointerEnters);
  PtrLeave.set(pointerLeaves);
  KeyPressed.set(keyPressed);
  // Scripts wait for the window to show a page.
  host::script::RegisterCondition("scanned-window", showsAPage);
  RegisterScannedScripting();
}

}  // namespace scanned
