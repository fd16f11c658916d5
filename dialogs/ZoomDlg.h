// The zoom dialog of the scanned-page window (DLOG 152): preset buttons, the percentage field
// with its little arrows, OK (apply; the dialog stays open) and Cancel.
//
// The buttons go through the shell's window-click router as click records with the dialog's
// window and an icon: item 3 icon 1 (50 %), 4 icon 6 (fit the page), 5 icon 9 (200 %), 6 icon
// 11 (25 %), 7 icon 8 (100 %), OK icon 10 (apply). The router writes the percentage into the
// field (icon 5) or applies it.
//
// Main thread only.
#pragma once
#include "host/events/CarbonEvents.h"
#include "platform/Hook.h"

constexpr int kZoomDialog = 152;

// The window-click router: a click on the zoom dialog with this icon. Installed by the shell.
inline Hook<void(int icon)> ZoomDialogClick{HookProvider::Shell, "ZoomDialogClick", [](int) {}};

// The icon a click on item `item` sends (0: none).
int ZoomItemIcon(int item);

namespace dlg {
void OpenZoomDlg();
OSStatus ZoomDlgProc(EventHandlerCallRef call, EventRef event, void* data);
}  // namespace dlg
void ZoomDlgOK();
void ZoomDlgCancel(ControlRef root);
