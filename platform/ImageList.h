// Image lists: a row of equal-sized images held side by side in one off-screen world (and their
// masks in a second one), drawn into the current port with the magenta key colour left out.
#pragma once
#include <cstdint>

#include "host/quickdraw/QuickDraw.h"

// The list's data.
struct P_ImageList {
  GWorldPtr images = nullptr;  // all images side by side, each width x height
  GWorldPtr masks = nullptr;   // the masks, laid out like the images
  Point size{};                // v = image height, h = image width
  int32_t count = 0;
  RGBColor key{0xFFFF, 0, 0xFFFF};  // pixels of this colour are not drawn
};

class GuiImageList {
 public:
  GuiImageList(int width, int height);
  ~GuiImageList();
  GuiImageList(const GuiImageList&) = delete;
  GuiImageList& operator=(const GuiImageList&) = delete;

  // Append the images of a strip (its width / the image width of them); the index of the first
  // image appended, or 0 when nothing was appended.
  int AddBitmap(PicHandle strip);
  int AddMaskedBitmap(PicHandle strip, PicHandle maskStrip);

  // Image n with its top-left at (x, y) of the current port; stretched into w x h (0 keeps the
  // image's own width or height); through its mask.
  void Draw(int n, int x, int y);
  void Draw(int n, int x, int y, int w, int h);
  void DrawMasked(int n, int x, int y);

  void BitmapSize(int& width, int& height) const;
  int Count() const { return m_list ? m_list->count : 0; }

 private:
  int Append(PicHandle strip, PicHandle maskStrip, bool masked);
  void Blit(int n, const Rect& dst, bool masked);
  P_ImageList* m_list = nullptr;
};
