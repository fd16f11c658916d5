// Moving the "General settings" between their globals and the preferences dialog.
#include <cstdio>
#include <cstdlib>

#include "document/StavePositions.h"
#include "document/PageStoreLinks.h"
#include "platform/Choices.h"
#include "platform/DialogHelpers.h"
#include "platform/ToolbarPictures.h"
#include "records/ScoreDocument.h"
#include "shell/Preferences.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"

namespace {

int g_RememberedLanguage = 0;

void Set(int item, bool on) { CheckButton(prefsDlg, item, on); }
bool On(int item) { return IsDlgButtonChecked(prefsDlg, item); }

}  // namespace

void setupChoices() {
  if (!prefsDlg) return;
  Set(1, ReadSlursTies);
  Set(25, AdvancedCorrection);
  Set(38, g_AutoReadAfterScan);
  Set(21, OneVoice);
  Set(16, AutoRotate);
  Set(5, MoveOutImage);
  for (int i = 0; i < 3; i++) Set(22 + i, g_ScanningInterface == i);
  Set(20, g_AutomaticScanFaster);
  Set(27, false);
  Set(28, false);
  Set(OutputDragMode == 1 ? 28 : 27, true);
  Set(30, QuickPrefs);
  Set(31, SplashScreen);
  Set(47, g_PlaybackIgnoreRepeats);
  Set(48, g_PlaybackSystems);
  Set(45, g_ExtendedPalette);
  Set(46, !g_ExtendedPalette);
  Set(33, !UseBriskoKeyPad);
  Set(34, UseBriskoKeyPad);
  Set(36, g_AutoPageMargins);
  Set(4, AntiAliase);
  Set(32, WaitForUserBeforeScanning);
  Set(2, ReadText);
  Set(18, ReadArticulation);
  Set(19, ReadSmallNotes);
  Set(35, ReadGuitarFrames);
  Set(41, g_ReadUsingHNP);
  Set(42, g_HNPBidirectionalBeams);
  Set(43, g_HNPNarrowStrokes);
  Set(44, g_TransposingStaves);
  EnableControlYesNo(GetDlgItem(prefsDlg, 40), ReadText && !g_ReadUsingHNP);
  char text[16];
  std::snprintf(text, sizeof text, "%d", g_AutoSavePeriod);
  char16_t wide[16];
  int i = 0;
  for (; text[i] != 0; i++) wide[i] = char16_t(text[i]);
  wide[i] = 0;
  UniSetDlgItemText(prefsDlg, 37, wide);
  g_RememberedLanguage = Language;
}

void updateChoices() {
  if (!prefsDlg) return;
  AutoRotate = On(16);
  MoveOutImage = On(5);
  AntiAliase = 1;
  SmoothScoreAndRedrawPages();
  ReadText = On(2);
  ReadArticulation = On(18);
  ReadSmallNotes = On(19);
  ReadGuitarFrames = On(35);
  ReadSlursTies = On(1);
  AdvancedCorrection = On(25);
  g_AutoReadAfterScan = On(38);
  if (On(41)) {
    if (!g_ReadUsingHNP) ShowHandwrittenWarningMessage();
    g_ReadUsingHNP = 1;
  } else {
    g_ReadUsingHNP = 0;
  }
  g_KTViewPagesReadModeHeight = g_ReadUsingHNP && !g_HNPAutomaticStyles ? kKTViewPagesReadModeHeightWithHNPStyle
                                                                         : kKTViewPagesReadModeHeight;
  g_TransposingStaves = On(44);
  g_HNPBidirectionalBeams = On(42);
  g_HNPNarrowStrokes = On(43);
  OneVoice = On(21);
  for (int i = 0; i < 3; i++)
    if (On(22 + i)) g_ScanningInterface = i;
  g_AutomaticScanFaster = On(20);
  bool margins = On(36);
  bool turnedOn = margins && !g_AutoPageMargins;
  g_AutoPageMargins = margins;
  g_AutoPageMarginsCurrentScore = margins;
  if (turnedOn && NumPages > 0) ApplyDocumentBordersToShownPage();
  g_PlaybackIgnoreRepeats = On(47);
  g_PlaybackSystems = On(48);
  uint8_t brisko = UseBriskoKeyPad;
  if (On(33)) UseBriskoKeyPad = 0;
  if (On(34)) UseBriskoKeyPad = 1;
  if (UseBriskoKeyPad != brisko) RebuildScoreWindowSet();
  uint8_t extended = g_ExtendedPalette;
  if (On(45)) g_ExtendedPalette = 1;
  if (On(46)) g_ExtendedPalette = 0;
  if (g_ExtendedPalette != extended) ShowQnzPal(g_ExtendedPalette ? 5 : 0);
  RedrawViewPagesPane();
  QuickPrefs = On(30);
  SplashScreen = On(31);
  if (On(27)) OutputDragMode = 0;
  if (On(28)) OutputDragMode = 1;
  char16_t text[32];
  UniGetDlgItemText(prefsDlg, 37, text, 32);
  char narrow[32];
  int i = 0;
  for (; text[i] != 0 && i < 31; i++) narrow[i] = text[i] < 128 ? char(text[i]) : '?';
  narrow[i] = 0;
  g_AutoSavePeriod = int32_t(std::strtol(narrow, nullptr, 10));
  if (g_AutoSavePeriod <= 0) g_AutoSavePeriod = defaultAutoSavePeriod;
  saveChoices();
}

void cancelChoices() {
  Language = g_RememberedLanguage;
  instLang = g_RememberedLanguage;
}
