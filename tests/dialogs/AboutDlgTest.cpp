// The About box: its version line, its picture and text drawn into the dialog, and a click that
// closes it.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>

#include "dialogs/AboutDlg.h"
#include "dialogs/DialogFrame.h"
#include "records/ProgramVersion.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/support/TestEnv.h"

namespace {

class AboutDlgTest : public ::testing::Test {
 protected:
  void SetUp() override { dialogtest::UseProgramResources(); }
  void TearDown() override {
    if (aboutDlg) CloseModelessDialog(&aboutDlg);
  }
};

// Dark pixels in the rows [top, bottom) between columns [left, right).
int Ink(const QImage& image, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (qGray(image.pixel(x, y)) < 128) ++n;
  return n;
}

TEST_F(AboutDlgTest, VersionLineNamesTheProgramItsVersionEditionAndBuildDate) {
  const std::u16string line = AboutVersionLine();
  const std::string version = ProgramVersion();
  const std::u16string expected = u"Kantelo " + std::u16string(version.begin(), version.end()) + u" (Linux edition), built ";
  ASSERT_GT(line.size(), expected.size());
  EXPECT_EQ(line.substr(0, expected.size()), expected);
  // The build date: "Mmm dd yyyy".
  EXPECT_EQ(line.size() - expected.size(), 11u);
}

TEST_F(AboutDlgTest, DrawsItsPictureAndTextAndClosesOnAClick) {
  dlg::OpenAboutDlg();
  ASSERT_NE(aboutDlg, nullptr);
  EXPECT_EQ(host::DialogResourceNumber(aboutDlg), kAboutDialog);
  SendDialogWindowEvent(aboutDlg, kEventWindowUpdate);
  const std::filesystem::path png = testenv::MakeTempFolder("about") / "about.png";
  ASSERT_TRUE(host::SaveWindowPicture(GetDialogWindow(aboutDlg), png.string()));
  const QImage image(QString::fromStdString(png.string()));
  ASSERT_GE(image.height(), 320);
  // The picture's title, the version and notice lines, the credit lines; nothing between them.
  EXPECT_GT(Ink(image, 80, 30, 280, 75), 200);
  EXPECT_GT(Ink(image, 31, 237, 300, 249), 40);
  EXPECT_GT(Ink(image, 31, 253, 300, 265), 40);
  EXPECT_GT(Ink(image, 31, 294, 300, 318), 80);
  EXPECT_EQ(Ink(image, 0, 270, image.width(), 290), 0);
  EXPECT_EQ(Ink(image, 0, 221, 30, 320), 0);

  // Opening it again keeps the one box.
  DialogRef box = aboutDlg;
  dlg::OpenAboutDlg();
  EXPECT_EQ(aboutDlg, box);
  ASSERT_TRUE(host::PressDialogAt(aboutDlg, Point{100, 100}, 1));
  EXPECT_EQ(aboutDlg, nullptr);
}

}  // namespace
