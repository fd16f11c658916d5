// The view-pages pane: its geometry (preview height, rows, headers, hit testing), abbreviated
// names, drawing on pixels in an off-screen port, and the preview image of a damaged page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/controls/Controls.h"
#include "host/windows/Windows.h"
#include "pages/PageFolders.h"
#include "pages/ViewPages.h"
#include "platform/DrawingTestSupport.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Keyboard.h"
#include "platform/Mem.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"
#include "platform/Time.h"
#include "platform/WindowLayer.h"
#include "records/PageStoreState.h"
#include "records/ReadingFlags.h"
#include "records/ScoreDocument.h"
#include "shell/Dispatchers.h"
#include "shell/MouseEvents.h"
#include "shell/Preferences.h"
#include "shell/Scrolling.h"
#include "shell/StepHooks.h"
#include "shell/ViewPagesPane.h"
#include "shell/WindowTable.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

namespace viewpages {
namespace {

// The tests drive the pane through its global state. They append entries to ScanList, call
// SetViewPagesExtent to lay the rows out, then either draw into an off-screen picture and compare
// pixels, or feed in presses, moves and drags and read the globals back. The layout must be
// renewed after the list or its flags are changed directly. Drawing also records the rectangles of
// the buttons, so a test that aims at a button draws first. The second fixture builds on the first
// and replaces the keyboard and the clock, so Shift and the time between presses are under the
// test's control.
uint32_t Colour(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
// The second pixel row of a 16-row glassy shade of (r, g, b): one eighth of the way from the
// colour to nine tenths of it.
uint32_t SecondRow(int r, int g, int b) {
  // The arithmetic runs in 16 bits per channel and keeps the high byte. For 255, 255 * 257 =
  // 65535, times 0.9875 gives 64716, and shifting by 8 leaves 252. Working directly on 8-bit
  // values could round to a different number.
  auto c = [](int v) { return uint32_t(std::lround(v * 65535 / 255 * (1.0 - 0.1 / 8)) >> 8); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

using Bytes = std::vector<unsigned char>;
// A file that cannot be opened gives an empty vector, so a caller that patches bytes by index has
// to check the size first.
Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  // The old contents are dropped, so writing a shortened copy leaves a file of just that length.
  // The stream is closed on return, which lets the next read see the whole file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
std::string Posix(const char16_t* programPath) {
  char out[kPosixPathBytes];
  Filename_SemiPosixToPosix(programPath, out);
  return out;
}

// Each test has a music-pages folder of its own, an empty page list and the pane.
class ViewPagesPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testenv::MakeTempFolder("viewpages");
    // The data folder is named before the program paths are set up, so that a lookup of the
    // variable during that setup finds this test's folder.
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(false);
    // The list, the counts and the pane state are globals that outlive a test, so they are cleared
    // here as well as in TearDown.
    std::memset(ScanList, 0, sizeof ScanList);
    nScans = 0;
    currScan = -1;
    drawingtest::UseProgramDrawing();
    // Kept because a test may point GlobalDC at a port that is a local variable of its body. That
    // port is gone by the time TearDown runs, and TearDown puts this one back.
    savedDC_ = GlobalDC;
    ResetPane();
    CreateViewPagesPane();
    ASSERT_FALSE(IsPseudoWindow(viewpagesPane));
    SizePane(260, 700);
  }
  void TearDown() override {
    GlobalDC = savedDC_;
    // TearDown also runs after a failed assertion in SetUp, so the window is disposed of only if a
    // real one was made.
    if (!IsPseudoWindow(viewpagesPane)) DisposeWindow(viewpagesPane);
    viewpagesPane = nullptr;
    // Cleared so that the next test's check for non-null scroll bars proves that its own pane made
    // them.
    viewpages1WinData = viewpages2WinData = nullptr;
    DropPreview();
    ResetPane();
    std::memset(ScanList, 0, sizeof ScanList);
    nScans = 0;
    currScan = -1;
  }
  // Runs before the pane is created and again after it is gone. The entry indices go back to -1
  // rather than 0, because 0 is the first entry of the list.
  static void ResetPane() {
    g_KTViewPagesMouseOverIndex = -1;
    g_KTViewPagesMouseOverItem = 0;
    g_KTViewPagesMouseOverFilenameItem = -1;
    g_KTViewPagesMouseOverResizer = g_KTViewPagesMouseOverDivider = false;
    g_KTViewPagesMouseOverReadMode = 0;
    g_DraggingObject = 0;
    viewpages1VScroll = viewpages2VScroll = 0;
    ReadingThread = 0;
    ReadingPage = 0;
    FindingStaves = 0;
    StopReading = false;
    // Progress is greyblockn out of ngreyblocks, so 0 of 1 means nothing has been read yet.
    ngreyblocks = 1;
    greyblockn = 0;
    g_ReadUsingHNP = 0;
    g_KTViewPagesReadModeHeight = kKTViewPagesReadModeHeight;
  }
  // Needs the pane to exist already. The divider is placed near the middle, at (700 - 19) / 2 =
  // 340 for the usual height of 700, and the extent is computed last because it depends on both
  // the size and the divider.
  static void SizePane(int width, int height) {
    SizeWindow(viewpagesPane, int16_t(width), int16_t(height), false);
    g_Display_ViewPagesDividerPos = (height - 19) / 2;
    SetViewPagesExtent();
  }
  // An entry at the end of the list.
  static int Add(const char16_t* name, int8_t state = kScanNotRead, int page = 0, const char16_t* score = u"",
                 uint32_t flags = 0) {
    // Folder number and unique id are derived from the index, so no two entries share a stored
    // image or an id. The list's capacity is not checked here, and the layout is not renewed: the
    // caller calls SetViewPagesExtent once its entries are in.
    const int i = nScans++;
    ScanListEntry& e = ScanList[i];
    e = ScanListEntry{};
    e.folder = int16_t(i + 1);
    CopyUnits(e.name, name, kScanNameUnits);
    e.state = state;
    e.pageNumber = int16_t(page);
    CopyUnits(e.scorePath, score, kScanScorePathUnits);
    e.flags = flags;
    e.resolution = 300;
    e.uniqueId = 1000 + i;
    return i;
  }
  // The rectangle is in unscrolled pane coordinates, so a test that scrolls subtracts the scroll
  // offset itself. With hover set it is the box of the entry's preview instead of its row. Its
  // fields are 16 bits wide, so very long lists are measured with ViewPagesItemBox.
  static Rect Row(int entry, bool hover = false) {
    Rect r;
    GetViewPagesItemRect(entry, &r, hover);
    return r;
  }
  // Gives the entry at the point, or -1 for none. On a group's header the answer is the first
  // entry of that group and onHeader becomes true. With hover set, the preview of the hovered
  // entry is tried before the rows it covers.
  static int At(int x, int y, bool* onHeader = nullptr, bool hover = false) {
    POINT p{x, y};
    return GetViewPagesItemFromPoint(&p, hover, onHeader);
  }
  // Draws the whole pane into an off-screen port of its size.
  struct Picture {
    explicit Picture(int w, int h) : world(drawingtest::MakeRect(0, 0, w, h)) {}
    uint32_t Pixel(int x, int y) const { return world.Pixel(x, y); }
    drawingtest::World world;
  };
  // The picture has the size of the pane's client area, so the pixel positions in the tests are
  // pane coordinates without any conversion.
  static std::unique_ptr<Picture> Draw() {
    int w, h;
    PaneClientSize(&w, &h);
    auto picture = std::make_unique<Picture>(w, h);
    Rect all = drawingtest::MakeRect(0, 0, w, h);
    RedrawViewPages(0, 0, reinterpret_cast<GrafPtr>(picture->world.Get()), &all);
    return picture;
  }
  // Stores a blank page image (and no data file) for entry i.
  void StoreImage(int i, int width, int height) {
    // The folder has to exist before the image file can be written into it. The assertions below
    // leave only this function when they fail, so the calling test goes on without an image.
    char16_t folder[kProgramPathBuffer];
    MakePageFolderName(folder, ScanList[i].folder, false);
    std::filesystem::create_directories(Posix(folder));
    char16_t path[kProgramPathBuffer];
    MakePageFileName(path, kPageImageFile, ScanList[i].folder, false);
    // Room for the offset of the pixels plus one bit per pixel in padded rows. The 1024 bytes
    // added on top are spare space, which the area's free offset points to.
    const int64_t bytes = kSpritePixelsOffset + Sprite_RowBytes(width, 1) * height;
    void* block = nullptr;
    ASSERT_TRUE(Mem_Alloc(&block, long(bytes + 1024)));
    auto* area = static_cast<sprite_areainfo*>(block);
    // Zeroing the block clears the pixels as well as the header. The header fields below are then
    // filled in before Sprite_Create, which works inside this area.
    std::memset(area, 0, size_t(bytes + 1024));
    area->size = int32_t(bytes + 1024);
    area->number = 1;
    area->sproff = kSpriteHeaderOffset;
    area->freeoff = int32_t(bytes);
    ASSERT_EQ(nullptr, Sprite_Create(area, "scanned", width, height, kSpriteMode1));
    EXPECT_TRUE(WritePageImageFile(area, path));
    Mem_Free(reinterpret_cast<void**>(&area));
  }

  std::filesystem::path root_;
  GrafPtr savedDC_ = nullptr;
};

// ---- the glassy shade -------------------------------------------------------------------------

TEST_F(ViewPagesPaneTest, GlassyRectangleShadesItsRowsFromTheColour) {
  drawingtest::World world(drawingtest::MakeRect(0, 0, 40, 40));
  // The same 16-bit arithmetic as in SecondRow, with the factor given. Red 200 becomes 51400; at
  // 0.9 that is 46260, whose high byte is 180.
  auto at = [](int v, double f) { return uint32_t(std::lround(v * 65535 / 255 * f) >> 8); };
  auto shade = [&](double f) { return at(200, f) << 16 | at(100, f) << 8 | at(250, f); };
  for (bool highlighted : {false, true}) {
    Wimp_SetColour(RGB(200, 100, 250));
    // 32 rows from pixel row 4 down: work-area y is the bottom edge, negated.
    GFX_GlassyRectangle(2, -36, 10, 32, highlighted);
    EXPECT_EQ(shade(1.0), world.Pixel(5, 4)) << "the top row has the colour";
    // The shade has two parts. Rows 0 to 17 run from the full colour down to nine tenths of it.
    // The remaining 14 rows start at a new level and get lighter again: from 0.84 to 0.88
    // normally, from 0.9 to the full colour when highlighted.
    EXPECT_EQ(shade(0.9), world.Pixel(5, 4 + 17)) << "the last of the upper 18 rows";
    EXPECT_EQ(shade(highlighted ? 0.9 : 0.84), world.Pixel(5, 4 + 18)) << highlighted;
    EXPECT_EQ(shade(highlighted ? 1.0 : 0.88), world.Pixel(5, 4 + 31)) << highlighted;
    EXPECT_EQ(Colour(255, 255, 255), world.Pixel(5, 4 + 32)) << "nothing below";
    // The rectangle starts at column 2 and is 10 wide, so column 11 is its last and column 12 the
    // first one outside.
    EXPECT_EQ(Colour(255, 255, 255), world.Pixel(12, 10)) << "nothing right of it";
    EXPECT_EQ(RGB(200, 100, 250).red, CurrColour.red) << "the current colour stays";
  }
}

// ---- geometry ---------------------------------------------------------------------------------

TEST_F(ViewPagesPaneTest, PreviewHeightIsThreeFifthsOfTheWidthHeldBetween80And480) {
  // 320 * 3 / 5 = 192 lies within the limits. A width of 100 would give 60 and is raised to 80;
  // 900 would give 540 and is held at 480.
  const struct { int width, preview; } cases[] = {{320, 192}, {100, 80}, {900, 480}};
  for (const auto& c : cases) {
    SizePane(c.width, 700);
    int w, h;
    PaneClientSize(&w, &h);
    ASSERT_EQ(c.width, w);
    EXPECT_EQ(c.preview, g_KTViewPagesItemMouseOverHeight) << c.width;
  }
}

TEST_F(ViewPagesPaneTest, EmptyListHasNoContentAndBothBarsDisabled) {
  SetViewPagesExtent();
  EXPECT_EQ(0, viewpages1VMax);
  EXPECT_EQ(0, viewpages2VMax);
  ASSERT_NE(nullptr, viewpages1WinData);
  ASSERT_NE(nullptr, viewpages2WinData);
  EXPECT_FALSE(IsControlActive(viewpages1WinData));
  EXPECT_FALSE(IsControlActive(viewpages2WinData));
  auto picture = Draw();
  // The checks go down the pane. The upper title starts at tb and the reading-mode panel 20 pixels
  // below it; the divider covers dh pixels from tb + dp, and the lower title follows directly
  // under it.
  const int tb = g_Display_TopBorder, dp = g_Display_ViewPagesDividerPos, dh = g_Display_ViewPagesDividerHeight;
  EXPECT_EQ(Colour(200, 200, 216), picture->Pixel(100, tb + 5)) << "upper title";
  EXPECT_EQ(Colour(200, 200, 216), picture->Pixel(100, tb + dp + dh + 5)) << "lower title";
  EXPECT_EQ(Colour(255, 255, 255), picture->Pixel(200, tb + 20 + 30)) << "reading-mode panel";
  EXPECT_EQ(Colour(224, 224, 239), picture->Pixel(100, tb + 20 + 36 + 40)) << "upper section";
  EXPECT_EQ(Colour(224, 224, 239), picture->Pixel(100, tb + dp + dh + 60)) << "lower section";
  EXPECT_EQ(Colour(221, 221, 221), picture->Pixel(1, 100)) << "left border";
  EXPECT_EQ(Colour(153, 153, 153), picture->Pixel(g_Display_LeftBorder - 1, 100)) << "frame";
  EXPECT_EQ(Colour(221, 221, 221), picture->Pixel(100, tb + dp + 3)) << "divider";
  EXPECT_EQ(Colour(153, 153, 153), picture->Pixel(100, tb + dp)) << "divider's edge";
}

TEST_F(ViewPagesPaneTest, RowsFollowTheLayoutAndHitTestingFindsEachOne) {
  Add(u"In 1");
  Add(u"In 2");
  Add(u"In 3", kScanNotRead, 0, u"", kScanCollapsed);  // an input row does not collapse in practice
  ScanList[2].flags = 0;
  Add(u"A 1", kScanReadIntoScore, 1, u"/s/A.opt");
  Add(u"A 2", kScanReadIntoScore, 2, u"/s/A.opt");
  Add(u"B 1", kScanReadIntoScore, 1, u"/s/B.opt");
  SetViewPagesExtent();
  // With the divider at 340, entry 3 starts at 1 + 340 + 7 + 20 + 18 = 386: border, divider
  // position, divider height, title and group header. Entry 4 follows 16 pixels later at 402, and
  // entry 5 at 402 + 16 + 18 = 436, because a new score brings a new header.
  const int tb = 1, rmh = kKTViewPagesReadModeHeight, dp = g_Display_ViewPagesDividerPos, dh = 7;
  EXPECT_EQ(tb + rmh + 20, Row(0).top);
  EXPECT_EQ(tb + rmh + 20 + 16, Row(1).top);
  EXPECT_EQ(tb + dp + dh + 20 + 18, Row(3).top) << "the first group's header above its first row";
  EXPECT_EQ(Row(3).top + 16, Row(4).top);
  EXPECT_EQ(Row(4).top + 16 + 18, Row(5).top) << "a header for the second group";
  // The preview opens directly below its own row and covers the rows that follow, so the hovered
  // row itself stays visible.
  EXPECT_EQ(Row(0).top + 16, Row(0, true).top);
  EXPECT_EQ(g_KTViewPagesItemMouseOverHeight, Row(0, true).bottom - Row(0, true).top);
  for (int i = 0; i < nScans; ++i) {
    const Rect r = Row(i);
    EXPECT_EQ(i, At((r.left + r.right) / 2, r.top)) << "top-left is inside: " << i;
    EXPECT_EQ(i, At(r.left, r.bottom - 1)) << i;
    // Rows are half open: left and top belong to them, right and bottom do not. Without that, a
    // point on a shared edge would belong to two rows.
    EXPECT_NE(i, At(r.right, r.top)) << "the right edge is outside: " << i;
  }
  // Entries 3 and 5 each begin a group. Five pixels above their rows lies inside the 18-pixel
  // header, which answers with the entry below it.
  for (int first : {3, 5}) {
    bool onHeader = false;
    EXPECT_EQ(first, At(100, Row(first).top - 5, &onHeader)) << first;
    EXPECT_TRUE(onHeader) << first;
  }
  // Starts as true so that the check below proves the hit test clears it, and does not merely
  // leave it alone.
  bool onHeader = true;
  EXPECT_EQ(-1, At(100, tb + dp + 2, &onHeader)) << "the divider band";
  EXPECT_FALSE(onHeader);
  EXPECT_EQ(-1, At(100, tb + dp + dh + 10)) << "the lower title";
  EXPECT_EQ(-1, At(1, Row(0).top + 3)) << "left of the left border";
}

TEST_F(ViewPagesPaneTest, CollapsedGroupOfAnotherScoreShowsAPlusAndNoRemoveButton) {
  Add(u"Other 1", kScanReadIntoScore, 1, u"/s/Other.opt", kScanCollapsed);
  Add(u"Other 2", kScanReadIntoScore, 2, u"/s/Other.opt", kScanCollapsed);
  SetViewPagesExtent();
  EXPECT_EQ(Row(0).top, Row(0).bottom) << "collapsed rows take no height";
  // The pointer is placed on the header of entry 0 by hand. A header under the pointer is where
  // the remove button would appear, so its absence below is due to the collapsed group.
  g_KTViewPagesMouseOverFilenameItem = 0;
  auto picture = Draw();
  const int top = Row(0).top - 18;
  // The box is 9 pixels square and centred in the 18-pixel header, so it starts (18 - 9) / 2 = 4
  // pixels down. Its strokes cross at column 4, row 4. The point at column 4, row 2 therefore lies
  // on the upright alone and tells a plus from a minus.
  const int bx = g_Display_LeftBorder + 3, by = top + (18 - 9) / 2;
  EXPECT_EQ(Colour(0, 0, 64), picture->Pixel(bx + 4, by + 2)) << "the plus sign's upright";
  EXPECT_EQ(Colour(0, 0, 64), picture->Pixel(bx + 2, by + 4));
  EXPECT_TRUE(EmptyRect(&g_KTViewPagesRemoveRect)) << "no remove button";
  // Expanded, the same header has its minus sign and a remove button.
  ScanList[0].flags = ScanList[1].flags = 0;
  SetViewPagesExtent();
  picture = Draw();
  const int top2 = Row(0).top - 18, by2 = top2 + (18 - 9) / 2;
  EXPECT_EQ(Colour(255, 255, 255), picture->Pixel(bx + 4, by2 + 2)) << "no upright: a minus sign";
  EXPECT_FALSE(EmptyRect(&g_KTViewPagesRemoveRect));
}

// ---- names ------------------------------------------------------------------------------------

TEST_F(ViewPagesPaneTest, LongNamesLoseTheirExtensionThenTheirMiddle) {
  drawingtest::World world(drawingtest::MakeRect(0, 0, 400, 50));
  // AbbreviateStringToWidth is given no port or font, so both are set up here. The width helper
  // below measures in the same port, which makes its results comparable.
  GlobalDC = reinterpret_cast<GrafPtr>(world.Get());
  // A Pascal string: the first byte is the length, 9 for the letters of Helvetica.
  static const unsigned char helvetica[] = "\x09Helvetica";
  Font_SetFont(GetFontFromPString(helvetica), normal, 10);
  auto width = [](const std::u16string& s) {
    SIZE size{};
    UniGetTextExtentPoint32(GlobalDC, s.c_str(), -1, &size);
    return int(size.cx);
  };
  const std::u16string name = u"Sonata in D major opus 12 page 27.tif";
  const std::u16string cut = u"Sonata in D major opus 12 page 27";
  auto abbreviate = [&](int w) {
    char16_t text[kScanNameUnits];
    CopyUnits(text, name.c_str(), kScanNameUnits);
    AbbreviateStringToWidth(text, w);
    return std::u16string(text);
  };
  EXPECT_EQ(name, abbreviate(width(name))) << "a name that fits stays";
  EXPECT_EQ(cut, abbreviate(width(cut))) << "the extension goes first";
  // Three widths at which the name without its extension no longer fits: one pixel too narrow,
  // half the width, and a very narrow column.
  for (int w : {width(cut) - 1, width(cut) / 2, 40}) {
    const std::u16string shown = abbreviate(w);
    ASSERT_GE(shown.size(), 3u) << w;
    // The last two characters survive together with the ellipsis, so pages whose names differ only
    // in their closing number can still be told apart.
    EXPECT_EQ(u"\u202627", shown.substr(shown.size() - 3)) << w;
    EXPECT_LE(width(shown), w) << w;
    // One more unit of the name would not fit.
    const std::u16string longer = cut.substr(0, shown.size() - 3 + 1) + u"\u202627";
    EXPECT_GT(width(longer), w) << w;
  }
  const std::u16string tiny = abbreviate(1);
  EXPECT_EQ(u"\u202627", tiny) << "nothing left before the ellipsis";
  // A name of 255 units (the longest kept) shortens within its buffer.
  char16_t longest[kScanNameUnits];
  for (int i = 0; i < kScanNameUnits - 1; ++i) longest[i] = u'a' + i % 26;
  longest[kScanNameUnits - 1] = 0;
  AbbreviateStringToWidth(longest, 100);
  EXPECT_LE(width(longest), 100);
}

// ---- rows on pixels ---------------------------------------------------------------------------

TEST_F(ViewPagesPaneTest, RowsTakeTheColourOfTheirState) {
  const int plain = Add(u"Plain");
  const int selected = Add(u"Selected", kScanNotRead, 0, u"", kScanSelected);
  const int warned = Add(u"Warned", kScanNotRead, 0, u"", kScanReadingProblem);
  const int marked = Add(u"Marked", kScanNotRead, 0, u"", kScanMarkedForReading);
  SetViewPagesExtent();
  auto picture = Draw();
  // Samples one pixel below the top edge. Rows are 16 high, so that is the second row of the
  // shade, for which SecondRow gives the expected colour.
  auto top = [&](int i) { return picture->Pixel(Row(i).left + 20, Row(i).top + 1); };
  EXPECT_EQ(SecondRow(252, 250, 255), top(plain));
  EXPECT_EQ(SecondRow(172, 190, 255), top(selected));
  EXPECT_EQ(SecondRow(255, 130, 120), top(warned));
  EXPECT_EQ(Colour(176, 176, 176), picture->Pixel(Row(plain).left, Row(plain).top + 5)) << "frame";
  // The read button's dot of a marked page, at the right of its row.
  const Rect r = Row(marked);
  // The button is 14 pixels wide and ends 2 pixels before the row's right edge. The point 6 pixels
  // into it, both ways, falls on the dot.
  const int bx = r.right - 2 - 14 + 1, by = r.top + 2;
  EXPECT_EQ(Colour(64, 208, 0), picture->Pixel(bx + 6, by + 6));
  EXPECT_EQ(Colour(255, 255, 255), picture->Pixel(Row(plain).right - 2 - 14 + 1 + 6, Row(plain).top + 2 + 6))
      << "no dot on an unmarked page";
}

TEST_F(ViewPagesPaneTest, PageBeingReadShowsItsProgress) {
  const int page = Add(u"Being read", kScanBeingRead, 0, u"", kScanMarkedForReading);
  SetViewPagesExtent();
  ReadingThread = 1;
  ReadingPage = page;
  ngreyblocks = 10;
  const Rect r = Row(page);
  // Despite its name this point lies at 3/20, or 15 %, of the width. With 3 of 10 blocks done the
  // bar covers 30 %, so this point is inside it and the one at 50 % is not.
  const int x30 = r.left + (r.right - r.left) * 3 / 20;  // inside 30 %
  const int x50 = r.left + (r.right - r.left) / 2;
  const struct {
    int done;
    bool stop;
    uint32_t at30, at50;
  } cases[] = {
      {0, false, SecondRow(255, 255, 191), SecondRow(255, 255, 191)},
      {3, false, SecondRow(0, 255, 0), SecondRow(255, 255, 191)},
      {10, false, SecondRow(0, 255, 0), SecondRow(0, 255, 0)},
      {3, true, SecondRow(255, 0, 0), SecondRow(255, 255, 191)},
  };
  for (const auto& c : cases) {
    greyblockn = c.done;
    // A requested stop changes the colour of the finished part from green to red; the length of
    // the bar stays the same.
    StopReading = c.stop;
    auto picture = Draw();
    EXPECT_EQ(c.at30, picture->Pixel(x30, r.top + 1)) << c.done << " " << c.stop;
    EXPECT_EQ(c.at50, picture->Pixel(x50, r.top + 1)) << c.done << " " << c.stop;
    const int bx = r.right - 2 - 14 + 1, by = r.top + 2;
    EXPECT_EQ(Colour(208, 64, 0), picture->Pixel(bx + 6, by + 6)) << "the dot of the page being read";
  }
  // With no blocks there is no fraction to work out. The row must then show its plain reading
  // colour and not divide by zero.
  ngreyblocks = 0;
  greyblockn = 0;
  auto picture = Draw();
  EXPECT_EQ(SecondRow(255, 255, 191), picture->Pixel(x30, r.top + 1)) << "no bar without blocks";
}

TEST_F(ViewPagesPaneTest, PreviewShowsBothThumbnailsAndThePageBadge) {
  const int entry = Add(u"Minuet 1", kScanReadIntoScore, 3, u"/s/Minuet.opt");
  // The image has to be on disk before getScannedToPreview is called below, since the preview is
  // loaded from the entry's stored file.
  StoreImage(entry, 200, 280);
  SetViewPagesExtent();
  g_KTViewPagesMouseOverIndex = entry;
  ASSERT_TRUE(getScannedToPreview(&previewScan, entry));
  auto picture = Draw();
  const Rect p = Row(entry, true);
  // The preview is inset by a sixth of the pane's row width, so the sample just past that point is
  // the first safe column of its background.
  const int inset = (p.right - p.left) / 6;
  EXPECT_EQ(Colour(255, 244, 238), picture->Pixel(p.left + inset + 2, p.top + 1)) << "the preview";
  EXPECT_FALSE(EmptyRect(&g_KTViewPagesScannedRect));
  EXPECT_FALSE(EmptyRect(&g_KTViewPagesOutputRect));
  EXPECT_LT(g_KTViewPagesScannedRect.right, g_KTViewPagesOutputRect.left) << "page image left, score page right";
  const Rect& s = g_KTViewPagesOutputRect;
  EXPECT_EQ(Colour(255, 255, 255), picture->Pixel(s.left + 3, s.top + 3)) << "the white score page";
  EXPECT_EQ(Colour(229, 219, 214), picture->Pixel((s.left + s.right) / 2 - 6, s.bottom - 4)) << "the badge";
  // Hit testing takes the preview first.
  EXPECT_EQ(entry, At((p.left + p.right) / 2, p.top + 20, nullptr, true));
}

// ---- damaged pages ----------------------------------------------------------------------------

TEST_F(ViewPagesPaneTest, DamagedStoredImageLeavesThePreviewWithoutThumbnails) {
  testenv::AlertRecorder alerts(1);
  const int entry = Add(u"Damaged", kScanNotRead);
  StoreImage(entry, 120, 90);
  char16_t path[kProgramPathBuffer];
  MakePageFileName(path, kPageImageFile, ScanList[entry].folder, false);
  // The stated unpacked size far beyond what the stream holds.
  Bytes bytes = ReadBytes(Posix(path));
  ASSERT_GT(bytes.size(), 16u);
  // Read as a 32-bit little-endian number, bytes 11 to 14 now state 0x7FFFFFFF, or 2,147,483,647.
  // Loading must refuse this and leave no image behind.
  bytes[11] = bytes[12] = bytes[13] = 0xFF;
  bytes[14] = 0x7F;
  WriteBytes(Posix(path), bytes);
  EXPECT_FALSE(getScannedToPreview(&previewScan, entry));
  EXPECT_EQ(nullptr, previewScan.imageArea);
  // A stream cut short.
  bytes.resize(20);
  // The stated size goes back to a small value, 16, so that this time the failure comes from the
  // missing data and not from an impossible size.
  bytes[11] = 0x10;
  bytes[12] = bytes[13] = bytes[14] = 0;
  WriteBytes(Posix(path), bytes);
  EXPECT_FALSE(getScannedToPreview(&previewScan, entry));
  EXPECT_EQ(nullptr, previewScan.imageArea);
  SetViewPagesExtent();
  g_KTViewPagesMouseOverIndex = entry;
  auto picture = Draw();
  EXPECT_TRUE(EmptyRect(&g_KTViewPagesScannedRect)) << "no thumbnail";
  const Rect p = Row(entry, true);
  EXPECT_EQ(Colour(176, 176, 176), picture->Pixel(p.left + (p.right - p.left) / 4, p.top + 20)) << "the frame stays";
  EXPECT_TRUE(alerts.Shown().empty()) << "only the scanned-page window reports a damaged page";
}

TEST_F(ViewPagesPaneTest, AFullListKeepsItsExtentsWithinTheirFields) {
  for (int i = 0; i < kScanListCapacity; ++i)
    Add(i < 2048 ? u"In" : u"Out", i < 2048 ? kScanNotRead : kScanReadIntoScore, i < 2048 ? 0 : (i - 2047) % 1000 + 1,
        i < 2048 ? u"" : u"/s/Big.opt");
  SetViewPagesExtent();
  // Row would lose the value in its 16-bit fields: the 2048 input rows alone take 2048 * 16 =
  // 32768 pixels, one more than such a field holds.
  const int lastInput = ViewPagesItemBox(2047, false, nullptr).bottom;
  EXPECT_GT(lastInput, 32767) << "beyond 16-bit coordinates";
  // The extent reaches past the last row by nearly a whole preview. At a pane width of 260 the
  // preview is 156 high, so it is 156 - 2 - 16 = 138 pixels more.
  EXPECT_EQ(lastInput - 2 + g_KTViewPagesItemMouseOverHeight - 16, viewpages1VMax);
  EXPECT_GT(viewpages2VMax, 2048 * 16);
  EXPECT_TRUE(IsControlActive(viewpages1WinData));
  EXPECT_TRUE(IsControlActive(viewpages2WinData));
}

// ---- events -----------------------------------------------------------------------------------

bool g_shift = false;
// Answers for the keyboard: only the Shift key, code 0x38, can be held, and only while g_shift is
// set.
bool HeldKeys(int key) { return key == 0x38 && g_shift; }
// The clock in microseconds. It moves only when a test adds to it, so the time between two presses
// is exact.
uint64_t g_now = 1000000000;
uint64_t Now() { return g_now; }
std::vector<int> g_codes;

class ViewPagesEventsTest : public ViewPagesPaneTest {
 protected:
  void SetUp() override {
    ViewPagesPaneTest::SetUp();
    g_shift = false;
    g_codes.clear();
    Kbd_SetKeySource(HeldKeys);
    Time_SetMicrosecondSource(Now);
  }
  void TearDown() override {
    // Null takes the test's functions out again before the base fixture cleans up, so later tests
    // do not ask them for keys or time.
    Kbd_SetKeySource(nullptr);
    Time_SetMicrosecondSource(nullptr);
    // With no pages in the current score, entries of a later test cannot be taken for pages of a
    // score set up here.
    NumPages = 0;
    ViewPagesPaneTest::TearDown();
  }
  // The pointer at pane pixel (x, y), as the click handler counts it.
  static void PointTo(int x, int y) { UpdateViewPages(x + 1, y + 2); }
  // The pointer is moved first because the press is judged by the part the last move found under
  // it. The offsets of 1 and 2 are the ones PointTo uses, so both refer to the same spot.
  static void Click(int x, int y, int code) {
    PointTo(x, y);
    event_pollblock click = event_pollblock::Click(x + 1, y + 2, code, viewpagesPane, 0);
    viewpagesClicked(click.words);
  }
  static void ClickRow(int entry, int code = kClickSingle) {
    const Rect r = Row(entry);
    // Left of the hovered entry's preview, which covers the middle of the rows below it.
    Click(r.left + 10, r.top + 8, code);
  }
  // Takes the path of a real event through the pane's dispatcher, whereas Click calls the handler
  // directly. The coordinates go in as given: callers that aim at a pane pixel add the offsets of
  // 1 and 2 themselves.
  static OSStatus Send(EventKind kind, int x, int y, UInt32 modifiers = 0) {
    EventRef event = MouseEvent(kind, viewpagesPane, x, y);
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    const OSStatus status = Event_Dispatcher_ViewPages(nullptr, event, nullptr);
    ReleaseEvent(event);
    return status;
  }
  static std::vector<int> SelectedEntries() {
    std::vector<int> out;
    for (int i = 0; i < nScans; ++i)
      if (ScanList[i].flags & kScanSelected) out.push_back(i);
    return out;
  }
  static int Width() {
    int w, h;
    PaneClientSize(&w, &h);
    return w;
  }
};

TEST_F(ViewPagesEventsTest, PressesCloseInTimeAndPlaceMakeADoubleClick) {
  HookGuard guard;
  // Records the click code in place of handling the press, so the test sees just what the
  // dispatcher made of it and no page gets selected.
  guard.set(windowops::WindowClicked, [](int32_t* record) {
    g_codes.push_back(record[kClickButtons]);
    return false;
  });
  const struct {
    // Each limit is tried from both sides. 49 hundredths of a second still make a double click and
    // 50 do not; 7 pixels apart still do and 8 do not.
    int centiseconds, dx;
    int second;
  } cases[] = {{49, 0, kClickDouble}, {50, 0, kClickSingle}, {10, 7, kClickDouble}, {10, 8, kClickSingle}};
  for (const auto& c : cases) {
    g_codes.clear();
    // Ten seconds, so the first press of a case cannot pair up with the last press of the case
    // before.
    g_now += 10000000;  // far from any earlier press
    EXPECT_EQ(noErr, Send(kEventMouseDown, 100, 300));
    g_now += uint64_t(c.centiseconds) * 10000;
    EXPECT_EQ(noErr, Send(kEventMouseDown, 100 + c.dx, 300));
    ASSERT_EQ(2u, g_codes.size());
    EXPECT_EQ(kClickSingle, g_codes[0]);
    EXPECT_EQ(c.second, g_codes[1]) << c.centiseconds << " cs, " << c.dx << " px";
  }
  g_codes.clear();
  g_now += 10000000;
  EXPECT_EQ(noErr, Send(kEventMouseDown, 100, 300, controlKey));
  EXPECT_TRUE(g_codes.empty()) << "Control-click does nothing";
}

TEST_F(ViewPagesEventsTest, ShiftClickInsideASelectionTrimsTheNearerEnd) {
  for (int i = 0; i < 12; ++i) Add(u"Page");
  SetViewPagesExtent();
  // The selection is entries 3 to 9 each time. Entry 4 is one step from the start and five from
  // the end, so the start moves to it; entry 7 is nearer the end, so the end moves. Entries 11 and
  // 1 lie outside, and the selection grows to reach them.
  const struct {
    int clicked;
    std::vector<int> left;
  } cases[] = {{4, {4, 5, 6, 7, 8, 9}},
               {7, {3, 4, 5, 6, 7}},
               {11, {3, 4, 5, 6, 7, 8, 9, 10, 11}},
               {1, {1, 2, 3, 4, 5, 6, 7, 8, 9}}};
  for (const auto& c : cases) {
    for (int i = 0; i < nScans; ++i) ScanList[i].flags = (i >= 3 && i <= 9) ? kScanSelected : 0;
    g_shift = true;
    ClickRow(c.clicked);
    EXPECT_EQ(c.left, SelectedEntries()) << c.clicked;
  }
  g_shift = false;
  ClickRow(5);
  EXPECT_EQ(std::vector<int>{5}, SelectedEntries()) << "a plain click selects the page alone";
  ClickRow(5);
  EXPECT_TRUE(SelectedEntries().empty()) << "and again deselects it";
}

TEST_F(ViewPagesEventsTest, BorderAndDividerDragsKeepTheirLimits) {
  SizePane(260, 700);
  // The value says what is being dragged: 1 is the pane's border, 2 the divider and 3 a page.
  // Setting it directly replaces the press that would start the drag.
  g_DraggingObject = 1;
  Send(kEventMouseDragged, 40, 300);
  Viewpagesdragupdate();
  EXPECT_EQ(g_Display_LeftBorder, Width()) << "below 64 the pane collapses to its border";
  g_DraggingObject = 0;
  // A double click on the border opens it again at 260.
  Click(Width() - 1, 300, kClickDouble);
  EXPECT_EQ(260, Width());
  g_DraggingObject = 1;
  Send(kEventMouseDragged, 197, 300);
  Viewpagesdragupdate();
  EXPECT_EQ(200, Width());
  int w, h;
  PaneClientSize(&w, &h);
  // The divider keeps 64 pixels from either end, so the pane must be at least 128 high for the two
  // limits not to cross.
  ASSERT_GE(h, 128);
  g_DraggingObject = 2;
  const struct { int y, divider; } cases[] = {{10, 64}, {h - 5, h - 64}, {300, 296}};
  for (const auto& c : cases) {
    Send(kEventMouseDragged, 100, c.y);
    Viewpagesdragupdate();
    EXPECT_EQ(c.divider, g_Display_ViewPagesDividerPos) << c.y;
  }
  g_DraggingObject = 0;
}

TEST_F(ViewPagesEventsTest, DraggedInputPagesCarryReadingPageAndStopAtOutputPages) {
  for (int i = 0; i < 5; ++i) Add(std::u16string(u"In ").append(1, char16_t(u'0' + i)).c_str());
  const int out = Add(u"Out", kScanReadIntoScore, 1, u"/s/A.opt");
  SetViewPagesExtent();
  ReadingThread = 1;
  ReadingPage = 1;
  // Moves an entry to the row of another. The pointer is placed on the source first, because the
  // entry under it is the one the drag carries; update then follows the pointer, and end makes the
  // move.
  auto dragTo = [&](int from, int target) {
    const Rect r = Row(from);
    PointTo(r.left + 20, r.top + 8);
    ASSERT_EQ(from, g_KTViewPagesMouseOverIndex);
    g_DraggingObject = 3;
    const Rect t = Row(target);
    Send(kEventMouseDragged, t.left + 20 + 1, t.top + 8 + 2);
    Viewpagesdragupdate();
    Viewpagesdragend();
  };
  // Putting entry 3 first shifts entries 0 to 2 down by one, so the page being read goes from
  // index 1 to 2.
  dragTo(3, 0);
  EXPECT_EQ(std::u16string(u"In 3"), std::u16string(ScanList[0].name));
  EXPECT_EQ(std::u16string(u"In 0"), std::u16string(ScanList[1].name));
  EXPECT_EQ(2, ReadingPage.load()) << "the page being read moved down with its entry";
  // Moving the first entry to index 4 shifts the four between up by one, and the page being read
  // returns to index 1.
  dragTo(0, 4);
  EXPECT_EQ(std::u16string(u"In 3"), std::u16string(ScanList[4].name));
  EXPECT_EQ(1, ReadingPage.load());
  // The order is now 0, 1, 2, 4, 3 by name. Input pages cannot join the output pages, so this drop
  // must leave it as it is.
  dragTo(2, out);
  EXPECT_EQ(std::u16string(u"In 2"), std::u16string(ScanList[2].name)) << "an input page dropped on an output page";
  EXPECT_EQ(std::u16string(u"Out"), std::u16string(ScanList[out].name));
  ReadingThread = 0;
}

TEST_F(ViewPagesEventsTest, APageOfAnotherScoreIsRemovedHiddenAndRestoredWithItsScore) {
  testenv::AlertRecorder alerts(1);
  const int page = Add(u"Other 2", kScanReadIntoScore, 2, u"/s/Other.opt", kScanSelected);
  Add(u"Other 3", kScanReadIntoScore, 3, u"/s/Other.opt");
  SetViewPagesExtent();
  PointTo(Row(page).left + 20, Row(page).top + 8);
  auto picture = Draw();
  const Rect remove = g_KTViewPagesRemoveRect;
  ASSERT_FALSE(EmptyRect(&remove));
  Click(remove.left + 2, remove.top + 8, kClickSingle);
  ASSERT_EQ(1u, alerts.Shown().size()) << "asked, since the score is not the current one";
  // Removal turns the page number negative. The number itself is kept, which is how the page can
  // later come back as page 2.
  EXPECT_EQ(-2, ScanList[page].pageNumber);
  EXPECT_GT(ScanList[page].removalTime, 0);
  EXPECT_FALSE(ScanListed(page)) << "hidden";
  // Its score becomes the current score: the page is listed again, still removed.
  NumPages = 2;
  // An entry belongs to the current score when its unique id is among the score's page ids, so
  // filling these in makes this score the current one.
  pageids[0] = ScanList[0].uniqueId;
  pageids[1] = ScanList[1].uniqueId;
  EXPECT_TRUE(ScanListed(page));
  ScanList[page].flags |= kScanSelected;
  SetViewPagesExtent();
  g_KTViewPagesMouseOverIndex = -1;
  PointTo(Row(page).left + 20, Row(page).top + 8);
  // Drawn again because the layout and the page's state have changed. The same rectangle now
  // belongs to the button that keeps the page.
  picture = Draw();
  const Rect keep = g_KTViewPagesRemoveRect;
  ASSERT_FALSE(EmptyRect(&keep));
  Click(keep.left + 2, keep.top + 8, kClickSingle);
  EXPECT_EQ(2, ScanList[page].pageNumber) << "its keep button restores it";
  EXPECT_EQ(1u, alerts.Shown().size()) << "without a question";
}

TEST_F(ViewPagesEventsTest, ThePreviewGoesWhenThePointerLeavesThePane) {
  const int entry = Add(u"Page", kScanNotRead);
  StoreImage(entry, 120, 90);
  SetViewPagesExtent();
  const Rect r = Row(entry);
  Send(kEventMouseMoved, r.left + 20 + 1, r.top + 8 + 2);
  EXPECT_EQ(entry, g_KTViewPagesMouseOverIndex);
  EXPECT_NE(nullptr, previewScan.imageArea) << "the preview image of the entry under the pointer";
  Send(kEventMouseExited, 300, 300);
  EXPECT_EQ(-1, g_KTViewPagesMouseOverIndex);
  // Leaving the pane must release the image as well as forget the entry, or the last preview would
  // stay in memory.
  EXPECT_EQ(nullptr, previewScan.imageArea);
  EXPECT_NE(nullptr, g_ViewPagesTrackingRef) << "the pane tracks the pointer";
}

// A press with the pointer state as given (the part under the pointer already known).
void PressWith(int entry, int header, int item, int x, int y) {
  // Unlike Click, this does not move the pointer first, so a button can be pressed without drawing
  // the pane to learn where it is. An entry or header of -1 means none; item 4 is the remove
  // button in the tests below.
  g_KTViewPagesMouseOverIndex = entry;
  g_KTViewPagesMouseOverFilenameItem = header;
  g_KTViewPagesMouseOverItem = item;
  // Nothing else is under the pointer (an earlier test may have left it over the reading-mode
  // panel, the divider, the border or the style button).
  g_KTViewPagesMouseOverReadMode = 0;
  g_KTViewPagesMouseOverResizer = g_KTViewPagesMouseOverDivider = false;
  g_KTViewPagesMouseOverHandwrittenStyleButton = false;
  event_pollblock click = event_pollblock::Click(x + 1, y + 2, kClickSingle, viewpagesPane, 0);
  viewpagesClicked(click.words);
}

TEST_F(ViewPagesEventsTest, DeletedPagesKeepReadingPageOnThePageBeingRead) {
  testenv::AlertRecorder alerts(1);
  for (int i = 0; i < 5; ++i)
    Add(std::u16string(u"In ").append(1, char16_t(u'0' + i)).c_str(), kScanNotRead, 0, u"", kScanSelected);
  // Entries 0, 1 and 3 stay selected. Entry 3 is being read and so is spared; only 0 and 1 go, and
  // the page being read moves from index 3 to 1.
  ScanList[2].flags = ScanList[4].flags = 0;
  ReadingThread = 1;
  ReadingPage = 3;
  SetViewPagesExtent();
  PressWith(0, -1, 4, 100, Row(0).top + 8);
  ASSERT_EQ(1u, alerts.Shown().size()) << "asked once for the selected pages";
  ASSERT_EQ(3, nScans) << "the selected pages but the one being read are gone";
  EXPECT_EQ(std::u16string(u"In 2"), std::u16string(ScanList[0].name));
  EXPECT_EQ(std::u16string(u"In 3"), std::u16string(ScanList[1].name));
  EXPECT_EQ(1, ReadingPage.load()) << "ReadingPage stays on the page being read";
  ReadingThread = 0;
}

TEST_F(ViewPagesEventsTest, TheCurrentScoresTemporaryGroupStaysWhileAPageIsRead) {
  testenv::AlertRecorder alerts(1);
  char16_t folder[kProgramPathBuffer];
  MakeDadodOdavaFileName(folder, kWorkingDocuments);
  // A score inside the working documents folder counts as temporary, which leads to a question of
  // its own before it is removed.
  const std::u16string path = std::u16string(folder) + u"/Untitled.opt";
  Add(u"T 1", kScanReadIntoScore, 1, path.c_str());
  Add(u"T 2", kScanReadIntoScore, 2, path.c_str());
  NumPages = 2;
  pageids[0] = ScanList[0].uniqueId;
  pageids[1] = ScanList[1].uniqueId;
  currScan = 0;
  SetViewPagesExtent();
  ReadingThread = 1;
  // This index is outside the group, which has only two entries. The refusal therefore comes from
  // a read being under way, not from this score's own page being read.
  ReadingPage = 7;
  const int y = Row(0).top - 9;
  PressWith(-1, 0, 4, 150, y);
  ASSERT_EQ(1u, alerts.Shown().size());
  EXPECT_NE(std::u16string::npos, alerts.Shown()[0].text.find(u"before closing the score"));
  EXPECT_EQ(1, ScanList[0].pageNumber) << "nothing changed";
  EXPECT_EQ(2, ScanList[1].pageNumber);
  ReadingThread = 0;
  // The same press as before, now with no read under way, so it gets as far as the question and
  // the removal.
  PressWith(-1, 0, 4, 150, y);
  EXPECT_EQ(2u, alerts.Shown().size()) << "asked about the temporary score";
  EXPECT_EQ(-1, ScanList[0].pageNumber) << "removed once no page is read";
  EXPECT_EQ(-2, ScanList[1].pageNumber);
  currScan = -1;
}

TEST_F(ViewPagesEventsTest, TheReadingModePanelChoosesHandwrittenOrPrintedMusic) {
  HookGuard guard;
  static int warnings = 0;
  warnings = 0;
  guard.set(ShowHandwrittenWarningMessage, [] { ++warnings; });
  g_HNPAutomaticStyles = 0;
  Draw();  // records the options' rectangles
  const Rect handwritten = g_KTViewPagesReadModeHandwrittenRect;
  ASSERT_FALSE(EmptyRect(&handwritten));
  Click(handwritten.left + 20, handwritten.top + 6, kClickSingle);
  EXPECT_EQ(1, g_ReadUsingHNP);
  EXPECT_EQ(kKTViewPagesReadModeHeightWithHNPStyle, g_KTViewPagesReadModeHeight) << "room for the style button";
  EXPECT_EQ(1, warnings) << "the handwritten-music warning";
  Draw();
  EXPECT_FALSE(EmptyRect(&g_KTViewPagesReadModeHandwrittenStyleRect)) << "the style button is shown";
  // Taken after the second drawing, because the panel has grown for the style button and older
  // rectangles might no longer match.
  const Rect printed = g_KTViewPagesReadModePrintedRect;
  ReadingThread = 1;
  Click(printed.left + 20, printed.top + 6, kClickSingle);
  EXPECT_EQ(1, g_ReadUsingHNP) << "not while a page is being read";
  ReadingThread = 0;
  Click(printed.left + 20, printed.top + 6, kClickSingle);
  EXPECT_EQ(0, g_ReadUsingHNP);
  EXPECT_EQ(kKTViewPagesReadModeHeight, g_KTViewPagesReadModeHeight);
}

TEST_F(ViewPagesEventsTest, AHeadersBoxCollapsesAndExpandsItsGroup) {
  Add(u"A 1", kScanReadIntoScore, 1, u"/s/A.opt");
  Add(u"A 2", kScanReadIntoScore, 2, u"/s/A.opt");
  Add(u"B 1", kScanReadIntoScore, 1, u"/s/B.opt");
  SetViewPagesExtent();
  const int y = Row(0).top - 9;
  // The header's box starts 3 pixels from the left border and is 9 wide, so 6 lies inside it.
  // Row(0).top - 9 is the middle of the 18-pixel header.
  Click(g_Display_LeftBorder + 6, y, kClickSingle);
  EXPECT_TRUE(ScanList[0].flags & kScanCollapsed);
  EXPECT_TRUE(ScanList[1].flags & kScanCollapsed);
  EXPECT_FALSE(ScanList[2].flags & kScanCollapsed) << "another group stays";
  // A collapsed group keeps its header but its rows take no height. The next header therefore
  // starts where row 0 was, and its first row follows 18 pixels below.
  EXPECT_EQ(Row(0).top, Row(2).top - 18) << "the next group moves up";
  Click(g_Display_LeftBorder + 6, y, kClickSingle);
  EXPECT_FALSE(ScanList[0].flags & kScanCollapsed);
  EXPECT_FALSE(ScanList[1].flags & kScanCollapsed);
}

TEST_F(ViewPagesEventsTest, ScrollingToAnEntryBringsItIntoItsSection) {
  for (int i = 0; i < 60; ++i) Add(u"In");
  Add(u"A 1", kScanReadIntoScore, 1, u"/s/A.opt", kScanCollapsed);
  SetViewPagesExtent();
  ASSERT_GT(viewpages1VMax, g_Display_ViewPagesDividerPos) << "the upper section scrolls";
  // Entry 30 lies 30 * 16 = 480 pixels below the first row, so leaving 36 pixels above it takes a
  // scroll of 444.
  Viewpages_ScrollToScan(30);
  const int firstRow = g_Display_TopBorder + g_KTViewPagesReadModeHeight + 20;
  EXPECT_EQ(firstRow + 36, Row(30).top - viewpages1VScroll) << "36 pixels below the section's first row";
  // Entry 59 would ask for 59 * 16 - 36 = 908, which is more than the section can scroll, so the
  // offset stops at its maximum.
  Viewpages_ScrollToScan(59);
  EXPECT_EQ(viewpages1VMax - g_Display_ViewPagesDividerPos, viewpages1VScroll) << "held at the end";
  EXPECT_LT(Row(59).bottom - viewpages1VScroll, g_Display_TopBorder + g_Display_ViewPagesDividerPos);
  Viewpages_ScrollToScan(0);
  EXPECT_EQ(0, viewpages1VScroll);
  Viewpages_ScrollToScan(60);
  EXPECT_FALSE(ScanList[60].flags & kScanCollapsed) << "its group is opened first";
  // The list has 61 entries, so 61 and -1 lie just outside it. Nothing is expected of these two
  // calls except that they return.
  Viewpages_ScrollToScan(61);
  Viewpages_ScrollToScan(-1);
}

TEST_F(ViewPagesEventsTest, ShowingAPageOfAnotherScoreWaitsForTheRead) {
  testenv::AlertRecorder alerts(1);
  const int page = Add(u"Other 1", kScanReadIntoScore, 1, u"/s/Other.opt");
  ReadingThread = 1;
  ViewpagesShowOutputPage(page, true);
  ASSERT_EQ(1u, alerts.Shown().size());
  // The wording is checked, not just the number of alerts, because a failed attempt to load the
  // score could raise an alert too.
  EXPECT_NE(std::u16string::npos, alerts.Shown()[0].text.find(u"before closing the score"));
  EXPECT_EQ(0, NumPages) << "nothing was loaded";
  ReadingThread = 0;
}

}  // namespace
}  // namespace viewpages
