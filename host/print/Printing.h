// The Printing Manager over Qt 6 print support: a print session with its page format and print
// settings, the print dialog, and a document whose pages are drawn into a QuickDraw port of the
// printable area and painted into a QPrinter when each page ends. The document goes either to a
// PDF file (written beside the target and put in its place only when the document ended without
// error) or to a printer through CUPS.
//
// Coordinates of the page format are printer dots at the format's resolution (72 dpi until one is
// set). The adjusted page rectangle is the printable area with its top-left corner at (0, 0); the
// adjusted paper rectangle is the whole sheet in the same coordinates, so its top-left is at minus
// the near margins.
#pragma once
#include <cstdint>
#include <string>

#include "host/core/MacTypes.h"
#include "host/quickdraw/QuickDraw.h"

typedef struct OpaquePMPrintSession* PMPrintSession;
typedef struct OpaquePMPageFormat* PMPageFormat;
typedef struct OpaquePMPrintSettings* PMPrintSettings;

struct PMRect {
  double top, left, bottom, right;
};
struct PMResolution {
  double hRes, vRes;
};

// The last page of a range that runs to the document's end.
constexpr uint32_t kPMPrintAllPages = 0xFFFFFFFFu;
// The graphics context kind whose context is a QuickDraw port (GrafPtr).
inline constexpr const char* kPMGraphicsContextQuickDraw = "com.apple.graphicscontext.quickdraw";

enum : OSStatus {
  kPMCancel = 128,               // the person cancelled the dialog or the job
  kPMGeneralError = -30870,      // the printer or the file refused an operation
  kPMOutOfScope = -30871,        // the call came at the wrong point of the document
  kPMInvalidParameter = paramErr,
  kPMNoDestination = -30872,     // neither a printer nor a file to print to
};

OSStatus PMCreateSession(PMPrintSession* session);
OSStatus PMCreatePageFormat(PMPageFormat* format);
OSStatus PMCreatePrintSettings(PMPrintSettings* settings);
OSStatus PMCopyPrintSettings(PMPrintSettings source, PMPrintSettings destination);
OSStatus PMRelease(PMPrintSession session);
OSStatus PMRelease(PMPageFormat format);
OSStatus PMRelease(PMPrintSettings settings);

// The default destination (the default CUPS queue, else none) and the whole document.
OSStatus PMSessionDefaultPrintSettings(PMPrintSession session, PMPrintSettings settings);
// The locale's paper (Letter where the measurement system is the US one, else A4), portrait.
OSStatus PMSessionDefaultPageFormat(PMPrintSession session, PMPageFormat format);
OSStatus PMSessionValidatePageFormat(PMPrintSession session, PMPageFormat format, Boolean* changed);
// Keeps the chosen range inside the allowed one and the first page before the last.
OSStatus PMSessionValidatePrintSettings(PMPrintSession session, PMPrintSettings settings, Boolean* changed);

// The range of pages the dialog offers.
OSStatus PMSetPageRange(PMPrintSettings settings, uint32_t minPage, uint32_t maxPage);
OSStatus PMGetPageRange(PMPrintSettings settings, uint32_t* minPage, uint32_t* maxPage);
// The range chosen (kPMPrintAllPages as the last page: to the end).
OSStatus PMSetFirstPage(PMPrintSettings settings, uint32_t first, Boolean lock);
OSStatus PMSetLastPage(PMPrintSettings settings, uint32_t last, Boolean lock);
OSStatus PMGetFirstPage(PMPrintSettings settings, uint32_t* first);
OSStatus PMGetLastPage(PMPrintSettings settings, uint32_t* last);

// Shows the print dialog (Qt's), or takes the answer a scripted run queued for it; *accepted is
// false when it was cancelled. The chosen destination, range and paper go into the settings and
// the format.
OSStatus PMSessionPrintDialog(PMPrintSession session, PMPrintSettings settings, PMPageFormat format,
                              Boolean* accepted);

OSStatus PMSetResolution(PMPageFormat format, const PMResolution* resolution);
OSStatus PMGetResolution(PMPageFormat format, PMResolution* resolution);
OSStatus PMGetAdjustedPaperRect(PMPageFormat format, PMRect* rect);
OSStatus PMGetAdjustedPageRect(PMPageFormat format, PMRect* rect);

// Opens the destination: the printer, or a new file beside the target PDF.
OSStatus PMSessionBeginDocument(PMPrintSession session, PMPrintSettings settings, PMPageFormat format);
// Starts a page; its port (PMSessionGetGraphicsContext) covers the printable area, white. A page
// frame is not supported: pass null.
OSStatus PMSessionBeginPage(PMPrintSession session, PMPageFormat format, const PMRect* pageFrame);
// Paints the page's port into the printer's page and frees the port.
OSStatus PMSessionEndPage(PMPrintSession session);
// Finishes the document: the job goes to the printer, or the file is closed and renamed over the
// target. After a failure of any step of the document the new file is removed and an earlier
// file of the target's name is left as it was.
OSStatus PMSessionEndDocument(PMPrintSession session);
// The current page's port for kPMGraphicsContextQuickDraw (a GrafPtr in *context).
OSStatus PMSessionGetGraphicsContext(PMPrintSession session, const char* kind, void** context);
// The first error of the session's document (noErr while none).
OSStatus PMSessionError(PMPrintSession session);

namespace hostprint {

// The colour table of the page ports (null: the default 8-bit table). The port's pixels are 8 bits.
void SetPagePortColorTable(PMPrintSession session, CTabHandle table);
// The depth of the page ports: 8 (the default) or 32.
void SetPagePortDepth(PMPrintSession session, int depth);

// Marks the open document failed: its end keeps nothing of it (a PDF's new file is removed, a
// printer's job is cancelled).
void AbandonDocument(PMPrintSession session);

// Where the settings send the document.
enum class Destination { kNone, kPdf, kPrinter };
Destination DestinationOf(PMPrintSettings settings);
// The target PDF file (UTF-8 path) or the printer's name.
std::string TargetOf(PMPrintSettings settings);
void SetPdfDestination(PMPrintSettings settings, const std::string& path);
void SetPrinterDestination(PMPrintSettings settings, const std::string& name);

// The paper of a format by name ("A4", "Letter"); false when the name is not known.
bool SetPaper(PMPageFormat format, const std::string& name);
std::string PaperOf(PMPageFormat format);
// The printable area's margins of a PDF page, in points on each side.
constexpr double kPdfMarginPoints = 10.0;

// The names of the CUPS queues there are (empty without CUPS) and the default one.
std::string DefaultPrinterName();

}  // namespace hostprint
