#include "render/RendererStartup.h"

#include "document/ScoreWindowHooks.h"
#include "platform/WindowLinks.h"
#include "render/DrawnData.h"
#include "render/MusicFont.h"
#include "render/ScoreRenderer.h"

void StartRenderer() {
  CMusicFont::InitSymbols();
  ScoreWindowHooks hooks;
  hooks.findDrawnObject = FindDrawnObject;
  hooks.drawnObjectStave = DrawnObjectStave;
  hooks.clearDrawnObjects = ClearDrawnData;
  hooks.SetAbsoluteZoomFactor = CScoreRenderer::SetAbsoluteZoomFactor;
  installScoreWindowHooks(hooks);
  RendererWindowLinks links;
  links.GetScanWinHeight = CScoreRenderer::GetScanWinHeight;
  InstallRendererWindowLinks(links);
}

void StopRenderer() { CMusicFont::DeleteSymbols(); }
