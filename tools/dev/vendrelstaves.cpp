// vendrelstaves: prints the staves the recognition engine finds in a page image.
//
//   vendrelstaves [--invert] [--page N] [--threshold T] FILE...
//
// Each page (TIFF or BMP) is loaded with the program's page loader and handed to the engine as
// a 1-bit page: on 8-bit pages a grey level below T (default 128) is ink, --invert reads white
// ink on black, and a border of two pixels is cleared as the application clears it. Then the
// engine's own stave search runs on it and the tool prints every stave (system, lines, ends,
// rows of its lines at its middle, spacing, skew, brace), the systems, the dominant spacing and
// the page skew. For people debugging stave finding; not part of the program.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findstav.h"
#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/onebpp.h"
#include "Code/Vendrel/vendrel.h"
#include "Code/Vendrel/vertsegs.h"
#include "host/core/Utf8.h"
#include "platform/PageImage.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"

namespace {

struct options {
  bool invert = false;
  int page = 0;
  int threshold = 128;
};

// The page as the engine takes it: rows of whole 32-bit words, leftmost pixel in the least
// significant bit of each byte, 1 = ink.
struct enginepage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> bits;
};

bool loadpage(const char* file, const options& opt, enginepage& out, std::string& error) {
  char16_t path[kProgramPathBuffer];
  std::string absolute = std::filesystem::absolute(file).string();
  if (Filename_PosixToSemiPosix(absolute.c_str(), path, kProgramPathBuffer) != noErr) {
    error = "path too long";
    return false;
  }
  g_ImageNumberInFile = static_cast<uint16_t>(opt.page);
  int size = 0, width = 0, height = 0, mode = 0, dpi = 0;
  if (sp_error* e = Sprite_PreLoad(path, &size, &width, &height, &mode, &dpi, false)) {
    error = "cannot measure the page: " + host::Utf16ToUtf8(e->errmess);
    return false;
  }
  std::vector<int32_t> area(static_cast<size_t>((int64_t(size) + 1032 + 3) / 4), 0);
  auto* info = reinterpret_cast<sprite_areainfo*>(area.data());
  info->size = size + 1032;
  if (sp_error* e = Sprite_Load(info, path)) {
    error = "cannot load the page: " + host::Utf16ToUtf8(e->errmess);
    return false;
  }
  sprite_info si{};
  Sprite_ReadInfo(info, "scanned", &si);
  int bits = si.mode == kSpriteMode1 ? 1 : si.mode == kSpriteMode8 ? 8 : 0;
  if (bits == 0) {
    error = "only 1-bit and 8-bit pages are handled";
    return false;
  }
  out.width = si.width;
  out.height = si.height;
  int64_t srcRow = Sprite_RowBytes(si.width, bits);
  int64_t dstRow = Sprite_RowBytes(si.width, 1);
  out.bits.assign(static_cast<size_t>(dstRow * si.height), 0);
  const unsigned char* pixels = Sprite_Pixels(info);
  // The application clears a border of two pixels before it hands a page to the engine: rows
  // 0, 1 and the last two stay white, and so do columns 0, 1, the last two and the bits
  // beyond the width.
  for (int y = 2; y < si.height - 2; ++y) {
    const unsigned char* row = pixels + y * srcRow;
    unsigned char* to = out.bits.data() + y * dstRow;
    if (bits == 1) {
      std::memcpy(to, row, static_cast<size_t>(dstRow));
      if (opt.invert)
        for (int64_t i = 0; i < dstRow; ++i) to[i] = static_cast<unsigned char>(~to[i]);
    } else {
      for (int x = 0; x < si.width; ++x)
        if ((row[x] < opt.threshold) != opt.invert) to[x / 8] |= static_cast<unsigned char>(1u << (x % 8));
    }
    to[0] &= 0xFC;
    for (int x = si.width - 2; x < dstRow * 8; ++x) to[x / 8] &= static_cast<unsigned char>(~(1u << (x % 8)));
  }
  return true;
}

void printstaves() {
  std::printf("staves %d, systems %d\n", findstav_nofstaves(), findstav_nofsystems());
  for (int s = 0; s < findstav_nofstaves(); ++s) {
    int left = findstav_leftposn(s), right = findstav_rightposn(s), mid = (left + right) / 2;
    std::printf("  stave %2d  system %2d  lines %d  columns %5d..%5d  spacing %7.2f  skew %5d  brace %d  rows at %d:",
                s, findstav_systemnum(s), findstav_noflines(s), left, right - 1, findstav_spacingforstave(s) / 1024.0,
                findstav_skewforstave(s), findstav_bracetonext(s), mid);
    for (int j = 0; j < findstav_noflines(s); ++j) std::printf(" %d", findstav_lineposn(s, j, mid));
    std::printf("\n");
  }
  for (int sys = 0; sys < findstav_nofsystems(); ++sys) {
    findstav_corners c = findstav_systemposition(sys);
    std::printf("  system %2d: %d staves, top-left (%d, %d), bottom-right (%d, %d)\n", sys, findstav_systemsize(sys),
                c.topleft.p1, c.topleft.p2, c.bottomright.p1, c.bottomright.p2);
  }
  std::printf("dominant spacing %.2f px, largest %.2f px, line thickness %.2f px\n", findscal_getspacing() / 1024.0,
              findscal_getmaximum() / 1024.0, findstav_stafflinethickness() / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  options opt;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--invert") == 0)
      opt.invert = true;
    else if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc)
      opt.page = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--threshold") == 0 && i + 1 < argc)
      opt.threshold = std::atoi(argv[++i]);
    else if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: vendrelstaves [--invert] [--page N] [--threshold T] FILE...\n");
      return 2;
    } else
      files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: vendrelstaves [--invert] [--page N] [--threshold T] FILE...\n");
    return 2;
  }
  intmath_init();
  int failures = 0;
  for (const char* file : files) {
    std::printf("%s\n", file);
    enginepage page;
    std::string error;
    if (!loadpage(file, opt, page, error)) {
      std::printf("  %s\n", error.c_str());
      ++failures;
      continue;
    }
    std::printf("  %d x %d pixels\n", page.width, page.height);
    findstav_tidyup();
    vertsegs_tidyup();
    errortag tag = environ_guard([&] { return onebpp_kantelobmpsetup(page.bits.data(), page.width, page.height, 0); });
    if (tag != nullptr) {
      std::printf("  page set-up: %s\n", tag);
      ++failures;
      onebpp_tidyup();
      continue;
    }
    auto start = std::chrono::steady_clock::now();
    int result = VendrelFindFiveLineStaves(true, nullptr, nullptr);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("  stave finding: %d (%.0f ms)\n", result, ms);
    if (result == 0) {
      printstaves();
      int skew = findskew_calcfromstaves();
      std::printf("page skew %d/1024 (%.3f degrees; positive: lines fall to the right)\n", skew,
                  std::atan(skew / 1024.0) * 180.0 / M_PI);
    } else {
      ++failures;
    }
    findstav_tidyup();
    vertsegs_tidyup();
    onebpp_tidyup();
  }
  return failures == 0 ? 0 : 1;
}
