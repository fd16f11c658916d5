/*
 * Takes a page from the scan source to a finished file for Kantelo. twaininit opens the source
 * manager and notes in NoScanner whether that failed; twainselect and twainacquire serve the
 * shell's commands; a page reaches ScanFinished either straight from twainacquire or from the
 * shell's loop. ScanFinished checks the page, has TransferRows turn it into the file's rows, gives
 * these to WriteTransferFile, and only after that succeeds does it message Kantelo and set quit.
 * The description in gImageInfo and the pixels in the picture are separate, so both must belong to
 * the same page.
 */
#include "lumvane/HelperSession.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "lumvane/LumvaneShell.h"
#include "lumvane/SaneSource.h"
#include "lumvane/ScanLog.h"
#include "lumvane/TwainSession.h"
#include "platform/File.h"
#include "platform/FileMarks.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"

namespace lumvane {

bool NoScanner = false;

namespace {

// Cuts text that is too long and still ends it with a zero, so the fixed fields of an identity are
// not overrun.
void CopyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

// Lumvane's identity for the source manager.
TW_IDENTITY ApplicationIdentity() {
  TW_IDENTITY id;
  id.Id = 1;
  id.Version.MajorNum = 1;
  id.Version.MinorNum = 0;
  id.Version.Language = TWLG_USA;
  id.Version.Country = TWCY_USA;
  CopyText(id.Version.Info, sizeof id.Version.Info, "1.0");
  id.ProtocolMajor = 1;
  id.ProtocolMinor = 9;
  id.SupportedGroups = DG_CONTROL | DG_IMAGE;
  CopyText(id.Manufacturer, sizeof id.Manufacturer, "Orvenda Limited");
  CopyText(id.ProductFamily, sizeof id.ProductFamily, "Kantelo");
  CopyText(id.ProductName, sizeof id.ProductName, "Lumvane");
  return id;
}

// Shifts the value out lowest byte first, so the file does not depend on the machine's byte order:
// 300 (0x12C) becomes 2C 01 00 00.
void PutLittleEndian(uint8_t* p, int32_t value) {
  const uint32_t v = uint32_t(value);
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Widens each char to one unit, which is right for ASCII text only.
std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A failed hand-over of the transfer file: what failed, in the message and the log.
void ReportNotWritten(const std::string& why) {
  UpdateScanLog(8, "ScanFinished", "Transfer file not written: %s", why.c_str());
  const std::u16string text = Utf16(why);
  Msgs_Report(0, kMessageTransferNotWritten, text.c_str());
}

}  // namespace

void File_SetType(const char16_t* path, int number) {
  const uint32_t own = File_OwnCreator();
  if (own == 0) return;
  uint32_t type = 0, creator = own;
  switch (number) {
    case 315: type = FOUR_CHAR_CODE("SCMS"); break;
    case 1693: type = FOUR_CHAR_CODE("PICT"); creator = FOUR_CHAR_CODE("ttxt"); break;
    case kFileTypeTransfer: type = creator = FOUR_CHAR_CODE("OKTS"); break;
    case 4052: type = FOUR_CHAR_CODE("Midi"); break;
    case 4053: type = FOUR_CHAR_CODE("MooV"); creator = FOUR_CHAR_CODE("ttxt"); break;
    default: return;
  }
  File_SetTypeCodes(path, type, creator);
}

// The product is taken in 64 bits so that a wide row cannot overflow it. Width 2550 gives 2552
// bytes at 8 bits and 320 at 1 bit.
int TransferRowBytes(int width, int bits) { return int((int64_t(width) * bits + 31) / 32 * 4); }

bool TransferRows(const sane::Image& image, std::vector<uint8_t>* rows, int* rowBytes) {
  // Depth 4 is refused here, although ScanFinished lets 4 bits past its own test.
  if (image.colour || (image.depth != 1 && image.depth != 8)) return false;
  const int r = TransferRowBytes(image.width, image.depth);
  // The bytes that hold pixels, without the padding: 319 of the 320 for 2550 pixels of line art.
  const size_t used = size_t((int64_t(image.width) * image.depth + 7) / 8);
  // Zero is white in the file, so this fill already makes the padding at the end of each row.
  rows->assign(size_t(r) * size_t(image.height), 0);
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* from = image.pixels.data() + size_t(y) * size_t(image.bytesPerLine);
    uint8_t* to = rows->data() + size_t(y) * size_t(r);
    // The second bound keeps the copy inside a source row that is shorter than `used`; the rest of
    // the target row stays white.
    for (size_t i = 0; i < used && i < size_t(image.bytesPerLine); ++i)
      to[i] = image.depth == 8 ? uint8_t(255 - from[i]) : from[i];
    // Line art's bits past the width stay white.
    if (image.depth == 1 && image.width % 8) to[used - 1] &= uint8_t(0xFF << (8 - image.width % 8));
  }
  *rowBytes = r;
  return true;
}

std::string WriteTransferFile(int bits, int width, int height, int dpi, int rowBytes, const std::vector<uint8_t>& rows) {
  char16_t folder[kProgramPathBuffer], temporary[kProgramPathBuffer], final[kProgramPathBuffer];
  MakeDadodOdavaFileName(folder, u"Transfers");
  MakeDadodOdavaFileName(temporary, u"Transfers:Scan.okts.tmp");
  MakeDadodOdavaFileName(final, u"Transfers:Scan.okts");
  // The result is not looked at: without the folder the open below fails, and that is reported.
  if (!File_Exists(folder)) File_NewDir(folder);
  File_Handle file = File_Open(temporary, kFileAccessWrite, true, 0);
  if (!file) return "the file could not be made";
  uint8_t head[kTransferHeaderBytes];
  PutLittleEndian(head, bits);
  PutLittleEndian(head + 4, width);
  PutLittleEndian(head + 8, height);
  PutLittleEndian(head + 12, dpi);
  // Only the low 14 bits of the stride are stored, so a stride below 16384, such as 2552, goes in
  // unchanged.
  PutLittleEndian(head + 16, rowBytes & 0x3FFF);
  // The File_ calls used here answer null for success, hence the comparisons.
  bool whole = File_WriteBytes(file, head, kTransferHeaderBytes) == nullptr;
  UpdateScanLog(8, "ScanFinished", "Writing bitmap...");
  if (whole && !rows.empty()) whole = File_WriteBytes(file, rows.data(), long(rows.size())) == nullptr;
  UpdateScanLog(8, "ScanFinished", "Closing scan file...");
  // Closed even after a failed write, so the handle is not left open; a close that fails counts as
  // a failed file.
  const bool closed = File_Close(file) == nullptr;
  // The type is set under the temporary name, so that the final name appears with its codes
  // already in place.
  if (whole && closed) {
    UpdateScanLog(8, "ScanFinished", "Setting file type...");
    File_SetType(temporary, kFileTypeTransfer);
    UpdateScanLog(8, "ScanFinished", "File type set successfully.");
  }
  std::string why;
  if (!whole) why = "a write failed";
  else if (!closed) why = "the file could not be closed";
  else if (int err = File_Rename(temporary, final)) why = std::string("it could not be renamed: ") + std::strerror(err);
  // Reached with a reason after a failed write, close or rename; the earlier "Scan.okts" is then
  // left as it was.
  if (!why.empty()) File_Delete(temporary);
  return why;
}

int twaininit() {
  UpdateScanLog(-1, nullptr, nullptr);
  UpdateScanLog(0, "twaininit", "Entered");
  const TW_IDENTITY identity = ApplicationIdentity();
  // TWOpenDSM is not called when TWInitialize fails. Either failure leaves the program running
  // without a source, since LoopPass skips its source work when NoScanner is set.
  NoScanner = TWInitialize(&identity) == TWRC_FAILURE || TWOpenDSM() != TWRC_SUCCESS;
  UpdateScanLog(0, "twaininit", "Exiting");
  return 0;
}

int twainselect() {
  // The check comes before the dialog, so the source in use is not changed under a running scan.
  if (TWIsDSOpen()) {
    Msgs_Report(0, kMessageSourceBusy);
    return 1;
  }
  UpdateScanLog(-1, nullptr, nullptr);
  UpdateScanLog(0, "twainselect", "Open DSM");
  TWSelectDS();
  UpdateScanLog(0, "twainselect", "Function successful");
  return 0;
}

int twainacquire() {
  // Read before TWAcquire, which can change it: a second Acquire while the source is already
  // enabled counts as under way, not as a failure.
  const bool wasEnabled = TWIsDSEnabled() != 0;
  TW_HANDLE picture = nullptr;
  if (TWAcquire(&picture) == TWRC_SUCCESS || wasEnabled) {
    // With no picture yet, the page comes later, when LoopPass sees MSG_XFERREADY and calls
    // ScanFinished with null.
    if (picture) ScanFinished(picture);
    return 0;
  }
  Msgs_Report(0, kMessageAcquireFailed);
  return 1;
}

// Takes over the picture: each way out after a picture is in hand disposes of it exactly once, so
// the caller must not use the handle again.
void ScanFinished(TW_HANDLE picture) {
  const char* name = "ScanFinished";
  UpdateScanLog(8, name, "Entered (hPict = %lx)", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(picture)));
  if (!picture) {
    UpdateScanLog(8, name, "Transfer image");
    TWTransferImage(&picture);
    if (!picture) {
      UpdateScanLog(8, name, "Scanned image transfer failed (1)");
      UpdateScanLog(8, name, "Draw outputWin");
      UpdateScanLog(8, name, "Exiting");
      return;
    }
    UpdateScanLog(8, name, "Transferred");
  }
  // A reference into the picture, not a copy; it must not be used once DisposePicture has run.
  const sane::Image& image = static_cast<Picture*>(picture)->image;
  if (image.pixels.empty()) {
    DisposePicture(picture);
    Msgs_Report(0, kMessageUnreadable);
    UpdateScanLog(8, name, "Scanned image transfer failed (3)");
    UpdateScanLog(8, name, "Draw outputWin");
    UpdateScanLog(8, name, "Exiting");
    return;
  }
  const TW_IMAGEINFO& info = gImageInfo;
  // Without a resolution or a depth the header of the transfer file could not be filled in.
  if (info.XResolution.Whole == 0 || info.BitsPerPixel == 0) {
    DisposePicture(picture);
    Msgs_Report(0, kMessageUnreadable);
    UpdateScanLog(8, name, "Scanned image transfer failed (4)");
    UpdateScanLog(8, name, "Draw outputWin");
    UpdateScanLog(8, name, "Exiting");
    return;
  }
  const double resolution = FIX32ToFloat(info.XResolution);
  // The fraction is dropped before the limits are tested: 199.9 becomes 199 and is refused, 600.5
  // becomes 600 and passes.
  const int dpi = int(std::trunc(resolution));
  const int width = info.ImageWidth, height = info.ImageLength, bits = info.BitsPerPixel;
  UpdateScanLog(8, name, "ImageInfo Dpi = %d (%f)", dpi, resolution);
  UpdateScanLog(8, name, "picInfo.sourceRect.right = %d", width);
  UpdateScanLog(8, name, "picInfo.sourceRect.bottom = %d", height);
  UpdateScanLog(8, name, "picInfo.depth = %d", bits);
  UpdateScanLog(8, name, "picInfo.hRes = %d", int(info.XResolution.Whole));
  UpdateScanLog(8, name, "picInfo.vRes = %d", int(info.YResolution.Whole));
  if (dpi < kLowestDpi || dpi > kHighestDpi) {
    DisposePicture(picture);
    Msgs_Report(0, kMessageBadResolution);
    UpdateScanLog(8, name, "Bad resolution - %ddpi", dpi);
    UpdateScanLog(8, name, "Exiting");
    return;
  }
  std::vector<uint8_t> rows;
  int rowBytes = 0;
  // The depth is tested first, so a 24-bit page is turned away before any rows are built.
  if ((bits != 1 && bits != 4 && bits != 8) || !TransferRows(image, &rows, &rowBytes)) {
    DisposePicture(picture);
    Msgs_Report(0, kMessageBadDepth);
    UpdateScanLog(8, name, "Bad number of bits - %d", bits);
    UpdateScanLog(8, name, "Exiting");
    return;
  }
  // The rows are a converted copy, so the picture can go before the file is written.
  DisposePicture(picture);
  UpdateScanLog(8, name, "width = %d, depth = %d, bits = %d, bytes = %d, size = %lld", width, height, bits, rowBytes,
                static_cast<long long>(int64_t(rowBytes) * height));
  const std::string failed = WriteTransferFile(bits, width, height, dpi, rowBytes, rows);
  // On this path neither the message to Kantelo nor quit is set off, so the source may go on.
  if (!failed.empty()) {
    ReportNotWritten(failed);
    UpdateScanLog(8, name, "Exiting");
    return;
  }
  UpdateScanLog(8, name, "TWEventDS(NULL, NULL)");
  TWEventDS(nullptr, nullptr);
  // Sent only now, when the file stands under its final name and can be read at once.
  messageKantelo(FOUR_CHAR_CODE("OKTS"));
  UpdateScanLog(8, name, nullptr);
  UpdateScanLog(8, name, "Exiting");
  // Does not end the loop here; LoopPass sees it at the end of a pass.
  quit = 1;
}

// Called by LumvaneMain after the loop and its timer are gone, whether or not twaininit found a
// source manager.
void twainfinit() {
  UpdateScanLog(-1, nullptr, nullptr);
  UpdateScanLog(0, "twainfinit", "Entered");
  TWTerminate();
  UpdateScanLog(0, "twainfinit", "Exiting");
}

}  // namespace lumvane
