// The window layer's calls of the page and score deletion, in a file of their own: the window
// layer's header and the page store's hook headers name one redraw call each.
#include "pages/ScoreDeletion.h"
#include "platform/CarbonWindow.h"
#include "platform/Gfx.h"
#include "platform/WindowLayer.h"
#include "platform/WindowLinks.h"

namespace scoredeletion {

bool ScoreWindowIsOpen() { return !IsPseudoWindow(outputWin); }

void CloseScoreWindow() { Wimp_CloseWindow(outputWin); }

void TitleScoreWindow(const char16_t* title) {
  if (ScoreWindowIsOpen()) Window_SetTitle(outputWin, title);
}

void RedrawPageImagePane() {
  if (!IsPseudoWindow(outimageWin)) Window_ForceWholeRedraw(outimageWin);
}

void ActivateFrontWindowAndArrow() {
  if (ShellEvents().DoActivate) ShellEvents().DoActivate(FW_findFrontNonFloatWindow(), true);
  GFX_SetDefaultPtr();
}

}  // namespace scoredeletion
