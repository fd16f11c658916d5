// The page store's hooks that ask about the scanned-page window, and its smallest score window
// height. Kept apart because the page
// store's hook header and the window layer name one operation alike.
#pragma once
#include <cstdint>

// Closes the scanned-page window through its handler, when it is open.
void CloseScannedPageWindow();
// Connects `scannedWindowExists` and `CloseScannedWindow` to the scanned-page window.
void InstallScannedWindowLinks();
// Connects `immediatelyRedrawScannedAndMainWin` to the window layer's immediate redraw.
void InstallScannedRedraw();
// The page store's smallest score window height (`dispWinSizeY`; -1: take the next computed).
int32_t& dispWinSizeYRef();
