// Shared by the suites of the engine's entry points: callbacks that record what the engine
// reports and answer stop at a chosen check, and a committed test page as the program's page
// loader gives it to the engine (1 bit per pixel with ink set, in rows of whole 32-bit words, the
// leftmost pixel of each byte in its least significant bit).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/PageImage.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"

namespace enginetest {

// What the callbacks saw; the callbacks are plain functions, so the record is program-wide and
// each case starts it afresh.
struct calls {
  std::vector<int> progress;
  int checks = 0;
  int stopat = -1;  // the check (counted from 1) that answers stop; -1 never
};
inline calls seen;

inline void onprogress(int percent) { seen.progress.push_back(percent); }
inline int oncancel(int flag) {
  EXPECT_EQ(flag, 1);
  ++seen.checks;
  return seen.checks == seen.stopat ? 0 : 1;
}

struct committedpage {
  int width = 0;
  int height = 0;
  std::vector<std::int32_t> area;
  const std::uint8_t* bits() { return Sprite_Pixels(reinterpret_cast<sprite_areainfo*>(area.data())); }

  // Loads a 1-bit page image below tests/data/pages ("01-scales-treble/...-clean.tif").
  void load(const std::string& name) {
    std::string file = (std::filesystem::path(KANTELO_TEST_DATA_DIR) / "pages" / name).string();
    char16_t path[kProgramPathBuffer];
    ASSERT_EQ(Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer), noErr);
    g_ImageNumberInFile = 0;
    int size = 0, words = 0, rows = 0, mode = 0, dpi = 0;
    ASSERT_EQ(Sprite_PreLoad(path, &size, &words, &rows, &mode, &dpi, false), nullptr);
    area.assign(static_cast<std::size_t>((static_cast<std::int64_t>(size) + 1032 + 3) / 4), 0);
    auto* info = reinterpret_cast<sprite_areainfo*>(area.data());
    info->size = size + 1032;
    ASSERT_EQ(Sprite_Load(info, path), nullptr);
    sprite_info si{};
    ASSERT_EQ(Sprite_ReadInfo(info, "scanned", &si), nullptr);
    ASSERT_EQ(si.mode, kSpriteMode1);
    width = si.width;
    height = si.height;
    ASSERT_EQ(Sprite_RowBytes(width, 1), (width + 31) / 32 * 4);
  }
};

}  // namespace enginetest
