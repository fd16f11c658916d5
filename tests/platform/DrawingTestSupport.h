// Shared pieces of the drawing suites: the program's own resources and colour tables, off-screen
// worlds made current for one test, and reading their pixels back.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "host/app/HostApp.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/resources/HostResources.h"
#include "host/windows/Windows.h"
#include "platform/Gfx.h"

namespace drawingtest {

// The program's resources and the colour tables of GFX_Setup, once per process.
inline void UseProgramDrawing() {
  host::EnsureApplication();
  host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
  static bool ready = false;
  if (!ready) GFX_Setup();
  ready = true;
}

inline Rect MakeRect(int left, int top, int right, int bottom) {
  Rect r;
  SetRect(&r, short(left), short(top), short(right), short(bottom));
  return r;
}

// A shown document window of the given content size, disposed of with the object.
class ShownWindow {
 public:
  ShownWindow(int width, int height) {
    Rect frame = MakeRect(40, 40, 40 + width, 40 + height);
    EXPECT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &frame, &window_));
    if (window_) ShowWindow(window_);
  }
  ~ShownWindow() {
    if (window_) DisposeWindow(window_);
  }
  ShownWindow(const ShownWindow&) = delete;
  ShownWindow& operator=(const ShownWindow&) = delete;
  GrafPtr Port() const { return window_ ? GetWindowPort(window_) : nullptr; }

 private:
  WindowRef window_ = nullptr;
};

// An off-screen world current while it lives (the previous port comes back afterwards).
class World {
 public:
  World(const Rect& bounds, int depth = 32, CTabHandle table = nullptr) {
    GetGWorld(&savedPort_, &savedDevice_);
    EXPECT_EQ(noErr, NewGWorld(&world_, short(depth), &bounds, table, nullptr, 0));
    if (world_) SetGWorld(world_, nullptr);
  }
  ~World() {
    // The saved port may be gone by now (a world made while another lived and outlived by it):
    // then this world stops being current when it is disposed.
    if (IsValidPort(savedPort_)) SetGWorld(savedPort_, savedDevice_);
    if (world_) DisposeGWorld(world_);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  GWorldPtr Get() const { return world_; }
  void MakeCurrent() const { SetGWorld(world_, nullptr); }

  // 0xRRGGBB of the pixel at local coordinates (h, v).
  uint32_t Pixel(int h, int v) const {
    CGrafPtr port;
    GDHandle device;
    GetGWorld(&port, &device);
    SetGWorld(world_, nullptr);
    RGBColor c;
    GetCPixel(short(h), short(v), &c);
    SetGWorld(port, device);
    return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
  }
  bool Inked(int h, int v) const { return Pixel(h, v) != 0xFFFFFF; }

  // The local rectangle around every pixel that is not white (empty when none is).
  Rect InkBounds() const {
    Rect b;
    GetPortBounds(world_, &b);
    int left = 32767, top = 32767, right = -32768, bottom = -32768;
    for (int v = b.top; v < b.bottom; ++v)
      for (int h = b.left; h < b.right; ++h)
        if (Inked(h, v)) {
          left = std::min(left, h);
          top = std::min(top, v);
          right = std::max(right, h + 1);
          bottom = std::max(bottom, v + 1);
        }
    return left > right ? MakeRect(0, 0, 0, 0) : MakeRect(left, top, right, bottom);
  }
  int CountInked(const Rect& r) const {
    int n = 0;
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h) n += Inked(h, v);
    return n;
  }

 private:
  GWorldPtr world_ = nullptr;
  CGrafPtr savedPort_ = nullptr;
  GDHandle savedDevice_ = nullptr;
};

inline uint32_t Rgb8(const RGBColor& c) {
  return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
}

}  // namespace drawingtest

inline bool operator==(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}
