// Installed applications found by their signature through desktop entries in a temporary
// $XDG_DATA_HOME and $XDG_DATA_DIRS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/InstalledApps.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Runs GetFSSpecFromAppCreator against .desktop files that the tests write themselves. The fixture
// points both environment variables at a fresh folder before a test and puts the old values back
// afterwards, because the environment is shared by the whole process. WriteEntry calls alternate
// with lookups, so a later entry can show what it overrides. The two constants hold the
// signature's four ASCII letters, first letter in the top byte: 0x51 Q, 0x4E N, 0x5A Z, 0x4C L.
constexpr OSType kQNZL = 0x514E5A4C, kBRSK = 0x4252534B;

void WriteEntry(const fs::path& file, const std::string& body) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << body;
}

class InstalledApps : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 2; ++i) {
      const char* value = std::getenv(kNames[i]);
      // Copied at once, since a later setenv may invalidate the pointer from getenv; had_ tells an
      // unset variable from an empty one, so TearDown can unset it again.
      saved_[i] = value ? value : "";
      had_[i] = value != nullptr;
    }
    root_ = testenv::MakeTempFolder("apps");
    setenv("XDG_DATA_HOME", (root_ / "home").c_str(), 1);
    // A relative folder stands between the two absolute ones, so the entry in sys2 is found only
    // if the lookup carries on past it.
    setenv("XDG_DATA_DIRS", ((root_ / "sys1").string() + ":relative:" + (root_ / "sys2").string()).c_str(), 1);
  }
  void TearDown() override {
    for (int i = 0; i < 2; ++i) {
      if (had_[i]) setenv(kNames[i], saved_[i].c_str(), 1);
      else unsetenv(kNames[i]);
    }
  }
  static constexpr const char* kNames[2] = {"XDG_DATA_HOME", "XDG_DATA_DIRS"};
  std::string saved_[2];
  bool had_[2] = {};
  fs::path root_;
};

TEST_F(InstalledApps, TheEntryClaimingTheSignatureNamesTheProgramAndVersion) {
  InstalledApplication app;
  EXPECT_EQ(GetFSSpecFromAppCreator(kQNZL, &app), fnfErr);
  WriteEntry(root_ / "sys2/applications/quenzel.desktop",
             "[Desktop Entry]\nType=Application\nExec=/opt/q/bin/quenzel --open %F\nX-Kantelo-Signature=QNZL\n"
             "X-Kantelo-Version=2.5\n");
  WriteEntry(root_ / "sys1/applications/sub/other.desktop",
             "[Desktop Entry]\nExec=/usr/bin/brisko\nX-Kantelo-Signature=BRSK\nX-Kantelo-Version=1.0\n");
  ASSERT_EQ(GetFSSpecFromAppCreator(kQNZL, &app), noErr);
  EXPECT_EQ(app.program, "/opt/q/bin/quenzel");
  EXPECT_EQ(app.arguments, std::vector<std::string>({"--open"}));
  EXPECT_DOUBLE_EQ(app.version, 2.5);
  ASSERT_EQ(GetFSSpecFromAppCreator(kBRSK, &app), noErr);
  EXPECT_EQ(app.program, "/usr/bin/brisko");
  // The user's own entry comes before the system's; a quoted program keeps its spaces; a key
  // of another group, or a signature in another group, does not count.
  WriteEntry(root_ / "home/applications/mine.desktop",
             "[Desktop Action x]\nX-Kantelo-Signature=QNZL\n[Desktop Entry]\nExec=\"/home/me/Quenzel 3/run\" %%x %f\n"
             "X-Kantelo-Signature=QNZL\nX-Kantelo-Version=3.0\n");
  WriteEntry(root_ / "home/applications/another.desktop",
             "[Desktop Entry]\nExec=/wrong\n[Desktop Action y]\nX-Kantelo-Signature=QNZL\n");
  // The quotes around the program go, %%x becomes the literal argument %x, and the field code %f
  // is dropped.
  ASSERT_EQ(GetFSSpecFromAppCreator(kQNZL, &app), noErr);
  EXPECT_EQ(app.program, "/home/me/Quenzel 3/run");
  EXPECT_EQ(app.arguments, std::vector<std::string>({"%x"}));
  EXPECT_DOUBLE_EQ(app.version, 3.0);
  EXPECT_EQ(fs::path(app.desktopFile).filename(), "mine.desktop");
}

TEST_F(InstalledApps, AnEntryWithoutAProgramOrWithABadVersion) {
  WriteEntry(root_ / "home/applications/a.desktop", "[Desktop Entry]\nExec=\nX-Kantelo-Signature=QNZL\n");
  InstalledApplication app;
  EXPECT_EQ(GetFSSpecFromAppCreator(kQNZL, &app), fnfErr);
  WriteEntry(root_ / "home/applications/b.desktop",
             "[Desktop Entry]\nExec=/bin/q\nX-Kantelo-Signature=QNZL\nX-Kantelo-Version=three\n");
  // a.desktop still claims the same signature with its empty Exec, so it must not end the search;
  // a version that is no number reads as 0.0.
  ASSERT_EQ(GetFSSpecFromAppCreator(kQNZL, &app), noErr);
  EXPECT_EQ(app.version, 0.0);
}

}  // namespace
