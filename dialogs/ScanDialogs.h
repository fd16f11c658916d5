// The dialogs of page acquisition: the resolution dialog (DLOG 150), the prompt between the pages
// of a multi-page scan (DLOG 191) and the scan dialog of system scanning (DLOG 137).
#pragma once
#include "host/dialogs/Dialogs.h"
#include "host/events/CarbonEvents.h"
#include "pages/ScanAcquire.h"
#include "platform/Hook.h"

// Resolutions the dialog accepts, and the message refusing another one.
constexpr int kLowestChosenDpi = 150;
constexpr int kHighestChosenDpi = 600;
constexpr int kMessageResolutionRefused = 567;
// The title of the scan-next prompt's item 1, a format taking the next page's number.
constexpr int kScanNextTitle = 1269;

// The index of the page being scanned in a multi-page scan (-1 stops the scan) is the scan
// road's g_ScanningPage.

// The scan dialog's procedure (scandlg::ScanDlgProc, installed at start-up). Until then it refuses
// the initialisation, so the dialog closes at once.
OSStatus RefuseScanDialog(EventHandlerCallRef call, EventRef event, void* data);
inline Hook<OSStatus(EventHandlerCallRef, EventRef, void*)> ScanDlgProc{HookProvider::ScannedWindow, "ScanDlgProc",
                                                                       RefuseScanDialog};

namespace dlg {

// Asks for the resolution of the page shown (item 2 shows message `prompt` when it is not 0) and
// applies it: 200, 300, 400 or the number typed under "other". A number outside 150..600 (in
// preview mode: below 1) is refused with message 567, and nothing changes.
void ShowDpiModalDlg(int prompt);
// Asks whether to scan the next page; item 2 stops the scan (g_ScanningPage -1).
void ShowScanNextModalDlg();
// Asks for the name of a newly scanned page (DLOG 151): the field is preset with `name` and fully
// selected; item 1, the only way out, leaves the text typed (at most `units` - 1 units) in `name`.
void AskScanNameModalDlg(char16_t* name, int units);

}  // namespace dlg

// Makes the scan dialog hidden and runs its initialisation at once, which decides the road of the
// page: the dialog shown, an automatic scan, a scan with the last settings, or a refusal.
void OpenScanDlg();

// The scan dialog (modeless, DLOG 137): the resolution as 200, 300, 400 dpi or one of the
// scanner's other resolutions from the pop-up, a preview of the whole area into the scanned-page
// window, and the scan of the whole area or of the region dragged over the preview.
namespace scandlg {

// Items of DLOG 137.
constexpr DialogItemIndex kScanButton = 1, kCancelButton = 2, kPreviewButton = 3;
constexpr DialogItemIndex kDpi200 = 8, kDpi300 = 9, kDpi400 = 10, kDpiOther = 11, kDpiPopup = 12;
// The menu of the other resolutions.
constexpr int kScanDpiMenu = 137;
// The dialog cannot be used with this scanner; the chosen scanner cannot be described; no
// automatic scan is possible.
constexpr int kMessageOwnDialogUnusable = 484;
constexpr int kMessageScannerNotDescribed = 1167;
constexpr int kMessageNoAutomaticScan = 1168;

// The root control of the dialog while it exists.
inline ControlRef g_ScanDlgRootControl = nullptr;

OSStatus ScanDlgProc(EventHandlerCallRef call, EventRef event, void* data);
int ScanDlgInit();
int ScanDlgScan();
int ScanDlgPreview();
int ScanDlgCancel();
void EndScanDialog();

}  // namespace scandlg
