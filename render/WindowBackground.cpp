#include "render/WindowBackground.h"

#include "document/Neighbours.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "platform/ToolbarPictures.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "render/PlaybackBand.h"
#include "render/ScoreRenderer.h"
#include "render/ScoreText.h"

namespace {

using R = CScoreRenderer;

// Steps of the fade above and below the current stave row's band.
constexpr int kBandSteps = 12;
// Palette colours of the margins around the page (the second with the guitar-edition keypad).
constexpr int kMarginColour = 27;
constexpr int kMarginColourBrisko = 28;
// The text style and palette colour of the hint on a page without scanned positions.
constexpr int kHintStyle = 27;
constexpr int kHintColour = 11;

RGBColor Rgb8(int r, int g, int b) {
  return RGBColor{uint16_t(r * 257), uint16_t(g * 257), uint16_t(b * 257)};
}

// A vertical frame line at window x `x` from the page's top down to window y `bottom` (y up).
void FrameLine(int colour, int x, int bottom) {
  R::SetColour(colour);
  R::Move(R::WindowDToDocD(x), 0);
  R::Draw(R::WindowDToDocD(x), R::WindowDToDocD(bottom), PRINTED_LINE_THICKNESS);
}

}  // namespace

void DrawWindowBackground() {
  if (BlankDraw || R::IsPrinting()) return;
  const bool performance = g_PerformanceMode;
  const bool strip = R::OutImageHeight() != kNoOutimage;
  const RGBColor& background = MyColours[!strip || performance ? 0 : 1];
  const int c[3] = {background.red / 257, background.green / 257, background.blue / 257};
  const double zoom = R::GetAbsoluteZoomFactor();

  // 1. The page area.
  R::SetColour(Rgb8(c[0], c[1], c[2]));
  if (performance) {
    // Twice the window's size, centred on the origin: the whole window is filled.
    const double w = R::WindowDToDocD(WinSizeX + 1), h = R::WindowDToDocD(WinSizeY);
    R::RectangleFill(-w, h, 2 * w, -2 * h);
  } else {
    R::RectangleFill(0, 0, R::WindowDToDocD(WinSizeX + 1), R::WindowDToDocD(-WinSizeY));
  }

  // 2. The current stave row on a white band that fades into the background above and below.
  if (openScan.nObjectRects != 0 && currStave >= 0 && currStave < kDrawnStaves && !performance) {
    const int top = dstavey1[currStave], bottom = dstavey2[currStave];
    const double width = R::WindowDToDocD(WinSizeX);
    for (int i = 0; i < kBandSteps; ++i) {
      const int last = kBandSteps - 1;
      auto step = [&](int k) { return 255 * (last - i) / last + c[k] * i / last; };
      R::SetColour(Rgb8(step(0), step(1), step(2)));
      R::RectangleFill(1, i - top, width, -1.5);
      R::RectangleFill(1, -bottom - i, width, 2);
    }
    R::SetColour(0);
    R::RectangleFill(2, -top, R::WindowDToDocD(WinSizeX - 2), top - bottom);
  }

  // 3. The bar being played, shaded over the band and under the margins.
  DrawPlaybackBand();

  if (performance) {
    R::SetColour(kBlack);
    return;
  }
  // 4. The margins: the band of the image strip and button bar, right of and below the page.
  const int stripHeight = R::GetScanWinHeight();
  const double across = MAX_SCREEN_COORD / zoom;
  R::SetColour(UseBriskoKeyPad ? kMarginColourBrisko : kMarginColour);
  R::RectangleFill(R::WindowDToDocD(-4), stripHeight + 29, across, -30 - stripHeight);
  R::RectangleFill(R::WindowDToDocD(WinSizeX), stripHeight + 29, across, -stripHeight - 29 - across);
  R::RectangleFill(R::WindowDToDocD(-4), R::WindowDToDocD(-WinSizeY), across, -across);

  // 5. The frame: a dark left edge and a shadow along the right and bottom edges.
  if (WinSizeX != 0) {
    FrameLine(7, 0, -WinSizeY);
    FrameLine(7, 1, -WinSizeY);
    FrameLine(4, 2, -WinSizeY);
    FrameLine(3, WinSizeX, 1 - WinSizeY);
    FrameLine(1, WinSizeX + 1, 1 - WinSizeY);
    FrameLine(2, WinSizeX + 2, 2 - WinSizeY);
    FrameLine(2, WinSizeX + 3, 2 - WinSizeY);
    FrameLine(4, WinSizeX + 4, 3 - WinSizeY);
    FrameLine(4, WinSizeX + 5, 3 - WinSizeY);
    R::SetColour(1);
    R::Move(R::WindowDToDocD(3), R::WindowDToDocD(1 - WinSizeY));
    R::Draw(R::WindowDToDocD(WinSizeX + 1), R::WindowDToDocD(1 - WinSizeY), PRINTED_LINE_THICKNESS);
    if (openScan.nObjectRects != 0) {
      R::Move(0, stripHeight);
      R::Draw(MAX_SCREEN_COORD, stripHeight, PRINTED_LINE_THICKNESS);
      R::SetColour(4);
      const double y = stripHeight + R::WindowDToDocD(1);
      R::Move(0, y);
      R::Draw(MAX_SCREEN_COORD, y, PRINTED_LINE_THICKNESS);
    }
  }
  R::SetColour(kBlack);
}

void DrawNoPositionsHint(int originX, int originY) {
  if (BlankDraw || R::IsPrinting() || openScan.nObjectRects != 0) return;
  char16_t text[256] = {};
  Msgs_Lookup(uneditable ? kMsgNoPositionsUneditable : kMsgNoPositions, text, 256);
  SText(originX + 16, originY - 32, text, kHintColour, kHintStyle, false, false, false, -1);
}
