// The renderer's redraw requests to the score window and the block recolouring of a window.
#include <algorithm>

#include "platform/WindowLayer.h"
#include "render/DrawnData.h"
#include "render/PageImageDrawing.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"

// ---------------------------------------------------------------------------------------------
// Redraw requests

namespace {

// Document y runs upward while the drawn-stave tables run downward, hence the negated values. The
// band reaches 64 document units past both edges of the stave, and an index outside the drawn
// staves does nothing. `lowerExtra` pushes the lower edge further out by that many window units.
void RedrawBand(int i, int x0, int x1, int lowerExtra) {
  if (i < 0 || i >= kDrawnStaves) return;
  int top = int(CScoreRenderer::DocYToWindowY(64 - dstavey1[i]));
  int bottom = int(CScoreRenderer::DocYToWindowY(-dstavey2[i] - 64)) - lowerExtra;
  Window_ForceRedraw(outputWin, x0, bottom, x1, top);
}

}  // namespace

void CScoreRenderer::RedrawStaff(int i) { RedrawBand(i, int(DocXToWindowX(0)), MAX_SCREEN_COORD, 0); }
void CScoreRenderer::RedrawStaffFullWidth(int i) { RedrawBand(i, 0, 4096, 0); }
void CScoreRenderer::RedrawStaffWindowWidth(int i) { RedrawBand(i, 0, WinSizeX, 1); }

void CScoreRenderer::RedrawRegion(WindowRef window, double x0, double y0, double x1, double y1) {
  Window_ForceRedraw(window, int(DocXToWindowX(x0)), int(DocYToWindowY(y0)), int(DocXToWindowX(x1)),
                     int(DocYToWindowY(y1)));
}

void CScoreRenderer::ChangeBlockColour(double x0, double y0, double x1, double y1, int from, int to, GrafPtr port) {
  // Ends are compared as whole units: 10.2 and 10.9 both truncate to 10, so such a block is left
  // alone.
  if (int(x0) == int(x1) || int(y0) == int(y1)) return;
  int left, top, right, bottom;
  // For the cursor colours the block grows by one document unit and one window unit on each side,
  // with y ordered first so that it grows outwards.
  if (from == cursor_colour || from == cursor_colour2) {
    left = int(DocXToWindowX(x0 - 1)) - 1;
    top = int(DocYToWindowY(std::max(y0, y1) + 1)) + 1;
    right = int(DocXToWindowX(x1 + 1)) + 1;
    bottom = int(DocYToWindowY(std::min(y0, y1) - 1)) - 1;
  } else {
    left = int(DocXToWindowX(x0));
    top = int(DocYToWindowY(y0));
    right = int(DocXToWindowX(x1));
    bottom = int(DocYToWindowY(y1));
  }
  changeBlockColour(left, top, right, bottom, from, to, port);
}
