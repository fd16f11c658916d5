// The scanned-page window itself: showing a page, its title and extent, zoom, redrawing, the
// delayed load of a page image, pointer tracking, its keys and its menu's commands.
#include "shell/ScannedWindow.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dialogs/ProgressDialog.h"
#include "pages/BatchReading.h"
#include "pages/PageData.h"
#include "pages/PageFolders.h"
#include "platform/Gfx.h"
#include "platform/Keyboard.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "platform/Time.h"
#include "platform/WindowDrag.h"
#include "platform/WindowLayer.h"
#include "reading/PageIntake.h"
#include "reading/ReadingTask.h"
#include "reading/StaveFinding.h"
#include "records/PageStoreState.h"
#include "records/ReadingFlags.h"
#include "records/ScoreDocument.h"
#include "render/PageImageDrawing.h"
#include "shell/DispatcherHooks.h"
#include "shell/DragZoom.h"
#include "shell/OwnToolbars.h"
#include "shell/ScannedLinks.h"
#include "shell/ScoreInput.h"
#include "shell/Shell.h"
#include "shell/ViewPagesPane.h"
#include "shell/WindowTable.h"

namespace scanned {
namespace {

// Messages: the page is being read; the page image cannot be read.
constexpr int kMsgPageBeingRead = 1225;
// The title's pieces.
constexpr int kTitleSeparator = 618, kTitlePageImage = 523, kTitlePreview = 526, kTitleSpace = 615,
              kTitleOf = 524, kTitleZoomSeparator = 619, kTitleZoom = 525, kTitlePercent = 620;
// The stored page image cannot be read.
constexpr int kMsgUnreadablePageImage = 4061;
// The bar's previous-page and next-page buttons.
constexpr int kPreviousPageButton = 10, kNextPageButton = 11;

// A handle counts as a window only above 10, so null and small marker values both read as closed.
bool WindowOpen() { return reinterpret_cast<uintptr_t>(scannedWin) > 10; }

std::u16string Message(int number) {
  char16_t text[256] = {};
  // A failed lookup gives an empty string, so a title built from these pieces merely lacks that
  // piece.
  if (!Msgs_Lookup(number, text, 256)) return {};
  return text;
}

std::u16string Number(int n) {
  std::string s = std::to_string(n);
  // The digits and the minus sign are ASCII, so widening them one by one gives valid UTF-16.
  return std::u16string(s.begin(), s.end());
}

// The leaf of a 16-bit path.
const char16_t* Leaf(const char16_t* path) {
  // Starting at the whole path makes a name without a slash its own leaf; a path ending in a slash
  // gives an empty leaf.
  const char16_t* leaf = path;
  for (const char16_t* p = path; *p; ++p)
    if (*p == u'/') leaf = p + 1;
  return leaf;
}

bool ShowingPlaceholder() {
  // The terminating zero is left out of the comparison, so a longer sprite name that begins with
  // the placeholder's name matches too.
  return std::memcmp(openScan.spriteName, kWaitImageSpriteName, sizeof kWaitImageSpriteName - 1) == 0;
}

// Whether the page record holds a 1-bit image to draw.
bool HasBitImage() {
  if (!openScan.imageArea) return false;
  sprite_header* header = Sprite_Header(openScan.imageArea);
  return header && Sprite_BitsPerPixel(header->mode) == 1;
}

// Both buttons are shaded in preview mode. Otherwise the two ends of the list decide: with 3
// pages, index 0 shades the previous button and index 2 the next one. With an empty list and
// currScan -1 both are shaded, because -1 >= 0 - 1.
void ShadePageButtons() {
  if (!WindowOpen() || !scannedBar) return;
  const bool first = PreviewMode || currScan <= 0;
  const bool last = PreviewMode || currScan >= nScans - 1;
  const int previous = FindTBButton(scannedBar, kPreviousPageButton);
  const int next = FindTBButton(scannedBar, kNextPageButton);
  if (previous >= 0) SetTBStatus(scannedTB, previous, first);
  if (next >= 0) SetTBStatus(scannedTB, next, last);
  Window_ForceWholeRedraw(scannedBar);
}

// The staves the reading task works with: its last posted copy when it reads this page.
void ShowReadingTasksStaves(int n) {
  if (FindingStaves.load() == 0 && n == ReadingPage.load()) readingtask::CopyLastShownStaves(n, openScan);
}

}  // namespace

double scannedScale() { return scannedZoom / 100.0; }

int scannedPageWidth() { return openScan.imageArea ? openScan.imageInfo.width : 0; }
int scannedPageHeight() { return openScan.imageArea ? openScan.imageInfo.height : 0; }

void scannedOrigin(int* originX, int* originY) {
  *originX = 1 - scannedHScroll;
  *originY = scannedVScroll;
}

// The product is cut to a whole number before the scroll is applied. At zoom 50 with a horizontal
// scroll of 30, page x 200 lands at 100 + 1 - 30 = 71, and pointerPagePosition leads back: (71 +
// 30 - 1) / 0.5 = 200. A change to one of the two needs the same change in the other.
int pageToWindowX(double x) { return int(x * scannedScale()) + 1 - scannedHScroll; }
int pageToWindowY(double y) { return int(y * scannedScale()) + kScannedBarStrip - scannedVScroll; }

void pointerPagePosition(int* x, int* y) {
  mouse_block m{};
  Wimp_GetPointerInfo(&m);
  const double z = scannedScale();
  *x = int((m.x + scannedHScroll - 1) / z);
  *y = int((-m.y + scannedVScroll - kScannedBarStrip) / z);
}

// Negating y swaps top and bottom, so y1 supplies the lower edge. With a vertical scroll of 100,
// window rows 30 to 50 become work-area y -150 to -130.
void redrawScannedArea(int x0, int y0, int x1, int y1) {
  if (!WindowOpen()) return;
  // Window pixels to work-area coordinates (y up) before the scroll.
  Window_ForceRedraw(scannedWin, x0 + scannedHScroll - 1, -(y1 + scannedVScroll), x1 + scannedHScroll - 1,
                     -(y0 + scannedVScroll));
}

// ---- showing a page ---------------------------------------------------------------------------

// Whether the stored image of page-list entry n can be read; a page that cannot is reported with
// message 4061 before anything of the page shown is touched.
static bool StoredImageReadable(int n) {
  // An index outside the list fails silently; only a failed load raises the message. The image is
  // loaded into a temporary area that is released again, so a successful displayScanned reads the
  // page a second time through loadScanned.
  if (n < 0 || n >= nScans) return false;
  char16_t path[kProgramPathBuffer];
  MakePageFileName(path, kPageImageFile, ScanList[n].folder, false);
  sprite_areainfo* area = nullptr;
  const bool readable = LoadPageImageFile(path, &area);
  Mem_Free(reinterpret_cast<void**>(&area));
  if (!readable) Msgs_Report(0, kMsgUnreadablePageImage);
  return readable;
}

void displayScanned(int n) {
  if (!StoredImageReadable(n)) return;
  // The flag covers both loadScanned and openImage, and is cleared before the early return so that
  // a failed load does not leave it set.
  keepPageData = true;
  // Moving to another page drops the link between the score page and its image. The flag is
  // cleared before the redraws are requested, so those windows repaint with the new state.
  if (n != currScan && imageexists) {
    imageexists = false;
    if (reinterpret_cast<uintptr_t>(outputWin) > 10) Window_ForceWholeRedraw(outputWin);
    if (reinterpret_cast<uintptr_t>(outimageWin) > 10) Window_ForceWholeRedraw(outimageWin);
    dispWinSizeYRef() = -1;
  }
  const bool loaded = loadScanned(n, false, true);
  if (loaded) openImage(true);
  keepPageData = false;
  if (!loaded) return;
  // While a reading thread runs, no staves are searched for here: the task's posted copy is used
  // if it is reading this very page. Without a thread, a search is made only when the loaded page
  // has no staves, so stored ones are kept.
  if (ReadingThread.load() != 0) {
    ShowReadingTasksStaves(n);
  } else if (openScan.nStaves <= 0) {
    makeStaveData(true);
  }
  viewpages::Viewpages_ShowMessagesForScan(n);
}

// The zoom is settled first because ScaleScanned derives both the extent and the title from it.
// The selection and the undo ring are reset since their stave numbers belong to the page shown
// before.
bool openImage(bool zoomToFit) {
  if (ShowingPlaceholder()) return false;
  if (zoomToFit && (scannedZoomFit || PreviewMode)) scannedZoom = scannedZoomToFit();
  if (!WindowOpen() || FrontNonFloatingWindow() != scannedWin) CreateScanned();
  ScaleScanned();
  selStave = -1;
  ShadePageButtons();
  resetScannedUndoBuffer();
  return true;
}

void ScaleScanned(int* width, int* height) {
  // A zoom below 1 counts as 1. A page of 1000 by 2000 pixels at zoom 50 gives an extent of 505 by
  // 1004; these sizes are returned even when no window is open.
  const unsigned z = unsigned(std::max(scannedZoom, 1));
  const int w = int(z * unsigned(scannedPageWidth()) / 100u) + 5;
  const int h = int(z * unsigned(scannedPageHeight()) / 100u) + 4;
  if (WindowOpen()) {
    Window_SetExtent(scannedWin, 0, -h, w, 0);
    std::u16string title = Leaf(scannedFile);
    title += Message(kTitleSeparator);
    title += Message(PreviewMode ? kTitlePreview : kTitlePageImage);
    title += Message(kTitleSpace);
    // Preview mode has no place in the page list, so the numbers are left out. Index 2 in a list
    // of 5 is shown as 3 and 5.
    if (!PreviewMode) {
      title += Number(currScan + 1) + Message(kTitleSpace) + Message(kTitleOf) + Message(kTitleSpace) +
               Number(nScans);
    }
    title += Message(kTitleZoomSeparator) + Message(kTitleZoom) + Message(kTitleSpace) + Number(scannedZoom) +
             Message(kTitlePercent);
    Window_SetTitle(scannedWin, title.c_str());
    Window_ForceWholeRedraw(scannedWin);
  }
  if (width) *width = w;
  if (height) *height = h;
}

int scannedZoomToFit() {
  Rect screen{};
  GetWindowRect(nullptr, &screen);
  if (screen.right - screen.left <= 0 || screen.bottom - screen.top <= 0) return 1;
  const long pageW = scannedPageWidth(), pageH = scannedPageHeight();
  // A page without size fits at any zoom: the smallest.
  if (pageW <= 0 || pageH <= 0) return 1;
  Rect r{};
  if (WindowOpen()) GetWindowRect(scannedWin, &r);
  const long W = r.right - r.left, H = r.bottom - r.top;
  long zoom;
  // The height-to-width ratios are compared in 1024ths, after taking the 26-pixel strip (26624 =
  // 26 * 1024) off the window height. For a window of 826 by 1048 the ratio is 1266. A page of
  // 1000 by 1000 has 1024, so the width limits it: (82600 - 2600) / 1000 = 80. A page of 1000 by
  // 2000 has 2048, so the height does: (104800 - 4800) / 2000 = 50. Testing W first keeps the
  // division from meeting zero.
  if (W > 0 && (H * 1024 - 26624) / W > pageH * 1024 / pageW)
    zoom = (W * 100 - 2600) / pageW;
  else
    zoom = (H * 100 - 4800) / pageH;
  return int(std::clamp(zoom, 1L, 999L));
}

void RedrawScanned(int originX, int originY, GrafPtr port, Rect* rect) {
  // A negative page index is accepted only in preview mode, where the image does not come from the
  // page list.
  if ((currScan < 0 && !PreviewMode) || !HasBitImage()) return;
  // The placeholder is drawn at its own size.
  const int zoom = ShowingPlaceholder() ? 100 : scannedZoom;
  sprite_scalefactors scale{zoom, zoom, 100, 100};
  const int drawnHeight = int(unsigned(zoom) * unsigned(scannedPageHeight()) / 100u);
  // Since y runs upwards, the sprite is placed by its bottom edge: 2000 rows at zoom 50 put it 26
  // + 1000 pixels below the origin.
  wimp_point pos{originX, originY - kScannedBarStrip - drawnHeight};
  drawSpriteAA(&openScan, &pos, &scale, port, rect, true, false, false);
  if (PreviewMode) {
    drawPreviewRectangle(originX, originY);
  } else {
    drawStaves(originX, originY, nullptr);
  }
  // The band of the page the reading task has read so far.
  const int grey = ReadingGrey.load();
  // The shared counter was read once, so the test and the band's height use the same value. With
  // 400 rows read at zoom 50 the band is 200 pixels high, starting under the bar strip.
  if (ReadingThread.load() != 0 && ReadingPage.load() == currScan && grey > 0) {
    const int bottom = int(grey * scannedScale());
    changeBlockColour(originX, originY - kScannedBarStrip, originX + int(scannedPageWidth() * scannedScale()),
                      originY - kScannedBarStrip - bottom, 12, 1, port);
  }
}

// ---- the delayed load -------------------------------------------------------------------------

bool loadScannedHandler(int32_t*, void*) {
  int found = -1;
  // CurrentPage counts from 1, hence the index less one. The page is matched by its identifier
  // rather than its position, so a reordered page list still leads to the right image.
  if (CurrentPage > 0 && CurrentPage <= kMaxPages) {
    const int32_t id = pageids[CurrentPage - 1];
    for (int i = 0; i < nScans && found < 0; ++i)
      if (ScanList[i].uniqueId == id) found = i;
  }
  // This is refreshed on every call, including those that return below because the delay has not
  // yet passed.
  imageexists = found >= 0;
  if (Time_Monotonic() - loadScannedTime < kLoadScannedDelay) return false;
  // The handler withdraws itself before loading, so one request leads to one load. A later request
  // has to claim it again.
  LSHOn = false;
  Event_Release(0, event_ANY, event_ANYI, loadScannedHandler);
  // When the score page has no image in the list, the page stored in lSscann is used. If that
  // index is outside the list nothing is loaded, but the windows are still redrawn.
  const int page = found >= 0 ? found : lSscann;
  if (page >= 0 && page < nScans) {
    if (loadScanned(page, false, lSUseScanStaves)) openImage(false);
  }
  if (WindowOpen()) Window_ForceWholeRedraw(scannedWin);
  if (reinterpret_cast<uintptr_t>(outimageWin) > 10) Window_ForceWholeRedraw(outimageWin);
  if (reinterpret_cast<uintptr_t>(detailWin) > 10) Window_ForceWholeRedraw(detailWin);
  return false;
}

// ---- pointer tracking -------------------------------------------------------------------------

bool ScannedHandler(int32_t*, void*) {
  // During a drag the pointer shape and the remembered handle must stay as they are, so the
  // tracking pauses.
  if (draggingstave >= 0 || draggingpreview || openScan.pageWidth == 0) return false;
  int x, y;
  pointerPagePosition(&x, &y);
  // Opposite zones of the rectangle share one pointer shape, such as 1 with 5 and 4 with 8; zones
  // 0 and 9 get the default pointer.
  if (PreviewMode) {
    switch (previewZone(x, y)) {
      case 1: case 5: GFX_SetPtr(ptr_adjustd2); break;
      case 3: case 7: GFX_SetPtr(ptr_adjustd1); break;
      case 2: case 6: GFX_SetPtr(ptr_adjustv); break;
      case 4: case 8: GFX_SetPtr(ptr_adjusth); break;
      default: GFX_SetDefaultPtr(); break;
    }
    return false;
  }
  int stave = -1;
  const int kind = staveHandleAt(x, y, &stave);
  // Only the kinds from kDragRight to kDragBottom are handles. Over a stave's body, or over
  // nothing, both remembered values go back to -1.
  const bool handle = kind >= kDragRight && kind <= kDragBottom;
  selStavePtr = handle ? kind : -1;
  selStavePtrN = handle ? stave : -1;
  if (kind == kDragBottom)
    GFX_SetPtr(ptr_adjustv);
  else if (handle)
    GFX_SetPtr(ptr_adjusthv);
  else
    GFX_SetDefaultPtr();
  return false;
}

// The claim must be matched by the release in leaveScanned with the same arguments; otherwise the
// tracking would go on after the pointer has left.
void enterScanned() {
  Event_Claim(0, scannedWin, event_ANYI, ScannedHandler);
  selStavePtr = -1;
  GFX_SetDefaultPtr();
}

void leaveScanned() {
  Event_Release(0, scannedWin, event_ANYI, ScannedHandler);
  GFX_SetDefaultPtr();
  selStavePtr = -1;
}

// ---- keys and commands ------------------------------------------------------------------------

bool scannedKey(int key) {
  switch (key) {
    case 27:
      if (PreviewMode) return true;
      if (draggingstave >= 0) {
        // Escape first ends the drag in the regular way and then takes the change back through the
        // undo ring, so the stave returns to its state before the drag.
        Stavedragend();
        currScannedUndoStored = true;
        undoScannedUndoBuffer();
        CancelDrag();
      } else if (selStave >= 0) {
        // The selection is cleared before the redraw, so the stave is painted unselected; its
        // number is kept to know which area to redraw.
        const int old = selStave;
        selStave = -1;
        redrawStave(old);
      }
      return true;
    case 26:
      undoScannedUndoBuffer();
      return true;
    case 25:
      redoScannedUndoBuffer();
      return true;
    case 8:
    case 127:
      if (selStave >= 0) deleteSelectedStave();
      return true;
    case 53:
    case 54:
      // The key codes are the digits 5 and 6: 53 - 48 = 5 lines and 54 - 48 = 6.
      setSelectedStaveLines(key - 48);
      return true;
    default:
      return false;
  }
}

void updateSelPageIcons() {
  int first = -1;
  for (int i = 0; i < nScans && first < 0; ++i)
    if (ScanList[i].flags & kScanMarkedForReading) first = i;
  (void)first;
}

void ZoomScanned(int zoom) {
  if (!WindowOpen()) return;
  // Zero also switches on fitting, so openImage and TurnPage compute the zoom anew later; a
  // percentage switches that off and stays fixed.
  if (zoom == 0) {
    scannedZoomFit = true;
    scannedZoom = scannedZoomToFit();
    ScaleScanned();
  } else if (zoom > 0) {
    scannedZoomFit = false;
    scannedZoom = zoom;
    ScaleScanned();
  } else {
    // Of the negative values only -1 enlarges; all others shrink to three quarters.
    ChangeZoomFactor(scannedWin, zoom == -1 ? 4.0 / 3.0 : 0.75);
  }
}

void TurnPage(int how) {
  // The reading task works on this page's image, so turning it is refused until the task has
  // finished with it.
  if (pageBeingRead()) {
    Msgs_Report(0, kMsgPageBeingRead);
    return;
  }
  if (!HasBitImage() || currScan < 0) return;
  if (how == 0) {
    intake::UpsideDown();
  } else if (!intake::Rotate90(how == 1)) {
    // A quarter turn that fails leaves the staves, the undo ring and the stored page untouched.
    CloseProgressDialog();
    return;
  }
  CloseProgressDialog();
  // The staves found on the unturned page do not lie on the turned image: they go with it.
  openScan.nStaves = 0;
  // The selection and the undo steps refer to staves that have just been dropped, so they must go
  // too.
  selStave = -1;
  resetScannedUndoBuffer();
  // The stave data is written only after the turned image was stored, so the store does not pair
  // an old image with the new, empty stave list.
  if (storeScanned(false)) storeStaveData(false, nullptr);
  // A quarter turn exchanges width and height and so changes the fitting zoom; turning upside down
  // keeps both.
  if (how != 0 && scannedZoomFit) {
    scannedZoom = scannedZoomToFit();
  }
  ScaleScanned();
}

void FindStaves() {
  if (pageBeingRead()) {
    Msgs_Report(0, kMsgPageBeingRead);
    return;
  }
  // The search can renumber the staves, so an earlier selection could point at a different one and
  // is dropped afterwards.
  makeStaveData(true);
  selStave = -1;
  if (WindowOpen()) Window_ForceWholeRedraw(scannedWin);
}

// The result counts from 1, so 0 means that no page is shown (currScan -1).
int currentScannedPage() { return currScan + 1; }
int numberOfScannedPages() { return nScans; }

// The check for currScan >= 0 keeps two negative page numbers from counting as a match.
bool pageBeingRead() { return ReadingThread.load() != 0 && ReadingPage.load() == currScan && currScan >= 0; }

void claimLoadScannedHandler() { Event_Claim(0, event_ANY, event_ANYI, loadScannedHandler); }

void pointerEnters(WindowRef window) {
  if (WindowOpen() && window == scannedWin) enterScanned();
}

void pointerLeaves(WindowRef window) {
  if (WindowOpen() && window == scannedWin) leaveScanned();
}

void keyPressed(int32_t* record) {
  // Word 1 of the record names the window and word 7 holds the key. While `reading` is set, keys
  // are dropped for all three windows.
  if (reading || !record) return;
  // The score window's branch.
  if (!IsPseudoWindow(outputWin) && record[1] == WindowWord(outputWin)) scoreinput::outputKey(record[7]);
  if (record && WindowOpen() && record[1] == WindowWord(scannedWin)) scannedKey(record[7]);
  // The view-pages pane's branch.
  if (record && !IsPseudoWindow(viewpagesPane) && record[1] == WindowWord(viewpagesPane))
    viewpages::viewpagesKey(record[7]);
}

// InstallScannedWindow registers this as the condition scripts wait for, so it must stay false
// while the placeholder stands in for a page.
bool showsAPage() { return WindowOpen() && HasBitImage() && !ShowingPlaceholder() && (currScan >= 0 || PreviewMode); }

void installClickHandler() {
  ::editStaves.set([](int32_t* record) { scanned::editStaves(record); });
}

void redrawScannedAndMainNow() {
  if (WindowOpen()) ::immediatelyRedrawScannedAndMainWin();
}

}  // namespace scanned
