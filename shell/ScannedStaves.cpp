// The staves drawn over the page in the scanned-page window and their editing with the mouse
// and the keyboard: selecting, dragging a stave or its handles, drawing a new stave,
// duplicating, deleting, changing the number of lines, joining and splitting systems. Every
// edit keeps the stave inside the page and between its neighbours, fits it onto the ink of the
// page, regroups the systems and stores the page's stave data.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/menus/Menus.h"
#include "pages/PageData.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Keyboard.h"
#include "platform/Msgs.h"
#include "platform/Sprite.h"
#include "platform/WindowDrag.h"
#include "platform/WindowLayer.h"
#include "reading/StaveFinding.h"
#include "reading/StaveGeometry.h"
#include "records/PageStoreState.h"
#include "records/ReadingRecords.h"
#include "shell/DragZoom.h"
#include "shell/OwnToolbars.h"
#include "shell/ScannedWindow.h"
#include "shell/Shell.h"
#include "shell/WindowTable.h"

namespace scanned {
namespace {

constexpr int kKeyCommand = 55;
constexpr int kMsgPageBeingRead = 1225;
// Labels: "doubtful" (and the base of the line-count words 1156 to 1161), "release to fit".
constexpr int kTextDoubtful = 1155, kTextFitting = 1165;
// Click codes of the event layer.
constexpr int kCodeOption = 256, kCodeDrag = 64, kCodeDragOption = 16, kCodeDouble = 4,
              kCodeSecondary = 2;
// The window's menu.
constexpr int kScannedMenu = 215;
// A stave is at least this many page pixels high when fitted.
constexpr int kMinStaveHeight = 40;
// Window pixels the pointer must move right of the press before an empty-space drag draws a stave.
constexpr int kNewStaveDistance = 64;
// The window's scroll-bar strips and the auto-scroll margin and step of a drag.
constexpr int kScrollStrip = 16, kAutoScrollMargin = 4, kAutoScrollStep = 32;

StaveData* Staves() { return openScan.staves; }
// Clamped to the table's size, so that a damaged count cannot lead the loops beyond the stave
// records.
int Count() { return std::clamp<int>(openScan.nStaves, 0, kPageMaxStaves); }
// Margins and sizes are fractions of an inch taken from this value. At 300 dots an inch r / 8 is
// 37 pixels and r / 50 is 6; a page with no stored resolution is treated as 300.
int Resolution() { return openScan.scannedDpi > 0 ? openScan.scannedDpi : 300; }

// The pointer's last window position during a drag.
int g_lastPointerX = 0, g_lastPointerY = 0;

std::u16string Text(int number) {
  char16_t text[256] = {};
  if (!Msgs_Lookup(number, text, 256)) return {};
  return text;
}

short Helvetica() {
  static short font = -1;
  if (font < 0) {
    // A Pascal string: its first byte is the length, 9. The font number is looked up once and
    // kept, and a negative result is looked up again at the next call.
    static const unsigned char name[] = "\x09Helvetica";
    font = GetFontFromPString(name);
  }
  return font;
}

// Drawing in port pixels (y down) through the work-area primitives (y up).
void PortLine(int x0, int y0, int x1, int y1, int width) {
  // Both ends move half the pen width left and up: at width 3 a line at y 100 is given as 99,
  // which centres a pen that hangs right of and below its point.
  const int half = width / 2;
  GFX_ThickLine(x0 - half, -(y0 - half), x1 - half, -(y1 - half), width);
}
void PortFill(int left, int top, int right, int bottom) { GFX_RectangleFill(left, -bottom, right - left, bottom - top, 0); }
void PortFrame(int left, int top, int right, int bottom) {
  GFX_Rectangle(left, -bottom, right - left - 1, bottom - top - 1, 1);
}

// Page to port for one drawing pass.
struct Mapping {
  int originX, originY, strip;
  double zx, zy;
  // Adds originX but subtracts originY, as the origin's y grows upwards while page and port y grow
  // downwards.
  int X(double x) const { return originX + int(std::lround(x * zx)); }
  int Y(double y) const { return strip - originY + int(std::lround(y * zy)); }
};

stave AsStave(const StaveData& d) {
  stave s{};
  StaveDataToStave(d, s);
  return s;
}

// Builds the line table of stave i when it is not built (a stave without width gets none).
void EnsureLineTable(StaveData* table, int i) {
  // The table is built on first need and kept while its flag is set. Code that changes a stave's
  // geometry must clear staveLinesBuilt, or the lines would go on being drawn and hit at their old
  // places.
  if (i < 0 || i >= kPageMaxStaves || openScan.staveLinesBuilt[i]) return;
  if (table[i].right <= table[i].left) return;
  stave s = AsStave(table[i]);
  CreateStaveYData(&s, i, &openScan);
}

// Fits stave i onto the ink of the page; a stave of 3 lines or fewer becomes a 5-line stave.
void FitOntoPage(int i, bool analyseLines) {
  StaveData& s = Staves()[i];
  // The table describes the stave as it was before the change, so it is dropped before the fit.
  // The call gets pointers into the stave record and so may change it in place.
  openScan.staveLinesBuilt[i] = 0;
  LockStaveAndAnalyse(&s.left, &s.right, &s.top, &s.bottom, &s.centreX, &s.centreTop, &s.rightTop, &s.lines,
                      &s.thickness, &s.slope, &s.kind, i, analyseLines, &openScan);
  // The flag is cleared again here because a table built during the fit would belong to the old
  // number of lines.
  if (s.lines <= 3) {
    s.lines = 5;
    s.kind = 0;
    openScan.staveLinesBuilt[i] = 0;
  }
}

// Moves the staves from index `at` on one slot down, with their line tables and flags.
void OpenSlot(int at) {
  const int n = Count();
  // Runs from the end so that no record is overwritten before it has been copied. In a full table
  // the last stave drops out, which is why the editing code tests the count before inserting. Slot
  // `at` keeps its old contents until the caller fills it.
  for (int k = std::min(n, kPageMaxStaves - 1); k > at; --k) {
    Staves()[k] = Staves()[k - 1];
    openScan.staveLinesBuilt[k] = openScan.staveLinesBuilt[k - 1];
    openScan.staveLinesDoubtful[k] = openScan.staveLinesDoubtful[k - 1];
    std::memcpy(openScan.staveLineY[k], openScan.staveLineY[k - 1], sizeof openScan.staveLineY[k]);
  }
  openScan.nStaves = std::min(n + 1, kPageMaxStaves);
}

// Where a new stave whose top is y goes, and the system it takes.
int InsertionPoint(int y, int* system) {
  // The search relies on the staves being in order down the page. A new stave whose top equals an
  // existing one goes after it. It borrows the system of the stave it pushes down, or of the last
  // stave when it goes at the end.
  const int n = Count();
  for (int k = 0; k < n; ++k)
    if (Staves()[k].top > y) {
      *system = Staves()[k].system;
      return k;
    }
  *system = n > 0 ? Staves()[n - 1].system : 0;
  return n;
}

// Inserts `record` at its place down the page; the later staves move one system on. Returns
// its index.
int InsertStave(const StaveData& record) {
  int system = 0;
  const int at = InsertionPoint(record.top, &system);
  OpenSlot(at);
  // With systems 0, 0, 1 a stave inserted at index 1 gives 0, 0, 1, 2: the new one is joined to
  // the stave above and parted from the one below. This is provisional, as the callers let
  // UpdateStaveGroups decide by the ink once the stave has been fitted.
  for (int k = at + 1; k < Count(); ++k) Staves()[k].system = int16_t(Staves()[k].system + 1);
  Staves()[at] = record;
  Staves()[at].system = int16_t(system);
  openScan.staveLinesBuilt[at] = 0;
  openScan.staveLinesDoubtful[at] = 0;
  return at;
}

void RedrawJoinsAround(int i) {
  if (i > 0) redrawStaveJoin(i - 1);
  redrawStaveJoin(i);
}

void Select(int j) {
  const int old = selStave;
  selStave = j;
  // The selection has already changed at this point, so the old stave is painted in its normal
  // colour and without handles.
  if (old >= 0) redrawStave(old);
  if (j >= 0) redrawStave(j);
}

void StoreStaves() { storeStaveData(false, nullptr); }

// Whether the rows y0 .. y1 - 1 mostly hold ink beside the stave's left end.
bool GapJoined(int left, int y0, int y1) {
  // Joined staves show a bracket or line beside their left ends, so the test counts the rows of
  // the gap with ink near there. An empty gap, a missing image or one that is not 1 bit deep
  // counts as not joined.
  if (y1 <= y0 || !openScan.imageArea) return false;
  sprite_header* header = Sprite_Header(openScan.imageArea);
  if (!header || Sprite_BitsPerPixel(header->mode) != 1) return false;
  const int r = Resolution();
  const int width = scannedPageWidth(), height = scannedPageHeight();
  // header->width is one less than the number of 32-bit words in a row: a value of 9 means 10
  // words, or 40 bytes.
  const int rowBytes = (header->width + 1) * 4;
  const uint8_t* pixels = Sprite_Pixels(openScan.imageArea);
  // The strip starts on a byte boundary because whole bytes are tested. With left 400 at 300 dots
  // an inch it runs from 360 to 437, which is bytes 45 to 54.
  const int x0 = std::max(0, (left - r / 8) / 8 * 8);
  const int x1 = std::min(left + r / 8, width - 1);
  if (x1 < x0) return false;
  const int b0 = x0 / 8, b1 = std::min(x1 / 8, rowBytes - 1);
  int rows = 0, inked = 0;
  for (int y = y0; y < y1; ++y) {
    ++rows;
    // A row outside the page has already been counted, so it weighs against a join.
    if (y < 0 || y >= height) continue;
    const uint8_t* row = pixels + int64_t(y) * rowBytes;
    for (int b = b0; b <= b1; ++b)
      if (row[b]) {
        ++inked;
        break;
      }
  }
  // More than 89 rows in a hundred must hold ink. Of 50 rows 45 are enough (4500 against 4450),
  // and 44 are not.
  return rows > 0 && inked * 100 > rows * 89;
}

// Adds `delta` to the system of stave `from` and every later stave.
void ShiftSystems(int from, int delta) {
  for (int k = from; k < Count(); ++k) Staves()[k].system = int16_t(Staves()[k].system + delta);
}

// The screen position of the pointer, in window pixels (y down).
void PointerWindowPosition(int* x, int* y) {
  mouse_block m{};
  Wimp_GetPointerInfo(&m);
  *x = m.x;
  *y = -m.y;
}

// Scrolls the window when the pointer is near the client area's edges; true when it scrolled.
bool AutoScroll(int x, int y, int margin, int bottomStrip, int rightStrip) {
  if (reinterpret_cast<uintptr_t>(scannedWin) <= 10) return false;
  Rect client{};
  GetClientRect(scannedWin, &client);
  // The bar at the top and the scroll bars are not part of the shown page, so the scrolling
  // margins are measured from inside them.
  const int top = kScannedBarStrip, bottom = client.bottom - bottomStrip, left = 0, right = client.right - rightStrip;
  int dx = 0, dy = 0;
  if (y < top + margin) dy = -kAutoScrollStep;
  else if (y > bottom - margin) dy = kAutoScrollStep;
  if (x < left + margin) dx = -kAutoScrollStep;
  else if (x > right - margin) dx = kAutoScrollStep;
  const int h = std::max(0, scannedHScroll + dx), v = std::max(0, scannedVScroll + dy);
  // Tells the caller that nothing moved, so a pointer held at the edge of a fully scrolled-back
  // window does not count as movement.
  if (h == scannedHScroll && v == scannedVScroll) return false;
  scannedHScroll = h;
  scannedVScroll = v;
  Wimp_SetScroll(scannedWin);
  Window_ForceWholeRedraw(scannedWin);
  return true;
}

// Waits, during an empty-space drag, for the pointer to move far enough right to draw a stave.
void NewStaveWaitUpdate();
// A release before the pointer has gone far enough changes nothing: neither the undo buffer nor
// the staves have been touched yet.
void NewStaveWaitEnd() {}

void StartStaveDrag(int kind, int j) {
  // The undo state is taken before any change. The handlers set here replace those of the waiting
  // stage, when the drag began on empty page.
  updateScannedUndoBuffer();
  Drag_SetHandlers(Stavedragupdate, Stavedragend);
  draggingstave = kind;
  // This copy is the base of each later update. A new stave has none yet (j is -1);
  // setDraggedStave stores it after inserting the stave.
  if (j >= 0) origdragstave = Staves()[j];
  PointerWindowPosition(&g_lastPointerX, &g_lastPointerY);
}

void NewStaveWaitUpdate() {
  int x, y;
  PointerWindowPosition(&x, &y);
  // Only movement to the right counts, and it is measured in window pixels, so the distance feels
  // the same at every zoom. The press is converted from page pixels each time and so follows
  // scrolling.
  if (x - pageToWindowX(Dragox) <= kNewStaveDistance) return;
  StartStaveDrag(kDragNewStart, -1);
  setDraggedStave();
}

void PopUpWindowMenu(int32_t* click) {
  MenuRef menu = GetMenuHandle(kScannedMenu);
  if (!menu) return;
  Rect frame{};
  GetWindowBounds(scannedWin, kWindowContentRgn, &frame);
  // Click positions grow upwards from the window's top, so subtracting one gives the screen row.
  // PopUpMenuSelect takes top before left and returns 0 when nothing is chosen; the low word of
  // its result is the item.
  const SInt32 chosen = PopUpMenuSelect(menu, int16_t(frame.top - click[kClickY]), int16_t(frame.left + click[kClickX]), 0);
  if (!chosen) return;
  MenuCommand command = 0;
  if (GetMenuItemCommandID(menu, MenuItemIndex(chosen & 0xFFFF), &command) == noErr && command)
    SendButtonCommand(int(command));
}

// The label of a stave: its number of lines, and "doubtful" or "release to fit" at its right.
void DrawLabels(const Mapping& m, int i, bool selected) {
  const StaveData& s = Staves()[i];
  const RGBColor halo = RGB(246, 242, 237);
  const int y = m.Y(s.bottom) + 14;
  int x = m.X(s.left) + 8;
  const std::string count = std::to_string(s.lines);
  const std::u16string number(count.begin(), count.end());
  Font_SetFont(Helvetica(), bold, 14);
  GFX_DrawHighlightedText(x, y, number.c_str(), RGB(0, 0, 0), halo);
  SIZE size{};
  UniGetTextExtentPoint32(GlobalDC, number.c_str(), -1, &size);
  x += size.cx;
  Font_SetFont(Helvetica(), normal, 14);
  // The words follow the base message by line count, so 5 lines take message 1160. The clamp keeps
  // an odd line count inside that run of messages.
  const std::u16string words = Text(kTextDoubtful + std::clamp<int>(s.lines, 0, 6));
  GFX_DrawHighlightedText(x, y, words.c_str(), RGB(0, 0, 0), halo);
  const bool doubtful = openScan.staveLinesDoubtful[i] != 0;
  // A stave that is both dragged and doubtful gets neither of the two labels at its right.
  const bool dragged = draggingstave >= 0 && selected;
  std::u16string right;
  RGBColor colour{};
  if (doubtful && !dragged) {
    right = Text(kTextDoubtful);
    colour = RGB(255, 0, 64);
  } else if (dragged && !doubtful) {
    right = Text(kTextFitting);
    colour = RGB(0, 160, 64);
  }
  if (!right.empty()) {
    Font_SetFont(Helvetica(), bold, 14);
    UniGetTextExtentPoint32(GlobalDC, right.c_str(), -1, &size);
    GFX_DrawHighlightedText(m.X(s.right) - 8 - size.cx, y, right.c_str(), colour, halo);
  }
  Font_SetFont(Helvetica(), normal, 12);
}

// The four handles of the selected stave, in window pixels relative to the page's origin.
struct Handles {
  Rect left, right, bottom;
  int curveX, curveY;
};
Handles HandlesOf(int i, double z) {
  StaveData* t = Staves();
  const StaveData& s = t[i];
  auto w = [z](double v) { return int(std::lround(v * z)); };
  Handles h{};
  // The side handles sit outside the stave's ends, so they do not cover its lines. A left end at
  // page x 200 and scale 0.5 gives a box from 91 to 100. Painting and hit-testing both take their
  // places from here and so stay in step.
  const int midLeft = w((s.top + s.bottom) / 2);
  SetRect(&h.left, short(w(s.left) - 9), short(midLeft - 4), short(w(s.left)), short(midLeft + 5));
  const int midRight = w(s.rightTop + (s.bottom - s.top) / 2);
  SetRect(&h.right, short(w(s.right) + 1), short(midRight - 4), short(w(s.right) + 10), short(midRight + 5));
  const int midX = (s.left + s.right) / 2;
  // Measured through the line table at the middle, so that the handle follows a curved or sloping
  // stave instead of the straight line between its ends.
  const int bottomLine = w(GetStaveY2(t, i, midX) + (s.bottom - s.top));
  SetRect(&h.bottom, short(w(midX) - 4), short(bottomLine + 1), short(w(midX) + 5), short(bottomLine + 10));
  h.curveX = w(s.centreX);
  h.curveY = w(s.centreTop) - 5;
  return h;
}

bool Inside(const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

// ---- drawing ----------------------------------------------------------------------------------

int getStaveColour(int kind, bool selected) {
  (void)kind;
  if (pageUneditable()) return g_UneditableStaveColour;
  return selected ? g_NormalStaveSelectedColour : g_NormalStaveColour;
}

void drawDrawLine(int x0, int y0, int x1, int y1, int width) { PortLine(x0, y0, x1, y1, width); }

void drawStave(StaveData* staveTable, int i, int originX, int originY, double scaleX, double scaleY, int penWidth) {
  const StaveData& s = staveTable[i];
  // The page-image pane draws at its own scale and has no bar strip above the page.
  const bool pane = scaleX != scannedScale() || scaleY != scannedScale();
  const Mapping m{originX, originY, pane ? 0 : kScannedBarStrip, scaleX, scaleY};
  const int lines = std::clamp<int>(s.lines, 0, kPageMaxStaveLines);
  const bool halves = s.innerRight >= 0 && s.innerLeft >= 0;
  const double width = s.right - s.left;
  for (int j = 0; j < lines; ++j) {
    // The samples drawn: 0, 1, 17, 33, ... 1009 and 1023.
    int previousX = m.X(s.left), previousY = m.Y(GetStaveY2L(staveTable, i, j, s.left));
    bool previousInGap = false;
    auto to = [&](double x, int sample, int px) {
      const int16_t offset = openScan.staveLinesBuilt[i] ? openScan.staveLineY[i][j][sample]
                                                         : int16_t(lines > 1 ? j * (s.bottom - s.top) / (lines - 1) : 0);
      const int py = m.Y(s.top + offset);
      const bool inGap = halves && x > s.innerRight && x < s.innerLeft;
      // `halves` means that the stave has a gap, from innerRight, where the left part ends, to
      // innerLeft, where the right part begins. The segment that enters the gap is split, so that
      // the solid line stops exactly at innerRight and not at the last sample.
      if (inGap && !previousInGap) {
        // The black line ends at innerRight; the gap is drawn grey.
        const int gx = m.X(s.innerRight);
        drawDrawLine(previousX, previousY, gx, py, penWidth);
        previousX = gx;
      }
      if (inGap) {
        // The pen state is saved around the grey segment; the pattern would otherwise spill over
        // into the solid lines that follow.
        MacStorePenState();
        MacSetPenSize(penWidth);
        Pattern grey;
        PenPat(GetQDGlobalsGray(&grey));
        MoveTo(short(previousX), short(previousY));
        LineTo(short(px), short(py));
        MacRestorePenState();
      } else {
        drawDrawLine(previousX, previousY, px, py, penWidth);
      }
      previousInGap = inGap;
      previousX = px;
      previousY = py;
    };
    // Every sixteenth of the 1024 samples is enough for a smooth curve. The start at 1 makes the
    // steps 1, 17, 33 and so on to 1009; the right end is then added on its own, since this step
    // would not land on it.
    for (int off = 1; off <= 1009; off = off == 1 ? 17 : off + 16) {
      const double x = s.left + off * width / 1024.0;
      to(x, off, m.X(x));
    }
    to(s.right, kStaveLineSamples - 1, m.X(s.right) - 1);
  }
  // The ends.
  drawDrawLine(m.X(s.left), m.Y(s.top), m.X(s.left), m.Y(s.bottom), penWidth);
  // The stave has one height for its whole width, so the bottom at the right end is rightTop plus
  // the height at the left.
  drawDrawLine(m.X(s.right), m.Y(s.rightTop), m.X(s.right), m.Y(s.rightTop + (s.bottom - s.top)), penWidth);
  if (halves) {
    drawDrawLine(m.X(s.innerRight), m.Y(s.top), m.X(s.innerRight), m.Y(s.bottom), penWidth);
    drawDrawLine(m.X(s.innerLeft), m.Y(s.rightTop), m.X(s.innerLeft), m.Y(s.rightTop + (s.bottom - s.top)), penWidth);
  }
}

void drawStaves(int originX, int originY, sprite_scalefactors* scale) {
  const bool pane = scale != nullptr;
  // The divisors are held to at least 1 so that an unset scale cannot divide by zero.
  const double zx = pane ? double(scale->xmag) / std::max(1, scale->xdiv) : scannedScale();
  const double zy = pane ? double(scale->ymag) / std::max(1, scale->ydiv) : scannedScale();
  const Mapping m{originX, originY, pane ? 0 : kScannedBarStrip, zx, zy};
  StaveData* t = Staves();
  const bool locked = pageUneditable();
  for (int i = 0; i < Count(); ++i) {
    const StaveData& s = t[i];
    // 1. The join with the stave above in the same system.
    if (i > 0 && s.system == t[i - 1].system) {
      const StaveData& p = t[i - 1];
      Wimp_SetColour(locked ? g_UneditableSystemJoinColour : g_SystemJoinColour);
      const int w = pane ? 1 : 4;
      drawDrawLine(m.X(p.left), m.Y(p.bottom) + 2, m.X(s.left), m.Y(s.top), w);
      if (s.innerLeft >= 0 && s.innerRight >= 0)
        drawDrawLine(m.X(p.innerLeft), m.Y(p.bottom) + 2, m.X(s.innerLeft), m.Y(s.top), w);
    }
    // 2. Colour and line table.
    Wimp_SetColour(getStaveColour(s.kind, i == selStave));
    // Called only for its side effect: the line table is built before the doubtful flag is read
    // and the lines are drawn.
    GetStaveY2(t, i, 0);
    // 3. Lines and ends.
    const int pen = pane || openScan.staveLinesDoubtful[i] ? 1 : 3;
    drawStave(t, i, originX, originY, zx, zy, pen);
    if (pane) continue;
    // 4. Labels.
    DrawLabels(m, i, i == selStave);
    // 5. The handles of the selected stave.
    if (i == selStave && draggingstave < 0) {
      // Handles are left out during a drag. Stavedragend clears draggingstave before its redraw,
      // which brings them back.
      Handles h = HandlesOf(i, zx);
      auto box = [&](const Rect& r) {
        const int l = originX + r.left, tp = kScannedBarStrip - originY + r.top;
        const int rt = originX + r.right, b = kScannedBarStrip - originY + r.bottom;
        Wimp_SetColour(7);
        PortFill(l, tp, rt, b);
        Wimp_SetColour(0);
        PortFrame(l, tp, rt, b);
      };
      box(h.left);
      box(h.right);
      box(h.bottom);
      const int cx = originX + h.curveX, cy = kScannedBarStrip - originY + h.curveY;
      Wimp_SetColour(7);
      GFX_CircleFill(cx, -cy, 5);
      Wimp_SetColour(0);
      GFX_Circle(cx, -cy, 5, 1);
    }
  }
}

// ---- geometry ---------------------------------------------------------------------------------

int GetStaveY2L(StaveData* staveTable, int i, int line, int x) {
  if (i < 0 || i >= kPageMaxStaves) return 0;
  const StaveData& s = staveTable[i];
  EnsureLineTable(staveTable, i);
  // Held to the table's rows, so a line number beyond them reads the nearest row.
  const int l = std::clamp(line, 0, kPageMaxStaveLines - 1);
  if (!openScan.staveLinesBuilt[i]) {
    // No table (a stave without width, or too narrow spacing): evenly spaced lines.
    const int lines = std::max<int>(s.lines, 2);
    return s.top + l * (s.bottom - s.top) / (lines - 1);
  }
  int sample = 0;
  // A damaged record with right <= left has no width to divide: it reads sample 0.
  if (s.right > s.left) {
    // The width is divided into 1024 samples. For a stave from 200 to 1224, x 712 reads sample
    // 512. Positions beyond either end take the height at that end.
    const double d = (x - s.left) / ((s.right - s.left) / 1024.0);
    sample = d <= 0 ? 0 : d >= kStaveLineSamples - 1 ? kStaveLineSamples - 1 : int(d);
  }
  return s.top + openScan.staveLineY[i][l][sample];
}

int GetStaveY2(StaveData* staveTable, int i, int x) { return GetStaveY2L(staveTable, i, 0, x); }

bool withinStaffVertically(int x, int y, StaveData* staveTable, int i, double zoom, bool linear) {
  const StaveData& s = staveTable[i];
  // The slope is in 4096ths: a rise of 20 pixels over 2000 is stored as 40, and 1000 pixels from
  // the left it adds about 9.8. Otherwise the curved top line is read from the table.
  double top = linear ? s.top + double(x - s.left) * s.slope / 4096.0 : GetStaveY2(staveTable, i, x);
  double bottom = top + (s.bottom - s.top);
  // A stave less than 4 window pixels high would be hard to hit, so it gets a band of 8 around its
  // middle. At zoom 0.05 a stave 60 high shows as 3 pixels and answers within 80 page pixels
  // either side.
  if ((bottom - top) * zoom < 4) {
    const double middle = (top + bottom) / 2;
    top = middle - 4 / zoom;
    bottom = middle + 4 / zoom;
  }
  return y >= top - 1 / zoom && y <= bottom - 1 / zoom;
}

int staveHandleAt(int x, int y, int* stave) {
  *stave = -1;
  const double z = scannedScale();
  StaveData* t = Staves();
  // The selected stave's handles are tried before the bodies: they stick out of the stave and
  // could otherwise be lost to a neighbour lying under them.
  if (selStave >= 0 && selStave < Count()) {
    const Handles h = HandlesOf(selStave, z);
    const int wx = int(x * z), wy = int(y * z);
    // The curve handle is a circle of radius 5, so the squared distance is compared with 25.
    const int dx = wx - h.curveX, dy = wy - h.curveY;
    int kind = -1;
    if (Inside(h.left, wx, wy)) kind = kDragLeft;
    else if (Inside(h.right, wx, wy)) kind = kDragRight;
    else if (dx * dx + dy * dy <= 25) kind = kDragCurve;
    else if (Inside(h.bottom, wx, wy)) kind = kDragBottom;
    if (kind >= 0) {
      *stave = selStave;
      return kind;
    }
  }
  // Where bodies overlap, the stave nearest the start of the table wins.
  for (int j = 0; j < Count(); ++j)
    if (x >= t[j].left && x <= t[j].right && withinStaffVertically(x, y, t, j, z, false)) {
      *stave = j;
      return kDragBody;
    }
  return -1;
}

int staveCount() { return Count(); }

bool stavePoint(int i, int part, int* x, int* y) {
  if (i < 0 || i >= Count()) return false;
  StaveData* t = Staves();
  const StaveData& s = t[i];
  const double z = scannedScale();
  int sx = 0, sy = 0;  // page pixels scaled by the zoom
  // The body is aimed at through its middle column and half the height there, so the point lies on
  // a curved stave too. The handles use the middle of the same boxes that staveHandleAt tests.
  if (part == kDragBody) {
    const int midX = (s.left + s.right) / 2;
    sx = int(std::lround(midX * z));
    sy = int(std::lround((GetStaveY2(t, i, midX) + (s.bottom - s.top) / 2.0) * z));
  } else {
    const Handles h = HandlesOf(i, z);
    const Rect* r = part == kDragLeft ? &h.left : part == kDragRight ? &h.right : part == kDragBottom ? &h.bottom : nullptr;
    if (r) {
      sx = (r->left + r->right) / 2;
      sy = (r->top + r->bottom) / 2;
    } else if (part == kDragCurve) {
      sx = h.curveX;
      sy = h.curveY;
    } else {
      return false;
    }
  }
  *x = sx + 1 - scannedHScroll;
  *y = sy + kScannedBarStrip - scannedVScroll;
  return true;
}

// The lock applies to the page on show; when currScan is not a valid page index the answer is
// false.
bool pageUneditable() { return currScan >= 0 && currScan < nScans && (ScanList[currScan].flags & kScanHandwritten); }

bool pageHoldsAStave() {
  // Subtracts the margins that fitStave keeps: r / 50 above, below and at the right, r / 8 at the
  // left. At 300 dots an inch the page must be at least 52 pixels high and 83 wide. Callers ask
  // before inserting a stave.
  const int r = Resolution(), W = scannedPageWidth(), H = scannedPageHeight();
  return (H - r / 50) - r / 50 >= kMinStaveHeight && (W - r / 50) - r / 8 >= kMinStaveHeight;
}

// Corrects the record in place, in an order that matters: first the size, then moving the whole
// stave, and only then cutting it at the margins. The limits come from the neighbours in the
// table, so the staves must already be in order down the page.
void fitStave(int i) {
  if (i < 0 || i >= Count()) return;
  StaveData* t = Staves();
  StaveData& s = t[i];
  const int r = Resolution(), W = scannedPageWidth(), H = scannedPageHeight();
  // 1. The limits above and below.
  const int U = i == 0 ? r / 50 : t[i - 1].bottom;
  // The outermost staves are limited by the page margin, the others by the facing edge of their
  // neighbour.
  const int L = i == Count() - 1 ? H - r / 50 : t[i + 1].top;
  auto moveX = [&](int d) {
    s.left = int16_t(s.left + d);
    s.right = int16_t(s.right + d);
    s.centreX = int16_t(s.centreX + d);
  };
  auto moveY = [&](int d) {
    s.top = int16_t(s.top + d);
    s.bottom = int16_t(s.bottom + d);
    s.centreTop = int16_t(s.centreTop + d);
    s.rightTop = int16_t(s.rightTop + d);
  };
  // 2. At least 2r wide.
  if (s.right - s.left < 2 * r) s.right = int16_t(s.left + 2 * r);
  // 3. Between 40 pixels and an inch high.
  if (s.bottom - s.top <= kMinStaveHeight - 1) s.bottom = int16_t(s.top + kMinStaveHeight);
  else if (s.bottom - s.top > r) s.bottom = int16_t(s.top + r);
  // 4. Inside the page across.
  if (s.left < 1) moveX(1 - s.left);
  // Moving keeps the width. On a page 2480 wide at 300 dots an inch, a stave from 2300 to 2500 is
  // first widened to end at 2900, then moved 421 left to 1879 and 2479; the margin step cuts the
  // right end to 2474.
  if (s.right > W - 1) moveX(W - 1 - s.right);
  // 5. Between the neighbours.
  if (s.bottom > L) moveY(L - s.bottom);
  // Tested after the lower limit, so the upper one wins in a narrow space. Between 500 and 530 a
  // stave from 505 to 545 moves up to 490, then down to 500 with its bottom at 540, and the margin
  // step cuts that to 530.
  if (s.top < U) moveY(U - s.top);
  // 6. The margins.
  if (s.left < r / 8) s.left = int16_t(r / 8);
  if (s.right > W - r / 50) s.right = int16_t(W - r / 50);
  if (s.bottom > L) s.bottom = int16_t(L);
  if (s.top < U) s.top = int16_t(U);
  // On a page too narrow or too short for the steps above the stave could still end beyond the
  // page, where the fitting would read outside the image: it is held within the margins.
  s.left = int16_t(std::clamp<int>(s.left, std::min(r / 8, std::max(W - 1, 0)), std::max(W - r / 50, 0)));
  // Uses the left end just settled as its lower bound, so the stave cannot end up reversed.
  s.right = int16_t(std::clamp<int>(s.right, s.left, std::max<int>(W - r / 50, s.left)));
  s.top = int16_t(std::clamp<int>(s.top, 0, std::max(H - 1, 0)));
  s.bottom = int16_t(std::clamp<int>(s.bottom, s.top, std::max<int>(H - 1, s.top)));
  // 7. The curvature handle and the right end.
  if (s.centreX > s.right - r / 8) s.centreX = int16_t(s.right - r / 8);
  // Keeps the curve handle an eighth of an inch from both ends. On a very short stave both cannot
  // hold, and the distance from the left end wins because it is applied last.
  if (s.centreX < s.left + r / 8) s.centreX = int16_t(s.left + r / 8);
  if (s.centreTop < U) s.centreTop = int16_t(U);
  // L + top - bottom is the lowest top at which a stave of this height still ends at L: with L at
  // 900 and a height of 80, that is 820.
  if (s.centreTop > L + s.top - s.bottom) s.centreTop = int16_t(L + s.top - s.bottom);
  if (s.rightTop < U) s.rightTop = int16_t(U);
  if (s.rightTop > L + s.top - s.bottom) s.rightTop = int16_t(L + s.top - s.bottom);
  // 8. The slope.
  s.slope = s.right > s.left ? int16_t((s.rightTop - s.top) * 4096 / (s.right - s.left)) : int16_t(0);
}

void UpdateStaveGroups(int i) {
  if (i < 0 || i >= Count()) return;
  StaveData* t = Staves();
  const int n = Count();
  // The ink decides the grouping: a joined gap puts both staves in one system, a gap without ink
  // parts them. First comes the gap above stave i, then the one below, which already sees the
  // numbers changed by the first.
  if (i > 0) {
    const bool joined = GapJoined(t[i].left, t[i - 1].bottom + 1, t[i].top + 1);
    bool changed = false;
    if (joined && t[i].system > t[i - 1].system) {
      // The whole tail moves with stave i, so the groups further down keep their make-up: 0, 1, 2
      // with staves 0 and 1 joined becomes 0, 0, 1.
      ShiftSystems(i, t[i - 1].system - t[i].system);
      changed = true;
    } else if (!joined && t[i].system == t[i - 1].system) {
      ShiftSystems(i, 1);
      changed = true;
    }
    if (changed) redrawStaveJoin(i - 1);
  }
  if (i < n - 1) {
    const bool joined = GapJoined(t[i].left, t[i].bottom, t[i + 1].top);
    bool changed = false;
    if (joined && t[i + 1].system > t[i].system) {
      ShiftSystems(i + 1, t[i].system - t[i + 1].system);
      changed = true;
    } else if (!joined && t[i + 1].system == t[i].system) {
      ShiftSystems(i + 1, 1);
      changed = true;
    }
    if (changed) redrawStaveJoin(i);
  }
  // Renumber 0, 1, 2, ... down the page.
  int system = 0;
  int16_t previous = 0;
  for (int k = 0; k < n; ++k) {
    // The old number is kept because the record is overwritten below, and the next stave must be
    // compared with the old value. For example 0, 0, 2, 5 becomes 0, 0, 1, 2.
    const int16_t was = t[k].system;
    if (k > 0 && was != previous) ++system;
    previous = was;
    t[k].system = int16_t(system);
  }
}

// ---- redraw areas ------------------------------------------------------------------------------

void staveArea(int i, int* x0, int* y0, int* x1, int* y1) {
  const StaveData& s = Staves()[i];
  const double z = scannedScale();
  // A sloping or curved stave reaches beyond the box of its left end, so the highest and lowest of
  // its left, right and curve points bound the area.
  const int top = std::min({s.top, s.rightTop, s.centreTop});
  const int bottom = std::max({int(s.bottom), s.bottom + s.rightTop - s.top, s.bottom + s.centreTop - s.top});
  *x0 = int(s.left * z) - 20;
  *x1 = int(s.right * z) + 20;
  *y0 = int(top * z) - 20 + kScannedBarStrip;
  *y1 = int(bottom * z) + 20 + kScannedBarStrip + 28;
  // Room for the labels.
  SIZE doubtful{}, lines{};
  Font_SetFont(Helvetica(), bold, 11);
  const std::u16string a = Text(kTextDoubtful);
  UniGetTextExtentPoint32(GlobalDC, a.c_str(), -1, &doubtful);
  Font_SetFont(Helvetica(), normal, 11);
  const std::u16string b = Text(kTextDoubtful + std::clamp<int>(s.lines, 0, 6));
  UniGetTextExtentPoint32(GlobalDC, b.c_str(), -1, &lines);
  *x0 = std::min(*x0, int(s.right * z) - doubtful.cx - 28);
  *x1 = std::max(*x1, int(s.left * z) + 28 + lines.cx);
}

void redrawStave(int i) {
  if (i < 0 || i >= Count()) return;
  int x0, y0, x1, y1;
  staveArea(i, &x0, &y0, &x1, &y1);
  // The area's x counts from the page's left edge, while its y already includes the bar strip.
  // That is why only the vertical scroll is taken off y, and no window offset is added.
  redrawScannedArea(pageToWindowX(0) + x0, y0 - scannedVScroll, pageToWindowX(0) + x1, y1 - scannedVScroll);
}

void stavejoinArea(int i, int* x0, int* y0, int* x1, int* y1) {
  const StaveData* t = Staves();
  const double z = scannedScale();
  *x0 = int(std::min(t[i].left, t[i + 1].left) * z) - 20;
  *x1 = int(std::max(t[i].left, t[i + 1].left) * z) + 20;
  *y0 = int(t[i].bottom * z) + kScannedBarStrip;
  *y1 = int(t[i + 1].top * z) + kScannedBarStrip;
}

void redrawStaveJoin(int i) {
  // The join below stave i needs a stave i + 1, so the last stave is turned away here;
  // stavejoinArea itself does not test this.
  if (i < 0 || i + 1 >= Count()) return;
  int x0, y0, x1, y1;
  stavejoinArea(i, &x0, &y0, &x1, &y1);
  redrawScannedArea(pageToWindowX(0) + x0, y0 - scannedVScroll, pageToWindowX(0) + x1, y1 - scannedVScroll);
}

// ---- editing -----------------------------------------------------------------------------------

void editStaves(int32_t* click) {
  if (draggingstave >= 0 || draggingpreview) return;
  if (pageBeingRead()) {
    Msgs_Report(0, kMsgPageBeingRead);
    return;
  }
  if (pageUneditable()) return;
  const int code = click[kClickButtons];
  const double z = scannedScale();
  // Turns the click into page pixels, the reverse of the sum in stavePoint. At scale 0.5 and
  // scroll 100 a click at x 51 gives (51 + 100 - 1) / 0.5 = 300. The result stays the reference
  // point of the whole drag.
  Dragox = int((click[kClickX] + scannedHScroll - 1) / z);
  Dragoy = int((-click[kClickY] + scannedVScroll - kScannedBarStrip) / z);
  // Held through the selecting, editing and drawing below; every path must reach the release after
  // this block, so none may return early.
  WaitForSingleObject(&GlobalDCMutex, INFINITE_WAIT);
  if (PreviewMode) {
    editPreview(code);
  } else {
    StaveData* t = Staves();
    bool otherHit = false, searchEnded = false;
    for (int j = 0; j < Count() && !searchEnded; ++j) {
      if (j != selStave) {
        const bool body = Dragox >= t[j].left && Dragox <= t[j].right &&
                          withinStaffVertically(Dragox, Dragoy, t, j, z, false);
        if (!body) continue;
        if (code == kCodeOption) {
          if (selStave >= 0 && std::abs(j - selStave) == 1) {
            updateScannedUndoBuffer();
            // f is the lower of the two neighbours. When it shares the system above, it and all
            // later staves move one system on, which splits; otherwise they move one back, which
            // joins: 0, 0, 1 with f at 2 becomes 0, 0, 0.
            const int f = std::max(j, selStave);
            ShiftSystems(f, t[f].system == t[f - 1].system ? 1 : -1);
            redrawStaveJoin(f - 1);
            StoreStaves();
            currScannedUndoStored = false;
          } else {
            Sound_SysBeep();
          }
        }
        // A press on an unselected stave only selects it. The loop does not come back to it, so
        // moving a stave takes a second press.
        Select(j);
        otherHit = true;
        continue;
      }
      int hit = -1;
      const int kind = staveHandleAt(Dragox, Dragoy, &hit);
      // staveHandleAt looks at all the staves, so where bodies overlap it may name another one;
      // that one is then left to its own turn in the loop.
      if (hit != j) continue;
      // A plain drag works on every handle, the one with Option only on the body.
      if (code == kCodeDrag || (kind == kDragBody && code == kCodeDragOption)) StartStaveDrag(kind, j);
      searchEnded = true;
    }
    if (!otherHit && !searchEnded) {
      if (code == kCodeDouble && Kbd_KeyDown(kKeyCommand)) {
        updateScannedUndoBuffer();
        makeStaveData(true);
        currScannedUndoStored = false;
        Window_ForceWholeRedraw(scannedWin);
      } else if (code == kCodeOption && Count() < kMaxEditedStaves) {
        if (selStave < 0) {
          Sound_SysBeep();
        } else if (!pageHoldsAStave()) {
          Sound_SysBeep();
        } else {
          // Duplicate the selected stave at the pointer.
          updateScannedUndoBuffer();
          StaveData copy = t[selStave];
          // Centres the copy on the pointer. A stave from 100 to 180 with the press at 500 moves
          // by 500 - 40 - 100 = 360, to 460 and 540. The four vertical fields move together, so
          // its slope and curve are kept.
          const int shift = Dragoy - (copy.bottom - copy.top) / 2 - copy.top;
          copy.top = int16_t(copy.top + shift);
          copy.bottom = int16_t(copy.bottom + shift);
          copy.centreTop = int16_t(copy.centreTop + shift);
          copy.rightTop = int16_t(copy.rightTop + shift);
          copy.gap = 0;
          const int at = InsertStave(copy);
          selStave = at;
          // The neighbours' limits come first, then the ink, then the grouping, which reads the
          // final edges of the stave; only after that is the result stored.
          fitStave(at);
          FitOntoPage(at, !Kbd_KeyDown(kKeyCommand));
          RedrawJoinsAround(at);
          UpdateStaveGroups(at);
          StoreStaves();
          currScannedUndoStored = false;
          Window_ForceWholeRedraw(scannedWin);
        }
      } else {
        Select(-1);
        if (code == kCodeDrag) {
          if (Count() >= kMaxEditedStaves || !pageHoldsAStave()) {
            Sound_SysBeep();
          } else {
            Drag_SetHandlers(NewStaveWaitUpdate, NewStaveWaitEnd);
            NewStaveWaitUpdate();
          }
        }
      }
    }
  }
  ReleaseMutex(&GlobalDCMutex);
  if (code & kCodeSecondary) {
    // The drag is cancelled and the mutex already released before the menu opens, since the menu
    // keeps control until the user chooses or leaves it.
    CancelDrag();
    PopUpWindowMenu(click);
  }
}

void Stavedragupdate() {
  if (draggingstave < 0) return;
  if (draggingstave == kDragBottom) GFX_SetPtr(ptr_adjustv);
  else if (draggingstave >= kDragRight && draggingstave <= kDragCurve) GFX_SetPtr(ptr_adjusthv);
  else GFX_SetDefaultPtr();
  int x, y;
  PointerWindowPosition(&x, &y);
  const bool scrolled = AutoScroll(x, y, kAutoScrollMargin, kScrollStrip, kScrollStrip);
  // A resting pointer still counts as movement while the window scrolls, because the page passes
  // under it.
  if (!scrolled && x == g_lastPointerX && y == g_lastPointerY) return;
  g_lastPointerX = x;
  g_lastPointerY = y;
  setDraggedStave();
}

void setDraggedStave() {
  int px, py;
  pointerPagePosition(&px, &py);
  if (draggingstave == kDragNewStart) {
    if (Count() >= kMaxEditedStaves) {
      // The drag is ended here as on a release, so that its state and the undo flag are reset
      // before the handlers are cancelled.
      Stavedragend();
      CancelDrag();
      Sound_SysBeep();
      return;
    }
    // Press and pointer may lie either way round, so the smaller coordinates become left and top.
    // The single line is provisional: FitOntoPage turns 3 lines or fewer into 5.
    StaveData s{};
    s.left = int16_t(std::min(px, Dragox));
    s.right = int16_t(std::max(px, Dragox));
    s.top = s.centreTop = s.rightTop = int16_t(std::min(py, Dragoy));
    s.bottom = int16_t(std::max(py, Dragoy));
    s.centreX = int16_t((s.left + s.right) / 2);
    s.lines = 1;
    s.thickness = 1;
    s.innerRight = s.innerLeft = -1;
    if (!pageHoldsAStave()) {
      Stavedragend();
      CancelDrag();
      Sound_SysBeep();
      return;
    }
    // From here the pointer's movement sizes the new stave.
    Dragox = px;
    Dragoy = py;
    const int at = InsertStave(s);
    selStave = at;
    fitStave(at);
    // The stave as fitted becomes the base, and the press point has just moved to the pointer, so
    // sizing starts from distance 0 and does not jump.
    origdragstave = Staves()[at];
    draggingstave = kDragNewSize;
    Window_ForceWholeRedraw(scannedWin);
  }
  const int i = selStave;
  if (i < 0 || i >= Count()) return;
  StaveData& s = Staves()[i];
  const int ndx = px - Dragox, ndy = py - Dragoy;
  // Marks the old place for redrawing before the record changes; the new place follows at the end.
  redrawStave(i);
  RedrawJoinsAround(i);
  // Every update starts again from the stave as it was at the press. Movement therefore does not
  // add up, and a limit met on the way leaves no trace when the pointer comes back.
  s.left = origdragstave.left;
  s.right = origdragstave.right;
  s.top = origdragstave.top;
  s.bottom = origdragstave.bottom;
  s.centreX = origdragstave.centreX;
  s.centreTop = origdragstave.centreTop;
  s.rightTop = origdragstave.rightTop;
  s.gap = origdragstave.gap;
  switch (draggingstave) {
    case kDragBody:
      s.left = int16_t(s.left + ndx);
      s.right = int16_t(s.right + ndx);
      s.centreX = int16_t(s.centreX + ndx);
      s.top = int16_t(s.top + ndy);
      s.bottom = int16_t(s.bottom + ndy);
      s.centreTop = int16_t(s.centreTop + ndy);
      s.rightTop = int16_t(s.rightTop + ndy);
      break;
    case kDragRight:
      s.right = int16_t(s.right + ndx);
      s.rightTop = int16_t(s.rightTop + ndy);
      break;
    case kDragLeft:
      // The left end moves with its whole height, while rightTop stays. The right end thus keeps
      // its place and fitStave works out a new slope.
      s.left = int16_t(s.left + ndx);
      s.top = int16_t(s.top + ndy);
      s.bottom = int16_t(s.bottom + ndy);
      break;
    case kDragCurve:
      s.centreX = int16_t(s.centreX + ndx);
      s.centreTop = int16_t(s.centreTop + ndy);
      break;
    case kDragBottom:
      s.bottom = int16_t(s.bottom + ndy);
      break;
    case kDragNewSize:
      s.right = int16_t(s.right + ndx);
      s.bottom = int16_t(s.bottom + ndy);
      break;
    default:
      break;
  }
  fitStave(i);
  // Command leaves out the line analysis, except while a new stave is being sized, when its lines
  // have yet to be found.
  FitOntoPage(i, draggingstave == kDragNewSize || !Kbd_KeyDown(kKeyCommand));
  RedrawJoinsAround(i);
  // Joins are looked for beside the left end, which the right and curve handles do not move; for
  // the others the systems are settled again and the inner ends, no longer valid, are cleared.
  if (draggingstave != kDragRight && draggingstave != kDragCurve) {
    UpdateStaveGroups(i);
    s.innerRight = s.innerLeft = -1;
  }
  redrawStave(i);
}

void Stavedragend() {
  draggingstave = -1;
  selStavePtr = -1;
  currScannedUndoStored = false;
  GFX_SetDefaultPtr();
  // Stored once, at the release, and not at each movement of the drag.
  StoreStaves();
  redrawStave(selStave);
}

void deleteSelectedStave() {
  const int i = selStave;
  if (i < 0 || i >= Count()) return;
  updateScannedUndoBuffer();
  // The selection goes first, and the redraws are asked for while the record is still in its slot,
  // as the areas are worked out from it.
  selStave = -1;
  redrawStave(i);
  RedrawJoinsAround(i);
  const int n = Count();
  // The line tables and flags move up with their records; a table left behind would draw the wrong
  // stave's curve.
  for (int k = i; k < n - 1; ++k) {
    Staves()[k] = Staves()[k + 1];
    openScan.staveLinesBuilt[k] = openScan.staveLinesBuilt[k + 1];
    openScan.staveLinesDoubtful[k] = openScan.staveLinesDoubtful[k + 1];
    std::memcpy(openScan.staveLineY[k], openScan.staveLineY[k + 1], sizeof openScan.staveLineY[k]);
  }
  openScan.nStaves = n - 1;
  // The two staves that have become neighbours face a new, wider gap, so both sides are tested
  // again. The renumbering there also closes the hole left by a system that held only the deleted
  // stave.
  if (i < Count() - 1) UpdateStaveGroups(i);
  if (i > 0) UpdateStaveGroups(i - 1);
  StoreStaves();
  currScannedUndoStored = false;
  Window_ForceWholeRedraw(scannedWin);
}

void setSelectedStaveLines(int lines) {
  const int i = selStave;
  if (i < 0 || i >= Count()) return;
  Staves()[i].lines = int16_t(lines);
  // The caller gives the line count, so the line analysis is switched off for this fit.
  FitOntoPage(i, false);
  redrawStave(i);
}

}  // namespace scanned
