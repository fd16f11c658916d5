// The scan road inside the program: one acquisition by the chosen scanning interface, the
// scanned image made into the "scan" sprite, the page named, prepared and stored, and then the
// next page of a run or automatic reading. It also owns the preview mode of the scan dialog and
// the shading of the commands while a preview is shown. Every step is traced in the scan log.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/Hook.h"
#include "platform/Msgs.h"

struct Rect;

// TWAIN scanning goes through the scanning helper program; nothing changes this.
constexpr bool g_UseLumvaneTWAIN = true;

// The run's state.
inline bool g_UsingTWAIN = false;           // the acquisition uses TWAIN, not system scanning
inline bool ScanningOnePageOnly = false;    // the run scans one page
inline bool ScanningFirstPage = false;      // the next page is the run's first
inline int32_t g_ScanningPage = 0;          // page number in the run; -1 when the user ended it
inline bool g_ScanningAnotherPage = false;  // a further page follows the current one
inline int16_t twPendingXfers = 0;          // pages still waiting in the document feeder
// The page list entry a rescan replaces (the page shown when the rescan began), -1 none.
inline int32_t g_RescanPage = -1;

// Messages of the scan road.
constexpr int kMessageListFull = 447;
constexpr int kMessageBadDepth = 568;
constexpr int kMessageNoScanMemory = 571;
constexpr int kMessageTransferUnreadable = 579;
constexpr int kMessageHelperMissing = 731;
constexpr int kMessageSystemTooOld = 732;
constexpr int kMessageEmptyPageName = 647;
// The scanner reported a failure; the argument is its reason.
constexpr int kMessageScannerFailed = 1772;
// The scanning helper's transfer file does not hold a whole page; the argument says what is wrong.
constexpr int kMessageTransferDamaged = 1773;

// Sends a command ('ACQU', 'SELE', 'QUIT') to the scanning helper program, which its provider
// connects. Until then nothing can reach the helper: message 731, except for 'QUIT'.
inline Hook<int(uint32_t code)> messageLumvane{HookProvider::ScannedWindow, "messageLumvane", [](uint32_t code) {
                                                 if (code != 0x51554954u) Msgs_Report(0, kMessageHelperMissing);
                                                 return 0;
                                               }};

// The scan commands: 0 scan pages, 1 scan one page, 2 scan the page shown again.
void ScanCommandRun(int how);
// Starts one acquisition (ScanThread).
int twainacquire();
void ScanThread();
// One scan by the current interface with the hourglass shown; true when the scan dialog should
// close. `rect` is in thousandths of an inch (top, left, bottom, right); a bottom of 0 is the
// whole area. A dpi of 0 scans nothing.
bool ScanPage(bool grey, int dpi, const Rect& rect, int units);
// A new "scan" sprite for a scanned image (the page shown's images are freed first): its first
// pixel row, or null after message 568 or 571. *rowBytes gets the sprite's row size.
unsigned char* SetupSprite(int width, int height, int dpi, bool isGrey, int bits, int* rowBytes);
void setScannedName();
void ShowScannameModalDlg();
void SetupMainSprite();
void SetupNextScan();
// Preview mode and the rescan's page live in namespace scan: the scanned-page window's hooks
// of the same names (document/ScannedWindowHooks.h) are how the rest of the program calls them.
namespace scan {
void PreviewOn(bool closeWindow);
void PreviewOff(bool closeWindow);
void SetPreview(bool on);
// A rescan replaces the page it began on: true with that page's index.
bool RescanReplacesPage(int* page);
// Asks the scanning helper to show its choice of scanner ('SELE'); message 732 on a system too
// old to scan. In namespace scan: the preferences' hook of the same name is how the dialogs ask.
void twainselect();
// Takes the page the scanning helper wrote to "Transfers:Scan.okts" in the music-pages folder:
// five 32-bit little-endian words (bits per pixel, width, height, resolution, a word not used),
// then the rows, top first, each of calcRowBytes(width, bits) bytes. 8-bit values are stored
// inverted and the bit order of 1-bit bytes reversed; 4-bit bytes are kept. The file is checked
// whole before the page shown is touched: one that cannot be opened (579), of another depth
// (568), or whose sizes, resolution or length do not make a page (1773) is refused, and the
// page shown stays. In namespace scan: the shell's hook of the same name is how it is called.
void ScanReceived();
int twaininit();
// At program exit: unloads the system scanning component.
void twainfinit();
}  // namespace scan
