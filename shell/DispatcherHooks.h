// What the window handlers call in the score editor, the keypad palette, the button bars,
// playback and the object dialogs. Each stays at a default that does nothing (or refuses) until
// its provider installs it. See platform/Hook.h.
#pragma once
#include <cstdint>

#include "host/core/HostTypes.h"
#include "document/EditorState.h"
#include "document/ScoreWindowHooks.h"
#include "host/events/CarbonEvents.h"
#include "platform/Hook.h"

// The score editor: key records, the selection highlight and the multiple selection.
inline Hook<void(int32_t* pollblock)> KeyPressed{HookProvider::ScoreEditor, "KeyPressed", [](int32_t*) {}};
inline Hook<void(int x1, int y1, int x2, int y2)> drawObjectSel{HookProvider::ScoreEditor, "drawObjectSel",
                                                                [](int, int, int, int) {}};
inline Hook<void()> redrawMultStaves{HookProvider::ScoreEditor, "redrawMultStaves", [] {}};
// The frame of the object selected for editing, the object itself and the multiple selection are
// editor state (document/EditorState.h).

// The keypad palette: a key it takes (true) goes no further; the keypad follows the selection.
inline Hook<bool(int keycode)> KeyQnzPal{HookProvider::ScoreEditor, "KeyQnzPal", [](int) { return false; }};
inline Hook<void()> setQnzKeypad{HookProvider::ScoreEditor, "setQnzKeypad", [] {}};

// The score window's TQ button bar: a release, the hover test at a window point (true over a
// button); its tool-tip areas after scrolling are in shell/Scrolling.h.
inline Hook<void(bool pressed)> ProcessTQWVToolbarClick{HookProvider::ScoreWindow, "ProcessTQWVToolbarClick",
                                                        [](bool) {}};
inline Hook<bool(int x, int y)> UpdateTQWVToolbarStatus{HookProvider::ScoreWindow, "UpdateTQWVToolbarStatus",
                                                        [](int, int) { return false; }};

// The button bars' buttons: hover (how 1) and press (how 2) feedback, the press on release, the
// release of the tracked button and the drawing of the buttons.
inline Hook<void(WindowRef bar, int x, int y, int how)> CheckButtons{HookProvider::Shell, "CheckButtons",
                                                                    [](WindowRef, int, int, int) {}};
inline Hook<void(WindowRef bar)> BlankButton{HookProvider::Shell, "BlankButton", [](WindowRef) {}};
inline Hook<void(WindowRef bar)> DrawToolBar{HookProvider::Shell, "DrawToolBar", [](WindowRef) {}};
// The index of the button under the pointer in the bar last checked (-1 none).
inline int TBover = -1;
inline int ButtonDown = 0, nextButtonDown = 0;

// The scanned-page window: the warning shown when it is closed, the fitting zoom.
inline Hook<void()> ShowScannedPageWarningModalDlg{HookProvider::Dialogs, "ShowScannedPageWarningModalDlg",
                                                   [] {}};
// The zoom in percent at which the scanned page fits its window (the zoom itself and its
// follow-the-window flag are in shell/DragZoom.h).
inline Hook<int()> scannedZoomToFit{HookProvider::ScannedWindow, "scannedZoomToFit", [] { return 100; }};

// The object dialogs a closing score window closes, in the order they are closed. Each gets a
// window-close event while it is open.
enum ObjectDialog {
  kInstDlg, kKeysigDlg, kTransposeDlg, kTupletDlg, kMultirestDlg, kFingeringDlg, kTextEditDlg,
  kChordDiagramDlg, kTimesigDlg, kClefDlg, kSymbolDlg, kInstSetupDlg, kRescoreDlg, kHNPStyleDlg,
  kFindAndReplaceDlg, kObjectDialogCount
};
inline Hook<bool(int dialog)> objectDialogOpen{HookProvider::Shell, "objectDialogOpen", [](int) { return false; }};
inline Hook<OSStatus(int dialog, EventRef event)> ObjectDialogProc{
    HookProvider::Shell, "InstDlgProc..FindAndReplaceDlgProc", [](int, EventRef) { return OSStatus(eventNotHandledErr); }};
// The zoom dialog's procedure (closed with the scanned-page window).
inline Hook<OSStatus(EventRef event)> ZoomDlgProc{HookProvider::Shell, "ZoomDlgProc",
                                                  [](EventRef) { return OSStatus(eventNotHandledErr); }};
