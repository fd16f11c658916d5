#include <gtest/gtest.h>
#include <tiffio.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <sys/wait.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/PageImage.h"
#include "platform/PageImageTest.h"
#include "support/TestEnv.h"

using namespace pageimagetest;
namespace fs = std::filesystem;

namespace {

// One page of a hand-made TIFF file, written with libtiff.
struct TiffPageSpec {
  uint32_t width = 8;
  uint32_t height = 2;
  uint16_t bits = 8;
  uint16_t samples = 1;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t compression = COMPRESSION_NONE;
  bool setResolution = true;
  float xResolution = 300;
  int resolutionUnit = -1;  // -1: no ResolutionUnit tag
  uint32_t rowsPerStrip = 0;  // 0: the whole page in one strip
  uint16_t orientation = 0;   // 0: no Orientation tag
  uint16_t fillOrder = 0;     // 0: no FillOrder tag
  // Sample value of pixel (x, y) (each sample of an RGB pixel the same unless `rgb` is given).
  std::function<int(uint32_t, uint32_t)> value = [](uint32_t x, uint32_t y) { return int((x + y) % 2 ? 255 : 0); };
  std::function<void(uint32_t, uint32_t, unsigned char*)> rgb;
};

bool WriteTiff(const fs::path& path, const std::vector<TiffPageSpec>& pages) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return false;
  bool ok = true;
  for (const TiffPageSpec& page : pages) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.rowsPerStrip ? page.rowsPerStrip : page.height);
    if (page.setResolution) {
      TIFFSetField(tiff, TIFFTAG_XRESOLUTION, double(page.xResolution));
      TIFFSetField(tiff, TIFFTAG_YRESOLUTION, double(page.xResolution));
    }
    if (page.resolutionUnit >= 0) TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(page.resolutionUnit));
    if (page.orientation != 0) TIFFSetField(tiff, TIFFTAG_ORIENTATION, page.orientation);
    if (page.fillOrder != 0) TIFFSetField(tiff, TIFFTAG_FILLORDER, page.fillOrder);
    if (pages.size() > 1) {
      TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    }
    size_t lineBytes = size_t(TIFFScanlineSize(tiff));
    std::vector<unsigned char> line(lineBytes);
    for (uint32_t y = 0; y < page.height && ok; ++y) {
      std::fill(line.begin(), line.end(), 0);
      for (uint32_t x = 0; x < page.width; ++x) {
        if (page.samples == 3) {
          if (page.rgb) page.rgb(x, y, &line[x * 3]);
          else line[x * 3] = line[x * 3 + 1] = line[x * 3 + 2] = static_cast<unsigned char>(page.value(x, y));
          continue;
        }
        int v = page.value(x, y);
        if (page.bits == 8) line[x] = static_cast<unsigned char>(v);
        else if (page.bits == 16) line[x * 2] = line[x * 2 + 1] = static_cast<unsigned char>(v);
        else if (page.bits == 4) line[x / 2] = static_cast<unsigned char>(line[x / 2] | ((v & 15) << (x % 2 ? 0 : 4)));
        else if (v) line[x / 8] = static_cast<unsigned char>(line[x / 8] | (0x80 >> (x % 8)));
      }
      ok = TIFFWriteScanline(tiff, line.data(), y, 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tiff) == 1;
  }
  TIFFClose(tiff);
  return ok;
}

class PageImageTiffTest : public ImageFileTest {
 protected:
  std::u16string Write(const std::string& leaf, const std::vector<TiffPageSpec>& pages) const {
    EXPECT_TRUE(WriteTiff(folder_ / leaf, pages));
    return PathOf(leaf);
  }

  // Measures and loads a file into a fresh area sized as the callers size it.
  Area Load(const std::u16string& path) {
    int size = 0, words = 0, rows = 0, mode = 0, dpi = 0;
    EXPECT_EQ(Sprite_PreLoad(path.c_str(), &size, &words, &rows, &mode, &dpi, false), nullptr);
    Area area(size + 8);
    EXPECT_EQ(Sprite_Load(area.get(), path.c_str()), nullptr);
    return area;
  }

  int Dpi(const std::u16string& path) {
    int dpi = -1;
    EXPECT_EQ(Sprite_PreLoad(path.c_str(), nullptr, nullptr, nullptr, nullptr, &dpi, false), nullptr);
    return dpi;
  }
};

TEST_F(PageImageTiffTest, RoundTripsAtEveryDepth) {
  shownDpi = 400;
  for (int bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    const int width = 45, height = 7;
    Area source = MakePatternSprite(bits, width, height);
    std::u16string path = PathOf("round" + std::to_string(bits) + ".tif");
    ASSERT_EQ(Sprite_SaveTIFF(source.get(), path.c_str()), nullptr);

    ExpectLoadsAsSource(source, bits, width, height, path, 400);
  }
}

TEST_F(PageImageTiffTest, WriterSetsTheTags) {
  shownDpi = 300;
  const struct {
    int bits;
    uint16_t compression;
  } cases[] = {{1, COMPRESSION_CCITTRLE}, {4, COMPRESSION_PACKBITS}, {8, COMPRESSION_PACKBITS}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    Area area = MakePatternSprite(c.bits, 30, 4);
    std::string leaf = "tags" + std::to_string(c.bits) + ".tif";
    ASSERT_EQ(Sprite_SaveTIFF(area.get(), PathOf(leaf).c_str()), nullptr);
    TIFF* tiff = TIFFOpen(Posix(leaf).c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, compression = 0, photometric = 9, unit = 0, planar = 0, orientation = 0;
    float x = 0, y = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetField(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y);
    EXPECT_EQ(TIFFNumberOfDirectories(tiff), 1u);
    // The pixels as any reader sees them: a set bit or a high level is dark.
    std::vector<uint32_t> raster(30 * 4);
    ASSERT_EQ(TIFFReadRGBAImageOriented(tiff, 30, 4, raster.data(), ORIENTATION_TOPLEFT, 1), 1);
    TIFFClose(tiff);
    for (int py = 0; py < 4; ++py) {
      for (int px = 0; px < 30; ++px) {
        int v = GetPixel(area, c.bits, px, py);
        int expected = c.bits == 1 ? (v ? 0 : 255) : c.bits == 4 ? 255 - v * 17 : 255 - v;
        ASSERT_EQ(int(TIFFGetR(raster[size_t(py * 30 + px)])), expected) << "pixel " << px << "," << py;
      }
    }
    EXPECT_EQ(width, 30u);
    EXPECT_EQ(height, 4u);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(samples, 1);
    EXPECT_EQ(compression, c.compression);
    EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
    EXPECT_EQ(unit, RESUNIT_INCH);
    EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(orientation, ORIENTATION_TOPLEFT);
    EXPECT_FLOAT_EQ(x, 300);
    EXPECT_FLOAT_EQ(y, 300);
  }
}

TEST_F(PageImageTiffTest, ResolutionRules) {
  TiffPageSpec page;
  page.xResolution = 300;
  EXPECT_EQ(Dpi(Write("nounit.tif", {page})), 300);
  page.resolutionUnit = RESUNIT_NONE;
  EXPECT_EQ(Dpi(Write("unit1.tif", {page})), 200);
  page.resolutionUnit = RESUNIT_INCH;
  page.xResolution = 299.9f;
  EXPECT_EQ(Dpi(Write("inch.tif", {page})), 299);
  page.resolutionUnit = RESUNIT_CENTIMETER;
  page.xResolution = 118.11f;
  EXPECT_EQ(Dpi(Write("cm.tif", {page})), 299);
  page.resolutionUnit = 7;  // unknown units count as inches
  page.xResolution = 150;
  EXPECT_EQ(Dpi(Write("odd.tif", {page})), 150);
  page.resolutionUnit = -1;
  page.setResolution = false;
  EXPECT_EQ(Dpi(Write("nores.tif", {page})), 0);

  // Only pages the PDF import rendered into the music-pages "PDF" folder take the page record's
  // resolution (tests/pages/IntakeRoadTest.cpp); a file of the same name elsewhere keeps its own.
  shownDpi = 450;
  page.setResolution = true;
  page.xResolution = 72;
  EXPECT_EQ(Dpi(Write("score.pdf.tif", {page})), 72);
  EXPECT_EQ(Dpi(Write("score.PDF.tif", {page})), 72);  // the rule takes the exact case
  EXPECT_EQ(Dpi(Write("score.pdf.tiff", {page})), 72);
}

TEST_F(PageImageTiffTest, EightBitGreyFollowsThePhotometricInterpretation) {
  // Column 0 black, column 1 white, column 2 mid-grey (as seen).
  for (uint16_t photometric : {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_MINISWHITE}) {
    SCOPED_TRACE(photometric);
    TiffPageSpec page;
    page.width = 3;
    page.height = 1;
    page.photometric = photometric;
    bool minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    page.value = [minIsWhite](uint32_t x, uint32_t) {
      int seen = x == 0 ? 0 : x == 1 ? 255 : 100;
      return minIsWhite ? 255 - seen : seen;
    };
    Area area = Load(Write("grey.tif", {page}));
    EXPECT_EQ(area.header()->mode, 21);
    EXPECT_EQ(GetPixel(area, 8, 0, 0), minIsWhite ? 255 : 0);
    EXPECT_EQ(GetPixel(area, 8, 1, 0), minIsWhite ? 0 : 255);
    EXPECT_EQ(GetPixel(area, 8, 2, 0), minIsWhite ? 155 : 100);
    EXPECT_EQ(area.row(0)[3], 0);  // padding cleared
  }
}

TEST_F(PageImageTiffTest, OneBitInkIsBlackWhateverThePhotometricInterpretation) {
  for (uint16_t photometric : {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_MINISWHITE}) {
    SCOPED_TRACE(photometric);
    TiffPageSpec page;
    page.bits = 1;
    page.width = 11;
    page.height = 3;
    page.photometric = photometric;
    page.compression = photometric == PHOTOMETRIC_MINISWHITE ? COMPRESSION_CCITTRLE : COMPRESSION_PACKBITS;
    auto black = [](uint32_t x, uint32_t y) { return (x * 3 + y) % 4 == 0; };
    bool minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    page.value = [=](uint32_t x, uint32_t y) { return int(black(x, y) == minIsWhite); };
    Area area = Load(Write("ink.tif", {page}));
    EXPECT_EQ(area.header()->mode, 18);
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 11; ++x) EXPECT_EQ(GetPixel(area, 1, int(x), int(y)), int(black(x, y))) << x << "," << y;
    EXPECT_EQ(area.row(0)[1] & 0xF8, 0);  // bits beyond the width stay clear
  }
}

// Black-and-white and 8-bit grey pages are read from their strips as stored; the rows must be
// those libtiff's RGBA raster gives, byte for byte (padding included), at widths that end inside
// a byte and a word, in both photometric senses, with every strip layout and compression, and
// with strips that straddle the raster's bands. Pages stored another way round go through the
// raster.
TEST_F(PageImageTiffTest, PagesReadFromTheirStripsAsThroughTheRaster) {
  const struct {
    uint16_t bits;
    uint32_t width, height;
    uint16_t photometric, compression;
    uint32_t rowsPerStrip;
    uint16_t orientation, fillOrder;
  } cases[] = {
      {1, 1, 3, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0, 0, 0},
      {1, 7, 5, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 2, 0, 0},
      {1, 9, 4, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, 1, 0, 0},
      {1, 31, 6, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS, 4, 0, 0},
      {1, 33, 9, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTRLE, 0, 0, 0},
      {1, 63, 7, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, 3, 0, FILLORDER_LSB2MSB},
      {1, 65, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4, 0, ORIENTATION_TOPLEFT, 0},
      {1, 101, 600, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4, 211, 0, 0},
      {1, 99, 531, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0, 0, 0},
      {1, 37, 5, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, 2, ORIENTATION_BOTLEFT, 0},
      {1, 37, 5, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 0, ORIENTATION_TOPRIGHT, 0},
      {8, 5, 3, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0, 0, 0},
      {8, 29, 300, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS, 26, 0, 0},
      {8, 255, 9, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, 4, 0, 0},
      {8, 255, 9, PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW, 0, 0, 0},
      {8, 6, 4, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 0, ORIENTATION_BOTRIGHT, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                 ", photometric " +
                 std::to_string(c.photometric) + ", compression " + std::to_string(c.compression) +
                 ", orientation " + std::to_string(c.orientation));
    TiffPageSpec page;
    page.bits = c.bits;
    page.width = c.width;
    page.height = c.height;
    page.photometric = c.photometric;
    page.compression = c.compression;
    page.rowsPerStrip = c.rowsPerStrip;
    page.orientation = c.orientation;
    page.fillOrder = c.fillOrder;
    // Ink in runs of different lengths on every row, some rows blank, one row all ink.
    auto black = [](uint32_t x, uint32_t y) { return y % 17 == 5 || (y % 11 != 3 && (x * x + 3 * y) % 7 < 3); };
    bool minIsWhite = c.photometric == PHOTOMETRIC_MINISWHITE;
    // Grey pages take every level, each row shifted.
    auto grey = [](uint32_t x, uint32_t y) { return int((x * 37 + y * 11) % 256); };
    if (c.bits == 1)
      page.value = [=](uint32_t x, uint32_t y) { return int(black(x, y) == minIsWhite); };
    else
      page.value = grey;
    const std::u16string path = Write("rows.tif", {page});
    g_ReadTiffRowsDirectly = false;
    Area raster = Load(path);
    g_ReadTiffRowsDirectly = true;
    Area direct = Load(path);
    ASSERT_EQ(raster.get()->size, direct.get()->size);
    EXPECT_EQ(std::memcmp(raster.bytes(), direct.bytes(), size_t(raster.get()->size)), 0);
    if (c.orientation == 0 || c.orientation == ORIENTATION_TOPLEFT) {
      for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x)
          ASSERT_EQ(GetPixel(direct, c.bits, int(x), int(y)), c.bits == 1 ? int(black(x, y)) : grey(x, y))
              << x << "," << y;
    }
  }
}

// Makes the first page's Photometric tag of a little-endian file unreadable (a count of 2, as in
// a damaged file), so that libtiff's raster takes the sense it guesses.
void SpoilPhotometricTag(const fs::path& file) {
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  unsigned char b[4];
  f.seekg(4);
  f.read(reinterpret_cast<char*>(b), 4);
  const uint32_t ifd = b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
  f.seekg(ifd);
  f.read(reinterpret_cast<char*>(b), 2);
  const int entries = b[0] | b[1] << 8;
  for (int i = 0; i < entries; ++i) {
    const std::streamoff at = std::streamoff(ifd) + 2 + 12 * i;
    f.seekg(at);
    f.read(reinterpret_cast<char*>(b), 2);
    if ((b[0] | b[1] << 8) != TIFFTAG_PHOTOMETRIC) continue;
    f.seekp(at + 4);
    const char two[4] = {2, 0, 0, 0};
    f.write(two, 4);
    return;
  }
  ADD_FAILURE() << "no Photometric tag";
}

// A black-and-white page whose Photometric tag cannot be read is read from its strips too, in
// the sense libtiff's raster takes for it, with the same rows as through the raster. (A page
// stored as one tall strip would otherwise be decoded again for every band of the raster: a
// 200-byte file claiming a 23309 x 14843 page, tests/data/fuzz/tiff_page.) An 8-bit page keeps
// its samples in the file's own sense and so still needs the tag for that road.
TEST_F(PageImageTiffTest, PagesWithoutAReadablePhotometricTagReadAsThroughTheRaster) {
  const struct {
    uint16_t bits;
    uint32_t width, height;
    uint16_t photometric, compression;
    uint32_t rowsPerStrip;
  } cases[] = {
      {1, 37, 300, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0},
      {1, 37, 300, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4, 0},
      {1, 21, 9, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 2},
      {1, 21, 9, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, 0},
      {8, 29, 300, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS, 0},
      {8, 29, 30, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, photometric " + std::to_string(c.photometric) + ", compression " +
                 std::to_string(c.compression));
    TiffPageSpec page;
    page.bits = c.bits;
    page.width = c.width;
    page.height = c.height;
    page.photometric = c.photometric;
    page.compression = c.compression;
    page.rowsPerStrip = c.rowsPerStrip;
    page.value = [bits = c.bits](uint32_t x, uint32_t y) {
      const bool ink = y % 13 == 4 || (x * 3 + y * y) % 5 < 2;
      return bits == 1 ? int(ink) : int((x * 41 + y * 7) % 256);
    };
    const std::u16string path = Write("spoilt.tif", {page});
    SpoilPhotometricTag(folder_ / "spoilt.tif");
    g_ReadTiffRowsDirectly = false;
    Area raster = Load(path);
    g_ReadTiffRowsDirectly = true;
    Area direct = Load(path);
    ASSERT_EQ(raster.get()->size, direct.get()->size);
    EXPECT_EQ(std::memcmp(raster.bytes(), direct.bytes(), size_t(raster.get()->size)), 0);
  }
}

TEST_F(PageImageTiffTest, ColourPagesLoadAsGreyByTheMeanOfTheirSamples) {
  TiffPageSpec page;
  page.samples = 3;
  page.photometric = PHOTOMETRIC_RGB;
  page.width = 2;
  page.height = 1;
  page.rgb = [](uint32_t x, uint32_t, unsigned char* p) {
    p[0] = x == 0 ? 255 : 30;
    p[1] = x == 0 ? 0 : 60;
    p[2] = x == 0 ? 0 : 90;
  };
  Area area = Load(Write("rgb.tif", {page}));
  EXPECT_EQ(area.header()->mode, 21);
  EXPECT_EQ(GetPixel(area, 8, 0, 0), 85);
  EXPECT_EQ(GetPixel(area, 8, 1, 0), 60);
}

TEST_F(PageImageTiffTest, MultiPageFilesLoadTheChosenPage) {
  std::vector<TiffPageSpec> pages(3);
  for (int k = 0; k < 3; ++k) {
    pages[size_t(k)].width = uint32_t(10 + k * 10);
    pages[size_t(k)].height = uint32_t(1 + k);
    pages[size_t(k)].xResolution = float(100 * (k + 1));
    pages[size_t(k)].value = [k](uint32_t, uint32_t) { return 40 * (k + 1); };
  }
  std::u16string path = Write("book.tif", pages);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    g_ImageNumberInFile = uint16_t(k);
    int size = 0, width = 0, height = 0, mode = 0, dpi = 0;
    ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &width, &height, &mode, &dpi, true), nullptr);
    EXPECT_EQ(width, 10 + k * 10);
    EXPECT_EQ(height, 1 + k);
    EXPECT_EQ(dpi, 100 * (k + 1));
    Area area = Load(path);
    sprite_info info{};
    ASSERT_EQ(Sprite_ReadInfo(area.get(), "scanned", &info), nullptr);
    EXPECT_EQ(info.width, 10 + k * 10);
    EXPECT_EQ(info.height, 1 + k);
    EXPECT_EQ(GetPixel(area, 8, 0, 0), 40 * (k + 1));
  }
  // A page beyond the last fails, measured or loaded, and leaves the area alone.
  g_ImageNumberInFile = 3;
  int size = -1;
  EXPECT_TRUE(FailsWith(Sprite_PreLoad(path.c_str(), &size, nullptr, nullptr, nullptr, nullptr, false), 725));
  EXPECT_EQ(size, -1);
  Area area = MakePatternSprite(8, 40, 4);
  EXPECT_TRUE(LoadFailsLeavingTheArea(area, path, 725));
}

TEST_F(PageImageTiffTest, BadFilesAreRefused) {
  TiffPageSpec page;
  page.width = 64;
  page.height = 64;
  Write("good.tif", {page});
  std::vector<unsigned char> good = ReadFileBytes(Posix("good.tif"));
  ASSERT_GT(good.size(), 64u * 64u);
  ASSERT_EQ(good[0], 'I');
  size_t directory = size_t(Get32(good, 4));
  ASSERT_LT(directory + 20, good.size());

  const struct {
    const char* what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"empty", {}},
      {"not a TIFF", std::vector<unsigned char>(200, 'x')},
      {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 8)},
      {"cut in the pixels", std::vector<unsigned char>(good.begin(), good.begin() + 2000)},
      {"cut inside the directory", std::vector<unsigned char>(good.begin(), good.begin() + directory + 20)},
      {"directory beyond the end", [&] {
         std::vector<unsigned char> bytes = good;
         bytes[4] = bytes[5] = bytes[6] = 0x70;
         return bytes;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(Posix("bad.tif"), c.bytes);
    std::u16string path = PathOf("bad.tif");
    EXPECT_TRUE(FailsWith(Sprite_PreLoad(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, false), 725));
    Area area(64 * 64 + 1032);
    EXPECT_TRUE(FailsWith(Sprite_Load(area.get(), path.c_str()), 725));
  }
  EXPECT_TRUE(FailsWith(Measure(PathOf("missing.tif")), 725));
}

// Rewrites the value of a tag of the first directory (a little-endian file) as a 32-bit value.
void PatchTag(std::vector<unsigned char>& file, int tag, uint32_t value) {
  size_t directory = size_t(Get32(file, 4));
  int entries = Get16(file, directory);
  for (int i = 0; i < entries; ++i) {
    size_t entry = directory + 2 + size_t(i) * 12;
    if (Get16(file, entry) != tag) continue;
    file[entry + 2] = TIFF_LONG;
    file[entry + 3] = 0;
    for (int k = 0; k < 4; ++k) file[entry + 8 + size_t(k)] = static_cast<unsigned char>(value >> (8 * k));
    return;
  }
  ADD_FAILURE() << "no tag " << tag;
}

TEST_F(PageImageTiffTest, HugeDeclaredSizesAreRefusedBeforeAnyAllocation) {
  TiffPageSpec page;
  Write("small.tif", {page});
  std::vector<unsigned char> file = ReadFileBytes(Posix("small.tif"));
  PatchTag(file, TIFFTAG_IMAGEWIDTH, 100000);
  PatchTag(file, TIFFTAG_IMAGELENGTH, 100000);
  WriteFileBytes(Posix("huge.tif"), file);
  std::u16string path = PathOf("huge.tif");
  int size = -1;
  EXPECT_TRUE(FailsWith(Sprite_PreLoad(path.c_str(), &size, nullptr, nullptr, nullptr, nullptr, true), 699));
  EXPECT_EQ(size, -1);
  Area area(4096);
  EXPECT_TRUE(FailsWith(Sprite_Load(area.get(), path.c_str()), 699));
}

TEST_F(PageImageTiffTest, PagesWithStripsMissingAreRefused) {
  TiffPageSpec page;
  page.width = 16;
  page.height = 8;
  page.rowsPerStrip = 1;
  Write("strips.tif", {page});
  std::vector<unsigned char> file = ReadFileBytes(Posix("strips.tif"));
  // Point the last three strips beyond the end of the file.
  size_t directory = size_t(Get32(file, 4));
  size_t offsets = 0;
  for (int i = 0; i < Get16(file, directory); ++i) {
    size_t entry = directory + 2 + size_t(i) * 12;
    if (Get16(file, entry) == TIFFTAG_STRIPOFFSETS) offsets = size_t(Get32(file, entry + 8));
  }
  ASSERT_NE(offsets, 0u);
  for (size_t strip = 5; strip < 8; ++strip)
    for (size_t k = 0; k < 4; ++k) file[offsets + strip * 4 + k] = k == 3 ? 0x10 : 0;
  WriteFileBytes(Posix("strips.tif"), file);

  std::u16string path = PathOf("strips.tif");
  int size = 0;
  ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, nullptr, nullptr, nullptr, nullptr, false), nullptr);
  Area area = MakePatternSprite(8, 16, 8);
  EXPECT_TRUE(LoadFailsLeavingTheArea(area, path, 725));
}

TEST_F(PageImageTiffTest, DepthsWithoutASpriteFormAreMeasuredButNotLoaded) {
  TiffPageSpec page;
  page.bits = 16;
  page.width = 5;
  page.height = 2;
  std::u16string path = Write("deep.tif", {page});
  int size = 0, width = 0, height = 0, mode = 77, dpi = 0;
  ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &width, &height, &mode, &dpi, false), nullptr);
  EXPECT_EQ(mode, 77);  // no sprite mode for 16 bits
  ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &width, &height, &mode, &dpi, true), nullptr);
  EXPECT_EQ(mode, 16);
  EXPECT_EQ(size, 12 * 2);
  Area area(4096);
  EXPECT_TRUE(FailsWith(Sprite_Load(area.get(), path.c_str()), 701));
}

TEST_F(PageImageTiffTest, SmallAreaIsRefused) {
  TiffPageSpec page;
  page.width = 40;
  page.height = 10;
  std::u16string path = Write("small.tif", {page});
  Area tooSmall(400 + 59);
  EXPECT_TRUE(FailsWith(Sprite_Load(tooSmall.get(), path.c_str()), 699));
  Area enough(400 + 60);
  EXPECT_EQ(Sprite_Load(enough.get(), path.c_str()), nullptr);
}

TEST_F(PageImageTiffTest, ReaderIsChosenByExtensionOrContents) {
  TiffPageSpec page;
  page.value = [](uint32_t x, uint32_t) { return int(x * 30); };
  Write("plain.tif", {page});
  fs::copy_file(Posix("plain.tif"), Posix("upper.TIFF"));
  fs::copy_file(Posix("plain.tif"), Posix("noextension"));
  for (const char* leaf : {"upper.TIFF", "noextension"}) {
    SCOPED_TRACE(leaf);
    Area area = Load(PathOf(leaf));
    EXPECT_EQ(GetPixel(area, 8, 7, 0), 210);
  }
  // A TIFF named as a BMP goes to the BMP reader, which refuses it.
  fs::copy_file(Posix("plain.tif"), Posix("wrong.bmp"));
  EXPECT_TRUE(FailsWith(Measure(PathOf("wrong.bmp")), 698));
}

TEST_F(PageImageTiffTest, WriterRefusals) {
  Area area = MakePatternSprite(8, 8, 2);
  EXPECT_TRUE(FailsWith(Sprite_SaveTIFF(area.get(), PathOf("missing-folder/x.tif").c_str()), 702));
  EXPECT_TRUE(FailsWith(Sprite_SaveTIFF(nullptr, PathOf("x.tif").c_str()), 707));
  area.header()->mode = 22;
  EXPECT_TRUE(FailsWith(Sprite_SaveTIFF(area.get(), PathOf("x.tif").c_str()), 701));
  EXPECT_FALSE(fs::exists(Posix("x.tif")));
}

TEST_F(PageImageTiffTest, ImageMagickReadsTheWrittenPages) {
  std::string convert = FindOnPath("convert");
  if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  shownDpi = 300;
  // ImageMagick 6 reads 4-bit min-is-white samples as min-is-black, so only 1 and 8 bits are
  // checked here; WriterSetsTheTags checks every depth through libtiff's own colour reading.
  for (int bits : {1, 8}) {
    SCOPED_TRACE(bits);
    const int width = 21, height = 5;
    Area area = MakePatternSprite(bits, width, height);
    std::string leaf = "im" + std::to_string(bits);
    ASSERT_EQ(Sprite_SaveTIFF(area.get(), PathOf(leaf + ".tif").c_str()), nullptr);
    ASSERT_EQ(RunProgram({convert, Posix(leaf + ".tif").string(), "-depth", "8", Posix(leaf + ".pgm").string()}), 0);
    // Written as min-is-white: a set bit or a high value is dark.
    EXPECT_TRUE(PgmShowsTheSprite(Posix(leaf + ".pgm"), area, bits, width, height, GreyOfMinIsWhiteLevel));
  }
}

// ---- damaged files ----

// A damaged input as a ".tif" file of the test's folder (the reader goes by the extension).
std::u16string DamagedInput(const fs::path& folder, const char* leaf) {
  const fs::path copy = folder / (std::string(leaf) + ".tif");
  fs::copy_file(fs::path(KANTELO_TEST_DATA_DIR) / "platform" / "damaged" / leaf, copy,
                fs::copy_options::overwrite_existing);
  char16_t path[kProgramPathBuffer];
  EXPECT_EQ(Filename_PosixToSemiPosix(copy.c_str(), path, kProgramPathBuffer), 0);
  return path;
}

// A resolution far beyond any page's (4294967295 per inch, and per centimetre) is bounded before
// it becomes an integer.
TEST_F(PageImageTiffTest, HugeResolutionsAreBounded) {
  const struct {
    const char* leaf;
    int dpi;
  } cases[] = {{"tiff-1.bin", 32767}, {"tiff-2.bin", 32767}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.leaf);
    const std::u16string path = DamagedInput(folder_, c.leaf);
    EXPECT_EQ(Dpi(path), c.dpi);
    Area area = Load(path);
    sprite_info info{};
    ASSERT_EQ(Sprite_ReadInfo(area.get(), "scanned", &info), nullptr);
    EXPECT_EQ(info.width, 1);
  }
  TiffPageSpec page;
  page.resolutionUnit = RESUNIT_CENTIMETER;
  page.xResolution = 100;
  EXPECT_EQ(Dpi(Write("cm.tif", {page})), 254);
}

// Positions on a page are 16-bit: a page wider or higher than 32767 pixels is refused (699)
// before its pixels are decoded; 32767 is read.
TEST_F(PageImageTiffTest, PagesBeyondSixteenBitSidesAreRefused) {
  const struct {
    uint32_t width, height;
    bool read;
  } cases[] = {{32767, 1, true}, {32768, 1, false}, {1, 32768, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    TiffPageSpec page;
    page.width = c.width;
    page.height = c.height;
    page.bits = 1;
    page.compression = COMPRESSION_PACKBITS;
    page.value = [](uint32_t, uint32_t) { return 0; };
    const std::u16string path = Write("wide.tif", {page});
    int size = -1, width = 0, height = 0, mode = 0;
    sp_error* measured = Sprite_PreLoad(path.c_str(), &size, &width, &height, &mode, nullptr, true);
    if (c.read) {
      ASSERT_EQ(measured, nullptr);
      Area area = Load(path);
      sprite_info info{};
      ASSERT_EQ(Sprite_ReadInfo(area.get(), "scanned", &info), nullptr);
      EXPECT_EQ(info.width, int(c.width));
    } else {
      EXPECT_TRUE(FailsWith(measured, 699));
      EXPECT_EQ(size, -1);
      Area area = MakePatternSprite(8, 40, 4);
      EXPECT_TRUE(LoadFailsLeavingTheArea(area, path, 699));
    }
  }
}

// The RGBA raster is decoded in bands of rows: a page of many bands and strips of another
// height comes out pixel for pixel.
TEST_F(PageImageTiffTest, TallPagesAreDecodedInBands) {
  TiffPageSpec page;
  page.width = 37;
  page.height = 700;
  page.rowsPerStrip = 7;
  page.value = [](uint32_t x, uint32_t y) { return int((x * 7 + y * 13) % 256); };
  Area area = Load(Write("tall.tif", {page}));
  for (uint32_t y = 0; y < page.height; ++y)
    for (uint32_t x = 0; x < page.width; ++x)
      ASSERT_EQ(GetPixel(area, 8, int(x), int(y)), page.value(x, y)) << x << ", " << y;
}

// The bytes of address space this process has mapped now (0 when it cannot be read).
rlim_t AddressSpaceInUse() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long pages = 0;
  const bool read = std::fscanf(statm, "%lu", &pages) == 1;
  std::fclose(statm);
  return read ? rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) : 0;
}

// A 198-byte file that claims a 23309 x 14843 page: it is read with memory in proportion to the
// page (its sprite and one band of the raster), not a raster of the whole page (1.4 GB). The
// load runs in a child process whose address space may grow by the sprite and 256 MB only.
TEST_F(PageImageTiffTest, SmallFileOfAHugePageIsReadInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit allows";
#else
  const std::u16string path = DamagedInput(folder_, "tiff-3.bin");
  int size = 0, width = 0, height = 0, mode = 0;
  ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &width, &height, &mode, nullptr, true), nullptr);
  EXPECT_EQ(width, 23309);
  EXPECT_EQ(height, 14843);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int bytes = 0, words = 0, rows = 0;
    if (Sprite_PreLoad(path.c_str(), &bytes, &words, &rows, &mode, nullptr, false) != nullptr) _exit(2);
    // The child inherits whatever address space earlier tests left mapped (libraries, thread
    // stacks, heap), so the limit is set above what it already holds: room for the sprite and
    // 256 MB for a band and the decoder, far below the 1.4 GB of a whole-page raster.
    const rlim_t held = AddressSpaceInUse();
    if (held == 0) _exit(4);
    const rlim_t cap = held + rlim_t(bytes) + (rlim_t(256) << 20);
    const rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(5);
    auto* area = static_cast<sprite_areainfo*>(std::calloc(size_t(bytes) + 8, 1));
    if (area == nullptr) _exit(3);
    area->size = bytes + 8;
    _exit(Sprite_Load(area, path.c_str()) == nullptr ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
