#include "platform/PageImage.h"

#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "platform/File.h"
#include "platform/FileKinds.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"

uint16_t g_ImageNumberInFile = 0;
bool g_ReadTiffRowsDirectly = true;

namespace {

constexpr int kMessagePaletteTooDeep = 617;
constexpr int kMessageBmpNoOpen = 694;
constexpr int kMessageBmp24 = 695;
constexpr int kMessageNoPictWorld = 696;
constexpr int kMessageNotBmp = 698;
constexpr int kMessageAreaTooSmall = 699;
constexpr int kMessageBmpShort = 700;
constexpr int kMessageBadMode = 701;
constexpr int kMessageNoOutput = 702;
constexpr int kMessagePictHeader = 703;
constexpr int kMessagePictShort = 704;
constexpr int kMessageBmpTooWide = 705;
constexpr int kMessageBmpWriteShort = 706;
constexpr int kMessageNoSprite = 707;
constexpr int kMessageNoRaster = 724;
constexpr int kMessageTiffUnreadable = 725;
constexpr int kMessageBmpCompressed = 764;

constexpr char kLoadedSpriteName[] = "scanned";

// Room the callers add to a measured image: Sprite_PreLoad adds 1024 and the owners 8 more.
// Every measured image must leave that room within a 32-bit area size.
constexpr int64_t kLargestImageBytes = int64_t(INT32_MAX) - 2048;
// Widths and heights must stay 32-bit quantities through every header formula.
constexpr int64_t kLargestImageSide = int64_t(INT32_MAX) - 64;
// The largest TIFF page read (the largest page read of any kind).
constexpr uint32_t kLargestTiffPageSide = kLargestPageSide;
static_assert(kLargestPageSide == INT16_MAX);
// The largest resolution a TIFF page is taken at, in dots per inch (a page's resolution is kept in
// 16 bits); a larger one in a file is cut to it before it becomes an integer.
constexpr double kLargestTiffDpi = INT16_MAX;
// Rows of libtiff's RGBA raster decoded at a time: the raster takes 4 bytes a pixel whatever the
// page's depth, so it is read in bands and never held whole.
constexpr uint32_t kRasterBandRows = 256;

// Resolution written into BMP files that are not the page shown, in pixels per metre (96 dpi).
constexpr int32_t kDefaultPixelsPerMetre = 3780;
constexpr double kInchesPerMetre = 39.37;

constexpr int kBmpFileHeaderBytes = 14;
constexpr int kBmpCoreHeaderBytes = 12;
constexpr int kBmpInfoHeaderBytes = 40;
constexpr int kBmpWidestSaved = 16383;

constexpr int kPictFileHeaderBytes = 512;

// The palette map of NormalisePalette, shared by every caller.
unsigned char g_PaletteMap[256];

enum class ImageKind { Bmp, Tiff };

bool EqualsIgnoringCase(const char16_t* text, const char16_t* ascii) {
  for (; *text && *ascii; ++text, ++ascii) {
    char16_t a = *text;
    if (a >= u'A' && a <= u'Z') a = char16_t(a - u'A' + u'a');
    if (a != *ascii) return false;
  }
  return *text == 0 && *ascii == 0;
}

// The reader for a path: ".tif" and ".tiff" (any case) are TIFF, everything else goes to the BMP
// reader, which refuses what is not a BMP. A path without an extension is judged by the file's
// type mark or first bytes.
ImageKind KindOfImage(const char16_t* path) {
  char16_t extension[kSplitPathPartUnits] = {0};
  _wsplitpath(path, nullptr, nullptr, nullptr, extension);
  if (extension[0] == 0) GetFileExtensionFromContents(path, extension);
  if (EqualsIgnoringCase(extension, u".tif") || EqualsIgnoringCase(extension, u".tiff")) return ImageKind::Tiff;
  return ImageKind::Bmp;
}

bool EndsWith(const char16_t* text, const char16_t* tail) {
  size_t length = Uni_strlen(text);
  size_t tailLength = Uni_strlen(tail);
  return length >= tailLength && std::equal(tail, tail + tailLength, text + length - tailLength);
}

}  // namespace

bool IsRenderedPdfPage(const char16_t* path) {
  if (path == nullptr || !(EndsWith(path, u".pdf.tif") || EndsWith(path, u".pdf.bmp"))) return false;
  char16_t folder[kProgramPathBuffer];
  MakeDadodOdavaFileName(folder, u"PDF:");
  size_t n = std::char_traits<char16_t>::length(folder);
  const char16_t* leaf = path;
  for (const char16_t* p = path; *p; ++p)
    if (*p == u':') leaf = p + 1;
  return size_t(leaf - path) == n && std::char_traits<char16_t>::compare(path, folder, n) == 0;
}

namespace {

// The bytes of `rows` rows of `rowBytes` each, or -1 when that is more than an area can hold
// (checked before multiplying, so sizes from a damaged file cannot overflow).
int64_t ImageBytesOrNone(int64_t rowBytes, int64_t rows) {
  if (rowBytes < 0 || rows < 0 || rows > kLargestImageSide) return -1;
  if (rows != 0 && rowBytes > kLargestImageBytes / rows) return -1;
  return rowBytes * rows;
}

// Row bytes of a measured image: the sprite rows for 1, 4 and 8 bits, 3 bytes a pixel for 24
// and whole bytes for any other depth, rounded up to a multiple of 4.
int64_t MeasuredRowBytes(int64_t width, int bits) {
  if (bits == 24) return (3 * width + 3) & ~int64_t(3);
  return Sprite_RowBytes(width, bits);
}

// Writes the measurements of an image as Sprite_PreLoad hands them out.
void PutMeasurements(int64_t rowBytes, int64_t width, int64_t rows, int bits, int dpiValue, bool raw, int* size,
                     int* widthOut, int* heightOut, int* mode, int* dpi) {
  int64_t imageBytes = rowBytes * rows;
  if (raw) {
    if (size) *size = int(imageBytes);
    if (widthOut) *widthOut = int(width);
    if (heightOut) *heightOut = int(rows);
    if (mode) *mode = bits;
  } else {
    if (size) *size = int(imageBytes + 1024);
    if (widthOut) *widthOut = int(rowBytes / 4 - 1);
    if (heightOut) *heightOut = int(rows - 1);
    int spriteMode = Sprite_ModeForBits(bits);
    if (mode && spriteMode != 0) *mode = spriteMode;
  }
  if (dpi) *dpi = dpiValue;
}

// Clears the pixels beyond `width` at the end of a sprite row, so that every row is padded with
// zero bits whatever the file held there.
void ClearRowPadding(unsigned char* row, int64_t rowBytes, int64_t width, int bits) {
  int64_t usedBits = width * bits;
  int64_t fullBytes = usedBits / 8;
  int partBits = int(usedBits % 8);
  if (partBits != 0) {
    // 1-bit rows fill a byte from bit 0; 4-bit rows put the leftmost pixel in the high nibble.
    unsigned char keep = bits == 1 ? static_cast<unsigned char>((1u << partBits) - 1)
                                   : static_cast<unsigned char>(0xFF << (8 - partBits));
    row[fullBytes] &= keep;
    ++fullBytes;
  }
  if (fullBytes < rowBytes) std::memset(row + fullBytes, 0, size_t(rowBytes - fullBytes));
}

// Writes the area and sprite headers of a loaded image (the pixels are already in place).
void WriteLoadedHeader(sprite_areainfo* area, int64_t rowBytes, int64_t width, int64_t rows, int bits) {
  int64_t imageBytes = rowBytes * rows;
  // The size covers the whole sprite, headers and pixels, so that the loaded area can be written
  // out again as it is.
  area->size = int32_t(imageBytes + kSpritePixelsOffset);
  area->number = 1;
  area->sproff = kSpriteHeaderOffset;
  area->freeoff = int32_t(imageBytes + kSpriteHeaderOffset);
  sprite_header* header = Sprite_Header(area);
  header->next = int32_t(imageBytes);
  std::memset(header->name, 0, sizeof header->name);
  std::memcpy(header->name, kLoadedSpriteName, sizeof kLoadedSpriteName);
  header->width = int32_t(rowBytes / 4 - 1);
  header->height = int32_t(rows - 1);
  header->lbit = 0;
  header->rbit = int32_t(rowBytes * 8 - width * bits);
  header->image = kSpriteImageOffset;
  header->mask = kSpriteImageOffset;
  header->mode = Sprite_ModeForBits(bits);
}

// ---------------------------------------------------------------------------------------------
// BMP reading

// What the headers of a BMP file say, checked against the file.
struct BmpLayout {
  int64_t width = 0;
  int64_t rows = 0;
  bool topDown = false;  // a negative height: rows stored top row first
  int bits = 0;
  int32_t pixelsPerMetre = 0;
  long paletteOffset = 0;
  int paletteEntries = 0;
  int paletteEntryBytes = 4;
  int64_t pixelOffset = 0;
  int64_t rowBytes = 0;
};

// The resolution of a BMP: twice the pixels per metre over 39.37, truncated, rounded up to even,
// halved.
int BmpDpi(int32_t pixelsPerMetre) {
  int t = int(2.0 * pixelsPerMetre / kInchesPerMetre);
  if (t % 2 != 0) ++t;
  return t / 2;
}

// Reads and checks the headers of a BMP file. Returns 0, or the message that refuses the file.
// Every size, offset and count is checked against the file, so later reads stay inside it and
// no size can overflow.
int ReadBmpLayout(FILE* file, BmpLayout& layout) {
  int64_t fileLength = File_ReadExtent(file);  // the file was just opened: still at its start
  if (fileLength < kBmpFileHeaderBytes + kBmpCoreHeaderBytes) return kMessageNotBmp;
  int b = std::fgetc(file);
  int m = std::fgetc(file);
  if (b != 'B' || m != 'M') return kMessageNotBmp;
  _fgetw(file);  // file size: the file's real length is used instead
  _fgetd(file);  // reserved
  _fgetd(file);
  layout.pixelOffset = uint32_t(_fgetw(file));
  int64_t headerBytes = uint32_t(_fgetw(file));

  int compression = 0;
  int64_t coloursUsed = 0;
  int64_t height = 0;
  if (headerBytes == kBmpCoreHeaderBytes) {
    layout.width = _fgetd(file);
    height = _fgetd(file);
    _fgetd(file);  // planes
    layout.bits = _fgetd(file);
    layout.paletteEntryBytes = 3;
  } else if (headerBytes >= kBmpInfoHeaderBytes && kBmpFileHeaderBytes + headerBytes <= fileLength) {
    // The Windows header and its later, longer forms share the first 40 bytes.
    layout.width = int32_t(_fgetw(file));
    height = int32_t(_fgetw(file));
    _fgetd(file);  // planes
    layout.bits = _fgetd(file);
    compression = _fgetw(file);
    _fgetw(file);  // image size
    layout.pixelsPerMetre = int32_t(_fgetw(file));
    _fgetw(file);  // vertical pixels per metre
    coloursUsed = uint32_t(_fgetw(file));
    _fgetw(file);  // important colours
    layout.paletteEntryBytes = 4;
  } else {
    return kMessageNotBmp;
  }
  layout.paletteOffset = long(kBmpFileHeaderBytes + headerBytes);

  if (layout.bits == 24) return kMessageBmp24;
  if (compression != 0) return kMessageBmpCompressed;
  if (layout.bits != 1 && layout.bits != 4 && layout.bits != 8) return kMessageBadMode;

  if (layout.width <= 0 || height == 0) return kMessageNotBmp;
  layout.topDown = height < 0;
  layout.rows = height < 0 ? -height : height;

  layout.paletteEntries = 1 << layout.bits;
  if (coloursUsed > 0 && coloursUsed < layout.paletteEntries) layout.paletteEntries = int(coloursUsed);
  int64_t paletteEnd = layout.paletteOffset + int64_t(layout.paletteEntries) * layout.paletteEntryBytes;
  if (paletteEnd > fileLength || layout.pixelOffset < layout.paletteOffset) return kMessageNotBmp;

  layout.rowBytes = Sprite_RowBytes(layout.width, layout.bits);
  int64_t imageBytes = ImageBytesOrNone(layout.rowBytes, layout.rows);
  if (imageBytes < 0 || layout.width > kLargestImageSide) return kMessageAreaTooSmall;
  if (layout.pixelOffset + imageBytes > fileLength) return kMessageBmpShort;
  return 0;
}

// Reads the BMP palette into 16-bit colours (the file's byte in the high byte); entries the file
// does not hold stay black.
bool ReadBmpPalette(FILE* file, const BmpLayout& layout, RGBColor* palette) {
  for (int i = 0; i < 256; ++i) palette[i] = RGBColor{};
  if (std::fseek(file, layout.paletteOffset, SEEK_SET) != 0) return false;
  for (int i = 0; i < layout.paletteEntries; ++i) {
    unsigned char entry[4];
    if (std::fread(entry, 1, size_t(layout.paletteEntryBytes), file) != size_t(layout.paletteEntryBytes)) return false;
    palette[i].blue = uint16_t(entry[0] << 8);
    palette[i].green = uint16_t(entry[1] << 8);
    palette[i].red = uint16_t(entry[2] << 8);
  }
  return true;
}

FILE* OpenForReading(const char16_t* path) { return Uni_fopen(path, u"rb"); }

sp_error* PreLoadBmp(const char16_t* path, int* size, int* width, int* height, int* mode, int* dpi, bool raw) {
  FILE* file = OpenForReading(path);
  if (!file) return Sprite_Error(kMessageBmpNoOpen);
  BmpLayout layout;
  int message = ReadBmpLayout(file, layout);
  std::fclose(file);
  if (message != 0) return Sprite_Error(message);
  PutMeasurements(layout.rowBytes, layout.width, layout.rows, layout.bits, BmpDpi(layout.pixelsPerMetre), raw, size,
                  width, height, mode, dpi);
  return nullptr;
}

sp_error* LoadBmp(sprite_areainfo* area, const char16_t* path) {
  FILE* file = OpenForReading(path);
  if (!file) return Sprite_Error(kMessageBmpNoOpen);
  BmpLayout layout;
  int message = ReadBmpLayout(file, layout);
  if (message != 0) {
    std::fclose(file);
    return Sprite_Error(message);
  }

  RGBColor palette[256];
  if (!ReadBmpPalette(file, layout, palette)) {
    std::fclose(file);
    return Sprite_Error(kMessageNotBmp);
  }
  const unsigned char* map = NormalisePalette(palette, layout.bits);
  if (!map) {
    std::fclose(file);
    return Sprite_Error(kMessageBadMode);
  }
  unsigned char paletteMap[256];
  std::memcpy(paletteMap, map, sizeof paletteMap);

  int64_t imageBytes = layout.rowBytes * layout.rows;
  if (int64_t(area->size) < imageBytes + kSpritePixelsOffset) {
    std::fclose(file);
    return Sprite_Error(kMessageAreaTooSmall);
  }

  unsigned char* pixels = Sprite_Pixels(area);
  std::memset(pixels, 0, size_t(imageBytes));
  if (std::fseek(file, long(layout.pixelOffset), SEEK_SET) != 0) {
    std::fclose(file);
    return Sprite_Error(kMessageBmpShort);
  }
  for (int64_t i = 0; i < layout.rows; ++i) {
    // Rows are stored bottom row first unless the height was negative.
    int64_t spriteRow = layout.topDown ? i : layout.rows - 1 - i;
    unsigned char* row = pixels + spriteRow * layout.rowBytes;
    if (std::fread(row, 1, size_t(layout.rowBytes), file) != size_t(layout.rowBytes)) {
      std::fclose(file);
      return Sprite_Error(kMessageBmpShort);
    }
    if (layout.bits == 1) {
      for (int64_t k = 0; k < layout.rowBytes; ++k) reverseEndian(row + k);
    }
    for (int64_t k = 0; k < layout.rowBytes; ++k) row[k] = paletteMap[row[k]];
    ClearRowPadding(row, layout.rowBytes, layout.width, layout.bits);
  }
  std::fclose(file);
  WriteLoadedHeader(area, layout.rowBytes, layout.width, layout.rows, layout.bits);
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// TIFF reading

// libtiff's global handlers are switched off before every use, so that probing a file never
// prints.
void SilenceTiff() {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
}

TIFF* OpenTiff(const char16_t* path, const char* mode) {
  SilenceTiff();
  char posix[kPosixPathBytes];
  Filename_SemiPosixToPosix(path, posix);
  return TIFFOpen(posix, mode);
}

}  // namespace

int TiffPageCount(const char16_t* path) {
  TIFF* tiff = OpenTiff(path, "r");
  if (tiff == nullptr) return -1;
  int pages = TIFFNumberOfDirectories(tiff);
  TIFFClose(tiff);
  return pages;
}

namespace {

// The tags of one TIFF page as the readers use them.
struct TiffPage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bitsPerSample = 1;
  uint16_t samplesPerPixel = 1;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  float xResolution = 0;
  float yResolution = 0;
  uint16_t resolutionUnit = RESUNIT_INCH;
};

// Selects page g_ImageNumberInFile and reads its tags (absent tags keep their defaults).
bool ReadTiffPage(TIFF* tiff, TiffPage& page) {
  if (!TIFFSetDirectory(tiff, tdir_t(g_ImageNumberInFile))) return false;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &page.bitsPerSample);
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &page.samplesPerPixel);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &page.photometric);
  TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &page.xResolution);
  TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &page.yResolution);
  TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &page.resolutionUnit);
  return page.width > 0 && page.height > 0;
}

// The resolution of a TIFF page in dots per inch: no unit means 200 dpi, centimetres are
// converted, inches (or an unknown unit) are taken as they are. Pages rendered from a PDF
// document (IsRenderedPdfPage) carry the resolution they were rendered at in the page record
// instead; a user's own file of such a name keeps its own resolution.
// A resolution read from a file is bounded before it becomes an integer: one that is not a number
// or is negative is 0 (unknown), a larger one than any page is kept at is cut to the largest.
int TiffDpi(const char16_t* path, const TiffPage& page) {
  if (IsRenderedPdfPage(path)) return g_ShownPageImage.resolution();
  if (page.resolutionUnit == RESUNIT_NONE) return 200;
  double dpi = double(page.xResolution);
  if (page.resolutionUnit == RESUNIT_CENTIMETER) dpi *= 2.54;
  if (!(dpi >= 0)) return 0;
  return int(std::min(dpi, kLargestTiffDpi));
}

// The page is no larger than the largest page the program reads.
bool TiffPageFits(const TiffPage& page) {
  return page.width <= kLargestTiffPageSide && page.height <= kLargestTiffPageSide;
}

sp_error* PreLoadTiff(const char16_t* path, int* size, int* width, int* height, int* mode, int* dpi, bool raw) {
  TIFF* tiff = OpenTiff(path, "r");
  if (!tiff) return Sprite_Error(kMessageTiffUnreadable);
  TiffPage page;
  bool ok = ReadTiffPage(tiff, page);
  TIFFClose(tiff);
  if (!ok) return Sprite_Error(kMessageTiffUnreadable);
  if (!TiffPageFits(page)) return Sprite_Error(kMessageAreaTooSmall);
  int64_t rowBytes = MeasuredRowBytes(page.width, page.bitsPerSample);
  if (ImageBytesOrNone(rowBytes, page.height) < 0 || page.width > kLargestImageSide)
    return Sprite_Error(kMessageAreaTooSmall);
  PutMeasurements(rowBytes, page.width, page.height, page.bitsPerSample, TiffDpi(path, page), raw, size, width, height,
                  mode, dpi);
  return nullptr;
}

// Fills sprite rows firstRow .. firstRow + rows - 1 from a band of libtiff's RGBA raster (top row
// first). 8-bit pages keep their grey level in the file's sense (min-is-white pages are turned
// back round); 4-bit pages the same in 4 bits, leftmost pixel in the high nibble; 1-bit pages set
// a bit for every dark pixel.
void FillFromRaster(const uint32_t* raster, uint32_t firstRow, uint32_t rows, const TiffPage& page,
                    unsigned char* pixels, int64_t rowBytes) {
  const uint32_t width = page.width;
  const bool minIsWhite = page.photometric == PHOTOMETRIC_MINISWHITE;
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t* source = raster + size_t(r) * width;
    unsigned char* row = pixels + int64_t(firstRow + r) * rowBytes;
    if (page.bitsPerSample == 8) {
      for (uint32_t i = 0; i < width; ++i) {
        int g = greyValueFromTIFF(source[i]);
        row[i] = static_cast<unsigned char>(minIsWhite ? 255 - g : g);
      }
    } else if (page.bitsPerSample == 4) {
      for (uint32_t i = 0; i < width; ++i) {
        int g = greyValueFromTIFF(source[i]);
        int level = (minIsWhite ? 255 - g : g) >> 4;
        if (i % 2 == 0) row[i / 2] = static_cast<unsigned char>(level << 4);
        else row[i / 2] = static_cast<unsigned char>(row[i / 2] | level);
      }
    } else {
      for (uint32_t i = 0; i < width; ++i) {
        if (i % 8 == 0) row[i / 8] = 0;
        if (greyValueFromTIFF(source[i]) < 128) row[i / 8] = static_cast<unsigned char>(row[i / 8] | (1u << (i % 8)));
      }
    }
    ClearRowPadding(row, rowBytes, width, page.bitsPerSample == 8 ? 8 : page.bitsPerSample == 4 ? 4 : 1);
  }
}

// Whether the page's rows can be taken as they are stored: one 1- or 8-bit grey sample a pixel,
// in either sense, rows stored top to bottom and left to right, in strips of whole rows that fit
// the sprite's rows. Through libtiff's RGBA raster such a page's 1-bit pixels come out black or
// white and its 8-bit pixels as their own samples (a min-is-white page's turned round, then back),
// so reading its strips gives the same pixels. `sense` is the photometric interpretation the
// raster reads the samples in (the tag's, or libtiff's guess when the tag is missing or
// unreadable): a 1-bit page is read in that sense; an 8-bit page needs the tag, since its
// samples are kept in the file's own sense.
// Besides being faster, this road decodes each strip once: the raster decodes a strip again for
// every band that starts inside it, so a page stored as one tall strip would be decoded once per
// band (a 200-byte file claiming a 23309 x 14843 page took more than 25 s that way).
bool TiffRowsReadDirectly(TIFF* tiff, const TiffPage& page, int64_t rowBytes, uint16_t sense) {
  if (!g_ReadTiffRowsDirectly || (page.bitsPerSample != 1 && page.bitsPerSample != 8) || page.samplesPerPixel != 1 ||
      TIFFIsTiled(tiff))
    return false;
  const tmsize_t lineBytes = TIFFScanlineSize(tiff);
  uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (lineBytes <= 0 || lineBytes > rowBytes || rowsPerStrip == 0 ||
      TIFFStripSize(tiff) < lineBytes * tmsize_t(std::min(rowsPerStrip, page.height)))
    return false;
  uint16_t photometric = 0;
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) {
    if (page.bitsPerSample != 1) return false;
    photometric = sense;
  }
  if (photometric != sense) return false;
  if (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK) return false;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  uint16_t extraSamples = 0;
  uint16_t* extraSampleKinds = nullptr;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraSamples, &extraSampleKinds);
  return orientation == ORIENTATION_TOPLEFT && extraSamples == 0;
}

// Each byte with its 8 bits in the opposite order: the file's leftmost pixel is its bytes' high
// bit, the sprite's the low bit.
struct ReversedBytes {
  unsigned char of[256];
  constexpr ReversedBytes() : of() {
    for (int b = 0; b < 256; ++b) {
      int r = 0;
      for (int k = 0; k < 8; ++k)
        if (b & (1 << k)) r |= 0x80 >> k;
      of[b] = static_cast<unsigned char>(r);
    }
  }
};
constexpr ReversedBytes kReversedBytes;

// Reads a page that TiffRowsReadDirectly allows strip by strip into the sprite rows: 8-bit
// samples as they are; for 1 bit, a set bit for every dark pixel (a 1 sample on a min-is-white
// page, a 0 sample on a min-is-black one). The strips are decoded whole into one buffer,
// zero-filled once and used for every strip, as the RGBA raster decodes them, so a strip whose
// data ends early leaves the same rows behind. `sense` is the samples' photometric
// interpretation (TiffRowsReadDirectly). False (message 725) at the first strip that cannot be
// decoded.
int ReadTiffRows(TIFF* tiff, const TiffPage& page, unsigned char* pixels, int64_t rowBytes, uint16_t sense) {
  const tmsize_t lineBytes = TIFFScanlineSize(tiff);
  const tmsize_t stripBytes = TIFFStripSize(tiff);
  uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::min(rowsPerStrip, page.height);
  unsigned char* strip = static_cast<unsigned char*>(_TIFFmalloc(stripBytes));
  if (strip == nullptr) return kMessageTiffUnreadable;
  std::memset(strip, 0, size_t(stripBytes));
  const unsigned char flip = sense == PHOTOMETRIC_MINISBLACK ? 0xFF : 0x00;
  int message = 0;
  for (uint32_t first = 0, s = 0; first < page.height; first += rowsPerStrip, ++s) {
    const uint32_t rows = std::min(rowsPerStrip, page.height - first);
    if (TIFFReadEncodedStrip(tiff, s, strip, lineBytes * tmsize_t(rows)) < 0) {
      message = kMessageTiffUnreadable;
      break;
    }
    for (uint32_t r = 0; r < rows; ++r) {
      const unsigned char* in = strip + size_t(r) * size_t(lineBytes);
      unsigned char* row = pixels + int64_t(first + r) * rowBytes;
      if (page.bitsPerSample == 8)
        std::memcpy(row, in, size_t(lineBytes));
      else
        for (tmsize_t k = 0; k < lineBytes; ++k) row[k] = static_cast<unsigned char>(kReversedBytes.of[in[k]] ^ flip);
      ClearRowPadding(row, rowBytes, page.width, page.bitsPerSample);
    }
  }
  _TIFFfree(strip);
  return message;
}

// Decodes the page through libtiff's RGBA interface band by band into the sprite rows (or, for a
// page TiffRowsReadDirectly allows, from its strips as they are); false at
// the first strip or tile that cannot be decoded (carrying on would fill the rest of the page with
// copies of the last good strip, a damaged page that looks whole). A raster band that cannot be
// had is message 724, anything else that fails 725.
int ReadTiffPixels(TIFF* tiff, const TiffPage& page, unsigned char* pixels, int64_t rowBytes) {
  char problem[1024];
  TIFFRGBAImage image;
  if (!TIFFRGBAImageOK(tiff, problem) || !TIFFRGBAImageBegin(&image, tiff, 1, problem))
    return kMessageTiffUnreadable;
  const uint16_t sense = image.photometric;
  if (TiffRowsReadDirectly(tiff, page, rowBytes, sense)) {
    TIFFRGBAImageEnd(&image);
    return ReadTiffRows(tiff, page, pixels, rowBytes, sense);
  }
  image.req_orientation = ORIENTATION_TOPLEFT;
  const uint32_t bandRows = std::min(page.height, kRasterBandRows);
  uint32_t* raster = static_cast<uint32_t*>(_TIFFmalloc(tmsize_t(uint64_t(page.width) * bandRows * 4)));
  int message = raster ? 0 : kMessageNoRaster;
  for (uint32_t first = 0; message == 0 && first < page.height; first += bandRows) {
    const uint32_t rows = std::min(bandRows, page.height - first);
    image.row_offset = int(first);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, raster, page.width, rows)) message = kMessageTiffUnreadable;
    else FillFromRaster(raster, first, rows, page, pixels, rowBytes);
  }
  if (raster) _TIFFfree(raster);
  TIFFRGBAImageEnd(&image);
  return message;
}

sp_error* LoadTiff(sprite_areainfo* area, const char16_t* path) {
  TIFF* tiff = OpenTiff(path, "r");
  if (!tiff) return Sprite_Error(kMessageTiffUnreadable);
  TiffPage page;
  if (!ReadTiffPage(tiff, page)) {
    TIFFClose(tiff);
    return Sprite_Error(kMessageTiffUnreadable);
  }
  // The sprite holds 1, 4 or 8 bits per pixel; a page of any other depth has no sprite form.
  int bits = page.bitsPerSample;
  if (bits != 1 && bits != 4 && bits != 8) {
    TIFFClose(tiff);
    return Sprite_Error(kMessageBadMode);
  }
  int64_t rowBytes = Sprite_RowBytes(page.width, bits);
  int64_t imageBytes = ImageBytesOrNone(rowBytes, page.height);
  if (!TiffPageFits(page) || imageBytes < 0 || page.width > kLargestImageSide ||
      int64_t(area->size) < imageBytes + kSpritePixelsOffset) {
    TIFFClose(tiff);
    return Sprite_Error(kMessageAreaTooSmall);
  }
  const int message = ReadTiffPixels(tiff, page, Sprite_Pixels(area), rowBytes);
  TIFFClose(tiff);
  if (message != 0) return Sprite_Error(message);
  WriteLoadedHeader(area, rowBytes, page.width, page.height, bits);
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Writing

// The geometry of the sprite an area holds, for the writers.
struct SpriteGeometry {
  int width = 0;
  int height = 0;
  int bits = 0;
  int64_t rowBytes = 0;
  const unsigned char* pixels = nullptr;
};

// 0 and the geometry, or the message refusing the area: 707 no area (or no real image), 701 bad
// mode.
int ReadGeometry(sprite_areainfo* area, SpriteGeometry& geometry) {
  if (!area) return kMessageNoSprite;
  sprite_header* header = Sprite_Header(area);
  geometry.bits = Sprite_BitsPerPixel(header->mode);
  if (geometry.bits == 0) return kMessageBadMode;
  char name[kSpriteNameBytes + 1];
  Sprite_GetName(area, name, 1);
  sprite_info info;
  if (Sprite_ReadInfo(area, name, &info)) return kMessageBadMode;
  geometry.rowBytes = (int64_t(header->width) + 1) * 4;
  // A header whose width does not fit its rows holds no image the writers could read.
  if (info.width < 1 || info.height < 1 || int64_t(info.width) * geometry.bits > geometry.rowBytes * 8)
    return kMessageNoSprite;
  geometry.width = info.width;
  geometry.height = info.height;
  geometry.pixels = Sprite_Pixels(area);
  Sprite_ClearError();
  return 0;
}

// BMP writer shared by Sprite_Save and Sprite_SaveMem.
sp_error* WriteBmp(sprite_areainfo* area, const unsigned char* sourcePixels, const char16_t* path, bool fromMemory) {
  SpriteGeometry geometry;
  int message = ReadGeometry(area, geometry);
  if (message != 0) return Sprite_Error(message);
  if (fromMemory && !sourcePixels) return Sprite_Error(kMessageNoSprite);
  const unsigned char* pixels = fromMemory ? sourcePixels : geometry.pixels;

  FILE* file = Uni_fopen(path, u"wb");
  if (!file) return Sprite_Error(kMessageNoOutput);

  const int bits = geometry.bits;
  const int64_t rowBytes = geometry.rowBytes;
  const int pixelOffset = bits == 1 ? 62 : bits == 4 ? 118 : 1078;
  int32_t pixelsPerMetre = kDefaultPixelsPerMetre;
  if (!fromMemory && g_ShownPageImage.isImage(area)) pixelsPerMetre = int32_t(g_ShownPageImage.resolution() * kInchesPerMetre);

  std::fputc('B', file);
  std::fputc('M', file);
  _fputw(int(rowBytes * geometry.height + pixelOffset), file);
  _fputd(0, file);
  _fputd(0, file);
  _fputw(pixelOffset, file);
  _fputw(kBmpInfoHeaderBytes, file);
  _fputw(geometry.width, file);
  _fputw(geometry.height, file);  // positive: bottom row first
  _fputd(1, file);
  _fputd(bits, file);
  _fputw(0, file);  // no compression
  _fputw(0, file);  // image size
  _fputw(pixelsPerMetre, file);
  _fputw(pixelsPerMetre, file);
  _fputw(0, file);  // colours used
  _fputw(0, file);  // important colours

  // Palette: white then black for 1 bit (a set bit is ink); ascending greys otherwise, the 16
  // greys spread evenly from black to white so they read back as the levels they were.
  if (bits == 1) {
    const unsigned char entries[8] = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0};
    std::fwrite(entries, 1, sizeof entries, file);
  } else {
    int entries = 1 << bits;
    for (int k = 0; k < entries; ++k) {
      unsigned char grey = static_cast<unsigned char>(k * 255 / (entries - 1));
      const unsigned char entry[4] = {grey, grey, grey, 0};
      std::fwrite(entry, 1, sizeof entry, file);
    }
  }

  if (geometry.width > kBmpWidestSaved) {
    std::fclose(file);
    return Sprite_Error(kMessageBmpTooWide);
  }

  std::vector<unsigned char> row(static_cast<size_t>(rowBytes));
  for (int64_t r = geometry.height - 1; r >= 0; --r) {
    const unsigned char* source = pixels + r * rowBytes;
    for (int64_t k = 0; k < rowBytes; ++k) {
      unsigned char byte = source[k];
      if (bits == 1) reverseEndian(&byte);
      else if (fromMemory) byte = static_cast<unsigned char>(255 - byte);
      row[size_t(k)] = byte;
    }
    if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) {
      std::fclose(file);
      return Sprite_Error(kMessageBmpWriteShort);
    }
  }
  if (std::fclose(file) != 0) return Sprite_Error(kMessageBmpWriteShort);
  File_SetType(path, kFileTypeBMP);
  return nullptr;
}

// A PICT picture being put together: big-endian values, opcodes word-aligned.
class PictBuilder {
 public:
  void Byte(unsigned value) { m_bytes.push_back(static_cast<unsigned char>(value)); }
  void Word(unsigned value) {
    Byte(value >> 8);
    Byte(value);
  }
  void Long(uint32_t value) {
    Word(value >> 16);
    Word(value & 0xFFFF);
  }
  void Rectangle(int top, int left, int bottom, int right) {
    Word(unsigned(top));
    Word(unsigned(left));
    Word(unsigned(bottom));
    Word(unsigned(right));
  }
  void Colour(unsigned red, unsigned green, unsigned blue) {
    Word(red);
    Word(green);
    Word(blue);
  }
  void Bytes(const unsigned char* data, size_t count) { m_bytes.insert(m_bytes.end(), data, data + count); }
  void AlignToWord() {
    if (m_bytes.size() % 2 != 0) Byte(0);
  }
  size_t Size() const { return m_bytes.size(); }
  void PutWordAt(size_t offset, unsigned value) {
    m_bytes[offset] = static_cast<unsigned char>(value >> 8);
    m_bytes[offset + 1] = static_cast<unsigned char>(value);
  }
  const std::vector<unsigned char>& Data() const { return m_bytes; }

 private:
  std::vector<unsigned char> m_bytes;
};

// PackBits: runs of three or more equal bytes as (1 - count, byte), everything else as literal
// runs (count - 1, bytes), at most 128 bytes a run.
void PackBits(const unsigned char* source, size_t count, std::vector<unsigned char>& out) {
  size_t i = 0;
  while (i < count) {
    size_t run = 1;
    while (i + run < count && run < 128 && source[i + run] == source[i]) ++run;
    if (run >= 3) {
      out.push_back(static_cast<unsigned char>(257 - run));
      out.push_back(source[i]);
      i += run;
      continue;
    }
    size_t start = i;
    while (i < count && i - start < 128) {
      if (i + 2 < count && source[i] == source[i + 1] && source[i] == source[i + 2]) break;
      ++i;
    }
    out.push_back(static_cast<unsigned char>(i - start - 1));
    out.insert(out.end(), source + start, source + i);
  }
}

// QuickDraw opcodes of a version 2 picture.
constexpr unsigned kOpClip = 0x0001;
constexpr unsigned kOpVersion = 0x0011;
constexpr unsigned kOpRGBFgCol = 0x001A;
constexpr unsigned kOpRGBBkCol = 0x001B;
constexpr unsigned kOpDefHilite = 0x001E;
constexpr unsigned kOpPackBitsRect = 0x0098;
constexpr unsigned kOpEndPic = 0x00FF;
constexpr unsigned kOpHeader = 0x0C00;
constexpr unsigned kSrcCopy = 0;

// The standard colour tables of the three depths (resource ids 33, 36 and 40): white to black
// in 2, 16 or 256 steps, entry 0 white.
void PutStandardGreyTable(PictBuilder& picture, int bits) {
  const unsigned entries = 1u << bits;
  picture.Long(uint32_t(bits + 32));  // seed: the table's resource id
  picture.Word(0);                    // flags: a pixel map's table
  picture.Word(entries - 1);
  for (unsigned i = 0; i < entries; ++i) {
    unsigned level = 0xFFFF - i * (0xFFFF / (entries - 1));
    picture.Word(i);
    picture.Colour(level, level, level);
  }
}

// The picture: a version 2 header at the page resolution, the clip rectangle, background white
// and foreground black (desktop colours 0 and 7), and one source copy of the pixel map.
void BuildPict(const SpriteGeometry& geometry, int dpi, PictBuilder& picture) {
  const int width = geometry.width;
  const int height = geometry.height;
  const int bits = geometry.bits;
  const unsigned rowBytes = unsigned(geometry.rowBytes);
  const uint32_t resolution = uint32_t(std::clamp(dpi, 0, 0x7FFF)) << 16;

  picture.Word(0);  // picture size, filled in at the end
  picture.Rectangle(0, 0, height, width);
  picture.Word(kOpVersion);
  picture.Word(0x02FF);
  picture.Word(kOpHeader);
  picture.Word(0xFFFE);  // extended version 2
  picture.Word(0);
  picture.Long(resolution);
  picture.Long(resolution);
  picture.Rectangle(0, 0, height, width);
  picture.Long(0);
  picture.Word(kOpDefHilite);
  picture.Word(kOpClip);
  picture.Word(10);
  picture.Rectangle(0, 0, height, width);
  picture.Word(kOpRGBBkCol);
  picture.Colour(0xFFFF, 0xFFFF, 0xFFFF);
  picture.Word(kOpRGBFgCol);
  picture.Colour(0, 0, 0);

  picture.Word(kOpPackBitsRect);
  picture.Word(rowBytes | 0x8000);  // a pixel map
  picture.Rectangle(0, 0, height, width);
  picture.Word(0);             // version
  picture.Word(0);             // pack type: PackBits rows
  picture.Long(0);             // pack size
  picture.Long(72u << 16);     // resolution of the off-screen world
  picture.Long(72u << 16);
  picture.Word(0);             // indexed pixels
  picture.Word(unsigned(bits));
  picture.Word(1);             // one component
  picture.Word(unsigned(bits));
  picture.Long(0);             // plane bytes
  picture.Long(0);             // colour table handle
  picture.Long(0);             // reserved
  PutStandardGreyTable(picture, bits);
  picture.Rectangle(0, 0, height, width);  // source
  picture.Rectangle(0, 0, height, width);  // destination
  picture.Word(kSrcCopy);

  std::vector<unsigned char> row(rowBytes);
  std::vector<unsigned char> packed;
  packed.reserve(rowBytes + rowBytes / 128 + 2);
  for (int r = 0; r < height; ++r) {
    const unsigned char* source = geometry.pixels + int64_t(r) * geometry.rowBytes;
    std::memcpy(row.data(), source, rowBytes);
    if (bits == 1) {
      for (unsigned char& byte : row) reverseEndian(&byte);
    }
    if (rowBytes < 8) {
      picture.Bytes(row.data(), rowBytes);
      continue;
    }
    packed.clear();
    PackBits(row.data(), rowBytes, packed);
    if (rowBytes > 250) picture.Word(unsigned(packed.size()));
    else picture.Byte(unsigned(packed.size()));
    picture.Bytes(packed.data(), packed.size());
  }
  picture.AlignToWord();
  picture.Word(kOpEndPic);
  picture.PutWordAt(0, unsigned(picture.Size() & 0xFFFF));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

sp_error* Sprite_PreLoad(const char16_t* path, int* size, int* width, int* height, int* mode, int* dpi, bool raw) {
  Sprite_ClearError();
  if (!path) return Sprite_Error(kMessageBmpNoOpen);
  if (KindOfImage(path) == ImageKind::Tiff) return PreLoadTiff(path, size, width, height, mode, dpi, raw);
  return PreLoadBmp(path, size, width, height, mode, dpi, raw);
}

sp_error* Sprite_Load(sprite_areainfo* area, const char16_t* path) {
  Sprite_ClearError();
  if (!area) return Sprite_Error(kMessageNoSprite);
  if (!path) return Sprite_Error(kMessageBmpNoOpen);
  if (KindOfImage(path) == ImageKind::Tiff) return LoadTiff(area, path);
  return LoadBmp(area, path);
}

sp_error* Sprite_SaveTIFF(sprite_areainfo* area, const char16_t* path) {
  Sprite_ClearError();
  SpriteGeometry geometry;
  int message = ReadGeometry(area, geometry);
  if (message != 0) return Sprite_Error(message);

  TIFF* tiff = OpenTiff(path, "w");
  if (!tiff) return Sprite_Error(kMessageNoOutput);
  const float dpi = float(g_ShownPageImage.resolution());
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, double(dpi));
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, double(dpi));
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(geometry.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(geometry.height));
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(geometry.bits == 1 ? COMPRESSION_CCITTRLE : COMPRESSION_PACKBITS));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(geometry.bits));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, uint32_t(geometry.width)));

  size_t bufferBytes = std::max<size_t>(size_t(geometry.rowBytes), size_t(TIFFScanlineSize(tiff)));
  unsigned char* scanline = static_cast<unsigned char*>(_TIFFmalloc(tmsize_t(bufferBytes)));
  if (!scanline) {
    TIFFClose(tiff);
    return Sprite_Error(kMessageNoRaster);
  }
  std::memset(scanline, 0, bufferBytes);
  bool written = true;
  for (int i = 0; i < geometry.height && written; ++i) {
    std::memcpy(scanline, geometry.pixels + int64_t(i) * geometry.rowBytes, size_t(geometry.rowBytes));
    if (geometry.bits == 1) {
      for (int64_t k = 0; k < geometry.rowBytes; ++k) reverseEndian(scanline + k);
    }
    written = TIFFWriteScanline(tiff, scanline, uint32_t(i), 0) == 1;
  }
  if (written) written = TIFFFlush(tiff) == 1;
  TIFFClose(tiff);
  _TIFFfree(scanline);
  if (!written) return Sprite_Error(kMessageNoOutput);
  File_SetType(path, kFileTypeTIFF);
  return nullptr;
}

sp_error* Sprite_SavePict(sprite_areainfo* area, const char16_t* path) {
  Sprite_ClearError();
  SpriteGeometry geometry;
  int message = ReadGeometry(area, geometry);
  if (message != 0) return Sprite_Error(message);
  // The picture's coordinates and the pixel map's row bytes are 16-bit quantities.
  if (geometry.width > 0x7FFF || geometry.height > 0x7FFF || geometry.rowBytes >= 0x4000)
    return Sprite_Error(kMessageNoPictWorld);

  PictBuilder picture;
  try {
    BuildPict(geometry, g_ShownPageImage.resolution(), picture);
  } catch (const std::bad_alloc&) {
    return Sprite_Error(kMessageNoPictWorld);
  }

  FILE* file = Uni_fopen(path, u"wb");
  if (!file) return Sprite_Error(kMessageNoOutput);
  unsigned char header[kPictFileHeaderBytes] = {0};
  char16_t text[256];
  Msgs_Lookup(kMessagePictHeader, text, 256);
  const char* bytes = UnicodeToAnsi(text);
  std::memcpy(header, bytes, std::min(std::strlen(bytes), sizeof header));
  bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
  const std::vector<unsigned char>& data = picture.Data();
  ok = ok && std::fwrite(data.data(), 1, data.size(), file) == data.size();
  ok = (std::fclose(file) == 0) && ok;
  if (!ok) return Sprite_Error(kMessagePictShort);
  File_SetType(path, kFileTypePICT);
  return nullptr;
}

sp_error* Sprite_Save(sprite_areainfo* area, const char16_t* path) {
  Sprite_ClearError();
  return WriteBmp(area, nullptr, path, false);
}

sp_error* Sprite_SaveMem(sprite_areainfo* area, const void* pixels, const char16_t* path) {
  Sprite_ClearError();
  return WriteBmp(area, static_cast<const unsigned char*>(pixels), path, true);
}

unsigned char* NormalisePalette(const RGBColor* palette, int bits) {
  if (bits > 8) {
    Msgs_Report(0, kMessagePaletteTooDeep);
    return nullptr;
  }
  if (bits < 1 || !palette) return nullptr;
  const int n = 1 << bits;
  std::memset(g_PaletteMap, 0, sizeof g_PaletteMap);
  const int slots = 8 / bits;
  for (int i = 0; i < n; ++i) {
    int mean = (int(palette[i].red) + int(palette[i].green) + int(palette[i].blue)) / 3;
    int level = n * mean / 65536;
    if (bits == 1) level = 1 - level;  // dark entries are ink
    for (int j = 0; j < 256; ++j) {
      for (int k = 0; k < slots; ++k) {
        int shift = k * bits;
        if (((j >> shift) & (n - 1)) == i)
          g_PaletteMap[j] = static_cast<unsigned char>(g_PaletteMap[j] + (level << shift));
      }
    }
  }
  return g_PaletteMap;
}

void reverseEndian(unsigned char* byte) {
  unsigned value = *byte;
  value = ((value & 0xF0) >> 4) | ((value & 0x0F) << 4);
  value = ((value & 0xCC) >> 2) | ((value & 0x33) << 2);
  value = ((value & 0xAA) >> 1) | ((value & 0x55) << 1);
  *byte = static_cast<unsigned char>(value);
}

int greyValueFromTIFF(uint32_t pixel) {
  int red = int(pixel & 0xFF);
  int green = int((pixel >> 8) & 0xFF);
  int blue = int((pixel >> 16) & 0xFF);
  return (red + green + blue) / 3;
}

int chartoint(const void* pointer) {
  int32_t value;
  std::memcpy(&value, pointer, sizeof value);
  return value;
}
