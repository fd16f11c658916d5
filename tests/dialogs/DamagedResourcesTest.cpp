// A dialog whose layout file is missing or damaged is reported with message 1771 and changes
// nothing: the warning's flag, the page flags, the page's resolution stay; no dialog stays open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "dialogs/DialogFrame.h"
#include "dialogs/PDFDialogs.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/ScanDialogs.h"
#include "dialogs/Warnings.h"
#include "document/PageStoreHooks.h"
#include "pages/PdfImport.h"
#include "platform/Choices.h"
#include "records/PageRecord.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Runs four cases, each against its own copy of the program's resources in which one file is
// overwritten with nonsense or removed. A case names that file, the dialog number the alert must
// carry, the call that opens the dialog and a check that the state stayed as it was. The loop
// damages the copy, sets the starting state, makes the call under an alert recorder and then looks
// at both. The program's own folder is read but not written.
TEST(DamagedResources, AnUnreadableLayoutIsReportedAndChangesNothing) {
  dialogtest::UseProgramResources();
  const fs::path program = fs::path(KANTELO_SOURCE_DIR) / "Resources";
  int applied = 0;
  static int* appliedCount = nullptr;
  // The hook's lambda captures nothing, so it reaches the local counter through a static pointer,
  // which has to be set before the hook can run.
  appliedCount = &applied;
  HookGuard guard;
  guard.set(pagestore::setDpi, [] { ++*appliedCount; });
  struct Case {
    const char* file;     // under rsrc/, replaced by `content` (null: removed)
    const char* content;
    int dialog;
    std::function<void()> show;
    std::function<bool()> unchanged;
  } cases[] = {
      {"DLOG/148", "bounds 0 0 oops\n", 148, [] { dlg::ShowBWWarningModalDlg(); },
       [] { return ShowBWWarning == 1 && warningDlg == nullptr; }},
      {"DITL/141", "button 1 2 3\n", 141, [] { EXPECT_FALSE(dlg::ShowPDFPageRangeModalDlg()); },
       [] { return g_PDFPages[4] == 1 && g_PDFPages[0] == 0 && pdfpagerangeDlg == nullptr; }},
      {"DLOG/150", nullptr, 150, [] { dlg::ShowDpiModalDlg(0); },
       [&applied] { return applied == 0 && openScan.scannedDpi == 250 && dpiDlg == nullptr; }},
      {"DITL/138", "control 1 2 3 4 dial\n", 138, [] { dlg::OpenProgressDialog(u"Reading", false, false, false); },
       [] { return progressDlg == nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path folder = testenv::MakeTempFolder("damaged");
    fs::copy_file(program / "Messages.txt", folder / "Messages.txt");
    fs::copy(program / "rsrc", folder / "rsrc", fs::copy_options::recursive);
    // The temporary stream closes at the end of its statement, so the damage is on disk before the
    // folder is put in use.
    if (c.content)
      std::ofstream(folder / "rsrc" / c.file, std::ios::trunc) << c.content;
    else
      fs::remove(folder / "rsrc" / c.file);
    host::SetResourcesFolder(folder);
    // Set anew for each case, because the checks compare with these very values: 1, 250, and page
    // flag 4 up with flag 0 down.
    ShowBWWarning = 1;
    g_PDFNPages = 12;
    std::fill(std::begin(g_PDFPages), std::end(g_PDFPages), uint8_t(0));
    g_PDFPages[4] = 1;
    openScan.scannedDpi = 250;
    testenv::AlertRecorder alerts;
    c.show();
    EXPECT_TRUE(c.unchanged());
    ASSERT_EQ(alerts.Shown().size(), 1u);
    const std::u16string text = alerts.Shown()[0].text;
    const std::string number = std::to_string(c.dialog);
    EXPECT_NE(text.find(std::u16string(number.begin(), number.end())), std::u16string::npos);
  }
  g_PDFNPages = 0;
  dialogtest::UseProgramResources();
}

}  // namespace
