// Page images drawn at any zoom through the box filter, and block recolouring.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Gfx.h"
#include "pages/PageFolders.h"
#include "platform/PageImage.h"
#include "render/PageImageDrawing.h"
#include "platform/PlatformTestSupport.h"
#include "render/RenderTestSupport.h"

namespace {

using rendertest::Page;

// A sprite area of its own.
class Area {
 public:
  explicit Area(int64_t capacity) : words_(size_t((capacity + 3) / 4), 0) { get()->size = int32_t(capacity); get()->sproff = 16; }
  sprite_areainfo* get() { return reinterpret_cast<sprite_areainfo*>(words_.data()); }
  sprite_header* header() { return Sprite_Header(get()); }
  uint8_t* row(int r) { return Sprite_Pixels(get()) + r * int64_t(header()->width + 1) * 4; }

 private:
  std::vector<int32_t> words_;
};

// The colour of off-screen index v.
uint32_t RampColour(int v) {
  const RGBColor& c = (*buffCTabHandle)->ctTable[v].rgb;
  return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
}

class PageImageDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    rendertest::UseRenderer();
    savedDC_ = GlobalDC;
  }
  void TearDown() override {
    GlobalDC = savedDC_;
    AntiAliase = 1;
    PreviewMode = false;
  }
  // Draws the area's image at world (x, -d) where d is the bottom row + 1, into `page`.
  void Draw(Page& page, sprite_areainfo* area, sprite_scalefactors scale, int x = 0, int bottom = 0,
            bool background = false, bool whiten = false, bool fade = false, Rect* clip = nullptr) {
    CGrafPtr port;
    GDHandle device;
    GetGWorld(&port, &device);
    GlobalDC = port;
    char name[16] = {};
    Sprite_GetName(area, name, 1);  // the area's sprite 1
    wimp_point pos{x, -bottom};
    drawSpriteAAImage(area, name, &pos, &scale, clip, background, whiten, fade);
    (void)page;
  }
  GrafPtr savedDC_ = nullptr;
};

TEST_F(PageImageDrawing, OneToOneGivesPaperOrInk) {
  Area area(60 + 8 * 4);
  ASSERT_EQ(nullptr, Sprite_Create(area.get(), "t", 8, 8, kSpriteMode1));
  area.row(2)[0] = 0x05;  // pixels 0 and 2 of row 2
  Page page(20, 20, 1.0);
  Draw(page, area.get(), {1, 1, 1, 1}, 0, 8);
  // The image's top row lies on port row 1 (row 0 of the buffer is never written).
  EXPECT_EQ(RampColour(255), page.Pixel(0, 3));
  EXPECT_EQ(RampColour(255), page.Pixel(2, 3));
  EXPECT_EQ(RampColour(32), page.Pixel(1, 3));
  EXPECT_EQ(RampColour(32), page.Pixel(5, 5));
}

TEST_F(PageImageDrawing, BlocksAreFilteredIntoTheGreyRamp) {
  struct Case {
    int inked, value;
  } cases[] = {{0, 32}, {1, 64}, {4, 160}, {6, 224}, {7, 255}, {8, 255}, {16, 255}};
  for (const Case& c : cases) {
    Area area(60 + 8 * 4);
    ASSERT_EQ(nullptr, Sprite_Create(area.get(), "t", 8, 8, kSpriteMode1));
    for (int i = 0; i < c.inked; ++i) area.row(i / 4)[0] |= uint8_t(1 << (i % 4));
    Page page(20, 20, 1.0);
    Draw(page, area.get(), {1, 1, 4, 4}, 0, 2);  // 8 x 8 pixels become 2 x 2
    EXPECT_EQ(RampColour(c.value), page.Pixel(0, 1)) << c.inked << " inked of 16";
  }
}

TEST_F(PageImageDrawing, GreyImages) {
  struct Case {
    int level;
    bool whiten, fade;
    int value;
  } cases[] = {{0, false, false, 32}, {100, false, false, 200}, {100, false, true, 88}, {32, true, false, 32},
               {200, false, false, 255}};
  for (const Case& c : cases) {
    Area area(60 + 8 * 8);
    ASSERT_EQ(nullptr, Sprite_Create(area.get(), "g", 8, 8, kSpriteMode8));
    for (int r = 0; r < 8; ++r) std::memset(area.row(r), c.level, 8);
    Page page(20, 20, 1.0);
    Draw(page, area.get(), {1, 1, 2, 2}, 0, 4, false, c.whiten, c.fade);
    EXPECT_EQ(RampColour(c.value), page.Pixel(1, 2)) << c.level;
  }
}

TEST_F(PageImageDrawing, ClipRectangles) {
  Area area(60 + 8 * 4);
  ASSERT_EQ(nullptr, Sprite_Create(area.get(), "t", 8, 8, kSpriteMode1));
  Page page(40, 40, 1.0);
  Rect inverted = drawingtest::MakeRect(10, 0, 5, 10);
  Draw(page, area.get(), {1, 1, 1, 1}, 0, 8, true, false, false, &inverted);
  EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(0, 0, 40, 40)));  // not even the background
  Rect outside = drawingtest::MakeRect(20, 20, 30, 30);
  Draw(page, area.get(), {1, 1, 1, 1}, 0, 8, true, false, false, &outside);
  // Only the surroundings: the page's own area (0-7, 0-7) stays white, no frame there.
  EXPECT_EQ(0xFFFFFFu, page.Pixel(3, 4));
  EXPECT_NE(0xFFFFFFu, page.Pixel(25, 25));
}

TEST_F(PageImageDrawing, APartRedrawnMatchesTheWholeDrawing) {
  Area area(60 + 8 * 4);
  ASSERT_EQ(nullptr, Sprite_Create(area.get(), "t", 8, 8, kSpriteMode1));
  for (int r = 0; r < 8; r += 2) area.row(r)[0] = 0xFF;  // every other row inked
  Page whole(20, 20, 1.0);
  Draw(whole, area.get(), {1, 1, 1, 1}, 0, 8);
  // Clips starting on an inked and on a blank row of the port.
  for (int top : {1, 3, 4}) {
    Page part(20, 20, 1.0);
    Rect clip = drawingtest::MakeRect(0, top, 8, top + 3);
    Draw(part, area.get(), {1, 1, 1, 1}, 0, 8, false, false, false, &clip);
    for (int y = top; y < top + 3; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(whole.Pixel(x, y), part.Pixel(x, y)) << "clip from " << top << ": " << x << ", " << y;
  }
}

TEST_F(PageImageDrawing, BlockRecolouring) {
  Page page(30, 30, 1.0);
  GlobalDC = nullptr;
  CGrafPtr port;
  GDHandle device;
  GetGWorld(&port, &device);
  GlobalDC = port;
  paint_rect = drawingtest::MakeRect(0, 0, 30, 30);
  // Palette index 0 of the page drawing is white: rows 4-8, columns 10-12 become index 4.
  changeBlockColour(10, -5, 12, -9, 0, 4, nullptr);
  const RGBColor& c = (*kntlCTabHandle)->ctTable[4].rgb;
  uint32_t four = (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
  EXPECT_EQ(four, page.Pixel(10, 4));
  EXPECT_EQ(four, page.Pixel(12, 8));
  EXPECT_EQ(0xFFFFFFu, page.Pixel(13, 6));
  EXPECT_EQ(0xFFFFFFu, page.Pixel(11, 9));
  EXPECT_EQ(0xFFFFFFu, page.Pixel(11, 3));
  Page other(30, 30, 1.0);
  GetGWorld(&port, &device);
  GlobalDC = port;
  changeBlockColour(12, -5, 10, -5, 0, 4, nullptr);  // an empty block
  EXPECT_EQ(0, other.InkCount(drawingtest::MakeRect(0, 0, 30, 30)));
}

// The committed test page at 25, 50, 100 and 200 %, 1-bit and 8-bit grey, with and without
// the preview, saved as pictures.
TEST_F(PageImageDrawing, TestPageAtFourZooms) {
  for (const char* file : {"page-1bit.bmp", "page-grey8.bmp"}) {
    std::u16string wide =
        platformtest::ProgramPath(std::filesystem::path(KANTELO_SOURCE_DIR) / "tests/render/data" / file);
    int size = 0, words = 0, rows = 0, mode = 0, dpi = 0;
    sp_error* error = Sprite_PreLoad(wide.c_str(), &size, &words, &rows, &mode, &dpi, false);
    ASSERT_EQ(nullptr, error) << file << ": " << std::string(error->errmess, error->errmess + 40).c_str();
    Area area(int64_t(size) + 1032);
    ASSERT_EQ(nullptr, Sprite_Load(area.get(), wide.c_str())) << file;
    if (Sprite_BitsPerPixel(area.header()->mode) == 8) {
      // The grey version of a page holds ink levels (0 paper, 255 full ink), as page
      // preparation makes it: the file's grey levels are turned round.
      for (int r = 0; r <= area.header()->height; ++r)
        for (int c = 0; c < 480; ++c) area.row(r)[c] = uint8_t(255 - area.row(r)[c]);
    }
    int width = 480, height = 320;
    for (int zoom : {25, 50, 100, 200})
      for (bool preview : {false, true}) {
        PreviewMode = preview;
        Preview = drawingtest::MakeRect(40, 40, 280, 160);  // the first stave and more
        int w = width * zoom / 100, h = height * zoom / 100;
        Page page(w + 40, h + 40, 1.0);
        Draw(page, area.get(), {zoom, zoom, 100, 100}, 10, h + 10, true);
        std::string name = std::string(file).substr(0, std::string(file).find('.')) + "-" + std::to_string(zoom) +
                           (preview ? "-preview" : "");
        page.Save(name);
        // The page lies inside its frame and has ink on the first stave line.
        int lineRow = 10 + 60 * zoom / 100;
        EXPECT_GT(page.InkCount(drawingtest::MakeRect(10 + w / 4, lineRow - 1, 10 + w / 2, lineRow + 2)), w / 8) << name;
      }
  }
}

}  // namespace

namespace {

TEST_F(PageImageDrawing, DocumentBlockRecolouring) {
  struct Case {
    int from;
    Rect changed;  // port pixels that take colour 4
  } cases[] = {
      {0, drawingtest::MakeRect(10, 4, 14, 9)},
      {cursor_colour, drawingtest::MakeRect(0, 0, 0, 0)},  // white is not the cursor colour: nothing matches
  };
  for (const Case& c : cases) {
    Page page(40, 40, 1.0);
    CGrafPtr port;
    GDHandle device;
    GetGWorld(&port, &device);
    GlobalDC = port;
    paint_rect = drawingtest::MakeRect(0, 0, 40, 40);
    CScoreRenderer::ChangeBlockColour(10, -5, 13, -9, c.from, 4, nullptr);
    Rect changed = page.InkBox(drawingtest::MakeRect(0, 0, 40, 40));
    if (c.changed.right == 0) {
      EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(0, 0, 40, 40)));
    } else {
      EXPECT_EQ(c.changed, changed);
    }
    Page empty(40, 40, 1.0);
    GetGWorld(&port, &device);
    GlobalDC = port;
    CScoreRenderer::ChangeBlockColour(10.2, -5, 10.7, -9, 0, 4, nullptr);  // one whole unit wide: none
    EXPECT_EQ(0, empty.InkCount(drawingtest::MakeRect(0, 0, 40, 40)));
  }
}

}  // namespace
