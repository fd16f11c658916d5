/*
 * Forwards the window code's calls to same-named hooks, arguments unchanged.
 */
#include "shell/PageStoreCalls.h"

#include "document/PageStoreLinks.h"
#include "document/ScannedWindowHooks.h"

void CallScaleScanned() { ScaleScanned(); }
void CallPreviewOff(bool close) { PreviewOff(close); }
void CallOpenImage(bool preview) { openImage(preview); }
// Here -1 means not yet measured.
void ForgetDisplayHeight() { dispWinSizeY = -1; }
