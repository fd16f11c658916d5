/*
 * Turns the chosen pages of a PDF document into page images and queues them for opening.
 * LoadPDFFile works on a temporary copy: it unlocks the copy, settles the wanted pages in
 * g_PDFPages, and draws them to files under a working name. Once the document is closed, those
 * files are copied to names built from the document's own name and inserted into the open queue.
 * The dialogs share the g_PDF globals with the import, so the file name and page count must be set
 * before a dialog that reads them is shown.
 */
#include "pages/PdfImport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "Code/MacOS_Specific/FloatingLib/UniPrintf.h"
#include "document/OpenFiles.h"
#include "host/pdf/PdfDocument.h"
#include "platform/File.h"
#include "platform/Keyboard.h"
#include "platform/MenuItems.h"
#include "platform/Msgs.h"
#include "platform/PageImage.h"
#include "platform/Paths.h"
#include "host/core/Toolbox.h"
#include "document/ProgressDialogHooks.h"
#include "records/PageRecord.h"

namespace {

constexpr char16_t kNoTemporaryCopy[] =
    u"LoadPDF: Cannot create temporary PDF file.\n\nPlease try restarting your computer and deleting the PDF folder "
    u"inside the DadodOdava_v5 folder.";

// Largest page in pixels at the import's resolution of 300 dpi: a portrait A3 sheet.
constexpr double kMostPixelsAcross = 3506;
constexpr double kMostPixelsDown = 4962;

std::string Posix(const char16_t* path) {
  char posix[kPosixPathBytes];
  Filename_SemiPosixToPosix(path, posix);
  return posix;
}

// Overwrites a text in memory so that it does not linger after use.
template <typename Char>
void Wipe(Char* text, size_t units) {
  // Writing through a volatile pointer keeps the optimiser from dropping the stores as useless
  // when the text is not read again.
  volatile Char* p = text;
  for (size_t i = 0; i < units; i++) p[i] = 0;
}

// The characters are overwritten before clear(), which need not erase them and would leave the
// length at zero with nothing to wipe.
void Wipe(std::string& text) {
  Wipe(text.data(), text.size());
  text.clear();
}

// The document's name as it goes into page names and program paths: characters that would
// break a program path or a page name become '_'.
void SafeName(char16_t* name) {
  for (; *name; ++name)
    if (*name == u':' || *name == u'/' || *name == u'"' || *name == u'\'' || *name == u'\\') *name = u'_';
}

// The leaf name of a program path, for messages.
std::u16string LeafName(const char16_t* path) {
  char16_t name[kSplitPathPartUnits], ext[kSplitPathPartUnits];
  _wsplitpath(path, nullptr, nullptr, name, ext);
  return std::u16string(name) + ext;
}

// The messages print sizes with %d, so a 64-bit size is limited to the range of int: 5,000,000,000
// becomes 2147483647.
int ClampedInt(long long value) { return int(std::clamp<long long>(value, 0, INT32_MAX)); }

// Each byte becomes one UTF-16 unit. Going through unsigned char avoids sign extension: 0xE9 gives
// 0x00E9 and not 0xFFE9.
void ReportText(const std::string& text) {
  std::u16string wide;
  for (unsigned char c : text) wide.push_back(char16_t(c));
  Msgs_Report(0, wide.c_str());
}

}  // namespace

void ResetPDFTempFolder() {
  char16_t folder[kProgramPathBuffer];
  MakeDadodOdavaFileName(folder, u"PDF");
  File_Wipe(folder);
  Uni_mkdir(folder);
}

bool HasUserCancelledPDFImport() { return Kbd_EscapePressed(); }

bool ReportPDFPasswordNotAsked() {
  Msgs_Report(0, kMessagePDFPasswordNotAsked, LeafName(g_PDFFileName).c_str());
  return false;
}

void MakePDFOutputFilename(char16_t* out, const char16_t* name, int page) {
  char16_t word[33];
  if (!Msgs_Lookup(1007, word, 33)) word[0] = 0;
  // The name gives way so that name and word together stay within 248 units: a word of 5 units
  // leaves 243 for the name. Without message 1007 the word is empty.
  int keep = std::max(0, 248 - int(Uni_strlen(word)));
  char16_t cut[kProgramPathBuffer];
  size_t n = std::min(Uni_strlen(name), size_t(keep));
  std::memcpy(cut, name, n * sizeof(char16_t));
  cut[n] = 0;
  char16_t leaf[kProgramPathBuffer * 2];
  _Uni_sprintf(leaf, kProgramPathBuffer * 2, u"%s%s%s%d.pdf.tif", u"PDF:", cut, word, page);
  MakeDadodOdavaFileName(out, leaf);
}

// Both sides are compared with a portrait sheet and the worse ratio decides, so the proportions
// are kept. With a user unit of 1, a page of 1440 x 1440 points is 6000 x 6000 pixels; the ratios
// are 1.71 and 1.21, giving about 175 dpi. A landscape A3 page is also reduced, to about 212 dpi.
double PDFRenderResolution(double widthPoints, double heightPoints, double userUnit) {
  const double R = kPDFResolution;
  double W = widthPoints / (userUnit * 72) * R, H = heightPoints / (userUnit * 72) * R;
  if (W > kMostPixelsAcross || H > kMostPixelsDown)
    return R / std::max(W / kMostPixelsAcross, H / kMostPixelsDown);
  return R;
}

bool LoadPDFFile(const char16_t* path) {
  bool result = true;
  // Pages left by an earlier import must go first, because the queue loop at the end decides by
  // File_Exists which pages were rendered.
  ResetPDFTempFolder();
  openScan.scannedDpi = kPDFResolution;
  char16_t dir[kSplitPathPartUnits], name[kSplitPathPartUnits], ext[kSplitPathPartUnits];
  _wsplitpath(path, nullptr, dir, name, ext);
  {
    char16_t text[256];
    if (!Msgs_Lookup(742, text, 256)) text[0] = 0;
    OpenProgressDialog(text, false, false, false);
  }
  if (Uni_strlen(name) > size_t(kPDFNameUnits)) name[kPDFNameUnits] = 0;
  SafeName(name);
  // The extension is cleaned too because it becomes part of the temporary copy's path. The
  // original path stays as given for copying.
  SafeName(ext);

  // A temporary copy of the document.
  char16_t copy[kProgramPathBuffer] = {};
  bool haveCopy = false;
  // Tries PDF0 to PDF4. A name is usable once nothing is left under it after the delete, so a file
  // that cannot be removed just moves the search to the next number.
  for (int n = 0; n < 5 && !haveCopy; n++) {
    char16_t leaf[kProgramPathBuffer];
    _Uni_sprintf(leaf, kProgramPathBuffer, u"PDF:PDF%d%s", n, ext);
    MakeDadodOdavaFileName(copy, leaf);
    File_Delete(copy);
    haveCopy = !File_Exists(copy);
  }
  if (!haveCopy || File_Copy(path, copy) != nullptr) {
    Error_Report(0, kNoTemporaryCopy);
    CloseProgressDialog();
    return false;
  }

  int counted = 0;
  Hourglass_On();
  try {
    hostpdf::PdfDocument document(Posix(copy));
    size_t units = std::min(Uni_strlen(path), size_t(260));
    // Set before the password question, since the default password hook names the document from
    // g_PDFFileName. A path over 260 units is cut to leave room for the terminator.
    std::memcpy(g_PDFFileName, path, units * sizeof(char16_t));
    g_PDFFileName[units] = 0;
    Hourglass_Off();

    bool open = !document.isEncrypted();
    // Up to three passwords are tried. Cancel clears result and ends silently here, while three
    // wrong answers leave result true with open false, which is what brings up the refusal message
    // below.
    for (int attempt = 0; attempt < 3 && !open && result; attempt++) {
      Wipe(g_PDFPassword, kPDFPasswordUnits);
      if (!ShowPDFPasswordModalDlg()) {
        result = false;
        break;
      }
      std::string password;
      for (const char16_t* p = g_PDFPassword; *p; ++p) password.push_back(char(*p));
      open = document.unlock(password);
      Wipe(password);
      if (!open) SysBeep(1);
    }
    Wipe(g_PDFPassword, kPDFPasswordUnits);
    if (result && !open) {
      result = false;
      Msgs_Report(0, kMessagePDFPasswordRefused);
    }

    // A document without a page to import is refused with a message, not passed over.
    if (result && document.pageCount() < 1) {
      result = false;
      Msgs_Report(0, kMessagePDFNoPages, LeafName(path).c_str());
    }

    if (result) {
      int pages = document.pageCount();
      // A document of 650 pages offers its first 400. The marks are cleared because the array
      // still holds the choice of the previous import.
      g_PDFNPages = uint32_t(std::min(kPDFMostPages, pages));
      std::fill(std::begin(g_PDFPages), std::end(g_PDFPages), uint8_t(0));
      // A document opened together with other files, or of one page, is imported whole.
      if (g_NFilesToOpen > 1 || pages < 2) {
        std::fill(g_PDFPages, g_PDFPages + g_PDFNPages, uint8_t(1));
      } else if (!ShowPDFPageRangeModalDlg()) {
        g_PDFNPages = 0;
        result = false;
      }
      Hourglass_On();
    }

    if (result) {
      int selected = 0;
      for (uint32_t k = 0; k < g_PDFNPages; k++) selected += g_PDFPages[k] != 0;
      for (uint32_t k = 0; k < g_PDFNPages; k++) {
        if (!g_PDFPages[k]) continue;
        int page = int(k) + 1;
        hostpdf::PageSize size = document.pageSize(page);
        double dpi = PDFRenderResolution(size.width, size.height, document.userUnit(page));
        char16_t rendered[kProgramPathBuffer];
        MakePDFOutputFilename(rendered, u"PDFBMP", page);
        // The drawing is bounded by the largest page the program reads and stops when Escape
        // is pressed; a page refused for its size is reported and left out.
        hostpdf::RenderResult drawn =
            document.renderGreyTiff(page, dpi, Posix(rendered), kLargestPageSide, &HasUserCancelledPDFImport);
        if (drawn.outcome == hostpdf::RenderResult::kPictureTooLarge ||
            drawn.outcome == hostpdf::RenderResult::kPageTooLarge) {
          // Removing the file makes the queue loop pass over this page.
          File_Delete(rendered);
          Msgs_Report(0, drawn.outcome == hostpdf::RenderResult::kPictureTooLarge ? kMessagePDFPictureTooLarge
                                                                                  : kMessagePDFPageTooLarge,
                      page, ClampedInt(drawn.width), ClampedInt(drawn.height));
          continue;
        }
        // counted does not yet include the page just drawn, hence the extra 100: with 4 pages
        // selected the first shows 25 and the last 100. The divisor cannot be zero, as a marked
        // page was needed to get here.
        UpdateProgressDialog((counted * 100 + 100) / selected);
        // Escape ends the drawing but leaves result true, so pages counted before it are still
        // queued.
        if (drawn.outcome == hostpdf::RenderResult::kStopped || HasUserCancelledPDFImport()) break;
        counted++;
      }
    }
  } catch (const hostpdf::PdfError& error) {
    ReportText(error.what());
  } catch (...) {
    Msgs_Report(0, u"PDF Importer: Unknown Exception");
  }
  // Repeated here because an exception thrown while a password is being tried skips the wipe
  // inside the try block.
  Wipe(g_PDFPassword, kPDFPasswordUnits);

  // The document object has gone out of scope by now, so the copy is deleted after its reader is
  // destroyed, also when an exception was caught.
  File_Delete(copy);
  Hourglass_Off();
  CloseProgressDialog();

  // The rendered pages go into the open queue right after the document.
  if (result && counted > 0) {
    // Insertion starts at index 1 and moves on with each page, which keeps page order ahead of the
    // other waiting files: with document and B queued, pages 2 and 5 give document, 2, 5, B.
    int position = 1;
    for (uint32_t k = 0; k < g_PDFNPages && g_NFilesToOpen <= kOpenQueueEntries - 1; k++) {
      if (!g_PDFPages[k]) continue;
      char16_t rendered[kProgramPathBuffer], target[kProgramPathBuffer];
      MakePDFOutputFilename(rendered, u"PDFBMP", int(k) + 1);
      if (!File_Exists(rendered)) continue;
      MakePDFOutputFilename(target, name, int(k) + 1);
      File_Delete(target);
      if (File_Copy(rendered, target) == nullptr) {
        int at = std::min(position, g_NFilesToOpen);
        // Entries move up from the end so that none is overwritten before it has been copied.
        for (int i = g_NFilesToOpen; i > at; i--) {
          std::memcpy(g_FilesToOpen[i], g_FilesToOpen[i - 1], sizeof g_FilesToOpen[i]);
          std::memcpy(g_FileExtensionsToOpen[i], g_FileExtensionsToOpen[i - 1], sizeof g_FileExtensionsToOpen[i]);
        }
        size_t n = std::min(Uni_strlen(target), size_t(kOpenPathUnits - 1));
        std::memcpy(g_FilesToOpen[at], target, n * sizeof(char16_t));
        g_FilesToOpen[at][n] = 0;
        std::memcpy(g_FileExtensionsToOpen[at], u".pdf", 5 * sizeof(char16_t));
        g_NFilesToOpen++;
        position++;
      }
      File_Delete(rendered);
    }
  }
  return result;
}
