// What the View menu, the preferences dialog and a loaded score reach through their hooks once
// the shell has connected them: the score window's zoom commands, the renderer's smoothing, the
// page borders, the filled slur's extra pixel, the export default names and the save format.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Code/FileExporting/MIDIFile.h"
#include "Code/FileExporting/MusicXMLExport.h"
#include "Code/FileExporting/NiffExport.h"
#include "document/PageStoreHooks.h"
#include "document/ScoreWindowHooks.h"
#include "document/ShellHooks.h"
#include "platform/Gfx.h"
#include "platform/Hook.h"
#include "platform/WindowLayer.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "shell/Dispatchers.h"
#include "shell/Preferences.h"
#include "shell/ScoreFrame.h"
#include "shell/StepHooks.h"
#include "shell/ViewLinks.h"

namespace {

double g_fit = 1;
std::vector<double> g_steps;
int g_stores = 0;

class ViewLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guard_.keepAll();
    guard_.set(GetFitToWindowZoomFactor, [] { return g_fit; });
    guard_.set(windowops::ChangeZoomFactor, [](WindowRef, double f) { g_steps.push_back(f); });
    guard_.set(pagestore::storePageData, [](bool newId, bool temp, readscanattr* page) {
      EXPECT_FALSE(newId);
      EXPECT_TRUE(temp);
      EXPECT_EQ(page, nullptr);
      ++g_stores;
    });
    InstallViewLinks();
    zoom_ = CScoreRenderer::GetAbsoluteZoomFactor();
    fit_ = outputZoomFit;
    g_steps.clear();
    g_stores = 0;
  }
  void TearDown() override {
    CScoreRenderer::SetAbsoluteZoomFactor(zoom_, false);
    outputZoomFit = fit_;
    GFX_SetExtraPixelHook(nullptr);
  }
  HookGuard guard_;
  double zoom_ = 1;
  bool fit_ = false;
};

TEST_F(ViewLinksTest, TheViewMenuZoomsTheScoreWindow) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int argument;
    double fit;       // what the renderer says fits the window
    double zoom;      // the renderer's absolute zoom afterwards
    bool followsFit;  // outputZoomFit afterwards
  };
  const Case cases[] = {
      {50, 3, 0.5 * DEFAULT_ZOOM_ADJUSTMENT, false},  {100, 3, DEFAULT_ZOOM_ADJUSTMENT, false},
      {200, 3, 2 * DEFAULT_ZOOM_ADJUSTMENT, false},   {0, 3, 3, true},
      {0, 0.05, 0.1, true},                           {0, nan, 0.1, true},
      {0, 12, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "argument " << c.argument << ", fit " << c.fit);
    g_fit = c.fit;
    outputZoomFit = !c.followsFit;
    CScoreRenderer::SetAbsoluteZoomFactor(1.7, false);
    ZoomScore(c.argument);
    EXPECT_DOUBLE_EQ(CScoreRenderer::GetAbsoluteZoomFactor(), c.zoom);
    EXPECT_EQ(outputZoomFit, c.followsFit);
  }
  // Zoom in and out change the zoom by a step around the view's centre.
  ZoomScore(-1);
  ZoomScore(-2);
  EXPECT_EQ(g_steps, (std::vector<double>{4.0 / 3.0, 0.75}));
}

TEST_F(ViewLinksTest, ThePreferencesSmoothTheScoreAndApplyTheBorders) {
  CScoreRenderer::SetSmoothing(false);
  SmoothScoreAndRedrawPages();
  EXPECT_TRUE(CScoreRenderer::IsSmoothing());
  ApplyDocumentBordersToShownPage();
  EXPECT_EQ(g_stores, 1);
}

// The lower edge of a filled slur moves by one pixel of the drawing at every zoom.
TEST_F(ViewLinksTest, TheFilledSlurGetsOnePixelAtEveryZoom) {
  for (double zoom : {0.1, 0.5, 1.0, 1.33, 2.66, 3.0, 7.0, 8.0}) {
    CScoreRenderer::SetAbsoluteZoomFactor(zoom, false);
    EXPECT_EQ(ExtraPixelOfFilledSlurs(), 1) << zoom;
  }
}

TEST_F(ViewLinksTest, ALoadedScoreNamesTheExportsAndIsSavedAsAScoreFile) {
  struct Case {
    std::u16string path, leaf;
  };
  const Case cases[] = {{u"Home:Scores:Minuet.opt", u"Minuet"},
                        {u"Home:Scores:Minuet", u"Minuet"},
                        {u"Home:Scores:Song 2.backup", u"Song 2.backup"},
                        {u"Home:Scores:Song 2.bak", u"Song 2"}};
  for (const Case& c : cases) {
    SetExportDefaultNames(c.path.c_str());
    for (const char16_t* name : {midiPath, xmlPath, niffPath, qtmPath}) EXPECT_EQ(std::u16string(name), c.leaf);
  }
  SaveFilter = 4;
  SetSaveFormatScoreFile();
  EXPECT_EQ(SaveFilter, 1);
}

}  // namespace
