// Page images written by other programs (ImageMagick and libtiff's tiffcp), read with the
// program's loaders and compared with the grey maps they were made from.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "platform/PageImage.h"
#include "platform/PageImageTest.h"
#include "support/TestEnv.h"

using namespace pageimagetest;
namespace fs = std::filesystem;

namespace {

const fs::path kImages = fs::path(KANTELO_TEST_DATA_DIR) / "platform" / "images";

// How a file's pixels relate to its source grey map.
enum class Expect { Grey8, Grey4, Ink };

// `bits` selects the expected mode and how GetPixel unpacks a row, while `expect` selects only the
// formula for the expected value, so the two must agree: Ink with 1, Grey4 with 4, Grey8 with 8.
struct FixtureCase {
  const char* file;
  uint16_t page;
  const char* source;
  int bits;
  int dpi;
  Expect expect;
};

class PageImageFixturesTest : public testing::TestWithParam<FixtureCase> {
 protected:
  // The shown page and the page number are globals that outlive a test, so each case starts by
  // resetting them.
  void SetUp() override {
    UseProgramMessages();
    BindShownPage(0);
    g_ImageNumberInFile = 0;
  }
};

TEST_P(PageImageFixturesTest, LoadsAsTheSourceGreyMap) {
  const FixtureCase& c = GetParam();
  GreyImage source;
  ASSERT_TRUE(ReadPgm(kImages / c.source, source));
  std::u16string path = ProgramPath(kImages / c.file);
  // The loaders take no page argument; this global must be set before both the measuring and the
  // loading call.
  g_ImageNumberInFile = c.page;

  // Starting `dpi` at -1 lets an expected 0 prove that the call stored a value.
  int size = 0, words = 0, rows = 0, mode = 0, dpi = -1;
  ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &words, &rows, &mode, &dpi, false), nullptr);
  EXPECT_EQ(mode, Sprite_ModeForBits(c.bits));
  // With the last argument false, the measurement gives the row count less one.
  EXPECT_EQ(rows, source.height - 1);
  EXPECT_EQ(dpi, c.dpi);
  Area area(size + 8);
  ASSERT_EQ(Sprite_Load(area.get(), path.c_str()), nullptr);
  sprite_info info{};
  ASSERT_EQ(Sprite_ReadInfo(area.get(), "scanned", &info), nullptr);
  // These must stop the test, because the loops below index both images by the source's size.
  ASSERT_EQ(info.width, source.width);
  ASSERT_EQ(info.height, source.height);
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      int grey = source.at(x, y);
      // Sixteen levels spread over 0 to 255 lie 17 apart, so grey 136 is level 8 and 255 is level
      // 15. For ink, grey 127 gives 1 and 128 gives 0.
      int expected = c.expect == Expect::Grey8 ? grey : c.expect == Expect::Grey4 ? grey / 17 : int(grey < 128);
      ASSERT_EQ(GetPixel(area, c.bits, x, y), expected) << "pixel " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    OtherWriters, PageImageFixturesTest,
    testing::Values(FixtureCase{"grey8.bmp", 0, "grey8-bmp.pgm", 8, 0, Expect::Grey8},
                    FixtureCase{"grey8-v5.bmp", 0, "grey8-bmp.pgm", 8, 0, Expect::Grey8},
                    FixtureCase{"grey4.bmp", 0, "grey4.pgm", 4, 0, Expect::Grey4},
                    FixtureCase{"bilevel300.bmp", 0, "bilevel.pgm", 1, 300, Expect::Ink},
                    FixtureCase{"bilevel-g4.tif", 0, "bilevel.pgm", 1, 0, Expect::Ink},
                    FixtureCase{"grey8-cm.tif", 0, "grey8.pgm", 8, 299, Expect::Grey8},
                    FixtureCase{"pages.tif", 0, "bilevel.pgm", 1, 0, Expect::Ink},
                    FixtureCase{"pages.tif", 1, "grey8.pgm", 8, 0, Expect::Grey8},
                    FixtureCase{"pages.tif", 2, "grey4.pgm", 4, 0, Expect::Grey4}),
    [](const testing::TestParamInfo<FixtureCase>& info) {
      // The page number keeps the three pages.tif cases apart, since GoogleTest needs unique
      // names.
      return testenv::ParamName(std::string(info.param.file) + "_" + std::to_string(info.param.page));
    });

TEST(PageImageFixtures, PageAfterTheLastOfAThreePageFileFails) {
  UseProgramMessages();
  // Pages count from 0, so 2 is the last and 3 is one past it.
  g_ImageNumberInFile = 3;
  std::u16string path = ProgramPath(kImages / "pages.tif");
  EXPECT_TRUE(FailsWith(Sprite_PreLoad(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, false), 725));
  Area area(4096);
  EXPECT_TRUE(FailsWith(Sprite_Load(area.get(), path.c_str()), 725));
  // The next test has no fixture and does not set the page itself.
  g_ImageNumberInFile = 0;
}

TEST(PageImageFixtures, RunLengthEncodedBmpIsRefused) {
  UseProgramMessages();
  std::u16string path = ProgramPath(kImages / "grey8-rle.bmp");
  EXPECT_TRUE(FailsWith(Sprite_PreLoad(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, false), 764));
  Area area(4096);
  EXPECT_TRUE(FailsWith(Sprite_Load(area.get(), path.c_str()), 764));
}

}  // namespace
