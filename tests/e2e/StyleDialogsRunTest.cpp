// The About box, the text types and the handwriting styles in whole-program runs, their pictures
// checked on pixels: a style made with New in one run is the user's in the next, where it is
// deleted, and gone in the third.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ProgramRun.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// The UTF-16 little-endian bytes of an ASCII text.
std::string Utf16(const std::string& text) {
  std::string bytes;
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// Dark pixels in the rows [top, bottom) of the picture.
int Ink(const QImage& image, int top, int bottom) {
  int n = 0;
  for (int y = top; y < bottom && y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) ++n;
  return n;
}

QImage Load(const fs::path& png) { return QImage(QString::fromStdString(png.string())); }

TEST(StyleDialogsRun, TheAboutBoxShowsItsPictureAndVersion) {
  ProgramRun run(testenv::MakeTempFolder("about"));
  const fs::path about = run.home() / "about.png";
  const std::string steps = "wait started timeout 60\nmenu-command 20001\nwait-dialog 128 timeout 60\n"
                            "save-picture front \"" + about.string() + "\"\nquit\n";
  ASSERT_EQ(run.RunScript(steps, {}, 120), 0) << run.Stderr();
  const QImage image = Load(about);
  ASSERT_FALSE(image.isNull());
  ASSERT_GE(image.height(), 320);
  EXPECT_GT(Ink(image, 30, 75), 200);   // the picture's title
  EXPECT_GT(Ink(image, 237, 249), 40);  // the version line
  EXPECT_EQ(Ink(image, 270, 290), 0);
}

TEST(StyleDialogsRun, TextTypesAndAUserStyleMadeKeptAndDeleted) {
  ProgramRun run(testenv::MakeTempFolder("styles"));
  auto png = [&run](const std::string& name) { return (run.home() / (name + ".png")).string(); };
  auto save = [&png](const std::string& name) { return "save-picture front \"" + png(name) + "\"\n"; };
  // The reading pane (row 1): text 8, text options 9, handwritten music 15. Turning handwriting on
  // shows its warning at OK; its item 2 opens the style dialog (186), whose New (5) opens the
  // edit dialog (187) on a copy of the chosen style; the first option cell of its options area
  // (item 7, the presets) is clicked, and OK (1) applies and saves.
  const std::string first =
      "wait started timeout 60\nmenu-command 'pref'\nwait-dialog 129 timeout 60\nselect-row 3 1\n"
      "click-item 8\nclick-item 9\nwait-dialog 172 timeout 60\n" + save("types") + "click-item 3\n" +
      save("types-toggled") + "click-item 1\nwait-dialog 129 timeout 60\nclick-item 15\n"
      "answer-dialog 184 2\nclick-item 1\nwait-dialog 186 timeout 60\n" + save("styles") +
      "click-item 5\nwait-dialog 187 timeout 60\n" + save("edit") + "click-at 7 150 5\n" + save("edit-chosen") +
      "click-item 1\nwait-dialog 186 timeout 60\nclick-item 1\nkey cmd+Q\n";
  ASSERT_EQ(run.RunScript(first, {}, 300), 0) << run.Stderr();
  EXPECT_NE(Load(png("types")), Load(png("types-toggled")));
  const QImage edit = Load(png("edit")), chosen = Load(png("edit-chosen"));
  ASSERT_FALSE(edit.isNull());
  ASSERT_EQ(edit.size(), chosen.size());
  // The mock-up (item 5: 46..206 down, 16..744 across) changed with the option.
  EXPECT_NE(edit.copy(16, 46, 728, 160), chosen.copy(16, 46, 728, 160));
  const fs::path styles = run.MusicPages() / "HNPStyles.txt";
  EXPECT_NE(ReadAll(styles).find(Utf16(">> Bold 2\r\n")), std::string::npos);
  EXPECT_NE(ReadAll(styles).find(Utf16("-- Preset_Neat\r\n")), std::string::npos);

  // Without a page the Read menu is not in the menu bar: the later runs reach the style dialog
  // from the warning again (handwriting reading starts off in every run).
  const std::string styleDialog =
      "wait started timeout 60\nmenu-command 'pref'\nwait-dialog 129 timeout 60\nselect-row 3 1\n"
      "click-item 15\nanswer-dialog 184 2\nclick-item 1\nwait-dialog 186 timeout 60\n";
  // The second run finds it as the user's own: Edit opens it; Delete removes it after asking.
  const std::string second = styleDialog +
                             "choose-item 3 2\nclick-item 4\nwait-dialog 187 timeout 60\nclick-item 2\n"
                             "wait-dialog 186 timeout 60\nanswer-alert 1\nclick-item 6\nclick-item 1\nkey cmd+Q\n";
  ASSERT_EQ(run.RunScript(second, {}, 300), 0) << run.Stderr();
  EXPECT_EQ(ReadAll(styles).find(Utf16("Bold 2")), std::string::npos);

  // The third run lists only the styles that come with the program: the second entry is Neat, a
  // preset, which Edit does not open.
  const std::string third = styleDialog + "choose-item 3 2\n" + save("third") + "click-item 1\nkey cmd+Q\n";
  ASSERT_EQ(run.RunScript(third, {}, 300), 0) << run.Stderr();
  EXPECT_EQ(ReadAll(styles).find(Utf16("Bold 2")), std::string::npos);
  EXPECT_FALSE(Load(png("third")).isNull());
}

// The zoom dialog belongs to the page-image window: with a stored page shown there, View > Zoom >
// Other… opens it; 200 % and OK change the window's picture, and so does a typed 99999 (applied
// as 999, which the shell's suite checks).
TEST(StyleDialogsRun, TheZoomDialogZoomsThePageImageWindow) {
  ProgramRun run(testenv::MakeTempFolder("zoom"));
  const fs::path page = fs::path(KANTELO_SOURCE_DIR) / "examples" / "piano-minuet.tif";
  auto png = [&run](const std::string& name) { return (run.home() / (name + ".png")).string(); };
  // "Auto Read Always" (pane 0, item 7) unticked: the page is stored, not read; the stored-pages
  // list shows it in the page-image window.
  const std::string steps =
      kAnswerBWWarning + "wait started timeout 60\nmenu-command 'pref'\nwait-dialog 129 timeout 60\n"
      "click-item 7\nclick-item 1\nanswer-file \"" + page.string() + "\"\nmenu-command 23701\n"
      "wait open-queue-empty timeout 120\nmenu-command 20504\nwait-dialog 136 timeout 60\nselect-row 9 0\n"
      "click-item 1\nwait scanned-window timeout 60\nsave-picture scanned \"" + png("before") + "\"\n"
      "menu-command 24809\nwait-dialog 152 timeout 60\nclick-item 5\nclick-item 1\n"
      "save-picture scanned \"" + png("double") + "\"\ntype-item 8 99999\nclick-item 1\n"
      "save-picture scanned \"" + png("most") + "\"\nclick-item 2\nkey cmd+Q\n";
  ASSERT_EQ(run.RunScript(steps, {}, 300), 0) << run.Stderr();
  const QImage before = Load(png("before")), twice = Load(png("double")), most = Load(png("most"));
  ASSERT_FALSE(before.isNull()) << run.Stderr();
  ASSERT_FALSE(twice.isNull()) << run.Stderr();
  ASSERT_FALSE(most.isNull()) << run.Stderr();
  EXPECT_NE(before, twice);
  EXPECT_NE(twice, most);
}

}  // namespace
