// Drag detection, zoom changes and the centre of the view.
#include "shell/DragZoom.h"

#include <cstdlib>

#include "host/controls/Controls.h"
#include "shell/PageStoreCalls.h"
#include "platform/Gfx.h"
#include "platform/Keyboard.h"
#include "platform/NTThread.h"
#include "platform/Time.h"
#include "platform/WindowLayer.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "shell/Scrolling.h"
#include "shell/Shell.h"
#include "shell/WindowTable.h"

namespace {

constexpr int kKeyOption = 58;

// Values up to 10, null among them, don't count as windows, so two globals that both hold null are
// not mistaken for a match in the zoom code.
bool Real(WindowRef window) { return reinterpret_cast<uintptr_t>(window) > 10; }

// Runs a drag callback holding the drawing mutex, with GlobalDC on the window's port.
void CallDragFunction(void (*function)(), WindowRef window) {
  // A null callback leaves before the mutex is touched, so a drag without handlers costs nothing.
  if (!function) return;
  if (!GlobalDCMutex) NTCreateMutex(&GlobalDCMutex);
  WaitForSingleObject(&GlobalDCMutex, INFINITE_WAIT);
  // The port in use before is put back afterwards, so drawing that was under way elsewhere keeps
  // its target.
  GrafPtr previous = GlobalDC;
  GlobalDC = GetWindowPort(window);
  function();
  GlobalDC = previous;
  ReleaseMutex(&GlobalDCMutex);
}

}  // namespace

// Arms the press and draws nothing; DragStarting later decides from the stored place and time
// whether it becomes a drag. A drag still flagged as running is dropped without its end callback.
void SetupDrag(WindowRef window, short x, short y, unsigned button) {
  DragTesting = 1;
  Dragging = 0;
  DraggedWindow = window;
  DragStartX = x;
  DragStartY = y;
  DragStartTime = int(Time_Monotonic());
  DragButton = int(button);
}

void CancelDrag() {
  Dragging = 0;
  DragTesting = 0;
}

// Returns true just for the call that turns the armed press into a drag. Later moves return false
// and run the update callback instead.
bool DragStarting(WindowRef window, int x, int y) {
  if (window != DraggedWindow) {
    CancelDrag();
    return false;
  }
  // A running drag only follows the pointer; it has started already.
  if (Dragging) {
    CallDragFunction(DragUpdateFunc, window);
    return false;
  }
  if (!DragTesting) return false;
  // The distance is tested per axis and must exceed the limit: from x 100, a move to 103 is still
  // a press and 104 starts the drag.
  const bool moved = std::abs(x - DragStartX) > kDragDistance || std::abs(y - DragStartY) > kDragDistance;
  // A still pointer starts the drag too: pressed at 500, it does so at 520.
  const bool held = int(Time_Monotonic() - uint32_t(DragStartTime)) >= kDragDelay;
  if (!moved && !held) return false;
  // Set before the click goes out, so that code reached through WindowClicked already finds a drag
  // running. The click carries the place of the press, not the pointer's present place.
  Dragging = 1;
  event_pollblock click = event_pollblock::Click(
      DragStartX, DragStartY, Kbd_KeyDown(kKeyOption) ? kClickDragStartOption : kClickDragStart, window, 0);
  WindowClicked(click.words, nullptr);
  return true;
}

// Called from the event-loop timer, so the update callback also runs while the pointer rests.
void TryDragging(WindowRef window) {
  if (Dragging && window == DraggedWindow) CallDragFunction(DragUpdateFunc, window);
}

void EndDrag() {
  DragTesting = 0;
  const bool wasDragging = Dragging != 0;
  if (wasDragging) {
    // The end callback runs while Dragging is still set; the flag and both callbacks are cleared
    // after it, so each drag needs its handlers set anew.
    CallDragFunction(DragEndFunc, DraggedWindow);
    Dragging = 0;
    DragEndFunc = nullptr;
    DragUpdateFunc = nullptr;
  }
  draggingpreview = DraggingPage = DragSel = draggingObject = 0;
  draggingstave = -1;
  if (!wasDragging) Objectdragend();
}

void ChangeZoomFactor(WindowRef window, double factor) {
  if (Real(outputWin) && window == outputWin) {
    // The centre is taken in document units before the zoom changes, because the conversion
    // depends on the zoom.
    double x = 0, y = 0;
    GetCentreOfWindow(window, &x, &y);
    const double z = CScoreRenderer::GetAbsoluteZoomFactor() * factor;
    // A result out of range is dropped, not clamped: 7.0 times 4/3 is about 9.33, so the zoom
    // stays at 7.0 and the fit flag is kept.
    if (z >= kScoreZoomMin && z <= kScoreZoomMax) {
      outputZoomFit = false;
      CScoreRenderer::SetAbsoluteZoomFactor(z, true);
    }
    SetCentreOfWindow(window, x, y);
  } else if (Real(scannedWin) && window == scannedWin) {
    // The percentage is cut to a whole number: 100 times 4/3 gives 133, and 133 times 0.75 gives
    // 99, not 100.
    const int percent = int(scannedZoom * factor);
    if (percent >= kScannedZoomMin && percent <= kScannedZoomMax) {
      scannedZoom = percent;
      scannedZoomFit = false;
      CallScaleScanned();
    }
  }
}

void GetCentreOfWindowMain(double* x, double* y, const Rect& client) {
  const int w = client.right - client.left;
  const int h = client.bottom - client.top;
  *x = CScoreRenderer::WindowDToDocD(w / 2) - CScoreRenderer::GetWindowOriginX();
  *y = CScoreRenderer::WindowDToDocD(h / 2) + CScoreRenderer::GetWindowOriginY();
}

// For the scanned-page window the renderer must first take over that window's zoom and origin,
// since the conversion reads both from the renderer.
void GetCentreOfWindow(WindowRef window, double* x, double* y) {
  if (Real(scannedWin) && window == scannedWin) GetScanWindowView();
  Rect client{};
  GetClientRect(outputWin, &client);
  GetCentreOfWindowMain(x, y, client);
}

void SetCentreOfWindowMain(WindowRef, double x, double y) {
  Rect client{};
  GetClientRect(outputWin, &client);
  const int w = client.right - client.left;
  const int h = client.bottom - client.top;
  ControlRef vertical = outputWinData[0], horizontal = outputWinData[1];
  if (horizontal) {
    // The bar holds the window's left edge, so half the width comes off: a centre at 900 in a
    // window 600 wide gives 600. HandleScroll with the thumb part then applies the value.
    SetControl32BitValue(horizontal, int32_t(CScoreRenderer::DocDToWindowD(x) - w / 2));
    HandleScroll(outputWin, horizontal, kPartThumb);
  }
  if (vertical) {
    SetControl32BitValue(vertical, int32_t(CScoreRenderer::DocDToWindowD(y) - h / 2));
    HandleScroll(outputWin, vertical, kPartThumb);
  }
}

void SetCentreOfWindow(WindowRef window, double x, double y) {
  if (Real(scannedWin) && window == scannedWin) GetScanWindowView();
  SetCentreOfWindowMain(window, x, y);
}

WindowRef GetZoomTargetWin(WindowRef) { return outputWin; }

// Loads the scanned-page window's zoom and origin into the renderer while holding the drawing
// mutex. They stay in force after the return, which is what the centre functions rely on.
void GetScanWindowView() {
  if (!GlobalDCMutex) NTCreateMutex(&GlobalDCMutex);
  WaitForSingleObject(&GlobalDCMutex, INFINITE_WAIT);
  window_redrawblock block{};
  block.window = scannedWin;
  int more = 0;
  Wimp_UpdateWindow(&block, &more);
  // The scanned zoom is a percentage and the renderer takes a factor: 150 becomes 1.5.
  CScoreRenderer::SetAbsoluteZoomFactor(scannedZoom / 100.0, false);
  CScoreRenderer::SetWindowOrigin(block.rect.x0 - block.scrollx, block.rect.y1 - block.scrolly);
  if (more) Wimp_GetRectangle(&block, &more);
  ReleaseMutex(&GlobalDCMutex);
}

// The last two digits of a command are the item's place: 20802 gives 2.
int GetMenuItemIndex(int command) { return command % 100; }
