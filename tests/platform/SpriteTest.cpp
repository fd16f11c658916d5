/*
 * Builds small sprite areas in memory, runs the sprite calls on them and checks both the returned
 * error and the bytes left behind. A null result means success, while a refusal returns an error
 * whose number FailsWith compares: 699 for too little room, 701 for a bad mode, 707 for a missing
 * area or sprite. Most tests start from an area made by MakeSprite or filled by Sprite_Create and
 * then look the sprite up by name or position. The last error, the cached screen values, the
 * loaded sprites and the resources folder are shared by the whole process, so tests that touch
 * them set them up first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/Paths.h"
#include "platform/Sprite.h"
#include "support/TestEnv.h"
#include "platform/PageImageTest.h"

using namespace pageimagetest;

namespace {

class SpriteTest : public testing::Test {
 protected:
  void SetUp() override { UseProgramMessages(); }
};

// One mode and width with the layout expected from it. Rows fill whole 4-byte words, spareBits is
// what the pixels leave over, and storedMode is the mode that ends up in the header.
struct GeometryCase {
  int mode;
  int width;
  int rowBytes;
  int spareBits;
  int storedMode;
};

TEST_F(SpriteTest, CreateWritesGeometryThatReadInfoGivesBack) {
  // 33 pixels of 1 bit need two words, so 8 bytes with 64 - 33 = 31 bits spare. Modes 25, 27 and
  // 28 are accepted but stored as 18, 20 and 21.
  const GeometryCase cases[] = {
      {18, 33, 8, 31, 18}, {20, 9, 8, 28, 20}, {21, 10, 12, 16, 21}, {25, 8, 4, 24, 18},
      {27, 16, 8, 0, 20},  {28, 4, 4, 0, 21},  {18, 1, 4, 31, 18},   {20, 1, 4, 28, 20},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " width " << c.width);
    const int height = 3;
    Area area(c.rowBytes * height + 60);
    // The image is filled with a nonzero pattern first, so the zero check further down proves that
    // creation clears it.
    std::memset(area.pixels(), 0xA5, size_t(c.rowBytes * height));
    area.get()->sproff = 1234;  // left alone by Sprite_Create
    ASSERT_EQ(Sprite_Create(area.get(), "page", c.width, height, c.mode), nullptr);
    EXPECT_EQ(area.get()->size, c.rowBytes * height + 60);
    EXPECT_EQ(area.get()->sproff, 1234);
    EXPECT_EQ(area.get()->number, 1);
    EXPECT_EQ(area.get()->freeoff, c.rowBytes * height + 16);
    sprite_header* header = area.header();
    EXPECT_EQ(header->next, c.rowBytes * height);
    EXPECT_STREQ(header->name, "page");
    // The header keeps the row length in words less one, so 8 bytes are stored as 1, and the
    // height is likewise stored less one.
    EXPECT_EQ(header->width, c.rowBytes / 4 - 1);
    EXPECT_EQ(header->height, height - 1);
    EXPECT_EQ(header->lbit, 0);
    EXPECT_EQ(header->rbit, c.spareBits);
    EXPECT_EQ(header->image, 44);
    EXPECT_EQ(header->mask, 44);
    EXPECT_EQ(header->mode, c.storedMode);
    for (int i = 0; i < c.rowBytes * height; ++i) ASSERT_EQ(area.pixels()[i], 0) << "byte " << i;

    sprite_info info{};
    ASSERT_EQ(Sprite_ReadInfo(area.get(), "page", &info), nullptr);
    // The header has no pixel width, so it must be worked back from words and spare bits: 2 * 32 -
    // 31 = 33 for the first case.
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, height);
    EXPECT_EQ(info.mask, 0);
    EXPECT_EQ(info.mode, c.storedMode);
  }
}

// The sixty bytes are the 16 of the area header and the 44 of the sprite header. One byte less is
// refused and the exact size is accepted.
TEST_F(SpriteTest, CreateNeedsImageBytesPlusSixty) {
  // 1 bpp, 33 pixels: 8 row bytes; 10 rows: 80 image bytes.
  Area tooSmall(80 + 59);
  std::memset(tooSmall.header(), 0x5A, sizeof(sprite_header));
  EXPECT_TRUE(FailsWith(Sprite_Create(tooSmall.get(), "page", 33, 10, 18), 699));
  EXPECT_EQ(tooSmall.header()->mode, 0x5A5A5A5A);  // a refused create leaves the area alone

  Area justRight(80 + 60);
  EXPECT_EQ(Sprite_Create(justRight.get(), "page", 33, 10, 18), nullptr);
}

TEST_F(SpriteTest, CreateRefusesBadModesAndNoArea) {
  Area area(4096);
  // The list includes numbers right beside valid modes, such as 19, 22 and 26, and the negative of
  // a valid one.
  for (int mode : {0, 12, 19, 22, 26, 29, -18}) {
    SCOPED_TRACE(mode);
    EXPECT_TRUE(FailsWith(Sprite_Create(area.get(), "page", 10, 10, mode), 701));
  }
  EXPECT_TRUE(FailsWith(Sprite_Create(nullptr, "page", 10, 10, 18), 707));
  // Huge sizes cannot wrap round into a small image.
  EXPECT_TRUE(FailsWith(Sprite_Create(area.get(), "page", 0x7FFFFFFF, 0x7FFFFFFF, 21), 699));
}

TEST_F(SpriteTest, CreateKeepsElevenCharactersOfTheName) {
  Area area(4096);
  ASSERT_EQ(Sprite_Create(area.get(), "abcdefghijklmnop", 10, 10, 18), nullptr);
  // Thirteen characters hold a full 12-byte name and its terminator. Creation keeps eleven, which
  // leaves a zero inside the field.
  char name[13];
  EXPECT_EQ(Sprite_GetName(area.get(), name, 1), 11);
  EXPECT_STREQ(name, "abcdefghijk");
}

TEST_F(SpriteTest, SelectAndReadInfoCompareTheNameExactly) {
  Area area = MakeSprite(1, 20, 4);
  sprite_header* header = nullptr;
  ASSERT_EQ(Sprite_Select(area.get(), "page", &header), nullptr);
  EXPECT_EQ(header, area.header());
  EXPECT_TRUE(FailsWith(Sprite_Select(area.get(), "Page", &header), 707));
  // A prefix of the stored name must not match, so the comparison has to reach the end of both
  // names.
  EXPECT_TRUE(FailsWith(Sprite_Select(area.get(), "pag", &header), 707));
  EXPECT_TRUE(FailsWith(Sprite_Select(nullptr, "page", &header), 707));
  sprite_info info{};
  EXPECT_TRUE(FailsWith(Sprite_ReadInfo(area.get(), "PAGE", &info), 707));
  EXPECT_TRUE(FailsWith(Sprite_ReadInfo(nullptr, "page", &info), 707));

  // A name that fills the whole 12-byte field has no terminator and still matches.
  std::memcpy(area.header()->name, "twelve_chars", 12);
  EXPECT_EQ(Sprite_Select(area.get(), "twelve_chars", &header), nullptr);
}

TEST_F(SpriteTest, ReadInfoAndPixTransRefuseABadMode) {
  Area area = MakeSprite(8, 20, 4);
  // The mode is spoilt after the sprite is made, since Sprite_Create itself refuses 19.
  area.header()->mode = 19;
  sprite_info info{};
  EXPECT_TRUE(FailsWith(Sprite_ReadInfo(area.get(), "page", &info), 701));
  sprite_scalefactors scale{};
  unsigned char table[256];
  EXPECT_TRUE(FailsWith(PC_Wimp_ReadPixTrans(area.get(), &scale, table), 701));
}

TEST_F(SpriteTest, ErrorNumberIsClearedOnEveryCall) {
  Area area = MakeSprite(1, 20, 4);
  g_SpriteError.errnum = 99;
  // A null header pointer is allowed when the caller just wants to know whether the sprite exists.
  EXPECT_EQ(Sprite_Select(area.get(), "page", nullptr), nullptr);
  EXPECT_EQ(g_SpriteError.errnum, 0);
  g_SpriteError.errnum = 99;
  // A failed call leaves the number at 0 as well, so callers must go by the returned pointer and
  // not by this field.
  EXPECT_NE(Sprite_Select(area.get(), "other", nullptr), nullptr);
  EXPECT_EQ(g_SpriteError.errnum, 0);
}

TEST_F(SpriteTest, GetNameCopiesOnlyForOne) {
  Area area = MakeSprite(4, 20, 4);
  char buffer[13] = "xxxxxxxxxxxx";
  EXPECT_EQ(Sprite_GetName(area.get(), buffer, 1), 4);
  EXPECT_STREQ(buffer, "page");
  std::strcpy(buffer, "xx");
  // Positions count from 1. A position other than 1 empties the buffer and gives 0, while a null
  // area gives 0 and leaves the buffer as it was.
  EXPECT_EQ(Sprite_GetName(area.get(), buffer, 2), 0);
  EXPECT_STREQ(buffer, "");
  std::strcpy(buffer, "kept");
  EXPECT_EQ(Sprite_GetName(nullptr, buffer, 1), 0);
  EXPECT_STREQ(buffer, "kept");
}

TEST_F(SpriteTest, PixTransGivesUnitScaleAndIdentityTables) {
  for (int bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    Area area = MakeSprite(bits, 20, 4);
    sprite_scalefactors scale{9, 9, 9, 9};
    // One entry more than the largest table of 256, so there is still a guard byte behind it at 8
    // bits.
    unsigned char table[257];
    std::memset(table, 0xEE, sizeof table);
    ASSERT_EQ(PC_Wimp_ReadPixTrans(area.get(), &scale, table), nullptr);
    EXPECT_EQ(scale.xmag, 1);
    EXPECT_EQ(scale.ymag, 1);
    EXPECT_EQ(scale.xdiv, 1);
    EXPECT_EQ(scale.ydiv, 1);
    // 1, 4 and 8 bits give 2, 16 and 256 entries, each mapping to itself.
    int entries = 1 << bits;
    for (int i = 0; i < entries; ++i) EXPECT_EQ(table[i], i);
    EXPECT_EQ(table[entries], 0xEE);  // nothing written beyond the table
  }
}

void FakeDisplay(int* width, int* height, int* depth) {
  *width = 1280;
  *height = 800;
  *depth = 24;
}

TEST_F(SpriteTest, ScreenCacheComesFromTheDisplayQuery) {
  EXPECT_EQ(Screen_CacheModeInfo(), 0);
  EXPECT_EQ(screen_mode, 27);
  EXPECT_GT(screen_bpp, 7);  // start-up refuses displays of 7 bits or fewer
  Screen_SetMainDisplayQuery(FakeDisplay);
  EXPECT_EQ(Screen_CacheModeInfo(), 0);
  // The query is removed before the checks. The cached values stay until the next
  // Screen_CacheModeInfo call, so they can still be read here.
  Screen_SetMainDisplayQuery(nullptr);
  EXPECT_EQ(screen_size.x, 1280);
  EXPECT_EQ(screen_size.y, 800);
  EXPECT_EQ(screen_bpp, 24);
  EXPECT_EQ(screen_eig.x, 1);
  EXPECT_EQ(screen_eig.y, 1);
  EXPECT_EQ(screen_delta.x, 1);
  EXPECT_EQ(screen_delta.y, 1);
}

TEST_F(SpriteTest, ResourceSpritesBecomeAnAreaHeadedByTheirLength) {
  std::filesystem::path folder = testenv::MakeTempFolder("sprites");
  std::filesystem::create_directory(folder / "Resources");
  // Three little-endian words, 1, 16 and 16, and one image byte. The file has no size word, so
  // loading has to put one in front.
  const std::vector<unsigned char> file = {1, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0, 0xAB};
  WriteFileBytes(folder / "Resources" / "Sprites", file);
  host::SetResourcesFolder(folder / "Resources");
  Resource_LoadSprites();
  UseProgramMessages();

  ASSERT_NE(AcornSprites, nullptr);
  // The size is the file's 13 bytes and leaves out the length word itself. The file then starts at
  // byte 4, which makes its first word the sprite count.
  EXPECT_EQ(AcornSprites->size, int32_t(file.size()));
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(AcornSprites);
  EXPECT_EQ(std::memcmp(bytes + 4, file.data(), file.size()), 0);
  EXPECT_EQ(AcornSprites->number, 1);
  EXPECT_EQ(AcornSprites->sproff, 16);
  host::SetResourcesFolder({});
}

}  // namespace
