// Shared pieces of the page-intake tests: small synthetic page images as sources of the
// preparation, and reading the prepared page back.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "document/OpenFiles.h"
#include "pages/PageFolders.h"
#include "reading/PageBitmap.h"
#include "reading/PageIntake.h"
#include "records/PageRecord.h"
#include "support/AlertRecorder.h"

namespace intaketest {

// A plain image: 1 bit (1 = ink) or 8 bits (grey value, 0 black).
struct Image {
  int width = 0, height = 0, bits = 1;
  // One byte per pixel at every depth, row after row; packing happens only in AreaOf.
  std::vector<uint8_t> v;
  Image() = default;
  Image(int w, int h, int b, uint8_t fill) : width(w), height(h), bits(b), v(size_t(w) * h, fill) {}
  uint8_t& at(int x, int y) { return v[size_t(y) * width + x]; }
  uint8_t at(int x, int y) const { return v[size_t(y) * width + x]; }
  // The right and bottom edges are left out, so box(2, 0, 5, 1, v) sets the three pixels 2, 3 and
  // 4 of row 0.
  void box(int x0, int y0, int x1, int y1, uint8_t value) {
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) at(x, y) = value;
  }
  int64_t inkCount() const {
    int64_t n = 0;
    // A 1-bit image adds its pixel values directly, so they must be 0 or 1. In an 8-bit image 127
    // counts as ink and 128 does not.
    for (uint8_t p : v) n += bits == 1 ? p : p < 128;
    return n;
  }
  bool operator==(const Image&) const = default;
};

// Packs the image into a newly made area that the caller then owns; Source and Page hand it to
// globals that FreePageArea releases.
inline sprite_areainfo* AreaOf(const Image& image) {
  int mode = image.bits == 1 ? kSpriteMode1 : image.bits == 4 ? kSpriteMode4 : kSpriteMode8;
  sprite_areainfo* area = NewPageArea("scanned", image.width, image.height, mode);
  PageBitmap b = BitmapOf(area);
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      uint8_t value = image.at(x, y);
      if (image.bits == 1) {
        if (value) b.setInk(x, y);
      } else if (image.bits == 4) {
        // Two pixels share a byte, the even x in the high half: values 3 and 10 give 0x3A. Values
        // must stay below 16, or an odd pixel would spill into its neighbour.
        b.row(y)[x >> 1] |= uint8_t((x & 1) ? value : value << 4);
      } else {
        b.row(y)[x] = value;
      }
    }
  return area;
}

inline Image ImageOf(sprite_areainfo* area) {
  PageBitmap b = BitmapOf(area);
  Image image(b.width, b.height, b.bits, 0);
  for (int y = 0; y < b.height; y++)
    for (int x = 0; x < b.width; x++) image.at(x, y) = uint8_t(b.value(x, y));
  return image;
}

// The page shown and the preparation's switches, reset around every test.
class IntakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    alerts_ = std::make_unique<testenv::AlertRecorder>();
  }
  void TearDown() override {
    alerts_.reset();
    Reset();
  }
  // Runs before and after a test, so neither what another suite left behind nor what this one made
  // carries over.
  static void Reset() {
    FreePageArea(&openScan.imageArea);
    FreePageArea(&openScan.greyArea);
    FreePageArea(&scannedgreyArea);
    // The whole field is cleared first, so no bytes of a longer name remain behind the new one.
    std::memset(openScan.spriteName, 0, sizeof openScan.spriteName);
    std::strcpy(openScan.spriteName, "scanned");
    openScan.scannedDpi = 300;
    openScan.imageInfo = {};
    PreviewMode = false;
    AutoRotate = false;
    ShowBWWarning = false;
    g_ReadUsingHNP = false;
    scannedFile[0] = 0;
  }
  // Makes `image` the source of the preparation.
  static void Source(const Image& image, int dpi = 300) {
    // The global is released before it is overwritten, as it would otherwise lose the old area.
    // The pixels are copied, so `image` need not outlive the call.
    FreePageArea(&scannedgreyArea);
    scannedgreyArea = AreaOf(image);
    openScan.scannedDpi = dpi;
  }

 public:
  // Makes `image` the page shown's 1-bit image.
  static void Page(const Image& image, int dpi = 300) {
    FreePageArea(&openScan.imageArea);
    openScan.imageArea = AreaOf(image);
    openScan.scannedDpi = dpi;
    // The mode is fixed at 1 bit while AreaOf follows image.bits, so only 1-bit images belong
    // here.
    openScan.imageInfo = {image.width, image.height, 0, kSpriteMode1};
  }

 protected:
  // Reset leaves no page image, so Page or the preparation must have set one before this is
  // called.
  static Image Shown() { return ImageOf(openScan.imageArea); }
  const std::vector<testenv::RecordedAlert>& Alerts() const { return alerts_->Shown(); }
  bool AlertMentions(const char16_t* words) const {
    for (const auto& a : alerts_->Shown())
      if (a.text.find(words) != std::u16string::npos) return true;
    return false;
  }

 private:
  std::unique_ptr<testenv::AlertRecorder> alerts_;
};

// A page of `staves` five-line staves across it, lines 2 pixels thick and 12 apart, tilted by
// `degrees` (positive: the right-hand end higher) about the page centre.
inline Image StavePage(int width, int height, double degrees, int staves = 4) {
  Image image(width, height, 1, 0);
  // Rows count downwards, hence the minus sign. At 1 degree and width 1000 the slope is about
  // -0.0175, so a line ends about 7 rows higher at x = 899 than at the centre.
  double slope = -std::tan(degrees * 3.14159265358979 / 180);
  for (int s = 0; s < staves; s++)
    for (int l = 0; l < 5; l++) {
      int y0 = height / 6 + s * (height * 2 / 3) / staves + l * 12;
      for (int x = width / 10; x < width * 9 / 10; x++) {
        int y = int(std::lround(y0 + slope * (x - width / 2)));
        for (int t = 0; t < 2; t++)
          if (y + t >= 0 && y + t < height) image.at(x, y + t) = 1;
      }
    }
  return image;
}

// Mirrors about the main diagonal, which is not a rotation: pixel (3, 0) moves to (0, 3), and a
// second call restores the image.
inline Image Transposed(const Image& image) {
  Image out(image.height, image.width, image.bits, 0);
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) out.at(y, x) = image.at(x, y);
  return out;
}

}  // namespace intaketest
