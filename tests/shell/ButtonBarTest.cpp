// The score window's button strip: its buttons, the hover test with its size rule, the click
// that sends the button's command, and the drawn shape (translucent or opaque, slanted end).
#include <gtest/gtest.h>

#include <algorithm>

#include "host/quickdraw/QuickDraw.h"
#include "host/windows/Windows.h"
#include "platform/Gfx.h"
#include "platform/Hook.h"
#include "platform/WindowLayer.h"
#include "platform/WindowTestSupport.h"
#include "render/ScoreRenderer.h"
#include "shell/ToolbarStateGuard.h"
#include "shell/ButtonBar.h"
#include "shell/Dispatchers.h"
#include "shell/OwnToolbars.h"
#include "shell/Shell.h"
#include "shell/WindowTable.h"

namespace {

class ButtonBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windowtest::UseProgramResources();
    windowtest::ResetWindowLayer();
    hooks_.keepAll();
    InstallShellWindows();
    InstallToolbarsAndDialogs();
    CreateOutputWin();
    ASSERT_FALSE(IsPseudoWindow(outputWin));
    SizeWindow(outputWin, 600, 400, false);
    outputSubTBn = 0;
    tq::AddToTQWVToolbar(outputSubTB, &outputSubTBn, 0, 0, 30);
    tq::AddToTQWVToolbar(outputSubTB, &outputSubTBn, 0, 24, 40);
    DispatchedCommands().clear();
  }
  void TearDown() override {
    outputSubTBn = 0;
    windowtest::ResetWindowLayer();
  }
  // The pointer at (x, y) of the window relative to button `index`'s top-left.
  static int Hover(int index, int dx, int dy) {
    const TQWVTB& b = outputSubTB[index];
    return tq::UpdateTQWVToolbarStatus(outputSubTB, outputSubTBn, g_TQDisplay_LeftBorder + b.x + dx,
                                       g_TQDisplay_TopBorder + b.y + dy);
  }
  ToolbarStateGuard state_;
  HookGuard hooks_;
};

TEST_F(ButtonBarTest, PlayAndStopCarryTheirCommands) {
  ASSERT_EQ(outputSubTBn, 2);
  EXPECT_EQ(outputSubTB[0].x, 1);
  EXPECT_EQ(outputSubTB[1].x, 25);
  EXPECT_EQ(outputSubTB[1].y, 1);
  EXPECT_EQ(outputSubTB[0].menuCommand, 23601);
  EXPECT_EQ(outputSubTB[1].menuCommand, 23602);
  EXPECT_EQ(outputSubTB[1].statusMessage, 1266);
  EXPECT_NE(outputSubTB[0].icon, nullptr);
  // An unknown command gives a button without icon or command.
  tq::AddToTQWVToolbar(outputSubTB, &outputSubTBn, 0, 48, 99);
  EXPECT_EQ(outputSubTB[2].icon, nullptr);
  EXPECT_EQ(outputSubTB[2].menuCommand, 0);
}

TEST_F(ButtonBarTest, HoverAndClickWithinTheButtonsReach) {
  // The reach is one pixel left and above, two right and one below the button.
  const struct {
    int dx, dy;
    bool over;
  } points[] = {{-1, -1, true}, {-2, -2, false}, {23, 5, true}, {24, 5, false}, {5, 22, true}, {5, 23, false}};
  for (const auto& p : points) EXPECT_EQ(Hover(1, p.dx, p.dy), p.over ? 1 : 0) << p.dx << "," << p.dy;
  // From play to stop: both states change.
  ASSERT_EQ(Hover(0, 5, 5), 1);
  EXPECT_EQ(outputSubTB[0].state, kTQOver);
  ASSERT_EQ(Hover(1, 5, 5), 1);
  EXPECT_EQ(outputSubTB[0].state, kTQPlain);
  EXPECT_EQ(outputSubTB[1].state, kTQOver);
  // A click runs the button under the pointer; a skipped one runs nothing.
  EXPECT_EQ(tq::ProcessTQWVToolbarClick(outputSubTB, outputSubTBn, true), 0);
  EXPECT_TRUE(DispatchedCommands().empty());
  EXPECT_EQ(tq::ProcessTQWVToolbarClick(outputSubTB, outputSubTBn, false), 1);
  ASSERT_EQ(DispatchedCommands().size(), 1u);
  EXPECT_EQ(DispatchedCommands()[0], 23602);
  EXPECT_EQ(outputSubTB[1].state, kTQClicked);
  // Off the bar nothing is under the pointer and a click runs nothing.
  EXPECT_EQ(Hover(1, 200, 200), 0);
  EXPECT_EQ(tq::ProcessTQWVToolbarClick(outputSubTB, outputSubTBn, false), 0);
}

// Whether the score window has a part waiting to be redrawn; clears it.
bool RedrawPending() {
  Rect rect{};
  GetInvalidatedRegion(outputWin, &rect);
  const bool pending = rect.bottom > rect.top;
  Rect whole{-10000, -10000, 10000, 10000};
  ValidWindowRect(outputWin, &whole);
  return pending;
}

TEST_F(ButtonBarTest, TheScoreIsRedrawnOnlyWhenAButtonsStateChanges) {
  ShowWindow(outputWin);
  RedrawPending();
  const struct {
    int button, dx, dy;
    bool redraw;
  } moves[] = {{0, 5, 5, true}, {0, 6, 6, false}, {1, 5, 5, true}, {1, 7, 5, false}, {1, 200, 200, true},
               {1, 300, 200, false}};
  for (const auto& m : moves) {
    Hover(m.button, m.dx, m.dy);
    EXPECT_EQ(RedrawPending(), m.redraw) << m.button << " " << m.dx << "," << m.dy;
  }
}

TEST_F(ButtonBarTest, AWindowTooShortForTheScoreHasNoButtons) {
  SizeWindow(outputWin, 600, 35, false);
  Rect client;
  GetClientRect(outputWin, &client);
  ASSERT_LT(client.bottom - g_TQDisplay_BottomBorder - g_TQDisplay_NotationHeight, 32);
  EXPECT_EQ(Hover(0, 5, 5), 0);
  EXPECT_EQ(outputSubTB[0].state, kTQPlain);
  EXPECT_EQ(tq::ProcessTQWVToolbarClick(outputSubTB, outputSubTBn, false), 0);
  EXPECT_TRUE(DispatchedCommands().empty());
}

// The red of pixel (x, y) of a 32-bit world.
int Red(GWorldPtr world, int x, int y) {
  PixMapHandle pixels = GetGWorldPixMap(world);
  auto* row = reinterpret_cast<uint32_t*>(GetPixBaseAddr(pixels) + y * GetPixRowBytes(pixels));
  return int((row[x] >> 16) & 0xFF);
}

TEST_F(ButtonBarTest, TheBackgroundIsATranslucentStripWithASlantedEnd) {
  Rect bounds;
  SetRect(&bounds, 0, 0, 120, 40);
  GWorldPtr world = nullptr;
  ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
  CGrafPtr oldPort = nullptr;
  GDHandle oldDevice = nullptr;
  GetGWorld(&oldPort, &oldDevice);
  SetGWorld(world, nullptr);
  GrafPtr savedDC = GlobalDC;
  GlobalDC = reinterpret_cast<GrafPtr>(world);
  // w = 2 x 24 = 48, H = 24: from x - 1 to 48 at the bottom, to 48 + 12 at the top.
  tq::TQDrawButtonBarBackground(outputSubTB, outputSubTBn, 0, 10, 10);
  const int inside = Red(world, 30, 20);
  EXPECT_GT(inside, 40);  // translucent black over white: dark grey
  EXPECT_LT(inside, 100);
  EXPECT_LT(Red(world, 66, 10), 128);   // the slanted end at the top
  EXPECT_GT(Red(world, 66, 33), 200);   // not at the bottom
  EXPECT_GT(Red(world, 30, 38), 200);   // nothing below the strip
  g_TQDrawTransparencies = false;
  tq::TQDrawButtonBarBackground(outputSubTB, outputSubTBn, 0, 10, 10);
  EXPECT_LT(Red(world, 30, 20), 10);
  g_TQDrawTransparencies = true;
  // Nothing is drawn for printing or in performance mode.
  EraseRect(&bounds);
  tq::DrawOutputButtonStrip(0, 0, true);
  EXPECT_GT(Red(world, 20, 40 - 5), 200);
  g_PerformanceMode = true;
  tq::DrawOutputButtonStrip(0, 0, false);
  g_PerformanceMode = false;
  EXPECT_GT(Red(world, 20, 40 - 5), 200);
  tq::DrawOutputButtonStrip(0, 0, false);
  EXPECT_LT(Red(world, 20, 40 - 5), 200);
  GlobalDC = savedDC;
  SetGWorld(oldPort, oldDevice);
  DisposeGWorld(world);
}

}  // namespace
