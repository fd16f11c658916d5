// Shared pieces of the page store suites: a music-pages folder of its own for each test, the
// page store's globals reset around it, sprite areas, and whole-file reads and writes.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/ScoreDocument.h"
#include "pages/PageData.h"
#include "pages/PageFolders.h"
#include "pages/PageList.h"
#include "document/PageStoreLinks.h"
#include "platform/Mem.h"
#include "platform/PageImage.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"
#include "reading/ReadingState.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

namespace pagestest {

using Bytes = std::vector<unsigned char>;

inline Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::string Posix(const char16_t* programPath) {
  char out[kPosixPathBytes];
  Filename_SemiPosixToPosix(programPath, out);
  return out;
}

// Little-endian and big-endian byte builders for hand-made files.
struct ByteBuilder {
  Bytes bytes;
  ByteBuilder& u8(int v) {
    bytes.push_back(uint8_t(v));
    return *this;
  }
  ByteBuilder& le16(int v) { return u8(v).u8(v >> 8); }
  ByteBuilder& be16(int v) { return u8(v >> 8).u8(v); }
  ByteBuilder& le32(int64_t v) { return le16(int(v)).le16(int(v >> 16)); }
  ByteBuilder& le64(int64_t v) { return le32(v).le32(v >> 32); }
  ByteBuilder& f64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return le64(int64_t(bits));
  }
  ByteBuilder& raw(const void* p, size_t n) {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    return *this;
  }
};

// A 1-bit sprite area made as the program makes them (freed with Mem_Free).
inline sprite_areainfo* MakePageArea(int width, int height) {
  const int64_t bytes = kSpritePixelsOffset + Sprite_RowBytes(width, 1) * height;
  void* block = nullptr;
  EXPECT_TRUE(Mem_Alloc(&block, long(bytes + 1024)));
  auto* area = static_cast<sprite_areainfo*>(block);
  std::memset(area, 0, size_t(bytes + 1024));
  area->size = int32_t(bytes + 1024);
  area->number = 1;
  area->sproff = kSpriteHeaderOffset;
  area->freeoff = int32_t(bytes);
  EXPECT_EQ(Sprite_Create(area, "scanned", width, height, kSpriteMode1), nullptr);
  return area;
}

inline void FreeArea(sprite_areainfo*& area) { Mem_Free(reinterpret_cast<void**>(&area)); }

// Each test gets a music-pages folder of its own and a page store with nothing in it.
class PageStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testenv::MakeTempFolder("pages");
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(false);
    ResetStore();
  }
  void TearDown() override { ResetStore(); }

  static void ResetStore() {
    std::memset(ScanList, 0, sizeof ScanList);
    nScans = 0;
    currScan = -1;
    topId = 0;
    g_Document.clear();
    FreeArea(openScan.imageArea);
    FreeArea(openScan.greyArea);
    openScan.nStaves = 0;
    openScan.nObjectRects = 0;
    openScan.scannedDpi = 0;
    openScan.scoreStaves = 0;
    openScan.pageOffsetX = openScan.pageOffsetY = 0;
    pagenstaves = 0;
    imageexists = false;
    justscanned = false;
    scannedFile[0] = 0;
    g_AutoReadAfterScan = false;
    ReadingPage = 0;
  }

  // POSIX path of a file in the music-pages folder.
  std::filesystem::path MusicPages(const char16_t* leaf) const {
    char16_t path[kProgramPathBuffer];
    MakeDadodOdavaFileName(path, leaf);
    return Posix(path);
  }

  std::filesystem::path root_;
  testenv::AlertRecorder alerts_;
};

}  // namespace pagestest
