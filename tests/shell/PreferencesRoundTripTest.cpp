// The preferences dialog with the shell's working copy: every pane changed, OK, a restart reads
// the new values back, and the settings no pane shows keep theirs.
#include <gtest/gtest.h>

#include <filesystem>

#include "dialogs/PreferencesDlg.h"
#include "document/PageStoreLinks.h"
#include "platform/Choices.h"
#include "platform/DialogHelpers.h"
#include "platform/Prefs.h"
#include "shell/Preferences.h"
#include "shell/Shell.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

void Press(int paneItem) { ASSERT_TRUE(host::PressDialogItem(prefsDlg, origNPrefItems + paneItem)) << paneItem; }
void Pane(int pane) { ASSERT_TRUE(host::SelectDialogListRow(prefsDlg, 3, pane, false)) << pane; }

TEST(PreferencesRoundTrip, EveryPaneChangedSurvivesARestart) {
  dialogtest::UseProgramResources();
  HookGuard guard;
  guard.set(FillPrefsWorkingCopy, setupChoices);
  guard.set(ApplyPrefsWorkingCopy, updateChoices);
  guard.set(RestorePrefsLanguage, cancelChoices);
  Prefs_Forget();
  std::filesystem::remove(Prefs_FilePath());
  loadChoices();
  // Settings no pane shows, away from their defaults.
  OneVoice = 1;
  QuickPrefs = 0;
  g_HNPBidirectionalBeams = g_HNPNarrowStrokes = 1;
  const uint8_t dragMode = uint8_t(OutputDragMode), keypad = g_ExtendedPalette;

  dlg::OpenPreferencesDlg();
  ASSERT_NE(prefsDlg, nullptr);
  Pane(0);
  Press(2);  // auto rotate off
  Press(4);  // no reading after a scan
  Press(5);  // the scanner driver inside the program
  Press(8);  // faster automatic scan
  Pane(1);
  Press(2);  // no slurs
  Press(3);  // no advanced correction
  Pane(2);
  Press(2);                     // move the page image
  Press(dragMode == 1 ? 4 : 5);  // the other drag mode
  Press(6);                     // no automatic margins
  Press(keypad ? 8 : 7);        // the other keypad
  Pane(3);
  Press(2);  // no splash screen
  Press(7);  // no playback by systems
  UniSetDlgItemText(prefsDlg, origNPrefItems + 5, u"12");
  ASSERT_TRUE(host::PressDialogItem(prefsDlg, 1));
  ASSERT_EQ(prefsDlg, nullptr);

  // Quit and start again: the stored keys are read back.
  Prefs_Forget();
  OneVoice = QuickPrefs = 7;
  loadChoices();
  EXPECT_EQ(AutoRotate, 0);
  EXPECT_EQ(g_AutoReadAfterScan, 0);
  EXPECT_EQ(g_ScanningInterface, 1);  // a stored 0 is taken as 1
  EXPECT_EQ(g_AutomaticScanFaster, 1);
  EXPECT_EQ(ReadSlursTies, 0);
  EXPECT_EQ(AdvancedCorrection, 0);
  EXPECT_EQ(MoveOutImage, 1);
  EXPECT_EQ(OutputDragMode, dragMode == 1 ? 0 : 1);
  EXPECT_EQ(g_AutoPageMargins, 0);
  EXPECT_EQ(g_ExtendedPalette, keypad ? 0 : 1);
  EXPECT_EQ(SplashScreen, 0);
  EXPECT_EQ(g_PlaybackSystems, 0);
  EXPECT_EQ(g_PlaybackIgnoreRepeats, 0);
  EXPECT_EQ(g_AutoSavePeriod, 12);
  EXPECT_EQ(OneVoice, 1);
  EXPECT_EQ(QuickPrefs, 0);
  EXPECT_EQ(g_HNPBidirectionalBeams, 1);
  EXPECT_EQ(g_HNPNarrowStrokes, 1);
  Prefs_Forget();
  std::filesystem::remove(Prefs_FilePath());
  loadChoices();
}

}  // namespace
