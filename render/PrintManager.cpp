#include "render/PrintManager.h"

#include <cstdlib>

#include "render/ScoreRenderer.h"

namespace {
double OldZoomFactor = DEFAULT_ZOOM_ADJUSTMENT;
}

void CPrintManager::GetPageDimensionsForScreen(GrafPtr, SIZE& device, SIZE& logical, const Rect* r) {
  logical.cx = std::abs(r->right - r->left);
  logical.cy = std::abs(r->bottom - r->top);
  device.cx = int32_t(logical.cx * CScoreRenderer::GetPrecision());
  device.cy = int32_t(logical.cy * CScoreRenderer::GetPrecision());
}

void CPrintManager::SetPageMappingMode(GrafPtr, SIZE& device, const SIZE& logical) {
  if (!CScoreRenderer::IsPrinting()) return;
  // The zoom is kept even when the page has no size to map, so that the restore puts back the
  // zoom of this page and not one kept for an earlier one.
  OldZoomFactor = CScoreRenderer::GetAbsoluteZoomFactor();
  if (device.cy != 0) CScoreRenderer::SetAbsoluteZoomFactor(double(logical.cy) / device.cy, false);
}

void CPrintManager::RestorePageMappingMode(GrafPtr) {
  if (!CScoreRenderer::IsPrinting()) return;
  CScoreRenderer::SetAbsoluteZoomFactor(OldZoomFactor, false);
}
