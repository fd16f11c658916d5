// Plotting named sprites of a multi-sprite area into GlobalDC: depths, translation and palette
// indexes, scaling, clipping to the redraw rectangle, preview mode and bad modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/DrawingTestSupport.h"
#include "platform/SpritePlot.h"
#include "support/AlertRecorder.h"

using drawingtest::MakeRect;
using drawingtest::World;

namespace {

// An area holding a small 8-bit sprite "other" and then `name` with the given mode and rows.
std::vector<int32_t> MakeArea(const char* name, int mode, int width, const std::vector<std::vector<uint8_t>>& rows,
                              int nextOfFirst = -1) {
  // Modes 18, 20 and 21 give 1, 4 and 8 bits a pixel. Another mode falls back to 8, so the area
  // for mode 22 is laid out soundly and its mode number alone is bad.
  int bits = mode == 18 ? 1 : mode == 20 ? 4 : mode == 21 ? 8 : 8;
  int rowBytes = int(Sprite_RowBytes(width, bits));
  // The 16 header bytes stay zero for now, because the total size they record is known only once
  // both sprites are appended.
  std::vector<uint8_t> bytes(16);
  auto put = [&](std::vector<uint8_t>& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  // Lays out one sprite: a 44-byte header of offset to the next sprite, 12-byte name, sizes less
  // one, edge bits, image and mask offsets and mode, then the rows padded to whole words.
  auto sprite = [&](const char* n, int m, int w, int rb, const std::vector<std::vector<uint8_t>>& r, int next) {
    std::vector<uint8_t> s;
    // A negative `next` means the true sprite length, 44 + 4 * 1 = 48 for "other". Another value
    // is stored as it is, which lets a test break the chain.
    put(s, next < 0 ? 44 + rb * int(r.size()) : next);
    char field[12] = {};
    std::memcpy(field, n, std::min<size_t>(std::strlen(n), 12));
    s.insert(s.end(), field, field + 12);
    int b = m == 18 ? 1 : m == 20 ? 4 : 8;
    put(s, rb / 4 - 1);
    put(s, int(r.size()) - 1);
    put(s, 0);
    // The unused bits at the right of a row: 3 pixels of 8 bits in a 4-byte row leave 32 - 24 = 8.
    put(s, rb * 8 - w * b);
    // Image and mask share the offset 44, which marks a sprite without a mask.
    put(s, 44);
    put(s, 44);
    put(s, m);
    for (const auto& row : r) {
      std::vector<uint8_t> padded(row);
      padded.resize(size_t(rb), 0);
      s.insert(s.end(), padded.begin(), padded.end());
    }
    return s;
  };
  // The wanted sprite comes second, at 16 + 48 = 64, so a plot finds it only by following the
  // first sprite's next offset.
  std::vector<uint8_t> first = sprite("other", 21, 2, 4, {{9, 9}}, nextOfFirst);
  std::vector<uint8_t> second = sprite(name, mode, width, rowBytes, rows, -1);
  bytes.insert(bytes.end(), first.begin(), first.end());
  bytes.insert(bytes.end(), second.begin(), second.end());
  // Words rather than bytes are returned so that the buffer is aligned for the area structure it
  // is cast to.
  std::vector<int32_t> area((bytes.size() + 3) / 4 + 1, 0);
  std::memcpy(area.data(), bytes.data(), bytes.size());
  area[0] = int32_t(bytes.size());
  area[1] = 2;
  area[2] = 16;
  area[3] = int32_t(bytes.size());
  return area;
}

uint32_t Buff(int index) { return drawingtest::Rgb8((**buffCTabHandle).ctTable[index].rgb); }

class SpritePlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drawingtest::UseProgramDrawing();
    saved_ = GlobalDC;
    GlobalDC = dest_.Get();
    Clear();
  }
  // The destination all blue, the redraw rectangle all of it.
  void Clear() {
    RGBColor blue{0, 0, 0xFFFF};
    RGBForeColor(&blue);
    Rect all = MakeRect(0, 0, 40, 40);
    PaintRect(&all);
    paint_rect = all;
  }
  void TearDown() override {
    GlobalDC = saved_;
    // The hook outlives the fixture, so a preview left set would change the plots of later tests.
    Sprite_SetPreviewHook({nullptr, nullptr});
  }
  uint32_t At(int h, int v) { return dest_.Pixel(h, v); }

  World dest_{MakeRect(0, 0, 40, 40)};
  GrafPtr saved_ = nullptr;
};

TEST_F(SpritePlotTest, DepthsTranslationAndScale) {
  struct Case {
    const char* name;
    int mode;
    int width;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> translation;  // empty: none
    scale_block scale;
    std::vector<int> expected;  // buffer-table index of each pixel of the first row
  };
  // 0x05 is 0101 in binary. Read from bit 0 it gives 1, 0, 1, 0, and the translation {0, 11} turns
  // that into 11, 0, 11, 0.
  const Case cases[] = {
      {"1 bpp, bit 0 leftmost", 18, 4, {{0x05}}, {0, 11}, {1, 1, 1, 1}, {11, 0, 11, 0}},
      {"4 bpp, even pixel in the low nibble", 20, 3, {{0x21, 0x03}}, {}, {1, 1, 1, 1}, {1, 2, 3}},
      {"8 bpp through the translation", 21, 3, {{0, 1, 2}}, std::vector<uint8_t>{40, 200, 13}, {1, 1, 1, 1},
       {40, 200, 13}},
      {"8 bpp doubled", 21, 2, {{4, 7}}, {}, {2, 2, 1, 1}, {4, 4, 7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    std::vector<int32_t> area = MakeArea("Page", c.mode, c.width, c.rows);
    std::vector<uint8_t> table(c.translation);
    // A translation in use is padded to 256 entries, so every 8-bit pixel value has a slot.
    if (!table.empty()) table.resize(256, 0);
    // The area holds "Page" and the plot asks for "PAGE", so this lookup has to ignore case. The y
    // of -20 counts upwards and puts the bottom row at 19.
    EXPECT_EQ(0, Sprite_PlotScaled(reinterpret_cast<sprite_areainfo*>(area.data()), "PAGE", GFX_Point{5, -20},
                                   &c.scale, table.empty() ? nullptr : table.data()));
    // The doubled case gives 1 * 2 / 1 = 2 rows, so its top row is at 18 and its bottom row at 19.
    int rowsHigh = int(c.rows.size()) * c.scale.ymag / c.scale.ydiv;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(Buff(c.expected[i]), At(5 + int(i), 20 - rowsHigh)) << i;
      EXPECT_EQ(Buff(c.expected[i]), At(5 + int(i), 19)) << i;  // the bottom row sits on y
    }
    // The neighbours to the left, to the right and below must stay blue, which catches a plot that
    // is one pixel too large or misplaced.
    EXPECT_EQ(0x0000FFu, At(4, 19));
    EXPECT_EQ(0x0000FFu, At(5 + int(c.expected.size()), 19));
    EXPECT_EQ(0x0000FFu, At(5, 20));
  }
}

TEST_F(SpritePlotTest, OnlyThePartInsideThePaintRectangleIsDrawn) {
  std::vector<int32_t> area = MakeArea("page", 21, 8, {{1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2}});
  // The sprite would cover columns 10 to 17 of rows 8 and 9. A right edge of 13 leaves columns 10
  // to 12.
  paint_rect = MakeRect(0, 0, 13, 40);
  Sprite_PlotScaled(reinterpret_cast<sprite_areainfo*>(area.data()), "page", GFX_Point{10, -10}, nullptr, nullptr);
  EXPECT_EQ(Buff(1), At(10, 8));
  EXPECT_EQ(Buff(2), At(12, 9));
  EXPECT_EQ(0x0000FFu, At(13, 8));
  EXPECT_EQ(0x0000FFu, At(17, 9));
}

TEST_F(SpritePlotTest, PreviewModeMarksWhatLiesOutsideThePreview) {
  // Static, because the hook's lambda can then read it without a capture and still convert to a
  // plain function pointer.
  static bool inPreview = true;
  Sprite_SetPreviewHook({[] { return inPreview; }, [](Rect* r) { *r = MakeRect(0, 0, 2, 1); }});
  // Ink, paper, ink, paper; the preview covers the first two pixels.
  std::vector<int32_t> area = MakeArea("page", 21, 4, {{5, 0, 5, 0}});
  Sprite_PlotScaled(reinterpret_cast<sprite_areainfo*>(area.data()), "page", GFX_Point{0, -10}, nullptr, nullptr);
  // Inside the preview ink keeps its index 5 and paper becomes 32. Outside it the same two values
  // become 160 and 92.
  EXPECT_EQ(Buff(5), At(0, 9));
  EXPECT_EQ(Buff(32), At(1, 9));
  EXPECT_EQ(Buff(160), At(2, 9));
  EXPECT_EQ(Buff(92), At(3, 9));
}

TEST_F(SpritePlotTest, NamesModesAndBrokenAreas) {
  testenv::AlertRecorder alerts;
  struct Case {
    const char* name;
    std::vector<int32_t> area;
    const char* wanted;
    bool alert;
  };
  // The last two cases do contain "page", but the broken offset in the first sprite keeps the walk
  // from reaching it.
  const Case cases[] = {
      {"no such name", MakeArea("page", 21, 2, {{1, 1}}), "pages", false},
      {"bad mode", MakeArea("page", 22, 2, {{1, 1}}), "page", true},
      {"next offset 0 stops the walk", MakeArea("page", 21, 2, {{1, 1}}, 0), "page", false},
      {"next offset beyond the area", MakeArea("page", 21, 2, {{1, 1}}, 100000), "page", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    alerts.Clear();
    std::vector<int32_t> area = c.area;
    // The plot returns 0 even when nothing is drawn, so the untouched pixel and the alert count
    // tell the outcomes apart.
    EXPECT_EQ(0, Sprite_PlotScaled(reinterpret_cast<sprite_areainfo*>(area.data()), c.wanted, GFX_Point{0, -10},
                                   nullptr, nullptr));
    EXPECT_EQ(0x0000FFu, At(0, 9));
    EXPECT_EQ(c.alert ? 1u : 0u, alerts.Shown().size());
    if (c.alert && !alerts.Shown().empty()) {
      EXPECT_NE(std::u16string::npos, alerts.Shown()[0].text.find(u"colour depth"));
    }
  }
}

}  // namespace
