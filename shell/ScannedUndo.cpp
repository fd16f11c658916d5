// The undo ring of stave edits in the scanned-page window: snapshots of the page's staves in 18
// slots, kept apart from the score's own undo ring and emptied whenever a page is shown.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/WindowLayer.h"
#include "shell/DragZoom.h"
#include "shell/ScannedWindow.h"
#include "shell/Scrolling.h"

namespace scanned {
namespace {

// One snapshot: the staves with their flags and line tables, the selection and the scroll.
struct Snapshot {
  int32_t count;
  int32_t selected;
  int32_t scrollX, scrollY;
  StaveData staves[kPageMaxStaves];
  uint8_t built[kPageMaxStaves];
  uint8_t doubtful[kPageMaxStaves];
  int16_t lineY[kPageMaxStaves][kPageMaxStaveLines][kStaveLineSamples];
};

// The ring is large (each slot holds every stave's line table): allocated once, then reused.
Snapshot* Ring() {
  static std::unique_ptr<Snapshot[]> ring(new Snapshot[kScannedUndoSlots]);
  return ring.get();
}

int g_current = 0, g_oldest = 0;

int Wrap(int n) { return ((n % kScannedUndoSlots) + kScannedUndoSlots) % kScannedUndoSlots; }

}  // namespace

void resetScannedUndoBuffer() {
  ScannedUndo = 0;
  g_current = g_oldest = 0;
  currScannedUndoStored = false;
}

bool updateScannedUndoBuffer() {
  if (ScannedUndo == 0) {
    g_current = g_oldest = 0;
    currScannedUndoStored = false;
  }
  Snapshot& s = Ring()[g_current];
  s.count = std::min<int32_t>(std::max<int32_t>(openScan.nStaves, 0), kPageMaxStaves);
  s.selected = selStave;
  s.scrollX = scannedHScroll;
  s.scrollY = scannedVScroll;
  std::memcpy(s.staves, openScan.staves, sizeof s.staves);
  std::memcpy(s.built, openScan.staveLinesBuilt, sizeof s.built);
  std::memcpy(s.doubtful, openScan.staveLinesDoubtful, sizeof s.doubtful);
  std::memcpy(s.lineY, openScan.staveLineY, sizeof s.lineY);
  g_current = Wrap(g_current + 1);
  if (g_current == g_oldest) g_oldest = Wrap(g_oldest + 1);
  ScannedUndo = Wrap(g_current - g_oldest);
  return true;
}

bool canScannedUndo() {
  if (draggingstave >= 0 || ScannedUndo == 0) return false;
  return g_current != g_oldest;
}

bool canScannedRedo() {
  if (draggingstave >= 0 || ScannedUndo == 0) return false;
  return Wrap(g_current + 1 - g_oldest) < ScannedUndo;
}

void undoScannedUndoBuffer() {
  if (!canScannedUndo()) {
    Sound_SysBeep();
    return;
  }
  if (!currScannedUndoStored) {
    updateScannedUndoBuffer();
    g_current = Wrap(g_current - 1);
    currScannedUndoStored = true;
  }
  g_current = Wrap(g_current - 1);
  showScannedUndoBufferPage();
}

void redoScannedUndoBuffer() {
  if (!canScannedRedo()) {
    Sound_SysBeep();
    return;
  }
  g_current = Wrap(g_current + 1);
  showScannedUndoBufferPage();
}

void showScannedUndoBufferPage() {
  const Snapshot& s = Ring()[g_current];
  if (reinterpret_cast<uintptr_t>(scannedWin) > 10) {
    if (scannedWinData[1]) {
      SetControl32BitValue(scannedWinData[1], s.scrollX);
      HandleScroll(scannedWin, scannedWinData[1], kPartThumb);
    }
    if (scannedWinData[0]) {
      SetControl32BitValue(scannedWinData[0], s.scrollY);
      HandleScroll(scannedWin, scannedWinData[0], kPartThumb);
    }
  }
  openScan.nStaves = s.count;
  std::memcpy(openScan.staves, s.staves, sizeof s.staves);
  std::memcpy(openScan.staveLinesBuilt, s.built, sizeof s.built);
  std::memcpy(openScan.staveLinesDoubtful, s.doubtful, sizeof s.doubtful);
  std::memcpy(openScan.staveLineY, s.lineY, sizeof s.lineY);
  selStave = s.selected;
  if (reinterpret_cast<uintptr_t>(scannedWin) > 10) Window_ForceWholeImmediateRedraw(scannedWin);
}

}  // namespace scanned
