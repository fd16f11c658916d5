// The score window's frame: showing a page, the page fields, the title, the window size with and
// without a stave size, and the deferred refresh after quick page clicks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Code/FileExporting/MIDIFile.h"
#include "document/ManuscriptFile.h"
#include "document/ShellHooks.h"
#include "host/app/HostApp.h"
#include "host/controls/Controls.h"
#include "host/resources/HostResources.h"
#include "host/windows/Windows.h"
#include "platform/DialogHelpers.h"
#include "platform/Hook.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "platform/WindowLayer.h"
#include "pages/PageFolders.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "shell/Preferences.h"
#include "shell/ScoreFrame.h"
#include "shell/Shell.h"

namespace {

// Looks the text up by number, so the expected values follow the program's own message table and
// not a copy of its wording. The buffer starts zeroed, and the string ends at the first zero.
std::u16string Message(int n) {
  char16_t text[300] = {};
  Msgs_Lookup(n, text, 300);
  return text;
}

std::u16string FieldText(ControlRef field) {
  char16_t text[64] = {};
  GetControlText(field, text, 64);
  return text;
}

// Kept outside the fixture because the backup hook's lambda captures nothing; SetUp sets it back
// to zero for each test.
int g_backups = 0;

class ScoreFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    host::EnsureApplication();
    host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
    InitialiseProgramPaths();
    // The application, the resources folder and the paths are set up before this window is made
    // from resource 128. The -1 is the toolbox's way of asking for a window in front of all
    // others.
    outputWin = GetNewCWindow(128, nullptr, reinterpret_cast<WindowRef>(-1));
    ShowWindow(outputWin);
    Rect r{5, 40, 19, 64};
    CreateStaticTextControl(outputWin, &r, nullptr, nullptr, &currpageIcon);
    r = Rect{5, 90, 19, 114};
    CreateStaticTextControl(outputWin, &r, nullptr, nullptr, &numpagesIcon);
    SetControlReference(currpageIcon, kStaticTextControlRef);
    SetControlReference(numpagesIcon, kStaticTextControlRef);
    g_backups = 0;
    // Adding the bool counts only forced backups; a call with forced false adds nothing.
    hooks_.set(makeBackup, [](bool forced, bool) { g_backups += forced; });
    NumPages = 3;
    CurrentPage = 1;
    NotEverSaved = true;
  }
  // The two page fields were made in this window, so their references are cleared once it is
  // disposed of. The page counts, StaveSize and SaveFilter are globals and would otherwise carry
  // over into the next test.
  void TearDown() override {
    DisposeWindow(outputWin);
    outputWin = reinterpret_cast<WindowRef>(1);
    currpageIcon = numpagesIcon = nullptr;
    NumPages = CurrentPage = 0;
    StaveSize = 0;
    SaveFilter = 0;
  }
  HookGuard hooks_;
};

TEST_F(ScoreFrame, DisplayPageInScoreClampsThePageAndSkipsThePageShown) {
  struct Case {
    int asked;
    bool changed;
    // The cases run in order, each starting from the page the last one left. From page 1 of 3, 0
    // clamps to 1, which is already shown, so nothing changes; 9 clamps to 3 and changes; 3 is
    // already shown; 2 changes; -4 clamps to 1 and changes. That makes three changes, the number
    // of backups expected below.
    int shown;
  } cases[] = {{0, false, 1}, {9, true, 3}, {3, false, 3}, {2, true, 2}, {-4, true, 1}};
  // The first case changes no page but still has its fields checked, so they must be filled
  // beforehand.
  scoreframe::fillPageNum();
  for (const Case& c : cases) {
    EXPECT_EQ(scoreframe::DisplayPageInScore(c.asked, false, false), c.changed) << c.asked;
    EXPECT_EQ(CurrentPage, c.shown);
    // Builds a one-digit string, which is enough because the shown page is at most 3.
    EXPECT_EQ(FieldText(currpageIcon), std::u16string(1, char16_t(u'0' + c.shown)));
    EXPECT_EQ(FieldText(numpagesIcon), u"3");
  }
  // A score never saved gets a backup at each page change.
  EXPECT_EQ(g_backups, 3);
  NumPages = 0;
  EXPECT_FALSE(scoreframe::DisplayPageInScore(1, false, false));
}

TEST_F(ScoreFrame, AScoreWithoutPagesShowsTheNoPageTexts) {
  NumPages = 0;
  CurrentPage = 0;
  scoreframe::fillPageNum();
  EXPECT_EQ(FieldText(currpageIcon), Message(625));
  EXPECT_EQ(FieldText(numpagesIcon), Message(626));
}

TEST_F(ScoreFrame, TheTitleNamesTheSavedFileAndMarksUnsavedChanges) {
  std::u16string score = u"Home:Music:Sonata.opt";
  std::copy(score.begin(), score.end(), manscrptPath);
  // std::copy does not write the terminating zero, so it is added by hand.
  manscrptPath[score.size()] = 0;
  std::u16string midi = u"Home:Exports:Sonata.mid";
  std::copy(midi.begin(), midi.end(), midiPath);
  midiPath[midi.size()] = 0;

  scoreframe::setSaved(false);
  std::string title = host::WindowTitleUtf8(outputWin);
  EXPECT_NE(title.find("Sonata.opt"), std::string::npos) << title;
  EXPECT_EQ(title.find("Music"), std::string::npos) << title;
  std::u16string changed = Message(627);
  std::u16string whole = scoreframe::OutputWindowTitle(manscrptPath);
  // Without this check a title shorter than the mark would wrap the unsigned subtraction below,
  // and substr would throw.
  ASSERT_GE(whole.size(), changed.size());
  EXPECT_EQ(whole.substr(whole.size() - changed.size()), changed);

  // With this filter the title comes from midiPath. Both paths have the same stem, so the
  // extension tells which one was used.
  SaveFilter = 2;
  scoreframe::setSaved(true);
  title = host::WindowTitleUtf8(outputWin);
  EXPECT_NE(title.find("Sonata.mid"), std::string::npos) << title;
  whole = scoreframe::OutputWindowTitle(midiPath);
  EXPECT_NE(whole.substr(whole.size() - changed.size()), changed);
}

TEST_F(ScoreFrame, AScoreWithoutAStaveSizeKeepsThePreviousFactors) {
  openScan.pageWidth = 1050;
  openScan.pageHeight = 1485;
  CScoreRenderer::SetAbsoluteZoomFactor(1.0, false);
  StaveSize = 48;
  scoreframe::setOutputSize(false);
  EXPECT_DOUBLE_EQ(mm0_1topix(), 0.5);
  EXPECT_DOUBLE_EQ(mm0_5topix(), 2.5);
  // At 0.5 pixels per page unit, 1050 gives 525 and 1485 gives 742.5, cut down to 742.
  EXPECT_EQ(WinSizeX, 525);
  EXPECT_EQ(WinSizeY, 742);
  StaveSize = 0;
  scoreframe::setOutputSize(false);
  EXPECT_DOUBLE_EQ(mm0_1topix(), 0.5);
  EXPECT_EQ(WinSizeX, 525);
}

TEST_F(ScoreFrame, TheDeferredRefreshWaitsForTheAutoRepeatDelay) {
  struct Case {
    int speed;
    uint32_t waited;
    // The waits lie on either side of the delay: at speed 0 it falls between 13 and 17 ticks, at
    // speeds 40 and 44 between 3 and 7.
    bool refreshed;
  } cases[] = {{0, 13, false}, {0, 17, true}, {40, 3, false}, {40, 7, true}, {44, 3, false}, {44, 7, true}};
  Event_Initialise();
  for (const Case& c : cases) {
    AutoRepeatSpeed = c.speed;
    PageHOn = true;
    ASSERT_TRUE(Event_Claim(0, event_ANY, event_ANYI, scoreframe::PageHandler));
    const int claims = nEvents;
    // Dating the click back by the wait lets the handler see the time as passed without the test
    // sleeping.
    PageTime = TickCount() - c.waited;
    scoreframe::PageHandler(nullptr, nullptr);
    EXPECT_EQ(!PageHOn, c.refreshed) << c.speed << " " << c.waited;
    // A refresh also gives up the handler's own claim, so the count drops by one; while still
    // waiting, the claim stays.
    EXPECT_EQ(nEvents, c.refreshed ? claims - 1 : claims);
    // A case that did not refresh still holds its claim, which must not add to the next case's.
    Event_Release(0, event_ANY, event_ANYI, scoreframe::PageHandler);
  }
  AutoRepeatSpeed = 0;
}

}  // namespace

namespace {

std::filesystem::path Posix(const char16_t* programPath) {
  char out[kPosixPathBytes];
  Filename_SemiPosixToPosix(programPath, out);
  return out;
}

// Builds the name in the program's own path form first, then converts it for std::filesystem.
std::filesystem::path InPagesFolder(const char16_t* leaf) {
  char16_t path[kProgramPathBuffer];
  MakeDadodOdavaFileName(path, leaf);
  return Posix(path);
}

TEST(ScoreFrameTempData, DeleteTempDataClearsTheTemporaryPagesScanDataAndTransfers) {
  InitialiseProgramPaths();
  initialiseDadodOdavaFolder(true);
  char16_t path[kProgramPathBuffer];
  // The last argument picks the temporary page folder; page 5 below passes false and gets the
  // saved score's folder, which must survive.
  MakePageFileName(path, kPageDataFile, 7, true);
  const std::filesystem::path page = Posix(path);
  std::filesystem::create_directories(page.parent_path());
  // The unnamed stream closes at the end of the statement, so the file is complete on disk before
  // the deletion runs.
  std::ofstream(page) << "page";
  std::ofstream(InPagesFolder(u"ScanData")) << "scan";
  std::filesystem::create_directories(InPagesFolder(u"Transfers"));
  std::ofstream(InPagesFolder(u"Transfers") / "sent.xml") << "sent";
  MakePageFileName(path, kPageDataFile, 5, false);
  const std::filesystem::path kept = Posix(path);
  std::filesystem::create_directories(kept.parent_path());
  std::ofstream(kept) << "kept";

  scoreframe::deleteTempData();
  EXPECT_FALSE(std::filesystem::exists(page.parent_path()));
  EXPECT_FALSE(std::filesystem::exists(InPagesFolder(u"ScanData")));
  // Transfers is emptied but the folder itself remains, unlike the temporary page's folder, which
  // goes with its contents.
  EXPECT_TRUE(std::filesystem::is_directory(InPagesFolder(u"Transfers")));
  EXPECT_TRUE(std::filesystem::is_empty(InPagesFolder(u"Transfers")));
  // The saved score's page folders stay.
  EXPECT_TRUE(std::filesystem::exists(kept));
}

}  // namespace
