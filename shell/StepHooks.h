// Start-up, shut-down and dispatcher steps whose code belongs to parts of the program not built
// yet (the view-pages pane, page reading, the score renderer, scanning, the dialogs and the
// application windows). Each stays at a default that does nothing until its provider installs it;
// nothing here pretends the step ran.
#pragma once
#include "host/core/HostTypes.h"
#include "document/PageListViewHooks.h"
#include "pages/ScanHooks.h"
#include "platform/Hook.h"

inline Hook<void()> CreateViewPagesPane{HookProvider::PageListView, "CreateViewPagesPane", [] {}};
inline Hook<void()> clearUpBackup{HookProvider::Shell, "clearUpBackup", [] {}};
inline Hook<void()> loadBackup{HookProvider::Shell, "loadBackup", [] {}};
inline Hook<void()> twainfinit{HookProvider::ScannedWindow, "twainfinit", [] {}};
inline Hook<void()> ScanReceived{HookProvider::ScannedWindow, "ScanReceived", [] {}};
// The reading task's events on the main thread.
inline Hook<void()> FinishedRead{HookProvider::PageReading, "FinishedRead", [] {}};
inline Hook<void()> CopyReadPageToOutput{HookProvider::PageReading, "CopyReadPageToOutput", [] {}};
inline Hook<void()> RedrawViewPagesPane{HookProvider::PageListView, "RedrawViewPagesPane", [] {}};
inline Hook<void()> ViewpagesTestReadNextsForReading{HookProvider::PageListView,
                                                     "ViewpagesTestReadNextsForReading", [] {}};
// Dialogs and file commands the dispatcher opens.
inline Hook<void()> OpenPreferencesDlg{HookProvider::Shell, "OpenPreferencesDlg", [] {}};
inline Hook<void()> OpenAboutDlg{HookProvider::Shell, "OpenAboutDlg", [] {}};
inline Hook<void(int command)> FileOpen{HookProvider::Shell, "FileOpen", [](int) {}};
inline Hook<void()> ToggleViewPagesPane{HookProvider::PageListView, "ToggleViewPagesPane", [] {}};
// Pointer entering and leaving a window (the score editor's cursor shapes).
inline Hook<void(WindowRef window)> PtrEnter{HookProvider::ScoreEditor, "PtrEnter", [](WindowRef) {}};
inline Hook<void(WindowRef window)> PtrLeave{HookProvider::ScoreEditor, "PtrLeave", [](WindowRef) {}};
inline Hook<void(WindowRef window)> LeaveToolbars{HookProvider::Shell, "LeaveToolbars", [](WindowRef) {}};
// Presses the held button of a button bar again (auto-repeat).
inline Hook<void(WindowRef bar, int x, int y)> PressButton{HookProvider::Shell, "PressButton",
                                                           [](WindowRef, int, int) {}};

// What the application commands call in the score editor, the page store, playback, printing and
// the dialogs. Each takes the argument the command table gives it.
using CommandAction = Hook<void(int argument)>;
inline CommandAction outputKey{HookProvider::ScoreEditor, "outputKey", [](int) {}};
inline CommandAction scannedKey{HookProvider::ScannedWindow, "scannedKey", [](int) {}};
inline CommandAction AdjustNotesStaff{HookProvider::ScoreEditor, "AdjustNotesStaff", [](int) {}};
inline CommandAction CreateMajKeysig{HookProvider::ScoreEditor, "CreateMajKeysig", [](int) {}};
inline CommandAction CreateMinKeysig{HookProvider::ScoreEditor, "CreateMinKeysig", [](int) {}};
inline CommandAction CreateRest{HookProvider::ScoreEditor, "CreateRest", [](int) {}};
inline CommandAction CreateBarline{HookProvider::ScoreEditor, "CreateBarline", [](int) {}};
inline CommandAction CreateStaffText{HookProvider::ScoreEditor, "CreateStaffText", [](int) {}};
// Page texts of kind 5-9, lines of type 0-4, and the marks of the Create menu (0 chord symbol,
// 1 fingering, 2 chord diagram).
inline CommandAction CreateSystemText{HookProvider::ScoreEditor, "CreateSystemText", [](int) {}};
inline CommandAction CreateLine{HookProvider::ScoreEditor, "CreateLine", [](int) {}};
inline CommandAction CreateNoteMark{HookProvider::ScoreEditor, "CreateChordSymbol/CreateFingering/CreateChordDiagram",
                                    [](int) {}};
inline CommandAction DeletePage{HookProvider::PageListView, "DeletePage", [](int) {}};
inline CommandAction openOutput{HookProvider::ScoreWindow, "openOutput", [](int) {}};
// Opens one of the object dialogs: 0 clef, 1 symbol, 2 time signature, 3 tuplet, 4 key signature,
// 5 multirest, 6 transpose, 7 rescore, 8 quick preferences.
inline CommandAction OpenObjectDialog{HookProvider::Shell, "OpenObjectDialog", [](int) {}};
// Scanning (0 pages, 1 one page, 2 rescan the shown page), turning (0 upside down, 1 clockwise,
// 2 anticlockwise) and finding the staves of the shown page.
inline CommandAction ScanCommand{HookProvider::ScannedWindow, "ScanCommand", [](int) {}};
inline CommandAction TurnPage{HookProvider::ScannedWindow, "TurnPage", [](int) {}};
inline CommandAction FindStaves{HookProvider::ScannedWindow, "FindStaves", [](int) {}};
// Marks pages for reading at a list position (the argument: 0 end, 1 before, 2 after, 3 at the
// page shown).
inline CommandAction SetupScanToRead{HookProvider::PageListView, "Viewpages_SetupScanToRead", [](int) {}};
// Playback (0 play, 1 stop), printing, sending to the outside programs (0 Quenzel, 1 Brisko).
inline CommandAction PlaybackCommand{HookProvider::ScoreWindow, "PlayMIDI/StopMIDI", [](int) {}};
inline CommandAction PrintScore{HookProvider::ScoreWindow, "CPrintManager::OnPrint", [](int) {}};
inline CommandAction SendToOutsideProgram{HookProvider::ScoreEditor, "SendToQuenzel/SendToBrisko", [](int) {}};
// Zoom of the score (percent; 0 fit) and of the scanned page (percent; 0 fit), steps (+1 in, -1 out).
inline CommandAction ZoomScore{HookProvider::ScoreWindow, "ZoomScore", [](int) {}};
inline CommandAction ZoomScanned{HookProvider::ScannedWindow, "ZoomScanned", [](int) {}};
inline CommandAction ToggleNotesVisibility{HookProvider::ScoreEditor, "ToggleNotesVisibility", [](int) {}};
inline CommandAction PerformanceMode{HookProvider::ScoreWindow, "performanceModeOn/Off", [](int) {}};
inline CommandAction CloseDocumentWindow{HookProvider::Shell, "CloseDocumentWindow", [](int) {}};

// State the menu enabling rules ask about.
inline Hook<bool()> scoreSelectionExists{HookProvider::ScoreEditor, "scoreSelectionExists", [] { return false; }};
inline Hook<int()> cuttingBufferEntries{HookProvider::ScoreEditor, "nCuttingBlockEntries", [] { return 0; }};
inline Hook<int()> selectedStave{HookProvider::ScannedWindow, "selStave", [] { return -1; }};
inline Hook<bool()> canScannedUndo{HookProvider::ScannedWindow, "canScannedUndo", [] { return false; }};
inline Hook<bool()> canScannedRedo{HookProvider::ScannedWindow, "canScannedRedo", [] { return false; }};
void OpenPageImageWindow();
// The dispatcher's work on the program's windows (shell/ShellWindows.cpp).
bool ScoreWindowOpen();
bool PageImageWindowExists();
void RedrawScoreWindow();
void ActivateApplication(bool active);
void ToggleMainToolbar(unsigned command);
void StartWindowLayer();
bool ToolbarShown();
void ClearWindowHandles();
// The detail, rhythm-error and palette windows exist and stand where their records put them
// (shell/WindowTable.cpp).
bool ToolWindowsStandAtTheirRecords();

// What the preferences dialog's OK rebuilds in other parts of the program.
inline Hook<void()> SmoothScoreAndRedrawPages{HookProvider::ScoreWindow, "CScoreRenderer::SetSmoothing", [] {}};
inline Hook<void()> ShowHandwrittenWarningMessage{HookProvider::PageReading, "ShowHandwrittenWarningMessage", [] {}};
inline Hook<void()> ApplyDocumentBordersToShownPage{HookProvider::ScoreEditor, "applyDocumentBorders", [] {}};
inline Hook<void()> RebuildScoreWindowSet{HookProvider::Shell, "RebuildScoreWindowSet", [] {}};
inline Hook<void(int grid)> ShowQnzPal{HookProvider::Shell, "ShowQnzPal", [](int) {}};
