// The zoom dialog of the scanned-page window with the shell's click router behind its buttons:
// each button through its icon, the field, its arrows and arrow keys, OK within 1 to 999, and
// the fitting zoom on wide and tall pages. The text-types dialog's web page through the shell's
// xdg-open.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "dialogs/DialogFrame.h"
#include "dialogs/TextTypesDlg.h"
#include "dialogs/ZoomDlg.h"
#include "shell/Shell.h"
#include "tests/support/TestEnv.h"
#include "host/controls/ControlWidget.h"
#include "host/events/CarbonEvents.h"
#include "host/keys/KeyCodes.h"
#include "host/windows/WindowWidget.h"
#include "platform/DialogHelpers.h"
#include "platform/Hook.h"
#include "platform/WindowLinks.h"
#include "platform/WindowTestSupport.h"
#include "shell/DragZoom.h"
#include "shell/WindowTable.h"

namespace {

class ZoomDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windowtest::UseProgramResources();
    windowtest::ResetWindowLayer();
    ShellEventLinks links{};
    // Every dialog that exists counts as the program's own and the process always as the front
    // one, so the answers do not hang on the state of the test run.
    links.oneOfMyDialogs = [](DialogRef dialog) { return dialog != nullptr; };
    links.isFrontProcess2 = [] { return true; };
    InstallShellEventLinks(links);
    // The hook must be in place before a test presses a button, as the presses are meant to reach
    // the shell's router.
    hooks_.set(ZoomDialogClick, ZoomDialogRoute);
    // Set before opening, because the dialog takes its first value from here. No button in the
    // table below gives 75, so a changed field is told from an untouched one.
    scannedZoom = 75;
    scannedZoomFit = true;
    dlg::OpenZoomDlg();
    ASSERT_NE(zoomDlg, nullptr);
  }
  void TearDown() override {
    // Some tests close the dialog themselves and leave zoomDlg null. The zoom values are globals
    // and are put back for the tests that follow.
    if (zoomDlg) ZoomDlgCancel(nullptr);
    scannedZoom = 50;
    scannedZoomFit = true;
    windowtest::ResetWindowLayer();
  }

  // Item 8 is the field. The text comes back as a null-ended string, and 32 units are ample for
  // the five digits typed at most.
  static std::u16string Field() {
    char16_t text[32];
    UniGetDlgItemText(zoomDlg, 8, text, 32);
    return text;
  }
  static int Arrows() { return int(GetControl32BitValue(GetDlgItem(zoomDlg, 10))); }
  // The key goes to the dialog's content widget, not to the field, so it takes the path of the
  // window's own key handling. The event is handled before sendEvent returns, and by then the
  // dialog may be gone, so the release below uses only the key.
  static void Type(int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(host::WindowContentWidget(GetDialogWindow(zoomDlg)), &press);
    // A key typed is let go again, also when it closed the dialog: a key left held (Escape above
    // all) would stop the next test's stave finding as a person's Escape does.
    host::NoteKeyDown(host::MacKeyFromQt(key, text.toStdU16String(), false, false).virtualKey, false);
  }
  // Presses in the middle across, three pixels inside the top or bottom edge: a control from 100
  // to 122 is hit at 103 for up and 119 for down. A failed ASSERT leaves only this helper, not the
  // calling test.
  static void PressArrows(bool up) {
    Rect r{};
    GetDialogItemRect(zoomDlg, 10, &r);
    Point p;
    p.h = int16_t((r.left + r.right) / 2);
    p.v = int16_t(up ? r.top + 3 : r.bottom - 3);
    ASSERT_TRUE(host::PressDialogAt(zoomDlg, p, 1));
  }
  // A member lives until after TearDown, so the route is still there while the dialog is being
  // closed.
  HookGuard hooks_;
};

TEST_F(ZoomDialogTest, OpensOnTheWindowsZoom) {
  EXPECT_EQ(host::DialogResourceNumber(zoomDlg), kZoomDialog);
  EXPECT_EQ(Field(), u"75");
  EXPECT_EQ(Arrows(), 75);
}

TEST_F(ZoomDialogTest, EachButtonGoesThroughItsIcon) {
  // Item pressed, icon it stands for, field expected: item 7 goes through icon 8 and writes 100.
  struct Case {
    int item, icon;
    const char16_t* field;
  } cases[] = {{3, 1, u"50"}, {6, 11, u"25"}, {7, 8, u"100"}, {5, 9, u"200"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ZoomItemIcon(c.item), c.icon);
    ASSERT_TRUE(host::PressDialogItem(zoomDlg, c.item));
    EXPECT_EQ(Field(), c.field) << c.item;
    // Copying each char16_t into a char is enough for stoi, as the texts hold digits only.
    EXPECT_EQ(Arrows(), std::stoi(std::string(c.field, c.field + std::char_traits<char16_t>::length(c.field))));
  }
  // Items 4 and 1 are only asked for their icon. Pressing 1 is OK, which would apply the field and
  // upset the last check here.
  EXPECT_EQ(ZoomItemIcon(4), 6);
  EXPECT_EQ(ZoomItemIcon(1), 10);
  for (int item : {2, 8, 9, 10}) EXPECT_EQ(ZoomItemIcon(item), 0);
  EXPECT_EQ(scannedZoom, 75);  // nothing applied yet
}

TEST_F(ZoomDialogTest, OkAppliesTheFieldWithinOneTo999AndStaysOpen) {
  // The number is brought into range on OK, not while it is set: 1000 becomes 999 and 0 becomes 1.
  // An empty field ends at 1 as well.
  struct Case {
    const char16_t* typed;
    int zoom;
  } cases[] = {{u"99999", 999}, {u"1000", 999}, {u"120", 120}, {u"0", 1}, {u"", 1}};
  for (const Case& c : cases) {
    UniSetDlgItemText(zoomDlg, 8, c.typed);
    ASSERT_TRUE(host::PressDialogItem(zoomDlg, 1));
    EXPECT_EQ(scannedZoom, c.zoom);
    // SetUp turned fitting on, so the first OK shows that a typed zoom turns it off.
    EXPECT_FALSE(scannedZoomFit);
    ASSERT_NE(zoomDlg, nullptr);
  }
  ASSERT_TRUE(host::PressDialogItem(zoomDlg, 2));
  EXPECT_EQ(zoomDlg, nullptr);
}

TEST_F(ZoomDialogTest, ArrowsStepByOneWithinTheirRangeAndWriteTheField) {
  // One step up and two down: 75, 76, 75, 74.
  PressArrows(true);
  EXPECT_EQ(Arrows(), 76);
  EXPECT_EQ(Field(), u"76");
  PressArrows(false);
  PressArrows(false);
  EXPECT_EQ(Arrows(), 74);
  EXPECT_EQ(Field(), u"74");
  // Starting at the limit, the press has nowhere to go, and the field must read 999 rather than
  // 1000.
  SetControl32BitValue(GetDlgItem(zoomDlg, 10), 999);
  PressArrows(true);
  EXPECT_EQ(Field(), u"999");
  SetControl32BitValue(GetDlgItem(zoomDlg, 10), 1);
  PressArrows(false);
  EXPECT_EQ(Field(), u"1");
}

TEST_F(ZoomDialogTest, KeysGiveTheFieldToTheArrowsAndArrowKeysStepTheField) {
  // 1000 is beyond the arrows: they keep their value.
  UniSetDlgItemText(zoomDlg, 8, u"1000");
  Type(Qt::Key_0, "0");
  EXPECT_EQ(Arrows(), 75);
  UniSetDlgItemText(zoomDlg, 8, u"300");
  Type(Qt::Key_0, "0");
  // 300 and not 3000: the arrows take the number that stood in the field before the key.
  EXPECT_EQ(Arrows(), 300);
  // The arrow keys go up to 1023 and down to 1.
  UniSetDlgItemText(zoomDlg, 8, u"1022");
  Type(Qt::Key_Up);
  // The second press finds 1023 and stays there. This limit is wider than the one OK applies,
  // which brings anything above 999 down to 999.
  Type(Qt::Key_Up);
  EXPECT_EQ(Field(), u"1023");
  UniSetDlgItemText(zoomDlg, 8, u"2");
  Type(Qt::Key_Down);
  Type(Qt::Key_Down);
  EXPECT_EQ(Field(), u"1");
  // Return applies, Escape closes.
  UniSetDlgItemText(zoomDlg, 8, u"150");
  Type(Qt::Key_Return, "\r");
  // Return leaves the dialog open, so Escape still has a window to go to.
  EXPECT_EQ(scannedZoom, 150);
  Type(Qt::Key_Escape, QString(QChar(27)));
  EXPECT_EQ(zoomDlg, nullptr);
}

TEST_F(ZoomDialogTest, TheFieldTakesDigitsAndBackspaceOnly) {
  QWidget* field = host::ControlWidget(GetDlgItem(zoomDlg, 8));
  ASSERT_NE(field, nullptr);
  UniSetDlgItemText(zoomDlg, 8, u"12");
  // Sends keys straight to the field's widget, unlike Type, so that the field's own choice of
  // characters is what gets tested.
  auto type = [field](int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
  };
  type(Qt::Key_A, "a");
  type(Qt::Key_Period, ".");
  EXPECT_EQ(Field(), u"12");
  type(Qt::Key_5, "5");
  EXPECT_EQ(Field(), u"125");
  EXPECT_EQ(Arrows(), 12);  // the field's number as it stood before the key
  type(Qt::Key_Backspace, QString(QChar(8)));
  EXPECT_EQ(Field(), u"12");
}

TEST(FittingZoom, WidePagesFitTheWidthAndTallPagesTheHeight) {
  const Rect screen{0, 0, 1024, 1280};  // top, left, bottom, right
  // Divisions drop the remainder: the wide page gives 125400 / 2000 = 62, the tall one 97600 /
  // 3000 = 32. The tiny page would give thousands and the huge one 0, so those two show the
  // limits.
  struct Case {
    const char* name;
    int width, height, zoom;
  } cases[] = {
      {"wide page: width formula", 2000, 1000, (1280 * 100 - 2600) / 2000},
      {"tall page: height formula", 1000, 3000, (1024 * 100 - 4800) / 3000},
      {"tiny page: at most 999", 10, 10, 999},
      {"huge page: at least 1", 400000, 800000, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(FittingZoom(screen, c.width, c.height, 1, 1), c.zoom) << c.name;
  // A page without width gives 0, a value outside 1 to 999, instead of a division by zero.
  EXPECT_EQ(FittingZoom(screen, 0, 100, 1, 1), 0);
}

TEST(TextTypesWebPage, OpensTheLanguagesPageWithXdgOpen) {
  windowtest::UseProgramResources();
  windowtest::ResetWindowLayer();
  ShellEventLinks links{};
  links.oneOfMyDialogs = [](DialogRef dialog) { return dialog != nullptr; };
  links.isFrontProcess2 = [] { return true; };
  InstallShellEventLinks(links);
  HookGuard hooks;
  hooks.set(OpenWebPageHook, OpenWebPage);
  // A stand-in xdg-open that writes down its argument.
  const std::filesystem::path bin = testenv::MakeTempFolder("xdg-bin");
  const std::filesystem::path record = bin / "args.txt";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before anything runs it.
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << record.string() << "'\nexit 0\n";
  // Without the execute permission a search through PATH would not run the script.
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  // Kept as a string of its own, because setenv may make the pointer from getenv invalid.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The folder goes in front, so this xdg-open is found before an installed one while other
  // programs can still be found.
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  dlg::OpenTextTypesDlg();
  ASSERT_NE(texttypesDlg, nullptr);
  ASSERT_TRUE(host::PressDialogItem(texttypesDlg, 22));
  setenv("PATH", oldPath.c_str(), 1);
  std::string line;
  // Read once without waiting, so the press must not return before the script has written its
  // line. A missing file leaves the line empty and fails the comparison.
  std::getline(std::ifstream(record), line);
  EXPECT_EQ(line, "https://www.orvenda.example/kantelo/languages");
  // A plain TEST has no TearDown, so the dialog and the window layer are cleared up here.
  TexttypesDlgOK(nullptr);
  windowtest::ResetWindowLayer();
}

}  // namespace
