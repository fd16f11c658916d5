/*
 * Paints the page image at its own resolution, shifted so that a point of interest lies in the
 * middle of the detail window. RedrawDetail gets that point from PointOfInterest, moves the
 * origin, draws the image and, for a fixed page, its staves. While the score window is in use it
 * then marks either the middle or the selected object, whose box comes from SelectionInkBox. Image
 * coordinates run downwards and window coordinates upwards, so y changes sign between the two.
 */
#include "shell/DetailWindow.h"

#include <cstring>

#include "document/EditorState.h"
#include "document/StaveChannel.h"
#include "platform/Gfx.h"
#include "platform/Sprite.h"
#include "platform/ToolbarPictures.h"
#include "platform/WindowLayer.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"
#include "render/PageImageDrawing.h"
#include "render/ScoreRenderer.h"
#include "render/WindowRedraw.h"
#include "shell/Dispatchers.h"
#include "shell/ScannedWindow.h"

namespace detailwindow {
namespace {

// The score window's button bar above the page-image strip and the score.
constexpr int kButtonBar = 26;
constexpr int kWholeNote = 7, kBreve = 8;

// Compares without the terminating 0, so a longer name that starts with the placeholder's name
// matches too.
bool ShowingPlaceholder() {
  return std::memcmp(openScan.spriteName, kWaitImageSpriteName, sizeof kWaitImageSpriteName - 1) == 0;
}

void FillBackground() {
  Wimp_SetColour(UseBriskoKeyPad ? 28 : 27);
  GFX_RectangleFill(0, 0, 14000, -14000, 0);
}

// The object of a drawn row in its stave channel, or null.
const uint8_t* RowObject(const DrawnRow& row) {
  // An offset must lie below the channel's fill mark; a row failing these tests gives null, and
  // its box then gets no note allowance.
  if (row.channel < 0 || row.channel >= kChannelSlots || !manuscriptArea[row.channel]) return nullptr;
  if (row.offset < 0 || row.offset >= manuscriptPtr[row.channel]) return nullptr;
  return manuscriptArea[row.channel] + row.offset;
}

// The point of interest in image pixels, before the page offsets.
void PointOfInterest(int sd, int* cx, int* cy) {
  // Over the score, the pointer is turned back into image pixels: at a scale of 50, position 90
  // plus scroll 10 gives 200. Otherwise the point is halfway across the image, at the height of
  // the first stave or, without staves, of the image's middle.
  if (inoutput) {
    const double scale = CScoreRenderer::GetAbsoluteZoomFactor() * outimageZoom;
    const int top = CScoreRenderer::GetScanWinHeight() + kButtonBar;
    *cx = scale > 0 ? int((GMousePosX + outputHScroll) * 100 / scale) : 0;
    *cy = scale > 0 ? int((GMousePosY + outputVScroll - top) * 100 / scale) : 0;
    return;
  }
  *cx = openScan.imageInfo.width / 2 * sd;
  *cy = pagenstaves > 0 ? (pagestaves[0].top + pagestaves[0].bottom) / 2 * sd : openScan.imageInfo.height / 2 * sd;
}

}  // namespace

// Fills box as left, top, right, bottom, whereas objectRects stores left, right, top, bottom. The
// row indexes both the drawn rows and the rectangles, so it is checked against the count and the
// capacity of each.
bool SelectionInkBox(int row, int box[4]) {
  if (row < 0 || row >= drawndata.count || row >= kDrawnRows || row >= openScan.nObjectRects ||
      row >= kPageMaxObjectRects)
    return false;
  const int16_t* r = openScan.objectRects[row];
  int left = r[0], right = r[1], top = r[2], bottom = r[3];
  // A rectangle without height has nothing to mark, and box is left untouched.
  if (bottom == top) return false;
  left -= 4;
  right += 4;
  top -= 4;
  bottom += 4;
  const DrawnRow& drawn = drawndata.rows[row];
  const uint8_t* o = RowObject(drawn);
  if (o && objectClass(o[0]) == kClassNote) {
    // The distance between stave lines: five lines from 100 to 140 give 10. Without a usable stave
    // the object's own height stands in.
    int step = r[3] - r[2];
    if (drawn.stave >= 0 && drawn.stave < pagenstaves && drawn.stave < kPageMaxStaves) {
      const StaveData& s = pagestaves[drawn.stave];
      if (s.lines > 1) step = (s.bottom - s.top) / (s.lines - 1);
    }
    // Makes room for the stem on its own side. A head from 100 to 110 is padded to 96 to 114; with
    // step 10, a stem down extends it to 134, a stem up to 76, and a whole note or breve gets 5
    // both ways.
    const int beat = noteBeatCode(o);
    if (beat <= 6) {
      if (noteStemDown(o)) bottom += 2 * step;
      else top -= 2 * step;
    } else if (beat == kWholeNote || beat == kBreve) {
      top -= step / 2;
      bottom += step / 2;
    }
  }
  box[0] = left;
  box[1] = top;
  box[2] = right;
  box[3] = bottom;
  return true;
}

void RedrawDetail(int originX, int originY) {
  // 1. No page image: the background only.
  if (!imageexists || !openScan.imageArea || ShowingPlaceholder()) {
    FillBackground();
    return;
  }
  Rect client{};
  GetClientRect(detailWin, &client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  // 2. The image hangs from the origin.
  const int sd = screen_delta.y > 0 ? screen_delta.y : 1;
  const int imageHeight = openScan.imageInfo.height;
  // The sprite is placed by its lower left corner, so the origin drops by the image's height.
  originY -= imageHeight * sd;
  // 3. and 4. The point of interest goes to the window's middle.
  int cx = 0, cy = 0;
  PointOfInterest(sd, &cx, &cy);
  // A point at 500 in a window 200 wide gives 400; moving the origin left by that puts the point
  // at 100, the middle.
  cx = cx - width / 2 + openScan.pageOffsetX;
  cy = cy - height / 2 + openScan.pageOffsetY;
  originX -= cx;
  originY += cy;
  // 5. The image at its own resolution.
  sprite_scalefactors scale{1, 1, 1, 1};
  sprite_scalefactors pixels{1, 1, 1, 1};
  PC_Wimp_ReadPixTrans(openScan.imageArea, &pixels, nullptr);
  // Multiplier and divisor are kept apart, so the scale remains a fraction; the staves are drawn
  // with the same one.
  scale.xmag *= pixels.xmag;
  scale.ymag *= pixels.ymag;
  scale.xdiv *= pixels.xdiv;
  scale.ydiv *= pixels.ydiv;
  wimp_point corner{originX, originY};
  Rect clip = client;
  drawSpriteAA(&openScan, &corner, &scale, GlobalDC, &clip, true, false, false);
  // The image's top-left pixel lies at (originX, top) from here on.
  const int top = originY + imageHeight * sd;
  // 6. A page whose staves are fixed shows them.
  if (currScan >= 0 && currScan < nScans && (ScanList[currScan].flags & kScanHandwritten))
    scanned::drawStaves(originX, top, &scale);
  // 7. The pointer's place, or the selected object's ink.
  if (!inoutput) return;
  // Without a selection, a cross of two bars, each 12 by 2 image pixels, marks the middle, where
  // the pointer's place was brought.
  if (selrectn < 0) {
    const int mx = width / 2, my = -height / 2;
    changeBlockColour(mx - 6 * sd, my - sd, mx + 6 * sd, my + sd, spritecol, cursor_colour2, GlobalDC);
    changeBlockColour(mx - sd, my - 6 * sd, mx + sd, my + 6 * sd, spritecol, cursor_colour2, GlobalDC);
    return;
  }
  int box[4];
  // A selection without a box leaves the image unmarked. The view is centred on the pointer even
  // with a selection, so a box can lie off the middle.
  if (!SelectionInkBox(selrectn, box)) return;
  auto X = [&](int x) { return originX + (x + openScan.pageOffsetX) * sd; };
  // Counts down from the image's top edge: with sd = 2 and no page offset, y 30 lands at top - 60.
  auto Y = [&](int y) { return top - (y + openScan.pageOffsetY) * sd; };
  changeBlockColour(X(box[0]), Y(box[1]) + 1, X(box[2]), Y(box[3]) - 1, spritecol, cursor_colour, GlobalDC);
  changeBlockColour(X(box[0]) + 1, Y(box[1]), X(box[2]) - 1, Y(box[3]), spritecol, cursor_colour, GlobalDC);
}

}  // namespace detailwindow

// Until this has run, WindowRedrawRect paints nothing in the detail window.
void InstallDetailWindow() { SetRedrawDetailPainter(detailwindow::RedrawDetail); }
