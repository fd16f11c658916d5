// The preference globals the shell keeps ("General settings" and "Global settings"). The reading,
// text-reading and MIDI options live in platform/Choices.h, the toolbar flag in platform/WindowLayer.h.
#pragma once
#include <cstdint>

#include "platform/Choices.h"
#include "host/core/HostTypes.h"
#include "platform/DialogHelpers.h"
// The backup period g_AutoSavePeriod lives with the backup, the scanning settings with scanning.
#include "pages/ScanSettings.h"
#include "pages/ScoreDeletion.h"

constexpr int kKTViewPagesReadModeHeight = 36;
constexpr int kKTViewPagesReadModeHeightWithHNPStyle = 54;

// General settings.
inline uint8_t MoveOutImage = 0, SplashScreen = 1;
inline uint8_t g_PlaybackSystems = 1, g_ExtendedPalette = 1;
inline uint8_t g_AutoPageMargins = 1;
inline uint8_t ReadGuitarFrames = 0, g_TransposingStaves = 0;
inline int32_t OutputDragMode = 1;
inline int32_t g_KTViewPagesReadModeHeight = kKTViewPagesReadModeHeight;

// Global settings.
inline int32_t detailToolWinWidth = 200, detailToolWinHeight = 300;
inline int32_t rhythmerrorToolWinWidth = 200, rhythmerrorToolWinHeight = 300;
inline uint8_t TranslucentWindows = 1, OpenFilter = 0, SaveFilter = 0;
inline char16_t OpenDir[260] = {}, SaveDir[260] = {}, WebBrowserFile[512] = {};
inline int16_t PreviewLeft = -1, PreviewRight = -1, PreviewTop = -1, PreviewBottom = -1;
inline uint8_t ViewPalette = 1, ViewFullDetail = 1, ViewRhythmErrors = 0;
inline int32_t DetailXOffset = -16, DetailYOffset = 0, PaletteXOffset = -16, PaletteYOffset = -16;
inline int32_t RhythmErrorsXOffset = 16, RhythmErrorsYOffset = -16;
inline uint8_t DetailAnchor = 1, PaletteAnchor = 3, RhythmErrorsAnchor = 2;
inline uint8_t ShowPBWarning = 1;
inline uint8_t InstallForMacOS9 = 1;
// The warnings' show-again flags and the view-pages pane's width live in platform/Choices.h.

// The preferences dialog (made by the dialogs code) and the options shown only there.
// `prefsDlg` lives in platform/DialogHelpers.h.
inline uint8_t g_HNPBidirectionalBeams = 0, g_HNPNarrowStrokes = 0, g_HNPAutomaticStyles = 0;
// Fills the dialog from the globals and remembers the instrument language for a cancel.
void setupChoices();
// Applies the dialog's controls to the globals, rebuilds what depends on them and writes
// "General settings".
void updateChoices();
// Puts back the instrument language remembered by setupChoices.
void cancelChoices();
