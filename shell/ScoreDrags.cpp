/*
 * Runs two mouse drags in the score window, moving the page by hand and stretching a selection
 * rectangle, and connects them and related routines to the dispatcher's hooks. Both drags share
 * Dragmx and Dragmy: the page drag keeps the last pointer position there in window pixels, the
 * rectangle its fixed anchor in document units, with Dragmx2 and Dragmy2 as the moving corner.
 * Repeated update steps scroll the window or redraw the rectangle, and an end step finishes the
 * drag. The rectangle is drawn in exclusive-or, so every drawing has to be undone with unchanged
 * corners. On release, the drawn rows wholly inside it become the selection.
 */
#include "shell/ScoreDrags.h"

#include <algorithm>

#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/StaveChannel.h"
#include "host/controls/Controls.h"
#include "platform/Gfx.h"
#include "platform/NTThread.h"
#include "platform/WindowDrag.h"
#include "platform/WindowLayer.h"
#include "records/DrawnRecords.h"
#include "records/ScoreDocument.h"
#include "render/ScoreRenderer.h"
#include "shell/DispatcherHooks.h"
#include "shell/Dispatchers.h"
#include "shell/DragZoom.h"
#include "shell/Keypad.h"
#include "shell/ObjectDrag.h"
#include "shell/PerformanceMode.h"
#include "shell/Preferences.h"
#include "shell/ScoreFrame.h"
#include "shell/ScoreInputHooks.h"
#include "shell/Scrolling.h"
#include "shell/WindowTable.h"

namespace scoredrag {
namespace {

using R = CScoreRenderer;

// The score window's button bar above the page-image strip and the score.
constexpr int kButtonBar = 26;
// The rectangle scrolls the window this far when the pointer reaches an edge.
constexpr int kEdgeScroll = 32, kEdgeReach = 4;

bool Real(WindowRef window) { return window && !IsPseudoWindow(window); }

// Only the lower limit is enforced here. The bar gets its new value first, since HandleScroll is
// then called as if the thumb had been moved there.
void ScrollTo(ControlRef bar, int32_t value) {
  if (!bar) return;
  SetControl32BitValue(bar, std::max(0, value));
  HandleScroll(outputWin, bar, kPartThumb);
}

// The rectangle from the anchor to the moving corner, in exclusive-or: drawn twice it is gone.
void DrawBand() {
  // A rectangle without width or height is skipped both when drawing and when erasing, so the
  // pairs stay balanced.
  if (Dragmx == Dragmx2 || Dragmy == Dragmy2) return;
  editorView().setDrawingOrigin();
  setEORCol(0x38, 1);
  const int left = int(R::DocXToWindowX(std::min(Dragmx, Dragmx2)));
  const int right = int(R::DocXToWindowX(std::max(Dragmx, Dragmx2)));
  const int top = int(R::DocYToWindowY(-std::min(Dragmy, Dragmy2)));
  const int bottom = int(R::DocYToWindowY(-std::max(Dragmy, Dragmy2)));
  GFX_Rectangle(left, top, right - left, bottom - top, 2);
  // Back to plain copying, or later drawing in this port would go on in exclusive-or.
  PenMode(patCopy);
}

// Clips drawing to the port less the scroll bars.
void ClipToScore() {
  Rect port{};
  GetPortBounds(GlobalDC, &port);
  port.right = short(port.right - 15);
  port.bottom = short(port.bottom - 15);
  ClipRect(&port);
}

bool Selectable(const DrawnRow& row) {
  // A row with no object behind it, because its channel or offset is out of range, stays
  // selectable. These checks also guard the read of the object's first byte below.
  if (row.channel < 0 || row.channel >= kChannelSlots || !manuscriptArea[row.channel]) return true;
  if (row.offset < 0 || row.offset >= manuscriptPtr[row.channel]) return true;
  const uint8_t first = manuscriptArea[row.channel][row.offset];
  const int cls = objectClass(first);
  return cls != kClassBarline && cls != kClassTimeSig && !(cls == kClassText && objectSubtype(first) == 16);
}

}  // namespace

void DragOutputUpdate() {
  // 1. The hand, and the pointer held 2 pixels inside the work area.
  GFX_SetPtr(ptr_handgrab);
  Rect client{};
  GetClientRect(outputWin, &client);
  // With a client area from 0 to 800, x is held between 2 and 797. The inner max keeps the upper
  // bound from falling below the lower one in a tiny window, which std::clamp requires.
  int x = std::clamp<int>(GMousePosX, client.left + 2, std::max(client.left + 2, client.right - 3));
  int y = std::clamp<int>(GMousePosY, client.top + 2, std::max(client.top + 2, client.bottom - 3));
  GMousePosX = x;
  GMousePosY = y;
  // 2. The page follows the pointer.
  if (x != Dragmx) ScrollTo(outputWinData[1], outputHScroll + Dragmx - x);
  // Dragmy still holds the previous position here. Moving the pointer down by 10 lowers the scroll
  // value by 10, so the page moves down with it.
  if (y != Dragmy) ScrollTo(outputWinData[0], outputVScroll + Dragmy - y);
  // 3. The pointer for the next step.
  Dragmx = x;
  Dragmy = y;
}

void DragOutputEnd() {
  scoreframe::setOutputPtr();
  DraggingPage = 0;
  if (Real(outimageWin)) Window_ForceWholeRedraw(outimageWin);
}

void MultSeldragupdate() {
  GFX_SetDefaultPtr();
  editorView().setDrawingOrigin();
  const int px = GMousePosX, py = GMousePosY;
  const int32_t dx = int32_t(R::WindowXToDocX(px)), dy = int32_t(R::WindowYToDocY(-py));
  // The score's part of the window: less the scroll bars, the button bar and the strip.
  Rect client{};
  GetClientRect(outputWin, &client);
  const int left = client.left, right = client.right - 16, bottom = client.bottom - 16;
  // The page-image strip takes space from the score only while MoveOutImage is off; otherwise the
  // score begins right below the button bar.
  const int top = client.top + kButtonBar + (MoveOutImage ? 0 : R::GetScanWinHeight());
  int scrollX = 0, scrollY = 0;
  if (px <= left + kEdgeReach) scrollX = -kEdgeScroll;
  // With a client area 800 wide, right is 784 and scrolling starts at x 780. If the window is so
  // small that both edges are in reach, the later test wins and it scrolls right or down.
  if (px >= right - kEdgeReach) scrollX = kEdgeScroll;
  if (py <= top + kEdgeReach) scrollY = -kEdgeScroll;
  if (py >= bottom - kEdgeReach) scrollY = kEdgeScroll;
  const bool moved = dx != Dragmx2 || dy != Dragmy2;
  // A pointer at rest ends the step here, except near an edge, where each further call keeps
  // scrolling.
  if (!moved && !scrollX && !scrollY) return;
  ClipToScore();
  // The old rectangle must be erased before the corner changes. Scrolling comes last, so the next
  // step turns the same pointer position into a new document position and the rectangle grows.
  DrawBand();
  Dragmx2 = dx;
  Dragmy2 = dy;
  DrawBand();
  if (scrollX) ScrollTo(outputWinData[1], outputHScroll + scrollX);
  if (scrollY) ScrollTo(outputWinData[0], outputVScroll + scrollY);
}

int RowsInside(int x0, int y0, int x1, int y1, int rows[], int most) {
  // The corners may come in any order: a drag from (300, 200) to (100, 50) covers x 100 to 300 and
  // y 50 to 200. A row touching these limits is inside, one starting at 99 is not.
  const int left = std::min(x0, x1), right = std::max(x0, x1), top = std::min(y0, y1), bottom = std::max(y0, y1);
  int n = 0;
  for (int i = 0; i < drawndata.count && i < kDrawnRows && n < most; ++i) {
    const DrawnRow& r = drawndata.rows[i];
    if (r.x0 < 0 || r.x0 < left || r.x1 > right || r.y0 < top || r.y1 > bottom) continue;
    if (!Selectable(r)) continue;
    rows[n++] = i;
  }
  return n;
}

void MultSeldragend() {
  // 1. The rectangle off the screen.
  ClipToScore();
  // This second drawing removes the rectangle, so it must come before anything changes the
  // corners.
  DrawBand();
  // 2. and 3. The rows inside it.
  int rows[kMultipleSelectionEntries];
  const int n = RowsInside(Dragmx, Dragmy, Dragmx2, Dragmy2, rows, kMultipleSelectionEntries);
  for (uint8_t& note : selectedNote) note = 1;
  // A single row becomes the ordinary edit selection with its own frame. Zero rows take the other
  // branch and leave an empty selection.
  if (n == 1) {
    nedmults = 0;
    const DrawnRow& r = drawndata.rows[rows[0]];
    editrectn = rows[0];
    editcrectx1 = r.x0;
    editcrecty1 = r.y0;
    editcrectx2 = r.x1;
    editcrecty2 = r.y1;
    seteditBlock(rows[0]);
  } else {
    editrectn = -1;
    menuicon = 0;
    nedmults = n;
    for (int i = 0; i < n; ++i) editmultn[i] = int16_t(rows[i]);
    redrawMultStaves();
  }
  DragSel = 0;
  // 4. The keypad follows the selection, drawn without the lock the drag holds.
  const GrafPtr port = GlobalDC;
  // The caller must hold the mutex on entry. While it is free another thread may change GlobalDC,
  // so the port saved above is put back once the mutex is held again.
  ReleaseMutex(&GlobalDCMutex);
  setQnzKeypad();
  WaitForSingleObject(&GlobalDCMutex, INFINITE_WAIT);
  GlobalDC = port;
  SetPort(port);
  if (Real(outputWin)) Window_ForceWholeRedraw(outputWin);
  if (Real(outimageWin)) Window_ForceWholeRedraw(outimageWin);
}

}  // namespace scoredrag

void InstallScoreDrags() {
  ::MultSeldragupdate.set(scoredrag::MultSeldragupdate);
  ::MultSeldragend.set(scoredrag::MultSeldragend);
  ::DragOutputUpdate.set(scoredrag::DragOutputUpdate);
  ::DragOutputEnd.set(scoredrag::DragOutputEnd);
  ::StartObjectDrag.set([](int32_t* block) { scoredrag::StartObjectDragAt(block[kClickX], block[kClickY]); });
  ::Objectdragend.set(scoredrag::Objectdragend);
  ::setUpPerformanceParametersForCurrentPage.set(performance::setUpPerformanceParametersForCurrentPage);
  ::setupNewPageForPerformance.set(performance::setupNewPageForPerformance);
  ::performanceModeOff.set(performance::performanceModeOff);
}
