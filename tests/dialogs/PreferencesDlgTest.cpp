// The preferences dialog: panes and the working copy, quick-preference stages, OK, Cancel, the
// close box and the modal run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialogs/DialogFrame.h"
#include "dialogs/PreferencesDlg.h"
#include "host/controls/Lists.h"
#include "platform/Choices.h"
#include "platform/DialogHelpers.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

// The hooks set in SetUp are lambdas without captures, so they record into file-scope variables.
// The copied checks and the period are those of the latest apply and mean something only once
// g_applied is above zero.
int g_applied = 0, g_restored = 0;
int16_t g_appliedChecked[kPrefsPanes * kPrefsChecksPerPane];
std::u16string g_appliedPeriod;

// Replaces the hooks through which the dialog fills, applies and restores settings, so a test can
// tell from the counters which way the dialog was left.
class PreferencesDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogtest::UseProgramResources();
    g_applied = g_restored = 0;
    // Strings and checks share one index: pane times kPrefsChecksPerPane plus the item within the
    // pane. This is item 5 of pane 3.
    guard_.set(FillPrefsWorkingCopy, [] { prefString[3 * kPrefsChecksPerPane + 5][0] = u'5'; });
    guard_.set(ApplyPrefsWorkingCopy, [] {
      ++g_applied;
      // The copy is taken during the call, so later assertions do not depend on what the working
      // copy holds after the dialog has closed.
      std::memcpy(g_appliedChecked, prefChecked, sizeof prefChecked);
      g_appliedPeriod = prefString[3 * kPrefsChecksPerPane + 5];
    });
    guard_.set(RestorePrefsLanguage, [] { ++g_restored; });
    QuickPrefs = 1;
  }
  void TearDown() override {
    if (prefsDlg) SendDialogWindowEvent(prefsDlg, kEventWindowClose);
    // One test sets the stage by hand, and a stage left above zero would make the next
    // OpenQuickPrefs refuse.
    QuickPrefsStage = 0;
    g_bIsPrefsDlgShowModal = false;
  }
  HookGuard guard_;
};

int Rows() {
  ListBounds data{};
  GetListDataBounds(prefsList, &data);
  return data.bottom - data.top;
}

// The length goes in as the room in the buffer, 63, and comes back as the bytes read. Widening
// byte by byte is enough for the ASCII pane names compared here.
std::u16string FirstRow() {
  char text[64] = {};
  int16_t length = sizeof text - 1;
  LGetCell(text, &length, Cell{0, 0}, prefsList);
  return std::u16string(text, text + length);
}

std::u16string ItemText(int item) {
  char16_t text[256];
  UniGetDlgItemText(prefsDlg, item, text, 256);
  return text;
}

// The title is a Pascal string: byte 0 holds the length and the text starts at byte 1.
std::u16string ButtonTitle(int item) {
  Str255 title = {};
  GetControlTitle(GetDlgItem(prefsDlg, item), title);
  return std::u16string(title + 1, title + 1 + title[0]);
}

TEST_F(PreferencesDlgTest, FourPanesAndTheWorkingCopySurvivesPaneSwitches) {
  dlg::OpenPreferencesDlg();
  ASSERT_NE(prefsDlg, nullptr);
  EXPECT_EQ(NumTabs, 4);
  EXPECT_EQ(Rows(), 4);
  EXPECT_EQ(currPrefsPane, 0);
  // The dialog has three items of its own and the current pane's items are appended after them, so
  // item n of a pane is dialog item origNPrefItems + n. The scanning pane adds 12, which makes 15.
  EXPECT_EQ(origNPrefItems, 3);
  EXPECT_EQ(CountDITL(prefsDlg), 3 + 12);
  // A check box of the scanning pane: the working copy follows at once.
  ASSERT_TRUE(host::PressDialogItem(prefsDlg, origNPrefItems + 2));
  EXPECT_EQ(prefChecked[2], 1);
  // Pane item counts as the panes are chosen from the list.
  const std::pair<int, int> panes[] = {{1, 12}, {2, 8}, {3, 7}, {0, 12}};
  for (auto [pane, items] : panes) {
    // Item 3 is the list of panes. The tour ends on pane 0, so the check after it shows that the
    // box was set up again from the working copy.
    ASSERT_TRUE(host::SelectDialogListRow(prefsDlg, 3, pane, false)) << pane;
    EXPECT_EQ(currPrefsPane, pane);
    EXPECT_EQ(CountDITL(prefsDlg), origNPrefItems + items) << pane;
  }
  EXPECT_TRUE(IsDlgButtonChecked(prefsDlg, origNPrefItems + 2));
  // The radio group of the scanning interface: one on, all three in the working copy.
  ASSERT_TRUE(host::PressDialogItem(prefsDlg, origNPrefItems + 7));
  // Button 7 was on just before, so this press has to clear it as well as set 5. Item 8 is active
  // while 5 is chosen and inactive while 7 is.
  ASSERT_TRUE(host::PressDialogItem(prefsDlg, origNPrefItems + 5));
  EXPECT_EQ(prefChecked[5], 1);
  EXPECT_EQ(prefChecked[6], 0);
  EXPECT_EQ(prefChecked[7], 0);
  EXPECT_TRUE(IsControlActive(GetDlgItem(prefsDlg, origNPrefItems + 8)));
  // Without the system's scanning interface its button stays off.
  EXPECT_FALSE(IsControlActive(GetDlgItem(prefsDlg, origNPrefItems + 6)));
  ASSERT_TRUE(host::PressDialogItem(prefsDlg, origNPrefItems + 7));
  EXPECT_FALSE(IsControlActive(GetDlgItem(prefsDlg, origNPrefItems + 8)));
  // The general pane shows the period the shell filled in; the typed one reaches OK.
  ASSERT_TRUE(host::SelectDialogListRow(prefsDlg, 3, 3, false));
  EXPECT_EQ(ItemText(origNPrefItems + 5), u"5");
  EXPECT_FALSE(IsControlActive(GetDlgItem(prefsDlg, origNPrefItems + 6)));
  // The text is typed and OK is pressed with no pane switch between, so OK itself must collect the
  // visible pane's fields. The text arrives as typed, minus sign included.
  UniSetDlgItemText(prefsDlg, origNPrefItems + 5, u"-3");
  ASSERT_TRUE(host::PressDialogItem(prefsDlg, 1));
  EXPECT_EQ(prefsDlg, nullptr);
  EXPECT_EQ(g_applied, 1);
  EXPECT_EQ(g_restored, 0);
  EXPECT_EQ(g_appliedChecked[2], 1);
  EXPECT_EQ(g_appliedPeriod, u"-3");
}

TEST_F(PreferencesDlgTest, TextOptionsFollowReadText) {
  dlg::OpenPreferencesDlg();
  ASSERT_TRUE(host::SelectDialogListRow(prefsDlg, 3, 1, false));
  EXPECT_FALSE(IsControlActive(GetDlgItem(prefsDlg, origNPrefItems + 6)));
  ASSERT_TRUE(host::PressDialogItem(prefsDlg, origNPrefItems + 5));
  // Item 5 of pane 1, so its place in the working copy is one full pane further on than item 5 of
  // pane 0.
  EXPECT_EQ(prefChecked[kPrefsChecksPerPane + 5], 1);
  // The button follows when the pane is set up again.
  ASSERT_TRUE(host::SelectDialogListRow(prefsDlg, 3, 2, false));
  ASSERT_TRUE(host::SelectDialogListRow(prefsDlg, 3, 1, false));
  EXPECT_TRUE(IsControlActive(GetDlgItem(prefsDlg, origNPrefItems + 6)));
}

// Both ways out drop the working copy without applying it. They differ in the language: Cancel
// restores it once, the close box does not.
TEST_F(PreferencesDlgTest, CancelAndTheCloseBoxLeaveTheSettings) {
  struct Case {
    const char* name;
    void (*close)();
    int restored;
  };
  const Case cases[] = {
      {"Cancel", [] { host::PressDialogItem(prefsDlg, 2); }, 1},
      {"close box", [] { SendDialogWindowEvent(prefsDlg, kEventWindowClose); }, 0},
  };
  for (const Case& c : cases) {
    g_restored = 0;
    QuickPrefsStage = 0;
    dlg::OpenPreferencesDlg();
    ASSERT_NE(prefsDlg, nullptr) << c.name;
    // Changes a check box first, so that there is something to discard.
    host::PressDialogItem(prefsDlg, origNPrefItems + 2);
    c.close();
    EXPECT_EQ(prefsDlg, nullptr) << c.name;
    EXPECT_EQ(g_applied, 0) << c.name;
    EXPECT_EQ(g_restored, c.restored) << c.name;
  }
}

// With quick preferences off, stage 5 opens nothing, while stage 20 still opens and stays
// modeless. The answer does not depend on the button alone: OK gives false at stages 2 and 5 but
// true at stage 10, and Cancel at stage 5 gives true.
TEST_F(PreferencesDlgTest, QuickPreferenceStages) {
  struct Case {
    int stage;
    bool quickPrefs;
    int press;       // pressed inside the modal run (0: none, the dialog stays open modeless)
    bool result;     // OpenQuickPrefs's answer
    bool open;       // a dialog was made
    int pane;
    const char16_t* row;
    const char16_t* ok;
  };
  const Case cases[] = {
      {5, false, 0, false, false, 0, u"", u""},
      {20, false, 0, false, true, 0, u"Scanning", u"Continue"},
      {5, true, 1, false, true, 1, u"Reading", u"Continue"},
      {5, true, 2, true, true, 1, u"Reading", u"Continue"},
      {2, true, 1, false, true, 1, u"Reading", u"Read"},
      {10, true, 1, true, true, 0, u"Scanning", u"Continue"},
  };
  for (const Case& c : cases) {
    // Stage times ten plus the button, so stage 5 with Cancel reads 52.
    SCOPED_TRACE(c.stage * 10 + c.press);
    QuickPrefs = c.quickPrefs;
    g_applied = g_restored = 0;
    struct Seen {
      int pane = -1, rows = 0;
      std::u16string row, ok;
    };
    // Static so that the captureless callback below can reach it. It therefore outlives a case and
    // is reset for the next one.
    static Seen seen;
    seen = Seen{};
    dialogtest::Pressed pressed;
    // The press is queued before the dialog opens because the modal run does not return until the
    // dialog is closed. The pane, rows and titles are read in the callback, since prefsDlg is null
    // again by the time OpenQuickPrefs returns.
    if (c.press)
      dialogtest::PressLater({c.press}, &pressed, [](DialogRef) {
        seen.pane = currPrefsPane;
        seen.rows = Rows();
        seen.row = FirstRow();
        seen.ok = ButtonTitle(1);
      });
    bool result = dlg::OpenQuickPrefs(c.stage, false);
    EXPECT_EQ(result, c.result);
    // The stage is back at 0 on return, even for stage 20, whose dialog is still open at this
    // point.
    EXPECT_EQ(QuickPrefsStage, 0);
    EXPECT_FALSE(g_bIsPrefsDlgShowModal);
    if (!c.open) {
      EXPECT_EQ(prefsDlg, nullptr);
      continue;
    }
    if (!c.press) {
      ASSERT_NE(prefsDlg, nullptr);
      seen.pane = currPrefsPane;
      seen.rows = Rows();
      seen.row = FirstRow();
      seen.ok = ButtonTitle(1);
      // Clicking the only row changes nothing.
      ASSERT_TRUE(host::SelectDialogListRow(prefsDlg, 3, 0, false));
      EXPECT_EQ(currPrefsPane, c.pane);
      SendDialogWindowEvent(prefsDlg, kEventWindowClose);
    } else {
      EXPECT_TRUE(pressed.done);
      EXPECT_EQ(pressed.dialog, kPreferencesDialog);
      EXPECT_EQ(prefsDlg, nullptr);
      EXPECT_EQ(g_applied, c.press == 1 ? 1 : 0);
    }
    EXPECT_EQ(seen.pane, c.pane);
    EXPECT_EQ(seen.rows, 1);
    EXPECT_EQ(seen.row, c.row);
    EXPECT_EQ(seen.ok, c.ok);
  }
}

TEST_F(PreferencesDlgTest, ASecondStageIsRefusedWhileOneIsOpen) {
  // Set by hand as if a stage were running. The refused call must leave it at 3, not reset it as a
  // finished run does.
  QuickPrefsStage = 3;
  EXPECT_FALSE(dlg::OpenQuickPrefs(20, false));
  EXPECT_EQ(prefsDlg, nullptr);
  EXPECT_EQ(QuickPrefsStage, 3);
}

}  // namespace
