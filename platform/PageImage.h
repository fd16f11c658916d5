// Page image files: TIFF (one page per directory, through libtiff) and Windows BMP are read into
// sprite areas; sprite areas are written as TIFF, BMP and PICT.
//
// Paths are program paths (platform/Paths.h). The reader is chosen by the path's extension
// (".bmp", ".tif", ".tiff", any case), or from the file's type mark or first bytes when the path
// has none. Results come back through the sprite error block (platform/Sprite.h): null is
// success, otherwise the text of a numbered message:
//   617 palette of more than 8 bits   694 BMP does not open       695 24-bit BMP
//   696 no room for the PICT image    698 not a usable BMP file   699 sprite area too small
//   700 BMP pixel data short          701 depth not supported     702 output file not created
//   703 text of the PICT file header  704 PICT not written whole  705 too wide for BMP
//   706 BMP pixels not written whole  707 no area or no sprite    724 no memory for the TIFF raster
//   725 TIFF file or page unreadable  764 compressed BMP
//
// The loaders run on the main thread and on the reading task; the error block, the page number
// and the palette map are shared between them.
#pragma once
#include <cstdint>

#include "host/core/HostTypes.h"
#include "platform/Sprite.h"

// The page shown, as the page image files see it: where its 1-bit image and its resolution (dots
// per inch) are kept. The page store binds it to its record of the page shown; unbound, no area
// is the page shown and the resolution is 0. The writers write the page shown's resolution, and a
// page rendered from a PDF document takes it when it is measured.
struct ShownPageImage {
  sprite_areainfo* const* area = nullptr;
  const int32_t* dpi = nullptr;

  int32_t resolution() const { return dpi ? *dpi : 0; }
  bool isImage(const sprite_areainfo* candidate) const { return area && candidate && candidate == *area; }
};
inline ShownPageImage g_ShownPageImage;

// The TIFF directory (page, from 0) that Sprite_PreLoad and Sprite_Load select; set by the
// caller before measuring or loading.
extern uint16_t g_ImageNumberInFile;
// Whether 1-bit and 8-bit grey TIFF pages are read from their strips as they are stored (the
// default) rather than through libtiff's RGBA raster like other pages; both give the same
// pixels. For checks.
extern bool g_ReadTiffRowsDirectly;

// Measures a BMP or TIFF file without loading its pixels. With `raw` false the outputs are ready
// for a sprite area: size = image bytes + 1024, width = row bytes / 4 - 1, height = rows - 1 and
// mode 18, 20 or 21 for 1, 4 or 8 bits (mode is left alone for other depths). With `raw` true:
// size = image bytes, width in pixels, height in rows, mode = bits per sample. The resolution in
// dots per inch is always written. Any output may be null.
sp_error* Sprite_PreLoad(const char16_t* path, int* size, int* width, int* height, int* mode, int* dpi, bool raw);
// The number of pages (directories) of a TIFF file, counted with libtiff's messages off; -1
// when libtiff cannot open it.
int TiffPageCount(const char16_t* path);
// The largest page read, in pixels either way: positions on a page are 16-bit quantities in the
// page record, so a wider or higher page could not be worked with. Larger pages are refused
// before anything of their size is allocated.
constexpr int kLargestPageSide = 32767;

// Loads the page into the area (whose size field holds the block's capacity) as a 1, 4 or 8 bpp
// sprite named "scanned". A failed load leaves the area's header as it was (its pixels may be
// partly written). A TIFF page wider or higher than 32767 pixels is refused with 699 before
// anything is allocated.
sp_error* Sprite_Load(sprite_areainfo* area, const char16_t* path);

// Writes the sprite as a one-page TIFF at the resolution of the page shown (0 = white; CCITT
// modified Huffman for 1 bit, PackBits otherwise) and marks it as type 1695.
sp_error* Sprite_SaveTIFF(sprite_areainfo* area, const char16_t* path);
// Writes the sprite as a PICT file (512-byte header, then a version 2 picture holding the
// bitmap at the resolution of the page shown) and marks it as type 1693.
sp_error* Sprite_SavePict(sprite_areainfo* area, const char16_t* path);
// Writes the sprite as a BMP file, bottom row first, and marks it as type 1692. The
// resolution is that of the page shown when the area is its image, else 3780 pixels per
// metre (96 dpi).
sp_error* Sprite_Save(sprite_areainfo* area, const char16_t* path);
// The BMP writer with the area's geometry and depth but the pixels of `pixels`, laid out like
// the area's image; 3780 pixels per metre; the bytes of 4- and 8-bit rows are inverted (255 - value).
sp_error* Sprite_SaveMem(sprite_areainfo* area, const void* pixels, const char16_t* path);

// The palette map of a palette of 2^bits entries (16-bit components, the file's byte in the
// high byte): entry j turns a byte of packed palette indexes into a byte of packed grey levels
// (for 1 bit, dark entries give 1, ink). The table is owned here and rebuilt on each call. Bits
// above 8 report message 617 at once and give null.
unsigned char* NormalisePalette(const RGBColor* palette, int bits);
// True when the path names a page the PDF import rendered: a file ending ".pdf.tif" or
// ".pdf.bmp" directly inside the music-pages "PDF" folder.
bool IsRenderedPdfPage(const char16_t* path);
// Reverses the order of the 8 bits of one byte in place.
void reverseEndian(unsigned char* byte);
// Grey level 0..255 of one pixel of libtiff's RGBA raster (red in the low byte, then green and
// blue): (red + green + blue) / 3.
int greyValueFromTIFF(uint32_t pixel);
// The 32-bit integer stored at a byte address (in the machine's order).
int chartoint(const void* pointer);
