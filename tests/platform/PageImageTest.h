// Shared pieces of the sprite and page-image suites: sprite areas in test memory, expected
// message texts, hand-made image files, running ImageMagick, the checks of a loaded or converted
// image and the fixture of the image file suites.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/resources/HostResources.h"
#include "platform/Msgs.h"
#include "platform/PageImage.h"
#include "platform/Paths.h"
#include "platform/PlatformTestSupport.h"
#include "platform/Sprite.h"
#include "support/TestEnv.h"

extern char** environ;

namespace pageimagetest {

using platformtest::ProgramPath;
using platformtest::ReadFileBytes;
using platformtest::WriteFileBytes;

// A sprite area block in test memory; its size field holds the capacity.
class Area {
 public:
  explicit Area(int64_t capacity) : m_words(size_t((capacity + 3) / 4), 0) { get()->size = int32_t(capacity); }
  sprite_areainfo* get() { return reinterpret_cast<sprite_areainfo*>(m_words.data()); }
  unsigned char* bytes() { return reinterpret_cast<unsigned char*>(m_words.data()); }
  sprite_header* header() { return Sprite_Header(get()); }
  unsigned char* pixels() { return Sprite_Pixels(get()); }
  int64_t rowBytes() { return int64_t(header()->width + 1) * 4; }
  unsigned char* row(int r) { return pixels() + r * rowBytes(); }

 private:
  std::vector<int32_t> m_words;
};

// A sprite of the given depth and size, named "page", in an area with room to spare.
inline Area MakeSprite(int bits, int width, int height) {
  int mode = bits == 1 ? 18 : bits == 4 ? 20 : 21;
  Area area(Sprite_RowBytes(width, bits) * height + 1032);
  EXPECT_EQ(Sprite_Create(area.get(), "page", width, height, mode), nullptr);
  return area;
}

// Pixel access in the sprite's conventions: 1 bit, leftmost in bit 0; 4 bits, leftmost in the
// high nibble; 8 bits, one byte.
inline int GetPixel(Area& area, int bits, int x, int y) {
  unsigned char* row = area.row(y);
  if (bits == 1) return (row[x / 8] >> (x % 8)) & 1;
  if (bits == 4) return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15;
  return row[x];
}
inline void SetPixel(Area& area, int bits, int x, int y, int value) {
  unsigned char* row = area.row(y);
  if (bits == 1) {
    row[x / 8] = static_cast<unsigned char>((row[x / 8] & ~(1 << (x % 8))) | ((value & 1) << (x % 8)));
  } else if (bits == 4) {
    if (x % 2 == 0) row[x / 2] = static_cast<unsigned char>((row[x / 2] & 0x0F) | ((value & 15) << 4));
    else row[x / 2] = static_cast<unsigned char>((row[x / 2] & 0xF0) | (value & 15));
  } else {
    row[x] = static_cast<unsigned char>(value);
  }
}

// A pattern that differs from row to row and column to column and uses every level.
inline int PatternValue(int bits, int x, int y) {
  int levels = 1 << bits;
  return (x * 7 + y * 13 + (x * y) % 5) % levels;
}
inline Area MakePatternSprite(int bits, int width, int height) {
  Area area = MakeSprite(bits, width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel(area, bits, x, y, PatternValue(bits, x, y));
  return area;
}

// The text of message `number`.
inline std::u16string MessageText(int number) {
  char16_t text[kSpriteErrorTextUnits];
  Msgs_Lookup(number, text, kSpriteErrorTextUnits);
  return text;
}

// Checks that a Sprite_ call failed with message `number`.
inline ::testing::AssertionResult FailsWith(const sp_error* error, int number) {
  if (!error) return ::testing::AssertionFailure() << "succeeded, expected message " << number;
  if (error->errnum != 0) return ::testing::AssertionFailure() << "error number " << error->errnum;
  if (std::u16string(error->errmess) != MessageText(number))
    return ::testing::AssertionFailure() << "not the text of message " << number;
  return ::testing::AssertionSuccess();
}

// Little-endian pieces of hand-made files.
inline void Put16(std::vector<unsigned char>& out, int value) {
  out.push_back(static_cast<unsigned char>(value));
  out.push_back(static_cast<unsigned char>(value >> 8));
}
inline void Put32(std::vector<unsigned char>& out, int64_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(uint64_t(value) >> (8 * i)));
}
inline int Get16(const std::vector<unsigned char>& in, size_t at) { return in[at] | (in[at + 1] << 8); }
inline int32_t Get32(const std::vector<unsigned char>& in, size_t at) {
  return int32_t(uint32_t(in[at]) | (uint32_t(in[at + 1]) << 8) | (uint32_t(in[at + 2]) << 16) |
                 (uint32_t(in[at + 3]) << 24));
}

// The full path of a program on PATH, or empty.
inline std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::string folders = path;
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
    if (!candidate.parent_path().empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

using testenv::RunProgram;

// A binary PGM ("P5", 8 bits) read back into its grey values, row by row.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> grey;
  int at(int x, int y) const { return grey[size_t(y) * size_t(width) + size_t(x)]; }
};
inline bool ReadPgm(const std::filesystem::path& path, GreyImage& image) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> image.width >> image.height >> maxValue;
  if (!in || magic != "P5" || maxValue != 255) return false;
  in.get();
  image.grey.resize(size_t(image.width) * size_t(image.height));
  in.read(reinterpret_cast<char*>(image.grey.data()), std::streamsize(image.grey.size()));
  return bool(in);
}

// Points the message catalogue at the program's own, whatever an earlier test in the same
// process did.
inline void UseProgramMessages() {
  host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
}

// Measures a file for a sprite area, keeping none of the results.
inline sp_error* Measure(const std::u16string& path) {
  return Sprite_PreLoad(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, false);
}

// Checks that loading `path` into `area` fails with message `number` and leaves the area's
// headers as they were.
inline ::testing::AssertionResult LoadFailsLeavingTheArea(Area& area, const std::u16string& path, int number) {
  std::vector<unsigned char> before(area.bytes(), area.bytes() + kSpritePixelsOffset);
  ::testing::AssertionResult failed = FailsWith(Sprite_Load(area.get(), path.c_str()), number);
  if (!failed) return failed;
  if (std::memcmp(area.bytes(), before.data(), before.size()) != 0)
    return ::testing::AssertionFailure() << "the area's headers changed";
  return ::testing::AssertionSuccess();
}

// Measures and loads a file written from `source` (a sprite of `bits` per pixel, `width` x
// `height`) and checks the measurements both ways, the loaded area's headers and every byte of
// its rows, padding included.
inline void ExpectLoadsAsSource(Area& source, int bits, int width, int height, const std::u16string& path, int dpi) {
  int64_t rowBytes = Sprite_RowBytes(width, bits);
  int size = 0, words = 0, rows = 0, mode = 0, measuredDpi = -1;
  ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &words, &rows, &mode, &measuredDpi, false), nullptr);
  EXPECT_EQ(size, rowBytes * height + 1024);
  EXPECT_EQ(words, rowBytes / 4 - 1);
  EXPECT_EQ(rows, height - 1);
  EXPECT_EQ(mode, Sprite_ModeForBits(bits));
  EXPECT_EQ(measuredDpi, dpi);
  ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &words, &rows, &mode, &measuredDpi, true), nullptr);
  EXPECT_EQ(size, rowBytes * height);
  EXPECT_EQ(words, width);
  EXPECT_EQ(rows, height);
  EXPECT_EQ(mode, bits);

  Area loaded(rowBytes * height + 1032);
  ASSERT_EQ(Sprite_Load(loaded.get(), path.c_str()), nullptr);
  EXPECT_EQ(loaded.get()->size, rowBytes * height + kSpritePixelsOffset);
  EXPECT_EQ(loaded.get()->number, 1);
  EXPECT_EQ(loaded.get()->sproff, 16);
  EXPECT_EQ(loaded.get()->freeoff, rowBytes * height + 16);
  EXPECT_EQ(loaded.header()->next, rowBytes * height);
  EXPECT_STREQ(loaded.header()->name, "scanned");
  EXPECT_EQ(loaded.header()->width, source.header()->width);
  EXPECT_EQ(loaded.header()->height, height - 1);
  EXPECT_EQ(loaded.header()->lbit, 0);
  EXPECT_EQ(loaded.header()->rbit, source.header()->rbit);
  EXPECT_EQ(loaded.header()->image, 44);
  EXPECT_EQ(loaded.header()->mask, 44);
  EXPECT_EQ(loaded.header()->mode, Sprite_ModeForBits(bits));
  EXPECT_EQ(std::memcmp(loaded.pixels(), source.pixels(), size_t(rowBytes * height)), 0);
}

// The grey an independent reader should see for a sprite value. Levels in ascending order (the
// BMP writer's grey palettes): 0 is black. Levels in the min-is-white sense (the TIFF writer and
// the standard grey tables of the PICT writer): 0 is white. Either way a set 1-bit pixel is ink.
inline int GreyOfAscendingLevel(int bits, int value) {
  if (bits == 1) return value ? 0 : 255;
  return bits == 4 ? value * 17 : value;
}
inline int GreyOfMinIsWhiteLevel(int bits, int value) {
  if (bits == 1) return value ? 0 : 255;
  return 255 - (bits == 4 ? value * 17 : value);
}

// Checks the grey map `pgm` (written by ImageMagick from a saved sprite) against the sprite:
// the same size, and every pixel the grey that `greyOf` gives for the sprite's value.
inline ::testing::AssertionResult PgmShowsTheSprite(const std::filesystem::path& pgm, Area& area, int bits, int width,
                                                    int height, int (*greyOf)(int bits, int value)) {
  GreyImage image;
  if (!ReadPgm(pgm, image)) return ::testing::AssertionFailure() << "no 8-bit grey map " << pgm;
  if (image.width != width || image.height != height)
    return ::testing::AssertionFailure() << "size " << image.width << " x " << image.height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (image.at(x, y) != greyOf(bits, GetPixel(area, bits, x, y)))
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << image.at(x, y);
  return ::testing::AssertionSuccess();
}

// The page shown, as the image files see it: the fixtures bind it to these two values.
inline sprite_areainfo* shownArea = nullptr;
inline int32_t shownDpi = 0;
inline void BindShownPage(int32_t dpi) {
  shownArea = nullptr;
  shownDpi = dpi;
  g_ShownPageImage = ShownPageImage{&shownArea, &shownDpi};
}

// The fixture of the image file suites: a temporary folder, the program's messages, no page
// shown (resolution 0) and page 0 of multi-page files.
class ImageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseProgramMessages();
    folder_ = testenv::MakeTempFolder("images");
    BindShownPage(0);
    g_ImageNumberInFile = 0;
  }
  void TearDown() override { g_ShownPageImage = ShownPageImage{}; }

  std::filesystem::path Posix(const std::string& leaf) const { return folder_ / leaf; }
  std::u16string PathOf(const std::string& leaf) const { return ProgramPath(folder_ / leaf); }

  std::filesystem::path folder_;
};

}  // namespace pageimagetest
