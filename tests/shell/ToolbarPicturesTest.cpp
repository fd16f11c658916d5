// A score opened through the open dialog shows the main toolbar with its icons, the score bar
// with its page display, the translucent play and stop strip over the score and the keypad with
// its symbols in both layouts. The pictures are saved under the build tree
// (tests/toolbar-pictures/) for a look by eye.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstring>
#include <vector>
#include <filesystem>

#include "document/ManuscriptFile.h"
#include "document/ScoreMemory.h"
#include "document/ShellHooks.h"
#include "host/app/HostApp.h"
#include "host/resources/HostResources.h"
#include "host/script/ScriptAnswers.h"
#include "host/windows/Windows.h"
#include "platform/Gfx.h"
#include "platform/Hook.h"
#include "platform/Paths.h"
#include "platform/WindowLayer.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/RendererStartup.h"
#include "render/ScoreRenderer.h"
#include "shell/ScoreFrame.h"
#include "shell/ButtonBar.h"
#include "shell/Dispatchers.h"
#include "shell/Keypad.h"
#include "shell/OwnToolbars.h"
#include "shell/Preferences.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"
#include "shell/WindowTable.h"
#include "shell/ToolbarStateGuard.h"
#include "support/ChannelFixture.h"
#include "support/TwoPageScore.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

void BuildScore() {
  chanfix::Score score(3);
  const chanfix::Note crotchet(chanfix::kQuarter, {{4}});
  score[0].endPage().endPage().endScore();
  for (int c = 1; c <= 2; c++) {
    for (int page = 0; page < 2; page++)
      score[c].staffPosition(100, c == 1 ? 200 : 330).clef(c == 1 ? chanfix::kTreble : chanfix::kBass)
          .note(crotchet).bar(0).note(crotchet).bar(7).endSystem().endPage();
    score[c].endScore();
  }
  testenv::InstallFixtureScore(score, 3);
}

// The window's picture after an update event through its handler.
QImage Picture(WindowRef window, const fs::path& file) {
  Window_ForceWholeRedraw(window);
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassWindow, kEventWindowUpdate, 0, 0, &event);
  SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
  (window == outputWin ? Event_Dispatcher_Output : Event_Dispatcher_Toolbar)(nullptr, event, nullptr);
  ReleaseEvent(event);
  EXPECT_TRUE(host::SaveWindowPicture(window, file.string())) << file;
  return QImage(file.c_str());
}

// Distinct colours in a rectangle of the picture.
int Colours(const QImage& picture, int x0, int y0, int x1, int y1) {
  std::vector<QRgb> seen;
  for (int y = y0; y < y1 && y < picture.height(); ++y)
    for (int x = x0; x < x1 && x < picture.width(); ++x)
      if (std::find(seen.begin(), seen.end(), picture.pixel(x, y)) == seen.end()) seen.push_back(picture.pixel(x, y));
  return int(seen.size());
}

// Dark pixels (symbols and icons) in a rectangle of the picture.
int Dark(const QImage& picture, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1 && y < picture.height(); ++y)
    for (int x = x0; x < x1 && x < picture.width(); ++x) n += qGray(picture.pixel(x, y)) < 80;
  return n;
}

TEST(ToolbarPictures, AnOpenedScoreShowsItsBarsStripAndKeypad) {
  host::EnsureApplication();
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  GFX_Setup();
  InitialiseProgramPaths();
  initialiseDadodOdavaFolder(true);
  ToolbarStateGuard state;
  const uint8_t viewToolbar = ViewToolbar, viewPalette = ViewPalette;
  HookGuard hooks;
  hooks.keepAll();
  hooks.set(scoreHasUnsavedChanges, [] { return false; }).set(DeleteScore, [](int, bool) {
    g_Document.clear();
    return true;
  });
  StartRenderer();
  InstallShellWindows();
  InstallWindowDispatchers();
  InstallScoreFrame();
  InstallToolbarsAndDialogs();
  CreateWindows(0);
  CreateMainWin();
  ViewToolbar = 1;
  SetUpMainToolbar();
  // The standard keypad, as a program that has not shown one yet.
  g_ExtendedPalette = 0;
  resetKeypadChoice();
  ViewPalette = 1;

  const fs::path out = fs::current_path() / "toolbar-pictures";
  fs::create_directories(out);
  BuildScore();
  const fs::path file = out / "Sonatina.opt";
  char16_t path[kProgramPathBuffer];
  Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer);
  ASSERT_TRUE(SaveManscrptFile(path, true, kTransferNone, false, true, 0, false));
  g_Document.clear();
  host::script::QueueFileAnswer({false, file.string(), 2});
  FileOpen(23701);
  ASSERT_EQ(NumPages, 2);
  ASSERT_FALSE(IsPseudoWindow(outputWin));

  // The main toolbar: icons drawn over the header.
  QImage main = Picture(mainWin, out / "main-toolbar.png");
  ASSERT_FALSE(main.isNull());
  const OWNTB& open = mainTB[3];
  EXPECT_GT(Colours(main, open.x + 6, open.y + 3, open.x + 22, open.y + 19), 3);
  // The score bar: the page label and the page buttons' icons.
  QImage bar = Picture(outputBar, out / "score-bar.png");
  ASSERT_FALSE(bar.isNull());
  const OWNTB& next = outputTB[3];
  EXPECT_GT(Colours(bar, next.x + 6, next.y + 3, next.x + 22, next.y + 19), 2);
  EXPECT_GT(Colours(bar, outputTB[0].x, 4, outputTB[0].x + outputTB[0].width, 20), 2);
  // The score with the strip over its top-left corner: dark, translucent pixels there.
  QImage score = Picture(outputWin, out / "score-window.png");
  ASSERT_FALSE(score.isNull());
  const int stripY = g_TQDisplay_TopBorder + CScoreRenderer::GetScanWinHeight() + 12;
  EXPECT_LT(qGray(score.pixel(g_TQDisplay_LeftBorder + 2, stripY)), 100);
  EXPECT_GT(Colours(score, g_TQDisplay_LeftBorder + 5, stripY - 8, g_TQDisplay_LeftBorder + 21, stripY + 8), 2);
  // The keypad in both layouts: cells with their symbols.
  ASSERT_TRUE(paletteWin && !IsPseudoWindow(paletteWin));
  ShowWindow(paletteWin);
  QImage keypad = Picture(paletteWin, out / "keypad.png");
  ASSERT_FALSE(keypad.isNull());
  EXPECT_EQ(keypad.width(), 112);
  const OWNTB& crotchet = paletteTB[18];
  EXPECT_GT(Dark(keypad, crotchet.x + 5, crotchet.y + 5, crotchet.x + 23, crotchet.y + 23), 10);
  EXPECT_TRUE(host::SaveScreenPicture((out / "screen.png").string()));
  QnzPalClicked(9);
  ASSERT_EQ(CurrQnzGrid(), 5);
  QImage wide = Picture(paletteWin, out / "keypad-wide.png");
  ASSERT_FALSE(wide.isNull());
  EXPECT_EQ(wide.width(), 336);
  const OWNTB& breve = paletteexTB[10 + 22];
  EXPECT_GT(Dark(wide, breve.x + 5, breve.y + 5, breve.x + 23, breve.y + 23), 10);
  EXPECT_TRUE(host::SaveScreenPicture((out / "screen-wide-keypad.png").string()));
  QnzPalClicked(9);

  CloseDocumentWindow(23803);
  StopRenderer();
  ViewToolbar = viewToolbar;
  ViewPalette = viewPalette;
}

}  // namespace
