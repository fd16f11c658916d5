// Lumvane's scan road: the session's start and end, the choice of source, one acquisition, and
// the hand-over of the scanned page: checked, converted to Kantelo's grey or black-and-white
// rows, written to "Transfers:Scan.okts" in the music-pages folder and announced to Kantelo
// with 'OKTS'.
//
// The transfer file: five 32-bit little-endian words (bits per pixel 1, 4 or 8; width; height;
// resolution in dots per inch; the row stride), then the rows, top first, each of
// TransferRowBytes(width, bits) bytes. Values index the standard grey table, 0 white and the
// highest black; the leftmost pixel takes a byte's top bits. The page is written under
// "Scan.okts.tmp", every write and the close checked, and renamed over "Scan.okts" only when
// whole, so that Kantelo never reads a part of a page; a failure removes the temporary file,
// reports message 1774 and sends nothing. The file is marked with type and creator 'OKTS'.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/sane/Sane.h"
#include "lumvane/Twain.h"

namespace lumvane {

// Lumvane's messages.
constexpr int kMessageBadResolution = 567;
constexpr int kMessageBadDepth = 568;
constexpr int kMessageUnreadable = 579;
constexpr int kMessageSourceBusy = 604;
constexpr int kMessageAcquireFailed = 605;
constexpr int kMessageTransferNotWritten = 1774;

constexpr int kLowestDpi = 200, kHighestDpi = 600;
constexpr int kTransferHeaderBytes = 20;

// The scanner is missing: set when the source manager did not open.
extern bool NoScanner;

// Lumvane's file types: its own table, in which 1696 is the transfer file.
constexpr int kFileTypeTransfer = 1696;
// Marks the file with the type and creator codes of `number`: 315 'SCMS', 1693 'PICT' by 'ttxt',
// 1696 'OKTS' by 'OKTS', 4052 'Midi', 4053 'MooV' by 'ttxt'; the others by Lumvane's creator. Other
// numbers change nothing, nor does any number when Lumvane's creator ('BNDL' 128) is missing.
void File_SetType(const char16_t* path, int number);

// Bytes per row of the transfer file: ceil(width * bits / 32) * 4.
int TransferRowBytes(int width, int bits);

// The rows of the transfer file for a grey or black-and-white image as SANE delivers it: 8-bit
// grey (0 black) as 255 - v, 1-bit line art (1 black) as it comes, each row padded white to
// TransferRowBytes. False for colour and 16-bit frames (message 568).
bool TransferRows(const sane::Image& image, std::vector<uint8_t>* rows, int* rowBytes);

// Writes the transfer file whole (through the temporary name); "" when done, else what failed.
std::string WriteTransferFile(int bits, int width, int height, int dpi, int rowBytes, const std::vector<uint8_t>& rows);

int twaininit();
// 0 after the selection dialog (whatever was chosen), 1 when refused because a source is open
// (message 604).
int twainselect();
// 0 when the acquisition is under way or done, 1 after message 605.
int twainacquire();
// Hands one page over; with no picture it first transfers one from the source.
void ScanFinished(TW_HANDLE picture);
void twainfinit();

}  // namespace lumvane
