// The progress dialog: its lines, its bar, a second open that keeps the bar, and entries that do
// nothing without the dialog or off the main thread.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "dialogs/DialogFrame.h"
#include "dialogs/ProgressDialog.h"
#include "platform/DialogHelpers.h"
#include "records/PageStoreState.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

std::u16string Line(int item) {
  char16_t text[256];
  UniGetDlgItemText(progressDlg, item, text, 256);
  return text;
}

class ProgressDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { dialogtest::UseProgramResources(); }
  void TearDown() override { dlg::CloseProgressDialog(); }
};

TEST_F(ProgressDialogTest, LinesAndBarFollowTheCaller) {
  dlg::UpdateProgressDialog(50);  // nothing open: nothing happens
  EXPECT_EQ(progressDlg, nullptr);
  dlg::OpenProgressDialog(u"Reading the page", false, true, false);
  ASSERT_NE(progressDlg, nullptr);
  EXPECT_EQ(host::DialogResourceNumber(progressDlg), kProgressDialog);
  EXPECT_TRUE(IsWindowVisible(GetDialogWindow(progressDlg)));
  WindowAttributes attributes = 0;
  GetWindowAttributes(GetDialogWindow(progressDlg), &attributes);
  EXPECT_EQ(attributes & kWindowCloseBoxAttribute, 0u);  // it cannot be closed from itself
  EXPECT_EQ(Line(1), u"Reading the page...");
  EXPECT_EQ(Line(3), u"Please wait.");
  EXPECT_EQ(Line(4), u"Press Escape to stop.");
  EXPECT_EQ(GetControl32BitValue(progressControl), 0);
  dlg::UpdateProgressDialog(40);
  EXPECT_EQ(GetControl32BitValue(progressControl), 40);
  // A second open changes only the lines.
  DialogRef first = progressDlg;
  std::u16string file = u":home:anna:Pages:etude.tif";
  std::copy(file.begin(), file.end(), scannedFile);
  scannedFile[file.size()] = 0;
  dlg::OpenProgressDialog(u"Finding staves", true, false, false);
  EXPECT_EQ(progressDlg, first);
  EXPECT_EQ(Line(1), u"Finding staves...");
  EXPECT_EQ(Line(3), u"Page image “etude.tif”");
  EXPECT_EQ(GetControl32BitValue(progressControl), 40);
  scannedFile[0] = 0;
}

TEST_F(ProgressDialogTest, OtherThreadsChangeNothing) {
  std::thread([] { dlg::OpenProgressDialog(u"Away", false, false, false); }).join();
  EXPECT_EQ(progressDlg, nullptr);
  dlg::OpenProgressDialog(u"Here", false, false, false);
  ASSERT_NE(progressDlg, nullptr);
  std::thread([] {
    dlg::UpdateProgressDialog(90);
    dlg::CloseProgressDialog();
  }).join();
  ASSERT_NE(progressDlg, nullptr);
  EXPECT_EQ(GetControl32BitValue(progressControl), 0);
  dlg::CloseProgressDialog();
  EXPECT_EQ(progressDlg, nullptr);
  dlg::CloseProgressDialog();  // a second close does nothing
  EXPECT_EQ(progressDlg, nullptr);
}

}  // namespace
