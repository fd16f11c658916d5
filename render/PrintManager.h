// Printing the score: the print settings, a print session with its page format and dialog, the
// page loop that draws each page of the chosen range into a printer page, and the geometry that
// fits a page with its margins onto the paper. Also the page geometry the renderer asks for on
// screen, and the zoom a printed page sets up and takes down again.
#pragma once
#include <cstdint>
#include <string>

#include "host/print/Printing.h"
#include "host/quickdraw/QuickDraw.h"
#include "platform/Fonts.h"

class CPrintSession;

// Messages of printing.
constexpr int kMsgPrinting = 744;             // the progress dialog's line
constexpr int kMsgCannotPrint = 759;          // followed by the file or printer it went to
constexpr int kMsgPrintWhileReading = 1361;   // Print refused while a page is read
constexpr int kMsgPageNotPrintable = 1362;    // a page without stave size, size or drawing area

// The print settings; owns them.
class CPrintOptions {
 public:
  CPrintOptions();
  CPrintOptions(const CPrintOptions& other);
  CPrintOptions& operator=(const CPrintOptions& other);
  ~CPrintOptions();
  // The dialog offers pages first to last; the last page to print is then all pages.
  void SetPageRange(int first, int last);
  // The range chosen in the dialog (the last page may be kPMPrintAllPages: to the end).
  uint32_t GetFirstPage() const;
  uint32_t GetLastPage() const;
  void SetFirstPage(uint32_t first);
  void SetLastPage(uint32_t last);
  CPrintOptions& GetOptions() { return *this; }
  void SetDefaults(CPrintSession&) {}
  PMPrintSettings Settings() const { return m_settings; }

 private:
  void CopyFrom(const CPrintOptions& other);
  void Release();
  PMPrintSettings m_settings = nullptr;
};

// A print session: created with the page count, it shows the print dialog; `Started` tells
// whether the dialog was accepted.
class CPrintSession {
 public:
  explicit CPrintSession(int pageCount);
  ~CPrintSession();
  CPrintSession(const CPrintSession&) = delete;
  CPrintSession& operator=(const CPrintSession&) = delete;

  bool StartPrintSession(const char16_t* title, int pageCount);
  // Each step of the document reports whether it succeeded.
  bool StartDoc();
  bool StartPage();
  bool EndPage();
  bool EndDoc();
  bool EndPrintSession() { return true; }
  // The port of the page being printed (null outside a page).
  GrafPtr GetDC() const;
  void MacGetPageDimensions(SIZE& paper, SIZE& page, SIZE& nearMargin, SIZE& farMargin) const;
  CPrintOptions& GetOptions() { return m_options; }
  const CPrintOptions& GetOptions() const { return m_options; }
  bool Started() const { return m_started; }
  // Where the document goes: the PDF file's path or the printer's name.
  std::u16string TargetName() const;
  PMPrintSession Session() const { return m_session; }
  PMPageFormat Format() const { return m_format; }

 private:
  PMPrintSession m_session = nullptr;
  PMPageFormat m_format = nullptr;
  bool m_started = false;
  CPrintOptions m_options;
};

// The printed page's geometry from the page's stave size, size (units of 0.2 mm), margins
// (g_PageBorder order: top, left, bottom, right, tenths of a millimetre) and the printable area
// with its near and far margins (printer dots). False when the page cannot be printed: no stave
// size, no size, or margins that leave no drawing area.
struct PrintedPage {
  SIZE device{0, 0};   // the drawing area at the printing precision
  SIZE logical{0, 0};  // its size on paper, printer dots
  SIZE origin{0, 0};   // the window origin shift, document units
  int L = 0, T = 0, R = 0, B = 0;  // margins, document units
  int W = 0, H = 0;                // drawing area, document units
  int wp = 0, hp = 0;              // the page fitted to the printable area, printer dots
  double s = 0, k = 0;             // printer dots per document unit; the shrink factor
};
bool PrintedPageGeometry(int staveSize, int pageWidth, int pageHeight, const int16_t border[4], SIZE printable,
                         SIZE nearMargin, SIZE farMargin, PrintedPage* out);
// The page shown has a stave size, a size and a drawing area (the check Print makes before it
// opens the dialog).
bool PageIsPrintable();

class CPrintManager {
 public:
  CPrintManager() = delete;
  // The Print command: refused while a page is read or when the page shown cannot be printed;
  // otherwise a session over the score's pages, printed when its dialog was accepted.
  static void OnPrint();
  static bool GetPrinterName(wchar_t**) { return false; }
  // Prints the chosen range; false when the document failed (message 759 was shown) or a page
  // could not be printed.
  static bool PrintDoc(CPrintSession& session);
  static void RenderCurrentPage(const CPrintSession& session);
  // A page loop is running; the Print commands that have ended, whatever came of them, since
  // the program started (for a scripted run's wait).
  static bool Printing();
  static int PrintCommandsEnded();
  // The printed page's geometry for the page shown; false (nothing set) when it cannot be printed.
  static bool GetPageDimensionsForPrinter(GrafPtr port, SIZE& device, SIZE& logical, SIZE& origin,
                                          const CPrintSession& session);
  // logical = the rectangle's width and height; device = logical times the precision.
  static void GetPageDimensionsForScreen(GrafPtr port, SIZE& device, SIZE& logical, const Rect* r);
  // Only when printing: keeps the zoom and sets it to logical height / device height.
  static void SetPageMappingMode(GrafPtr port, SIZE& device, const SIZE& logical);
  // Only when printing: puts the kept zoom back.
  static void RestorePageMappingMode(GrafPtr port);
};
