// The view-pages pane: the window docked at the left of the screen that lists the stored pages
// (upper section: pages still to read) and the pages read into scores (lower section, grouped by
// score file), with the reading-mode panel at its top. This file holds its layout, the pointer
// and drag state, the geometry of its rows, its drawing and its events; the list itself is the
// page list (records/PageStoreState.h) as pages/ViewPages.h sees it.
//
// Coordinates: pane pixels, x right and y down from the client area's top-left. Drawing goes
// through the GFX primitives, whose y points up, so every rectangle is negated when drawn.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "host/core/HostTypes.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/windows/Windows.h"
#include "platform/Hook.h"
#include "platform/WindowLayer.h"
#include "records/PageRecord.h"

// The name of the handwriting style chosen for reading (empty when there is none). The style
// list belongs to the handwriting-style dialogs, which install it.
inline Hook<void(char16_t* name, int units)> SelectedHNPStyleName{HookProvider::Dialogs, "g_HNPSelectedStyle",
                                                                  [](char16_t* name, int) { name[0] = 0; }};

namespace viewpages {

// ---- layout (pixels) ------------------------------------------------------------------------
inline int32_t g_Display_ViewPagesDividerPos = 300;  // height of the upper section
inline int32_t g_Display_ViewPagesDividerHeight = 7;
inline int32_t g_Display_LeftBorder = 4;
inline int32_t g_Display_RightBorder = 7;
inline int32_t g_Display_TopBorder = 1;
inline int32_t g_Display_BottomBorder = 2;
// The preview of the hovered entry: its height and its insets (for hit testing).
inline int32_t g_KTViewPagesItemMouseOverHeight = 156;
inline int32_t g_Display_ViewPagesMouseOverBorderLeft = 0;
inline int32_t g_Display_ViewPagesMouseOverBorderRight = 0;
// Content extents of the two sections: (0, 0, width, content height).
inline Rect viewpages1Rect{}, viewpages2Rect{};

// Heights of a row, a group header and a section title.
constexpr int kRowHeight = 16;
constexpr int kHeaderHeight = 18;
constexpr int kTitleHeight = 20;
constexpr int kScrollBarSpace = 16;
// The pane's width when it is opened again, and the widths below which a border drag collapses it.
constexpr int kOpenPaneWidth = 260;
constexpr int kCollapseWidth = 63;

// ---- hit rectangles left by the last drawing (pane pixels) -----------------------------------
inline Rect g_KTViewPagesReadRect{}, g_KTViewPagesRemoveRect{}, g_KTViewPagesScannedRect{}, g_KTViewPagesOutputRect{};
inline Rect g_KTViewPagesReadModePrintedRect{}, g_KTViewPagesReadModeHandwrittenRect{},
    g_KTViewPagesReadModeHandwrittenStyleRect{};

// ---- pointer state (rewritten on every pointer move) -----------------------------------------
inline int32_t g_KTViewPagesMouseOverIndex = -1;
// 0 none, 1 page-image thumbnail, 2 score-page thumbnail, 3 read button, 4 remove button.
inline int32_t g_KTViewPagesMouseOverItem = 0;
inline int32_t g_KTViewPagesMouseOverFilenameItem = -1;
inline bool g_KTViewPagesMouseOverResizer = false;
inline bool g_KTViewPagesMouseOverDivider = false;
// 1 the handwritten option, 2 the printed option, 0 neither.
inline int32_t g_KTViewPagesMouseOverReadMode = 0;
inline bool g_KTViewPagesMouseOverHandwrittenStyleButton = false;

// ---- drags ----------------------------------------------------------------------------------
// 0 none, 1 resizing the pane, 2 moving the divider, 3 moving an input page.
inline int32_t g_DraggingObject = 0;
inline int32_t g_Dragsx = 0, g_Dragsy = 0;
inline bool g_ShowHNPStylesOnButtonUp = false;

// The pointer-tracking region over the pane: the pane hears when the pointer leaves it.
inline MouseTrackingRef g_ViewPagesTrackingRef = nullptr;

// The hovered entry's page image and stave data (never the page shown, openScan).
extern readscanattr previewScan;

// ---- geometry -------------------------------------------------------------------------------
// The pane's client size (0 x 0 while there is no pane).
void PaneClientSize(int* width, int* height);
// The row of an entry (or with hover its preview) in content coordinates, before scrolling.
void GetViewPagesItemRect(int entry, Rect* rect, bool hover);
// The same in full-width integers (a long list reaches beyond 16-bit coordinates): the rows' tops
// of the whole list in one pass (one more for the end), and one entry's box from them (null: the
// tops are worked out for the call).
struct ItemBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};
void ViewPagesRowTops(std::vector<int>& tops);
ItemBox ViewPagesItemBox(int entry, bool hover, const std::vector<int>* tops);
// The entry under a pane point, -1 none; with onHeader, a point on a group header too.
int GetViewPagesItemFromPoint(POINT* point, bool hover, bool* onHeader);
// Preview height, content extents, scroll limits and scroll-bar placement.
void SetViewPagesExtent();
// The preview height for a pane width: 3/5 of it, held between 80 and 480.
int PreviewHeightForWidth(int width);

// ---- drawing --------------------------------------------------------------------------------
void RedrawViewPages(int x, int y, GrafPtr port, Rect* rect);
void DrawViewPagesTitle(int section);
void DrawViewPagesReadingMode();
void DrawViewPagesFilename(int entry);
void DrawViewPagesItem(int entry, Rect* update, bool hover);
int DrawViewPagesItemSection(int section, bool label, int entry, int right, int y, RGBColor* background);
// Shortens a page name in place so that it fits `width` pixels in the current font.
void AbbreviateStringToWidth(char16_t* text, int width);
// Loads an entry's stored page image and stave data into a record; false when the image cannot
// be read (the record is then left without an image).
bool getScannedToPreview(readscanattr* record, int entry);
// Frees the preview record's image.
void DropPreview();

// ---- the pane and its events ----------------------------------------------------------------
void CreateViewPagesPane();
OSStatus Event_Dispatcher_ViewPages(EventHandlerCallRef handlerCall, EventRef event, void* data);
void UpdateViewPages(int x, int y);
void viewpagesClicked(int32_t* block);
int viewpagesKey(int key);
bool Viewpages_MultipleSelection(int entry);
void Viewpagesdragupdate();
void Viewpagesdragend();
void ToggleViewPagesPane();
void ViewpagesToggleCollapseExpand();
void ViewpagesShowOutputPage(int entry, bool showPage);
void Viewpages_ScrollToScan(int entry);
// Redraws the pane now (when it exists).
void RedrawViewPagesPane();

// Registers what scripts find in the pane: its name "pages", the count condition pane-entries
// and the locators of its entries' parts.
void RegisterViewPagesScripting();
// Installs the pane's painter, hooks and script names (once at start-up).
void InstallViewPagesPane();

}  // namespace viewpages
