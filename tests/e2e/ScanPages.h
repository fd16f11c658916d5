// Pages for the whole-program scanning runs: a TIFF page turned into the PGM file SANE's pnm
// scanner reads, and the 1-bit page image a run stored in its music-pages folder.
#pragma once
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pages/PageFolders.h"
#include "platform/Mem.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"

namespace scanpages {

namespace fs = std::filesystem;

// A page as 8-bit grey (0 black, 255 white), with its resolution in dots per inch.
struct GreyPage {
  uint32_t width = 0, height = 0;
  float dpi = 0;
  std::vector<uint8_t> pixels;  // rows of `width` bytes
};

// Reads a grey or black-and-white TIFF page as 8-bit grey; false when it is neither.
inline bool ReadGreyPage(const fs::path& tiff, GreyPage* page) {
  TIFF* in = TIFFOpen(tiff.c_str(), "r");
  if (!in) return false;
  uint16_t bits = 0, photometric = PHOTOMETRIC_MINISBLACK;
  TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &page->width);
  TIFFGetField(in, TIFFTAG_IMAGELENGTH, &page->height);
  TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(in, TIFFTAG_PHOTOMETRIC, &photometric);
  page->dpi = 0;
  TIFFGetField(in, TIFFTAG_XRESOLUTION, &page->dpi);
  bool ok = bits == 8 || bits == 1;
  std::vector<uint8_t> row(ok ? size_t(TIFFScanlineSize(in)) : 0);
  page->pixels.assign(ok ? size_t(page->width) * page->height : 0, 0);
  for (uint32_t y = 0; ok && y < page->height; ++y) {
    ok = TIFFReadScanline(in, row.data(), y, 0) >= 0;
    uint8_t* grey = page->pixels.data() + size_t(y) * page->width;
    for (uint32_t x = 0; x < page->width; ++x) {
      uint8_t v = bits == 8 ? row[x] : ((row[x / 8] >> (7 - x % 8)) & 1) ? 255 : 0;
      grey[x] = photometric == PHOTOMETRIC_MINISWHITE ? uint8_t(255 - v) : v;
    }
  }
  TIFFClose(in);
  return ok;
}

// Writes the page as a binary 8-bit PGM file, the file SANE's pnm scanner reads.
inline bool WritePgm(const GreyPage& page, const fs::path& pgm) {
  std::ofstream out(pgm, std::ios::binary);
  out << "P5\n" << page.width << " " << page.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(page.pixels.data()), std::streamsize(page.pixels.size()));
  return bool(out);
}

// Writes the page as an 8-bit grey TIFF file (0 black) with its resolution.
inline bool WriteGreyTiff(const GreyPage& page, const fs::path& tiff) {
  TIFF* out = TIFFOpen(tiff.c_str(), "w");
  if (!out) return false;
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, page.width);
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, page.height);
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, page.height);
  TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(out, TIFFTAG_XRESOLUTION, double(page.dpi));
  TIFFSetField(out, TIFFTAG_YRESOLUTION, double(page.dpi));
  bool ok = true;
  for (uint32_t y = 0; ok && y < page.height; ++y)
    ok = TIFFWriteScanline(out, const_cast<uint8_t*>(page.pixels.data() + size_t(y) * page.width), y, 0) == 1;
  TIFFClose(out);
  return ok;
}

// Writes a grey or black-and-white TIFF page as a binary 8-bit PGM file (0 black, 255 white).
inline bool WritePgmFromTiff(const fs::path& tiff, const fs::path& pgm) {
  GreyPage page;
  return ReadGreyPage(tiff, &page) && WritePgm(page, pgm);
}

// A stored page image: its size and its 1-bit rows as the page store keeps them.
struct StoredPage {
  int width = 0, height = 0, rowBytes = 0;
  std::vector<uint8_t> rows;
};

// The 1-bit page images stored in the page folders of the music-pages folder ("Scan" and four
// digits; the grey image beside one ends in ".tif"), sorted by path.
inline std::vector<fs::path> StoredPageFiles(const fs::path& musicPages) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(musicPages, ec)) {
    if (!entry.is_directory() || entry.path().filename() == "Transfers") continue;
    for (const auto& file : fs::recursive_directory_iterator(entry.path(), ec))
      if (file.is_regular_file() && file.path().filename().string().rfind("Scan", 0) == 0 &&
          !file.path().has_extension())
        files.push_back(file.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Loads a stored page image; false when it cannot be read.
inline bool LoadStoredPage(const fs::path& file, StoredPage* page) {
  char16_t path[kProgramPathBuffer];
  if (Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer) != noErr) return false;
  sprite_areainfo* area = nullptr;
  if (!LoadPageImageFile(path, &area)) return false;
  sprite_header* header = Sprite_Header(area);
  page->rowBytes = header->width * 4 + 4;
  page->height = header->height + 1;
  page->width = page->rowBytes * 8 - header->rbit;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(header) + header->image;
  page->rows.assign(data, data + size_t(page->rowBytes) * size_t(page->height));
  Mem_Free(reinterpret_cast<void**>(&area));
  return true;
}

}  // namespace scanpages
