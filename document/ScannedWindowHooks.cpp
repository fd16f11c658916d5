/*
 * Connects the scanned-page window to its hooks by passing each function pointer of the table to
 * the matching hook.
 */
#include "document/ScannedWindowHooks.h"

// ShowDpiModalDlg is not set here because the dialogs provide it, not this window.
void installScannedWindowHooks(const ScannedWindowHooks& provided) {
  scannedWindowExists.set(provided.scannedWindowExists);
  immediatelyRedrawScannedAndMainWin.set(provided.immediatelyRedrawScannedAndMainWin);
  CloseScannedWindow.set(provided.CloseScannedWindow);
  ClaimLoadScannedHandler.set(provided.ClaimLoadScannedHandler);
  openImage.set(provided.openImage);
  ScaleScanned.set(provided.ScaleScanned);
  PreviewOff.set(provided.PreviewOff);
  RescanReplacesPage.set(provided.RescanReplacesPage);
  PageOnDottedPaper.set(provided.PageOnDottedPaper);
  LoadPDF.set(provided.LoadPDF);
}
