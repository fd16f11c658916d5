/*
 * Stores equal-sized pictures side by side in off-screen worlds and copies one of them into the
 * current port. Appending widens the worlds and draws the new strip after the images already
 * there; drawing turns an index into a source rectangle and leaves out the key colour. A world
 * that could not be made stays null, and the calls that need it then do nothing.
 */
#include "platform/ImageList.h"

#include <new>

namespace {

// Grows a world to `width` pixels keeping its pixels.
bool Grow(GWorldPtr& world, int width, int height) {
  Rect bounds;
  SetRect(&bounds, 0, 0, short(width), short(height));
  return world && UpdateGWorld(&world, 0, &bounds, nullptr, nullptr, 0) == 0 && world;
}

void DrawInto(GWorldPtr world, PicHandle picture, int x) {
  if (!world || !picture) return;
  CGrafPtr savedPort;
  GDHandle savedDevice;
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(world, nullptr);
  Rect frame;
  QDGetPictureBounds(picture, &frame);
  Rect dst;
  // The picture's frame need not start at 0, so only its width and height are used, and the strip
  // is drawn unscaled from column x.
  SetRect(&dst, short(x), 0, short(x + frame.right - frame.left), short(frame.bottom - frame.top));
  DrawPicture(picture, &dst);
  SetGWorld(savedPort, savedDevice);
}

}  // namespace

GuiImageList::GuiImageList(int width, int height) {
  m_list = new (std::nothrow) P_ImageList;
  if (!m_list) return;
  m_list->size.h = int16_t(width);
  m_list->size.v = int16_t(height);
  Rect bounds;
  SetRect(&bounds, 0, 0, short(width), short(height));
  // Depth 0: the screen's depth.
  if (NewGWorld(&m_list->images, 0, &bounds, nullptr, nullptr, 0) != noErr) m_list->images = nullptr;
  if (NewGWorld(&m_list->masks, 0, &bounds, nullptr, nullptr, 0) != noErr) m_list->masks = nullptr;
}

GuiImageList::~GuiImageList() {
  if (!m_list) return;
  if (m_list->images) DisposeGWorld(m_list->images);
  if (m_list->masks) DisposeGWorld(m_list->masks);
  delete m_list;
}

int GuiImageList::AddBitmap(PicHandle strip) { return Append(strip, nullptr, false); }

int GuiImageList::AddMaskedBitmap(PicHandle strip, PicHandle maskStrip) { return Append(strip, maskStrip, true); }

int GuiImageList::Append(PicHandle strip, PicHandle maskStrip, bool masked) {
  if (!m_list || !strip || !m_list->images || (masked && !m_list->masks)) return 0;
  int w = m_list->size.h, h = m_list->size.v;
  if (w <= 0) return 0;
  Rect frame;
  QDGetPictureBounds(strip, &frame);
  // Whole images only: a strip 70 wide with images 16 wide adds 70 / 16 = 4, and its last 6
  // columns fall outside the widened world.
  int added = (frame.right - frame.left) / w;
  if (added <= 0) return 0;
  int first = m_list->count;
  int total = w * (first + added);
  if (!Grow(m_list->images, total, h)) return 0;
  // The masks grow to the same total as the images, so a mask sits at its image's offset even when
  // unmasked strips were appended before it.
  if (masked && !Grow(m_list->masks, total, h)) return 0;
  DrawInto(m_list->images, strip, first * w);
  if (masked) DrawInto(m_list->masks, maskStrip, first * w);
  // Counted only once the worlds have grown, so after a failure the new columns cannot be drawn by
  // index.
  m_list->count += added;
  return first;
}

void GuiImageList::Blit(int n, const Rect& dst, bool masked) {
  // Only the images the list holds are drawn.
  if (!m_list || !m_list->images || n < 0 || n >= m_list->count) return;
  if (masked && !m_list->masks) return;
  int w = m_list->size.h, h = m_list->size.v;
  Rect src;
  // Image 3 of a list 16 wide is columns 48 up to, but not including, 64.
  SetRect(&src, short(n * w), 0, short((n + 1) * w), short(h));
  CGrafPtr port;
  GDHandle device;
  GetGWorld(&port, &device);
  PixMapHandle images = GetGWorldPixMap(m_list->images);
  PixMapHandle masks = masked ? GetGWorldPixMap(m_list->masks) : nullptr;
  // The pixel maps are dereferenced for the copy below, so they stay locked until it is done.
  LockPixels(images);
  if (masks) LockPixels(masks);
  RGBColor savedBack;
  GetBackColor(&savedBack);
  // Transparent mode skips source pixels that match the port's background colour, so the key
  // becomes the background for the copy and the caller's colour is put back afterwards.
  RGBBackColor(&m_list->key);
  const BitMap* dstBits = GetPortBitMapForCopyBits(port);
  if (masked)
    CopyDeepMask(reinterpret_cast<const BitMap*>(*images), reinterpret_cast<const BitMap*>(*masks), dstBits, &src,
                 &src, &dst, transparent, nullptr);
  else
    CopyBits(reinterpret_cast<const BitMap*>(*images), dstBits, &src, &dst, transparent, nullptr);
  RGBBackColor(&savedBack);
  if (masks) UnlockPixels(masks);
  UnlockPixels(images);
}

void GuiImageList::Draw(int n, int x, int y) { Draw(n, x, y, 0, 0); }

void GuiImageList::Draw(int n, int x, int y, int w, int h) {
  if (!m_list) return;
  if (w == 0) w = m_list->size.h;
  if (h == 0) h = m_list->size.v;
  Rect dst;
  SetRect(&dst, short(x), short(y), short(x + w), short(y + h));
  Blit(n, dst, false);
}

void GuiImageList::DrawMasked(int n, int x, int y) {
  if (!m_list) return;
  Rect dst;
  SetRect(&dst, short(x), short(y), short(x + m_list->size.h), short(y + m_list->size.v));
  Blit(n, dst, true);
}

void GuiImageList::BitmapSize(int& width, int& height) const {
  width = m_list ? m_list->size.h : 0;
  height = m_list ? m_list->size.v : 0;
}
