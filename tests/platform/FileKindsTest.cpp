#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/core/MacTypes.h"
#include "host/resources/HostResources.h"
#include "platform/File.h"
#include "platform/FileKinds.h"
#include "platform/Paths.h"
#include "platform/PlatformTestSupport.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using namespace platformtest;

namespace {

std::u16string ExtensionOf(const fs::path& file) {
  char16_t extension[kFileExtensionUnits] = u"junk";
  GetFileExtensionFromContents(ProgramPath(file).c_str(), extension);
  return extension;
}

TEST(FileKinds, FirstBytesGiveTheExtension) {
  fs::path folder = testenv::MakeTempFolder("kinds");
  struct Case {
    std::string bytes;
    const char16_t* extension;
  } cases[] = {
      {std::string("II*\0rest", 8), u".tif"},
      {std::string("MM\0*rest", 8), u".tif"},
      {"%PDF-1.4", u".pdf"},
      {std::string("Manscrpt\0\1\2", 11), u".opt"},
      {"Manscrpt", u""},                     // the tag without its zero byte
      {std::string("II*", 3), u""},          // too short
      {std::string("MM*\0", 4), u""},        // the bytes of the other order mixed up
      {"BM\x36\0\0\0", u""},                 // a BMP is known by its extension only
      {"", u""},
  };
  int n = 0;
  for (const Case& c : cases) {
    fs::path file = folder / ("file" + std::to_string(n++));
    std::ofstream(file, std::ios::binary) << c.bytes;
    EXPECT_EQ(ExtensionOf(file), c.extension) << c.bytes;
  }
  EXPECT_EQ(ExtensionOf(folder / "missing"), u"");
}

TEST(FileKinds, TheTypeMarkComesBeforeTheContents) {
  fs::path folder = testenv::MakeTempFolder("kinds");
  fs::path file = folder / "scan";
  std::ofstream(file, std::ios::binary) << "%PDF-1.4";
  if (setxattr(file.c_str(), "user.kantelo.probe", "x", 1, 0) != 0)
    GTEST_SKIP() << "the file system keeps no extended attributes";
  File_SetType(ProgramPath(file).c_str(), kFileTypeBMP);
  EXPECT_EQ(ExtensionOf(file), u".bmp");
  File_SetType(ProgramPath(file).c_str(), kFileTypeScore);
  EXPECT_EQ(ExtensionOf(file), u".opt");
  File_SetType(ProgramPath(file).c_str(), kFileTypeTIFF);
  EXPECT_EQ(ExtensionOf(file), u".tif");
  // A type of no page or score (a MIDI file) falls back to the contents.
  File_SetType(ProgramPath(file).c_str(), kFileTypeMIDI);
  EXPECT_EQ(ExtensionOf(file), u".pdf");
}

TEST(FileKinds, FreeDiscSpaceFollowsTheDiscOfTheProgram) {
  InitialiseProgramPaths();
  struct statvfs info;
  ASSERT_EQ(statvfs(host::ApplicationFolder().c_str(), &info), 0);
  uint64_t blocks = info.f_bavail, size = info.f_frsize;
  int32_t expected = (blocks / 256) * (size / 256) > 0x7FFF ? 0x40000000 : int32_t(blocks * size);
  int32_t free = freeDiscSpace(nullptr);
  // The disc may change a little between the two questions; the rule must hold either way.
  if (expected == 0x40000000)
    EXPECT_EQ(free, 0x40000000);
  else
    EXPECT_NEAR(double(free), double(expected), 64.0 * 1024 * 1024);
  EXPECT_GT(free, 0);
}

}  // namespace
