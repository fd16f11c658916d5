// The scanned-page window: its extent and fitting zoom, the staves drawn over the page on
// pixels, stave fitting and editing through click records, the undo ring of stave edits, the
// preview rectangle and turning the page shown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/script/ScriptAnswers.h"
#include "pages/PageData.h"
#include "pages/PageFolders.h"
#include "pages/PageStoreFixture.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "platform/DrawingTestSupport.h"
#include "platform/WindowDrag.h"
#include "reading/IntakeFixture.h"
#include "records/PageStoreState.h"
#include "records/ReadingFlags.h"
#include "shell/DragZoom.h"
#include "shell/ScannedWindow.h"
#include "shell/OwnToolbars.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"

// The pointer's window position and the window's scroll offsets (tests/shell/ScannedPointer.cpp).
namespace scannedtest {
void PointerAt(int x, int y);
// Assigns scannedHScroll and scannedVScroll directly, without clamping, so a test must pick
// offsets that make sense for its page and zoom.
void ScrollTo(int x, int y);
// Goes through the window table's editStaves hook, so it reaches the window only after
// InstallScannedWindow; the fixture's Click calls the window's own function and needs no
// installation.
void ClickThroughHook(int32_t* record);
}  // namespace scannedtest

namespace scanned {
namespace {

// Word indexes into a click record. The y word holds the negated window coordinate, so a press at
// y = 340 is stored as -340.
constexpr int kClickX = 1, kClickY = 2, kClickButtons = 3;

// An off-screen port of the given size, white, current while it lives.
class Port {
 public:
  // The world is made with the port's size and then painted white, so any pixel that no drawing
  // touches reads back as 0xFFFFFF.
  Port(int w, int h) : w_(w), h_(h), world_(drawingtest::MakeRect(0, 0, w, h)) {
    Rect all = drawingtest::MakeRect(0, 0, w, h);
    RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&white);
    PaintRect(&all);
  }
  int Width() const { return w_; }
  int Height() const { return h_; }
  // Reads four bytes per pixel straight from the port's memory and masks off the top byte, leaving
  // 0xRRGGBB as Colour packs it. There is no bounds check: h and v must lie inside the port.
  uint32_t Pixel(int h, int v) const {
    PixMapHandle pm = GetGWorldPixMap(world_.Get());
    const uint8_t* base = reinterpret_cast<const uint8_t*>(GetPixBaseAddr(pm));
    return *reinterpret_cast<const uint32_t*>(base + v * GetPixRowBytes(pm) + h * 4) & 0xFFFFFF;
  }
  // Saves the picture as PNG when KANTELO_TEST_PICTURES names a folder (for looking at it).
  void Save(const std::string& name) const {
    const char* folder = std::getenv("KANTELO_TEST_PICTURES");
    // Without the variable the method returns here, so an ordinary test run writes no picture
    // files.
    if (!folder) return;
    Rect all = drawingtest::MakeRect(0, 0, w_, h_);
    PicHandle picture = host::PictureFromPort(world_.Get(), &all);
    host::WritePictureFile(picture, (std::filesystem::path(folder) / (name + ".png")).string().c_str());
    KillPicture(picture);
  }

 private:
  int w_, h_;
  drawingtest::World world_;
};

// The expected stave limits are fractions of this resolution: kDpi / 50 is 6 pixels and kDpi / 8
// is 37.
constexpr int kDpi = 300;

// Packs 8-bit channels in the layout Port::Pixel returns: Colour(122, 105, 249) is 0x7A69F9.
uint32_t Colour(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
// Takes the table colour through the nearest palette colour before comparing, since the palette
// may not hold the exact entry. The channels are 16 bits wide, hence the shift by 8.
uint32_t Acorn(int n) {
  const RGBColor c = GetNearestPalColor(AcornColour[n]);
  return Colour(c.red >> 8, c.green >> 8, c.blue >> 8);
}

// The window keeps its zoom, selection, drag, preview and undo state in globals, so this fixture
// puts them into a known state before each test. Tests then build a page with ShowPage, place
// staves with SetStave and act through Click, PointerAt and scannedKey. No window is opened;
// drawing goes to a Port.
class ScannedWindowTest : public pagestest::PageStoreTest {
 protected:
  void SetUp() override {
    PageStoreTest::SetUp();
    drawingtest::UseProgramDrawing();
    savedDC_ = GlobalDC;
    // One page, at index 0, is listed and shown. ReadingPage uses the same indexing, so setting
    // ReadingThread alone is enough to make the shown page count as the one being read.
    nScans = 1;
    currScan = 0;
    ScanList[0].resolution = kDpi;
    scannedZoom = 100;
    scannedtest::ScrollTo(0, 0);
    // -1 stands for no stave, both here and in draggingstave.
    selStave = -1;
    draggingstave = -1;
    draggingpreview = 0;
    PreviewMode = false;
    Preview = Rect{-1, -1, -1, -1};
    ReadingThread = 0;
    ReadingPage = 0;
    // Starts from an empty undo ring, so the undo tests can count their own snapshots exactly.
    resetScannedUndoBuffer();
    std::memset(openScan.staveLinesBuilt, 0, sizeof openScan.staveLinesBuilt);
    std::memset(openScan.staveLinesDoubtful, 0, sizeof openScan.staveLinesDoubtful);
    std::strcpy(openScan.spriteName, "scanned");
  }
  void TearDown() override {
    // GlobalDC may still point at a Port that died with the test body, so the saved port goes back
    // before the base class tears down.
    GlobalDC = savedDC_;
    scannedZoom = 50;
    scannedtest::ScrollTo(0, 0);
    ReadingThread = 0;
    selStave = -1;
    draggingstave = -1;
    PreviewMode = false;
    scannedtest::PointerAt(0, 0);
    // A test that stops on a failed assertion in the middle of a drag would otherwise leave its
    // drag callbacks in place for the next one.
    DragUpdateFunc = DragEndFunc = nullptr;
    PageStoreTest::TearDown();
  }

  static void ShowPage(int width, int height, const intaketest::Image* image = nullptr) {
    // The blank page is built in every case but used only when no image is given.
    intaketest::Image blank(width, height, 1, 0);
    intaketest::IntakeTest::Page(image ? *image : blank, kDpi);
  }
  // A stave with flat lines `gap` apart and a built line table.
  static void SetStave(int i, int left, int top, int right, int gap = 20, int lines = 5, int system = -1) {
    StaveData& s = openScan.staves[i];
    s = StaveData{};
    s.left = int16_t(left);
    s.right = int16_t(right);
    s.top = s.centreTop = s.rightTop = int16_t(top);
    s.bottom = int16_t(top + gap * std::max(lines - 1, 1));
    s.centreX = int16_t((left + right) / 2);
    s.lines = int16_t(lines);
    s.thickness = 3;
    // By default each stave is a system of its own, numbered like the stave; tests of joined
    // staves pass the same system for both.
    s.system = int16_t(system < 0 ? i : system);
    s.innerLeft = s.innerRight = -1;
    // Table entries are offsets from the stave's top. Every sample along a line holds the same
    // offset, which makes the line flat.
    for (int j = 0; j < kPageMaxStaveLines; ++j)
      for (int k = 0; k < kStaveLineSamples; ++k) openScan.staveLineY[i][j][k] = int16_t(j * gap);
    openScan.staveLinesBuilt[i] = 1;
    // The count only grows here, so a test that wants fewer staves than an earlier step must set
    // nStaves to 0 first.
    openScan.nStaves = std::max<int32_t>(openScan.nStaves, i + 1);
  }
  // A click record of the event layer at window pixel (x, y).
  static void Click(int x, int y, int code) {
    int32_t record[16] = {};
    record[kClickX] = x;
    record[kClickY] = -y;
    record[kClickButtons] = code;
    editStaves(record);
  }
  // The pointer at window pixel (x, y).
  static void PointerAt(int x, int y) { scannedtest::PointerAt(x, y); }
  // Compares whole records byte by byte, so a change in a field the test never names is noticed
  // too.
  static bool SameStaves(const StaveData& a, const StaveData& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

  GrafPtr savedDC_ = nullptr;
};

// ---- the hooks ---------------------------------------------------------------------------------

TEST_F(ScannedWindowTest, TheHooksReachTheWindow) {
  // Connects the global hooks. The calls below are written with :: because the scanned namespace
  // has functions of its own with the same names, and those would bypass the hooks.
  InstallScannedWindow();
  ShowPage(1400, 1000);
  SetStave(0, 200, 300, 1200);
  SetStave(1, 200, 600, 1200);
  selStave = 1;
  EXPECT_EQ(1, ::selectedStave());
  // currScan is 0 at this point, so the hook's answer counts pages from 1.
  EXPECT_EQ(1, ::currentScannedPage());
  EXPECT_EQ(1, ::numberOfScannedPages());
  ::updateSelPageIcons();
  ::scannedKey(127);
  EXPECT_EQ(1, openScan.nStaves);
  EXPECT_TRUE(::canScannedUndo());
  EXPECT_FALSE(::canScannedRedo());
  int32_t record[16] = {};
  record[kClickX] = 700;
  // At zoom 100 this is page row 340, the middle of stave 0, which runs from 300 to 380.
  record[kClickY] = -(kScannedBarStrip + 340);
  record[kClickButtons] = 1024;
  scannedtest::ClickThroughHook(record);
  EXPECT_EQ(0, selStave);
  // The out value tells a condition that is known but false from a name the script layer does not
  // recognise; both would return false.
  bool known = false;
  EXPECT_FALSE(host::script::TestCondition("scanned-window", &known)) << "the window is not open";
  EXPECT_TRUE(known);
}

// ---- extent and zoom ---------------------------------------------------------------------------

TEST_F(ScannedWindowTest, ExtentFollowsThePageAndTheZoom) {
  ShowPage(1000, 800);
  struct Case {
    int zoom, width, height;
  } cases[] = {{25, 255, 204}, {50, 505, 404}, {100, 1005, 804}, {200, 2005, 1604}};
  // The extent is the scaled page plus a fixed 5 pixels across and 4 down: at 25 percent, 1000 x
  // 800 gives 250 + 5 by 200 + 4.
  for (const Case& c : cases) {
    scannedZoom = c.zoom;
    int w = 0, h = 0;
    ScaleScanned(&w, &h);
    EXPECT_EQ(c.width, w) << c.zoom;
    EXPECT_EQ(c.height, h) << c.zoom;
  }
}

TEST_F(ScannedWindowTest, ZoomToFitNeverGivesZero) {
  EXPECT_EQ(1, scannedZoomToFit()) << "a page without size";
  ShowPage(1000, 800);
  EXPECT_EQ(1, scannedZoomToFit()) << "a window smaller than its margins";
}

TEST_F(ScannedWindowTest, APageImageThatCannotBeReadLeavesTheWindowAsItWas) {
  ShowPage(400, 300);
  SetStave(0, 50, 100, 350);
  nScans = 2;
  ScanList[1].folder = 1;
  char16_t path[kProgramPathBuffer];
  MakePageFileName(path, kPageImageFile, 1, false);
  const std::filesystem::path file = pagestest::Posix(path);
  std::filesystem::create_directories(file.parent_path());
  // The file exists but holds plain text, so the failure comes from decoding the image and not
  // from a missing file.
  pagestest::WriteBytes(file, pagestest::Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  // The image pointer itself is kept: the old page's image must stay in place, not be replaced by
  // an equal copy.
  sprite_areainfo* shown = openScan.imageArea;
  displayScanned(1);
  EXPECT_EQ(0, currScan);
  EXPECT_EQ(shown, openScan.imageArea);
  EXPECT_EQ(1, openScan.nStaves);
  ASSERT_EQ(1u, alerts_.Shown().size());
  char16_t text[256] = {};
  Msgs_Lookup(4061, text, 256);
  EXPECT_NE(std::u16string::npos, alerts_.Shown()[0].text.find(text));
}

// ---- stave geometry ----------------------------------------------------------------------------

TEST_F(ScannedWindowTest, FitStaveKeepsTheStaveOnThePageAndBetweenItsNeighbours) {
  ShowPage(2400, 3000);
  struct Case {
    const char* what;
    int top, height;
    int wantTop, wantHeight;
  } cases[] = {
      {"10 pixels high becomes 40", 1000, 10, 1000, 40},
      {"3 inches high is cut to 1 inch", 1000, 900, 1000, kDpi},
      {"dragged above the page stops r/50 below its top", -200, 80, kDpi / 50, 80},
      {"dragged onto its neighbour stops at its bottom line", 1450, 80, 1500 - 80, 80},
  };
  for (const Case& c : cases) {
    openScan.nStaves = 0;
    SetStave(0, 300, c.top, 2000, c.height / 4);
    // SetStave works from a whole-number gap, and 10 / 4 gives 2, which would make the first stave
    // 8 pixels high. Setting the bottom directly gives each case its exact height.
    openScan.staves[0].bottom = int16_t(c.top + c.height);
    // The neighbour's top line is at 1500. In the last case the stave covers 1450 to 1530, so it
    // has to move up to 1420 to end there with its height of 80 unchanged.
    SetStave(1, 300, 1500, 2000);
    const int i = 0;
    fitStave(i);
    const StaveData& s = openScan.staves[i];
    EXPECT_EQ(c.wantTop, s.top) << c.what;
    EXPECT_EQ(c.wantHeight, s.bottom - s.top) << c.what;
    EXPECT_GE(s.left, kDpi / 8) << c.what;
    EXPECT_LE(s.right, 2400 - kDpi / 50) << c.what;
  }
}

TEST_F(ScannedWindowTest, OnANarrowPageTheStaveStaysInsideThePage) {
  ShowPage(500, 1000);  // under 2r + r/8 + r/50 wide
  SetStave(0, 100, 300, 400);
  fitStave(0);
  const StaveData& s = openScan.staves[0];
  // With r = 300 the width named above is 600 + 37 + 6 = 643 pixels. On this 500-pixel page the
  // usual left margin of r/8 is not required, only that the stave stays on the page.
  EXPECT_GE(s.left, 0);
  EXPECT_LE(s.right, 500 - kDpi / 50);
  EXPECT_GE(s.right, s.left);
  EXPECT_TRUE(pageHoldsAStave());
  ShowPage(500, 30);  // no 40-pixel stave fits: drawn and duplicated staves are refused
  EXPECT_FALSE(pageHoldsAStave());
}

TEST_F(ScannedWindowTest, DamagedStaveRecordsReadSampleZeroAndDraw) {
  ShowPage(800, 600);
  struct Case {
    int left, right, lines;
  } cases[] = {{300, 300, 5}, {400, 200, 5}, {100, 700, 0}};
  for (const Case& c : cases) {
    openScan.nStaves = 0;
    SetStave(0, c.left, 100, c.right, 20, std::max(c.lines, 1));
    // The line count is damaged only after SetStave has built a usable record from at least one
    // line.
    openScan.staves[0].lines = int16_t(c.lines);
    openScan.staveLineY[0][0][0] = 7;
    openScan.staveLineY[0][0][1023] = 9;
    // The far x of 10000 would pick the last sample, 100 + 9 = 109. A stave without positive width
    // has nothing to divide by, so sample 0 is read instead: 100 + 7 = 107.
    EXPECT_EQ(c.right <= c.left ? 107 : 109, GetStaveY2(openScan.staves, 0, 10000));
    Port page(820, 640);
    CGrafPtr port;
    GDHandle device;
    GetGWorld(&port, &device);
    GlobalDC = port;
    Rect all = drawingtest::MakeRect(0, 0, 820, 640);
    RedrawScanned(1, 0, port, &all);  // no division by zero, nothing outside the port
  }
}

// ---- drawing on pixels -------------------------------------------------------------------------

class StaveDrawing : public ScannedWindowTest {
 protected:
  // Draws the window's content at the zoom into a port just large enough.
  void Draw(Port& page) {
    CGrafPtr port;
    GDHandle device;
    // The target is whichever port is current, and the page argument supplies only the size. Draw
    // must therefore run while that Port is the one made last.
    GetGWorld(&port, &device);
    GlobalDC = port;
    Rect all = drawingtest::MakeRect(0, 0, page.Width(), page.Height());
    RedrawScanned(1, 0, port, &all);
  }
  // Window column of a page column at the current zoom, unscrolled, after a margin of one pixel.
  // At zoom 25, X(150) is 1 + 38, since 37.5 rounds up.
  static int X(double x) { return 1 + int(std::lround(x * scannedZoom / 100.0)); }
  static int Y(double y) { return kScannedBarStrip + int(std::lround(y * scannedZoom / 100.0)); }
  // Whether a pixel within one of (x, y) vertically has the colour.
  static bool Near(const Port& page, int x, int y, uint32_t colour) {
    // One pixel of vertical slack absorbs rounding of scaled line positions. Only y is checked
    // against the port, so x must already be inside it.
    for (int d = -1; d <= 1; ++d)
      if (y + d >= 0 && y + d < page.Height() && page.Pixel(x, y + d) == colour) return true;
    return false;
  }
};

TEST_F(StaveDrawing, StavesSelectionHandlesAndJoinsAt25_50And100Percent) {
  ShowPage(1200, 900);
  SetStave(0, 150, 120, 1050, 20, 5, 0);
  SetStave(1, 150, 420, 1050, 20, 5, 0);  // the same system: joined
  SetStave(2, 150, 700, 1050, 16, 5, 1);
  selStave = 1;
  for (int zoom : {25, 50, 100}) {
    SCOPED_TRACE(zoom);
    scannedZoom = zoom;
    // The port is sized anew for each zoom; at 25 percent it is 1 + 300 + 10 = 311 pixels wide.
    Port page(X(1200) + 10, Y(900) + 10);
    Draw(page);
    page.Save("scanned-staves-" + std::to_string(zoom));
    for (int i = 0; i < 3; ++i) {
      const StaveData& s = openScan.staves[i];
      const uint32_t colour = i == 1 ? Colour(122, 105, 249) : Colour(120, 130, 200);
      const int gap = i == 2 ? 16 : 20;
      int missed = 0;
      for (int j = 0; j < 5; ++j)
        for (int off = 17; off <= 1009; off += 16) {
          // Turns a position in 1024ths of the stave's width into a page column. The probes run
          // from 17 to 1009, leaving out both ends of the line; position 17 on a 900-pixel stave
          // is about 15 pixels in from the left.
          const double x = s.left + off * (s.right - s.left) / 1024.0;
          if (!Near(page, X(x), Y(s.top + j * gap), colour)) ++missed;
        }
      EXPECT_EQ(0, missed) << "stave " << i;
    }
    // The selected stave's handles: filled with colour 7, framed with colour 0.
    const StaveData& sel = openScan.staves[1];
    // The handle probes use fixed window offsets at all three zooms, because the handles keep
    // their pixel size while the stave scales.
    const int mid = Y((sel.top + sel.bottom) / 2);
    EXPECT_EQ(Acorn(7), page.Pixel(X(sel.left) - 5, mid)) << "left handle";
    EXPECT_EQ(Acorn(0), page.Pixel(X(sel.left) - 9, mid)) << "left handle's frame";
    // Were the two palette colours equal, the fill and frame checks could not tell a frame from a
    // filled handle.
    EXPECT_NE(Acorn(0), Acorn(7));
    EXPECT_EQ(Acorn(7), page.Pixel(X(sel.right) + 5, mid)) << "right handle";
    EXPECT_EQ(Acorn(7), page.Pixel(X((sel.left + sel.right) / 2), Y(sel.bottom) + 5)) << "bottom handle";
    EXPECT_EQ(Acorn(7), page.Pixel(X(sel.centreX), Y(sel.centreTop) - 5)) << "curvature handle";
    // The join between staves 0 and 1, and none between 1 and 2.
    const int joinX = X(150), joinY = (Y(openScan.staves[0].bottom) + Y(openScan.staves[1].top)) / 2;
    EXPECT_EQ(Colour(219, 139, 119), page.Pixel(joinX, joinY));
    // The extra 30 puts the probe 15 pixels below the midpoint. At zoom 25 it lands 165 below the
    // bar strip, still between stave 1's bottom at 125 and stave 2's top at 175.
    const int apartY = (Y(openScan.staves[1].bottom) + 30 + Y(openScan.staves[2].top)) / 2;
    EXPECT_NE(Colour(219, 139, 119), page.Pixel(joinX, apartY));
  }
}

TEST_F(StaveDrawing, AHandwrittenPageIsDrawnInGreys) {
  ShowPage(1200, 900);
  ScanList[0].flags |= kScanHandwritten;
  SetStave(0, 150, 120, 1050, 20, 5, 0);
  SetStave(1, 150, 420, 1050, 20, 5, 0);
  scannedZoom = 50;
  Port page(X(1200) + 10, Y(900) + 10);
  Draw(page);
  EXPECT_TRUE(Near(page, X(600), Y(120), Colour(128, 128, 128)));
  const int joinY = (Y(openScan.staves[0].bottom) + Y(openScan.staves[1].top)) / 2;
  // Joins get a darker grey than the 128 of the stave lines, so the two remain distinguishable
  // without colour.
  EXPECT_EQ(Colour(64, 64, 64), page.Pixel(X(150), joinY));
}

TEST_F(StaveDrawing, ThePreviewRectanglesEdges) {
  ShowPage(600, 500);
  PreviewMode = true;
  Preview = Rect{100, 80, 400, 500};  // top, left, bottom, right
  for (int zoom : {25, 50, 100}) {
    SCOPED_TRACE(zoom);
    scannedZoom = zoom;
    Port page(X(600) + 10, Y(500) + 10);
    Draw(page);
    // Both probes sit halfway along the edges, 290 between 80 and 500 and 250 between 100 and 400,
    // away from the corners where two edge colours meet.
    const int midX = X(290), midY = Y(250);
    EXPECT_EQ(Acorn(0), page.Pixel(X(80), midY)) << "left";
    EXPECT_EQ(Acorn(0), page.Pixel(midX, Y(100))) << "top";
    EXPECT_EQ(Acorn(3), page.Pixel(X(500), midY)) << "right";
    EXPECT_EQ(Acorn(3), page.Pixel(midX, Y(400))) << "bottom";
  }
}

// ---- editing with click records ----------------------------------------------------------------

TEST_F(ScannedWindowTest, EscapeDuringADragRestoresTheStaveExactly) {
  intaketest::Image image(1400, 1000, 1, 0);
  // The image has lines exactly where stave 0 lies, so the drag works on a page with real stave
  // lines under it.
  for (int l = 0; l < 5; ++l) image.box(200, 300 + l * 20, 1200, 303 + l * 20, 1);
  ShowPage(1400, 1000, &image);
  SetStave(0, 200, 300, 1200);
  SetStave(1, 200, 600, 1200);
  const StaveData before = openScan.staves[0];
  Click(700, kScannedBarStrip + 340, 1024);  // select stave 0
  EXPECT_EQ(0, selStave);
  Click(700, kScannedBarStrip + 340, 64);  // drag its body
  EXPECT_EQ(kDragBody, draggingstave);
  EXPECT_FALSE(canScannedUndo()) << "no undo during a drag";
  // Moves the pointer 60 pixels right and down from the press. The position is only read when
  // Stavedragupdate runs, so it has to be set first.
  PointerAt(760, kScannedBarStrip + 400);
  Stavedragupdate();
  EXPECT_NE(before.top, openScan.staves[0].top);
  scannedKey(27);
  EXPECT_EQ(-1, draggingstave);
  EXPECT_TRUE(SameStaves(before, openScan.staves[0]));
}

TEST_F(ScannedWindowTest, DraggingTheLeftHandleLeavesTheRightEnd) {
  intaketest::Image image(1400, 1000, 1, 0);
  // The drawn lines start at column 150, 50 pixels left of the stave record, so the left end is
  // dragged onto existing lines.
  for (int l = 0; l < 5; ++l) image.box(150, 300 + l * 20, 1200, 301 + l * 20, 1);
  ShowPage(1400, 1000, &image);
  SetStave(0, 200, 300, 1200);
  selStave = 0;
  const StaveData before = openScan.staves[0];
  // Column 196 is 5 pixels left of the stave's edge, which stands at window column 201, the same
  // offset at which the drawing test finds the handle's fill.
  Click(200 - 4, kScannedBarStrip + 340, 64);  // inside the left handle
  ASSERT_EQ(kDragLeft, draggingstave);
  PointerAt(150, kScannedBarStrip + 350);
  Stavedragupdate();
  Stavedragend();
  const StaveData& s = openScan.staves[0];
  EXPECT_NE(before.left, s.left);
  EXPECT_EQ(before.right, s.right);
  EXPECT_EQ(before.rightTop, s.rightTop);
}

// The points scripts press: at each zoom and scrolled, a press at a stave's body point selects
// that stave, and a drag from each handle point of the selected stave drags that handle.
TEST_F(ScannedWindowTest, StavePointsHitTheirPartsAtEveryZoom) {
  ShowPage(1400, 1000);
  SetStave(0, 200, 300, 1200);
  SetStave(1, 200, 600, 1200);
  const struct {
    int zoom, hScroll, vScroll;
  } views[] = {{25, 0, 0}, {50, 0, 0}, {50, 40, 60}, {100, 0, 0}, {100, 120, 200}};
  for (const auto& v : views) {
    scannedZoom = v.zoom;
    scannedtest::ScrollTo(v.hScroll, v.vScroll);
    // Stave 0 comes last so that it is the selected one afterwards; the handle drags below need it
    // selected.
    for (int stave : {1, 0}) {
      int x = 0, y = 0;
      ASSERT_TRUE(stavePoint(stave, kDragBody, &x, &y));
      Click(x, y, 1024);
      EXPECT_EQ(stave, selStave) << "zoom " << v.zoom << ", body of stave " << stave;
    }
    for (int part : {kDragBody, kDragLeft, kDragRight, kDragCurve, kDragBottom}) {
      int x = 0, y = 0;
      ASSERT_TRUE(stavePoint(0, part, &x, &y));
      Click(x, y, 64);
      EXPECT_EQ(part, draggingstave) << "zoom " << v.zoom << ", part " << part;
      // Escape ends the drag and puts the stave back, so the next part is tried on the same
      // geometry. Finishing the drag normally could move the stave under the later points.
      scannedKey(27);
      ASSERT_EQ(-1, draggingstave);
    }
  }
  int x = 0, y = 0;
  // There is no stave 2, and kDragNewStart names no place on an existing stave, so neither has a
  // point to press.
  EXPECT_FALSE(stavePoint(2, kDragBody, &x, &y));
  EXPECT_FALSE(stavePoint(0, kDragNewStart, &x, &y));
}

TEST_F(ScannedWindowTest, OptionClickingTheNextStaveSplitsAndJoinsTheSystem) {
  ShowPage(1400, 1000);
  SetStave(0, 200, 300, 1200, 20, 5, 0);
  SetStave(1, 200, 600, 1200, 20, 5, 0);
  selStave = 0;
  // Code 256 acts on the clicked stave and the selected one together. Stave 1 leaves system 0 for
  // system 1 and becomes the selection, so the second click works in the other direction, from
  // stave 1 to stave 0.
  Click(700, kScannedBarStrip + 640, 256);
  EXPECT_EQ(1, openScan.staves[1].system) << "split";
  EXPECT_EQ(1, selStave);
  Click(700, kScannedBarStrip + 340, 256);
  EXPECT_EQ(0, openScan.staves[1].system) << "joined again";
}

TEST_F(ScannedWindowTest, DeleteAndTheNumberOfLines) {
  ShowPage(1400, 1000);
  SetStave(0, 200, 300, 1200);
  SetStave(1, 200, 600, 1200);
  const StaveData second = openScan.staves[1];
  selStave = 0;
  EXPECT_TRUE(scannedKey(127));
  EXPECT_EQ(1, openScan.nStaves);
  // The later stave moves down into the freed index, so an index held across a deletion names a
  // different stave or none.
  EXPECT_EQ(second.top, openScan.staves[0].top);
  EXPECT_EQ(-1, selStave);
  EXPECT_TRUE(scannedKey(8)) << "nothing selected: nothing happens";
  EXPECT_EQ(1, openScan.nStaves);
  scannedKey(26);
  EXPECT_EQ(2, openScan.nStaves) << "undone";
  // The result tells whether the key belongs to this window: delete is taken even with nothing
  // selected, while 65 is left to others.
  EXPECT_FALSE(scannedKey(65));
}

TEST_F(ScannedWindowTest, EditingThePageBeingReadIsRefused) {
  ShowPage(1400, 1000);
  SetStave(0, 200, 300, 1200);
  ReadingThread = 1;
  ReadingPage = 0;  // the page at index 0 is being read
  // Even a click that would only select a stave is refused, with an alert, while this page is
  // being read.
  Click(700, kScannedBarStrip + 340, 1024);
  EXPECT_EQ(-1, selStave);
  EXPECT_FALSE(alerts_.Shown().empty());
}

// ---- the undo ring -----------------------------------------------------------------------------

TEST_F(ScannedWindowTest, TheRingHoldsSeventeenSnapshots) {
  ShowPage(1400, 1000);
  SetStave(0, 200, 0, 1200);
  for (int edit = 1; edit <= 20; ++edit) {
    // The snapshot is taken before the change, so twenty edits offer the states 0 to 19. With room
    // for 17, the ring keeps 3 to 19.
    updateScannedUndoBuffer();
    // Clearing the flag makes each pass count as a separate edit with its own snapshot.
    currScannedUndoStored = false;
    openScan.staves[0].top = int16_t(edit);
  }
  EXPECT_EQ(17, ScannedUndo);
  int undos = 0;
  while (canScannedUndo()) {
    undoScannedUndoBuffer();
    ++undos;
  }
  // The first undo keeps the state shown in the ring too, which drops the oldest snapshot.
  EXPECT_EQ(16, undos);
  // The state shown, 20, enters the ring at the first undo and pushes out 3. Sixteen steps back
  // from 20 end at 4.
  EXPECT_EQ(4, openScan.staves[0].top);
  undoScannedUndoBuffer();  // only beeps
  EXPECT_EQ(4, openScan.staves[0].top);
}

TEST_F(ScannedWindowTest, UndoRedoAndANewEditAfterAnUndo) {
  ShowPage(1400, 1000);
  SetStave(0, 200, 100, 1200);
  // Repeats the order a real edit needs, snapshot first and change second; the other way round,
  // undo would bring back the changed stave.
  auto edit = [](int top) {
    updateScannedUndoBuffer();
    currScannedUndoStored = false;
    openScan.staves[0].top = int16_t(top);
  };
  edit(200);
  undoScannedUndoBuffer();
  EXPECT_EQ(100, openScan.staves[0].top);
  ASSERT_TRUE(canScannedRedo());
  redoScannedUndoBuffer();
  EXPECT_EQ(200, openScan.staves[0].top);
  EXPECT_FALSE(canScannedRedo());
  undoScannedUndoBuffer();
  edit(300);  // the result of the first edit can no longer be reached
  EXPECT_FALSE(canScannedRedo());
  undoScannedUndoBuffer();
  EXPECT_EQ(100, openScan.staves[0].top);
  redoScannedUndoBuffer();
  EXPECT_EQ(300, openScan.staves[0].top);
  resetScannedUndoBuffer();  // another page shown
  EXPECT_FALSE(canScannedUndo());
}

// ---- the preview rectangle ---------------------------------------------------------------------

TEST_F(ScannedWindowTest, PreviewZones) {
  ShowPage(600, 500);
  PreviewMode = true;
  Preview = Rect{100, 100, 400, 500};
  scannedZoom = 100;  // t = 4 preview pixels
  struct Case {
    // Zones run clockwise from the top-left corner, 1 to 8, with 9 inside and 0 outside. The
    // tolerance is strict: 97 is 3 pixels from the edge at 100 and hits it, while 96 is exactly 4
    // away and misses. The arguments are page coordinates, without the window's margin or strip.
    int x, y, zone;
  } cases[] = {{100, 100, 1}, {300, 100, 2}, {500, 100, 3}, {500, 250, 4}, {500, 400, 5},
               {300, 400, 6}, {100, 400, 7}, {100, 250, 8}, {300, 250, 9}, {50, 50, 0},
               {96, 100, 0},  {97, 100, 1}};
  for (const Case& c : cases) EXPECT_EQ(c.zone, previewZone(c.x, c.y)) << c.x << "," << c.y;
}

TEST_F(ScannedWindowTest, PreviewDrags) {
  ShowPage(600, 500);
  PreviewMode = true;
  scannedZoom = 100;
  auto drag = [&](int fromX, int fromY, int toX, int toY) {
    // Adds the one-pixel margin and the bar strip to turn page coordinates into window ones, which
    // is valid only at zoom 100 without scrolling.
    Click(1 + fromX, kScannedBarStrip + fromY, 64);
    ASSERT_TRUE(draggingpreview);
    PointerAt(1 + toX, kScannedBarStrip + toY);
    Previewdragupdate();
    Previewdragend();
    EXPECT_FALSE(draggingpreview);
  };
  Preview = Rect{100, 100, 400, 500};
  drag(300, 250, 200, 150);  // from inside: a new rectangle, drawn up and to the left
  EXPECT_EQ((Rect{150, 200, 250, 300}), Preview) << "corners in order";
  drag(300, 250, 220, 170);  // the bottom-right corner dragged almost onto the top-left
  // The corner was dropped at (220, 170), leaving 20 x 20. The top-left corner at (200, 150) stays
  // fixed and the other moves out to (250, 200).
  EXPECT_EQ((Rect{150, 200, 200, 250}), Preview) << "grown back to 50 x 50";
  Preview = Rect{100, 100, 400, 500};
  drag(500, 250, 900, 250);  // the right edge beyond the image stops at its edge
  // The last column of a 600-pixel page is 599.
  EXPECT_EQ(599, Preview.right);
}

// ---- turning the page --------------------------------------------------------------------------

TEST_F(ScannedWindowTest, TurningThePageBeingReadIsRefused) {
  intaketest::Image image(400, 300, 1, 0);
  // The mark sits near one corner, so a turned image would differ from the original in the
  // comparison below.
  image.box(10, 10, 60, 20, 1);
  ShowPage(400, 300, &image);
  SetStave(0, 50, 100, 350);
  ReadingThread = 1;
  ReadingPage = 0;
  TurnPage(0);
  EXPECT_EQ(1, openScan.nStaves);
  EXPECT_TRUE(intaketest::ImageOf(openScan.imageArea) == image) << "not turned";
  EXPECT_FALSE(alerts_.Shown().empty());
  char16_t path[kProgramPathBuffer];
  MakePageFileName(path, kPageImageFile, 0, false);
  EXPECT_FALSE(std::filesystem::exists(pagestest::Posix(path))) << "nothing stored";
}

TEST_F(ScannedWindowTest, ATurnStoresTheEmptiedStavesWithTheTurnedImage) {
  intaketest::Image image(400, 300, 1, 0);
  image.box(10, 10, 60, 20, 1);
  ShowPage(400, 300, &image);
  // Empties the page list, so that storeScanned files the image as a new page and TurnPage has a
  // stored page to work on.
  nScans = 0;
  currScan = -1;
  std::memcpy(scannedFile, u"turned.tif", sizeof u"turned.tif");
  ASSERT_TRUE(storeScanned(true));
  SetStave(0, 50, 100, 350);
  // One stave is on disk before the turn, so the turn has stored data that it must replace.
  storeStaveData(false, nullptr);
  TurnPage(0);
  // A deliberately wrong count: the 0 expected below can then come only from the stored data, not
  // from what the turn left in memory.
  openScan.nStaves = 5;
  loadStaveData(nullptr, nullptr);
  EXPECT_EQ(0, openScan.nStaves) << "the stored stave data went with the turned image";
  intaketest::Image loaded = intaketest::ImageOf(openScan.imageArea);
  // A half turn takes (x, y) to (399 - x, 299 - y) on this 400 x 300 page, so the box's corner at
  // (10, 10) shows up at (389, 289).
  EXPECT_EQ(1, loaded.at(399 - 10, 299 - 10)) << "upside down";
}

}  // namespace
}  // namespace scanned
