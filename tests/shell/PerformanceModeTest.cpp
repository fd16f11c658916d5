// Performance mode on a saved two-page score: entering shows the score on the full-screen window
// with the menu bar, the score window's bar and strip hidden; a second entry keeps the view saved
// by the first; leaving gives back a score window with the page, zoom and menu bar as before.
#include <gtest/gtest.h>

#include <filesystem>

#include "document/ManuscriptFile.h"
#include "document/ShellHooks.h"
#include "host/app/HostApp.h"
#include "host/resources/HostResources.h"
#include "host/windows/Windows.h"
#include "pages/ScoreDeletion.h"
#include "platform/CarbonWindow.h"
#include "platform/Gfx.h"
#include "platform/Hook.h"
#include "platform/Paths.h"
#include "platform/WindowLayer.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/RendererStartup.h"
#include "render/ScoreRenderer.h"
#include "shell/Dispatchers.h"
#include "shell/PerformanceMode.h"
#include "shell/ScoreFrame.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"
#include "shell/WindowTable.h"
#include "support/TestEnv.h"
#include "support/TwoPageScore.h"

namespace fs = std::filesystem;

namespace {

TEST(PerformanceMode, EntersFullScreenOnceAndLeavesTheViewAsItWas) {
  host::EnsureApplication();
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  GFX_Setup();
  InitialiseProgramPaths();
  initialiseDadodOdavaFolder(true);
  HookGuard hooks;
  hooks.keepAll();
  hooks.set(scoreHasUnsavedChanges, [] { return !outputSaved; }).set(DeleteScore, scoredeletion::DeleteScore);
  StartRenderer();
  InstallShellWindows();
  InstallWindowDispatchers();
  InstallScoreFrame();
  InstallPerformanceMode();
  // The full-screen window is made with the first score window; an earlier test's is gone.
  performanceWin = nullptr;
  CreateWindows(0);

  testenv::BuildTwoPageScore();
  const fs::path file = testenv::MakeTempFolder("performance") / "Sonatina.opt";
  char16_t path[kProgramPathBuffer];
  Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer);
  ASSERT_TRUE(SaveManscrptFile(path, true, kTransferNone, false, true, 0, false));
  g_Document.clear();
  openScan.scoreStaves = 0;
  CScoreRenderer::SetAbsoluteZoomFactor(1.33, false);
  ASSERT_TRUE(LoadManscrptFile(path, false, false));
  ASSERT_FALSE(IsPseudoWindow(outputWin));
  const WindowRef scoreWindow = outputWin;
  const double zoom = CScoreRenderer::GetAbsoluteZoomFactor();
  ASSERT_EQ(1, CurrentPage);
  ASSERT_TRUE(IsMenuBarVisible());

  // On: the full-screen window is the score window; the bar, the strip and the menu bar hidden.
  PerformanceMode(0);
  ASSERT_TRUE(g_PerformanceMode);
  EXPECT_EQ(performanceWin, outputWin);
  EXPECT_TRUE(IsWindowVisible(performanceWin));
  EXPECT_FALSE(IsWindowVisible(scoreWindow));
  EXPECT_FALSE(IsWindowVisible(outputBar));
  EXPECT_FALSE(IsWindowVisible(outimageWin));
  EXPECT_FALSE(IsMenuBarVisible());
  Rect full{};
  GetWindowRect(performanceWin, &full);
  const Rect screen = HostMainScreenBounds();
  EXPECT_EQ(screen.right - screen.left, full.right - full.left);
  EXPECT_EQ(screen.bottom - screen.top, full.bottom - full.top);
  EXPECT_GE(performance::g_PerformanceSectionsInPage, 1);
  EXPECT_EQ(0, g_PerformanceCurrentSection);

  // Turned to page 2 meanwhile; a second entry saves nothing again.
  CurrentPage = 2;
  performance::performanceModeOn();
  EXPECT_EQ(1, performance::origPage);
  EXPECT_EQ(scoreWindow, performance::origOutputWin);

  // Off: a score window again, on page 1 at the zoom it had, with the menu bar.
  PerformanceMode(0);
  EXPECT_FALSE(g_PerformanceMode);
  ASSERT_FALSE(IsPseudoWindow(outputWin));
  EXPECT_NE(performanceWin, outputWin);
  EXPECT_TRUE(IsWindowVisible(outputWin));
  EXPECT_FALSE(IsWindowVisible(performanceWin));
  EXPECT_TRUE(IsMenuBarVisible());
  EXPECT_EQ(1, CurrentPage);
  EXPECT_DOUBLE_EQ(zoom, CScoreRenderer::GetAbsoluteZoomFactor());
  // Leaving twice does nothing more.
  performance::performanceModeOff();
  EXPECT_FALSE(g_PerformanceMode);

  CloseDocumentWindow(23803);
  FW_DisposeWindow(performanceWin);
  performanceWin = nullptr;
  StopRenderer();
}

}  // namespace
