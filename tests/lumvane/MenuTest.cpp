// Lumvane's menu bar and its commands, chosen as a person chooses them, and the file type of the
// transfer file.
#include <gtest/gtest.h>

#include <QTimer>
#include <sys/xattr.h>

#include "host/dialogs/Dialogs.h"
#include "host/menus/Menus.h"
#include "host/script/ScriptAnswers.h"
#include "host/windows/Windows.h"
#include "lumvane/LumvaneShell.h"
#include "lumvane/SaneSource.h"
#include "lumvane/ScanLog.h"
#include "platform/File.h"
#include "platform/FileMarks.h"
#include "tests/lumvane/LumvaneFixture.h"

namespace {

using namespace lumvane;
namespace fs = std::filesystem;

class LumvaneMenus : public lumvanetest::LumvaneTest {
 protected:
  void SetUp() override {
    LumvaneTest::SetUp();
    InstallMenuBar();
  }
  void TearDown() override {
    ClearMenuBar();
    LumvaneTest::TearDown();
  }
  static std::string Choose(long command) {
    std::string error;
    host::ChooseMenuCommand(command, &error);
    return error;
  }
};

std::u16string Title(MenuRef menu) {
  CFStringRef title = nullptr;
  CopyMenuTitleAsCFString(menu, &title);
  std::u16string text(title ? size_t(CFStringGetLength(title)) : 0, u' ');
  if (title) CFStringGetCharacters(title, CFRange{0, CFIndex(text.size())}, reinterpret_cast<UniChar*>(text.data()));
  if (title) CFRelease(title);
  return text;
}

TEST_F(LumvaneMenus, TheMenuBarHoldsTheApplicationMenuAndTheScanMenu) {
  const std::vector<MenuRef> menus = host::MenuBarMenus();
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(GetMenuID(menus[0]), 200);
  EXPECT_EQ(Title(menus[0]), u"Lumvane");
  EXPECT_EQ(GetMenuID(menus[1]), 203);
  EXPECT_EQ(Title(menus[1]), u"Scan");
  EXPECT_EQ(CountMenuItems(menus[1]), 4);
  // Item 3 is a separator: no command.
  EXPECT_NE(Choose(20303), "");
  EXPECT_EQ(quit, 0);
}

TEST_F(LumvaneMenus, QuitAndItsKeyEndLumvane) {
  EXPECT_EQ(Choose(kCommandQuit), "");
  EXPECT_EQ(quit, 1);
  quit = 0;
  EXPECT_TRUE(host::MatchMenuKey(0x0C, u'q', cmdKey));  // Command-Q
  EXPECT_EQ(quit, 1);
}

TEST_F(LumvaneMenus, AboutShowsItsNoteAlert) {
  // The alert's layout: OK and the text naming Lumvane.
  DialogRef about = host::GetNewAlert(kAboutAlert);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(host::DialogItemText16(about, 1), u"OK");
  EXPECT_NE(host::DialogItemText16(about, 3).find(u"Lumvane"), std::u16string::npos);
  DisposeDialog(about);
  // Chosen, it waits for its answer.
  host::script::QueueAlertAnswer(1);
  EXPECT_EQ(Choose(kCommandAbout), "");
  int left = 0;
  EXPECT_FALSE(host::script::TakeAlertAnswer(&left));  // the alert took its answer
  EXPECT_EQ(quit, 0);
  EXPECT_TRUE(Shown().empty());
}

TEST_F(LumvaneMenus, SelectSourceThenAcquireOpensTheSourceChosen) {
  std::vector<sane::Device> devices;
  {
    sane::Session session;  // closed before the source's own session opens
    devices = session.Devices();
  }
  ASSERT_FALSE(devices.empty());
  twaininit();
  // Select Source…: the selection dialog, with no source chosen before, opens on SANE's first
  // device; Select keeps it as the preference.
  ASSERT_EQ(DefaultSource(), "");
  host::script::QueueDialogAnswer(200, 1);
  EXPECT_EQ(Choose(kCommandSelectSource), "");
  EXPECT_EQ(DefaultSource(), devices[0].name);
  EXPECT_EQ(DSSelected, 1);
  EXPECT_EQ(quit, 0);  // only the 'SELE' command ends Lumvane after a selection
  // Acquire…: the chosen device opened and its dialog shown.
  EXPECT_EQ(Choose(kCommandAcquire), "");
  EXPECT_EQ(OpenDevice(), devices[0].name);
  EXPECT_NE(ScanDialogShown(), nullptr);
  EXPECT_EQ(TWIsDSEnabled(), 1);
  // The menus work with the source's movable-modal dialog in front: Select Source… is refused
  // (604) while the source is open, About… shows its alert, Quit ends Lumvane.
  EXPECT_EQ(FrontNonFloatingWindow(), GetDialogWindow(static_cast<DialogRef>(ScanDialogShown())));
  EXPECT_EQ(Choose(kCommandSelectSource), "");
  EXPECT_EQ(Shown(), std::vector<std::u16string>{Message(kMessageSourceBusy)});
  EXPECT_EQ(OpenDevice(), devices[0].name);
  host::script::QueueAlertAnswer(1);
  EXPECT_EQ(Choose(kCommandAbout), "");
  int left = 0;
  EXPECT_FALSE(host::script::TakeAlertAnswer(&left));
  EXPECT_EQ(quit, 0);
  EXPECT_EQ(Choose(kCommandQuit), "");
  EXPECT_EQ(quit, 1);
}

TEST_F(LumvaneMenus, TheMenusAreClosedWhileTheSelectionDialogWaitsForItsAnswer) {
  twaininit();
  // A choice of Quit while the selection dialog runs; then its Cancel.
  std::string refused;
  QTimer::singleShot(0, [&] {
    refused = Choose(kCommandQuit);
    host::script::QueueDialogAnswer(200, 2);
  });
  EXPECT_EQ(Choose(kCommandSelectSource), "");
  EXPECT_NE(refused.find("a modal window is in front"), std::string::npos) << refused;
  EXPECT_EQ(quit, 0);
  EXPECT_EQ(DefaultSource(), "");
}

// Whether the file system of the music-pages folder keeps extended attributes of the user.
bool KeepsUserAttributes(const fs::path& folder) {
  const fs::path probe = folder / "probe";
  std::ofstream(probe) << "x";
  const bool kept = setxattr(probe.c_str(), "user.kantelo.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return kept;
}

using lumvanetest::LumvaneTest;

TEST_F(LumvaneTest, TheTransferFileIsMarkedWithTypeAndCreatorOKTS) {
  if (!KeepsUserAttributes(pages_)) GTEST_SKIP() << "the file system keeps no extended attributes";
  const std::vector<uint8_t> rows(4, 0);
  ASSERT_EQ(WriteTransferFile(1, 13, 1, 300, 4, rows), "");
  char16_t path[kProgramPathBuffer];
  MakeDadodOdavaFileName(path, u"Transfers:Scan.okts");
  EXPECT_EQ(File_GetMacType(path), FOUR_CHAR_CODE("OKTS"));
  EXPECT_EQ(File_GetMacCreator(path), FOUR_CHAR_CODE("OKTS"));
}

TEST_F(LumvaneTest, FileTypesFollowLumvanesOwnTable) {
  if (!KeepsUserAttributes(pages_)) GTEST_SKIP() << "the file system keeps no extended attributes";
  struct Case {
    int number;
    const char* type;
    const char* creator;
  };
  const Case cases[] = {{315, "SCMS", "OKTS"}, {1693, "PICT", "ttxt"}, {1696, "OKTS", "OKTS"},
                        {4052, "Midi", "OKTS"}, {4053, "MooV", "ttxt"}, {1692, nullptr, nullptr},
                        {1695, nullptr, nullptr}};
  for (const Case& c : cases) {
    const fs::path file = pages_ / ("file" + std::to_string(c.number));
    std::ofstream(file) << "x";
    char16_t path[kProgramPathBuffer];
    ASSERT_EQ(Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer), noErr);
    lumvane::File_SetType(path, c.number);
    auto code = [](const char* text) {
      return text ? uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
                        uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]))
                  : 0u;
    };
    EXPECT_EQ(File_GetMacType(path), code(c.type)) << c.number;
    EXPECT_EQ(File_GetMacCreator(path), code(c.creator)) << c.number;
  }
  // Without Lumvane's bundle resource nothing is marked.
  host::SetResourcesFolder(pages_);
  const fs::path file = pages_ / "unmarked";
  std::ofstream(file) << "x";
  char16_t path[kProgramPathBuffer];
  ASSERT_EQ(Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer), noErr);
  lumvane::File_SetType(path, kFileTypeTransfer);
  EXPECT_EQ(File_GetMacType(path), 0u);
}

}  // namespace
