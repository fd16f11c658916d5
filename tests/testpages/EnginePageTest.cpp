// The engine's page made from a loaded image a row at a time: the same bits as reading the image
// pixel by pixel, with the two-pixel white border, for widths that do and do not fill whole
// words, 1-bit and 8-bit images, ink as it stands and exchanged with the paper.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "training/ObjectPipeline.h"

using namespace objectpipeline;

namespace {

// A loaded image of random pixels, padding bytes and bits included (a loader may leave them set).
LoadedImage RandomImage(int width, int height, int bits, unsigned seed) {
  LoadedImage image;
  image.width = width;
  image.height = height;
  image.bitsPerPixel = bits;
  image.rowBytes = Sprite_RowBytes(width, bits);
  size_t bytes = size_t(kSpritePixelsOffset) + size_t(image.rowBytes) * size_t(height);
  image.area.assign((bytes + 3) / 4, 0);
  auto* pixels = const_cast<unsigned char*>(image.Pixels());
  std::mt19937 random(seed);
  for (size_t i = 0; i < size_t(image.rowBytes) * size_t(height); ++i) pixels[i] = uint8_t(random());
  return image;
}

// The page read pixel by pixel through the image's own ink test.
EnginePage PixelByPixel(const LoadedImage& image, bool invert, int threshold) {
  EnginePage page;
  page.Reset(image.width, image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.Dark(x, y, threshold) != invert && !InBorder(x, y, image.width, image.height)) page.Set(x, y);
  return page;
}

TEST(EnginePage, RowByRowMatchesPixelByPixel) {
  struct Case {
    int width, height, bits;
  };
  const Case cases[] = {{1, 1, 1},   {2, 5, 1},   {3, 5, 1},  {4, 5, 1},   {5, 6, 1},   {8, 7, 1},
                        {31, 9, 1},  {32, 9, 1},  {33, 9, 1}, {34, 9, 1},  {63, 8, 1},  {64, 8, 1},
                        {65, 8, 1},  {100, 4, 1}, {3, 3, 8},  {5, 6, 8},   {31, 9, 8},  {33, 9, 8},
                        {64, 7, 8},  {67, 7, 8}};
  unsigned seed = 1;
  for (const Case& c : cases)
    for (bool invert : {false, true})
      for (int threshold : {1, 128, 200}) {
        if (c.bits == 1 && threshold != 128) continue;
        LoadedImage image = RandomImage(c.width, c.height, c.bits, seed++);
        EnginePage page;
        page.bits.assign(3, 0xFF);  // whatever the page held before
        MakeEnginePage(image, invert, threshold, page);
        EnginePage expected = PixelByPixel(image, invert, threshold);
        EXPECT_EQ(page.width, c.width);
        EXPECT_EQ(page.height, c.height);
        EXPECT_EQ(page.bits, expected.bits) << c.width << " x " << c.height << ", " << c.bits << "-bit, invert "
                                            << invert << ", threshold " << threshold;
      }
}

}  // namespace
