// Plain views of the sprite areas the page intake works on, and making new areas.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/Mem.h"
#include "platform/Sprite.h"

struct PageBitmap {
  uint8_t* pixels = nullptr;
  int rowBytes = 0;
  int width = 0;
  int height = 0;
  int bits = 0;

  explicit operator bool() const { return pixels != nullptr; }
  uint8_t* row(int y) const { return pixels + int64_t(y) * rowBytes; }
  // 1-bit: a set bit (ink) is 1; 4- and 8-bit: the grey value.
  int value(int x, int y) const {
    const uint8_t* r = row(y);
    if (bits == 1) return (r[x >> 3] >> (x & 7)) & 1;
    if (bits == 4) return (x & 1) ? (r[x >> 1] & 15) : (r[x >> 1] >> 4);
    return r[x];
  }
  bool ink(int x, int y) const { return (row(y)[x >> 3] >> (x & 7)) & 1; }
  void setInk(int x, int y) const { row(y)[x >> 3] |= uint8_t(1u << (x & 7)); }
  void clearInk(int x, int y) const { row(y)[x >> 3] &= uint8_t(~(1u << (x & 7))); }
};

inline PageBitmap BitmapOf(sprite_areainfo* area) {
  PageBitmap b;
  if (area == nullptr) return b;
  sprite_header* h = Sprite_Header(area);
  b.bits = Sprite_BitsPerPixel(h->mode);
  if (b.bits == 0) return b;
  b.rowBytes = (h->width + 1) * 4;
  b.width = int((int64_t(b.rowBytes) * 8 - h->rbit) / b.bits);
  b.height = h->height + 1;
  b.pixels = Sprite_Pixels(area);
  return b;
}

// A new area holding one cleared sprite; null when memory runs out.
inline sprite_areainfo* NewPageArea(const char* name, int width, int height, int mode) {
  int bits = Sprite_BitsPerPixel(mode);
  if (width < 1 || height < 1 || bits == 0) return nullptr;
  int64_t bytes = Sprite_RowBytes(width, bits) * height + kSpritePixelsOffset;
  if (bytes > int64_t(INT32_MAX)) return nullptr;
  void* block = nullptr;
  if (!Mem_Alloc(&block, long(bytes))) return nullptr;
  auto* area = static_cast<sprite_areainfo*>(block);
  area->size = int32_t(bytes);
  area->sproff = kSpriteHeaderOffset;
  if (Sprite_Create(area, name, width, height, mode) != nullptr) {
    Mem_Free(&block);
    return nullptr;
  }
  return area;
}

// A new grey image for a page `width` x `height`: width rounded up to a multiple of 4, every
// byte 255.
inline sprite_areainfo* NewGreyArea(const char* name, int width, int height) {
  sprite_areainfo* area = NewPageArea(name, (width + 3) & ~3, height, kSpriteMode8);
  if (area) {
    PageBitmap b = BitmapOf(area);
    std::memset(b.pixels, 255, size_t(int64_t(b.rowBytes) * b.height));
  }
  return area;
}

inline void FreePageArea(sprite_areainfo** area) { Mem_Free(reinterpret_cast<void**>(area)); }
