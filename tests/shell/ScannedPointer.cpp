// Test support for the scanned-page window's suite: the pointer's position, the window's scroll
// offsets and the click hook, reached in a file of their own (platform/WindowLayer.h and the
// page store's hooks both name a redraw function, so one file cannot include both).
#include <cstdint>

#include "platform/WindowLayer.h"
#include "shell/WindowTable.h"

namespace scannedtest {

void PointerAt(int x, int y) { CurrCursorPos = POINT{x, y}; }
void ScrollTo(int x, int y) {
  scannedHScroll = x;
  scannedVScroll = y;
}

// A click record through the window table's click hook.
void ClickThroughHook(int32_t* record) { editStaves(record); }

}  // namespace scannedtest
