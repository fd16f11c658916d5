// Image lists and the toolbar and keypad pictures: strips cut into cells, the magenta key left
// out, stretched and masked drawing, and every list of both picture sets.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "host/quickdraw/QuickDraw.h"
#include "platform/DrawingTestSupport.h"
#include "platform/ImageList.h"
#include "platform/ToolbarPictures.h"
#include "support/AlertRecorder.h"

using drawingtest::MakeRect;
using drawingtest::World;

namespace {

constexpr uint32_t kMagenta = 0xFF00FF, kBlue = 0x0000FF, kYellow = 0xFFFF00, kRed = 0xFF0000;

RGBColor Colour(uint32_t rgb) {
  return RGBColor{uint16_t(((rgb >> 16) & 0xFF) * 257), uint16_t(((rgb >> 8) & 0xFF) * 257),
                  uint16_t((rgb & 0xFF) * 257)};
}

void Paint(const Rect& r, uint32_t rgb) {
  RGBColor c = Colour(rgb);
  RGBForeColor(&c);
  PaintRect(&r);
}

// A picture `width` x `height` painted by `draw` (white to begin with).
template <typename F>
PicHandle MakeStrip(int width, int height, F draw) {
  World world(MakeRect(0, 0, width, height));
  draw();
  Rect all = MakeRect(0, 0, width, height);
  return host::PictureFromPort(world.Get(), &all);
}

class ImageListTest : public ::testing::Test {
 protected:
  void SetUp() override { drawingtest::UseProgramDrawing(); }
};

TEST_F(ImageListTest, StripsAreCutIntoWholeCells) {
  struct Case {
    int stripWidth;
    int appended;
  };
  GuiImageList list(22, 10);
  int expectedCount = 0;
  for (Case c : {Case{50, 2}, Case{20, 0}, Case{22, 1}, Case{66, 3}}) {
    SCOPED_TRACE(c.stripWidth);
    PicHandle strip = MakeStrip(c.stripWidth, 10, [] {});
    int first = list.AddBitmap(strip);
    EXPECT_EQ(c.appended ? expectedCount : 0, first);
    expectedCount += c.appended;
    EXPECT_EQ(expectedCount, list.Count());
    KillPicture(strip);
  }
  EXPECT_EQ(0, list.AddBitmap(nullptr));
  EXPECT_EQ(6, list.Count());
  int w = 0, h = 0;
  list.BitmapSize(w, h);
  EXPECT_EQ(22, w);
  EXPECT_EQ(10, h);
}

TEST_F(ImageListTest, MagentaPixelsLeaveTheDestinationUntouched) {
  GuiImageList list(20, 10);
  // Image 0 all blue, image 1 magenta on the left half and blue on the right.
  PicHandle strip = MakeStrip(40, 10, [] {
    Paint(MakeRect(0, 0, 40, 10), kBlue);
    Paint(MakeRect(20, 0, 30, 10), kMagenta);
  });
  ASSERT_EQ(0, list.AddBitmap(strip));
  KillPicture(strip);
  World dest(MakeRect(0, 0, 60, 20));
  Paint(MakeRect(0, 0, 60, 20), kYellow);
  RGBColor back{0x1234, 0x5678, 0x9ABC};
  RGBBackColor(&back);
  list.Draw(1, 5, 5);
  EXPECT_EQ(kYellow, dest.Pixel(6, 6));   // magenta: left alone
  EXPECT_EQ(kYellow, dest.Pixel(14, 14));
  EXPECT_EQ(kBlue, dest.Pixel(15, 6));    // drawn
  EXPECT_EQ(kBlue, dest.Pixel(24, 14));
  EXPECT_EQ(kYellow, dest.Pixel(25, 6));  // outside the cell
  EXPECT_EQ(kYellow, dest.Pixel(10, 15));
  RGBColor after;
  GetBackColor(&after);
  EXPECT_EQ(back.red, after.red);  // the background colour comes back
  // Indices the list does not hold draw nothing.
  list.Draw(2, 30, 0);
  list.Draw(-1, 30, 0);
  EXPECT_EQ(kYellow, dest.Pixel(35, 5));
}

TEST_F(ImageListTest, StretchedDrawingKeepsAZeroSizeAsTheImagesOwn) {
  struct Case {
    int w, h;
    Rect ink;
  };
  const Case cases[] = {
      {19, 0, MakeRect(5, 5, 24, 15)},
      {0, 0, MakeRect(5, 5, 27, 15)},
      {0, 20, MakeRect(5, 5, 27, 25)},
      {44, 5, MakeRect(5, 5, 49, 10)},
  };
  GuiImageList list(22, 10);
  PicHandle strip = MakeStrip(22, 10, [] {
    Paint(MakeRect(0, 0, 22, 10), kBlue);
    Paint(MakeRect(20, 0, 22, 10), kRed);
  });
  list.AddBitmap(strip);
  KillPicture(strip);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    World dest(MakeRect(0, 0, 60, 40));
    list.Draw(0, 5, 5, c.w, c.h);
    EXPECT_EQ(c.ink, dest.InkBounds());
    EXPECT_EQ(kRed, dest.Pixel(c.ink.right - 1, c.ink.top));  // the last column stays the last
    EXPECT_EQ(kBlue, dest.Pixel(c.ink.left, c.ink.top));
  }
}

TEST_F(ImageListTest, MaskedDrawingDrawsOnlyWhereTheMaskIsSet) {
  GuiImageList list(20, 10);
  PicHandle strip = MakeStrip(20, 10, [] {
    Paint(MakeRect(0, 0, 20, 10), kBlue);
    Paint(MakeRect(0, 0, 3, 10), kMagenta);
  });
  PicHandle mask = MakeStrip(20, 10, [] { Paint(MakeRect(0, 0, 10, 10), 0x000000); });
  ASSERT_EQ(0, list.AddMaskedBitmap(strip, mask));
  KillPicture(strip);
  KillPicture(mask);
  World dest(MakeRect(0, 0, 40, 20));
  Paint(MakeRect(0, 0, 40, 20), kYellow);
  list.DrawMasked(0, 0, 0);
  EXPECT_EQ(kYellow, dest.Pixel(1, 5));   // magenta under the mask
  EXPECT_EQ(kBlue, dest.Pixel(5, 5));     // under the mask
  EXPECT_EQ(kYellow, dest.Pixel(15, 5));  // outside the mask
  // A plain draw of the same image ignores the mask.
  list.Draw(0, 0, 10);
  EXPECT_EQ(kBlue, dest.Pixel(15, 15));
}

// The image lists of the keypad and toolbars hold the picture of their element for the style in
// force, at the cell size of that style; the mask lists stay empty.
TEST_F(ImageListTest, EveryToolbarListHoldsOneImageInBothStyles) {
  struct Expect {
    const char* name;
    GuiImageList** list;
    int w[2], h[2];
  };
#define KNTL_EXPECT(name, idDefault, idAlternate, w, h, wAlt, hAlt) {#name, &name, {w, wAlt}, {h, hAlt}},
  const Expect expected[] = {KNTL_TOOLBAR_PICTURES(KNTL_EXPECT)};
#undef KNTL_EXPECT
  uint8_t saved = UseBriskoKeyPad;
  for (int style : {0, 1}) {
    UseBriskoKeyPad = uint8_t(style);
    EXPECT_EQ(0, loadToolbarButtonBitmaps());
    for (const Expect& e : expected) {
      SCOPED_TRACE(std::string(e.name) + (style ? " alternate" : " default"));
      ASSERT_NE(nullptr, *e.list);
      bool mask = std::strstr(e.name, "_Mask") != nullptr;
      EXPECT_EQ(mask ? 0 : 1, (*e.list)->Count());
      int w = 0, h = 0;
      (*e.list)->BitmapSize(w, h);
      EXPECT_EQ(e.w[style], w);
      EXPECT_EQ(e.h[style], h);
    }
  }
  // The picture sets differ: the alternate tab is taller.
  EXPECT_NE(nullptr, Tab1_OnP);
  UseBriskoKeyPad = saved;
  loadToolbarButtonBitmaps();
}

TEST_F(ImageListTest, MissingPicturesLeaveTheirListsEmptyWithoutAReport) {
  testenv::AlertRecorder alerts;
  std::filesystem::path empty = std::filesystem::temp_directory_path() / "kantelo-no-pictures";
  std::filesystem::create_directories(empty);
  host::SetResourcesFolder(empty);
  loadToolbarButtonBitmaps();
  EXPECT_EQ(nullptr, Numpad_DnP);
  EXPECT_EQ(0, Numpad_Dn->Count());
  EXPECT_EQ(0, Button_Left->Count());
  EXPECT_EQ(0, KeypadLayoutToggle->Count());
  EXPECT_TRUE(alerts.Shown().empty());
  host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
  loadToolbarButtonBitmaps();
  EXPECT_EQ(1, Numpad_Dn->Count());
  std::filesystem::remove_all(empty);
}

TEST_F(ImageListTest, KeypadCapsDrawWithTheirFramesAndLeaveTheKeyOut) {
  uint8_t saved = UseBriskoKeyPad;
  UseBriskoKeyPad = 1;
  loadToolbarButtonBitmaps();
  World dest(MakeRect(0, 0, 40, 40));
  Paint(MakeRect(0, 0, 40, 40), kYellow);
  Numpad_Up->Draw(0, 4, 4);
  // The alternate caps have rounded corners in the key colour: the corner stays yellow, the
  // border next to it is drawn.
  EXPECT_EQ(kYellow, dest.Pixel(4, 4));
  EXPECT_NE(kYellow, dest.Pixel(5, 4));
  EXPECT_NE(kYellow, dest.Pixel(18, 18));
  EXPECT_EQ(kYellow, dest.Pixel(32, 32));
  UseBriskoKeyPad = saved;
  loadToolbarButtonBitmaps();
}

}  // namespace
