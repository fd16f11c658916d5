/*
 * Builds and reads single-sprite areas, keeps the cached screen properties and loads the program's
 * sprite file. Sprite_Create lays out the header and a cleared image, and Sprite_ReadInfo reverses
 * its width arithmetic to recover the size in pixels. Calls returning an sp_error pointer give
 * null on success and otherwise the shared g_SpriteError, which the next error overwrites.
 * Screen_SetMainDisplayQuery has to come before Screen_CacheModeInfo for the real display to be
 * used.
 */
#include "platform/Sprite.h"

#include <climits>
#include <cstring>

#include "platform/File.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"

sp_error g_SpriteError = {0, {0}};

int screen_mode = 27;
screen_pair screen_size = {0, 0};
int screen_bpp = 0;
screen_pair screen_eig = {1, 1};
screen_pair screen_delta = {1, 1};

sprite_areainfo* AcornSprites = nullptr;

namespace {

constexpr int kMessageAreaTooSmall = 699;
constexpr int kMessageBadMode = 701;
constexpr int kMessageNoSprite = 707;

// While null, Screen_CacheModeInfo uses its built-in size and depth.
MainDisplayQuery g_mainDisplayQuery = nullptr;

// True when the area's sprite carries exactly `name` (compared over the 12-byte field, which
// need not be terminated when the name fills it).
bool NameMatches(sprite_areainfo* area, const char* name) {
  if (!name) return false;
  return std::strncmp(Sprite_Header(area)->name, name, kSpriteNameBytes) == 0;
}

}  // namespace

void Sprite_ClearError() { g_SpriteError.errnum = 0; }

// errnum stays 0 even for an error, so failure shows in the non-null pointer and the text, not in
// the number.
sp_error* Sprite_Error(int messageNumber) {
  g_SpriteError.errnum = 0;
  g_SpriteError.errmess[0] = 0;
  Msgs_Lookup(messageNumber, g_SpriteError.errmess, kSpriteErrorTextUnits);
  return &g_SpriteError;
}

// 0 stands for an unsupported mode; callers turn it into the bad-mode error.
int Sprite_BitsPerPixel(int mode) {
  switch (mode) {
    case 18:
    case 25:
      return 1;
    case 20:
    case 27:
      return 4;
    case 21:
    case 28:
      return 8;
    default:
      return 0;
  }
}

int Sprite_ModeForBits(int bits) {
  switch (bits) {
    case 1:
      return kSpriteMode1;
    case 4:
      return kSpriteMode4;
    case 8:
      return kSpriteMode8;
    default:
      return 0;
  }
}

// Bytes in one row, rounded up to a whole 32-bit word. A width of 10 gives 4 bytes at 1 bit, 8 at
// 4 bits and 12 at 8 bits.
int64_t Sprite_RowBytes(int64_t width, int bits) {
  int64_t bytes;
  switch (bits) {
    case 1:
      bytes = (width + 7) / 8;
      break;
    case 4:
      bytes = 4 * ((width + 7) / 8);  // eight 4-bit pixels to a 32-bit word
      break;
    case 8:
      bytes = width;
      break;
    default:
      bytes = (width * bits + 7) / 8;
      break;
  }
  return (bytes + 3) & ~int64_t(3);
}

sp_error* Sprite_Create(sprite_areainfo* area, const char* name, int width, int height, int mode) {
  Sprite_ClearError();
  if (!area) return Sprite_Error(kMessageNoSprite);
  int bits = Sprite_BitsPerPixel(mode);
  if (bits == 0) return Sprite_Error(kMessageBadMode);
  // The upper bound on width keeps the later rounding and the header's 32-bit fields in range.
  if (width < 1 || height < 1 || width > INT32_MAX - 64) return Sprite_Error(kMessageAreaTooSmall);

  int64_t rowBytes = Sprite_RowBytes(width, bits);
  // Computed in 64 bits, so a large width times height cannot wrap and slip past the size check
  // below, which must precede the first write.
  int64_t imageBytes = rowBytes * height;
  if (int64_t(area->size) < imageBytes + kSpritePixelsOffset) return Sprite_Error(kMessageAreaTooSmall);

  std::memset(Sprite_Pixels(area), 0, size_t(imageBytes));
  area->number = 1;
  area->freeoff = int32_t(imageBytes + kSpriteHeaderOffset);
  sprite_header* header = Sprite_Header(area);
  header->next = int32_t(imageBytes);
  std::memset(header->name, 0, sizeof header->name);
  // The field was cleared first and one byte is held back, so a long name is cut but still
  // terminated.
  if (name) std::strncpy(header->name, name, kSpriteNameBytes - 1);
  // Stored as words per row less one, as the height is stored as rows less one.
  header->width = int32_t(rowBytes / 4 - 1);
  header->height = height - 1;
  header->lbit = 0;
  // Unused bits at the right end of each row. Ten pixels at 4 bits fill 40 of 64 bits, leaving 24.
  header->rbit = int32_t(rowBytes * 8 - int64_t(width) * bits);
  header->image = kSpriteImageOffset;
  header->mask = kSpriteImageOffset;
  // Stores one standard mode for each depth, so modes 18 and 25 both end up as kSpriteMode1.
  header->mode = Sprite_ModeForBits(bits);
  return nullptr;
}

sp_error* Sprite_Select(sprite_areainfo* area, const char* name, sprite_header** header) {
  Sprite_ClearError();
  if (!area || !NameMatches(area, name)) return Sprite_Error(kMessageNoSprite);
  if (header) *header = Sprite_Header(area);
  return nullptr;
}

int Sprite_GetName(sprite_areainfo* area, char* buffer, int n) {
  Sprite_ClearError();
  if (!area || !buffer) return 0;
  // Sprites are numbered from 1 and the area is treated as holding one, so other numbers give an
  // empty name.
  if (n != 1) {
    buffer[0] = 0;
    return 0;
  }
  const char* name = Sprite_Header(area)->name;
  size_t length = strnlen(name, kSpriteNameBytes);
  std::memcpy(buffer, name, length);
  // A name filling its field puts the terminator one byte beyond it, so buffer needs
  // kSpriteNameBytes + 1 bytes.
  buffer[length] = 0;
  return int(length);
}

sp_error* Sprite_ReadInfo(sprite_areainfo* area, const char* name, sprite_info* info) {
  Sprite_ClearError();
  if (!area || !NameMatches(area, name)) return Sprite_Error(kMessageNoSprite);
  const sprite_header* header = Sprite_Header(area);
  int bits = Sprite_BitsPerPixel(header->mode);
  if (bits == 0) return Sprite_Error(kMessageBadMode);
  // Undoes the packing in Sprite_Create. For ten pixels at 4 bits, the stored width 1 means 2
  // words or 16 pixels; the 24 spare bits are 6 pixels, leaving 10.
  int64_t words = int64_t(header->width) + 1;
  int64_t width = 0;
  switch (bits) {
    case 1:
      width = words * 32 - header->rbit;
      break;
    case 4:
      width = words * 8 - header->rbit / 4;
      break;
    default:
      width = words * 4 - header->rbit / 8;
      break;
  }
  if (info) {
    info->width = int32_t(width);
    info->height = header->height + 1;
    info->mask = 0;
    info->mode = header->mode;
  }
  return nullptr;
}

sp_error* PC_Wimp_ReadPixTrans(sprite_areainfo* area, sprite_scalefactors* scale, unsigned char* table) {
  Sprite_ClearError();
  if (!area) return Sprite_Error(kMessageNoSprite);
  int bits = Sprite_BitsPerPixel(Sprite_Header(area)->mode);
  if (bits == 0) return Sprite_Error(kMessageBadMode);
  if (scale) *scale = {1, 1, 1, 1};
  if (table) {
    // The table maps each pixel value to itself and needs room for 2, 16 or 256 entries, depending
    // on the depth.
    int entries = 1 << bits;
    for (int i = 0; i < entries; ++i) table[i] = static_cast<unsigned char>(i);
  }
  return nullptr;
}

void Screen_SetMainDisplayQuery(MainDisplayQuery query) { g_mainDisplayQuery = query; }

int Screen_CacheModeInfo() {
  int width = 1920;
  int height = 1080;
  int depth = 32;
  // The defaults are passed in, so any value the query leaves alone keeps its default.
  if (g_mainDisplayQuery) g_mainDisplayQuery(&width, &height, &depth);
  screen_mode = 27;
  screen_size = {width, height};
  screen_bpp = depth;
  screen_eig = {1, 1};
  screen_delta = {1, 1};
  return 0;
}

void Screen_SizeForWindow(void*, void*) {}

void Resource_LoadSprites() {
  char16_t path[kProgramPathBuffer];
  MakeResourcesFileName(path, u"Sprites");
  File_Handle file = File_Open(path, kFileAccessRead, false, 0);
  if (!file) return;
  long length = File_ReadExtent(file);
  void* block = nullptr;
  // The bound keeps length + 4 within a signed 32-bit size; the extra four bytes go in front of
  // the file's contents.
  if (length >= 0 && length <= 0x7FFFFFFB && Mem_Alloc(&block, length + 4)) {
    unsigned char* bytes = static_cast<unsigned char*>(block);
    if (File_ReadBytes(file, bytes + 4, length) == 0) {
      // Writes the file length into those four bytes, lowest byte first: 0x1234 becomes 34 12 00
      // 00.
      for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(uint32_t(length) >> (8 * i));
      // The old area is released only after the new one has been read in full, so a failed load
      // leaves the current sprites in place. Pointers into the old area must not be used after a
      // successful reload.
      if (AcornSprites) {
        void* old = AcornSprites;
        Mem_Free(&old);
      }
      AcornSprites = static_cast<sprite_areainfo*>(block);
    } else {
      Mem_Free(&block);
    }
  }
  File_Close(file);
}
