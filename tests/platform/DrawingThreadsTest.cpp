// The reading task draws into off-screen worlds under GlobalDCMutex while the main thread redraws
// a window and switches ports for its own small jobs: every picture is exactly what its own
// thread drew, and each thread keeps its own current port.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/DrawingTestSupport.h"
#include "platform/Fonts.h"
#include "platform/MacGdiplus.h"

using drawingtest::MakeRect;

namespace {

constexpr int kSize = 64;

// One scene in colour k: primitives, a slur, text and a gradient bar, into the current port.
void Scene(int k) {
  Rect all = MakeRect(0, 0, kSize, kSize);
  RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  RGBForeColor(&white);
  PaintRect(&all);
  PenNormal();
  Wimp_SetColour(k % 16);
  GFX_RectangleFill(4, -4, 20, -10, 0);
  GFX_Circle(40, -20, 8, 2);
  Wimp_SetColour(7);
  GFX_DrawFilledBezier(4, -50, 30, -38, 60, -50, 3);
  GFX_Move(2, -2);
  GFX_DrawDottedBy(k + 20, 0, 1);
  Font_SetFont(kFontIDHelvetica, 0, 10);
  SetTextColor(nullptr, AcornColour[(k + 5) % 16]);
  Font_TextOut(4, 62, u"Voice");
  GrafPtr port;
  GetPort(&port);
  MacGdiplus::Graphics g(port);
  g.EnterQZContext();
  MacGdiplus::LinearGradientBrush bar(Gdiplus::PointF(40, 0), Gdiplus::PointF(60, 0),
                                      Gdiplus::Color(255, 255, 255, 255), Gdiplus::Color(255, uint8_t(k * 16), 0, 0));
  g.FillRectangle(&bar, 40, 34, 20, 8);
  g.LeaveQZContext();
}

std::vector<uint8_t> PixelsOf(GrafPtr port) {
  PixMapHandle pm = GetPortPixMap(port);
  const uint8_t* base = reinterpret_cast<const uint8_t*>(GetPixBaseAddr(pm));
  Rect b;
  GetPixBounds(pm, &b);
  return std::vector<uint8_t>(base, base + size_t(GetPixRowBytes(pm)) * size_t(b.bottom - b.top));
}

std::vector<uint8_t> DrawnScene(int k) {
  GWorldPtr world = nullptr;
  Rect bounds = MakeRect(0, 0, kSize, kSize);
  CGrafPtr savedPort;
  GDHandle savedDevice;
  GetGWorld(&savedPort, &savedDevice);
  if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) return {};
  SetGWorld(world, nullptr);
  Scene(k);
  std::vector<uint8_t> pixels = PixelsOf(world);
  SetGWorld(savedPort, savedDevice);
  DisposeGWorld(world);
  return pixels;
}

TEST(DrawingThreadsTest, EachThreadGetsExactlyWhatItDrew) {
  drawingtest::UseProgramDrawing();
  ASSERT_NE(nullptr, GlobalDCMutex);
  std::vector<std::vector<uint8_t>> reference;
  for (int k = 0; k < 16; ++k) reference.push_back(DrawnScene(k));
  ASSERT_FALSE(reference[3].empty());
  ASSERT_NE(reference[3], reference[4]);

  drawingtest::ShownWindow window(kSize, kSize);
  GrafPtr windowPort = window.Port();
  ASSERT_NE(nullptr, windowPort);
  GWorldPtr listCell = nullptr;
  Rect cellBounds = MakeRect(0, 0, 16, 16);
  ASSERT_EQ(noErr, NewGWorld(&listCell, 32, &cellBounds, nullptr, nullptr, 0));

  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0}, portsLost{0}, drawn{0};
  std::thread task([&] {
    for (int i = 0; i < 160; ++i) {
      int k = (i * 7) % 16;
      WaitForSingleObject(&GlobalDCMutex, INFINITE_WAIT);
      GWorldPtr world = nullptr;
      Rect bounds = MakeRect(0, 0, kSize, kSize);
      if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) == noErr) {
        SetGWorld(world, nullptr);
        Scene(k);
        GrafPtr current;
        GetPort(&current);
        if (current != world) ++portsLost;
        if (PixelsOf(world) != reference[size_t(k)]) ++mismatches;
        DisposeGWorld(world);
        ++drawn;
      }
      ReleaseMutex(&GlobalDCMutex);
      std::this_thread::yield();
    }
    done = true;
  });

  int redraws = 0;
  while (!done || redraws < 300) {
    // Host code switching ports for its own small jobs, without the mutex (list cells, dialog
    // items): only this thread's current port changes.
    for (int job = 0; job < 20; ++job) {
      SetPort(listCell);
      Rect r = MakeRect(0, 0, 16, 16);
      EraseRect(&r);
      SetPort(windowPort);
    }
    // A window redraw under the mutex.
    WaitForSingleObject(&GlobalDCMutex, INFINITE_WAIT);
    GlobalDC = windowPort;
    SetPort(GlobalDC);
    Scene(redraws % 16);
    GrafPtr current;
    GetPort(&current);
    if (current != windowPort) ++portsLost;
    if (PixelsOf(windowPort).size() != reference[0].size() ||
        std::memcmp(PixelsOf(windowPort).data(), reference[size_t(redraws % 16)].data(), reference[0].size()) != 0)
      ++mismatches;
    ReleaseMutex(&GlobalDCMutex);
    ++redraws;
  }
  task.join();
  GlobalDC = nullptr;
  EXPECT_EQ(160, drawn.load());
  EXPECT_GE(redraws, 300);
  EXPECT_EQ(0, mismatches.load());
  EXPECT_EQ(0, portsLost.load());
  DisposeGWorld(listCell);
}

// A thread that never set a port draws into a scratch port of its own, never another thread's.
TEST(DrawingThreadsTest, AThreadWithoutAPortDrawsIntoItsOwnScratch) {
  drawingtest::UseProgramDrawing();
  drawingtest::World world(MakeRect(0, 0, 8, 8));
  GrafPtr other = nullptr;
  std::thread task([&] {
    GetPort(&other);
    Rect r = MakeRect(0, 0, 8, 8);
    PaintRect(&r);
  });
  task.join();
  EXPECT_NE(world.Get(), other);
  EXPECT_EQ(MakeRect(0, 0, 0, 0), world.InkBounds());
  GrafPtr mine;
  GetPort(&mine);
  EXPECT_EQ(world.Get(), mine);
}

}  // namespace
