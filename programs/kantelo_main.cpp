// Kantelo's program entry. The application shell, page reading and the score window are not
// built yet: until they are, the program loads the page images it is given through the page
// loader (every page of a multi-page TIFF) and reports what it found on each.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/core/Utf8.h"
#include "host/resources/HostResources.h"
#include "platform/Hook.h"
#include "platform/PageImage.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"

namespace {

std::string Text(const sp_error* error) {
  std::u16string text(error->errmess);
  return host::Utf16ToUtf8(text);
}

// Loads every page of one image file; false when the file gives no page at all.
bool ReportPages(const std::string& posixPath) {
  char16_t path[1024];
  std::error_code ec;
  std::string absolute = std::filesystem::absolute(posixPath, ec).string();
  if (ec || Filename_PosixToSemiPosix(absolute.c_str(), path, 1024) != 0) {
    std::printf("Kantelo: %s: not a usable path\n", posixPath.c_str());
    return false;
  }
  int pages = 0;
  for (uint16_t page = 0;; page++) {
    g_ImageNumberInFile = page;
    // Measured twice: in pixels for the report, then as the sprite area needs it.
    int size = 0, pixelsWide = 0, rows = 0, bits = 0, words = 0, lastRow = 0, mode = 0, dpi = 0;
    sp_error* error = Sprite_PreLoad(path, &size, &pixelsWide, &rows, &bits, &dpi, true);
    if (error == nullptr) error = Sprite_PreLoad(path, &size, &words, &lastRow, &mode, &dpi, false);
    if (error != nullptr) {
      if (pages == 0) std::printf("Kantelo: %s: %s\n", posixPath.c_str(), Text(error).c_str());
      break;
    }
    std::vector<int32_t> block((size_t(size) + 1032 + 3) / 4, 0);
    auto* area = reinterpret_cast<sprite_areainfo*>(block.data());
    area->size = int32_t(block.size() * 4);
    error = Sprite_Load(area, path);
    if (error != nullptr) {
      std::printf("Kantelo: %s page %d: %s\n", posixPath.c_str(), page + 1, Text(error).c_str());
      break;
    }
    const auto* sprite = reinterpret_cast<const sprite_header*>(
        reinterpret_cast<const uint8_t*>(area) + kSpriteHeaderOffset);
    std::printf("Kantelo: %s page %d: %d x %d pixels at %d dpi, %s\n", posixPath.c_str(), page + 1,
                pixelsWide, rows, dpi,
                sprite->mode == kSpriteMode1 ? "1 bit" : sprite->mode == kSpriteMode4 ? "4-bit grey" : "8-bit grey");
    pages++;
    if (!posixPath.ends_with(".tif") && !posixPath.ends_with(".tiff")) break;
  }
  return pages > 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef NDEBUG
  // A debug build names the hooks whose providers have not installed them.
  ReportHooksAtPlaceholders(stderr);
#endif
  std::string text;
  if (!host::MessageText(638, text)) {
    std::printf("Kantelo: the message catalogue is missing from %s\n", host::ResourcesFolder().c_str());
    return 1;
  }
  InitialiseProgramPaths();
  bool allLoaded = true;
  for (int i = 1; i < argc; i++) allLoaded = ReportPages(argv[i]) && allLoaded;
  std::printf("Kantelo: page reading, score assembly and the score window are not built yet.\n");
  return allLoaded ? 0 : 1;
}
