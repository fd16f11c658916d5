/*
 * Start-up builds the music symbols, then hands the score window a table of renderer functions and
 * installs the bracket, rhythm-checker, image-strip and window-layout hooks. From then on the
 * window reaches the renderer through these pointers, for example to measure the page or find a
 * drawn object. Shut-down frees the symbols and leaves the hooks installed.
 */
#include "render/RendererStartup.h"

#include "document/ScoreWindowHooks.h"
#include "platform/WindowLinks.h"
#include "render/DrawnData.h"
#include "render/MusicFont.h"
#include "render/OutImageStrip.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "render/RhythmChecker.h"
#include "render/StaffBrackets.h"

namespace {

// The measuring pass: the page shown drawn blind over the score window's area, which fills the
// drawn-object and drawn-stave tables.
void MeasureCurrentPage() {
  BlankDraw = true;
  Rect area;
  SetRect(&area, 0, 0, short(WinSizeX), short(WinSizeY));
  RedrawOutput(1, 1 - CScoreRenderer::GetScanWinHeight() - 26, nullptr, &area, false, nullptr);
}

// The hooks take functions, so these two wrap global flags; each call reads the flag's present
// value.
bool ZoomToFitOn() { return outputZoomFit; }
bool PerformanceModeOn() { return g_PerformanceMode; }

}  // namespace

void StartRenderer() {
  CMusicFont::InitSymbols();
  ScoreWindowHooks hooks;
  hooks.measureCurrentPage = MeasureCurrentPage;
  hooks.findDrawnObject = FindDrawnObject;
  hooks.drawnObjectStave = DrawnObjectStave;
  hooks.clearDrawnObjects = ClearDrawnData;
  hooks.SetAbsoluteZoomFactor = CScoreRenderer::SetAbsoluteZoomFactor;
  hooks.zoomToFitOn = ZoomToFitOn;
  hooks.performanceModeOn = PerformanceModeOn;
  hooks.GetFitToWindowZoomFactor = FitToWindowZoomForPage;
  installScoreWindowHooks(hooks);
  InstallStaffBracketHooks();
  InstallRhythmCheckerHooks();
  InstallOutImagePainter();
  RendererWindowLinks links;
  links.GetScanWinHeight = CScoreRenderer::GetScanWinHeight;
  InstallRendererWindowLinks(links);
}

void StopRenderer() { CMusicFont::DeleteSymbols(); }
