#include "render/OutImageStrip.h"

#include <cstring>

#include "document/EditorState.h"
#include "document/Neighbours.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "platform/Sprite.h"
#include "platform/ToolbarPictures.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"
#include "render/PageImageDrawing.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "render/ScoreText.h"
#include "render/WindowRedraw.h"

namespace {

bool ShowingPlaceholder() {
  return std::memcmp(openScan.spriteName, kWaitImageSpriteName, sizeof kWaitImageSpriteName - 1) == 0;
}

// Whether the current page of the score has a stored page image. Only a page in range has an id
// to look for: a score with pages but none current (CurrentPage 0) is not "without an image".
bool CurrentPageWithoutScan() {
  if (NumPages < 1 || CurrentPage < 1 || CurrentPage > NumPages || CurrentPage > kMaxPages) return false;
  const int32_t id = pageids[CurrentPage - 1];
  for (int i = 0; i < nScans; ++i)
    if (ScanList[i].uniqueId == id) return false;
  return true;
}

// The image row the strip centres on. Without a chosen row the middle of the page's first stave;
// a page without staves has no first stave, so the middle of the page image is taken.
int CentreRow() {
  if (currStave != -1 && !(outimageDispx == -1 && outimageDispy == -1)) return outimageDispy;
  if (pagenstaves <= 0) return openScan.imageInfo.height / 2 - openScan.pageOffsetY;
  return (pagestaves[0].top + pagestaves[0].bottom) / 2;
}

void DrawPageImage(int originX, int originY, const Rect& rect) {
  const double e = CScoreRenderer::GetAbsoluteZoomFactor() * outimageZoom;
  sprite_scalefactors scale{int32_t(e * 1000), int32_t(e * 1000), 100000, 100000};
  sprite_scalefactors factors{1, 1, 1, 1};
  PC_Wimp_ReadPixTrans(openScan.imageArea, &factors, nullptr);
  scale.xmag *= factors.xmag;
  scale.ymag *= factors.ymag;
  scale.xdiv *= factors.xdiv;
  scale.ydiv *= factors.ydiv;
  const float sx = float(screen_delta.x * e / 100), sy = float(screen_delta.y * e / 100);
  const int c = CentreRow();
  wimp_point corner;
  corner.x = int(float(originX - 2 * screen_delta.y) - sx * float(openScan.pageOffsetX));
  corner.y = originY - int(sy * float(openScan.imageInfo.height - c - openScan.pageOffsetY)) -
             CScoreRenderer::GetScanWinHeight() / 2;
  Rect clip = rect;
  drawSpriteAA(&openScan, &corner, &scale, GlobalDC, &clip, true, true, currStave == -1);
  drawoutimageBorder(originX, originY);
  if (inoutput && currStave != -1)
    CScoreRenderer::ChangeBlockColour(irectx1, -irecty1 - 1, irectx2, -irecty2 - 1, spritecol, cursor_colour,
                                      nullptr);
}

void DrawHint(bool placeholder) {
  static const unsigned char kHelvetica[] = "\x09Helvetica";
  const short family = GetFontFromPString(kHelvetica);
  if (family == 0) return;
  Font_SetFont(family, 0, 12);
  char16_t text[256] = {};
  Msgs_Lookup(placeholder ? kMsgPageImageLoading : kMsgChooseStaveRow, text, 256);
  GFX_DrawHighlightedText(16, 20, text, AcornColour[7], RGBColor{246 * 257, 242 * 257, 237 * 257});
}

}  // namespace

void RedrawOutImage(int originX, int originY, GrafPtr, Rect* rect) {
  if (!rect) return;
  // 1. The off-screen picture of the rectangle.
  Rect bounds;
  SetRect(&bounds, 0, 0, short(rect->right - rect->left + 1), short(rect->bottom - rect->top + 1));
  CGrafPtr previousPort = nullptr;
  GDHandle previousDevice = nullptr;
  GetGWorld(&previousPort, &previousDevice);
  GWorldPtr world = nullptr;
  if (NewGWorld(&world, 32, &bounds, kntlCTabHandle, nullptr, 0) != noErr || !world) return;
  SetGWorld(world, nullptr);
  if (!LockPixels(GetGWorldPixMap(world))) {
    SetGWorld(previousPort, previousDevice);
    DisposeGWorld(world);
    return;
  }
  // 2. Drawing goes to the off-screen, whose pixel (0, 0) is the rectangle's top-left corner.
  const GrafPtr entryDC = GlobalDC;
  GlobalDC = reinterpret_cast<GrafPtr>(world);
  SetOrigin(rect->left, rect->top);

  // 3. The background.
  const int background = UseBriskoKeyPad ? 28 : 27;
  Wimp_SetColour(background);
  GFX_RectangleFill(0, 0, 14000, -14000, 0);
  const bool placeholder = ShowingPlaceholder();
  if (!imageexists) {
    // 4. No page image: the strip's own colour, and a note when the page has no stored image.
    Wimp_SetColour(background);
    GFX_RectangleFill(-2, originY, WinSizeX + 3, -(CScoreRenderer::GetScanWinHeight() + 10), 0);
    if (CurrentPageWithoutScan()) {
      char16_t text[256] = {};
      Msgs_Lookup(kMsgNoStoredPageImage, text, 256);
      SText(15, -32, text, UseBriskoKeyPad ? 2 : 1, kOutImageHintStyle, false, false, false, -1);
    }
  } else if (openScan.imageArea && !placeholder) {
    // 5. The page, centred on the chosen row.
    DrawPageImage(originX, originY, *rect);
  }
  // 6. The hint over the image.
  if (imageexists && (currStave == -1 || placeholder)) DrawHint(placeholder);

  // 7. Back to the port of entry.
  SetOrigin(0, 0);
  GlobalDC = entryDC;
  SetGWorld(previousPort, previousDevice);
  // 8. The copy's colours.
  RGBBackColor(&AcornColour[0]);
  RGBForeColor(&AcornColour[7]);
  // 9. The picture onto the rectangle.
  rect->right = short(rect->right + 1);
  rect->bottom = short(rect->bottom + 1);
  GrafPtr target = entryDC ? entryDC : reinterpret_cast<GrafPtr>(previousPort);
  if (target) {
    CopyBits(GetPortBitMapForCopyBits(reinterpret_cast<CGrafPtr>(world)),
             GetPortBitMapForCopyBits(reinterpret_cast<CGrafPtr>(target)), &bounds, rect, srcCopy, nullptr);
  }
  UnlockPixels(GetGWorldPixMap(world));
  DisposeGWorld(world);
}

void InstallOutImagePainter() { SetRedrawOutImagePainter(RedrawOutImage); }
