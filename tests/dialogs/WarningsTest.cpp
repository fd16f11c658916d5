// The modal warnings: each one's dialog, its show-again check box and flag, the result per button
// and the help that item 1 opens.
#include <chrono>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dialogs/DialogFrame.h"
#include "dialogs/Warnings.h"
#include "platform/Choices.h"
#include "platform/DialogHelpers.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

// Runs each modal warning to its end and compares what it leaves behind: the answer, the flag and
// whatever it opened. A modal call blocks the test, so the button presses are queued with
// PressLater before the warning is shown and are delivered while its loop runs. The fixture
// replaces the hooks that open help and the style dialog with recorders writing to the globals
// below, which are reset before each test. The show-again flags are program globals as well, so
// the tests set them before showing a warning.
std::u16string g_opened;
int g_styleDialogs = 0;

class WarningsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogtest::UseProgramResources();
    g_opened.clear();
    g_styleDialogs = 0;
    guard_.set(OpenHTMLHook, [](const char16_t* path) { g_opened = u"html:" + std::u16string(path); });
    guard_.set(OpenDocumentHook, [](const char16_t* path) {
      g_opened = u"document:" + std::u16string(path);
      return true;
    });
    guard_.set(OpenHNPStyleDlg, [] { ++g_styleDialogs; });
  }
  // A warning must have closed its dialog by the time it returns; one left open fails the test
  // that showed it.
  void TearDown() override { EXPECT_EQ(warningDlg, nullptr); }
  HookGuard guard_;
};

bool EndsWith(const std::u16string& text, const std::u16string& end) {
  // The length test comes first because the subtraction is unsigned: a text shorter than `end`
  // would wrap to a huge position and make compare throw.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Case {
  const char* name;
  int dialog;
  // Points at the program's own flag, so a row sees exactly what the dialog wrote.
  uint8_t* flag;
  bool (*show)();
  // Other values are item numbers, pressed in order; the last press has to close the dialog or the
  // modal call would not return.
  std::vector<int> presses;  // 0: Return, -1: Escape
  bool result;
  uint8_t flagAfter;
  // Never null, since a string is built from it; u"" demands that nothing was opened.
  const char16_t* opened;  // the end of what item 1 opened, or empty
};

// The one-button warnings return nothing: they are wrapped to answer true.
template <void (*F)()>
bool Shown() {
  F();
  return true;
}

TEST_F(WarningsTest, EachWarningWritesItsFlagAndAnswersByButton) {
  // Flags start at 1 with the box checked, so one click on the box gives 0 and two give 1 again:
  // {2, 1} ends at 0, {2, 2, 1} at 1. The box is item 2 in the one-button warnings and item 3
  // where item 2 is a second button.
  const Case cases[] = {
      {"black and white", 148, &ShowBWWarning, Shown<dlg::ShowBWWarningModalDlg>, {2, 1}, true, 0, u""},
      {"black and white twice", 148, &ShowBWWarning, Shown<dlg::ShowBWWarningModalDlg>, {2, 2, 1}, true, 1, u""},
      {"black and white by Return", 148, &ShowBWWarning, Shown<dlg::ShowBWWarningModalDlg>, {0}, true, 1, u""},
      {"TWAIN", 168, &ShowTWAINWarning, Shown<dlg::ShowTWAINWarningModalDlg>, {2, 1}, true, 0, u""},
      {"scanned page", 161, &ShowScannedPageWarning, Shown<dlg::ShowScannedPageWarningModalDlg>, {2, 1}, true, 0, u""},
      {"too many staves", 173, &ShowProStavesWarning, Shown<dlg::ShowProStavesWarningModalDlg>, {2, -1}, true, 0, u""},
      {"percussion", 180, &ShowPercussionStavesWarning, Shown<dlg::ShowPercussionStavesWarningModalDlg>, {2, 1},
       true, 0, u""},
      {"system scanning", 181, &ShowTigerScanWarning, Shown<dlg::ShowTigerScanWarningModalDlg>, {2, 1}, true, 0, u""},
      {"bad timing by item 2", 164, &ShowBTWarning, dlg::ShowBTWarningModalDlg, {3, 2}, false, 0, u""},
      {"bad timing by Return", 164, &ShowBTWarning, dlg::ShowBTWarningModalDlg, {0}, true, 1, u""},
      {"bad timing by Escape", 164, &ShowBTWarning, dlg::ShowBTWarningModalDlg, {-1}, false, 1, u""},
      {"accuracy, tips", 169, &ShowAccuracyWarning, dlg::ShowAccuracyWarningModalDlg, {3, 1}, true, 0,
       u":ScanTipsL.htm"},
      {"accuracy, closed", 169, &ShowAccuracyWarning, dlg::ShowAccuracyWarningModalDlg, {2}, false, 1, u""},
      {"bad staves, tips", 178, &ShowBadStavesWarning, dlg::ShowBadStavesWarningModalDlg, {1}, true, 1,
       u":ScanTipsL.htm"},
      {"dotted staves, guide", 185, &ShowDottedStavesWarning, dlg::ShowDottedStavesWarningModalDlg, {3, 3, 1}, true,
       1, u":DottedStavesL.htm"},
      {"handwritten, read", 184, &ShowHandwrittenWarning, dlg::ShowHandwrittenWarningModalDlg, {3, 1}, true, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *c.flag = 1;
    g_opened.clear();
    dialogtest::Pressed seen;
    dialogtest::PressLater(c.presses, &seen);
    EXPECT_EQ(c.show(), c.result);
    EXPECT_TRUE(seen.done);
    EXPECT_EQ(seen.dialog, c.dialog);
    EXPECT_EQ(*c.flag, c.flagAfter);
    std::u16string opened(c.opened);
    if (opened.empty())
      EXPECT_TRUE(g_opened.empty());
    else
      EXPECT_TRUE(EndsWith(g_opened, opened)) << std::string(g_opened.begin(), g_opened.end());
    *c.flag = 1;
  }
  ShowScannedPageWarning = 0;
}

// At namespace scope because the handler is a lambda without captures, which cannot reach a test's
// locals.
std::vector<std::pair<WindowRef, unsigned char>> g_activations;

TEST_F(WarningsTest, TheWarningsWindowActivationReachesTheActivateHandler) {
  g_activations.clear();
  guard_.set(ActivateHandlerProcP, [](WindowRef window, unsigned char active) {
    g_activations.emplace_back(window, active);
  });
  WindowRef shown = nullptr;
  std::vector<std::pair<WindowRef, unsigned char>> beforePress;
  dialogtest::Pressed seen;
  dialogtest::PressLater({1}, &seen, [&](DialogRef d) {
    shown = GetDialogWindow(d);
    // Copied while the dialog is still up, so that events caused by closing it are not counted.
    beforePress = g_activations;
  });
  ShowScannedPageWarning = 1;
  dlg::ShowScannedPageWarningModalDlg();
  EXPECT_TRUE(seen.done);
  EXPECT_EQ(seen.dialog, 161);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(beforePress, (std::vector<std::pair<WindowRef, unsigned char>>{{shown, 1}}));
  EXPECT_EQ(ShowScannedPageWarning, 1);
}

TEST_F(WarningsTest, TheCheckBoxStartsCheckedAndFollowsEachClick) {
  ShowBadStavesWarning = 1;
  std::vector<bool> states;
  dialogtest::Pressed seen;
  dialogtest::PressLater({3}, &seen, [&states](DialogRef d) { states.push_back(IsDlgButtonChecked(d, 3)); });
  // The click reaches the dialog's procedure through its modal loop: look until the box has
  // changed (at most 2 s), then record it and press the button.
  QTimer poll;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // Waits until the dialog exists and its starting state has been recorded, which keeps the two
    // states in order.
    if (!warningDlg || states.empty()) return;
    const bool checked = IsDlgButtonChecked(warningDlg, 3);
    // After the deadline a box that is still checked is recorded too, so the comparison fails
    // instead of the modal loop running forever.
    if (checked && std::chrono::steady_clock::now() < until) return;
    poll.stop();
    states.push_back(checked);
    host::PressDialogItem(warningDlg, 2);
  });
  poll.start(5);
  EXPECT_FALSE(dlg::ShowBadStavesWarningModalDlg());
  EXPECT_EQ(states, (std::vector<bool>{true, false}));
  EXPECT_EQ(ShowBadStavesWarning, 0);
  ShowBadStavesWarning = 1;
}

TEST_F(WarningsTest, TheBadTimingWarningShowsTheListOfBars) {
  const std::u16string bars = u"Bars 3, 7 and 12";
  std::copy(bars.begin(), bars.end(), btwarning_str);
  // The copy brings no terminator; the 16 characters end at index 16.
  btwarning_str[bars.size()] = 0;
  std::u16string shown;
  dialogtest::Pressed seen;
  dialogtest::PressLater({2}, &seen, [&shown](DialogRef d) {
    char16_t text[64];
    // Read while the dialog is up, since it is gone once the call returns.
    UniGetDlgItemText(d, 8, text, 64);
    shown = text;
  });
  EXPECT_FALSE(dlg::ShowBTWarningModalDlg());
  EXPECT_EQ(shown, bars);
  btwarning_str[0] = 0;
}

TEST_F(WarningsTest, TheHandwrittenWarningsDefaultItemOpensTheStyleDialog) {
  dialogtest::Pressed seen;
  dialogtest::PressLater({0}, &seen);  // Return: item 2, the default
  EXPECT_FALSE(dlg::ShowHandwrittenWarningModalDlg());
  EXPECT_EQ(g_styleDialogs, 1);
  dialogtest::PressLater({-1}, &seen);  // Escape: item 1, the cancel item
  EXPECT_TRUE(dlg::ShowHandwrittenWarningModalDlg());
  // Still 1 from the first run: Escape answers true without opening the style dialog.
  EXPECT_EQ(g_styleDialogs, 1);
}

}  // namespace
