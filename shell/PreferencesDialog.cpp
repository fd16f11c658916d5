// Moving the "General settings" between their globals and the preferences dialog's working copy
// (prefChecked, prefString), addressed by setting number through GetPrefsIcon.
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

// Copies settings from their globals into the controls of the preferences dialog and, on
// acceptance, back again. setupChoices fills the controls and remembers the language; then either
// updateChoices applies and saves the controls, or cancelChoices restores the language. The other
// settings need no undo, because their globals stay untouched until updateChoices runs. Controls
// are addressed by setting number, and those numbers must agree between filling and applying.
int g_RememberedLanguage = 0;

WindowRef PrefsWindow() { return GetDialogWindow(prefsDlg); }

void Set(int icon, bool on) { Icon_SetSelect(PrefsWindow(), icon, on ? 1 : 0); }
bool On(int icon) { return Icon_GetSelect(PrefsWindow(), icon) != 0; }

// A setting whose icon no pane shows keeps its value: its working-copy entry was never filled, so
// reading it back would clear the setting on every OK.
template <typename T>
void Take(int icon, T& setting) {
  if (GetPrefsIcon(icon, nullptr, nullptr) >= 0) setting = On(icon) ? 1 : 0;
}

// The working-copy text of a text-field icon; null when no pane shows the icon.
char16_t* PrefText(int icon) {
  // Starting at -1 lets the check below catch a lookup that returns an item without filling in a
  // pane.
  int pane = -1;
  int item = GetPrefsIcon(icon, &pane, nullptr);
  if (item < 0 || pane < 0) return nullptr;
  // The texts lie in one flat array, pane after pane: item 3 of pane 2 is at 2 *
  // kPrefsChecksPerPane + 3.
  return prefString[pane * kPrefsChecksPerPane + item];
}

constexpr int kAutoSavePeriodIcon = 37;
constexpr int kTextOptionsIcon = 40;

}  // namespace

void setupChoices() {
  if (!prefsDlg) return;
  Set(1, ReadSlursTies);
  Set(25, AdvancedCorrection);
  Set(38, g_AutoReadAfterScan);
  Set(21, OneVoice);
  Set(16, AutoRotate);
  Set(5, MoveOutImage);
  // Icons 22, 23 and 24 stand for interfaces 0, 1 and 2, so a setting of 2 selects icon 24 and
  // clears the others.
  for (int i = 0; i < 3; i++) Set(22 + i, g_ScanningInterface == i);
  Set(20, g_AutomaticScanFaster);
  Set(27, false);
  Set(28, false);
  // Both icons were cleared first, so exactly one ends up selected; any mode other than 1 shows as
  // icon 27.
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
  // Shaded unless text reading is on and g_ReadUsingHNP is off: with both on, the expression gives
  // true and the icon is shaded.
  Icon_SetShade(PrefsWindow(), kTextOptionsIcon, !(ReadText && !g_ReadUsingHNP));
  if (char16_t* period = PrefText(kAutoSavePeriodIcon)) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", g_AutoSavePeriod);
    int i = 0;
    for (; text[i] != 0; i++) period[i] = char16_t(text[i]);
    period[i] = 0;
  }
  g_RememberedLanguage = Language;
}

void updateChoices() {
  if (!prefsDlg) return;
  Take(16, AutoRotate);
  Take(5, MoveOutImage);
  AntiAliase = 1;
  SmoothScoreAndRedrawPages();
  Take(2, ReadText);
  Take(18, ReadArticulation);
  Take(19, ReadSmallNotes);
  Take(35, ReadGuitarFrames);
  Take(1, ReadSlursTies);
  Take(25, AdvancedCorrection);
  Take(38, g_AutoReadAfterScan);
  if (On(41)) {
    // The old value is tested before it is overwritten, so the message appears only when the
    // option goes from off to on.
    if (!g_ReadUsingHNP) ShowHandwrittenWarningMessage();
    g_ReadUsingHNP = 1;
  } else {
    g_ReadUsingHNP = 0;
  }
  // Relies on g_ReadUsingHNP having just been settled: 54 when it is on without automatic styles,
  // otherwise 36.
  g_KTViewPagesReadModeHeight = g_ReadUsingHNP && !g_HNPAutomaticStyles ? kKTViewPagesReadModeHeightWithHNPStyle
                                                                         : kKTViewPagesReadModeHeight;
  Take(44, g_TransposingStaves);
  Take(42, g_HNPBidirectionalBeams);
  Take(43, g_HNPNarrowStrokes);
  Take(21, OneVoice);
  for (int i = 0; i < 3; i++)
    if (On(22 + i)) g_ScanningInterface = i;
  Take(20, g_AutomaticScanFaster);
  bool margins = On(36);
  // Compared before the global is overwritten, so the borders are applied only on a change from
  // off to on, and only with pages present.
  bool turnedOn = margins && !g_AutoPageMargins;
  g_AutoPageMargins = margins;
  g_AutoPageMarginsCurrentScore = margins;
  if (turnedOn && NumPages > 0) ApplyDocumentBordersToShownPage();
  Take(47, g_PlaybackIgnoreRepeats);
  Take(48, g_PlaybackSystems);
  // The old value is kept so that the windows are rebuilt only on a real change. If neither icon
  // is selected, the setting stays as it was.
  uint8_t brisko = UseBriskoKeyPad;
  if (On(33)) UseBriskoKeyPad = 0;
  if (On(34)) UseBriskoKeyPad = 1;
  if (UseBriskoKeyPad != brisko) RebuildScoreWindowSet();
  uint8_t extended = g_ExtendedPalette;
  if (On(45)) g_ExtendedPalette = 1;
  if (On(46)) g_ExtendedPalette = 0;
  if (g_ExtendedPalette != extended) ShowQnzPal(g_ExtendedPalette ? 5 : 0);
  RedrawViewPagesPane();
  Take(30, QuickPrefs);
  Take(31, SplashScreen);
  if (On(27)) OutputDragMode = 0;
  if (On(28)) OutputDragMode = 1;
  if (const char16_t* text = PrefText(kAutoSavePeriodIcon)) {
    char narrow[32];
    int i = 0;
    // Copies at most 31 units and turns non-ASCII ones into '?', where strtol stops: "12é" gives
    // 12, while "abc" gives 0 and so the default period below.
    for (; text[i] != 0 && i < 31; i++) narrow[i] = text[i] < 128 ? char(text[i]) : '?';
    narrow[i] = 0;
    g_AutoSavePeriod = int32_t(std::strtol(narrow, nullptr, 10));
  }
  if (g_AutoSavePeriod <= 0) g_AutoSavePeriod = defaultAutoSavePeriod;
  saveChoices();
}

void cancelChoices() {
  Language = g_RememberedLanguage;
  instLang = g_RememberedLanguage;
}
