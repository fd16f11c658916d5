/*
 * Keeps the score window's strip of buttons as a small array and draws, hovers and clicks it.
 * Buttons are appended to the array, the hover test writes each button's state from the pointer
 * position, drawing reads that state, and a click runs the button whose state is not plain. A
 * click carries no coordinates, so it depends on the hover test having run at the current pointer
 * position. InstallButtonBar ties these steps to the score window's array through hooks.
 */
#include "shell/ButtonBar.h"

#include <cstring>

#include "host/events/CarbonEvents.h"
#include "platform/DialogHelpers.h"
#include "platform/Gfx.h"
#include "platform/MacGdiplus.h"
#include "platform/Msgs.h"
#include "platform/ToolbarPictures.h"
#include "platform/WindowLayer.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "shell/DispatcherHooks.h"
#include "shell/OwnToolbars.h"
#include "shell/Scrolling.h"
#include "shell/Shell.h"
#include "shell/WindowTable.h"

namespace {

// Fills one four-cornered shape in the current port.
void FillShape(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue, const Gdiplus::Point (&corners)[4]) {
  // The corners are joined in array order, so callers must list them around the outline; the
  // drawing calls stay between entering and leaving the context.
  MacGdiplus::Graphics graphics(GlobalDC);
  graphics.EnterQZContext();
  graphics.SetSmoothingMode(g_TQDrawSmoothLines ? 4 : 3);
  MacGdiplus::SolidBrush brush(Gdiplus::Color(alpha, red, green, blue));
  graphics.FillPolygon(&brush, corners, 4, 0);
  graphics.LeaveQZContext();
}

void RunCommand(const TQWVTB& button) {
  // The menu command wins when there is one; 0 means the button has none and its own command
  // number is run instead.
  if (button.menuCommand != 0) {
    SendButtonCommand(button.menuCommand);
  } else {
    ExcecuteGeneralButtonCommands(button.command, 0, 0);
  }
}

}  // namespace

namespace tq {

// Appends a button at x within the strip; a full array drops it silently and leaves the count
// unchanged.
void AddToTQWVToolbar(TQWVTB* array, int* count, int bar, int x, int command) {
  if (*count >= kMaxStripButtons) return;
  // Comes before the lookup because the icon handle is copied out of the command table there, not
  // followed at drawing time.
  LoadToolbarIcons();
  TQWVTB& b = array[*count];
  // Clearing the strip only resets its count, so a reused slot may still hold an old icon and
  // state.
  b = TQWVTB{};
  b.bar = uint8_t(bar);
  b.x = x + 1;
  b.y = 1;
  b.width = 22;
  b.height = 22;
  b.state = kTQPlain;
  b.command = command;
  // A command not in the table keeps a null icon and menu command 0: it is drawn without a picture
  // and its click goes to the general commands.
  if (const ToolbarCommand* entry = FindToolbarCommand(command)) {
    b.icon = entry->icon ? *entry->icon : nullptr;
    b.menuCommand = entry->menuCommand;
    b.statusMessage = entry->status;
  }
  ++*count;
}

void TQDrawButtonBarBackground(const TQWVTB* array, int count, int bar, int x, int y) {
  const int h = g_Display_ButtonBarHeight;
  int w = 0;
  for (int i = 0; i < count; ++i)
    if (array[i].bar == bar) w += array[i].width + 2;
  // y grows downwards here and the right side slants. Two buttons of 22 give w = 48; with h = 24
  // the lower edge ends at x + 48 and the upper at x + 60.
  const Gdiplus::Point corners[4] = {{x + w, y + h}, {x - 1, y + h}, {x - 1, y - 1}, {x + w + h / 2, y - 1}};
  FillShape(g_TQDrawTransparencies ? 192 : 255, 0, 0, 0, corners);
}

// Mirror image of the button bar: x is the right end and the slant is on the left, h / 2 wider at
// the top.
void TQDrawInfoBarBackground(int, int x, int y, int w) {
  const int h = g_Display_ButtonBarHeight;
  const Gdiplus::Point corners[4] = {{x - w, y + h}, {x + 1, y + h}, {x + 1, y - 1}, {x - w - h / 2, y - 1}};
  FillShape(g_TQDrawTransparencies ? 210 : 255, 192, 192, 192, corners);
}

// Stands above y, two bar heights tall, and widens downwards: with h = 24 it reaches 48 above y
// and its lower edge is 24 longer than its upper.
void TQDrawProcessingBarBackground(int, int x, int y, int w) {
  const int h = g_Display_ButtonBarHeight;
  const Gdiplus::Point corners[4] = {{x - w, y - 2 * h}, {x + 1, y - 2 * h}, {x + 1, y + 1}, {x - w - h, y + 1}};
  FillShape(g_TQDrawTransparencies ? 192 : 255, 0, 0, 0, corners);
}

// Even orientations grow upwards from y and odd ones downwards; -1 to 1 lie left of x, other
// values right of it.
void TQDrawSliderBarBackground(int index, int orientation, int x, int y, int length) {
  const int h = g_Display_ButtonBarHeight;
  const bool upwards = orientation % 2 == 0;
  const bool leftHand = orientation >= -1 && orientation <= 1;
  const int dir = upwards ? -1 : 1;
  const int nearY = upwards ? y + 1 : y - 1;
  const int farY = y + dir * length;
  // The outer side stops h / 2 early, which makes the slant: for length 100 and h = 24, the inner
  // side runs 100 and the outer 88.
  const int shortFarY = y + dir * (length - h / 2);
  Gdiplus::Point corners[4];
  if (leftHand) {
    // Outer near, inner near, inner far, outer far (the outer side is slanted).
    corners[0] = {x - h, nearY};
    corners[1] = {x + 1, nearY};
    corners[2] = {x + 1, farY};
    corners[3] = {x - h, shortFarY};
  } else {
    // Inner near, outer near, outer far, inner far.
    corners[0] = {x - 1, nearY};
    corners[1] = {x + h, nearY};
    corners[2] = {x + h, shortFarY};
    corners[3] = {x - 1, farY};
  }
  FillShape(g_TQDrawTransparencies ? 192 : 255, 0, 0, 0, corners);
  // An index outside the array still draws the bar but records no rectangle. The min and max keep
  // top above bottom in both directions.
  if (index >= 0 && index < kMaxSliders) {
    Rect& r = sliderBackgroundRect[index];
    const int lastY = corners[3].y;
    r.top = short(std::min(y, lastY));
    r.bottom = short(std::max(y, lastY));
    r.left = short(leftHand ? x - h : x);
    r.right = short(leftHand ? x : x + h);
  }
}

void TQDrawSliderBar() {}

// A plain button is the icon alone. The other states put a frame behind it, its middle stretched
// over the 19 pixels between the edge pieces, and hovering also moves the icon one pixel right and
// down.
void TQDrawButton(int x, int y, CIconHandle icon, int state) {
  int shift = 0;
  if (state == kTQClicked) {
    if (Button_Left) Button_Left->Draw(0, x, y);
    if (Button_Right) Button_Right->Draw(0, x + 21, y);
    if (Button_Middle) Button_Middle->Draw(0, x + 2, y, 19, 22);
  } else if (state == kTQOver) {
    if (Button_Left_In) Button_Left_In->Draw(0, x, y);
    if (Button_Right_In) Button_Right_In->Draw(0, x + 21, y);
    if (Button_Middle_In) Button_Middle_In->Draw(0, x + 2, y, 19, 22);
    shift = 1;
  }
  if (icon) {
    Rect r;
    SetRect(&r, short(x + 4 + shift), short(y + 3 + shift), short(x + 20 + shift), short(y + 19 + shift));
    PlotCIcon(&r, icon);
  }
}

void TQDrawButtons(const TQWVTB* array, int count, int bar, int x, int y) {
  for (int i = 0; i < count; ++i)
    if (array[i].bar == bar) TQDrawButton(x + array[i].x, y + array[i].y, array[i].icon, array[i].state);
}

// Resets each state to plain before testing it, so a clicked button loses its pressed look at the
// next pointer move.
int UpdateTQWVToolbarStatus(TQWVTB* array, int count, int x, int y) {
  Rect client{};
  int scroll = 0;
  if (array == outputSubTB && RealWindowRef(outputWin)) {
    GetClientRect(outputWin, &client);
    scroll = outputHScroll;
  }
  bool changed = false, over = false;
  // For another array, or without a score window, client stays zero; with the default borders this
  // is then false and no button can be hit.
  const bool tall = client.bottom - g_TQDisplay_BottomBorder - g_TQDisplay_NotationHeight >= 32;
  for (int i = 0; i < count; ++i) {
    TQWVTB& b = array[i];
    const TQButtonState old = b.state;
    b.state = kTQPlain;
    if (b.bar == 0 && tall && !over) {
      const int x0 = scroll + g_TQDisplay_LeftBorder + b.x;
      const int y0 = g_TQDisplay_TopBorder + CScoreRenderer::GetScanWinHeight() + b.y;
      // The hit box is slightly larger than the button. Unscrolled, with the default borders and
      // no image strip, a button at x 1, y 1 takes x 4 to 28 and y 30 to 53; where two boxes
      // overlap, the earlier button wins.
      if (x0 - 1 <= x && x < x0 + b.width + 2 && y0 - 1 <= y && y < y0 + b.height + 1) {
        b.state = kTQOver;
        over = true;
        if (array == outputSubTB) {
          char16_t text[256] = {};
          if (b.statusMessage) Msgs_Lookup(b.statusMessage, text, 256);
          // Cuts the status text to 64 units; a button without a message sends an empty text.
          text[64] = 0;
          Icon_SetText(viewpagesPane, 2, text);
        }
      }
    }
    if (b.state != old) changed = true;
  }
  // The strip is painted as part of the score, so a changed state needs a score redraw; an
  // unchanged one costs nothing.
  if (changed && RealWindowRef(outputWin)) Window_ForceWholeRedraw(outputWin);
  return over ? 1 : 0;
}

int ProcessTQWVToolbarClick(TQWVTB* array, int count, bool skip) {
  if (skip) return 0;
  for (int i = 0; i < count; ++i) {
    TQWVTB& b = array[i];
    // A state of clicked also counts, so a second click without a pointer move in between runs the
    // button again.
    if (b.state != kTQClicked && b.state != kTQOver) continue;
    b.state = kTQClicked;
    RunCommand(b);
    return 1;
  }
  return 0;
}

void RepositionTQWVTooltips(const TQWVTB*, int) {
  Rect client{};
  if (RealWindowRef(outputWin)) GetClientRect(outputWin, &client);
}

void DrawOutputButtonStrip(int viewLeft, int viewTop, bool printing) {
  if (printing || g_PerformanceMode) return;
  const int x = g_TQDisplay_LeftBorder - viewLeft;
  const int y = CScoreRenderer::GetScanWinHeight() + g_TQDisplay_TopBorder - viewTop - 1;
  // The background goes first, as it would otherwise cover the buttons.
  TQDrawButtonBarBackground(outputSubTB, outputSubTBn, 0, x, y);
  TQDrawButtons(outputSubTB, outputSubTBn, 0, x, y);
}

}  // namespace tq

// The hooks share their names with the functions in tq, hence the explicit :: and tq:: qualifiers.
void InstallButtonBar() {
  using namespace tq;
  clearOutputStrip.set([] { outputSubTBn = 0; });
  ::AddToTQWVToolbar.set([](int bar, int x, int command) { tq::AddToTQWVToolbar(outputSubTB, &outputSubTBn, bar, x, command); });
  ::UpdateTQWVToolbarStatus.set([](int x, int y) { return tq::UpdateTQWVToolbarStatus(outputSubTB, outputSubTBn, x, y) != 0; });
  ::ProcessTQWVToolbarClick.set([](bool skip) { tq::ProcessTQWVToolbarClick(outputSubTB, outputSubTBn, skip); });
  ::RepositionTQWVTooltips.set([] { tq::RepositionTQWVTooltips(outputSubTB, outputSubTBn); });
  drawButtonStrip.set(tq::DrawOutputButtonStrip);
}
