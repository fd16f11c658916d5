/*
 * Checks reading and writing of BMP page images by comparing bytes and pixels with values worked
 * out by hand. MakeBmp turns a BmpSpec into file bytes, the fixture writes them to its folder, and
 * the tests measure them with Sprite_PreLoad or load them with Sprite_Load into an Area. In the
 * other direction, Sprite_Save writes a pattern whose bytes are read back and compared. A null
 * result from these calls means success, and a refusal is matched by message number. The closing
 * tests cover the palette mapping and small byte helpers on their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/PageImage.h"
#include "platform/PageImageTest.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

using namespace pageimagetest;
namespace fs = std::filesystem;

namespace {

// What a hand-made BMP file holds.
struct BmpSpec {
  // The defaults describe a valid image of 8 x 2 pixels apart from its palette and pixels, so a
  // test states just what it changes.
  int headerSize = 40;  // 12 for the old core header
  int width = 8;
  int height = 2;       // negative: top row first
  int bits = 1;
  int compression = 0;
  // 2835 pixels a metre is 72 dots an inch: 2835 x 0.0254 = 72.009.
  int pixelsPerMetre = 2835;
  // In a BMP, 0 means the full palette for the depth, which is 2 entries at 1 bit and 256 at 8
  // bits.
  int coloursUsed = 0;
  std::vector<unsigned char> palette;  // entry bytes as stored (3 or 4 a colour)
  std::vector<unsigned char> pixels;   // rows as stored, padded
  int64_t pixelOffset = -1;            // -1: straight after the palette
  char magic[2] = {'B', 'M'};
};

// Nothing is checked here on purpose: a spec with a false size or offset has to come out as a file
// with that same false value, which is what the refusal tests need.
std::vector<unsigned char> MakeBmp(const BmpSpec& spec) {
  std::vector<unsigned char> out;
  out.push_back(static_cast<unsigned char>(spec.magic[0]));
  out.push_back(static_cast<unsigned char>(spec.magic[1]));
  // The file header takes 14 bytes. With the 40-byte header and two 4-byte palette entries the
  // pixels start at 14 + 40 + 8 = 62.
  int64_t offset = spec.pixelOffset >= 0 ? spec.pixelOffset : 14 + spec.headerSize + int64_t(spec.palette.size());
  Put32(out, offset + int64_t(spec.pixels.size()));
  Put16(out, 0);
  Put16(out, 0);
  Put32(out, offset);
  Put32(out, spec.headerSize);
  // The old header stores its sizes in 16 bits and ends after the depth: 4 + 4 x 2 = 12 bytes. It
  // has no fields for compression, resolution or colours used, so those parts of the spec are
  // dropped.
  if (spec.headerSize == 12) {
    Put16(out, spec.width);
    Put16(out, spec.height);
    Put16(out, 1);
    Put16(out, spec.bits);
  } else {
    Put32(out, spec.width);
    Put32(out, spec.height);
    Put16(out, 1);
    Put16(out, spec.bits);
    Put32(out, spec.compression);
    // The size of the pixel data, which may be left at 0 for an uncompressed image.
    Put32(out, 0);
    Put32(out, spec.pixelsPerMetre);
    Put32(out, spec.pixelsPerMetre);
    Put32(out, spec.coloursUsed);
    Put32(out, 0);
    while (out.size() < size_t(14 + spec.headerSize)) out.push_back(0);  // longer header forms
  }
  out.insert(out.end(), spec.palette.begin(), spec.palette.end());
  while (int64_t(out.size()) < offset) out.push_back(0);
  // The padding loop adds nothing once the file has passed the offset. A pixelOffset of 20
  // therefore changes the header field alone, while one of 100000 stretches the file to that
  // length.
  out.insert(out.end(), spec.pixels.begin(), spec.pixels.end());
  return out;
}

// Palette entries as a BMP stores them (blue, green, red[, reserved]).
std::vector<unsigned char> GreyPalette(const std::vector<int>& greys, int entryBytes) {
  // Blue, green and red are equal, so the stored order of the components does not matter for these
  // greys.
  std::vector<unsigned char> palette;
  for (int grey : greys) {
    for (int i = 0; i < 3; ++i) palette.push_back(static_cast<unsigned char>(grey));
    if (entryBytes == 4) palette.push_back(0);
  }
  return palette;
}

// A BMP of `bits` per pixel, `width` x `height` (negative: top row first), with the palette and
// rows as stored; the other fields as BmpSpec has them.
BmpSpec Spec(int bits, int width, int height, std::vector<unsigned char> palette, std::vector<unsigned char> pixels) {
  BmpSpec spec;
  spec.bits = bits;
  spec.width = width;
  spec.height = height;
  spec.palette = std::move(palette);
  spec.pixels = std::move(pixels);
  return spec;
}

// `count` grey levels from `first` in steps of `step`.
std::vector<int> Ramp(int count, int first, int step) {
  // A negative step gives a falling ramp: 16 levels from 255 in steps of -17 end exactly at 0.
  std::vector<int> greys;
  for (int k = 0; k < count; ++k) greys.push_back(first + k * step);
  return greys;
}

// Adds the writing of hand-made files to the shared image fixture, which supplies the folder and
// the path helpers.
class PageImageBmpTest : public ImageFileTest {
 protected:
  // Returns the path in the form the Sprite functions take, so that a test can write a file and
  // load it in two lines.
  std::u16string Write(const std::string& leaf, const std::vector<unsigned char>& bytes) const {
    WriteFileBytes(folder_ / leaf, bytes);
    return PathOf(leaf);
  }
};

TEST_F(PageImageBmpTest, RoundTripsAtEveryDepth) {
  for (int bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    // At a width of 37 the rows need padding at each depth: 5 bytes grow to 8 at 1 bit, 19 to 20
    // at 4 bits and 37 to 40 at 8 bits.
    const int width = 37, height = 5;
    Area source = MakePatternSprite(bits, width, height);
    std::u16string path = PathOf("round" + std::to_string(bits) + ".bmp");
    ASSERT_EQ(Sprite_Save(source.get(), path.c_str()), nullptr);
    ExpectLoadsAsSource(source, bits, width, height, path, 96);  // not the page shown: 3780 pixels a metre
  }
}

TEST_F(PageImageBmpTest, WriterLaysOutHeaderPaletteAndRows) {
  // The offset is the 14-byte file header, the 40-byte image header and four bytes for each
  // palette entry: 54 + 2 x 4 = 62, 54 + 16 x 4 = 118 and 54 + 256 x 4 = 1078.
  struct Case {
    int bits;
    int pixelOffset;
  } cases[] = {{1, 62}, {4, 118}, {8, 1078}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const int width = 9, height = 3;
    Area area = MakePatternSprite(c.bits, width, height);
    std::string leaf = "layout" + std::to_string(c.bits) + ".bmp";
    ASSERT_EQ(Sprite_Save(area.get(), PathOf(leaf).c_str()), nullptr);
    std::vector<unsigned char> file = ReadFileBytes(Posix(leaf));
    int64_t rowBytes = area.rowBytes();
    // Must stop the test on failure, as the checks below index into the file by fixed positions.
    ASSERT_EQ(int64_t(file.size()), c.pixelOffset + rowBytes * height);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Get32(file, 2), c.pixelOffset + rowBytes * height);
    EXPECT_EQ(Get32(file, 10), c.pixelOffset);
    EXPECT_EQ(Get32(file, 14), 40);
    EXPECT_EQ(Get32(file, 18), width);
    EXPECT_EQ(Get32(file, 22), height);
    EXPECT_EQ(Get16(file, 26), 1);
    EXPECT_EQ(Get16(file, 28), c.bits);
    EXPECT_EQ(Get32(file, 30), 0);
    EXPECT_EQ(Get32(file, 38), 3780);
    EXPECT_EQ(Get32(file, 42), 3780);

    int entries = 1 << c.bits;
    // One-bit files put white first, so that a 1 bit is ink. The deeper palettes rise from black
    // to white: at 4 bits entry k is k x 17, at 8 bits it is k itself.
    for (int k = 0; k < entries; ++k) {
      size_t at = 54 + size_t(k) * 4;
      int expected = c.bits == 1 ? (k == 0 ? 255 : 0) : k * 255 / (entries - 1);
      EXPECT_EQ(file[at], expected) << "entry " << k;
      EXPECT_EQ(file[at + 1], expected);
      EXPECT_EQ(file[at + 2], expected);
      EXPECT_EQ(file[at + 3], 0);
    }

    // Bottom row first; only 1-bit rows change their bit order (the file's leftmost pixel is
    // the most significant bit), 4- and 8-bit bytes are written as they are.
    for (int r = 0; r < height; ++r) {
      // Row 0 of the sprite is the top one and lands last in the file: with three rows it starts
      // two rows after the pixel offset.
      const unsigned char* stored = file.data() + c.pixelOffset + (height - 1 - r) * rowBytes;
      for (int64_t k = 0; k < rowBytes; ++k) {
        unsigned char expected = area.row(r)[k];
        if (c.bits == 1) reverseEndian(&expected);
        ASSERT_EQ(stored[k], expected) << "row " << r << " byte " << k;
      }
    }
  }
}

TEST_F(PageImageBmpTest, PageShownIsSavedAtItsResolution) {
  Area area = MakePatternSprite(1, 16, 2);
  // The writer uses shownDpi when the sprite being saved is the page on show, which it recognises
  // by the pointer. Other sprites get 3780 pixels a metre.
  shownArea = area.get();
  shownDpi = 300;
  ASSERT_EQ(Sprite_Save(area.get(), PathOf("shown.bmp").c_str()), nullptr);
  std::vector<unsigned char> file = ReadFileBytes(Posix("shown.bmp"));
  // 300 / 0.0254 = 11811.02, stored as 11811. Read back that is 299.9994, so the reader has to
  // round to nearest; cutting off the fraction would give 299.
  EXPECT_EQ(Get32(file, 38), 11811);
  EXPECT_EQ(Get32(file, 42), 11811);
  int dpi = 0;
  // Outputs that are not wanted may be passed as null.
  ASSERT_EQ(Sprite_PreLoad(PathOf("shown.bmp").c_str(), nullptr, nullptr, nullptr, nullptr, &dpi, false), nullptr);
  EXPECT_EQ(dpi, 300);
}

TEST_F(PageImageBmpTest, ResolutionFromPixelsPerMetre) {
  const struct {
    int pixelsPerMetre;
    int dpi;
  } cases[] = {{2835, 72}, {11811, 300}, {0, 0}, {3780, 96}, {23622, 600}, {5905, 150}};
  // The cases fall on both sides of a whole number: 5905 gives 149.99 and must round up to 150,
  // 2835 gives 72.009 and rounds down. A stored 0 stays 0, meaning that the file states no
  // resolution.
  for (const auto& c : cases) {
    BmpSpec spec;
    spec.pixelsPerMetre = c.pixelsPerMetre;
    spec.palette = GreyPalette({255, 0}, 4);
    // Two rows of one byte each, padded to four.
    spec.pixels.assign(8, 0);
    std::u16string path = Write("dpi.bmp", MakeBmp(spec));
    // Starts at -1 so that the case expecting 0 shows the value was really written.
    int dpi = -1;
    ASSERT_EQ(Sprite_PreLoad(path.c_str(), nullptr, nullptr, nullptr, nullptr, &dpi, true), nullptr);
    EXPECT_EQ(dpi, c.dpi) << c.pixelsPerMetre << " pixels per metre";
  }
}

TEST_F(PageImageBmpTest, OneBitInkFollowsThePalette) {
  // Row bytes 0x0F: the file's four leftmost pixels are 0 bits, the four rightmost 1 bits.
  for (bool blackFirst : {true, false}) {
    SCOPED_TRACE(blackFirst ? "entry 0 black" : "entry 0 white");
    // The ramps give the palettes {0, 255} and {255, 0}; the pixel bits stay the same, so any
    // change in the result comes from the palette.
    BmpSpec spec = Spec(1, 8, 1, GreyPalette(blackFirst ? Ramp(2, 0, 255) : Ramp(2, 255, -255), 4), {0x0F, 0, 0, 0});
    std::u16string path = Write("ink.bmp", MakeBmp(spec));
    Area area(4 + 1032);
    ASSERT_EQ(Sprite_Load(area.get(), path.c_str()), nullptr);
    for (int x = 0; x < 8; ++x) {
      bool zeroBit = x < 4;
      // Black becomes 1 in the sprite. With entry 0 black, the 0 bits on the left are ink; with
      // entry 0 white, the 1 bits on the right are.
      EXPECT_EQ(GetPixel(area, 1, x, 0), zeroBit == blackFirst ? 1 : 0) << "pixel " << x;
    }
  }
}

TEST_F(PageImageBmpTest, PaddingBeyondTheWidthIsClearedWhateverThePalette) {
  // Entry 0 black turns the file's zero padding into ink unless the loader clears it.
  std::u16string path = Write("pad.bmp", MakeBmp(Spec(1, 3, 1, GreyPalette({0, 255}, 4), {0x00, 0, 0, 0})));
  Area area(4 + 1032);
  ASSERT_EQ(Sprite_Load(area.get(), path.c_str()), nullptr);
  // In the sprite the leftmost pixel is the lowest bit, the reverse of the file, so three pixels
  // of ink fill bits 0 to 2.
  EXPECT_EQ(area.row(0)[0], 0x07);  // three ink pixels, nothing beyond
  EXPECT_EQ(area.row(0)[1], 0);
  EXPECT_EQ(area.row(0)[2], 0);
  EXPECT_EQ(area.row(0)[3], 0);
}

TEST_F(PageImageBmpTest, GreyPalettesBecomeGreyLevels) {
  // A 4-bit palette in reverse order (entry 0 white) and a 16-level ramp of an 8-bit file.
  std::u16string path = Write("grey4.bmp", MakeBmp(Spec(4, 4, 1, GreyPalette(Ramp(16, 255, -17), 4), {0x01, 0xEF, 0, 0})));
  Area area(4 + 1032);
  ASSERT_EQ(Sprite_Load(area.get(), path.c_str()), nullptr);
  // The bytes 0x01 and 0xEF hold the indexes 0, 1, 14 and 15, high half first. Entry k has the
  // grey 255 - 17k, which is level 15 - k, hence 15, 14, 1 and 0.
  EXPECT_EQ(GetPixel(area, 4, 0, 0), 15);  // index 0 is white: the top level
  EXPECT_EQ(GetPixel(area, 4, 1, 0), 14);
  EXPECT_EQ(GetPixel(area, 4, 2, 0), 1);
  EXPECT_EQ(GetPixel(area, 4, 3, 0), 0);
}

TEST_F(PageImageBmpTest, TopDownRowsLoadInOrder) {
  // The palette maps each index to itself and the tens digit of a pixel names its stored row, so a
  // swapped row shows up at once.
  BmpSpec spec =
      Spec(8, 4, -3, GreyPalette(Ramp(256, 0, 1), 4), {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33});
  std::u16string path = Write("topdown.bmp", MakeBmp(spec));
  int size = 0, words = 0, rows = 0, mode = 0, dpi = 0;
  ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &words, &rows, &mode, &dpi, true), nullptr);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(size, 12);
  Area area(12 + 1032);
  ASSERT_EQ(Sprite_Load(area.get(), path.c_str()), nullptr);
  // The sprite header holds the number of rows less one.
  EXPECT_EQ(area.header()->height, 2);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(area, 8, x, y), (y + 1) * 10 + x);

  spec.height = 3;  // the same rows stored bottom first come out the other way up
  path = Write("bottomup.bmp", MakeBmp(spec));
  // On entry the field gives the room in the area, so it must be set back before the area is used
  // for another load.
  area.get()->size = 12 + 1032;  // a load leaves the image size in the size field
  ASSERT_EQ(Sprite_Load(area.get(), path.c_str()), nullptr);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(area, 8, x, 0), 30 + x);
}

TEST_F(PageImageBmpTest, CoreHeaderPaletteHasThreeByteEntriesAtByte26) {
  // Old-style header: 16-bit sizes and a palette of (blue, green, red) triples. Read as 4-byte
  // entries from byte 28 these greys would come out wrong.
  BmpSpec spec = Spec(8, 4, 1, GreyPalette(Ramp(256, 255, -1), 3), {0, 1, 100, 255});
  spec.headerSize = 12;
  std::u16string path = Write("core.bmp", MakeBmp(spec));
  int size = 0, words = 0, rows = 0, mode = 0, dpi = -1;
  ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &words, &rows, &mode, &dpi, false), nullptr);
  EXPECT_EQ(mode, 21);
  // With the last argument false the words and rows come back as 0; TopDownRowsLoadInOrder passes
  // true and gets its three rows.
  EXPECT_EQ(words, 0);
  EXPECT_EQ(rows, 0);
  // The old header has no field for the resolution, so 0 is reported.
  EXPECT_EQ(dpi, 0);
  Area area(4 + 1032);
  ASSERT_EQ(Sprite_Load(area.get(), path.c_str()), nullptr);
  EXPECT_EQ(GetPixel(area, 8, 0, 0), 255);
  EXPECT_EQ(GetPixel(area, 8, 1, 0), 254);
  EXPECT_EQ(GetPixel(area, 8, 2, 0), 155);
  EXPECT_EQ(GetPixel(area, 8, 3, 0), 0);

  spec.bits = 1;
  spec.palette = GreyPalette({0, 255}, 3);
  // The width is still 4, so the pixels are the bits 0, 0, 1, 1. The low half of the byte lies
  // beyond the width; its zeros would count as ink under this palette if they were not cleared.
  spec.pixels = {0x30, 0, 0, 0};
  path = Write("core1.bmp", MakeBmp(spec));
  area.get()->size = 4 + 1032;
  ASSERT_EQ(Sprite_Load(area.get(), path.c_str()), nullptr);
  EXPECT_EQ(area.row(0)[0], 0x03);  // the two left-hand 0 bits are ink (entry 0 black)
}

TEST_F(PageImageBmpTest, LongerHeadersAndShortPalettesAreRead) {
  // Version 5 header (124 bytes) with two palette entries in use for an 8-bit image.
  BmpSpec spec = Spec(8, 4, 1, GreyPalette({0, 255}, 4), {0, 1, 1, 0});
  spec.headerSize = 124;
  // Just two entries are stored, so the pixels begin at 14 + 124 + 8 = 146. A reader that assumed
  // 256 entries or a 40-byte header would take its palette from the wrong bytes.
  spec.coloursUsed = 2;
  std::u16string path = Write("v5.bmp", MakeBmp(spec));
  Area area(4 + 1032);
  ASSERT_EQ(Sprite_Load(area.get(), path.c_str()), nullptr);
  EXPECT_EQ(GetPixel(area, 8, 0, 0), 0);
  EXPECT_EQ(GetPixel(area, 8, 1, 0), 255);
  EXPECT_EQ(GetPixel(area, 8, 2, 0), 255);
  EXPECT_EQ(GetPixel(area, 8, 3, 0), 0);
}

// Each case starts from the same valid file; change alters the spec before the bytes are made, and
// cutTo shortens the result. The lambdas capture nothing, which is what lets them convert to a
// plain function pointer.
struct BadBmpCase {
  const char* what;
  int message;
  void (*change)(BmpSpec&);
  size_t cutTo;  // 0: the whole file
};

TEST_F(PageImageBmpTest, BadFilesAreRefusedAndLeaveTheAreaAlone) {
  // The unchanged file has 62 + 8 = 70 bytes. Cutting it to 66 loses one row, to 58 the second
  // palette entry, to 30 part of the image header and to 5 most of the file header. The last
  // height is the lowest 32-bit number, which has no positive counterpart, so a reader cannot
  // simply negate it.
  const BadBmpCase cases[] = {
      {"not BM", 698, [](BmpSpec& s) { s.magic[0] = 'X'; }, 0},
      {"24 bits", 695, [](BmpSpec& s) { s.bits = 24; }, 0},
      {"16 bits", 701, [](BmpSpec& s) { s.bits = 16; }, 0},
      {"compressed", 764, [](BmpSpec& s) { s.compression = 1; }, 0},
      {"odd header size", 698, [](BmpSpec& s) { s.headerSize = 20; }, 0},
      {"zero width", 698, [](BmpSpec& s) { s.width = 0; }, 0},
      {"negative width", 698, [](BmpSpec& s) { s.width = -8; }, 0},
      {"zero height", 698, [](BmpSpec& s) { s.height = 0; }, 0},
      {"pixels cut short", 700, [](BmpSpec&) {}, 66},
      {"header cut short", 698, [](BmpSpec&) {}, 30},
      {"palette cut short", 698, [](BmpSpec&) {}, 58},
      {"tiny file", 698, [](BmpSpec&) {}, 5},
      {"offset beyond the end", 700, [](BmpSpec& s) { s.pixelOffset = 100000; s.pixels.clear(); }, 0},
      {"offset inside the header", 698, [](BmpSpec& s) { s.pixelOffset = 20; }, 0},
      {"huge width", 699, [](BmpSpec& s) { s.width = 0x7FFFFFF0; }, 0},
      {"wide beyond the file", 700, [](BmpSpec& s) { s.width = 0x10000000; }, 0},
      {"huge height", 699, [](BmpSpec& s) { s.height = 0x7FFFFFF0; }, 0},
      {"huge top-down height", 699, [](BmpSpec& s) { s.height = int(0x80000000u); }, 0},
  };
  for (const BadBmpCase& c : cases) {
    SCOPED_TRACE(c.what);
    BmpSpec spec;
    spec.width = 8;
    spec.height = 2;
    spec.palette = GreyPalette({255, 0}, 4);
    spec.pixels.assign(8, 0x55);
    c.change(spec);
    std::vector<unsigned char> bytes = MakeBmp(spec);
    // Cut after the bytes are made, so the headers still promise the full size.
    if (c.cutTo != 0) bytes.resize(c.cutTo);
    std::u16string path = Write("bad.bmp", bytes);

    // A value that no valid file would give shows that a refused file leaves the caller's
    // variables alone.
    int size = -7, words = -7, rows = -7, mode = -7, dpi = -7;
    EXPECT_TRUE(FailsWith(Sprite_PreLoad(path.c_str(), &size, &words, &rows, &mode, &dpi, false), c.message));
    EXPECT_EQ(size, -7);
    EXPECT_EQ(mode, -7);

    // The area already holds a picture, so a load that wrote something before noticing the fault
    // would be caught.
    Area area = MakePatternSprite(8, 16, 16);
    EXPECT_TRUE(LoadFailsLeavingTheArea(area, path, c.message));
  }
}

TEST_F(PageImageBmpTest, MissingFileAndSmallAreaAreRefused) {
  EXPECT_TRUE(FailsWith(Measure(PathOf("missing.bmp")), 694));
  Area big(4096);
  EXPECT_TRUE(FailsWith(Sprite_Load(big.get(), PathOf("missing.bmp").c_str()), 694));

  Area source = MakePatternSprite(8, 40, 10);
  std::u16string path = PathOf("small.bmp");
  ASSERT_EQ(Sprite_Save(source.get(), path.c_str()), nullptr);
  // The image takes 40 x 10 = 400 bytes, and 60 more are needed beside it. One byte less is
  // refused and the exact size is accepted.
  Area tooSmall(40 * 10 + 59);
  EXPECT_TRUE(FailsWith(Sprite_Load(tooSmall.get(), path.c_str()), 699));
  Area enough(40 * 10 + 60);
  EXPECT_EQ(Sprite_Load(enough.get(), path.c_str()), nullptr);
}

TEST_F(PageImageBmpTest, WriterRefusals) {
  Area wide = MakeSprite(1, 16384, 1);
  EXPECT_TRUE(FailsWith(Sprite_Save(wide.get(), PathOf("wide.bmp").c_str()), 705));
  // Both widths take 2048 bytes a row once padded, so the limit is one on pixels: 16383 is the
  // widest image that can be saved.
  Area widest = MakeSprite(1, 16383, 1);
  EXPECT_EQ(Sprite_Save(widest.get(), PathOf("widest.bmp").c_str()), nullptr);

  EXPECT_TRUE(FailsWith(Sprite_Save(nullptr, PathOf("none.bmp").c_str()), 707));
  Area badMode = MakeSprite(8, 8, 1);
  badMode.header()->mode = 19;
  EXPECT_TRUE(FailsWith(Sprite_Save(badMode.get(), PathOf("mode.bmp").c_str()), 701));
  // A refused mode must not leave an empty or partial file behind.
  EXPECT_FALSE(fs::exists(Posix("mode.bmp")));
  Area fine = MakeSprite(8, 8, 1);
  EXPECT_TRUE(FailsWith(Sprite_Save(fine.get(), PathOf("no-such-folder/x.bmp").c_str()), 702));
}

TEST_F(PageImageBmpTest, SaveMemWritesTheOtherBufferInverted) {
  Area area = MakePatternSprite(8, 8, 2);
  // The sprite is marked as the page on show at 300 dots an inch to prove that this function,
  // unlike Sprite_Save, takes no notice of it.
  shownArea = area.get();  // SaveMem always writes 3780 pixels per metre
  shownDpi = 300;
  std::vector<unsigned char> other(16);
  // The values 0, 16 and so on up to 240 differ for each pixel, so a wrong row or column cannot go
  // unnoticed.
  for (int i = 0; i < 16; ++i) other[size_t(i)] = static_cast<unsigned char>(i * 16);
  ASSERT_EQ(Sprite_SaveMem(area.get(), other.data(), PathOf("mem.bmp").c_str()), nullptr);
  std::vector<unsigned char> file = ReadFileBytes(Posix("mem.bmp"));
  EXPECT_EQ(Get32(file, 38), 3780);
  ASSERT_EQ(file.size(), 1078u + 16u);
  for (int i = 0; i < 8; ++i) {
    // The area gives the size and depth, the other buffer the pixels. The first byte in the file
    // is 255 - other[8] = 255 - 128 = 127.
    EXPECT_EQ(file[1078 + size_t(i)], 255 - other[size_t(8 + i)]);  // bottom row first
    EXPECT_EQ(file[1086 + size_t(i)], 255 - other[size_t(i)]);
  }
}

TEST_F(PageImageBmpTest, ExtensionComesFromTheContentsWhenMissing) {
  Area source = MakePatternSprite(1, 20, 3);
  ASSERT_EQ(Sprite_Save(source.get(), PathOf("noext").c_str()), nullptr);
  // Twenty 1-bit pixels need 3 bytes, padded to 4, so the three rows take 12 bytes, the length
  // compared below.
  Area loaded(4 * 3 + 1032);
  ASSERT_EQ(Sprite_Load(loaded.get(), PathOf("noext").c_str()), nullptr);
  EXPECT_EQ(std::memcmp(loaded.pixels(), source.pixels(), 12), 0);
  // Upper-case extensions choose the same reader.
  fs::copy_file(Posix("noext"), Posix("upper.BMP"));
  loaded.get()->size = 4 * 3 + 1032;
  EXPECT_EQ(Sprite_Load(loaded.get(), PathOf("upper.BMP").c_str()), nullptr);
}

TEST_F(PageImageBmpTest, ImageMagickReadsTheWrittenGreys) {
  // An outside program serves as a second opinion: a mistake shared by our own reader and writer
  // would cancel out in the round trip. Without it the test is skipped, not failed.
  std::string convert = FindOnPath("convert");
  if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  for (int bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    const int width = 19, height = 4;
    Area area = MakePatternSprite(bits, width, height);
    std::string leaf = "im" + std::to_string(bits);
    ASSERT_EQ(Sprite_Save(area.get(), PathOf(leaf + ".bmp").c_str()), nullptr);
    ASSERT_EQ(RunProgram({convert, Posix(leaf + ".bmp").string(), "-depth", "8", Posix(leaf + ".pgm").string()}), 0);
    EXPECT_TRUE(PgmShowsTheSprite(Posix(leaf + ".pgm"), area, bits, width, height, GreyOfAscendingLevel));
  }
}

TEST(PageImagePalette, NormalisePaletteMapsPackedIndexes) {
  // Components have 16 bits, with the usual 8-bit value in the high byte. The map takes a whole
  // packed byte, so at 1 bit one lookup converts eight pixels and at 4 bits two.
  RGBColor palette[256];
  // 1 bit: entry 0 white, entry 1 black: each bit keeps its place, 1 = ink.
  palette[0] = {0xFF00, 0xFF00, 0xFF00};
  palette[1] = {0, 0, 0};
  unsigned char* map = NormalisePalette(palette, 1);
  ASSERT_NE(map, nullptr);
  for (int j = 0; j < 256; ++j) ASSERT_EQ(map[j], j);
  // Swapped: every bit flips.
  palette[0] = {0, 0, 0};
  palette[1] = {0xFF00, 0xFF00, 0xFF00};
  map = NormalisePalette(palette, 1);
  for (int j = 0; j < 256; ++j) ASSERT_EQ(map[j], 255 - j);
  // Mid-grey 1-bit entries: level 2 x 0x7F00 / 65536 = 0, inverted to ink.
  palette[0] = {0x7F00, 0x7F00, 0x7F00};
  // 2 x 0x8000 / 65536 = 1, inverted to 0: this grey is the first that counts as white, one step
  // above the darker entry.
  palette[1] = {0x8000, 0x8000, 0x8000};
  map = NormalisePalette(palette, 1);
  EXPECT_EQ(map[0], 0xFF);
  EXPECT_EQ(map[0xFF], 0x00);

  // 4 bits: both nibbles go through the table; colour entries use the mean of the components.
  for (int i = 0; i < 16; ++i) palette[i] = {uint16_t(i * 17 << 8), uint16_t(i * 17 << 8), uint16_t(i * 17 << 8)};
  palette[3] = {0xFF00, 0, 0};  // mean 0x5500: level 5
  // Level 5 comes from 16 x 0x5500 / 65536 = 5.3, cut down. Index 3 therefore becomes 5 wherever
  // it stands: 0x33 turns into 0x55, and 0x3F into 0x5F.
  map = NormalisePalette(palette, 4);
  EXPECT_EQ(map[0x12], 0x12);
  EXPECT_EQ(map[0xF0], 0xF0);
  EXPECT_EQ(map[0x33], 0x55);
  EXPECT_EQ(map[0x3F], 0x5F);

  // 8 bits: entry i grey i.
  for (int i = 0; i < 256; ++i) palette[i] = {uint16_t(i << 8), uint16_t(i << 8), uint16_t(i << 8)};
  map = NormalisePalette(palette, 8);
  for (int j = 0; j < 256; ++j) ASSERT_EQ(map[j], j);
}

TEST(PageImagePalette, PalettesDeeperThanEightBitsAreReportedAtOnce) {
  // The expected text comes from the program's own catalogue, so that has to be in place before
  // the alert is raised.
  UseProgramMessages();
  testenv::AlertRecorder alerts;
  RGBColor palette[256];
  // The failure shows an alert itself and returns null, where the Sprite functions hand back an
  // error for the caller to report.
  EXPECT_EQ(NormalisePalette(palette, 9), nullptr);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].text, MessageText(617));
}

TEST(PageImagePalette, SmallHelpers) {
  unsigned char byte = 0x01;
  reverseEndian(&byte);
  EXPECT_EQ(byte, 0x80);
  // The function reverses the order of the bits in one byte: 0xC5 is 11000101, which read
  // backwards is 10100011, or 0xA3.
  byte = 0xC5;
  reverseEndian(&byte);
  EXPECT_EQ(byte, 0xA3);
  EXPECT_EQ(greyValueFromTIFF(0xFF000000u), 0);           // alpha is not used
  EXPECT_EQ(greyValueFromTIFF(0x00FFFFFFu), 255);
  // Red is in the lowest byte and the grey is the plain mean of the three components, so 255 / 3 =
  // 85.
  EXPECT_EQ(greyValueFromTIFF(0x000000FFu), 85);          // red only
  EXPECT_EQ(greyValueFromTIFF(0x00020100u), 1);           // (0 + 1 + 2) / 3
  const unsigned char bytes[5] = {9, 0x78, 0x56, 0x34, 0x12};
  // The lowest byte comes first. Starting one byte into the array steps over the 9 and also reads
  // from an address that need not be a multiple of four.
  EXPECT_EQ(chartoint(bytes + 1), 0x12345678);
}

}  // namespace
