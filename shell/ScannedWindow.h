// The scanned-page window: one stored page image (the page record openScan) at a chosen zoom with
// the staves found on it drawn over it, where the user checks and corrects them; in scan-preview
// mode the preview image with the rectangle the real scan will cover. Its stave editor, the undo
// ring of stave edits and the preview rectangle live here too.
//
// Coordinates: page pixels (x right, y down from the top row) for the staves and the preview
// rectangle; work-area coordinates (y up) for drawing, where page point (x, y) lies at
// (x * z, -26 - y * z) with z = scannedZoom / 100, under the 26-pixel strip of the window's bar.
#pragma once
#include <cstdint>

#include "host/quickdraw/QuickDraw.h"
#include "platform/Sprite.h"
#include "records/PageRecord.h"

// The window's routines keep their own names; the namespace keeps them apart from the hooks of
// the same names through which the lower layers and the dispatcher reach them.
namespace scanned {

// ---- the window (state of the main thread) ---------------------------------------------------

// The strip at the top of the window that the window's bar covers.
constexpr int kScannedBarStrip = 26;
// Centiseconds the delayed load waits after the last request.
constexpr uint32_t kLoadScannedDelay = 26;

inline int selStave = -1;          // the selected stave, -1 none
inline int selStavePtr = -1;       // the handle kind under the pointer, -1 none
inline int selStavePtrN = -1;      // the stave under the pointer, -1 none
inline bool keepPageData = false;  // displayScanned is loading a page

// Shows page n of the page list in the window.
void displayScanned(int n);
// Opens or raises the window for the page now in openScan; false for the placeholder image.
bool openImage(bool zoomToFit);
// Sets the window's extent and title from the page size and the zoom; the extent comes back
// through the pointers that are not null.
void ScaleScanned(int* width = nullptr, int* height = nullptr);
// The zoom (1 ... 999) at which the whole page fits the window.
int scannedZoomToFit();
// Redraws `rect` (window pixels) of the window whose page origin is (originX, originY).
void RedrawScanned(int originX, int originY, GrafPtr port, Rect* rect);
// The null-event handlers of the delayed load and of the pointer over the window.
bool loadScannedHandler(int32_t* poll, void* data);
bool ScannedHandler(int32_t* poll, void* data);
void enterScanned();
void leaveScanned();
// The window's keys (Escape, 26 undo, 25 redo, 8/127 delete, 53/54 five or six lines); true
// when the key was used.
bool scannedKey(int key);
// After changes to the page list: looks for the first page marked for reading.
void updateSelPageIcons();
// The zoom commands: 0 fit, a percentage, -1 in (x 4/3), -2 out (x 0.75).
void ZoomScanned(int zoom);
// Turns the page shown: 0 upside down, 1 a quarter clockwise, 2 anticlockwise.
void TurnPage(int how);
// Finds the staves of the page shown again.
void FindStaves();
// The page-list index of the page shown and the number of pages.
int currentScannedPage();
int numberOfScannedPages();
// Claims the delayed load's null-event handler.
void claimLoadScannedHandler();
// The window's branches of the pointer entering and leaving a window and of a key press.
void pointerEnters(WindowRef window);
void pointerLeaves(WindowRef window);
void keyPressed(int32_t* record);
// The window is open and shows a page (not the placeholder while one is loaded).
bool showsAPage();
// Installs editStaves as the window's click handler.
void installClickHandler();
// Redraws the window and the score window at once.
void redrawScannedAndMainNow();
// Installs the window's painter and its hooks (once at start-up).
void InstallScannedWindow();
// Registers what scripts find in the window: its name, the staves count and the locators
// click-stave, drag-stave and drag-preview.
void RegisterScannedScripting();

// ---- the stave overlay and editor -------------------------------------------------------------

// Drag and handle kinds.
enum StaveDragKind { kDragBody = 0, kDragRight, kDragLeft, kDragCurve, kDragBottom, kDragNewStart, kDragNewSize };
// A page holds at most this many staves edited by hand.
constexpr int kMaxEditedStaves = 12;
// Colours of the platform colour table.
constexpr int g_SystemJoinColour = 49, g_NormalStaveColour = 50, g_NormalStaveSelectedColour = 51,
              g_UneditableStaveColour = 52, g_UneditableSystemJoinColour = 53;

inline StaveData origdragstave{};
inline int Dragox = 0, Dragoy = 0;  // page position (preview position) of the press

// x and y multipliers of page pixels to window pixels.
struct StaveScale {
  double x, y;
};

void drawStaves(int originX, int originY, sprite_scalefactors* scale);
void drawStave(StaveData* staveTable, int i, int originX, int originY, double scaleX, double scaleY, int penWidth);
void drawDrawLine(int x0, int y0, int x1, int y1, int width);
int getStaveColour(int kind, bool selected);
void staveArea(int i, int* x0, int* y0, int* x1, int* y1);
void redrawStave(int i);
void stavejoinArea(int i, int* x0, int* y0, int* x1, int* y1);
void redrawStaveJoin(int i);
int GetStaveY2(StaveData* staveTable, int i, int x);
int GetStaveY2L(StaveData* staveTable, int i, int line, int x);
bool withinStaffVertically(int x, int y, StaveData* staveTable, int i, double zoom, bool linear);
void fitStave(int i);
void UpdateStaveGroups(int i);
// The click handler (a click record of the event layer).
void editStaves(int32_t* click);
void Stavedragupdate();
void setDraggedStave();
void Stavedragend();
// Deletes the selected stave; gives it 5 or 6 lines.
void deleteSelectedStave();
void setSelectedStaveLines(int lines);
// The handle (kind) of the selected stave or the body of a stave at page point (x, y): returns
// the kind and sets *stave, -1 when nothing is hit.
int staveHandleAt(int x, int y, int* stave);
// Draws the preview rectangle over the preview image.
void drawPreviewRectangle(int originX, int originY);
// The number of staves of the page shown.
int staveCount();
// The window point (local, y down) of stave i's body (the middle of its middle, for kDragBody)
// or of one of its handles (kDragLeft, kDragRight, kDragCurve, kDragBottom), which the stave
// shows while it is selected; false for no such stave or part.
bool stavePoint(int i, int part, int* x, int* y);
// A page of at least 40 pixels' stave height fits between its margins.
bool pageHoldsAStave();
// The page is marked uneditable in the page list.
bool pageUneditable();
// The reading task reads the page shown.
bool pageBeingRead();

// ---- the undo ring of stave edits --------------------------------------------------------------

constexpr int kScannedUndoSlots = 18;
inline int ScannedUndo = 0;
inline bool currScannedUndoStored = false;

void resetScannedUndoBuffer();
bool updateScannedUndoBuffer();
bool canScannedUndo();
bool canScannedRedo();
void undoScannedUndoBuffer();
void redoScannedUndoBuffer();
void showScannedUndoBufferPage();

// ---- the preview rectangle ----------------------------------------------------------------------

inline Rect preview2{-1, -1, -1, -1};
inline int PreviewHandle = 0;

void fitPreview();
void fitPreview2();
void drawPreviewOutline(int x, int y);
void Previewdragupdate();
void Previewdragend();
// The zone of the preview rectangle (0 to 9) at preview point (x, y).
int previewZone(int x, int y);
// A click in preview mode (the drag start draws the first outline).
void editPreview(int code);

// ---- shared by the parts of the window ----------------------------------------------------------

// The zoom as a factor.
double scannedScale();
// The pointer's page position, and the window's visible page origin (originX, originY).
void pointerPagePosition(int* x, int* y);
void scannedOrigin(int* originX, int* originY);
// Window pixels (y down, the bar strip included) of page point (x, y).
int pageToWindowX(double x);
int pageToWindowY(double y);
// Redraws a rectangle of window pixels (y down).
void redrawScannedArea(int x0, int y0, int x1, int y1);
// Page width and height in pixels (0 without an image).
int scannedPageWidth();
int scannedPageHeight();

}  // namespace scanned
