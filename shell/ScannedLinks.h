// The scanned-page window's hooks that the window handlers and the score window's frame call,
// and the hooks of the page store that ask about that window. Kept apart because the page
// store's hook header and the window layer name one operation alike.
#pragma once
#include <cstdint>

void CallPreviewOff(bool close);
void CallScaleScanned();
// Closes the scanned-page window through its handler, when it is open.
void CloseScannedPageWindow();
// Connects `scannedWindowExists` and `CloseScannedWindow` to the scanned-page window.
void InstallScannedWindowLinks();
// The page store's smallest score window height (`dispWinSizeY`; -1: take the next computed).
int32_t& dispWinSizeYRef();
