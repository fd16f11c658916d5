// What the View menu, the preferences and the file commands reach in the renderer and the score
// document: the score window's zoom commands, the renderer's smoothing, the page borders applied
// when the preference is turned on, the drawing's extra pixel of filled slurs, and the default
// names and save format a loaded score sets.
#pragma once

// The View menu's zoom of the score window: 0 fits the window, 50, 100 and 200 are fixed zooms
// (percent of the renderer's normal size), -1 zooms in by a step and -2 out by one.
void ZoomScoreWindow(int argument);
// The default names of the exports become the leaf name of `path` without its extension.
void SetExportDefaultNames(const char16_t* path);
// The save format becomes the own score file.
void SetSaveFormatScoreFile();
// The extra pixel of a filled slur's lower edge, in the drawing's units at the current zoom.
int ExtraPixelOfFilledSlurs();
// Redraws the main toolbar, the view-pages pane and the scanned-page window with its bar at once
// (platform/WindowLayer.h).
void RedrawScannedAndMainWindowsNow();
// Connects ZoomScore, SmoothScoreAndRedrawPages, ApplyDocumentBordersToShownPage and the
// drawing's extra-pixel hook.
void InstallViewLinks();
