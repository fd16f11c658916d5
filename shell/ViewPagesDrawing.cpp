// The view-pages pane's geometry and drawing: where each row, group header, section title and the
// reading-mode panel lie, how tall each section's content is, what lies under a point, and how
// rows and the hovered entry's preview look.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/controls/Controls.h"
#include "host/quickdraw/QuickDraw.h"
#include "pages/PageData.h"
#include "pages/PageFolders.h"
#include "pages/ViewPages.h"
#include "platform/File.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "platform/Sprite.h"
#include "platform/WindowLayer.h"
#include "records/PageStoreState.h"
#include "records/ReadingFlags.h"
#include "render/PageImageDrawing.h"
#include "shell/Preferences.h"
#include "shell/Scrolling.h"
#include "shell/ViewPagesPane.h"

namespace viewpages {

// Image and staves behind the hover preview. scanEntry says which entry they belong to, -1 for
// none, and DrawViewPagesItem draws thumbnails only when it equals the entry asked for, so a
// preview left from another row is not shown.
readscanattr previewScan{};

namespace {

// Messages of the pane's texts.
constexpr int kMsgInputTitle = 1204, kMsgOutputTitle = 1205, kMsgUntitledScore = 1206;
constexpr int kMsgReadAs = 1208, kMsgHandwritten = 1209, kMsgPrinted = 1210;
constexpr int kMsgMarked = 1211, kMsgNotMarked = 1212, kMsgRemove = 1213, kMsgReading = 1214, kMsgStopping = 1215;
constexpr int kMsgWarning = 1216, kMsgStyle = 1256, kMsgKeep = 1310;
constexpr int kSmallFontSize = 10;

short Helvetica() {
  static short font = -1;
  if (font < 0) {
    static const unsigned char name[] = "\x09Helvetica";
    font = GetFontFromPString(name);
  }
  return font;
}

std::u16string Text(int number) {
  char16_t text[256] = {};
  if (!Msgs_Lookup(number, text, 256)) return {};
  return text;
}

// Short names for the pane's layout. From the top lie the border TB, an upper section of DP
// pixels, a divider of DH pixels, and the lower section down to BB above the pane's foot; RMH is
// the height of the reading-mode panel under the upper title.
int TB() { return g_Display_TopBorder; }
int LB() { return g_Display_LeftBorder; }
int RB() { return g_Display_RightBorder; }
int BB() { return g_Display_BottomBorder; }
int DP() { return g_Display_ViewPagesDividerPos; }
int DH() { return g_Display_ViewPagesDividerHeight; }
int RMH() { return g_KTViewPagesReadModeHeight; }

// Output and Selected check the index, so they may be asked about i + 1 or -1. Collapsed, Marked
// and WarningPending read ScanList straight away and need an index from 0 to nScans - 1.
bool Output(int i) { return i >= 0 && i < nScans && IsOutputEntry(ScanList[i]); }
bool Collapsed(int i) { return (ScanList[i].flags & kScanCollapsed) != 0; }
bool Selected(int i) { return i >= 0 && i < nScans && (ScanList[i].flags & kScanSelected) != 0; }
bool Marked(int i) { return (ScanList[i].flags & kScanMarkedForReading) != 0; }
bool WarningPending(int i) { return (ScanList[i].flags & (kScanAccuracyWarning | kScanReadingProblem)) != 0; }
// The page the reading task is reading.
bool PageBeingRead(int i) { return ReadingThread.load() != 0 && ReadingPage.load() == i; }

// Code-unit comparison of two entries' score paths.
bool PathsDiffer(int a, int b) {
  return std::u16string_view(ScanList[a].scorePath) != std::u16string_view(ScanList[b].scorePath);
}

// Whether the group starting at `first` gets a header line: one of its entries is listed with a
// page number above 0 or belongs to the current score.
bool GroupShowsHeader(int first) {
  for (int j = first; j < nScans && IsOutputEntry(ScanList[j]); ++j) {
    if (j > first && PathsDiffer(j, first)) break;
    if ((ScanListed(j) && ScanList[j].pageNumber > 0) || ScanInCurrentScore(j)) return true;
  }
  return false;
}

// Drawing in pane pixels (y down) through the work-area primitives (y up).
void SetColour(int r, int g, int b) { Wimp_SetColour(RGB(r, g, b)); }
// Flips y for the primitives: top 10 and bottom 30 become an origin of -30 with height 20. Empty
// or reversed rectangles draw nothing, which lets callers pass edges that have met or crossed.
void Fill(int left, int top, int right, int bottom) {
  if (right > left && bottom > top) GFX_RectangleFill(left, -bottom, right - left, bottom - top, 0);
}
void Fill(int left, int top, int right, int bottom, RGBColor c) {
  Wimp_SetColour(c);
  Fill(left, top, right, bottom);
}
void HLine(int left, int right, int y) { Fill(left, y, right, y + 1); }
void VLine(int x, int top, int bottom) { Fill(x, top, x + 1, bottom); }
// A one-pixel frame inside the rectangle.
void Frame(int left, int top, int right, int bottom) {
  HLine(left, right, top);
  HLine(left, right, bottom - 1);
  VLine(left, top, bottom);
  VLine(right - 1, top, bottom);
}
void Glassy(int left, int top, int right, int bottom, RGBColor c, bool highlighted) {
  if (right <= left || bottom <= top) return;
  Wimp_SetColour(c);
  GFX_GlassyRectangle(left, -bottom, right - left, bottom - top, highlighted);
}
// A bar with light lines along its top and left edges and darker ones along its bottom and right.
void Bar(int left, int top, int right, int bottom, RGBColor fill, RGBColor dark) {
  Fill(left, top, right, bottom, fill);
  Wimp_SetColour(dark);
  HLine(left, right, bottom - 1);
  VLine(right - 1, top, bottom);
  SetColour(255, 255, 255);
  HLine(left, right - 1, top);
  VLine(left, top, bottom - 1);
}

void SetFont(bool emphasized, int size = kSmallFontSize) {
  Font_SetFont(Helvetica(), emphasized ? bold : normal, size);
}
int Width(const char16_t* text) {
  SIZE size{};
  UniGetTextExtentPoint32(GlobalDC, text, -1, &size);
  return size.cx;
}
void DrawText16(int x, int baseline, const char16_t* text, RGBColor colour) {
  SetTextColor(GlobalDC, colour);
  Wimp_SetColour(colour);
  Font_TextOut(x, baseline, text);
}

// The left and right insets of an entry's preview for a row of the given width.
int PreviewInset(int entry, int rowWidth) { return Output(entry) ? rowWidth / 6 : rowWidth / 4; }

// The row (or preview) of an entry moved by its section's scroll offset.
const std::vector<int>* g_tops = nullptr;  // the row tops of the drawing under way
bool g_drawingHeader = false;              // a group header's button is being drawn
// ViewPagesItemBox gives positions before scrolling; drawing needs them after it. g_tops spares
// recomputing the row tops for each row while RedrawViewPages runs, and when it is null the box
// works them out itself.
ItemBox ShownRect(int entry, bool hover) {
  ItemBox r = ViewPagesItemBox(entry, hover, g_tops);
  const int scroll = Output(entry) ? viewpages2VScroll : viewpages1VScroll;
  r.top -= scroll;
  r.bottom -= scroll;
  return r;
}

// The leaf (file name with extension) of a program path.
std::u16string Leaf(const char16_t* path) {
  std::u16string_view p(path);
  const size_t cut = p.find_last_of(u"/:");
  return std::u16string(cut == std::u16string_view::npos ? p : p.substr(cut + 1));
}

// Brings the scroll offset back into range even when there is no bar. Content of 900 in 300
// visible pixels gives a maximum of 600, so an offset of 700 becomes 600; content that fits gives
// 0 and an inactive bar.
void ApplyScrollBar(ControlRef bar, int32_t* offset, int content, int visible, int left, int top, int height) {
  const int maximum = std::max(0, content - visible);
  *offset = std::clamp(*offset, 0, maximum);
  if (!bar) return;
  // The limits are set before the value, since a control holds its value within the limits it has
  // at that moment.
  SetControl32BitMinimum(bar, 0);
  SetControl32BitMaximum(bar, maximum);
  SetControl32BitValue(bar, *offset);
  if (content > visible)
    ActivateControl(bar);
  else
    DeactivateControl(bar);
  Rect bounds;
  SetRect(&bounds, short(left), short(top), short(left + kScrollBarSpace), short(top + std::max(0, height)));
  SetControlBounds(bar, &bounds);
  HandleScroll(viewpagesPane, bar, kPartThumb);
}

// The thumbnail rectangle of an image of w x h pixels fitted into the box, centred.
Rect FitInto(int w, int h, int left, int top, int maxW, int maxH) {
  // Tries the full width first and falls back to the full height. 600 x 800 in a 200 x 200 box
  // gives 200 x 266, which is too tall, so it becomes 150 x 200 with 25 pixels free on each side.
  // If a size isn't positive, the result is an empty rectangle.
  Rect r{};
  if (w <= 0 || h <= 0 || maxW <= 0 || maxH <= 0) return r;
  int tw = maxW, th = int(int64_t(h) * maxW / w);
  if (th > maxH) {
    th = maxH;
    tw = int(int64_t(w) * maxH / h);
  }
  r.left = short(left + (maxW - tw) / 2);
  r.right = short(r.left + tw);
  r.top = short(top + (maxH - th) / 2);
  r.bottom = short(r.top + th);
  return r;
}

// The scale is thumbnail width over image width for both axes, so t must already have the image's
// proportions, as FitInto makes it. The sprite is clipped to the update rectangle; the frame
// around it is drawn even when there is no image.
void DrawPageThumbnail(const Rect& t, GrafPtr port, Rect* update) {
  const int w = previewScan.imageInfo.width;
  if (w > 0 && t.right > t.left) {
    sprite_scalefactors scale{t.right - t.left, t.right - t.left, w, w};
    wimp_point pos{t.left, -t.bottom};
    Rect clip = t;
    if (update) SectRect(&clip, update, &clip);
    drawSpriteAA(&previewScan, &pos, &scale, port, &clip, false, false, false);
  }
  if (g_KTViewPagesMouseOverItem == 1)
    SetColour(64, 0, 128);
  else
    SetColour(176, 176, 176);
  Frame(t.left - 1, t.top - 1, t.right + 1, t.bottom + 1);
}

// Draws a sketch of the score page rather than its notation: one line per stave at half its
// height, taken from the scanned page's staves and scaled from image pixels to the thumbnail.
void DrawScorePageThumbnail(const Rect& t, int entry) {
  Fill(t.left, t.top, t.right, t.bottom, RGB(255, 255, 255));
  SetColour(176, 176, 176);
  Frame(t.left - 1, t.top - 1, t.right + 1, t.bottom + 1);
  const int pw = previewScan.imageInfo.width, ph = previewScan.imageInfo.height;
  if (pw > 0 && ph > 0) {
    Wimp_SetColour(7);
    const int count = std::clamp<int>(previewScan.nStaves, 0, kPageMaxStaves);
    auto X = [&](int x) { return t.left + int(int64_t(x) * (t.right - t.left) / pw); };
    auto Y = [&](int y) { return t.top + int(int64_t(y) * (t.bottom - t.top) / ph); };
    for (int s = 0; s < count; ++s) {
      const StaveData& st = previewScan.staves[s];
      const int y = Y((st.top + st.bottom) / 2);
      HLine(std::max<int>(t.left, X(st.left)), std::min<int>(t.right, X(st.right)),
            std::clamp<int>(y, t.top, t.bottom - 1));
    }
    // A line joining the staves of each system.
    for (int s = 0; s < count;) {
      // e runs to the last neighbouring stave with the same system number. Staves with systems 0,
      // 0, 1 give a joining line for the first two and none for the third, which stands alone.
      int e = s;
      while (e + 1 < count && previewScan.staves[e + 1].system == previewScan.staves[s].system) ++e;
      if (e > s) {
        const StaveData& a = previewScan.staves[s];
        const StaveData& b = previewScan.staves[e];
        VLine(std::clamp<int>(X(a.left), t.left, t.right - 1), Y((a.top + a.bottom) / 2),
              Y((b.top + b.bottom) / 2) + 1);
      }
      s = e + 1;
    }
  }
  // The page number in a badge at the foot of the page.
  char number[16];
  std::snprintf(number, sizeof number, "%d", std::abs(int(ScanList[entry].pageNumber)));
  std::u16string text(number, number + std::strlen(number));
  SetFont(true);
  const int tw = Width(text.c_str());
  const int cx = (t.left + t.right) / 2;
  const int left = cx - tw / 2 - 4, right = cx + (tw + 1) / 2 + 4;
  const int bottom = t.bottom - 2, top = bottom - 14;
  Fill(left, top, right, bottom, RGB(229, 219, 214));
  DrawText16(cx - tw / 2, bottom - 3, text.c_str(), RGB(0, 0, 64));
}

}  // namespace

// ---- geometry ---------------------------------------------------------------------------------

void PaneClientSize(int* width, int* height) {
  *width = *height = 0;
  if (IsPseudoWindow(viewpagesPane)) return;
  Rect r{};
  GetClientRect(viewpagesPane, &r);
  *width = r.right - r.left;
  *height = r.bottom - r.top;
}

// Three fifths of the width, held between 80 and 480: 300 gives 180, 100 gives 80 instead of 60,
// and 900 gives 480 instead of 540.
int PreviewHeightForWidth(int width) { return std::clamp(3 * width / 5, 80, 480); }

// Fills tops with one position per entry plus a last one for the end of the list, in pane pixels
// before scrolling. Unlisted or collapsed entries add no height but still have a position. The
// upper section's entries have to come before the output entries in ScanList, since the switch of
// section happens once.
void ViewPagesRowTops(std::vector<int>& tops) {
  tops.assign(size_t(std::max(nScans, 0)) + 1, 0);
  const int first = ViewPagesFirstReadIndex();
  int top = nScans > 0 && Output(0) ? TB() + DP() + DH() + kTitleHeight + kHeaderHeight : TB() + RMH() + kTitleHeight;
  for (int i = 0; i < nScans; ++i) {
    tops[size_t(i)] = top;
    // The last upper entry: the next one starts afresh below the divider and the lower title,
    // whatever height the upper rows add up to.
    if (!Output(i) && i + 1 == first) {
      top = TB() + DP() + DH() + kTitleHeight;
      if (GroupShowsHeader(i + 1)) top += kHeaderHeight;
      continue;
    }
    // Room for the next group's header is added before that group's first row. Output is asked
    // first because it rejects i + 1 past the end of the list, which PathsDiffer would read.
    if (Output(i + 1) && PathsDiffer(i, i + 1) && GroupShowsHeader(i + 1)) top += kHeaderHeight;
    if (ScanListed(i) && !Collapsed(i)) top += kRowHeight;
  }
  tops[size_t(std::max(nScans, 0))] = top;
}

// Works out an entry's row, or with hover the preview directly beneath it, before scrolling. Pass
// tops when asking for many entries, otherwise each call walks the whole list again; it must hold
// nScans + 1 positions for the present list. Collapsed and unlisted entries get a box of zero
// height, which can't be hit.
ItemBox ViewPagesItemBox(int entry, bool hover, const std::vector<int>* tops) {
  int w, h;
  PaneClientSize(&w, &h);
  std::vector<int> own;
  if (!tops) {
    ViewPagesRowTops(own);
    tops = &own;
  }
  ItemBox box;
  box.left = LB();
  box.right = w - RB() - kScrollBarSpace;
  int top = (*tops)[size_t(std::clamp(entry, 0, std::max(nScans, 0)))];
  int bottom = top + kRowHeight;
  if (hover) {
    top += kRowHeight;
    bottom = top + g_KTViewPagesItemMouseOverHeight;
  }
  if (entry >= 0 && entry < nScans && (Collapsed(entry) || !ScanListed(entry))) bottom = top;
  box.top = top;
  box.bottom = bottom;
  return box;
}

void GetViewPagesItemRect(int entry, Rect* rect, bool hover) {
  const ItemBox box = ViewPagesItemBox(entry, hover, nullptr);
  // Rows beyond the reach of 16-bit coordinates are held at its end.
  auto clip = [](int v) { return short(std::clamp(v, -32768, 32767)); };
  SetRect(rect, clip(box.left), clip(box.top), clip(box.right), clip(box.bottom));
}

// Walks the entries in list order and returns the first whose area holds the point, or -1. With
// hover, the preview of the entry under the pointer counts too; it covers rows that come later in
// the list, so the walk reaches it before them, matching what is drawn on top.
int GetViewPagesItemFromPoint(POINT* point, bool hover, bool* onHeader) {
  if (onHeader) *onHeader = false;
  int w, h;
  PaneClientSize(&w, &h);
  const int x = point->x, y = point->y;
  if (x < LB() || x >= w - RB() || y < TB() + RMH() + kTitleHeight || y >= h - BB()) return -1;
  // Over the divider and the lower title only a preview can be hit, because an upper preview is
  // drawn across them.
  const bool onDivider = y >= TB() + DP() && y < TB() + DP() + DH() + kTitleHeight;
  std::vector<int> tops;
  ViewPagesRowTops(tops);
  for (int i = 0; i < nScans; ++i) {
    if (!ScanListed(i)) continue;
    const bool out = Output(i);
    if (out && y < TB() + DP() + DH() + kTitleHeight) continue;
    const int scroll = out ? viewpages2VScroll : viewpages1VScroll;
    if (hover && i == g_KTViewPagesMouseOverIndex) {
      const ItemBox p = ViewPagesItemBox(i, true, &tops);
      const int inset = PreviewInset(i, p.right - p.left);
      if (x >= p.left + inset && x < p.right - inset && y >= p.top - scroll && y < p.bottom - scroll) return i;
    }
    if (!out && y >= TB() + DP() + kTitleHeight) continue;
    if (onDivider) continue;
    const ItemBox r = ViewPagesItemBox(i, false, &tops);
    const int top = r.top - scroll, bottom = r.bottom - scroll;
    if (x >= r.left && x < r.right && y >= top && y < bottom) return i;
    // Reached only when no earlier row took the point, so the strip above a row counts as header
    // just where no row fills it. A collapsed entry has an empty row but can still be found
    // through its header.
    if (onHeader && x >= r.left && x < r.right && y >= top - kHeaderHeight && y < top) {
      *onHeader = true;
      return i;
    }
  }
  return -1;
}

void SetViewPagesExtent() {
  int w, h;
  PaneClientSize(&w, &h);
  g_KTViewPagesItemMouseOverHeight = PreviewHeightForWidth(w);
  const int ph = g_KTViewPagesItemMouseOverHeight;
  const int first = ViewPagesFirstReadIndex();
  std::vector<int> tops;
  ViewPagesRowTops(tops);
  int upper = 0, lower = 0;
  // Adding ph - kRowHeight makes the content longer than its rows, leaving space for the preview
  // that opens under the last one. Without upper entries the upper height stays 0.
  if (first > 0) upper = ViewPagesItemBox(first - 1, false, &tops).bottom - BB() + ph - kRowHeight;
  if (nScans > 0) lower = ViewPagesItemBox(nScans - 1, false, &tops).bottom - BB() - DP() - DH() + ph - kRowHeight;
  SetRect(&viewpages1Rect, 0, 0, short(w), short(std::min(upper, 32767)));
  SetRect(&viewpages2Rect, 0, 0, short(w), short(std::min(lower, 32767)));
  viewpages1VMax = upper;
  viewpages2VMax = lower;
  const int lowerVisible = h - TB() - BB() - DH() - DP();
  const int upperVisible = DP();
  const int barX = w - kScrollBarSpace - RB();
  ApplyScrollBar(viewpages1WinData, &viewpages1VScroll, upper, upperVisible, barX, TB(), DP());
  ApplyScrollBar(viewpages2WinData, &viewpages2VScroll, lower, lowerVisible, barX, TB() + DP() + DH(), lowerVisible);
}

// ---- drawing ----------------------------------------------------------------------------------

void AbbreviateStringToWidth(char16_t* text, int width) {
  // Text that fits is left alone, extension included. Otherwise the extension and trailing blanks
  // go first, and then the middle is cut while trailing digits stay, so numbered names remain
  // distinct: "Sonata 12.tif" becomes "Sonata 12", then "Sonata…12", then "Sonat…12", until one
  // fits.
  if (Width(text) <= width) return;
  int n = int(std::char_traits<char16_t>::length(text));
  for (int i = n - 1; i > 0; --i) {
    if (text[i] == u'.') {
      n = i;
      text[n] = 0;
      break;
    }
  }
  while (n > 0 && (text[n - 1] == u' ' || text[n - 1] == u'\t')) text[--n] = 0;
  if (Width(text) <= width) return;
  int digits = 0;
  while (digits < n && text[n - 1 - digits] >= u'0' && text[n - 1 - digits] <= u'9') ++digits;
  // The digits are copied out first, because the loop writes the ellipsis and the digits over the
  // same buffer.
  const std::u16string tail(text + n - digits, text + n);
  int keep = n - digits;
  // If even the ellipsis with the digits is too wide, that is what remains. Text made up of digits
  // alone doesn't enter the loop and stays too wide.
  while (keep > 0) {
    --keep;
    // The result is never longer than the text it replaces: one unit less before, the ellipsis added.
    text[keep] = u'\u2026';
    std::memcpy(text + keep + 1, tail.data(), tail.size() * sizeof(char16_t));
    text[keep + 1 + tail.size()] = 0;
    if (Width(text) <= width) return;
  }
}

// Loads an entry's page image and staves into record. The old contents go first, so each failure
// below leaves a record with no staves and scanEntry -1.
bool getScannedToPreview(readscanattr* record, int entry) {
  Mem_Free(reinterpret_cast<void**>(&record->imageArea));
  Mem_Free(reinterpret_cast<void**>(&record->greyArea));
  record->nStaves = 0;
  record->scanEntry = -1;
  if (entry < 0 || entry >= nScans) return false;
  char16_t path[kProgramPathBuffer];
  MakePageFileName(path, kPageImageFile, ScanList[entry].folder, false);
  // A page without its image shows no thumbnails; only the scanned-page window reports it.
  if (!File_Exists(path)) return false;
  // The page store's loader checks the header, the compressed stream and the one sprite: a
  // damaged file leaves the record without an image, nothing is written past its memory.
  if (!LoadPageImageFile(path, &record->imageArea)) return false;
  Sprite_GetName(record->imageArea, record->spriteName, 1);
  if (Sprite_ReadInfo(record->imageArea, record->spriteName, &record->imageInfo) != nullptr) {
    Mem_Free(reinterpret_cast<void**>(&record->imageArea));
    return false;
  }
  record->scannedDpi = ScanList[entry].resolution;
  record->scanEntry = entry;
  int e = entry;
  loadStaveData(record, &e);
  return true;
}

void DropPreview() {
  Mem_Free(reinterpret_cast<void**>(&previewScan.imageArea));
  Mem_Free(reinterpret_cast<void**>(&previewScan.greyArea));
  previewScan.nStaves = 0;
  previewScan.scanEntry = -1;
}

void DrawViewPagesTitle(int section) {
  int w, h;
  PaneClientSize(&w, &h);
  const int top = section == 0 ? TB() : TB() + DP() + DH();
  const int left = LB(), right = LB() + (w - RB() - LB() - kScrollBarSpace);
  Bar(left, top, right, top + kTitleHeight, RGB(200, 200, 216), RGB(136, 136, 168));
  SetFont(true);
  const std::u16string title = Text(section == 0 ? kMsgInputTitle : kMsgOutputTitle);
  DrawText16(left + 4, top + 15, title.c_str(), RGB(0, 0, 64));
}

// Draws the panel and, along the way, stores the rectangles of the two options and the style
// button for pointer tests; they match the screen only after this has run.
void DrawViewPagesReadingMode() {
  int w, h;
  PaneClientSize(&w, &h);
  const int left = LB(), right = w - RB() - kScrollBarSpace;
  const int top = TB() + kTitleHeight;
  Bar(left, top, right, top + RMH(), RGB(255, 255, 255), RGB(192, 192, 192));
  SetFont(false);
  const std::u16string caption = Text(kMsgReadAs);
  DrawText16(left + 4, TB() + 35, caption.c_str(), RGB(0, 0, 0));
  // While the reading task reads handwriting, the panel shows Handwritten as chosen and greys
  // Printed, whatever the preference says.
  const bool readingHandwritten = ReadingThread.load() != 0 && g_ReadingUsingHNP.load();
  const bool printedChosen = !g_ReadUsingHNP && !readingHandwritten;
  const int start = left + 4 + Width(caption.c_str()) + 3;
  auto option = [&](int message, int rectTop, bool chosen, bool greyed, Rect* hit) {
    const std::u16string label = Text(message);
    // The font goes first because the label's width depends on whether it is bold. The hit
    // rectangle spans box and label: 20 pixels up to the text, its width and 3 more.
    SetFont(chosen);
    const int labelWidth = Width(label.c_str());
    SetRect(hit, short(start), short(rectTop), short(start + labelWidth + 23), short(rectTop + 12));
    const int bx = start + 2, by = rectTop;
    if (greyed)
      SetColour(160, 160, 160);
    else
      SetColour(128, 128, 128);
    Frame(bx, by, bx + 12, by + 12);
    Fill(bx + 1, by + 1, bx + 11, by + 11, RGB(255, 255, 255));
    if (chosen) Fill(bx + 2, by + 2, bx + 10, by + 10, RGB(64, 0, 160));
    DrawText16(bx + 18, by + 11, label.c_str(), greyed ? RGB(160, 160, 160) : RGB(0, 0, 0));
  };
  option(kMsgPrinted, TB() + 24, printedChosen, readingHandwritten, &g_KTViewPagesReadModePrintedRect);
  option(kMsgHandwritten, TB() + 40, !printedChosen, false, &g_KTViewPagesReadModeHandwrittenRect);
  // Emptied first, so a style button that isn't drawn this time can't be hit at its old place.
  g_KTViewPagesReadModeHandwrittenStyleRect = Rect{};
  if ((g_ReadUsingHNP || readingHandwritten) && !g_HNPAutomaticStyles) {
    char16_t style[256];
    SelectedHNPStyleName(style, 256);
    const std::u16string prefix = Text(kMsgStyle);
    const std::u16string text = prefix + u"'" + style + u"' ...";
    SetFont(false);
    const int bl = left + 4, bt = TB() + 54;
    const int br = std::min(bl + Width(text.c_str()) + 8, right - 2);
    SetRect(&g_KTViewPagesReadModeHandwrittenStyleRect, short(bl), short(bt), short(br), short(bt + 16));
    if (g_KTViewPagesMouseOverHandwrittenStyleButton)
      Fill(bl, bt, br, bt + 16, RGB(208, 208, 224));
    else
      Fill(bl, bt, br, bt + 16, RGB(255, 255, 255));
    SetColour(128, 128, 128);
    Frame(bl, bt, br, bt + 16);
    DrawText16(bl + 4, bt + 12, text.c_str(), RGB(0, 0, 0));
  }
}

void DrawViewPagesFilename(int entry) {
  int w, h;
  PaneClientSize(&w, &h);
  const ItemBox row = ShownRect(entry, false);
  const int left = LB(), right = w - RB() - kScrollBarSpace;
  const int bottom = row.top, top = bottom - kHeaderHeight;
  if (IsTempManscrpt(nullptr))
    Bar(left, top, right, bottom, RGB(248, 240, 248), RGB(184, 200, 248));
  else
    Bar(left, top, right, bottom, RGB(216, 224, 248), RGB(136, 152, 168));
  const bool collapsed = Collapsed(entry);
  // The box with a minus sign (expanded) or a plus sign (collapsed).
  const int bx = left + 3, by = top + (kHeaderHeight - 9) / 2;
  SetColour(0, 0, 64);
  Frame(bx, by, bx + 9, by + 9);
  Fill(bx + 1, by + 1, bx + 8, by + 8, RGB(255, 255, 255));
  SetColour(0, 0, 64);
  HLine(bx + 2, bx + 7, by + 4);
  if (collapsed) VLine(bx + 4, by + 2, by + 7);
  const std::u16string name = ScanList[entry].scorePath[0] ? Leaf(ScanList[entry].scorePath) : Text(kMsgUntitledScore);
  int textRight = right;
  if (!collapsed) {
    bool anyRemoved = false;
    // A single removed page in the group, known by its negative number, turns the button from
    // Remove to Keep. The loop stays within entries of the same score path.
    for (int j = entry; j < nScans && Output(j) && !(j > entry && PathsDiffer(j, entry)); ++j)
      if (ScanList[j].pageNumber < 0) anyRemoved = true;
    const bool hot = g_KTViewPagesMouseOverFilenameItem == entry && g_KTViewPagesMouseOverItem == 4;
    RGBColor back = RGB(216, 208, 216);
    // Tells DrawViewPagesItemSection to compare with the hovered header instead of the hovered row
    // when it stores the button's rectangle; it must be off again before rows are drawn.
    g_drawingHeader = true;
    textRight = DrawViewPagesItemSection(anyRemoved ? 3 : 1, true, entry, right - 2, top + 1, hot ? &back : nullptr);
    g_drawingHeader = false;
  }
  char16_t shown[kScanScorePathUnits + 1];
  viewpages::CopyUnits(shown, name.c_str(), kScanScorePathUnits + 1);
  SetFont(false);
  AbbreviateStringToWidth(shown, textRight - (left + 15) - 3);
  DrawText16(left + 15, bottom - 4, shown, RGB(0, 0, 64));
}

// Draws one button leftwards from right and returns its left edge, which the caller passes on as
// the right edge of the next. Section 0 is the reading mark, 1 Remove, 2 the warning and 3 Keep.
// With right 300 and a label 40 wide, section 0 takes 14 for its box and 46 for the label and
// returns 240.
int DrawViewPagesItemSection(int section, bool label, int entry, int right, int y, RGBColor* background) {
  int left = right;
  if (section == 0) {
    left -= 14;
    const int bx = left + 1, by = y + 2;
    SetColour(128, 128, 128);
    Frame(bx, by, bx + 12, by + 12);
    Fill(bx + 1, by + 1, bx + 11, by + 11, RGB(255, 255, 255));
    if (Marked(entry)) {
      if (PageBeingRead(entry))
        Fill(bx + 2, by + 2, bx + 10, by + 10, RGB(208, 64, 0));
      else
        Fill(bx + 2, by + 2, bx + 10, by + 10, RGB(64, 208, 0));
    }
  }
  if (label || section == 2) {
    int message = kMsgWarning;
    if (section == 1) message = kMsgRemove;
    if (section == 3) message = kMsgKeep;
    if (section == 0) {
      if (PageBeingRead(entry))
        message = StopReading.load() ? kMsgStopping : kMsgReading;
      else
        message = Marked(entry) ? kMsgMarked : kMsgNotMarked;
    }
    const std::u16string text = Text(message);
    SetFont(false);
    const int tw = Width(text.c_str());
    const int labelRight = left, labelLeft = labelRight - tw - 6;
    if (background) Fill(labelLeft, y + 1, labelRight, y + kRowHeight - 1, *background);
    SetColour(176, 176, 176);
    VLine(labelLeft, y + 3, y + kRowHeight - 3);
    if (section != 0) VLine(labelRight - 1, y + 3, y + kRowHeight - 3);
    DrawText16(labelLeft + 3, y + kRowHeight - 4, text.c_str(), RGB(64, 0, 128));
    left = labelLeft;
  }
  // The hit rectangles are those of the hovered entry's row, or of the hovered group header.
  const bool hovered =
      g_drawingHeader ? entry == g_KTViewPagesMouseOverFilenameItem : entry == g_KTViewPagesMouseOverIndex;
  // Only the hovered item may store its rectangle, since all rows share the same two;
  // RedrawViewPages empties them beforehand.
  if (hovered) {
    if (section == 0) SetRect(&g_KTViewPagesReadRect, short(left), short(y), short(right), short(y + kRowHeight));
    if (section == 1 || section == 3)
      SetRect(&g_KTViewPagesRemoveRect, short(left), short(y), short(right), short(y + kRowHeight));
  }
  return left;
}

// Draws an entry's row, or with hover its preview. The two are separate calls because the preview
// lies over later rows and has to be drawn after them.
void DrawViewPagesItem(int entry, Rect* update, bool hover) {
  if (entry < 0 || entry >= nScans || Collapsed(entry)) return;
  ItemBox r = ShownRect(entry, hover);
  // Rows far outside the picture are not drawn (their coordinates would not fit QuickDraw's).
  if (r.bottom < -1000 || r.top > 32000) return;
  if (hover) {
    const int inset = PreviewInset(entry, r.right - r.left);
    r.left += inset;
    r.right -= inset;
    g_Display_ViewPagesMouseOverBorderLeft = inset;
    g_Display_ViewPagesMouseOverBorderRight = inset;
    if (r.right - r.left < 17) return;
  }
  const bool out = Output(entry);
  const bool selected = Selected(entry);
  const bool warning = WarningPending(entry);
  const bool beingRead = PageBeingRead(entry);
  const bool shownBeingRead = beingRead && FindingStaves.load() == 0;
  const int over = g_KTViewPagesMouseOverIndex;
  const bool buttonOfSelection = (g_KTViewPagesMouseOverItem == 3 || g_KTViewPagesMouseOverItem == 4) && Selected(over);
  const bool hovered = !hover && entry == over;

  // 1. The background.
  RGBColor back;
  // The order of the tests sets the precedence: a warning outranks the selection, and both outrank
  // the page being read. That last colour waits until FindingStaves is 0.
  if (hover)
    back = RGB(255, 244, 238);
  else if (warning && selected)
    back = hovered ? RGB(230, 120, 210) : RGB(230, 100, 190);
  else if (warning)
    back = hovered ? RGB(255, 150, 140) : RGB(255, 130, 120);
  else if (selected)
    back = hovered || buttonOfSelection ? RGB(180, 180, 238) : RGB(172, 190, 255);
  else if (shownBeingRead)
    back = hovered ? RGB(255, 255, 215) : RGB(255, 255, 191);
  else
    back = hovered ? RGB(255, 244, 238) : RGB(252, 250, 255);
  Glassy(r.left, r.top, r.right, r.bottom, back, hover);

  if (!hover) {
    // 2. The progress of the page being read.
    const int blocks = ngreyblocks.load();
    // blocks was read once, so the test against 0 and the division see the same number even if the
    // atomic counter changes meanwhile. The two counters are read at different moments, hence the
    // clamp on done. On a row 300 pixels wide, 5 of 20 blocks give a bar of 75.
    if (beingRead && blocks > 0) {
      const int done = std::clamp(greyblockn.load(), 0, blocks);
      const int width = int(int64_t(r.right - r.left) * done / blocks);
      RGBColor bar;
      if (StopReading.load())
        bar = hovered ? RGB(255, 64, 64) : RGB(255, 0, 0);
      else if (FindingStaves.load() != 0)
        bar = hovered ? RGB(255, 255, 215) : RGB(255, 255, 191);
      else
        bar = hovered ? RGB(64, 255, 64) : RGB(0, 255, 0);
      Glassy(r.left, r.top, r.left + width, r.bottom, bar, false);
    }

    // 3. The buttons, from the right.
    const bool labels = hovered || beingRead || selected;
    int right = r.right - 2;
    // Each button starts where the last one ended, and what is left of the final edge is the space
    // for the name. Remove or Keep appears only on selected rows that aren't being read.
    if (!out && !warning) right = DrawViewPagesItemSection(0, labels, entry, right, r.top, &back);
    if (selected && !beingRead)
      right = DrawViewPagesItemSection(ScanList[entry].pageNumber < 0 ? 3 : 1, labels, entry, right, r.top, &back);
    if (warning) right = DrawViewPagesItemSection(2, true, entry, right, r.top, &back);

    // 4. The name.
    char16_t name[kScanNameUnits + 8];
    const char16_t* plain = ScanList[entry].name;
    // The prefix is "* " for a read page not yet edited and "[H] " for one with dotted staves; the
    // 8 extra units of the buffer leave room for it and the terminator.
    if (out && (ScanList[entry].flags & kScanReadNotEdited))
      viewpages::CopyUnits(name, (std::u16string(u"* ") + plain).c_str(), kScanNameUnits + 8);
    else if (!out && (ScanList[entry].flags & kScanDottedStaves))
      viewpages::CopyUnits(name, (std::u16string(u"[H] ") + plain).c_str(), kScanNameUnits + 8);
    else
      viewpages::CopyUnits(name, plain, kScanNameUnits + 8);
    const bool windowOpen = !IsPseudoWindow(scannedWin) || !IsPseudoWindow(outputWin);
    SetFont(entry == currScan && windowOpen);
    AbbreviateStringToWidth(name, right - (r.left + 3) - 3);
    DrawText16(r.left + 3, r.bottom - 3, name, ScanList[entry].state < 0 ? RGB(160, 160, 160) : RGB(0, 0, 0));

    // 5. The frame.
    if (warning)
      SetColour(176, 64, 80);
    else if (selected)
      SetColour(176, 176, 255);
    else
      SetColour(176, 176, 176);
    Frame(r.left, r.top, r.right, r.bottom);
    return;
  }

  // 6. The preview: frame, shadow and thumbnails.
  SetColour(176, 176, 176);
  Frame(r.left, r.top, r.right, r.bottom);
  Wimp_SetColour(4);
  VLine(r.right, r.top + 1, r.bottom + 1);
  HLine(r.left + 1, r.right + 1, r.bottom);
  // Cleared before the early return, so that an entry whose image isn't loaded leaves no thumbnail
  // to be hit.
  g_KTViewPagesScannedRect = Rect{};
  g_KTViewPagesOutputRect = Rect{};
  if (previewScan.imageArea == nullptr || previewScan.scanEntry != entry) return;
  const int iw = previewScan.imageInfo.width, ih = previewScan.imageInfo.height;
  const int pw = r.right - r.left, ph = r.bottom - r.top;
  const bool pair = out && ScanList[entry].scorePath[0] != 0 && ScanList[entry].pageNumber != 0;
  GrafPtr port = GlobalDC;
  if (!pair) {
    g_KTViewPagesScannedRect = FitInto(iw, ih, r.left + 4, r.top + 3, pw - 8, ph - 6);
    DrawPageThumbnail(g_KTViewPagesScannedRect, port, update);
    return;
  }
  // At a width of 200, half is 96: the scanned page may take 3 to 99 and the score page 101 to 197
  // from the left edge. Both use the scanned image's proportions, as the sketch is scaled from its
  // staves.
  const int half = pw / 2 - 4;
  g_KTViewPagesScannedRect = FitInto(iw, ih, r.left + 3, r.top + 3, half, ph - 6);
  g_KTViewPagesOutputRect = FitInto(iw, ih, r.left + pw / 2 + 1, r.top + 3, half, ph - 6);
  DrawPageThumbnail(g_KTViewPagesScannedRect, port, update);
  DrawScorePageThumbnail(g_KTViewPagesOutputRect, entry);
}

// Paints the pane into an off-screen picture and copies it over in one go, so the overlapping
// layers don't flicker. Drawing order does the covering: rows, then titles and borders over what
// has scrolled out, then the hovered preview. If the picture can't be made, nothing is drawn.
void RedrawViewPages(int, int, GrafPtr port, Rect* rect) {
  int w, h;
  PaneClientSize(&w, &h);
  if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) return;
  // 1. One off-screen picture of the update rectangle, origin at its top-left.
  Rect bounds;
  SetRect(&bounds, 0, 0, short(rect->right - rect->left), short(rect->bottom - rect->top));
  GWorldPtr world = nullptr;
  if (NewGWorld(&world, 32, &bounds, kntlCTabHandle, nullptr, 0) != noErr || !world) return;
  if (!LockPixels(GetGWorldPixMap(world))) {
    DisposeGWorld(world);
    return;
  }
  CGrafPtr previousPort = nullptr;
  GDHandle previousDevice = nullptr;
  GetGWorld(&previousPort, &previousDevice);
  const GrafPtr previousDC = GlobalDC;
  SetGWorld(world, nullptr);
  // With this origin the picture uses pane coordinates, so the drawing code needs no offset and
  // CopyBits can take the same rectangle on both sides.
  SetOrigin(rect->left, rect->top);
  // The helpers draw and measure through GlobalDC, so it has to point at the picture until the
  // drawing ends and be put back afterwards.
  GlobalDC = reinterpret_cast<GrafPtr>(world);
  Rect update = *rect;
  g_KTViewPagesReadRect = g_KTViewPagesRemoveRect = Rect{};
  std::vector<int> tops;
  ViewPagesRowTops(tops);
  g_tops = &tops;

  // 2. The upper section: rows, the hovered entry's preview, the title and the reading-mode panel.
  Fill(0, 0, w, TB() + DP(), RGB(224, 224, 239));
  for (int i = 0; i < nScans && !Output(i); ++i)
    if (ScanListed(i)) DrawViewPagesItem(i, &update, false);
  const int over = g_KTViewPagesMouseOverIndex;
  const bool overListed = over >= 0 && over < nScans && ScanListed(over);
  // The preview comes after all upper rows, and the title and panel after it, since scrolled rows
  // reach up beneath them.
  if (overListed && !Output(over)) DrawViewPagesItem(over, &update, true);
  DrawViewPagesTitle(0);
  DrawViewPagesReadingMode();

  // 3. Borders, frame and divider.
  auto borders = [&] {
    const RGBColor border = RGB(221, 221, 221);
    Fill(0, 0, w, TB(), border);
    Fill(0, 0, LB(), h, border);
    Fill(w - RB(), 0, w, h, border);
    Fill(0, h - BB(), w, h, border);
    SetColour(153, 153, 153);
    if (w > LB()) {
      Frame(LB() - 1, TB() - 1, w - RB() + 1, h - BB() + 1);
    } else {
      VLine(w - 1, 0, h);
    }
  };
  borders();
  Fill(0, TB() + DP(), w, TB() + DP() + DH(), RGB(221, 221, 221));
  SetColour(153, 153, 153);
  HLine(0, w, TB() + DP());
  HLine(0, w, TB() + DP() + DH() - 1);

  // 4. The lower section, clipped to below the upper one.
  Rect lower;
  SetRect(&lower, short(rect->left), short(std::max<int>(rect->top, TB() + DP() + DH())), rect->right, rect->bottom);
  // Scrolled lower rows may lie above their section; the clip keeps them off the upper section
  // already drawn.
  ClipRect(&lower);
  Fill(0, TB() + DP() + DH(), w, h, RGB(224, 224, 239));
  int previous = -1;
  for (int i = 0; i < nScans; ++i) {
    if (!Output(i) || !ScanListed(i)) continue;
    if (previous < 0 || PathsDiffer(i, previous)) {
      if (GroupShowsHeader(i)) DrawViewPagesFilename(i);
    }
    DrawViewPagesItem(i, &update, false);
    previous = i;
  }
  DrawViewPagesTitle(1);
  Fill(0, TB() + DP(), w, TB() + DP() + DH(), RGB(221, 221, 221));
  SetColour(153, 153, 153);
  HLine(0, w, TB() + DP() + DH() - 1);
  borders();
  Rect belowUpper;
  SetRect(&belowUpper, short(rect->left), short(std::max<int>(rect->top, TB() + DP())), rect->right, rect->bottom);
  ClipRect(&belowUpper);
  // The wider clip starts at the divider, which lets an upper entry's preview continue across it
  // and the lower section. The part above the divider was drawn in step 2.
  if (overListed) DrawViewPagesItem(over, &update, true);
  ClipRect(rect);
  // tops is a local vector, so the pointer must not outlive this call.
  g_tops = nullptr;

  // 5. Copy the picture to the window.
  SetGWorld(previousPort, previousDevice);
  GlobalDC = previousDC;
  GrafPtr target = port ? port : reinterpret_cast<GrafPtr>(previousPort);
  if (target) {
    RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(target);
    // CopyBits tints the copy with the port's colours; black on white leaves the picture's colours
    // as they are.
    RGBBackColor(&white);
    RGBForeColor(&black);
    CopyBits(GetPortBitMapForCopyBits(reinterpret_cast<CGrafPtr>(world)),
             GetPortBitMapForCopyBits(reinterpret_cast<CGrafPtr>(target)), rect, rect, srcCopy, nullptr);
    SetPort(saved);
  }
  UnlockPixels(GetGWorldPixMap(world));
  DisposeGWorld(world);
}

}  // namespace viewpages
