// The page-image strip above the score: its background, the hints, the page centred on the chosen
// row and faded while none is chosen, and the marking of the object under the pointer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/EditorState.h"
#include "document/Neighbours.h"
#include "platform/Gfx.h"
#include "platform/Sprite.h"
#include "platform/ToolbarPictures.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"
#include "render/OutImageStrip.h"
#include "render/RenderTestSupport.h"

namespace {

using rendertest::Page;

constexpr int kW = 240, kH = 120;
constexpr int kImageW = 64, kImageH = 400;
// The one inked row of the test page and the stave around it.
constexpr int kInkRow = 300;
// The strip's top in world units: its middle row lies at port row -kOriginY + height / 2.
constexpr int kOriginY = -60;


class OutImageStrip : public ::testing::Test {
 protected:
  void SetUp() override {
    rendertest::UseRenderer();
    savedDC_ = GlobalDC;
    saved_ = openScan;
    words_.assign(size_t((60 + int64_t(kImageH) * ((kImageW + 31) / 32) * 4 + 3) / 4 + 16), 0);
    area()->size = int32_t(words_.size() * 4);
    area()->sproff = 16;
    ASSERT_EQ(nullptr, Sprite_Create(area(), "page", kImageW, kImageH, kSpriteMode1));
    sprite_header* header = Sprite_Header(area());
    uint8_t* row = Sprite_Pixels(area()) + int64_t(kInkRow) * (header->width + 1) * 4;
    std::memset(row, 0xFF, kImageW / 8);  // one black row across the page
    std::memset(openScan.spriteName, 0, sizeof openScan.spriteName);
    std::memcpy(openScan.spriteName, "page", 4);
    openScan.imageArea = area();
    openScan.imageInfo.width = kImageW;
    openScan.imageInfo.height = kImageH;
    openScan.pageOffsetX = openScan.pageOffsetY = 0;
    pagenstaves = 1;
    pagestaves[0] = StaveData{};
    pagestaves[0].top = kInkRow - 20;
    pagestaves[0].bottom = kInkRow + 20;
    imageexists = true;
    currStave = -1;
    outimageDispx = outimageDispy = -1;
    inoutput = false;
    outimageZoom = 100;
    WinSizeX = kW;
    NumPages = 0;
    CurrentPage = 0;
    nScans = 0;
  }
  void TearDown() override {
    GlobalDC = savedDC_;
    openScan = saved_;
    imageexists = false;
    currStave = -1;
    outimageDispx = outimageDispy = -1;
    pagenstaves = 0;
    NumPages = CurrentPage = nScans = 0;
    WinSizeX = 0;
  }
  sprite_areainfo* area() { return reinterpret_cast<sprite_areainfo*>(words_.data()); }
  void Paint() {
    CGrafPtr port;
    GDHandle device;
    GetGWorld(&port, &device);
    GlobalDC = port;
    Rect rect = drawingtest::MakeRect(0, 0, kW - 1, kH - 1);
    RedrawOutImage(1, kOriginY, nullptr, &rect);
    EXPECT_EQ(kW, rect.right);  // grown by one pixel
    EXPECT_EQ(kH, rect.bottom);
  }
  // The port row of the page's inked row in column 30: the darkest row (-1 when none is dark).
  static int InkRow(const Page& page, uint32_t* colour = nullptr) {
    const uint32_t background = Background();
    int best = -1, darkest = 3 * 256;
    for (int v = 0; v < kH; ++v) {
      const uint32_t c = page.Pixel(8, v);  // left of the hints
      if (c == background) continue;
      const int sum = int(c >> 16) + int((c >> 8) & 255) + int(c & 255);
      if (sum < darkest) darkest = sum, best = v, colour ? void(*colour = c) : void();
    }
    return darkest < 3 * 200 ? best : -1;
  }
  // Dark pixels (text) in the area.
  static int Dark(const Page& page, int left, int top, int right, int bottom) {
    const uint32_t background = Background();
    int n = 0;
    for (int v = top; v < bottom; ++v)
      for (int h = left; h < right; ++h) {
        const uint32_t c = page.Pixel(h, v);
        n += c != background && int(c >> 16) + int((c >> 8) & 255) + int(c & 255) < 3 * 128;
      }
    return n;
  }
  // The colour the strip's background paints, painted alone.
  static uint32_t Background() {
    Page one(4, 4, 1.0);
    Wimp_SetColour(UseBriskoKeyPad ? 28 : 27);
    GFX_RectangleFill(0, 0, 4, -4, 0);
    return one.Pixel(2, 2);
  }
  // Pixels of the colour in the area.
  static int Count(const Page& page, uint32_t colour, int left, int top, int right, int bottom) {
    int n = 0;
    for (int v = top; v < bottom; ++v)
      for (int h = left; h < right; ++h) n += page.Pixel(h, v) == colour;
    return n;
  }
  std::vector<int32_t> words_;
  readscanattr saved_{};
  GrafPtr savedDC_ = nullptr;
};

// Without a page image the strip is its background, with the note of a page without a stored
// image only when a current page in range has none.
TEST_F(OutImageStrip, WithoutPageImage) {
  struct Case {
    int pages, current;
    bool stored, note;
  } cases[] = {
      {0, 0, false, false},  // no pages at all: background only
      {2, 1, false, true},   // the current page has no stored scan
      {2, 2, true, false},   // it has one
      {2, 0, false, false},  // pages but none current: no page id is read
  };
  const uint32_t background = Background();
  for (const Case& c : cases) {
    imageexists = false;
    NumPages = c.pages;
    CurrentPage = c.current;
    pageids[0] = 11;
    pageids[1] = 12;
    nScans = 1;
    ScanList[0].uniqueId = c.stored ? 12 : 99;
    Page page(kW, kH, 1.0);
    Paint();
    const int notePixels = kW * 25 - Count(page, background, 0, 25, kW, 50);
    if (c.note) {
      EXPECT_GT(notePixels, 10) << c.pages << " " << c.current;
      EXPECT_EQ(0, kW * 18 - Count(page, background, 0, 0, kW, 18));  // above the note
    } else {
      EXPECT_EQ(0, notePixels) << c.pages << " " << c.current;
      EXPECT_EQ(kW * kH, Count(page, background, 0, 0, kW, kH)) << c.pages << " " << c.current;
    }
  }
}

// Without a chosen stave row the page is faded and centred on the middle of its first stave (or,
// on a page without staves, of the page), with the hint over it; a chosen row centres on the
// pointer's point unfaded and without the hint.
TEST_F(OutImageStrip, CentringFadingAndHint) {
  const int middle = -(kOriginY - CScoreRenderer::GetScanWinHeight() / 2);
  struct Case {
    int stave, dispx, dispy, staves, centre;
    bool faded, hint;
  } cases[] = {
      {-1, -1, -1, 1, kInkRow, true, true},           // the first stave's middle
      {-1, -1, -1, 0, kImageH / 2, true, true},       // no staves: the page's middle row
      {0, 5, kInkRow - 10, 1, kInkRow - 10, false, false},  // the pointer's point
      {0, -1, -1, 1, kInkRow, false, false},          // both -1: the first stave again
      {0, 5, -1, 1, -1, false, false},                // dispy -1 alone: row -1 at the middle
  };
  for (const Case& c : cases) {
    currStave = c.stave;
    outimageDispx = c.dispx;
    outimageDispy = c.dispy;
    pagenstaves = c.staves;
    Page page(kW, kH, 1.0);
    Paint();
    uint32_t ink = 0;
    const int row = InkRow(page, &ink);
    const int expected = middle + (kInkRow - c.centre);
    if (expected >= 0 && expected < kH) {
      ASSERT_GE(row, 0) << c.stave << " " << c.staves;
      EXPECT_NEAR(expected, row, 1) << c.stave << " " << c.staves << " " << c.dispy;
      const int level = int(ink >> 16);
      if (c.faded) EXPECT_GT(level, 35) << "faded ink is grey";
      else EXPECT_LT(level, 35) << "ink is dark";
    } else {
      // Image row -1 at the middle: the page's top edge lies just below it.
      if (c.centre == -1) EXPECT_NEAR(middle + 1, row, 1);
      else EXPECT_EQ(-1, row);
    }
    const int hintPixels = Dark(page, 70, 4, kW, 26);  // right of the page
    if (c.hint) EXPECT_GT(hintPixels, 20);
    else EXPECT_EQ(0, hintPixels);
  }
}

// The placeholder image is not drawn: background with the loading hint.
TEST_F(OutImageStrip, PlaceholderShowsItsHint) {
  std::memcpy(openScan.spriteName, kWaitImageSpriteName, sizeof kWaitImageSpriteName);
  currStave = 0;
  Page page(kW, kH, 1.0);
  Paint();
  EXPECT_EQ(-1, InkRow(page));
  EXPECT_GT(Dark(page, 16, 4, kW, 26), 20);
  EXPECT_EQ(kW * 60, Count(page, Background(), 0, 40, kW, 100));
}

}  // namespace
