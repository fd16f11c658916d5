/*
 * Carries out view commands on the score renderer and hands these functions to the hooks through
 * which other code reaches them. InstallViewLinks fills the hooks, so it has to run before a
 * command is sent through them. The zoom commands share outputZoomFit: fitting the window sets it
 * and a fixed percentage clears it, while the two step commands don't touch it here.
 */
#include "shell/ViewLinks.h"

#include <algorithm>
#include <cstdint>
#include <cmath>

#include "Code/FileExporting/MIDIFile.h"
#include "Code/FileExporting/MusicXMLExport.h"
#include "Code/FileExporting/NiffExport.h"
#include "document/PageStoreHooks.h"
#include "host/script/ScriptAnswers.h"
#include "document/ScoreWindowHooks.h"
#include "document/ShellHooks.h"
#include "document/StavePositions.h"
#include "platform/Gfx.h"
#include "platform/WindowLayer.h"
#include "render/PageRenderer.h"
#include "render/PrintManager.h"
#include "render/ScoreRenderer.h"
#include "shell/Dispatchers.h"
#include "shell/DragZoom.h"
#include "shell/FileDialogs.h"
#include "shell/Preferences.h"
#include "shell/ScoreFrame.h"
#include "shell/StepHooks.h"

namespace {

// Handles with a value of 10 or less, null included, stand for no window and must not be redrawn.
bool Real(WindowRef window) { return reinterpret_cast<uintptr_t>(window) > 10; }

void FitScoreWindow() {
  double z = GetFitToWindowZoomFactor();
  // Below the smallest zoom, or not a number at all, the smallest zoom is taken.
  if (!(z >= kScoreZoomMin)) z = kScoreZoomMin;
  z = std::min(z, kScoreZoomMax);
  outputZoomFit = true;
  CScoreRenderer::SetAbsoluteZoomFactor(z, true);
}

void SmoothAndRedraw() {
  CScoreRenderer::SetSmoothing(true);
  if (Real(scannedWin)) Window_ForceWholeRedraw(scannedWin);
  if (outimageWin) Window_ForceWholeRedraw(outimageWin);
}

void ApplyBordersToShownPage() {
  // The borders go on first, so that the page data stored next already has them.
  applyDocumentBorders(openScan);
  pagestore::storePageData(false, true, nullptr);
}

}  // namespace

void ZoomScoreWindow(int argument) {
  switch (argument) {
    case 0:
      FitScoreWindow();
      break;
    case 50:
    case 100:
    case 200:
      outputZoomFit = false;
      // Dividing by 100.0 keeps the fraction: 50 gives 0.5, where whole-number division would give
      // 0.
      CScoreRenderer::SetZoomFactor(argument / 100.0, true);
      break;
    case -1:
      windowops::ChangeZoomFactor(outputWin, g_DefaultZoomAdjustment);
      break;
    case -2:
      windowops::ChangeZoomFactor(outputWin, 0.75);
      break;
    default:
      break;
  }
}

void SetExportDefaultNames(const char16_t* path) {
  // The one path names all five exports, so each default is replaced when this runs, whatever it
  // held before.
  for (char16_t* name : {midiPath, xmlPath, niffPath, qtmPath, aiffPath}) copyFilenameOnlyTo(name, path);
}

void SetSaveFormatScoreFile() { SaveFilter = 1; }

int ExtraPixelOfFilledSlurs() { return CScoreRenderer::DocDToWorldD(CScoreRenderer::GetMacExtraPixel()); }

void RedrawScannedAndMainWindowsNow() { ::immediatelyRedrawScannedAndMainWin(); }

void InstallViewLinks() {
  ZoomScore.set(ZoomScoreWindow);
  PrintScore.set([](int) { CPrintManager::OnPrint(); });
  // A scripted run waits for its Print command to end before it looks at the window again.
  host::script::RegisterCondition("print-finished",
                                  [] { return !CPrintManager::Printing() && CPrintManager::PrintCommandsEnded() > 0; });
  SmoothScoreAndRedrawPages.set(SmoothAndRedraw);
  ApplyDocumentBordersToShownPage.set(ApplyBordersToShownPage);
  GFX_SetExtraPixelHook(ExtraPixelOfFilledSlurs);
}
