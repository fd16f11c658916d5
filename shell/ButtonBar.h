// The score window's button strip: a small translucent bar of play and stop buttons that the
// score renderer draws over the top-left corner of the score view on every redraw (it is no
// window of its own), with the hover test and the click the score window's handler asks for.
// The same module draws further bar shapes (an information panel, a processing panel, slider
// tracks) that nothing in the program shows.
//
// Main thread; drawn while the renderer holds GlobalDCMutex.
#pragma once
#include <cstdint>

#include "host/core/HostTypes.h"
#include "host/quickdraw/QuickDraw.h"

enum TQButtonState : uint8_t { kTQPlain = 0, kTQClicked = 1, kTQOver = 2 };

struct TQWVTB {
  uint8_t bar = 0;
  int32_t x = 0, y = 0;
  int32_t width = 22, height = 22;
  CIconHandle icon = nullptr;
  TQButtonState state = kTQPlain;
  int32_t menuCommand = 0;
  int32_t statusMessage = 0;
  int32_t command = 0;
};

constexpr int kMaxStripButtons = 8;
inline TQWVTB outputSubTB[kMaxStripButtons];
inline int outputSubTBn = 0;

// Display constants.
inline int g_TQDisplay_GeneralBorder = 4;
inline int g_TQDisplay_LeftBorder = 4, g_TQDisplay_RightBorder = 4, g_TQDisplay_BottomBorder = 4;
inline int g_TQDisplay_TopBorder = 30;
inline int g_TQDisplay_NotationHeight = 0;
inline int g_Display_ButtonBarHeight = 24;
inline bool g_TQDrawSmoothLines = true, g_TQDrawTransparencies = true;
constexpr int kMaxSliders = 8;
inline Rect sliderBackgroundRect[kMaxSliders] = {};

// The strip's operations (in their own namespace: the window handlers reach the score window's
// strip through hooks of the same names).
namespace tq {

void AddToTQWVToolbar(TQWVTB* array, int* count, int bar, int x, int command);
void TQDrawButtonBarBackground(const TQWVTB* array, int count, int bar, int x, int y);
void TQDrawButtons(const TQWVTB* array, int count, int bar, int x, int y);
void TQDrawButton(int x, int y, CIconHandle icon, int state);
// Hover test at (x, y) of the score window; 1 when the pointer is over a button.
int UpdateTQWVToolbarStatus(TQWVTB* array, int count, int x, int y);
// A click on the bar (nothing when skip); 1 when a button ran.
int ProcessTQWVToolbarClick(TQWVTB* array, int count, bool skip);
void RepositionTQWVTooltips(const TQWVTB* array, int count);
void TQDrawInfoBarBackground(int bar, int x, int y, int width);
void TQDrawProcessingBarBackground(int bar, int x, int y, int width);
void TQDrawSliderBarBackground(int index, int orientation, int x, int y, int length);
void TQDrawSliderBar();
// Draws bar 0 of the score window's strip for a redraw of the rectangle whose top-left is
// (viewLeft, viewTop) in GlobalDC (not in performance mode nor when printing).
void DrawOutputButtonStrip(int viewLeft, int viewTop, bool printing);

}  // namespace tq

// Connects the strip to the window table, the score window's handler and the renderer.
void InstallButtonBar();
