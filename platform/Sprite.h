// Sprite areas: the in-memory form of every page bitmap the program holds.
//
// A sprite area is one memory block laid out like a RISC OS sprite area holding exactly one
// sprite. All header fields are 32-bit little-endian integers at fixed byte offsets:
//
//   0  area size (capacity of the block, set by its owner)   16 sprite: offset of the next sprite
//   4  number of sprites (1)                                 20 sprite: name (12 bytes)
//   8  offset of the first sprite (16)                       32 sprite: width in words - 1
//  12  offset of the free space (image bytes + 16)           36 sprite: height - 1
//                                                            40 sprite: first bit used (0)
//                                                            44 sprite: spare bits at the end of each row
//                                                            48 sprite: image offset (44, from the sprite)
//                                                            52 sprite: mask offset (44: no mask)
//                                                            56 sprite: mode (18, 20 or 21)
//  60  pixels: rows top first, each padded with zero bits to a multiple of 4 bytes.
//
// Modes are RISC OS screen-mode numbers used as depth codes: 18 and 25 are 1 bit per pixel,
// 20 and 27 are 4 bits, 21 and 28 are 8 bits. Creating or loading stores 18, 20 or 21; every
// reader accepts all six. 1-bit rows hold the leftmost pixel of a byte in bit 0 and a set bit is
// ink; 4- and 8-bit rows hold grey levels as the loaders produce them.
//
// The Sprite_ calls report through one error block (`g_SpriteError`): null is success, otherwise
// the block holding the text of a numbered message. The block is shared by every thread.
#pragma once
#include <cstdint>

// The area's own header (block offsets 0 to 15).
struct sprite_areainfo {
  int32_t size;       // capacity of the block in bytes
  int32_t number;     // number of sprites
  int32_t sproff;     // offset of the first sprite
  int32_t freeoff;    // offset of the free space
};

// The header of the area's sprite (block offsets 16 to 59).
struct sprite_header {
  int32_t next;       // offset of the next sprite, from this one
  char name[12];      // zero-terminated unless it fills the field
  int32_t width;      // width in 32-bit words - 1
  int32_t height;     // rows - 1
  int32_t lbit;       // first bit used (0)
  int32_t rbit;       // spare bits at the right end of every row
  int32_t image;      // offset of the pixels from the sprite header
  int32_t mask;       // offset of the mask (equal to image: no mask)
  int32_t mode;       // depth code
};

static_assert(sizeof(sprite_areainfo) == 16 && sizeof(sprite_header) == 44,
              "sprite area headers are fixed 32-bit layouts");

// Offsets within an area.
constexpr int kSpriteHeaderOffset = 16;
constexpr int kSpriteImageOffset = 44;   // from the sprite header
constexpr int kSpritePixelsOffset = 60;  // from the area
constexpr int kSpriteNameBytes = 12;

// Depth codes stored by Sprite_Create and the loaders.
constexpr int kSpriteMode1 = 18;
constexpr int kSpriteMode4 = 20;
constexpr int kSpriteMode8 = 21;

struct sprite_info {
  int32_t width;   // pixels
  int32_t height;  // rows
  int32_t mask;    // always 0
  int32_t mode;
};

// Scale factors of a sprite plot: x and y multipliers, then x and y divisors.
struct sprite_scalefactors {
  int32_t xmag;
  int32_t ymag;
  int32_t xdiv;
  int32_t ydiv;
};
typedef sprite_scalefactors scale_block;

// The error block of the Sprite_ calls: number (always 0) and the message text.
constexpr int kSpriteErrorTextUnits = 251;  // 250 units and a terminator
struct sp_error {
  int32_t errnum;
  char16_t errmess[kSpriteErrorTextUnits];
};
extern sp_error g_SpriteError;

// Clears the error number (every Sprite_ call does this on entry).
void Sprite_ClearError();
// Fills the error block with message `messageNumber` and returns it.
sp_error* Sprite_Error(int messageNumber);

// Bits per pixel of a depth code: 1, 4 or 8, or 0 for a mode outside the six.
int Sprite_BitsPerPixel(int mode);
// The depth code stored for a bit depth of 1, 4 or 8 (0 for any other depth).
int Sprite_ModeForBits(int bits);
// Row bytes of a sprite row `width` pixels wide: 1 bpp ceil(w / 8), 4 bpp 4 x ceil(w / 8),
// 8 bpp w, rounded up to a multiple of 4. Computed in 64 bits so huge widths cannot wrap.
int64_t Sprite_RowBytes(int64_t width, int bits);

// The sprite header of an area (block offset 16) and its first pixel (block offset 60).
inline sprite_header* Sprite_Header(sprite_areainfo* area) {
  return reinterpret_cast<sprite_header*>(reinterpret_cast<unsigned char*>(area) + kSpriteHeaderOffset);
}
inline unsigned char* Sprite_Pixels(sprite_areainfo* area) {
  return reinterpret_cast<unsigned char*>(area) + kSpritePixelsOffset;
}

// Makes the area's only sprite: 707 null area, 701 bad mode, 699 when the area's size field is
// below image bytes + 60 (or the size is not a real image). Clears the pixels and writes the
// header; the area size and first-sprite offset are left as they were. The name (at most 11
// characters) is copied unchanged.
sp_error* Sprite_Create(sprite_areainfo* area, const char* name, int width, int height, int mode);
// The sprite header when the area holds a sprite of exactly that name, else 707.
sp_error* Sprite_Select(sprite_areainfo* area, const char* name, sprite_header** header);
// For n = 1 copies the sprite's name into `buffer` (at least 13 bytes) and returns its length;
// for any other n empties the buffer and returns 0. A null area returns 0 and leaves the buffer.
int Sprite_GetName(sprite_areainfo* area, char* buffer, int n);
// Width in pixels, height in rows, mask flag 0 and mode of the named sprite; 707 for a null area
// or another name, 701 for a bad mode.
sp_error* Sprite_ReadInfo(sprite_areainfo* area, const char* name, sprite_info* info);
// Scale factors 1, 1, 1, 1 and an identity colour translation table of 2, 16 or 256 bytes for
// 1, 4 or 8 bits; 701 for a bad mode.
sp_error* PC_Wimp_ReadPixTrans(sprite_areainfo* area, sprite_scalefactors* scale, unsigned char* table);

// Screen mode cache, filled by Screen_CacheModeInfo.
struct screen_pair {
  int32_t x;
  int32_t y;
};
extern int screen_mode;          // 27
extern screen_pair screen_size;  // main display width and height in pixels
extern int screen_bpp;           // main display pixel depth
extern screen_pair screen_eig;   // 1, 1
extern screen_pair screen_delta; // 1, 1

// Width, height and depth of the main display; the window layer installs its query at
// start-up. Without one the cache describes a 1920 x 1080 display of 32 bits.
typedef void (*MainDisplayQuery)(int* width, int* height, int* depth);
void Screen_SetMainDisplayQuery(MainDisplayQuery query);
// Fills the screen mode cache from the main display; returns 0.
int Screen_CacheModeInfo();
// Does nothing.
void Screen_SizeForWindow(void* window, void* rect);

// The resources file "Sprites" loaded whole into a new block of its length + 4 bytes whose
// first word holds the length, making a RISC OS sprite file into an area (null when missing).
extern sprite_areainfo* AcornSprites;
void Resource_LoadSprites();
