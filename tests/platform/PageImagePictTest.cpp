#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "platform/PageImage.h"
#include "platform/PageImageTest.h"
#include "support/TestEnv.h"

using namespace pageimagetest;
namespace fs = std::filesystem;

namespace {

int GetBig16(const std::vector<unsigned char>& bytes, size_t at) { return (bytes[at] << 8) | bytes[at + 1]; }
uint32_t GetBig32(const std::vector<unsigned char>& bytes, size_t at) {
  return (uint32_t(GetBig16(bytes, at)) << 16) | uint32_t(GetBig16(bytes, at + 2));
}

class PageImagePictTest : public ImageFileTest {
 protected:
  void SetUp() override {
    ImageFileTest::SetUp();
    shownDpi = 300;
  }
};

TEST_F(PageImagePictTest, FileHeaderAndPictureHeader) {
  const int width = 50, height = 3;
  Area area = MakePatternSprite(8, width, height);
  ASSERT_EQ(Sprite_SavePict(area.get(), PathOf("page.pict").c_str()), nullptr);
  std::vector<unsigned char> file = ReadFileBytes(Posix("page.pict"));
  ASSERT_GT(file.size(), 512u + 40u);

  // 512 bytes: the header text, then zeros.
  std::string text = UnicodeToAnsi(MessageText(703).c_str());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(std::string(file.begin(), file.begin() + long(text.size())), text);
  for (size_t i = text.size(); i < 512; ++i) ASSERT_EQ(file[i], 0) << "byte " << i;

  const size_t p = 512;
  EXPECT_EQ(size_t(GetBig16(file, p)), (file.size() - 512) & 0xFFFF);  // picture size
  EXPECT_EQ(GetBig16(file, p + 2), 0);                                // frame top, left, bottom, right
  EXPECT_EQ(GetBig16(file, p + 4), 0);
  EXPECT_EQ(GetBig16(file, p + 6), height);
  EXPECT_EQ(GetBig16(file, p + 8), width);
  EXPECT_EQ(GetBig16(file, p + 10), 0x0011);  // version 2
  EXPECT_EQ(GetBig16(file, p + 12), 0x02FF);
  EXPECT_EQ(GetBig16(file, p + 14), 0x0C00);  // extended header
  EXPECT_EQ(GetBig16(file, p + 16), 0xFFFE);
  EXPECT_EQ(GetBig32(file, p + 20), 300u << 16);  // resolution, 16.16 fixed point
  EXPECT_EQ(GetBig32(file, p + 24), 300u << 16);
  EXPECT_EQ(GetBig16(file, p + 32), height);      // source rectangle
  EXPECT_EQ(GetBig16(file, p + 34), width);
  EXPECT_EQ(GetBig16(file, file.size() - 2), 0x00FF);  // end of picture
  EXPECT_EQ(file.size() % 2, 0u);
}

TEST_F(PageImagePictTest, ImageMagickReadsThePixels) {
  std::string convert = FindOnPath("convert");
  if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  // Narrow rows are stored unpacked (under 8 bytes), wide ones with 16-bit counts (over 250).
  const struct {
    int bits;
    int width;
    int height;
  } cases[] = {{1, 20, 6}, {1, 77, 9}, {1, 2100, 3}, {4, 9, 4}, {4, 61, 5}, {4, 700, 2},
               {8, 5, 4},  {8, 33, 7}, {8, 300, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.width << " wide");
    Area area = MakePatternSprite(c.bits, c.width, c.height);
    // Long runs as well as changing pixels, so both kinds of PackBits runs are written.
    for (int x = 0; x < c.width / 2; ++x) SetPixel(area, c.bits, x, 0, (1 << c.bits) - 1);
    std::string leaf = "im" + std::to_string(c.bits) + "_" + std::to_string(c.width);
    ASSERT_EQ(Sprite_SavePict(area.get(), PathOf(leaf + ".pict").c_str()), nullptr);
    ASSERT_EQ(RunProgram({convert, Posix(leaf + ".pict").string(), Posix(leaf + ".png").string()}), 0);
    ASSERT_EQ(RunProgram({convert, Posix(leaf + ".png").string(), "-colorspace", "gray", "-depth", "8",
                          Posix(leaf + ".pgm").string()}),
              0);
    // The standard grey tables run from white at entry 0 to black at the last entry.
    EXPECT_TRUE(PgmShowsTheSprite(Posix(leaf + ".pgm"), area, c.bits, c.width, c.height, GreyOfMinIsWhiteLevel));
  }
}

TEST_F(PageImagePictTest, Refusals) {
  EXPECT_TRUE(FailsWith(Sprite_SavePict(nullptr, PathOf("none.pict").c_str()), 707));
  Area area = MakePatternSprite(8, 8, 2);
  EXPECT_TRUE(FailsWith(Sprite_SavePict(area.get(), PathOf("missing-folder/x.pict").c_str()), 702));
  area.header()->mode = 23;
  EXPECT_TRUE(FailsWith(Sprite_SavePict(area.get(), PathOf("mode.pict").c_str()), 701));
  EXPECT_FALSE(fs::exists(Posix("mode.pict")));
  // Picture coordinates are 16-bit: a sprite 40000 rows high has no picture form.
  Area tall = MakeSprite(1, 8, 40000);
  EXPECT_TRUE(FailsWith(Sprite_SavePict(tall.get(), PathOf("tall.pict").c_str()), 696));
}

}  // namespace
